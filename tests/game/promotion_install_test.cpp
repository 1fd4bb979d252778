// The install checks of a promotion event: on the way back to the foreground and at each main
// menu build. A found install pays at that moment, state and coins written together; "OK" only
// closes. Also played by the real binary and killed after every step of the road.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/SettingsStore.h"
#include "engine/Director.h"
#include "game/app/HelloWorld.h"
#include "game/play/GameScene.h"
#include "game/state/DataGameManager.h"
#include "game/state/Events.h"
#include "support/GameProcess.h"
#include "tests/game/menu_fixture.h"

namespace {

const char* const kPackage = "com.example.other";

class InstallCheck : public MenuFixture {
protected:
    // The event the player was sent to install (banner tapped, state 1).
    Events* sentToInstall(int id = 5, int type = Events::Install) {
        Events* event = DataGameManager::getInstance()->getCurrentEvent();
        event->setIdEvent(id);
        event->setTypeEvent(type);
        event->setState(Events::StateClicked);
        event->setReward(70);
        event->setName("Other Game");
        event->setPackage(kPackage);
        return event;
    }
    void comeBack() {
        harness->background();
        harness->foreground();
    }
    // A node showing `text` on screen (it and every parent visible).
    engine::Node* onScreen(const std::string& text) const { return visibleText(harness->scene(), text); }
    static engine::Node* visibleText(engine::Node* root, const std::string& text) {
        if (!root || !root->isVisible()) return nullptr;
        if (root->dumpText() && *root->dumpText() == text) return root;
        for (const auto& child : root->children())
            if (engine::Node* hit = visibleText(child.get(), text)) return hit;
        return nullptr;
    }
    int coins() const { return settings().getInt("gqv_coin", 200); }
    void takeShot(const std::string& name) {
        std::filesystem::path dir = std::filesystem::temp_directory_path() / "glimzo_install_shots";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(harness->screenshot((dir / name).string()));
    }
    // The stored event's state as the settings file holds it now.
    int storedState() const {
        return Events::fromJSON(settings().getString("events", "")).getStateEvent();
    }
};

const char* const kPaidText = "You've installed game from Event Other Game, get 70 coin!";
const char* const kQuestion = "Have you installed game from Event?";
const char* const kNotInstalled = "Game is not installed. Please check if game is installed, and restart game.";

TEST_F(InstallCheck, theForegroundCheckPaysAFoundInstallAtOnceAndOnlyOnce) {
    Events* event = sentToInstall();
    host->setInstalled(kPackage, true);
    comeBack();
    EXPECT_EQ(event->getStateEvent(), 2);
    EXPECT_EQ(coins(), 270) << "paid when found";
    EXPECT_EQ(storedState(), 2) << "the done state is stored with the coins";
    ASSERT_NE(onScreen(kPaidText), nullptr);
    harness->tapNode(onScreen("OK"));
    EXPECT_EQ(coins(), 270) << "OK only closes";
    comeBack();
    EXPECT_EQ(onScreen(kPaidText), nullptr);
    EXPECT_EQ(onScreen(kQuestion), nullptr);
    EXPECT_EQ(coins(), 270);
}

TEST_F(InstallCheck, theRewardAndTheQuestionGoAboveOpenDialogsAndWaitForASceneComingIn) {
    // Settings open on the menu: the reward is drawn above it, on top of the whole scene.
    HelloWorld* m = menu();
    m->dailyBonus->hide();
    harness->wait(0.5);
    harness->tapNode(findName(m, "btnSettings"));
    harness->wait(0.6);
    engine::Node* settingsDialog = findName(m, "DialogSeting");
    ASSERT_NE(settingsDialog, nullptr);
    sentToInstall();
    host->setInstalled(kPackage, true);
    comeBack();
    engine::Node* reward = findName(m, "installDialog");
    ASSERT_NE(reward, nullptr);
    EXPECT_GT(reward->localZOrder(), settingsDialog->localZOrder());
    for (const auto& child : m->children())
        EXPECT_LE(child->localZOrder(), reward->localZOrder()) << child->name();
    harness->wait(0.3);
    takeShot("install_reward_over_settings.png");
    harness->tapNode(onScreen("OK"));

    // Raised during the fade to the puzzle: neither the reward nor the question is added to
    // the menu being left; each shows on the puzzle screen once it runs.
    for (bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "the reward" : "the question");
        boot();
        HelloWorld* menuNow = menu();
        menuNow->dailyBonus->hide();
        harness->wait(0.5);
        sentToInstall();
        host->setInstalled(kPackage, installed);
        harness->tapNode(findName(menuNow, "btnPlay"));
        harness->wait(0.1);  // the fade has begun
        ASSERT_TRUE(engine::Director::getInstance().isChangingScene());
        comeBack();
        EXPECT_EQ(findName(menuNow, "installDialog"), nullptr) << "not added to the menu being left";
        EXPECT_EQ(coins(), installed ? 270 : 200) << "a found install is paid at once";
        harness->wait(0.6);
        ASSERT_NE(dynamic_cast<GameScene*>(harness->scene()), nullptr);
        EXPECT_NE(onScreen(installed ? kPaidText : kQuestion), nullptr);
    }
}

struct AnswerCase {
    const char* name;
    bool installMeanwhile;
    const char* button;
    const char* then;  // text shown after the answer, or null
    int state;
    int coins;
};

TEST_F(InstallCheck, theQuestionOfTheForegroundCheckFollowsTheAnswer) {
    const AnswerCase cases[] = {
        {"No keeps waiting", false, "No", nullptr, 1, 200},
        {"No after installing still waits", true, "No", nullptr, 1, 200},
        {"Yes after installing pays", true, "Yes", kPaidText, 2, 270},
        {"Yes without installing says so", false, "Yes", kNotInstalled, 1, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boot();
        Events* event = sentToInstall();
        comeBack();
        ASSERT_NE(onScreen(kQuestion), nullptr);
        EXPECT_EQ(coins(), 200);
        if (c.installMeanwhile) host->setInstalled(kPackage, true);
        harness->tapNode(onScreen(c.button));
        EXPECT_EQ(event->getStateEvent(), c.state);
        EXPECT_EQ(coins(), c.coins);
        if (c.then) {
            EXPECT_NE(onScreen(c.then), nullptr);
        }
        // Still waiting: the next return asks again, or pays once the game is there.
        if (c.state == 1) {
            comeBack();
            EXPECT_EQ(onScreen(kQuestion) != nullptr, !c.installMeanwhile);
            EXPECT_EQ(coins(), c.installMeanwhile ? 270 : 200);
        }
    }
}

TEST_F(InstallCheck, twoOpenQuestionsAnsweredYesPayOnce) {
    sentToInstall();
    comeBack();
    comeBack();
    host->setInstalled(kPackage, true);
    harness->tapNode(onScreen("Yes"));
    harness->tapNode(onScreen("Yes"));
    EXPECT_EQ(coins(), 270);
}

struct SkipCase {
    const char* name;
    int id, type, state;
    bool foregroundActs, menuActs;
};

TEST_F(InstallCheck, onlyAnInstallEventSentToInstallIsChecked) {
    const SkipCase cases[] = {
        {"waiting install event", 5, 0, 1, true, true},
        {"id 0: the menu checks, the foreground does not", 0, 0, 1, false, true},
        {"a link event", 5, 1, 1, false, false},
        {"not clicked yet", 5, 0, 0, false, false},
        {"done", 5, 0, 2, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boot();
        host->setInstalled(kPackage, true);
        Events* event = sentToInstall(c.id, c.type);
        event->setState(c.state);
        comeBack();
        EXPECT_EQ(coins(), c.foregroundActs ? 270 : 200);

        boot();
        host->setInstalled(kPackage, true);
        event = sentToInstall(c.id, c.type);
        event->setState(c.state);
        HelloWorld* m = rebuildMenu();
        EXPECT_EQ(coins(), c.menuActs ? 270 : 200);
        EXPECT_EQ(visibleText(m, "You get 70 coin from Event Other Game") != nullptr, c.menuActs);
        if (c.menuActs) {
            EXPECT_EQ(m->lbCoin->getString(), "270");
        }
    }
}

// The real game, killed after each step of the road from a pending install to its reward; a
// second run then plays on. At every kill either nothing or everything of the reward is stored,
// and the reward is paid exactly once in the end.
TEST(InstallReward, aKillAfterAnyStepNeitherLosesNorRepeatsTheReward) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("glimzo_install_kill_" + std::to_string(::getpid()));
    // Tap (360, 440) is the notice's OK; the install notice lies over the daily bonus.
    const std::vector<std::string> steps = {"wait 1", "tap 360 440", "wait 1", "background", "foreground", "wait 1"};
    const std::vector<std::string> args = {"--clock", "1700010000", "--tz", "Asia/Tokyo", "--seed", "7"};
    const std::string seeded =
        R"({"i":5,"t":0,"s":1,"r":70,"lb":"","le":"","p":"com.example.other","n":"Other Game"})";

    for (size_t k = 0; k <= steps.size(); ++k) {
        SCOPED_TRACE("killed after step " + std::to_string(k));
        fs::remove_all(root);
        const fs::path data = root / "data";
        fs::create_directories(data);
        std::ofstream(data / "installed-apps.txt") << kPackage << "\n";
        engine::SettingsStore& store = engine::SettingsStore::getInstance();
        ASSERT_TRUE(store.open((data / "settings.db").string()));
        store.setString("events", seeded);
        store.close();

        std::string script;
        for (size_t i = 0; i < k; ++i) script += steps[i] + "\n";
        script += "kill\n";
        gametest::GameRun run = gametest::runGame(data.string(), script, args, (root / "run.log").string());
        ASSERT_TRUE(run.killed) << "exit code " << run.exitCode;

        ASSERT_TRUE(store.open((data / "settings.db").string()));
        const int coins = store.getInt("gqv_coin", 200);
        const int state = Events::fromJSON(store.getString("events", "")).getStateEvent();
        store.close();
        EXPECT_TRUE((coins == 200 && state == 1) || (coins == 270 && state == 2))
            << "coins " << coins << " with state " << state;

        run = gametest::runGame(data.string(), "wait 1\ntap 360 440\nbackground\nforeground\nwait 1\nquit\n", args,
                                (root / "run.log").string());
        ASSERT_TRUE(run.exited && run.exitCode == 0);
        ASSERT_TRUE(store.open((data / "settings.db").string()));
        EXPECT_EQ(store.getInt("gqv_coin", 200), 270);
        EXPECT_EQ(Events::fromJSON(store.getString("events", "")).getStateEvent(), 2);
        store.close();
    }
    fs::remove_all(root);
}

}  // namespace
