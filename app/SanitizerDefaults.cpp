// Built only with LUMO_SANITIZE. The embedded interpreter and pybind11 keep a few allocations
// for the life of the process on purpose (pybind11's type objects and internals, parts of the
// interpreter's start-up); leak checking would report them at every exit. They are not the
// bench's: everything else stays checked. So do OpenCASCADE's tables made on first use (the
// document application's drivers, the STEP reader's editors and the like), which it keeps for
// the life of the process; its libraries are built without frame pointers, so their stacks end
// in its allocator and can only be told apart by it. numpy's core keeps what it allocates on
// import (its interned names and type tables) until the process ends, and extension modules are
// never unloaded; its library has no symbols to tell those apart, so it is named whole.
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libpython3\n"
           "leak:pybind11::detail::get_internals\n"
           "leak:pybind11::detail::get_local_internals\n"
           "leak:TPrsStd_DriverTable::Get\n"
           "leak:IFSelect_Editor::IFSelect_Editor\n"
           "leak:Standard_MMgrRaw::Allocate\n"
           "leak:Standard_MMgrRaw::Reallocate\n"
           "leak:_multiarray_umath\n";
}

// Without this, every run would end with the table of suppressions used on stderr.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options() {
    return "print_suppressions=0";
}

// The runtime's __tls_get_addr interceptor (up to GCC 13 and LLVM 16) takes a dynamic TLS block
// that happens to start 16 bytes into a page for one with an old glibc's header, and reads a
// wild address and size from before it; leak checking at exit then crashes its own tracer
// ("Tracer caught signal 11"). Which block lands there is chance, so the crash comes and goes
// with the libraries and extension modules a run loads. TLS is still scanned for pointers.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
