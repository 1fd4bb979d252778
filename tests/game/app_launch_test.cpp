// The launch sequence against the recording plug-ins: plug-in order, view, state, background step, ads and
// the video reward.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/Harness.h"
#include "engine/NotificationCenter.h"
#include "engine/SettingsStore.h"
#include "game/app/GameApplication.h"
#include "game/app/HelloWorld.h"
#include "game/state/DataGameManager.h"
#include "platform/RecordingPlugins.h"
#include "support/GameTestKit.h"

namespace {

// The source tree's resources; found beside this file when the environment does not name them.
std::string resourcesDir() {
    // A variable that is set but empty is returned as it stands; the fallback below serves only
    // when the variable is absent.
    if (const char* env = std::getenv("GLIMZO_RESOURCES")) return env;
    std::string here = __FILE__;
    // Cuts at the last "/tests/", so /src/tests/game/app_launch_test.cpp gives /src/Resources.
    // With no such part in the path, rfind returns npos, substr keeps the whole path and the
    // folder is not found.
    return here.substr(0, here.rfind("/tests/")) + "/Resources";
}

// Boots the game headlessly with the recording plug-ins in place of the phone SDKs.
class Launch : public ::testing::Test {
protected:
    // The recorders go in before the harness boots the game, since the calls made during the boot
    // are what the first test reads. A failed ASSERT here makes gtest skip the test body, so the
    // tests can rely on a booted game.
    void SetUp() override {
        plugins = platform::installRecordingPlugins();
        harness = std::make_unique<engine::Harness>(
            gametest::freshGame,
            std::vector<std::string>{"--clock", "1700000000", "--resources", resourcesDir()});
        ASSERT_TRUE(harness->booted());
    }
    // The reverse of SetUp: the harness closes the game while the recorders are still installed,
    // and only then are the plug-ins reset.
    void TearDown() override {
        harness.reset();
        platform::resetPlugins();
    }
    // The cast is unchecked and relies on gametest::freshGame making a GameApplication. The
    // harness owns the object, so the pointer is of no use after TearDown.
    GameApplication* app() { return static_cast<GameApplication*>(harness->host().application()); }
    engine::SettingsStore& settings() { return harness->settings(); }

    // `all` sees the calls of every plug-in under names such as "ads.cache"; a single recorder
    // such as `ads` has its own log with the bare name, such as "show".
    platform::RecordingPlugins plugins;
    // Held by pointer so that SetUp and TearDown decide when the game starts and ends relative to
    // the plug-ins.
    std::unique_ptr<engine::Harness> harness;
};

TEST_F(Launch, startsThePluginsInTheirFixedOrder) {
    // "push.init" is expected twice, before and after "analytics.init"; dropping either call from
    // the launch shifts the rest and fails the comparison.
    const std::vector<std::string> expected = {
        "share.init",    "share.setListener", "share.setFileProviderAuthorities",
        "push.init",     "analytics.init",    "push.init",
        "push.setListener", "facebook.init", "facebook.setListener", "ads.init",
        "ads.setListener", "ads.cache",   "ads.cache",
        "ads.cache",
    };
    std::vector<std::string> ops = plugins.all->ops();
    // Has to stop the test when too few calls were made: the range built next would otherwise run
    // past the end of ops.
    ASSERT_GE(ops.size(), expected.size());
    // Only the first fourteen calls are compared, so the launch may make further plug-in calls
    // after the third "ads.cache".
    EXPECT_EQ(std::vector<std::string>(ops.begin(), ops.begin() + expected.size()), expected);

    // The indexes below are positions in `expected`: 1 and 6 are setListener calls, 11 to 13 the
    // three cache calls. A new entry in the list moves every index after it.
    const auto& calls = plugins.all->calls();
    EXPECT_EQ(calls[1].args.at(0), "listener");
    EXPECT_EQ(calls[2].args.at(0), "morvane.studio.glimzo.fileprovider");
    EXPECT_EQ(calls[6].args.at(0), "listener");
    EXPECT_EQ(calls[11].args.at(0), "banner");
    EXPECT_EQ(calls[12].args.at(0), "interestial");
    EXPECT_EQ(calls[13].args.at(0), "adreward");
    // The application itself listens to the ads, which is why the later tests can play the ad
    // plug-in by calling app() directly. For the other plug-ins it is enough that some listener is
    // set.
    EXPECT_EQ(plugins.ads->listener(), app());
    EXPECT_NE(plugins.share->listener(), nullptr);
    EXPECT_NE(plugins.facebook->listener(), nullptr);
    EXPECT_NE(plugins.push->listener(), nullptr);
}

TEST_F(Launch, setsUpTheStretchedDesignViewAndLoadsTheState) {
    engine::Director& d = engine::Director::getInstance();
    // An exact comparison, so the game has to set the same float quotient and not a rounded
    // 0.0167.
    EXPECT_EQ(d.frameInterval(), 1.0f / 60.0f);
    EXPECT_EQ(d.designSize(), engine::Size(720, 1280));
    // Visible size equal to design size, with origin (0, 0), means the view neither crops the
    // design area nor adds a margin to it.
    EXPECT_EQ(d.visibleSize(), engine::Size(720, 1280));
    EXPECT_EQ(d.visibleOrigin(), engine::Vec2(0, 0));
    EXPECT_TRUE(d.hasView());
    EXPECT_EQ(d.viewTitle(), "Glimzo");
    EXPECT_NE(d.runningScene(), nullptr);
    // initData ran: the generated identity is stored.
    EXPECT_EQ(settings().getString("email", "").rfind("zorvstudio", 0), 0u);
}

TEST_F(Launch, theBackgroundStepSavesARealEventOnlyAndStopsDrawing) {
    auto* data = DataGameManager::getInstance();
    ASSERT_NE(data->getCurrentEvent(), nullptr);
    // Id 0 marks the blank event that exists after a first launch; the background step below must
    // leave the "events" key unwritten for it.
    EXPECT_EQ(data->getCurrentEvent()->getIdEvent(), 0);
    harness->background();
    EXPECT_FALSE(engine::Director::getInstance().isAnimating());
    EXPECT_FALSE(settings().has("events")) << "a blank event is not saved";
    harness->foreground();
    EXPECT_TRUE(engine::Director::getInstance().isAnimating());

    // Any id other than 0 would do to make the event a real one. State and name are set so that
    // their places in the saved text can be told apart.
    data->getCurrentEvent()->setIdEvent(5);
    data->getCurrentEvent()->setState(2);
    data->getCurrentEvent()->setName("Other Game");
    harness->background();
    // Compared as text, so key order and the members left at 0 or empty count too: id 5 lands in
    // "i", state 2 in "s" and the name in "n".
    EXPECT_EQ(settings().getString("events", ""),
              "{\"i\":5,\"t\":0,\"s\":2,\"r\":0,\"lb\":\"\",\"le\":\"\",\"p\":\"\",\"n\":\"Other Game\"}");
    harness->foreground();
}

TEST_F(Launch, aLoadedBannerIsShownAtOnceAndOnlyInterstitialsPauseTheGame) {
    engine::Director& d = engine::Director::getInstance();
    // Drops what the launch itself logged, so the count of "show" covers only the two callbacks
    // that follow.
    plugins.ads->log.clear();
    app()->adViewDidReceiveAd("interestial");
    app()->adViewDidReceiveAd("banner");
    ASSERT_EQ(plugins.ads->log.count("show"), 1u);
    EXPECT_EQ(plugins.ads->log.last("show")->args.at(0), "banner");

    for (const char* other : {"banner", "adreward"}) {
        app()->adViewWillPresentScreen(other);
        EXPECT_FALSE(d.isPaused()) << other;
    }
    app()->adViewWillPresentScreen("interestial");
    EXPECT_TRUE(d.isPaused());
    // An ad of another kind closing must not resume the game while the interstitial still covers
    // it.
    app()->adViewDidDismissScreen("adreward");
    EXPECT_TRUE(d.isPaused());
    app()->adViewWillDismissScreen("interestial");
    EXPECT_FALSE(d.isPaused());
    app()->adViewDidDismissScreen("interestial");  // the second resume changes nothing
    EXPECT_FALSE(d.isPaused());

    // The second round leaves out the "will dismiss" callback: "did dismiss" alone must resume the
    // game as well.
    app()->adViewWillPresentScreen("interestial");
    app()->adViewDidDismissScreen("interestial");
    EXPECT_FALSE(d.isPaused());
}

TEST_F(Launch, aWatchedVideoPaysTwentyCoinsHalfASecondLaterAndTellsTheLabels) {
    int posts = 0;
    // The lambda refers to the local `posts`, so the observer has to be removed before this test
    // returns. The checks in between are EXPECTs, which let the test run on to that removal.
    engine::NotificationCenter::getInstance().addObserver(this, "event_update_coin",
                                                          [&posts](void*) { ++posts; });
    // Name and amount are deliberately not those of the payout: 500 is passed, yet the balance
    // goes from 200 to 220.
    app()->reward("banner", "coins", 500);
    EXPECT_EQ(DataGameManager::getInstance()->getCoin(), 200);
    // The two waits bracket the delay: nothing is paid at 0.4 s, and the coins are there at 0.6 s.
    harness->wait(0.4);
    EXPECT_EQ(DataGameManager::getInstance()->getCoin(), 200);
    EXPECT_EQ(posts, 0);
    harness->wait(0.2);
    // Read from the settings store and not from the manager, which shows that the new balance was
    // also saved.
    EXPECT_EQ(settings().getInt("gqv_coin", 0), 220);
    EXPECT_EQ(posts, 1);
    harness->wait(1.0);
    EXPECT_EQ(settings().getInt("gqv_coin", 0), 220) << "paid once";
    engine::NotificationCenter::getInstance().removeAllObservers(this);
}

TEST_F(Launch, aWatchedVideoIsPaidEvenWhenTheSceneIsReplacedDuringTheWait) {
    engine::Director& d = engine::Director::getInstance();
    // Leaving the screen right after the video, with and without a fade, and a video ending
    // while a fade is already under way: the scene that was running loses its actions.
    struct Case {
        const char* name;
        bool fade;
        bool rewardDuringFade;
    };
    // One game serves all three cases, so the balance adds up: 220, 240, then 260.
    int expected = 200;
    for (Case c : {Case{"plain replace", false, false}, Case{"fade", true, false},
                   Case{"reward during fade", true, true}}) {
        SCOPED_TRACE(c.name);
        // The fade takes 0.5 s and the reward comes 0.1 s into it, so the payment falls due about
        // 0.1 s after the fade has ended and the old scene has been replaced.
        if (c.rewardDuringFade) {
            d.replaceScene(HelloWorld::createScene(), 0.5f, engine::Color3B(0, 255, 255));
            harness->wait(0.1);
            app()->reward("adreward", "coins", 1);
        } else {
            app()->reward("adreward", "coins", 1);
            if (c.fade)
                d.replaceScene(HelloWorld::createScene(), 0.5f, engine::Color3B(0, 255, 255));
            else
                d.replaceScene(HelloWorld::createScene());
        }
        // Long enough for both the fade and the payment delay, so the next case starts with
        // neither pending.
        harness->wait(1.0);
        expected += 20;
        EXPECT_EQ(settings().getInt("gqv_coin", 0), expected);
    }
}

struct AudioCase {
    const char* name;
    int sound, bgm;  // stored value, or -1 for no key (first launch)
    float effectsVolume;
    // False means paused and not stopped: the test expects the music file to be loaded in either
    // case.
    bool musicPlaying;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of AudioCase;
// without it a failure shows the case as raw bytes.
void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.name; }

// Not derived from Launch, whose SetUp would boot the game before a case could store its
// preferences.
class LaunchAudio : public ::testing::TestWithParam<AudioCase> {};

TEST_P(LaunchAudio, musicStartsQuietlyAndTheStoredPreferencesApply) {
    const AudioCase c = GetParam();
    platform::installRecordingPlugins();
    // Audio is shared by the whole process, so a case with the sound off would leave volume 0
    // behind for a case that expects 1.
    engine::Audio::getInstance().setEffectsVolume(1);
    // The store is open by the time the application object is made: set the player's choices then.
    auto factory = [c]() -> std::unique_ptr<engine::Application> {
        auto& store = engine::SettingsStore::getInstance();
        // With -1 nothing is written, so the key stays absent and the game's own default is
        // tested, not a stored value.
        if (c.sound >= 0) store.setBool("sound", c.sound != 0);
        if (c.bgm >= 0) store.setBool("bgm", c.bgm != 0);
        return gametest::freshGame();
    };
    {
        // The inner block ends the harness before resetPlugins runs, the same order as in Launch.
        engine::Harness harness(factory, {"--resources", resourcesDir()});
        ASSERT_TRUE(harness.booted());
        harness.frame();
        engine::Audio& audio = engine::Audio::getInstance();
        EXPECT_EQ(audio.backgroundMusicFile(), "sound/fun-time.mp3");
        EXPECT_FLOAT_EQ(audio.backgroundMusicVolume(), 0.05f);
        EXPECT_FLOAT_EQ(audio.effectsVolume(), c.effectsVolume);
        EXPECT_EQ(audio.isBackgroundMusicPlaying(), c.musicPlaying);
        EXPECT_EQ(audio.isBackgroundMusicPaused(), !c.musicPlaying) << "started, then paused";
    }
    platform::resetPlugins();
}

// The last argument names each test after its case; gtest accepts only letters, digits and
// underscores there, and the names must differ.
INSTANTIATE_TEST_SUITE_P(Preferences, LaunchAudio,
                         ::testing::Values(AudioCase{"firstLaunch", -1, -1, 1.0f, true},
                                           AudioCase{"soundOff", 0, 1, 0.0f, true},
                                           AudioCase{"musicOff", 1, 0, 1.0f, false},
                                           AudioCase{"bothOff", 0, 0, 0.0f, false}),
                         [](const ::testing::TestParamInfo<AudioCase>& info) { return info.param.name; });

}  // namespace
