// The backend client against a real glimzo-server on loopback, seeded through its admin tool:
// the app-info answer and its dispatch, house ads with their pictures and dialog, the promotion
// event from fetch to reward, gift codes, and the player and push-id reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/ImageBuffer.h"
#include "game/backend/Trelmo.h"
#include "game/dialogs/DialogGiftCode.h"
#include "game/dialogs/DialogMessage.h"
#include "game/dialogs/WaitDialog.h"
#include "game/state/DataGameManager.h"
#include "game/ui/Assets.h"
#include "support/ServerProcess.h"
#include "tests/game/menu_fixture.h"

namespace {

const char* const kGame = "morvane.studio.glimzo";
const char* const kPebble = "morvane.studio.pebblestack";

class BackendServer : public MenuFixture {
protected:
    // The order matters: the demo data is seeded first, then the configuration is adjusted, and
    // the server starts last. Tests may still call config() afterwards, as long as they do so
    // before booting the game.
    void SetUp() override {
        ASSERT_TRUE(server.seedDemo());
        // The demo's event (1, an install event) and every menu build taking the promotion branch.
        config({"--showad", "10"});
        ASSERT_TRUE(server.start());
    }
    // Puts the command and the game's package in front of the given options, so {"--event", "0"}
    // runs as "config set --package morvane.studio.glimzo --event 0". Options not named keep their
    // values: the showad of 10 from SetUp survives a later change of the event.
    void config(std::vector<std::string> args) {
        args.insert(args.begin(), {"config", "set", "--package", kGame});
        ASSERT_EQ(server.admin(args), 0);
    }
    // Boots the game on the server with its start-up request in flight: no frame has run yet.
    void start() { bootWithoutFrame({"--backend", server.url()}); }
    // A stored event, as a launch would have loaded it.
    void seedEvent(const std::string& json) {
        settings().setString("events", json);
        DataGameManager::getInstance()->initEvent();
    }
    // Lets the answers (and the requests they lead to) arrive.
    void answers() { harness->wait(0.1); }
    // Boots the game on the server and lets its start-up requests finish.
    void launch() {
        start();
        answers();
    }
    // What the server counts for a gift code ("giftcode show").
    std::string giftUse(const std::string& code) {
        // The tool's output is returned as plain text, so a test can compare it before and after
        // an action without knowing its layout.
        std::string out;
        server.admin({"giftcode", "show", code}, &out);
        return out;
    }
    // Null when the menu has no such child, since a dynamic_cast of null is null. Tests use this
    // to check that nothing is offered.
    DialogMessage* promotionOn(HelloWorld* m) { return dynamic_cast<DialogMessage*>(findName(m, "DialogMessage")); }
    Events* event() { return DataGameManager::getInstance()->getCurrentEvent(); }
    int coins() const { return settings().getInt("gqv_coin", 200); }
    std::string data(const std::string& name) const { return harness->dataDir() + name; }
    // The menu after the start-up answers, its daily bonus closed.
    HelloWorld* menuAfterAnswers() {
        // Whether a promotion is shown is decided while the menu is being built, so a menu made
        // before the answers came cannot show it. Use the returned menu from here on rather than
        // an earlier pointer.
        HelloWorld* m = rebuildMenu();
        m->dailyBonus->hide();
        harness->frame();
        return m;
    }

    ServerProcess server;
};

TEST_F(BackendServer, theBanSwitchRaisesTheUpdateAlertWithTheServersLink) {
    // Changed on the running server before the game boots, so the first app-info answer already
    // carries the ban and the link.
    config({"--ban", "true", "--link", "https://example.invalid/update"});
    launch();
    EXPECT_TRUE(Trelmo::GI()->getIsBan());
    ASSERT_EQ(host->log.count("showAlert"), 1u);
    EXPECT_EQ(host->log.last("showAlert")->args,
              (std::vector<std::string>{"Cập nhật để có những tính năng mới nhất bạn nhé", "Cập nhật",
                                        "https://example.invalid/update", "0"}));
    EXPECT_EQ(Trelmo::GI()->getIdMyApp(), "glimzo");
}

TEST_F(BackendServer, eventZeroClearsTheStoredEventAndBringsAHouseAdWithItsPicture) {
    config({"--event", "0"});
    start();
    // Event 9 is there to be cleared; without it the empty store and id 0 below would prove
    // nothing.
    seedEvent(R"({"i":9,"t":0,"s":1,"r":9,"lb":"","le":"","p":"x.y","n":"Old"})");
    answers();
    EXPECT_EQ(DataGameManager::getInstance()->getShowAd(), 10);
    EXPECT_EQ(settings().getString("events", "x"), "");
    EXPECT_EQ(event()->getIdEvent(), 0);
    Trelmo* client = Trelmo::GI();
    ASSERT_FALSE(client->getIdAppTrelmo().empty());
    EXPECT_NE(client->getUniqIdAppTrelmo(), kGame) << "never the game itself";
    // The file is named after the ad's id, so id 2 is stored as "2.jpg" in the data directory.
    EXPECT_EQ(client->getPathImageTrelmo(), data(client->getIdAppTrelmo() + ".jpg"));
    EXPECT_TRUE(client->getIsLoadFinish());
    engine::ImageBuffer saved;
    // Decoding the saved file again shows that a whole picture was written, and the format check
    // shows that its content is JPEG and not just its name.
    EXPECT_TRUE(saved.decode(engine::FileUtils::getInstance().readBytes(client->getPathImageTrelmo())));
    EXPECT_EQ(saved.sourceFormat(), engine::ImageBuffer::Format::Jpeg);

    // Starting at 4 makes the 0 below a real reset, and the fallback of -1 there makes a missing
    // key fail.
    settings().setInt("numOPEN", 4);
    HelloWorld* m = menuAfterAnswers();
    DialogMessage* ad = promotionOn(m);
    ASSERT_NE(ad, nullptr);
    EXPECT_EQ(ad->localZOrder(), 10);
    EXPECT_EQ(settings().getInt("numOPEN", -1), 0);
}

TEST_F(BackendServer, aHousePictureAlreadyOnDiskIsUsedAsItIs) {
    config({"--event", "0"});
    start();
    // Our own picture under each of the demo's house-ad ids, whichever comes in turn.
    engine::ImageBuffer mine;
    // Written after start() and before answers(): the data directory belongs to the booted game,
    // and the client looks for the file once the house-ad answer arrives.
    ASSERT_TRUE(mine.decode(engine::FileUtils::getInstance().readBytes(
        engine::FileUtils::getInstance().fullPath("res/coin.png"))));
    for (const char* id : {"1", "2", "3"}) ASSERT_TRUE(mine.save(data(std::string(id) + ".jpg"), false));
    // One size is enough for all three ids, because the same picture was saved under each of them.
    const auto size = std::filesystem::file_size(data("1.jpg"));
    answers();
    const std::string served = Trelmo::GI()->getIdAppTrelmo();
    ASSERT_FALSE(served.empty());
    EXPECT_TRUE(Trelmo::GI()->getIsLoadFinish());
    EXPECT_EQ(std::filesystem::file_size(data(served + ".jpg")), size) << "not downloaded again";
    DialogMessage* ad = promotionOn(menuAfterAnswers());
    ASSERT_NE(ad, nullptr);
    EXPECT_EQ(ad->banner->contentSize().width, mine.width()) << "the picture on disk is shown";
}

TEST_F(BackendServer, theHouseAdOpensItsLinkOnThePictureOnlyAndNeverForAnInstalledApp) {
    config({"--event", "0"});
    launch();
    Trelmo* client = Trelmo::GI();
    HelloWorld* m = menuAfterAnswers();
    DialogMessage* ad = promotionOn(m);
    ASSERT_NE(ad, nullptr);
    ASSERT_NE(ad->banner, nullptr);
    const engine::Rect picture = ad->banner->worldBoundingBox();

    // The veil beside the picture swallows the touch and does nothing.
    harness->tap(picture.minX() - 20, picture.midY());
    EXPECT_EQ(host->log.count("openLink"), 0u);
    EXPECT_EQ(promotionOn(m), ad);

    harness->tap(picture.midX(), picture.midY());
    ASSERT_EQ(host->log.count("openLink"), 1u);
    EXPECT_EQ(host->log.last("openLink")->args.at(0), client->getLinkDownloadGameTrelmo());
    EXPECT_EQ(promotionOn(m), nullptr) << "closed at once";
    EXPECT_EQ(plugins.analytics->log.last("logEvent")->args,
              (std::vector<std::string>{"BannerAd", "idEvent=" + client->getIdAppTrelmo()}));

    host->setInstalled(client->getUniqIdAppTrelmo(), true);
    EXPECT_EQ(DialogMessage::createHouseAd(*client), nullptr);
    EXPECT_EQ(promotionOn(menuAfterAnswers()), nullptr);
}

TEST_F(BackendServer, theCloseButtonRemovesTheDialogAndClearsTheShowingFlag) {
    launch();
    HelloWorld* m = menuAfterAnswers();  // starts the event picture's download
    harness->wait(0.1);
    m = menuAfterAnswers();
    DialogMessage* dialog = promotionOn(m);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(event()->isShowing);
    harness->tapNode(dialog->btnX);
    EXPECT_EQ(promotionOn(m), nullptr);
    EXPECT_FALSE(event()->isShowing);
    // State 0 means the event is still new, which is why the next menu build offers it again.
    EXPECT_EQ(event()->getStateEvent(), 0) << "closing sets no state";
    EXPECT_NE(promotionOn(menuAfterAnswers()), nullptr) << "offered again";
}

// Follows the event's state through its life: 0 while new, 1 once the banner has opened the link,
// 2 once the app is found installed and the reward is paid. State 2 must survive a relaunch, or
// the same event could be offered and paid again.
TEST_F(BackendServer, anInstallEventLeadsFromItsBannerThroughTheInstallCheckToTheReward) {
    launch();
    // A new event: the record is filled from the answer and its picture downloaded.
    EXPECT_EQ(event()->getIdEvent(), 1);
    EXPECT_EQ(event()->getName(), "Pebble Stack");
    EXPECT_EQ(event()->getReward(), 150);
    EXPECT_EQ(event()->getPackage(), kPebble);
    EXPECT_EQ(event()->getStateEvent(), 0);
    EXPECT_EQ(Trelmo::GI()->getPathImageEvent(), data("event_1.jpg"));
    EXPECT_TRUE(std::filesystem::exists(data("event_1.jpg")));
    EXPECT_EQ(settings().getString("events", "x"), "") << "stored at the next background";
    EXPECT_EQ(Trelmo::GI()->getIdAppTrelmo(), "") << "no house ad while an event is new";

    HelloWorld* m = menuAfterAnswers();
    DialogMessage* banner = promotionOn(m);
    ASSERT_NE(banner, nullptr);
    harness->tapNode(banner->banner);
    EXPECT_EQ(event()->getStateEvent(), 1);
    EXPECT_EQ(host->log.last("openLink")->args.at(0), "market://details?id=morvane.studio.pebblestack");
    EXPECT_EQ(plugins.analytics->log.last("logEvent")->args,
              (std::vector<std::string>{"BannerEvent", "idEvent=1"}));

    harness->background();
    // The app appears while the game is in the background, as it would after a visit to the store;
    // the return to the foreground is what triggers the install check.
    host->setInstalled(kPebble, true);
    harness->foreground();
    // The starting balance of 200 plus the event's reward of 150.
    EXPECT_EQ(coins(), 350);
    EXPECT_EQ(event()->getStateEvent(), 2);
    EXPECT_EQ(promotionOn(menuAfterAnswers()), nullptr) << "a done event is not offered";

    // The next launch: the configuration names the done event, so a house ad comes instead.
    harness->background();
    // Read before the next start() and handed back through seedEvent(), so the second launch knows
    // the event as done before the server names it again.
    const std::string stored = settings().getString("events", "");
    start();
    seedEvent(stored);
    answers();
    EXPECT_EQ(event()->getStateEvent(), 2);
    EXPECT_FALSE(Trelmo::GI()->getIdAppTrelmo().empty());
}

TEST_F(BackendServer, aLinkEventIsDoneWithItsTapAndNeverOfferedAgain) {
    std::string id;
    ASSERT_EQ(server.admin({"event", "add", "--name", "Lantern Maze", "--link", "https://example.invalid/lantern",
                            "--banner", engine::FileUtils::getInstance().fullPath("res/bg_dialog.png"), "--media",
                            server.media(), "--type", "1"},
                           &id),
              0);
    // The tool prints the new event's id followed by a line break. Only the part before it is
    // kept, since the id goes straight into the next command.
    id = id.substr(0, id.find('\n'));
    config({"--event", id});
    launch();
    EXPECT_EQ(event()->getTypeEvent(), 1);
    menuAfterAnswers();
    harness->wait(0.1);
    DialogMessage* banner = promotionOn(menuAfterAnswers());
    ASSERT_NE(banner, nullptr);
    harness->tapNode(banner->banner);
    // Goes from 0 to 2 in one step. A link event has no app whose installation could be checked,
    // so state 1 is skipped.
    EXPECT_EQ(event()->getStateEvent(), 2);
    EXPECT_EQ(coins(), 200) << "a link event pays nothing";
    EXPECT_EQ(promotionOn(menuAfterAnswers()), nullptr);
}

TEST_F(BackendServer, theConfigurationNamingTheStoredEventFetchesOnlyWhatIsNeeded) {
    // A stored state and whether a house ad is expected with it. Only the done event, state 2,
    // makes room for an ad.
    struct Case {
        int state;
        bool houseAd;
    };
    for (Case c : {Case{0, false}, Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE(c.state);
        start();
        // The stored package "x" differs from the one the server holds for event 1. If the event
        // were fetched again, the package would change, so finding "x" afterwards shows that it
        // was not.
        seedEvent(R"({"i":1,"t":0,"s":)" + std::to_string(c.state) +
                  R"(,"r":150,"lb":"","le":"","p":"x","n":"Pebble Stack"})");
        answers();
        EXPECT_EQ(event()->getStateEvent(), c.state) << "the stored event is kept";
        EXPECT_EQ(event()->getPackage(), "x");
        EXPECT_EQ(!Trelmo::GI()->getIdAppTrelmo().empty(), c.houseAd);
    }
}

TEST_F(BackendServer, anotherEventIsNotFetchedWhileTheBannerIsOnScreen) {
    start();
    // The stored event is 7 while the server's configuration names event 1, so the client has a
    // reason to fetch and only the showing flag keeps it from doing so.
    seedEvent(R"({"i":7,"t":0,"s":0,"r":5,"lb":"","le":"","p":"x","n":"Seven"})");
    // Set after seeding, so that it applies to the event just loaded, and before the answer is
    // handled.
    event()->isShowing = true;
    answers();
    EXPECT_EQ(event()->getIdEvent(), 7);
    EXPECT_EQ(Trelmo::GI()->getIdAppTrelmo(), "") << "nor a house ad";
}

class GiftCodes : public BackendServer {
protected:
    DialogGiftCode* open() {
        engine::RefPtr<DialogGiftCode> dialog = DialogGiftCode::create(Assets::kMessageFrame);
        menu()->addChild(dialog, 5);
        dialog->show();
        return dialog.get();
    }
    // Sends a code and waits for the outcome, so the returned text is the final message. Tests
    // that look at a request in flight tap the button themselves instead.
    std::string send(DialogGiftCode* d, const std::string& code) {
        d->codeBox->setText(code);
        harness->tapNode(d->btnOne);
        harness->wait(0.1);
        return d->messageLabel->getString();
    }
    engine::Color4B colour(DialogGiftCode* d) const { return d->messageLabel->textColor(); }
};

// The steps share one dialog, one balance and one list of used codes, so their order matters. The
// balance goes 200, 250, 260, 270 and then stays. WELCOME50 pays once and is remembered on the
// device; FREE10 pays each time and is not stored. A refusal leaves the balance alone, and the
// lower-case spelling counts as a different code.
TEST_F(GiftCodes, eachAnswerOfTheServerGivesItsMessageAndCoins) {
    launch();
    DialogGiftCode* d = open();
    struct Step {
        const char* code;
        const char* message;
        int coins;
        bool green;
    };
    const Step steps[] = {
        {"WELCOME50", "You get 50 coin from giftcode.", 250, true},
        {"WELCOME50", "Giftcode is used.", 250, false},
        {"FREE10", "You get 10 coin from giftcode.", 260, true},
        {"FREE10", "You get 10 coin from giftcode.", 270, true},
        {"NOSUCHCODE", "Giftcode is wrong, or is used. Please try again.", 270, false},
        {"OLD2020", "Giftcode is wrong, or is used. Please try again.", 270, false},
        {"welcome50", "Giftcode is wrong, or is used. Please try again.", 270, false},
        {"", "Please type giftcode.", 270, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.code);
        EXPECT_EQ(send(d, s.code), s.message);
        EXPECT_EQ(coins(), s.coins);
        const engine::Color4B c = colour(d);
        // Together these two checks demand pure green or pure red. Any other colour fails one of
        // them, whichever result the step expects.
        EXPECT_EQ(c.r == 0 && c.g == 255 && c.b == 0, s.green);
        EXPECT_EQ(c.r == 255 && c.g == 0 && c.b == 0, !s.green);
        EXPECT_FALSE(d->isSending);
    }
    EXPECT_EQ(settings().getString("keyGift", ""), R"(["WELCOME50"])");
    EXPECT_NE(giftUse("WELCOME50").find("1"), std::string::npos);
    // Eight steps less the one with an empty code make 7.
    EXPECT_EQ(plugins.analytics->log.count("logEvent"), 7u) << "every SEND with a code, the refused one too";
}

TEST_F(GiftCodes, aUsedCodeIsRefusedOnTheDeviceWithoutAskingTheServer) {
    launch();
    DialogGiftCode* d = open();
    send(d, "LUCKY3");
    // Taken after the first redemption, so a second one reaching the server would change the text
    // compared below.
    const std::string used = giftUse("LUCKY3");
    EXPECT_EQ(send(d, "LUCKY3"), "Giftcode is used.");
    EXPECT_EQ(giftUse("LUCKY3"), used) << "no second redemption counted";
    EXPECT_EQ(WaitDialog::getInstance()->parent(), nullptr) << "the wait indicator is gone";
}

TEST_F(GiftCodes, aSecondSendWhileTheFirstIsInFlightDoesNothing) {
    launch();
    DialogGiftCode* d = open();
    // FREE10 can be redeemed repeatedly, so a second request would show up as 220 coins. A code
    // that pays once would hide it, since the server would refuse the repeat.
    d->codeBox->setText("FREE10");
    harness->tapNode(d->btnOne);
    EXPECT_TRUE(d->isSending);
    EXPECT_NE(WaitDialog::getInstance()->parent(), nullptr) << "the wait indicator spins";
    harness->tapNode(d->btnOne);
    harness->wait(0.1);
    EXPECT_EQ(coins(), 210) << "one request, paid once";
    EXPECT_EQ(plugins.analytics->log.count("logEvent"), 1u);
}

TEST_F(GiftCodes, aCodeInFlightIsNotSentAgainFromAReopenedDialog) {
    launch();
    ASSERT_NE(giftUse("FREE10").find("used: 0\n"), std::string::npos);
    DialogGiftCode* first = open();
    first->codeBox->setText("FREE10");
    harness->tapNode(first->btnOne);
    harness->tapNode(first->btnX);  // closed before the answer is in
    DialogGiftCode* second = open();
    second->codeBox->setText("FREE10");
    harness->tapNode(second->btnOne);
    EXPECT_TRUE(second->isSending) << "it waits for the answer already asked for";
    harness->wait(0.1);
    EXPECT_FALSE(second->isSending);
    EXPECT_EQ(second->messageLabel->getString(), "You get 10 coin from giftcode.");
    EXPECT_EQ(coins(), 210) << "paid once";
    EXPECT_EQ(WaitDialog::getInstance()->parent(), nullptr);
    EXPECT_NE(giftUse("FREE10").find("used: 1\n"), std::string::npos) << "one request, one use";
    // With its answer in, the code can be sent again: a second use, paid again.
    EXPECT_EQ(send(second, "FREE10"), "You get 10 coin from giftcode.");
    EXPECT_EQ(coins(), 220);
    EXPECT_NE(giftUse("FREE10").find("used: 2\n"), std::string::npos);
}

TEST_F(GiftCodes, aDialogClosedWhileItsCodeIsCheckedStillPaysWhatTheServerCounted) {
    launch();
    DialogGiftCode* d = open();
    d->codeBox->setText("WELCOME50");
    harness->tapNode(d->btnOne);
    // Closed before the answer has been handled. The server may already have counted the code, so
    // dropping the answer would cost the player the coins.
    harness->tapNode(d->btnX);
    EXPECT_EQ(d->parent(), nullptr);  // kept alive by its request
    // The dialog is not touched after this wait: it is out of the tree, and the request that kept
    // it alive has finished. The checks below read the settings and the wait indicator instead.
    harness->wait(0.1);
    EXPECT_EQ(coins(), 250);
    EXPECT_EQ(settings().getString("keyGift", ""), R"(["WELCOME50"])");
    EXPECT_EQ(WaitDialog::getInstance()->parent(), nullptr);
}

TEST_F(GiftCodes, theFieldTakesFifteenCharactersAndClearsItsPlaceholder) {
    launch();
    DialogGiftCode* d = open();
    harness->tapNode(d->codeBox);
    EXPECT_EQ(d->codeBox->getPlaceHolder(), "");
    // Twenty letters are typed and the field keeps the first fifteen, A to O.
    harness->text("ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(d->codeBox->getText(), "ABCDEFGHIJKLMNO");
}

TEST_F(BackendServer, theProfileAndThePushIdReachTheServer) {
    launch();
    DataGameManager* data = DataGameManager::getInstance();
    data->setEmail("ann@example.com");
    data->setName("Ann Lê");
    data->setIdOnesignal("push-1");
    Trelmo::GI()->onPostInfoPlayer();
    Trelmo::GI()->updateOneSignal();
    harness->wait(0.1);
    EXPECT_TRUE(settings().getBool("issendinfo", false));
    std::string players, pushes;
    server.admin({"players", "list"}, &players);
    server.admin({"device", "list"}, &pushes);
    EXPECT_NE(players.find("ann@example.com"), std::string::npos) << players;
    EXPECT_NE(players.find("Ann Lê"), std::string::npos) << players;
    EXPECT_NE(pushes.find("push-1"), std::string::npos) << pushes;
}

}  // namespace
