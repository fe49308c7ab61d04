// Pictures at 800x600, each against its floor. Two modes, each a process of its own, which
// bench/report.py runs in turn:
// - (no argument) the renderer: the first picture of a process (the graphics context made and
//   the shaders compiled), later pictures (the camera moved a little before each, so that each
//   is drawn, not the kept image) of the built-in scene, of a million points and of a shell of
//   about 100,000 triangles, the
//   built-in scene's PNG at the default level, at 6 (zlib's default, every filter: the old
//   default) and at 9, against a bare fast encoder (Up filter, zlib level 1, one deflate
//   call), a whole snapshot (picture, PNG, file written, synced and renamed), and the
//   built-in scene with each display option that costs a pass of its own (reflection, shadow
//   map, see-through faces sorted or peeled, the simple shadow and its blur) or none (fog),
//   against its plain picture in the same run;
// - "floor": a minimal EGL + OpenGL 3.3 program (PictureFloor) drawing the same geometry into
//   the same targets (the built-in scene's faces into 4 samples, the rest into 1): its first
//   picture (context, shaders, upload, draw), later pictures of the three scenes, and its snapshot
//   (picture, the bare encoder, the same write); "floor first": its first picture only, with
//   the monotonic clock at its end.
// - "kept": a second picture of an unchanged million-point scene with the same camera (the
//   last picture's image, not drawn again) and one after only a change of camera (the kept
//   buffers drawn again), against its first (the scene changed before each first, so that the
//   renderer builds it again), the three taking turns in a random order;
// - "memory polylines N" / "memory shell N": the resident memory a first picture of a scene of
//   N million points adds at its peak and keeps afterwards, beyond that of a picture of an
//   empty scene: N copies of the large scene's polylines, or of a shell of a 1000 x 1000 grid.
// Each prints one JSON line of medians in milliseconds.
#include "BenchSupport.h"
#include "PictureFloor.h"

#include <hoops/HoopsSystem.h>
#include <lumocore/Camera.h>
#include <orbviz/View3DHoops.h>
#include <render/PictureCamera.h>
#include <render/Render.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kBuiltinSamples = 4; // the built-in scene's "anti-alias = 4"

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

// llvmpipe's rasteriser threads in this process, as the driver started them for the CPU mask
// (none on one core: it rasterises on the drawing thread).
int rasteriserThreads() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name.rfind("llvmpipe", 0) == 0 ? 1 : 0;
    }
    return count;
}

// Keeps the optimiser from dropping a picture nobody reads.
volatile unsigned char sink;

void keep(const hoops::render::Image& image) {
    sink = image.rgba[image.rgba.size() / 2];
}

void putBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((value >> shift) & 0xFFU);
}

void putChunk(std::string& out, const char* type, const unsigned char* data, std::size_t size) {
    putBigEndian(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.append(type, 4);
    out.append(reinterpret_cast<const char*>(data), size);
    putBigEndian(
        out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(out.data() + start),
                                              static_cast<uInt>(size + 4))));
}

// The least a PNG encoder does: every row Up-filtered into one buffer, one deflate at level 1,
// the three chunks.
std::string bareFastPng(const hoops::render::Image& image) {
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    std::vector<unsigned char> filtered((stride + 1) * static_cast<std::size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        unsigned char* out = filtered.data() + (stride + 1) * static_cast<std::size_t>(y);
        const std::uint8_t* row = image.rgba.data() + stride * static_cast<std::size_t>(y);
        out[0] = y == 0 ? 0 : 2;
        if (y == 0) {
            std::memcpy(out + 1, row, stride);
        } else {
            for (std::size_t i = 0; i < stride; ++i)
                out[1 + i] = static_cast<unsigned char>(row[i] - row[i - stride]);
        }
    }
    uLongf size = compressBound(static_cast<uLong>(filtered.size()));
    std::vector<unsigned char> deflated(size);
    if (compress2(deflated.data(), &size, filtered.data(), static_cast<uLong>(filtered.size()),
                  1) != Z_OK) {
        throw std::runtime_error("deflate failed");
    }
    std::string png("\x89PNG\r\n\x1a\n", 8);
    unsigned char header[13] = {};
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<unsigned char>(image.width >> (24 - 8 * i));
        header[4 + i] = static_cast<unsigned char>(image.height >> (24 - 8 * i));
    }
    header[8] = 8; // bits per channel
    header[9] = 6; // RGBA
    putChunk(png, "IHDR", header, sizeof header);
    putChunk(png, "IDAT", deflated.data(), size);
    putChunk(png, "IEND", nullptr, 0);
    return png;
}

// What a durable replacing write must do: a new file written and synced, renamed over the
// target, the folder synced.
void replaceAndSync(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".tmp";
    const int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0 ||
        ::write(file, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(file) != 0 || ::close(file) != 0 ||
        ::rename(temporary.c_str(), path.c_str()) != 0) {
        throw std::runtime_error("cannot write " + path);
    }
    const std::string folder = path.substr(0, path.rfind('/'));
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(directory);
    ::close(directory);
}

hoops::render::Camera fittedCamera(HC_KEY segment) {
    const auto bounds = hoops::ShowBounds(segment);
    LumoCore::ACamera fitted;
    fitted.FitTo({bounds->first.x, bounds->first.y, bounds->first.z},
                 {bounds->second.x, bounds->second.y, bounds->second.z});
    return hoops::render::PictureCamera(fitted);
}

// The camera of a later picture: two cameras a hundredth of the field apart, taken in turn. A
// picture of an unchanged scene with the camera where it was is the image the renderer kept,
// not drawn again; moving the camera each time makes every picture measured a drawn one (the
// scene's kept buffers drawn from a new eye, as when a view is turned).
class TwoCameras {
public:
    explicit TwoCameras(const hoops::render::Camera& camera) : m_cameras{camera, camera} {
        m_cameras[1].position[0] += 0.01 * camera.fieldWidth;
    }
    const hoops::render::Camera& Next() {
        m_current = 1 - m_current;
        return m_cameras[m_current];
    }

private:
    std::array<hoops::render::Camera, 2> m_cameras;
    std::size_t m_current = 0;
};

// A shell of about 100,000 triangles (a 225 x 225 grid), the mid-sized scene of the bench.
constexpr int kTrianglesSide = 225;
HC_KEY buildGridShell(const std::string& name, int side);

std::string snapshotPath(const char* name) {
    const char* folder = std::getenv("LUMO_BENCH_FOLDER");
    return std::string(folder != nullptr ? folder : "/tmp") + "/" + name;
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

// The same with the model's faces half see-through, sorted or drawn as the picture's
// transparency option says.
double seeThrough(HC_KEY picture, const std::function<void()>& draw,
                  const char* transparency = nullptr) {
    HC_Open_Segment_By_Key(picture);
    if (transparency) {
        HC_Set_Rendering_Options(transparency);
    }
    HC_Open_Segment("1");
    HC_Set_Color("faces = (r = 0.9, g = 0.8, b = 0.6, transmission = 0.5)");
    const double ms = median(draw, 21);
    HC_Set_Color("faces = (r = 0.9, g = 0.8, b = 0.6)");
    HC_Close_Segment();
    if (transparency) {
        // Sorted again (with the faces opaque it would draw nothing different anyway).
        HC_Set_Rendering_Options("transparency = (zsort)");
    }
    HC_Close_Segment();
    return ms;
}

// A grid of kGrid x kGrid points as one shell of quads, a wave over it; with `colored`, a
// colour at each point (a ramp across it), which "color interpolation" blends.
constexpr int kGrid = 400;

HC_KEY gridShell(const char* name, bool colored) {
    std::vector<HC_POINT> points;
    std::vector<hoops::PointColor> colors;
    for (int y = 0; y < kGrid; ++y) {
        for (int x = 0; x < kGrid; ++x) {
            const float u = static_cast<float>(x) / (kGrid - 1);
            const float v = static_cast<float>(y) / (kGrid - 1);
            points.push_back(HC_POINT{u, v, 0.05f * std::sin(20 * u) * std::cos(20 * v)});
            colors.push_back(hoops::PointColor{u, v, 1 - u});
        }
    }
    std::vector<int> faces;
    for (int y = 0; y + 1 < kGrid; ++y) {
        for (int x = 0; x + 1 < kGrid; ++x) {
            const int at = y * kGrid + x;
            faces.insert(faces.end(), {4, at, at + 1, at + 1 + kGrid, at + kGrid});
        }
    }
    const HC_KEY segment = HC_Open_Segment(name);
    const HC_KEY shell = hoops::InsertCheckedShell(std::move(points), std::move(faces));
    HC_Close_Segment();
    if (colored) {
        hoops::SetShellPointColors(shell, std::move(colors));
    }
    return segment;
}

int ours() {
    Lumo::HOOPS::View3DHoops view;
    view.LoadBuiltinScene();
    TwoCameras builtinCamera(hoops::render::PictureCamera(*view.GetCamera()));
    hoops::render::Image picture;
    const auto builtin = [&] {
        picture = hoops::render::RenderSegment(view.GetPictureKey(), builtinCamera.Next(), kWidth,
                                               kHeight);
        keep(picture);
    };
    const double first = millisecondsOf(builtin);

    const HC_KEY large = lumobench::BuildLargeScene("large scene");
    TwoCameras largeCamera(fittedCamera(large));
    const HC_KEY triangles = buildGridShell("triangles", kTrianglesSide);
    TwoCameras trianglesCamera(fittedCamera(triangles));

    const double clearFloor =
        median([] { keep(hoops::render::ClearAndReadBack(kWidth, kHeight)); }, 21);
    const double later = median(builtin, 21);
    const double million = median(
        [&] { keep(hoops::render::RenderSegment(large, largeCamera.Next(), kWidth, kHeight)); }, 7);
    const double hundredThousand = median(
        [&] {
            keep(hoops::render::RenderSegment(triangles, trianglesCamera.Next(), kWidth, kHeight));
        },
        11);
    // Beside the floor's pictures (LUMO_BENCH_FLOOR_PICTURES below), to compare the two.
    if (const char* folder = std::getenv("LUMO_BENCH_FLOOR_PICTURES")) {
        hoops::WriteFileReplacing(std::string(folder) + "/ours-large.png",
                                  hoops::render::EncodePng(hoops::render::RenderSegment(
                                      large, largeCamera.Next(), kWidth, kHeight)),
                                  "picture");
        hoops::WriteFileReplacing(std::string(folder) + "/ours-triangles.png",
                                  hoops::render::EncodePng(hoops::render::RenderSegment(
                                      triangles, trianglesCamera.Next(), kWidth, kHeight)),
                                  "picture");
    }

    // The encoders take turns, round by round, on the same picture.
    std::vector<double> bare, fast, zlibDefault, smallest;
    std::size_t bytes[4] = {};
    for (int round = 0; round < 15; ++round) {
        bare.push_back(millisecondsOf([&] {
            const std::string png = bareFastPng(picture);
            bytes[0] = png.size();
        }));
        fast.push_back(millisecondsOf([&] {
            const std::string png = hoops::render::EncodePng(picture);
            bytes[1] = png.size();
        }));
        zlibDefault.push_back(millisecondsOf([&] {
            const std::string png = hoops::render::EncodePng(picture, 6);
            bytes[2] = png.size();
        }));
        smallest.push_back(millisecondsOf([&] {
            const std::string png = hoops::render::EncodePng(picture, hoops::render::kPngSmallest);
            bytes[3] = png.size();
        }));
    }
    for (std::vector<double>* figures : {&bare, &fast, &zlibDefault, &smallest})
        std::sort(figures->begin(), figures->end());

    const std::string path = snapshotPath("lumo-picture-bench.png");
    const double snapshot = median(
        [&] {
            const hoops::render::Image image = hoops::render::RenderSegment(
                view.GetPictureKey(), builtinCamera.Next(), kWidth, kHeight);
            hoops::WriteFileReplacing(path, hoops::render::EncodePng(image), "picture");
        },
        21);
    std::remove(path.c_str());
    const HC_KEY key = view.GetPictureKey();
    const double sharpReflection =
        withOption(key, "simple reflection", "simple reflection = off", builtin);
    const double reflection = withOption(key, "simple reflection = (on, blurring = 2)",
                                         "simple reflection = off", builtin);
    const double shadowMap = withOption(key, "shadow map", "shadow map = off", builtin);
    const double fog =
        withOption(key, "atmospheric attenuation", "atmospheric attenuation = off", builtin);
    const double transparent = seeThrough(key, builtin);
    const double peeled = seeThrough(key, builtin, "transparency = (depth peeling layers = 4)");
    const double shadow = withOption(key, "simple shadow", "simple shadow = off", builtin);
    const double blurredShadow =
        withOption(key, "simple shadow = (on, blurring = 8)", "simple shadow = off", builtin);
    const double plain = median(builtin, 21);
    // The shell of points with and without colours, taking turns: the renderer keeps the scene
    // of the last picture only, so each picture gathers, tessellates and uploads its shell.
    const HC_KEY grid = gridShell("/grid", false);
    const HC_KEY coloredGrid = gridShell("/colored grid", true);
    const hoops::render::Camera gridCamera = fittedCamera(grid);
    std::vector<double> gridFigures, coloredFigures;
    for (int round = 0; round < 7; ++round) {
        gridFigures.push_back(millisecondsOf(
            [&] { keep(hoops::render::RenderSegment(grid, gridCamera, kWidth, kHeight)); }));
        coloredFigures.push_back(millisecondsOf(
            [&] { keep(hoops::render::RenderSegment(coloredGrid, gridCamera, kWidth, kHeight)); }));
    }
    std::sort(gridFigures.begin(), gridFigures.end());
    std::sort(coloredFigures.begin(), coloredFigures.end());
    std::printf("{\"grid_ms\": %.3f, \"colored_grid_ms\": %.3f, \"grid_points\": %d, ",
                gridFigures[3], coloredFigures[3], kGrid * kGrid);
    std::printf("\"plain_ms\": %.3f, \"reflection_ms\": %.3f, \"shadow_map_ms\": %.3f, "
                "\"fog_ms\": %.3f, \"see_through_ms\": %.3f, \"peeled_ms\": %.3f, "
                "\"shadow_ms\": %.3f, \"blurred_shadow_ms\": %.3f, \"sharp_reflection_ms\": %.3f, ",
                plain, reflection, shadowMap, fog, transparent, peeled, shadow, blurredShadow,
                sharpReflection);
    std::printf("\"first_ms\": %.3f, \"floor_ms\": %.3f, \"builtin_ms\": %.3f, "
                "\"million_ms\": %.3f, \"million_points\": %zu, \"triangles_ms\": %.3f, "
                "\"triangles\": %d, \"png_bare_ms\": %.3f, "
                "\"png_default_ms\": %.3f, \"png_6_ms\": %.3f, \"png_9_ms\": %.3f, "
                "\"png_bare_bytes\": %zu, \"png_default_bytes\": %zu, \"png_6_bytes\": %zu, "
                "\"png_9_bytes\": %zu, \"snapshot_ms\": %.3f, \"rasteriser_threads\": %d}\n",
                first, clearFloor, later, million, lumobench::kScenePoints, hundredThousand,
                2 * (kTrianglesSide - 1) * (kTrianglesSide - 1), bare[7], fast[7], zlibDefault[7],
                smallest[7], bytes[0], bytes[1], bytes[2], bytes[3], snapshot, rasteriserThreads());
    return 0;
}

int floor(bool firstOnly) {
    Lumo::HOOPS::View3DHoops view;
    view.LoadBuiltinScene();
    const hoops::render::Camera builtinCamera = hoops::render::PictureCamera(*view.GetCamera());
    std::unique_ptr<lumobench::PictureFloor> builtin;
    const double first = millisecondsOf([&] {
        builtin = std::make_unique<lumobench::PictureFloor>(kWidth, kHeight);
        builtin->Load(view.GetPictureKey(), kBuiltinSamples);
        keep(builtin->Draw(builtinCamera));
    });
    // The monotonic clock (Python's time.monotonic) at the first picture's end, for the time
    // from the process's start.
    const double firstDoneAt =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (firstOnly) {
        std::printf("{\"first_ms\": %.3f, \"first_done_at\": %.6f}\n", first, firstDoneAt);
        return 0;
    }
    const double later = median([&] { keep(builtin->Draw(builtinCamera)); }, 21);
    const std::string path = snapshotPath("lumo-picture-floor.png");
    const double snapshot =
        median([&] { replaceAndSync(path, bareFastPng(builtin->Draw(builtinCamera))); }, 21);
    std::remove(path.c_str());

    const HC_KEY large = lumobench::BuildLargeScene("large scene");
    const hoops::render::Camera largeCamera = fittedCamera(large);
    const int builtinSamples = builtin->Samples();
    builtin->Load(large, 1); // the large scene asks for no multisampling
    const int largeSamples = builtin->Samples();
    const double million = median([&] { keep(builtin->Draw(largeCamera)); }, 7);
    const HC_KEY triangles = buildGridShell("triangles", kTrianglesSide);
    const hoops::render::Camera trianglesCamera = fittedCamera(triangles);
    builtin->Load(triangles, 1); // nor does the shell
    const double hundredThousand = median([&] { keep(builtin->Draw(trianglesCamera)); }, 11);
    // To see that the floor draws what the renderer draws: LUMO_BENCH_FLOOR_PICTURES=FOLDER
    // writes its pictures there.
    if (const char* folder = std::getenv("LUMO_BENCH_FLOOR_PICTURES")) {
        hoops::WriteFileReplacing(std::string(folder) + "/floor-triangles.png",
                                  bareFastPng(builtin->Draw(trianglesCamera)), "picture");
        builtin->Load(large, 1);
        hoops::WriteFileReplacing(std::string(folder) + "/floor-large.png",
                                  bareFastPng(builtin->Draw(largeCamera)), "picture");
        builtin->Load(view.GetPictureKey(), kBuiltinSamples);
        hoops::WriteFileReplacing(std::string(folder) + "/floor-builtin.png",
                                  bareFastPng(builtin->Draw(builtinCamera)), "picture");
    }
    std::printf("{\"first_ms\": %.3f, \"first_done_at\": %.6f, \"builtin_ms\": %.3f, "
                "\"million_ms\": %.3f, \"triangles_ms\": %.3f, \"snapshot_ms\": %.3f, "
                "\"builtin_samples\": %d, \"million_samples\": %d, \"rasteriser_threads\": %d}\n",
                first, firstDoneAt, later, million, hundredThousand, snapshot, builtinSamples,
                largeSamples, rasteriserThreads());
    return 0;
}

// Makes the renderer build the scene anew at its next picture: an attribute set on it (to
// what it was) is a change to the scene.
void touch(HC_KEY segment) {
    HC_Open_Segment_By_Key(segment);
    HC_Set_Line_Weight(1);
    HC_Close_Segment();
}

std::string keptShellFigures();

int kept() {
    const HC_KEY large = lumobench::BuildLargeScene("large scene");
    // Two cameras a little apart, seeing about as much of the scene.
    std::array<hoops::render::Camera, 2> cameras{fittedCamera(large), fittedCamera(large)};
    cameras[1].position[0] += 0.01 * cameras[1].fieldWidth;
    std::size_t current = 0;
    const auto picture = [&] {
        keep(hoops::render::RenderSegment(large, cameras[current], kWidth, kHeight));
    };
    picture(); // the context and the programs
    // Turns: 0 a first picture (the scene changed before it), 1 a second of the unchanged
    // scene with the same camera (the last picture's image), 2 one with the other camera (the
    // kept buffers drawn again).
    std::vector<int> turns(21);
    for (std::size_t i = 0; i < turns.size(); ++i)
        turns[i] = static_cast<int>(i % 3);
    std::shuffle(turns.begin(), turns.end(), std::mt19937(12345));
    std::vector<double> figures[3];
    for (const int turn : turns) {
        if (turn == 0)
            touch(large);
        else if (turn == 2)
            current = 1 - current;
        figures[turn].push_back(millisecondsOf(picture));
    }
    for (std::vector<double>& f : figures)
        std::sort(f.begin(), f.end());
    const std::string shells = keptShellFigures();
    std::printf("{\"kept_first_ms\": %.3f, \"kept_second_ms\": %.3f, \"kept_moved_ms\": %.3f, "
                "\"kept_points\": %zu, %s}\n",
                figures[0][3], figures[1][3], figures[2][3], lumobench::kScenePoints,
                shells.c_str());
    return 0;
}

// A shell of side x side points in a grid over the unit square, gently waved, two triangles
// a cell, in a new top-level segment.
HC_KEY buildGridShell(const std::string& name, int side) {
    std::vector<HC_POINT> points;
    points.reserve(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float u = static_cast<float>(x) / static_cast<float>(side - 1);
            const float v = static_cast<float>(y) / static_cast<float>(side - 1);
            points.push_back({u, v, 0.05f * std::sin(12 * u) * std::cos(9 * v)});
        }
    std::vector<int> faces;
    faces.reserve(static_cast<std::size_t>(side - 1) * (side - 1) * 8);
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const int a = y * side + x;
            faces.insert(faces.end(), {3, a, a + 1, a + side + 1, 3, a, a + side + 1, a + side});
        }
    const HC_KEY segment = HC_Open_Segment(("/" + name).c_str());
    HC_Insert_Shell(static_cast<int>(points.size()), points.data(), static_cast<int>(faces.size()),
                    faces.data());
    HC_Close_Segment();
    return segment;
}

// Sixteen segments of a 250 x 250 grid shell each (a million points): a picture after a
// change to every segment (each shell tessellated again), after a change to one (one shell
// tessellated, the rest copied from the picture before) and of the unchanged scene, taking
// turns in a random order.
std::string keptShellFigures() {
    constexpr int kParts = 16;
    std::vector<HC_KEY> parts;
    for (int part = 0; part < kParts; ++part)
        parts.push_back(buildGridShell("shells/part " + std::to_string(part), 250));
    HC_KEY scene = HC_Open_Segment("/shells");
    HC_Close_Segment();
    const hoops::render::Camera camera = fittedCamera(scene);
    const auto picture = [&] {
        keep(hoops::render::RenderSegment(scene, camera, kWidth, kHeight));
    };
    picture();
    std::vector<int> turns(21);
    for (std::size_t i = 0; i < turns.size(); ++i)
        turns[i] = static_cast<int>(i % 3);
    std::shuffle(turns.begin(), turns.end(), std::mt19937(54321));
    std::vector<double> figures[3];
    for (std::size_t i = 0; i < turns.size(); ++i) {
        if (turns[i] == 0)
            touch(scene);
        else if (turns[i] == 1)
            touch(parts[i % parts.size()]);
        figures[turns[i]].push_back(millisecondsOf(picture));
    }
    for (std::vector<double>& f : figures)
        std::sort(f.begin(), f.end());
    char text[200];
    std::snprintf(text, sizeof text,
                  "\"shells_all_changed_ms\": %.3f, \"shells_one_changed_ms\": %.3f, "
                  "\"shells_unchanged_ms\": %.3f",
                  figures[0][3], figures[1][3], figures[2][3]);
    return text;
}

// The process's resident set now, and at its peak since the last resetPeak(), in bytes.
std::int64_t statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1)) * 1024;
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct PictureMemory {
    std::int64_t peak = 0; // above the resident set before the picture
    std::int64_t kept = 0; // still held after it
};

// What a first picture of the segment adds to the resident set, freed heap given back first.
PictureMemory pictureMemory(HC_KEY segment) {
    const hoops::render::Camera camera = fittedCamera(segment);
    malloc_trim(0);
    const std::int64_t before = statusBytes("VmRSS");
    resetPeak();
    keep(hoops::render::RenderSegment(segment, camera, kWidth, kHeight));
    const std::int64_t peak = statusBytes("VmHWM");
    malloc_trim(0);
    return {peak - before, statusBytes("VmRSS") - before};
}

// Scenes of `millions` million points, so that report.py can take the growth per point from
// one million to two apart from what does not grow with the scene.
int memory(const std::string& kind, int millions) {
    // The context, the programs and the targets first, with a picture of an empty scene's
    // size; then that picture's own cost, which the large one pays too.
    const HC_KEY empty = HC_Open_Segment("/empty");
    HC_Insert_Marker(0, 0, 0);
    HC_Close_Segment();
    pictureMemory(empty);
    touch(empty);
    const PictureMemory fixed = pictureMemory(empty);
    const HC_KEY scene = HC_Open_Segment("/scene");
    HC_Close_Segment();
    for (int copy = 0; copy < millions; ++copy) {
        const HC_KEY part =
            kind == "shell" ? buildGridShell("part", 1000) : lumobench::BuildLargeScene("part");
        // Each copy moves into the scene as a subsegment of its own.
        const std::string text = hoops::WriteMetafileText(part);
        HC_Delete_By_Key(part);
        HC_Open_Segment_By_Key(scene);
        const HC_KEY into = HC_Open_Segment(("copy " + std::to_string(copy)).c_str());
        HC_Close_Segment();
        HC_Close_Segment();
        hoops::ReadMetafileText(into, text, "copy");
    }
    const std::size_t points = static_cast<std::size_t>(millions) * 1000 * 1000;
    const PictureMemory large = pictureMemory(scene);
    const auto perPoint = [&](std::int64_t bytes) {
        return static_cast<double>(bytes) / static_cast<double>(points);
    };
    std::printf("{\"peak_bytes_per_point\": %.1f, \"kept_bytes_per_point\": %.1f, "
                "\"peak_bytes\": %lld, \"kept_bytes\": %lld, \"points\": %zu}\n",
                perPoint(large.peak - fixed.peak), perPoint(large.kept - fixed.kept),
                static_cast<long long>(large.peak - fixed.peak),
                static_cast<long long>(large.kept - fixed.kept), points);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    HC_Define_System_Options("fatal errors = off, errors = off, warnings = off");
    if (argc > 1 && std::string(argv[1]) == "floor") {
        return floor(argc > 2 && std::string(argv[2]) == "first");
    }
    if (argc > 1 && std::string(argv[1]) == "kept") {
        return kept();
    }
    if (argc > 3 && std::string(argv[1]) == "memory") {
        return memory(argv[2], std::stoi(argv[3]));
    }
    return ours();
}
