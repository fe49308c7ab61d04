// A library between the missing-indirectly plug-in and the absent library: found by the loader
// (beside the program), while the library it needs is not.
int LumoTestAbsentValue();

__declspec(dllexport) int LumoTestMiddleValue();

int LumoTestMiddleValue() {
    return LumoTestAbsentValue() + 1;
}
