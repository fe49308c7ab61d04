// Reporting the progress of one metafile read or save to the process's progress hook.
#pragma once

#include <hoops/HoopsSystem.h>

#include <cstdint>
#include <optional>
#include <string>

namespace hoops::detail {

// Reports Started when made, Working every kStep bytes and Finished when destroyed. Throws
// MetafileInterrupted when the hook asks to stop.
class ProgressReport {
public:
    static constexpr std::uint64_t kStep = 4u << 20;

    ProgressReport(MetafileProgress::Work work, const std::string& path,
                   std::optional<std::uint64_t> total);
    ~ProgressReport();
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;

    void Advance(std::uint64_t bytes) {
        m_done += bytes;
        if (m_done >= m_next) {
            ReportStage(MetafileProgress::Stage::Working);
        }
    }

    // Asks the hook now (a blocking read was interrupted by a signal, say).
    void Poll() { ReportStage(MetafileProgress::Stage::Working); }

private:
    MetafileProgress::Work m_work;
    const std::string& m_path;
    std::optional<std::uint64_t> m_total;
    std::uint64_t m_done = 0;
    std::uint64_t m_next = kStep;
    bool m_active = false; // a hook was set when the work started

    void ReportStage(MetafileProgress::Stage stage);
    void Finish() noexcept;
};

} // namespace hoops::detail
