// Small commands declared the way plug-ins declare theirs, for testing the infrastructure on
// its own: a member-backed property implementation, a declarer with access to CommandBase's
// declaration operations, and a module "Hoops" holding the test commands.
#pragma once

#include <orbcommands/CommandBase.h>
#include <orbcommands/OrbStrongModule.h>
#include <orbcommands/StrongTypeProperty.h>
#include <orbcommands/StrongTypes.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace testcmd {

// Counts test command objects made and alive, and runs, so tests can see what the
// infrastructure makes, keeps and runs.
struct Counters {
    static int made;
    static int live;
    static int runs;
};

class TestCommand : public CommandBase {
public:
    TestCommand() {
        ++Counters::made;
        ++Counters::live;
    }
    TestCommand(const TestCommand& other) : CommandBase(other) {
        ++Counters::made;
        ++Counters::live;
    }
    ~TestCommand() override { --Counters::live; }
};

// A property handle; exposes the implementation lookup that property adapters need.
class TestProperty : public PropertyBase {
public:
    explicit TestProperty(PropertyImplBase* impl) : PropertyBase(impl) {}
    explicit TestProperty(std::shared_ptr<PropertyImplBase> impl) : PropertyBase(std::move(impl)) {}
    static std::shared_ptr<PropertyImplBase> ImplOf(const PropertyBase& property) {
        return GetImplsPtr(property);
    }
};

template <class M> struct MemberTraits;
template <class C, class T> struct MemberTraits<T C::*> {
    using Command = C;
    using Value = T;
};

// A property bound to one data member of a command class, with the handle accessors in the
// signatures StrongTypeProperty.h documents.
template <auto Member, class Tag> class MemberPropertyImpl : public PropertyImplBase {
public:
    using Command = typename MemberTraits<decltype(Member)>::Command;
    using T = typename MemberTraits<decltype(Member)>::Value;

    MemberPropertyImpl(const std::string& name, const std::wstring& description,
                       const std::wstring& detailedDescription, PropertyBase::InOutType direction,
                       PropertyBase::ArgRequirement requirement, CommandBase* command)
        : PropertyImplBase(name, description, detailedDescription, direction, requirement),
          m_command(command) {}

    bool CanSetFrom(const std::shared_ptr<const WeakValue>& value) const override {
        T scratch{};
        return Tag::Extract(*value, scratch);
    }
    void CopyFrom(const PropertyBase& source) override {
        const auto impl =
            std::dynamic_pointer_cast<MemberPropertyImpl>(TestProperty::ImplOf(source));
        if (!impl) {
            throw std::logic_error("CopyFrom: source of another type");
        }
        Set(m_command, Get(impl->m_command));
    }
    bool SetFrom(const std::shared_ptr<const WeakValue>& value) override {
        T scratch{};
        if (!Tag::Extract(*value, scratch)) {
            return false;
        }
        Set(m_command, scratch);
        return true;
    }
    void GetInto(std::shared_ptr<WeakValue>& out) const override {
        out = Tag::CreateWeakValue(Get(m_command));
    }
    const OrbCommandsNamespace::StrongTypeBase& GetStrongType() const override {
        return Tag::GetInstance();
    }
    void (*GetGetterFunctionPointer() const)() override {
        return IsPrimitive() ? reinterpret_cast<void (*)()>(&HandleGetValue)
                             : reinterpret_cast<void (*)()>(&HandleGetNew);
    }
    void (*GetSetterFunctionPointer() const)() override {
        return IsPrimitive() ? reinterpret_cast<void (*)()>(&HandleSetValue)
                             : reinterpret_cast<void (*)()>(&HandleSetRef);
    }
    bool IsPrimitive() const override { return Tag::GetInstance().IsESPrimitive(); }
    OrbCommandsNamespace::StrongTypePropertyBase CreateStrongTypeProperty() const override {
        return OrbCommandsNamespace::StrongTypeProperty<std::shared_ptr<CommandBase>, T>(
            OrbCommandsNamespace::StrongTypePropertyBase(
                new OrbCommandsNamespace::StrongTypeOptionsPropertyImpl(GetName(),
                                                                        GetDescription())));
    }

private:
    static Command& Of(const CommandBase* command) {
        auto* typed = dynamic_cast<const Command*>(command);
        if (typed == nullptr) {
            throw std::invalid_argument("invalid command type pointer");
        }
        return const_cast<Command&>(*typed);
    }
    static T Get(const CommandBase* command) { return Of(command).*Member; }
    static void Set(CommandBase* command, const T& value) { Of(command).*Member = value; }

    static T HandleGetValue(const std::shared_ptr<CommandBase>* handle) {
        return Get(handle->get());
    }
    static void HandleSetValue(std::shared_ptr<CommandBase>* handle, T value) {
        Set(handle->get(), value);
    }
    static T* HandleGetNew(const std::shared_ptr<CommandBase>* handle) {
        return new T(Get(handle->get()));
    }
    static void HandleSetRef(std::shared_ptr<CommandBase>* handle, const T& value) {
        Set(handle->get(), value);
    }

    CommandBase* m_command;
};

} // namespace testcmd

// The test program's declaring routines (a plug-in has its own).
class StrongCommandDeclarer {
public:
    static void Info(CommandBase& command, const std::string& name,
                     const std::wstring& description) {
        command.RegisterCommandInfo(name, description);
    }
    template <auto Member, class Tag>
    static void Input(CommandBase& command, const std::string& name,
                      const std::wstring& description, const std::wstring& detailedDescription,
                      PropertyBase::ArgRequirement requirement) {
        command.Register(testcmd::TestProperty(new testcmd::MemberPropertyImpl<Member, Tag>(
            name, description, detailedDescription, CommandBase::In, requirement, &command)));
    }
    template <auto Member, class Tag>
    static void Return(CommandBase& command, const std::wstring& description,
                       PropertyBase::ArgRequirement requirement = CommandBase::Required) {
        command.GetReflectionInfo().RegisterReturnValue(testcmd::TestProperty(
            new testcmd::MemberPropertyImpl<Member, Tag>("returnValue", description,
                                                         CommandBase::EMPTY_DETAILED_DESCRIPTION,
                                                         CommandBase::Out, requirement, &command)));
    }
    static void Arguments(CommandBase& command, std::initializer_list<std::string> names) {
        ArgumentList list;
        for (const std::string& name : names) {
            list.AddArgument(name);
        }
        command.RegisterArgList(list, nullptr);
    }
    // Hands a raw handle to the private Register, for declaration errors.
    static void RegisterHandle(CommandBase& command, const PropertyBase& property) {
        command.Register(property);
    }
};

namespace testcmd {

// "SetLineWidth": one required int; records the width it ran with.
class SetLineWidth : public TestCommand {
public:
    SetLineWidth();
    void RunImpl() override;
    std::uint64_t SizeOfImpl() const override { return sizeof(SetLineWidth); }
    static int lastWidth;

    int width = 0;
    bool returnFlag = false;
};

// "Describe": a required text and three optional inputs; its argument order differs from its
// declaration order. Returns the text repeated count times, upper-cased when loud, followed by
// the ids.
class Describe : public TestCommand {
public:
    Describe();
    void RunImpl() override;
    std::uint64_t SizeOfImpl() const override { return sizeof(Describe); }

    std::wstring text;
    std::vector<std::uint64_t> ids;
    int count = 1;
    bool loud = false;
    std::wstring result;
};

// "Touch": no inputs and no return value.
class Touch : public TestCommand {
public:
    Touch();
    void RunImpl() override;
    std::uint64_t SizeOfImpl() const override { return sizeof(Touch); }
};

// "Fail": its run throws std::out_of_range with the text it was given.
class Fail : public TestCommand {
public:
    Fail();
    void RunImpl() override;
    std::uint64_t SizeOfImpl() const override { return sizeof(Fail); }

    std::wstring why;
    bool returnFlag = false;
};

template <class C> std::shared_ptr<CommandBase> Create() {
    return std::shared_ptr<CommandBase>(new C());
}
template <class C> std::shared_ptr<CommandBase> CreateOptionsConstructor() {
    return std::shared_ptr<CommandBase>(new CommandOptionsConstructor(Create<C>()));
}

// Registers SetLineWidth, Describe (and its options constructor), Touch and Fail.
void InitTestModule(OrbStrongModule& module);
std::shared_ptr<OrbStrongModule> MakeTestModule();

} // namespace testcmd
