// The settings-store keys of the whole game and the defaults every reader passes: the one table of
// what the game persists. The state store presents it (DataGameManager.h includes it); the owners
// of game/state that write the keys include it alone.
#pragma once

// The settings-store keys of the whole game and the defaults every reader passes.
namespace StoreKeys {
constexpr const char* kCoin = "gqv_coin";
constexpr int kCoinDefault = 200;
constexpr const char* kCurChap = "curChap";
constexpr const char* kCurLevel = "curLevel";
constexpr const char* kMaxChapOpen = "maxChapOpen";
constexpr const char* kMaxLevelOpen = "maxLevelOpen";
constexpr const char* kTimeBonus = "timeBonus";
constexpr const char* kTimeDaily = "timeDaily";
// The local midnight of the day on which the daily ladder last moved on, so that it moves at
// most once per calendar day however often the menu is built.
constexpr const char* kTimeDailyStep = "timeDailyStep";
constexpr const char* kShare = "keyShare";
constexpr const char* kNumOpen = "numOPEN";
constexpr const char* kSound = "sound";
constexpr const char* kBgm = "bgm";
constexpr const char* kEmail = "email";
constexpr const char* kName = "name";
constexpr const char* kGender = "gender";
constexpr const char* kGift = "keyGift";
constexpr const char* kGiftDefault = "[]";
constexpr const char* kEvents = "events";
constexpr const char* kIsNotif = "is_notif";
constexpr const char* kIdOnesignal = "id_onesignal";
constexpr const char* kIsSendInfo = "issendinfo";
}  // namespace StoreKeys
