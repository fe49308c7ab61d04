// The core of the package `lumo`: the session's view for scripts, and lumo.hoops, what the
// graphics system holds.
#include "LumoModule.h"

#include "BenchContext.h"
#include "ChildSessions.h"
#include "CommandBinding.h"
#include "GeometryFunctions.h"
#include "LiveView.h"
#include "LumoFunction.h"
#include "MetafileProgress.h"
#include "ModelFunctions.h"
#include "Pictures.h"
#include "PythonErrors.h"
#include "SceneCall.h"
#include "TextConversion.h"

#include <hoops/HoopsSystem.h>
#include <hoops/hc.h>
#include <orbcommands/OrbStrongModule.h>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace LumoScript {

namespace {

// Gives the text as UTF-8. The length comes from Python rather than from a terminator, so a NUL
// inside the text survives and callers can look for it.
std::string RequireStr(py::handle value, const std::string& where) {
    if (!PyUnicode_Check(value.ptr())) {
        throw py::type_error(where + " must be a str, got " + TypeName(value));
    }
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
    // A str with a lone surrogate has no UTF-8 form; Python has then already set the exception,
    // which is passed on as it stands.
    if (text == nullptr) {
        throw py::error_already_set();
    }
    return std::string(text, static_cast<std::size_t>(size));
}

HC_KEY RequireKey(py::handle value, const std::string& function) {
    const std::string where = function + ": argument \"key\"";
    // bool is a subclass of int in Python, so without the first test True would pass as key 1.
    if (PyBool_Check(value.ptr()) || !PyLong_Check(value.ptr())) {
        throw py::type_error(where + " must be an int, got " + TypeName(value));
    }
    int overflow = 0;
    // A value beyond 64 bits only sets the overflow flag and leaves no Python exception behind, so
    // the error is raised here, with the value shown.
    const long long key = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow != 0) {
        RaiseOverflow(where + " " + ShownRepr(value) + " is outside the 64-bit range of keys");
    }
    return static_cast<HC_KEY>(key);
}

// A path as the platform takes it: a str (encoded as the file system encodes names), bytes or
// an os.PathLike. A NUL would cut the name short, so it is refused.
std::string RequirePath(py::handle value, const std::string& where) {
    const py::module_ os = py::module_::import("os");
    if (!PyUnicode_Check(value.ptr()) && !PyBytes_Check(value.ptr()) &&
        !py::isinstance(value, os.attr("PathLike"))) {
        throw py::type_error(where + " must be a str, bytes or os.PathLike, got " +
                             TypeName(value));
    }
    // fspath leaves str and bytes as they are and asks a PathLike for its path, which may again be
    // either; fsencode then brings a str to bytes, so the NUL check below sees just what the
    // platform would get.
    py::object path = os.attr("fspath")(value);
    if (!PyBytes_Check(path.ptr())) {
        path = os.attr("fsencode")(path);
    }
    std::string bytes = path.cast<std::string>();
    if (bytes.find('\0') != std::string::npos) {
        throw py::value_error(where + " holds a NUL character");
    }
    return bytes;
}

// Runs an inspection function of the graphics system; a key that names no segment is refused
// with ValueError naming the function.
template <class Result>
Result Inspect(const char* name, py::handle keyObject, Result (*show)(HC_KEY)) {
    // The name serves the error texts only, while the result type follows from the function handed
    // in. That function must report a bad key by std::invalid_argument for it to become a
    // ValueError here.
    const std::string function = std::string("lumo.hoops.") + name;
    const HC_KEY key = RequireKey(keyObject, function);
    try {
        return show(key);
    } catch (const std::invalid_argument& error) {
        throw py::value_error(function + ": " + error.what());
    }
}

// The graphics system's refusals while it lives. The bench sets no handler of its own, so
// none is lost by replacing it for the call.
class RefusalCollector {
public:
    // The handler keeps a pointer to this object, which is why the class cannot be copied and why
    // the destructor takes the handler away before the messages go. Warnings are left out, so a
    // text accepted with a warning does not raise.
    RefusalCollector() {
        hoops::SetErrorHandler([this](const hoops::Report& report) {
            if (report.severity != hoops::Report::Severity::Warning) {
                m_messages.push_back(report.message);
            }
        });
    }
    // This clears the handler instead of putting an earlier one back, so two collectors must not
    // overlap: the end of the inner one would leave the outer one deaf.
    ~RefusalCollector() { hoops::SetErrorHandler(nullptr); }
    RefusalCollector(const RefusalCollector&) = delete;
    RefusalCollector& operator=(const RefusalCollector&) = delete;

    const std::vector<std::string>& Messages() const { return m_messages; }

private:
    std::vector<std::string> m_messages;
};

// Sets an option text on a segment by the graphics system's own call; a text it refuses
// raises ValueError with its message (the segment keeps what it held), as does a key that
// names no segment.
void SetOptionText(const char* name, py::handle keyObject, py::handle textObject,
                   void (*set)(const char*)) {
    const std::string function = std::string("lumo.hoops.") + name;
    const HC_KEY key = RequireKey(keyObject, function);
    const std::string text = RequireStr(textObject, function + ": argument \"text\"");
    // The setter takes a C string, so everything after a NUL would be dropped silently.
    if (text.find('\0') != std::string::npos) {
        throw py::value_error(function + ": argument \"text\" holds a NUL character");
    }
    const SceneCall call(function);
    Inspect(name, keyObject, &hoops::ShowLineWeight); // refuses a key that names no segment
    // Installed after the key check, so that only reports from opening, setting and closing count
    // as refusals of the text.
    const RefusalCollector refusals;
    HC_Open_Segment_By_Key(key);
    set(text.c_str());
    // The segment is closed before the refusals are looked at; throwing while it was still open
    // would leave it open for whatever runs next.
    HC_Close_Segment();
    if (!refusals.Messages().empty()) {
        throw py::value_error(function + ": " + refusals.Messages().front());
    }
}

// The segment's option texts as the graphics system shows them, one function each.
struct TextInspection {
    // Used twice: as the name of the Python function and, behind "lumo.hoops.", in the errors of
    // Inspect.
    const char* name;
    const char* doc;
    std::string (*show)(HC_KEY);
};
// DefineCoreModule makes one function taking a key and returning a str from each row, so a further
// inspection of this form needs just a new row.
const TextInspection kTextInspections[] = {
    {"show_rendering_options", "The rendering options the segment holds now.",
     &hoops::ShowRenderingOptions},
    {"show_heuristics", "The heuristics the segment holds now.", &hoops::ShowHeuristics},
    {"show_driver_options", "The driver options the segment holds now.", &hoops::ShowDriverOptions},
    {"show_visibility", "The visibility the segment holds now.", &hoops::ShowVisibility},
    {"show_color", "The colours the segment holds now.", &hoops::ShowColor},
};

// What a script can set on a segment that no command sets, by the graphics system's own call.
struct TextSetting {
    const char* name;
    const char* doc;
    // Acts on the segment that is open at the time, so SetOptionText opens the one named by the
    // key around the call.
    void (*set)(const char*);
};
const TextSetting kTextSettings[] = {
    {"set_driver_options",
     "Sets driver options on the segment as HC_Set_Driver_Options does (a picture\n"
     "reads them from its own segment); a refused text raises ValueError.",
     &HC_Set_Driver_Options},
    {"set_visibility",
     "Sets the segment's visibility as HC_Set_Visibility does; a refused text\n"
     "raises ValueError.",
     &HC_Set_Visibility},
    {"set_color",
     "Sets the segment's colours as HC_Set_Color does; a refused text raises\n"
     "ValueError.",
     &HC_Set_Color},
};

py::list Commands(py::handle shortNameObject) {
    const std::string shortName = RequireStr(shortNameObject, "lumo.commands: short_name");
    const OrbStrongModule* module = BenchContext::Current().engine.FindModule(shortName);
    if (module == nullptr) {
        throw py::key_error("lumo.commands: no module has the short name '" + shortName + "'");
    }
    py::list names;
    for (const CommandRegistration& registration : module->GetRegistrations()) {
        // Registrations that construct a command's options are not commands to call by name, so
        // the list leaves them out.
        if (!registration.isOptionsConstructor) {
            names.append(FromNarrow(registration.declaration.name));
        }
    }
    return names;
}

py::list Plugins() {
    py::list plugins;
    for (const LumoCore::LoadedPlugin& plugin : BenchContext::Current().plugins.GetPlugins()) {
        // Made anew for each plug-in; one that requires no others gets an empty list, not None.
        py::list required;
        for (const std::wstring& name : plugin.requiredPlugins) {
            required.append(FromWide(name, "required plug-in of " + plugin.name));
        }
        plugins.append(py::make_tuple(FromNarrow(plugin.name),
                                      FromWide(plugin.description, plugin.name + " description"),
                                      required));
    }
    return plugins;
}

void SetView(py::handle kindObject) {
    const std::string kind = RequireStr(kindObject, "lumo.set_view: kind");
    // The kind is checked before the scene call begins, so an unknown one raises ValueError with
    // the view untouched.
    const auto parsed = ParseViewKind(kind);
    if (!parsed) {
        throw py::value_error("lumo.set_view: unknown view kind '" + kind +
                              "' (expected 'hoops', 'plain' or 'none')");
    }
    const SceneCall call("lumo.set_view");
    BenchContext::Current().session.SetView(*parsed);
}

void LoadScene(py::handle pathObject) {
    // Converting the path can run Python code, namely the object's own __fspath__, so it is
    // finished before the scene call begins.
    const std::string path = RequirePath(pathObject, "lumo.load_scene: path");
    const SceneCall call("lumo.load_scene");
    BenchContext::Current().session.LoadScene(path);
}

py::list RenderIds() {
    Lumo::HOOPS::View3DHoops& view = BenchContext::Current().session.GetHoopsView();
    py::list ids;
    for (const std::vector<std::uint64_t>& id : view.GetHoopsAdapter()->GetRenderIds()) {
        py::list elements;
        for (const std::uint64_t element : id) {
            // Elements are unsigned 64-bit numbers and become Python ints of the same value, also
            // above the signed range.
            elements.append(py::int_(element));
        }
        ids.append(elements);
    }
    return ids;
}

// Deleting the picture segment, or a segment above it, would leave the view without the
// segment it draws; everything else may go.
void DeleteByKey(py::handle keyObject) {
    const char* const function = "lumo.hoops.delete_by_key";
    const HC_KEY key = RequireKey(keyObject, function);
    const SceneCall call(function);
    // Checked first, so that a stale key gets a ValueError of its own and never reaches the
    // deletion.
    if (HC_Show_Existence_By_Key(key) == 0) {
        throw py::value_error(std::string(function) + ": key " + std::to_string(key) +
                              " names no entity");
    }
    const HC_KEY picture = BenchContext::Current().session.GetHoopsView().GetPictureKey();
    // Climbs from the picture through its owners until -1 says there is none above. If the picture
    // is key 5 and its owner key 3, deleting 5 is refused at the first step ("is") and deleting 3
    // at the second ("holds"). A segment below the picture is never met on the way, so it can be
    // deleted.
    for (HC_KEY segment = picture; segment != -1; segment = HC_Show_Owner_By_Key(segment)) {
        if (segment == key) {
            throw py::value_error(std::string(function) + ": key " + std::to_string(key) +
                                  (key == picture ? " is" : " holds") +
                                  " the HOOPS view's picture segment, which must stay");
        }
    }
    HC_Delete_By_Key(key);
}

void SetViewAndHandDown(py::handle kindObject) {
    // Goes first because it throws for a bad kind: the environment then keeps its old value, and
    // past this line the object is known to be a str, as os.environ requires.
    SetView(kindObject);
    // The benches this one starts from now on have the same view.
    StopPictureWarmUp();
    // Set through os.environ and not in C++ alone, so that Python code reading the environment and
    // the processes it starts both see the new value.
    py::module_::import("os").attr("environ")[kViewVariable] = kindObject;
}

} // namespace

// Fills the module m, then builds lumo.hoops as a separate module object and hangs it on m.
// Functions take their public module name from the module they are defined on, so those on m lose
// the "._core" ending while those on hoops are already named rightly.
void DefineCoreModule(py::module_& m) {
    m.attr("__version__") = LUMO_SCRIPT_VERSION;
    DefineCommandType(m);
    RegisterMetafileInterruptTranslator();

    DefineFunction(m, "commands", "(short_name: str) -> list[str]",
                   "The command names of the module with that short name, in registration order.",
                   &Commands);
    DefineFunction(m, "plugins", "() -> list[tuple[str, str, list[str]]]",
                   "The loaded plug-ins: a (name, description, [required plug-ins]) tuple each.",
                   &Plugins);
    DefineFunction(m, "set_view", "(kind: str) -> None",
                   "Makes the active view of the current document the HOOPS view ('hoops'), a "
                   "view\nof another class that provides a camera ('plain'), or none ('none').",
                   &SetViewAndHandDown);
    DefineFunction(m, "load_scene", "(path: str | bytes | os.PathLike) -> None",
                   "Replaces the HOOPS view's scene by the content of a metafile, or by a model "
                   "file\n(by its extension: .step .stp .iges .igs .brep .stl .obj .ply .off "
                   ".gltf .glb\n.3mf .dae .fbx), which stands in segment \"1\" of the picture.",
                   &LoadScene);
    DefineFunction(m, "picture_key", "() -> int", "The key of the HOOPS view's picture segment.",
                   [] { return BenchContext::Current().session.GetHoopsView().GetPictureKey(); });
    DefineFunction(
        m, "render_ids", "() -> list[list[int]]",
        "The render id of every scene node of the HOOPS view, as lists of ints, depth first.",
        &RenderIds);

    DefinePictureFunctions(m);
    DefineModelFunctions(m);
    DefineLiveViewFunctions(m);

    // Public as lumo.hoops, not as a submodule of the private core.
    auto hoops = py::reinterpret_steal<py::module_>(PyModule_New("lumo.hoops"));
    // PyModule_New returns a new reference, which the steal above takes over without counting it
    // again; null means that Python has set an exception.
    if (!hoops) {
        throw py::error_already_set();
    }
    hoops.doc() = "What the graphics system holds now.";
    m.attr("hoops") = hoops;
    DefineFunction(hoops, "delete_by_key", "(key: int) -> None",
                   "Deletes an entity in the graphics system without telling the viewer (what\n"
                   "makes a render id stale).",
                   &DeleteByKey);
    for (const TextInspection& inspection : kTextInspections) {
        // The row is captured by value, so the function does not depend on the loop variable,
        // which is gone by the time a script calls it.
        DefineFunction(hoops, inspection.name, "(key: int) -> str", inspection.doc,
                       [inspection](py::handle key) {
                           return FromNarrow(Inspect(inspection.name, key, inspection.show));
                       });
    }
    // The weight is optional: pybind11's stl.h conversions turn an empty one into None, which a
    // script can tell from a weight of 0.
    DefineFunction(
        hoops, "show_line_weight", "(key: int) -> float | None",
        "The line weight the segment holds now, or None when it has none.",
        [](py::handle key) { return Inspect("show_line_weight", key, &hoops::ShowLineWeight); });
    for (const TextSetting& setting : kTextSettings) {
        DefineFunction(hoops, setting.name, "(key: int, text: str) -> None", setting.doc,
                       [setting](py::handle key, py::handle text) {
                           SetOptionText(setting.name, key, text, setting.set);
                       });
    }
    // Needs no wrapper, as it takes no key that could be refused.
    DefineFunction(hoops, "open_depth", "() -> int",
                   "How many segments are open now (0 between commands).", &hoops::OpenDepth);
    DefineGeometryFunctions(hoops);

    // A submodule made here has no import machinery behind it; its __spec__ (a ModuleSpec) says
    // what it is.
    hoops.attr("__spec__") =
        py::module_::import("importlib.machinery")
            .attr("ModuleSpec")("lumo.hoops", py::none(), "origin"_a = "built-in");
    // The import system looks here before it searches for files, so "import lumo.hoops" finds this
    // object although no file of that name stands behind it. The entry is made last, once the
    // module holds its functions and its __spec__.
    py::module_::import("sys").attr("modules")["lumo.hoops"] = hoops;
}

} // namespace LumoScript
