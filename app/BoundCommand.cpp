/*
 * Makes one registered plug-in command callable from Python. The constructor pairs each prepared
 * slot with its declared property under one index, and the other methods use that index.
 * CallGeneral checks the shape of the call, converts the values into a CommandInvocation, runs it
 * and converts the result; a failed run first has its open segments closed and is then rethrown,
 * naming the argument where a refused text can be matched to one. Help text, signature and repr
 * come from the same declaration. The last text result is kept between calls for reuse.
 */
#include "BoundCommand.h"

#include "ArgumentConversion.h"
#include "BenchSession.h"
#include "PythonErrors.h"
#include "SceneCall.h"
#include "TextConversion.h"

#include <textforms/QuotedText.h>
#include <textforms/ShownText.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = pybind11;

namespace LumoScript {

namespace {

using Reason = CommandCallError::Reason;

constexpr std::size_t kNoSlot = PreparedCommand::kNoSlot;

// The Python type a help text and signature show for a value type.
py::object PythonTypeFor(CommandValueType type, const std::string& typeName) {
    const py::module_ builtins = py::module_::import("builtins");
    // Names the usual type, not all that the converters take: ConvertText also accepts an
    // os.PathLike, and ConvertIds any sequence that is not a text.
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
    // An annotation may be any object, so a type without a Python counterpart is shown by its name
    // as a str.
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
        // PyList_SET_ITEM takes over the new reference and does not release what the slot held,
        // which is right because the list is fresh and its slots are null. The unsigned conversion
        // keeps ids above 2**63-1 from turning negative.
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

} // namespace

// m_prepared is built from *m_module, and later members read m_prepared. Members are initialised
// in the order the class declares them, not the order written here, so that declaration order must
// be kept.
BoundCommand::BoundCommand(std::shared_ptr<const OrbStrongModule> module,
                           const CommandRegistration& registration)
    : m_module(std::move(module)), m_prepared(*m_module, registration.declaration.name),
      m_declaration(registration.declaration), m_positional(m_prepared.GetArgumentSlots()),
      m_hasResult(m_prepared.HasReturnValue()), m_resultType(m_prepared.GetReturnType()) {
    const std::vector<CommandSlot>& slots = m_prepared.GetSlots();
    // Slots and properties are paired by index from here on, so a differing count has to fail
    // before the loop could read past the end of either.
    if (slots.size() != m_declaration.properties.size()) {
        throw std::logic_error(GetQualifiedName() +
                               ": the registration and its command declare other properties");
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        py::str name = FromNarrow(slots[i].name);
        // Keyword names written in a Python call are normally interned, so interning these lets
        // FindSlot match by pointer. The call may swap in an existing str, hence the address of
        // the handle's pointer.
        PyUnicode_InternInPlace(&name.ptr());
        // Keeps addresses of a slot and a property, so neither vector may grow or be replaced
        // afterwards.
        m_inputs.push_back({&slots[i], &m_declaration.properties[i], std::move(name)});
    }
    m_qualifiedName = m_prepared.GetQualifiedName();
    if (m_prepared.IsScalarCall()) {
        m_scalarInput =
            slots[0].type == CommandValueType::Bool ? ScalarInput::Bool : ScalarInput::Int;
    }
}

// An int beyond what TakeExactInt reads inline, within 32 bits.
bool BoundCommand::TakeWideInt(PyObject* value, std::int64_t& out) {
    int overflow = 0;
    // A number beyond long sets overflow without raising, so returning false leaves no Python
    // exception pending and out untouched. Where long has 64 bits the range test decides:
    // 2147483648 fits a long but is above INT32_MAX.
    const long number = PyLong_AsLongAndOverflow(value, &overflow);
    if (overflow != 0 || number < INT32_MIN || number > INT32_MAX) {
        return false;
    }
    out = number;
    return true;
}

// Tries identity over all names first, which settles interned keywords without a comparison call.
// The second pass finds an equal str that is another object, such as a key built at run time and
// passed through **kwargs.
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

// Converts into a local first and sets the slot only on success, so a refused value never reaches
// the invocation; ThrowRefused then builds the message.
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
        // No converter exists for such a slot, so whatever value is given is refused, with the
        // value itself as the culprit.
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
        // Takes over the exception that the conversion left pending. This comes first because the
        // branches below call into Python to describe the culprit.
        throw py::error_already_set();
    }
    const std::string at =
        refusal.position < 0 ? std::string() : " at position " + std::to_string(refusal.position);
    if (refusal.outcome == Conversion::Outcome::OutOfRange) {
        // An id list gets its range spelled out, 0..18446744073709551615; for other types no range
        // is added here.
        const std::string range = input.slot->type == CommandValueType::Ids
                                      ? " (0.." + std::to_string(UINT64_MAX) + ")"
                                      : std::string();
        throw CommandCallError(
            Reason::OutOfRange,
            FormatArgumentOutOfRange(GetQualifiedName(), input.slot->name, input.slot->typeName,
                                     textforms::ShownText(ShownRepr(refusal.culprit)) + at) +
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
        // Only the first count positional slots are taken. With positional inputs a and b, the
        // call (1, b=2) has count 1 and passes, while (1, a=2) finds a's slot in that range and is
        // refused.
        const auto end = m_positional.begin() + static_cast<std::ptrdiff_t>(count);
        if (std::find(m_positional.begin(), end, slot) != end) {
            throw m_prepared.DuplicateArgument(slot);
        }
    }
}

// Each branch hands the caller a new reference, which is why the pybind11 objects are released
// rather than left to drop theirs.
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
void BoundCommand::RethrowForScript(const CommandInvocation& invocation) const {
    try {
        // Throws the current exception again just to sort it by type, so this may be called only
        // from inside a catch block. Any other type leaves unchanged.
        throw;
    } catch (const OrbVizCore::TextPositionError& error) {
        RethrowNamingTheText(error, invocation);
    }
}

PyObject* BoundCommand::TextResult(std::wstring text) const {
    // A str cannot change, so a repeated text can share one object and skip the conversion.
    // m_lastStr is tested first because m_lastText alone cannot tell whether a text was returned
    // before. The added reference is the caller's.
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
    // Borrowing adds a reference for the cache, while the original one goes to the caller. The
    // pair is updated only after a successful conversion, so str and text stay matched.
    m_lastStr = py::reinterpret_borrow<py::object>(result);
    m_lastText = std::move(text);
    return result;
}

// The commands narrow their texts with the viewer's WstringToString, whose refusal names that
// routine and the position but not the argument. The script must learn which of its values was
// wrong: the refusal is given again naming the command and the text input this call gave that
// holds the refused text.
void BoundCommand::RethrowNamingTheText(const OrbVizCore::TextPositionError& error,
                                        const CommandInvocation& invocation) const {
    const std::wstring* refused = error.Text();
    // With no text in the error the loop is skipped and the original exception goes on. IsGiven
    // leaves out inputs this call did not set; if two given inputs hold the same text, the first
    // slot is named.
    for (std::size_t slot = 0; refused != nullptr && slot < m_inputs.size(); ++slot) {
        if (m_inputs[slot].slot->type == CommandValueType::WString && invocation.IsGiven(slot) &&
            invocation.GetWStringInput(slot) == *refused) {
            throw std::invalid_argument(GetQualifiedName() + ": argument " +
                                        textforms::Quoted(m_inputs[slot].slot->name) + ": " +
                                        error.Refusal());
        }
    }
    throw;
}

// The values lie in one array, positional ones first, then one for each name in keywords. For (1,
// 2, c=3), count is 2, keywords is ("c",) and args[2] is 3.
PyObject* BoundCommand::CallGeneral(PyObject* const* args, std::size_t count,
                                    PyObject* keywords) const {
    // A call without keywords and with few enough values has nothing to check. The test also keeps
    // m_positional[i] below within bounds.
    if (keywords != nullptr || count > m_positional.size()) {
        CheckShape(count, keywords);
    }
    CommandInvocation invocation(m_prepared);
    for (std::size_t i = 0; i < count; ++i) {
        SetValue(invocation, m_positional[i], args[i]);
    }
    const Py_ssize_t named = keywords ? PyTuple_GET_SIZE(keywords) : 0;
    for (Py_ssize_t k = 0; k < named; ++k) {
        // CheckShape has already refused unknown names, so FindSlot gives a real slot here.
        SetValue(invocation, FindSlot(PyTuple_GET_ITEM(keywords, k)),
                 args[count + static_cast<std::size_t>(k)]);
    }
    const SceneCall call(SceneCall::KeptName{m_qualifiedName});
    // Taken after the conversions, which may run Python code through __index__ or __fspath__, so
    // it covers the command's run alone.
    const BenchSession::OpenSegmentsMark mark;
    try {
        invocation.Run();
    } catch (...) {
        // Has to come before the rethrow, which does not return.
        mark.CloseOpenedSince();
        RethrowForScript(invocation);
    }
    return Result(invocation);
}

std::wstring BoundCommand::HelpText() const {
    std::wstring text = m_declaration.description + L"\n\n";
    std::vector<bool> listed(m_inputs.size(), false);
    std::vector<const PropertyDeclaration*> order;
    for (const std::size_t slot : m_positional) {
        // Lists a slot once even if m_positional names it twice; the second loop then adds the
        // slots that no position reaches.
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

// Covers the positional inputs only, unlike HelpText, and gives no defaults, so optional inputs
// look required.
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
        // inspect raises ValueError for a name that is no identifier, such as "a b", and for a
        // repeated one. The command then has no signature but stays callable; other errors go on
        // to the caller.
        if (!error.matches(PyExc_ValueError)) {
            throw;
        }
        return py::none(); // a property name Python cannot spell as a parameter
    }
}

// Lists the declared argument names, as in "(a, b)", without types or values.
std::string BoundCommand::Repr() const {
    std::string text = "<command " + GetQualifiedName() + "(";
    for (std::size_t i = 0; i < m_declaration.argumentNames.size(); ++i) {
        text += (i ? ", " : "") + m_declaration.argumentNames[i];
    }
    return text + ")>";
}

} // namespace LumoScript
