/*
 * Sends trace lines to stderr or to a file the writer owns, and keeps the first write failure for
 * later instead of throwing inside a graphics call. TraceScope installs the sink that feeds Write.
 * The sink holds a bare pointer, so the scope must end before the writer is destroyed; after that,
 * Finish closes the file and reports the failure.
 */
#include "TraceWriter.h"

#include <hoops/HoopsSystem.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace LumoScript {

TraceWriter::TraceWriter(const std::string& target) : m_target(target) {
    if (target == "-") {
        m_file = stderr;
        return;
    }
    m_file = std::fopen(target.c_str(), "w");
    if (m_file == nullptr) {
        throw std::runtime_error("--trace: cannot write '" + target + "': " + std::strerror(errno));
    }
    m_owned = true;
}

TraceWriter::~TraceWriter() {
    if (m_owned && m_file != nullptr) {
        std::fclose(m_file);
    }
}

void TraceWriter::Write(const std::string& line) noexcept {
    if (m_file == nullptr || m_writeError != 0) {
        return;
    }
    // A stale errno must not be taken for this failure; one that leaves errno at 0 is recorded as
    // EIO.
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), m_file) != line.size() ||
        std::fputc('\n', m_file) == EOF || std::fflush(m_file) != 0) {
        m_writeError = errno != 0 ? errno : EIO;
    }
}

bool TraceWriter::Finish(std::string& error) {
    if (m_file != nullptr && m_owned) {
        errno = 0;
        if (std::fclose(m_file) != 0 && m_writeError == 0) {
            m_writeError = errno != 0 ? errno : EIO;
        }
        // Keeps the destructor from closing the file a second time.
        m_file = nullptr;
    } else if (m_file != nullptr) {
        std::fflush(m_file);
    }
    if (m_writeError != 0) {
        error = "--trace: writing '" + m_target + "' failed: " + std::strerror(m_writeError);
        return false;
    }
    return true;
}

TraceScope::TraceScope(TraceWriter* writer) : m_active(writer != nullptr) {
    if (m_active) {
        hoops::SetTraceSink([writer](const std::string& line) { writer->Write(line); });
    }
}

TraceScope::~TraceScope() {
    if (m_active) {
        hoops::SetTraceSink({});
    }
}

} // namespace LumoScript
