#include "PythonRunner.h"

#include <pybind11/embed.h>

#include <stdexcept>

namespace py = pybind11;

namespace LumoScript {

namespace {

void Check(const PyStatus& status, const char* what) {
    if (PyStatus_Exception(status)) {
        throw std::runtime_error(std::string("cannot start Python: ") + what + ": " +
                                 (status.err_msg ? status.err_msg : "unknown error"));
    }
}

// The exit status Python itself would give for a SystemExit.
int ExitStatusOf(const py::error_already_set& error) {
    const py::object code = py::getattr(error.value(), "code", py::none());
    if (code.is_none()) {
        return 0;
    }
    if (PyLong_Check(code.ptr())) {
        const long status = PyLong_AsLong(code.ptr());
        if (status == -1 && PyErr_Occurred()) {
            PyErr_Clear();
            return 1;
        }
        return static_cast<int>(status);
    }
    py::module_::import("sys").attr("stderr").attr("write")(py::str(code) + py::str("\n"));
    return 1;
}

// Runs `body`, turning what it raises into an exit status.
template <class Body> int Guarded(Body&& body) {
    try {
        body();
        return 0;
    } catch (py::error_already_set& error) {
        if (error.matches(PyExc_SystemExit)) {
            return ExitStatusOf(error);
        }
        error.restore();
        PyErr_Print(); // the traceback, to sys.stderr
        return 1;
    }
}

const char* const kConsoleCode = R"(
def _lumo_console(namespace, banner):
    import code, sys
    interactive = sys.stdin is not None and sys.stdin.isatty()
    if interactive:
        try:
            import readline, rlcompleter
            readline.set_completer(rlcompleter.Completer(namespace).complete)
            readline.parse_and_bind("tab: complete")
        except ImportError:
            pass
    else:
        # Fed from a pipe or a file: statement by statement as at the prompt, without the
        # prompts and the banner, so the output is the script's alone.
        sys.ps1 = sys.ps2 = ""
        banner = ""
    code.InteractiveConsole(namespace, filename="<stdin>").interact(banner=banner, exitmsg="")
)";

} // namespace

PythonInterpreter::PythonInterpreter(const std::vector<std::string>& argv,
                                     const std::string& pathEntry, const std::string& program) {
    PyPreConfig preconfig;
    PyPreConfig_InitPythonConfig(&preconfig);
    preconfig.utf8_mode = 1;
    preconfig.parse_argv = 0;
    Check(Py_PreInitialize(&preconfig), "pre-initialisation");

    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    config.parse_argv = 0; // the arguments are the script's, not options for Python
    config.install_signal_handlers = 1;
    // Otherwise Python takes argv[0], the script, for its own executable.
    const PyStatus named = PyConfig_SetBytesString(&config, &config.program_name, program.c_str());
    if (PyStatus_Exception(named)) {
        PyConfig_Clear(&config);
        Check(named, "program name");
    }
    std::vector<const char*> args;
    for (const std::string& arg : argv) {
        args.push_back(arg.c_str());
    }
    py::initialize_interpreter(&config, static_cast<int>(args.size()), args.data(), false);

    try {
        py::module_::import("sys").attr("path").attr("insert")(0, py::str(pathEntry));
        const py::module_ main = py::module_::import("__main__");
        main.attr("lumo") = py::module_::import("lumo");
    } catch (...) {
        py::finalize_interpreter();
        throw;
    }
}

PythonInterpreter::~PythonInterpreter() {
    py::finalize_interpreter();
}

bool PythonInterpreter::FlushOutput() {
    bool ok = true;
    for (const char* stream : {"stdout", "stderr"}) {
        try {
            const py::object file = py::module_::import("sys").attr(stream);
            if (!file.is_none()) {
                file.attr("flush")();
            }
        } catch (py::error_already_set& error) {
            ok = false;
            if (std::string(stream) == "stdout") {
                error.restore();
                PyErr_Print();
            }
        }
    }
    return ok;
}

int RunScriptFile(const std::string& path, const std::string& source) {
    return Guarded([&] {
        const py::dict globals = py::module_::import("__main__").attr("__dict__");
        globals["__file__"] = py::module_::import("os").attr("fsdecode")(py::bytes(path));
        const py::object code =
            py::module_::import("builtins")
                .attr("compile")(py::bytes(source), globals["__file__"], "exec", 0, true);
        py::module_::import("builtins").attr("exec")(code, globals);
    });
}

int RunCode(const std::string& text) {
    return Guarded([&] {
        const py::dict globals = py::module_::import("__main__").attr("__dict__");
        const py::object code =
            py::module_::import("builtins")
                .attr("compile")(py::module_::import("os").attr("fsdecode")(py::bytes(text)),
                                 "<string>", "exec", 0, true);
        py::module_::import("builtins").attr("exec")(code, globals);
    });
}

int RunConsole(const std::string& banner) {
    return Guarded([&] {
        py::dict helpers;
        py::exec(kConsoleCode, helpers);
        const py::dict globals = py::module_::import("__main__").attr("__dict__");
        helpers["_lumo_console"](globals, py::str(banner));
    });
}

} // namespace LumoScript
