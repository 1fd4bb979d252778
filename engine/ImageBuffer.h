// Image buffer: a picture decoded from PNG or JPEG bytes into RGBA pixels, and saved back as PNG
// or JPEG. The backend client uses it to check and store downloaded pictures; bytes from outside
// are checked (format, 4096 x 4096 cap read from the header before any decoding) and a bad one
// fails with a log line. Used on the main thread, where HTTP completions run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

class ImageBuffer {
public:
    enum class Format { Unknown, Png, Jpeg };
    static constexpr int kMaxSide = 4096;

    // Reads the format and size from the first bytes without decoding. False when the bytes do
    // not start like a PNG or JPEG or the header is cut short.
    static bool probe(const void* data, size_t size, Format* format, int* width, int* height);

    // The check every picture passes before it is decoded, on every path (textures, the sprite
    // sheet, downloads): PNG or JPEG by its first bytes, and both sides 1..kMaxSide as its header
    // gives them. False with a reason for a log line ("picture of 65535 x 65535 refused (at
    // most 4096 x 4096)") otherwise; nothing is decoded either way.
    static bool checkHeader(const void* data, size_t size, Format* format, std::string* why);
    // Files larger than this are not read as pictures at all: a 4096 x 4096 picture needs far less.
    static constexpr size_t kMaxFileBytes = 128u << 20;

    // Decodes PNG or JPEG bytes (the format is taken from the bytes). False, with a log line and
    // an empty buffer, for other bytes, a damaged picture or a side above kMaxSide.
    bool decode(const void* data, size_t size);
    bool decode(const std::vector<char>& bytes) { return decode(bytes.data(), bytes.size()); }
    bool decode(const std::vector<unsigned char>& bytes) { return decode(bytes.data(), bytes.size()); }

    // Saves as PNG (".png") or JPEG (".jpg", ".jpeg"), by the file's extension, any case. Without
    // `keepAlpha` the colour channels are written as they are and the alpha channel dropped (JPEG
    // never has one). The file appears whole or not at all (temporary file, then rename).
    bool save(const std::string& path, bool keepAlpha = true) const;

    bool empty() const { return width_ == 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    Format sourceFormat() const { return format_; }
    // Rows top to bottom, four bytes a pixel in R, G, B, A order.
    const std::vector<unsigned char>& pixels() const { return pixels_; }

private:
    int width_ = 0;
    int height_ = 0;
    Format format_ = Format::Unknown;
    std::vector<unsigned char> pixels_;
};

}  // namespace engine
