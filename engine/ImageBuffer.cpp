#include "engine/ImageBuffer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "engine/Log.h"

namespace engine {
namespace {

std::atomic<unsigned> gTempCounter{0};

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

std::string lowerExtension(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return ext;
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

bool ImageBuffer::decode(const void* data, size_t size) {
    *this = ImageBuffer();
    Format f;
    int w = 0, h = 0;
    std::string why;
    if (!checkHeader(data, size, &f, &why)) {
        log("ImageBuffer: %s", why.c_str());
        return false;
    }
    probe(data, size, &f, &w, &h);
    // Cheap when already done, and the host may have called IMG_Quit since the last picture.
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw) return false;
    SDL_Surface* surface = IMG_LoadTyped_RW(rw, 1, f == Format::Png ? "PNG" : "JPG");
    if (!surface) {
        log("ImageBuffer: cannot decode the picture: %s", IMG_GetError());
        return false;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(surface);
    if (!rgba) {
        log("ImageBuffer: cannot convert the picture: %s", SDL_GetError());
        return false;
    }
    if (rgba->w != w || rgba->h != h || rgba->w > kMaxSide || rgba->h > kMaxSide) {
        log("ImageBuffer: picture decoded to %d x %d, its header said %d x %d; refused", rgba->w, rgba->h, w, h);
        SDL_FreeSurface(rgba);
        return false;
    }
    width_ = rgba->w;
    height_ = rgba->h;
    format_ = f;
    pixels_.resize(static_cast<size_t>(width_) * height_ * 4);
    SDL_LockSurface(rgba);
    for (int y = 0; y < height_; ++y) {
        memcpy(&pixels_[static_cast<size_t>(y) * width_ * 4], static_cast<unsigned char*>(rgba->pixels) + y * rgba->pitch,
               static_cast<size_t>(width_) * 4);
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return true;
}

bool ImageBuffer::save(const std::string& path, bool keepAlpha) const {
    if (empty()) {
        log("ImageBuffer: nothing to save to %s", path.c_str());
        return false;
    }
    std::string ext = lowerExtension(path);
    bool png = ext == "png";
    bool jpeg = ext == "jpg" || ext == "jpeg";
    if (!png && !jpeg) {
        log("ImageBuffer: cannot tell the format of %s from its extension", path.c_str());
        return false;
    }
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    SDL_Surface* rgba = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(pixels_.data()), width_,
                                                           height_, 32, width_ * 4, SDL_PIXELFORMAT_RGBA32);
    if (!rgba) {
        log("ImageBuffer: cannot save %s: %s", path.c_str(), SDL_GetError());
        return false;
    }
    SDL_Surface* out = rgba;
    if (jpeg || !keepAlpha) {
        // Converting to a format without alpha keeps the colour values as they are.
        SDL_SetSurfaceBlendMode(rgba, SDL_BLENDMODE_NONE);
        out = SDL_ConvertSurfaceFormat(rgba, SDL_PIXELFORMAT_RGB24, 0);
        if (!out) {
            log("ImageBuffer: cannot save %s: %s", path.c_str(), SDL_GetError());
            SDL_FreeSurface(rgba);
            return false;
        }
    }
    std::string temp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(gTempCounter++);
    int rc = png ? IMG_SavePNG(out, temp.c_str()) : IMG_SaveJPG(out, temp.c_str(), 90);
    if (out != rgba) SDL_FreeSurface(out);
    SDL_FreeSurface(rgba);
    if (rc != 0) {
        log("ImageBuffer: cannot save %s: %s", path.c_str(), IMG_GetError());
        unlink(temp.c_str());
        return false;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        log("ImageBuffer: cannot save %s: %s", path.c_str(), strerror(errno));
        unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace engine
