// PNG through libpng's simplified interface, which reports failures by its result and never
// jumps out of the caller.
#include <render/Render.h>

#include <png.h>

namespace hoops::render {

namespace {

png_image Header(const Image& image, PngCompression compression) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    header.width = static_cast<png_uint_32>(image.width);
    header.height = static_cast<png_uint_32>(image.height);
    header.format = PNG_FORMAT_RGBA;
    header.flags = compression == PngCompression::Fast ? PNG_IMAGE_FLAG_FAST : 0;
    return header;
}

// Encodes the image into a buffer of `size` bytes; false when that is too small, with `size`
// then the bytes needed.
bool EncodeInto(const Image& image, PngCompression compression, std::string& bytes,
                png_alloc_size_t& size) {
    png_image header = Header(image, compression);
    bytes.resize(size);
    const png_alloc_size_t given = size;
    const auto stride = static_cast<png_int_32>(image.width * 4);
    const bool written = png_image_write_to_memory(&header, bytes.data(), &size, 0,
                                                   image.rgba.data(), stride, nullptr) != 0;
    const std::string message = header.message;
    png_image_free(&header);
    if (written) {
        bytes.resize(size);
        return true;
    }
    if (size > given) {
        return false;
    }
    throw std::runtime_error("cannot encode the picture as PNG: " + message);
}

} // namespace

std::string EncodePng(const Image& image, PngCompression compression) {
    CheckImageSize(image.width, image.height);
    if (image.rgba.size() !=
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        throw std::invalid_argument("the image holds " + std::to_string(image.rgba.size()) +
                                    " bytes, not 4 per pixel");
    }
    // A rendered picture compresses well: a buffer of an eighth of the pixels' bytes nearly
    // always holds it, and the encoding then runs once, not once to measure and once to write.
    // When it does not, libpng has said how much is needed.
    std::string bytes;
    png_alloc_size_t size = image.rgba.size() / 8 + 4096;
    if (EncodeInto(image, compression, bytes, size)) {
        return bytes;
    }
    if (!EncodeInto(image, compression, bytes, size)) {
        throw std::runtime_error("cannot encode the picture as PNG: it did not fit the size "
                                 "libpng asked for");
    }
    return bytes;
}

} // namespace hoops::render
