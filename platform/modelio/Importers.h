// The readers behind ReadModel, one per library.
#pragma once

#include <modelio/ModelFiles.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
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

// Welds `count` points, point(i) giving the i-th: returns the points kept, and sets welded[i]
// to the index of point i among them. point(i) may throw (on a point that is not finite, say):
// the first exception leaves. A large set is split by hash among the cores, each welding its
// share with a table of its own (the kept points then come share by share).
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
    // Each thread files a run of the points by share (welded[i] holds point i's share for a
    // while), then the points' indices are sorted by share, keeping their order, so that each
    // share's welder reads only its own points, in the order they come.
    const unsigned shares = 1U << bits;
    const std::size_t run = (count + shares - 1) / shares;
    const auto runOf = [&](unsigned c) {
        return std::pair<std::size_t, std::size_t>(std::min(count, c * run),
                                                   std::min(count, (c + 1) * run));
    };
    std::vector<std::size_t> at(std::size_t{shares} * shares, 0); // at[run * shares + share]
    RunShares(shares, [&](unsigned c) {
        const auto [begin, end] = runOf(c);
        for (std::size_t i = begin; i < end; ++i) {
            const auto share = static_cast<int>(PointWelder::HashOf(point(i)) >> (64 - bits));
            welded[i] = share;
            ++at[std::size_t{c} * shares + static_cast<unsigned>(share)];
        }
    });
    std::vector<std::size_t> shareBegin(shares + 1, 0);
    std::size_t offset = 0;
    for (unsigned t = 0; t < shares; ++t) {
        shareBegin[t] = offset;
        for (unsigned c = 0; c < shares; ++c) {
            const std::size_t n = at[std::size_t{c} * shares + t];
            at[std::size_t{c} * shares + t] = offset;
            offset += n;
        }
    }
    shareBegin[shares] = offset;
    std::vector<std::uint32_t> order(count);
    RunShares(shares, [&](unsigned c) {
        const auto [begin, end] = runOf(c);
        std::size_t* next = &at[std::size_t{c} * shares];
        for (std::size_t i = begin; i < end; ++i) {
            order[next[static_cast<std::size_t>(welded[i])]++] = static_cast<std::uint32_t>(i);
        }
    });
    std::vector<std::vector<HC_POINT>> kept(shares);
    RunShares(shares, [&](unsigned t) {
        PointWelder welder(shareBegin[t + 1] - shareBegin[t]);
        for (std::size_t k = shareBegin[t]; k < shareBegin[t + 1]; ++k) {
            welded[order[k]] = welder.Add(point(order[k]));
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
    RunShares(shares, [&](unsigned t) {
        for (std::size_t k = shareBegin[t]; k < shareBegin[t + 1]; ++k) {
            welded[order[k]] += first[t];
        }
    });
    return points;
}

} // namespace modelio::detail
