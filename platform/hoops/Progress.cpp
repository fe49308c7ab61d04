/*
 * Tells the process-wide hook how far a metafile read or save has come and turns its refusal into
 * an exception. Construction reports the start, progress goes through ReportStage, which throws
 * when the hook returns false, and destruction ends in Finish, which ignores the hook's answer.
 */
#include "Progress.h"

#include <utility>

namespace hoops {

namespace {

// A function-local static is built on first use, so a hook can be set even during static
// initialization.
MetafileProgressHook& Hook() {
    static MetafileProgressHook hook;
    return hook;
}

} // namespace

void SetMetafileProgressHook(MetafileProgressHook hook) {
    Hook() = std::move(hook);
}

namespace detail {

ProgressReport::ProgressReport(MetafileProgress::Work work, const std::string& path,
                               std::optional<std::uint64_t> total)
    : m_work(work), m_path(path), m_total(total), m_active(static_cast<bool>(Hook())) {
    try {
        ReportStage(MetafileProgress::Stage::Started);
    } catch (...) {
        Finish(); // no destructor runs for an object whose constructor threw
        throw;
    }
}

ProgressReport::~ProgressReport() {
    Finish();
}

void ProgressReport::Finish() noexcept {
    // The hook may have been cleared since the work started.
    if (!m_active || !Hook()) {
        return;
    }
    try {
        Hook()(
            MetafileProgress{m_work, MetafileProgress::Stage::Finished, m_path, m_done, m_total});
    } catch (...) {
        // The work has ended already; a failing display must not end the process.
    }
}

void ProgressReport::ReportStage(MetafileProgress::Stage stage) {
    // Counted from the bytes done, not the old threshold: a single 10 MiB advance gives one
    // report, and the next is due at 14 MiB.
    m_next = m_done + kStep;
    if (!m_active || !Hook()) {
        return;
    }
    if (!Hook()(MetafileProgress{m_work, stage, m_path, m_done, m_total})) {
        throw MetafileInterrupted(std::string(m_work == MetafileProgress::Work::Reading
                                                  ? "reading the metafile \""
                                                  : "saving the metafile \"") +
                                  m_path + "\" was interrupted");
    }
}

} // namespace detail

} // namespace hoops
