#include "CommandBinding.h"

#include "ArgumentConversion.h"
#include "BenchSession.h"
#include "GraphicsTurn.h"
#include "PythonErrors.h"
#include "TextConversion.h"

#include <orbcommands/CommandRunner.h>
#include <textforms/QuotedText.h>
#include <textforms/ShownText.h>

#include <structmember.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The type is made with PyType_FromSpec and called through vectorcall, which need 3.9.
#if PY_VERSION_HEX < 0x03090000
#error "lumo-script needs Python 3.9 or later"
#endif

namespace py = pybind11;

namespace LumoScript {

namespace {

using Reason = CommandCallError::Reason;

// An input property as the binding knows it, worked out once when the module is bound.
struct InputSlot {
    const CommandSlot* slot;             // the infrastructure's, in the PreparedCommand
    const PropertyDeclaration* property; // the declaration's, for help texts
    py::str name;                        // interned, so keywords from a script match by identity
};

constexpr std::size_t kNoSlot = PreparedCommand::kNoSlot;

std::string ReprText(py::handle value) {
    return py::repr(value).cast<std::string>();
}

// The Python type a help text and signature show for a value type.
py::object PythonTypeFor(CommandValueType type, const std::string& typeName) {
    const py::module_ builtins = py::module_::import("builtins");
    switch (type) {
    case CommandValueType::Bool:
        return builtins.attr("bool");
    case CommandValueType::Int:
        return builtins.attr("int");
    case CommandValueType::WString:
        return builtins.attr("str");
    case CommandValueType::Ids:
        return builtins.attr("list")[builtins.attr("int")];
    case CommandValueType::Other:
        break;
    }
    return py::str(typeName);
}

void AppendProperty(std::wstring& text, const PropertyDeclaration& property) {
    text +=
        L"    " + ToWide(FromNarrow(property.name)) + L" (" + ToWide(FromNarrow(property.typeName));
    if (property.requirement == PropertyBase::OptionalArg) {
        text += L", optional";
    }
    text += L"): " + property.description + L"\n";
    if (!property.detailedDescription.empty()) {
        text += L"        " + property.detailedDescription + L"\n";
    }
}

py::object IdsToList(const std::vector<std::uint64_t>& ids) {
    py::list list(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i),
                        PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(ids[i])));
    }
    return list;
}

// A return value of a type the binding has no converter for, by the infrastructure's generic
// path.
py::object FromWeakValue(const std::shared_ptr<WeakValue>& value, const std::string& what) {
    if (!value) {
        return py::none();
    }
    switch (value->GetKind()) {
    case WeakValue::Kind::Empty:
        return py::none();
    case WeakValue::Kind::Bool:
        return py::bool_(*value->AsBool());
    case WeakValue::Kind::Integer:
        return py::int_(*value->AsInteger());
    case WeakValue::Kind::WText:
        return FromWide(*value->AsWText(), what);
    case WeakValue::Kind::IdList:
        return IdsToList(*value->AsIdList());
    }
    return py::none();
}

// Whether the wide character has a narrow form; the viewer's WstringToString refuses NULs,
// surrogates and values above U+10FFFF.
bool HasNoNarrowForm(wchar_t c) {
    const auto value = static_cast<std::uint32_t>(c);
    return value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF;
}

} // namespace

// One command of a module, bound: its declaration, its slots and the call.
class BoundCommand {
public:
    BoundCommand(std::shared_ptr<const OrbStrongModule> module,
                 const CommandRegistration& registration);

    // Runs the command; returns a new reference. A call that does not fit the declaration
    // throws CommandCallError; a failed run passes the command's exception on.
    PyObject* Call(PyObject* const* args, std::size_t count, PyObject* keywords) const;

    const std::string& GetName() const { return m_declaration.name; }
    // "<short name>.<command>", as messages name it.
    const std::string& GetQualifiedName() const { return m_prepared.GetQualifiedName(); }
    // The help text, from the declaration.
    std::wstring HelpText() const;
    // inspect.Signature of the call, or None when a property name is no Python identifier.
    py::object Signature() const;
    std::string Repr() const;

private:
    std::size_t FindSlot(PyObject* name) const;
    // Converts a value for the slot and hands it to the invocation; a value the slot's
    // converter refuses throws.
    void SetValue(CommandInvocation& invocation, std::size_t slot, PyObject* value) const;
    [[noreturn]] void ThrowRefused(const InputSlot& input, const Conversion& refusal) const;
    CommandCallError UnknownArgument(PyObject* name) const;
    void CheckShape(std::size_t count, PyObject* keywords) const;
    PyObject* Result(const CommandInvocation& invocation) const;
    PyObject* TextResult(std::wstring text) const;
    [[noreturn]] void RethrowForScript(PyObject* const* args, std::size_t count,
                                       PyObject* keywords) const;
    [[noreturn]] void RethrowNamingTheText(const std::invalid_argument& error,
                                           PyObject* const* args, std::size_t count,
                                           PyObject* keywords) const;

    std::shared_ptr<const OrbStrongModule> m_module; // keeps m_prepared valid
    PreparedCommand m_prepared;
    CommandDeclaration m_declaration;
    std::vector<InputSlot> m_inputs; // one per input property, in declaration order
    // What the call reads of m_prepared every time, kept here beside the slots.
    std::vector<std::size_t> m_positional; // the slot of each argument, in argument order
    bool m_hasResult = false;
    CommandValueType m_resultType = CommandValueType::Other;
    // The last text result and its str: a command that reports the same text again (a
    // version, an unchanged option list) returns the same str instead of building it anew.
    mutable std::wstring m_lastText;
    mutable py::object m_lastStr;
};

BoundCommand::BoundCommand(std::shared_ptr<const OrbStrongModule> module,
                           const CommandRegistration& registration)
    : m_module(std::move(module)), m_prepared(*m_module, registration.declaration.name),
      m_declaration(registration.declaration), m_positional(m_prepared.GetArgumentSlots()),
      m_hasResult(m_prepared.HasReturnValue()), m_resultType(m_prepared.GetReturnType()) {
    const std::vector<CommandSlot>& slots = m_prepared.GetSlots();
    if (slots.size() != m_declaration.properties.size()) {
        throw std::logic_error(GetQualifiedName() +
                               ": the registration and its command declare other properties");
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        py::str name = FromNarrow(slots[i].name);
        PyUnicode_InternInPlace(&name.ptr());
        m_inputs.push_back({&slots[i], &m_declaration.properties[i], std::move(name)});
    }
}

std::size_t BoundCommand::FindSlot(PyObject* name) const {
    for (std::size_t i = 0; i < m_inputs.size(); ++i) {
        if (m_inputs[i].name.ptr() == name) {
            return i;
        }
    }
    for (std::size_t i = 0; i < m_inputs.size(); ++i) {
        const int equal = PyObject_RichCompareBool(m_inputs[i].name.ptr(), name, Py_EQ);
        if (equal < 0) {
            throw py::error_already_set();
        }
        if (equal == 1) {
            return i;
        }
    }
    return kNoSlot;
}

void BoundCommand::SetValue(CommandInvocation& invocation, std::size_t slot,
                            PyObject* value) const {
    const InputSlot& input = m_inputs[slot];
    Conversion conversion;
    switch (input.slot->type) {
    case CommandValueType::Bool: {
        bool flag = false;
        conversion = ConvertBool(value, flag);
        if (conversion) {
            invocation.SetBool(slot, flag);
        }
        break;
    }
    case CommandValueType::Int: {
        int number = 0;
        conversion = ConvertInt(value, number);
        if (conversion) {
            invocation.SetInt(slot, number);
        }
        break;
    }
    case CommandValueType::WString: {
        std::wstring text;
        conversion = ConvertText(value, text);
        if (conversion) {
            invocation.SetWString(slot, text);
        }
        break;
    }
    case CommandValueType::Ids: {
        std::vector<std::uint64_t> ids;
        conversion = ConvertIds(value, ids);
        if (conversion) {
            invocation.SetIds(slot, ids);
        }
        break;
    }
    case CommandValueType::Other:
        conversion.outcome = Conversion::Outcome::WrongType;
        conversion.culprit = py::reinterpret_borrow<py::object>(value);
        break;
    }
    if (!conversion) {
        ThrowRefused(input, conversion);
    }
}

void BoundCommand::ThrowRefused(const InputSlot& input, const Conversion& refusal) const {
    if (refusal.outcome == Conversion::Outcome::PythonError) {
        throw py::error_already_set();
    }
    const std::string at =
        refusal.position < 0 ? std::string() : " at position " + std::to_string(refusal.position);
    if (refusal.outcome == Conversion::Outcome::OutOfRange) {
        const std::string range = input.slot->type == CommandValueType::Ids
                                      ? " (0.." + std::to_string(UINT64_MAX) + ")"
                                      : std::string();
        throw CommandCallError(
            Reason::OutOfRange,
            FormatArgumentOutOfRange(GetQualifiedName(), input.slot->name, input.slot->typeName,
                                     textforms::ShownText(ReprText(refusal.culprit)) + at) +
                range);
    }
    throw CommandCallError(Reason::WrongKind,
                           FormatArgumentMismatch(GetQualifiedName(), input.slot->name,
                                                  input.slot->typeName,
                                                  TypeName(refusal.culprit) + at));
}

// The name as the infrastructure shows names (escaped), cut to kShownValueLength characters.
CommandCallError BoundCommand::UnknownArgument(PyObject* name) const {
    const ShownBytes shown = ShownNameBytes(name);
    CommandCallError error = m_prepared.UnknownArgument(shown.bytes);
    if (shown.characters <= kShownValueLength) {
        return error;
    }
    return CommandCallError(Reason::UnknownArgument,
                            error.what() + std::string(" (the name has ") +
                                std::to_string(shown.characters) + " characters; the first " +
                                std::to_string(kShownValueLength) + " are shown)");
}

// The checks of the call's shape, made before any value is looked at, in the order and with
// the messages of the infrastructure's call by name: too many values, then the first keyword
// that is unknown or names an input given by position. What is missing the invocation reports
// when it runs.
void BoundCommand::CheckShape(std::size_t count, PyObject* keywords) const {
    if (count > m_positional.size()) {
        throw m_prepared.TooManyArguments(count);
    }
    const Py_ssize_t named = keywords ? PyTuple_GET_SIZE(keywords) : 0;
    for (Py_ssize_t k = 0; k < named; ++k) {
        PyObject* name = PyTuple_GET_ITEM(keywords, k);
        const std::size_t slot = FindSlot(name);
        if (slot == kNoSlot) {
            throw UnknownArgument(name);
        }
        const auto end = m_positional.begin() + static_cast<std::ptrdiff_t>(count);
        if (std::find(m_positional.begin(), end, slot) != end) {
            throw m_prepared.DuplicateArgument(slot);
        }
    }
}

PyObject* BoundCommand::Result(const CommandInvocation& invocation) const {
    if (!m_hasResult) {
        Py_RETURN_NONE;
    }
    switch (m_resultType) {
    case CommandValueType::Bool:
        return PyBool_FromLong(invocation.GetBool() ? 1 : 0);
    case CommandValueType::Int:
        return PyLong_FromLong(invocation.GetInt());
    case CommandValueType::WString:
        return TextResult(invocation.GetWString());
    case CommandValueType::Ids:
        return IdsToList(invocation.GetIds()).release().ptr();
    case CommandValueType::Other:
        break;
    }
    return FromWeakValue(invocation.GetCommand()->GetWeakReturnValue(),
                         GetQualifiedName() + " returnValue")
        .release()
        .ptr();
}

// Rethrows the failure being handled as the script should see it.
void BoundCommand::RethrowForScript(PyObject* const* args, std::size_t count,
                                    PyObject* keywords) const {
    try {
        throw;
    } catch (const CommandCallError&) {
        throw;
    } catch (const std::invalid_argument& error) {
        RethrowNamingTheText(error, args, count, keywords);
    }
}

PyObject* BoundCommand::TextResult(std::wstring text) const {
    if (m_lastStr && text == m_lastText) {
        return m_lastStr.inc_ref().ptr();
    }
    std::ptrdiff_t bad = -1;
    PyObject* result = WideToStr(text, bad);
    if (bad >= 0) {
        throw py::value_error(NoCharacterMessage(text, bad, GetQualifiedName() + " returnValue"));
    }
    if (result == nullptr) {
        throw py::error_already_set();
    }
    m_lastStr = py::reinterpret_borrow<py::object>(result);
    m_lastText = std::move(text);
    return result;
}

// The commands narrow their texts with the viewer's WstringToString, whose refusal names that
// routine and the position but not the argument. The script must learn which of its values was
// wrong: the refusal is given again naming the command and the first text argument that holds,
// at that position, a character without a narrow form.
void BoundCommand::RethrowNamingTheText(const std::invalid_argument& error, PyObject* const* args,
                                        std::size_t count, PyObject* keywords) const {
    static const std::string kRoutine = "WstringToString: ";
    static const std::string kPosition = "position ";
    const std::string message = error.what();
    if (message.compare(0, kRoutine.size(), kRoutine) != 0 ||
        message.compare(kRoutine.size(), kPosition.size(), kPosition) != 0) {
        throw;
    }
    const std::size_t position =
        std::strtoull(message.c_str() + kRoutine.size() + kPosition.size(), nullptr, 10);
    const auto holdsTheFault = [&](std::size_t slot, PyObject* value) {
        std::wstring text;
        return m_inputs[slot].slot->type == CommandValueType::WString && ConvertText(value, text) &&
               position < text.size() && HasNoNarrowForm(text[position]);
    };
    std::size_t culprit = kNoSlot;
    for (std::size_t i = 0; i < count && i < m_positional.size() && culprit == kNoSlot; ++i) {
        culprit = holdsTheFault(m_positional[i], args[i]) ? m_positional[i] : kNoSlot;
    }
    const Py_ssize_t named = keywords ? PyTuple_GET_SIZE(keywords) : 0;
    for (Py_ssize_t k = 0; k < named && culprit == kNoSlot; ++k) {
        const std::size_t slot = FindSlot(PyTuple_GET_ITEM(keywords, k));
        culprit = slot != kNoSlot && holdsTheFault(slot, args[count + static_cast<std::size_t>(k)])
                      ? slot
                      : kNoSlot;
    }
    if (culprit == kNoSlot) {
        throw;
    }
    throw std::invalid_argument(GetQualifiedName() + ": argument " +
                                textforms::Quoted(m_inputs[culprit].slot->name) + ": " +
                                message.substr(kRoutine.size()));
}

PyObject* BoundCommand::Call(PyObject* const* args, std::size_t count, PyObject* keywords) const {
    if (keywords != nullptr || count > m_positional.size()) {
        CheckShape(count, keywords);
    }
    CommandInvocation invocation(m_prepared);
    for (std::size_t i = 0; i < count; ++i) {
        SetValue(invocation, m_positional[i], args[i]);
    }
    const Py_ssize_t named = keywords ? PyTuple_GET_SIZE(keywords) : 0;
    for (Py_ssize_t k = 0; k < named; ++k) {
        SetValue(invocation, FindSlot(PyTuple_GET_ITEM(keywords, k)),
                 args[count + static_cast<std::size_t>(k)]);
    }
    const BenchSession::OpenSegmentsMark mark;
    try {
        invocation.Run();
    } catch (...) {
        mark.CloseOpenedSince();
        RethrowForScript(args, count, keywords);
    }
    return Result(invocation);
}

std::wstring BoundCommand::HelpText() const {
    std::wstring text = m_declaration.description + L"\n\n";
    std::vector<bool> listed(m_inputs.size(), false);
    std::vector<const PropertyDeclaration*> order;
    for (const std::size_t slot : m_positional) {
        if (!listed[slot]) {
            listed[slot] = true;
            order.push_back(m_inputs[slot].property);
        }
    }
    for (std::size_t i = 0; i < m_inputs.size(); ++i) {
        if (!listed[i]) {
            order.push_back(m_inputs[i].property); // settable by name only
        }
    }
    if (order.empty()) {
        text += L"Takes no arguments.\n";
    } else {
        text += L"Arguments:\n";
        for (const PropertyDeclaration* property : order) {
            AppendProperty(text, *property);
        }
    }
    if (m_declaration.hasReturnValue) {
        const PropertyDeclaration& result = m_declaration.returnValue;
        text += L"\nReturns:\n    " + ToWide(FromNarrow(result.typeName)) + L": " +
                result.description + L"\n";
        if (!result.detailedDescription.empty()) {
            text += L"        " + result.detailedDescription + L"\n";
        }
    } else {
        text += L"\nReturns None.\n";
    }
    return text;
}

py::object BoundCommand::Signature() const {
    const py::module_ inspect = py::module_::import("inspect");
    const py::object parameter = inspect.attr("Parameter");
    py::list parameters;
    try {
        for (const std::size_t slot : m_positional) {
            const CommandSlot& input = *m_inputs[slot].slot;
            parameters.append(
                parameter(m_inputs[slot].name, parameter.attr("POSITIONAL_OR_KEYWORD"),
                          py::arg("annotation") = PythonTypeFor(input.type, input.typeName)));
        }
        py::object returns =
            m_prepared.HasReturnValue()
                ? PythonTypeFor(m_prepared.GetReturnType(), m_prepared.GetReturnTypeName())
                : py::object(py::none());
        return inspect.attr("Signature")(parameters, py::arg("return_annotation") = returns);
    } catch (const py::error_already_set& error) {
        if (!error.matches(PyExc_ValueError)) {
            throw;
        }
        return py::none(); // a property name Python cannot spell as a parameter
    }
}

std::string BoundCommand::Repr() const {
    std::string text = "<command " + GetQualifiedName() + "(";
    for (std::size_t i = 0; i < m_declaration.argumentNames.size(); ++i) {
        text += (i ? ", " : "") + m_declaration.argumentNames[i];
    }
    return text + ")>";
}

namespace {

// A lumo.Command: a Python object owning one BoundCommand. Its __dict__ holds what Python's own
// functions hold there (__name__, __doc__, __signature__, ...), so help() and inspect read them.
struct CommandObject {
    PyObject_HEAD vectorcallfunc vectorcall;
    PyObject* dict;
    PyObject* weakrefs;  // as Python's functions, a command can be referred to weakly
    BoundCommand* bound; // owned; null only in an object the bench did not make
};

// The type, made when the lumo module is initialised; the module keeps it alive.
PyTypeObject* g_commandType = nullptr;

// The command of `self`, or null with TypeError set: Python code can reach every slot of the
// type with any object (lumo.Command.__call__(None)), so each one checks what it got.
const BoundCommand* BoundOf(PyObject* self) {
    if (g_commandType == nullptr || self == nullptr || !PyObject_TypeCheck(self, g_commandType)) {
        PyErr_Format(PyExc_TypeError, "lumo.Command: expected a command, got %s",
                     self == nullptr ? "nothing" : Py_TYPE(self)->tp_name);
        return nullptr;
    }
    const BoundCommand* bound = reinterpret_cast<CommandObject*>(self)->bound;
    if (bound == nullptr) {
        PyErr_SetString(PyExc_TypeError, "lumo.Command: this object is bound to no command");
    }
    return bound;
}

PyObject* CallCommand(PyObject* self, PyObject* const* args, std::size_t countAndFlag,
                      PyObject* keywords) {
    const BoundCommand* bound = BoundOf(self);
    if (bound == nullptr) {
        return nullptr;
    }
    try {
        const GraphicsTurn turn;
        return bound->Call(args, static_cast<std::size_t>(PyVectorcall_NARGS(countAndFlag)),
                           keywords);
    } catch (...) {
        SetPythonErrorFromCurrentException();
        return nullptr;
    }
}

// Runs `body` for a slot that Python calls directly: C++ exceptions become Python errors.
template <class Body> PyObject* Guarded(Body&& body) {
    try {
        return body();
    } catch (...) {
        SetPythonErrorFromCurrentException();
        return nullptr;
    }
}

PyObject* CommandRepr(PyObject* self) {
    const BoundCommand* bound = BoundOf(self);
    if (bound == nullptr) {
        return nullptr;
    }
    return Guarded([&] { return FromNarrow(bound->Repr()).release().ptr(); });
}

// A descriptor that binds to nothing: it makes inspect and help() treat a command as the
// routine it is, with its own signature and doc, also when a class holds it.
PyObject* CommandGet(PyObject* self, PyObject*, PyObject*) {
    if (BoundOf(self) == nullptr) {
        return nullptr;
    }
    Py_INCREF(self);
    return self;
}

int CommandTraverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(reinterpret_cast<CommandObject*>(self)->dict);
    Py_VISIT(Py_TYPE(self));
    return 0;
}

int CommandClear(PyObject* self) {
    Py_CLEAR(reinterpret_cast<CommandObject*>(self)->dict);
    return 0;
}

void CommandDealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    auto* object = reinterpret_cast<CommandObject*>(self);
    if (object->weakrefs != nullptr) {
        PyObject_ClearWeakRefs(self);
    }
    CommandClear(self);
    delete object->bound;
    object->bound = nullptr;
    type->tp_free(self);
    Py_DECREF(type);
}

// The getters of the read-only properties `name` and `qualified_name`: plain functions that
// take the command, so that lumo.Command.name.fget(x) checks x as every slot does.
PyObject* NameOf(PyObject*, PyObject* self) {
    const BoundCommand* bound = BoundOf(self);
    if (bound == nullptr) {
        return nullptr;
    }
    return Guarded([&] { return FromNarrow(bound->GetName()).release().ptr(); });
}

PyObject* QualifiedNameOf(PyObject*, PyObject* self) {
    const BoundCommand* bound = BoundOf(self);
    if (bound == nullptr) {
        return nullptr;
    }
    return Guarded([&] { return FromNarrow(bound->GetQualifiedName()).release().ptr(); });
}

PyMethodDef g_nameGetter = {"name", &NameOf, METH_O, "The command's name."};
PyMethodDef g_qualifiedNameGetter = {"qualified_name", &QualifiedNameOf, METH_O,
                                     "The command's name with its module's short name."};

void AddReadOnlyProperty(py::handle type, PyMethodDef& getter) {
    const py::object function =
        py::reinterpret_steal<py::object>(PyCFunction_New(&getter, type.ptr()));
    if (!function) {
        throw py::error_already_set();
    }
    const py::object property =
        py::module_::import("builtins")
            .attr("property")(function, py::none(), py::none(), py::str(getter.ml_doc));
    py::setattr(type, getter.ml_name, property);
}

PyMemberDef g_commandMembers[] = {
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(CommandObject, vectorcall), READONLY, nullptr},
    {"__dictoffset__", T_PYSSIZET, offsetof(CommandObject, dict), READONLY, nullptr},
    {"__weaklistoffset__", T_PYSSIZET, offsetof(CommandObject, weakrefs), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr}};

PyGetSetDef g_commandGetSets[] = {
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

const char* const kCommandDoc = "A command of a script command module; call it to run the command.";

PyType_Slot g_commandSlots[] = {{Py_tp_doc, const_cast<char*>(kCommandDoc)},
                                {Py_tp_call, reinterpret_cast<void*>(&PyVectorcall_Call)},
                                {Py_tp_repr, reinterpret_cast<void*>(&CommandRepr)},
                                {Py_tp_descr_get, reinterpret_cast<void*>(&CommandGet)},
                                {Py_tp_traverse, reinterpret_cast<void*>(&CommandTraverse)},
                                {Py_tp_clear, reinterpret_cast<void*>(&CommandClear)},
                                {Py_tp_dealloc, reinterpret_cast<void*>(&CommandDealloc)},
                                {Py_tp_members, g_commandMembers},
                                {Py_tp_getset, g_commandGetSets},
                                {0, nullptr}};

// Only the bench makes commands: Python code cannot make an empty one to call.
#ifdef Py_TPFLAGS_DISALLOW_INSTANTIATION
constexpr unsigned int kNoInstantiation = Py_TPFLAGS_DISALLOW_INSTANTIATION;
#else
constexpr unsigned int kNoInstantiation = 0;
#endif

PyType_Spec g_commandSpec = {"lumo.Command", sizeof(CommandObject), 0,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
                                 kNoInstantiation,
                             g_commandSlots};

py::object NewCommandObject(std::unique_ptr<BoundCommand> bound) {
    if (g_commandType == nullptr) {
        throw std::logic_error("lumo.Command is not defined yet");
    }
    PyObject* self = g_commandType->tp_alloc(g_commandType, 0);
    if (self == nullptr) {
        throw py::error_already_set();
    }
    auto* object = reinterpret_cast<CommandObject*>(self);
    object->vectorcall = &CallCommand;
    object->dict = nullptr;
    object->weakrefs = nullptr;
    object->bound = bound.release();
    return py::reinterpret_steal<py::object>(self);
}

} // namespace

void DefineCommandType(py::module_& lumo) {
    PyObject* type = PyType_FromSpec(&g_commandSpec);
    if (type == nullptr) {
        throw py::error_already_set();
    }
    const py::object owned = py::reinterpret_steal<py::object>(type);
    // The offset is how the type was told where its vectorcall pointer is; it means nothing
    // to scripts, so it is not left among the type's attributes.
    if (PyDict_DelItemString(reinterpret_cast<PyTypeObject*>(type)->tp_dict,
                             "__vectorcalloffset__") != 0) {
        PyErr_Clear();
    }
    PyType_Modified(reinterpret_cast<PyTypeObject*>(type));
    AddReadOnlyProperty(owned, g_nameGetter);
    AddReadOnlyProperty(owned, g_qualifiedNameGetter);
    py::setattr(lumo, "Command", owned);
    g_commandType = reinterpret_cast<PyTypeObject*>(type);
    RegisterCallErrorTranslator();
}

py::object MakeModuleObject(const std::shared_ptr<const OrbStrongModule>& module) {
    py::module_::import("lumo"); // defines lumo.Command
    const py::object moduleType = py::module_::import("types").attr("ModuleType");
    const py::str shortName = FromNarrow(module->GetShortName());
    py::object object = moduleType(
        shortName, FromWide(module->GetDescription(), module->GetName() + " description"));
    py::list names;
    for (const CommandRegistration& registration : module->GetRegistrations()) {
        if (registration.isOptionsConstructor) {
            continue;
        }
        auto bound = std::make_unique<BoundCommand>(module, registration);
        const BoundCommand& command = *bound;
        py::object callable = NewCommandObject(std::move(bound));
        const py::str name = FromNarrow(command.GetName());
        callable.attr("__name__") = name;
        callable.attr("__qualname__") = FromNarrow(command.GetQualifiedName());
        callable.attr("__module__") = shortName;
        callable.attr("__doc__") =
            FromWide(command.HelpText(), command.GetQualifiedName() + " help");
        callable.attr("__signature__") = command.Signature();
        py::setattr(object, name, callable);
        names.append(name);
    }
    object.attr("__all__") = names;
    return object;
}

} // namespace LumoScript
