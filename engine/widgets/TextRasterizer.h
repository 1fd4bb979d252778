// Turns UTF-8 text into an RGBA picture with a TrueType font: word wrapping at a width, left /
// centre / right alignment, line spacing, vertical alignment inside a fixed box, and an outline.
// Label is its user; it keeps SDL_ttf out of every other engine file. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/Types.h"

namespace engine {

enum class TextAlignment { Left, Center, Right };
enum class VerticalAlignment { Top, Center, Bottom };

// Everything that changes how a text looks; Label re-renders only when one of these changes.
struct TextStyle {
    std::string fontFile;  // a path the rasteriser can open as it stands
    float fontSize = 24;
    Color4B textColor{255, 255, 255, 255};
    Color4B outlineColor{0, 0, 0, 255};
    int outlineWidth = 0;  // pixels around every glyph; 0 draws no outline
    Size dimensions;       // box size: width > 0 fixes the box width, height > 0 its height
    float wrapWidth = 0;   // lines break at this width (0: only at newlines)
    TextAlignment hAlign = TextAlignment::Left;
    VerticalAlignment vAlign = VerticalAlignment::Top;
    float lineSpacing = 0;  // extra space between two lines

    bool operator==(const TextStyle& o) const;
    bool operator!=(const TextStyle& o) const { return !(*this == o); }
};

// A rendered text: `rgba` holds width * height pixels, top row first, bytes R, G, B, A.
struct TextImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

class TextRasterizer {
public:
    // The process-wide rasteriser (it caches opened fonts).
    static TextRasterizer& getInstance();
    ~TextRasterizer();

    // Renders `text`. False (and an empty image) when the font cannot be opened.
    bool render(const std::string& text, const TextStyle& style, TextImage* out);
    // The size `render` would produce, without drawing; false when the font cannot be opened.
    bool measure(const std::string& text, const TextStyle& style, Size* box);
    // The lines `text` breaks into under `style`; false when the font cannot be opened.
    bool layoutLines(const std::string& text, const TextStyle& style, std::vector<std::string>* lines);
    // Whether `fontFile` opens as a font at `fontSize`.
    bool canOpen(const std::string& fontFile, float fontSize);
    // Closes every cached font (tests use it to start from a clean slate).
    void clearCache();

    // Pictures larger than this on a side are cut, so hostile text cannot exhaust memory.
    static constexpr int kMaxSide = 4096;

private:
    struct Layout {
        std::vector<std::string> lines;
        std::vector<int> widths;
        int lineHeight = 0;
        float advance = 0;
        int textHeight = 0;
        int boxW = 0, boxH = 0;
    };
    TextRasterizer() = default;
    bool computeLayout(const std::string& text, const TextStyle& style, Layout* layout);
    void* openFont(const std::string& fontFile, float fontSize);
    void wrapParagraph(void* font, const std::string& paragraph, float maxWidth, int outline,
                       std::vector<std::string>* lines);
    int measureWidth(void* font, const std::string& text);

    std::map<std::string, void*> fonts_;  // "path|size" -> TTF_Font*
};

}  // namespace engine
