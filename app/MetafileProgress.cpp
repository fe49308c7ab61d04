#include "MetafileProgress.h"

#include "SceneCall.h"

#include <hoops/HoopsSystem.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include <signal.h>
#include <unistd.h>

namespace py = pybind11;

namespace LumoScript {

namespace {

using Clock = std::chrono::steady_clock;
// Work shorter than this shows no progress line; it is redrawn at most this often.
constexpr std::chrono::milliseconds kQuietFor{500};
constexpr std::chrono::milliseconds kRedrawEvery{100};

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void noteInterrupt(int) {
    g_interrupted = 1;
}

// Ctrl-C notes the interrupt and also wakes a read that waits on a pipe (no restart), so that
// the load can stop. Returns the handler it replaced.
void (*catchInterrupts())(int) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = noteInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    if (sigaction(SIGINT, &action, &previous) != 0) {
        return SIG_ERR;
    }
    return previous.sa_handler;
}

bool stderrIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

bool pythonRuns() {
    return Py_IsInitialized() != 0 && PyGILState_Check() != 0;
}

// The exception a Python SIGINT handler raised while a load ran, until it is raised again in
// Python when the load has unwound (no Python objects may be touched while it unwinds).
struct PendingError {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;

    void Take() {
        Drop();
        PyErr_Fetch(&type, &value, &traceback);
    }
    bool Restore() {
        if (type == nullptr) {
            return false;
        }
        PyErr_Restore(type, value, traceback);
        type = value = traceback = nullptr;
        return true;
    }
    void Drop() {
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        type = value = traceback = nullptr;
    }
};
PendingError g_pending;

std::string megabytes(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
    return text;
}

// One progress line, redrawn in place, on stderr: through sys.stderr once Python runs.
class ProgressLine {
public:
    void Start(bool quiet) {
        m_start = Clock::now();
        m_shown = false;
        m_enabled = !quiet && terminal();
    }
    void Show(const hoops::MetafileProgress& progress) {
        const Clock::time_point now = Clock::now();
        const auto elapsed = now - m_start;
        if (!m_enabled || elapsed < kQuietFor || (m_shown && now - m_drawn < kRedrawEvery)) {
            return;
        }
        m_drawn = now;
        const double seconds = std::chrono::duration<double>(elapsed).count();
        const double rate = static_cast<double>(progress.done) / seconds;
        std::string line =
            std::string(progress.work == hoops::MetafileProgress::Work::Reading ? "loading "
                                                                                : "saving ") +
            progress.path + ": " + megabytes(progress.done);
        if (progress.total) {
            line += " of " + megabytes(*progress.total);
        }
        line += " MB, " + megabytes(static_cast<std::uint64_t>(rate)) + " MB/s";
        if (progress.total && rate > 0 && *progress.total >= progress.done) {
            const auto left =
                static_cast<long>(static_cast<double>(*progress.total - progress.done) / rate);
            line += ", " + std::to_string(left) + " s left";
        }
        write("\r\x1b[K" + line);
        m_shown = true;
    }
    void Clear() {
        if (m_shown) {
            write("\r\x1b[K");
        }
        m_shown = false;
    }

private:
    Clock::time_point m_start;
    Clock::time_point m_drawn;
    bool m_enabled = false;
    bool m_shown = false;

    static bool terminal() {
        if (!pythonRuns()) {
            return stderrIsTerminal();
        }
        try {
            const py::object err = py::module_::import("sys").attr("stderr");
            return !err.is_none() && err.attr("isatty")().cast<bool>();
        } catch (const py::error_already_set&) {
            return false;
        }
    }
    static void write(const std::string& text) {
        if (pythonRuns()) {
            try {
                const py::object err = py::module_::import("sys").attr("stderr");
                err.attr("write")(text);
                err.attr("flush")();
            } catch (const py::error_already_set&) {
                // A broken sys.stderr costs the progress line, not the load.
            }
            return;
        }
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
};
// Made at its first use: a line built at load time could fail before main() with no one to
// catch it.
ProgressLine& TheLine() {
    static ProgressLine line;
    return line;
}

bool quietFlag(bool fallback) {
    if (!pythonRuns()) {
        return fallback;
    }
    try {
        return py::module_::import("sys").attr("flags").attr("quiet").cast<int>() != 0;
    } catch (const py::error_already_set&) {
        return fallback;
    }
}

// False when Ctrl-C asks the work to stop.
bool keepGoing() {
    if (!pythonRuns()) {
        return g_interrupted == 0;
    }
    if (PyErr_CheckSignals() == 0) {
        return true;
    }
    g_pending.Take();
    return false;
}

hoops::MetafileProgressHook& InstalledHook() {
    static hoops::MetafileProgressHook hook;
    return hook;
}

} // namespace

const hoops::MetafileProgressHook& BenchProgressHook() {
    return InstalledHook();
}

void InstallMetafileProgress(bool quiet) {
    InstalledHook() = [quiet](const hoops::MetafileProgress& progress) {
        switch (progress.stage) {
        case hoops::MetafileProgress::Stage::Started:
            if (pythonRuns()) {
                g_pending.Drop();
                NoteMetafileWork(progress.work == hoops::MetafileProgress::Work::Saving,
                                 progress.path);
            }
            TheLine().Start(quietFlag(quiet));
            return keepGoing();
        case hoops::MetafileProgress::Stage::Working:
            TheLine().Show(progress);
            return keepGoing();
        case hoops::MetafileProgress::Stage::Finished:
            TheLine().Clear();
            if (pythonRuns()) {
                NoteMetafileWorkEnded();
            }
            return true;
        }
        return true;
    };
    hoops::SetMetafileProgressHook(InstalledHook());
}

void RegisterMetafileInterruptTranslator() {
    py::register_exception_translator([](std::exception_ptr error) {
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const hoops::MetafileInterrupted& interrupted) {
            RaiseMetafileInterrupted(interrupted);
        }
    });
}

void RaiseMetafileInterrupted(const hoops::MetafileInterrupted& interrupted) {
    if (!g_pending.Restore()) {
        PyErr_SetString(PyExc_KeyboardInterrupt, interrupted.what());
    }
}

InterruptibleLoad::InterruptibleLoad() : m_previous(catchInterrupts()) {
    g_interrupted = 0;
    if (m_previous == SIG_IGN) {
        std::signal(SIGINT, SIG_IGN); // ignored by whoever started us: stays ignored
    }
}

InterruptibleLoad::~InterruptibleLoad() {
    std::signal(SIGINT, m_previous == SIG_ERR ? SIG_DFL : m_previous);
}

} // namespace LumoScript
