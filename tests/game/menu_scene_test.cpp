// The main menu as a player meets it: the layout and balance, where each button leads, the share
// offer's chances and its one-time reward, the install check of a promotion event, the entry ads,
// and the desktop Escape key.
#include "engine/NotificationCenter.h"
#include "game/dialogs/DialogSetting.h"
#include "game/play/GameScene.h"
#include "game/state/DataGameManager.h"
#include "tests/game/menu_fixture.h"

using namespace menutime;

// Builds the real main menu in a headless game, drives it by taps and keys, and checks the stored
// settings, the labels and the calls recorded by the host and plug-ins. The menu reads its state
// while it is being built, so a test writes settings or event data first and rebuilds afterwards,
// then goes on with the new pointer. The daily bonus can open together with the menu, so tests
// hide it before tapping what lies under it. Coins are kept under gqv_coin and start at 200, the
// base of the totals expected here.
class MenuScene : public MenuFixture {
protected:
    // Builds `n` menus at level `level` and counts those that offered the share.
    int shareOffers(int level, int n) {
        settings().setInt("curLevel", level);
        int offers = 0;
        for (int i = 0; i < n; ++i) {
            HelloWorld* m = rebuildMenu();
            // A menu that makes no offer may have no share dialog at all, so the pointer is
            // checked before its state.
            if (m->shareDialog && m->shareDialog->isShown()) ++offers;
        }
        return offers;
    }
};

TEST_F(MenuScene, laysOutTheBalanceAndTheButtonsAtTheirPlaces) {
    HelloWorld* m = menu();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(DataGameManager::getInstance()->getCurrentScreen(), 1);
    const struct {
        const char* name;
        float x, y;
    } places[] = {
        {"btnSettings", 60, 1220}, {"btnPlay", 360, 490}, {"btnFacebook", 285, 170},
        {"btnDaily", 435, 170},    {"btnRate", 585, 170},
    };
    for (const auto& p : places) {
        engine::Node* button = findName(m, p.name);
        ASSERT_NE(button, nullptr) << p.name;
        // Centres are compared in world coordinates, so a button may move to another parent as
        // long as it stays put on the screen.
        EXPECT_NEAR(centre(button).x, p.x, 0.5) << p.name;
        EXPECT_NEAR(centre(button).y, p.y, 0.5) << p.name;
    }
    engine::Node* bar = findName(m, "coinBar");
    ASSERT_NE(bar, nullptr);
    // The stage is 720 wide, so a bar ending 40 short of the right edge has its maxX at 680.
    EXPECT_NEAR(bar->worldBoundingBox().maxX(), 680, 0.5) << "40 from the right edge";
    EXPECT_EQ(bar->localZOrder(), 1);
    // The bonus must stay above the coin bar at 1 and below the settings dialog, which the next
    // test expects at 3.
    EXPECT_EQ(m->dailyBonus->localZOrder(), 2);
}

TEST_F(MenuScene, playStartsTheStoredLevelAndSettingsOpensOverTheMenu) {
    settings().setInt("curChap", 2);
    settings().setInt("curLevel", 31);
    HelloWorld* m = rebuildMenu();
    m->dailyBonus->hide();
    harness->tapNode(findName(m, "btnSettings"));
    // The cast gives null both when no node has this name and when the node is of another type, so
    // the assert covers both.
    auto* dialog = dynamic_cast<DialogSeting*>(findName(m, "DialogSeting"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->localZOrder(), 3);
    EXPECT_TRUE(dialog->isShown());
    dialog->hide();
    harness->wait(0.6);

    harness->tapNode(findName(m, "btnPlay"));
    waitFade();
    // The cast succeeds only once the fade has handed the stage to the puzzle screen, hence the
    // wait before it.
    auto* game = dynamic_cast<GameScene*>(harness->scene());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(harness->find<engine::Label>("lbLevel")->getString(), "LV 31")
        << "the badge shows the stored level";
}

TEST_F(MenuScene, theFacebookAndRateButtonsGoToTheHost) {
    menu()->dailyBonus->hide();
    harness->tapNode(findName(menu(), "btnFacebook"));
    harness->tapNode(findName(menu(), "btnRate"));
    // This is an assert because the next line dereferences the last openLink call, which must
    // exist.
    ASSERT_EQ(host->log.count("openLink"), 1u);
    EXPECT_FALSE(host->log.last("openLink")->args.at(0).empty());
    EXPECT_EQ(host->log.count("rateApp"), 1u);
}

TEST_F(MenuScene, theShareOfferComesFromLevelTenWithItsChances) {
    EXPECT_EQ(shareOffers(9, 20), 0);
    EXPECT_EQ(shareOffers(10, 20), 20);
    // At 3 in 10, 300 menus give about 90 offers. The bounds lie 30 to either side, nearly four
    // standard deviations (about 8), and the fixture's fixed seed makes the draws repeatable.
    const int later = shareOffers(11, 300);
    EXPECT_GT(later, 60) << "about 3 in 10";
    EXPECT_LT(later, 120) << "about 3 in 10";
}

TEST_F(MenuScene, sharingPaysTwoHundredAtOnceAndTheOfferNeverComesBack) {
    // Level 10 is where the offer is certain, so the dialog can be relied on without repeated
    // tries.
    settings().setInt("curLevel", 10);
    HelloWorld* m = rebuildMenu();
    m->dailyBonus->hide();
    ASSERT_NE(m->shareDialog, nullptr);
    EXPECT_EQ(m->shareDialog->titleLabel->getString(), "Share Game");
    EXPECT_EQ(m->shareDialog->contentLabel->getString(),
              "If you love to play game, please Share and get 200 coin!");

    // Closing it pays nothing; the next menu offers it again.
    harness->tapNode(m->shareDialog->btnX);
    EXPECT_FALSE(m->shareDialog->isShown());
    // The default of 200 lets this pass whether the balance was never written or was written
    // unchanged.
    EXPECT_EQ(settings().getInt("gqv_coin", 200), 200);
    m = rebuildMenu();
    m->dailyBonus->hide();
    ASSERT_TRUE(m->shareDialog && m->shareDialog->isShown());

    harness->tapNode(m->shareDialog->btnOne);
    // With a default of 0, only a stored balance can pass: 200 at the start plus the reward of
    // 200.
    EXPECT_EQ(settings().getInt("gqv_coin", 0), 400);
    EXPECT_EQ(m->lbCoin->getString(), "400") << "the coin notice refreshed the label";
    EXPECT_TRUE(settings().getBool("keyShare", false));
    EXPECT_FALSE(m->shareDialog->isShown());
    // The test sends no login answer, so the coins and the flag checked above do not depend on
    // one.
    EXPECT_EQ(plugins.facebook->log.count("requestReadPermissions"), 1u)
        << "logged out: the login comes first";
    EXPECT_EQ(ZorvFacebookListener::title, "Glimzo - Guessing Word Form Picture");
    EXPECT_EQ(ZorvFacebookListener::content, "Awesome! Glimzo is great puzzle game.");
    EXPECT_EQ(ZorvFacebookListener::link, DataGameManager::getInstance()->getLinkShare());

    // Level 10 would otherwise offer it 5 times out of 5. At level 11's rate, 30 menus would show
    // about 9 offers, so a zero is no accident.
    EXPECT_EQ(shareOffers(10, 5), 0);
    EXPECT_EQ(shareOffers(12, 30), 0);
}

TEST_F(MenuScene, aPendingInstallIsPaidOnceTheGameIsInstalled) {
    // The event belongs to the shared manager and not to the menu, so its state carries over from
    // one rebuild to the next.
    Events* event = DataGameManager::getInstance()->getCurrentEvent();
    event->setIdEvent(0);  // the menu check does not look at the id
    event->setTypeEvent(0);
    // State 1 marks the install as pending; the menu that finds the package installed moves it to
    // 2.
    event->setState(1);
    event->setReward(70);
    event->setName("Other Game");
    event->setPackage("com.example.other");

    HelloWorld* m = rebuildMenu();
    EXPECT_EQ(findText(m, "You get 70 coin from Event Other Game"), nullptr) << "not installed: nothing";
    EXPECT_EQ(event->getStateEvent(), 1);

    host->setInstalled("com.example.other", true);
    m = rebuildMenu();
    m->dailyBonus->hide();
    EXPECT_EQ(event->getStateEvent(), 2);
    engine::Node* text = findText(m, "You get 70 coin from Event Other Game");
    ASSERT_NE(text, nullptr);
    // The starting 200 plus the event's reward of 70 makes 270.
    EXPECT_EQ(settings().getInt("gqv_coin", 0), 270) << "paid when found, before OK";
    EXPECT_EQ(m->lbCoin->getString(), "270");
    harness->tapNode(findText(m, "OK"));
    EXPECT_EQ(settings().getInt("gqv_coin", 0), 270) << "OK only closes";

    // The package is still installed here, so only the event's state 2 keeps this menu from paying
    // again, which would give 340.
    rebuildMenu();
    EXPECT_EQ(settings().getInt("gqv_coin", 0), 270) << "paid once";
}

TEST_F(MenuScene, theEntryAdsRunTheInterstitialUntilTheBackendAsksForPromotions) {
    // The menu built during boot has already made ad calls, so the log is emptied to count those
    // of one rebuild.
    plugins.ads->log.clear();
    rebuildMenu();
    EXPECT_EQ(plugins.ads->log.count("isAvailable"), 2u) << "the interstitial's and the banner's";
    // One opening comes from the boot's menu and one from the rebuild.
    EXPECT_EQ(settings().getInt("numOPEN", 0), 2);

    // The promotion branch (no house ad known): no interstitial, and the open counter restarts.
    DataGameManager::getInstance()->setShowAd(10);
    plugins.ads->log.clear();
    rebuildMenu();
    EXPECT_EQ(plugins.ads->log.count("isAvailable"), 1u) << "the banner's only";
    // The default of -1 tells a stored 0 from a missing key.
    EXPECT_EQ(settings().getInt("numOPEN", -1), 0);
    // The setting lives on the shared manager, so it is put back rather than left switched to
    // promotions.
    DataGameManager::getInstance()->setShowAd(0);
}

TEST_F(MenuScene, escapeClosesTheTopDialogThenAsksBeforeQuitting) {
    HelloWorld* m = menu();
    ASSERT_TRUE(m->dailyBonus->isShown());
    harness->key("Escape");
    EXPECT_FALSE(m->dailyBonus->isShown());
    EXPECT_FALSE(engine::Director::getInstance().isQuitRequested());

    harness->key("Escape");
    // The quit dialog is made on demand: the pointer stays null until an Escape finds no other
    // dialog to close.
    ASSERT_NE(m->quitDialog, nullptr);
    EXPECT_TRUE(m->quitDialog->isShown());
    harness->key("Escape");
    EXPECT_FALSE(m->quitDialog->isShown()) << "a second Escape keeps playing";
    EXPECT_FALSE(engine::Director::getInstance().isQuitRequested());

    harness->key("Escape");
    // The fourth Escape has opened the question again, and its first button is the one that
    // confirms quitting.
    harness->tapNode(m->quitDialog->btnOne);
    EXPECT_TRUE(engine::Director::getInstance().isQuitRequested());
}

TEST_F(MenuScene, keysDuringAFadeReachNeitherTheLeavingNorTheComingScreen) {
    HelloWorld* m = menu();
    m->dailyBonus->hide();
    // The boot's menu is already counted, so later openings are measured from this value.
    const int opened = settings().getInt("numOPEN", 0);

    // Escape while the menu fades out to the puzzle screen: no quit question on the way.
    harness->tapNode(findName(m, "btnPlay"));
    harness->key("Escape");
    harness->wait(0.1);
    harness->key("Escape");
    // This is read before the fade ends, while the leaving menu is still there to look at.
    EXPECT_EQ(m->quitDialog, nullptr);
    waitFade();
    auto* game = dynamic_cast<GameScene*>(harness->scene());
    ASSERT_NE(game, nullptr);

    // Two Escapes 0.1 s apart on the puzzle screen build one menu, not two.
    harness->key("Escape");
    harness->wait(0.1);
    harness->key("Escape");
    harness->key("Escape");
    waitFade();
    HelloWorld* back = menu();
    ASSERT_NE(back, nullptr);
    // Building a menu adds one to numOPEN, so a second menu made by the later presses would show
    // up as opened + 2.
    EXPECT_EQ(settings().getInt("numOPEN", 0), opened + 1);
    EXPECT_EQ(back->quitDialog, nullptr) << "the arriving menu heard none of them";

    // Once the fade is over, keys work again.
    harness->key("Escape");
    // The press before this one closes the daily bonus that arrived with the menu; this one brings
    // up the quit question.
    harness->key("Escape");
    ASSERT_NE(back->quitDialog, nullptr);
    EXPECT_TRUE(back->quitDialog->isShown());
}

TEST_F(MenuScene, theCoinLabelFollowsTheNoticeOnlyWhileTheMenuIsOnStage) {
    HelloWorld* m = menu();
    // changeCoin takes a difference, so the starting 200 is subtracted to reach a balance of
    // exactly 123456.
    DataGameManager::getInstance()->changeCoin(123456 - 200);
    engine::NotificationCenter::getInstance().post("event_update_coin");
    EXPECT_EQ(m->lbCoin->getString(), DataGameManager::formatCoins(123456));

    // Replacing the scene drops the stage's hold on the menu; this reference keeps it alive so
    // that its label can still be read.
    engine::RefPtr<HelloWorld> keep(m);
    show(LevelScene::createScene(10));
    DataGameManager::getInstance()->changeCoin(1);
    engine::NotificationCenter::getInstance().post("event_update_coin");
    // The balance is now 123457, so a label still showing 123456 proves that the notice was not
    // heard.
    EXPECT_EQ(m->lbCoin->getString(), DataGameManager::formatCoins(123456))
        << "an off-stage menu hears nothing";
}
