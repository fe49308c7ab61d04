// Typed properties: Property<T,Tag> is the handle the declaring routines hand to the command
// infrastructure; PropertyImpl<T,Tag> is the shared implementation behind it. It knows the
// command, the four accessor functions of the member and the type tag that converts values to
// and from WeakValue.
#pragma once

#include <orbcommands/CommandBase.h>
#include <orbcommands/Property.h>
#include <orbcommands/StrongTypeProperty.h>
#include <orbcommands/StrongTypes.h>
#include <orbcommands/WeakValue.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace Lumo::HOOPS {

// bool and int travel by value through the handle accessors; texts and id lists by reference
// in and as a new object out.
template <class T> inline constexpr bool IsPrimitiveValue = std::is_arithmetic_v<T>;

// The signatures must match PropertyAccessors: the static pair takes a bare command pointer, the
// handle pair a pointer to a shared_ptr. For int, HandleGetter is int (*)(...) and returns the
// number itself; for std::wstring it is std::wstring* (*)(...), and the caller owns the returned
// object.
template <class T> struct PropertyFunctionTypes {
    using StaticSetter = void (*)(CommandBase*, const T&);
    using StaticGetter = T (*)(const CommandBase*);
    using PrimitiveHandleSetter = void (*)(std::shared_ptr<CommandBase>*, T);
    using PrimitiveHandleGetter = T (*)(const std::shared_ptr<CommandBase>*);
    using NonPrimitiveHandleSetter = void (*)(std::shared_ptr<CommandBase>*, const T&);
    using NonPrimitiveHandleGetter = T* (*)(const std::shared_ptr<CommandBase>*);
    // The pair that fits T.
    using HandleSetter =
        std::conditional_t<IsPrimitiveValue<T>, PrimitiveHandleSetter, NonPrimitiveHandleSetter>;
    using HandleGetter =
        std::conditional_t<IsPrimitiveValue<T>, PrimitiveHandleGetter, NonPrimitiveHandleGetter>;
};

// Declared early because the two templates use each other: Property creates and casts to
// PropertyImpl, and PropertyImpl::CopyFrom reads through Property.
template <class T, class Tag> class PropertyImpl;

// A thin handle without data members of its own. Copies made through DownCast share one
// PropertyImpl, so they read and write the same command member.
template <class T, class Tag> class Property : public PropertyBase {
public:
    using Functions = PropertyFunctionTypes<T>;

    // Creates a new implementation, unlike the constructor below, which joins an existing one. The
    // handle accessors must be of the pair that fits T, which the parameter types enforce.
    Property(const std::string& name, const std::wstring& description,
             const std::wstring& detailedDescription, PropertyBase::InOutType direction,
             PropertyBase::ArgRequirement requirement, CommandBase* command,
             typename Functions::StaticSetter staticSetter,
             typename Functions::StaticGetter staticGetter,
             typename Functions::HandleSetter handleSetter,
             typename Functions::HandleGetter handleGetter)
        : PropertyBase(MakeImpl(name, description, detailedDescription, direction, requirement,
                                command, staticSetter, staticGetter, handleSetter, handleGetter)) {}

    explicit Property(std::shared_ptr<PropertyImplBase> impl) : PropertyBase(std::move(impl)) {}

    ~Property() override = default;

    // A handle sharing the given property's implementation. No type test is made here;
    // GetValue makes one before it reads.
    static Property DownCast(const PropertyBase& source) {
        // An unset source is refused here, so the handle returned always has an implementation,
        // though perhaps one of another type.
        std::shared_ptr<PropertyImplBase> impl = PropertyBase::GetImplsPtr(source);
        if (!impl) {
            throw std::logic_error("Unset Impl while attempting to down-cast.");
        }
        return Property(std::move(impl));
    }

    // The member's current value, read through the static getter with the property's command.
    T GetValue() const {
        std::shared_ptr<PropertyImplBase> impl = PropertyBase::GetImplsPtr(*this);
        if (!impl) {
            throw std::logic_error("Null impl pointer.");
        }
        // The cast needs both T and Tag to match. Two properties that both hold a std::wstring but
        // carry different tags are still different types here, and reading one as the other
        // throws.
        const auto* typed = dynamic_cast<const PropertyImpl<T, Tag>*>(impl.get());
        if (typed == nullptr) {
            throw std::logic_error("Property \"" + impl->GetName() +
                                   "\" holds a value of another type.");
        }
        // Nothing is cached: the getter goes to the command each time, and its own exceptions,
        // such as the one for a null command, pass on to the caller.
        return typed->GetStaticGetter()(typed->GetCommand());
    }

private:
    // Static because it runs while the base class is still being initialised, when no member
    // function of this object may be called yet.
    static PropertyImplBase* MakeImpl(const std::string& name, const std::wstring& description,
                                      const std::wstring& detailedDescription,
                                      PropertyBase::InOutType direction,
                                      PropertyBase::ArgRequirement requirement,
                                      CommandBase* command,
                                      typename Functions::StaticSetter staticSetter,
                                      typename Functions::StaticGetter staticGetter,
                                      typename Functions::HandleSetter handleSetter,
                                      typename Functions::HandleGetter handleGetter) {
        // Has to be decided at compile time: for any given T the handle accessors convert to only
        // one of the two pairs, so the other branch would not compile. The unused pair is passed
        // as null, and the last argument records which pair is set.
        if constexpr (IsPrimitiveValue<T>) {
            return new PropertyImpl<T, Tag>(name, description, detailedDescription, direction,
                                            requirement, command, staticSetter, staticGetter,
                                            handleSetter, handleGetter, nullptr, nullptr, true);
        } else {
            return new PropertyImpl<T, Tag>(name, description, detailedDescription, direction,
                                            requirement, command, staticSetter, staticGetter,
                                            nullptr, nullptr, handleSetter, handleGetter, false);
        }
    }
};

// Holds no value, only the way to reach one: reads and writes go through the static accessors to
// the member of m_command. The command must therefore still exist whenever a value is read or set.
template <class T, class Tag> class PropertyImpl : public PropertyImplBase {
public:
    using Functions = PropertyFunctionTypes<T>;

    // Expects exactly one handle pair to be non-null and `primitive` to say which; MakeImpl keeps
    // to this, and the function pointer getters below rely on it.
    PropertyImpl(const std::string& name, const std::wstring& description,
                 const std::wstring& detailedDescription, PropertyBase::InOutType direction,
                 PropertyBase::ArgRequirement requirement, CommandBase* command,
                 typename Functions::StaticSetter staticSetter,
                 typename Functions::StaticGetter staticGetter,
                 typename Functions::PrimitiveHandleSetter primitiveHandleSetter,
                 typename Functions::PrimitiveHandleGetter primitiveHandleGetter,
                 typename Functions::NonPrimitiveHandleSetter nonPrimitiveHandleSetter,
                 typename Functions::NonPrimitiveHandleGetter nonPrimitiveHandleGetter,
                 bool primitive)
        : PropertyImplBase(name, description, detailedDescription, direction, requirement),
          m_command(command), m_staticSetter(staticSetter), m_staticGetter(staticGetter),
          m_primitiveHandleSetter(primitiveHandleSetter),
          m_primitiveHandleGetter(primitiveHandleGetter),
          m_nonPrimitiveHandleSetter(nonPrimitiveHandleSetter),
          m_nonPrimitiveHandleGetter(nonPrimitiveHandleGetter), m_primitive(primitive) {}

    ~PropertyImpl() override = default;

    // A trial conversion into a throwaway object; the command is not touched. The value pointer is
    // dereferenced, so it must not be null.
    bool CanSetFrom(const std::shared_ptr<const WeakValue>& value) const override {
        T scratch{};
        return Tag::Extract(*value, scratch);
    }

    void CopyFrom(const PropertyBase& source) override {
        // The value is read in full from the source's command before this command is written. A
        // source that is unset or has another T or Tag throws here, leaving this member unchanged.
        const T value = Property<T, Tag>::DownCast(source).GetValue();
        m_staticSetter(m_command, value);
    }

    bool SetFrom(const std::shared_ptr<const WeakValue>& value) override {
        // Converting into a local first means that a refused value returns false with the member
        // as it was, even if Extract wrote part of its result.
        T scratch{};
        if (!Tag::Extract(*value, scratch)) {
            return false;
        }
        m_staticSetter(m_command, scratch);
        return true;
    }

    void GetInto(std::shared_ptr<WeakValue>& out) const override {
        // `out` is assigned last, so it keeps its earlier value if the getter or the conversion
        // throws.
        T value = m_staticGetter(m_command);
        out = Tag::CreateWeakValue(std::move(value)); // a text or list is taken over, not copied
    }

    // The answer depends on Tag alone, so properties with the same tag return the same type
    // object. StrongCommandDeclarer checks this object's IsESPrimitive() before it creates a
    // property.
    const OrbCommandsNamespace::StrongTypeBase& GetStrongType() const override {
        return Tag::GetInstance();
    }

    // A const method returning a plain void (*)(). The cast only erases the type: a caller must
    // cast back to the exact handle getter type, value-returning when IsPrimitive() is true and
    // pointer-returning otherwise, before calling it.
    void (*GetGetterFunctionPointer() const)() override {
        if (m_primitive) {
            return reinterpret_cast<void (*)()>(m_primitiveHandleGetter);
        }
        return reinterpret_cast<void (*)()>(m_nonPrimitiveHandleGetter);
    }

    // The same rule as for the getter: the real type takes T by value when IsPrimitive() is true
    // and const T& when it is false.
    void (*GetSetterFunctionPointer() const)() override {
        if (m_primitive) {
            return reinterpret_cast<void (*)()>(m_primitiveHandleSetter);
        }
        return reinterpret_cast<void (*)()>(m_nonPrimitiveHandleSetter);
    }

    bool IsPrimitive() const override { return m_primitive; }

    // Only the name and the description go into the new options implementation; direction,
    // requirement and accessors are not passed on. The typed handle in between names
    // std::shared_ptr<CommandBase> as owner, the same holder the handle accessors take.
    OrbCommandsNamespace::StrongTypePropertyBase CreateStrongTypeProperty() const override {
        OrbCommandsNamespace::StrongTypePropertyBase base(
            new OrbCommandsNamespace::StrongTypeOptionsPropertyImpl(GetName(), GetDescription()));
        OrbCommandsNamespace::StrongTypeProperty<std::shared_ptr<CommandBase>, T> strong(base);
        return OrbCommandsNamespace::StrongTypePropertyBase(strong);
    }

    // These two exist for Property::GetValue, which has to call the static getter with the stored
    // command.
    CommandBase* GetCommand() const { return m_command; }
    typename Functions::StaticGetter GetStaticGetter() const { return m_staticGetter; }

private:
    CommandBase* m_command; // not owned: the command that declared the property
    // Called with m_command for every read and write made from this header.
    typename Functions::StaticSetter m_staticSetter;
    typename Functions::StaticGetter m_staticGetter;
    // One of the two handle pairs is null, depending on T. They are never called here, only handed
    // out with their types erased.
    typename Functions::PrimitiveHandleSetter m_primitiveHandleSetter;
    typename Functions::PrimitiveHandleGetter m_primitiveHandleGetter;
    typename Functions::NonPrimitiveHandleSetter m_nonPrimitiveHandleSetter;
    typename Functions::NonPrimitiveHandleGetter m_nonPrimitiveHandleGetter;
    // True when the first handle pair is the one set; equal to IsPrimitiveValue<T> for objects
    // made by MakeImpl.
    bool m_primitive;
};

} // namespace Lumo::HOOPS
