// A plug-in library that depends on the absent library (AbsentLibrary.cpp), which the loader
// cannot find, directly or (with TEST_THROUGH_MIDDLE, on Windows) through the middle library
// (MiddleLibrary.cpp): it never loads, so it needs no more than the import.
#if defined(TEST_THROUGH_MIDDLE)
int LumoTestMiddleValue();
#define LUMO_TEST_NEEDED LumoTestMiddleValue
#else
int LumoTestAbsentValue();
#define LUMO_TEST_NEEDED LumoTestAbsentValue
#endif

extern "C" int LumoTestUsesAbsent();

int LumoTestUsesAbsent() {
    return LUMO_TEST_NEEDED();
}
