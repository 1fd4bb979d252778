// The picture checks that need no decoding (ImageBuffer::probe and ImageBuffer::checkHeader),
// kept apart from the SDL-based decoding so that programs without SDL (the server's admin tool,
// which checks the pictures of a quiz pack before publishing them) use the same rules.
#include <cstdio>
#include <cstring>

#include "engine/ImageBuffer.h"

namespace engine {
namespace {

unsigned readBig16(const unsigned char* p) { return (unsigned(p[0]) << 8) | p[1]; }
unsigned long readBig32(const unsigned char* p) {
    return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
           (static_cast<unsigned long>(p[2]) << 8) | p[3];
}

bool probePng(const unsigned char* b, size_t n, int* w, int* h) {
    // Signature, then the IHDR chunk: length, "IHDR", width, height (big-endian).
    if (n < 24 || memcmp(b + 12, "IHDR", 4) != 0) return false;
    unsigned long pw = readBig32(b + 16), ph = readBig32(b + 20);
    if (pw > 0x7fffffffUL || ph > 0x7fffffffUL) return false;
    *w = static_cast<int>(pw);
    *h = static_cast<int>(ph);
    return true;
}

bool probeJpeg(const unsigned char* b, size_t n, int* w, int* h) {
    // Walk the marker segments up to the first start-of-frame, which holds height and width.
    size_t i = 2;
    while (i + 4 <= n) {
        if (b[i] != 0xFF) return false;
        unsigned char marker = b[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return false;  // image data before any frame header
        unsigned len = readBig16(b + i + 2);
        if (len < 2) return false;
        bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (i + 9 > n || len < 7) return false;
            *h = static_cast<int>(readBig16(b + i + 5));
            *w = static_cast<int>(readBig16(b + i + 7));
            return true;
        }
        i += 2 + len;
    }
    return false;
}

}  // namespace

bool ImageBuffer::probe(const void* data, size_t size, Format* format, int* width, int* height) {
    const unsigned char* b = static_cast<const unsigned char*>(data);
    static const unsigned char kPngSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    int w = 0, h = 0;
    Format f = Format::Unknown;
    if (b && size >= 8 && memcmp(b, kPngSig, 8) == 0) {
        if (!probePng(b, size, &w, &h)) return false;
        f = Format::Png;
    } else if (b && size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
        if (!probeJpeg(b, size, &w, &h)) return false;
        f = Format::Jpeg;
    } else {
        return false;
    }
    if (format) *format = f;
    if (width) *width = w;
    if (height) *height = h;
    return true;
}

bool ImageBuffer::checkHeader(const void* data, size_t size, Format* format, std::string* why) {
    Format f;
    int w = 0, h = 0;
    char text[128];
    if (size > kMaxFileBytes) {
        snprintf(text, sizeof text, "%zu bytes are too many for a picture (at most %zu)", size, kMaxFileBytes);
    } else if (!probe(data, size, &f, &w, &h)) {
        snprintf(text, sizeof text, "%zu bytes are not a PNG or JPEG picture", size);
    } else if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
        snprintf(text, sizeof text, "picture of %d x %d refused (at most %d x %d)", w, h, kMaxSide, kMaxSide);
    } else {
        if (format) *format = f;
        return true;
    }
    if (why) *why = text;
    return false;
}

}  // namespace engine
