// The rules the game and the server share: the backup snapshot (types, ranges, and the members
// agreeing with each other), the code and id alphabets, and URL encoding.
#include <gtest/gtest.h>

#include "protocol/Codes.h"
#include "protocol/Snapshot.h"
#include "protocol/UrlEncode.h"

namespace {

const char* const kGood =
    R"({"version":1,"level":57,"chapter":3,"maxLevel":60,"maxChapter":3,"coins":1234,"dailyDay":4,)"
    R"("dailyLast":1766000000.5,"dailyStep":1765929600,"shared":true,"giftCodes":["WELCOME50","LUCKY3","LUCKY3"]})";

std::string with(const std::string& from, const std::string& to) {
    std::string t = kGood;
    size_t at = t.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    return at == std::string::npos ? t : t.replace(at, from.size(), to);
}

// The snapshot's problem, or "" when it reads.
std::string problemOf(const std::string& text, protocol::Snapshot* out = nullptr) {
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    if (doc.HasParseError()) return "not JSON";
    protocol::Snapshot s;
    std::string why;
    if (!protocol::readSnapshot(doc, &s, &why)) return why;
    if (out) *out = s;
    return "";
}

}  // namespace

TEST(Snapshot, aGoodSnapshotReadsAndWritesBackTheSame) {
    protocol::Snapshot s;
    ASSERT_EQ("", problemOf(kGood, &s));
    EXPECT_EQ(57, s.level);
    EXPECT_EQ(1234, s.coins);
    EXPECT_EQ((std::vector<std::string>{"WELCOME50", "LUCKY3"}), s.giftCodes) << "a code named twice is one";
    protocol::Snapshot again;
    ASSERT_EQ("", problemOf(protocol::snapshotJson(s), &again));
    EXPECT_EQ(protocol::snapshotJson(s), protocol::snapshotJson(again));
    EXPECT_EQ(15, protocol::kLastChapter);
    EXPECT_EQ(368, protocol::kMaxLevelNumber);
}

TEST(Snapshot, membersThatDisagreeAreRefusedWithTheReason) {
    const struct {
        std::string text;
        const char* why;
    } cases[] = {
        // Chapter 15 with level 1, and its highest chapter 1: each member in range, together wrong.
        {with("\"level\":57,\"chapter\":3,\"maxLevel\":60,\"maxChapter\":3",
              "\"level\":1,\"chapter\":15,\"maxLevel\":1,\"maxChapter\":1"),
         "chapter is not the chapter of level"},
        {with("\"chapter\":3", "\"chapter\":2"), "chapter is not the chapter of level"},
        {with("\"maxChapter\":3", "\"maxChapter\":4"), "maxChapter is not the chapter of maxLevel"},
        {with("\"maxLevel\":60,\"maxChapter\":3", "\"maxLevel\":368,\"maxChapter\":14"),
         "maxChapter is not the chapter of maxLevel"},
        {with("\"level\":57", "\"level\":61"), "level is past maxLevel"},
        {with("\"level\":57", "\"level\":0"), "level is out of range"},
        {with("\"maxLevel\":60", "\"maxLevel\":369"), "maxLevel is out of range"},
        {with("\"coins\":1234", "\"coins\":2147483648"), "coins is out of range"},
        {with("\"version\":1,", ""), "a member is missing or named twice"},
        {with("\"shared\":true", "\"shared\":true,\"extra\":1"), "unknown member extra"},
        {with("\"LUCKY3\",", "\"LU CKY\","), "a gift code is too long or holds other characters"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.why, problemOf(c.text)) << c.text;
    // The last level's chapter and the place past it agree.
    EXPECT_EQ("", problemOf(with("\"level\":57,\"chapter\":3,\"maxLevel\":60,\"maxChapter\":3",
                                 "\"level\":368,\"chapter\":15,\"maxLevel\":368,\"maxChapter\":15")));
    protocol::Snapshot made;
    made.level = 26;
    made.chapter = 1;
    made.maxLevel = 26;
    made.maxChapter = 2;
    std::string why;
    EXPECT_FALSE(protocol::checkSnapshot(made, &why));
    EXPECT_EQ("chapter is not the chapter of level", why);
}

TEST(Codes, eachAlphabetTakesItsOwnAndNothingElse) {
    EXPECT_EQ("ABCDEFGHJK", protocol::canonicalBackupCode("abcde-fghjk"));
    EXPECT_EQ("", protocol::canonicalBackupCode("ABCDEFGHJ0"));
    EXPECT_EQ("ABCDE-FGHJK", protocol::displayBackupCode("ABCDEFGHJK"));
    const std::string kLongId(65, 'a');
    const struct {
        bool (*check)(const std::string&);
        const char* text;
        bool ok;
    } cases[] = {
        {protocol::isGiftCode, "WELCOME_50-x", true},
        {protocol::isGiftCode, "", false},
        {protocol::isGiftCode, "ABCDEFGHIJKLMNOP", false},
        {protocol::isGiftCode, "A.B", false},
        {protocol::isDeviceId, "3f2a9c1e-0b7d-4e8a-9c55-1d2e3f4a5b6c", true},
        {protocol::isDeviceId, "phone.push_id-7", true},
        {protocol::isDeviceId, "", false},
        {protocol::isDeviceId, "a b", false},
        {protocol::isDeviceId, kLongId.c_str(), false},
        {protocol::isClaimId, "0123456789abcdef0123456789abcdef", true},
        {protocol::isClaimId, "short", false},
        {protocol::isClaimId, "0123456789abcdef/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.ok, c.check(c.text)) << c.text;
}

TEST(UrlEncode, keepsUnreservedBytesAndEncodesTheRestInTheAskedCase) {
    EXPECT_EQ("morvane.studio.glimzo-_~", protocol::urlEncode("morvane.studio.glimzo-_~"));
    EXPECT_EQ("a%20b%26c%40%c3%a9", protocol::urlEncode("a b&c@\xc3\xa9"));
    EXPECT_EQ("a%20b%2F%C3%A9", protocol::urlEncode("a b/\xc3\xa9", protocol::HexCase::Upper));
    EXPECT_EQ("", protocol::urlEncode(""));
}
