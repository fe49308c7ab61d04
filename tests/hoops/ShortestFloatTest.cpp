// WriteShortestFloat against std::to_chars, whose bytes metafiles have always held: the values
// where the digits, the interval or the notation change, and a few million raw bit patterns.
#include "ShortestFloat.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace hoops::detail {
namespace {

std::string Expected(float value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, static_cast<std::size_t>(result.ptr - text));
}

// The text, checked to stay in its room: a byte past the room must be left alone.
std::string Written(float value) {
    char buffer[kShortestFloatRoom + 1];
    buffer[kShortestFloatRoom] = '#';
    char* end = WriteShortestFloat(buffer, value);
    EXPECT_EQ(buffer[kShortestFloatRoom], '#') << "written past the room for " << Expected(value);
    EXPECT_LE(end - buffer, kMaxShortestFloat);
    return std::string(buffer, static_cast<std::size_t>(end - buffer));
}

void AddWithNeighbours(std::vector<float>& values, float value) {
    for (const float v : {value, std::nextafter(value, 0.0f),
                          std::nextafter(value, std::numeric_limits<float>::infinity())}) {
        values.push_back(v);
        values.push_back(-v);
    }
}

// The float nearest to the text (strtof also gives denormals, with ERANGE).
float Parsed(const std::string& text) {
    return std::strtof(text.c_str(), nullptr);
}

std::vector<float> EdgeValues() {
    using Limits = std::numeric_limits<float>;
    std::vector<float> values = {0.0f, -0.0f, Limits::infinity(), -Limits::infinity(),
                                 Limits::quiet_NaN()};
    for (const float v :
         {Limits::denorm_min(), 2 * Limits::denorm_min(), 7 * Limits::denorm_min(), Limits::min(),
          std::nextafter(Limits::min(), 0.0f), Limits::max(), 1.0f}) {
        AddWithNeighbours(values, v);
    }
    // Powers of two: below each the floats are twice as close as above.
    for (int e = -149; e <= 127; ++e) {
        AddWithNeighbours(values, std::ldexp(1.0f, e));
    }
    // Powers of ten and the numbers around them where the count of digits changes.
    for (int e = -45; e <= 38; ++e) {
        AddWithNeighbours(values, Parsed("1e" + std::to_string(e)));
        AddWithNeighbours(values, Parsed("9.999999e" + std::to_string(e - 1)));
    }
    // Where fixed and scientific notation are about as long: with 1 and with 9 digits, whole
    // numbers whose exact digits differ from the shortest, and small fractions.
    for (const char* text : {"1e4",
                             "1e5",
                             "1e6",
                             "123456789e4",
                             "123456789e5",
                             "123456789e6",
                             "12345678e5",
                             "12345678e6",
                             "1.2345679e11",
                             "16777217",
                             "33554431",
                             "0.001",
                             "0.0001",
                             "0.00001",
                             "0.0001234",
                             "0.00012345678",
                             "0.000012345678",
                             "0.00999999",
                             "0.5",
                             "2.5e-5"}) {
        AddWithNeighbours(values, Parsed(text));
    }
    return values;
}

TEST(ShortestFloat, EdgeValuesAreWrittenAsToCharsWritesThem) {
    for (const float value : EdgeValues()) {
        EXPECT_EQ(Written(value), Expected(value)) << std::bit_cast<std::uint32_t>(value);
    }
}

TEST(ShortestFloat, RandomBitPatternsAreWrittenAsToCharsWritesThem) {
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    int mismatches = 0;
    char buffer[kShortestFloatRoom];
    for (int i = 0; i < 4'000'000 && mismatches < 10; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto bits = static_cast<std::uint32_t>(state >> 32);
        const float value = std::bit_cast<float>(bits);
        const std::string_view written(
            buffer, static_cast<std::size_t>(WriteShortestFloat(buffer, value) - buffer));
        if (written != Expected(value)) {
            ADD_FAILURE() << "bits " << bits << ": " << written << " instead of "
                          << Expected(value);
            ++mismatches;
        }
    }
}

} // namespace
} // namespace hoops::detail
