// Reading pixels of the renderer's images in the render tests.
#pragma once

#include <render/Render.h>

#include <array>
#include <cstddef>

namespace hoops::render::test {

using Pixel = std::array<int, 4>;

inline Pixel at(const Image& image, int x, int y) {
    const auto i = static_cast<std::size_t>((y * image.width + x) * 4);
    return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2], image.rgba[i + 3]};
}

template <class Visit> void eachPixel(const Image& image, Visit visit) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            visit(x, y, at(image, x, y));
}

} // namespace hoops::render::test
