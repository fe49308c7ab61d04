// The entry point every fuzz target defines: libFuzzer calls it in the fuzz build,
// RegressionMain.cpp over the kept inputs in the test suite.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
