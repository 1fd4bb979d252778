#include "game/play/AnswerRow.h"

#include "engine/Action.h"
#include "engine/Log.h"
#include "game/play/AnswerOwner.h"
#include "game/state/Level.h"

namespace {
// Relays the reveal's pool calls to the scene.
class ScenePool : public PuzzleRules::LetterPool {
public:
    explicit ScenePool(AnswerOwner* scene) : scene_(scene) {}
    void giveBack(const std::string& letter) override {
        if (scene_) scene_->showButtonText(letter);
    }
    void takeOut(const std::string& letter) override {
        if (scene_) scene_->removeLeter(letter);
    }

private:
    AnswerOwner* scene_;
};
}  // namespace

engine::RefPtr<AnswerRow> AnswerRow::create(AnswerOwner* scene, const std::string& word, float scale) {
    engine::RefPtr<AnswerRow> row(new AnswerRow());
    if (!row->init(scene, word, scale)) return nullptr;
    return row;
}

bool AnswerRow::init(AnswerOwner* owner, const std::string& word, float requestedScale) {
    scene = owner;
    answer = word;
    // Every caller hands a checked answer; a longer one would still cost a slot per character.
    if (word.size() > Level::kMaxAnswerLetters) {
        engine::log("answer row: a word of %zu letters is more than the %zu a row shows", word.size(),
                    Level::kMaxAnswerLetters);
        return false;
    }
    std::vector<engine::RefPtr<AnswerRect>> slots;
    for (size_t i = 0; i < word.size(); ++i) {
        engine::RefPtr<AnswerRect> slot = AnswerRect::create(owner, word.substr(i, 1));
        if (!slot) return false;
        slots.push_back(slot);
    }
    scale = PuzzleRules::slotScale(word.size(), requestedScale);

    setContentSize(engine::Size(600, 150));
    setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    for (size_t i = 0; i < slots.size(); ++i) {
        AnswerRect* slot = slots[i].get();
        slot->setTag(static_cast<int>(i));
        slot->setScale(scale);
        slot->setPosition(PuzzleRules::slotX(i, slots.size(), scale), 75);
        addChild(slot);
        listAnswerRect.push_back(slot);
    }
    return true;
}

bool AnswerRow::isLocked() const { return scene && scene->isInputLocked(); }

void AnswerRow::setLocked(bool locked) {
    if (scene) scene->setInputLocked(locked);
}

std::vector<PuzzleRules::SlotState> AnswerRow::slotStates() const {
    std::vector<PuzzleRules::SlotState> states;
    for (const AnswerRect* slot : listAnswerRect) states.push_back(slot->state());
    return states;
}

bool AnswerRow::showTextOneRect(const std::string& letter) {
    if (isLocked()) return false;
    // Locked before the slot changes, so a call arriving while this one runs is turned away.
    setLocked(true);

    bool placed = false;
    // Negative when the row is full: nothing is placed, the lock is released below and the
    // caller's button stays in the pool.
    const int index = PuzzleRules::firstEmptySlot(slotStates());
    if (index >= 0) {
        listAnswerRect[index]->place(letter, scale);
        placed = true;
    }
    // With the answer "CAT" and C and A in place, "T" goes to index 2, the word matches, and the
    // early return keeps the lock.
    if (PuzzleRules::wordSoFar(slotStates()) == answer) {
        if (scene) scene->onWin();
        return placed;
    }
    setLocked(false);
    return placed;
}

void AnswerRow::showTextHelp() {
    if (isLocked()) return;
    std::vector<PuzzleRules::SlotState> states = slotStates();
    ScenePool pool(scene);
    // The rules call the pool in the order the reveal gives letters back and takes them out;
    // the slots' pictures follow the new states afterwards.
    PuzzleRules::RevealOutcome out = PuzzleRules::revealLetter(states, answer, pool);
    // revealLetter has changed the copies in states, not the slots, so the letter is read from
    // there. A negative index means no slot was revealed.
    if (out.revealed >= 0) listAnswerRect[out.revealed]->reveal(states[out.revealed].text);
    // These letters already went back through the pool object. takeBack would return them a second
    // time and could show an extra button.
    for (int i : out.emptied) listAnswerRect[i]->clear();
    if (out.complete) {
        // Unlike showTextOneRect, this path has not taken the lock yet, so it does so before
        // reporting the win.
        setLocked(true);
        if (scene) scene->onWin();
    }
}

void AnswerRow::onRemoveHelp() {
    for (AnswerRect* slot : listAnswerRect) {
        if (slot->isEmpty || slot->isRevealed) continue;
        // Copied first, because clear empties the slot's text.
        const std::string letter = slot->text;
        slot->clear();
        if (scene) scene->showButtonText(letter);
    }
}

void AnswerRow::onWinEffect() {
    for (AnswerRect* slot : listAnswerRect) slot->winLook();
}

void AnswerRow::showTextEffectSequence() {
    for (size_t k = 0; k < listAnswerRect.size(); ++k) {
        AnswerRect* slot = listAnswerRect[k];
        // Opacity has to cascade for the letter and overlay, which are child sprites, to vanish
        // and fade in with the slot.
        slot->setOpacityCascades(true);
        slot->setOpacity(0);
        const int index = static_cast<int>(k);
        // The delay starts at one step, not zero: slot 0 waits 0.1 s and slot 4 waits 0.5 s.
        slot->runAction(engine::Sequence::create(
            {engine::Delay::create(0.1f * static_cast<float>(k + 1)),
             engine::RunCallback::create([this, index] { effectOnAnsRect(index); })}));
    }
}

void AnswerRow::effectOnAnsRect(int index) {
    if (index < 0 || index >= static_cast<int>(listAnswerRect.size())) return;
    AnswerRect* slot = listAnswerRect[index];
    slot->runAction(engine::FadeIn::create(1.0f));
    slot->particle->start();
}

bool AnswerRow::takeBackLastLetter() {
    AnswerRect* last = nullptr;
    for (AnswerRect* slot : listAnswerRect) {
        if (slot->isEmpty || slot->isRevealed) continue;
        // With placement numbers 4, 2 and 3 from left to right, the first slot is chosen, so the
        // order of placing decides and not the position.
        if (!last || slot->placedOrder() > last->placedOrder()) last = slot;
    }
    // A null last ends the expression early, giving false for a row without player letters.
    return last && last->takeBack();
}
