// Outside input that the server must refuse cleanly: missing keys, wrong types, huge values,
// ways out of the media folder, and the brake on guessing gift codes.
#include <filesystem>
#include <fstream>

#include "server/server_fixture.h"

using namespace servertest;

TEST(BadInput, badQueriesAreAnsweredWith400AndAJsonError) {
    InProcessServer s;
    ASSERT_EQ(0, s.admin({"config", "set", "--package", "a.b"}));
    ASSERT_TRUE(s.start());
    const std::string huge(5000, 'x');
    const char* cases[] = {
        "/Trelmo/processRequest.php",
        "/Trelmo/processRequest.php?cmd=",
        "/Trelmo/processRequest.php?cmd=abc&package=a.b",
        "/Trelmo/processRequest.php?cmd=7&package=a.b",
        "/Trelmo/processRequest.php?cmd=1e3&package=a.b",
        "/Trelmo/processRequest.php?cmd=99999999999999999999999&package=a.b",
        "/Trelmo/processRequest.php?cmd=0",
        "/Trelmo/processRequest.php?cmd=0&package=",
        "/Trelmo/processRequest.php?cmd=0&package=a.b&typeos=one",
        "/Trelmo/processRequest.php?cmd=0&package=a.b&version=three",
        "/Trelmo/processRequest.php?cmd=1&local=x",
        "/Trelmo/processRequest.php?cmd=0&package=a%00b",
        "/Trelmo/getEvent.php",
        "/Trelmo/getEvent.php?idEvent=abc",
        "/Trelmo/getEvent.php?idEvent=-3",
        "/Trelmo/getEvent.php?idEvent=0",
        "/Trelmo/getEvent.php?idEvent=123456789012345678901234567890",
        "/Trelmo/getEvent.php?idEvent=9999999999999999999",  // 19 digits, past the 64-bit range
        "/Trelmo/processRequest.php?cmd=-9223372036854775809&package=a.b",
        "/Trelmo/GiftCode/getGift.php?typeOS=1&package=a.b",
        "/Trelmo/GiftCode/getGift.php?typeOS=x&giftcode=A",
        "/Trelmo/playersupport/addPlayer.php?name=a",
        "/Trelmo/playersupport/addPlayer.php?name=a&gmail=",
        "/numbra/updateIdOneSignal.php?name=a",
        "/numbra/updateIdOneSignal.php?name=a&idOnesignal=",
    };
    for (const char* path : cases) {
        std::string body;
        EXPECT_EQ(400, s.get(path, &body)) << path;
        rapidjson::Document doc = parseJson(body);
        EXPECT_TRUE(doc.IsObject() && doc.HasMember("error") && doc["error"].IsString()) << path << " " << body;
    }
    // Values longer than any real one, on every key that is stored or looked up.
    for (const std::string& path :
         {"/Trelmo/processRequest.php?cmd=0&package=" + huge, "/Trelmo/processRequest.php?cmd=1&idapp=" + huge,
          "/Trelmo/GiftCode/getGift.php?giftcode=" + huge, "/Trelmo/playersupport/addPlayer.php?gmail=" + huge,
          "/numbra/updateIdOneSignal.php?idOnesignal=" + huge, "/Trelmo/getEvent.php?idEvent=1&orientation=" + huge})
        EXPECT_EQ(400, s.get(path)) << path.substr(0, 40);
    // A request line longer than the server reads is refused before any handler runs.
    int status = s.get("/Trelmo/GiftCode/getGift.php?giftcode=" + std::string(20000, 'A'));
    EXPECT_TRUE(status == 414 || status == 400) << status;
    // Nothing of it reached the store, and the server still answers.
    std::string players;
    ASSERT_EQ(0, s.admin({"players", "list"}, &players));
    EXPECT_EQ(1, std::count(players.begin(), players.end(), '\n'));
    EXPECT_EQ(200, s.get("/health"));
}

TEST(BadInput, mediaRequestsCannotLeaveTheMediaFolder) {
    InProcessServer s;
    ASSERT_TRUE(s.start());
    std::ofstream(s.media + "/ok.txt") << "inside";
    std::ofstream(s.media + "/.hidden") << "hidden";
    std::ofstream(s.dir + "/secret.txt") << "SECRET-OUTSIDE";
    std::error_code ec;
    std::filesystem::create_symlink(s.dir + "/secret.txt", s.media + "/link.txt", ec);
    std::string answer;
    ASSERT_EQ(200, rawGet(s.port, "/media/ok.txt", &answer));
    const char* targets[] = {
        "/media/../secret.txt",        "/media/..%2fsecret.txt",   "/media/%2e%2e/secret.txt",
        "/media/ok.txt/../../secret.txt", "/media//etc/passwd",    "/media/.hidden",
        "/media/link.txt",             "/media/",                  "/media/%2e%2e%2f%2e%2e%2fetc%2fpasswd",
        "/media/..\\secret.txt",       "/media/sub/../../secret.txt",
    };
    for (const char* target : targets) {
        int status = rawGet(s.port, target, &answer);
        EXPECT_TRUE(status == 404 || status == 400) << target << " gave " << status;
        EXPECT_EQ(std::string::npos, answer.find("SECRET-OUTSIDE")) << target;
        EXPECT_EQ(std::string::npos, answer.find("hidden")) << target;
    }
}

class Brake : public ::testing::TestWithParam<Backend> {};

TEST_P(Brake, repeatedWrongGiftCodesFromOneAddressAreRefusedWith429) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    glimzo::server::RuleSettings rules;
    rules.giftFailureLimit = 3;
    InProcessServer s(rules, db);
    ASSERT_EQ(0, s.admin({"giftcode", "add", "REAL", "--coins", "5", "--kind", "0", "--uses", "100"}));
    ASSERT_EQ(0, s.admin({"giftcode", "add", "ONCE", "--coins", "5", "--kind", "1", "--uses", "1"}));
    ASSERT_TRUE(s.start());
    const std::string gift = "/Trelmo/GiftCode/getGift.php?typeOS=1&package=a.b&giftcode=";
    // Codes that ran out are real codes, not guesses: they do not count.
    EXPECT_EQ(200, s.get(gift + "ONCE"));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(200, s.get(gift + "ONCE"));
    for (int i = 0; i < 3; ++i) {
        std::string body;
        EXPECT_EQ(200, s.get(gift + "GUESS" + std::to_string(i), &body));
        EXPECT_EQ("[0,0]", body);
    }
    // The limit is reached: every code from this address is refused for the rest of the window,
    // a real one too, and the refusal pays nothing.
    std::string body;
    EXPECT_EQ(429, s.get(gift + "GUESS9", &body));
    EXPECT_TRUE(parseJson(body).HasMember("error"));
    EXPECT_EQ(429, s.get(gift + "REAL"));
    std::string shown;
    ASSERT_EQ(0, s.admin({"giftcode", "show", "REAL"}, &shown));
    EXPECT_NE(std::string::npos, shown.find("used: 0\n"));
}

INSTANTIATE_TEST_SUITE_P(Backends, Brake, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);
