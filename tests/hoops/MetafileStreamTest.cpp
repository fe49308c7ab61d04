// Metafiles larger than the reader's and writer's buffers: texts and words across buffer
// ends, faults far into a file, the progress hook, and stopping a read or a save through it.
#include "HoopsTestSupport.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <thread>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace hoops::test {
namespace {

namespace fs = std::filesystem;
using Stage = MetafileProgress::Stage;

struct Seen {
    MetafileProgress::Work work;
    Stage stage;
    std::uint64_t done;
    std::optional<std::uint64_t> total;
};

class StreamedMetafile : public HoopsTest {
protected:
    fs::path dir;
    fs::path file;
    HC_KEY scene = -1;

    void SetUp() override {
        HoopsTest::SetUp();
        dir = fs::temp_directory_path() / ("hoops-stream-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "large.hmf";
        scene = buildLargeScene();
    }
    void TearDown() override {
        SetMetafileProgressHook(nullptr);
        fs::remove_all(dir);
        HoopsTest::TearDown();
    }

    // About 12 MB of text: many point lists, and names and option texts longer than a
    // buffer, full of escapes.
    static HC_KEY buildLargeScene() {
        const HC_KEY top = HC_Open_Segment("/large");
        std::string name;
        for (int i = 0; name.size() < 700000; ++i)
            name += i % 7 == 0 ? "\"\\" : "name ";
        HC_Open_Segment(name.c_str());
        HC_Set_Driver_Options(("title = '" + std::string(300000, 't') + "'").c_str());
        std::vector<HC_POINT> points(1000);
        for (int line = 0; line < 400; ++line) {
            for (std::size_t i = 0; i < points.size(); ++i)
                points[i] = {static_cast<float>(i) / 7.0f, static_cast<float>(line) * 1e-3f,
                             -static_cast<float>(i * static_cast<std::size_t>(line))};
            HC_Insert_Polyline(static_cast<int>(points.size()), points.data());
        }
        HC_Close_Segment();
        HC_Close_Segment();
        return top;
    }
};

TEST_F(StreamedMetafile, AFileLargerThanTheBuffersReadsBackToTheSameScene) {
    WriteMetafile(scene, file.string());
    const std::string text = readFile(file);
    ASSERT_GT(text.size(), 10u << 20);
    EXPECT_EQ(text, WriteMetafileText(scene));
    const HC_KEY copy = HC_Create_Segment("/copy");
    ReadMetafile(copy, file.string());
    EXPECT_EQ(WriteMetafileText(copy), text);
}

TEST_F(StreamedMetafile, AFaultFarIntoAFileIsReportedAtItsLineAndColumn) {
    WriteMetafile(scene, file.string());
    const std::string text = readFile(file);
    const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    { std::ofstream(file, std::ios::app) << "  (Marker (1 2 x))\n"; }
    const HC_KEY copy = HC_Create_Segment("/copy");
    try {
        ReadMetafile(copy, file.string());
        FAIL() << "accepted";
    } catch (const MetafileError& e) {
        EXPECT_EQ(e.line(), lines + 1) << e.what();
        EXPECT_EQ(e.column(), 16) << e.what();
    }
    EXPECT_TRUE(ShowContents(copy).empty());
}

TEST_F(StreamedMetafile, ReadsAndSavesReportTheirProgressFromStartToFinish) {
    std::vector<Seen> seen;
    SetMetafileProgressHook([&](const MetafileProgress& p) {
        seen.push_back(Seen{p.work, p.stage, p.done, p.total});
        return true;
    });
    WriteMetafile(scene, file.string());
    const std::uint64_t size = fs::file_size(file);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front().stage, Stage::Started);
    EXPECT_EQ(seen.back().stage, Stage::Finished);
    EXPECT_EQ(seen.back().done, size);
    for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
        EXPECT_EQ(seen[i].work, MetafileProgress::Work::Saving);
        EXPECT_EQ(seen[i].stage, Stage::Working);
        EXPECT_GT(seen[i].done, seen[i - 1].done);
    }

    seen.clear();
    ReadMetafile(HC_Create_Segment("/copy"), file.string());
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front().stage, Stage::Started);
    EXPECT_EQ(seen.front().work, MetafileProgress::Work::Reading);
    EXPECT_EQ(seen.front().total, size);
    EXPECT_EQ(seen.back().stage, Stage::Finished);
    EXPECT_EQ(seen.back().done, size);
}

// A hook that stops the work, by its answer or by throwing, leaves the scene and the file.
TEST_F(StreamedMetafile, StoppingAReadOrASaveChangesNothing) {
    struct Stop {};
    const std::function<bool(const MetafileProgress&)> stops[] = {
        [](const MetafileProgress& p) { return p.stage != Stage::Working; },
        [](const MetafileProgress& p) { return p.stage != Stage::Started; },
        [](const MetafileProgress& p) {
            if (p.stage == Stage::Working)
                throw Stop{};
            return true;
        },
    };
    WriteMetafile(scene, file.string());
    const std::string saved = readFile(file);
    const HC_KEY copy = HC_Create_Segment("/copy");
    HC_Open_Segment_By_Key(copy);
    HC_Insert_Marker(1, 2, 3);
    HC_Close_Segment();
    const std::string before = WriteMetafileText(copy);
    HC_Open_Segment_By_Key(scene);
    HC_Insert_Marker(4, 5, 6); // a save would now give other bytes
    HC_Close_Segment();

    for (const auto& stop : stops) {
        bool finished = false;
        SetMetafileProgressHook([&](const MetafileProgress& p) {
            finished = finished || p.stage == Stage::Finished;
            return stop(p);
        });
        try {
            ReadMetafile(copy, file.string());
            ADD_FAILURE() << "the read went through";
        } catch (const MetafileInterrupted& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr("reading the metafile \"" + file.string() +
                                                       "\" was interrupted"));
        } catch (const Stop&) {
        }
        EXPECT_EQ(WriteMetafileText(copy), before);
        EXPECT_TRUE(finished);

        finished = false;
        try {
            WriteMetafile(scene, file.string());
            ADD_FAILURE() << "the save went through";
        } catch (const MetafileInterrupted& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr("saving the metafile"));
        } catch (const Stop&) {
        }
        EXPECT_TRUE(finished);
        EXPECT_EQ(readFile(file), saved);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    }
}

// A load stopped while the scene is built from what is read, or after its last byte, also
// leaves the segment as it was (and nothing of the load beside it).
TEST_F(StreamedMetafile, StoppingALoadWhileItsContentIsPutInPlaceChangesNothing) {
    std::string text = ";; HMF V1.0 TEXT\n(Segment \"many\"\n";
    for (int i = 0; i < 40000; ++i) {
        text.append("(Marker (").append(std::to_string(i)).append(" 0 0))\n");
    }
    text.append(")\n");
    {
        std::ofstream out(file, std::ios::binary);
        out << text;
    }
    const HC_KEY owner = HC_Create_Segment("/owner");
    HC_Open_Segment_By_Key(owner);
    const HC_KEY target = HC_Create_Segment("target");
    HC_Open_Segment_By_Key(target);
    HC_Insert_Marker(1, 2, 3);
    HC_Close_Segment();
    HC_Close_Segment();
    const std::string before = WriteMetafileText(target);
    const std::vector<Entity> around = ShowContents(owner);

    // The file is below one progress step: Working reports come every so many items put in
    // place and after the last byte. Stop at the first, second and third.
    for (int stopAt = 1; stopAt <= 3; ++stopAt) {
        SCOPED_TRACE("stopped at working report " + std::to_string(stopAt));
        int working = 0;
        SetMetafileProgressHook([&](const MetafileProgress& p) {
            return p.stage != Stage::Working || ++working < stopAt;
        });
        EXPECT_THROW(ReadMetafile(target, file.string()), MetafileInterrupted);
        EXPECT_EQ(working, stopAt);
        EXPECT_EQ(WriteMetafileText(target), before);
        const std::vector<Entity> now = ShowContents(owner);
        ASSERT_EQ(now.size(), around.size());
        EXPECT_EQ(now.front().key, around.front().key);
    }
    SetMetafileProgressHook(nullptr);
    ReadMetafile(target, file.string());
    EXPECT_EQ(ShowContents(target).size(), 1u);
    EXPECT_EQ(ShowContents(ShowContents(target).front().key).size(), 40000u);
    EXPECT_EQ(ShowContents(owner).size(), around.size());
}

#if !defined(_WIN32)
// Reads a header and then NULs without end from a pipe; exits 0 when refused at the first NUL,
// and is killed by the alarm when the reader goes on reading.
[[noreturn]] void readEndlessNuls(HC_KEY segment) {
    alarm(5);
    int ends[2];
    if (pipe(ends) != 0)
        std::exit(4);
    std::thread([fd = ends[1]] {
        const std::string header = ";; HMF V1.0 TEXT\n";
        if (write(fd, header.data(), header.size()) < 0)
            return;
        const std::vector<char> zeros(65536, '\0');
        while (write(fd, zeros.data(), zeros.size()) > 0) {
        }
    }).detach();
    try {
        ReadMetafile(segment, "/dev/fd/" + std::to_string(ends[0]));
    } catch (const MetafileError& e) {
        std::exit(e.line() == 2 && e.column() == 1 ? 0 : 2);
    } catch (...) {
        std::exit(3);
    }
    std::exit(1);
}

TEST_F(StreamedMetafile, NulsAfterTheHeaderAreRefusedAtTheFirstOne) {
    EXPECT_EXIT(readEndlessNuls(scene), ::testing::ExitedWithCode(0), "");
}
#endif

} // namespace
} // namespace hoops::test
