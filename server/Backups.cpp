/*
 * Validates a player's progress as JSON, writes it back out, and handles the codes that unlock it.
 * Reading is all or nothing: readSnapshot fills a local Snapshot and hands it over only after the
 * last check, and writeSnapshot emits the same member names that the reader accepts. On the code
 * side, newBackupCode draws a code, canonicalBackupCode brings typed text to that same form, and
 * backupCodeDigest hashes it. Typed text has to be made canonical before hashing, or its digest
 * will not match the stored one. The functions share only constant tables.
 */
#include "server/Backups.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstring>
#include <set>

namespace glimzo::server {

// 23 letters and 8 digits. Removing or changing a symbol makes codes already handed out that
// contain it unreadable to canonicalBackupCode.
const char kBackupAlphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";

namespace {

// sizeof counts the closing zero byte, so 32 - 1 gives 31.
constexpr size_t kAlphabetSize = sizeof(kBackupAlphabet) - 1;

// The whole-number members and their ranges.
struct IntMember {
    const char* name;
    int64_t min, max;
};
// Order matters: readSnapshot copies the values out by position, so ints[1] is level and ints[6]
// is dailyDay. A new row goes at the end, or those indexes must move with it. Version has equal
// bounds, so just one version is accepted.
const IntMember kIntMembers[] = {
    {"version", kSnapshotVersion, kSnapshotVersion},
    {"level", 1, kSnapshotMaxLevel},
    {"chapter", 1, kSnapshotMaxChapter},
    {"maxLevel", 1, kSnapshotMaxLevel},
    {"maxChapter", 1, kSnapshotMaxChapter},
    {"coins", 0, kSnapshotMaxCoins},
    {"dailyDay", 0, 6},
};
const char* const kTimeMembers[] = {"dailyLast", "dailyStep"};

// Letter case is kept and both cases pass, so "Free10" and "FREE10" count as two different codes.
bool giftCodeText(const std::string& code) {
    if (code.empty() || code.size() > kSnapshotMaxGiftCodeLength) return false;
    for (char c : code) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Returns false so that a check can report and leave in one statement; a null `why` drops the
// text.
bool fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

}  // namespace

bool readSnapshot(const rapidjson::Value& value, Snapshot* out, std::string* why) {
    if (!value.IsObject()) return fail(why, "the snapshot is not an object");
    // The accepted names come from the same tables that drive the checks below, so a row added
    // there is also let through here: 2 + 7 + 2 = 11 names.
    std::set<std::string> known = {"shared", "giftCodes"};
    for (const IntMember& m : kIntMembers) known.insert(m.name);
    for (const char* name : kTimeMembers) known.insert(name);
    for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
        std::string name(it->name.GetString(), it->name.GetStringLength());
        // The name comes from the input, so at most 32 bytes of it are echoed in the message.
        if (!known.count(name)) return fail(why, "unknown member " + name.substr(0, 32));
    }
    if (value.MemberCount() != known.size()) return fail(why, "a member is missing");

    Snapshot s;
    int64_t ints[sizeof(kIntMembers) / sizeof(kIntMembers[0])];
    for (size_t i = 0; i < sizeof(kIntMembers) / sizeof(kIntMembers[0]); ++i) {
        const IntMember& m = kIntMembers[i];
        const rapidjson::Value& v = value[m.name];
        // A number written as 5.0 is parsed as a double and refused here, as is one too big for 64
        // bits.
        if (!v.IsInt64()) return fail(why, std::string(m.name) + " is not a whole number");
        if (v.GetInt64() < m.min || v.GetInt64() > m.max)
            return fail(why, std::string(m.name) + " is out of range");
        ints[i] = v.GetInt64();
    }
    // The casts to int lose nothing, because the table's upper bounds (368, 15 and 6) were
    // enforced in the loop.
    s.level = static_cast<int>(ints[1]);
    s.chapter = static_cast<int>(ints[2]);
    s.maxLevel = static_cast<int>(ints[3]);
    s.maxChapter = static_cast<int>(ints[4]);
    s.coins = ints[5];
    s.dailyDay = static_cast<int>(ints[6]);
    if (s.level > s.maxLevel) return fail(why, "level is past maxLevel");

    double* times[] = {&s.dailyLast, &s.dailyStep};
    for (size_t i = 0; i < 2; ++i) {
        const rapidjson::Value& v = value[kTimeMembers[i]];
        if (!v.IsNumber()) return fail(why, std::string(kTimeMembers[i]) + " is not a number");
        double t = v.GetDouble();
        if (!std::isfinite(t) || t < 0 || t > kSnapshotMaxTime)
            return fail(why, std::string(kTimeMembers[i]) + " is out of range");
        *times[i] = t;
    }

    const rapidjson::Value& shared = value["shared"];
    if (!shared.IsBool()) return fail(why, "shared is not true or false");
    s.shared = shared.GetBool();

    const rapidjson::Value& codes = value["giftCodes"];
    if (!codes.IsArray()) return fail(why, "giftCodes is not an array");
    // The limit counts entries before duplicates are dropped, so 201 copies of one code are
    // refused.
    if (codes.Size() > kSnapshotMaxGiftCodes) return fail(why, "giftCodes holds too many codes");
    std::set<std::string> seen;
    for (const auto& c : codes.GetArray()) {
        if (!c.IsString()) return fail(why, "a gift code is not a text");
        std::string code(c.GetString(), c.GetStringLength());
        if (!giftCodeText(code)) return fail(why, "a gift code is too long or holds other characters");
        // A repeated code is skipped without an error; the first occurrence keeps its place in the
        // list.
        if (seen.insert(code).second) s.giftCodes.push_back(code);
    }
    *out = s;
    return true;
}

std::string writeSnapshot(const Snapshot& s) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("version");
    w.Int(kSnapshotVersion);
    w.Key("level");
    w.Int(s.level);
    w.Key("chapter");
    w.Int(s.chapter);
    w.Key("maxLevel");
    w.Int(s.maxLevel);
    w.Key("maxChapter");
    w.Int(s.maxChapter);
    w.Key("coins");
    w.Int64(s.coins);
    w.Key("dailyDay");
    w.Int(s.dailyDay);
    w.Key("dailyLast");
    // A whole value is written with a fraction, such as 0.0, which readSnapshot takes because it
    // asks for any number here, not an integer.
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
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string newBackupCode() {
    // 31 symbols: a byte is used only below the largest multiple of 31, so none is favoured.
    constexpr unsigned kLimit = 256 - 256 % kAlphabetSize;
    std::string code;
    unsigned char bytes[32];
    // Each round offers 32 bytes for 10 characters, so one is nearly always enough; the cap of 8
    // keeps the loop finite.
    for (int round = 0; round < 8 && code.size() < kBackupCodeLength; ++round) {
        if (RAND_bytes(bytes, sizeof bytes) != 1) return std::string();
        for (unsigned char b : bytes) {
            // 256 % 31 is 8, so the limit is 248. Byte 247 gives index 30, the last symbol, while
            // 248 to 255 would favour the first eight and are skipped.
            if (b >= kLimit) continue;
            code += kBackupAlphabet[b % kAlphabetSize];
            if (code.size() == kBackupCodeLength) break;
        }
    }
    return code.size() == kBackupCodeLength ? code : std::string();
}

std::string canonicalBackupCode(const std::string& typed) {
    // Separators count towards this cap, which bounds the work done on arbitrary input.
    if (typed.size() > 64) return std::string();
    std::string code;
    for (char c : typed) {
        if (c == ' ' || c == '-') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // Left-out look-alikes are refused, not mapped: a typed 0 or O makes the whole code
        // invalid. "abcde-fghjk" passes and becomes "ABCDEFGHJK".
        if (!std::memchr(kBackupAlphabet, c, kAlphabetSize) || c == '\0') return std::string();
        code += c;
    }
    return code.size() == kBackupCodeLength ? code : std::string();
}

std::string backupCodeDigest(const std::string& code) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(code.data()), code.size(), digest);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : digest) {
        // High half first, so byte 0xAF becomes "af" and the result has 64 characters.
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

bool sameDigest(const std::string& a, const std::string& b) {
    // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must agree
    // first.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace glimzo::server
