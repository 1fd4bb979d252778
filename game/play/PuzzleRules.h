// The puzzle's bookkeeping as plain functions over plain records: where the slots stand, which slot
// a letter goes to, what the reveal hint changes, and which letter button each pool operation or the
// remove-a-letter hint picks. AnswerRow, GameScene and the hints act on nodes by these answers, so
// the rules are tested without a scene.
#pragma once

#include <string>
#include <vector>

namespace PuzzleRules {

// The state of one answer slot, as AnswerRect keeps it.
struct SlotState {
    std::string text;        // the letter now in the slot; empty whenever isEmpty
    bool isEmpty = true;     // no letter in the slot
    bool isRevealed = false; // the letter was given by the reveal hint and cannot be taken back
};

// One letter button of the pool, as GameScene's listButtonText holds it.
struct PoolEntry {
    std::string text;
    bool shown = true;
};

// The two pool operations the slot rules call back into (GameScene implements them on its buttons).
class LetterPool {
public:
    virtual ~LetterPool() = default;
    // A letter leaves the row and goes back to the pool (GameScene::showButtonText).
    virtual void giveBack(const std::string& letter) = 0;
    // One button of a letter goes out of sight (GameScene::removeLeter).
    virtual void takeOut(const std::string& letter) = 0;
};

// Scale of every slot: the requested one, 0.6 past 8 letters, 0.5 past 10.
float slotScale(size_t letters, float requested);

// Centre x of slot `index` of `count` in the 600-wide row, slots 120 * scale apart around x = 300.
float slotX(size_t index, size_t count, float scale);

// Concatenation of the slots' letters from the left up to the first empty slot.
std::string wordSoFar(const std::vector<SlotState>& slots);

// Index of the first empty slot, or -1 when the row is full.
int firstEmptySlot(const std::vector<SlotState>& slots);

// What the reveal hint did to a row.
struct RevealOutcome {
    int revealed = -1;          // the slot that received its letter for good, -1 when none
    std::vector<int> emptied;   // later slots whose wrong letters went back to the pool
    bool complete = false;      // the row now spells the answer
};

// The reveal hint on the row: the first slot from the left that does not hold its letter gets it
// for good (a wrong letter in it goes back, one button of the right letter goes out of sight),
// later wrong letters go back to the pool, and the row is compared with the answer.
RevealOutcome revealLetter(std::vector<SlotState>& slots, const std::string& answer, LetterPool& pool);

// Gives every letter the player placed back to the pool; revealed letters stay. Returns the slots
// that were emptied.
std::vector<int> giveBackPlaced(std::vector<SlotState>& slots, LetterPool& pool);

// showButtonText: the first hidden button whose text equals `letter`, or -1.
int buttonToShow(const std::vector<PoolEntry>& pool, const std::string& letter);

// removeLeter: the first button whose text occurs within `letter`, shown or hidden, or -1.
int buttonToHide(const std::vector<PoolEntry>& pool, const std::string& letter);

// The remove-a-letter hint, after the placed letters went back: first a shown button whose letter
// is not in `answer`; failing that, a shown button whose letter the shown pool offers more often
// than the slots still open need. `answer` is the stored answer (its spaces take no slot);
// `revealed` holds the letters of the revealed slots, which need no button any more. Hidden
// buttons are never counted or taken: taking one would change nothing on screen. Returns the
// button's index, or -1.
int buttonToRemove(const std::vector<PoolEntry>& pool, const std::string& answer, const std::string& revealed = "");

}  // namespace PuzzleRules
