/*
 * Draws one picture into a rectangle of the widget's content size; loading sets that size from the
 * picture, so a different size must be set after loading.
 */
#include "engine/widgets/ImageView.h"

namespace engine {

ImageView::ImageView() = default;

RefPtr<ImageView> ImageView::create(const std::string& name, TextureSource source) {
    RefPtr<ImageView> view = makeRef<ImageView>();
    view->loadTexture(name, source);
    return view;
}

void ImageView::loadTexture(const std::string& name, TextureSource source) {
    picture_.load(name, source);
    setContentSize(picture_.size());
}

void ImageView::draw(Renderer& renderer, const AffineTransform& world) {
    const Size size = contentSize();
    picture_.draw(renderer, Rect(0, 0, size.width, size.height), world, Color4B(color(), displayedOpacity()));
}

}  // namespace engine
