/*
 * Carries progress between the device and the backup server's JSON. takeSnapshot gathers the
 * values and brings them within limits readSnapshot accepts, and backupBody wraps them for
 * sending. On the way back readRestoreAnswer sorts the status codes and lets readSnapshot check
 * the members, so a snapshot is filled in only for a Found answer. applySnapshot writes what it is
 * given without checking it again, so it must get a snapshot that came from one of those two
 * paths.
 */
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

// An array and not a pointer, so that sizeof gives its length; canonicalCode takes off one for the
// closing zero byte.
const char kAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
// Later than any clock reading of the ladder (the year 2200), as the server allows.
constexpr double kMaxTime = 7258118400.0;
// takeSnapshot stops at this many codes because readSnapshot refuses a longer list.
constexpr size_t kMaxGiftCodes = 200;
constexpr size_t kMaxGiftCodeLength = 15;
// Written into each snapshot and the one version readSnapshot accepts, so raising it makes
// snapshots saved before unreadable.
constexpr int kVersion = 1;

// The chapter that holds the highest level number, used as the upper bound for both chapter
// members.
int lastChapter() { return Progress::chapterOf(Progress::kMaxLevelNumber); }

// A gift code the server would take: 1..15 letters, digits, '-' or '_' (what its codes are made of).
bool plainGiftCode(const std::string& code) {
    if (code.empty() || code.size() > kMaxGiftCodeLength) return false;
    for (char c : code) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// NaN, infinity, zero and negative times become 0, which stands for "never"; later ones are cut to
// kMaxTime. The JSON writer has no form for NaN or infinity, so they must not get past here.
double timeInRange(double t) { return (std::isfinite(t) && t > 0) ? std::min(t, kMaxTime) : 0.0; }

// Returns false so that a failed check is a single return statement; `why` may be null when the
// caller wants no reason.
bool fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

std::string textOf(rapidjson::StringBuffer& buffer) { return std::string(buffer.GetString(), buffer.GetSize()); }

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Writes one object into a writer that is already open, so it serves as a whole text in
// snapshotJson and as a member's value in backupBody. The names here must match the ones
// readSnapshot looks up.
void writeSnapshot(Writer& w, const Snapshot& s) {
    w.StartObject();
    const std::pair<const char*, int> ints[] = {
        {"version", kVersion},       {"level", s.level},        {"chapter", s.chapter}, {"maxLevel", s.maxLevel},
        {"maxChapter", s.maxChapter}, {"coins", s.coins},        {"dailyDay", s.dailyDay},
    };
    for (const auto& m : ints) {
        w.Key(m.first);
        w.Int(m.second);
    }
    w.Key("dailyLast");
    w.Double(s.dailyLast);
    w.Key("dailyStep");
    w.Double(s.dailyStep);
    w.Key("shared");
    w.Bool(s.shared);
    w.Key("giftCodes");
    w.StartArray();
    for (const std::string& code : s.giftCodes) w.String(code.c_str(), static_cast<rapidjson::SizeType>(code.size()));
    w.EndArray();
    w.EndObject();
}

}  // namespace

Snapshot takeSnapshot() {
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    Snapshot s;
    s.level = Progress::currentLevel();
    s.chapter = Progress::storedChapter();
    // Raised to the current level because readSnapshot refuses a level past maxLevel: level 12
    // with a stored maximum of 10 is saved as 12.
    s.maxLevel = std::max(Progress::maxLevelOpen(), s.level);
    s.maxChapter = Progress::maxChapOpen();
    s.coins = std::max(0, DataGameManager::getInstance()->getCoin());
    s.dailyDay = store.getIntInRange(StoreKeys::kTimeDaily, 0, 0, 6);
    s.dailyLast = timeInRange(store.getDouble(StoreKeys::kTimeBonus, 0.0));
    s.dailyStep = timeInRange(store.getDouble(StoreKeys::kTimeDailyStep, 0.0));
    s.shared = store.getBool(StoreKeys::kShare, false);
    std::set<std::string> seen;
    for (const std::string& code : DataGameManager::getInstance()->getGiftCodes()) {
        if (s.giftCodes.size() >= kMaxGiftCodes) break;
        // The set answers whether a code was taken already, while the vector keeps the order.
        // Unusable codes and repeats are skipped and do not count towards the limit.
        if (plainGiftCode(code) && seen.insert(code).second) s.giftCodes.push_back(code);
    }
    return s;
}

void applySnapshot(const Snapshot& s) {
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    DataGameManager* data = DataGameManager::getInstance();
    {
        // Ends with the inner braces, so the log line below comes after the transaction is closed.
        engine::SettingsStore::Transaction tx(store);
        store.setInt(StoreKeys::kCurLevel, s.level);
        store.setInt(StoreKeys::kCurChap, s.chapter);
        store.setInt(StoreKeys::kMaxLevelOpen, s.maxLevel);
        store.setInt(StoreKeys::kMaxChapOpen, s.maxChapter);
        store.setInt(StoreKeys::kCoin, s.coins);
        store.setInt(StoreKeys::kTimeDaily, s.dailyDay);
        store.setDouble(StoreKeys::kTimeBonus, s.dailyLast);
        store.setDouble(StoreKeys::kTimeDailyStep, s.dailyStep);
        store.setBool(StoreKeys::kShare, s.shared);
        // Codes already used on this device are passed over, so none of them is saved a second
        // time.
        for (const std::string& code : s.giftCodes)
            if (!data->isGiftCodeUsed(code)) data->saveGiftCode(code);
    }
    engine::log("backup: restored level %d, chapter %d, %d coins, %zu gift codes", s.level, s.chapter, s.coins,
                s.giftCodes.size());
}

std::string snapshotJson(const Snapshot& s) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    writeSnapshot(w, s);
    return textOf(buffer);
}

// Checks run in a fixed order and the first failure gives the reason. Members with other names are
// ignored.
bool readSnapshot(const rapidjson::Value& value, Snapshot* out, std::string* why) {
    if (!value.IsObject()) return fail(why, "the snapshot is not an object");
    struct IntMember {
        const char* name;
        int lo, hi;
        int* into;
    };
    // Filled here and copied to `out` only at the end, so a refused snapshot leaves the caller's
    // value untouched.
    Snapshot s;
    int version = 0;
    // Both bounds are inclusive. The version has the same value for both, so no other passes, and
    // it goes to a local because Snapshot does not hold it.
    const IntMember ints[] = {
        {"version", kVersion, kVersion, &version},
        {"level", 1, Progress::kMaxLevelNumber, &s.level},
        {"chapter", 1, lastChapter(), &s.chapter},
        {"maxLevel", 1, Progress::kMaxLevelNumber, &s.maxLevel},
        {"maxChapter", 1, lastChapter(), &s.maxChapter},
        {"coins", 0, INT_MAX, &s.coins},
        {"dailyDay", 0, 6, &s.dailyDay},
    };
    for (const IntMember& m : ints) {
        auto it = value.FindMember(m.name);
        // IsInt also turns away 5.0 and numbers outside the int range, which makes the GetInt
        // below valid.
        if (it == value.MemberEnd() || !it->value.IsInt()) return fail(why, std::string(m.name) + " is not a whole number");
        int v = it->value.GetInt();
        if (v < m.lo || v > m.hi) return fail(why, std::string(m.name) + " is out of range");
        *m.into = v;
    }
    // Compares two members with each other, so it has to wait until the loop has read both.
    if (s.level > s.maxLevel) return fail(why, "level is past maxLevel");
    const std::pair<const char*, double*> times[] = {{"dailyLast", &s.dailyLast}, {"dailyStep", &s.dailyStep}};
    for (const auto& t : times) {
        auto it = value.FindMember(t.first);
        // Whole numbers pass as well, so a plain 0 is accepted for "never".
        if (it == value.MemberEnd() || !it->value.IsNumber()) return fail(why, std::string(t.first) + " is not a number");
        double v = it->value.GetDouble();
        if (!std::isfinite(v) || v < 0 || v > kMaxTime) return fail(why, std::string(t.first) + " is out of range");
        *t.second = v;
    }
    auto shared = value.FindMember("shared");
    if (shared == value.MemberEnd() || !shared->value.IsBool()) return fail(why, "shared is not true or false");
    s.shared = shared->value.GetBool();
    auto codes = value.FindMember("giftCodes");
    if (codes == value.MemberEnd() || !codes->value.IsArray()) return fail(why, "giftCodes is not an array");
    // Tested before the loop, which also bounds the linear search for duplicates. Repeats count
    // towards this limit.
    if (codes->value.Size() > kMaxGiftCodes) return fail(why, "giftCodes holds too many codes");
    for (const auto& c : codes->value.GetArray()) {
        if (!c.IsString()) return fail(why, "a gift code is not a text");
        std::string code(c.GetString(), c.GetStringLength());
        if (!plainGiftCode(code)) return fail(why, "a gift code is too long or holds other characters");
        // A repeated code is dropped and does not make the snapshot fail.
        if (std::find(s.giftCodes.begin(), s.giftCodes.end(), code) == s.giftCodes.end()) s.giftCodes.push_back(code);
    }
    *out = s;
    return true;
}

std::string backupBody(const Snapshot& s, const std::string& replaces) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("snapshot");
    writeSnapshot(w, s);
    // With nothing to replace, the member is left out instead of being sent as an empty text.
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

std::string canonicalCode(const std::string& typed) {
    // Ten characters with their separators fit well within 64; anything longer is turned away
    // before the loop.
    if (typed.size() > 64) return std::string();
    std::string code;
    for (char c : typed) {
        if (c == ' ' || c == '-') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // Checked after the change to upper case: "abcde-fghjk" becomes "ABCDEFGHJK", while a
        // single 'o' or '1' makes the whole code invalid.
        if (c == '\0' || !std::memchr(kAlphabet, c, sizeof(kAlphabet) - 1)) return std::string();
        code += c;
    }
    // The length counts without spaces and dashes, so it can be judged only after the loop.
    return code.size() == kCodeLength ? code : std::string();
}

std::string displayCode(const std::string& code) {
    // A text of another length, the empty one included, comes back unchanged.
    if (code.size() != kCodeLength) return code;
    return code.substr(0, kCodeLength / 2) + "-" + code.substr(kCodeLength / 2);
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
