#include "engine/Label.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/FileUtils.h"
#include "engine/FontFinder.h"
#include "engine/Log.h"

namespace engine {

namespace {

std::string& systemFontOverride() {
    static std::string path;
    return path;
}

// Compares the last four characters without regard to case: "Arial.TTF" passes, "Arial" does not.
// The length check keeps `size() - 4` from wrapping below zero.
bool isFontFileName(const std::string& name) {
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

bool regularFileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

void Label::setSystemFontFile(const std::string& path) { systemFontOverride() = path; }

std::string Label::systemFontFile() {
    const std::string& chosen = systemFontOverride();
    if (!chosen.empty()) return FileUtils::getInstance().fullPath(chosen);
    // Liberation Sans first, as the labels were laid out with it (metric-compatible with the
    // phone's system face); fontconfig substitutes its sans-serif when it is not installed.
    return fontFileForFamily("Liberation Sans");
}

Label::Label() { setAnchorPoint(Vec2(0.5f, 0.5f)); }

// Fills the fields directly instead of calling the setters, so the text is measured once, with
// everything in place.
RefPtr<Label> Label::make(const std::string& text, const std::string& font, bool systemFont, float fontSize,
                          const Size& dimensions, TextAlignment hAlign, VerticalAlignment vAlign) {
    RefPtr<Label> label = makeRef<Label>();
    label->text_ = text;
    label->fontSource_ = font;
    label->systemFont_ = systemFont;
    label->style_.fontSize = fontSize;
    label->style_.dimensions = Size(std::max(0.0f, dimensions.width), std::max(0.0f, dimensions.height));
    label->style_.hAlign = hAlign;
    label->style_.vAlign = vAlign;
    label->styleChanged();
    return label;
}

RefPtr<Label> Label::createTrueType(const std::string& text, const std::string& fontFile, float fontSize,
                                   const Size& dimensions, TextAlignment hAlign, VerticalAlignment vAlign) {
    return make(text, fontFile, false, fontSize, dimensions, hAlign, vAlign);
}

RefPtr<Label> Label::createSystemFont(const std::string& text, const std::string& fontName,
                                          float fontSize, const Size& dimensions, TextAlignment hAlign,
                                          VerticalAlignment vAlign) {
    return make(text, fontName, true, fontSize, dimensions, hAlign, vAlign);
}

std::string Label::resolveFont() const {
    if (!systemFont_) {
        if (fontSource_.empty()) return std::string();
        // A font file among the resources (or a path), else a family asked of fontconfig.
        if (isFontFileName(fontSource_)) return FileUtils::getInstance().fullPath(fontSource_);
        return fontFileForFamily(fontSource_);
    }
    if (isFontFileName(fontSource_)) {
        std::string path = FileUtils::getInstance().fullPath(fontSource_);
        if (regularFileExists(path)) return path;
    }
    return systemFontFile();
}

void Label::styleChanged() {
    style_.fontFile = resolveFont();
    float boxWidth = style_.dimensions.width;
    // Set before measuring, which reads the style. A box of 200 with a line limit of 120 wraps at
    // 200; a box of 0 with the same limit wraps at 120.
    style_.wrapWidth = boxWidth > 0 ? boxWidth : std::max(0.0f, maxLineWidth_);
    dirty_ = true;
    Size box;
    TextRasterizer& raster = TextRasterizer::getInstance();
    fontMissing_ = !raster.measure(text_, style_, &box);
    if (fontMissing_) {
        // Logs once per run of failures, since each later change to the label would fail on the
        // same font again.
        if (!missingLogged_) {
            const std::string& named = style_.fontFile.empty() ? fontSource_ : style_.fontFile;
            log("Label: cannot open font \"%s\"", named.c_str());
            missingLogged_ = true;
        }
        // Without a font the node still takes its fixed box, and a side that follows the text
        // becomes 0.
        box = Size(std::max(0.0f, style_.dimensions.width), std::max(0.0f, style_.dimensions.height));
    } else {
        missingLogged_ = false;  // a later failure with another font is news again
    }
    setContentSize(box);
}

void Label::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    styleChanged();
}

// This color is part of the rendered style, so a change costs a new render; the node's own color
// and opacity are applied in draw and do not.
void Label::setTextColor(const Color4B& color) {
    if (color == style_.textColor) return;
    style_.textColor = color;
    styleChanged();
}

void Label::setOutline(const Color4B& color, int width) {
    width = std::max(0, width);
    if (color == style_.outlineColor && width == style_.outlineWidth) return;
    style_.outlineColor = color;
    style_.outlineWidth = width;
    styleChanged();
}

void Label::setDimensions(const Size& dimensions) {
    // Clamped before the comparison, so (-5, 0) on a label without a box counts as no change.
    Size d(std::max(0.0f, dimensions.width), std::max(0.0f, dimensions.height));
    if (d == style_.dimensions) return;
    style_.dimensions = d;
    styleChanged();
}

void Label::setMaxLineWidth(float width) {
    if (width == maxLineWidth_) return;
    maxLineWidth_ = width;
    styleChanged();
}

void Label::setHorizontalAlignment(TextAlignment alignment) {
    if (alignment == style_.hAlign) return;
    style_.hAlign = alignment;
    styleChanged();
}

void Label::setVerticalAlignment(VerticalAlignment alignment) {
    if (alignment == style_.vAlign) return;
    style_.vAlign = alignment;
    styleChanged();
}

void Label::setLineSpacing(float spacing) {
    if (spacing == style_.lineSpacing) return;
    style_.lineSpacing = spacing;
    styleChanged();
}

void Label::setFontSize(float size) {
    if (size == style_.fontSize) return;
    style_.fontSize = size;
    styleChanged();
}

void Label::setFontFile(const std::string& fontFile) {
    // The same name still counts as a change if it was a system font name until now.
    if (!systemFont_ && fontFile == fontSource_) return;
    fontSource_ = fontFile;
    systemFont_ = false;
    missingLogged_ = false;
    styleChanged();
}

void Label::setSystemFontName(const std::string& fontName) {
    if (systemFont_ && fontName == fontSource_) return;
    fontSource_ = fontName;
    systemFont_ = true;
    missingLogged_ = false;
    styleChanged();
}

std::vector<std::string> Label::lines() const {
    std::vector<std::string> out;
    TextRasterizer::getInstance().layoutLines(text_, style_, &out);
    return out;
}

void Label::updateTexture() {
    if (!dirty_) return;
    // Cleared before the attempt, so a failed render is not repeated every frame but waits for the
    // next style change.
    dirty_ = false;
    texture_ = nullptr;
    if (fontMissing_ || text_.empty()) return;
    TextImage image;
    if (!TextRasterizer::getInstance().render(text_, style_, &image)) return;
    ++renderCount_;
    if (image.width > 0 && image.height > 0) {
        texture_ = Texture::createFromRGBA(image.width, image.height, image.rgba.data());
    }
}

void Label::draw(Renderer& renderer, const AffineTransform& world) {
    updateTexture();
    if (!texture_) return;
    // The texture is drawn at its own pixel size from the node's origin, not stretched to the
    // content size.
    const float w = static_cast<float>(texture_->width()), h = static_cast<float>(texture_->height());
    renderer.drawTexture(texture_.get(), Rect(0, 0, w, h), Rect(0, 0, w, h), world,
                         Color4B(color(), displayedOpacity()));
}

}  // namespace engine
