// The readers behind ReadModel, one per library.
#pragma once

#include <modelio/ModelFiles.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace modelio::detail {

// Meshes through the Open Asset Import Library, from a file or from bytes in memory (the
// extension, without its dot, says the format).
Model ReadMeshFile(const std::string& path, const ReadOptions& options, std::uint64_t size);
Model ReadMeshBytes(const void* data, std::size_t size, const std::string& extension,
                    const std::string& source, const ReadOptions& options);

// STEP, IGES and BREP through OpenCASCADE; `extension` in lower case, without its dot.
Model ReadCadFile(const std::string& path, const std::string& extension, const ReadOptions& options,
                  std::uint64_t size);

// Points made one per position: Add gives a point's index, the same for the same position
// (0 and -0 are one). A table probed in order, of a power of two slots at most half full of
// the points kept (it grows with them, so a soup that repeats each point six times needs a
// table for a sixth of its corners), so that millions of points weld without a node each.
class PointWelder {
public:
    explicit PointWelder(std::size_t expected);
    int Add(const HC_POINT& point);
    std::vector<HC_POINT>& Points() { return m_points; }
    // The hash Add files a point by (the same for 0 and -0).
    static std::uint64_t HashOf(const HC_POINT& p);

private:
    // A slot: 0 when free, else the point's index + 1 in the low half and its hash's high
    // bits in the high half, compared before the point is read.
    std::vector<std::uint64_t> m_slots;
    std::vector<HC_POINT> m_points;
    std::size_t m_mask = 0;

    void Grow();
};

// Welds `count` points, point(i) giving the i-th (which must be finite): returns the points
// kept, and sets welded[i] to the index of point i among them. A large set is split by hash
// among the cores, each welding its share with a table of its own (the kept points then come
// share by share).
template <class PointAt>
std::vector<HC_POINT> WeldAll(std::size_t count, const PointAt& point, std::vector<int>& welded);

// The file's name without its folder and extension, for the model's root.
std::string StemOf(const std::string& path);

// Reports a read's progress through the hook, if any, as a metafile read of `total` bytes
// (the file's size) would: Started when made (throwing hoops::MetafileInterrupted when the
// hook says no), Finished when gone.
class ProgressReport {
public:
    ProgressReport(const ReadOptions& options, const std::string& path, std::uint64_t total);
    ~ProgressReport();
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;
    // The share of the work done, from 0 to 1; false once the hook has asked to stop (Check
    // then throws). From another thread it notes the share and answers whether to go on.
    bool Working(double share);
    bool Stopped() const { return m_stopped.load(); }
    // Throws hoops::MetafileInterrupted once the hook has asked to stop.
    void Check() const;
    // Runs the work (which reports through Working) on a thread of its own while this one asks
    // the hook every few tenths of a second, so that a stop is seen while a library works
    // without reporting to this thread (a parallel mesher reports from its workers, if at all).
    // The hook is asked before and after the work too. The work's exception, if any, leaves
    // Run; a stop asked for leaves it to Check.
    void Run(const std::function<void()>& work);

private:
    const ReadOptions& m_options;
    const std::string& m_path;
    std::uint64_t m_total;
    std::thread::id m_thread;
    std::atomic<bool> m_stopped{false};
    std::atomic<double> m_share{0};
    bool m_finished = false;

    bool Ask(hoops::MetafileProgress::Stage stage, std::uint64_t done);
    void Finish() noexcept;
};

// How WeldAll splits the work; below kParallelWeld points one thread welds them all.
inline constexpr std::size_t kParallelWeld = std::size_t{1} << 18;
unsigned WeldShareBits(std::size_t count);
// Runs task(t) for t in 0..n-1 on threads of their own; the first exception leaves.
void RunShares(unsigned n, const std::function<void(unsigned)>& task);

template <class PointAt>
std::vector<HC_POINT> WeldAll(std::size_t count, const PointAt& point, std::vector<int>& welded) {
    welded.resize(count);
    const unsigned bits = WeldShareBits(count);
    if (bits == 0) {
        PointWelder welder(count);
        for (std::size_t i = 0; i < count; ++i) {
            welded[i] = welder.Add(point(i));
        }
        return std::move(welder.Points());
    }
    const unsigned shares = 1U << bits;
    std::vector<std::uint8_t> shareOf(count);
    RunShares(shares, [&](unsigned t) {
        for (std::size_t i = t; i < count; i += shares) {
            shareOf[i] = static_cast<std::uint8_t>(PointWelder::HashOf(point(i)) >> (64 - bits));
        }
    });
    std::vector<std::vector<HC_POINT>> kept(shares);
    RunShares(shares, [&](unsigned t) {
        PointWelder welder(count / shares);
        for (std::size_t i = 0; i < count; ++i) {
            if (shareOf[i] == t) {
                welded[i] = welder.Add(point(i));
            }
        }
        kept[t] = std::move(welder.Points());
    });
    std::vector<int> first(shares, 0);
    std::vector<HC_POINT> points;
    std::size_t total = 0;
    for (const std::vector<HC_POINT>& share : kept) {
        total += share.size();
    }
    points.reserve(total);
    for (unsigned t = 0; t < shares; ++t) {
        first[t] = static_cast<int>(points.size());
        points.insert(points.end(), kept[t].begin(), kept[t].end());
        std::vector<HC_POINT>().swap(kept[t]);
    }
    for (std::size_t i = 0; i < count; ++i) {
        welded[i] += first[shareOf[i]];
    }
    return points;
}

} // namespace modelio::detail
