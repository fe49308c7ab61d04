// Files as the graphics system saves and opens them. How a file is replaced differs between
// platforms; each has its own unit (FilesPosix.cpp, FilesWindows.cpp) behind these
// declarations, and Files.cpp holds what they share.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace hoops::detail {

// A file being written to replace the one at a path, by the rules of WriteFileReplacing. The
// constructor finds out what the path names and opens what the bytes go to; Write takes the
// bytes in pieces of any size; Commit makes them the file's whole content. Destroyed without
// Commit it discards what was written and leaves the target as it was. Every failure throws
// std::runtime_error "cannot write the <kind> \"<path>\": <reason>".
class ReplacingFile {
public:
    ReplacingFile(const std::string& path, std::string_view kind);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    void Write(const char* data, std::size_t size);
    void Commit();

    class Platform; // what the platform's unit keeps of the file being written

private:
    // How the bytes reach the file; the platform's unit chooses it when the file is opened.
    enum class Way {
        Replace, // to a new file that is put in the target's place at Commit
        InPlace, // kept until Commit, then written over the target's old content
        Direct,  // to the target as they come (a pipe, a device)
    };

    // Defined by the platform's unit, which knows the Platform.
    Way ChosenWay() const;
    void WriteThrough(const char* data, std::size_t size); // Replace and Direct
    void PutInPlace();                                     // Replace, at Commit
    void Rewrite(std::string_view bytes);                  // InPlace, at Commit
    void Close();

    std::unique_ptr<Platform> m_platform;
    std::string m_pending; // what an in-place rewrite writes at Commit
    bool m_committed = false;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens the file at path (a UTF-8 name) to read its bytes; throws std::runtime_error
// "cannot read the <kind> \"<path>\": <reason>".
InputFile OpenFileForReading(const std::string& path, std::string_view kind);

// The message of every file failure: "cannot <verb> the <kind> \"<path>\": <reason>".
[[noreturn]] void ThrowFileError(std::string_view verb, std::string_view kind,
                                 const std::string& path, const std::string& reason);
// The C library's text for an errno value, e.g. "Permission denied".
std::string ErrnoReason(int error);

} // namespace hoops::detail
