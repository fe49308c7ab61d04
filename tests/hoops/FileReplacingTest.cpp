// Saving whole files: what the target is stays what it was (a link stays a link, a FIFO a
// FIFO, a file keeps its mode and owner), protection is honoured, and a save killed at any
// moment leaves the whole old or the whole new file and nothing else.
#include "HoopsTestSupport.h"

#include <hoops/HoopsSystem.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace hoops::test {
namespace {

namespace fs = std::filesystem;

void writePlainly(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The UTF-8 form of a path, as the graphics system takes names on every platform.
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string errorOf(const std::function<void()>& save) {
    try {
        save();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

class FileReplacing : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("hoops-files-" + std::string(info->name()) + "-" +
                                           std::to_string(std::random_device{}()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }
};

TEST_F(FileReplacing, CreatesAFileAndReplacesItWholeAlsoUnderAUtf8Name) {
    for (const char* name : {"plain.bin", "gr\xc3\xbc\xc3\x9f"
                                          "e-\xce\xb1.bin"}) {
        SCOPED_TRACE(name);
        const fs::path path = dir / fs::u8path(name);
        WriteFileReplacing(utf8(path), "a first, long content\n", "picture");
        WriteFileReplacing(utf8(path), "second\n", "picture"); // shorter: nothing of it stays
        EXPECT_EQ(readFile(path), "second\n");
    }
    EXPECT_EQ(namesIn(dir).size(), 2u);
}

TEST_F(FileReplacing, FailuresNameTheKindThePathAndTheReason) {
    fs::create_directory(dir / "folder");
    writePlainly(dir / "file", "kept\n");
    struct Case {
        std::string path;
        std::string reason;
    };
    std::vector<Case> cases = {
        {(dir / "missing" / "x.png").string(), "No such file or directory"},
        {(dir / "folder").string(), "Is a directory"},
        {"", "No such file or directory"},
    };
#if !defined(_WIN32)
    cases.push_back({(dir / "file" / "x.png").string(), "Not a directory"});
    fs::create_symlink("loop", dir / "loop");
    cases.push_back({(dir / "loop").string(), "Too many levels of symbolic links"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(errorOf([&] { WriteFileReplacing(c.path, "new\n", "picture"); }),
                  "cannot write the picture \"" + c.path + "\": " + c.reason);
    }
    EXPECT_EQ(readFile(dir / "file"), "kept\n");
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

// A name of megabytes makes a message of a readable length that still says how long it was.
TEST_F(FileReplacing, AVeryLongNameIsCutInTheMessage) {
    const std::string folder = (dir / "missing").string() + "/";
    const std::string name = folder + std::string(1000000, 'a') + "\xc3\xa9";
    const std::string message = errorOf([&] { WriteFileReplacing(name, "new\n", "metafile"); });
    const std::string shown = name.substr(0, 200);
    EXPECT_EQ(message, "cannot write the metafile \"" + shown + "... (" +
                           std::to_string(folder.size() + 1000001) +
                           " characters in all)\": No such file or directory");
}

#if defined(_WIN32)
// A read-only file is refused, although the move would replace it.
TEST_F(FileReplacing, RefusesAReadOnlyFile) {
    const fs::path path = dir / "scene.hmf";
    writePlainly(path, "the old file\n");
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(errorOf([&] { WriteFileReplacing(utf8(path), "new\n", "metafile"); }),
              "cannot write the metafile \"" + utf8(path) + "\": Permission denied");
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(readFile(path), "the old file\n");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"scene.hmf"});
}

// A file another process holds open without sharing its writing or its deletion cannot be
// replaced: the message says so, and the old content stays.
TEST_F(FileReplacing, SaysWhenTheFileIsInUseByAnotherProcess) {
    const fs::path path = dir / "scene.hmf";
    writePlainly(path, "the old file\n");
    for (const DWORD sharing :
         {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE}}) {
        SCOPED_TRACE(sharing);
        const HANDLE holder = ::CreateFileW(path.c_str(), GENERIC_READ, sharing, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE) << ::GetLastError();
        EXPECT_EQ(errorOf([&] { WriteFileReplacing(utf8(path), "new\n", "metafile"); }),
                  "cannot write the metafile \"" + utf8(path) +
                      "\": the file is in use by another process");
        ::CloseHandle(holder);
        EXPECT_EQ(readFile(path), "the old file\n");
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{"scene.hmf"});
    }
}

// A replaced file keeps the attributes the user gave it.
TEST_F(FileReplacing, KeepsTheHiddenAndSystemAttributesOfAnExistingFile) {
    const fs::path path = dir / "scene.hmf";
    writePlainly(path, "the old file\n");
    constexpr DWORD kUserSet = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), kUserSet));

    WriteFileReplacing(utf8(path), "new\n", "metafile");

    EXPECT_EQ(::GetFileAttributesW(path.c_str()) & kUserSet, kUserSet);
    EXPECT_EQ(readFile(path), "new\n");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"scene.hmf"});
}

// The working folder, set for the life of the object.
class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path& folder) : m_previous(fs::current_path()) {
        fs::current_path(folder);
    }
    ~WorkingFolder() { fs::current_path(m_previous); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    fs::path m_previous;
};

// Names the system maps to a device in every folder are refused before anything is written:
// the bytes would go to the device or be lost in NUL, and no file be made.
TEST_F(FileReplacing, RefusesNamesThatWindowsTakesForDevices) {
    const WorkingFolder working(dir);
    const HC_KEY segment = HC_Create_Segment("/device-names");
    const struct {
        const char* name;
        const char* device;
    } cases[] = {
        {"nul.hmf", "NUL"},   {"aux.hmf", "AUX"},   {"con.hmf", "CON"},
        {"COM9.hmf", "COM9"}, {"lpt9.txt", "LPT9"}, {"sub\\prn", "PRN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reason =
            std::string("Windows takes the name for the device ") + c.device + ", not a file";
        EXPECT_EQ(errorOf([&] { WriteFileReplacing(c.name, "new\n", "metafile"); }),
                  "cannot write the metafile \"" + std::string(c.name) + "\": " + reason);
        EXPECT_EQ(errorOf([&] { ReadMetafile(segment, c.name); }),
                  "cannot read the metafile \"" + std::string(c.name) + "\": " + reason);
    }
    EXPECT_TRUE(fs::is_empty(dir));
    Reset();
}

// "\\name" is in the root of the working folder's drive: the new file's folder, where its
// temporary file goes, is known only from the full path. (A drive-relative "D:name" of another
// drive is saved by the host's tests, which can add a drive.)
TEST_F(FileReplacing, SavesANameRelativeToTheRootOfTheWorkingFoldersDrive) {
    const WorkingFolder working(dir);
    const fs::path file = dir.root_path() / (dir.filename().string() + ".hmf");
    if (!std::ofstream(file)) {
        GTEST_SKIP() << "the root of the drive takes no new file";
    }
    fs::remove(file);
    const std::string name = (fs::path("\\") / file.filename()).string();
    EXPECT_EQ(errorOf([&] { WriteFileReplacing(name, "new\n", "metafile"); }), "");
    EXPECT_EQ(readFile(file), "new\n");
    fs::remove(file);
}
#else

struct stat statOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

TEST_F(FileReplacing, FollowsSymbolicLinksAndReplacesTheFileTheyPointTo) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links; // link, its target
        const char* saved;                                      // the name saved to
        const char* replaced;                                   // the file that takes the bytes
    };
    const std::vector<Case> cases = {
        {"relative", {{"link", "real"}}, "link", "real"},
        {"into another folder", {{"link", "other/real"}}, "link", "other/real"},
        {"a chain", {{"first", "second"}, {"second", "other/real"}}, "first", "other/real"},
        // A relative target is read from the folder of the link that holds it.
        {"relative to its own folder",
         {{"link", "other/next"}, {"other/next", "real"}},
         "link",
         "other/real"},
        {"dangling: the file is made", {{"link", "other/new"}}, "link", "other/new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir / "other");
        writePlainly(dir / "real", "old\n");
        writePlainly(dir / "other" / "real", "old\n");
        for (const auto& [link, target] : c.links)
            fs::create_symlink(target, dir / link);
        const auto before = namesIn(dir);
        const auto beforeOther = namesIn(dir / "other");

        WriteFileReplacing((dir / c.saved).string(), "new\n", "metafile");

        EXPECT_EQ(readFile(dir / c.replaced), "new\n");
        for (const auto& [link, target] : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
            EXPECT_EQ(fs::read_symlink(dir / link), target);
        }
        for (const char* real : {"real", "other/real"}) {
            if (std::string(real) != c.replaced) {
                EXPECT_EQ(readFile(dir / real), "old\n") << real;
            }
        }
        // Nothing else made, in either folder.
        auto expectedOther = beforeOther;
        if (std::string(c.replaced) == "other/new")
            expectedOther.insert(expectedOther.begin(), "new");
        EXPECT_EQ(namesIn(dir), before);
        EXPECT_EQ(namesIn(dir / "other"), expectedOther);
    }
}

// Python's open works in a working folder deeper than the longest path the system takes
// (4096 bytes); so do saves: a new file, a replaced one and one behind a relative link.
TEST_F(FileReplacing, SavesInAWorkingFolderDeeperThanTheLongestPath) {
    const fs::path start = fs::current_path();
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    const std::string name(250, 'd');
    for (int depth = 0; depth < 20; ++depth) {
        ASSERT_EQ(::mkdir(name.c_str(), 0700), 0);
        ASSERT_EQ(::chdir(name.c_str()), 0);
    }
    ASSERT_EQ(::symlink("real", "link"), 0);
    std::string errors;
    for (const char* target : {"new", "new", "link"})
        errors +=
            errorOf([&] { WriteFileReplacing(target, std::string("in ") + target, "picture"); });
    std::ifstream made("new");
    std::ifstream real("real");
    const std::string madeText((std::istreambuf_iterator<char>(made)), {});
    const std::string realText((std::istreambuf_iterator<char>(real)), {});
    ASSERT_EQ(::chdir(start.c_str()), 0);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(madeText, "in new");
    EXPECT_EQ(realText, "in link");
}

TEST_F(FileReplacing, KeepsTheModeOfAnExistingFileAndGivesANewOneTheUmasks) {
    for (const mode_t mode : {0600u, 0640u, 0604u, 0755u, 0660u}) {
        SCOPED_TRACE(mode);
        const fs::path path = dir / "kept";
        writePlainly(path, "old\n");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        WriteFileReplacing(path.string(), "new\n", "metafile");
        EXPECT_EQ(statOf(path).st_mode & 07777, mode);
        EXPECT_EQ(readFile(path), "new\n");
        fs::remove(path);
    }
    for (const mode_t mask : {022u, 077u, 002u}) {
        SCOPED_TRACE(mask);
        const fs::path path = dir / ("new-" + std::to_string(mask));
        const mode_t previous = ::umask(mask);
        WriteFileReplacing(path.string(), "new\n", "metafile");
        ::umask(previous);
        EXPECT_EQ(statOf(path).st_mode & 07777, 0666 & ~mask);
    }
}

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

TEST_F(FileReplacing, KeepsTheOwnerAndGroupOfAnExistingFile) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a new file another owner, and so keep it";
    const fs::path path = dir / "owned";
    writePlainly(path, "old\n");
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNoGroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    WriteFileReplacing(path.string(), "new\n", "metafile");
    const struct stat info = statOf(path);
    EXPECT_EQ(info.st_uid, kNobody);
    EXPECT_EQ(info.st_gid, kNoGroup);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(readFile(path), "new\n");
}

struct Unprivileged {
    bool givesTheFiles = true; // as root: what the child works on becomes nobody's
    gid_t extraGroup = 0;      // as root: a group of the child besides nogroup
};

// Runs check in a child process as a user without privileges (nobody when the test runs as
// root, which may write any file; the test's own user otherwise); its exit status is the
// number of failed expectations, its output what failed.
void runUnprivileged(const fs::path& owned, const std::function<int()>& check,
                     Unprivileged how = {}) {
    const bool root = ::geteuid() == 0;
    if (root && how.givesTheFiles) {
        for (const auto& entry : fs::recursive_directory_iterator(owned))
            ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNoGroup), 0);
        ASSERT_EQ(::chown(owned.c_str(), kNobody, kNoGroup), 0);
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const gid_t groups[] = {how.extraGroup};
        if (root && (::setgroups(how.extraGroup ? 1 : 0, groups) != 0 || ::setgid(kNoGroup) != 0 ||
                     ::setuid(kNobody) != 0))
            ::_exit(100);
        ::_exit(check());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 100) << "could not become nobody";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed expectations in the unprivileged process";
}

int expectEqual(const std::string& what, const std::string& seen, const std::string& wanted) {
    if (seen == wanted)
        return 0;
    std::fprintf(stderr, "%s: \"%s\", wanted \"%s\"\n", what.c_str(), seen.c_str(), wanted.c_str());
    return 1;
}

// For a child process: saves "new\n" to path; 1 (and what failed on stderr) for an error.
int expectSaved(const fs::path& path) {
    return expectEqual(
        "error", errorOf([&] { WriteFileReplacing(path.string(), "new\n", "metafile"); }), "");
}

// A user who is not root may give a file any of their own groups but no other owner: a
// replaced file keeps its group when that is one of them. As root the file belongs to root
// and is writable by the group, which the unprivileged child is in: the new file is the
// child's, in the old file's group.
TEST_F(FileReplacing, KeepsTheGroupOfAnExistingFileWhereItIsOneOfTheProcesssGroups) {
    const bool root = ::geteuid() == 0;
    gid_t group = 4242; // as root: given to the unprivileged child besides its own
    if (!root) {
        std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
        groups.resize(static_cast<std::size_t>(
            std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
        const auto other =
            std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != ::getegid(); });
        if (other == groups.end())
            GTEST_SKIP() << "the test's user has no group besides its own";
        group = *other;
    }
    const fs::path folder = dir / "work";
    const fs::path path = folder / "scene.hmf";
    fs::create_directory(folder);
    writePlainly(path, "the old file\n");
    ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), group), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    if (root) {
        ASSERT_EQ(::chown(folder.c_str(), kNobody, kNoGroup), 0);
    }
    const ino_t inode = statOf(path).st_ino;
    runUnprivileged(folder, [&] { return expectSaved(path); },
                    {.givesTheFiles = false, .extraGroup = group});
    const struct stat info = statOf(path);
    EXPECT_NE(info.st_ino, inode) << "not replaced but rewritten";
    EXPECT_EQ(info.st_uid, root ? kNobody : ::geteuid());
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
    EXPECT_EQ(readFile(path), "new\n");
}

TEST_F(FileReplacing, HonoursTheProtectionOfTheFileAndTheFolder) {
    struct Case {
        const char* name;
        mode_t fileMode; // 0: no file there
        mode_t folderMode;
        const char* reason; // "" when the save goes through
        bool inPlace;       // the file stays the same file
    };
    const Case cases[] = {
        // The rename would replace a write-protected file in a writable folder.
        {"read-only file", 0444, 0755, "Permission denied", true},
        {"read-only file, read-only folder", 0444, 0555, "Permission denied", true},
        {"no file, read-only folder", 0, 0555, "Permission denied", false},
        // Opening the file for writing works, so the save does: in place.
        {"writable file, read-only folder", 0644, 0555, "", true},
        // Replaced as usual; the folder cannot be opened to flush it.
        {"writable file, folder without read", 0644, 0333, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "work");
        const fs::path folder = dir / "work";
        const fs::path path = folder / "scene.hmf";
        fs::create_directory(folder);
        if (c.fileMode) {
            writePlainly(path, "the old file\n");
            ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
        }
        const ino_t inode = c.fileMode ? statOf(path).st_ino : 0;
        runUnprivileged(folder, [&] {
            // Applied here: a folder without read or write must still be changed afterwards.
            if (::chmod(folder.c_str(), c.folderMode) != 0)
                return 1;
            const std::string error =
                errorOf([&] { WriteFileReplacing(path.string(), "new\n", "metafile"); });
            const std::string wanted =
                *c.reason ? "cannot write the metafile \"" + path.string() + "\": " + c.reason : "";
            return expectEqual("error", error, wanted);
        });
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        if (c.fileMode) {
            EXPECT_EQ(readFile(path), *c.reason ? "the old file\n" : "new\n");
            EXPECT_EQ(statOf(path).st_ino == inode, c.inPlace);
            EXPECT_EQ(namesIn(folder), std::vector<std::string>{"scene.hmf"});
        } else {
            EXPECT_TRUE(fs::is_empty(folder));
        }
    }
}

// In a folder such as /tmp only the owners may rename over a file: another user's file that
// the process may write is rewritten instead of refused.
TEST_F(FileReplacing, AnotherUsersWritableFileInAStickyFolderIsRewrittenInPlace) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give the file and the folder another owner than the "
                        "saving process";
    const fs::path folder = dir / "shared";
    const fs::path path = folder / "scene.hmf";
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    writePlainly(path, "the old file\n");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    const ino_t inode = statOf(path).st_ino;
    runUnprivileged(folder, [&] { return expectSaved(path); }, {.givesTheFiles = false});
    EXPECT_EQ(readFile(path), "new\n");
    EXPECT_EQ(statOf(path).st_ino, inode);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"scene.hmf"});
}

TEST_F(FileReplacing, WritesAFifoDirectly) {
    const fs::path fifo = dir / "pipe.hmf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    std::thread reader([&] { received = readFile(fifo); });
    WriteFileReplacing(fifo.string(), "through the pipe\n", "metafile");
    reader.join();
    EXPECT_EQ(received, "through the pipe\n");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"pipe.hmf"});
}

// The reader goes away part way: the save fails with the reason; the process is not killed by
// SIGPIPE (whose default is to end it).
TEST_F(FileReplacing, AFifoWhoseReaderLeavesIsAFailureNotTheEndOfTheProcess) {
    const fs::path fifo = dir / "pipe.hmf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        char first = 0;
        in.get(first);
    });
    const std::string bytes(4 << 20, 'x'); // more than a pipe holds
    const std::string error =
        errorOf([&] { WriteFileReplacing(fifo.string(), bytes, "metafile"); });
    reader.join();
    EXPECT_EQ(error, "cannot write the metafile \"" + fifo.string() + "\": Broken pipe");
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "a SIGPIPE is left pending";
    std::signal(SIGPIPE, previous);
}

TEST_F(FileReplacing, WritesACharacterDeviceDirectly) {
    const fs::path device = dir / "null";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here (needs root): " << std::strerror(errno);
    WriteFileReplacing(device.string(), "into nothing\n", "metafile");
    EXPECT_TRUE(fs::is_character_file(device));
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"null"});
}

// Standard output redirected to a file: a save to /dev/stdout (or a name for it) goes to the
// output after what was printed, and the file stays the one the output is bound to.
TEST_F(FileReplacing, WritesStandardOutputDirectly) {
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        const fs::path out = dir / "out.txt";
        writePlainly(out, "");
        const ino_t inode = statOf(out).st_ino;
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY);
            if (fd < 0 || ::dup2(fd, 1) != 1 || ::write(1, "printed\n", 8) != 8)
                ::_exit(2);
            const std::string error =
                errorOf([&] { WriteFileReplacing(name, "saved\n", "metafile"); });
            ::_exit(error.empty() && ::write(1, "after\n", 6) == 6 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(readFile(out), "printed\nsaved\nafter\n");
        EXPECT_EQ(statOf(out).st_ino, inode);
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{"out.txt"});
    }
}

// A saving process killed at random moments, from before its first write to after its
// rename: after each kill the target is the whole old or the whole new file, and the folder
// holds nothing else. The one exception is the moment between giving the new file a name
// and the rename (two system calls, a small part of the save): a kill there leaves the named
// file, whole, beside the old target. It is allowed for a few rounds only, and only in exactly
// that form; a file named earlier would show as partly written or in many rounds.
TEST_F(FileReplacing, AKilledSaveLeavesTheWholeOldOrNewFileAndNothingElse) {
    const fs::path target = dir / "scene.hmf";
    const std::string before(3 << 20, 'o');
    const std::string after((4 << 20) + 1, 'n');

    // How long one save takes here, to spread the kills over it.
    WriteFileReplacing(target.string(), before, "metafile");
    const auto start = std::chrono::steady_clock::now();
    WriteFileReplacing(target.string(), after, "metafile");
    const auto oneSave = std::chrono::steady_clock::now() - start;
    const auto spread = std::chrono::duration_cast<std::chrono::microseconds>(oneSave) * 3 / 2;

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay(0, std::max<long>(spread.count(), 1000));
    int old = 0;
    int replaced = 0;
    int killedWhileNamed = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WriteFileReplacing(target.string(), before, "metafile");
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            WriteFileReplacing(target.string(), after, "metafile");
            ::_exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        const std::string content = readFile(target);
        ASSERT_TRUE(content == before || content == after)
            << "a target of " << content.size() << " bytes";
        ++(content == before ? old : replaced);
        std::vector<std::string> names = namesIn(dir);
        const std::string prefix = ".hoops-" + std::to_string(child) + "-";
        if (names.size() == 2 && names[0].rfind(prefix, 0) == 0 && content == before) {
            ASSERT_EQ(readFile(dir / names[0]), after) << names[0] << " is not the whole file";
            fs::remove(dir / names[0]);
            names.erase(names.begin());
            ++killedWhileNamed;
        }
        ASSERT_EQ(names, std::vector<std::string>{"scene.hmf"});
    }
    EXPECT_LE(killedWhileNamed, 3) << "the new file has its name for too long before the rename";
    RecordProperty("kept_old", old);
    RecordProperty("replaced", replaced);
    RecordProperty("killed_while_named", killedWhileNamed);
}

#endif

} // namespace
} // namespace hoops::test
