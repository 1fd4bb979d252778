// The player's place in the chapters as the settings store holds it, read with every number
// pulled into its sane range, so a damaged or hand-edited value can neither overflow the win step
// nor point at a chapter that does not hold the level. Used by the puzzle screen, the level list
// and the menu.
#pragma once

#include "game/state/LevelManager.h"

namespace Progress {

// The highest level number play can reach: one past the last level, where the puzzle screen
// shows that every puzzle is solved.
constexpr int kMaxLevelNumber = LevelManager::kLastLevel + 1;

// The chapter that holds global level number `level` (25 to a chapter, level 1 in chapter 1).
// Levels below 1 count as level 1.
int chapterOf(int level);

// "curLevel" (default 1) in 1..kMaxLevelNumber.
int currentLevel();
// "maxLevelOpen" (default 1) in 1..kMaxLevelNumber.
int maxLevelOpen();
// "curChap" (default 1) in 1..the chapter of kMaxLevelNumber. Only a hint of where the player was
// (the level list opens it, launch pre-loads it); what is played follows currentLevel().
int storedChapter();
// "maxChapOpen" (default 1) in 1..the chapter of kMaxLevelNumber.
int maxChapOpen();

}  // namespace Progress
