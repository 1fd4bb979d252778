// A picture that can take touches: with touch switched on it reports began / moved / ended /
// cancelled like a button, but has no pressed look. List rows (chapters, levels) and banners use
// it, and a list view reports selections through the image views inside it.
#pragma once

#include <string>

#include "engine/widgets/Picture.h"
#include "engine/widgets/Widget.h"

namespace engine {

class ImageView : public Widget {
public:
    // From a picture file (or sprite frame). A missing picture logs a line and draws nothing;
    // the view is still made. An empty name makes a view with no picture.
    static RefPtr<ImageView> create(const std::string& name = "", TextureSource source = TextureSource::File);
    ImageView();

    // Changes the picture; the content size follows it.
    void loadTexture(const std::string& name, TextureSource source = TextureSource::File);
    const std::string& pictureName() const { return picture_.name(); }
    // The picture's own size.
    Size pictureSize() const { return picture_.size(); }

    void draw(Renderer& renderer, const AffineTransform& world) override;
    std::string dumpKind() const override { return "ImageView"; }

private:
    Picture picture_;
};

}  // namespace engine
