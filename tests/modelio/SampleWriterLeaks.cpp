// Built only with LUMO_SANITIZE, into write-sample-models: OpenCASCADE's STEP and IGES writers
// keep tables made on first use (their editors, converted directions) for the life of the
// process. The program only writes the sample files the tests read; what the library keeps is
// not checked here (the readers, in modelio_tests and the bench, are).
#include <sanitizer/lsan_interface.h>

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options() {
    return "detect_leaks=0";
}
