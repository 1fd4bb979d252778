// The admin tool's commands and exit codes, and the demo content that ./play.sh serves.
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "server/Admin.h"
#include "server/Packs.h"
#include "server/server_fixture.h"

using namespace servertest;

namespace {

// Reads in binary mode so that the bytes come back unchanged. A file that cannot be opened gives
// an empty string and no error, so callers have to notice the missing content themselves.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The rows of the README's demo gift-code table: code and the answer its first redemption gets.
std::vector<std::pair<std::string, std::string>> readmeDemoCodes() {
    std::string readme = readFile(sourceDir() + "/README.md");
    std::vector<std::pair<std::string, std::string>> rows;
    size_t start = readme.find("### Demo gift codes");
    if (start == std::string::npos) return rows;
    // The section ends at the next line that starts with a hash, whatever the heading level. The
    // search starts past the heading's own hashes, and with no later heading the section runs to
    // the end of the file.
    size_t end = readme.find("\n#", start + 5);
    std::istringstream lines(readme.substr(start, end == std::string::npos ? std::string::npos : end - start));
    // The code must be the first cell and the answer a later one, with at least one column between
    // them. A line such as "| `ABC` | five coins | `[5, 1]` |" yields ABC and "[5, 1]"; header and
    // separator lines have no such cells and are passed over.
    std::regex row(R"(^\| `([^`]+)` \|.*\| `(\[\d+, ?\d+\])` \|)");
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_search(line, m, row)) {
            std::string answer = m[2];
            // The README may put a space after the comma, but the answer is compared as exact
            // text, so "[5, 1]" becomes "[5,1]".
            answer.erase(std::remove(answer.begin(), answer.end(), ' '), answer.end());
            rows.emplace_back(m[1], answer);
        }
    }
    return rows;
}

}  // namespace

// Adds nothing to the base class but a suite name of its own, which the instantiation at the end
// needs to hand each test its backend.
class Demo : public ::testing::TestWithParam<Backend> {};

TEST_P(Demo, theReadmesDemoCodesWorkAndSeedingTwiceChangesNothing) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    InProcessServer s({}, db);
    std::string first, second, out;
    ASSERT_EQ(0, s.admin({"demo", "--media", s.media}, &out)) << out;
    auto snapshot = [&] {
        std::string all, part;
        for (std::vector<std::string> cmd : {std::vector<std::string>{"ad", "list", "--all"},
                                             {"event", "list", "--all"}, {"config", "show"}, {"giftcode", "list"},
                                             {"push", "list", "--all"}, {"pack", "list"}}) {
            EXPECT_EQ(0, s.admin(cmd, &part));
            all += part;
        }
        return all;
    };
    first = snapshot();
    ASSERT_EQ(0, s.admin({"demo", "--media", s.media}, &out));
    EXPECT_EQ("demo: 0 items added; quiz pack 1\n", out);
    second = snapshot();
    EXPECT_EQ(first, second);

    ASSERT_TRUE(s.start());
    auto codes = readmeDemoCodes();
    ASSERT_GE(codes.size(), 3u) << "README.md has no demo gift-code table";
    for (const auto& [code, answer] : codes) {
        std::string body;
        EXPECT_EQ(200, s.get("/Trelmo/GiftCode/getGift.php?typeOS=1&package=morvane.studio.glimzo&giftcode=" + code,
                             &body));
        EXPECT_EQ(answer, body) << code;
    }

    // The game's configuration names the demo event, whose banner and the three ads' pictures
    // are served from the media folder.
    std::string body;
    ASSERT_EQ(200, s.get("/Trelmo/processRequest.php?cmd=0&package=morvane.studio.glimzo", &body));
    rapidjson::Document info = parseJson(body);
    rapidjson::Document cfg = parseJson(info["config"].GetString());
    int event = cfg["event"].GetInt();
    EXPECT_GT(event, 0);
    EXPECT_GT(cfg["showad"].GetInt(), 0);
    ASSERT_EQ(200, s.get("/Trelmo/getEvent.php?idEvent=" + std::to_string(event), &body));
    std::set<std::string> pictures = {parseJson(body)["banner"].GetString()};
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(200, s.get("/Trelmo/processRequest.php?cmd=1&idapp=" + std::string(info["idApp"].GetString()), &body));
        pictures.insert(parseJson(body)["linkImage"].GetString());
    }
    EXPECT_EQ(4u, pictures.size());  // the banner and three ads
    std::string prefix = "http://127.0.0.1:" + std::to_string(s.port);
    // The sample pack is built, not queued; its document and pictures are served, and every
    // question fits the game's twelve letter buttons.
    std::string error;
    auto store = glimzo::server::Store::open(s.db, &error);
    ASSERT_TRUE(store) << error;
    EXPECT_TRUE(store->pendingPushes("any-device").empty());
    auto packs = store->packs();
    ASSERT_EQ(1u, packs.size());
    EXPECT_EQ("Sample quiz pack", packs[0].title);
    std::string document;
    ASSERT_EQ(200, s.get("/media/" + packs[0].document, &document));
    rapidjson::Document pack = parseJson(document);
    ASSERT_EQ(3u, pack["arr"].Size());
    for (const auto& q : pack["arr"].GetArray()) {
        EXPECT_EQ(12u, q[3].Size()) << q[2].GetString();
        // Named relative to the document, as a game fetching it resolves them.
        const std::string folder = packs[0].document.substr(0, packs[0].document.rfind('/') + 1);
        for (int i = 0; i < 2; ++i) pictures.insert(prefix + "/media/" + folder + q[i].GetString());
    }
    EXPECT_EQ(10u, pictures.size());
    for (const std::string& url : pictures) {
        std::string png;
        ASSERT_EQ(0u, url.rfind(prefix, 0)) << url;
        EXPECT_EQ(200, s.get(url.substr(prefix.size()), &png)) << url;
        EXPECT_EQ(0u, png.rfind("\x89PNG", 0)) << url;
    }
}

TEST(Admin, commandsGiveExitCodesScriptsCanUse) {
    InProcessServer s;
    std::string png = writePng(s.dir, "p.png");
    std::ofstream(s.dir + "/not-a-picture.png") << "hello";
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const std::vector<Case> cases = {
        {{"giftcode", "add", "ABC", "--coins", "5", "--kind", "1", "--uses", "3"}, 0},
        {{"giftcode", "add", "ABC", "--coins", "5", "--kind", "1", "--uses", "3"}, 4},
        {{"giftcode", "add", "abc", "--coins", "5", "--kind", "1", "--uses", "3"}, 0},  // case is kept apart
        {{"giftcode", "add", "TOO-LONG-FOR-THE-FIELD", "--coins", "5", "--kind", "1", "--uses", "3"}, 2},
        {{"giftcode", "add", "SP ACE", "--coins", "5", "--kind", "1", "--uses", "3"}, 2},
        {{"giftcode", "add", "K2", "--coins", "5", "--kind", "2", "--uses", "3"}, 2},
        {{"giftcode", "add", "K3", "--coins", "0", "--kind", "1", "--uses", "3"}, 2},
        {{"giftcode", "add", "K4", "--coins", "5", "--kind", "1"}, 2},
        {{"giftcode", "add", "K5", "--coins", "5", "--kind", "1", "--uses", "1", "--expires", "2025-02-30"}, 2},
        {{"giftcode", "add", "K6", "--coins", "5", "--kind", "1", "--uses", "1", "--colour", "red"}, 2},
        {{"giftcode", "show", "ABC"}, 0},
        {{"giftcode", "show", "NOPE"}, 3},
        {{"config", "set", "--package", "a.b", "--showad", "11"}, 2},
        {{"config", "set", "--package", "a.b", "--review", "yes"}, 2},
        {{"config", "set", "--package", "a.b", "--event", "77"}, 3},
        {{"config", "set", "--showad", "3"}, 2},
        {{"config", "set", "--package", "a.b", "--showad", "3"}, 0},
        {{"config", "show", "--package", "c.d"}, 3},
        {{"ad", "add", "--package", "x.y", "--link", "market://details?id=x.y", "--image", png, "--media", s.media}, 0},
        {{"ad", "add", "--package", "x.y", "--link", "javascript:alert(1)", "--image", png, "--media", s.media}, 2},
        {{"ad", "add", "--package", "x.y", "--link", "https://a.b/c", "--image", s.dir + "/not-a-picture.png",
          "--media", s.media}, 2},
        {{"ad", "add", "--package", "x.y", "--link", "https://a.b/c", "--image", s.dir + "/missing.png", "--media",
          s.media}, 2},
        {{"ad", "retire", "1"}, 0},
        {{"ad", "retire", "9"}, 3},
        {{"ad", "retire", "one"}, 2},
        {{"event", "add", "--name", "E", "--link", "https://a.b/c", "--banner", png, "--media", s.media}, 2},
        {{"event", "add", "--name", "E", "--type", "1", "--link", "https://a.b/c", "--banner", png, "--media",
          s.media}, 0},
        {{"event", "retire", "5"}, 3},
        {{"players", "list"}, 0},
        {{"device", "list"}, 0},
        {{"push", "list"}, 0},
        {{"pack", "list"}, 0},
        {{"frobnicate"}, 2},
        {{}, 2},
    };
    for (const Case& c : cases) {
        std::string out, err;
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(c.code, s.admin(c.args, &out, &err)) << joined << "\n" << err;
        if (c.code != 0) {
            EXPECT_FALSE(err.empty()) << joined;
        }
    }
    // A database that cannot be opened is exit code 1, a missing --db is a usage error.
    std::ostringstream o, e;
    EXPECT_EQ(1, glimzo::server::runAdmin({"--db", "sqlite:/nonexistent-dir/x.db", "players", "list"}, o, e));
    EXPECT_EQ(2, glimzo::server::runAdmin({"players", "list"}, o, e));
}

TEST(Admin, aBatchOfCodesIsWrittenToItsFileAndEachCodeRedeems) {
    InProcessServer s;
    std::string file = s.dir + "/codes.txt";
    std::string out;
    ASSERT_EQ(0, s.admin({"giftcode", "batch", "--count", "200", "--coins", "25", "--kind", "1", "--uses", "1",
                          "--prefix", "XM", "--length", "10", "--out", file},
                         &out))
        << out;
    std::istringstream lines(readFile(file));
    // Collecting into a set drops repeats, so the count of 200 below proves that the codes are
    // distinct as well as complete.
    std::set<std::string> codes;
    for (std::string line; std::getline(lines, line);) {
        // The length includes the prefix: 10 characters are XM plus 8 generated ones.
        EXPECT_EQ(10u, line.size());
        EXPECT_EQ(0u, line.rfind("XM", 0));
        codes.insert(line);
    }
    EXPECT_EQ(200u, codes.size());
    // A batch never overwrites a file of codes already handed out.
    EXPECT_EQ(2, s.admin({"giftcode", "batch", "--count", "1", "--coins", "1", "--kind", "1", "--uses", "1", "--out",
                          file}));
    ASSERT_TRUE(s.start());
    int n = 0;
    for (const std::string& code : codes) {
        // Five redemptions, in the set's sorted order, stand for the whole batch and keep the test
        // short.
        if (++n > 5) break;
        std::string body;
        EXPECT_EQ(200, s.get("/Trelmo/GiftCode/getGift.php?giftcode=" + code, &body));
        // The answer is the coins and the kind given to the batch command, 25 and 1.
        EXPECT_EQ("[25,1]", body);
    }
}

TEST(Admin, expiryDatesAreReadAsUtc) {
    struct Case {
        const char* text;
        bool ok;
        int64_t epoch;
    };
    // A bare date yields the midnight that ends the day: 1893456000 is the start of 2030-01-01,
    // and adding 86400 gives 1893542400. A full timestamp is taken as it stands. The refused forms
    // include a leap day in a common year, month 13, single digits and a time without its Z.
    const Case cases[] = {
        {"2030-01-01", true, 1893542400},  // good through that day: refused from the next midnight
        {"2030-01-01T00:00:00Z", true, 1893456000},
        {"2024-02-29", true, 1709251200},
        {"2023-02-29", false, 0},
        {"2030-13-01", false, 0},
        {"2030-1-1", false, 0},
        {"2030-01-01T00:00:00", false, 0},
        {"tomorrow", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        int64_t epoch = 0;
        EXPECT_EQ(c.ok, glimzo::server::parseExpiry(c.text, &epoch)) << c.text;
        // The result is compared only after a successful parse; what a failed one leaves in epoch
        // is not part of the contract tested here.
        if (c.ok) {
            EXPECT_EQ(c.epoch, epoch) << c.text;
        }
    }
}

TEST(Admin, packsAreCheckedAndQueuedAsNotifications) {
    InProcessServer s;
    std::string good = s.dir + "/good.json";
    std::ofstream(good) << R"({"arr":[["a.png","https://cdn.example.org/b.png","SUNFLOWER",["S","U","N"],"SUN","FLOWER","hint"],
                                      ["c.png","d.png","AB",["A","B"]]]})";
    std::string out, err;
    ASSERT_EQ(0, s.admin({"push", "queue", "--pack", good, "--title", "Flowers", "--to", "dev-1"}, &out, &err))
        << err;
    const std::string deep = R"({"arr":[["a","b","C",["C"],"x","y","z",)" + std::string(5000, '[');
    for (const std::string& text : std::vector<std::string>{"not json", "{}", R"({"arr":[]})", R"({"arr":[["a","b","C"]]})",
                             R"({"arr":[["a","b","C","D"]]})", R"({"arr":[["a","b","C",[1]]]})",
                             R"({"arr":[[1,"b","C",["C"]]]})",
                             deep}) {
        std::ofstream(s.dir + "/bad.json") << text;
        EXPECT_EQ(2, s.admin({"push", "queue", "--pack", s.dir + "/bad.json", "--to", "all"}, &out, &err))
            << text.substr(0, 60);
        EXPECT_NE(std::string::npos, err.find("bad.json")) << err;
    }
    std::string list;
    ASSERT_EQ(0, s.admin({"push", "list"}, &list));
    EXPECT_NE(std::string::npos, list.find("dev-1\tFlowers")) << list;

    // The queued text is the notification the game opens: the pack as a JSON string, its size.
    std::string error;
    auto store = glimzo::server::Store::open(s.db, &error);
    ASSERT_TRUE(store) << error;
    auto pending = store->pendingPushes("dev-1");
    ASSERT_EQ(1u, pending.size());
    EXPECT_TRUE(store->pendingPushes("dev-2").empty());
    rapidjson::Document n = parseJson(pending[0].payload);
    const rapidjson::Value& data = n["notification"]["payload"]["additionalData"];
    EXPECT_STREQ("Flowers", n["notification"]["payload"]["title"].GetString());
    EXPECT_STREQ("2", data["size"].GetString());
    EXPECT_STREQ("", data["link"].GetString());
    rapidjson::Document pack = parseJson(data["quesArray"].GetString());
    EXPECT_EQ(2u, pack["arr"].Size());
    // Addresses inside the media folder are completed with the server's address on delivery.
    rapidjson::Document done = parseJson(glimzo::server::completePackAddresses(pending[0].payload, "http://h:1"));
    rapidjson::Document donePack =
        parseJson(done["notification"]["payload"]["additionalData"]["quesArray"].GetString());
    EXPECT_STREQ("http://h:1/media/a.png", donePack["arr"][0][0].GetString());
    EXPECT_STREQ("https://cdn.example.org/b.png", donePack["arr"][0][1].GetString());
    EXPECT_STREQ("SUNFLOWER", donePack["arr"][0][2].GetString());
    EXPECT_EQ("not json", glimzo::server::completePackAddresses("not json", "http://h:1"));
    ASSERT_TRUE(store->markPushDelivered(pending[0].id, "dev-1", 100));
    EXPECT_TRUE(store->pendingPushes("dev-1").empty());
}

class Migrations : public ::testing::TestWithParam<Backend> {};

TEST_P(Migrations, runOnceAndANewerSchemaIsLeftAlone) {
    GLIMZO_DATABASE_OR_SKIP(GetParam(), db);
    InProcessServer s({}, db);
    std::string error;
    {
        auto store = glimzo::server::Store::open(s.db, &error);
        ASSERT_TRUE(store) << error;
        EXPECT_EQ(glimzo::server::Store::latestSchemaVersion(), store->schemaVersion());
        glimzo::server::ConfigChange c;
        c.package = "a.b";
        c.showAd = 4;
        ASSERT_TRUE(store->setConfig(c));
    }
    {
        // Opening again keeps the data and applies nothing twice.
        auto store = glimzo::server::Store::open(s.db, &error);
        ASSERT_TRUE(store) << error;
        EXPECT_EQ(glimzo::server::Store::latestSchemaVersion(), store->schemaVersion());
        ASSERT_TRUE(store->config("a.b"));
        EXPECT_EQ(4, store->config("a.b")->showAd);
        ASSERT_TRUE(store->transaction([](glimzo::server::SqlConnection& c) {
            return c.run("INSERT INTO schema_migrations (version, applied_at) VALUES (99, 0)").ok;
        }));
    }
    // A database written by a later server is refused, not changed.
    EXPECT_FALSE(glimzo::server::Store::open(s.db, &error));
    EXPECT_NE(std::string::npos, error.find("newer")) << error;
}

// Parameterised tests run only through an instantiation, and each fixture needs its own. A new
// TEST_P suite in this file therefore needs a line like these.
INSTANTIATE_TEST_SUITE_P(Backends, Demo, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);
INSTANTIATE_TEST_SUITE_P(Backends, Migrations, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

TEST(Admin, theVerbsOfEarlierVersionsAreRefusedWithTheCommandThatDoesTheirWorkNow) {
    InProcessServer s;
    const struct {
        std::vector<std::string> args;
        const char* hint;
    } cases[] = {
        {{"packs", "list"}, "error: 'packs list' is now 'pack list'\n"},
        {{"pack", "queue", "--pack", "p.json"}, "error: 'pack queue' is now 'push queue --pack FILE --to all|DEVICE_ID'\n"},
        {{"push", "pack", "1", "--to", "all"}, "error: 'push pack' is now 'push queue ID --to all|DEVICE_ID'\n"},
        {{"pack", "list", "--all"},
         "error: pack list lists the built packs; the queued pushes are: push list [--all]\n"},
    };
    for (const auto& c : cases) {
        std::string out, err;
        EXPECT_EQ(2, s.admin(c.args, &out, &err)) << c.hint;
        EXPECT_EQ(c.hint, err);
        EXPECT_EQ("", out);
    }
}
