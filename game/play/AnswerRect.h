// One slot of the answer row: an empty-slot picture, the letter picture and the "filled" overlay,
// plus a star burst when a letter lands. A tap on a slot holding a letter the player placed gives
// the letter back to the pool; revealed letters stay for good. Made by AnswerRow, one per letter.
#pragma once

#include <string>

#include "engine/EventDispatcher.h"
#include "engine/ParticleBurst.h"
#include "engine/Sprite.h"
#include "game/play/PuzzleRules.h"

class AnswerOwner;

class AnswerRect : public engine::Sprite {
public:
    // A slot for the correct letter `letter`, reporting to `scene`; null when it cannot be built.
    static engine::RefPtr<AnswerRect> create(AnswerOwner* scene, const std::string& letter);

    // Builds the slot's pictures and registers its tap handler (fixed priority 30).
    virtual bool init(const std::string& letter);
    // The tap handler: true when the touch lands on the slot (the touch is then claimed).
    virtual bool onTouchBegan(const engine::Touch& touch);

    // The slot's state as the puzzle rules see it, and back.
    PuzzleRules::SlotState state() const;
    void setState(const PuzzleRules::SlotState& s);

    // Puts a letter the player placed into the empty slot at the row's scale.
    void place(const std::string& letter, float letterScale);
    // Empties a slot holding a player's letter, showing the empty-slot picture.
    void clear();
    // Fixes the correct letter `letter` in the slot (the reveal hint); the letter keeps its scale.
    void reveal(const std::string& letter);
    // Gives the player's letter back to the pool and empties the slot; false when the slot is
    // empty or revealed (nothing to give back).
    bool takeBack();
    // The win look: background and overlay shown, stars started.
    void winLook();

    // The order in which the player's letter was placed (for Backspace); 0 when none.
    unsigned long placedOrder() const { return placedOrder_; }

    AnswerOwner* scene = nullptr;
    std::string text;
    bool isEmpty = true;
    bool isRevealed = false;
    engine::Sprite* spBackground = nullptr;
    engine::Sprite* spText = nullptr;
    engine::Sprite* spFilled = nullptr;
    // The tile behind a revealed letter (hidden otherwise).
    engine::Sprite* spRevealed = nullptr;
    engine::ParticleBurst* particle = nullptr;
    engine::RefPtr<engine::TouchListener> touchListener;

private:
    unsigned long placedOrder_ = 0;
};
