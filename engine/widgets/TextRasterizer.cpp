// Drawing backend for text: the only engine file that talks to SDL_ttf.
#include "engine/widgets/TextRasterizer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/widgets/Utf8.h"

namespace engine {

bool TextStyle::operator==(const TextStyle& o) const {
    return fontFile == o.fontFile && fontSize == o.fontSize && textColor == o.textColor &&
           outlineColor == o.outlineColor && outlineWidth == o.outlineWidth && dimensions == o.dimensions &&
           wrapWidth == o.wrapWidth && hAlign == o.hAlign && vAlign == o.vAlign &&
           lineSpacing == o.lineSpacing;
}

TextRasterizer& TextRasterizer::getInstance() {
    static TextRasterizer instance;
    return instance;
}

TextRasterizer::~TextRasterizer() { clearCache(); }

// Closes the fonts that openFont() handed out, so a handle must not be kept across this call.
void TextRasterizer::clearCache() {
    for (auto& entry : fonts_) {
        if (entry.second) TTF_CloseFont(static_cast<TTF_Font*>(entry.second));
    }
    fonts_.clear();
}

// Returns a handle that stays owned by fonts_; callers must not close it. Null means an empty
// path, a failed SDL_ttf start or a file that does not open.
void* TextRasterizer::openFont(const std::string& fontFile, float fontSize) {
    if (fontFile.empty()) return nullptr;
    if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
    // Sizes are rounded to whole points and kept within 1 to 1000, so 23.6 and 24 share one cache
    // entry.
    int points = std::max(1, static_cast<int>(std::lround(fontSize)));
    points = std::min(points, 1000);
    std::string key = fontFile + "|" + std::to_string(points);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    TTF_Font* font = TTF_OpenFont(fontFile.c_str(), points);
    // Failures are not cached: a font file may appear later (a download, a fixed path).
    if (font) fonts_[key] = font;
    return font;
}

// A successful check leaves the font in the cache, so a later render at that size does not open
// the file again.
bool TextRasterizer::canOpen(const std::string& fontFile, float fontSize) {
    return openFont(fontFile, fontSize) != nullptr;
}

// Gives the width without any outline; callers add 2 * outline themselves. Text that SDL_ttf
// cannot size counts as 0 wide.
int TextRasterizer::measureWidth(void* font, const std::string& text) {
    if (text.empty()) return 0;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(static_cast<TTF_Font*>(font), text.c_str(), &w, &h) != 0) return 0;
    return w;
}

// Fills lines greedily, word by word, and appends them to `lines`. A paragraph that fits is kept
// exactly as written; one that must wrap is rebuilt from its words, so runs of spaces shrink to
// one.
void TextRasterizer::wrapParagraph(void* font, const std::string& paragraph, float maxWidth, int outline,
                                   std::vector<std::string>* lines) {
    // The outline sticks out on both sides, so a text 95 wide with an outline of 3 needs 101 and
    // does not fit in 100.
    auto fits = [&](const std::string& s) { return measureWidth(font, s) + 2 * outline <= maxWidth; };
    if (maxWidth <= 0 || fits(paragraph)) {
        lines->push_back(paragraph);
        return;
    }
    // Words are separated by spaces; a word wider than the box is broken between characters.
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= paragraph.size()) {
        size_t space = paragraph.find(' ', start);
        if (space == std::string::npos) space = paragraph.size();
        // Leading, trailing and doubled spaces give empty pieces, which are skipped here.
        if (space > start) words.push_back(paragraph.substr(start, space - start));
        start = space + 1;
    }
    std::string current;
    for (const std::string& word : words) {
        std::string candidate = current.empty() ? word : current + " " + word;
        if (fits(candidate)) {
            current = candidate;
            continue;
        }
        if (!current.empty()) {
            lines->push_back(current);
            current.clear();
        }
        if (fits(word)) {
            current = word;
            continue;
        }
        // A word too wide for a line (an address, mostly) is broken after the last '/', '?' or
        // '&' that still fits, failing that after a '.', '=' or '-', else between characters.
        size_t strongBreak = 0, weakBreak = 0;
        for (const std::string& ch : utf8::characters(word)) {
            // The check for an empty line lets a single character wider than the box still take a
            // line of its own, so the loop always moves on.
            if (!current.empty() && !fits(current + ch)) {
                // If "ab/cd-e" fits but adding "f" does not, strongBreak is 3 and weakBreak is 6:
                // "ab/" becomes a line and "cd-e" carries on, then takes the "f".
                const size_t at = strongBreak > 0 ? strongBreak : weakBreak;
                if (at > 0 && at < current.size()) {
                    lines->push_back(current.substr(0, at));
                    current.erase(0, at);
                } else {
                    lines->push_back(current);
                    current.clear();
                }
                // Both values are byte offsets into the old `current`, so they mean nothing once
                // its front has been cut off.
                strongBreak = weakBreak = 0;
            }
            current += ch;
            // The break characters are all single bytes, so a multi-byte character cannot be one.
            // The offset is taken after appending, which leaves the break character at the end of
            // its line.
            if (ch.size() != 1) continue;
            if (std::string("/?&").find(ch[0]) != std::string::npos) strongBreak = current.size();
            if (std::string(".=-").find(ch[0]) != std::string::npos) weakBreak = current.size();
        }
    }
    // The tail of a broken word stays in `current` through the loop, so the next word may join it
    // on the same line; whatever is left at the end is written here.
    if (!current.empty() || lines->empty()) lines->push_back(current);
}

bool TextRasterizer::layoutLines(const std::string& text, const TextStyle& style,
                                 std::vector<std::string>* lines) {
    lines->clear();
    void* font = openFont(style.fontFile, style.fontSize);
    if (!font) return false;
    // Empty text has no lines at all, whereas "a\n" has two, the second of them empty.
    if (text.empty()) return true;
    size_t start = 0;
    while (true) {
        size_t nl = text.find('\n', start);
        std::string paragraph = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        // Takes the '\r' off Windows line ends, which would otherwise be measured and drawn as a
        // character.
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        wrapParagraph(font, paragraph, style.wrapWidth, std::max(0, style.outlineWidth), lines);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return true;
}

namespace {

SDL_Color toSdl(const Color4B& c) { return SDL_Color{c.r, c.g, c.b, c.a}; }

// Lays `line` over `target` with the "over" rule on straight (not premultiplied) alpha, so glyph
// edges keep their colour on a transparent background instead of darkening towards black.
void blitLine(TTF_Font* font, const std::string& line, const Color4B& color, std::vector<uint8_t>& target,
              int targetW, int targetH, int x, int y) {
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, line.c_str(), toSdl(color));
    if (!rendered) return;
    // RGBA32 means bytes in the order R, G, B, A on every platform, which is the layout of the
    // target buffer.
    SDL_Surface* glyphs = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    if (!glyphs) return;
    SDL_LockSurface(glyphs);
    const uint8_t* pixels = static_cast<const uint8_t*>(glyphs->pixels);
    for (int row = 0; row < glyphs->h; ++row) {
        int ty = y + row;
        if (ty < 0 || ty >= targetH) continue;
        // Rows are stepped by pitch because SDL may pad them beyond w * 4 bytes.
        const uint8_t* src = pixels + static_cast<size_t>(row) * glyphs->pitch;
        for (int col = 0; col < glyphs->w; ++col) {
            int tx = x + col;
            if (tx < 0 || tx >= targetW) continue;
            const uint8_t* s = src + col * 4;
            // Skipping clear pixels also keeps `oa` above zero for the division below.
            if (s[3] == 0) continue;
            uint8_t* d = &target[(static_cast<size_t>(ty) * targetW + tx) * 4];
            float sa = s[3] / 255.0f, da = d[3] / 255.0f;
            float oa = sa + da * (1 - sa);
            for (int k = 0; k < 3; ++k) {
                // Over an empty target da is 0, so the result is the glyph's own colour at its own
                // alpha; half-opaque ink over an opaque pixel gives an even mix with alpha 1.
                float c = (s[k] * sa + d[k] * da * (1 - sa)) / oa;
                d[k] = static_cast<uint8_t>(std::lround(std::clamp(c, 0.0f, 255.0f)));
            }
            d[3] = static_cast<uint8_t>(std::lround(oa * 255));
        }
    }
    SDL_UnlockSurface(glyphs);
    SDL_FreeSurface(glyphs);
}

}  // namespace

// Shared by measure() and render(), so both arrive at the same box. The sizes stay in whole
// pixels, and `widths` runs parallel to `lines`.
bool TextRasterizer::computeLayout(const std::string& text, const TextStyle& style, Layout* layout) {
    *layout = Layout();
    if (!layoutLines(text, style, &layout->lines)) return false;
    // layoutLines() has just opened this font, so this is a cache hit and cannot be null.
    TTF_Font* font = static_cast<TTF_Font*>(openFont(style.fontFile, style.fontSize));
    const int outline = std::clamp(style.outlineWidth, 0, 64);
    layout->lineHeight = TTF_FontHeight(font) + 2 * outline;
    layout->advance = static_cast<float>(TTF_FontLineSkip(font)) + style.lineSpacing;
    int textWidth = 0;
    for (const std::string& line : layout->lines) {
        int w = line.empty() ? 0 : measureWidth(font, line) + 2 * outline;
        layout->widths.push_back(w);
        textWidth = std::max(textWidth, w);
    }
    const size_t n = layout->lines.size();
    // The last line adds its full height instead of an advance: with line height 34, advance 36
    // and three lines, the text is 34 + 72 = 106 high.
    layout->textHeight =
        n == 0 ? 0 : layout->lineHeight + static_cast<int>(std::lround(layout->advance * (n - 1)));
    int boxW = style.dimensions.width > 0 ? static_cast<int>(std::ceil(style.dimensions.width)) : textWidth;
    int boxH = style.dimensions.height > 0 ? static_cast<int>(std::ceil(style.dimensions.height))
                                           : layout->textHeight;
    layout->boxW = std::clamp(boxW, 0, kMaxSide);
    layout->boxH = std::clamp(boxH, 0, kMaxSide);
    return true;
}

bool TextRasterizer::measure(const std::string& text, const TextStyle& style, Size* box) {
    Layout layout;
    *box = Size();
    if (!computeLayout(text, style, &layout)) return false;
    *box = Size(static_cast<float>(layout.boxW), static_cast<float>(layout.boxH));
    return true;
}

bool TextRasterizer::render(const std::string& text, const TextStyle& style, TextImage* out) {
    *out = TextImage();
    Layout layout;
    if (!computeLayout(text, style, &layout)) return false;
    TTF_Font* font = static_cast<TTF_Font*>(openFont(style.fontFile, style.fontSize));
    const int outline = std::clamp(style.outlineWidth, 0, 64);
    const int boxW = layout.boxW, boxH = layout.boxH;
    out->width = boxW;
    out->height = boxH;
    // Starts fully transparent. With both sides capped at kMaxSide the buffer is at most 4096 *
    // 4096 * 4 bytes, or 64 MiB.
    out->rgba.assign(static_cast<size_t>(boxW) * boxH * 4, 0);
    if (boxW == 0 || boxH == 0 || layout.lines.empty()) return true;

    // Text taller than the box gives a negative `top`: 80 high in a box of 50 starts at -15 when
    // centred, and blitLine() cuts off what falls outside.
    int top = 0;
    if (style.vAlign == VerticalAlignment::Center)
        top = (boxH - layout.textHeight) / 2;
    else if (style.vAlign == VerticalAlignment::Bottom)
        top = boxH - layout.textHeight;

    for (size_t i = 0; i < layout.lines.size(); ++i) {
        const std::string& line = layout.lines[i];
        if (line.empty()) continue;
        // Rounding the whole product, not each step, keeps a fractional advance from drifting over
        // many lines.
        int y = top + static_cast<int>(std::lround(layout.advance * i));
        // Skips the line instead of ending the loop, since the first lines may lie above the box
        // while later ones are inside.
        if (y >= boxH || y + layout.lineHeight <= 0) continue;
        int x = 0;
        if (style.hAlign == TextAlignment::Center)
            x = (boxW - layout.widths[i]) / 2;
        else if (style.hAlign == TextAlignment::Right)
            x = boxW - layout.widths[i];
        if (outline > 0) {
            // The outline is a setting of the cached font handle, so it must go back to 0 or later
            // measurements would include it.
            TTF_SetFontOutline(font, outline);
            blitLine(font, line, style.outlineColor, out->rgba, boxW, boxH, x, y);
            TTF_SetFontOutline(font, 0);
        }
        // The outlined picture reaches `outline` pixels further on each side, so the fill is
        // shifted by that much to sit in its middle, and it is drawn second to lie on top.
        blitLine(font, line, style.textColor, out->rgba, boxW, boxH, x + outline, y + outline);
    }

    return true;
}

}  // namespace engine
