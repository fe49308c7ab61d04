#include "CommandBinding.h"

#include "ArgumentConversion.h"
#include "BenchSession.h"
#include "PythonErrors.h"
#include "TextConversion.h"

#include <orbcommands/CommandRunner.h>
#include <orbcommands/StrongTypes.h>

#include <structmember.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace py = pybind11;

namespace LumoScript {

namespace {

using namespace OrbCommandsNamespace;
using Reason = CommandCallError::Reason;

// The kinds of value a property can take, by the type name its declaration carries (the tags'
// own names).
enum class ValueKind { Bool, Int, Text, Ids, Other };

ValueKind KindOf(const std::string& typeName) {
    if (typeName == BoolType::GetInstance().GetTypeName()) {
        return ValueKind::Bool;
    }
    if (typeName == IntType::GetInstance().GetTypeName()) {
        return ValueKind::Int;
    }
    if (typeName == WStringType::GetInstance().GetTypeName()) {
        return ValueKind::Text;
    }
    if (typeName == VectorOfUIntPtrType::GetInstance().GetTypeName()) {
        return ValueKind::Ids;
    }
    return ValueKind::Other;
}

// The value one call gives a property; monostate while it is given none.
using SlotValue = std::variant<std::monostate, bool, int, std::wstring, std::vector<std::uint64_t>>;

// An input property as the binding knows it, worked out once when the module is bound.
struct InputSlot {
    const PropertyDeclaration* property; // in the BoundCommand's own declaration
    ValueKind kind;
    py::str name; // interned, so keywords written in a script match by identity
};

constexpr std::size_t kNoSlot = std::numeric_limits<std::size_t>::max();

// The values of one call: on the stack for the few inputs a command has.
class SlotValues {
public:
    explicit SlotValues(std::size_t count) : m_count(count) {
        if (count > kInline) {
            m_heap.resize(count);
        }
    }
    SlotValue& operator[](std::size_t slot) {
        return m_count > kInline ? m_heap[slot] : m_inline[slot];
    }

private:
    static constexpr std::size_t kInline = 4;
    std::size_t m_count;
    SlotValue m_inline[kInline];
    std::vector<SlotValue> m_heap;
};

std::string Quoted(const std::string& name) {
    return ShownName(FromNarrow(name));
}

std::string CountOf(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string ReprOf(py::handle value) {
    return ShownValue(py::repr(value).cast<std::string>());
}

// The Python type a help text and signature show for a property type.
py::object PythonTypeFor(const std::string& typeName) {
    const py::module_ builtins = py::module_::import("builtins");
    switch (KindOf(typeName)) {
    case ValueKind::Bool:
        return builtins.attr("bool");
    case ValueKind::Int:
        return builtins.attr("int");
    case ValueKind::Text:
        return builtins.attr("str");
    case ValueKind::Ids:
        return builtins.attr("list")[builtins.attr("int")];
    case ValueKind::Other:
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
    case WeakValue::Kind::IdList: {
        py::list ids;
        for (const std::uint64_t id : *value->AsIdList()) {
            ids.append(py::int_(id));
        }
        return ids;
    }
    }
    return py::none();
}

py::object IdsToList(const std::vector<std::uint64_t>& ids) {
    py::list list(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i),
                        PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(ids[i])));
    }
    return list;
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
    const std::string& GetQualifiedName() const { return m_qualifiedName; }
    // The help text, from the declaration.
    std::wstring HelpText() const;
    // inspect.Signature of the call, or None when a property name is no Python identifier.
    py::object Signature() const;
    std::string Repr() const;

private:
    std::size_t FindSlot(PyObject* name) const;
    void Convert(std::size_t slot, PyObject* value, SlotValue& out) const;
    [[noreturn]] void ThrowRefused(const InputSlot& slot, const Conversion& refusal) const;
    CommandCallError UnknownArgument(PyObject* name) const;
    void ConvertKeywords(PyObject* const* values, PyObject* keywords, SlotValues& slots,
                         std::optional<CommandCallError>& fault) const;
    void CheckMissing(SlotValues& slots) const;
    void SetInputs(TypedCommand& command, SlotValues& values) const;
    PyObject* Result(TypedCommand& command) const;
    [[noreturn]] void RethrowNamingTheText(const std::invalid_argument& error,
                                           SlotValues& values) const;

    std::shared_ptr<const OrbStrongModule> m_module;
    CommandDeclaration m_declaration;
    std::string m_qualifiedName;
    std::vector<InputSlot> m_inputs;       // one per input property, in declaration order
    std::vector<std::size_t> m_positional; // the slot of each argument, in argument order
    ValueKind m_resultKind = ValueKind::Other;
};

BoundCommand::BoundCommand(std::shared_ptr<const OrbStrongModule> module,
                           const CommandRegistration& registration)
    : m_module(std::move(module)), m_declaration(registration.declaration),
      m_qualifiedName(m_module->GetShortName() + "." + registration.declaration.name) {
    for (const PropertyDeclaration& property : m_declaration.properties) {
        py::str name = FromNarrow(property.name);
        PyUnicode_InternInPlace(&name.ptr());
        m_inputs.push_back({&property, KindOf(property.typeName), std::move(name)});
    }
    for (const std::string& argument : m_declaration.argumentNames) {
        std::size_t slot = kNoSlot;
        for (std::size_t i = 0; i < m_inputs.size(); ++i) {
            if (m_inputs[i].property->name == argument) {
                slot = i;
            }
        }
        if (slot == kNoSlot) {
            throw std::logic_error(m_qualifiedName + ": argument " + Quoted(argument) +
                                   " names no input property");
        }
        m_positional.push_back(slot);
    }
    if (m_declaration.hasReturnValue) {
        m_resultKind = KindOf(m_declaration.returnValue.typeName);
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

void BoundCommand::Convert(std::size_t slot, PyObject* value, SlotValue& out) const {
    const InputSlot& input = m_inputs[slot];
    Conversion conversion;
    switch (input.kind) {
    case ValueKind::Bool:
        conversion = ConvertBool(value, out.emplace<bool>());
        break;
    case ValueKind::Int:
        conversion = ConvertInt(value, out.emplace<int>());
        break;
    case ValueKind::Text:
        conversion = ConvertText(value, out.emplace<std::wstring>());
        break;
    case ValueKind::Ids:
        conversion = ConvertIds(value, out.emplace<std::vector<std::uint64_t>>());
        break;
    case ValueKind::Other:
        conversion.outcome = Conversion::Outcome::WrongType;
        conversion.culprit = py::reinterpret_borrow<py::object>(value);
        break;
    }
    if (!conversion) {
        ThrowRefused(input, conversion);
    }
}

void BoundCommand::ThrowRefused(const InputSlot& slot, const Conversion& refusal) const {
    if (refusal.outcome == Conversion::Outcome::PythonError) {
        throw py::error_already_set();
    }
    const std::string head = m_qualifiedName + ": argument " + Quoted(slot.property->name) +
                             " expects " + slot.property->typeName + ", ";
    const std::string at =
        refusal.position < 0 ? std::string() : " at position " + std::to_string(refusal.position);
    if (refusal.outcome == Conversion::Outcome::OutOfRange) {
        const std::string range =
            slot.kind == ValueKind::Ids ? " (0.." + std::to_string(UINT64_MAX) + ")" : "";
        throw CommandCallError(Reason::OutOfRange,
                               head + ReprOf(refusal.culprit) + at + " is out of range" + range);
    }
    throw CommandCallError(Reason::WrongKind, head + "got " + TypeName(refusal.culprit) + at);
}

CommandCallError BoundCommand::UnknownArgument(PyObject* name) const {
    std::string known;
    for (const InputSlot& slot : m_inputs) {
        known += (known.empty() ? "" : ", ") + slot.property->name;
    }
    return CommandCallError(
        Reason::UnknownArgument,
        m_qualifiedName + ": unknown argument " + ShownName(name) +
            (known.empty() ? " (takes no arguments)" : " (arguments: " + known + ")"));
}

// The checks the infrastructure makes of a call by name, in its order and with its messages,
// once every value has been converted: too many values, then each keyword in turn (unknown, or
// given twice), then what is missing.
void BoundCommand::ConvertKeywords(PyObject* const* values, PyObject* keywords, SlotValues& slots,
                                   std::optional<CommandCallError>& fault) const {
    const Py_ssize_t count = keywords ? PyTuple_GET_SIZE(keywords) : 0;
    for (Py_ssize_t k = 0; k < count; ++k) {
        PyObject* name = PyTuple_GET_ITEM(keywords, k);
        const std::size_t slot = FindSlot(name);
        if (slot == kNoSlot) {
            if (!fault) {
                fault.emplace(UnknownArgument(name));
            }
            continue;
        }
        if (!std::holds_alternative<std::monostate>(slots[slot])) {
            SlotValue scratch; // its type is still checked first
            Convert(slot, values[k], scratch);
            if (!fault) {
                fault.emplace(Reason::DuplicateArgument,
                              m_qualifiedName + ": argument " + ShownName(name) + " given twice");
            }
            continue;
        }
        Convert(slot, values[k], slots[slot]);
    }
}

void BoundCommand::CheckMissing(SlotValues& slots) const {
    for (std::size_t i = 0; i < m_inputs.size(); ++i) {
        const PropertyDeclaration& property = *m_inputs[i].property;
        if (std::holds_alternative<std::monostate>(slots[i]) &&
            property.requirement == PropertyBase::RequiredArg) {
            throw CommandCallError(Reason::MissingArgument,
                                   m_qualifiedName + ": missing required argument " +
                                       Quoted(property.name) + " (" + property.typeName + ")");
        }
    }
}

void BoundCommand::SetInputs(TypedCommand& command, SlotValues& values) const {
    for (std::size_t i = 0; i < m_inputs.size(); ++i) {
        const std::string& name = m_inputs[i].property->name;
        SlotValue& value = values[i];
        if (const bool* flag = std::get_if<bool>(&value)) {
            command.SetBool(name, *flag);
        } else if (const int* number = std::get_if<int>(&value)) {
            command.SetInt(name, *number);
        } else if (const std::wstring* text = std::get_if<std::wstring>(&value)) {
            command.SetWString(name, *text);
        } else if (const auto* ids = std::get_if<std::vector<std::uint64_t>>(&value)) {
            command.SetIds(name, *ids);
        }
    }
}

PyObject* BoundCommand::Result(TypedCommand& command) const {
    if (!m_declaration.hasReturnValue) {
        Py_RETURN_NONE;
    }
    switch (m_resultKind) {
    case ValueKind::Bool:
        return PyBool_FromLong(command.GetBool() ? 1 : 0);
    case ValueKind::Int:
        return PyLong_FromLong(command.GetInt());
    case ValueKind::Text: {
        const std::wstring text = command.GetWString();
        std::ptrdiff_t bad = -1;
        PyObject* result = WideToStr(text, bad);
        if (bad >= 0) {
            throw py::value_error(NoCharacterMessage(text, bad, m_qualifiedName + " returnValue"));
        }
        return result;
    }
    case ValueKind::Ids:
        return IdsToList(command.GetIds()).release().ptr();
    case ValueKind::Other:
        break;
    }
    return FromWeakValue(command.GetCommand()->GetWeakReturnValue(),
                         m_qualifiedName + " returnValue")
        .release()
        .ptr();
}

// The commands narrow their texts with the viewer's WstringToString, whose refusal names that
// routine and the position but not the argument. The script must learn which of its values was
// wrong: the refusal is given again naming the command and the first text argument that holds,
// at that position, a character without a narrow form.
void BoundCommand::RethrowNamingTheText(const std::invalid_argument& error,
                                        SlotValues& values) const {
    static const std::string kRoutine = "WstringToString: ";
    static const std::string kPosition = "position ";
    const std::string message = error.what();
    if (message.compare(0, kRoutine.size(), kRoutine) != 0 ||
        message.compare(kRoutine.size(), kPosition.size(), kPosition) != 0) {
        throw;
    }
    const std::size_t position =
        std::strtoull(message.c_str() + kRoutine.size() + kPosition.size(), nullptr, 10);
    for (std::size_t i = 0; i < m_inputs.size(); ++i) {
        const auto* text = std::get_if<std::wstring>(&values[i]);
        if (text != nullptr && position < text->size() && HasNoNarrowForm((*text)[position])) {
            throw std::invalid_argument(m_qualifiedName + ": argument " +
                                        Quoted(m_inputs[i].property->name) + ": " +
                                        message.substr(kRoutine.size()));
        }
    }
    throw;
}

PyObject* BoundCommand::Call(PyObject* const* args, std::size_t count, PyObject* keywords) const {
    SlotValues values(m_inputs.size());
    const std::size_t fitting = std::min(count, m_positional.size());
    for (std::size_t i = 0; i < fitting; ++i) {
        Convert(m_positional[i], args[i], values[m_positional[i]]);
    }
    std::optional<CommandCallError> keywordFault;
    ConvertKeywords(args + count, keywords, values, keywordFault);
    if (count > m_positional.size()) {
        throw CommandCallError(Reason::TooManyArguments,
                               m_qualifiedName + ": takes " +
                                   CountOf(m_positional.size(), "argument") + ", " +
                                   std::to_string(count) + " given");
    }
    if (keywordFault) {
        throw *keywordFault;
    }
    CheckMissing(values);

    TypedCommand command(*m_module, m_declaration.name);
    const BenchSession::CommandRunScope scope;
    try {
        SetInputs(command, values);
        command.Run();
    } catch (const CommandCallError&) {
        throw;
    } catch (const std::invalid_argument& error) {
        RethrowNamingTheText(error, values);
    }
    return Result(command);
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
            const PropertyDeclaration& property = *m_inputs[slot].property;
            parameters.append(parameter(m_inputs[slot].name,
                                        parameter.attr("POSITIONAL_OR_KEYWORD"),
                                        py::arg("annotation") = PythonTypeFor(property.typeName)));
        }
        py::object returns = m_declaration.hasReturnValue
                                 ? PythonTypeFor(m_declaration.returnValue.typeName)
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
    std::string text = "<command " + m_qualifiedName + "(";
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
    CommandClear(self);
    auto* object = reinterpret_cast<CommandObject*>(self);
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
