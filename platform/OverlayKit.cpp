#include "platform/OverlayKit.h"

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/FileUtils.h"
#include "engine/FontFinder.h"
#include "engine/widgets/TextRasterizer.h"

namespace platform {
namespace {

// The desktop's own overlays show outside text (notification texts, the Vietnamese update
// notice), so they prefer a family with wide coverage (DejaVu Sans) over the engine's default
// system font; fontconfig substitutes another when it is not installed.
const std::string& overlayFont() {
    static const std::string font = engine::fontFileForFamily("DejaVu Sans");
    return font;
}

// The game's font family. The platform layer knows no other game resource: the banner stands in
// for the phone's own notification, drawn in the game's look.
const char kGameFont[] = "Liberation Sans";

// Byte offsets where UTF-8 characters of `text` start, and its size at the end.
std::vector<size_t> characterStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

}  // namespace

std::string gameFont() {
    // The game's own family when it is installed, else the wide-coverage one.
    if (engine::isFamilyInstalled(kGameFont)) return engine::fontFileForFamily(kGameFont);
    return overlayFont();
}

std::string ellipsize(const std::string& text, const engine::TextStyle& style, float maxWidth) {
    static const char kEllipsis[] = "\xE2\x80\xA6";
    std::string line = text;
    for (char& c : line)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    engine::TextRasterizer& raster = engine::TextRasterizer::getInstance();
    auto fits = [&](const std::string& candidate) {
        engine::Size box;
        return raster.measure(candidate, style, &box) && box.width <= maxWidth;
    };
    // No line of this width holds more than a few hundred characters: measuring stays cheap
    // however long the outside text is.
    const size_t kMaxBytes = 600;
    bool cut = line.size() > kMaxBytes;
    if (cut) {
        size_t end = kMaxBytes;
        while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
        line.resize(end);
    }
    if (!cut && fits(line)) return line;
    // The longest prefix that still fits with the ellipsis after it.
    std::vector<size_t> starts = characterStarts(line);
    size_t lo = 0, hi = starts.size() - 1;  // prefix of `lo` characters fits; `hi`+1 would not
    while (lo < hi) {
        size_t mid = (lo + hi + 1) / 2;
        if (fits(line.substr(0, starts[mid]) + kEllipsis))
            lo = mid;
        else
            hi = mid - 1;
    }
    std::string prefix = line.substr(0, starts[lo]);
    while (!prefix.empty() && prefix.back() == ' ') prefix.pop_back();
    return prefix + kEllipsis;
}

engine::RefPtr<engine::Label> makeLineText(const std::string& text, const std::string& font, float fontSize,
                                           const engine::Color4B& color, const engine::Vec2& leftMiddle,
                                           float maxWidth) {
    auto label = engine::Label::createTrueType(
        "", font, fontSize, engine::Size(), engine::TextAlignment::Left, engine::VerticalAlignment::Center);
    label->setString(ellipsize(text, label->style(), maxWidth));
    label->setTextColor(color);
    label->setAnchorPoint(engine::Vec2(0, 0.5f));
    label->setPosition(leftMiddle);
    return label;
}

engine::RefPtr<engine::ColorLayer> makeBox(const engine::Color4B& fill, const engine::Rect& frame,
                                           const std::string& name) {
    auto box = engine::ColorLayer::create(fill, frame.size.width, frame.size.height);
    box->setPosition(frame.origin);
    if (!name.empty()) box->setName(name);
    return box;
}

engine::RefPtr<engine::Label> makeText(const std::string& text, float fontSize, const engine::Color4B& color,
                                       const engine::Vec2& centre, float width) {
    const std::string& font = overlayFont();
    auto label = font.empty()
                     ? engine::Label::createSystemFont(text, "sans", fontSize, engine::Size(width, 0),
                                                           engine::TextAlignment::Center,
                                                           engine::VerticalAlignment::Center)
                     : engine::Label::createTrueType(text, font, fontSize, engine::Size(width, 0),
                                                    engine::TextAlignment::Center, engine::VerticalAlignment::Center);
    label->setTextColor(color);
    label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    label->setPosition(centre);
    return label;
}

engine::RefPtr<engine::Label> makeLineTextCentred(const std::string& text, float fontSize,
                                                  const engine::Color4B& color, const engine::Vec2& centre,
                                                  float maxWidth) {
    auto label = makeText("", fontSize, color, centre, 0);
    label->setString(ellipsize(text, label->style(), maxWidth));
    return label;
}

engine::RefPtr<engine::ColorLayer> makeButton(const std::string& title, const engine::Rect& frame,
                                              const engine::Color4B& fill, const std::string& name) {
    auto button = makeBox(fill, frame, name);
    float fontSize = frame.size.height * 0.42f;
    auto label = makeText(title, fontSize, engine::Color4B(255, 255, 255, 255),
                          engine::Vec2(frame.size.width / 2, frame.size.height / 2));
    button->addChild(label.get());
    // A tap presses it, so the keyboard focus can land on it too.
    button->setKeyboardFocusable(true);
    return button;
}

void listenForTaps(engine::Node* root, bool coverAll, std::vector<engine::Node*> buttons,
                   std::function<void(int index)> onTap, std::weak_ptr<bool> alive) {
    auto listener = engine::TouchListener::create();
    listener->setSwallowsTouches(true);
    // The button a touch began on (-1: none); one touch at a time is enough for a modal box.
    auto pressed = std::make_shared<int>(-1);
    auto hitButton = [buttons](const engine::Vec2& p) {
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isVisibleOnScreen() && buttons[i]->hitTest(p)) return static_cast<int>(i);
        return -1;
    };
    listener->onTouchBegan = [root, coverAll, pressed, hitButton](const engine::Touch& t) {
        if (!coverAll && !root->hitTest(t.location())) return false;
        *pressed = hitButton(t.location());
        return true;
    };
    listener->onTouchEnded = [pressed, hitButton, onTap, alive](const engine::Touch& t) {
        int began = *pressed;
        *pressed = -1;
        int ended = hitButton(t.location());
        if (alive.expired() || !*alive.lock()) return;
        if (began == ended) onTap(ended);
    };
    listener->onTouchCancelled = [pressed](const engine::Touch&) { *pressed = -1; };
    engine::Director::getInstance().eventDispatcher().addListener(listener, root);
}

void listenForBack(engine::Node* root, std::function<void()> onBack, std::weak_ptr<bool> alive) {
    auto listener = engine::KeyboardListener::create();
    listener->setSwallowsKeys(true);
    listener->onKeyPressed = [onBack, alive](const std::string& key) {
        if (key != "Escape" && key != "AC Back") return;
        if (alive.expired() || !*alive.lock()) return;
        onBack();
    };
    engine::Director::getInstance().eventDispatcher().addListener(listener, root);
}

}  // namespace platform
