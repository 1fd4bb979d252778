// The puzzle's bookkeeping rules: slot layout, the reveal and give-back steps of the row, the two
// pool operations with repeated letters, and the two passes of the remove-a-letter hint.
#include <gtest/gtest.h>

#include "game/play/PuzzleRules.h"
#include "game/ui/KeepAspect.h"

using namespace PuzzleRules;

namespace {

// A pool that behaves like GameScene's buttons and records every call, in order.
struct RecordingPool : LetterPool {
    std::vector<PoolEntry> buttons;
    std::vector<std::string> calls;

    explicit RecordingPool(std::vector<PoolEntry> b) : buttons(std::move(b)) {}
    // The call is logged before the button is looked up, so a letter whose button is already shown
    // still leaves an entry in `calls`. "back O" in the first reveal case is such a call: it is
    // recorded, yet O was on show before and after.
    void giveBack(const std::string& letter) override {
        calls.push_back("back " + letter);
        int i = buttonToShow(buttons, letter);
        if (i >= 0) buttons[i].shown = true;
    }
    void takeOut(const std::string& letter) override {
        calls.push_back("out " + letter);
        int i = buttonToHide(buttons, letter);
        if (i >= 0) buttons[i].shown = false;
    }
    // Each hidden button prints as "_", so the string keeps pool order and one place per
    // one-letter button: "CATX" with its C hidden reads "_ATX".
    std::string shown() const {
        std::string s;
        for (auto& b : buttons) s += b.shown ? b.text : "_";
        return s;
    }
};

// Slots written compactly: "" empty, "X" placed by the player, "X*" revealed.
std::vector<SlotState> row(std::initializer_list<const char*> cells) {
    std::vector<SlotState> slots;
    for (std::string c : cells) {
        SlotState s;
        // An empty cell pushes the SlotState untouched, so this helper relies on a default
        // SlotState being an empty, unrevealed slot.
        if (!c.empty()) {
            s.isEmpty = false;
            s.isRevealed = c.size() > 1 && c.back() == '*';
            s.text = c.substr(0, 1);
        }
        slots.push_back(s);
    }
    return slots;
}

// The reverse of row(), except that an empty slot becomes "." so that its position stays visible:
// row({"C*", "", ""}) reads "C*..".
std::string describe(const std::vector<SlotState>& slots) {
    std::string out;
    for (auto& s : slots) out += s.isEmpty ? "." : (s.isRevealed ? s.text + "*" : s.text);
    return out;
}

// One button per character. An empty mask shows every button; any other mask is indexed by letter
// position, so it must be at least as long as `letters`.
std::vector<PoolEntry> pool(const std::string& letters, const std::string& shownMask = "") {
    std::vector<PoolEntry> p;
    for (size_t i = 0; i < letters.size(); ++i)
        p.push_back({letters.substr(i, 1), shownMask.empty() || shownMask[i] == '1'});
    return p;
}

}  // namespace

// In every case the row is centred on x = 300 and the step is 120 times the scale. Five letters at
// 0.7 step by 84, so the first slot stands at 300 - 2 * 84 = 132; ten at 0.6 step by 72, which
// gives 300 - 4.5 * 72 = -24.
TEST(PuzzleRules, slotsStandCentredOnTheRowAtTheScaleOfTheWordLength) {
    struct Case { size_t letters; float scale; float firstX; float step; };
    const Case cases[] = {
        {5, 0.7f, 132, 84}, {8, 0.7f, 6, 84}, {9, 0.6f, 12, 72}, {10, 0.6f, -24, 72},
        {11, 0.5f, 0, 60}, {14, 0.5f, -90, 60}, {1, 0.7f, 300, 84},
    };
    for (const Case& c : cases) {
        const float scale = slotScale(c.letters, 0.7f);
        EXPECT_FLOAT_EQ(scale, c.scale) << c.letters << " letters";
        for (size_t i = 0; i < c.letters; ++i)
            EXPECT_NEAR(slotX(i, c.letters, scale), c.firstX + c.step * i, 1e-3) << c.letters << " letters, slot " << i;
    }
    // The last slots, written out as plain numbers: 132 + 4 * 84 = 468 and 6 + 7 * 84 = 594, as
    // far right of 300 as the first slots are left of it.
    EXPECT_NEAR(slotX(4, 5, 0.7f), 468, 1e-3);
    EXPECT_NEAR(slotX(7, 8, 0.7f), 594, 1e-3);
}

// Letters behind a gap do not count, even when they are right, and revealed letters count like
// placed ones. firstEmptySlot gives the index of that gap, or -1 for a full row.
TEST(PuzzleRules, theWordSoFarStopsAtTheFirstEmptySlot) {
    EXPECT_EQ(wordSoFar(row({"C", "", "T"})), "C");
    EXPECT_EQ(wordSoFar(row({"C", "A*", "T"})), "CAT");
    EXPECT_EQ(wordSoFar(row({"", "A", "T"})), "");
    EXPECT_EQ(firstEmptySlot(row({"C", "", ""})), 1);
    EXPECT_EQ(firstEmptySlot(row({"C", "A", "T"})), -1);
}

TEST(PuzzleRules, theRevealFixesTheFirstWrongSlotAndClearsLaterWrongLetters) {
    // `emptied` lists only the later slots that lost a wrong letter, not the slot the reveal
    // filled: in the first case X goes back from slot 0, but only slot 2 is listed. `revealed` is
    // -1 when the row was right already, and `complete` is true then too.
    struct Case {
        const char* name;
        std::string answer;
        std::vector<SlotState> before;
        std::string poolLetters, poolShown;
        std::string after;
        int revealed;
        std::vector<int> emptied;
        bool complete;
        std::vector<std::string> calls;
        std::string poolAfter;
    };
    const std::vector<Case> cases = {
        {"a wrong first letter goes back, later wrong letters go back, later right ones stay",
         "CATS", row({"X", "A", "O", ""}), "CATSXO", "101101", "C*A..", 0, {2}, false,
         {"back X", "out C", "back O"}, "__TSXO"},
        {"an empty row gets its first letter", "CAT", row({"", "", ""}), "CATX", "", "C*..", 0, {}, false,
         {"out C"}, "_ATX"},
        {"revealed letters are passed over", "CAT", row({"C*", "", ""}), "CATX", "0111", "C*A*.", 1, {}, false,
         {"out A"}, "__TX"},
        {"the reveal that completes the word wins", "CAT", row({"C", "A", ""}), "CATX", "0011", "CAT*", 2, {}, true,
         {"out T"}, "___X"},
        {"a right row is left alone", "CAT", row({"C", "A", "T"}), "CATX", "0001", "CAT", -1, {}, true, {}, "___X"},
        {"the only button of the revealed letter sitting in a later slot comes back",
         "CAT", row({"X", "C", ""}), "CATX", "0110", "C*..", 0, {1}, false, {"back X", "out C", "back C"}, "CATX"},
    };
    for (const Case& c : cases) {
        // revealLetter changes the slots in place, so each case works on a copy of its const row.
        std::vector<SlotState> slots = c.before;
        RecordingPool p(pool(c.poolLetters, c.poolShown));
        RevealOutcome out = revealLetter(slots, c.answer, p);
        EXPECT_EQ(describe(slots), c.after) << c.name;
        EXPECT_EQ(out.revealed, c.revealed) << c.name;
        EXPECT_EQ(out.emptied, c.emptied) << c.name;
        EXPECT_EQ(out.complete, c.complete) << c.name;
        // The order matters when one letter is both revealed and given back. In the last case "out
        // C" finds C's only button hidden already, and the later "back C" shows it again; the
        // other way round it would end hidden.
        EXPECT_EQ(p.calls, c.calls) << c.name;
        EXPECT_EQ(p.shown(), c.poolAfter) << c.name;
    }
}

TEST(PuzzleRules, givingBackThePlayersLettersKeepsRevealedOnes) {
    std::vector<SlotState> slots = row({"C*", "X", "T", "", "S*"});
    RecordingPool p(pool("CXTSA", "00101"));
    // The result holds the indexes of the slots that were emptied. Slot 3 was empty before and
    // slots 0 and 4 are revealed, so only 1 and 2 appear.
    EXPECT_EQ(giveBackPlaced(slots, p), (std::vector<int>{1, 2}));
    EXPECT_EQ(describe(slots), "C*...S*");
    EXPECT_EQ(p.calls, (std::vector<std::string>{"back X", "back T"}));
    // After the give-back a reveal fills the first slot without a revealed letter.
    RevealOutcome out = revealLetter(slots, "CATSS", p);
    EXPECT_EQ(out.revealed, 1);
}

TEST(PuzzleRules, poolOperationsWithRepeatedLettersTakeTheFirstMatchInPoolOrder) {
    // Two A buttons, both in slots: a letter A coming back shows the first, whichever was tapped.
    std::vector<PoolEntry> p = pool("ABA", "010");
    // buttonToShow looks at hidden buttons only. With A at 0 and 2 both hidden it picks 0; once
    // that one is shown, the next call moves on to 2.
    EXPECT_EQ(buttonToShow(p, "A"), 0);
    p[0].shown = true;
    EXPECT_EQ(buttonToShow(p, "A"), 2);
    EXPECT_EQ(buttonToShow(p, "B"), -1) << "B is shown already";
    EXPECT_EQ(buttonToShow(p, "Z"), -1);
    EXPECT_EQ(buttonToShow(p, "AB"), -1) << "equal text, not a substring";

    // removeLeter takes the first button with the letter, shown or not.
    p = pool("ABA", "011");
    EXPECT_EQ(buttonToHide(p, "A"), 0);
    EXPECT_EQ(buttonToHide(p, "B"), 1);
    EXPECT_EQ(buttonToHide(p, "Q"), -1);
    std::vector<PoolEntry> withEmpty = {{"B", true}, {"", true}, {"A", true}};
    // The search runs in pool order: B at 0 does not match, and the empty text at 1 ends it before
    // the real A at 2 is reached.
    EXPECT_EQ(buttonToHide(withEmpty, "A"), 1) << "an empty text matches at once";
}

TEST(PuzzleRules, removeALetterTakesForeignLettersInPoolOrderThenSurplusOnes) {
    // A word of five different letters among twelve candidates, seven of them foreign.
    std::vector<PoolEntry> p = pool("QPWLAXNYEZKJ");
    const std::string word = "PLANE";
    std::string taken;
    for (int round = 0; round < 7; ++round) {
        int i = buttonToRemove(p, word);
        ASSERT_GE(i, 0) << "round " << round;
        taken += p[i].text;
        // The taken button leaves the pool, so the next round searches only what remains. After
        // seven rounds P, L, A, N and E are left once each, and there is nothing more to take.
        p.erase(p.begin() + i);
    }
    EXPECT_EQ(taken, "QWXYZKJ");
    EXPECT_EQ(buttonToRemove(p, word), -1) << "five buttons for a five-letter word";


    // Pools written as letters and a shown mask (1 shown, 0 hidden); `revealed` lists the letters
    // of the revealed slots. Only shown buttons are counted and taken.
    struct Case {
        const char* what;
        const char* letters;
        const char* shown;
        const char* answer;
        const char* revealed;
        int expected;
    };
    const Case cases[] = {
        {"the word's letters plus one more A: the first A goes", "CAMA", "", "CAM", "", 1},
        {"a hidden A stands for a revealed A: the shown one is the surplus", "CAMA", "1011", "CAM", "A", 3},
        {"a letter the word needs twice is surplus only when offered three times", "ABBB", "", "ABB", "", 1},
        {"the same with another letter between", "ABBCB", "", "ABBC", "", 1},
        {"a hidden foreign button (its letter sits in a slot) is taken by neither pass", "ABBC", "1110", "ABB", "",
         -1},
        {"a hidden foreign first button", "XAB", "011", "AB", "", -1},
        {"TEACUP with its first T hidden by a reveal: the shown second T goes", "TEACUPT", "0111111", "TEACUP", "T",
         6},
        {"TEACUP with the revealed T's button shown again: that T is surplus", "TEACUP", "", "TEACUP", "T", 0},
        {"every open slot has exactly its button: nothing goes", "TEACUPT", "0111110", "TEACUP", "T", -1},
        {"the answer's space takes no slot: C is offered twice for one", "ABCC", "", "AB C", "", 2},
        {"without a space the same", "ABCC", "", "ABC", "", 2},
        {"HOT DOG after its foreign letters went: the second D is surplus", "OTHGDOD", "", "HOT DOG", "", 4},
        {"HOT DOG with its letters exactly", "OTHGDO", "", "HOT DOG", "", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buttonToRemove(pool(c.letters, c.shown), c.answer, c.revealed), c.expected) << c.what;
}

// The factors undo a stretch from a 720x1280 design. At 1280x720 the width grows by 1.7778 and the
// height by 0.5625, so x is scaled by 0.5625 / 1.7778 = 0.3164 and y stays 1. A window of size
// zero gives 1 and 1.
TEST(PuzzleRules, keepAspectScalesDownTheAxisTheStretchWidens) {
    struct Case { float w, h, x, y; };
    const Case cases[] = {
        {720, 1280, 1, 1}, {405, 720, 1, 1}, {1280, 720, 0.31640625f, 1}, {600, 1280, 1, 0.8333333f},
        {900, 1280, 0.8f, 1}, {0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        AspectFactors f = aspectFactors(c.w, c.h);
        EXPECT_NEAR(f.x, c.x, 1e-5) << c.w << "x" << c.h;
        EXPECT_NEAR(f.y, c.y, 1e-5) << c.w << "x" << c.h;
    }
}
