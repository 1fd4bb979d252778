// One picture of a widget (a button's normal, pressed or disabled look, an image view's
// picture), taken from a file or from a frame of the sprite-frame cache. Widgets draw it
// themselves instead of keeping sprite children, so their node tree holds only what the game adds.
#pragma once

#include <string>

#include "engine/Renderer.h"

namespace engine {

enum class TextureSource { File, SpriteFrame };

class Picture {
public:
    // Loads `name`; false (and an empty picture) when it cannot be found. An empty name just
    // clears the picture. Missing files and frames log one line naming them.
    bool load(const std::string& name, TextureSource source);
    void clear();
    bool empty() const { return !texture_; }
    // The untrimmed size of the picture.
    Size size() const { return size_; }
    const std::string& name() const { return name_; }
    Texture* texture() const { return texture_.get(); }
    // Draws the picture so that its whole (untrimmed) area fills `dst` (node coordinates).
    void draw(Renderer& renderer, const Rect& dst, const AffineTransform& world, const Color4B& tint) const;

private:
    RefPtr<Texture> texture_;
    Rect rect_;       // in the texture, origin top-left (unrotated width and height)
    Rect placement_;  // where the rect sits inside the untrimmed area, y up
    Size size_;
    bool rotated_ = false;
    std::string name_;
};

}  // namespace engine
