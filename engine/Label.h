// Text on screen: a label draws UTF-8 text with a TrueType font file (TTF labels) or with the
// system font (system-font labels; the engine maps every system font name to one real font
// file). The text is rendered into a texture once and again only when its text or look changes.
// Used by dialogs, menus, buttons' titles and the edit box.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/widgets/TextRasterizer.h"

namespace engine {

class Label : public Node {
public:
    // A label with a font file (a resource name or an absolute path ending in .ttf, .otf or .ttc)
    // or a font family ("Liberation Sans"), found through fontconfig, which falls back to its own
    // choice when the family is not installed. A font that cannot be opened logs one line naming
    // the file; the label then draws nothing. Never null.
    static RefPtr<Label> createTrueType(const std::string& text, const std::string& fontFile, float fontSize,
                                       const Size& dimensions = Size(),
                                       TextAlignment hAlign = TextAlignment::Left,
                                       VerticalAlignment vAlign = VerticalAlignment::Top);
    // A label with the system font (see systemFontFile); `fontName` picks nothing but is
    // kept (a name that is itself a font file that exists is used as that file).
    static RefPtr<Label> createSystemFont(const std::string& text, const std::string& fontName,
                                              float fontSize, const Size& dimensions = Size(),
                                              TextAlignment hAlign = TextAlignment::Left,
                                              VerticalAlignment vAlign = VerticalAlignment::Top);
    Label();

    // The file every system font name maps to. Empty restores the default: fontconfig's match
    // for "Liberation Sans", which is its own sans-serif choice when that family is missing
    // (engine/FontFinder.h).
    static void setSystemFontFile(const std::string& path);
    static std::string systemFontFile();

    // The text (UTF-8).
    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    void setTextColor(const Color4B& color);
    const Color4B& textColor() const { return style_.textColor; }
    // An outline of `width` pixels around every glyph; width 0 turns it off.
    void setOutline(const Color4B& color, int width);
    void disableOutline() { setOutline(style_.outlineColor, 0); }
    // A fixed box: width > 0 wraps lines at it and aligns inside it; height > 0 fixes the height
    // (0 follows the text) and the text is aligned vertically inside.
    void setDimensions(const Size& dimensions);
    void setDimensions(float width, float height) { setDimensions(Size(width, height)); }
    const Size& dimensions() const { return style_.dimensions; }
    // Wraps lines at `width` without fixing the box width (0: off). The box width wins when both are set.
    void setMaxLineWidth(float width);
    void setHorizontalAlignment(TextAlignment alignment);
    void setVerticalAlignment(VerticalAlignment alignment);
    // Extra space between two lines.
    void setLineSpacing(float spacing);
    void setFontSize(float size);
    float fontSize() const { return style_.fontSize; }
    // Switches to a TTF font file.
    void setFontFile(const std::string& fontFile);
    // Switches to the system font under `fontName`.
    void setSystemFontName(const std::string& fontName);
    bool isSystemFont() const { return systemFont_; }
    // The resolved font file and every other part of the look.
    const TextStyle& style() const { return style_; }
    // True when the font could not be opened (the label draws nothing).
    bool isFontMissing() const { return fontMissing_; }

    // The lines the text breaks into with the current look.
    std::vector<std::string> lines() const;
    // Renders the texture now if the text or look changed since the last render (drawing does
    // this by itself).
    void updateTexture();
    // The rendered texture (null before the first render or for an empty text).
    Texture* texture() const { return texture_.get(); }
    // How many times the text has been rendered into a texture.
    int renderCount() const { return renderCount_; }

    void draw(Renderer& renderer, const AffineTransform& world) override;
    std::string dumpKind() const override { return "Label"; }
    std::optional<std::string> dumpText() const override { return text_; }

private:
    static RefPtr<Label> make(const std::string& text, const std::string& font, bool systemFont,
                              float fontSize, const Size& dimensions, TextAlignment hAlign,
                              VerticalAlignment vAlign);
    void styleChanged();
    std::string resolveFont() const;

    std::string text_;
    std::string fontSource_;  // the file or system font name as the caller gave it
    bool systemFont_ = false;
    float maxLineWidth_ = 0;
    TextStyle style_;
    RefPtr<Texture> texture_;
    bool dirty_ = true;
    bool fontMissing_ = false;
    bool missingLogged_ = false;
    int renderCount_ = 0;
};

}  // namespace engine
