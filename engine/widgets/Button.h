// A push button: a normal picture, optional pressed and disabled pictures, and an optional title
// drawn in its middle. It claims the touches that land on it, shows the pressed look while held
// (the pressed picture, or the normal one zoomed a little when there is none) and reports began /
// moved / ended / cancelled. Dialogs, menus and level rows use it.
#pragma once

#include <optional>
#include <string>

#include "engine/Label.h"
#include "engine/widgets/Picture.h"
#include "engine/widgets/Widget.h"

namespace engine {

class Button : public Widget {
public:
    // Pictures by file name (or sprite-frame name with TextureSource::SpriteFrame); pressed and
    // disabled may be empty. A picture that cannot be loaded logs a line and draws nothing.
    static RefPtr<Button> create(const std::string& normal, const std::string& pressed = "",
                                 const std::string& disabled = "",
                                 TextureSource source = TextureSource::File);
    Button();

    void loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                      TextureSource source = TextureSource::File);
    // The content size follows the normal picture.
    void loadTextureNormal(const std::string& name, TextureSource source = TextureSource::File);
    void loadTexturePressed(const std::string& name, TextureSource source = TextureSource::File);
    void loadTextureDisabled(const std::string& name, TextureSource source = TextureSource::File);

    // Title. The font is a TTF file (resource name or path) or, when not a font file, a system
    // font name; the default is the system font at size 14, white.
    void setTitleText(const std::string& text);
    const std::string& titleText() const;
    void setTitleFontName(const std::string& fontName);
    void setTitleFontSize(float size);
    float titleFontSize() const;
    void setTitleColor(const Color3B& color);
    Color3B titleColor() const;
    // An outline around the title's glyphs; width 0 removes it.
    void enableTitleOutline(const Color4B& color, int width);
    // The label the title is drawn with (for finer settings); it is not a child node.
    Label* titleLabel() const { return title_.get(); }

    // Zoom the picture a little while pressed when no pressed picture exists (default on).
    void setPressedActionEnabled(bool on) { zoomOnPress_ = on; }
    // Which look is drawn now.
    enum class Look { Normal, Pressed, Disabled };
    Look currentLook() const;

    // The title stays in the middle of the new size.
    void setContentSize(const Size& size) override;
    void draw(Renderer& renderer, const AffineTransform& world) override;
    std::string dumpKind() const override { return "Button"; }
    std::optional<std::string> dumpText() const override;

private:
    void placeTitle();

    Picture normal_, pressed_, disabled_;
    RefPtr<Label> title_;
    bool zoomOnPress_ = true;
};

}  // namespace engine
