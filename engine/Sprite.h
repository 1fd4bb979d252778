// Sprites: a textured node showing a whole picture or one frame of a sprite sheet, and the
// sprite-frame cache that loads sheets (.plist XML property lists) and hands out frames by name.
// Used by every picture on screen; letter pictures come from the frame cache.
#pragma once

#include <map>
#include <string>

#include "engine/Node.h"
#include "engine/Renderer.h"

namespace engine {

// One named rectangle of a sheet's texture. `rect` is in texture pixels, origin top-left; a
// rotated frame is stored turned 90 degrees clockwise in the texture (its rect keeps the unturned
// width and height).
// Trimmed frames carry their untrimmed size and the offset of the trimmed centre (y up).
class SpriteFrame : public Ref {
public:
    static RefPtr<SpriteFrame> create(RefPtr<Texture> texture, const Rect& rect, bool rotated = false,
                                      const Vec2& offset = Vec2(), const Size& originalSize = Size());
    Texture* texture() const { return texture_.get(); }
    const Rect& rect() const { return rect_; }
    bool isRotated() const { return rotated_; }
    const Vec2& offset() const { return offset_; }
    const Size& originalSize() const { return originalSize_; }

private:
    RefPtr<Texture> texture_;
    Rect rect_;
    bool rotated_ = false;
    Vec2 offset_;
    Size originalSize_;
};

class SpriteSheetCache {
public:
    static SpriteSheetCache& getInstance();

    // Loads a sheet. The texture is `textureFile`, or the sheet's own metadata name, or the plist
    // name with ".png". Returns how many frames were added; a malformed file logs and adds none.
    int loadSheet(const std::string& plistFile, const std::string& textureFile = "");
    // The same from XML text already in memory.
    int addSpriteFramesWithXml(const std::string& xml, RefPtr<Texture> texture, const std::string& what);
    // The frame or null (no log: callers decide).
    SpriteFrame* getSpriteFrame(const std::string& name) const;
    void addSpriteFrame(const std::string& name, RefPtr<SpriteFrame> frame);
    void removeAll();
    size_t count() const { return frames_.size(); }

private:
    SpriteSheetCache() = default;
    std::map<std::string, RefPtr<SpriteFrame>> frames_;
};

class Sprite : public Node {
public:
    // An empty sprite (draws nothing until it gets a texture).
    static RefPtr<Sprite> create();
    // From a picture file; a missing picture logs one line and gives an empty sprite.
    static RefPtr<Sprite> create(const std::string& file);
    static RefPtr<Sprite> createWithTexture(RefPtr<Texture> texture);
    static RefPtr<Sprite> createWithTexture(RefPtr<Texture> texture, const Rect& rect);
    // From a frame of the frame cache; an unknown name logs one line and gives an empty sprite.
    static RefPtr<Sprite> createFromFrame(const std::string& name);
    static RefPtr<Sprite> createWithSpriteFrame(RefPtr<SpriteFrame> frame);

    // Shows a whole picture; the content size becomes its size. False (and nothing shown) when
    // the picture cannot be loaded.
    bool setTexture(const std::string& file);
    void setTexture(RefPtr<Texture> texture);
    // Shows part of the current texture (texture pixels, origin top-left).
    void setTextureRect(const Rect& rect);
    void setSpriteFrame(RefPtr<SpriteFrame> frame);
    // False (logged) when the frame cache has no such frame; the sprite keeps what it showed.
    bool setSpriteFrame(const std::string& name);
    Texture* texture() const { return texture_.get(); }
    const Rect& textureRect() const { return rect_; }
    void setFlippedX(bool f) { flipX_ = f; }
    void setFlippedY(bool f) { flipY_ = f; }
    bool isFlippedX() const { return flipX_; }
    bool isFlippedY() const { return flipY_; }

    void draw(Renderer& renderer, const AffineTransform& world) override;
    std::string dumpKind() const override { return "Sprite"; }

private:
    RefPtr<Texture> texture_;
    Rect rect_;
    Rect drawRect_;  // where the (possibly trimmed) rect sits inside the content, y up
    bool rotated_ = false;
    bool flipX_ = false, flipY_ = false;
};

}  // namespace engine
