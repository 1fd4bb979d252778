// A picture that stretches to any size without distorting its border: the cap insets (a
// rectangle in the picture) cut it into nine parts; the corners keep their size, the edges
// stretch along one axis and the middle along both. Dialog panels and edit-box backgrounds use it.
#pragma once

#include <string>

#include "engine/Node.h"
#include "engine/Renderer.h"

namespace engine {

class NineSliceSprite : public Node {
public:
    // From a picture file. `capInsets` is in picture pixels, origin top-left; an empty rectangle
    // means the middle third of the picture. A missing picture logs one line and gives a node
    // that draws nothing. The content size starts as the picture's size.
    static RefPtr<NineSliceSprite> create(const std::string& file, const Rect& capInsets = Rect());
    static RefPtr<NineSliceSprite> createWithTexture(RefPtr<Texture> texture, const Rect& capInsets = Rect());
    NineSliceSprite();

    // Replaces the picture, keeping the content size when one was set.
    bool setTexture(const std::string& file);
    void setTexture(RefPtr<Texture> texture);
    Texture* texture() const { return texture_.get(); }
    // Changes the insets (empty: the middle third again).
    void setCapInsets(const Rect& capInsets);
    // The insets in use, clamped inside the picture.
    Rect capInsets() const;
    // The picture's own size.
    Size originalSize() const;

    // The nine destination rectangles (node coordinates, y up), bottom row first, left to right;
    // empty parts have zero size. Tests and drawing share it.
    void sliceRects(Rect dst[9], Rect src[9]) const;

    void draw(Renderer& renderer, const AffineTransform& world) override;
    std::string dumpKind() const override { return "NineSliceSprite"; }

private:
    RefPtr<Texture> texture_;
    Rect requestedInsets_;
};

}  // namespace engine
