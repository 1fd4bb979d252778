/*
 * Looks the letter's frame up in the shared sprite sheet cache and puts it on the sprite, or draws
 * the letter with a child label when there is no frame. The label is found again by its fixed
 * name, so a sprite that changes letters reuses it, and a later letter with a frame removes it.
 */
#include "game/play/LetterPicture.h"

#include "engine/Label.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "game/ui/Assets.h"

namespace {
const char* const kFallbackName = "letterFallback";
// About the size of a letter frame, so the fallback text fills the button or slot like one.
const engine::Size kFallbackSize(100, 100);
const float kFallbackFontSize = 80;
}  // namespace

std::string letterFrameName(const std::string& letter) { return letter + ".png"; }

bool showLetter(engine::Sprite* sprite, const std::string& letter) {
    // A null sprite also gives false, so false alone does not prove that text was drawn.
    if (!sprite) return false;
    const std::string name = letterFrameName(letter);
    engine::SpriteFrame* frame = engine::SpriteSheetCache::getInstance().getSpriteFrame(name);
    engine::Node* fallback = sprite->childWithName(kFallbackName);
    if (frame) {
        // Without this an earlier letter's text would stay on top of the new picture.
        if (fallback) sprite->removeChild(fallback);
        sprite->setSpriteFrame(engine::RefPtr<engine::SpriteFrame>(frame));
        return true;
    }

    engine::log("letter picture: no frame %s in the sprite sheet, drawing the letter as text", name.c_str());
    // Drops the previous letter's picture, which would otherwise show behind the text.
    sprite->setTexture(engine::RefPtr<engine::Texture>());
    sprite->setContentSize(kFallbackSize);
    // The cast relies on kFallbackName being given to labels only.
    engine::Label* label = static_cast<engine::Label*>(fallback);
    if (!label) {
        engine::RefPtr<engine::Label> made = engine::Label::createTrueType(letter, Assets::kFont, kFallbackFontSize);
        made->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        made->setTextColor(engine::Color4B(255, 255, 255, 255));
        made->setOutline(engine::Color4B(0, 0, 0, 255), 3);
        sprite->addChild(made, 0, kFallbackName);
        label = made.get();
    }
    // Needed for a reused label, which still holds the previous letter.
    label->setString(letter);
    label->setPosition(kFallbackSize.width / 2, kFallbackSize.height / 2);
    return false;
}
