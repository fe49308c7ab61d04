// What the benchmarks share: a session with a HOOPS view and the plug-in loaded the way the
// application loads it, and a scene of about a million points.
#pragma once

#include <hoops/hc.h>
#include <lumocore/AScriptEngine.h>
#include <lumocore/PluginManager.h>
#include <lumocore/SessionMgr.h>
#include <orbcommands/OrbStrongModule.h>
#include <orbviz/View3DHoops.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumobench {

// The built plug-in library.
std::string PluginPath();

// How many times this thread has called operator new so far (AllocationCounter.cpp).
std::uint64_t AllocationsOfThisThread();

// A document whose active view is a HOOPS view on the built-in scene, and the command module
// of the plug-in loaded through the plug-in manager. One per process, made on first use.
class CommandSession {
public:
    static CommandSession& Instance();

    const OrbStrongModule& Module() const { return *m_module; }
    Lumo::HOOPS::View3DHoops& View() { return *m_view; }

private:
    CommandSession();

    LumoCore::AScriptEngine m_engine;
    LumoCore::PluginManager m_plugins;
    std::shared_ptr<Lumo::HOOPS::View3DHoops> m_view;
    const OrbStrongModule* m_module = nullptr;
};

// The points of the large scene: kPolylines polylines of kPointsPerPolyline points, spread over
// kSubsegments segments below segment "1" of the picture.
inline constexpr int kSubsegments = 10;
inline constexpr int kPolylines = 1000;
inline constexpr int kPointsPerPolyline = 1000;
inline constexpr std::size_t kScenePoints =
    static_cast<std::size_t>(kPolylines) * kPointsPerPolyline;

// The points, in the order they are inserted (deterministic).
const std::vector<HC_POINT>& ScenePoints();
// A new top-level segment holding the large scene: segment "1" and its subsegments.
HC_KEY BuildLargeScene(const std::string& name);

} // namespace lumobench
