// An off-screen picture: draw a node tree into it between begin() and end(), then read its pixels
// or save it as a PNG. The share-a-screenshot feature and tests use it. By default the target
// shows the world rectangle (0, 0, width, height) one design unit per pixel.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Node.h"

namespace engine {

// The backend's half: the target texture, and the target begin() replaced (RenderTarget.cpp).
struct RenderTargetBackend;

class RenderTarget : public Ref {
public:
    // Null when no renderer exists or the size is not positive (logged).
    static RefPtr<RenderTarget> create(int width, int height);
    ~RenderTarget() override;

    int width() const { return width_; }
    int height() const { return height_; }
    // The world rectangle mapped onto the whole target.
    void setViewRect(const Rect& world) { view_ = world; }
    const Rect& viewRect() const { return view_; }

    // Starts drawing into the target, cleared to `clear`.
    void begin(const Color4B& clear = Color4B(0, 0, 0, 0));
    // Draws `node` and its children with the node's own world transform.
    void draw(Node* node);
    void end();

    // The pixels as RGBA bytes, first row at the top.
    bool readPixels(std::vector<uint8_t>& rgba) const;
    // Saves a PNG with alpha at `path`.
    bool saveToPNG(const std::string& path) const;
    // Saves in the writable folder under `fileName` and reports on the main thread at the start
    // of the next frame with the full path (or ok false).
    void saveToFile(const std::string& fileName, std::function<void(bool ok, const std::string& path)> done);

private:
    RenderTarget();
    std::unique_ptr<RenderTargetBackend> backend_;
    uint64_t generation_ = 0;
    int width_ = 0, height_ = 0;
    Rect view_;
    // What begin() replaced, restored by end() (with the backend's previous target).
    Rect previousView_;
    int previousW_ = 0, previousH_ = 0;
    bool drawing_ = false;
};

}  // namespace engine
