// Built only with LUMO_SANITIZE. The embedded interpreter and pybind11 keep a few allocations
// for the life of the process on purpose (pybind11's type objects and internals, parts of the
// interpreter's start-up); leak checking would report them at every exit. They are not the
// bench's: everything else stays checked.
#include <sanitizer/lsan_interface.h>

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libpython3\n"
           "leak:pybind11::detail::get_internals\n"
           "leak:pybind11::detail::get_local_internals\n";
}

// Without this, every run would end with the table of suppressions used on stderr.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options() {
    return "print_suppressions=0";
}
