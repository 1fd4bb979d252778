// What the answer row, its slots and the letter buttons need of the screen they sit on: whether
// input is locked (and locking it), the win, a letter given back to the pool or taken out of it,
// and whether letter touches count yet. GameScene implements it, so the parts never include the
// scene.
#pragma once

#include <string>

class AnswerOwner {
public:
    virtual ~AnswerOwner() = default;

    // True while taps on letters and slots must change nothing (a win, a reveal under way).
    virtual bool isInputLocked() const = 0;
    virtual void setInputLocked(bool locked) = 0;
    // The row holds the right word.
    virtual void onWin() = 0;
    // Shows again the first hidden pool button of `letter` (a letter leaves the row).
    virtual void showButtonText(const std::string& letter) = 0;
    // Takes the first button whose letter occurs in `letter` out of sight, shown or not.
    virtual void removeLeter(const std::string& letter) = 0;
    // False for a moment after a new level comes in, so that a double tap reaches nothing.
    virtual bool takesLetterTouches() const = 0;
};
