#include "game/state/Progress.h"

#include "engine/SettingsStore.h"
#include "game/state/DataGameManager.h"

namespace Progress {

int chapterOf(int level) { return protocol::chapterOf(level); }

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
