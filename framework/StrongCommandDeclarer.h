// The declaring routines every command uses in its constructor. The command infrastructure
// names this class a friend of CommandBase, so it reaches the protected and private
// declaration operations; it is therefore in the global namespace.
#pragma once

#include "framework/Property.h"

#include <orbcommands/CommandBase.h>

#include <stdexcept>
#include <string>

// Stateless: each routine works on the command passed in. The property and return value routines
// follow the same order: check T at compile time, check the tag at run time, build the Property
// handle, then register it. A failed check thus leaves nothing registered by that call.
class StrongCommandDeclarer {
public:
    // The first call of every declaration; the checks below put the name into their messages.
    static void RegisterCommandInfo(CommandBase* command, const std::string& name,
                                    const std::wstring& description) {
        // Has to come first because RequireTag reads the name back through command->GetName().
        command->RegisterCommandInfo(name, description);
    }

    static void RegisterArgList(CommandBase* command, ArgumentList& list) {
        command->RegisterArgList(list, nullptr);
    }

    // For values that travel by value through the handle accessors. T and Tag are given
    // separately, so both have to be checked: T by the static_assert, Tag by RequireTag.
    template <class T, class Tag>
    static void DeclarePrimitiveProperty(
        CommandBase* command, const std::string& name, const std::wstring& description,
        const std::wstring& detailedDescription, PropertyBase::InOutType direction,
        PropertyBase::ArgRequirement requirement,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::StaticSetter staticSetter,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::StaticGetter staticGetter,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::PrimitiveHandleSetter handleSetter,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::PrimitiveHandleGetter handleGetter) {
        static_assert(Lumo::HOOPS::IsPrimitiveValue<T>, "a primitive routine takes bool or int");
        // Without this check the property's IsPrimitive(), which follows T, and the tag's
        // IsESPrimitive() could give different answers for the same property.
        RequireTag<Tag>(true, &name, command);
        // The command pointer is stored in the property's implementation and used for later reads
        // and writes, so it must be the command that has the member the accessors were generated
        // for.
        Lumo::HOOPS::Property<T, Tag> property(name, description, detailedDescription, direction,
                                               requirement, command, staticSetter, staticGetter,
                                               handleSetter, handleGetter);
        command->Register(property);
    }

    // The counterpart for texts and id lists: the handle setter takes a const reference, and the
    // handle getter returns a new object that its caller owns.
    template <class T, class Tag>
    static void DeclareNonPrimitiveProperty(
        CommandBase* command, const std::string& name, const std::wstring& description,
        const std::wstring& detailedDescription, PropertyBase::InOutType direction,
        PropertyBase::ArgRequirement requirement,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::StaticSetter staticSetter,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::StaticGetter staticGetter,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::NonPrimitiveHandleSetter handleSetter,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::NonPrimitiveHandleGetter handleGetter) {
        static_assert(!Lumo::HOOPS::IsPrimitiveValue<T>,
                      "a non-primitive routine takes a text or an id list");
        // The tag must answer false here; a tag made for bool or int throws std::logic_error
        // before the property is built.
        RequireTag<Tag>(false, &name, command);
        Lumo::HOOPS::Property<T, Tag> property(name, description, detailedDescription, direction,
                                               requirement, command, staticSetter, staticGetter,
                                               handleSetter, handleGetter);
        command->Register(property);
    }

    // Takes no name, direction or requirement, since these are fixed for a return value. The
    // static setter is still needed: the implementation uses it in SetFrom and CopyFrom.
    template <class T, class Tag>
    static void DeclarePrimitiveReturnValue(
        CommandBase* command, const std::wstring& description,
        const std::wstring& detailedDescription,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::StaticSetter staticSetter,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::StaticGetter staticGetter,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::PrimitiveHandleSetter handleSetter,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::PrimitiveHandleGetter handleGetter) {
        static_assert(Lumo::HOOPS::IsPrimitiveValue<T>, "a primitive routine takes bool or int");
        // Null stands for the return value, which changes only the wording of the error.
        RequireTag<Tag>(true, nullptr, command);
        ReflectionInfo& reflection = command->GetReflectionInfo();
        Lumo::HOOPS::Property<T, Tag> property(
            "returnValue", description, detailedDescription, CommandBase::Out,
            CommandBase::Required, command, staticSetter, staticGetter, handleSetter, handleGetter);
        // A return value goes to the reflection info, not through command->Register as the other
        // properties do.
        reflection.RegisterReturnValue(property);
    }

    // Same steps as the primitive version, but with the pointer-returning handle getter and a tag
    // that must not be primitive.
    template <class T, class Tag>
    static void DeclareNonPrimitiveReturnValue(
        CommandBase* command, const std::wstring& description,
        const std::wstring& detailedDescription,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::StaticSetter staticSetter,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::StaticGetter staticGetter,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::NonPrimitiveHandleSetter handleSetter,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::NonPrimitiveHandleGetter handleGetter) {
        static_assert(!Lumo::HOOPS::IsPrimitiveValue<T>,
                      "a non-primitive routine takes a text or an id list");
        // Comes before GetReflectionInfo(), so a wrong tag throws without the reflection info
        // being asked for.
        RequireTag<Tag>(false, nullptr, command);
        ReflectionInfo& reflection = command->GetReflectionInfo();
        Lumo::HOOPS::Property<T, Tag> property(
            "returnValue", description, detailedDescription, CommandBase::Out,
            CommandBase::Required, command, staticSetter, staticGetter, handleSetter, handleGetter);
        reflection.RegisterReturnValue(property);
    }

private:
    // The check each routine makes first: the tag must answer IsESPrimitive as the routine
    // expects. `property` names the input property, null for the return property (whose
    // message therefore has two blanks before "of"). The message is built only on failure.
    template <class Tag>
    static void RequireTag(bool primitive, const std::string* property, CommandBase* command) {
        // Compares for equality, so one test serves both directions: a primitive tag in a
        // non-primitive routine fails just as the reverse does.
        if (Tag::GetInstance().IsESPrimitive() != primitive) {
            const std::string what =
                property != nullptr ? "a property (" + *property + ")" : "the return property ";
            // For a property "size" of a command "Show" declared through the primitive routine
            // with a non-primitive tag, the text reads: You have incorrectly defined a property
            // (size) of strong command (Show) as a primitive type. The ending names the routine
            // that was used, not the kind the tag has.
            throw std::logic_error(
                "You have incorrectly defined " + what + " of strong command (" +
                command->GetName() +
                (primitive ? ") as a primitive type." : ") as a non-primitive type."));
        }
    }
};
