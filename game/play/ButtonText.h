// One letter button of the puzzle screen's pool: the button picture with its letter on it. A tap
// on a shown button sends the letter to the answer row and hides the button when the row took it;
// the scene shows it again when the letter leaves the row. Made by GameScene per candidate letter.
#pragma once

#include <string>

#include "engine/EventDispatcher.h"
#include "engine/Sprite.h"

class AnswerRow;

class ButtonText : public engine::Sprite {
public:
    // A button for `letter` sending to `row`; null when the button frame "18.png" is missing.
    static engine::RefPtr<ButtonText> create(const std::string& letter, AnswerRow* row);

    // Makes the button visible (back in the pool).
    void show();
    // Makes it invisible (its letter sits in a slot or a hint took it).
    virtual void hide();
    // The tap handler: false for a hidden button or a touch beside it; otherwise the sound plays,
    // the letter goes to the row, and the touch is claimed.
    virtual bool onTouchBegan(const engine::Touch& touch);
    // What a tap on the button does, also used by the keyboard: sound, then the letter to the row.
    void press();

    std::string text;
    AnswerRow* answerRow = nullptr;
    engine::Sprite* spText = nullptr;
    engine::RefPtr<engine::TouchListener> touchListener;

private:
    bool init(const std::string& letter, AnswerRow* row);
};
