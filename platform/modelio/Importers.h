// The readers behind ReadModel, one per library.
#pragma once

#include <modelio/ModelFiles.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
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

// Asks the system to back the bytes with large pages where it can (Linux's transparent huge
// pages): the arrays an import fills once cost more in faults of small pages than in filling.
void AdvisePages(void* data, std::size_t bytes);

// Memory an import may use for its work arrays instead of new memory: an array of the
// library's that nothing reads any more (and that is freed only once the work is done). Its
// pages are in place already, where new ones would each fault in.
class Spare {
public:
    Spare() = default;
    Spare(void* data, std::size_t bytes) : m_at(static_cast<unsigned char*>(data)), m_left(bytes) {}
    // Room for `count` values of T from what is left, or null.
    template <class T> T* Take(std::size_t count) {
        if (m_at == nullptr) {
            return nullptr;
        }
        const std::size_t skip =
            (alignof(T) - reinterpret_cast<std::uintptr_t>(m_at) % alignof(T)) % alignof(T);
        if (skip > m_left || count > (m_left - skip) / sizeof(T)) {
            return nullptr;
        }
        // The values begin their lives there (trivial ones: nothing is written).
        void* const place = m_at + skip;
        std::uninitialized_default_construct_n(static_cast<T*>(place), count);
        T* const taken = std::launder(static_cast<T*>(place));
        m_at += skip + count * sizeof(T);
        m_left -= skip + count * sizeof(T);
        return taken;
    }

private:
    unsigned char* m_at = nullptr;
    std::size_t m_left = 0;
};

// An array of trivial values, left unset (a vector would set each first), for the work arrays
// of an import: taken from the spare memory where it has room, else new. Filled by several
// threads at once, its small pages cost less than large ones that each fault clears whole.
template <class T> class Scratch {
public:
    Scratch() = default;
    explicit Scratch(std::size_t size, Spare& spare) : m_size(size) {
        m_data = spare.Take<T>(size);
        if (m_data == nullptr) {
            m_owned.reset(new T[size]);
            m_data = m_owned.get();
        }
    }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    T* data() { return m_data; }
    std::size_t size() const { return m_size; }

private:
    std::unique_ptr<T[]> m_owned;
    T* m_data = nullptr;
    std::size_t m_size = 0;
};

// Points made one per position: Add gives a point's index, the same for the same position
// (0 and -0 are one). A table probed in order, of a power of two slots at most three quarters
// full; it starts with room for a quarter of the points expected (a soup repeats each point
// about six times) and grows with the points kept, so that millions of points weld without a
// node each. A point is filed by its key, the high half of its hash; a slot holds the key, so
// that most points that differ are told apart without reading them and the table grows
// without hashing a point again. Add is here, inline, for the loops that call it millions of
// times.
class PointWelder {
public:
    explicit PointWelder(std::size_t expected);
    int Add(const HC_POINT& point) { return Add(point, KeyOf(point)); }
    // `key` must be KeyOf(point).
    int Add(const HC_POINT& point, std::uint32_t key) {
        const HC_POINT p{point.x + 0.0f, point.y + 0.0f, point.z + 0.0f}; // -0 becomes 0
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t slot = SlotOf(key);; slot = (slot + 1) & mask) {
            const std::uint64_t held = m_slots[slot];
            if (held == 0) {
                return Insert(p, key, slot);
            }
            if (held >> 32 == key) {
                const std::size_t index = static_cast<std::uint32_t>(held) - 1;
                const HC_POINT& q = m_points[index];
                if (q.x == p.x && q.y == p.y && q.z == p.z) {
                    return static_cast<int>(index);
                }
            }
        }
    }
    // Brings the slot the key starts at into the cache.
    void Prefetch(std::uint32_t key) const { __builtin_prefetch(&m_slots[SlotOf(key)]); }
    std::vector<HC_POINT>& Points() { return m_points; }
    // The hash a point is filed by (the same for 0 and -0), and its high half, the key.
    static std::uint64_t HashOf(const HC_POINT& point) {
        const float xyz[3] = {point.x + 0.0f, point.y + 0.0f, point.z + 0.0f}; // -0 as 0
        std::uint32_t bits[3];
        std::memcpy(bits, xyz, sizeof bits);
        std::uint64_t h = bits[0];
        h = (h * 0x9E3779B97F4A7C15ULL) ^ bits[1];
        h = (h * 0x9E3779B97F4A7C15ULL) ^ bits[2];
        h *= 0x9E3779B97F4A7C15ULL;
        return h ^ (h >> 29);
    }
    static std::uint32_t KeyOf(const HC_POINT& p) {
        return static_cast<std::uint32_t>(HashOf(p) >> 32);
    }

private:
    // A slot: 0 when free, else the point's index + 1 in the low half and its key in the high
    // half, compared before the point is read.
    std::vector<std::uint64_t> m_slots;
    std::vector<HC_POINT> m_points;
    unsigned m_shift = 0; // 32 - log2 of the slots

    // The slot a key starts at: the top bits of the key mixed, since the keys of one share of
    // WeldAll all begin with the same bits.
    std::size_t SlotOf(std::uint32_t key) const {
        return static_cast<std::uint32_t>(key * 0x9E3779B1U) >> m_shift;
    }
    // Keeps a new point in the free slot found for it (growing the table first if it would be
    // too full) and gives its index.
    int Insert(const HC_POINT& p, std::uint32_t key, std::size_t slot);
    void Grow();
};

// Points welded, and where each point given went: welded[i] is the index of the i-th among
// the points kept. Where the points were welded in shares, a point's index is its index in its
// share's points plus where they begin, added as it is read (rather than in a pass of its own).
// A share's number, a byte; not a character type, so that storing one does not make the
// compiler read everything again as if anything might have changed.
enum class Share : std::uint8_t {};

struct Welded {
    std::vector<HC_POINT> points;
    Scratch<int> index;      // each given point's index among the points (of its share)
    Scratch<Share> share;    // each given point's share; none for a set welded whole
    std::vector<int> offset; // where each share's points begin
    int operator[](std::size_t i) const {
        return share.size() == 0 ? index[i] : index[i] + offset[static_cast<std::size_t>(share[i])];
    }
};

// Welds `count` points, checked(i) and point(i) giving the i-th. checked(i) is called first for
// each point and may throw (on a point that is not finite, say): the first exception leaves;
// point(i) gives the same point without checking it again. `sources` is the array both read
// the point from, 12 bytes a point (fetched into the cache ahead of point(i), never read
// here). The work arrays (9 bytes a point for a large set) come from `spare` where it has
// room; the result's arrays may be in it. A large set is split by hash among the cores, each
// welding its share with a table of its own (the kept points then come share by share).
template <class CheckedAt, class PointAt>
Welded WeldAll(std::size_t count, const CheckedAt& checked, const PointAt& point,
               const void* sources, Spare spare = {});

// CheckModel for a model whose meshes were checked as they were made (finite points, faces of
// 3 corners or more, each naming one of the points): the tree and its lines only.
void CheckMadeModel(const Model& model, const std::string& source, int maxDepth);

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
// The runs a pass over `count` items of a mesh is cut in: 1 below kParallelWeld, else a few
// per thread, so that the threads that run take the runs of one that starts late.
unsigned ParallelRuns(std::size_t count);
// Runs task(t) for t in 0..n-1, in that order, on up to as many threads as a weld has shares
// (this one among them, alone when n is 1), each thread taking the next task when done with
// one. The exception of the lowest t that throws leaves (once a task has thrown no task is
// begun, and every lower one had begun).
void RunTasks(unsigned n, const std::function<void(unsigned)>& task);

// The counts of a parallel weld: the corners split in runs, each run's corners counted by
// share, and from the counts where each share's corners begin once they are sorted by share.
// at[run * shares + share] is a count, then where that run's corners of that share go.
struct WeldShares {
    WeldShares(std::size_t corners, unsigned shareBits);
    unsigned bits;
    unsigned shares;
    std::size_t count;
    unsigned runs;
    std::vector<std::size_t> at;
    std::vector<std::size_t> begin; // shares + 1
    std::pair<std::size_t, std::size_t> Run(unsigned c) const;
    // Turns the counts into places (after every run is counted).
    void Place();
};

// How far ahead a share's welder fetches a corner, in corners of its share.
inline constexpr std::size_t kWeldAhead = 16;

template <class CheckedAt, class PointAt>
Welded WeldAll(std::size_t count, const CheckedAt& checked, const PointAt& point,
               const void* sources, Spare spare) {
    Welded welded;
    welded.index = Scratch<int>(count, spare);
    const unsigned bits = WeldShareBits(count);
    if (bits == 0) {
        PointWelder welder(count);
        for (std::size_t i = 0; i < count; ++i) {
            welded.index[i] = welder.Add(checked(i));
        }
        welded.points = std::move(welder.Points());
        return welded;
    }
    // One pass places, checks and hashes every corner: index[i] holds corner i's key for a
    // while, share[i] its share, and each run counts its corners by share (in counters of its
    // own: shared ones would bounce between the cores).
    static_assert(sizeof(int) == sizeof(std::uint32_t));
    std::uint32_t* const keys = reinterpret_cast<std::uint32_t*>(welded.index.data());
    const auto* const source = static_cast<const unsigned char*>(sources);
    WeldShares split(count, bits);
    const unsigned shares = split.shares;
    Scratch<std::uint32_t> order(count, spare);
    welded.share = Scratch<Share>(count, spare);
    Share* const shareOf = welded.share.data();
    RunTasks(split.runs, [&, keys, shareOf, bits, shares](unsigned c) {
        const auto [begin, end] = split.Run(c);
        std::vector<std::size_t> n(shares, 0);
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint32_t key = PointWelder::KeyOf(checked(i));
            const std::uint32_t share = key >> (32 - bits);
            keys[i] = key;
            shareOf[i] = static_cast<Share>(share);
            ++n[share];
        }
        std::copy(n.begin(), n.end(), split.at.begin() + std::ptrdiff_t{c} * shares);
    });
    split.Place();
    // The corners' indices sorted by share, keeping their order (a stable counting sort), so
    // that each share's welder reads only its own corners, in the order they come.
    RunTasks(split.runs, [&, shareOf, shares](unsigned c) {
        const auto [begin, end] = split.Run(c);
        std::vector<std::size_t> next(split.at.begin() + std::ptrdiff_t{c} * shares,
                                      split.at.begin() + std::ptrdiff_t{c + 1} * shares);
        std::uint32_t* const sorted = order.data();
        for (std::size_t i = begin; i < end; ++i) {
            sorted[next[static_cast<std::size_t>(shareOf[i])]++] = static_cast<std::uint32_t>(i);
        }
    });
    // Each share welded with a table of its own. Its corners are one in `shares` of the whole
    // array, and a new point's slot is anywhere in the table, so each is fetched ahead (the
    // corner and its key, then its slot): waiting for each in turn cost more than the welding.
    std::vector<std::vector<HC_POINT>> kept(shares);
    RunTasks(shares, [&, keys, source](unsigned t) {
        const std::uint32_t* const sorted = order.data();
        int* const index = welded.index.data();
        const std::size_t first = split.begin[t];
        const std::size_t last = split.begin[t + 1];
        PointWelder welder(last - first);
        for (std::size_t k = first; k < last; ++k) {
            if (k + 2 * kWeldAhead < last) {
                const std::uint32_t ahead = sorted[k + 2 * kWeldAhead];
                __builtin_prefetch(source + std::size_t{12} * ahead);
                __builtin_prefetch(&keys[ahead], 1);
            }
            if (k + kWeldAhead < last) {
                welder.Prefetch(keys[sorted[k + kWeldAhead]]);
            }
            const std::uint32_t i = sorted[k];
            index[i] = welder.Add(point(i), keys[i]);
        }
        kept[t] = std::move(welder.Points());
    });
    order = Scratch<std::uint32_t>();
    // The shares' points one after the other.
    welded.offset.assign(shares, 0);
    std::size_t total = 0;
    for (unsigned t = 0; t < shares; ++t) {
        welded.offset[t] = static_cast<int>(total);
        total += kept[t].size();
    }
    welded.points.reserve(total);
    AdvisePages(welded.points.data(), total * sizeof(HC_POINT));
    welded.points.resize(total);
    RunTasks(shares, [&](unsigned t) {
        std::copy(kept[t].begin(), kept[t].end(),
                  welded.points.begin() + static_cast<std::ptrdiff_t>(welded.offset[t]));
        std::vector<HC_POINT>().swap(kept[t]);
    });
    return welded;
}

} // namespace modelio::detail
