// Pictures at 800x600: the first of a process (the graphics context made and the shaders
// compiled), then later ones of the built-in scene and of a scene of a million points, against
// the floor of clearing an image of the same size and reading it back on the same context; and
// the built-in scene with each option that costs a pass of its own (reflection, shadow map,
// see-through faces) or none (fog), against the plain picture of it in the same run.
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

// The built-in scene's picture with a rendering option set, then set back.
double withOption(HC_KEY picture, const char* on, const char* off,
                  const std::function<void()>& draw) {
    HC_Open_Segment_By_Key(picture);
    HC_Set_Rendering_Options(on);
    HC_Close_Segment();
    const double ms = median(draw, 21);
    HC_Open_Segment_By_Key(picture);
    HC_Set_Rendering_Options(off);
    HC_Close_Segment();
    return ms;
}

// The same with the model's faces half see-through.
double seeThrough(HC_KEY picture, const std::function<void()>& draw) {
    HC_Open_Segment_By_Key(picture);
    HC_Open_Segment("1");
    HC_Set_Color("faces = (r = 0.9, g = 0.8, b = 0.6, transmission = 0.5)");
    const double ms = median(draw, 21);
    HC_Set_Color("faces = (r = 0.9, g = 0.8, b = 0.6)");
    HC_Close_Segment();
    HC_Close_Segment();
    return ms;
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
    const HC_KEY picture = view.GetPictureKey();
    const double reflection = withOption(picture, "simple reflection = (on, blurring = 2)",
                                         "simple reflection = off", builtin);
    const double shadowMap = withOption(picture, "shadow map", "shadow map = off", builtin);
    const double fog =
        withOption(picture, "atmospheric attenuation", "atmospheric attenuation = off", builtin);
    const double transparent = seeThrough(picture, builtin);
    const double plain = median(builtin, 21);
    std::printf("{\"first_ms\": %.3f, \"floor_ms\": %.3f, \"builtin_ms\": %.3f, "
                "\"million_ms\": %.3f, \"million_points\": %zu, \"plain_ms\": %.3f, "
                "\"reflection_ms\": %.3f, \"shadow_map_ms\": %.3f, \"fog_ms\": %.3f, "
                "\"see_through_ms\": %.3f}\n",
                first, floor, later, million, lumobench::kScenePoints, plain, reflection, shadowMap,
                fog, transparent);
    return 0;
}
