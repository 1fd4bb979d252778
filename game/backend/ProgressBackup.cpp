#include "game/backend/ProgressBackup.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <random>
#include <set>

#include "engine/Clock.h"
#include "engine/HttpClient.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "game/backend/Trelmo.h"
#include "game/state/DataGameManager.h"
#include "game/state/Progress.h"
#include "game/ui/Navigation.h"
#include "protocol/UrlEncode.h"

namespace backup {
namespace {

double timeInRange(double t) { return (std::isfinite(t) && t > 0) ? std::min(t, protocol::kMaxTime) : 0.0; }

std::string textOf(rapidjson::StringBuffer& buffer) { return std::string(buffer.GetString(), buffer.GetSize()); }

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

}  // namespace

Snapshot takeSnapshot() {
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    Snapshot s;
    // The chapters follow from the levels: the stored chapter keys are hints that a damaged or
    // hand-edited store may hold apart from them, and the server takes only agreeing values.
    s.level = Progress::currentLevel();
    s.chapter = protocol::chapterOf(s.level);
    s.maxLevel = std::max(Progress::maxLevelOpen(), s.level);
    s.maxChapter = protocol::chapterOf(s.maxLevel);
    s.coins = std::max(0, DataGameManager::getInstance()->getCoin());
    s.dailyDay = store.getIntInRange(StoreKeys::kTimeDaily, 0, 0, 6);
    s.dailyLast = timeInRange(store.getDouble(StoreKeys::kTimeBonus, 0.0));
    s.dailyStep = timeInRange(store.getDouble(StoreKeys::kTimeDailyStep, 0.0));
    s.shared = store.getBool(StoreKeys::kShare, false);
    std::set<std::string> seen;
    for (const std::string& code : DataGameManager::getInstance()->getGiftCodes()) {
        if (s.giftCodes.size() >= protocol::kMaxGiftCodes) break;
        if (protocol::isGiftCode(code) && seen.insert(code).second) s.giftCodes.push_back(code);
    }
    return s;
}

void applySnapshot(const Snapshot& s) { Progress::restore(s); }

std::string backupBody(const Snapshot& s, const std::string& replaces) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("snapshot");
    protocol::writeSnapshot(w, s);
    if (!replaces.empty()) {
        w.Key("replaces");
        w.String(replaces.c_str(), static_cast<rapidjson::SizeType>(replaces.size()));
    }
    w.EndObject();
    return textOf(buffer);
}

std::string restoreBody(const std::string& code, bool claim, const std::string& claimId) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("code");
    w.String(code.c_str(), static_cast<rapidjson::SizeType>(code.size()));
    w.Key("claim");
    w.Bool(claim);
    if (claim && !claimId.empty()) {
        w.Key("claimId");
        w.String(claimId.c_str(), static_cast<rapidjson::SizeType>(claimId.size()));
    }
    w.EndObject();
    return textOf(buffer);
}

namespace {

// 128 bits from the system's random source, as 32 lower-case hex digits.
std::string newClaimId() {
    std::random_device rd;
    static const char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 4; ++i) {
        uint32_t v = rd();
        for (int k = 0; k < 8; ++k, v >>= 4) id += kHex[v & 15];
    }
    return id;
}

double nowSeconds() { return engine::Clock::getInstance().wallTime(); }

}  // namespace

PendingClaim startClaim(const std::string& code) {
    PendingClaim claim;
    if (pendingClaim(&claim) && claim.code == code) return claim;
    claim.code = code;
    claim.claimId = newClaimId();
    claim.madeAt = nowSeconds();
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("code");
    w.String(claim.code.c_str());
    w.Key("claimId");
    w.String(claim.claimId.c_str());
    w.Key("madeAt");
    w.Double(claim.madeAt);
    w.EndObject();
    // Committed before the claim is sent: a kill after this point leaves the claim to finish.
    engine::SettingsStore::getInstance().setString(kPendingClaim, textOf(buffer));
    return claim;
}

bool pendingClaim(PendingClaim* out) {
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    if (!store.has(kPendingClaim)) return false;
    rapidjson::Document doc;
    std::string why;
    const std::string text = store.getString(kPendingClaim, "");
    if (!engine::parseJson(doc, text, &why) || !doc.IsObject()) return false;
    auto code = doc.FindMember("code");
    auto id = doc.FindMember("claimId");
    auto at = doc.FindMember("madeAt");
    if (code == doc.MemberEnd() || !code->value.IsString() || id == doc.MemberEnd() || !id->value.IsString() ||
        at == doc.MemberEnd() || !at->value.IsNumber())
        return false;
    PendingClaim claim;
    claim.code = canonicalCode(code->value.GetString());
    claim.claimId = id->value.GetString();
    claim.madeAt = at->value.GetDouble();
    if (claim.code.empty() || !protocol::isClaimId(claim.claimId)) return false;
    // Past the server's window the claim can only be refused; a clock set back keeps it.
    if (nowSeconds() - claim.madeAt > static_cast<double>(protocol::kClaimRepeatSeconds)) return false;
    *out = claim;
    return true;
}

void dropClaim() { engine::SettingsStore::getInstance().remove(kPendingClaim); }

bool finishClaim(const Snapshot& s) {
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    engine::SettingsStore::Transaction tx(store);
    applySnapshot(s);
    store.remove(kPendingClaim);
    if (tx.commit()) return true;
    engine::log("backup: the restored progress could not be written; the old progress stays, the claim is kept");
    return false;
}

void resumePendingClaim() {
    PendingClaim claim;
    if (!pendingClaim(&claim)) {
        if (engine::SettingsStore::getInstance().has(kPendingClaim)) {
            engine::log("backup: a stored restore claim is too old or damaged; forgotten");
            dropClaim();
        }
        return;
    }
    engine::log("backup: finishing the restore claim of code %s", displayCode(claim.code).c_str());
    engine::HttpClient::getInstance().postJson(
        Trelmo::backendUrl(kRestorePath), "restore-resume", restoreBody(claim.code, true, claim.claimId),
        [claim](engine::HttpClient*, engine::HttpResponse* response) {
            const bool transferred = response && (response->succeeded || response->responseCode >= 400);
            const RestoreAnswer answer = readRestoreAnswer(
                transferred, response ? response->responseCode : 0, response ? response->bodyText() : std::string());
            PendingClaim still;
            // A restore finished meanwhile (from the dialog) leaves nothing to do here.
            if (!pendingClaim(&still) || still.claimId != claim.claimId) return;
            switch (answer.outcome) {
                case RestoreAnswer::Found:
                    // The screens built at launch show the old progress.
                    if (finishClaim(answer.snapshot)) Navigation::goToMainMenu();
                    break;
                case RestoreAnswer::Unknown:
                case RestoreAnswer::Used:
                case RestoreAnswer::Refused:
                    engine::log("backup: the restore claim was refused (%ld); forgotten", response ? response->responseCode : 0L);
                    dropClaim();
                    break;
                default:
                    engine::log("backup: the restore claim got no answer; kept for the next start");
                    break;
            }
        });
}

std::string statusPath(const std::string& code) {
    return std::string(kBackupStatusPath) + "?code=" + protocol::urlEncode(code);
}

CodeStatus readStatusAnswer(bool transferred, long status, const std::string& body) {
    CodeStatus c;
    if (!transferred) return c;
    if (status == 429) {
        c.state = CodeStatus::Braked;
        return c;
    }
    if (status != 200) return c;
    rapidjson::Document doc;
    std::string why;
    if (!engine::parseJson(doc, body, &why) || !doc.IsObject()) {
        engine::log("backup status ignored (%s)", why.empty() ? "not an object" : why.c_str());
        return c;
    }
    auto state = doc.FindMember("state");
    if (state == doc.MemberEnd() || !state->value.IsString()) return c;
    const std::string s = state->value.GetString();
    auto expires = doc.FindMember("expires");
    if (expires != doc.MemberEnd() && expires->value.IsInt64()) c.expires = expires->value.GetInt64();
    if (s == "live") c.state = CodeStatus::Live;
    else if (s == "used") c.state = CodeStatus::Used;
    else if (s == "expired") c.state = CodeStatus::Expired;
    else if (s == "unknown") c.state = CodeStatus::Unknown;
    else engine::log("backup status ignored (state %s)", s.substr(0, 16).c_str());
    return c;
}

void askCodeStatus(const std::string& code, std::function<void(const CodeStatus&)> done) {
    engine::HttpClient::getInstance().get(
        Trelmo::backendUrl(statusPath(code)), "backup-status",
        [done](engine::HttpClient*, engine::HttpResponse* response) {
            const bool transferred = response && (response->succeeded || response->responseCode >= 400);
            if (done)
                done(readStatusAnswer(transferred, response ? response->responseCode : 0,
                                      response ? response->bodyText() : std::string()));
        });
}

std::string formatDay(int64_t epoch) {
    std::time_t t = static_cast<std::time_t>(epoch);
    std::tm tm{};
    // Fails when the time has no calendar form, and the day is then an empty text.
    if (!localtime_r(&t, &tm)) return std::string();
    char text[32];
    std::strftime(text, sizeof text, "%d %b %Y", &tm);
    // %d pads to two digits, so "05 Jan 2027" is returned from its second character as "5 Jan
    // 2027".
    return text[0] == '0' ? text + 1 : text;
}

BackupAnswer readBackupAnswer(bool succeeded, const std::string& body) {
    BackupAnswer a;
    if (!succeeded) return a;
    rapidjson::Document doc;
    std::string why;
    if (!engine::parseJson(doc, body, &why) || !doc.IsObject()) {
        engine::log("backup answer ignored (%s)", why.empty() ? "not an object" : why.c_str());
        return a;
    }
    auto code = doc.FindMember("code");
    auto expires = doc.FindMember("expires");
    if (code == doc.MemberEnd() || !code->value.IsString() || expires == doc.MemberEnd() ||
        !expires->value.IsInt64() || expires->value.GetInt64() <= 0) {
        engine::log("backup answer ignored (no code or expiry)");
        return a;
    }
    // The server's code goes through the same rules as a typed one, so a dashed or lower-case form
    // ends up in the plain form too.
    a.code = canonicalCode(std::string(code->value.GetString(), code->value.GetStringLength()));
    if (a.code.empty()) {
        engine::log("backup answer ignored (the code is not a backup code)");
        return a;
    }
    a.expires = expires->value.GetInt64();
    a.ok = true;
    return a;
}

RestoreAnswer readRestoreAnswer(bool transferred, long status, const std::string& body) {
    RestoreAnswer a;
    // Without a transfer the status means nothing, and the default SystemError stands.
    if (!transferred) return a;
    // Only a 200 goes on to the body; the other outcomes follow from the status alone.
    switch (status) {
        case 200: break;
        case 404: a.outcome = RestoreAnswer::Unknown; return a;
        case 410: a.outcome = RestoreAnswer::Used; return a;
        case 429: a.outcome = RestoreAnswer::Braked; return a;
        case 400: a.outcome = RestoreAnswer::Refused; return a;
        default: return a;
    }
    rapidjson::Document doc;
    std::string why;
    if (!engine::parseJson(doc, body, &why) || !doc.IsObject()) {
        engine::log("restore answer ignored (%s)", why.empty() ? "not an object" : why.c_str());
        return a;
    }
    auto snapshot = doc.FindMember("snapshot");
    auto expires = doc.FindMember("expires");
    // A missing snapshot or expiry stays a SystemError, whereas a snapshot that is there but fails
    // its checks becomes Refused below.
    if (snapshot == doc.MemberEnd() || expires == doc.MemberEnd() || !expires->value.IsInt64()) {
        engine::log("restore answer ignored (no snapshot or expiry)");
        return a;
    }
    // a.snapshot is written only on success, so a Refused answer still holds the default one.
    if (!readSnapshot(snapshot->value, &a.snapshot, &why)) {
        engine::log("restore answer refused: %s", why.c_str());
        a.outcome = RestoreAnswer::Refused;
        return a;
    }
    a.expires = expires->value.GetInt64();
    a.outcome = RestoreAnswer::Found;
    return a;
}

}  // namespace backup
