#include "game/state/Progress.h"

#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "game/state/GiftCodes.h"
#include "game/state/StoreKeys.h"
#include "game/state/Wallet.h"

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

void chooseLevel(int level) {
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    engine::SettingsStore::Transaction tx(store);
    store.setInt(StoreKeys::kCurChap, chapterOf(level));
    store.setInt(StoreKeys::kCurLevel, level);
}

int winCurrentLevel() {
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    const int n = currentLevel();
    const int e = n / LevelManager::kLevelsPerChapter + 1;
    const int maxChap = maxChapOpen();
    const int maxLevel = maxLevelOpen();
    // The progress keys and the coins reach the file together: a crash in the middle of a win
    // must neither keep the level without its coins nor leave the chapter and level apart.
    engine::SettingsStore::Transaction tx(store);
    store.setInt(StoreKeys::kCurChap, e);
    store.setInt(StoreKeys::kCurLevel, n + 1);
    if (maxChap < e) store.setInt(StoreKeys::kMaxChapOpen, e);
    if (n < maxLevel) {
        Wallet::credit(kReplayCoins);
        return kReplayCoins;
    }
    store.setInt(StoreKeys::kMaxLevelOpen, n + 1);
    Wallet::credit(kNewLevelCoins);
    return kNewLevelCoins;
}

void restore(const protocol::Snapshot& s) {
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    {
        engine::SettingsStore::Transaction tx(store);
        store.setInt(StoreKeys::kCurLevel, s.level);
        store.setInt(StoreKeys::kCurChap, s.chapter);
        store.setInt(StoreKeys::kMaxLevelOpen, s.maxLevel);
        store.setInt(StoreKeys::kMaxChapOpen, s.maxChapter);
        Wallet::restore(static_cast<int>(s.coins));
        store.setInt(StoreKeys::kTimeDaily, s.dailyDay);
        store.setDouble(StoreKeys::kTimeBonus, s.dailyLast);
        store.setDouble(StoreKeys::kTimeDailyStep, s.dailyStep);
        store.setBool(StoreKeys::kShare, s.shared);
        GiftCodes& gifts = GiftCodes::get();
        for (const std::string& code : s.giftCodes)
            if (!gifts.isUsed(code)) gifts.save(code);
    }
    engine::log("backup: restored level %d, chapter %d, %lld coins, %zu gift codes", s.level, s.chapter,
                static_cast<long long>(s.coins), s.giftCodes.size());
}

}  // namespace Progress
