#include "LiveView.h"

#include "BenchContext.h"
#include "BenchSession.h"
#include "HostCalls.h"
#include "SceneCall.h"

#include <hoops/HoopsSystem.h>
#include <orbcommands/CommandRunner.h>
#include <orbcommands/OrbStrongModule.h>
#include <render/PictureCamera.h>
#include <render/Render.h>

#include <pybind11/stl.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace LumoScript {

namespace {

std::uint64_t WaitForChange(std::uint64_t seen, double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) {
        throw py::value_error("the timeout must be a finite number of seconds, 0 or more");
    }
    const auto timeout =
        std::chrono::milliseconds(static_cast<std::int64_t>(std::min(seconds, 3600.0) * 1000));
    const py::gil_scoped_release unlocked;
    return hoops::WaitForGeneration(seen, timeout);
}

// The picture of the HOOPS view as PNG bytes, with the generation it shows: nothing changes
// the scene between the two, as the render keeps Python's lock.
py::tuple Frame(int width, int height) {
    Lumo::HOOPS::View3DHoops& view = BenchContext::Current().session.GetHoopsView();
    const std::uint64_t generation = hoops::Generation();
    const hoops::render::Image image = hoops::render::RenderSegment(
        view.GetPictureKey(), hoops::render::PictureCamera(*view.GetCamera()), width, height);
    const std::string png = hoops::render::EncodePng(image);
    return py::make_tuple(py::bytes(png), generation);
}

struct TreeWalk {
    std::size_t segmentsLeft;
    bool cut = false;
};

const char* GeometryName(hoops::Entity::Type type) {
    switch (type) {
    case hoops::Entity::Type::Polyline:
        return "polylines";
    case hoops::Entity::Type::Marker:
        return "markers";
    case hoops::Entity::Type::Shell:
        return "shells";
    case hoops::Entity::Type::Segment:
        break;
    }
    return "segments";
}

// A segment and the segments below it: key, name, render id (the keys from below the picture
// down to it), how much geometry of each kind it holds, and its subsegments.
py::dict SegmentTree(HC_KEY key, const std::string& name, std::vector<std::uint64_t>& renderId,
                     TreeWalk& walk) {
    py::dict node;
    node["key"] = key;
    node["name"] = py::str(name);
    node["render_id"] = renderId;
    py::dict geometry;
    py::list children;
    for (const hoops::Entity& entity : hoops::ShowContents(key)) {
        if (entity.type != hoops::Entity::Type::Segment) {
            const char* kind = GeometryName(entity.type);
            geometry[kind] = (geometry.contains(kind) ? geometry[kind].cast<int>() : 0) + 1;
            continue;
        }
        if (walk.segmentsLeft == 0) {
            walk.cut = true;
            continue;
        }
        --walk.segmentsLeft;
        renderId.push_back(static_cast<std::uint64_t>(entity.key));
        children.append(SegmentTree(entity.key, entity.name, renderId, walk));
        renderId.pop_back();
    }
    node["geometry"] = geometry;
    node["children"] = children;
    return node;
}

// The picture segment and at most `limit` segments below it, depth first; "cut" says whether
// some were left out.
py::dict Tree(std::size_t limit) {
    const HC_KEY picture = BenchContext::Current().session.GetHoopsView().GetPictureKey();
    TreeWalk walk{limit};
    std::vector<std::uint64_t> renderId;
    py::dict tree;
    tree["root"] = SegmentTree(picture, "picture", renderId, walk);
    tree["cut"] = walk.cut;
    return tree;
}

py::object Bounds() {
    const HC_KEY picture = BenchContext::Current().session.GetHoopsView().GetPictureKey();
    const auto bounds = hoops::ShowBounds(picture);
    if (!bounds) {
        return py::none();
    }
    const auto& [lo, hi] = *bounds;
    return py::make_tuple(py::make_tuple(lo.x, lo.y, lo.z), py::make_tuple(hi.x, hi.y, hi.z));
}

// Collects the graphics system's reports while it lives, as the error display words them.
// The bench sets no handler of its own, so none is lost by replacing it for the run.
class ReportCollector {
public:
    ReportCollector() {
        hoops::SetErrorHandler([this](const hoops::Report& report) {
            m_lines.push_back(hoops::FormatReport(report));
        });
    }
    ~ReportCollector() { hoops::SetErrorHandler(nullptr); }
    ReportCollector(const ReportCollector&) = delete;
    ReportCollector& operator=(const ReportCollector&) = delete;

    std::vector<std::string> Lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

// One command of the module with that short name, given as lumo-host's words (the command's
// name, then its arguments by name=value or by position), run as lumo-host runs it. The answer
// is a dict: "call" (as lumo-host prints it), then "result" or "error", and "display" (the
// lines the error display showed meanwhile).
py::dict RunWords(const std::string& shortName, const std::vector<std::string>& words) {
    py::dict answer;
    const OrbStrongModule* module = BenchContext::Current().engine.FindModule(shortName);
    if (module == nullptr) {
        answer["error"] = "no module has the short name '" + shortName + "'";
        return answer;
    }
    std::vector<LumoHost::HostCall> calls;
    try {
        calls = LumoHost::ParseCalls(*module, words);
    } catch (const LumoHost::UsageError& error) {
        answer["error"] = std::string(error.what());
        return answer;
    }
    if (calls.size() != 1) {
        answer["error"] = calls.empty()
                              ? std::string("no command given")
                              : "one command at a time, not " + std::to_string(calls.size());
        return answer;
    }
    const LumoHost::HostCall& call = calls.front();
    answer["call"] = LumoHost::DescribeCall(*module, call);
    ReportCollector reports;
    const BenchSession::OpenSegmentsMark mark;
    try {
        // As a command from a script: refused while another call changes the scene.
        const SceneCall scene(module->QualifiedName(call.command));
        const auto result = RunCommandByName(*module, call.command, call.call);
        answer["result"] = LumoHost::FormatValue(result.get());
    } catch (const std::exception& error) {
        mark.CloseOpenedSince();
        answer["error"] = std::string(error.what());
    }
    answer["display"] = reports.Lines();
    return answer;
}

} // namespace

void DefineLiveViewFunctions(py::module_& core) {
    py::module_ live =
        core.def_submodule("_live", "What the live view's server asks of the session.");
    live.def("generation", &hoops::Generation,
             "The graphics system's generation: it moves on with every change of the view.");
    live.def("wait", &WaitForChange, py::arg("seen"), py::arg("timeout"),
             "Waits until the generation differs from seen, or timeout seconds; returns it.");
    live.def("frame", &Frame, py::arg("width"), py::arg("height"),
             "The HOOPS view's picture as PNG bytes, and the generation it shows.");
    live.def("tree", &Tree, py::arg("limit"),
             "The picture segment's tree of segments, at most limit of them below it.");
    live.def("bounds", &Bounds, "The bounds of the picture's content, or None.");
    live.def("run", &RunWords, py::arg("short_name"), py::arg("words"),
             "Runs one command given as lumo-host's words; returns what it gave.");
}

} // namespace LumoScript
