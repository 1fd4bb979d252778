// The row of answer slots in the middle of the puzzle screen, one slot per byte of the word. It
// takes letters from the letter buttons into its first empty slot, compares itself with the word
// after each and reports a win to the scene; it also carries out the row side of the reveal and
// remove-a-letter hints, and the win and result-overlay effects. Made by GameScene per level.
#pragma once

#include <string>
#include <vector>

#include "engine/Sprite.h"
#include "game/play/AnswerRect.h"

class AnswerOwner;

class AnswerRow : public engine::Sprite {
public:
    // A row for `word` (spaces already removed) at slot scale `scale` (0.5 past 10 letters, 0.6
    // past 8); null when it cannot be built.
    static engine::RefPtr<AnswerRow> create(AnswerOwner* scene, const std::string& word, float scale);

    // Places a letter in the first empty slot; false when input is locked or the row is full.
    // A completed right word calls the scene's onWin and leaves input locked.
    bool showTextOneRect(const std::string& letter);
    // The reveal hint: the first slot not holding its letter gets it for good; later wrong
    // letters go back to the pool; a completed word wins.
    void showTextHelp();
    // Gives every letter the player placed back to the pool (revealed letters stay).
    void onRemoveHelp();
    // The win look on every slot.
    void onWinEffect();
    // The result overlay's letter effect: slots fade in one after another, 0.1 s apart.
    void showTextEffectSequence();
    // Fades slot `index` in over 1 s and starts its stars.
    void effectOnAnsRect(int index);
    // Backspace: gives back the letter the player placed last; false when there is none.
    bool takeBackLastLetter();

    // The slots' states, left to right.
    std::vector<PuzzleRules::SlotState> slotStates() const;

    AnswerOwner* scene = nullptr;
    std::vector<AnswerRect*> listAnswerRect;
    std::string answer;
    float scale = 0.7f;

private:
    bool init(AnswerOwner* scene, const std::string& word, float scale);
    bool isLocked() const;
    void setLocked(bool locked);
};
