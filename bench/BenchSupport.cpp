/*
 * Prepares what the benchmarks measure against: one session for the whole process, with the
 * plug-in loaded and a view active, and a large generated scene. CommandSession is built on first
 * use. BuildLargeScene inserts the points that ScenePoints computes once and keeps, so building a
 * second scene repeats the graphics calls but not the arithmetic.
 */
#include "BenchSupport.h"

#include <hoops/HoopsSystem.h>
#include <lumocore/Shell.h>

#include <cmath>
#include <stdexcept>
#include <string>

#ifndef LUMO_PLUGIN_LIBRARY
#error "LUMO_PLUGIN_LIBRARY must name the built plug-in"
#endif

namespace lumobench {

std::string PluginPath() {
    return LUMO_PLUGIN_LIBRARY;
}

CommandSession& CommandSession::Instance() {
    // Never deleted, so no teardown runs at exit in an uncertain order with other statics. If the
    // constructor throws, the next call tries again.
    static CommandSession* session = new CommandSession(); // lives for the process
    return *session;
}

CommandSession::CommandSession() {
    // No error display and no trace: the benchmarks measure the calls, not the reports.
    HC_Define_System_Options("fatal errors = off, errors = off, warnings = off");
    // Set before the plug-in loads, because the module is looked up in this engine afterwards.
    LumoCore::SessionMgr::Instance().GetShell()->SetScriptEngine(&m_engine);
    m_plugins.AddBuiltinPlugin("OrbScripting", L"The script engine");
    m_plugins.Load(PluginPath());
    m_module = m_engine.FindModule("Hoops");
    if (m_module == nullptr) {
        throw std::runtime_error("the plug-in registered no module \"Hoops\"");
    }
    m_view = std::make_shared<Lumo::HOOPS::View3DHoops>();
    m_view->LoadBuiltinScene();
    LumoCore::SessionMgr::Instance().NewDocument(L"bench")->SetActiveView(m_view);
}

const std::vector<HC_POINT>& ScenePoints() {
    static const std::vector<HC_POINT> points = [] {
        std::vector<HC_POINT> result;
        result.reserve(kScenePoints);
        // Helices of different radii and heights: values with many digits, as real models have.
        for (int line = 0; line < kPolylines; ++line) {
            const double radius = 1.0 + 0.01 * line;
            for (int i = 0; i < kPointsPerPolyline; ++i) {
                const double angle = 0.013 * i + 0.7 * line;
                result.push_back(HC_POINT{static_cast<float>(radius * std::cos(angle)),
                                          static_cast<float>(radius * std::sin(angle)),
                                          static_cast<float>(-2.5 + 0.0037 * i + 0.001 * line)});
            }
        }
        return result;
    }();
    return points;
}

HC_KEY BuildLargeScene(const std::string& name) {
    const std::vector<HC_POINT>& points = ScenePoints();
    const HC_KEY scene = HC_Open_Segment(("/" + name).c_str());
    HC_Open_Segment("1");
    for (int part = 0; part < kSubsegments; ++part) {
        HC_Open_Segment(("part " + std::to_string(part)).c_str());
        // Deals the polylines out in turn: part 3 gets 3, 13, 23 up to 993, so each of the 10
        // parts holds 100. Insertion order therefore differs from the order in the vector.
        for (int line = part; line < kPolylines; line += kSubsegments) {
            HC_Insert_Polyline(kPointsPerPolyline,
                               points.data() + static_cast<std::size_t>(line) * kPointsPerPolyline);
        }
        HC_Close_Segment();
    }
    // Closes segment "1", then the top-level one, so no segment opened here stays open for the
    // caller.
    HC_Close_Segment();
    HC_Close_Segment();
    return scene;
}

} // namespace lumobench
