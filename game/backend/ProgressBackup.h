// Progress backups through our own server, with no account: the snapshot of this device's
// progress (place in the chapters, coins, the daily-bonus ladder, the share flag, the
// once-per-device gift codes), the request bodies, the readers of the server's answers, and the
// one-transaction write of a restored snapshot. The backup and restore dialogs use it; the
// readers take plain text, so tests and fuzz targets drive them directly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocol/Codes.h"
#include "protocol/Snapshot.h"

namespace backup {

// The snapshot, its checks and the code alphabet are the protocol unit's, shared with the server.
using protocol::Snapshot;
using protocol::kBackupPath;
using protocol::kRestorePath;
using protocol::kBackupStatusPath;
// Where this device keeps its last backup code and when that code expires: shown again when the
// dialog opens, and named as the code a new backup replaces.
constexpr const char* kStoredCode = "backupCode";
constexpr const char* kStoredExpiry = "backupExpires";
// Codes: ten characters without 0/O and 1/I/L.
constexpr size_t kCodeLength = protocol::kBackupCodeLength;

// This device's progress as the settings store and the state object hold it, every value in
// the range a snapshot allows.
Snapshot takeSnapshot();
// Writes `s` in one transaction of the settings store: the chapters, coins, ladder and share
// flag are replaced; the gift codes are added to this device's (a code redeemed here stays
// redeemed). A kill leaves all of it or none.
void applySnapshot(const Snapshot& s);

using protocol::readSnapshot;
using protocol::snapshotJson;

std::string backupBody(const Snapshot& s, const std::string& replaces);
// A look (`claim` false) or a claim of `code`; a claim names the device's claim id.
std::string restoreBody(const std::string& code, bool claim, const std::string& claimId = "");

// A restore claim this device is sending: the code and the claim id made for it, stored (under
// kPendingClaim) before the claim goes out and until its snapshot is written or the server has
// answered it with a refusal. A claim whose answer was lost, or whose answer came while the game
// was being killed, is sent again (the server answers the same claim id with the same snapshot
// for a day) and finished at the next start: the device ends with its old progress whole or the
// restored progress whole, and the code never goes without its progress arriving.
struct PendingClaim {
    std::string code;     // canonical
    std::string claimId;  // protocol::isClaimId
    double madeAt = 0;    // epoch seconds
};
constexpr const char* kPendingClaim = "restoreClaim";
// The claim for `code`: the pending one when it names the same code, else a fresh one, stored
// before it is returned.
PendingClaim startClaim(const std::string& code);
// The pending claim, if one is stored and younger than the server's repeat window.
bool pendingClaim(PendingClaim* out);
// Forgets the pending claim (the server refused it: nothing can come of it any more).
void dropClaim();
// Writes `s` as applySnapshot does and forgets the pending claim, in the same transaction.
// False when a write failed: then nothing changed, the old progress is whole and the claim is
// kept, to be sent again (the server answers a repeated claim with the same snapshot).
bool finishClaim(const Snapshot& s);
// At launch: sends a pending claim again. A snapshot that comes is written (finishClaim) and the
// game goes on from a fresh main menu; a refusal forgets the claim; no answer keeps it for the
// next start.
void resumePendingClaim();

// What the server says of a backup code now (GET kBackupStatusPath), using nothing.
struct CodeStatus {
    enum State {
        Live,     // can be restored until `expires`
        Used,     // restored on some device
        Expired,  // past `expires`
        Unknown,  // the server does not know it (replaced, or purged after it expired)
        Braked,   // 429: too many wrong codes from here
        Failed,   // no answer, another status, or a bad answer
    };
    State state = Failed;
    int64_t expires = 0;
};
// The path and query of the status request for `code`.
std::string statusPath(const std::string& code);
CodeStatus readStatusAnswer(bool transferred, long status, const std::string& body);
// Asks the server; `done` runs on the main thread with what it said.
void askCodeStatus(const std::string& code, std::function<void(const CodeStatus&)> done);

// The code as typed, made canonical (upper case, spaces and dashes dropped); empty when it is
// not ten characters of the code alphabet.
inline std::string canonicalCode(const std::string& typed) { return protocol::canonicalBackupCode(typed); }
// "ABCDE-FGHJK": how a code is shown, in two halves that are easy to read out.
inline std::string displayCode(const std::string& code) { return protocol::displayBackupCode(code); }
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
