// Saving and loading scenes of 10 thousand to 4 million points against their floors (writing
// the same number of bytes; reading them and parsing every number), with the heap's peak; the
// per-item cost of inserting, loading and deleting at two sizes; and the bounding box of the
// large scene against a plain min/max loop.
#include "BenchSupport.h"
#include "HeapCounter.h"

#include <hoops/HoopsSystem.h>
#include <hoops/hc.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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

// The run's scratch folder, a static of its own so that it is removed at exit even though the
// scenes live on for the process (leaked on purpose: nothing of the graphics system is torn
// down after main returns).
const ScratchFolder& Scratch() {
    static const ScratchFolder folder;
    return folder;
}

struct LargeScene {
    const ScratchFolder& folder = Scratch();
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

// Scenes of a given number of points, polylines of 1000 points from the large scene's points,
// saved once to a file of their own; made on first use and kept for the process.
struct SizedScene {
    HC_KEY scene = 0;
    std::string path;
    std::uint64_t bytes = 0;
};

SizedScene& SceneOf(std::int64_t points) {
    static std::map<std::int64_t, SizedScene> scenes;
    SizedScene& sized = scenes[points];
    if (sized.scene != 0)
        return sized;
    const std::vector<HC_POINT>& source = ScenePoints();
    sized.scene = HC_Open_Segment(("/scene of " + std::to_string(points)).c_str());
    const std::int64_t lines = points / lumobench::kPointsPerPolyline;
    for (std::int64_t line = 0; line < lines; ++line) {
        if (line % 100 == 0) {
            if (line > 0)
                HC_Close_Segment();
            HC_Open_Segment(("part " + std::to_string(line / 100)).c_str());
        }
        const auto first =
            static_cast<std::size_t>(line % lumobench::kPolylines) * lumobench::kPointsPerPolyline;
        HC_Insert_Polyline(lumobench::kPointsPerPolyline, source.data() + first);
    }
    HC_Close_Segment();
    HC_Close_Segment();
    sized.path = (Scene().folder.Path() / ("scene-" + std::to_string(points) + ".hmf")).string();
    hoops::WriteMetafile(sized.scene, sized.path);
    sized.bytes = fs::file_size(sized.path);
    return sized;
}

void SetSizedBytes(benchmark::State& state, const SizedScene& sized) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(sized.bytes));
    state.counters["file_bytes"] = static_cast<double>(sized.bytes);
}

void PointCounts(benchmark::internal::Benchmark* bench) {
    bench->Arg(10000)->Arg(100000)->Arg(1000000)->Arg(4000000);
}

void BM_Save(benchmark::State& state) {
    lumobench::CountHeapBytes();
    const SizedScene& sized = SceneOf(state.range(0));
    const std::string target = (Scene().folder.Path() / "saved.hmf").string();
    std::int64_t peak = 0;
    for (auto _ : state) {
        const std::int64_t before = lumobench::HeapInUse();
        lumobench::ResetHeapPeak();
        hoops::WriteMetafile(sized.scene, target);
        peak = std::max(peak, lumobench::HeapPeak() - before);
    }
    SetSizedBytes(state, sized);
    state.counters["peak_heap_bytes"] = static_cast<double>(peak);
}
BENCHMARK(BM_Save)->Apply(PointCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

// Loads into an emptied segment, so that the peak is the load's alone: the scene it builds
// (`scene_heap_bytes`, what the loaded scene holds afterwards) and what reading takes beside.
void BM_Load(benchmark::State& state) {
    lumobench::CountHeapBytes();
    const SizedScene& sized = SceneOf(state.range(0));
    const HC_KEY target = HC_Create_Segment("/loaded scene");
    std::int64_t peak = 0;
    std::int64_t scene = 0;
    for (auto _ : state) {
        state.PauseTiming();
        hoops::ReadMetafileText(target, ";; HMF V1.0 TEXT\n", "empty");
        const std::int64_t before = lumobench::HeapInUse();
        lumobench::ResetHeapPeak();
        state.ResumeTiming();
        hoops::ReadMetafile(target, sized.path);
        state.PauseTiming();
        peak = std::max(peak, lumobench::HeapPeak() - before);
        scene = lumobench::HeapInUse() - before;
        state.ResumeTiming();
    }
    SetSizedBytes(state, sized);
    state.counters["peak_heap_bytes"] = static_cast<double>(peak);
    state.counters["scene_heap_bytes"] = static_cast<double>(scene);
}
BENCHMARK(BM_Load)->Apply(PointCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

// The save's floors: the same number of bytes written 256 KiB at a time; the same bytes synced
// to the disk with the file's folder; and the same bytes written into a new file that is
// synced, renamed over the target and its folder synced, which are the steps by which a
// durable save replaces a file (over a plain rewrite, the folder's flush then has a name to
// write).
enum class Sync { None, InPlace, Replacing };

void writeBytes(const std::string& target, std::uint64_t bytes, Sync sync) {
    if (sync == Sync::Replacing) {
        const std::string fresh = target + ".new";
        writeBytes(fresh, bytes, Sync::InPlace);
        if (std::rename(fresh.c_str(), target.c_str()) != 0)
            throw std::runtime_error("cannot rename " + fresh);
        const int folder = open(fs::path(target).parent_path().c_str(), O_RDONLY);
        fsync(folder);
        close(folder);
        return;
    }
    static const std::vector<char> chunk(256 * 1024, 'x');
    std::FILE* file = std::fopen(target.c_str(), "wb");
    if (file == nullptr)
        throw std::runtime_error("cannot write " + target);
    for (std::uint64_t left = bytes; left > 0;) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
        std::fwrite(chunk.data(), 1, n, file);
        left -= n;
    }
    std::fflush(file);
    if (sync != Sync::None)
        fsync(fileno(file));
    if (std::fclose(file) != 0)
        throw std::runtime_error("cannot close " + target);
    if (sync != Sync::None) {
        const int folder = open(fs::path(target).parent_path().c_str(), O_RDONLY);
        fsync(folder);
        close(folder);
    }
}

void BM_WriteFloor(benchmark::State& state) {
    const SizedScene& sized = SceneOf(state.range(0));
    const std::string target = (Scene().folder.Path() / "plain.bin").string();
    for (auto _ : state)
        writeBytes(target, sized.bytes, Sync::None);
    SetSizedBytes(state, sized);
}
BENCHMARK(BM_WriteFloor)->Apply(PointCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteSyncFloor(benchmark::State& state) {
    const SizedScene& sized = SceneOf(state.range(0));
    const std::string target = (Scene().folder.Path() / "plain.bin").string();
    for (auto _ : state)
        writeBytes(target, sized.bytes, Sync::InPlace);
    SetSizedBytes(state, sized);
}
BENCHMARK(BM_WriteSyncFloor)->Apply(PointCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReplaceSyncFloor(benchmark::State& state) {
    const SizedScene& sized = SceneOf(state.range(0));
    const std::string target = (Scene().folder.Path() / "replaced.bin").string();
    for (auto _ : state)
        writeBytes(target, sized.bytes, Sync::Replacing);
    SetSizedBytes(state, sized);
}
BENCHMARK(BM_ReplaceSyncFloor)->Apply(PointCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

// The load's floor: the file read 256 KiB at a time and every number in it parsed with
// std::from_chars (a word cut by a buffer's end is carried over).
void BM_ReadParseFloor(benchmark::State& state) {
    const SizedScene& sized = SceneOf(state.range(0));
    std::vector<char> buffer(256 * 1024 + 64);
    for (auto _ : state) {
        std::FILE* file = std::fopen(sized.path.c_str(), "rb");
        if (file == nullptr)
            throw std::runtime_error("cannot read " + sized.path);
        double sum = 0;
        std::size_t carried = 0;
        for (std::size_t n; (n = std::fread(buffer.data() + carried, 1, 256 * 1024, file)) > 0;) {
            const char* p = buffer.data();
            const char* end = p + carried + n;
            const char* wordStart = end;
            while (p < end) {
                const char c = *p;
                if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
                    const char* q = p;
                    while (q < end && *q != ' ' && *q != ')')
                        ++q;
                    if (q == end) {
                        wordStart = p;
                        break;
                    }
                    float value = 0;
                    std::from_chars(p, q, value);
                    sum += value;
                    p = q;
                } else {
                    ++p;
                }
            }
            carried = static_cast<std::size_t>(end - std::min(wordStart, end));
            std::memmove(buffer.data(), end - carried, carried);
        }
        std::fclose(file);
        benchmark::DoNotOptimize(sum);
    }
    SetSizedBytes(state, sized);
}
BENCHMARK(BM_ReadParseFloor)->Apply(PointCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

// Per-item costs at two sizes: what one item costs must not grow with the count.
void ItemCounts(benchmark::internal::Benchmark* bench) {
    bench->Arg(25000)->Arg(400000)->Iterations(3);
}

void SetPerItem(benchmark::State& state, double seconds) {
    state.counters["per_item_ns"] = seconds * 1e9 / static_cast<double>(state.range(0)) /
                                    static_cast<double>(state.iterations());
}

using BenchClock = std::chrono::steady_clock;

double SecondsSince(BenchClock::time_point start) {
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

// An empty segment of that name: the one made before is deleted first.
HC_KEY freshSegment(const char* path) {
    static std::map<std::string, HC_KEY> made;
    const auto it = made.find(path);
    if (it != made.end() && HC_Show_Existence_By_Key(it->second) == 1)
        HC_Delete_By_Key(it->second);
    const HC_KEY key = HC_Open_Segment(path);
    HC_Close_Segment();
    made[path] = key;
    return key;
}

void BM_InsertMarkers(benchmark::State& state) {
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const HC_KEY segment = freshSegment("/markers");
        HC_Open_Segment_By_Key(segment);
        state.ResumeTiming();
        const auto start = BenchClock::now();
        for (std::int64_t i = 0; i < state.range(0); ++i)
            HC_Insert_Marker(static_cast<double>(i), 0, 0);
        seconds += SecondsSince(start);
        HC_Close_Segment();
    }
    SetPerItem(state, seconds);
}
BENCHMARK(BM_InsertMarkers)->Apply(ItemCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeleteMarkers(benchmark::State& state) {
    double seconds = 0;
    std::vector<HC_KEY> keys(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const HC_KEY segment = freshSegment("/markers");
        HC_Open_Segment_By_Key(segment);
        for (HC_KEY& key : keys)
            key = HC_Insert_Marker(0, 0, 0);
        HC_Close_Segment();
        state.ResumeTiming();
        const auto start = BenchClock::now();
        for (HC_KEY key : keys)
            HC_Delete_By_Key(key);
        seconds += SecondsSince(start);
    }
    SetPerItem(state, seconds);
}
BENCHMARK(BM_DeleteMarkers)->Apply(ItemCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

// One segment holding that many subsegments, deleted at once.
void BM_DeleteSegmentTree(benchmark::State& state) {
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const HC_KEY segment = freshSegment("/tree");
        HC_Open_Segment_By_Key(segment);
        for (std::int64_t i = 0; i < state.range(0); ++i) {
            // Built by appends: GCC 12's -Wrestrict misreads "s" + std::to_string(i).
            std::string name = "s";
            name += std::to_string(i);
            HC_Create_Segment(name.c_str());
        }
        HC_Close_Segment();
        state.ResumeTiming();
        const auto start = BenchClock::now();
        HC_Delete_By_Key(segment);
        seconds += SecondsSince(start);
    }
    SetPerItem(state, seconds);
}
BENCHMARK(BM_DeleteSegmentTree)->Apply(ItemCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

// A file of that many flat segments, each with a marker, loaded.
void BM_LoadFlatSegments(benchmark::State& state) {
    const std::string path =
        (Scene().folder.Path() / ("flat-" + std::to_string(state.range(0)) + ".hmf")).string();
    {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            throw std::runtime_error("cannot write " + path);
        std::fputs(";; HMF V1.0 TEXT\n", file);
        for (std::int64_t i = 0; i < state.range(0); ++i)
            std::fprintf(file, "(Segment \"s%lld\"\n  (Marker (1 2 3))\n)\n",
                         static_cast<long long>(i));
        std::fclose(file);
    }
    const HC_KEY target = freshSegment("/flat");
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        hoops::ReadMetafileText(target, ";; HMF V1.0 TEXT\n", "empty");
        state.ResumeTiming();
        const auto start = BenchClock::now();
        hoops::ReadMetafile(target, path);
        seconds += SecondsSince(start);
    }
    SetPerItem(state, seconds);
}
BENCHMARK(BM_LoadFlatSegments)->Apply(ItemCounts)->Unit(benchmark::kMillisecond)->UseRealTime();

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
