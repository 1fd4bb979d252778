// The player's place in the chapters as the settings store holds it, read with every number
// pulled into its sane range, so a damaged or hand-edited value can neither overflow the win step
// nor point at a chapter that does not hold the level; and every write of those keys: a level
// chosen, a level won (with its coins), a backup restored. Used by the puzzle screen, the level
// list, the menu and the backup restore.
#pragma once

#include "game/state/LevelManager.h"
#include "protocol/Snapshot.h"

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

// Coins of a won level: one solved for the first time, and one solved before.
constexpr int kNewLevelCoins = 20;
constexpr int kReplayCoins = 5;

// The level list's choice: level `level` (and its chapter) is the one to play.
void chooseLevel(int level);
// The level being played is won: the next one becomes current, the open chapter and level move
// on, and its coins are paid, all in one transaction. Returns the coins paid.
int winCurrentLevel();
// Replaces the progress, coins, daily ladder, share mark and (adding to them) the gift codes by
// those of a checked backup, in one transaction, then posts the coin notice.
void restore(const protocol::Snapshot& snapshot);

}  // namespace Progress
