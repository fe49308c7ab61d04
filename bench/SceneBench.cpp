// Saving and loading a scene of about a million points against plain buffered I/O of the same
// number of bytes, and the bounding box of that scene against a plain min/max loop.
#include "BenchSupport.h"

#include <hoops/HoopsSystem.h>
#include <hoops/hc.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lumobench::BuildLargeScene;
using lumobench::ScenePoints;

// A scratch folder for the files of one run, removed at exit.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "lumo-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a scratch folder in " + pattern);
        }
        m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

struct LargeScene {
    ScratchFolder folder;
    HC_KEY scene = 0;
    std::string path;
    std::uintmax_t bytes = 0;

    LargeScene() {
        HC_Define_System_Options("fatal errors = off, errors = off, warnings = off");
        scene = BuildLargeScene("large scene");
        path = (folder.Path() / "large.hmf").string();
        hoops::WriteMetafile(scene, path);
        bytes = fs::file_size(path);
    }
};

LargeScene& Scene() {
    static LargeScene* scene = new LargeScene(); // lives for the process
    return *scene;
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(Scene().bytes));
    state.counters["file_bytes"] = static_cast<double>(Scene().bytes);
}

void BM_SaveScene(benchmark::State& state) {
    LargeScene& scene = Scene();
    const std::string target = (scene.folder.Path() / "saved.hmf").string();
    for (auto _ : state) {
        hoops::WriteMetafile(scene.scene, target);
    }
    SetBytes(state);
}
BENCHMARK(BM_SaveScene)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadScene(benchmark::State& state) {
    LargeScene& scene = Scene();
    HC_KEY target = HC_Open_Segment("/loaded scene");
    HC_Close_Segment();
    for (auto _ : state) {
        hoops::ReadMetafile(target, scene.path);
    }
    SetBytes(state);
}
BENCHMARK(BM_LoadScene)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floors: the same number of bytes through stdio, 64 KiB at a time.
void BM_PlainWrite(benchmark::State& state) {
    LargeScene& scene = Scene();
    const std::string target = (scene.folder.Path() / "plain.bin").string();
    const std::vector<char> chunk(64 * 1024, 'x');
    for (auto _ : state) {
        std::FILE* file = std::fopen(target.c_str(), "wb");
        if (file == nullptr) {
            throw std::runtime_error("cannot write " + target);
        }
        for (std::uintmax_t left = scene.bytes; left > 0;) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uintmax_t>(left, chunk.size()));
            std::fwrite(chunk.data(), 1, n, file);
            left -= n;
        }
        if (std::fclose(file) != 0) {
            throw std::runtime_error("cannot close " + target);
        }
    }
    SetBytes(state);
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainRead(benchmark::State& state) {
    LargeScene& scene = Scene();
    std::vector<char> chunk(64 * 1024);
    for (auto _ : state) {
        std::FILE* file = std::fopen(scene.path.c_str(), "rb");
        if (file == nullptr) {
            throw std::runtime_error("cannot read " + scene.path);
        }
        std::size_t total = 0;
        for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), file)) > 0;) {
            total += n;
            benchmark::DoNotOptimize(chunk.data());
        }
        std::fclose(file);
        benchmark::DoNotOptimize(total);
    }
    SetBytes(state);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first call after the scene was loaded: nothing is known of its bounds yet.
void BM_Circumcuboid_First(benchmark::State& state) {
    LargeScene& scene = Scene();
    const HC_KEY target = HC_Open_Segment("/bounds scene");
    HC_Close_Segment();
    HC_POINT min{};
    HC_POINT max{};
    for (auto _ : state) {
        state.PauseTiming();
        hoops::ReadMetafile(target, scene.path);
        HC_Open_Segment_By_Key(target);
        state.ResumeTiming();
        benchmark::DoNotOptimize(HC_Compute_Circumcuboid("1", &min, &max));
        state.PauseTiming();
        HC_Close_Segment();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Circumcuboid_First)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every later call: the kept box answers without a scan, which the ratio to _First shows.
void BM_Circumcuboid_Repeated(benchmark::State& state) {
    LargeScene& scene = Scene();
    HC_POINT min{};
    HC_POINT max{};
    HC_Open_Segment_By_Key(scene.scene);
    HC_Compute_Circumcuboid("1", &min, &max);
    for (auto _ : state) {
        benchmark::DoNotOptimize(HC_Compute_Circumcuboid("1", &min, &max));
    }
    HC_Close_Segment();
}
BENCHMARK(BM_Circumcuboid_Repeated);

// The floor: one pass over the same points.
void BM_MinMaxLoop(benchmark::State& state) {
    const std::vector<HC_POINT>& points = ScenePoints();
    for (auto _ : state) {
        HC_POINT min = points.front();
        HC_POINT max = points.front();
        for (const HC_POINT& p : points) {
            min.x = std::min(min.x, p.x);
            min.y = std::min(min.y, p.y);
            min.z = std::min(min.z, p.z);
            max.x = std::max(max.x, p.x);
            max.y = std::max(max.y, p.y);
            max.z = std::max(max.z, p.z);
        }
        benchmark::DoNotOptimize(min);
        benchmark::DoNotOptimize(max);
    }
}
BENCHMARK(BM_MinMaxLoop)->Unit(benchmark::kMillisecond);

} // namespace
