#include "CommandBinding.h"

#include "BoundCommand.h"
#include "PythonErrors.h"
#include "TextConversion.h"

#include <structmember.h>

#include <cstddef>
#include <memory>
#include <stdexcept>

namespace py = pybind11;

namespace LumoScript {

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
    // CPython calls this through the pointer in a command it was given (the type's call slot
    // checks its object first), so `self` is a command: one comparison; BoundOf for the rest.
    const BoundCommand* bound =
        Py_TYPE(self) == g_commandType ? reinterpret_cast<CommandObject*>(self)->bound : nullptr;
    if (bound == nullptr) {
        bound = BoundOf(self); // null with TypeError set, unless a subtype's object
        if (bound == nullptr) {
            return nullptr;
        }
    }
    try {
        return bound->Call(args, static_cast<std::size_t>(PyVectorcall_NARGS(countAndFlag)),
                           keywords);
    } catch (...) {
        SetPythonErrorFromCurrentException();
        return nullptr;
    }
}

// Runs `body` for a slot that Python calls directly: a C++ exception becomes the Python error
// and the slot returns null, as CPython expects.
template <class Body> PyObject* WithPythonErrors(Body&& body) {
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
    return WithPythonErrors([&] { return FromNarrow(bound->Repr()).release().ptr(); });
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
    return WithPythonErrors([&] { return FromNarrow(bound->GetName()).release().ptr(); });
}

PyObject* QualifiedNameOf(PyObject*, PyObject* self) {
    const BoundCommand* bound = BoundOf(self);
    if (bound == nullptr) {
        return nullptr;
    }
    return WithPythonErrors([&] { return FromNarrow(bound->GetQualifiedName()).release().ptr(); });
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

// Only the bench makes commands (Py_TPFLAGS_DISALLOW_INSTANTIATION): Python code cannot make
// an empty one to call.
PyType_Spec g_commandSpec = {"lumo.Command", sizeof(CommandObject), 0,
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
                                 Py_TPFLAGS_DISALLOW_INSTANTIATION,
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
