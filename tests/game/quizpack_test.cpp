// Quiz packs from the push listener to the final score: the device ids and the arrival alert,
// which opened notifications open a pack, which questions a pack keeps, the loading screen's
// count, time-out and ways back, the theme run numbered against "size", a linked pack appended
// behind the first, pictures that arrive late, and the player's progress left as it was.
#include "tests/game/quizpack_fixture.h"

#include <sys/stat.h>

#include "engine/Renderer.h"
#include "support/EngineTestKit.h"
#include "game/play/GameScene.h"

namespace {

// Used to tell whether an arriving picture was written to disk or dropped.
bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Every stored key but the coins, and the menu's count of its own openings.
std::string settingsText() {
    // Taken before and after a pack is played and compared as one string. All three value fields
    // go in, so a change shows whichever type the key holds.
    std::string out;
    for (const auto& e : engine::SettingsStore::getInstance().entries())
        if (e.key != StoreKeys::kCoin && e.key != StoreKeys::kNumOpen)
            out += e.key + "=" + std::to_string(e.intValue) + "/" + std::to_string(e.doubleValue) + "/" +
                   e.stringValue + "\n";
    return out;
}

// The server's request log, as "path?query" lines. A request is logged before it is answered
// (the logger would run after the answer is sent, which the game may have read already).
class RecordingServer : public PictureServer {
public:
    RecordingServer() {
        // Returning Unhandled lets the request go on to the routes PictureServer set up. The lock
        // must end with this handler, because the /doc route locks the same non-recursive mutex
        // afterwards.
        server.server().set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
            std::string query;
            // The query is rebuilt from the parsed parameters, so tests look for a name=value pair
            // in a line and do not compare the whole line.
            for (const auto& [k, v] : req.params) query += (query.empty() ? "" : "&") + k + "=" + v;
            std::lock_guard<std::mutex> lock(mutex);
            seen.push_back(req.path + (query.empty() ? "" : "?" + query));
            return httplib::Server::HandlerResponse::Unhandled;
        });
    }
    // Returns a copy made under the lock, since the server's threads may add lines while the test
    // reads. The prefix has to match at the start of the path.
    std::vector<std::string> requests(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        for (const auto& s : seen)
            if (s.rfind(prefix, 0) == 0) out.push_back(s);
        return out;
    }
    // Guarded by `mutex`; read it through requests() while the server runs.
    std::vector<std::string> seen;
};

class QuizPack : public QuizPackFixture {
protected:
    // Empty on purpose: each test calls boot() itself, because some need the address of their own
    // server among the launch arguments.
    void SetUp() override {}
    void launchAgainst(RecordingServer& server) {
        // The server has to be up before the game boots, since its address goes into the launch
        // arguments.
        ASSERT_TRUE(server.start());
        boot({"--backend", server.url()});
        harness->wait(0.1);
    }
    // Waits (a bounded number of ticks) for the theme screen to come up.
    void waitForTheme() {
        // At most 20 steps of 0.5 seconds, so ten seconds of game time, ending early once the
        // theme is the current scene.
        for (int i = 0; i < 20 && !theme(); ++i) harness->wait(0.5);
        ASSERT_NE(theme(), nullptr) << "still on the loading screen: " << text("progressLabel");
        harness->wait(0.6);
    }
    // The held-picture run: three questions, nothing arrives until the test says.
    void openHeldPack(const std::string& size = "3") {
        // The hook must be in place before the pack opens, because opening it is what asks for the
        // pictures; otherwise they would go to the network.
        holdPictures();
        open(quiz::notification(quiz::document(quiz::threeQuestions("http://127.0.0.1:9")), "", size));
        ASSERT_NE(loading(), nullptr);
        // Two pictures per question. In a first pack the index in `held` is also the picture's
        // number: question q, counted from 0, owns 2q and 2q + 1, so held[5] is the second picture
        // of the third question.
        ASSERT_EQ(held.size(), 6u);
    }
    std::string writable(const std::string& name) const {
        return engine::FileUtils::getInstance().writablePath(name);
    }
};

// --- The listener ---

TEST_F(QuizPack, theListenerIsRegisteredAndEveryIdsCallbackStoresAndReportsItsId) {
    RecordingServer server;
    launchAgainst(server);
    EXPECT_NE(dynamic_cast<ZorvOneSignalListner*>(plugins.push->listener()), nullptr);

    listener()->onIdsAvailable("first-id", "token");
    // Gives the first report time to reach the server before the second id comes, since the order
    // of the reports is checked below.
    harness->wait(0.1);
    listener()->onIdsAvailable("second-id", "");
    harness->wait(0.1);

    std::vector<std::string> userIds;
    for (const auto& c : plugins.analytics->log.calls())
        if (c.op == "setUserId") userIds.push_back(c.args.at(0));
    EXPECT_EQ(userIds, (std::vector<std::string>{"first-id", "second-id"}));
    // Only the latest id is kept, in memory and in the settings, while both were reported to
    // analytics and to the server.
    EXPECT_EQ(data()->getIdOnesignal(), "second-id");
    EXPECT_EQ(settings().getString("id_onesignal"), "second-id");
    const std::vector<std::string> reports = server.requests("/numbra/updateIdOneSignal.php");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("idOnesignal=first-id"), std::string::npos) << reports[0];
    EXPECT_NE(reports[1].find("idOnesignal=second-id"), std::string::npos) << reports[1];
}

TEST_F(QuizPack, anArrivingNotificationShowsTheHostAlertEvenWithEmptyData) {
    boot();
    struct Case {
        bool active;
        std::string message, data, title;
    };
    // The alert appears whether or not the game is active. The last case carries percent signs in
    // both texts, which must come out unchanged and not be taken as format directives.
    const Case cases[] = {
        {true, "3 new puzzles", "{\"size\":\"3\"}", "more: {\"size\":\"3\"}"},
        {false, "quiet", "", "more: "},
        {true, "100% fun", "%s %d", "more: %s %d"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the alert found below can only come from this call.
        host->log.clear();
        listener()->onNotification(c.active, c.message, c.data);
        const platform::RecordedCall* alert = host->log.last("showAlert");
        ASSERT_NE(alert, nullptr) << c.message;
        EXPECT_EQ(alert->args, (std::vector<std::string>{"mes: " + c.message, c.title, "", "1"}));
    }
}

// --- Which notifications open a pack ---

TEST_F(QuizPack, aNotificationWithoutAPackOrWithoutTitleOpensNothing) {
    boot();
    // With the pictures held, a pack that was opened by mistake would show up in `held`.
    holdPictures();
    const std::string pack = quiz::document(quiz::threeQuestions("http://127.0.0.1:9"));
    const std::string full = quiz::notification(pack, "", "3");
    struct Case {
        const char* what;
        std::string json;
    };
    // Each document lacks one thing the listener needs or has it in the wrong type. The shortened
    // pack "{}" will do where the link is at fault, since the notification is turned down before
    // any question matters.
    const Case cases[] = {
        {"no title", quiz::notification(pack, "", "3", false)},
        {"not JSON", full.substr(0, full.size() / 2)},
        {"no payload", R"({"notification": {"title": "x"}})"},
        {"no additionalData", R"({"notification": {"payload": {"title": "x"}}})"},
        {"additionalData not an object", R"({"notification": {"payload": {"title": "x", "additionalData": "y"}}})"},
        {"no quesArray", R"({"notification": {"payload": {"title": "x", "additionalData": {"link": ""}}}})"},
        {"no link", R"({"notification": {"payload": {"title": "x", "additionalData": {"quesArray": "{}"}}}})"},
        {"quesArray not a string",
         R"({"notification": {"payload": {"title": "x", "additionalData": {"quesArray": {"arr": []}, "link": ""}}}})"},
        {"link not a string",
         R"({"notification": {"payload": {"title": "x", "additionalData": {"quesArray": "{}", "link": 7}}}})"},
        {"an array", "[1, 2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // open() also waits for the fade, so a loading screen on its way in would be the current
        // scene by the time of the checks.
        open(c.json);
        EXPECT_NE(dynamic_cast<HelloWorld*>(harness->scene()), nullptr);
        EXPECT_EQ(data()->getThemeSize(), 0);
        EXPECT_TRUE(held.empty());
    }
    // The same pack with its title opens.
    open(full);
    // The counter-check: the very pack used above opens once its title is there, so the refusals
    // come from the cases and not from the set-up.
    EXPECT_NE(loading(), nullptr);
}

TEST_F(QuizPack, aNotificationOpenedWhileAPuzzleScreenIsUpDoesNothing) {
    boot();
    holdPictures();
    show(GameScene::create());
    // The puzzle screen sets this flag, and the pack that follows is a valid one, so the flag is
    // all that keeps it out.
    ASSERT_TRUE(data()->getIsPlaying());
    open(quiz::notification(quiz::document(quiz::threeQuestions("http://127.0.0.1:9")), "", "3"));
    EXPECT_NE(dynamic_cast<GameScene*>(harness->scene()), nullptr);
    EXPECT_EQ(loading(), nullptr);
    EXPECT_EQ(data()->getThemeSize(), 0);
    EXPECT_TRUE(held.empty());
}

TEST_F(QuizPack, sizeCountsOnlyAsDecimalDigitsElseTheQuestionCountStandsIn) {
    boot();
    holdPictures();
    const std::string pack = quiz::document(quiz::threeQuestions("http://127.0.0.1:9"));
    struct Case {
        std::string size;
        int packSize;
    };
    // A sign, an exponent or a number too large for an int all fall back to the three questions of
    // the pack. The empty string makes notification() leave "size" out.
    const Case cases[] = {{"10", 10}, {"3", 3}, {"", 3}, {"abc", 3}, {"-4", 3}, {"1e3", 3}, {"99999999999", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("size \"" + c.size + "\"");
        listener()->onNotificationOpened(quiz::notification(pack, "", c.size));
        EXPECT_EQ(data()->getPackSize(), c.packSize);
        // Each opening replaces the run before it: seven packs in a row still leave three
        // questions, not twenty-one.
        EXPECT_EQ(data()->getThemeSize(), 3);
    }
    // "size" given as a number is not a string of digits either.
    listener()->onNotificationOpened(
        R"({"notification": {"payload": {"title": "t", "additionalData": {"quesArray": )" +
        std::string("\"") + R"({\"arr\": [[\"http://127.0.0.1:9/a.png\", \"http://127.0.0.1:9/b.png\", \"AB\", [\"A\", \"B\"]]]})" +
        "\", \"link\": \"\", \"size\": 10}}}}");
    EXPECT_EQ(data()->getPackSize(), 1);
}

// --- Which questions a pack keeps ---

TEST_F(QuizPack, shortQuestionsGetTheStandInWordsAndUnplayableOnesAreSkipped) {
    boot();
    holdPictures();
    const std::string p = "\"http://127.0.0.1:9/a.png\", \"http://127.0.0.1:9/b.png\", ";
    struct Case {
        const char* what;
        std::string question;  // the JSON array
        bool kept;
        const char* word1;
        const char* hint;
    };
    const Case cases[] = {
        {"4 items", "[" + p + "\"AB\", [\"B\", \"A\"]]", true, "unknown", "Dont have"},
        {"5 items", "[" + p + "\"AB\", [\"B\", \"A\"], \"X\"]", true, "unknown", "Dont have"},
        {"6 items", "[" + p + "\"AB\", [\"B\", \"A\"], \"X\", \"Y\"]", true, "unknown", "Dont have"},
        {"7 items", "[" + p + "\"AB\", [\"B\", \"A\"], \"X\", \"Y\", \"Z.\"]", true, "X", "Z."},
        {"8 items", "[" + p + "\"AB\", [\"B\", \"A\"], \"X\", \"Y\", \"Z.\", 5]", true, "X", "Z."},
        {"answer with a space", "[" + p + "\"A B\", [\"B\", \"A\", \"C\"]]", true, "unknown", "Dont have"},
        {"12 letters", "[" + p + "\"ABCDEFGHIJKL\", [" + std::string(
            "\"A\",\"B\",\"C\",\"D\",\"E\",\"F\",\"G\",\"H\",\"I\",\"J\",\"K\",\"L\"") + "]]", true, "unknown", "Dont have"},
        {"3 items", "[" + p + "\"AB\"]", false, "", ""},
        {"not an array", "{\"a\": 1}", false, "", ""},
        {"a picture not a string", "[1, \"http://127.0.0.1:9/b.png\", \"AB\", [\"A\", \"B\"]]", false, "", ""},
        {"answer not a string", "[" + p + "7, [\"A\", \"B\"]]", false, "", ""},
        {"letters not an array", "[" + p + "\"AB\", \"AB\"]", false, "", ""},
        {"no letters", "[" + p + "\"AB\", []]", false, "", ""},
        {"a letter of two characters", "[" + p + "\"AB\", [\"AB\"]]", false, "", ""},
        {"a letter not a string", "[" + p + "\"AB\", [\"A\", 2]]", false, "", ""},
        {"answer not spellable", "[" + p + "\"ABB\", [\"A\", \"B\", \"C\"]]", false, "", ""},
        {"empty answer", "[" + p + "\" \", [\"A\"]]", false, "", ""},
        {"13 answer letters", "[" + p + "\"AAAAAAAAAAAAA\", [\"A\"]]", false, "", ""},
        {"13 candidate letters", "[" + p + "\"AB\", [" + std::string(
            "\"A\",\"B\",\"C\",\"D\",\"E\",\"F\",\"G\",\"H\",\"I\",\"J\",\"K\",\"L\",\"M\"") + "]]", false, "", ""},
        {"7 items, hint not a string", "[" + p + "\"AB\", [\"B\", \"A\"], \"X\", \"Y\", 3]", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        data()->resetDataTheme();
        held.clear();
        data()->loadQuestionFromJSON("{\"arr\": [" + c.question + "]}");
        ASSERT_EQ(data()->getThemeSize(), c.kept ? 1 : 0);
        EXPECT_EQ(data()->getQuestionCount(), c.kept ? 1 : 0);
        EXPECT_EQ(held.size(), c.kept ? 2u : 0u);
        if (!c.kept) continue;
        std::unique_ptr<Level> level = QuizPackRun::get().takeQuestion(0);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->getFirstPhoto(), c.word1);
        EXPECT_EQ(level->getSecondPhoto(), std::string(c.word1) == "X" ? "Y" : "unknown");
        EXPECT_EQ(level->getSuggest(), c.hint);
        EXPECT_EQ(level->getFileName1(), "http://127.0.0.1:9/a.png");
        EXPECT_EQ(level->getFileName2(), "http://127.0.0.1:9/b.png");
        EXPECT_EQ(held[0].name, "0");
        EXPECT_EQ(held[1].name, "1");
    }

    // A skipped question leaves no hole: the next one takes its picture numbers.
    data()->resetDataTheme();
    held.clear();
    data()->loadQuestionFromJSON("{\"arr\": [[" + p + "7, []], [" + p + "\"AB\", [\"A\", \"B\"]]]}");
    EXPECT_EQ(data()->getThemeSize(), 1);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].name, "0");

    // A run holds at most 200 questions, however many its documents bring.
    data()->resetDataTheme();
    held.clear();
    std::string many = "{\"arr\": [";
    for (int i = 0; i < 205; ++i) many += std::string(i ? "," : "") + "[" + p + "\"AB\", [\"A\", \"B\"]]";
    many += "]}";
    data()->loadQuestionFromJSON(many);
    EXPECT_EQ(data()->getThemeSize(), 200);
    data()->loadQuestionFromJSON(many);
    EXPECT_EQ(data()->getThemeSize(), 200);
    EXPECT_EQ(held.size(), 400u);

    // Text that is no JSON changes nothing, not even the count; a document without "arr" has none.
    data()->resetDataTheme();
    data()->loadQuestionFromJSON("{\"arr\": [[" + p + "\"AB\", [\"A\", \"B\"]]]}");
    data()->loadQuestionFromJSON("{\"arr\": [");
    EXPECT_EQ(data()->getQuestionCount(), 1);
    EXPECT_EQ(data()->getThemeSize(), 1);
    data()->loadQuestionFromJSON("{\"other\": 1}");
    EXPECT_EQ(data()->getQuestionCount(), 0);
    EXPECT_EQ(data()->getThemeSize(), 1);
}

// --- The loading screen ---

TEST_F(QuizPack, theLoadingScreenShowsItsShareOfPicturesOnTheSkyFromItsFirstFrames) {
    boot();
    openHeldPack();
    harness->wait(0.1);
    EXPECT_EQ(text("progressLabel"), "Loading...0 %") << "no bare \"Loading...\" for the first half second";
    EXPECT_NE(harness->find<engine::Sprite>("loadingBackground"), nullptr);
}

TEST_F(QuizPack, threeQuestionsMoveOnAfterAnyThreePicturesAndLatePicturesFindTheirPlace) {
    boot();
    openHeldPack();
    const std::string settingsBefore = settingsText();
    harness->wait(0.5);
    EXPECT_EQ(text("progressLabel"), "Loading...0 %");
    arrive(5);
    harness->wait(0.5);
    EXPECT_EQ(text("progressLabel"), "Loading...33 %");
    arrive(0);
    harness->wait(0.5);
    EXPECT_EQ(text("progressLabel"), "Loading...66 %");
    arrive(3);
    // The third picture is told to the screen as it is saved: no tick to wait for.
    EXPECT_EQ(loading()->progressLabel->getString(), "Loading...100 %");
    harness->wait(1.1);
    ASSERT_NE(theme(), nullptr);
    EXPECT_EQ(text("lbLevel"), "Q-1/3");
    EXPECT_EQ(theme()->questionIndex, 0);
    // The theme asks for no ad when it comes up and leaves the current-screen code alone.
    EXPECT_EQ(plugins.ads->log.count("show"), 0u);
    EXPECT_EQ(data()->getCurrentScreen(), ScreenMenu);

    // Picture 0 was in: question 1 shows it; picture 1 is not, its frame is empty until it comes.
    engine::Sprite* first = harness->find<engine::Sprite>("picture1");
    engine::Sprite* second = harness->find<engine::Sprite>("picture2");
    EXPECT_EQ(theme()->currentLevel()->getFileName1(), writable("0.png"));
    EXPECT_TRUE(first->texture());
    EXPECT_FALSE(second->texture());
    EXPECT_EQ(theme()->currentLevel()->getFileName2(), "http://127.0.0.1:9/p/dog.png");
    arrive(1);
    EXPECT_TRUE(second->texture());
    EXPECT_EQ(theme()->currentLevel()->getFileName2(), writable("1.png"));
    // Fitted to the frame whatever the picture's size.
    EXPECT_NEAR(second->contentSize().width * second->scaleX(), 308, 0.5);

    solveAndNext();
    EXPECT_EQ(text("lbLevel"), "Q-2/3");
    // Question 2's picture 2 was in before it came up; its picture 1 comes while it is up.
    EXPECT_EQ(theme()->currentLevel()->getFileName2(), writable("3.png"));
    arrive(2);
    EXPECT_EQ(theme()->currentLevel()->getFileName1(), writable("2.png"));
    EXPECT_EQ(settingsText(), settingsBefore);
}

TEST_F(QuizPack, picturesOfAPlayedQuestionOrOfAnEndedRunAreDroppedUnsaved) {
    boot();
    openHeldPack();
    // The first picture of each question, which makes the three the loading screen waits for and
    // leaves 1, 3 and 5 open.
    arrive(0);
    arrive(2);
    arrive(4);
    harness->wait(1.1);
    ASSERT_NE(theme(), nullptr);
    solveAndNext();
    // Question 1 is played: its second picture comes too late.
    arrive(1);
    EXPECT_FALSE(fileExists(writable("1.png")));
    EXPECT_EQ(data()->countLoadedImage(), 3);

    // The run ends with the theme; what still comes for it is not saved over the next run's files.
    harness->tapNode(harness->find<engine::Node>("btnBack"));
    waitFade();
    ASSERT_NE(dynamic_cast<HelloWorld*>(harness->scene()), nullptr);
    EXPECT_EQ(data()->getThemeSize(), 0);
    ::remove(writable("0.png").c_str());
    open(quiz::notification(quiz::document(quiz::threeQuestions("http://127.0.0.1:9")), "", "3"));
    // `held` was not cleared, so 0 to 5 belong to the ended run and 6 to 11 to the new one, under
    // the same names "0" to "5". That is why a leftover picture could overwrite a file of the new
    // run if it were saved.
    ASSERT_EQ(held.size(), 12u);
    arrive(3);
    arrive(5);
    EXPECT_FALSE(fileExists(writable("3.png")));
    EXPECT_FALSE(fileExists(writable("5.png")));
    EXPECT_EQ(data()->countLoadedImage(), 0);
    arrive(6);  // picture 0 of the new run
    EXPECT_TRUE(fileExists(writable("0.png")));
    EXPECT_EQ(data()->countLoadedImage(), 1);
    // A picture whose download failed leaves its question with the address.
    arrive(7, false);
    EXPECT_EQ(data()->countLoadedImage(), 1);
}

TEST_F(QuizPack, aSecondPackOpenedWhileTheFirstLoadsReplacesIt) {
    boot();
    openHeldPack();
    arrive(0);
    std::vector<quiz::Question> one = quiz::threeQuestions("http://127.0.0.1:9");
    one.resize(1);
    open(quiz::notification(quiz::document(one), "", "1"));
    ASSERT_NE(loading(), nullptr);
    // Six from the first pack and two from the second; held[6] and held[7] are pictures 0 and 1 of
    // the new run.
    ASSERT_EQ(held.size(), 8u);
    EXPECT_EQ(data()->getThemeSize(), 1);
    EXPECT_EQ(data()->countLoadedImage(), 0);
    arrive(2);  // the first pack's, numbered 2 there: nothing of this run
    EXPECT_EQ(data()->countLoadedImage(), 0);
    // One question needs only one picture to move on, and its second picture serves as well as its
    // first.
    arrive(7);
    harness->wait(1.1);
    ASSERT_NE(theme(), nullptr);
    EXPECT_EQ(text("lbLevel"), "Q-1/1");
    EXPECT_EQ(theme()->currentLevel()->getFileName2(), writable("1.png"));
}

TEST_F(QuizPack, aPackThatDoesNotLoadGivesUpAfterTwentySecondsAndTheMenuComesBack) {
    boot();
    const std::string settingsBefore = settingsText();
    openHeldPack();
    arrive(0);
    // One picture out of three does not stop the clock: just before the twentieth second the
    // screen still waits, and the next 0.6 seconds bring the message.
    harness->wait(19.4);
    ASSERT_NE(loading(), nullptr);
    EXPECT_EQ(text("progressLabel"), "Loading...33 %");
    EXPECT_FALSE(label("loadingMessage")->isVisible());
    harness->wait(0.6);
    ASSERT_NE(loading(), nullptr);
    EXPECT_TRUE(label("loadingMessage")->isVisible());
    harness->wait(LoadingScene::kMessageSeconds + 0.1);
    waitFade();
    EXPECT_NE(dynamic_cast<HelloWorld*>(harness->scene()), nullptr);
    EXPECT_EQ(data()->getThemeSize(), 0);
    EXPECT_EQ(settingsText(), settingsBefore);
}

TEST_F(QuizPack, escapeTheBackButtonOrAnEmptyPackLeadBackToTheMenu) {
    boot();
    struct Case {
        const char* what;
        // Runs the way out under test; the lambdas below hold the fixture's harness by reference,
        // so they work on the game as it is when called.
        std::function<void()> leave;
        double seconds;  // longest the menu may take to come back
    };
    const Case cases[] = {
        {"back button", [&] { harness->tapNode(harness->find<engine::Node>("btnBack")); }, 0.6},
        {"Escape", [&] { harness->key("Escape"); }, 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // openHeldPack() expects exactly six held pictures, so those of the round before have to
        // go.
        held.clear();
        openHeldPack();
        harness->wait(1);
        c.leave();
        harness->wait(c.seconds);
        EXPECT_NE(dynamic_cast<HelloWorld*>(harness->scene()), nullptr);
        EXPECT_EQ(data()->getThemeSize(), 0);
    }

    // Nothing to wait for: the message comes at the first tick.
    const std::string unplayable[] = {"{\"arr\": [[1, 2, 3, 4]]}", "{\"arr\": []}", "not json"};
    // The notification itself is well formed, so the loading screen does open. No question is kept
    // from any of these texts, and the declared size of 3 does not make the screen wait.
    for (const std::string& doc : unplayable) {
        SCOPED_TRACE(doc);
        open(quiz::notification(doc, "", "3"));
        ASSERT_NE(loading(), nullptr);
        harness->wait(0.5);
        EXPECT_TRUE(label("loadingMessage")->isVisible());
        harness->wait(LoadingScene::kMessageSeconds + 0.1);
        waitFade();
        EXPECT_NE(dynamic_cast<HelloWorld*>(harness->scene()), nullptr);
    }
}

// --- The theme run ---

TEST_F(QuizPack, aPackOfThreeDeclaredAsTenPlaysToTheFinalScoreAndLeavesProgressAlone) {
    RecordingServer server;
    launchAgainst(server);
    // Progress gets values of its own before the snapshot, so that a run which wrote its question
    // number as the level or chapter would show in the comparison at the end.
    settings().setInt(StoreKeys::kCurLevel, 30);
    settings().setInt(StoreKeys::kCurChap, 2);
    settings().setInt(StoreKeys::kMaxLevelOpen, 31);
    const std::string settingsBefore = settingsText();
    // Kept apart because settingsText() leaves the coins out: they are the one thing a pack may
    // change.
    const int coinsBefore = data()->getCoin();

    open(quiz::notification(quiz::document(quiz::threeQuestions(server.url())), "", "10"));
    waitForTheme();
    for (int q = 1; q <= 3; ++q) {
        SCOPED_TRACE("question " + std::to_string(q));
        // The number after the slash is the declared size. It also shows that the second pack
        // changed nothing: had its size of 3 been taken over at question 2, question 3 would read
        // "/3".
        EXPECT_EQ(text("lbLevel"), "Q-" + std::to_string(q) + "/10");
        // A second pack while this one plays is not opened.
        if (q == 2) {
            listener()->onNotificationOpened(
                quiz::notification(quiz::document(quiz::threeQuestions(server.url())), "", "3"));
            EXPECT_EQ(data()->getThemeSize(), 3);
        }
        solveAndNext();
    }
    ASSERT_NE(theme(), nullptr);
    // The final score counts the questions really played, so it says 3 and not the declared 10. It
    // comes up on the theme screen itself, and the button that was NEXT now ends the run.
    EXPECT_EQ(text("finalScore"), "YOU WIN 3 / 3 QUIZ");
    EXPECT_EQ(text("rewardLabel"), "+90");
    ResultLayer* result = harness->find<ResultLayer>("resultLayer");
    EXPECT_EQ(result->btnNext->titleText(), "FINISH");
    // Three solved questions at 20 coins each, so 60 more than before.
    EXPECT_EQ(data()->getCoin(), coinsBefore + 3 * 20);
    EXPECT_EQ(settingsText(), settingsBefore);

    harness->tapNode(result->btnNext);
    waitFade();
    EXPECT_NE(dynamic_cast<HelloWorld*>(harness->scene()), nullptr);
    // Leaving clears the run, its size and the playing flag. The flag matters for what comes next,
    // since a notification opens nothing while it is set.
    EXPECT_EQ(data()->getThemeSize(), 0);
    EXPECT_EQ(data()->getPackSize(), 0);
    EXPECT_FALSE(data()->getIsPlaying());
}

TEST_F(QuizPack, aLinkedPackFollowsTheFirstWithItsPicturesNumberedAfterIt) {
    RecordingServer server;
    launchAgainst(server);
    std::vector<quiz::Question> all = quiz::threeQuestions(server.url());
    all.push_back({server.url("/p/bag.png"), server.url("/p/ball.png"), "BAGBALL", quiz::lettersOf("BAGBALLXYZQW")});
    server.serve("linked", quiz::document({all[2], all[3]}));

    open(quiz::notification(quiz::document({all[0], all[1]}), server.url("/doc/linked.json"), "4"));
    ASSERT_NE(loading(), nullptr);
    // The loading screen waits for the first pack's two questions only. The link is not fetched
    // until the theme is up, which the request count shows before and after.
    EXPECT_EQ(loading()->expectedCount, 2);
    EXPECT_EQ(server.documentRequests, 0);
    waitForTheme();
    harness->wait(0.1);
    EXPECT_EQ(server.documentRequests, 1);
    EXPECT_EQ(data()->getThemeSize(), 4);
    // The count of the linked document alone, while the theme size of 4 covers both packs.
    EXPECT_EQ(data()->getQuestionCount(), 2);

    const std::string answers[] = {"HOT DOG", "TEAPOT", "ANTARM", "BAGBALL"};
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE("question " + std::to_string(q));
        ASSERT_NE(theme(), nullptr);
        EXPECT_EQ(theme()->currentLevel()->getAnswer(), answers[q]);
        // The numbering runs on across the packs: the first linked question has q = 2 and so the
        // files 4.png and 5.png.
        EXPECT_EQ(theme()->currentLevel()->getFileName1(), writable(std::to_string(2 * q) + ".png"));
        EXPECT_EQ(theme()->currentLevel()->getFileName2(), writable(std::to_string(2 * q + 1) + ".png"));
        EXPECT_EQ(text("lbLevel"), "Q-" + std::to_string(q + 1) + "/4");
        solveAndNext();
    }
    EXPECT_EQ(text("finalScore"), "YOU WIN 4 / 4 QUIZ");
}

TEST_F(QuizPack, aPictureAddressNamingALocalFileIsNeitherFetchedNorShown) {
    RecordingServer server;
    launchAgainst(server);
    std::vector<quiz::Question> questions = quiz::threeQuestions(server.url());
    // Files that exist on this machine: a resource name and an absolute path.
    const std::string absolute = engine::FileUtils::getInstance().resourceDir() + "figures/apple@3x.png";
    ASSERT_TRUE(fileExists(absolute));
    questions[1].picture1 = "res/bar.png";
    questions[1].picture2 = absolute;
    questions.resize(2);
    testkit::LogCapture log;
    open(quiz::notification(quiz::document(questions), "", "2"));
    waitForTheme();
    solveAndNext();
    ASSERT_NE(theme(), nullptr);
    ASSERT_EQ(theme()->questionIndex, 1);
    EXPECT_FALSE(harness->find<engine::Sprite>("picture1")->texture());
    EXPECT_FALSE(harness->find<engine::Sprite>("picture2")->texture());
    EXPECT_EQ(log.countContaining("picture 2 \"res/bar.png\" cannot be shown"), 1);
    EXPECT_EQ(log.countContaining("picture 3 \"" + absolute + "\" cannot be shown"), 1);
    EXPECT_EQ(server.requests("/p/").size(), 2u) << "only the web pictures were asked for";
}

TEST_F(QuizPack, aLinkedDocumentsRelativePictureAddressesAreTakenAgainstWhereItCameFrom) {
    RecordingServer server;
    // The link is redirected: its references count from the document's final address.
    server.server.server().Get("/old/deep/linked.json", [&server](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(server.url("/doc/linked.json"));
    });
    launchAgainst(server);
    std::vector<quiz::Question> all = quiz::threeQuestions(server.url());
    quiz::Question linked{"../p/bag.png", "../p/ball.png", "BAGBALL", quiz::lettersOf("BAGBALLXYZQW")};
    server.serve("linked", quiz::document({linked}));
    open(quiz::notification(quiz::document({all[0]}), server.url("/old/deep/linked.json"), "2"));
    waitForTheme();
    harness->wait(0.1);
    ASSERT_EQ(data()->getThemeSize(), 2);
    solveAndNext();
    ASSERT_NE(theme(), nullptr);
    EXPECT_EQ(theme()->currentLevel()->getAnswer(), "BAGBALL");
    EXPECT_EQ(theme()->currentLevel()->getFileName1(), writable("2.png"));
    EXPECT_EQ(theme()->currentLevel()->getFileName2(), writable("3.png"));
    EXPECT_EQ(server.requests("/p/bag.png").size(), 1u);
    EXPECT_TRUE(harness->find<engine::Sprite>("picture1")->texture());
}

TEST_F(QuizPack, aLinkThatIsNoWebAddressIsNotFetched) {
    RecordingServer server;
    launchAgainst(server);
    // The document is really there, so a link that was followed by mistake would raise the request
    // count or add questions to the run.
    server.serve("linked", quiz::document(quiz::threeQuestions(server.url())));
    const std::string links[] = {"file:///etc/passwd", "ftp://127.0.0.1/doc/linked.json", "doc/linked.json"};
    for (const std::string& link : links) {
        SCOPED_TRACE(link);
        open(quiz::notification(quiz::document(quiz::threeQuestions(server.url())), link, "3"));
        // A linked pack is fetched once the theme is up, so the check has to wait for that screen
        // to mean anything.
        waitForTheme();
        harness->wait(0.1);
        EXPECT_EQ(data()->getThemeSize(), 3);
        // Leaves the theme, because the next notification would be ignored while a question is
        // being played.
        harness->key("Escape");
        waitFade();
    }
    EXPECT_EQ(server.documentRequests, 0);
}

}  // namespace
