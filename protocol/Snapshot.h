// The progress snapshot of a backup, as the game sends it and the server stores and hands it
// back: its members, the range of each, the checks of the members against each other, and its
// JSON text. One copy for both sides, so a snapshot one side writes is one the other reads.
// Also the backup requests' paths and their body limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace protocol {

// The chapters as shipped: 25 levels to a chapter, 367 levels in all.
constexpr int kLevelsPerChapter = 25;
constexpr int kLastLevel = 367;
// The highest level number play reaches: one past the last level, where the game says every
// puzzle is solved.
constexpr int kMaxLevelNumber = kLastLevel + 1;
// The chapter that holds level `level` (level 1 in chapter 1); levels below 1 count as level 1.
constexpr int chapterOf(int level) { return (level < 1 ? 0 : level - 1) / kLevelsPerChapter + 1; }
constexpr int kLastChapter = chapterOf(kMaxLevelNumber);

// What one backup holds: the player's place in the chapters, coins, the daily-bonus ladder, the
// share flag and the gift codes of the once-per-device kind redeemed on the device.
struct Snapshot {
    int level = 1;         // the level the player is on, 1..kMaxLevelNumber
    int chapter = 1;       // the chapter of `level`
    int maxLevel = 1;      // the highest level open, level..kMaxLevelNumber
    int maxChapter = 1;    // the chapter of `maxLevel`
    int64_t coins = 0;     // 0..kMaxCoins
    int dailyDay = 0;      // the ladder's day, 0..6
    double dailyLast = 0;  // epoch seconds of the last collected daily gift (0: never)
    double dailyStep = 0;  // epoch seconds of the midnight the ladder last moved on (0: never)
    bool shared = false;
    std::vector<std::string> giftCodes;
};

constexpr int64_t kMaxCoins = 2147483647;
// Later than any real clock reading of the ladder (the year 2200).
constexpr double kMaxTime = 7258118400.0;
constexpr size_t kMaxGiftCodes = 200;
// The format's version; a snapshot names it so that a later reader can tell an older one.
constexpr int kSnapshotVersion = 1;

// Checks a snapshot object: every member present and of its type and range, no unknown member,
// and the members agreeing with each other (chapter is the level's chapter, maxChapter the
// chapter of maxLevel, level at most maxLevel). False with the first problem in `why`.
bool readSnapshot(const rapidjson::Value& value, Snapshot* out, std::string* why);
// The same checks on a snapshot already in hand (what the game is about to send).
bool checkSnapshot(const Snapshot& snapshot, std::string* why);
// The snapshot as a JSON object, every member written.
void writeSnapshot(rapidjson::Writer<rapidjson::StringBuffer>& w, const Snapshot& snapshot);
std::string snapshotJson(const Snapshot& snapshot);

// The server's paths for backups (beside the backend's fixed ones).
constexpr const char* kBackupPath = "/glimzo/backup";
constexpr const char* kRestorePath = "/glimzo/restore";
constexpr const char* kBackupStatusPath = "/glimzo/backup/status";
// The largest body a backup or restore request may have. The largest legal snapshot (200 gift
// codes of 15 characters, every number at its widest) with a code to replace is about 4 KiB.
constexpr size_t kMaxBackupBody = 16 * 1024;
// How long the server answers a repeat of a restore claim (same code, same claim id) with the
// snapshot it handed out, so a claim whose answer was lost can be finished.
constexpr int64_t kClaimRepeatSeconds = 24 * 3600;

}  // namespace protocol
