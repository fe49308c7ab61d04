// What the driver options do to a picture once it is drawn: passes over the read-back image,
// each run only where its option is set, and the window's place on the screen.
#pragma once

#include <render/Render.h>

#include <array>
#include <optional>

namespace hoops::render::detail {

struct PictureOptions {
    bool grayScale = false; // "force gray scale"
    bool gamma = false;     // "gamma correction"
    int colors = 0;         // "number of colors"; 0 for all
    // The rendering option "quantization": how colours are brought to that number.
    enum class Quantization { Threshold, Dither, ErrorDiffusion } quantization{};
    bool border = false;     // "border"
    float windowOpacity = 1; // "window opacity", 0 to 1: the background's alpha
    float lightScale = 1;    // "light scaling": lit colours times this
    std::optional<std::array<float, 4>> subscreen; // "subscreen": left, right, bottom, top
};

// The part of the picture the window covers, in pixels from the top left.
struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The whole picture without a subscreen; with one, its left, right, bottom and top (from -1 to
// 1 across the picture, clamped there) as pixels, at least one each way.
WindowRect WindowIn(const PictureOptions& options, int width, int height);

// The window's picture placed in a screen of that size, black where the window is not.
Image PlaceOnScreen(const Image& window, const WindowRect& rect, int width, int height);

// Gamma correction, gray scale, the number of colours and the border, in that order; nothing
// is touched when none is set.
void FinishPicture(Image& image, const PictureOptions& options);

} // namespace hoops::render::detail
