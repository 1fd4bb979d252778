// The server's storage: every table and every SQL statement, over a pool of SqlConnection (SQLite
// or PostgreSQL, same statements). Used by the HTTP layer's rules (read configuration, redeem
// codes, record players) and by the admin tool (everything else). Opening runs the migrations.
// All methods are safe to call from many threads; a failed call returns false or nothing and
// leaves a message in lastError() (per thread).
#pragma once

#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/SqlConnection.h"

namespace glimzo::server {

// Per app package: what the app-info answer reports.
struct AppConfig {
    std::string package;
    std::string idApp;    // the app's id at this backend; the package itself unless set
    std::string linkApk;  // store link of the update alert
    bool ban = false;         // every version is banned
    std::string banVersions;  // versions banned one by one: "3.1,3.2" (empty for none)
    std::string banBelow;     // every version below this one is banned: "3.3" (empty for none)
    bool update = false;
    bool review = false;
    int showAd = 0;        // promotion chance in tenths, 0..10
    int64_t eventId = 0;   // event of the day, 0 for none
};

// A partial change of an app's configuration; unset members keep their stored value.
struct ConfigChange {
    std::string package;
    std::optional<std::string> idApp, linkApk, banVersions, banBelow;
    std::optional<bool> ban, update, review;
    std::optional<int> showAd;
    std::optional<int64_t> eventId;
};

// A house ad: another app of ours, with its picture.
struct HouseAd {
    int64_t id = 0;
    std::string package;  // the promoted app's package id ("unique_id")
    std::string name;
    std::string linkApk;  // its store page
    std::string image;    // a path inside the media folder, or a full http(s) address
    int weight = 1;
    bool retired = false;
};

// A promotion event: install another app for coins (type 0) or a plain link (other types).
struct EventRecord {
    int64_t id = 0;
    std::string name;
    std::string package;
    std::string linkEvent;
    std::string banner;  // a path inside the media folder, or a full http(s) address
    int type = 0;
    int reward = 0;
    bool retired = false;
};

struct GiftCode {
    std::string code;
    int coins = 0;
    int kind = 0;  // 1: the device remembers the code; 0: it does not
    int uses = 0;  // redemptions allowed in total
    int used = 0;
    std::optional<int64_t> expiresAt;  // epoch seconds; redemptions from then on are refused
    int64_t createdAt = 0;
    std::optional<int64_t> lastUsedAt;
};

struct Redemption {
    // Braked: the address had guessed too many unknown codes; the code was not looked up.
    enum class Outcome { Paid, Unknown, Expired, UsedUp, Braked };
    Outcome outcome = Outcome::Unknown;
    int coins = 0;
    int kind = 0;
};

struct Player {
    std::string email, name, country, gender;
    int64_t createdAt = 0, updatedAt = 0;
};

struct PushDevice {
    std::string pushId;
    std::string email;  // may be empty: push ids often arrive before any login
    int64_t updatedAt = 0;
};

// A quiz pack waiting for delivery to one device (pushId) or to every device (empty pushId).
// Each device that receives it gets a delivery record; a push to one device is marked delivered
// as a whole once its device has it, a push to every device stays until it is withdrawn.
struct QueuedPush {
    int64_t id = 0;
    std::string pushId;
    std::string title;
    std::string message;  // the line shown under the title ("3 new puzzles to play")
    std::string payload;  // the notification's JSON text
    int64_t createdAt = 0;
    std::optional<int64_t> deliveredAt;
    std::optional<int64_t> withdrawnAt;
    int64_t deliveries = 0;  // devices that have it
};

// A quiz pack built by `admin pack build`: its pictures and document live in the media folder
// under packs/<id>/; `document` is the document's path there.
struct PackRecord {
    int64_t id = 0;
    std::string name;   // the folder it was built from
    std::string title;  // the default title of its notification
    int questions = 0;
    std::string document;
    std::string content;  // the document's text
    int64_t createdAt = 0;
};

// A progress backup as stored: keyed by its code's digest (the code itself is never stored).
// Once restored, usedAt is set and the row stays until it expires, so a second use is told that
// the code was used. A claim that names a claim id keeps the snapshot until claimUntil, to answer
// a repeat of that claim (its first answer may have been lost); then the snapshot is emptied.
struct BackupRecord {
    std::string digest;
    std::string snapshot;  // the snapshot's JSON text; empty once used and past its repeat window
    int64_t createdAt = 0;
    int64_t expiresAt = 0;
    std::optional<int64_t> usedAt;
    std::string claimId;                // the claim that used it; empty without one
    std::optional<int64_t> claimUntil;  // a repeat of that claim is answered until then
};

// A windowed brake: at most `limit` attempts per client address in fixed windows of `window`
// seconds, counted under `scope` ("gift-guess", "restore-guess", "backup-write", ...). A limit of
// 0 or less turns it off. Every brake of the server lives in one table and goes through one
// statement that checks and counts at once.
struct Brake {
    std::string scope;
    int limit = 0;
    int64_t window = 60;
    bool on() const { return limit > 0; }
};

// One attempt taken from a brake: `allowed` when it was counted (or the brake is off). An
// attempt that turns out not to be what the brake counts is given back with its window.
struct Attempt {
    bool allowed = false;
    int64_t windowStart = 0;
    int counted = 0;  // the window's attempts with this one
};

// The outcome of claiming a backup for a restore. Repeated: the claim that used the backup,
// again, within its repeat window. Damaged: the stored snapshot fails its checks; the backup is
// left as it was.
enum class BackupClaim { Claimed, Repeated, Unknown, Used, Damaged };

class Store {
public:
    // Opens the database at `address` ("sqlite:PATH" or "postgresql://...") and brings its schema
    // up to date. Null with `error` set on failure.
    static std::unique_ptr<Store> open(const std::string& address, std::string* error, int maxConnections = 32);
    ~Store();

    Dialect dialect() const { return dialect_; }
    // The schema version after the migrations ran (the highest step applied).
    int schemaVersion();
    // The highest step this server knows.
    static int latestSchemaVersion();
    // One trivial query, for the health check.
    bool ping();
    // The message of the last failure on this thread.
    static const std::string& lastError();

    std::optional<AppConfig> config(const std::string& package);
    // What the app-info answer needs, in one query: the configuration with its event id left at
    // 0 unless that event exists and is live.
    std::optional<AppConfig> appInfo(const std::string& package);
    bool setConfig(const ConfigChange& change);
    std::vector<AppConfig> configs();

    // Returns the new ad's id, or 0 on failure.
    int64_t addHouseAd(const HouseAd& ad);
    std::vector<HouseAd> houseAds(bool includeRetired);
    // The live ads that may be offered to the app whose backend id is `idApp`: never that app,
    // and never an app configured here (one of the apps that ask, which an empty `idApp` does
    // not name).
    std::vector<HouseAd> houseAdsFor(const std::string& idApp);
    // False when no such ad; `found` tells which.
    bool retireHouseAd(int64_t id, bool* found);

    int64_t addEvent(const EventRecord& event);
    std::vector<EventRecord> events(bool includeRetired);
    std::optional<EventRecord> liveEvent(int64_t id);
    bool retireEvent(int64_t id, bool* found);

    // False when the code exists already (`exists` set) or on failure.
    bool addGiftCode(const GiftCode& code, bool* exists);
    std::optional<GiftCode> giftCode(const std::string& code);
    std::vector<GiftCode> giftCodes();
    // One atomic check-and-count: pays only while used < uses and the code has not expired.
    // With `guesses` on, the brake of `address` is checked in the same transaction and counts
    // the code when it is unknown; once the address has no attempt left, the code is not looked
    // up (Outcome::Braked). Real codes never count, however many arrive at once.
    bool redeem(const std::string& code, int64_t now, Redemption* out, const Brake& guesses = Brake(),
                const std::string& address = std::string());
    // The same without waiting: the redemption is queued for the store's committer thread, and
    // `done` is called there once its commit is durable (ok) or failed (ok false, lastError()
    // set on that thread). `done` must not block; it may queue more redemptions.
    using Redeemed = std::function<void(bool ok, const Redemption& redemption)>;
    void redeemLater(const std::string& code, int64_t now, const Brake& guesses, const std::string& address,
                     Redeemed done);

    // Checks and counts one attempt of `brake` for `address` in one statement: of any number of
    // concurrent attempts (in any number of processes), at most the limit are allowed per window.
    bool takeAttempt(const Brake& brake, const std::string& address, int64_t now, Attempt* out);
    // Gives an allowed attempt back (when what it guarded turned out not to count).
    bool giveBackAttempt(const Brake& brake, const std::string& address, const Attempt& attempt);
    // Attempts of `brake` counted for `address` in the window running at `now`.
    int attempts(const Brake& brake, const std::string& address, int64_t now);
    // Deletes up to `most` rows of `brake` whose window is over; the number deleted, -1 on failure.
    int64_t purgeAttempts(const Brake& brake, int64_t now, int most);

    // Stores a new backup; when `replacesDigest` names a backup not yet used, that one is deleted
    // in the same transaction. False on failure, with `clash` set when the digest exists already.
    bool saveBackup(const BackupRecord& record, const std::string& replacesDigest, bool* clash);
    // The backup with this digest, used or not, expired or not.
    std::optional<BackupRecord> backup(const std::string& digest);
    // One atomic check-and-mark: hands out the snapshot only while the backup is unused and
    // unexpired at `now`, and marks it used by `claimId` (may be empty) in the same transaction.
    // With a claim id the snapshot stays until `now` + `repeatFor`, and the same claim id is
    // answered with it again until then (Repeated); without one it is emptied at once. A snapshot
    // that `sound` refuses is not handed out and the transaction is rolled back (Damaged).
    bool claimBackup(const std::string& digest, const std::string& claimId, int64_t now, int64_t repeatFor,
                     const std::function<bool(const std::string& snapshot)>& sound, BackupClaim* outcome,
                     BackupRecord* out);
    // Deletes the backups (used or not) that expired by `now`, unless a claim may still be
    // repeated, and empties the snapshots of used backups whose repeat window is over; the number
    // deleted, -1 on failure.
    int64_t purgeBackups(int64_t now);

    // Records a player, or updates a known one. A new row takes an attempt of `growth` for
    // `address` first; with none left nothing is added and `braked` is set (an update of a known
    // row is never braked).
    bool upsertPlayer(const Player& player, const Brake& growth = Brake(), const std::string& address = std::string(),
                      bool* braked = nullptr);
    std::vector<Player> players();
    // The same for push ids.
    bool upsertPushId(const std::string& pushId, const std::string& email, int64_t now, const Brake& growth = Brake(),
                      const std::string& address = std::string(), bool* braked = nullptr);
    std::vector<PushDevice> pushDevices();

    // Queues a push; its id, or 0. On PostgreSQL the commit notifies every process listening on
    // the database (PushWakeups); in this process the observer hears of it too.
    int64_t queuePush(const QueuedPush& push);
    // Called after each push this store queued, with its id and device ("" for every device).
    void setPushObserver(std::function<void(int64_t id, const std::string& device)> observer);
    // The pushes still waiting for someone that were queued at `createdSince` or later: (id,
    // device) pairs, device "" for every device. False on a storage failure.
    bool waitingPushesSince(int64_t createdSince, std::vector<std::pair<int64_t, std::string>>* out);
    // All queued pushes; without `includeDelivered` only those still waiting for someone.
    std::vector<QueuedPush> pushQueue(bool includeDelivered);
    // Pushes meant for `deviceId` (queued to it or to every device) that it has not received,
    // oldest first.
    std::vector<QueuedPush> pendingPushes(const std::string& deviceId);
    // The oldest of those into `out` (reset when there is none); false on a storage failure.
    bool nextPush(const std::string& deviceId, std::optional<QueuedPush>* out);
    // Records that `deviceId` has push `id`, once; ignored (true, `recorded` false) when the push
    // is not meant for that device, withdrawn or unknown. A device with no delivery yet is a new
    // one and takes an attempt of `growth` for `address` first; with none left nothing is
    // recorded and `braked` is set. False on a storage failure.
    bool markPushDelivered(int64_t id, const std::string& deviceId, int64_t now, bool* recorded = nullptr,
                           const Brake& growth = Brake(), const std::string& address = std::string(),
                           bool* braked = nullptr);
    // One bounded step of clean-up: pushes still waiting that were queued `lifetime` seconds
    // before `now` or earlier are withdrawn (no device gets them any more), and up to `most`
    // delivery records of one withdrawn or expired push are deleted (its delivery count keeps
    // them). The number of records deleted, -1 on failure.
    int64_t purgeDeliveries(int64_t now, int64_t lifetime, int most);
    // Takes a push out of the queue for the devices that have not received it yet.
    bool withdrawPush(int64_t id, int64_t now, bool* found);

    // Records a pack and runs `publish` with its new id in the same transaction; `publish` puts
    // the files in place and sets the record's `document` path and `content`. Nothing is
    // recorded when it returns false. The new id, or 0.
    int64_t addPack(const PackRecord& pack, const std::function<bool(int64_t id, PackRecord* published)>& publish);
    std::optional<PackRecord> pack(int64_t id);
    std::vector<PackRecord> packs();

    // Runs `body` in one transaction on one connection; rolled back when it returns false.
    bool transaction(const std::function<bool(SqlConnection&)>& body);

private:
    using Factory = std::function<std::unique_ptr<SqlConnection>(std::string*)>;
    Store(Factory factory, Dialect dialect, int maxConnections);
    struct PendingRedemption;
    // Every commit waits for the disk, and a code's row stays locked until its commit is on
    // disk: concurrent redemptions are gathered and committed together (one transaction, one
    // flush) by one thread of the store's own, which takes everything queued while the previous
    // group committed, and calls each redemption's `done` once that group is durable (one
    // call per redemption, nothing shared to wait on).
    void commitLoop();
    void redeemBatch(std::vector<PendingRedemption>& batch);
    bool migrate(std::string* error);
    std::unique_ptr<SqlConnection> acquire();
    void release(std::unique_ptr<SqlConnection> connection);
    // Runs one statement on a pooled connection; sets lastError on failure.
    SqlResult run(const std::string& sql, const std::vector<SqlValue>& params = {});

    Factory factory_;
    Dialect dialect_;
    std::mutex mutex_;
    std::condition_variable connectionFreed_;
    std::vector<std::unique_ptr<SqlConnection>> idle_;
    int maxConnections_;
    int openConnections_ = 0;
    // SQLite takes one writer at a time per file; writers of this process queue here, where
    // waiting costs nothing, instead of in SQLite's busy handler, which sleeps and polls.
    std::mutex sqliteWriter_;
    std::mutex groupMutex_;
    std::condition_variable groupQueued_;
    std::vector<PendingRedemption> groupQueue_;
    bool committerIdle_ = false;  // waits on groupQueued_
    bool committerStop_ = false;
    std::thread committer_;  // started by the first redemption
    std::function<void(int64_t, const std::string&)> pushObserver_;
};

// Epoch seconds now.
int64_t nowSeconds();

}  // namespace glimzo::server
