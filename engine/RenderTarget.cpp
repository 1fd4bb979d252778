/*
 * Redirects the shared renderer into an SDL target texture and copies the result back to memory or
 * a PNG. begin() remembers the renderer's target and view and installs its own, draw() visits
 * nodes only while that is in effect, and end() puts the remembered ones back. Saving builds on
 * readPixels(), which switches targets briefly by itself. The generation stored at creation ties
 * the texture to one renderer.
 */
#include "engine/RenderTarget.h"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/Renderer.h"
#include "engine/SdlBackend.h"

namespace engine {

struct RenderTargetBackend {
    SDL_Texture* texture = nullptr;
    SDL_Texture* previousTarget = nullptr;
};

RenderTarget::RenderTarget() : backend_(std::make_unique<RenderTargetBackend>()) {}

RefPtr<RenderTarget> RenderTarget::create(int width, int height) {
    Renderer* r = Renderer::current();
    if (!r) {
        log("render target: no renderer");
        return nullptr;
    }
    // Both sides may be 1 to 8192 pixels: 8192x8192 passes, 8193x1 is refused.
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192) {
        log("render target: unusable size %dx%d", width, height);
        return nullptr;
    }
    SDL_Texture* tex = SDL_CreateTexture(sdlRenderer(*r), SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width, height);
    if (!tex) {
        log("render target: cannot make a %dx%d target: %s", width, height, SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    // The constructor is private, so makeRef() cannot be used here.
    RefPtr<RenderTarget> t(new RenderTarget());
    t->backend_->texture = tex;
    t->generation_ = Renderer::generation();
    t->width_ = width;
    t->height_ = height;
    t->view_ = Rect(0, 0, float(width), float(height));
    return t;
}

RenderTarget::~RenderTarget() {
    if (drawing_) end();
    // A texture from an earlier renderer went with that renderer, so it is destroyed only while
    // its own is current.
    if (backend_->texture && generation_ == Renderer::generation() && Renderer::current()) SDL_DestroyTexture(backend_->texture);
}

void RenderTarget::begin(const Color4B& clear) {
    Renderer* r = Renderer::current();
    if (!r || drawing_ || generation_ != Renderer::generation()) return;
    // Quads batched so far belong to the old target. setView() flushes too, but only after the
    // switch, when they would land in this texture.
    r->flush();
    backend_->previousTarget = SDL_GetRenderTarget(sdlRenderer(*r));
    previousView_ = r->view();
    previousW_ = r->pixelWidth();
    previousH_ = r->pixelHeight();
    SDL_SetRenderTarget(sdlRenderer(*r), backend_->texture);
    SDL_RenderSetClipRect(sdlRenderer(*r), nullptr);
    r->setView(view_, width_, height_);
    SDL_SetRenderDrawColor(sdlRenderer(*r), clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(sdlRenderer(*r));
    drawing_ = true;
}

void RenderTarget::draw(Node* node) {
    Renderer* r = Renderer::current();
    if (!drawing_ || !r || !node) return;
    // The parent's world transform is the starting point; a node without a parent starts from
    // identity.
    AffineTransform parentWorld = node->parent() ? node->parent()->nodeToWorldTransform() : AffineTransform();
    node->visit(*r, parentWorld, 255);
}

void RenderTarget::end() {
    Renderer* r = Renderer::current();
    if (!drawing_ || !r) return;
    // Sends the last batched quads into this texture before the old target returns.
    r->flush();
    SDL_SetRenderTarget(sdlRenderer(*r), backend_->previousTarget);
    r->setView(previousView_, previousW_, previousH_);
    drawing_ = false;
}

bool RenderTarget::readPixels(std::vector<uint8_t>& rgba) const {
    Renderer* r = Renderer::current();
    if (!r || generation_ != Renderer::generation()) return false;
    r->flush();
    SDL_Texture* previous = SDL_GetRenderTarget(sdlRenderer(*r));
    SDL_SetRenderTarget(sdlRenderer(*r), backend_->texture);
    // Four bytes per pixel without row padding: 100x50 gives 400 bytes a row, 20000 in all. If
    // reading fails, the buffer keeps this size.
    rgba.assign(size_t(width_) * height_ * 4, 0);
    int rc = SDL_RenderReadPixels(sdlRenderer(*r), nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), width_ * 4);
    SDL_SetRenderTarget(sdlRenderer(*r), previous);
    if (rc != 0) log("render target: cannot read pixels: %s", SDL_GetError());
    return rc == 0;
}

bool RenderTarget::saveToPNG(const std::string& path) const {
    std::vector<uint8_t> rgba;
    if (!readPixels(rgba)) return false;
    // The surface borrows rgba's memory instead of copying it, so rgba must outlive it.
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), width_, height_, 32, width_ * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    int rc = IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) log("render target: cannot write \"%s\": %s", path.c_str(), IMG_GetError());
    return rc == 0;
}

void RenderTarget::saveToFile(const std::string& fileName, std::function<void(bool, const std::string&)> done) {
    std::string path = FileUtils::getInstance().writableDir() + fileName;
    bool ok = saveToPNG(path);
    // The file is already written by now; only the report waits. The lambda holds copies, so it
    // does not depend on this target staying alive.
    if (done) postToMainThread([done, ok, path] { done(ok, path); });
}

}  // namespace engine
