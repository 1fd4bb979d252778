/*
 * Draws a push button in one of three looks and keeps its title centred. The widget state, read
 * through currentLook(), picks the picture at each draw, so loading a picture or changing the
 * state needs no refresh call. The title label is made in the constructor, and the other methods
 * use it without a null check. Every size change, including the one made by loading the normal
 * picture, goes through setContentSize(), which moves the title back to the middle.
 */
#include "engine/widgets/Button.h"

namespace engine {

namespace {

// Compares the last four characters in lower case, so "Menu.TTF" counts as a font file while
// "Arial" is taken as a system font name. The cast to unsigned char matters because tolower is
// undefined for negative char values.
bool looksLikeFontFile(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

constexpr float kPressedZoom = 1.1f;

}  // namespace

Button::Button() {
    setTouchEnabled(true);
    title_ = Label::createSystemFont("", "", 14);
    title_->setAnchorPoint(Vec2(0.5f, 0.5f));
}

RefPtr<Button> Button::create(const std::string& normal, const std::string& pressed,
                              const std::string& disabled, TextureSource source) {
    RefPtr<Button> button = makeRef<Button>();
    button->loadTextures(normal, pressed, disabled, source);
    return button;
}

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                          TextureSource source) {
    loadTextureNormal(normal, source);
    loadTexturePressed(pressed, source);
    loadTextureDisabled(disabled, source);
}

void Button::loadTextureNormal(const std::string& name, TextureSource source) {
    normal_.load(name, source);
    setContentSize(normal_.size());
}

void Button::loadTexturePressed(const std::string& name, TextureSource source) {
    pressed_.load(name, source);
}

void Button::loadTextureDisabled(const std::string& name, TextureSource source) {
    disabled_.load(name, source);
}

void Button::placeTitle() { title_->setPosition(contentSize().width * 0.5f, contentSize().height * 0.5f); }

void Button::setContentSize(const Size& size) {
    Widget::setContentSize(size);
    placeTitle();
}

void Button::setTitleText(const std::string& text) { title_->setString(text); }

const std::string& Button::titleText() const { return title_->getString(); }

void Button::setTitleFontName(const std::string& fontName) {
    if (looksLikeFontFile(fontName))
        title_->setFontFile(fontName);
    else
        title_->setSystemFontName(fontName);
}

void Button::setTitleFontSize(float size) { title_->setFontSize(size); }

float Button::titleFontSize() const { return title_->fontSize(); }

void Button::setTitleColor(const Color3B& color) {
    // Only the colour changes; the alpha the text already had is kept.
    title_->setTextColor(Color4B(color, title_->textColor().a));
}

Color3B Button::titleColor() const {
    const Color4B& c = title_->textColor();
    return Color3B(c.r, c.g, c.b);
}

void Button::enableTitleOutline(const Color4B& color, int width) { title_->setOutline(color, width); }

Button::Look Button::currentLook() const {
    // Disabled is tested first, so a disabled button never shows the pressed look, even while
    // highlighted.
    if (!isEnabled()) return Look::Disabled;
    if (isHighlighted()) return Look::Pressed;
    return Look::Normal;
}

std::optional<std::string> Button::dumpText() const { return title_->getString(); }

void Button::draw(Renderer& renderer, const AffineTransform& world) {
    const Size size = contentSize();
    const uint8_t opacity = displayedOpacity();
    const Color4B tint(color(), opacity);
    Rect dst(0, 0, size.width, size.height);
    const Picture* picture = &normal_;
    bool zoomed = false;
    switch (currentLook()) {
        case Look::Disabled:
            // Without a disabled picture the normal one stays in use.
            if (!disabled_.empty()) picture = &disabled_;
            break;
        case Look::Pressed:
            if (!pressed_.empty())
                picture = &pressed_;
            else
                zoomed = zoomOnPress_;
            break;
        case Look::Normal:
            break;
    }
    // The zoom is a look only: the node's scale, and so its hit area, stays as it is.
    AffineTransform look = world;
    if (zoomed) {
        AffineTransform zoom;
        zoom.a = zoom.d = kPressedZoom;
        // Scaling works from the local origin, so this shift keeps the centre in place: at width
        // 100 it is -5, and the span 0..100 becomes -5..105.
        zoom.tx = size.width * 0.5f * (1 - kPressedZoom);
        zoom.ty = size.height * 0.5f * (1 - kPressedZoom);
        look = world * zoom;
    }
    picture->draw(renderer, dst, look, tint);
    // The label is not a child node, so it gets opacity and colour here and is visited by hand;
    // passing the same transform makes it zoom with the picture.
    if (!title_->getString().empty()) {
        title_->setOpacity(opacity);
        title_->setColor(color());
        title_->visit(renderer, look, opacity);
    }
}

}  // namespace engine
