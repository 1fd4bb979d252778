/*
 * Works on slot and button records passed in by the caller and keeps no state between calls. The
 * slot functions that move letters change the records and report each move through LetterPool,
 * while the button functions only return an index and leave the showing or hiding to the caller.
 */
#include "game/play/PuzzleRules.h"

#include <algorithm>

namespace PuzzleRules {

float slotScale(size_t letters, float requested) {
    // The larger limit is tested first, or 11 letters would stop at 0.6. Past 8 letters the
    // requested scale is ignored, even a smaller one.
    if (letters > 10) return 0.5f;
    if (letters > 8) return 0.6f;
    return requested;
}

float slotX(size_t index, size_t count, float scale) {
    const float p = 120.0f * scale;
    // Four slots at scale 1 are 120 apart: the first stands at 300 - 240 + 60 = 120, then 240, 360
    // and 480, which centres the row on 300.
    return 300.0f - p * static_cast<float>(count) / 2.0f + p / 2.0f + p * static_cast<float>(index);
}

std::string wordSoFar(const std::vector<SlotState>& slots) {
    std::string word;
    for (const SlotState& s : slots) {
        // Letters after a gap do not count: C, gap, T gives "C".
        if (s.isEmpty) break;
        word += s.text;
    }
    return word;
}

int firstEmptySlot(const std::vector<SlotState>& slots) {
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].isEmpty) return static_cast<int>(i);
    return -1;
}

RevealOutcome revealLetter(std::vector<SlotState>& slots, const std::string& answer, LetterPool& pool) {
    RevealOutcome out;
    size_t i = 0;
    for (; i < slots.size(); ++i) {
        // Slot i takes character i, so `answer` has to come without spaces here. Past its end the
        // expected letter is empty, which an empty slot already matches.
        const std::string c = i < answer.size() ? answer.substr(i, 1) : std::string();
        SlotState& s = slots[i];
        if (s.text == c) continue;
        if (!s.isEmpty) pool.giveBack(s.text);
        s.isEmpty = false;
        s.isRevealed = true;
        s.text = c;
        pool.takeOut(c);
        out.revealed = static_cast<int>(i);
        ++i;
        break;
    }
    if (out.revealed >= 0) {
        // For CAT with C, T, A in the row, the loop above gives T back and fixes A in slot 1; this
        // one gives back the A in slot 2, leaving "CA". Later letters that are already right stay.
        for (; i < slots.size(); ++i) {
            const std::string c = i < answer.size() ? answer.substr(i, 1) : std::string();
            SlotState& s = slots[i];
            if (s.isEmpty || s.text == c) continue;
            pool.giveBack(s.text);
            s.isEmpty = true;
            s.text.clear();
            out.emptied.push_back(static_cast<int>(i));
        }
    }
    out.complete = wordSoFar(slots) == answer;
    return out;
}

std::vector<int> giveBackPlaced(std::vector<SlotState>& slots, LetterPool& pool) {
    std::vector<int> emptied;
    for (size_t i = 0; i < slots.size(); ++i) {
        SlotState& s = slots[i];
        if (s.isEmpty || s.isRevealed) continue;
        s.isEmpty = true;
        pool.giveBack(s.text);
        // Cleared only after giveBack has received the letter.
        s.text.clear();
        emptied.push_back(static_cast<int>(i));
    }
    return emptied;
}

// Skipping shown buttons lets two equal letters come back on two different buttons, once the
// caller has marked the first as shown.
int buttonToShow(const std::vector<PoolEntry>& pool, const std::string& letter) {
    for (size_t i = 0; i < pool.size(); ++i)
        if (!pool[i].shown && pool[i].text == letter) return static_cast<int>(i);
    return -1;
}

int buttonToHide(const std::vector<PoolEntry>& pool, const std::string& letter) {
    for (size_t i = 0; i < pool.size(); ++i)
        if (letter.find(pool[i].text) != std::string::npos) return static_cast<int>(i);
    return -1;
}

int buttonToRemove(const std::vector<PoolEntry>& pool, const std::string& answer, const std::string& revealed) {
    std::string letters = answer;
    letters.erase(std::remove(letters.begin(), letters.end(), ' '), letters.end());
    auto inWord = [&](const std::string& t) { return letters.find(t) != std::string::npos; };
    for (size_t i = 0; i < pool.size(); ++i) {
        const PoolEntry& b = pool[i];
        if (!b.text.empty() && !inWord(b.text) && b.shown) return static_cast<int>(i);
    }

    // The letters the open slots still need, and the letters the shown buttons offer for them.
    std::string open = letters;
    // Each revealed letter cancels one occurrence only: for "NO ONE" with N revealed, OONE is
    // still open.
    for (char c : revealed) {
        const size_t at = open.find(c);
        if (at != std::string::npos) open.erase(at, 1);
    }
    std::string offered;
    for (const PoolEntry& b : pool)
        if (b.shown) offered += b.text;
    // Without a surplus, taking a button could leave the open slots short of a letter.
    if (offered.size() <= open.size()) return -1;

    for (size_t i = 0; i < pool.size(); ++i) {
        const PoolEntry& b = pool[i];
        if (b.text.empty() || !b.shown) continue;
        const char first = b.text[0];
        // With N, O, O, N, E shown and OONE open, N is offered twice and needed once, so the first
        // N is picked.
        if (std::count(offered.begin(), offered.end(), first) > std::count(open.begin(), open.end(), first))
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace PuzzleRules
