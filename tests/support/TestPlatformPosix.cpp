/*
 * Implements the test support on POSIX calls, the dynamic loader and two command line tools, nm
 * for export tables and localedef for the comma locale. Failures to make a folder, open a library
 * or list its names are thrown as std::runtime_error, while a locale that can't be made only
 * leaves its object inactive. The locale object builds on the scratch folder and environment
 * functions, and changes state of the whole process until it is destroyed.
 */
#include "TestPlatform.h"

#include <dlfcn.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace testplatform {

int ProcessId() {
    return static_cast<int>(::getpid());
}

std::filesystem::path MakeScratchFolder(const std::string& prefix) {
    // mkdtemp replaces the six X's in place with a unique suffix, so pattern holds the real folder
    // name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder " + pattern);
    }
    return pattern;
}

void SetEnvironment(const std::string& name, const std::string& value) {
    ::setenv(name.c_str(), value.c_str(), 1);
}

void UnsetEnvironment(const std::string& name) {
    ::unsetenv(name.c_str());
}

void* AlignedAllocate(std::size_t alignment, std::size_t size) noexcept {
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 100
    // bytes at alignment 64 become 163 / 64 * 64 = 128.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    return std::aligned_alloc(alignment, rounded);
}

void AlignedRelease(void* p) noexcept {
    std::free(p);
}

// RTLD_NOW resolves the library's undefined functions here, so a missing one fails the constructor
// and not a later call. When the constructor throws, the destructor doesn't run and dlclose gets
// no null handle.
Library::Library(const std::string& path) : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (m_handle == nullptr) {
        throw std::runtime_error(dlerror());
    }
}

Library::~Library() {
    dlclose(m_handle);
}

void* Library::Symbol(const char* name) const {
    return dlsym(m_handle, name);
}

// The dynamic linker binds every library's operator new to the program's.
bool ReplacedNewReachesLibraries() {
    return true;
}

// The defined dynamic symbols, as nm lists them: "<address> <type> <name>".
std::vector<std::string> ExportedNames(const std::string& path) {
    const std::string command = "nm -D --defined-only '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
    if (!pipe) {
        throw std::runtime_error("cannot run " + command);
    }
    std::vector<std::string> names;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        // The name starts after the second space; a line with fewer than two spaces is skipped.
        const std::size_t first = text.find(' ');
        const std::size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
        if (second != std::string::npos) {
            names.push_back(text.substr(second + 1));
        }
    }
    // release() gives up ownership first, so the deleter doesn't close the pipe a second time;
    // closing by hand is what yields nm's exit status.
    if (pclose(pipe.release()) != 0) {
        throw std::runtime_error("nm cannot read " + path);
    }
    return names;
}

std::vector<std::string> ExportedClassData(const std::string& className) {
    return {"vtable for " + className, "typeinfo for " + className,
            "typeinfo name for " + className};
}

// glibc reads locales from LOCPATH: one with German numbers is built there from the system's
// locale sources.
CommaNumericLocale::CommaNumericLocale() : m_folder(MakeScratchFolder("lumo-locale-")) {
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (m_folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // A non-zero exit from localedef isn't taken as final: if LC_NUMERIC was written all the same,
    // the locale is tried.
    if (std::system(command.c_str()) != 0 &&
        !std::filesystem::exists(m_folder / "de_DE.UTF-8" / "LC_NUMERIC")) {
        return;
    }
    SetEnvironment("LOCPATH", m_folder.string());
    m_active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

CommaNumericLocale::~CommaNumericLocale() {
    // The numeric locale goes back to "C" before the folder it was loaded from is removed. This
    // also runs for an inactive object, whose folder exists too.
    std::setlocale(LC_NUMERIC, "C");
    UnsetEnvironment("LOCPATH");
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

const char* CommaNumericLocale::Requirement() {
    return "no locale with a decimal comma can be built here (localedef, de_DE)";
}

} // namespace testplatform
