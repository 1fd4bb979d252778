#include "game/play/AnswerRect.h"

#include "engine/Director.h"
#include "engine/Log.h"
#include "game/play/AnswerOwner.h"
#include "game/play/LetterPicture.h"

namespace {
const char* const kEmptyFrame = "25.png";
const char* const kFilledFrame = "24.png";
const char* const kStar = "res/star_0.png";
const float kMadeLetterScale = 0.7f;
const engine::Color3B kRevealedTint(255, 214, 120);
const int kSlotTouchPriority = 30;

// Placement order across all slots, so Backspace can find the letter placed last.
unsigned long nextPlacedOrder = 1;
}  // namespace

engine::RefPtr<AnswerRect> AnswerRect::create(AnswerOwner* scene, const std::string& letter) {
    engine::RefPtr<AnswerRect> slot(new AnswerRect());
    slot->scene = scene;
    if (!slot->init(letter)) return nullptr;
    return slot;
}

bool AnswerRect::init(const std::string& letter) {
    setContentSize(engine::Size(100, 100));
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));

    engine::RefPtr<engine::Sprite> background = engine::Sprite::createFromFrame(kEmptyFrame);
    background->setPosition(50, 50);
    addChild(background);
    spBackground = background.get();

    engine::RefPtr<engine::Sprite> letterSprite = engine::Sprite::create();
    showLetter(letterSprite.get(), letter);
    letterSprite->setScale(kMadeLetterScale);
    letterSprite->setVisible(false);
    letterSprite->setPosition(50, 50);
    addChild(letterSprite, 1);
    spText = letterSprite.get();

    engine::RefPtr<engine::Sprite> filled = engine::Sprite::createFromFrame(kFilledFrame);
    filled->setVisible(false);
    filled->setPosition(50, 50);
    addChild(filled);
    spFilled = filled.get();

    // A revealed letter hides the slot picture and the placed-letter overlay; this tile stands
    // behind it instead, in a warmer tint, so the letter does not look like a missing tile and
    // still reads as one the hint gave.
    engine::RefPtr<engine::Sprite> given = engine::Sprite::createFromFrame(kFilledFrame);
    given->setColor(kRevealedTint);
    given->setVisible(false);
    given->setPosition(50, 50);
    given->setName("revealedTile");
    addChild(given);
    spRevealed = given.get();

    engine::RefPtr<engine::ParticleBurst> stars = engine::ParticleBurst::create(kStar, 0.3f, 100, false);
    stars->setScale(1.1f);
    stars->setPosition(50, 50);
    addChild(stars, 10);
    particle = stars.get();

    text.clear();
    isEmpty = true;
    isRevealed = false;

    touchListener = engine::TouchListener::create();
    touchListener->setSwallowsTouches(true);
    touchListener->onTouchBegan = [this](const engine::Touch& touch) { return onTouchBegan(touch); };
    engine::Director::getInstance().eventDispatcher().addListener(touchListener, kSlotTouchPriority, this);
    return true;
}

bool AnswerRect::onTouchBegan(const engine::Touch& touch) {
    // The box sits in the row's coordinates; only its corner is carried into the world.
    engine::Rect area = boundingBox();
    if (parent()) area.origin = parent()->nodeToWorldSpace(area.origin);
    engine::log("onTouchBegan 1");
    if (!area.containsPoint(touch.location())) return false;
    // While the scene's guard after a level change runs, the touch is left unclaimed and the
    // letter stays.
    if (scene && !scene->takesLetterTouches()) return false;
    // An empty or revealed slot still claims the touch, so it does not pass to something
    // underneath.
    if (isEmpty || isRevealed) return true;
    takeBack();
    return true;
}

PuzzleRules::SlotState AnswerRect::state() const {
    PuzzleRules::SlotState s;
    s.text = text;
    s.isEmpty = isEmpty;
    s.isRevealed = isRevealed;
    return s;
}

void AnswerRect::setState(const PuzzleRules::SlotState& s) {
    text = s.text;
    isEmpty = s.isEmpty;
    isRevealed = s.isRevealed;
}

void AnswerRect::place(const std::string& letter, float letterScale) {
    isEmpty = false;
    spText->setVisible(true);
    spFilled->setVisible(true);
    particle->start();
    text = letter;
    showLetter(spText, letter);
    spText->setScale(letterScale);
    // Counting starts at 1, which leaves 0 for "no player letter". Three letters placed in turn
    // get 1, 2 and 3; if the first is taken back and its slot refilled, that slot gets 4 and is
    // the next one Backspace empties.
    placedOrder_ = nextPlacedOrder++;
}

// Tells the scene nothing: the caller has to return the letter to the pool, as
// AnswerRow::onRemoveHelp does. isRevealed is left as it is.
void AnswerRect::clear() {
    isEmpty = true;
    text.clear();
    spBackground->setVisible(true);
    spText->setVisible(false);
    spFilled->setVisible(false);
    placedOrder_ = 0;
}

void AnswerRect::reveal(const std::string& letter) {
    isEmpty = false;
    isRevealed = true;
    spBackground->setVisible(false);
    spText->setVisible(true);
    spFilled->setVisible(false);
    spRevealed->setVisible(true);
    particle->start();
    text = letter;
    showLetter(spText, letter);
    placedOrder_ = 0;
}

bool AnswerRect::takeBack() {
    if (isEmpty || isRevealed) return false;
    spText->setVisible(false);
    spFilled->setVisible(false);
    isEmpty = true;
    placedOrder_ = 0;
    // The scene may look at the slot while the letter goes back, so it is emptied first.
    const std::string letter = text;
    // During this call text still holds the letter, so isEmpty is what tells whether the slot is
    // taken.
    if (scene) scene->showButtonText(letter);
    text.clear();
    return true;
}

void AnswerRect::winLook() {
    spBackground->setVisible(true);
    spFilled->setVisible(true);
    spRevealed->setVisible(false);
    particle->start();
}
