// PNG files with text chunks, and PNG files read back: what lets a picture say how it was made
// and a test compare one with a reference. The texts go in as tEXt chunks placed after IHDR
// in the bytes libpng's simplified writer makes; the reader scans the chunks itself and
// decodes the image with libpng's simplified reader, which reports failures by its result.
#include "GlContext.h"
#include "GlObjects.h"

#include <render/Render.h>

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace hoops::render {

namespace {

constexpr std::size_t kSignatureSize = 8;
// 8 signature bytes, then IHDR's length (4), type (4), data (13) and checksum (4) make 33.
// EncodePng inserts its text chunks at this offset, and DecodePng accepts nothing shorter.
constexpr std::size_t kHeaderChunkEnd = kSignatureSize + 4 + 4 + 13 + 4; // IHDR's end

void PutBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFFU);
    }
}

// The caller must have checked that four bytes lie at `at`. The cast to unsigned char keeps a byte
// of 0x80 or more from being sign-extended over the bytes already read.
std::uint32_t GetBigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// Accepts Latin-1's printable bytes, 32 to 126 and 161 to 255. A zero byte fails, which matters
// because the first zero in a tEXt chunk ends the keyword.
void CheckKeyword(const std::string& keyword) {
    bool printable =
        !keyword.empty() && keyword.size() <= 79 && keyword.front() != ' ' && keyword.back() != ' ';
    for (const char c : keyword) {
        const auto u = static_cast<unsigned char>(c);
        printable = printable && ((u >= 32 && u <= 126) || u >= 161);
    }
    if (!printable) {
        throw std::invalid_argument("a PNG text keyword has 1 to 79 printable characters and "
                                    "no space at either end, not \"" +
                                    keyword + "\"");
    }
}

// The length field counts neither the type nor itself, while the checksum covers type and data.
// Keyword "Title" with text "Hi" gives 12 bytes of `data`, a length field of 8 and a chunk of 20
// bytes.
std::string TextChunk(const std::string& keyword, const std::string& text) {
    CheckKeyword(keyword);
    const std::string data = "tEXt" + keyword + '\0' + text;
    std::string chunk;
    PutBigEndian(chunk, static_cast<std::uint32_t>(data.size() - 4));
    chunk += data;
    PutBigEndian(chunk,
                 static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                                  static_cast<uInt>(data.size()))));
    return chunk;
}

[[noreturn]] void NotPng(const std::string& reason) {
    throw std::invalid_argument("not a PNG picture: " + reason);
}

PngTexts ReadTexts(const std::string& bytes) {
    PngTexts texts;
    std::size_t at = kSignatureSize;
    // 12 bytes are the least a chunk takes: length, type and checksum around no data. This
    // condition also keeps the subtraction below from wrapping, and comparing with what remains
    // avoids a sum that could overflow.
    while (at + 12 <= bytes.size()) {
        const std::uint32_t length = GetBigEndian(bytes, at);
        if (length > bytes.size() - at - 12) {
            NotPng("a chunk runs past the end of the file");
        }
        const std::string type = bytes.substr(at + 4, 4);
        if (type == "tEXt") {
            const std::string data = bytes.substr(at + 8, length);
            const std::size_t zero = data.find('\0');
            // A tEXt chunk without the separating zero is skipped, not reported as an error.
            if (zero != std::string::npos) {
                texts.emplace_back(data.substr(0, zero), data.substr(zero + 1));
            }
        }
        if (type == "IEND") {
            break;
        }
        at += 12 + static_cast<std::size_t>(length);
    }
    return texts;
}

} // namespace

std::string EncodePng(const Image& image, const PngTexts& texts, int compression) {
    std::string chunks;
    // Built before the pixels are encoded, so a bad keyword throws before that work is done. Order
    // and repeated keywords are kept.
    for (const auto& [keyword, text] : texts) {
        chunks += TextChunk(keyword, text);
    }
    std::string bytes = EncodePng(image, compression);
    bytes.insert(kHeaderChunkEnd, chunks);
    return bytes;
}

DecodedPng DecodePng(const std::string& bytes) {
    if (bytes.size() < kHeaderChunkEnd ||
        png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, kSignatureSize) != 0) {
        NotPng("it does not start with the PNG signature");
    }
    DecodedPng decoded;
    decoded.texts = ReadTexts(bytes);
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&header, bytes.data(), bytes.size())) {
        NotPng(header.message);
    }
    // Asks libpng to convert whatever the file stores to four bytes a pixel; PNG_IMAGE_SIZE below
    // depends on it.
    header.format = PNG_FORMAT_RGBA;
    CheckImageSize(static_cast<int>(header.width), static_cast<int>(header.height));
    decoded.image.width = static_cast<int>(header.width);
    decoded.image.height = static_cast<int>(header.height);
    decoded.image.rgba.resize(PNG_IMAGE_SIZE(header));
    if (!png_image_finish_read(&header, nullptr, decoded.image.rgba.data(), 0, nullptr)) {
        // NotPng throws, so the message is copied and libpng's state freed first.
        const std::string reason = header.message;
        png_image_free(&header);
        NotPng(reason);
    }
    return decoded;
}

Device GraphicsDevice() {
    // Held until the return, since glGetString needs a current context; a null answer becomes an
    // empty string.
    const detail::RenderContext::Current current;
    const auto text = [](GLenum name) {
        const GLubyte* value = glGetString(name);
        return value == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(value));
    };
    return {text(GL_RENDERER), text(GL_VERSION)};
}

} // namespace hoops::render
