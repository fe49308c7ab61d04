// Properties: the infrastructure reaches a command's members only through a PropertyBase
// handle and the PropertyImplBase behind it. Handles are cheap; copies share the implementation.
#pragma once

#include <orbcommands/OrbCommandsExport.h>
#include <orbcommands/WeakValue.h>

#include <memory>
#include <string>

class CommandBase;
class ReflectionInfo;
class PropertyImplBase;

namespace OrbCommandsNamespace {
class StrongTypeBase;
class StrongTypePropertyBase;
} // namespace OrbCommandsNamespace

class ORBCOMMANDS_API PropertyBase {
public:
    enum InOutType { InArg, OutArg };
    enum ArgRequirement { RequiredArg, OptionalArg };

    virtual ~PropertyBase();

protected:
    // Takes ownership of a new implementation.
    explicit PropertyBase(PropertyImplBase* impl);
    // Shares an existing implementation.
    explicit PropertyBase(std::shared_ptr<PropertyImplBase> impl);
    PropertyBase(const PropertyBase&) = default;
    PropertyBase& operator=(const PropertyBase&) = default;

    // The implementation behind a handle; empty for a handle made without one.
    static std::shared_ptr<PropertyImplBase> GetImplsPtr(const PropertyBase& property);

private:
    // The infrastructure keeps the implementations it is handed at declaration time.
    friend class CommandBase;
    friend class ReflectionInfo;

    std::shared_ptr<PropertyImplBase> m_impl;
};

class ORBCOMMANDS_API PropertyImplBase {
public:
    virtual ~PropertyImplBase();

    const std::string& GetName() const;
    const std::wstring& GetDescription() const;
    const std::wstring& GetDetailedDescription() const;
    PropertyBase::InOutType GetInOutType() const;
    PropertyBase::ArgRequirement GetRequirement() const;

    // Virtual operations in slot order.
    virtual bool CanSetFrom(const std::shared_ptr<const WeakValue>& value) const = 0;
    virtual void CopyFrom(const PropertyBase& source) = 0;
    virtual bool SetFrom(const std::shared_ptr<const WeakValue>& value) = 0;
    virtual void GetInto(std::shared_ptr<WeakValue>& out) const = 0;
    virtual const OrbCommandsNamespace::StrongTypeBase& GetStrongType() const = 0;
    // The handle getter and setter of the property, as generic function pointers; IsPrimitive
    // tells which signature they have (see StrongTypeProperty.h).
    virtual void (*GetGetterFunctionPointer() const)() = 0;
    virtual void (*GetSetterFunctionPointer() const)() = 0;
    virtual bool IsPrimitive() const = 0;
    virtual OrbCommandsNamespace::StrongTypePropertyBase CreateStrongTypeProperty() const = 0;

protected:
    PropertyImplBase(const std::string& name, const std::wstring& description,
                     const std::wstring& detailedDescription, PropertyBase::InOutType direction,
                     PropertyBase::ArgRequirement requirement);

private:
    std::string m_name;
    std::wstring m_description;
    std::wstring m_detailedDescription;
    PropertyBase::InOutType m_direction;
    PropertyBase::ArgRequirement m_requirement;
};
