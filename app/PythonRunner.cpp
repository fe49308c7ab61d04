#include "PythonRunner.h"

#include "LumoPackage.h"

#include <hoops/HoopsSystem.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace py = pybind11;

namespace LumoScript {

// app/python/runner.py, built into the program (cmake/EmbedText.cmake).
extern const char kRunnerPython[];

namespace {

// Stops start-up with an exception that names the step. PyStatus_Exception is true for an exit
// request as well as for an error, and an exit request carries no message, hence the fallback
// text.
void Check(const PyStatus& status, const char* what) {
    if (PyStatus_Exception(status)) {
        throw std::runtime_error(std::string("cannot start Python: ") + what + ": " +
                                 (status.err_msg ? status.err_msg : "unknown error"));
    }
}

// Must run before any text is decoded: Py_DecodeLocale follows the UTF-8 mode fixed here, and
// PyConfig_SetBytesString would otherwise pre-initialise Python by itself, without these settings.
void PreInitialise(const PythonFlags& flags) {
    PyPreConfig preconfig;
    PyPreConfig_InitPythonConfig(&preconfig);
    preconfig.utf8_mode = 1;
    preconfig.parse_argv = 0;
    if (flags.isolated != 0) {
        preconfig.isolated = 1;
    }
    // -I includes -E, so either one keeps the PYTHON* variables out of this stage too.
    if (flags.isolated != 0 || flags.ignoreEnvironment != 0) {
        preconfig.use_environment = 0;
    }
    // Development mode also chooses the memory allocator, which is set before the rest.
    for (const std::string& option : flags.xOptions) {
        if (option == "dev") {
            preconfig.dev_mode = 1;
        }
    }
    Check(Py_PreInitialize(&preconfig), "pre-initialisation");
}

// A PyConfig, made once Python is pre-initialised with the flags, and cleared whatever happens
// after it was made.
struct ClearedConfig {
    explicit ClearedConfig(const PythonFlags& flags) {
        // If this throws, the constructor has not finished, so the destructor does not run on a
        // config that was never initialised.
        PreInitialise(flags);
        PyConfig_InitPythonConfig(&config);
    }
    ~ClearedConfig() { PyConfig_Clear(&config); }
    // A copy would hold the same string pointers, and both destructors would free them.
    ClearedConfig(const ClearedConfig&) = delete;
    ClearedConfig& operator=(const ClearedConfig&) = delete;
    PyConfig config;
};

// Texts decoded as Python decodes its command line (UTF-8 here, undecodable bytes escaped).
void AppendAll(PyWideStringList& list, const std::vector<std::string>& items, const char* what) {
    for (const std::string& item : items) {
        wchar_t* wide = Py_DecodeLocale(item.c_str(), nullptr);
        if (wide == nullptr) {
            throw std::runtime_error(std::string("cannot start Python: cannot decode ") + what);
        }
        const PyStatus status = PyWideStringList_Append(&list, wide);
        // The list holds its own copy by now. Freeing comes before Check because Check may throw,
        // and the text would then leak.
        PyMem_RawFree(wide);
        Check(status, what);
    }
}

// A flag given on the command line raises Python's own setting; one not given leaves it to
// the environment (PYTHONVERBOSE, ...), as Python does.
void ApplyFlags(PyConfig& config, const PythonFlags& flags) {
    // Keeps the larger value: with a setting of 0, 2 given makes it 2, while 0 given changes
    // nothing.
    const auto raise = [](int& setting, int given) {
        if (given > setting) {
            setting = given;
        }
    };
    // -I stands for -E, -s and -P together, so it sets what those three set below.
    if (flags.isolated != 0) {
        config.isolated = 1;
        config.use_environment = 0;
        config.user_site_directory = 0;
        config.safe_path = 1;
    }
    if (flags.ignoreEnvironment != 0) {
        config.use_environment = 0;
    }
    if (flags.noUserSite != 0) {
        config.user_site_directory = 0;
    }
    if (flags.safePath != 0) {
        config.safe_path = 1;
    }
    if (flags.noSite != 0) {
        config.site_import = 0;
    }
    if (flags.dontWriteBytecode != 0) {
        config.write_bytecode = 0;
    }
    if (flags.unbuffered != 0) {
        config.buffered_stdio = 0;
    }
    // Both are needed: Inspecting() reads sys.flags.inspect, while the console code reads
    // sys.flags.interactive to decide whether to prompt when input is no terminal.
    if (flags.inspect != 0) {
        config.inspect = 1;
        config.interactive = 1;
    }
    raise(config.optimization_level, flags.optimize);
    raise(config.quiet, flags.quiet);
    raise(config.verbose, flags.verbose);
    raise(config.bytes_warning, flags.bytesWarning);
    raise(config.parser_debug, flags.parserDebug);
    AppendAll(config.warnoptions, flags.warnOptions, "a -W option");
    AppendAll(config.xoptions, flags.xOptions, "a -X option");
}

// The exit status Python gives for a SystemExit: its code None is 0, an int is that status
// (one beyond the range of a C long is -1), anything else is printed to sys.stderr and is 1.
int ExitStatusOf(py::handle exception) {
    // The value of an error may be the bare exit code instead of an exception object; it is then
    // used as the code directly.
    py::object code = py::reinterpret_borrow<py::object>(exception);
    if (PyExceptionInstance_Check(exception.ptr())) {
        code = py::getattr(exception, "code", py::none());
    }
    if (code.is_none()) {
        return 0;
    }
    // A bool is an int to Python, so sys.exit(True) gives 1.
    if (PyLong_Check(code.ptr())) {
        const long status = PyLong_AsLong(code.ptr());
        // -1 is both a valid value and the sign of overflow; only the pending error tells them
        // apart. It has to be cleared, or it would surface in a later Python call.
        if (status == -1 && PyErr_Occurred()) {
            PyErr_Clear();
        }
        // With a 64-bit long and a 32-bit int the cast keeps the low 32 bits: 4294967298 becomes
        // 2.
        return static_cast<int>(status);
    }
    // A borrowed reference, null when sys.stderr was deleted. In that case, or when it is None,
    // the text goes to the C stream. A failed write is dropped and the status stays 1.
    PyObject* stream = PySys_GetObject("stderr");
    if (stream != nullptr && stream != Py_None) {
        if (PyFile_WriteObject(code.ptr(), stream, Py_PRINT_RAW) != 0) {
            PyErr_Clear();
        }
    } else if (PyObject_Print(code.ptr(), stderr, Py_PRINT_RAW) != 0) {
        PyErr_Clear();
    }
    PySys_WriteStderr("\n");
    return 1;
}

bool Inspecting() {
    return py::module_::import("sys").attr("flags").attr("inspect").cast<int>() != 0;
}

// What Guarded does with a SystemExit: turn it into its status in every case, or, under -i, print
// it like other errors and give 1.
enum class OnSystemExit { Exit, ExitUnlessInspecting };

// Runs `body`, Python code the bench runs as a program: what it raises is printed as Python
// prints it and becomes the run's result (its exit status).
template <class Body> RunResult RunAsProgram(OnSystemExit rule, Body&& body) {
    try {
        body();
        return {};
    } catch (py::error_already_set& error) {
        if (error.matches(PyExc_SystemExit) && (rule == OnSystemExit::Exit || !Inspecting())) {
            return {ExitStatusOf(error.value()), false};
        }
        const bool interrupted = error.matches(PyExc_KeyboardInterrupt);
        error.restore();
        PyErr_Print(); // the traceback, to sys.stderr; under -i a SystemExit's too
        return {1, interrupted};
    }
}

// Bytes that are not valid UTF-8 become lone surrogates (0xFF becomes U+DCFF), so os.fsencode can
// restore the exact bytes, as ModuleFiles does.
py::object FsDecode(const std::string& bytes) {
    return py::module_::import("os").attr("fsdecode")(py::bytes(bytes));
}

// A function of app/python/runner.py, which is run afresh in a namespace of its own each time.
py::object RunnerFunction(const char* name) {
    const py::module_ builtins = py::module_::import("builtins");
    py::dict runner;
    runner["__name__"] = py::str("_lumo_runner");
    runner["__builtins__"] = builtins;
    builtins.attr("exec")(builtins.attr("compile")(py::str(kRunnerPython),
                                                   py::str("<lumo-script runner.py>"), "exec"),
                          runner);
    return runner[name];
}

} // namespace

// Holds what the interpreter's constructor needs while Python starts. m_argv points into the
// strings of setup.argv, so the setup must outlive this object and stay unchanged.
class PythonInterpreter::Config {
public:
    // Building m_config pre-initialises Python, so the texts below are decoded under the chosen
    // UTF-8 mode.
    explicit Config(const InterpreterSetup& setup) : m_config(setup.flags) {
        PyConfig& config = m_config.config;
        config.parse_argv = 0; // the options were the bench's to parse
        config.install_signal_handlers = 1;
        // Otherwise Python takes argv[0], the script, for its own executable.
        Check(PyConfig_SetBytesString(&config, &config.program_name, setup.program.c_str()),
              "program name");
        // Set explicitly because Python would fill an empty orig_argv from argv, which holds only
        // the script's part.
        AppendAll(config.orig_argv, setup.origArgv, "the command line");
        ApplyFlags(config, setup.flags);
        for (const std::string& arg : setup.argv) {
            m_argv.push_back(arg.c_str());
        }
    }

    PyConfig* Get() { return &m_config.config; }
    int Argc() const { return static_cast<int>(m_argv.size()); }
    const char* const* Argv() const { return m_argv.data(); }

private:
    ClearedConfig m_config;
    std::vector<const char*> m_argv;
};

// The temporary Config lives until the other constructor returns, so its pointers stay valid
// throughout start-up.
PythonInterpreter::PythonInterpreter(const InterpreterSetup& setup)
    : PythonInterpreter(setup, Config(setup)) {}

PythonInterpreter::PythonInterpreter(const InterpreterSetup& setup, Config&& config)
    : m_interpreter(config.Get(), config.Argc(), config.Argv(), false) {
    if (setup.started) {
        setup.started();
    }
    const py::module_ sys = py::module_::import("sys");
    // -I, -P and PYTHONSAFEPATH keep the script's folder off the path, as in Python.
    if (setup.pathEntry && !sys.attr("flags").attr("safe_path").cast<bool>()) {
        sys.attr("path").attr("insert")(0, FsDecode(*setup.pathEntry));
    }
    const py::module_ lumo = ImportLumoPackage(setup.packageParent);
    py::module_::import("__main__").attr("lumo") = lumo;
    py::module_::import("builtins").attr("lumo") = lumo;
}

bool PythonInterpreter::FlushOutput() {
    bool ok = true;
    for (const char* stream : {"stdout", "stderr"}) {
        // Each stream has its own try, so a failure on stdout does not keep stderr from being
        // flushed.
        try {
            // As Python's own shutdown: a stream the script closed is left alone.
            const py::object file = py::module_::import("sys").attr(stream);
            if (!file.is_none() && !py::getattr(file, "closed", py::bool_(false)).cast<bool>()) {
                file.attr("flush")();
            }
        } catch (py::error_already_set& error) {
            ok = false;
            // Only a stdout error is printed: the report goes to sys.stderr, which is the stream
            // that failed in the other case.
            if (std::string(stream) == "stdout") {
                error.restore();
                PyErr_Print();
            }
        }
    }
    return ok;
}

namespace {

// Compiles the source under the file name given and runs it as __main__.
void ExecInMain(const py::object& source, const py::object& fileName) {
    // The dictionary itself is used, not a copy, so the program's names remain for the console.
    // The last argument of compile, dont_inherit, keeps __future__ settings of calling code out of
    // the program.
    const py::dict globals = py::module_::import("__main__").attr("__dict__");
    const py::module_ builtins = py::module_::import("builtins");
    builtins.attr("exec")(builtins.attr("compile")(source, fileName, "exec", 0, true), globals);
}

} // namespace

RunResult RunScriptFile(const std::string& path, const std::string& source) {
    return RunAsProgram(OnSystemExit::ExitUnlessInspecting, [&] {
        // Standard input is "<stdin>" in tracebacks and __file__, as with python3 -.
        const py::object fileName =
            path == kStandardInputScript ? py::str("<stdin>") : FsDecode(path);
        py::module_::import("__main__").attr("__file__") = fileName;
        ExecInMain(py::bytes(source), fileName);
    });
}

RunResult RunCode(const std::string& text) {
    return RunAsProgram(OnSystemExit::ExitUnlessInspecting,
                        [&] { ExecInMain(FsDecode(text), py::str("<string>")); });
}

RunResult RunModule(const std::string& name) {
    // What python3 -m does: runpy finds the module, puts its file in sys.argv[0] and runs it
    // as __main__ (a missing module is a SystemExit naming it).
    return RunAsProgram(OnSystemExit::ExitUnlessInspecting, [&] {
        py::module_::import("runpy").attr("_run_module_as_main")(FsDecode(name), true);
    });
}

RunResult RunConsole(const std::string& banner, bool afterProgram) {
    RunResult result;
    const RunResult guarded = RunAsProgram(OnSystemExit::Exit, [&] {
        const py::dict globals = py::module_::import("__main__").attr("__dict__");
        result.status =
            RunnerFunction("console")(globals, py::str(banner), afterProgram).cast<int>();
    });
    return guarded.status != 0 || guarded.interrupted ? guarded : result;
}

bool InspectAfterProgram() {
    if (Inspecting()) {
        return true;
    }
    const bool useEnvironment =
        py::module_::import("sys").attr("flags").attr("ignore_environment").cast<int>() == 0;
    // Read when called, not at start-up, so a program that sets os.environ["PYTHONINSPECT"] gets
    // the console too. An empty value counts as unset.
    const char* inspect = std::getenv("PYTHONINSPECT");
    return useEnvironment && inspect != nullptr && inspect[0] != '\0';
}

std::vector<std::string> ModuleFiles(const std::string& name) {
    std::vector<std::string> files;
    for (const py::handle file : RunnerFunction("module_files")(FsDecode(name))) {
        files.push_back(py::module_::import("os").attr("fsencode")(file).cast<std::string>());
    }
    return files;
}

} // namespace LumoScript
