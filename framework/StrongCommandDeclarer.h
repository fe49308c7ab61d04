// The declaring routines every command uses in its constructor. The command infrastructure
// names this class a friend of CommandBase, so it reaches the protected and private
// declaration operations; it is therefore in the global namespace.
#pragma once

#include "framework/Property.h"

#include <orbcommands/CommandBase.h>

#include <stdexcept>
#include <string>

class StrongCommandDeclarer {
public:
    // The first call of every declaration; the checks below put the name into their messages.
    static void RegisterCommandInfo(CommandBase* command, const std::string& name,
                                    const std::wstring& description) {
        command->RegisterCommandInfo(name, description);
    }

    static void RegisterArgList(CommandBase* command, ArgumentList& list) {
        command->RegisterArgList(list, nullptr);
    }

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
        if (!Tag::GetInstance().IsESPrimitive()) {
            throw std::logic_error(std::string("You have incorrectly defined a property (")
                                       .append(name)
                                       .append(") of strong command (")
                                       .append(command->GetName())
                                       .append(") as a primitive type."));
        }
        Lumo::HOOPS::Property<T, Tag> property(name, description, detailedDescription, direction,
                                               requirement, command, staticSetter, staticGetter,
                                               handleSetter, handleGetter);
        command->Register(property);
    }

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
        if (Tag::GetInstance().IsESPrimitive()) {
            throw std::logic_error(std::string("You have incorrectly defined a property (")
                                       .append(name)
                                       .append(") of strong command (")
                                       .append(command->GetName())
                                       .append(") as a non-primitive type."));
        }
        Lumo::HOOPS::Property<T, Tag> property(name, description, detailedDescription, direction,
                                               requirement, command, staticSetter, staticGetter,
                                               handleSetter, handleGetter);
        command->Register(property);
    }

    template <class T, class Tag>
    static void DeclarePrimitiveReturnValue(
        CommandBase* command, const std::wstring& description,
        const std::wstring& detailedDescription,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::StaticSetter staticSetter,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::StaticGetter staticGetter,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::PrimitiveHandleSetter handleSetter,
        typename Lumo::HOOPS::PropertyFunctionTypes<T>::PrimitiveHandleGetter handleGetter) {
        static_assert(Lumo::HOOPS::IsPrimitiveValue<T>, "a primitive routine takes bool or int");
        if (!Tag::GetInstance().IsESPrimitive()) {
            throw std::logic_error(std::string("You have incorrectly defined the return property ")
                                       .append(" of strong command (")
                                       .append(command->GetName())
                                       .append(") as a primitive type."));
        }
        ReflectionInfo& reflection = command->GetReflectionInfo();
        Lumo::HOOPS::Property<T, Tag> property(
            "returnValue", description, detailedDescription, CommandBase::Out,
            CommandBase::Required, command, staticSetter, staticGetter, handleSetter, handleGetter);
        reflection.RegisterReturnValue(property);
    }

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
        if (Tag::GetInstance().IsESPrimitive()) {
            throw std::logic_error(std::string("You have incorrectly defined the return property ")
                                       .append(" of strong command (")
                                       .append(command->GetName())
                                       .append(") as a non-primitive type."));
        }
        ReflectionInfo& reflection = command->GetReflectionInfo();
        Lumo::HOOPS::Property<T, Tag> property(
            "returnValue", description, detailedDescription, CommandBase::Out,
            CommandBase::Required, command, staticSetter, staticGetter, handleSetter, handleGetter);
        reflection.RegisterReturnValue(property);
    }
};
