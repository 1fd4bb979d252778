// Progress backups through our own server, with no account: the snapshot of this device's
// progress (place in the chapters, coins, the daily-bonus ladder, the share flag, the
// once-per-device gift codes), the request bodies, the readers of the server's answers, and the
// one-transaction write of a restored snapshot. The backup and restore dialogs use it; the
// readers take plain text, so tests and fuzz targets drive them directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <rapidjson/document.h>

namespace backup {

struct Snapshot {
    int level = 1;
    int chapter = 1;
    int maxLevel = 1;
    int maxChapter = 1;
    int coins = 0;
    int dailyDay = 0;
    double dailyLast = 0;  // epoch seconds of the last daily gift collected, 0 for never
    double dailyStep = 0;  // the midnight the ladder last moved on, 0 for never
    bool shared = false;
    std::vector<std::string> giftCodes;
};

// The server's paths (ours, beside the backend's fixed ones).
constexpr const char* kBackupPath = "/glimzo/backup";
constexpr const char* kRestorePath = "/glimzo/restore";
// Where this device keeps its last backup code and when that code expires: shown again when the
// dialog opens, and named as the code a new backup replaces.
constexpr const char* kStoredCode = "backupCode";
constexpr const char* kStoredExpiry = "backupExpires";
// Codes: ten characters without 0/O and 1/I/L.
constexpr size_t kCodeLength = 10;

// This device's progress as the settings store and the state object hold it, every value in
// the range a snapshot allows.
Snapshot takeSnapshot();
// Writes `s` in one transaction of the settings store: the chapters, coins, ladder and share
// flag are replaced; the gift codes are added to this device's (a code redeemed here stays
// redeemed). A kill leaves all of it or none.
void applySnapshot(const Snapshot& s);

// The snapshot as the server's JSON object.
std::string snapshotJson(const Snapshot& s);
// Checks a snapshot object from the server, member by member; false with the reason in `why`.
bool readSnapshot(const rapidjson::Value& value, Snapshot* out, std::string* why);

std::string backupBody(const Snapshot& s, const std::string& replaces);
std::string restoreBody(const std::string& code, bool claim);

// The code as typed, made canonical (upper case, spaces and dashes dropped); empty when it is
// not ten characters of the code alphabet.
std::string canonicalCode(const std::string& typed);
// "ABCDE-FGHJK": how a code is shown, in two halves that are easy to read out.
std::string displayCode(const std::string& code);
// The day `epoch` falls on in local time, as "23 Jan 2027".
std::string formatDay(int64_t epoch);

struct BackupAnswer {
    bool ok = false;
    std::string code;
    int64_t expires = 0;
};
// The answer to a backup; `ok` only for a 200 with a well-formed code and expiry.
BackupAnswer readBackupAnswer(bool succeeded, const std::string& body);

struct RestoreAnswer {
    enum Outcome {
        Found,        // the snapshot is in `snapshot`
        Unknown,      // 404: no such code, or it expired
        Used,         // 410: restored before
        Braked,       // 429: too many wrong codes from here
        Refused,      // a snapshot that fails its checks, or a 400
        SystemError,  // no answer, another status, or not JSON
    };
    Outcome outcome = SystemError;
    Snapshot snapshot;
    int64_t expires = 0;
};
RestoreAnswer readRestoreAnswer(bool transferred, long status, const std::string& body);

}  // namespace backup
