/*
 * Reads the stored progress numbers with their limits applied, and maps a level number to its
 * chapter. Nothing is cached, so each call asks the settings store again.
 */
#include "game/state/Progress.h"

#include "engine/SettingsStore.h"
#include "game/state/DataGameManager.h"

namespace Progress {

int chapterOf(int level) {
    // Without this, -30 would give -31 / 25 + 1 = 0, a chapter that does not exist. In range,
    // level 25 gives chapter 1, 26 gives 2 and 368 gives 15.
    if (level < 1) level = 1;
    return (level - 1) / LevelManager::kLevelsPerChapter + 1;
}

int currentLevel() {
    return engine::SettingsStore::getInstance().getIntInRange(StoreKeys::kCurLevel, 1, 1, kMaxLevelNumber);
}

int maxLevelOpen() {
    return engine::SettingsStore::getInstance().getIntInRange(StoreKeys::kMaxLevelOpen, 1, 1, kMaxLevelNumber);
}

int storedChapter() {
    return engine::SettingsStore::getInstance().getIntInRange(StoreKeys::kCurChap, 1, 1, chapterOf(kMaxLevelNumber));
}

int maxChapOpen() {
    return engine::SettingsStore::getInstance().getIntInRange(StoreKeys::kMaxChapOpen, 1, 1,
                                                              chapterOf(kMaxLevelNumber));
}

}  // namespace Progress
