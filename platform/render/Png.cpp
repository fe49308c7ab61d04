// PNG through libpng's write interface, into a buffer sized up front: one pass of filtering
// and deflate per picture. libpng reports errors by longjmp; the jump stays inside WriteRows,
// whose frame holds nothing that needs destroying, and becomes a message there.
#include <render/Render.h>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>

namespace hoops::render {

namespace {

// Where libpng's output goes: a block grown by doubling, owned by EncodePng's std::string.
struct Sink {
    std::string* bytes;
    std::size_t used;
};

void WriteBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    std::string& bytes = *sink->bytes;
    if (bytes.size() - sink->used < length) {
        bool grown = true;
        try {
            bytes.resize(std::max(bytes.size() * 2, sink->used + length));
        } catch (const std::bad_alloc&) {
            grown = false;
        }
        if (!grown) {
            png_error(png, "out of memory");
        }
    }
    std::memcpy(bytes.data() + sink->used, data, length);
    sink->used += length;
}

void FlushNothing(png_structp /*png*/) {}

// libpng's messages: an error is kept for the caller and ends the encoding; warnings (none
// are expected for an 8-bit RGBA image) are dropped.
void OnError(png_structp png, png_const_charp message) {
    auto* kept = static_cast<char*>(png_get_error_ptr(png));
    std::strncpy(kept, message, 127);
    kept[127] = '\0';
    png_longjmp(png, 1);
}

void OnWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// The filter that pays at this level: Up costs one subtraction a byte and suits rendered
// pictures (flat areas, smooth gradients down the rows); from level 4 on the files are meant
// to be small, and libpng tries every filter per row.
int FilterFor(int compression) {
    if (compression == 0) {
        return PNG_FILTER_NONE;
    }
    return compression <= 3 ? PNG_FILTER_UP : PNG_ALL_FILTERS;
}

// Writes the whole file; false with `message` set when libpng stopped.
bool WriteRows(png_structp png, png_infop info, const Image& image, int compression) {
    if (setjmp(png_jmpbuf(png)) != 0) { // NOLINT(cert-err52-cpp): libpng reports so
        return false;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, compression);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, FilterFor(compression));
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, image.rgba.data() + stride * static_cast<std::size_t>(y));
    }
    png_write_end(png, info);
    return true;
}

} // namespace

void CheckPngCompression(int compression) {
    if (compression < kPngFastest || compression > kPngSmallest) {
        throw std::invalid_argument(
            "the PNG compression must be from " + std::to_string(kPngFastest) + " to " +
            std::to_string(kPngSmallest) + ", not " + std::to_string(compression));
    }
}

std::string EncodePng(const Image& image, int compression) {
    CheckImageSize(image.width, image.height);
    CheckPngCompression(compression);
    if (image.rgba.size() !=
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
        throw std::invalid_argument("the image holds " + std::to_string(image.rgba.size()) +
                                    " bytes, not 4 per pixel");
    }
    char message[128] = "libpng could not start";
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message, &OnError, &OnWarning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error(std::string("cannot encode the picture as PNG: ") + message);
    }
    // A rendered picture compresses well: an eighth of the pixels' bytes nearly always holds
    // it; a picture that does not grows the buffer a few times.
    std::string bytes(image.rgba.size() / 8 + 4096, '\0');
    Sink sink{&bytes, 0};
    png_set_write_fn(png, &sink, &WriteBytes, &FlushNothing);
    const bool written = WriteRows(png, info, image, compression);
    png_destroy_write_struct(&png, &info);
    if (!written) {
        throw std::runtime_error(std::string("cannot encode the picture as PNG: ") + message);
    }
    bytes.resize(sink.used);
    return bytes;
}

} // namespace hoops::render
