// The answers of every endpoint as the game reads them: members, JSON types and effects.
#include <map>
#include <set>

#include "server/server_fixture.h"
#include "support/ServerProcess.h"

using namespace servertest;

namespace {

const char* kGame = "morvane.studio.glimzo";

// A server with the game configured (event of the day live), two other apps' house ads, an ad
// for the game itself entered before the game was configured, and a few codes.
class Seeded : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
        s = std::make_unique<InProcessServer>(glimzo::server::RuleSettings{}, db);
        std::string png = writePng(s->dir, "pic.png");
        ASSERT_EQ(0, s->admin({"event", "add", "--name", "Pebble Stack", "--package", "morvane.studio.pebblestack",
                              "--link", "market://details?id=morvane.studio.pebblestack", "--banner", png,
                              "--media", s->media, "--reward", "150"}, &eventId));
        eventId.pop_back();
        ASSERT_EQ(0, s->admin({"ad", "add", "--package", kGame, "--link", std::string("market://details?id=") + kGame,
                              "--image", png, "--media", s->media}));
        ASSERT_EQ(0, s->admin({"config", "set", "--package", kGame, "--id-app", "glimzo", "--showad", "7", "--event",
                              eventId, "--link", "https://example.invalid/glimzo"}));
        for (const char* pkg : {"morvane.studio.pebblestack", "morvane.studio.lanternmaze"})
            ASSERT_EQ(0, s->admin({"ad", "add", "--package", pkg, "--link", std::string("market://details?id=") + pkg,
                                  "--image", png, "--media", s->media}));
        ASSERT_EQ(0, s->admin({"giftcode", "add", "HELLO50", "--coins", "50", "--kind", "1", "--uses", "2"}));
        ASSERT_EQ(0, s->admin({"giftcode", "add", "Free10", "--coins", "10", "--kind", "0", "--uses", "100"}));
        ASSERT_EQ(0, s->admin({"giftcode", "add", "OLD", "--coins", "99", "--kind", "1", "--uses", "5", "--expires",
                              "2020-01-31"}));
        ASSERT_TRUE(s->start());
    }

    std::unique_ptr<InProcessServer> s;
    std::string eventId;
};

enum class J { Str, Bool, Int };

// IsInt holds only for numbers that fit a 32-bit int, so a fraction or a number sent as text fails
// the check. The last return is reached only for a value outside the enum.
bool hasType(const rapidjson::Value& v, J type) {
    switch (type) {
        case J::Str: return v.IsString();
        case J::Bool: return v.IsBool();
        case J::Int: return v.IsInt();
    }
    return false;
}

}  // namespace

TEST_P(Seeded, everyEndpointAnswersWithTheMembersAndTypesTheGameReads) {
    struct Case {
        std::string path;
        std::map<std::string, J> members;
    };
    // The table is built at run time because one path contains the event id made in SetUp.
    const std::vector<Case> cases = {
        {"/Trelmo/processRequest.php?cmd=0&typeos=1&version=3.3&package=morvane.studio.glimzo&typeadmob=1&user=&country=",
         {{"isBan", J::Bool}, {"isUpdate", J::Bool}, {"idApp", J::Str}, {"linkApk", J::Str}, {"config", J::Str}}},
        {"/Trelmo/processRequest.php?cmd=1&typeos=1&local=0&idapp=glimzo&country=&orientation=ver",
         {{"id", J::Str}, {"unique_id", J::Str}, {"linkImage", J::Str}, {"linkApk", J::Str}}},
        {"/Trelmo/getEvent.php?idEvent=" + eventId + "&orientation=ver",
         {{"id", J::Str}, {"banner", J::Str}, {"linkEvent", J::Str}, {"name", J::Str}, {"typeEvent", J::Str},
          {"reward", J::Str}, {"package", J::Str}}},
        {"/Trelmo/playersupport/addPlayer.php?name=Ann%20Lee&gmail=ann%40example.org&country=&male=",
         {{"result", J::Str}}},
        {"/numbra/updateIdOneSignal.php?name=ann%40example.org&idOnesignal=abc-123", {{"result", J::Str}}},
        {"/health", {{"status", J::Str}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string body;
        ASSERT_EQ(200, s->get(c.path, &body));
        rapidjson::Document doc = parseJson(body);
        ASSERT_TRUE(doc.IsObject());
        for (const auto& [name, type] : c.members) {
            // The presence check has to stop the test, because indexing a RapidJSON object by a
            // missing name is itself an assertion failure.
            ASSERT_TRUE(doc.HasMember(name.c_str())) << name;
            EXPECT_TRUE(hasType(doc[name.c_str()], type)) << name;
        }
    }

    // "config" is itself JSON text with integer "event" and "showad" and boolean "isReview".
    std::string body;
    ASSERT_EQ(200, s->get("/Trelmo/processRequest.php?cmd=0&package=morvane.studio.glimzo", &body));
    rapidjson::Document info = parseJson(body);
    rapidjson::Document cfg = parseJson(info["config"].GetString());
    EXPECT_EQ(std::stoi(eventId), cfg["event"].GetInt());
    EXPECT_EQ(7, cfg["showad"].GetInt());
    EXPECT_FALSE(cfg["isReview"].GetBool());
    EXPECT_STREQ("glimzo", info["idApp"].GetString());

    // The event answer carries its numbers as decimal text and a banner address that is served.
    ASSERT_EQ(200, s->get("/Trelmo/getEvent.php?idEvent=" + eventId, &body));
    rapidjson::Document event = parseJson(body);
    EXPECT_STREQ("150", event["reward"].GetString());
    EXPECT_STREQ("0", event["typeEvent"].GetString());
    EXPECT_STREQ(eventId.c_str(), event["id"].GetString());
    std::string banner = event["banner"].GetString();
    std::string prefix = "http://127.0.0.1:" + std::to_string(s->port);
    // The banner must be an absolute address on this very server. Cutting the same prefix off
    // below leaves the path that get expects.
    ASSERT_EQ(0u, banner.rfind(prefix + "/media/events/", 0)) << banner;
    std::string picture;
    EXPECT_EQ(200, s->get(banner.substr(prefix.size()), &picture));
    // Comparing the first four bytes of the PNG signature shows that a picture came back and not
    // an error page.
    EXPECT_EQ(0u, picture.rfind("\x89PNG", 0));

    // The gift answer is an array of two integers.
    ASSERT_EQ(200, s->get("/Trelmo/GiftCode/getGift.php?typeOS=1&package=morvane.studio.glimzo&giftcode=HELLO50", &body));
    rapidjson::Document gift = parseJson(body);
    // Type and size are checked before the elements are indexed.
    ASSERT_TRUE(gift.IsArray());
    ASSERT_EQ(2u, gift.Size());
    EXPECT_TRUE(gift[0].IsInt() && gift[1].IsInt());
    EXPECT_EQ(50, gift[0].GetInt());
    EXPECT_EQ(1, gift[1].GetInt());
}

TEST_P(Seeded, giftCodeOutcomesPayOnlyLiveCodesExactlyAsTyped) {
    struct Case {
        const char* code;
        const char* answer;
    };
    // The cases share one server and run in order, so a row depends on those before it: the first
    // two take both uses of HELLO50 and the third gets nothing. A known code that no longer pays
    // keeps its kind, as in [0,1] for OLD, while an unknown or empty code gives [0,0].
    const Case cases[] = {
        {"HELLO50", "[50,1]"}, {"HELLO50", "[50,1]"}, {"HELLO50", "[0,1]"},  // two uses, then used up
        {"hello50", "[0,0]"},                                                 // case counts: unknown
        {"Free10", "[10,0]"},  {"Free10", "[10,0]"},                          // kind 0 pays each time
        {"FREE10", "[0,0]"},   {"OLD", "[0,1]"},                              // expired
        {"NOPE", "[0,0]"},     {"", "[0,0]"},
    };
    for (const Case& c : cases) {
        std::string body;
        // A code that pays nothing is still answered with status 200, so the game must read the
        // numbers to learn the outcome.
        EXPECT_EQ(200, s->get(std::string("/Trelmo/GiftCode/getGift.php?typeOS=1&package=p&giftcode=") + c.code, &body))
            << c.code;
        EXPECT_EQ(c.answer, body) << c.code;
    }
    std::string shown;
    ASSERT_EQ(0, s->admin({"giftcode", "show", "HELLO50"}, &shown));
    // Three requests were made for this code but only two are counted, so the refused one must not
    // change the totals.
    EXPECT_NE(std::string::npos, shown.find("used: 2\n")) << shown;
    EXPECT_NE(std::string::npos, shown.find("left: 0\n")) << shown;
}

TEST_P(Seeded, houseAdRotationNeverOffersAnAppConfiguredHereAndReachesTheOthers) {
    // The game asks with its backend id ("glimzo"), unconfigured with its package id, or, before
    // its app info came, with none: its own ad (entered before it was configured) never comes.
    for (const std::string& idApp : std::vector<std::string>{"glimzo", kGame, ""}) {
        std::set<std::string> seen;
        for (int i = 0; i < 60; ++i) {
            std::string body;
            ASSERT_EQ(200, s->get("/Trelmo/processRequest.php?cmd=1&typeos=1&local=0&idapp=" + idApp, &body));
            rapidjson::Document ad = parseJson(body);
            seen.insert(ad["unique_id"].GetString());
        }
        EXPECT_EQ((std::set<std::string>{"morvane.studio.lanternmaze", "morvane.studio.pebblestack"}), seen) << idApp;
    }
    // Such an ad is refused now, by package or by backend id.
    std::string png = writePng(s->dir, "again.png"), out, err;
    for (const char* pkg : {kGame, "glimzo"}) {
        EXPECT_EQ(2, s->admin({"ad", "add", "--package", pkg, "--link", "market://details?id=x.y", "--image", png,
                               "--media", s->media},
                              &out, &err));
        EXPECT_NE(std::string::npos, err.find("has a configuration of its own")) << err;
    }
    // Configuring an app that has ads says they are no longer offered.
    EXPECT_EQ(0, s->admin({"config", "set", "--package", "morvane.studio.lanternmaze"}, &out, &err));
    EXPECT_NE(std::string::npos, err.find("warning: 1 live house ads promote morvane.studio.lanternmaze")) << err;
    for (int i = 0; i < 20; ++i) {
        std::string body;
        ASSERT_EQ(200, s->get("/Trelmo/processRequest.php?cmd=1&idapp=", &body));
        EXPECT_EQ("morvane.studio.pebblestack", std::string(parseJson(body)["unique_id"].GetString()));
    }
    // A retired ad is never offered; with every other ad retired there is nothing to offer.
    ASSERT_EQ(0, s->admin({"ad", "retire", "2"}));
    EXPECT_EQ(404, s->get("/Trelmo/processRequest.php?cmd=1&idapp=glimzo"));
}

TEST_P(Seeded, bansNameVersionsAndBanTrueStillBansEveryOne) {
    struct Case {
        std::vector<std::string> set;
        std::map<std::string, bool> banned;  // version asked -> isBan
    };
    const std::vector<Case> cases = {
        {{}, {{"3.3", false}, {"3.1", false}, {"", false}}},
        {{"--ban-versions", "3.1,3.2"}, {{"3.1", true}, {"3.2", true}, {"3.3", false}, {"3.10", false}, {"", false}}},
        {{"--ban-versions", "", "--ban-below", "3.3"},
         {{"2.9", true}, {"3.2", true}, {"3.3", false}, {"3.30", false}, {"3.10", false}, {"4.0", false}}},
        {{"--ban-versions", "3.4 , 3.3"}, {{"3.2", true}, {"3.3", true}, {"3.4", true}, {"3.5", false}}},
        {{"--ban", "true"}, {{"3.3", true}, {"9.9", true}, {"", true}}},
        {{"--ban", "false", "--ban-versions", "", "--ban-below", ""}, {{"3.3", false}, {"1.0", false}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"config", "set", "--package", kGame};
        args.insert(args.end(), c.set.begin(), c.set.end());
        ASSERT_EQ(0, s->admin(args));
        for (const auto& [version, banned] : c.banned) {
            std::string body;
            ASSERT_EQ(200, s->get(std::string("/Trelmo/processRequest.php?cmd=0&typeos=1&package=") + kGame +
                                      (version.empty() ? "" : "&version=" + version),
                                  &body));
            EXPECT_EQ(banned, parseJson(body)["isBan"].GetBool()) << "version " << version << " after "
                                                                    << ::testing::PrintToString(c.set);
        }
    }
    std::string shown, err;
    ASSERT_EQ(0, s->admin({"config", "set", "--package", kGame, "--ban-versions", "3.1,03.2", "--ban-below", "3.0"}));
    ASSERT_EQ(0, s->admin({"config", "show", "--package", kGame}, &shown));
    EXPECT_NE(std::string::npos, shown.find("\tfalse\t3.1,3.2\t3\t")) << shown;
    for (const char* bad : {"3.x", "3..1", "-1", "1.2.3.4.5"}) {
        EXPECT_EQ(2, s->admin({"config", "set", "--package", kGame, "--ban-versions", bad}, &shown, &err)) << bad;
        EXPECT_EQ(2, s->admin({"config", "set", "--package", kGame, "--ban-below", bad}, &shown, &err)) << bad;
    }
}

TEST_P(Seeded, configurationSetByTheAdminToolShowsUpInAppInfo) {
    struct Case {
        std::vector<std::string> set;
        const char* member;  // in the outer answer, or "config." + member of the configuration
        std::string expected;
    };
    // The cases change the same configuration one after another, and each checks only the member
    // it names. The last one clears the ban set by the first, which shows that a flag can be
    // switched back off.
    const std::vector<Case> cases = {
        {{"--ban", "true"}, "isBan", "true"},
        {{"--update", "true", "--link", "market://details?id=x.y"}, "isUpdate", "true"},
        {{"--link", "market://details?id=x.y"}, "linkApk", "market://details?id=x.y"},
        {{"--id-app", "g-42"}, "idApp", "g-42"},
        {{"--showad", "10"}, "config.showad", "10"},
        {{"--review", "true"}, "config.isReview", "true"},
        {{"--event", "0"}, "config.event", "0"},
        {{"--ban", "false"}, "isBan", "false"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"config", "set", "--package", kGame};
        args.insert(args.end(), c.set.begin(), c.set.end());
        ASSERT_EQ(0, s->admin(args));
        std::string body;
        ASSERT_EQ(200, s->get(std::string("/Trelmo/processRequest.php?cmd=0&package=") + kGame, &body));
        rapidjson::Document doc = parseJson(body);
        std::string member = c.member;
        // The inner document is declared outside the branch because v may point into it and is
        // read after the branch ends.
        rapidjson::Document cfg;
        const rapidjson::Value* v;
        // The prefix "config." has 7 characters, so "config.showad" becomes "showad", looked up in
        // the inner document.
        if (member.rfind("config.", 0) == 0) {
            cfg = parseJson(doc["config"].GetString());
            v = &cfg[member.substr(7).c_str()];
        } else {
            v = &doc[member.c_str()];
        }
        // Text, booleans and integers are all turned into text so that one expected string can
        // serve every case, for example 10 for showad and "true" for isBan.
        std::string got = v->IsString() ? v->GetString() : v->IsBool() ? (v->GetBool() ? "true" : "false")
                                                                        : std::to_string(v->GetInt());
        EXPECT_EQ(c.expected, got) << c.member;
    }
    // An app that was never configured is unknown.
    EXPECT_EQ(404, s->get("/Trelmo/processRequest.php?cmd=0&package=not.configured"));
}

TEST_P(Seeded, aRetiredEventIsNeitherAnnouncedNorServed) {
    ASSERT_EQ(0, s->admin({"event", "retire", eventId}));
    std::string body;
    ASSERT_EQ(200, s->get(std::string("/Trelmo/processRequest.php?cmd=0&package=") + kGame, &body));
    rapidjson::Document info = parseJson(body);
    // The game's configuration still named this event when it was retired, yet the answer must
    // give 0, so the game is not sent to an event that would answer 404.
    EXPECT_EQ(0, parseJson(info["config"].GetString())["event"].GetInt());
    EXPECT_EQ(404, s->get("/Trelmo/getEvent.php?idEvent=" + eventId, &body));
    EXPECT_TRUE(parseJson(body).HasMember("error"));
    EXPECT_EQ(404, s->get("/Trelmo/getEvent.php?idEvent=4242"));
}

TEST_P(Seeded, playersAndPushIdsAreStoredByEmailAndDevice) {
    ASSERT_EQ(200, s->get("/Trelmo/playersupport/addPlayer.php?name=Ann&gmail=ann%40example.org&country=FR&male="));
    ASSERT_EQ(200, s->get("/Trelmo/playersupport/addPlayer.php?name=Ann%20L&gmail=ann%40example.org&country=FR&male="));
    // A push id often arrives before any login, with an empty e-mail; a later report links it.
    ASSERT_EQ(200, s->get("/numbra/updateIdOneSignal.php?name=&idOnesignal=dev-1"));
    ASSERT_EQ(200, s->get("/numbra/updateIdOneSignal.php?name=ann%40example.org&idOnesignal=dev-1"));
    std::string players, pushes;
    ASSERT_EQ(0, s->admin({"players", "list"}, &players));
    ASSERT_EQ(0, s->admin({"device", "list"}, &pushes));
    EXPECT_NE(std::string::npos, players.find("ann@example.org\tAnn L\tFR")) << players;
    EXPECT_EQ(2, std::count(players.begin(), players.end(), '\n')) << players;
    EXPECT_NE(std::string::npos, pushes.find("dev-1\tann@example.org")) << pushes;
}

TEST_P(Seeded, mediaIsServedWithItsContentType) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is requested.
    std::ofstream(s->media + "/packs.json") << "{\"arr\":[]}";
    {
        // The inner block closes the stream before the request, and binary mode keeps the bytes as
        // written.
        std::ofstream jpg(s->media + "/photo.jpg", std::ios::binary);
        // The escape \xE0 ends at the letter r because r is no hexadecimal digit; a following
        // letter from a to f would be read as part of it.
        jpg << "\xFF\xD8\xFF\xE0rest";
    }
    httplib::Client c = s->client();
    struct Case {
        const char* path;
        const char* type;
    };
    for (const Case& k : {Case{"/media/packs.json", "application/json"}, Case{"/media/photo.jpg", "image/jpeg"}}) {
        auto res = c.Get(k.path);
        // The result is empty when no answer arrived, so it is tested before its status and
        // headers are read.
        ASSERT_TRUE(res) << k.path;
        EXPECT_EQ(200, res->status) << k.path;
        // The header is compared as a whole, so even an added charset would fail here.
        EXPECT_EQ(k.type, res->get_header_value("Content-Type")) << k.path;
    }
    std::string list;
    ASSERT_EQ(0, s->admin({"ad", "list"}, &list));
    size_t at = list.find("ads/");
    ASSERT_NE(std::string::npos, at);
    // The fields of the list are separated by tabs, so the image path runs from "ads/" to the next
    // tab. The media folder is served under /media/, which is put in front of it.
    std::string image = list.substr(at, list.find('\t', at) - at);
    auto res = c.Get(("/media/" + image).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ("image/png", res->get_header_value("Content-Type"));
}

// Each test above runs once per database, so both must give the same answers.
INSTANTIATE_TEST_SUITE_P(Backends, Seeded, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

// App info and house ads found fresh in the cache are answered from memory on the I/O thread:
// byte for byte what the pool gave, and an admin edit shows up once the cache's lifetime ends.
TEST(CachedAnswers, fromMemoryMatchThePoolByteForByteAndAdminEditsShowAfterTheLifetime) {
    glimzo::server::RuleSettings rules;
    rules.cacheMillis = 3000;  // long enough for two requests on a loaded machine
    InProcessServer s(rules);
    std::string png = writePng(s.dir, "pic.png"), adId;
    ASSERT_EQ(0, s.admin({"config", "set", "--package", kGame, "--id-app", "glimzo", "--showad", "7"}));
    ASSERT_EQ(0, s.admin({"ad", "add", "--package", "morvane.studio.pebblestack", "--link",
                          "market://details?id=morvane.studio.pebblestack", "--image", png, "--media", s.media},
                         &adId));
    adId.pop_back();
    ASSERT_TRUE(s.start());
    const std::string info = std::string("/Trelmo/processRequest.php?cmd=0&version=3.3&package=") + kGame;
    const std::string ad = std::string("/Trelmo/processRequest.php?cmd=1&idapp=") + kGame;
    auto body = [](const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); };
    auto showad = [&](const std::string& answer) {
        rapidjson::Document outer = parseJson(body(answer));
        return parseJson(outer["config"].GetString())["showad"].GetInt();
    };

    for (const std::string& target : {info, ad}) {
        std::string fromPool, fromMemory;
        uint64_t before = s.server->answeredFromMemory();
        ASSERT_EQ(200, rawGet(s.port, target, &fromPool)) << target;
        EXPECT_EQ(before, s.server->answeredFromMemory()) << target;
        ASSERT_EQ(200, rawGet(s.port, target, &fromMemory)) << target;
        EXPECT_EQ(before + 1, s.server->answeredFromMemory()) << target;
        EXPECT_EQ(fromPool, fromMemory) << target;
    }
    // A version written another way is the same cache entry; a bad query is never answered here.
    std::string answer;
    uint64_t before = s.server->answeredFromMemory();
    ASSERT_EQ(200, rawGet(s.port, std::string("/Trelmo/processRequest.php?cmd=0&version=03.3&package=") + kGame,
                          &answer));
    EXPECT_EQ(7, showad(answer));
    EXPECT_EQ(before + 1, s.server->answeredFromMemory());
    EXPECT_EQ(400, rawGet(s.port, std::string("/Trelmo/processRequest.php?cmd=0&version=x&package=") + kGame));
    EXPECT_EQ(before + 1, s.server->answeredFromMemory());

    ASSERT_EQ(0, s.admin({"config", "set", "--package", kGame, "--showad", "9"}));
    ASSERT_EQ(0, s.admin({"ad", "retire", adId}));
    std::this_thread::sleep_for(std::chrono::milliseconds(3300));
    ASSERT_EQ(200, rawGet(s.port, info, &answer));
    EXPECT_EQ(9, showad(answer));
    ASSERT_EQ(200, rawGet(s.port, info, &answer));
    EXPECT_EQ(9, showad(answer));
    EXPECT_EQ(404, rawGet(s.port, ad, &answer));
    EXPECT_EQ(404, rawGet(s.port, ad, &answer));
}

// The cached house ads are shared by every request: a pick from them is one of the store's
// answers, follows the weights, never offers the asking app, and writes the media address of
// the base it is asked with even when the set was made for another.
TEST(CachedAnswers, houseAdsPickedFromTheCacheFollowWeightsAndTheAskingMediaBase) {
    using glimzo::server::Answer;
    using glimzo::server::Rules;
    InProcessServer s;
    std::string png = writePng(s.dir, "pic.png");
    const char* heavy = "morvane.studio.lanternmaze";
    const char* light = "morvane.studio.pebblestack";
    for (const auto& [pkg, weight] : std::vector<std::pair<const char*, const char*>>{{light, "1"}, {heavy, "3"}})
        ASSERT_EQ(0, s.admin({"ad", "add", "--package", pkg, "--link", std::string("market://details?id=") + pkg,
                              "--image", png, "--media", s.media, "--weight", weight}));
    ASSERT_TRUE(s.start());
    glimzo::server::RuleSettings cached;
    cached.cacheMillis = 600000;
    Rules fromCache(s.server->store(), cached), fromStore(s.server->store(), glimzo::server::RuleSettings{});
    const std::string a = "http://a.example:8080", b = "https://b.example";

    // What the store gives, by package, for each base.
    auto answers = [&](const std::string& idApp, const std::string& base) {
        std::map<std::string, std::string> byPackage;
        for (int i = 0; i < 200; ++i) {
            Answer ad = fromStore.houseAd(idApp, base);
            EXPECT_EQ(200, ad.status);
            byPackage[parseJson(ad.body)["unique_id"].GetString()] = ad.body;
        }
        return byPackage;
    };
    const auto storeA = answers(kGame, a), storeB = answers(kGame, b);
    ASSERT_EQ(2u, storeA.size());
    ASSERT_NE(std::string::npos, storeB.at(heavy).find("\"linkImage\":\"https://b.example/media/"));

    EXPECT_FALSE(fromCache.cachedHouseAd(kGame, a));
    ASSERT_EQ(200, fromCache.houseAd(kGame, a).status);
    std::map<std::string, int> picked;
    for (const auto& [base, expected] : {std::make_pair(a, storeA), std::make_pair(b, storeB)})
        for (int i = 0; i < 400; ++i) {
            std::optional<Answer> ad = fromCache.cachedHouseAd(kGame, base);
            ASSERT_TRUE(ad);
            ASSERT_EQ(200, ad->status);
            std::string pkg = parseJson(ad->body)["unique_id"].GetString();
            ASSERT_EQ(expected.at(pkg), ad->body) << base;
            ++picked[pkg];
        }
    // About 600 against 200; even 400 against 400 is far beyond chance.
    EXPECT_GT(picked[heavy], picked[light] + 200);

    // Each asking app has its own set, without its own ad.
    ASSERT_EQ(200, fromCache.houseAd(heavy, a).status);
    for (int i = 0; i < 50; ++i) {
        std::optional<Answer> ad = fromCache.cachedHouseAd(heavy, a);
        ASSERT_TRUE(ad);
        EXPECT_EQ(storeA.at(light), ad->body);
    }
}

// The media address in a house ad starts with --public-url when one is set, else with the
// listen address; the same from the store as from the cache.
TEST(CachedAnswers, houseAdImagesStartWithThePublicUrlOrTheListenAddress) {
    for (bool publicUrl : {true, false}) {
        ServerProcess server;
        ASSERT_TRUE(server.seedDemo());
        std::vector<std::string> extra = {"--cache-ms", "600000"};
        if (publicUrl) extra.insert(extra.end(), {"--public-url", "https://media.example.org"});
        ASSERT_TRUE(server.start(extra));
        const std::string base = publicUrl ? "https://media.example.org" : server.url();
        httplib::Client c("127.0.0.1", server.port());
        for (int i = 0; i < 3; ++i) {
            auto res = c.Get(std::string("/Trelmo/processRequest.php?cmd=1&local=0&idapp=") + kGame);
            ASSERT_TRUE(res);
            ASSERT_EQ(200, res->status) << res->body;
            std::string image = parseJson(res->body)["linkImage"].GetString();
            EXPECT_EQ(base + "/media/", image.substr(0, base.size() + 7)) << image;
        }
    }
}
