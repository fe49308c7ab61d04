// Pictures at 800x600: the first of a process (the graphics context made and the shaders
// compiled), then later ones of the built-in scene and of a scene of a million points, against
// the floor of clearing an image of the same size and reading it back on the same context.
// Prints one JSON line of medians in milliseconds; bench/report.py runs it.
#include "BenchSupport.h"

#include <hoops/HoopsSystem.h>
#include <lumocore/Camera.h>
#include <orbviz/View3DHoops.h>
#include <render/PictureCamera.h>
#include <render/Render.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

double millisecondsOf(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(const std::function<void()>& run, int times) {
    std::vector<double> figures;
    for (int i = 0; i < times; ++i)
        figures.push_back(millisecondsOf(run));
    std::sort(figures.begin(), figures.end());
    return figures[figures.size() / 2];
}

// Keeps the optimiser from dropping a picture nobody reads.
volatile unsigned char sink;

void keep(const hoops::render::Image& image) {
    sink = image.rgba[image.rgba.size() / 2];
}

} // namespace

int main() {
    HC_Define_System_Options("fatal errors = off, errors = off, warnings = off");
    Lumo::HOOPS::View3DHoops view;
    view.LoadBuiltinScene();
    const hoops::render::Camera builtinCamera = hoops::render::PictureCamera(*view.GetCamera());
    const auto builtin = [&] {
        keep(hoops::render::RenderSegment(view.GetPictureKey(), builtinCamera, kWidth, kHeight));
    };
    const double first = millisecondsOf(builtin);

    const HC_KEY large = lumobench::BuildLargeScene("large scene");
    const auto bounds = hoops::ShowBounds(large);
    LumoCore::ACamera fitted;
    fitted.FitTo({bounds->first.x, bounds->first.y, bounds->first.z},
                 {bounds->second.x, bounds->second.y, bounds->second.z});
    const hoops::render::Camera largeCamera = hoops::render::PictureCamera(fitted);

    const double floor = median([] { keep(hoops::render::ClearAndReadBack(kWidth, kHeight)); }, 21);
    const double later = median(builtin, 21);
    const double million =
        median([&] { keep(hoops::render::RenderSegment(large, largeCamera, kWidth, kHeight)); }, 7);
    std::printf("{\"first_ms\": %.3f, \"floor_ms\": %.3f, \"builtin_ms\": %.3f, "
                "\"million_ms\": %.3f, \"million_points\": %zu}\n",
                first, floor, later, million, lumobench::kScenePoints);
    return 0;
}
