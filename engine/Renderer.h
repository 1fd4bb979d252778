// Drawing for nodes: textures (pictures in memory, uploaded to the GPU or software renderer on
// first use), the texture cache keyed by resource name, and the renderer that draws textured and
// solid quads under any affine transform. Sprites, labels, nine-slice sprites and widgets use it.
// What the drawing needs of SDL stays in the backend's files (engine/SdlBackend.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

// The backend's halves of a texture and of the renderer (defined in Renderer.cpp).
struct TextureBacking;
struct RendererBackend;

class Texture : public Ref {
public:
    // From tightly packed RGBA bytes (4 per pixel), first row at the top.
    static RefPtr<Texture> createFromRGBA(int width, int height, const uint8_t* rgba);
    ~Texture() override;

    int width() const { return width_; }
    int height() const { return height_; }
    // The size in pixels.
    Size size() const { return Size(float(width_), float(height_)); }
    // Pixels per layout point: 3 for a picture loaded from "name@3x.png". A sprite of this
    // texture lays out at pointSize() and the renderer samples all of its pixels, so a picture
    // drawn larger than its points (a big window, fullscreen, HiDPI) stays sharp.
    float contentScale() const { return contentScale_; }
    void setContentScale(float scale) { contentScale_ = scale > 0 ? scale : 1; }
    // The size in layout points (pixels divided by the content scale).
    Size pointSize() const { return Size(float(width_) / contentScale_, float(height_) / contentScale_); }
    // The resource name it was loaded from (empty for made-up textures).
    const std::string& name() const { return name_; }
    void setName(const std::string& n) { name_ = n; }
    // The pixels kept in memory (RGBA32, width*4 per row), for tests and readback.
    const uint8_t* pixels() const;

private:
    friend struct TextureBacking;
    Texture();
    // The pixels in memory and their upload to the current renderer, in the backend's types.
    std::unique_ptr<TextureBacking> backing_;
    int width_ = 0, height_ = 0;
    float contentScale_ = 1;
    std::string name_;
};

// Pictures by resource name. A missing or unreadable picture logs one line naming the file and
// yields null (the sprite that asked draws nothing). A picture may be shipped drawn larger than it
// lays out: asked for "figures/sun.png", the cache loads "figures/sun@3x.png" (or "@2x") when
// that file is there, under the name asked for, with its content scale set.
class TextureCache {
public:
    static TextureCache& getInstance();

    // The cached texture, loading it on first request; null when it cannot be loaded.
    RefPtr<Texture> addImage(const std::string& name);
    // The cached texture or null, without loading.
    RefPtr<Texture> get(const std::string& name) const;
    // Puts a made-up texture under a key (replacing any with that key).
    void add(const std::string& key, RefPtr<Texture> texture);
    void remove(const std::string& name);
    // Drops textures nobody else holds; returns how many were dropped.
    size_t removeUnusedTextures();
    void removeAll();
    size_t count() const { return textures_.size(); }
    // The content scale a file name states ("sun@3x.png" is 3), 1 when it states none.
    static float scaleInName(const std::string& name);

private:
    TextureCache() = default;
    std::map<std::string, RefPtr<Texture>> textures_;
};

// Draws quads into the current target (the window, the headless surface or a render target).
// Coordinates given to it are world (design) coordinates; it maps its view rectangle onto the
// target's pixels, so the design area stretches over the whole target (exact fit).
class Renderer {
public:
    // Made by the host through makeRenderer (engine/SdlBackend.h).
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // The renderer of the running host, or null (no window or surface yet).
    static Renderer* current();
    // Changes with every new renderer, so textures know when to re-upload.
    static uint64_t generation();

    // Draws `src` (texture pixels, origin top-left) into `dst` (node coordinates, y up), mapped
    // by `world`. `color` tints and its alpha is the opacity. A rotated source is stored turned
    // 90 degrees clockwise in the texture (as sprite sheets store it): `src` gives the unturned
    // width and height, and the texture region is (x, y, src height, src width).
    void drawTexture(Texture* texture, const Rect& src, const Rect& dst, const AffineTransform& world,
                     const Color4B& color, bool srcRotated = false);
    // A solid rectangle in node coordinates.
    void drawSolidRect(const Rect& dst, const AffineTransform& world, const Color4B& color);
    // Restricts drawing to a world rectangle (nested clips intersect) until the matching pop.
    void pushClip(const Rect& worldRect);
    void popClip();
    // Sends the batched quads to SDL (done automatically before texture changes and at frame end).
    void flush();

    // Starts a frame: clears the target and maps `view` (world) onto it.
    void beginFrame(const Color4B& clear);
    void endFrame();
    // The world rectangle shown on the target and the target's pixel size.
    void setView(const Rect& worldView, int pixelWidth, int pixelHeight);
    const Rect& view() const { return view_; }
    int pixelWidth() const { return pixelW_; }
    int pixelHeight() const { return pixelH_; }

    // Counters of the last frame, for benchmarks.
    int quadsThisFrame() const { return quads_; }
    int batchesThisFrame() const { return batches_; }

    // Observes every batch sent to SDL (the benchmark records and replays them). Null removes it.
    // The record is defined with the backend (engine/SdlBackend.h).
    struct BatchRecord;
    using BatchObserver = void (*)(const BatchRecord& batch, void* user);
    void setBatchObserver(BatchObserver observer, void* user);

private:
    friend struct RendererBackend;
    explicit Renderer(std::unique_ptr<RendererBackend> backend);
    // Same memory layout as SDL_Vertex (checked in the implementation).
    struct QuadVertex {
        float x, y;
        uint8_t r, g, b, a;
        float u, v;
    };
    // `texture` is already uploaded (null for a solid quad).
    void pushQuad(Texture* texture, const Vec2 corners[4], const float uv[8], const Color4B& color);
    bool drawMagnifiedCopy(Texture* texture, const Rect& src, const Vec2 corners[4], const Color4B& color);
    void applyClip();

    // The SDL renderer, and the texture of the batch being filled.
    std::unique_ptr<RendererBackend> backend_;
    bool software_ = false;  // SDL's software renderer: see drawMagnifiedCopy
    Rect view_;
    int pixelW_ = 0, pixelH_ = 0;
    float sx_ = 1, sy_ = 1;
    std::vector<QuadVertex> vertices_;  // reused from frame to frame: no allocation when steady
    std::vector<int> indices_;
    std::vector<Rect> clips_;
    int quads_ = 0, batches_ = 0;
    BatchObserver observer_ = nullptr;
    void* observerUser_ = nullptr;
};

}  // namespace engine
