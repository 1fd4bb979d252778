#include "engine/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "engine/FileUtils.h"
#include "engine/ImageBuffer.h"
#include "engine/Log.h"
#include "engine/SdlBackend.h"

namespace engine {
namespace {
Renderer* gCurrent = nullptr;
uint64_t gGeneration = 0;
constexpr size_t kMaxQuadsPerBatch = 4096;
}  // namespace

// --- Texture

struct TextureBacking {
    SDL_Surface* surface = nullptr;
    SDL_Texture* uploaded = nullptr;
    uint64_t rendererGeneration = 0;

    // A new texture around `pixels` (owned from now on).
    static RefPtr<Texture> wrap(SDL_Surface* pixels, int width, int height) {
        RefPtr<Texture> t(new Texture());
        t->backing_->surface = pixels;
        t->width_ = width;
        t->height_ = height;
        return t;
    }
    static TextureBacking& of(Texture& texture) { return *texture.backing_; }

    ~TextureBacking() {
        // A texture made for an earlier renderer went with that renderer.
        if (uploaded && rendererGeneration == gGeneration && gCurrent) SDL_DestroyTexture(uploaded);
        if (surface) SDL_FreeSurface(surface);
    }
};

namespace {
// Pictures store fully transparent pixels as black. Filtered drawing blends those into the edge
// of what is drawn, which leaves a dark fringe round a picture shown enlarged. Giving each
// transparent pixel the colour of its visible neighbours (alpha stays 0) removes the fringe.
// It works in place: a pixel it changes stays transparent, so it weighs nothing for the
// neighbours still to come.
void bleedIntoTransparentPixels(SDL_Surface* s) {
    const int w = s->w, h = s->h;
    const size_t pitch = size_t(s->pitch);
    const uint8_t* src = static_cast<const uint8_t*>(s->pixels);
    auto* dst = static_cast<uint8_t*>(s->pixels);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &src[y * pitch + size_t(x) * 4];
            if (p[3] != 0) continue;
            unsigned r = 0, g = 0, b = 0, weight = 0;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const uint8_t* q = &src[ny * pitch + size_t(nx) * 4];
                    r += q[0] * q[3];
                    g += q[1] * q[3];
                    b += q[2] * q[3];
                    weight += q[3];
                }
            }
            if (weight == 0) continue;
            uint8_t* o = &dst[y * pitch + size_t(x) * 4];
            o[0] = uint8_t(r / weight);
            o[1] = uint8_t(g / weight);
            o[2] = uint8_t(b / weight);
        }
    }
}
}  // namespace

RefPtr<Texture> textureFromSurface(SDL_Surface* surface) {
    if (!surface || surface->w <= 0 || surface->h <= 0) return nullptr;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba) {
        log("texture: cannot convert a %dx%d picture: %s", surface->w, surface->h, SDL_GetError());
        return nullptr;
    }
    // A picture without alpha, colour key or palette (the full-screen backgrounds) has no
    // transparent pixel to bleed into.
    const Uint32 format = surface->format->format;
    bool mayBeTransparent =
        SDL_ISPIXELFORMAT_ALPHA(format) || SDL_ISPIXELFORMAT_INDEXED(format) || SDL_HasColorKey(surface);
    if (mayBeTransparent && SDL_LockSurface(rgba) == 0) {
        bleedIntoTransparentPixels(rgba);
        SDL_UnlockSurface(rgba);
    }
    return TextureBacking::wrap(rgba, rgba->w, rgba->h);
}

RefPtr<Texture> Texture::createFromRGBA(int width, int height, const uint8_t* rgba) {
    if (width <= 0 || height <= 0 || !rgba) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch, rgba + size_t(y) * width * 4,
                    size_t(width) * 4);
    return TextureBacking::wrap(s, width, height);
}

Texture::Texture() : backing_(std::make_unique<TextureBacking>()) {}

Texture::~Texture() = default;

SDL_Texture* uploadedTexture(Texture* texture) {
    if (!texture || !gCurrent) return nullptr;
    TextureBacking& b = TextureBacking::of(*texture);
    if (b.uploaded && b.rendererGeneration == gGeneration) return b.uploaded;
    b.uploaded = SDL_CreateTextureFromSurface(sdlRenderer(*gCurrent), b.surface);
    b.rendererGeneration = gGeneration;
    if (!b.uploaded) {
        const std::string& name = texture->name();
        log("texture: cannot upload %s (%dx%d): %s", name.empty() ? "a picture" : name.c_str(), texture->width(),
            texture->height(), SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(b.uploaded, SDL_BLENDMODE_BLEND);
    // Pictures are often drawn scaled (puzzle pictures at 2.2, the design area over any window):
    // filter them smoothly instead of repeating pixels.
    SDL_SetTextureScaleMode(b.uploaded, SDL_ScaleModeLinear);
    return b.uploaded;
}

const uint8_t* Texture::pixels() const {
    return backing_->surface ? static_cast<const uint8_t*>(backing_->surface->pixels) : nullptr;
}

// --- TextureCache

TextureCache& TextureCache::getInstance() {
    static TextureCache* instance = new TextureCache();
    return *instance;
}

RefPtr<Texture> TextureCache::addImage(const std::string& name) {
    if (name.empty()) {
        log("picture: no file name given");
        return nullptr;
    }
    auto it = textures_.find(name);
    if (it != textures_.end()) return it->second;
    // Failures are not cached: the file may appear later (downloaded pictures).
    const FileUtils& files = FileUtils::getInstance();
    std::string path = files.fullPath(name);
    float scale = scaleInName(name);
    size_t dot = name.find_last_of('.');
    if (scale == 1 && dot != std::string::npos && dot > 0 && name.find('/', dot) == std::string::npos) {
        for (int larger : {3, 2}) {
            std::string candidate = name.substr(0, dot) + "@" + std::to_string(larger) + "x" + name.substr(dot);
            if (files.fileExists(candidate)) {
                path = files.fullPath(candidate);
                scale = float(larger);
                break;
            }
        }
    }
    bool read = false;
    std::vector<unsigned char> bytes;
    struct stat st;
    if (!path.empty() && stat(path.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) > ImageBuffer::kMaxFileBytes) {
        log("picture: cannot load \"%s\": %lld bytes are too many for a picture", name.c_str(),
            static_cast<long long>(st.st_size));
        return nullptr;
    }
    if (!path.empty()) bytes = files.readBytes(path, &read);
    if (!read) {
        log("picture: cannot load \"%s\": the file cannot be read", name.c_str());
        return nullptr;
    }
    // The header is checked before anything is decoded: a picture claiming 65535 x 65535 pixels
    // would otherwise take gigabytes.
    ImageBuffer::Format format;
    std::string why;
    if (!ImageBuffer::checkHeader(bytes.data(), bytes.size(), &format, &why)) {
        log("picture: cannot load \"%s\": %s", name.c_str(), why.c_str());
        return nullptr;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* surface = rw ? IMG_LoadTyped_RW(rw, 1, format == ImageBuffer::Format::Png ? "PNG" : "JPG") : nullptr;
    if (!surface) {
        log("picture: cannot load \"%s\": %s", name.c_str(), IMG_GetError());
        return nullptr;
    }
    RefPtr<Texture> t = textureFromSurface(surface);
    SDL_FreeSurface(surface);
    if (!t) {
        log("picture: cannot load \"%s\": unusable pixels", name.c_str());
        return nullptr;
    }
    t->setName(name);
    t->setContentScale(scale);
    textures_[name] = t;
    return t;
}

float TextureCache::scaleInName(const std::string& name) {
    // "...@2x.png" / "...@3x.jpg": the digit stands right before "x" and the extension.
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot < 3 || name[dot - 1] != 'x' || name[dot - 3] != '@') return 1;
    char digit = name[dot - 2];
    return (digit >= '2' && digit <= '4') ? float(digit - '0') : 1;
}

RefPtr<Texture> TextureCache::get(const std::string& name) const {
    auto it = textures_.find(name);
    return it == textures_.end() ? nullptr : it->second;
}

void TextureCache::add(const std::string& key, RefPtr<Texture> texture) {
    if (texture) textures_[key] = std::move(texture);
}

void TextureCache::remove(const std::string& name) { textures_.erase(name); }

size_t TextureCache::removeUnusedTextures() {
    size_t n = 0;
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second->referenceCount() == 1) {
            it = textures_.erase(it);
            ++n;
        } else {
            ++it;
        }
    }
    return n;
}

void TextureCache::removeAll() { textures_.clear(); }

// --- Renderer

static_assert(sizeof(SDL_Vertex) == 20, "unexpected SDL_Vertex layout");
static_assert(offsetof(SDL_Vertex, color) == 8 && offsetof(SDL_Vertex, tex_coord) == 12, "unexpected SDL_Vertex layout");

struct RendererBackend {
    SDL_Renderer* sdl = nullptr;
    SDL_Texture* batchTexture = nullptr;

    static std::unique_ptr<Renderer> make(SDL_Renderer* sdl) {
        auto backend = std::make_unique<RendererBackend>();
        backend->sdl = sdl;
        return std::unique_ptr<Renderer>(new Renderer(std::move(backend)));
    }
    static SDL_Renderer* of(const Renderer& renderer) { return renderer.backend_->sdl; }
};

std::unique_ptr<Renderer> makeRenderer(SDL_Renderer* sdl) { return RendererBackend::make(sdl); }

SDL_Renderer* sdlRenderer(const Renderer& renderer) { return RendererBackend::of(renderer); }

Renderer::Renderer(std::unique_ptr<RendererBackend> backend) : backend_(std::move(backend)) {
    gCurrent = this;
    ++gGeneration;
    vertices_.reserve(1024);
    SDL_Renderer* sdl = backend_->sdl;
    SDL_RendererInfo info;
    if (sdl && SDL_GetRendererInfo(sdl, &info) == 0) software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    int w = 0, h = 0;
    if (sdl) SDL_GetRendererOutputSize(sdl, &w, &h);
    setView(Rect(0, 0, 720, 1280), w, h);
}

Renderer::~Renderer() {
    if (gCurrent == this) gCurrent = nullptr;
    ++gGeneration;
}

Renderer* Renderer::current() { return gCurrent; }
uint64_t Renderer::generation() { return gGeneration; }

void Renderer::setView(const Rect& worldView, int pixelWidth, int pixelHeight) {
    flush();
    view_ = worldView;
    pixelW_ = pixelWidth;
    pixelH_ = pixelHeight;
    sx_ = view_.size.width > 0 ? pixelW_ / view_.size.width : 1;
    sy_ = view_.size.height > 0 ? pixelH_ / view_.size.height : 1;
}

void Renderer::beginFrame(const Color4B& clear) {
    quads_ = 0;
    batches_ = 0;
    clips_.clear();
    SDL_Renderer* sdl = backend_->sdl;
    SDL_RenderSetClipRect(sdl, nullptr);
    SDL_SetRenderDrawColor(sdl, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(sdl);
}

void Renderer::endFrame() { flush(); }

void Renderer::setBatchObserver(BatchObserver observer, void* user) {
    observer_ = observer;
    observerUser_ = user;
}

void Renderer::pushQuad(Texture* texture, const Vec2 corners[4], const float uv[8], const Color4B& color) {
    SDL_Texture* tex = texture ? TextureBacking::of(*texture).uploaded : nullptr;
    if (tex != backend_->batchTexture || vertices_.size() >= kMaxQuadsPerBatch * 4) {
        flush();
        backend_->batchTexture = tex;
    }
    float top = view_.origin.y + view_.size.height;
    float px[4], py[4];
    for (int i = 0; i < 4; ++i) {
        px[i] = (corners[i].x - view_.origin.x) * sx_;
        py[i] = (top - corners[i].y) * sy_;
    }
    // SDL draws an upright quad as a rectangle copy, cutting its float edges to whole pixels on
    // its own; neighbours (the parts of a nine-slice picture) could then leave a one-pixel gap.
    // Rounding each edge here makes neighbours share their edge pixel exactly.
    const float e = 1e-3f;
    if (std::fabs(py[0] - py[1]) < e && std::fabs(py[2] - py[3]) < e && std::fabs(px[0] - px[3]) < e &&
        std::fabs(px[1] - px[2]) < e) {
        for (int i = 0; i < 4; ++i) {
            px[i] = std::round(px[i]);
            py[i] = std::round(py[i]);
        }
    }
    for (int i = 0; i < 4; ++i) {
        QuadVertex v;
        v.x = px[i];
        v.y = py[i];
        v.r = color.r;
        v.g = color.g;
        v.b = color.b;
        v.a = color.a;
        v.u = uv[i * 2];
        v.v = uv[i * 2 + 1];
        vertices_.push_back(v);
    }
    ++quads_;
}

void Renderer::flush() {
    if (vertices_.empty()) return;
    size_t quads = vertices_.size() / 4;
    // The index pattern only ever grows, so steady frames reuse it without allocating.
    size_t have = indices_.size() / 6;
    if (have < quads) {
        indices_.reserve(quads * 6);
        for (size_t q = have; q < quads; ++q) {
            int b = int(q * 4);
            // Corners are bottom-left, bottom-right, top-right, top-left. Splitting along the
            // bottom-right/top-left diagonal lets SDL's software renderer recognise an upright,
            // untinted quad as a plain copy, which is many times faster than two triangles.
            int idx[6] = {b, b + 1, b + 3, b + 1, b + 2, b + 3};
            indices_.insert(indices_.end(), idx, idx + 6);
        }
    }
    const auto* verts = reinterpret_cast<const SDL_Vertex*>(vertices_.data());
    int nv = int(vertices_.size()), ni = int(quads * 6);
    SDL_RenderGeometry(backend_->sdl, backend_->batchTexture, verts, nv, indices_.data(), ni);
    if (observer_) observer_(BatchRecord{backend_->batchTexture, verts, nv, indices_.data(), ni, nullptr, nullptr, Color4B()}, observerUser_);
    ++batches_;
    vertices_.clear();
}

void Renderer::drawTexture(Texture* texture, const Rect& src, const Rect& dst, const AffineTransform& world,
                           const Color4B& color, bool srcRotated) {
    if (!texture || color.a == 0) return;
    if (!uploadedTexture(texture)) return;
    float tw = float(texture->width()), th = float(texture->height());
    Vec2 corners[4] = {world.apply({dst.minX(), dst.minY()}), world.apply({dst.maxX(), dst.minY()}),
                       world.apply({dst.maxX(), dst.maxY()}), world.apply({dst.minX(), dst.maxY()})};
    // Corners: bottom-left, bottom-right, top-right, top-left of the picture as shown.
    float uv[8];
    if (!srcRotated) {
        float u0 = src.minX() / tw, u1 = src.maxX() / tw, v0 = src.minY() / th, v1 = src.maxY() / th;
        float q[8] = {u0, v1, u1, v1, u1, v0, u0, v0};
        std::memcpy(uv, q, sizeof uv);
    } else {
        // Stored turned clockwise: the picture's top-left sits at the region's top-right.
        float u0 = src.minX() / tw, u1 = (src.minX() + src.size.height) / tw;
        float v0 = src.minY() / th, v1 = (src.minY() + src.size.width) / th;
        float q[8] = {u0, v0, u0, v1, u1, v1, u1, v0};
        std::memcpy(uv, q, sizeof uv);
    }
    if (!srcRotated && software_ && drawMagnifiedCopy(texture, src, corners, color)) return;
    pushQuad(texture, corners, uv, color);
}

bool Renderer::drawMagnifiedCopy(Texture* texture, const Rect& src, const Vec2 corners[4], const Color4B& color) {
    // SDL's software renderer samples triangles with the nearest pixel, so a picture drawn
    // larger than it is comes out blocky, and one shipped at three times its points and drawn
    // well below its pixel size (a puzzle picture in a small window) loses pixels unevenly. Its plain copy filters
    // linearly, so an upright picture scaled either way goes that way instead of into the batch.
    if (!(corners[0].y == corners[1].y && corners[2].y == corners[3].y && corners[0].x == corners[3].x &&
          corners[1].x == corners[2].x && corners[1].x > corners[0].x && corners[3].y > corners[0].y))
        return false;
    float top = view_.origin.y + view_.size.height;
    float x0 = std::round((corners[0].x - view_.origin.x) * sx_), x1 = std::round((corners[1].x - view_.origin.x) * sx_);
    float y0 = std::round((top - corners[3].y) * sy_), y1 = std::round((top - corners[0].y) * sy_);
    const float magnified = 1.2f, reduced = 0.8f;
    const bool larger = x1 - x0 > src.size.width * magnified || y1 - y0 > src.size.height * magnified;
    // Only pictures shipped larger than they lay out: the letters of the sprite sheet, drawn at
    // 0.7, stay in the batch.
    const bool smaller = texture->contentScale() > 1 && x1 - x0 < src.size.width * reduced &&
                         y1 - y0 < src.size.height * reduced;
    if (!larger && !smaller) return false;
    flush();
    SDL_Texture* tex = TextureBacking::of(*texture).uploaded;
    SDL_Rect from{int(std::lround(src.minX())), int(std::lround(src.minY())), int(std::lround(src.size.width)),
                  int(std::lround(src.size.height))};
    SDL_FRect to{x0, y0, x1 - x0, y1 - y0};
    SDL_SetTextureColorMod(tex, color.r, color.g, color.b);
    SDL_SetTextureAlphaMod(tex, color.a);
    SDL_RenderCopyF(backend_->sdl, tex, &from, &to);
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    if (observer_) {
        BatchRecord record{tex, nullptr, 0, nullptr, 0, nullptr, nullptr, Color4B()};
        record.copySrc = &from;
        record.copyDst = &to;
        record.copyColor = color;
        observer_(record, observerUser_);
    }
    ++quads_;
    ++batches_;
    return true;
}

void Renderer::drawSolidRect(const Rect& dst, const AffineTransform& world, const Color4B& color) {
    if (color.a == 0) return;
    Vec2 corners[4] = {world.apply({dst.minX(), dst.minY()}), world.apply({dst.maxX(), dst.minY()}),
                       world.apply({dst.maxX(), dst.maxY()}), world.apply({dst.minX(), dst.maxY()})};
    float uv[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    pushQuad(nullptr, corners, uv, color);
}

void Renderer::pushClip(const Rect& worldRect) {
    flush();
    Rect r = worldRect;
    if (!clips_.empty()) {
        const Rect& p = clips_.back();
        float x0 = std::max(r.minX(), p.minX()), y0 = std::max(r.minY(), p.minY());
        float x1 = std::min(r.maxX(), p.maxX()), y1 = std::min(r.maxY(), p.maxY());
        r = Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
    }
    clips_.push_back(r);
    applyClip();
}

void Renderer::popClip() {
    flush();
    if (!clips_.empty()) clips_.pop_back();
    applyClip();
}

void Renderer::applyClip() {
    if (clips_.empty()) {
        SDL_RenderSetClipRect(backend_->sdl, nullptr);
        return;
    }
    const Rect& r = clips_.back();
    float top = view_.origin.y + view_.size.height;
    SDL_Rect px;
    px.x = int(std::floor((r.minX() - view_.origin.x) * sx_));
    px.y = int(std::floor((top - r.maxY()) * sy_));
    px.w = std::max(0, int(std::ceil((r.maxX() - view_.origin.x) * sx_)) - px.x);
    px.h = std::max(0, int(std::ceil((top - r.minY()) * sy_)) - px.y);
    if (px.w == 0 || px.h == 0) {
        // SDL treats an empty clip as "no clip": clip to one pixel off-target instead.
        px = SDL_Rect{-2, -2, 1, 1};
    }
    SDL_RenderSetClipRect(backend_->sdl, &px);
}

}  // namespace engine
