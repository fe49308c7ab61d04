// One command of a module as the Python binding calls it: the mapping of a call's positional
// and keyword arguments to the command's input slots, worked out once when the module is bound,
// the conversion of each value by the converter of its kind, the run, and the conversion of
// "returnValue". The Python type that owns it is in CommandBinding.cpp.
#pragma once

#include <orbcommands/CommandBase.h>
#include <orbcommands/CommandRunner.h>
#include <orbcommands/OrbStrongModule.h>
#include <orbviz/Utils.h>

#include "BenchSession.h"
#include "SceneCall.h"

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace LumoScript {

struct Conversion;

// An input property as the binding knows it, worked out once when the module is bound.
struct InputSlot {
    const CommandSlot* slot;             // the infrastructure's, in the PreparedCommand
    const PropertyDeclaration* property; // the declaration's, for help texts
    pybind11::str name;                  // interned, so keywords from a script match by identity
};

// One command of a module, bound: its declaration, its slots and the call.
class BoundCommand {
public:
    BoundCommand(std::shared_ptr<const OrbStrongModule> module,
                 const CommandRegistration& registration);

    // Runs the command; returns a new reference. A call that does not fit the declaration
    // throws CommandCallError; a failed run passes the command's exception on. Inline: every
    // command call from Python passes here, and most give one bool or int by position.
    PyObject* Call(PyObject* const* args, std::size_t count, PyObject* keywords) const {
        std::int64_t value = 0;
        if (m_scalarInput != ScalarInput::None && count == 1 && keywords == nullptr &&
            TakeScalar(args[0], value)) {
            return CallScalar(value);
        }
        return CallGeneral(args, count, keywords);
    }

    const std::string& GetName() const { return m_declaration.name; }
    // "<short name>.<command>", as messages name it.
    const std::string& GetQualifiedName() const { return m_prepared.GetQualifiedName(); }
    // The help text, from the declaration.
    std::wstring HelpText() const;
    // inspect.Signature of the call, or None when a property name is no Python identifier.
    pybind11::object Signature() const;
    std::string Repr() const;

private:
    // The one value of a command that takes one bool or int (PreparedCommand::IsScalarCall):
    // the quick path, for a value of exactly the input's kind (a bool, or an int within 32
    // bits). Any other value takes the general path, which converts or refuses it.
    enum class ScalarInput { None, Bool, Int };
    bool TakeScalar(PyObject* value, std::int64_t& out) const {
        if (m_scalarInput == ScalarInput::Bool) {
            out = value == Py_True ? 1 : 0;
            return value == Py_True || value == Py_False;
        }
        return PyLong_CheckExact(value) && TakeExactInt(value, out);
    }
    static bool TakeExactInt(PyObject* value, std::int64_t& out) {
#if PY_VERSION_HEX < 0x030C0000
        // An int of at most one digit (below 2**30 in magnitude) read as CPython 3.11 and
        // before lay it out, without a call.
        const Py_ssize_t size = Py_SIZE(value);
        if (size >= -1 && size <= 1) {
            out = size == 0 ? 0
                            : size * static_cast<std::int64_t>(
                                         reinterpret_cast<PyLongObject*>(value)->ob_digit[0]);
            return true;
        }
#endif
        return TakeWideInt(value, out);
    }
    static bool TakeWideInt(PyObject* value, std::int64_t& out);
    // What CallGeneral does, for a command that takes one bool or int given by position and
    // already converted: the infrastructure sets it, runs the command and reads the result in
    // one call (on the kept object, unless that is in use). Inline, as Call.
    PyObject* CallScalar(std::int64_t value) const {
        const SceneCall call(SceneCall::KeptName{m_qualifiedName});
        const BenchSession::OpenSegmentsMark mark;
        std::int64_t result = 0;
        try {
            result = m_prepared.CallScalar(value);
        } catch (...) {
            mark.CloseOpenedSince();
            throw; // no text input, so nothing for RethrowForScript to name
        }
        PyObject* object = Py_None;
        if (m_resultType == CommandValueType::Bool) {
            object = result != 0 ? Py_True : Py_False;
        } else if (m_resultType == CommandValueType::Int) {
            return PyLong_FromLongLong(static_cast<long long>(result));
        }
        Py_INCREF(object);
        return object;
    }
    PyObject* CallGeneral(PyObject* const* args, std::size_t count, PyObject* keywords) const;
    std::size_t FindSlot(PyObject* name) const;
    // Converts a value for the slot and hands it to the invocation; a value the slot's
    // converter refuses throws.
    void SetValue(CommandInvocation& invocation, std::size_t slot, PyObject* value) const;
    [[noreturn]] void ThrowRefused(const InputSlot& input, const Conversion& refusal) const;
    CommandCallError UnknownArgument(PyObject* name) const;
    void CheckShape(std::size_t count, PyObject* keywords) const;
    PyObject* Result(const CommandInvocation& invocation) const;
    PyObject* TextResult(std::wstring text) const;
    [[noreturn]] void RethrowForScript(const CommandInvocation& invocation) const;
    [[noreturn]] void RethrowNamingTheText(const OrbVizCore::TextPositionError& error,
                                           const CommandInvocation& invocation) const;

    std::shared_ptr<const OrbStrongModule> m_module; // keeps m_prepared valid
    PreparedCommand m_prepared;
    CommandDeclaration m_declaration;
    std::vector<InputSlot> m_inputs; // one per input property, in declaration order
    // What the call reads of m_prepared every time, kept here beside the slots.
    std::vector<std::size_t> m_positional; // the slot of each argument, in argument order
    bool m_hasResult = false;
    CommandValueType m_resultType = CommandValueType::Other;
    ScalarInput m_scalarInput = ScalarInput::None;
    std::string_view m_qualifiedName; // GetQualifiedName(), kept by the module
    // The last text result and its str: a command that reports the same text again (a
    // version, an unchanged option list) returns the same str instead of building it anew.
    mutable std::wstring m_lastText;
    mutable pybind11::object m_lastStr;
};

} // namespace LumoScript
