#include "engine/NineSliceSprite.h"

#include <algorithm>

namespace engine {

NineSliceSprite::NineSliceSprite() { setAnchorPoint(Vec2(0.5f, 0.5f)); }

RefPtr<NineSliceSprite> NineSliceSprite::create(const std::string& file, const Rect& capInsets) {
    RefPtr<NineSliceSprite> sprite = makeRef<NineSliceSprite>();
    sprite->requestedInsets_ = capInsets;
    sprite->setTexture(file);
    return sprite;
}

RefPtr<NineSliceSprite> NineSliceSprite::createWithTexture(RefPtr<Texture> texture, const Rect& capInsets) {
    RefPtr<NineSliceSprite> sprite = makeRef<NineSliceSprite>();
    sprite->requestedInsets_ = capInsets;
    sprite->setTexture(texture);
    return sprite;
}

bool NineSliceSprite::setTexture(const std::string& file) {
    // The cache logs the missing file; the node then simply draws nothing.
    RefPtr<Texture> texture = TextureCache::getInstance().addImage(file);
    setTexture(texture);
    return texture != nullptr;
}

void NineSliceSprite::setTexture(RefPtr<Texture> texture) {
    bool hadSize = contentSize().width > 0 || contentSize().height > 0;
    texture_ = texture;
    if (!hadSize && texture_) setContentSize(texture_->size());
}

void NineSliceSprite::setCapInsets(const Rect& capInsets) { requestedInsets_ = capInsets; }

Size NineSliceSprite::originalSize() const { return texture_ ? texture_->size() : Size(); }

Rect NineSliceSprite::capInsets() const {
    Size picture = originalSize();
    Rect r = requestedInsets_;
    if (r.size.width <= 0 && r.size.height <= 0) {
        return Rect(picture.width / 3, picture.height / 3, picture.width / 3, picture.height / 3);
    }
    // Keep the rectangle inside the picture, so odd insets still give a sane cut.
    float x0 = std::clamp(r.minX(), 0.0f, picture.width), x1 = std::clamp(r.maxX(), x0, picture.width);
    float y0 = std::clamp(r.minY(), 0.0f, picture.height), y1 = std::clamp(r.maxY(), y0, picture.height);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

void NineSliceSprite::sliceRects(Rect dst[9], Rect src[9]) const {
    const Size picture = originalSize();
    const Rect in = capInsets();
    const Size size = contentSize();

    // Source columns and rows in picture pixels (rows from the top of the picture).
    const float sx[4] = {0, in.minX(), in.maxX(), picture.width};
    const float sy[4] = {0, in.minY(), in.maxY(), picture.height};

    // Border widths on screen; when the node is smaller than its borders they shrink together.
    float left = sx[1], right = sx[3] - sx[2];
    float top = sy[1], bottom = sy[3] - sy[2];
    if (left + right > size.width && left + right > 0) {
        float k = size.width / (left + right);
        left *= k;
        right *= k;
    }
    if (top + bottom > size.height && top + bottom > 0) {
        float k = size.height / (top + bottom);
        top *= k;
        bottom *= k;
    }
    const float dx[4] = {0, left, size.width - right, size.width};
    // Destination rows bottom to top (y up); source row 2 (the picture's bottom) goes first.
    const float dy[4] = {0, bottom, size.height - top, size.height};

    for (int row = 0; row < 3; ++row) {
        int srcRow = 2 - row;
        for (int col = 0; col < 3; ++col) {
            int i = row * 3 + col;
            dst[i] = Rect(dx[col], dy[row], std::max(0.0f, dx[col + 1] - dx[col]),
                          std::max(0.0f, dy[row + 1] - dy[row]));
            src[i] = Rect(sx[col], sy[srcRow], sx[col + 1] - sx[col], sy[srcRow + 1] - sy[srcRow]);
        }
    }
}

void NineSliceSprite::draw(Renderer& renderer, const AffineTransform& world) {
    if (!texture_) return;
    Rect dst[9], src[9];
    sliceRects(dst, src);
    const Color4B tint(color(), displayedOpacity());
    for (int i = 0; i < 9; ++i) {
        if (dst[i].size.width <= 0 || dst[i].size.height <= 0) continue;
        // A zero-wide middle cut still has to fill its stretch: sample one pixel line there.
        Rect from = src[i];
        const Size picture = originalSize();
        if (from.size.width <= 0) {
            from.origin.x = std::min(from.origin.x, picture.width - 1);
            from.size.width = 1;
        }
        if (from.size.height <= 0) {
            from.origin.y = std::min(from.origin.y, picture.height - 1);
            from.size.height = 1;
        }
        if (from.origin.x < 0 || from.origin.y < 0) continue;
        renderer.drawTexture(texture_.get(), from, dst[i], world, tint);
    }
}

}  // namespace engine
