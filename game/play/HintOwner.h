// What the hint dialog carries out on the puzzle screen: the hints themselves, and whether input
// is locked. GameScene implements it.
#pragma once

class HintOwner {
public:
    virtual ~HintOwner() = default;

    virtual bool isInputLocked() const = 0;
    // Removes one wrong letter from the pool; true when one was removed.
    virtual bool removeALetter() = 0;
    // Reveals one letter of the answer a second later; true when it was scheduled.
    virtual bool helpOneWord() = 0;
    // Show the first picture's word, the second's, the meaning.
    virtual void revealFirstPhoto() = 0;
    virtual void revealSecondPhoto() = 0;
    virtual void revealSuggest() = 0;
};
