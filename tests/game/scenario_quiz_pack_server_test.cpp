// A quiz pack's whole road with nothing stood in: the maker builds a pack from a folder with the
// server's admin tool and queues it for one device; the game, running headless against that
// server with its real desktop push plug-in, receives it through the push channel, the player
// taps its banner, the pictures come from the server's media, every question is solved by taps,
// the final score shows and FINISH leads back to the menu. Screenshots of each stage are written
// to the test output folder (GLIMZO_SHOT_DIR, else the build folder's Testing/quiz-pack/).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Harness.h"
#include "engine/ImageBuffer.h"
#include "engine/Label.h"
#include "engine/SettingsStore.h"
#include "engine/Sprite.h"
#include "game/app/HelloWorld.h"
#include "game/dialogs/DialogDailyBonus.h"
#include "game/play/ButtonText.h"
#include "game/play/GameTheme.h"
#include "game/play/LoadingScene.h"
#include "game/play/ResultLayer.h"
#include "game/state/Level.h"
#include "platform/DesktopPlatform.h"
#include "platform/Plugins.h"
#include "support/GameTestKit.h"
#include "support/ServerProcess.h"
#include "tests/game/quizpack_fixture.h"

namespace fs = std::filesystem;

namespace {

struct PackQuestion {
    const char* answer;
    const char* word1;
    const char* word2;
    const char* meaning;
};

const PackQuestion kPack[] = {
    {"CUPCAKE", "cup", "cake", "A small sweet treat baked in a paper case."},
    {"FOOTBALL", "foot", "ball", "A game of two teams kicking toward a goal."},
    {"MANHOLE", "man", "hole", "A round opening in the street with an iron lid."},
};
// The pack linked behind it, built on its own: its document names its pictures relative to itself.
const PackQuestion kLinkedPack[] = {
    {"SUNFLOWER", "sun", "flower", "A tall plant whose big yellow head follows the daylight."},
};

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

std::string shotDir() {
    std::string dir;
    if (const char* env = std::getenv("GLIMZO_SHOT_DIR")) dir = env;
    else dir = (fs::current_path() / "Testing" / "quiz-pack").string();
    fs::create_directories(dir);
    return dir + "/";
}

class QuizPackRoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.seedDemo());
        // No promotion and no interstitial over the screens this road taps.
        ASSERT_EQ(server.admin({"config", "set", "--package", "morvane.studio.glimzo", "--showad", "0",
                                "--event", "0"}),
                  0);
        ASSERT_TRUE(server.start());
    }
    void TearDown() override {
        harness.reset();
        platform::resetPlugins();
    }

    // A pack folder: the chapter pictures of its questions and their questions file.
    template <size_t N>
    std::string packFolder(const char* name, const PackQuestion (&questions)[N]) {
        fs::path dir = fs::path(server.dir()) / name;
        fs::create_directories(dir);
        std::ofstream q(dir / "questions.txt");
        q << "# Built by the scenario test.\ntitle: Kitchen and street\n";
        const char* resources = std::getenv("GLIMZO_RESOURCES");
        EXPECT_NE(resources, nullptr);
        for (const PackQuestion& p : questions) {
            q << p.answer << " | " << p.word1 << " | " << p.word2 << " | " << p.meaning << "\n";
            for (const char* w : {p.word1, p.word2})
                fs::copy_file(fs::path(resources ? resources : ".") / "figures" / (std::string(w) + "@3x.png"),
                              dir / (std::string(w) + ".png"), fs::copy_options::overwrite_existing);
        }
        return dir.string();
    }

    // Runs frames until `done` holds: each frame moves game time by 1/60 s, and real time passes
    // between frames so that the held poll's answer can come in. Bounded in real time.
    template <class F>
    bool until(F done, int seconds = 20) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            harness->frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void shot(const std::string& name) { EXPECT_TRUE(harness->screenshot(shotDir() + name)) << name; }
    engine::Label* label(const std::string& name) const { return harness->find<engine::Label>(name); }
    std::string text(const std::string& name) const {
        engine::Label* l = label(name);
        return l ? l->getString() : "<no " + name + ">";
    }
    // The next question may come with an interstitial: the player closes it with Escape.
    void closeInterstitial() {
        if (!harness->findByName("ad_interstitial")) return;
        harness->key("Escape");
        harness->wait(0.6);
        EXPECT_EQ(harness->findByName("ad_interstitial"), nullptr);
    }
    GameTheme* theme() const { return dynamic_cast<GameTheme*>(harness->scene()); }

    ServerProcess server;
    std::unique_ptr<engine::Harness> harness;
};

TEST_F(QuizPackRoad, aPackBuiltAndQueuedByTheAdminToolArrivesByPushAndIsPlayedToTheFinalScore) {
    std::string packId, linkedId;
    ASSERT_EQ(server.admin({"pack", "build", packFolder("garden-pack", kPack), "--media", server.media()}, &packId), 0);
    packId = trimmed(packId);
    ASSERT_FALSE(packId.empty());
    ASSERT_EQ(server.admin({"pack", "build", packFolder("sun-pack", kLinkedPack), "--media", server.media()},
                           &linkedId),
              0);
    linkedId = trimmed(linkedId);

    // A new player starts the game on the server; the daily gift is taken first.
    // As the desktop program starts: the desktop plug-ins and host, then the game.
    auto desktopGame = [] {
        platform::installDesktopPlatform();
        return gametest::freshGame();
    };
    harness = std::make_unique<engine::Harness>(
        desktopGame, std::vector<std::string>{"--backend", server.url(), "--clock", "1700010000", "--tz",
                                                      "Asia/Tokyo", "--seed", "7"});
    ASSERT_TRUE(harness->booted());
    harness->wait(1);
    ASSERT_NE(dynamic_cast<HelloWorld*>(harness->scene()), nullptr);
    auto* daily = harness->find<DialogDailyBonus>("DialogDailyBonus");
    ASSERT_NE(daily, nullptr);
    harness->tapNode(daily->todayBox->coinButton);
    harness->wait(3);
    engine::SettingsStore& settings = harness->settings();
    const int coinsBefore = settings.getInt("gqv_coin", 200);
    ASSERT_EQ(coinsBefore, 250) << "the first day's gift";
    const std::vector<std::string> progressKeys = {"curChap", "curLevel", "maxChapOpen", "maxLevelOpen"};
    std::vector<std::string> progressBefore;
    for (const auto& k : progressKeys) progressBefore.push_back(std::to_string(settings.getInt(k, -1)));

    // The maker queues the pack for this device.
    const std::string device = trimmed(quiz::readFile(harness->dataDir() + "push-device-id.txt"));
    ASSERT_EQ(device.size(), 36u);
    ASSERT_EQ(server.admin({"push", "queue", packId, "--to", device, "--title", "Kitchen and street", "--link",
                            linkedId}),
              0);

    // The push channel brings it: the listener's alert and the banner with the title.
    ASSERT_TRUE(until([&] { return harness->findByName("push_banner") != nullptr; }))
        << "no banner; server log:\n" << quiz::readFile(server.logPath());
    EXPECT_EQ(text("push_banner_title"), "Kitchen and street");
    ASSERT_TRUE(until([&] { return harness->findByName("alert_title") != nullptr; }));
    EXPECT_EQ(text("alert_title").rfind("more: ", 0), 0u);
    EXPECT_EQ(text("alert_message"), "mes: 4 new puzzles to play");
    harness->wait(0.5);  // the banner has slid in
    shot("1-banner.png");

    // The player taps the banner: the pack opens; the alert is closed with its OK.
    harness->tapNode(harness->findByName("push_banner"));
    EXPECT_EQ(harness->findByName("push_banner"), nullptr);
    if (auto* ok = harness->findByName("alert_ok")) harness->tapNode(ok);
    harness->wait(0.6);
    ASSERT_NE(dynamic_cast<LoadingScene*>(harness->scene()), nullptr);
    EXPECT_EQ(text("progressLabel").rfind("Loading...", 0), 0u);
    shot("2-loading.png");

    // Pictures from the server's media; the theme follows the loading ticks.
    ASSERT_TRUE(until([&] { return theme() != nullptr; })) << text("progressLabel");
    harness->wait(0.6);
    ASSERT_NE(theme(), nullptr);

    // The pack's own questions, then the linked pack's, whose pictures come by the references its
    // document makes relative to its own address.
    std::vector<PackQuestion> played(std::begin(kPack), std::end(kPack));
    played.insert(played.end(), std::begin(kLinkedPack), std::end(kLinkedPack));
    const int n = static_cast<int>(played.size());
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE("question " + std::to_string(i + 1));
        auto shown = [&] {
            auto* p1 = harness->find<engine::Sprite>("picture1");
            auto* p2 = harness->find<engine::Sprite>("picture2");
            return p1 && p2 && p1->texture() && p2->texture();
        };
        // The linked pictures may still be on their way.
        if (i == n - 1) {
            ASSERT_TRUE(until(shown)) << "the linked question shows no pictures";
        }
        EXPECT_EQ(text("lbLevel"), "Q-" + std::to_string(i + 1) + "/" + std::to_string(n));
        EXPECT_EQ(Level::lettersOf(theme()->currentLevel()->getAnswer()), played[i].answer);
        // Both pictures were saved in the writable folder before they were shown.
        for (const std::string& f : {theme()->currentLevel()->getFileName1(), theme()->currentLevel()->getFileName2()})
            EXPECT_EQ(f.rfind(harness->dataDir(), 0), 0u) << f;
        EXPECT_TRUE(shown()) << "both frames show a picture";
        if (i == n - 1) shot("4-linked-question.png");
        if (i == 0) {
            // Saved with its transparency, so that the frame shows through around the cup.
            engine::ImageBuffer saved, original;
            ASSERT_TRUE(saved.decode(engine::FileUtils::getInstance().readBytes(theme()->currentLevel()->getFileName1())));
            ASSERT_TRUE(original.decode(engine::FileUtils::getInstance().readBytes(
                std::string(std::getenv("GLIMZO_RESOURCES")) + "/figures/cup@3x.png")));
            ASSERT_EQ(original.pixels()[3], 0) << "the fixture picture has a transparent corner";
            EXPECT_EQ(saved.pixels()[3], 0);
            shot("3-question-1.png");
        }
        quiz::spellAnswer(*harness, theme());
        if (HasFatalFailure()) return;
        harness->wait(2.6);
        ResultLayer* result = harness->find<ResultLayer>("resultLayer");
        ASSERT_TRUE(result && result->isVisible());
        if (i == 0) {
            harness->wait(1);  // the solved word's letters have come in
            shot("5-result-1.png");
        }
        harness->tapNode(result->btnNext);
        harness->wait(0.6);
        closeInterstitial();
    }

    // The final screen, then FINISH back to the menu.
    ResultLayer* result = harness->find<ResultLayer>("resultLayer");
    ASSERT_TRUE(result && result->isVisible());
    EXPECT_NE(harness->findByText("YOU WIN 4 / 4 QUIZ"), nullptr);
    EXPECT_EQ(result->btnNext->titleText(), "FINISH");
    shot("6-final.png");
    harness->tapNode(result->btnNext);
    harness->wait(1.2);
    ASSERT_NE(dynamic_cast<HelloWorld*>(harness->scene()), nullptr);
    shot("7-menu.png");

    // Each question paid the new-level coins; the chapter progress is as it was.
    EXPECT_EQ(settings.getInt("gqv_coin", 200), coinsBefore + 20 * n);
    for (size_t k = 0; k < progressKeys.size(); ++k)
        EXPECT_EQ(std::to_string(settings.getInt(progressKeys[k], -1)), progressBefore[k]) << progressKeys[k];

    // The poll after the delivery acknowledged it: the server records it as delivered.
    std::string queue;
    ASSERT_EQ(server.admin({"push", "list", "--all"}, &queue), 0);
    size_t row = queue.find("\t" + device + "\t");
    ASSERT_NE(row, std::string::npos) << queue;
    std::string line = queue.substr(row, queue.find('\n', row) - row);
    EXPECT_EQ(line.find("\tno"), std::string::npos) << line;
}

}  // namespace
