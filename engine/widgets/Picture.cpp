#include "engine/widgets/Picture.h"

#include "engine/Log.h"
#include "engine/Sprite.h"

namespace engine {

void Picture::clear() { *this = Picture(); }

bool Picture::load(const std::string& name, TextureSource source) {
    clear();
    if (name.empty()) return true;
    if (source == TextureSource::File) {
        RefPtr<Texture> texture = TextureCache::getInstance().addImage(name);  // logs when missing
        if (!texture) return false;
        texture_ = texture;
        rect_ = Rect(0, 0, texture->size().width, texture->size().height);
        size_ = texture->pointSize();
        placement_ = Rect(0, 0, size_.width, size_.height);
    } else {
        SpriteFrame* frame = SpriteSheetCache::getInstance().getSpriteFrame(name);
        if (!frame || !frame->texture()) {
            log("Widget: no sprite frame \"%s\"", name.c_str());
            return false;
        }
        texture_ = frame->texture();
        rect_ = frame->rect();
        rotated_ = frame->isRotated();
        size_ = frame->originalSize();
        if (size_.width <= 0 || size_.height <= 0) size_ = rect_.size;
        // A trimmed frame sits at the untrimmed centre moved by its offset.
        float x = (size_.width - rect_.size.width) / 2 + frame->offset().x;
        float y = (size_.height - rect_.size.height) / 2 + frame->offset().y;
        placement_ = Rect(x, y, rect_.size.width, rect_.size.height);
    }
    name_ = name;
    return true;
}

void Picture::draw(Renderer& renderer, const Rect& dst, const AffineTransform& world,
                   const Color4B& tint) const {
    if (!texture_ || size_.width <= 0 || size_.height <= 0) return;
    float kx = dst.size.width / size_.width, ky = dst.size.height / size_.height;
    Rect where(dst.origin.x + placement_.origin.x * kx, dst.origin.y + placement_.origin.y * ky,
               placement_.size.width * kx, placement_.size.height * ky);
    Rect src = rect_;
    // rect_ keeps the upright size, but a rotated frame lies on its side in the texture, so the
    // region read there has width and height swapped.
    if (rotated_) src.size = Size(rect_.size.height, rect_.size.width);
    renderer.drawTexture(texture_.get(), src, where, world, tint, rotated_);
}

}  // namespace engine
