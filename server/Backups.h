// Progress backups: a player's snapshot stored under a one-time code, with no account. This unit
// holds the snapshot's format and its checks (every number's range, every text's size), the
// code alphabet and the drawing of fresh codes, and the code's digest, which is all the
// database keeps of it. Used by the rules (backup and restore answers) and the admin tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <rapidjson/document.h>

namespace glimzo::server {

// What one backup holds: the player's place in the chapters, coins, the daily-bonus ladder, the
// share flag and the gift codes of the once-per-device kind redeemed on the device.
struct Snapshot {
    int level = 1;       // the level the player is on, 1..kSnapshotMaxLevel
    int chapter = 1;     // the chapter last opened, 1..kSnapshotMaxChapter
    int maxLevel = 1;    // the highest level open, level..kSnapshotMaxLevel
    int maxChapter = 1;  // the highest chapter open
    int64_t coins = 0;   // 0..kSnapshotMaxCoins
    int dailyDay = 0;    // the ladder's day, 0..6
    double dailyLast = 0;  // epoch seconds of the last collected daily gift (0: never)
    double dailyStep = 0;  // epoch seconds of the midnight the ladder last moved on (0: never)
    bool shared = false;
    std::vector<std::string> giftCodes;
};

// One past the last level (where the game says every puzzle is solved), and its chapter.
constexpr int kSnapshotMaxLevel = 368;
constexpr int kSnapshotMaxChapter = 15;
constexpr int64_t kSnapshotMaxCoins = 2147483647;
// Later than any real clock reading of the ladder (the year 2200).
constexpr double kSnapshotMaxTime = 7258118400.0;
constexpr size_t kSnapshotMaxGiftCodes = 200;
constexpr size_t kSnapshotMaxGiftCodeLength = 15;
// The format's version; a snapshot names it so that a later game can tell an older one.
constexpr int kSnapshotVersion = 1;

// Checks a snapshot document member by member; false with the first problem in `why`.
// Unknown members are refused, so what is stored is exactly what was checked.
bool readSnapshot(const rapidjson::Value& value, Snapshot* out, std::string* why);
// The snapshot as its JSON text (an object with every member).
std::string writeSnapshot(const Snapshot& snapshot);

// Backup codes: kBackupCodeLength characters of an alphabet without the look-alikes 0/O and
// 1/I/L, read off a screen and typed on another device.
constexpr size_t kBackupCodeLength = 10;
extern const char kBackupAlphabet[];  // 31 characters
// A fresh code drawn from the operating system's random generator (rejection-sampled, so every
// character is equally likely); empty when the generator failed.
std::string newBackupCode();
// The code as typed, made canonical: upper case, spaces and dashes dropped. Empty when what is
// left is not a code of the alphabet and length.
std::string canonicalBackupCode(const std::string& typed);
// The digest the database keys a backup by (hex SHA-256 of the canonical code): the codes
// themselves are never stored, and a lookup's timing tells nothing about them.
std::string backupCodeDigest(const std::string& code);
// Equal digests, compared in time that does not depend on where they differ.
bool sameDigest(const std::string& a, const std::string& b);

}  // namespace glimzo::server
