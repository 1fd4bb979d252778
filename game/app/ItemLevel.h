// One level row of the chapter and level selection: the level's number on a bar, and by the
// player's progress a finished mark with a replay button (solved), a start button (the next one
// to play) or nothing (closed). Its buttons store the level as the current one and open the
// puzzle screen on it. LevelScene and ItemChapter put these rows into the list.
#pragma once

#include <string>

#include "engine/Label.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/ImageView.h"

class ItemLevel : public engine::ImageView {
public:
    // What a level row shows, from "maxLevelOpen".
    enum class Status { Solved, Next, Closed };

    // A row for level `levelNumber` (1 to 367) with the bar picture `picture`; null on failure.
    static engine::RefPtr<ItemLevel> create(const std::string& picture, int levelNumber);
    // The row takes touches only so that the list hears them; the keyboard focus goes to its
    // start or replay button instead, which is what a tap plays.
    bool acceptsKeyboardFocus() const override { return false; }
    // The status of level `levelNumber` when "maxLevelOpen" is `maxLevelOpen`.
    static Status statusOf(int levelNumber, int maxLevelOpen);
    // Stores level `levelNumber` as the current one and opens the puzzle screen on it.
    static void playLevel(int levelNumber);

    // The replay (solved) or start (next) button, or null for a closed level.
    engine::Button* actionButton() const { return button_; }
    Status status() const { return status_; }

    engine::Label* label = nullptr;
    int levelNumber = 0;

protected:
    ItemLevel() = default;
    bool init(const std::string& picture, int number);

private:
    engine::Button* button_ = nullptr;
    Status status_ = Status::Closed;
};
