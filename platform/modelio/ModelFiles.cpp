// ReadModel and the pieces every reader shares: the extension decides the library, the file is
// checked before a library sees it, and progress goes to the caller's hook.
#include "Importers.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>
#include <system_error>

namespace modelio {

namespace {

constexpr std::string_view kCadExtensions[] = {"step", "stp", "iges", "igs", "brep"};
constexpr std::string_view kMeshExtensions[] = {"stl", "obj", "ply", "off", "gltf",
                                                "glb", "3mf", "dae", "fbx"};
constexpr std::string_view kExportExtensions[] = {"glb", "gltf", "stl", "obj", "ply"};

// The extension in lower case, without its dot; empty when there is none.
std::string ExtensionOf(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return {};
    }
    std::string extension(path.substr(dot + 1));
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension;
}

template <std::size_t N> bool IsOneOf(const std::string& word, const std::string_view (&list)[N]) {
    for (std::string_view item : list) {
        if (word == item) {
            return true;
        }
    }
    return false;
}

// Refuses a file that is missing, no regular file or cannot be read, before a library tries
// it (each says so in words of its own, or not at all); returns its size.
std::uint64_t CheckReadable(const std::string& path) {
    const auto unreadable = [&](const std::string& reason) {
        return ModelFileUnreadable("cannot read the model \"" + path + "\": " + reason);
    };
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) {
        throw unreadable(error.message());
    }
    if (std::filesystem::is_directory(status)) {
        throw unreadable("it is a folder");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw unreadable(std::strerror(errno));
    }
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

} // namespace

namespace detail {

std::string StemOf(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

ProgressReport::ProgressReport(const ReadOptions& options, const std::string& path,
                               std::uint64_t total)
    : m_options(options), m_path(path), m_total(total), m_thread(std::this_thread::get_id()) {
    if (m_options.progress && !Ask(hoops::MetafileProgress::Stage::Started, 0)) {
        m_stopped = true;
        Finish();
        throw hoops::MetafileInterrupted("the import of \"" + m_path + "\" was stopped");
    }
}

ProgressReport::~ProgressReport() {
    Finish();
}

void ProgressReport::Finish() noexcept {
    if (m_options.progress && !m_finished) {
        m_finished = true;
        try {
            Ask(hoops::MetafileProgress::Stage::Finished, m_total);
        } catch (...) {
            // The read's own outcome is what the caller sees.
        }
    }
}

bool ProgressReport::Ask(hoops::MetafileProgress::Stage stage, std::uint64_t done) {
    const hoops::MetafileProgress progress{hoops::MetafileProgress::Work::Reading, stage, m_path,
                                           done, m_total};
    return m_options.progress(progress);
}

bool ProgressReport::Working(double share) {
    m_share = share;
    // The hook runs on the reading thread only: the libraries also report from their workers.
    if (m_stopped || !m_options.progress || std::this_thread::get_id() != m_thread) {
        return !m_stopped;
    }
    try {
        if (!Ask(hoops::MetafileProgress::Stage::Working,
                 static_cast<std::uint64_t>(share * static_cast<double>(m_total)))) {
            m_stopped = true;
        }
    } catch (...) {
        m_stopped = true; // a hook that throws stops the read as one that says no
    }
    return !m_stopped;
}

void ProgressReport::Run(const std::function<void()>& work) {
    if (!m_options.progress) {
        work();
        return;
    }
    Working(0);
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        ended.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    while (!ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished; })) {
        lock.unlock();
        Working(m_share.load());
        lock.lock();
    }
    lock.unlock();
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    Working(m_share.load()); // the work may have ended before the hook was asked at all
}

void ProgressReport::Check() const {
    if (m_stopped) {
        throw hoops::MetafileInterrupted("the import of \"" + m_path + "\" was stopped");
    }
}

} // namespace detail

bool IsModelPath(std::string_view path) {
    const std::string extension = ExtensionOf(path);
    return IsOneOf(extension, kCadExtensions) || IsOneOf(extension, kMeshExtensions);
}

bool IsExportPath(std::string_view path) {
    return IsOneOf(ExtensionOf(path), kExportExtensions);
}

Model ReadModel(const std::string& path, const ReadOptions& options) {
    const std::string extension = ExtensionOf(path);
    if (!IsModelPath(path)) {
        throw ModelFormatError(path + ": no model format has the extension \"" + extension + "\"");
    }
    const std::uint64_t size = CheckReadable(path);
    if (IsOneOf(extension, kCadExtensions)) {
        return detail::ReadCadFile(path, extension, options, size);
    }
    return detail::ReadMeshFile(path, options, size);
}

Model ReadModelBytes(const void* data, std::size_t size, const std::string& extension,
                     const std::string& source, const ReadOptions& options) {
    return detail::ReadMeshBytes(data, size, extension, source, options);
}

} // namespace modelio
