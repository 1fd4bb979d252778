#include "server/Rules.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "engine/Utf8.h"
#include "server/Backups.h"
#include "server/Media.h"
#include "protocol/Codes.h"

namespace glimzo::server {
namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The explicit size keeps a value with zero bytes in it whole, and the writer escapes quotes and
// control characters.
void key(JsonWriter& w, const char* name, const std::string& value) {
    w.Key(name);
    w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

std::string done(rapidjson::StringBuffer& buffer) { return std::string(buffer.GetString(), buffer.GetSize()); }

// One engine per thread, seeded on that thread's first draw, so houseAd() needs no lock.
std::mt19937& picker() {
    thread_local std::mt19937 engine{std::random_device{}()};
    return engine;
}

Answer ok(std::string body) { return Answer{200, std::move(body)}; }

// Rows of a brake deleted per round of clean-up, and delivery records.
constexpr int kTidyRows = 2000;

// Reads a request body as a JSON object; false with the reason otherwise.
bool readBody(const std::string& body, rapidjson::Document* doc, std::string* why) {
    // Iterative: the nesting of a hostile body cannot overflow the stack.
    doc->Parse<rapidjson::kParseIterativeFlag>(body.c_str(), body.size());
    // The comma expression stores the reason first and then yields false.
    if (doc->HasParseError()) return *why = "the body is not JSON", false;
    if (!doc->IsObject()) return *why = "the body is not a JSON object", false;
    return true;
}

}  // namespace

Rules::Rules(Store& store, RuleSettings settings)
    : store_(store),
      settings_(settings),
      giftGuesses_{"gift-guess", settings.giftFailureLimit, settings.giftFailureWindow},
      restoreGuesses_{"restore-guess", settings.restoreFailureLimit, settings.restoreFailureWindow},
      backupWrites_{"backup-write", settings.backupLimit, settings.backupWindow},
      newDevices_{"new-device", settings.growthLimit, settings.growthWindow},
      newPlayers_{"new-player", settings.growthLimit, settings.growthWindow},
      newPushIds_{"new-push-id", settings.growthLimit, settings.growthWindow},
      infoCache_(settings.cacheMillis),
      adCache_(settings.cacheMillis),
      eventCache_(settings.cacheMillis) {}

// An attempt taken from a brake and given back when the request ends without keep(): only what
// the brake counts keeps its attempt (a stored backup, an unknown code).
class HeldAttempt {
public:
    HeldAttempt(Store& store, const Brake& brake, const std::string& address)
        : store_(store), brake_(brake), address_(address) {}
    ~HeldAttempt() {
        if (!kept_) store_.giveBackAttempt(brake_, address_, attempt_);
    }
    // False on a storage failure.
    bool take(int64_t now) { return store_.takeAttempt(brake_, address_, now, &attempt_); }
    bool allowed() const { return attempt_.allowed; }
    void keep() { kept_ = true; }

private:
    Store& store_;
    const Brake& brake_;
    const std::string& address_;
    Attempt attempt_;
    bool kept_ = false;
};

void Rules::tidy(int64_t now) {
    int64_t last = lastTidy_.load();
    if (now - last < kTidyInterval || !lastTidy_.compare_exchange_strong(last, now)) return;
    for (const Brake* b : {&giftGuesses_, &restoreGuesses_, &backupWrites_, &newDevices_, &newPlayers_, &newPushIds_})
        if (b->on()) store_.purgeAttempts(*b, now, kTidyRows);
    if (settings_.pushLifetime > 0) store_.purgeDeliveries(now, settings_.pushLifetime, kTidyRows);
}

Answer errorAnswer(int status, const std::string& message) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    key(w, "error", engine::validUtf8(message));
    w.EndObject();
    return Answer{status, done(buffer)};
}

namespace {

bool readVersion(const std::string& text, std::vector<long>* parts) {
    parts->clear();
    if (text.empty() || text.size() > 40) return false;
    size_t start = 0;
    while (true) {
        size_t dot = text.find('.', start);
        std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty() || part.size() > 6 || part.find_first_not_of("0123456789") != std::string::npos) return false;
        parts->push_back(std::stol(part));
        if (parts->size() > 4) return false;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    while (parts->size() > 1 && parts->back() == 0) parts->pop_back();
    return true;
}

std::string versionText(const std::vector<long>& parts) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "." : "") + std::to_string(parts[i]);
    return out;
}

}  // namespace

std::string canonicalVersion(const std::string& text) {
    std::vector<long> parts;
    return readVersion(text, &parts) ? versionText(parts) : std::string();
}

std::optional<std::string> canonicalVersionList(const std::string& text) {
    std::string out;
    if (text.empty()) return out;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        std::string one = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t b = one.find_first_not_of(' '), e = one.find_last_not_of(' ');
        std::string version = canonicalVersion(b == std::string::npos ? "" : one.substr(b, e - b + 1));
        if (version.empty()) return std::nullopt;
        if (("," + out + ",").find("," + version + ",") == std::string::npos) out += (out.empty() ? "" : ",") + version;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

bool versionBanned(const AppConfig& cfg, const std::string& version) {
    if (cfg.ban) return true;
    std::vector<long> asked;
    if (!readVersion(version, &asked)) return false;
    const std::string text = versionText(asked);
    if (!cfg.banVersions.empty() && ("," + cfg.banVersions + ",").find("," + text + ",") != std::string::npos)
        return true;
    std::vector<long> below;
    return readVersion(cfg.banBelow, &below) && asked < below;
}

// Call it on the thread whose store call failed, before another one fails there: the error text is
// kept per thread and overwritten. The client gets a general message, the log the detail.
Answer Rules::storeFailure(const char* what) {
    std::fprintf(stderr, "glimzo-server: %s failed: %s\n", what, Store::lastError().c_str());
    return errorAnswer(503, "storage unavailable");
}

namespace {

// The answer differs by version only through "isBan"; versions are few, so each is cached.
std::string appInfoKey(const std::string& package, const std::string& version) {
    return package + "\n" + canonicalVersion(version);
}

std::string houseAdAnswer(const HouseAd& ad, const std::string& mediaBase) {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    key(w, "id", std::to_string(ad.id));
    key(w, "unique_id", ad.package);
    key(w, "linkImage", mediaUrl(mediaBase, ad.image));
    key(w, "linkApk", ad.linkApk);
    w.EndObject();
    return done(buffer);
}

}  // namespace

HouseAdSet::HouseAdSet(std::vector<HouseAd> ads, std::string mediaBase)
    : ads_(std::move(ads)), mediaBase_(std::move(mediaBase)) {
    int64_t total = 0;
    upTo_.reserve(ads_.size());
    answers_.reserve(ads_.size());
    for (const HouseAd& ad : ads_) {
        total += ad.weight;
        upTo_.push_back(total);
        answers_.push_back(houseAdAnswer(ad, mediaBase_));
    }
}

// Chosen by weight with no shared state, so that any number of server processes can answer: a
// ticket in [0, total) falls on the first ad whose running total passes it.
Answer HouseAdSet::pick(const std::string& mediaBase) const {
    std::uniform_int_distribution<int64_t> dist(0, upTo_.back() - 1);
    int64_t ticket = dist(picker());
    size_t i = static_cast<size_t>(std::upper_bound(upTo_.begin(), upTo_.end(), ticket) - upTo_.begin());
    if (i >= ads_.size()) i = ads_.size() - 1;
    if (mediaBase == mediaBase_) return ok(answers_[i]);
    return ok(houseAdAnswer(ads_[i], mediaBase));
}

std::optional<Answer> Rules::cachedAppInfo(const std::string& package, const std::string& version) const {
    Answer cached;
    if (!infoCache_.get(appInfoKey(package, version), &cached)) return std::nullopt;
    return cached;
}

std::optional<Answer> Rules::cachedHouseAd(const std::string& idApp, const std::string& mediaBase) const {
    // Under the cache's readers' lock: no count of the shared set changes hands between threads.
    std::optional<Answer> answer;
    adCache_.visit(idApp, [&](const std::shared_ptr<const HouseAdSet>& ads) {
        if (ads && !ads->empty()) answer = ads->pick(mediaBase);
    });
    return answer;
}

Answer Rules::appInfo(const std::string& package, const std::string& version) {
    Answer cached;
    const std::string cacheKey = appInfoKey(package, version);
    if (infoCache_.get(cacheKey, &cached)) return cached;
    // An event that was retired (or never added) is not announced: the game would fetch it and
    // find nothing. appInfo() leaves the event id at 0 then.
    std::optional<AppConfig> cfg = store_.appInfo(package);
    if (!cfg) {
        if (!store_.ping()) return storeFailure("app info");
        return errorAnswer(404, "unknown package");
    }
    int64_t eventId = cfg->eventId;

    rapidjson::StringBuffer inner;
    {
        JsonWriter w(inner);
        w.StartObject();
        w.Key("event");
        w.Int64(eventId);
        w.Key("showad");
        w.Int(cfg->showAd);
        w.Key("isReview");
        w.Bool(cfg->review);
        w.EndObject();
    }
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("isBan");
    w.Bool(versionBanned(*cfg, version));
    w.Key("isUpdate");
    w.Bool(cfg->update);
    key(w, "idApp", cfg->idApp);
    key(w, "linkApk", cfg->linkApk);
    key(w, "config", done(inner));
    w.EndObject();
    Answer answer = ok(done(buffer));
    infoCache_.put(cacheKey, answer);
    return answer;
}

Answer Rules::houseAd(const std::string& idApp, const std::string& mediaBase) {
    std::shared_ptr<const HouseAdSet> ads;
    if (!adCache_.get(idApp, &ads) || !ads) {
        ads = std::make_shared<const HouseAdSet>(store_.houseAdsFor(idApp), mediaBase);
        if (!ads->empty()) adCache_.put(idApp, ads);
    }
    if (ads->empty()) {
        if (!store_.ping()) return storeFailure("house ad");
        return errorAnswer(404, "no house ad");
    }
    return ads->pick(mediaBase);
}

// Only a live event enters the cache; one retired later can still be answered until its entry
// expires.
Answer Rules::event(int64_t id, const std::string& mediaBase) {
    std::optional<EventRecord> e;
    EventRecord cached;
    if (eventCache_.get(std::to_string(id), &cached)) {
        e = cached;
    } else {
        e = store_.liveEvent(id);
        if (e) eventCache_.put(std::to_string(id), *e);
    }
    if (!e) {
        if (!store_.ping()) return storeFailure("event");
        return errorAnswer(404, "unknown event");
    }
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    key(w, "id", std::to_string(e->id));
    key(w, "banner", mediaUrl(mediaBase, e->banner));
    key(w, "linkEvent", e->linkEvent);
    key(w, "name", e->name);
    key(w, "typeEvent", std::to_string(e->type));
    key(w, "reward", std::to_string(e->reward));
    key(w, "package", e->package);
    w.EndObject();
    return ok(done(buffer));
}

Answer Rules::giftCode(const std::string& code, const std::string& address) {
    int64_t now = nowSeconds();
    tidy(now);
    Redemption r;
    // The brake is checked and counted (for an unknown code only) inside the redemption's own
    // transaction.
    bool stored = store_.redeem(code, now, &r, giftGuesses_, address);
    return redemptionAnswer(stored, r);
}

void Rules::giftCodeLater(const std::string& code, const std::string& address, std::function<void(Answer)> done) {
    store_.redeemLater(code, nowSeconds(), giftGuesses_, address,
                       [this, done = std::move(done)](bool stored, const Redemption& r) {
                           done(redemptionAnswer(stored, r));
                       });
}

Answer Rules::redemptionAnswer(bool stored, const Redemption& r) {
    if (!stored) return storeFailure("redemption");
    if (r.outcome == Redemption::Outcome::Braked) return errorAnswer(429, "too many wrong gift codes, try again later");
    return ok("[" + std::to_string(r.coins) + "," + std::to_string(r.kind) + "]");
}

Answer Rules::addPlayer(const Player& player, const std::string& address) {
    tidy(nowSeconds());
    bool braked = false;
    if (!store_.upsertPlayer(player, newPlayers_, address, &braked)) return storeFailure("player record");
    if (braked) return errorAnswer(429, "too many new players from this address, try again later");
    return ok("{\"result\":\"ok\"}");
}

Answer Rules::updatePushId(const std::string& email, const std::string& pushId, const std::string& address) {
    int64_t now = nowSeconds();
    tidy(now);
    bool braked = false;
    if (!store_.upsertPushId(pushId, email, now, newPushIds_, address, &braked)) return storeFailure("push id record");
    if (braked) return errorAnswer(429, "too many new push ids from this address, try again later");
    return ok("{\"result\":\"ok\"}");
}

std::optional<Answer> Rules::acknowledgePush(int64_t id, const std::string& device, const std::string& address) {
    int64_t now = nowSeconds();
    tidy(now);
    bool braked = false;
    if (!store_.markPushDelivered(id, device, now, nullptr, newDevices_, address, &braked))
        return storeFailure("push delivery");
    if (braked) return errorAnswer(429, "too many new devices from this address, try again later");
    return std::nullopt;
}

}  // namespace glimzo::server

namespace glimzo::server {

Answer Rules::backup(const std::string& body, const std::string& address) {
    int64_t now = nowSeconds();
    tidy(now);
    rapidjson::Document doc;
    std::string why;
    if (!readBody(body, &doc, &why)) return errorAnswer(400, why);
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        std::string name(it->name.GetString(), it->name.GetStringLength());
        if (name != "snapshot" && name != "replaces") return errorAnswer(400, "unknown member " + name.substr(0, 32));
    }
    if (!doc.HasMember("snapshot")) return errorAnswer(400, "missing snapshot");
    Snapshot snapshot;
    if (!readSnapshot(doc["snapshot"], &snapshot, &why)) return errorAnswer(400, "snapshot refused: " + why);
    std::string replaces;
    if (doc.HasMember("replaces")) {
        const rapidjson::Value& old = doc["replaces"];
        if (!old.IsString()) return errorAnswer(400, "replaces is not a text");
        std::string code = canonicalBackupCode(std::string(old.GetString(), old.GetStringLength()));
        if (!code.empty()) replaces = backupCodeDigest(code);
    }
    // The backup is counted before it is stored, in one step with the check, so that a burst
    // of backups from one address stores at most the limit; one that is not stored after all
    // gives its attempt back.
    HeldAttempt attempt(store_, backupWrites_, address);
    if (!attempt.take(now)) return storeFailure("backup brake");
    if (!attempt.allowed()) return errorAnswer(429, "too many backups, try again later");
    // Expired backups go as new ones come; the admin tool's purge does the same by hand.
    store_.purgeBackups(now);
    BackupRecord record;
    record.snapshot = writeSnapshot(snapshot);
    record.createdAt = now;
    record.expiresAt = now + settings_.backupLifetime;
    std::string code;
    // A clash of two fresh 49-bit codes is all but impossible; a few draws settle it for good.
    for (int round = 0; round < 4; ++round) {
        code = newBackupCode();
        if (code.empty()) {
            std::fprintf(stderr, "glimzo-server: the random generator failed\n");
            return errorAnswer(503, "cannot make a code");
        }
        record.digest = backupCodeDigest(code);
        bool clash = false;
        if (store_.saveBackup(record, replaces, &clash)) break;
        if (!clash) return storeFailure("backup");
        code.clear();
    }
    if (code.empty()) return errorAnswer(503, "cannot make a code");
    attempt.keep();

    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    key(w, "code", code);
    w.Key("expires");
    w.Int64(record.expiresAt);
    w.EndObject();
    return ok(done(buffer));
}

Answer Rules::restore(const std::string& body, const std::string& address) {
    int64_t now = nowSeconds();
    tidy(now);
    rapidjson::Document doc;
    std::string why;
    if (!readBody(body, &doc, &why)) return errorAnswer(400, why);
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it) {
        std::string name(it->name.GetString(), it->name.GetStringLength());
        if (name != "code" && name != "claim" && name != "claimId")
            return errorAnswer(400, "unknown member " + name.substr(0, 32));
    }
    if (!doc.HasMember("code") || !doc["code"].IsString()) return errorAnswer(400, "missing code");
    bool claim = false;
    if (doc.HasMember("claim")) {
        if (!doc["claim"].IsBool()) return errorAnswer(400, "claim is not true or false");
        claim = doc["claim"].GetBool();
    }
    std::string claimId;
    if (doc.HasMember("claimId")) {
        const rapidjson::Value& id = doc["claimId"];
        if (!id.IsString() || !protocol::isClaimId(std::string(id.GetString(), id.GetStringLength())))
            return errorAnswer(400, "claimId must be 16 to 64 letters, digits, - or _");
        if (!claim) return errorAnswer(400, "claimId goes with a claim");
        claimId.assign(id.GetString(), id.GetStringLength());
    }
    std::string code = canonicalBackupCode(std::string(doc["code"].GetString(), doc["code"].GetStringLength()));
    if (code.empty()) return errorAnswer(400, "not a backup code");
    std::string digest = backupCodeDigest(code);

    // Every lookup takes an attempt first (the check and the count in one step), and only an
    // unknown code keeps it: a burst of guesses from one address looks up at most the limit.
    HeldAttempt guess(store_, restoreGuesses_, address);
    if (!guess.take(now)) return storeFailure("restore brake");
    if (!guess.allowed()) return errorAnswer(429, "too many wrong backup codes, try again later");
    // Checked again on the way out: a damaged row is never handed to a game.
    Snapshot snapshot;
    auto sound = [&](const std::string& text) {
        rapidjson::Document stored;
        stored.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
        if (stored.HasParseError()) return why = "not JSON", false;
        return readSnapshot(stored, &snapshot, &why);
    };
    BackupRecord record;
    BackupClaim outcome = BackupClaim::Unknown;
    if (claim) {
        if (!store_.claimBackup(digest, claimId, now, protocol::kClaimRepeatSeconds, sound, &outcome, &record))
            return storeFailure("restore");
    } else {
        std::optional<BackupRecord> found = store_.backup(digest);
        if (!found && !store_.ping()) return storeFailure("backup lookup");
        if (found && found->expiresAt > now) {
            record = *found;
            outcome = found->usedAt ? BackupClaim::Used : sound(found->snapshot) ? BackupClaim::Claimed
                                                                                  : BackupClaim::Damaged;
        }
    }
    // The row was found by its digest; this check keeps the last step of the match free of
    // early exits as well.
    if (outcome != BackupClaim::Unknown && !sameDigest(record.digest, digest)) outcome = BackupClaim::Unknown;
    switch (outcome) {
        case BackupClaim::Used: return errorAnswer(410, "this backup code was used");
        case BackupClaim::Unknown:
            guess.keep();
            return errorAnswer(404, "unknown or expired backup code");
        case BackupClaim::Damaged:
            std::fprintf(stderr, "glimzo-server: a stored backup fails its checks (%s); it is left as it was\n",
                         why.c_str());
            return errorAnswer(500, "the stored backup is damaged: " + why);
        case BackupClaim::Claimed:
        case BackupClaim::Repeated: break;
    }
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("snapshot");
    std::string text = writeSnapshot(snapshot);
    w.RawValue(text.c_str(), text.size(), rapidjson::kObjectType);
    w.Key("expires");
    w.Int64(record.expiresAt);
    w.Key("claimed");
    w.Bool(claim);
    w.EndObject();
    return ok(done(buffer));
}

Answer Rules::backupStatus(const std::string& typed, const std::string& address) {
    int64_t now = nowSeconds();
    tidy(now);
    std::string code = canonicalBackupCode(typed);
    if (code.empty()) return errorAnswer(400, "not a backup code");
    std::string digest = backupCodeDigest(code);
    HeldAttempt guess(store_, restoreGuesses_, address);
    if (!guess.take(now)) return storeFailure("backup status brake");
    if (!guess.allowed()) return errorAnswer(429, "too many wrong backup codes, try again later");
    std::optional<BackupRecord> found = store_.backup(digest);
    if (!found && !store_.ping()) return storeFailure("backup status");
    if (found && !sameDigest(found->digest, digest)) found.reset();
    // A code the server does not know (never made, replaced, or purged after it expired) is a
    // guess like a restore of it.
    if (!found) guess.keep();
    const char* state = !found                ? "unknown"
                        : found->usedAt       ? "used"
                        : found->expiresAt <= now ? "expired"
                                              : "live";
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.StartObject();
    w.Key("state");
    w.String(state);
    if (found) {
        w.Key("expires");
        w.Int64(found->expiresAt);
    }
    if (found && found->usedAt) {
        w.Key("used");
        w.Int64(*found->usedAt);
    }
    w.EndObject();
    return ok(done(buffer));
}

}  // namespace glimzo::server
