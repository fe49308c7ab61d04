#include "CommandBinding.h"

#include "PythonErrors.h"
#include "TextConversion.h"

#include <hoops/HoopsSystem.h>
#include <hoops/hc.h>
#include <orbcommands/StrongTypes.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace py = pybind11;

namespace LumoScript {

namespace {

using namespace OrbCommandsNamespace;

// The type names declarations carry are the tags' own.
bool IsIdList(const std::string& typeName) {
    return typeName == VectorOfUIntPtrType::GetInstance().GetTypeName();
}

std::string PyRepr(py::handle value) {
    return py::repr(value).cast<std::string>();
}

// Converts one argument. `property` is the input the value goes to, or null when the value
// matches no input (an extra positional value, an unknown name): such a value that has no
// WeakValue form goes as an empty value, and the infrastructure reports the call's real fault.
std::shared_ptr<const WeakValue> ToWeakValue(py::handle value, const PropertyDeclaration* property,
                                             const std::string& command) {
    const auto where = [&] {
        return command + ": argument \"" + (property ? property->name : std::string()) + "\"";
    };
    if (PyBool_Check(value.ptr())) {
        return WeakValue::MakeBool(value.ptr() == Py_True);
    }
    if (PyLong_Check(value.ptr())) {
        int overflow = 0;
        const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
        if (overflow != 0) {
            if (property == nullptr) {
                return std::make_shared<WeakValue>();
            }
            RaiseOverflow(where() + " expects " + property->typeName + ", " + PyRepr(value) +
                          " is out of range");
        }
        if (number == -1 && PyErr_Occurred()) {
            throw py::error_already_set();
        }
        return WeakValue::MakeInteger(static_cast<std::int64_t>(number));
    }
    if (PyUnicode_Check(value.ptr())) {
        return WeakValue::MakeWText(ToWide(value));
    }
    if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr())) {
        const bool wantsIds = property != nullptr && IsIdList(property->typeName);
        const py::sequence items = py::reinterpret_borrow<py::sequence>(value);
        std::vector<std::uint64_t> ids;
        ids.reserve(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const py::object item = items[i];
            const std::string at = " at position " + std::to_string(i);
            if (PyBool_Check(item.ptr()) || !PyLong_Check(item.ptr())) {
                if (!wantsIds) {
                    break; // reported below as a list where another type was expected
                }
                throw py::type_error(where() + " expects " + property->typeName + ", got " +
                                     TypeName(item) + at);
            }
            const unsigned long long id = PyLong_AsUnsignedLongLong(item.ptr());
            if (id == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
                if (!PyErr_ExceptionMatches(PyExc_OverflowError)) {
                    throw py::error_already_set();
                }
                PyErr_Clear();
                if (!wantsIds) {
                    break;
                }
                RaiseOverflow(where() + " expects " + property->typeName + ", " + PyRepr(item) +
                              at + " is out of range (0.." + std::to_string(UINT64_MAX) + ")");
            }
            ids.push_back(static_cast<std::uint64_t>(id));
        }
        if (ids.size() == items.size()) {
            return WeakValue::MakeIdList(std::move(ids));
        }
    }
    if (property == nullptr) {
        return std::make_shared<WeakValue>();
    }
    throw py::type_error(where() + " expects " + property->typeName + ", got " + TypeName(value));
}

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

// The Python type a help text and signature show for a property type.
py::object PythonTypeFor(const std::string& typeName) {
    const py::module_ builtins = py::module_::import("builtins");
    if (typeName == BoolType::GetInstance().GetTypeName()) {
        return builtins.attr("bool");
    }
    if (typeName == IntType::GetInstance().GetTypeName()) {
        return builtins.attr("int");
    }
    if (typeName == WStringType::GetInstance().GetTypeName()) {
        return builtins.attr("str");
    }
    if (IsIdList(typeName)) {
        return builtins.attr("list")[builtins.attr("int")];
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

// A run that fails between opening and closing a segment leaves it open, and every later
// command would work inside it. The session must go on after a failure, so the bench closes
// what the failed run left open (the trace shows these closes).
void CloseSegmentsOpenedSince(int depth) {
    for (int open = hoops::OpenDepth(); open > depth; open = hoops::OpenDepth()) {
        HC_Close_Segment();
        if (hoops::OpenDepth() >= open) {
            break; // the graphics system refused; it has reported why
        }
    }
}

} // namespace

BoundCommand::BoundCommand(std::shared_ptr<const OrbStrongModule> module,
                           const CommandRegistration& registration)
    : m_module(std::move(module)), m_declaration(registration.declaration),
      m_qualifiedName(m_module->GetShortName() + "." + registration.declaration.name) {}

const PropertyDeclaration* BoundCommand::FindInput(const std::string& name) const {
    for (const PropertyDeclaration& property : m_declaration.properties) {
        if (property.name == name) {
            return &property;
        }
    }
    return nullptr;
}

py::object BoundCommand::Call(const py::args& args, const py::kwargs& kwargs) const {
    CommandCall call;
    const std::vector<std::string>& order = m_declaration.argumentNames;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const PropertyDeclaration* property = i < order.size() ? FindInput(order[i]) : nullptr;
        call.positional.push_back(ToWeakValue(args[i], property, m_qualifiedName));
    }
    for (const auto& [key, value] : kwargs) {
        const std::string name = py::str(key).cast<std::string>();
        call.named.emplace_back(name, ToWeakValue(value, FindInput(name), m_qualifiedName));
    }
    std::shared_ptr<WeakValue> result;
    const int depth = hoops::OpenDepth();
    try {
        try {
            result = RunCommandByName(*m_module, m_declaration.name, call);
        } catch (...) {
            CloseSegmentsOpenedSince(depth);
            throw;
        }
    } catch (const CommandCallError& error) {
        if (error.GetReason() == CommandCallError::Reason::OutOfRange) {
            RaiseOverflow(error.what());
        }
        throw py::type_error(error.what());
    }
    return FromWeakValue(result, m_qualifiedName + " returnValue");
}

std::wstring BoundCommand::HelpText() const {
    std::wstring text = m_declaration.description + L"\n\n";
    std::vector<const PropertyDeclaration*> listed;
    for (const std::string& name : m_declaration.argumentNames) {
        if (const PropertyDeclaration* property = FindInput(name)) {
            listed.push_back(property);
        }
    }
    for (const PropertyDeclaration& property : m_declaration.properties) {
        bool seen = false;
        for (const PropertyDeclaration* known : listed) {
            seen = seen || known == &property;
        }
        if (!seen) {
            listed.push_back(&property); // settable by name only
        }
    }
    if (listed.empty()) {
        text += L"Takes no arguments.\n";
    } else {
        text += L"Arguments:\n";
        for (const PropertyDeclaration* property : listed) {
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
        for (const std::string& name : m_declaration.argumentNames) {
            const PropertyDeclaration* property = FindInput(name);
            py::object annotation =
                property ? PythonTypeFor(property->typeName) : parameter.attr("empty");
            parameters.append(parameter(FromNarrow(name), parameter.attr("POSITIONAL_OR_KEYWORD"),
                                        py::arg("annotation") = annotation));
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

void DefineCommandType(py::module_& lumo) {
    py::class_<BoundCommand>(lumo, "Command", py::dynamic_attr(),
                             "A command of a script command module; call it to run the command.")
        .def("__call__", &BoundCommand::Call)
        // A descriptor that binds to nothing: it makes inspect and help() treat a command
        // as the routine it is, with its own signature and doc.
        .def(
            "__get__", [](py::object self, const py::object&, const py::object&) { return self; },
            py::arg("instance"), py::arg("owner") = py::none())
        .def("__repr__", &BoundCommand::Repr)
        .def_property_readonly("name", &BoundCommand::GetName)
        .def_property_readonly("qualified_name", &BoundCommand::GetQualifiedName);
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
        py::object command = py::cast(BoundCommand(module, registration));
        const BoundCommand& bound = command.cast<const BoundCommand&>();
        const py::str name = FromNarrow(bound.GetName());
        command.attr("__name__") = name;
        command.attr("__qualname__") = FromNarrow(bound.GetQualifiedName());
        command.attr("__module__") = shortName;
        command.attr("__doc__") = FromWide(bound.HelpText(), bound.GetQualifiedName() + " help");
        command.attr("__signature__") = bound.Signature();
        py::setattr(object, name, command);
        names.append(name);
    }
    object.attr("__all__") = names;
    return object;
}

} // namespace LumoScript
