// SaveHMF: the name test, the names that reach the view, and the refusal of names that have no
// Latin-1 form.
#include "CommandFixture.h"

#include <orbviz/PlainViews.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "TestPlatform.h"

namespace {

using namespace commands_test;
namespace fs = std::filesystem;

// Compared as whole texts, so the line feed at the end counts. The message for characters below
// ends without one.
const char* const kNameMessage = "Error: \"Hoops.saveHMF\" - not a valid \".hmf\" file name\n";
const char* const kCharacterMessage =
    "Error: \"Hoops.saveHMF\" - file name has characters that cannot be saved";

class SaveHmfTest : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        // The process id keeps test programs that run side by side apart, and the counter does the
        // same for the tests of one program. The file counts below hold only if no other test
        // writes into the same directory.
        directory = fs::temp_directory_path() /
                    ("lumo-savehmf-" + std::to_string(testplatform::ProcessId()) + "-" +
                     std::to_string(++runs));
        fs::create_directories(directory);
        HC_Open_Segment_By_Key(Picture());
        HC_Insert_Marker(1, 2, 3);
        HC_Close_Segment();
    }
    void TearDown() override {
        // The overload with an error code does not throw, so a directory that cannot be removed
        // does not fail the test or skip the base class's TearDown.
        std::error_code ignored;
        fs::remove_all(directory, ignored);
        CommandFixture::TearDown();
    }

    // The wide name of a file in the test's directory.
    std::wstring In(const std::wstring& name) const {
        // Each char becomes one wchar_t, which gives the right name only while the temporary path
        // is ASCII.
        const std::string folder = directory.string(); // ASCII
        return std::wstring(folder.begin(), folder.end()) + L"/" + name;
    }
    // Counts the direct entries whatever their names, so a file written under a mangled name shows
    // up too.
    std::size_t FilesWritten() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
    }

    // Static because GoogleTest builds a new fixture object for each test; a plain member would
    // start at 0 every time.
    static inline int runs = 0;
    fs::path directory;
};

TEST_F(SaveHmfTest, WritesTheSceneUnderTheNameAsGiven) {
    StartTrace();
    EXPECT_TRUE(RunBool("SaveHMF", Text(In(L"scene.hmf"))));
    EXPECT_EQ(trace, Lines{}); // the view writes the file, no HC_ call is made
    std::ifstream file(directory / "scene.hmf");
    std::string first;
    std::getline(file, first);
    EXPECT_EQ(first, ";; HMF V1.0 TEXT");
    EXPECT_EQ(FilesWritten(), 1U);
}

TEST_F(SaveHmfTest, AcceptsAnyCaseAndPositionOfTheExtension) {
    for (const wchar_t* name :
         {L"Scene.Hmf", L"SCENE.HMF", L"archive.hmf.bak", L"a.hmf.hmf", L".hmf"}) {
        EXPECT_TRUE(RunBool("SaveHMF", Text(In(name)))) << fs::path(name);
        EXPECT_TRUE(fs::exists(directory / name)) << fs::path(name);
    }
}

TEST_F(SaveHmfTest, RefusesANameWithoutTheExtensionEvenWithoutAHoopsView) {
    // The directory name holds "savehmf" without a dot, so it cannot supply the extension. The
    // empty name is passed without the directory.
    for (const std::wstring& name :
         {In(L"scene.hm"), In(L"scenehmf"), In(L"scene.h mf"), std::wstring()}) {
        EXPECT_EQ(MessageOf<std::runtime_error>([&] { Run("SaveHMF", Text(name)); }), kNameMessage)
            << fs::path(name);
    }
    // With a view of another class the name message still comes, so the name is tested before the
    // view.
    SetView(std::make_shared<OrbVizCore::SketchView>());
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { Run("SaveHMF", Text(In(L"scene.txt"))); }),
              kNameMessage);
    EXPECT_EQ(FilesWritten(), 0U);
}

TEST_F(SaveHmfTest, LatinOneNamesReachTheViewByteForByte) {
    // The view takes Latin-1 and opens the file under its UTF-8 name.
    EXPECT_TRUE(RunBool("SaveHMF", Text(In(L"sc\u00e8ne \u00ff.hmf"))));
    EXPECT_TRUE(fs::exists(directory / fs::u8path(u8"sc\u00e8ne \u00ff.hmf")));
    EXPECT_EQ(FilesWritten(), 1U);
}

// A character above U+00FF would lose its high bits and name another file (U+0100 would even
// become a NUL); U+0000 would end the name early.
TEST_F(SaveHmfTest, RefusesCharactersWithoutALatinOneFormBeforeTheViewLookup) {
    // Cut to its low byte, U+0165 would become 65, the letter "e", and the file would be "e.hmf".
    // The count 7 covers a, NUL, b and ".hmf"; without it the string would end at the NUL.
    const std::wstring names[] = {In(L"sc\u0100ne.hmf"), In(L"\u4e2d\u6587.hmf"), In(L"\u0165.hmf"),
                                  In(std::wstring(L"a\0b.hmf", 7))};
    for (const std::wstring& name : names) {
        TypedCommand command(*module, "SaveHMF");
        command.SetWString("filename", name);
        EXPECT_EQ(MessageOf<std::runtime_error>([&] { command.Run(); }), kCharacterMessage);
        EXPECT_FALSE(command.GetBool());
    }
    SetView(nullptr);
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { Run("SaveHMF", Text(names[0])); }),
              kCharacterMessage);
    EXPECT_EQ(FilesWritten(), 0U);
}

TEST_F(SaveHmfTest, FailureOfTheViewPassesOutAndTheFlagStaysFalse) {
    // One command object serves both runs. The first sets the flag to true, so the false after the
    // second shows a reset and not just the starting value.
    TypedCommand command(*module, "SaveHMF");
    command.SetWString("filename", In(L"scene.hmf"));
    command.Run();
    ASSERT_TRUE(command.GetBool());
    // The name passes both name tests, but its folder does not exist, so the failure comes from
    // writing the file.
    command.SetWString("filename", In(L"no such folder/scene.hmf"));
    EXPECT_THROW(command.Run(), std::runtime_error);
    EXPECT_FALSE(command.GetBool());
    EXPECT_EQ(command.GetWString("filename"), In(L"no such folder/scene.hmf"));
}

} // namespace
