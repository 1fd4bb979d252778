// The backend client's pure half: percent-encoding, the request addresses, and the readers of
// the app-info, house-ad, event and gift-code answers over fixtures, including broken ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/backend/BackendAnswers.h"
#include "game/backend/HouseAds.h"
#include "game/backend/Trelmo.h"

namespace {

// Runs the backend client's text functions without a network: tables pair an input with its
// expected result, and a loop prints the input when a row fails. The address tests compare whole
// strings, so key order and empty values count. The answer tests feed in good, mistyped and broken
// JSON and look at the has... and parsed flags, which tell a missing member from one that holds 0
// or an empty string. The last test replays the fuzz corpus through the same readers.
struct EncodeCase {
    std::string in, out;
};

TEST(BackendUrls, urlEncodeKeepsUnreservedBytesAndEncodesTheRestLowercase) {
    // Encoding goes byte by byte, so the two UTF-8 bytes c3 a9 become "%c3%a9". The row with the
    // zero byte gives its length, since a plain literal would end at that byte.
    const EncodeCase cases[] = {
        {"morvane.studio.glimzo", "morvane.studio.glimzo"},
        {"ver", "ver"},
        {"-._~", "-._~"},
        {"a b", "a%20b"},
        {"x&y=z", "x%26y%3dz"},
        {"ann@example.com", "ann%40example.com"},
        {"\xc3\xa9", "%c3%a9"},
        {"", ""},
        {"/?#+%", "%2f%3f%23%2b%25"},
        {std::string("\x00\xff", 2), "%00%ff"},
    };
    for (const auto& c : cases) EXPECT_EQ(Trelmo::url_encode(c.in), c.out) << c.in;
}

TEST(BackendUrls, everyRequestHasItsPathKeysAndFormats) {
    EXPECT_EQ(backend::appInfoPath(1, Trelmo::kVersion, "morvane.studio.glimzo", 1, "", ""),
              "/Trelmo/processRequest.php?cmd=0&typeos=1&version=3.3&package=morvane.studio.glimzo"
              "&typeadmob=1&user=&country=");
    // The version is written with one decimal. 10.25 is exact in binary and lies halfway, so it
    // rounds to the even digit and gives 10.2, not 10.3.
    EXPECT_EQ(backend::appInfoPath(2, 10.25, "a b", 3, "u@x", "VN"),
              "/Trelmo/processRequest.php?cmd=0&typeos=2&version=10.2&package=a%20b&typeadmob=3"
              "&user=u%40x&country=VN");
    // Empty values keep their key, so the address has the same keys whether or not the player's
    // country is known.
    EXPECT_EQ(backend::playerPath("Ann Lee", "ann@example.com", "", ""),
              "/Trelmo/playersupport/addPlayer.php?name=Ann%20Lee&gmail=ann%40example.com&country=&male=");
    EXPECT_EQ(backend::oneSignalPath("ann@example.com", "ab-12"),
              "/numbra/updateIdOneSignal.php?name=ann%40example.com&idOnesignal=ab-12");
    EXPECT_EQ(backend::houseAdPath(1, 0, "app 7", "", "ver"),
              "/Trelmo/processRequest.php?cmd=1&typeos=1&local=0&idapp=app%207&country=&orientation=ver");
    EXPECT_EQ(backend::eventPath(-3, "ver"), "/Trelmo/getEvent.php?idEvent=-3&orientation=ver");
    // The & inside the code must become %26, or the server would read "50" as the name of another
    // parameter.
    EXPECT_EQ(backend::giftCodePath(1, "morvane.studio.glimzo", "WIN&50"),
              "/Trelmo/GiftCode/getGift.php?typeOS=1&package=morvane.studio.glimzo&giftcode=WIN%2650");
    // Exactly one slash joins the two parts, whether or not the base address ends in one.
    EXPECT_EQ(backend::joinUrl("http://127.0.0.1:8080/", "/a"), "http://127.0.0.1:8080/a");
    EXPECT_EQ(backend::joinUrl("http://127.0.0.1:8080", "/a"), "http://127.0.0.1:8080/a");
}

TEST(BackendUrls, leadingIntReadsDigitsAsAtoiDoesWithinTheIntRange) {
    // Reading skips leading blanks, takes a sign and stops at the first other character, so "3.9"
    // gives 3. Out-of-range text is held at the int limits, where atoi itself promises nothing.
    // The lowest int is written as a subtraction because 2147483648 does not fit an int literal.
    const std::pair<std::string, int> cases[] = {
        {"42", 42}, {" 7x", 7}, {"-3", -3}, {"+5", 5}, {"abc", 0}, {"", 0},
        {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}, {"3.9", 3},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(backend::leadingInt(text), value) << text;
}

TEST(BackendUrls, onlyPlainFileNamesServeAsPictureIds) {
    const std::pair<std::string, bool> cases[] = {
        {"7", true}, {"house-ad_2", true}, {"", false}, {"../../settings", false}, {"a/b", false},
        {"..", false}, {"/etc/x", false}, {"a\\b", false}, {std::string("a\0b", 3), false},
        {std::string(201, 'x'), false},
    };
    for (const auto& [id, safe] : cases) EXPECT_EQ(HouseAds::isSafePictureId(id), safe) << id;
}

TEST(BackendAnswers, appInfoTakesOnlyTheLiteralTrueAndReadsTheInnerConfiguration) {
    // "config" is a string that itself holds JSON, hence the escaped quotes: the answer is parsed
    // once and the text inside it a second time.
    auto a = backend::readAppInfo(
        R"({"isBan":true,"isUpdate":"true","idApp":"9","linkApk":"https://s/x","config":"{\"event\":0,\"showad\":10}"})");
    EXPECT_TRUE(a.isBan);
    EXPECT_FALSE(a.isUpdate) << "the string \"true\" is not true";
    EXPECT_EQ(a.idApp, "9");
    EXPECT_EQ(a.linkApk, "https://s/x");
    EXPECT_TRUE(a.configParsed);
    EXPECT_EQ(a.eventId, 0);
    EXPECT_EQ(a.showAd, 10);
    // Tells an absent "isReview" from one that is false, which the value alone could not do.
    EXPECT_FALSE(a.hasReview);

    a = backend::readAppInfo(R"({"isBan":"true","config":"{\"event\":3,\"isReview\":true}"})");
    EXPECT_FALSE(a.isBan);
    EXPECT_EQ(a.eventId, 3);
    EXPECT_EQ(a.showAd, 0) << "no \"showad\" reads as 0";
    EXPECT_TRUE(a.hasReview && a.isReview);
}

TEST(BackendAnswers, brokenAppInfoAnswersReadAsEmptyObjects) {
    // The rows break one layer after another: no JSON at all, a top level that is not an object, a
    // "config" that is not a string, a string that is not JSON or not an object, and members of
    // the wrong type.
    const char* bodies[] = {
        "", "<html>", "[1,2]", R"({"config":7})", R"({"config":"not json"})", R"({"config":"[]"})",
        R"({"idApp":5,"linkApk":null,"isBan":1})",
    };
    for (const char* body : bodies) {
        auto a = backend::readAppInfo(body);
        EXPECT_FALSE(a.isBan) << body;
        EXPECT_FALSE(a.hasIdApp || a.hasLinkApk) << body;
        EXPECT_FALSE(a.configParsed) << body;
        EXPECT_EQ(a.eventId, 0) << body;
    }
    // The inner object is sound, so it counts as parsed, while a string for "event" and a fraction
    // for "showad" each fall back to 0.
    auto wrongTypes = backend::readAppInfo(R"({"config":"{\"event\":\"4\",\"showad\":2.5}"})");
    EXPECT_TRUE(wrongTypes.configParsed);
    EXPECT_EQ(wrongTypes.eventId, 0);
    EXPECT_EQ(wrongTypes.showAd, 0);
    // With 100000 nested arrays, a parser that calls itself for each bracket without a limit could
    // run out of stack.
    auto deep = backend::readAppInfo(std::string(100000, '[') + std::string(100000, ']'));
    EXPECT_FALSE(deep.configParsed) << "a deep answer neither crashes nor counts";
}

TEST(BackendAnswers, houseAdTakesStringMembersOnly) {
    auto a = backend::readHouseAd(R"({"id":"7","unique_id":"a.b","linkImage":"http://h/7.jpg","linkApk":"market://x"})");
    EXPECT_TRUE(a.hasId && a.hasUniqueId && a.hasLinkImage && a.hasLinkApk);
    EXPECT_EQ(a.id, "7");
    EXPECT_EQ(a.uniqueId, "a.b");
    // A number and a null are treated like a missing member, and they do not spoil the rest:
    // "linkImage" is still read.
    a = backend::readHouseAd(R"({"id":7,"unique_id":null,"linkImage":"http://h/7.jpg"})");
    EXPECT_FALSE(a.hasId || a.hasUniqueId || a.hasLinkApk);
    EXPECT_TRUE(a.hasLinkImage);
    EXPECT_FALSE(backend::readHouseAd("nope").hasLinkImage);
}

TEST(BackendAnswers, eventMembersAreStringsConvertedToNumbers) {
    auto a = backend::readEvent(
        R"({"id":"3","banner":"http://h/e.jpg","linkEvent":"market://e","name":"Other","typeEvent":"0","reward":"70","package":"a.b"})");
    EXPECT_TRUE(a.parsed);
    EXPECT_EQ(a.id, 3);
    EXPECT_EQ(a.type, 0);
    EXPECT_EQ(a.reward, 70);
    EXPECT_EQ(a.package, "a.b");
    // The opposite of the app-info configuration, where "event" must be a number: here 3 is
    // ignored and "3" would be taken.
    a = backend::readEvent(R"({"id":3,"reward":70,"name":"N"})");
    EXPECT_TRUE(a.parsed);
    EXPECT_FALSE(a.hasId || a.hasReward || a.hasPackage) << "numbers instead of strings are ignored";
    EXPECT_TRUE(a.hasName);
    EXPECT_TRUE(backend::readEvent("[]").parsed) << "any JSON counts as parsed";
    EXPECT_FALSE(backend::readEvent("{").parsed);
}

struct GiftCase {
    const char* body;
    backend::GiftAnswer::Outcome outcome;
    // `kind` is compared only for a Paid outcome; in the other rows its 0 is a filler.
    int coins, kind;
};

TEST(BackendAnswers, giftAnswersGiveTheirOutcome) {
    using G = backend::GiftAnswer;
    // An answer is [coins, kind]. The coins are judged first: missing, not a number, 0 or below
    // gives Wrong, and -5 is still reported. Positive coins without a second element give Short. A
    // kind that is not a number reads as -1 yet the answer stays Paid, and 99999999999 coins are
    // held at the int maximum.
    const GiftCase cases[] = {
        {"[50,1]", G::Paid, 50, 1},      {"[50,0]", G::Paid, 50, 0},   {"[50,2]", G::Paid, 50, 2},
        {"[0,1]", G::Wrong, 0, 0},       {"[-5,0]", G::Wrong, -5, 0},  {"[]", G::Wrong, 0, 0},
        {"[50]", G::Short, 50, 0},       {"[\"50\",1]", G::Wrong, 0, 0}, {"[50,\"1\"]", G::Paid, 50, -1},
        {"{\"coins\":50}", G::NotArray, 0, 0}, {"oops", G::NotArray, 0, 0},
        {"[99999999999,1]", G::Paid, 2147483647, 1},
    };
    for (const auto& c : cases) {
        G a = backend::readGiftAnswer(c.body);
        EXPECT_EQ(a.outcome, c.outcome) << c.body;
        EXPECT_EQ(a.coins, c.coins) << c.body;
        if (a.outcome == G::Paid) {
            EXPECT_EQ(a.kind, c.kind) << c.body;
        }
    }
}

TEST(BackendAnswers, anEventRewardPastTheIntRangeIsClamped) {
    // The fuzz target's corpus (fuzz/corpus/backend_answers) is replayed by FuzzReplay.backend_answers.
    EXPECT_EQ(backend::readEvent(R"({"id":"99999999999999","reward":"-9999999999999"})").reward, -2147483647 - 1);
}

}  // namespace
