#include "game/backend/ProgressBackup.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <set>

#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "game/state/DataGameManager.h"
#include "game/state/Progress.h"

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

std::string restoreBody(const std::string& code, bool claim) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("code");
    w.String(code.c_str(), static_cast<rapidjson::SizeType>(code.size()));
    w.Key("claim");
    w.Bool(claim);
    w.EndObject();
    return textOf(buffer);
}

std::string formatDay(int64_t epoch) {
    std::time_t t = static_cast<std::time_t>(epoch);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::string();
    char text[32];
    std::strftime(text, sizeof text, "%d %b %Y", &tm);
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
    if (!transferred) return a;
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
    if (snapshot == doc.MemberEnd() || expires == doc.MemberEnd() || !expires->value.IsInt64()) {
        engine::log("restore answer ignored (no snapshot or expiry)");
        return a;
    }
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
