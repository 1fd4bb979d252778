// What the server answers, apart from HTTP: the app-info answer with its configuration text,
// the choice of a house ad, the event, gift-code redemption with its guessing brake, and the
// player and push-id records. The HTTP layer (HttpServer) checks the query and calls these;
// tests call them too. Answers are JSON texts with an HTTP status.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/Store.h"

namespace glimzo::server {

struct Answer {
    int status = 200;
    std::string body;
};

// A JSON error answer {"error": message}.
Answer errorAnswer(int status, const std::string& message);

// An app version as the game sends it ("3.3"): 1 to 4 whole numbers of at most 6 digits joined by
// dots. Its canonical text (leading zeros and trailing ".0" parts dropped, so "3.30" is not
// "3.3" but "3.3.0" is), or empty when it is not a version.
std::string canonicalVersion(const std::string& text);
// A comma-separated list of versions made canonical ("3.1,3.2"), or nullopt when one is not a
// version. An empty text is the empty list.
std::optional<std::string> canonicalVersionList(const std::string& text);
// Whether `version` (as the request gave it) is banned by `cfg`: every version with `ban`, those
// of `banVersions`, and those below `banBelow`. A request without a readable version is banned
// only by `ban`.
bool versionBanned(const AppConfig& cfg, const std::string& version);

struct RuleSettings {
    // Wrong gift codes allowed per address and window before requests are refused with 429.
    int giftFailureLimit = 10;
    int64_t giftFailureWindow = 60;
    // Unknown backup codes allowed per address and window before restores are refused with 429.
    // With 31^10 codes, a thousand addresses at this pace would need millions of years.
    int restoreFailureLimit = 10;
    int64_t restoreFailureWindow = 3600;
    // Backups stored per address and window, so one client cannot fill the database.
    int backupLimit = 30;
    int64_t backupWindow = 3600;
    // How long a backup can be restored.
    int64_t backupLifetime = 30 * 24 * 3600;
    // New rows one address may add per window, of each kind: devices of the push channel (their
    // first delivery record), players and push ids; past it requests get 429. One address may be
    // a carrier's NAT with many players behind it; 0 turns the limit off.
    int growthLimit = 500;
    int64_t growthWindow = 3600;
    // A queued push is offered for this long; then it is withdrawn and its delivery records go.
    int64_t pushLifetime = 30 * 24 * 3600;
    // How long an app-info answer, a house-ad list or an event may be reused without asking the
    // database again; 0 asks every time. Gift codes and player records are never cached.
    int cacheMillis = 0;
};

// A small map whose entries expire; bounded (cleared when full), since some keys come from
// outside.
template <typename V>
class ExpiringCache {
public:
    explicit ExpiringCache(int millis) : lifetime_(millis) {}
    bool get(const std::string& key, V* value) const {
        return visit(key, [value](const V& fresh) { *value = fresh; });
    }
    // Calls `use` with a fresh entry's value, under the readers' lock, without copying it.
    template <typename F>
    bool visit(const std::string& key, F&& use) const {
        if (lifetime_.count() <= 0) return false;
        std::shared_lock<std::shared_mutex> lock(mutex_);
        auto it = entries_.find(key);
        if (it == entries_.end() || it->second.first < std::chrono::steady_clock::now()) return false;
        use(it->second.second);
        return true;
    }
    void put(const std::string& key, const V& value) {
        if (lifetime_.count() <= 0) return;
        std::unique_lock<std::shared_mutex> lock(mutex_);
        if (entries_.size() >= 1024) entries_.clear();
        entries_[key] = {std::chrono::steady_clock::now() + lifetime_, value};
    }

private:
    std::chrono::milliseconds lifetime_;
    mutable std::shared_mutex mutex_;  // every worker reads at once; writes come once per lifetime
    std::unordered_map<std::string, std::pair<std::chrono::steady_clock::time_point, V>> entries_;
};

// The house ads one app may be offered, as the cache keeps them: made once from the store's
// rows and never changed, so that any number of threads share one copy. Each ad's answer is
// written out ahead for the media base it was made with; a pick copies just that text.
class HouseAdSet {
public:
    HouseAdSet(std::vector<HouseAd> ads, std::string mediaBase);
    bool empty() const { return ads_.empty(); }
    // One ad's answer, chosen by weight (not empty()); written anew when `mediaBase` is not
    // the one the set was made with.
    Answer pick(const std::string& mediaBase) const;

private:
    std::vector<HouseAd> ads_;
    std::vector<int64_t> upTo_;  // the running total of the weights, ad by ad
    std::string mediaBase_;
    std::vector<std::string> answers_;
};

class Rules {
public:
    Rules(Store& store, RuleSettings settings);

    // cmd=0: {"isBan", "isUpdate", "idApp", "linkApk", "config"}; "config" is a JSON text with
    // "event" (0 unless the configured event is live), "showad" and "isReview". "isBan" is true
    // when the asking `version` is banned (versionBanned).
    Answer appInfo(const std::string& package, const std::string& version = std::string());
    // cmd=1: one house ad {"id", "unique_id", "linkImage", "linkApk"}, chosen by weight among the
    // ads that do not promote the asking app; 404 when none is left.
    Answer houseAd(const std::string& idApp, const std::string& mediaBase);
    // The same answers from the cache alone, without the store and without blocking: nullopt
    // unless a fresh entry holds them (the network layer gives these from its I/O threads).
    std::optional<Answer> cachedAppInfo(const std::string& package, const std::string& version) const;
    std::optional<Answer> cachedHouseAd(const std::string& idApp, const std::string& mediaBase) const;
    // Every member a JSON string, as the game reads them.
    Answer event(int64_t id, const std::string& mediaBase);
    // [coins, kind]; 429 once `address` guessed too many unknown codes in the window.
    Answer giftCode(const std::string& code, const std::string& address);
    // The same without waiting for the store: `done` gets the answer on the store's committer
    // thread once the redemption's commit is durable. Neither this nor `done` tidies: a caller
    // that cannot wait for tidy() runs it elsewhere when tidyDue() says so.
    void giftCodeLater(const std::string& code, const std::string& address, std::function<void(Answer)> done);
    // Whether tidy() would do a round now.
    bool tidyDue(int64_t now) const { return now - lastTidy_.load() >= kTidyInterval; }
    // Record a player / a push id; 429 when the row would be new and `address` added its
    // allowance of new rows of that kind in the window.
    Answer addPlayer(const Player& player, const std::string& address);
    Answer updatePushId(const std::string& email, const std::string& pushId, const std::string& address);
    // A push poll's acknowledgement: `device` has push `id`. Nothing when it was recorded (or
    // ignored: not a push for that device); the error answer otherwise (429 when the device is
    // new and `address` added its allowance of new devices in the window).
    std::optional<Answer> acknowledgePush(int64_t id, const std::string& device, const std::string& address);
    // One bounded round of clean-up, at most once a minute per process whoever calls it: brake
    // rows of windows that are over, delivery records of withdrawn and expired pushes. The
    // request rules call it themselves.
    void tidy(int64_t now);
    // Stores a progress snapshot. `body` is {"snapshot": {...}, "replaces": "OLD CODE"} (the
    // second optional: the device's previous backup, which is deleted unless it was used).
    // Answers {"code", "expires"} (expires in epoch seconds); 400 for a snapshot that fails its
    // checks, 429 past the per-address backup limit.
    Answer backup(const std::string& body, const std::string& address);
    // Looks up (`"claim": false`) or restores (`"claim": true`) the backup of {"code": "...",
    // "claimId": "..."} (the claim id optional, made by the device). Answers {"snapshot": {...},
    // "expires", "claimed"}; a claimed backup is handed out again only to a repeat of the claim
    // that used it (same claim id, within kClaimRepeatSeconds). 404 for an unknown or expired
    // code, 410 for a used one, 500 for a stored snapshot that fails its checks (the backup is
    // left as it was), 429 once `address` tried too many unknown codes in the window.
    Answer restore(const std::string& body, const std::string& address);
    // What a backup code is now, using nothing: {"state": "live" | "used" | "expired" |
    // "unknown", "expires", "used"} (the times in epoch seconds, when known). Braked like a
    // restore: an unknown code counts as a guess, and 429 past the limit.
    Answer backupStatus(const std::string& code, const std::string& address);

private:
    static constexpr int64_t kTidyInterval = 60;
    Answer storeFailure(const char* what);
    Answer redemptionAnswer(bool stored, const Redemption& r);

    Store& store_;
    RuleSettings settings_;
    Brake giftGuesses_, restoreGuesses_, backupWrites_, newDevices_, newPlayers_, newPushIds_;
    std::atomic<int64_t> lastTidy_{0};
    ExpiringCache<Answer> infoCache_;
    ExpiringCache<std::shared_ptr<const HouseAdSet>> adCache_;
    ExpiringCache<EventRecord> eventCache_;
};

}  // namespace glimzo::server
