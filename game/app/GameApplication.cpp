#include "game/app/GameApplication.h"

#include <memory>

#include "engine/Action.h"
#include "engine/Audio.h"
#include "engine/Clipboard.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SettingsStore.h"
#include "game/app/HelloWorld.h"
#include "game/app/InstallCheck.h"
#include "game/app/LevelScene.h"
#include "game/backend/ProgressBackup.h"
#include "game/backend/Trelmo.h"
#include "game/dialogs/DialogRestore.h"
#include "game/dialogs/DialogSetting.h"
#include "game/play/GameTheme.h"
#include "game/play/LoadingScene.h"
#include "game/social/ZorvFacebookListener.h"
#include "game/social/ZorvOneSignalListner.h"
#include "game/social/ZorvShareListener.h"
#include "game/state/BackendPort.h"
#include "game/state/DataGameManager.h"
#include "game/state/PromotionEvents.h"
#include "game/state/Wallet.h"
#include "game/ui/Navigation.h"
#include "platform/Plugins.h"

namespace {
const char* const kViewName = "Glimzo";
const char* const kFileProviderAuthority = "morvane.studio.glimzo.fileprovider";
const char* const kMusic = "sound/fun-time.mp3";
const float kMusicVolume = 0.05f;
const float kFrameInterval = 1.0f / 60.0f;
const engine::Size kDesignSize(720, 1280);
const engine::Color3B kLetterboxColor(92, 195, 246);
const int kVideoReward = 20;
const float kRewardDelay = 0.5f;

// The first scene: the main menu.
engine::RefPtr<engine::Scene> createFirstScene() { return HelloWorld::createScene(); }

// The screens every other unit reaches through Navigation; this is the one place that builds the
// scenes of the application folder for them.
class GameNavigation : public Navigation {
public:
    engine::RefPtr<engine::Scene> makeMainMenu() override { return HelloWorld::createScene(); }
    engine::RefPtr<engine::Scene> makeLevelSelection(int interstitialChance) override {
        return LevelScene::createScene(interstitialChance);
    }
    engine::RefPtr<Dialog> makeSettingsDialog(const std::string& framePath) override {
        return DialogSeting::create(framePath);
    }
    engine::RefPtr<engine::Scene> makeLoadingScene() override { return LoadingScene::create(); }
    engine::RefPtr<engine::Scene> makeTheme() override { return GameTheme::create(); }
};
}  // namespace

GameApplication::GameApplication() = default;

GameApplication::~GameApplication() {
    // The ads plug-in outlives this object; it must not call back into it.
    if (platform::ads().listener() == this) platform::ads().setListener(nullptr);
}

void GameApplication::requestContextAttributes(engine::ContextAttributes& attributes) {
    attributes = engine::ContextAttributes{8, 8, 8, 8, 24, 8};
}

void GameApplication::startPlugins() {
    platform::share().init();
    platform::share().setListener(ZorvShareListener::getInstance());
    platform::share().setFileProviderAuthorities(kFileProviderAuthority);

    platform::push().init();
    platform::analytics().init();
    platform::push().init();
    platform::push().setListener(ZorvOneSignalListner::createForLaunch());

    platform::facebook().init();
    platform::facebook().setListener(ZorvFacebookListener::getInstance());

    platform::ads().init();
    platform::ads().setListener(this);
    platform::ads().cache(kAdBanner);
    platform::ads().cache(kAdInterstitial);
    platform::ads().cache(kAdReward);
}

bool GameApplication::onLaunched() {
    startPlugins();
    Navigation::install(std::make_unique<GameNavigation>());

    engine::Director& director = engine::Director::getInstance();
    if (!director.hasView()) {
        director.setViewTitle(kViewName);
        director.setHasView(true);
    } else if (director.viewTitle().empty()) {
        // The desktop host opens its window before launch (it needs the context attributes
        // first) and leaves it unnamed; the view is kept, and given the game's name.
        director.setViewTitle(kViewName);
    }
    director.setFrameInterval(kFrameInterval);
    // The design area keeps its aspect in any window; the bars round it take the sky blue of
    // the backgrounds' top, so a wide or tall window looks like more sky.
    director.setDesignResolution(kDesignSize, engine::FitPolicy::ShowAll);
    director.setLetterboxColor(kLetterboxColor);

    connectBackend();
    DataGameManager::getInstance()->initData();

    // Built after the state is loaded and before any audio call.
    engine::RefPtr<engine::Scene> scene = createFirstScene();

    engine::Audio& audio = engine::Audio::getInstance();
    audio.playMusic(kMusic, true);
    audio.setBackgroundMusicVolume(kMusicVolume);
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    if (!store.getBool(StoreKeys::kSound, true)) audio.setEffectsVolume(0);
    // Paused right after it starts, so the settings switch resumes it where it stands.
    if (!store.getBool(StoreKeys::kBgm, true)) audio.pauseBackgroundMusic();

    director.runScene(scene);
    // A restore claim left by the last run (its answer lost, or the game killed) is finished.
    backup::resumePendingClaim();
    return true;
}

void GameApplication::onEnterBackground() {
    engine::Director::getInstance().stopAnimation();
    PromotionEvents::get().saveAtBackground();
}

void GameApplication::onEnterForeground() {
    engine::Director::getInstance().startAnimation();
    InstallCheck::onForeground();
}

void GameApplication::connectBackend() {
    Trelmo::GI()->resetForLaunch();
    // The state layer and the plug-in listeners sit below the backend client; they reach it
    // through the port.
    BackendPort::install(Trelmo::GI());
}

void GameApplication::resetSingletons() {
    DataGameManager::getInstance()->reset();
    Trelmo::GI()->resetForLaunch();
    ZorvFacebookListener::typeShare = ZorvFacebookListener::PendingNone;
    BackendPort::install(nullptr);
    Navigation::install(nullptr);
    engine::Clipboard::reset();
    DialogRestore::resetForLaunch();
}

void GameApplication::adViewDidReceiveAd(const std::string& name) {
    engine::log("admob adViewDidReceiveAd %s: ", name.c_str());
    if (name == kAdBanner) platform::ads().show(kAdBanner);
}

void GameApplication::adViewDidFailToReceiveAdWithError(const std::string& name, const std::string& error) {
    engine::log("admob adViewDidFailToReceiveAdWithError %s: %s", name.c_str(), error.c_str());
}

void GameApplication::adViewWillPresentScreen(const std::string& name) {
    engine::log("admob adViewWillPresentScreen %s: ", name.c_str());
    if (name == kAdInterstitial) engine::Director::getInstance().pause();
}

void GameApplication::adViewDidDismissScreen(const std::string& name) {
    engine::log("admob adViewDidDismissScreen %s: ", name.c_str());
    if (name == kAdInterstitial) engine::Director::getInstance().resume();
}

void GameApplication::adViewWillDismissScreen(const std::string& name) {
    engine::log("admob adViewWillDismissScreen %s: ", name.c_str());
    if (name == kAdInterstitial) engine::Director::getInstance().resume();
}

void GameApplication::adViewWillLeaveApplication(const std::string& name) {
    engine::log("admob adViewWillLeaveApplication %s: ", name.c_str());
}

void GameApplication::reward(const std::string& name, const std::string& currency, double amount) {
    engine::log("admob reward %s: %s %f", name.c_str(), currency.c_str(), amount);
    // The half-second wait runs on a bare node of the director's overlays rather than on the
    // running scene: a scene replaced in that half second (the player leaving the result overlay,
    // or a fade already under way) would drop its actions, and the watched video with them.
    engine::RefPtr<engine::Node> timer = engine::Node::create();
    timer->setName("videoRewardTimer");
    timer->setVisible(false);
    engine::Node* node = timer.get();
    engine::Director::getInstance().addOverlay(timer);
    node->runAction(engine::Sequence::create(
        {engine::Delay::create(kRewardDelay), engine::RunCallback::create([node] {
             Wallet::credit(kVideoReward);
             engine::Director::getInstance().removeOverlay(node);
         })}));
}
