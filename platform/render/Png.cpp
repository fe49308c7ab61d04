// PNG through libpng's simplified interface, which reports failures by its result and never
// jumps out of the caller.
#include <render/Render.h>

#include <png.h>

namespace hoops::render {

std::string EncodePng(const Image& image) {
    CheckImageSize(image.width, image.height);
    if (image.rgba.size() !=
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        throw std::invalid_argument("the image holds " + std::to_string(image.rgba.size()) +
                                    " bytes, not 4 per pixel");
    }
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    header.width = static_cast<png_uint_32>(image.width);
    header.height = static_cast<png_uint_32>(image.height);
    header.format = PNG_FORMAT_RGBA;
    const auto stride = static_cast<png_int_32>(image.width * 4);
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&header, nullptr, &size, 0, image.rgba.data(), stride,
                                   nullptr)) {
        throw std::runtime_error(std::string("cannot encode the picture as PNG: ") +
                                 header.message);
    }
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&header, bytes.data(), &size, 0, image.rgba.data(), stride,
                                   nullptr)) {
        throw std::runtime_error(std::string("cannot encode the picture as PNG: ") +
                                 header.message);
    }
    bytes.resize(size);
    png_image_free(&header);
    return bytes;
}

} // namespace hoops::render
