/*
 * Turns PNG or JPEG bytes into tightly packed RGBA pixels and writes such pixels back to a file,
 * using SDL and SDL_image. decode checks the header first, lets SDL_image decode, converts to one
 * pixel layout and fills the members only when everything has agreed, so a failure leaves the
 * buffer empty. save goes the other way through a temporary file that is renamed into place.
 */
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

std::string lowerExtension(const std::string& path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // A dot in a folder name does not count: "pics.v1/face" has no extension, while
    // "pics.v1/face.JPG" gives "jpg".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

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
    // The 1 makes SDL_image close `rw` itself, also when decoding fails.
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
    // The size was approved from the header alone, so the decoded surface has to match it and is
    // held to the same cap.
    if (rgba->w != w || rgba->h != h || rgba->w > kMaxSide || rgba->h > kMaxSide) {
        log("ImageBuffer: picture decoded to %d x %d, its header said %d x %d; refused", rgba->w, rgba->h, w, h);
        SDL_FreeSurface(rgba);
        return false;
    }
    width_ = rgba->w;
    height_ = rgba->h;
    format_ = f;
    // Four bytes a pixel; at the cap, 4096 x 4096 x 4 is 64 MiB.
    pixels_.resize(static_cast<size_t>(width_) * height_ * 4);
    SDL_LockSurface(rgba);
    for (int y = 0; y < height_; ++y) {
        // Copied row by row because SDL may pad its rows: at width 3 a row here takes 12 bytes,
        // while the surface's pitch may be larger.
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
    // The surface borrows pixels_ without copying, so it must be freed before the buffer changes.
    // The const_cast is needed only for SDL's signature; the pixels are just read.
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
    // Process id and counter keep simultaneous saves apart, as in "a.png.tmp123-0". The name stays
    // in the target's folder because rename cannot cross file systems.
    std::string temp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(gTempCounter++);
    int rc = png ? IMG_SavePNG(out, temp.c_str()) : IMG_SaveJPG(out, temp.c_str(), 90);
    // `out` is `rgba` itself when no conversion was needed, and must then be freed only once.
    if (out != rgba) SDL_FreeSurface(out);
    SDL_FreeSurface(rgba);
    if (rc != 0) {
        log("ImageBuffer: cannot save %s: %s", path.c_str(), IMG_GetError());
        unlink(temp.c_str());
        return false;
    }
    // Replaces an existing file in one step; on failure the old file stays and the temporary one
    // is removed.
    if (rename(temp.c_str(), path.c_str()) != 0) {
        log("ImageBuffer: cannot save %s: %s", path.c_str(), strerror(errno));
        unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace engine
