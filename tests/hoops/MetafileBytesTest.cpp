// The bytes a save writes are pinned: a scene built the same way every time is saved and
// compared with the bytes the writer gave before it was made to stream (a committed file for
// a small scene; the size and a hash for a large one, whose points are split over workers).
#include "HoopsTestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace hoops::test {
namespace {

namespace fs = std::filesystem;

// Floats from raw bit patterns (every exponent and digit count), the same on every platform.
class FloatSource {
public:
    float next() {
        for (;;) {
            m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
            const auto bits = static_cast<std::uint32_t>(m_state >> 32);
            float value = 0;
            std::memcpy(&value, &bits, sizeof value);
            if (std::isfinite(value))
                return value;
        }
    }
    // Values as scenes hold them: a few digits, some exact.
    float nextPlain() {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<float>(static_cast<int>(m_state >> 44) % 20000) / 16.0f - 500.0f;
    }

private:
    std::uint64_t m_state = 42;
};

std::vector<HC_POINT> points(FloatSource& source, std::size_t count, bool raw) {
    std::vector<HC_POINT> out(count);
    for (HC_POINT& p : out) {
        p.x = raw ? source.next() : source.nextPlain();
        p.y = raw ? source.next() : source.nextPlain();
        p.z = raw ? source.next() : source.nextPlain();
    }
    return out;
}

// Every kind of item and attribute, at several depths; `scale` sets the number of points.
HC_KEY buildScene(std::size_t scale) {
    FloatSource source;
    const HC_KEY top = HC_Open_Segment("/pinned");
    HC_Set_Rendering_Options("anti-alias = (lines = on, text = off), no lighting interpolation");
    HC_Set_Driver_Options("title = 'a \\ \"b\"', border");
    HC_Set_Line_Weight(0.1);
    for (int s = 0; s < 3; ++s) {
        HC_Open_Segment(("part " + std::to_string(s)).c_str());
        HC_Set_Heuristics("backplane culling, quick moves = spriting");
        HC_Set_Line_Weight(1.0 / (s + 3));
        for (int i = 0; i < 4; ++i) {
            const std::vector<HC_POINT> line =
                points(source, 2 + scale * static_cast<std::size_t>(i), i % 2 == 0);
            HC_Insert_Polyline(static_cast<int>(line.size()), line.data());
            const HC_POINT m = points(source, 1, true).front();
            HC_Insert_Marker(m.x, m.y, m.z);
        }
        const std::vector<HC_POINT> shell = points(source, 4 + scale, s == 1);
        std::vector<int> faces;
        for (int f = 0; f + 3 < static_cast<int>(shell.size()); f += 2)
            faces.insert(faces.end(), {f % 5 == 0 ? 4 : 3, f, f + 1, f + 2, f + 3});
        for (std::size_t f = 0; f < faces.size();) {
            const int n = faces[f];
            if (n == 3)
                faces.erase(faces.begin() + static_cast<std::ptrdiff_t>(f + 4));
            f += static_cast<std::size_t>(n) + 1;
        }
        HC_Insert_Shell(static_cast<int>(shell.size()), shell.data(),
                        static_cast<int>(faces.size()), faces.data());
        HC_Open_Segment("inner \"quoted\" \\");
        HC_Create_Segment("empty");
        HC_Close_Segment();
        HC_Close_Segment();
    }
    HC_Close_Segment();
    return top;
}

std::uint64_t fnv1a(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

constexpr std::size_t kLargeSize = 14024488;
constexpr std::uint64_t kLargeHash = 7831134560921432424ULL;

class PinnedBytes : public HoopsTest {
protected:
    fs::path file;

    void SetUp() override {
        HoopsTest::SetUp();
        file = fs::temp_directory_path() / ("hoops-pinned-" + std::to_string(::getpid()) + ".hmf");
    }
    void TearDown() override {
        fs::remove(file);
        HoopsTest::TearDown();
    }

    std::string saved(std::size_t scale) {
        const HC_KEY scene = buildScene(scale);
        EXPECT_TRUE(reports.empty()) << lastMessage();
        WriteMetafile(scene, file.string());
        return readFile(file);
    }
};

TEST_F(PinnedBytes, ASmallSceneIsSavedAsTheReferenceFile) {
    const std::string reference = readFile(fs::path(LUMO_TEST_DATA) / "pinned-scene.hmf");
    ASSERT_FALSE(reference.empty());
    const std::string bytes = saved(3);
    EXPECT_EQ(bytes, reference);
}

TEST_F(PinnedBytes, ALargeSceneIsSavedAsBefore) {
    const std::string bytes = saved(20000);
    EXPECT_EQ(bytes.size(), kLargeSize);
    EXPECT_EQ(fnv1a(bytes), kLargeHash);
}

} // namespace
} // namespace hoops::test
