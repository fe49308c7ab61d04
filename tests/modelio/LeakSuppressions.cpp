// Built only with LUMO_SANITIZE, into the programs that use OpenCASCADE's documents: its table
// of presentation drivers is made once by the document application and never freed, which
// leak checking would report at every exit. Everything else stays checked.
#include <sanitizer/lsan_interface.h>

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:TPrsStd_DriverTable::Get\n";
}

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options() {
    return "print_suppressions=0";
}
