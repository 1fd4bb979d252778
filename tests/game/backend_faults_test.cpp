// The backend client against answers no honest server gives: broken bodies, wrong JSON types,
// hostile picture ids, pictures that are not pictures, short gift answers and failed transfers.
// A small fake on loopback serves them; the honest answers are played against the real server.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/FileUtils.h"
#include "game/backend/Trelmo.h"
#include "game/dialogs/DialogGiftCode.h"
#include "game/dialogs/DialogMessage.h"
#include "game/state/DataGameManager.h"
#include "game/ui/Assets.h"
#include "support/TestHttpServer.h"
#include "tests/game/menu_fixture.h"

namespace {

// Answers by path (the query is ignored) and records every request's path and query.
class FakeBackend {
public:
    // A single catch-all GET handler does the serving, so a test can add or replace answers while
    // the game runs without registering routes. The handler runs on the HTTP server's side while
    // the test calls answer() and count() from its own thread, so all three take the same mutex.
    FakeBackend() {
        server.server().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(mutex);
            std::string query;
            // The parameters come from a map sorted by key, so the query is rebuilt in key order
            // rather than in the order sent: "?version=3.3&cmd=0" is recorded as
            // "?cmd=0&version=3.3". Prefixes given to count() have to be written in that order.
            for (const auto& [k, v] : req.params) query += (query.empty() ? "" : "&") + k + "=" + v;
            // Recorded before the lookup, so a request that ends in 404 is counted too.
            seen.push_back(req.path + (query.empty() ? "" : "?" + query));
            // The key with its cmd is tried before the bare path. This keeps the app-info and
            // house-ad answers apart although they share one path, while a request without cmd,
            // such as the gift check, is found by path alone whatever its other parameters are.
            auto it = answers.find(req.path + (req.has_param("cmd") ? "?cmd=" + req.get_param_value("cmd") : ""));
            if (it == answers.end()) it = answers.find(req.path);
            if (it == answers.end()) {
                res.status = 404;
                return;
            }
            res.status = it->second.first;
            res.set_content(it->second.second, "application/json");
        });
    }
    // Replaces an earlier answer under the same key and applies from the next request on. The
    // recorded requests stay, so counts run through the whole test.
    void answer(const std::string& key, std::string body, int status = 200) {
        std::lock_guard<std::mutex> lock(mutex);
        answers[key] = {status, std::move(body)};
    }
    // Requests whose path and query start with `prefix`.
    int count(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(mutex);
        int n = 0;
        // rfind from position 0 can match at the start only, which makes it a starts-with test;
        // each match adds 1.
        for (const auto& s : seen) n += s.rfind(prefix, 0) == 0;
        return n;
    }

    TestHttpServer server;
    std::mutex mutex;
    std::map<std::string, std::pair<int, std::string>> answers;
    std::vector<std::string> seen;
};

// These strings serve both as keys for answer() and as prefixes for count(), so they must match
// the form in which the handler writes a request.
const char* const kAppInfo = "/Trelmo/processRequest.php?cmd=0";
const char* const kHouseAd = "/Trelmo/processRequest.php?cmd=1";
const char* const kGift = "/Trelmo/GiftCode/getGift.php";

class BackendFaults : public MenuFixture {
protected:
    // Just the fake is started here. Each test boots the game itself once its answers are in
    // place, because booting already sends the app-info request.
    void SetUp() override { ASSERT_TRUE(fake.server.start()); }
    void launch() {
        boot({"--backend", fake.server.url("")});
        harness->wait(0.1);
    }
    DialogGiftCode* openGiftCode() {
        engine::RefPtr<DialogGiftCode> dialog = DialogGiftCode::create(Assets::kMessageFrame);
        menu()->addChild(dialog, 5);
        dialog->show();
        return dialog.get();
    }
    // Returns without waiting for the answer, so a caller can still look at the dialog while its
    // request is in flight.
    void send(DialogGiftCode* d, const std::string& code) {
        d->codeBox->setText(code);
        harness->tapNode(findText(d, "SEND"));
    }
    // A store without the key reads as 200, so 200 is the balance of a player who has been paid
    // nothing yet.
    int coins() const { return settings().getInt("gqv_coin", 200); }

    FakeBackend fake;
};

TEST_F(BackendFaults, anAppInfoBodyThatIsNotJsonClearsTheEventAndAsksForAHouseAd) {
    fake.answer(kAppInfo, "<html>busy</html>");
    fake.answer(kHouseAd, "{}");
    // Booted without a frame because the old event has to be in the store before the answer is
    // handled. With launch() the answer would already have been processed, and there would be
    // nothing left to clear.
    bootWithoutFrame({"--backend", fake.server.url("")});
    settings().setString("events", R"({"i":4,"t":0,"s":1,"r":9,"lb":"","le":"","p":"x.y","n":"Old"})");
    DataGameManager::getInstance()->initEvent();
    ASSERT_EQ(DataGameManager::getInstance()->getCurrentEvent()->getIdEvent(), 4);
    harness->wait(0.1);
    EXPECT_EQ(fake.count("/Trelmo/processRequest.php?cmd=1"), 1);
    // The fallback "x" tells a key that was written as empty from one that is missing.
    EXPECT_EQ(settings().getString("events", "x"), "");
    EXPECT_EQ(DataGameManager::getInstance()->getCurrentEvent()->getIdEvent(), 0);
    EXPECT_FALSE(Trelmo::GI()->getIsBan());
}

TEST_F(BackendFaults, wrongTypesInTheAppInfoCountAsMissing) {
    // Each member has a type the client does not expect: a string for the ban flag, a number for
    // the id, a boolean for the link, and an object where the other answers send config as a
    // string holding JSON.
    fake.answer(kAppInfo, R"({"isBan":"true","idApp":12,"linkApk":false,"config":{"event":3}})");
    fake.answer(kHouseAd, "{}");
    launch();
    EXPECT_EQ(host->log.count("showAlert"), 0u) << "the string \"true\" bans nothing";
    EXPECT_EQ(Trelmo::GI()->getIdMyApp(), "");
    EXPECT_EQ(DataGameManager::getInstance()->getIdEvent(), -1) << "a config that is no string leaves the store";
    EXPECT_EQ(fake.count("/Trelmo/processRequest.php?cmd=1"), 1) << "and counts as event 0";
}

TEST_F(BackendFaults, aHouseAdIdThatIsNoPlainFileNameDownloadsNothing) {
    const char* ids[] = {"../../settings", "a/b", "..", ""};
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        fake.answer(kAppInfo, R"({"config":"{\"event\":0,\"showad\":10}"})");
        fake.answer(kHouseAd, std::string(R"({"id":")") + id +
                                  R"(","unique_id":"a.b","linkImage":")" + fake.server.url("/pic.jpg") +
                                  R"(","linkApk":"https://example.invalid/a"})");
        launch();
        EXPECT_EQ(fake.count("/pic.jpg"), 0);
        EXPECT_EQ(Trelmo::GI()->getPathImageTrelmo(), "");
        EXPECT_EQ(DialogMessage::createHouseAd(*Trelmo::GI()), nullptr);
        EXPECT_FALSE(std::filesystem::exists(harness->dataDir() + "../../settings.jpg"));
    }
}

TEST_F(BackendFaults, aPictureThatDoesNotDecodeIsNotSavedAndGivesNoDialog) {
    fake.answer(kAppInfo, R"({"config":"{\"event\":0,\"showad\":10}"})");
    fake.answer(kHouseAd, R"({"id":"7","unique_id":"a.b","linkImage":")" + fake.server.url("/pic.jpg") +
                              R"(","linkApk":"https://example.invalid/a"})");
    fake.answer("/pic.jpg", "this is not a picture");
    launch();
    // One request shows that the download did take place, so the missing file below comes from the
    // failed decoding and not from a skipped download.
    EXPECT_EQ(fake.count("/pic.jpg"), 1);
    EXPECT_FALSE(std::filesystem::exists(harness->dataDir() + "7.jpg"));
    EXPECT_FALSE(Trelmo::GI()->getIsLoadFinish());
    HelloWorld* m = rebuildMenu();
    EXPECT_EQ(findName(m, "DialogMessage"), nullptr);
}

TEST_F(BackendFaults, onlyWebAddressesAreDownloaded) {
    launch();
    // Set to true first, so that false afterwards can only come from the refused call.
    Trelmo::GI()->setIsLoadFinish(true);
    Trelmo::GI()->onDownloadImageTrelmo("file:///etc/passwd", "x");
    EXPECT_FALSE(Trelmo::GI()->getIsLoadFinish());
    EXPECT_FALSE(std::filesystem::exists(harness->dataDir() + "x.jpg"));
}

TEST_F(BackendFaults, theLaunchsAppInfoRequestCarriesEmptyUserAndCountry) {
    fake.answer(kAppInfo, "{}");
    launch();
    EXPECT_EQ(fake.count("/Trelmo/processRequest.php?cmd=0&country=&package=morvane.studio.glimzo&typeadmob=1"
                         "&typeos=1&user=&version=3.3"),
              1)
        << "(the fake lists the query keys in order)";
}

// An event answer missing members an honest server always sends.
TEST_F(BackendFaults, anEventWithoutPackageOrIdIsTakenAsFarAsItGoes) {
    // Two launches, each with one member left out: first the package, then the id. The picture's
    // answer is plain text, so even a completed download leaves no file behind.
    fake.answer(kAppInfo, R"({"config":"{\"event\":4,\"showad\":10}"})");
    fake.answer("/pic.jpg", "never asked for");
    fake.answer("/Trelmo/getEvent.php", R"({"id":"4","banner":")" + fake.server.url("/pic.jpg") +
                                            R"(","linkEvent":"market://e","name":"Four","typeEvent":"0","reward":"30"})");
    launch();
    Events* event = DataGameManager::getInstance()->getCurrentEvent();
    EXPECT_EQ(event->getIdEvent(), 4);
    EXPECT_EQ(event->getName(), "Four");
    EXPECT_EQ(event->getReward(), 30);
    EXPECT_EQ(fake.count("/pic.jpg"), 0) << "no package: no download yet";
    EXPECT_EQ(Trelmo::GI()->getPathImageEvent(), harness->dataDir() + "event_4.jpg");

    fake.answer("/Trelmo/getEvent.php", R"({"banner":")" + fake.server.url("/pic.jpg") +
                                            R"(","name":"No id","typeEvent":"0","reward":"30","package":"p.q"})");
    launch();
    event = DataGameManager::getInstance()->getCurrentEvent();
    EXPECT_EQ(event->getIdEvent(), 0);
    EXPECT_EQ(event->getName(), "No id");
    EXPECT_EQ(Trelmo::GI()->getPathImageEvent(), "") << "not set without an id";
    EXPECT_EQ(fake.count("/pic.jpg"), 1) << "downloaded under the name for id 0";
    EXPECT_FALSE(std::filesystem::exists(harness->dataDir() + "event_0.jpg")) << "it was no picture";
}

// One bad answer and the text the dialog must show for it. An empty message means that the label
// stays blank.
struct GiftFault {
    const char* name;
    int status;
    const char* body;
    const char* message;
};

TEST_F(BackendFaults, giftAnswersNoServerShouldGivePayNothing) {
    // A proper answer is an array of coins and kind. A missing kind or an error status gives the
    // system error, even when the body would pay, as with status 500 and [50,1]. Status 200 with
    // an unknown kind, a wrong type or no array leaves the label blank.
    const GiftFault cases[] = {
        {"coins without a kind", 200, "[50]", "System error. Please try again."},
        {"an unknown kind", 200, "[50,7]", ""},
        {"a kind of the wrong type", 200, "[50,\"1\"]", ""},
        {"an object", 200, R"({"coins":50})", ""},
        {"not JSON", 200, "<html>", ""},
        {"a server error", 500, "[50,1]", "System error. Please try again."},
        {"refused by the rate limit", 429, "{}", "System error. Please try again."},
    };
    fake.answer(kAppInfo, "{}");
    launch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.answer(kGift, c.body, c.status);
        // A new dialog for each case, so no message is left over from the one before. The same
        // code can be sent every time because no case stores it as used.
        DialogGiftCode* d = openGiftCode();
        send(d, "CODE1");
        EXPECT_TRUE(d->isSending);
        harness->wait(0.1);
        EXPECT_FALSE(d->isSending);
        EXPECT_EQ(d->messageLabel->getString(), c.message);
        EXPECT_EQ(coins(), 200);
        EXPECT_TRUE(DataGameManager::getInstance()->getGiftCodes().empty());
        d->hide();
    }
}

TEST_F(BackendFaults, afterASystemErrorANewSendAsksAgain) {
    fake.answer(kAppInfo, "{}");
    fake.answer(kGift, "", 503);
    launch();
    DialogGiftCode* d = openGiftCode();
    send(d, "AGAIN");
    harness->wait(0.1);
    EXPECT_EQ(d->messageLabel->getString(), "System error. Please try again.");
    fake.answer(kGift, "[0,1]");
    harness->tapNode(findText(d, "SEND"));
    harness->wait(0.1);
    EXPECT_EQ(fake.count(kGift), 2);
    EXPECT_EQ(d->messageLabel->getString(), "Giftcode is wrong, or is used. Please try again.");
    // The longest message wraps inside the panel, clear of its rim on both sides.
    d->messageLabel->updateTexture();
    const engine::Rect line = d->messageLabel->boundingBox();
    const float panel = d->messageLabel->parent()->contentSize().width;
    EXPECT_GE(line.minX(), 40.0f);
    EXPECT_LE(line.maxX(), panel - 40.0f);
}

}  // namespace
