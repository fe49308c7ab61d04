// A library that the missing-dependency plug-in links and that is kept out of every folder the
// loader looks in: loading that plug-in must fail naming this library.
#if defined(_WIN32)
#define ABSENT_EXPORT __declspec(dllexport)
#else
#define ABSENT_EXPORT __attribute__((visibility("default")))
#endif

ABSENT_EXPORT int LumoTestAbsentValue();

int LumoTestAbsentValue() {
    return 1;
}
