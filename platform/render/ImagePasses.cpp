// Passes over a drawn picture for the driver options that change every pixel alike.
#include "ImagePasses.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace hoops::render::detail {

namespace {

// The display gamma that "gamma correction" corrects for.
constexpr double kDisplayGamma = 2.2;

// The offset of a pixel's first byte in an image of that width.
std::size_t offsetOf(int x, int y, int width) {
    return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
            static_cast<std::size_t>(x)) *
           4;
}

template <class Change> void eachColour(Image& image, Change change) {
    for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
        change(image.rgba.data() + i);
    }
}

// A table of 256 levels, so that a pass costs a look-up per channel.
template <class Level> std::array<std::uint8_t, 256> levelTable(Level level) {
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        table[static_cast<std::size_t>(v)] =
            static_cast<std::uint8_t>(std::clamp(std::lround(level(v / 255.0) * 255), 0L, 255L));
    }
    return table;
}

void correctGamma(Image& image) {
    const auto table = levelTable([](double v) { return std::pow(v, 1 / kDisplayGamma); });
    eachColour(image, [&](std::uint8_t* p) {
        for (int c = 0; c < 3; ++c) {
            p[c] = table[p[c]];
        }
    });
}

// Luma of Rec. 601 in integers: the weights sum to 256.
void grayScale(Image& image) {
    eachColour(image, [](std::uint8_t* p) {
        const unsigned y = (77u * p[0] + 150u * p[1] + 29u * p[2] + 128u) >> 8;
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(std::min(y, 255u));
    });
}

// Levels per channel so that all of them together are at most `colors` (grays count once),
// at least 2.
int levelsFor(int colors, bool gray) {
    if (gray) {
        return std::clamp(colors, 2, 256);
    }
    int levels = 2;
    while ((levels + 1) * (levels + 1) * (levels + 1) <= colors && levels < 256) {
        ++levels;
    }
    return levels;
}

// Each level to the nearest of `levels` even steps.
void quantise(Image& image, int levels) {
    const double steps = levels - 1;
    const auto table = levelTable([steps](double v) { return std::round(v * steps) / steps; });
    eachColour(image, [&](std::uint8_t* p) {
        for (int c = 0; c < 3; ++c) {
            p[c] = table[p[c]];
        }
    });
}

std::uint8_t levelOfStep(double step, double steps) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(step, 0.0, steps) / steps * 255));
}

// Ordered dithering: each pixel's level rounded up or down by its place in a 4x4 Bayer
// matrix, so that areas between two steps mix them in a fixed pattern.
void dither(Image& image, int levels) {
    static constexpr int kBayer[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const double steps = levels - 1;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const double offset = (kBayer[y % 4][x % 4] + 0.5) / 16 - 0.5;
            std::uint8_t* p = image.rgba.data() + offsetOf(x, y, image.width);
            for (int c = 0; c < 3; ++c) {
                p[c] = levelOfStep(std::round(p[c] / 255.0 * steps + offset), steps);
            }
        }
    }
}

// Floyd-Steinberg error diffusion, row by row from the top left: what rounding a pixel
// loses is handed on to its neighbours right and below.
void diffuseErrors(Image& image, int levels) {
    const double steps = levels - 1;
    const std::size_t width = static_cast<std::size_t>(image.width);
    std::vector<double> row((width + 2) * 3, 0);
    std::vector<double> next(row.size(), 0);
    for (int y = 0; y < image.height; ++y) {
        std::fill(next.begin(), next.end(), 0);
        for (std::size_t x = 0; x < width; ++x) {
            std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            for (std::size_t c = 0; c < 3; ++c) {
                const double wanted = p[c] / 255.0 * steps + row[(x + 1) * 3 + c];
                const double step = std::clamp(std::round(wanted), 0.0, steps);
                const double error = wanted - step;
                p[c] = levelOfStep(step, steps);
                row[(x + 2) * 3 + c] += error * 7 / 16;
                next[x * 3 + c] += error * 3 / 16;
                next[(x + 1) * 3 + c] += error * 5 / 16;
                next[(x + 2) * 3 + c] += error * 1 / 16;
            }
        }
        std::swap(row, next);
    }
}

// A line of one pixel round the picture, in black.
void drawBorder(Image& image) {
    const auto paint = [&](int x, int y) {
        std::uint8_t* p = image.rgba.data() + offsetOf(x, y, image.width);
        p[0] = p[1] = p[2] = 0;
        p[3] = 255;
    };
    for (int x = 0; x < image.width; ++x) {
        paint(x, 0);
        paint(x, image.height - 1);
    }
    for (int y = 0; y < image.height; ++y) {
        paint(0, y);
        paint(image.width - 1, y);
    }
}

} // namespace

WindowRect WindowIn(const PictureOptions& options, int width, int height) {
    if (!options.subscreen) {
        return {0, 0, width, height};
    }
    const auto& [left, right, bottom, top] = *options.subscreen;
    // From -1..1 to pixels: x to the right, y down from the top.
    const auto pixel = [](float at, int side) {
        return static_cast<int>(
            std::lround((std::clamp(at, -1.0f, 1.0f) + 1) / 2 * static_cast<float>(side)));
    };
    WindowRect rect;
    rect.x = std::min(pixel(std::min(left, right), width), width - 1);
    rect.width = std::max(1, pixel(std::max(left, right), width) - rect.x);
    rect.y = std::min(pixel(-std::max(bottom, top), height), height - 1);
    rect.height = std::max(1, pixel(-std::min(bottom, top), height) - rect.y);
    return rect;
}

Image PlaceOnScreen(const Image& window, const WindowRect& rect, int width, int height) {
    Image screen;
    screen.width = width;
    screen.height = height;
    screen.rgba.assign(offsetOf(0, height, width), 0);
    for (std::size_t i = 3; i < screen.rgba.size(); i += 4) {
        screen.rgba[i] = 255;
    }
    const std::size_t row = static_cast<std::size_t>(rect.width) * 4;
    for (int y = 0; y < rect.height; ++y) {
        std::copy_n(window.rgba.data() + static_cast<std::size_t>(y) * row, row,
                    screen.rgba.data() + offsetOf(rect.x, rect.y + y, width));
    }
    return screen;
}

void FinishPicture(Image& image, const PictureOptions& options) {
    if (options.gamma) {
        correctGamma(image);
    }
    // Fewer than 8 colours cannot hold two levels of each channel: they are grays.
    const bool quantised = options.colors > 0 && options.colors < (1 << 24);
    const bool gray = options.grayScale || (quantised && options.colors < 8);
    if (gray) {
        grayScale(image);
    }
    if (quantised) {
        const int levels = levelsFor(options.colors, gray);
        switch (options.quantization) {
        case PictureOptions::Quantization::Threshold:
            quantise(image, levels);
            break;
        case PictureOptions::Quantization::Dither:
            dither(image, levels);
            break;
        case PictureOptions::Quantization::ErrorDiffusion:
            diffuseErrors(image, levels);
            break;
        }
    }
    if (options.border) {
        drawBorder(image);
    }
}

} // namespace hoops::render::detail
