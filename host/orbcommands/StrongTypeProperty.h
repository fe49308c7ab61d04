// The strong-type side of a property: addresses a command through its
// std::shared_ptr<CommandBase> and the property's handle accessors.
//
// Handle accessor signatures (PropertyImplBase::GetGetterFunctionPointer and
// GetSetterFunctionPointer return one of them, cast to void (*)()):
//   primitive (bool, int):  T  (*)(const std::shared_ptr<CommandBase>*)
//                           void (*)(std::shared_ptr<CommandBase>*, T)
//   non-primitive:          T* (*)(const std::shared_ptr<CommandBase>*)   caller owns the result
//                           void (*)(std::shared_ptr<CommandBase>*, const T&)
#pragma once

#include <orbcommands/OrbCommandsExport.h>
#include <orbcommands/WeakValue.h>

#include <memory>
#include <string>

class CommandBase;

namespace OrbCommandsNamespace {

class ORBCOMMANDS_API StrongTypePropertyImplBase {
public:
    virtual ~StrongTypePropertyImplBase();
    // Virtual operations in slot order.
    virtual bool SetFromImpl(std::shared_ptr<CommandBase>& command, const WeakValue& value) = 0;
    virtual void GetIntoImpl(const std::shared_ptr<CommandBase>& command,
                             std::shared_ptr<WeakValue>& out) const = 0;
    virtual void (*GetGetterFunctionPointerImpl() const)() = 0;
    virtual void (*GetSetterFunctionPointerImpl() const)() = 0;
    virtual std::string GetTypeNameImpl() const = 0;

    const std::string& GetName() const;
    const std::wstring& GetDescription() const;

protected:
    StrongTypePropertyImplBase(const std::string& name, const std::wstring& description);

private:
    std::string m_name;
    std::wstring m_description;
};

// The record a property's CreateStrongTypeProperty makes: its name and description. It carries
// no accessors of its own, so it converts no value.
class ORBCOMMANDS_API StrongTypeOptionsPropertyImpl : public StrongTypePropertyImplBase {
public:
    StrongTypeOptionsPropertyImpl(const std::string& name, const std::wstring& description);
    ~StrongTypeOptionsPropertyImpl() override;
    bool SetFromImpl(std::shared_ptr<CommandBase>& command, const WeakValue& value) override;
    void GetIntoImpl(const std::shared_ptr<CommandBase>& command,
                     std::shared_ptr<WeakValue>& out) const override;
    void (*GetGetterFunctionPointerImpl() const)() override;
    void (*GetSetterFunctionPointerImpl() const)() override;
    std::string GetTypeNameImpl() const override;
};

class ORBCOMMANDS_API StrongTypePropertyBase {
public:
    // Takes ownership of a new implementation; copies share it.
    explicit StrongTypePropertyBase(StrongTypePropertyImplBase* impl);
    StrongTypePropertyBase(const StrongTypePropertyBase& other);
    StrongTypePropertyBase& operator=(const StrongTypePropertyBase& other);
    virtual ~StrongTypePropertyBase();

    const std::string& GetName() const;
    const std::wstring& GetDescription() const;
    std::string GetTypeName() const;
    const StrongTypePropertyImplBase* GetImpl() const;

private:
    std::shared_ptr<StrongTypePropertyImplBase> m_impl;
};

template <class Handle, class T> class StrongTypeProperty : public StrongTypePropertyBase {
public:
    explicit StrongTypeProperty(const StrongTypePropertyBase& base)
        : StrongTypePropertyBase(base) {}
    ~StrongTypeProperty() override = default;
};

} // namespace OrbCommandsNamespace
