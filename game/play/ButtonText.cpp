#include "game/play/ButtonText.h"

#include "engine/Director.h"
#include "engine/Log.h"
#include "game/play/AnswerRow.h"
#include "game/play/AnswerOwner.h"
#include "game/play/LetterPicture.h"
#include "game/ui/PlaySound.h"

namespace {
const char* const kButtonFrame = "18.png";
const int kButtonTouchPriority = 30;
const float kButtonScale = 0.6f;
}  // namespace

engine::RefPtr<ButtonText> ButtonText::create(const std::string& letter, AnswerRow* row) {
    engine::RefPtr<ButtonText> button(new ButtonText());
    if (!button->init(letter, row)) return nullptr;
    return button;
}

bool ButtonText::init(const std::string& letter, AnswerRow* row) {
    engine::SpriteFrame* frame = engine::SpriteSheetCache::getInstance().getSpriteFrame(kButtonFrame);
    // A missing frame makes create return null; GameScene then logs the letter and goes on with
    // the others.
    if (!frame) {
        engine::log("letter button: frame %s is missing from the sprite sheet", kButtonFrame);
        return false;
    }
    setSpriteFrame(engine::RefPtr<engine::SpriteFrame>(frame));
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    text = letter;
    answerRow = row;

    engine::RefPtr<engine::Sprite> letterSprite = engine::Sprite::create();
    showLetter(letterSprite.get(), letter);
    // Centred in the button's own units, so the frame has to be set before this; the scale applied
    // at the end shrinks button and letter together.
    letterSprite->setPosition(contentSize().width / 2, contentSize().height / 2);
    addChild(letterSprite);
    spText = letterSprite.get();

    touchListener = engine::TouchListener::create();
    touchListener->setSwallowsTouches(true);
    touchListener->onTouchBegan = [this](const engine::Touch& touch) { return onTouchBegan(touch); };
    engine::Director::getInstance().eventDispatcher().addListener(touchListener, kButtonTouchPriority, this);

    setScale(kButtonScale);
    return true;
}

void ButtonText::show() { setVisible(true); }

void ButtonText::hide() { setVisible(false); }

bool ButtonText::onTouchBegan(const engine::Touch& touch) {
    // The box sits in the parent's coordinates; only its corner is carried into the world.
    engine::Rect area = boundingBox();
    if (parent()) area.origin = parent()->nodeToWorldSpace(area.origin);
    engine::log("onTouchBegan 1");
    if (!isVisible() || !area.containsPoint(touch.location())) return false;
    // The scene turns letters away for a moment after a level change, so the second tap of a
    // double tap on the next button does not place one.
    if (answerRow && answerRow->scene && !answerRow->scene->takesLetterTouches()) return false;
    press();
    return true;
}

void ButtonText::press() {
    playButtonSound();
    // Stays visible when the row is locked or full, though the sound has already played. The row
    // may report a win inside this call; the button still exists for hide, as the scene removes
    // its buttons later, on moving to the next level.
    if (answerRow && answerRow->showTextOneRect(text)) hide();
}
