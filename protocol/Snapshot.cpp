#include "protocol/Snapshot.h"

#include <cmath>
#include <set>

#include "protocol/Codes.h"

namespace protocol {
namespace {

bool fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// The whole-number members and their ranges.
struct IntMember {
    const char* name;
    int64_t min, max;
};
const IntMember kIntMembers[] = {
    {"version", kSnapshotVersion, kSnapshotVersion},
    {"level", 1, kMaxLevelNumber},
    {"chapter", 1, kLastChapter},
    {"maxLevel", 1, kMaxLevelNumber},
    {"maxChapter", 1, kLastChapter},
    {"coins", 0, kMaxCoins},
    {"dailyDay", 0, 6},
};
constexpr size_t kIntCount = sizeof(kIntMembers) / sizeof(kIntMembers[0]);
const char* const kTimeMembers[] = {"dailyLast", "dailyStep"};
constexpr size_t kMemberCount = kIntCount + 2 + 2;  // and "shared", "giftCodes"

bool timeInRange(double t) { return std::isfinite(t) && t >= 0 && t <= kMaxTime; }

}  // namespace

bool checkSnapshot(const Snapshot& s, std::string* why) {
    const int64_t values[] = {kSnapshotVersion, s.level, s.chapter, s.maxLevel, s.maxChapter, s.coins, s.dailyDay};
    for (size_t i = 0; i < kIntCount; ++i)
        if (values[i] < kIntMembers[i].min || values[i] > kIntMembers[i].max)
            return fail(why, std::string(kIntMembers[i].name) + " is out of range");
    if (s.level > s.maxLevel) return fail(why, "level is past maxLevel");
    if (s.chapter != chapterOf(s.level)) return fail(why, "chapter is not the chapter of level");
    if (s.maxChapter != chapterOf(s.maxLevel)) return fail(why, "maxChapter is not the chapter of maxLevel");
    if (!timeInRange(s.dailyLast)) return fail(why, "dailyLast is out of range");
    if (!timeInRange(s.dailyStep)) return fail(why, "dailyStep is out of range");
    if (s.giftCodes.size() > kMaxGiftCodes) return fail(why, "giftCodes holds too many codes");
    std::set<std::string> seen;
    for (const std::string& code : s.giftCodes) {
        if (!isGiftCode(code)) return fail(why, "a gift code is too long or holds other characters");
        if (!seen.insert(code).second) return fail(why, "a gift code is named twice");
    }
    return true;
}

bool readSnapshot(const rapidjson::Value& value, Snapshot* out, std::string* why) {
    if (!value.IsObject()) return fail(why, "the snapshot is not an object");
    std::set<std::string> known = {"shared", "giftCodes"};
    for (const IntMember& m : kIntMembers) known.insert(m.name);
    for (const char* name : kTimeMembers) known.insert(name);
    for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
        std::string name(it->name.GetString(), it->name.GetStringLength());
        if (!known.count(name)) return fail(why, "unknown member " + name.substr(0, 32));
    }
    // Every member is known, so fewer than all of them means one is missing (or one is named
    // twice, which rapidjson keeps as two).
    if (value.MemberCount() != kMemberCount) return fail(why, "a member is missing or named twice");

    int64_t ints[kIntCount];
    for (size_t i = 0; i < kIntCount; ++i) {
        const IntMember& m = kIntMembers[i];
        const rapidjson::Value& v = value[m.name];
        if (!v.IsInt64()) return fail(why, std::string(m.name) + " is not a whole number");
        if (v.GetInt64() < m.min || v.GetInt64() > m.max) return fail(why, std::string(m.name) + " is out of range");
        ints[i] = v.GetInt64();
    }
    Snapshot s;
    s.level = static_cast<int>(ints[1]);
    s.chapter = static_cast<int>(ints[2]);
    s.maxLevel = static_cast<int>(ints[3]);
    s.maxChapter = static_cast<int>(ints[4]);
    s.coins = ints[5];
    s.dailyDay = static_cast<int>(ints[6]);

    double* times[] = {&s.dailyLast, &s.dailyStep};
    for (size_t i = 0; i < 2; ++i) {
        const rapidjson::Value& v = value[kTimeMembers[i]];
        if (!v.IsNumber()) return fail(why, std::string(kTimeMembers[i]) + " is not a number");
        *times[i] = v.GetDouble();
    }

    const rapidjson::Value& shared = value["shared"];
    if (!shared.IsBool()) return fail(why, "shared is not true or false");
    s.shared = shared.GetBool();

    const rapidjson::Value& codes = value["giftCodes"];
    if (!codes.IsArray()) return fail(why, "giftCodes is not an array");
    if (codes.Size() > kMaxGiftCodes) return fail(why, "giftCodes holds too many codes");
    std::set<std::string> seen;
    for (const auto& c : codes.GetArray()) {
        if (!c.IsString()) return fail(why, "a gift code is not a text");
        std::string code(c.GetString(), c.GetStringLength());
        if (!isGiftCode(code)) return fail(why, "a gift code is too long or holds other characters");
        // A code named twice is one code.
        if (seen.insert(code).second) s.giftCodes.push_back(code);
    }
    if (!checkSnapshot(s, why)) return false;
    *out = s;
    return true;
}

void writeSnapshot(rapidjson::Writer<rapidjson::StringBuffer>& w, const Snapshot& s) {
    w.StartObject();
    const std::pair<const char*, int64_t> ints[] = {
        {"version", kSnapshotVersion}, {"level", s.level}, {"chapter", s.chapter},   {"maxLevel", s.maxLevel},
        {"maxChapter", s.maxChapter},   {"coins", s.coins}, {"dailyDay", s.dailyDay},
    };
    for (const auto& m : ints) {
        w.Key(m.first);
        w.Int64(m.second);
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

std::string snapshotJson(const Snapshot& s) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    writeSnapshot(w, s);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace protocol
