// The four accessor functions of a property, generated for one member of one command class:
// the static pair (used by the property implementation with its stored command) and the handle
// pair (used by the strong-type side, which holds commands by std::shared_ptr<CommandBase>).
#pragma once

#include "framework/Downcast.h"
#include "framework/Property.h"

#include <lumocore/HostError.h>
#include <orbcommands/CommandBase.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace Lumo::HOOPS {

// The longest text a converted error carries.
inline constexpr std::size_t kMaxConvertedErrorLength = 2010;

// Throws a std::runtime_error holding the first kMaxConvertedErrorLength characters of the
// error's text.
[[noreturn]] void ThrowConvertedError(const std::exception& error);

// Throws std::invalid_argument(what). Out of line, so that an accessor that does not fail needs
// no registers saved for making the error.
[[noreturn]] void ThrowInvalidAccess(const char* what);

// Runs a static accessor for a handle accessor. Errors of the standard family come out as
// std::runtime_error with their text cut to kMaxConvertedErrorLength characters; the host
// framework's error object passes as the same pointer; anything else passes unchanged.
template <class Call> decltype(auto) RunHandleAccess(Call&& call) {
    try {
        return std::forward<Call>(call)();
    } catch (LumoCore::HostError* hostError) {
        throw hostError;
    } catch (const std::exception& error) {
        ThrowConvertedError(error);
    }
}

template <class Command, auto Member> class PropertyAccessors;

template <class Command, class T, T Command::*Member> class PropertyAccessors<Command, Member> {
public:
    using ValueType = T;
    using HandleSetArgument = std::conditional_t<IsPrimitiveValue<T>, T, const T&>;
    using HandleGetResult = std::conditional_t<IsPrimitiveValue<T>, T, T*>;

    static void Set(CommandBase* command, const T& value) {
        if (command == nullptr) {
            ThrowInvalidAccess("null command pointer in set static method");
        }
        Command* typed = Downcast<Command>(command);
        if (typed == nullptr) {
            ThrowInvalidAccess("invalid command type pointer in set static method");
        }
        typed->*Member = value;
    }

    static T Get(const CommandBase* command) {
        if (command == nullptr) {
            ThrowInvalidAccess("null command pointer in get static method");
        }
        const Command* typed = Downcast<Command>(command);
        if (typed == nullptr) {
            ThrowInvalidAccess("invalid command type pointer in get static method");
        }
        return typed->*Member;
    }

    static void SetHandle(std::shared_ptr<CommandBase>* handle, HandleSetArgument value) {
        if (handle == nullptr) {
            ThrowInvalidAccess("null command pointer in set static method");
        }
        RunHandleAccess([&] { Set(handle->get(), value); });
    }

    static HandleGetResult GetHandle(const std::shared_ptr<CommandBase>* handle) {
        if (handle == nullptr) {
            ThrowInvalidAccess("null command pointer in get static method");
        }
        if constexpr (IsPrimitiveValue<T>) {
            return RunHandleAccess([&] { return Get(handle->get()); });
        } else {
            // The caller owns the copy; it is freed here if reading the member fails.
            return RunHandleAccess([&] { return std::make_unique<T>(Get(handle->get())); })
                .release();
        }
    }
};

} // namespace Lumo::HOOPS
