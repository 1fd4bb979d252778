#include "game/app/HelloWorld.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/Action.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "engine/Sprite.h"
#include "game/app/InstallCheck.h"
#include "game/dialogs/DialogMessage.h"
#include "game/backend/EventFetch.h"
#include "game/backend/Trelmo.h"
#include "game/dialogs/DialogDailyBonus.h"
#include "game/dialogs/DialogSetting.h"
#include "game/play/GameScene.h"
#include "game/social/NativeAdapter.h"
#include "game/social/ZorvFacebookListener.h"
#include "game/state/DataGameManager.h"
#include "game/state/Wallet.h"
#include "game/state/Progress.h"
#include "game/ui/AdChances.h"
#include "game/ui/Assets.h"
#include "game/ui/CoinIcon.h"
#include "game/ui/KeepAspect.h"
#include "game/ui/Navigation.h"
#include "game/ui/PlaySound.h"
#include "platform/Config.h"

namespace {
const char* const kBackground = "res/background.png";
const engine::Vec2 kCoinTarget(600, 1220);
// Small enough that "+230" beside a coin landing at kCoinTarget stays inside the top and right
// edges, also at the overshoot of the landing.
const float kFlyInFontSize = 36;
// The share dialog's text in offerShare spells out this amount as a literal, so the two must
// change together.
const int kShareReward = 200;
// At exactly this level the offer is certain on a menu build; above it, it depends on a draw.
const int kShareFromLevel = 10;
// The promotion dialogs stand above the menu's other pop-ups.
const int kPromotionZ = 10;

const char* const kShareTitle = "Glimzo - Guessing Word Form Picture";
const char* const kShareText = "Awesome! Glimzo is great puzzle game.";

}  // namespace

// The current screen is set before init runs, so whatever init calls already finds the menu
// recorded as current. Callers get null if init fails.
engine::RefPtr<HelloWorld> HelloWorld::createScene() {
    DataGameManager::getInstance()->setCurrentScreen(ScreenMenu);
    engine::RefPtr<HelloWorld> scene(new HelloWorld());
    if (!scene->init()) return nullptr;
    return scene;
}

// Gives a menu button its name, aspect handling, position and tap action with sound. The button is
// returned unattached; the caller adds it to the scene.
engine::RefPtr<engine::Button> HelloWorld::makeButton(const char* picture, const char* name,
                                                      const engine::Vec2& position,
                                                      std::function<void()> action) {
    engine::RefPtr<engine::Button> button = engine::Button::create(picture);
    button->setName(name);
    keepAspect(button.get());
    button->setPosition(position);
    onTapWithSound(button.get(), std::move(action));
    return button;
}

bool HelloWorld::init() {
    setName("HelloWorld");
    engine::Director& director = engine::Director::getInstance();
    const engine::Size vs = director.visibleSize();
    const engine::Vec2 origin = director.visibleOrigin();

    engine::RefPtr<engine::Sprite> background = engine::Sprite::create(kBackground);
    // A missing picture still yields a sprite, only without a texture, so the texture is what gets
    // tested. The menu is then built without a background.
    if (background->texture()) {
        background->setPosition(origin.x + vs.width / 2, origin.y + vs.height / 2);
        addChild(background, 0);
    } else {
        std::fprintf(stderr, "Error while loading: %s\n", kBackground);
        engine::log("main menu: the background %s could not be loaded", kBackground);
    }

    engine::RefPtr<engine::Sprite> bar = engine::Sprite::create(Assets::kBar);
    bar->setName("coinBar");
    // Anchored at its right middle, the bar is placed by its right edge: in a 720 by 1280 visible
    // area with origin 0 that edge is at x 680 and the centre at y 1220, the height of
    // kCoinTarget.
    bar->setAnchorPoint(engine::Vec2(1.0f, 0.5f));
    bar->setPosition(origin.x + vs.width - 40, vs.height - 60);
    engine::RefPtr<engine::Label> coins = engine::Label::createTrueType(
        DataGameManager::formatCoins(DataGameManager::getInstance()->getCoin()), Assets::kFont, 50);
    coins->setName("lbCoin");
    coins->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    coins->setPosition(125, 36);
    coins->setOutline(engine::Color4B(0, 0, 0, 255), 2);
    bar->addChild(coins);
    // Must be set before checkInstallEvent runs below, which rewrites this label when the install
    // reward was paid.
    lbCoin = coins.get();
    addCoinIcon(bar.get());
    addChild(bar, 1);
    // Coins paid outside this scene, such as the video reward in GameApplication, reach the label
    // through this event.
    observe(kEventUpdateCoin, [this](void* data) { onEventUpdateCoin(data); });

    addChild(
        makeButton(Assets::kSettingsButton, "btnSettings", engine::Vec2(origin.x + 60, vs.height - 60), [this] {
            engine::RefPtr<DialogSeting> dialog = DialogSeting::create(Assets::kDialogFrame);
            if (!dialog) return;
            addChild(dialog, 3);
            dialog->show();
        }));
    addChild(makeButton("res/batdau.png", "btnPlay",
                        engine::Vec2(origin.x + vs.width / 2, origin.y + vs.height / 2 - 150),
                        [] { Navigation::fadeTo(GameScene::create()); }));

    // The order matters: decideDailyBonus raises kNumOpen and the promotion step inside
    // runEntryAds may set it back to 0. Swapped, the count would restart at 1.
    decideDailyBonus();
    checkInstallEvent();
    runEntryAds();

    addChild(makeButton("res/iconFacebook.png", "btnFacebook",
                        engine::Vec2(origin.x + vs.width / 2 - 75, origin.y + 170),
                        [] { NativeAdapter::install(platform::Config::current().facebookPageUrl); }));
    addChild(makeButton("res/dailyBtn.png", "btnDaily",
                        engine::Vec2(origin.x + vs.width / 2 + 75, origin.y + 170), [this] {
                            // The dialog is in the scene even on visits where it was not offered;
                            // the pointer is null only if it could not be created.
                            if (dailyBonus) dailyBonus->show();
                        }));
    addChild(makeButton("res/rateBtn.png", "btnRate",
                        engine::Vec2(origin.x + vs.width / 2 + 225, origin.y + 170),
                        [] { NativeAdapter::rate(); }));

    offerShare();
    return true;
}

void HelloWorld::decideDailyBonus() {
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    // The offer follows the calendar day, not a 24-hour wait: a bonus taken at 23:59 is offered
    // again on a menu built at 00:01.
    const double midnight = localMidnight(engine::Clock::getInstance().now());
    const double last = store.getDouble(StoreKeys::kTimeBonus, 0.0);
    // Bounded so that the count cannot overflow however long it runs without a house ad.
    store.setInt(StoreKeys::kNumOpen, store.getIntInRange(StoreKeys::kNumOpen, 0, 0, INT_MAX - 1) + 1);

    engine::RefPtr<DialogDailyBonus> dialog = DialogDailyBonus::create(Assets::kDialogFrame);
    if (!dialog) return;
    addChild(dialog, 2);
    dialog->owner = this;
    dailyBonus = dialog.get();
    // Not collected since today's local midnight (or never): offer it now.
    if (last == 0 || last - midnight < 0) dailyBonus->show();
}

void HelloWorld::checkInstallEvent() {
    // The reward is paid by the check itself; the label, built before it, shows the new balance.
    if (InstallCheck::onMenuBuild(this) && lbCoin)
        lbCoin->setString(DataGameManager::formatCoins(DataGameManager::getInstance()->getCoin()));
}

// Picks between an interstitial and the promotion step by the configured weight m. With m = 3,
// remainders 3 to 9 give the interstitial (7 in 10) and 0 to 2 the promotion (3 in 10). At 10 the
// promotion always runs, without a draw. The banner is requested either way.
void HelloWorld::runEntryAds() {
    const int m = DataGameManager::getInstance()->getShowAd();
    // Until the backend's configuration arrives m is 0 and the interstitial branch runs.
    if (m == 0 || (m != 10 && std::rand() % 10 >= m)) {
        Trelmo::GI()->showAdmob(AdChance::kMainMenu, false);
    } else {
        promotionStep();
    }
    Trelmo::GI()->showBanner();
}

void HelloWorld::promotionStep() {
    DataGameManager* data = DataGameManager::getInstance();
    Trelmo* client = Trelmo::GI();
    Events* event = data->getCurrentEvent();
    if (data->getIdEvent() != 0 && event && event->getIdEvent() != 0 &&
        event->getStateEvent() != Events::StateDone) {
        const std::string name = EventFetch::pictureName(event->getIdEvent());
        client->setPathImageEvent(engine::FileUtils::getInstance().writableDir() + name + ".jpg");
        if (engine::FileUtils::getInstance().fileExists(client->getPathImageEvent())) {
            client->setIsLoadFinish(true);
            if (engine::RefPtr<DialogMessage> dialog = DialogMessage::createEventBanner(*client)) addChild(dialog, kPromotionZ);
        } else {
            // Shown at a later build, once the picture is on disk.
            client->onDownloadImageTrelmo(event->getLinkBanner(), name);
        }
        return;
    }
    if (engine::RefPtr<DialogMessage> dialog = DialogMessage::createHouseAd(*client)) addChild(dialog, kPromotionZ);
    engine::SettingsStore::getInstance().setInt(StoreKeys::kNumOpen, 0);
}

void HelloWorld::offerShare() {
    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    const int level = Progress::currentLevel();
    const bool shared = store.getBool(StoreKeys::kShare, false);
    if (level < kShareFromLevel || shared) return;
    // The draw is taken on every build from level 10 on, also when level 10 makes the offer anyway.
    const int draw = std::rand();
    // Past level 10 the offer comes up about 3 times in 10: a draw of 42 leaves 2 and makes it, 47
    // leaves 7 and does not.
    if (level != kShareFromLevel && draw % 10 >= 3) return;

    engine::RefPtr<Dialog> dialog = Dialog::create(Assets::kMessageFrame);
    if (!dialog) return;
    dialog->setName("shareDialog");
    dialog->setTitleText("Share Game");
    dialog->setContentText("If you love to play game, please Share and get 200 coin!");
    dialog->createBtnOneRenderer(
        "Share", [this] { onShare(); }, 1.4f, 10, 25);
    dialog->createBtnX();
    addChild(dialog, 2);
    shareDialog = dialog.get();
    shareDialog->show();
}

void HelloWorld::onShare() {
    DataGameManager* data = DataGameManager::getInstance();
    ZorvFacebookListener::getInstance()->shareFacebook(kShareTitle, kShareText, data->getLinkShare());
    // Paid at once: the share's outcome is not awaited. The reward and the mark that the offer was
    // taken are one transaction, so a crash cannot pay it twice or take it unpaid.
    {
        engine::SettingsStore::Transaction tx;
        engine::SettingsStore::getInstance().setBool(StoreKeys::kShare, true);
        Wallet::credit(kShareReward);
    }
    if (shareDialog) shareDialog->hide();
}

void HelloWorld::onEffectGetDailyBonus(const engine::Vec2& position, int amount) {
    engine::RefPtr<engine::Sprite> coin = engine::Sprite::create(Assets::kCoin);
    coin->setName("flyCoin");
    coin->setPosition(position);
    addChild(coin, 2);

    engine::RefPtr<engine::Label> label =
        engine::Label::createTrueType("+" + std::to_string(amount), Assets::kFont, kFlyInFontSize);
    label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    const engine::Size cs = coin->contentSize();
    label->setPosition(cs.width + 40, cs.height * 0.5f);
    label->setOutline(engine::Color4B(0, 0, 0, 255), 2);
    label->setTextColor(engine::Color4B(255, 255, 255, 255));
    coin->addChild(label, 2);

    // The coin label shows the gift when the coin lands.
    Wallet::credit(amount, Wallet::Notice::Held);

    engine::Sprite* flying = coin.get();
    coin->runAction(engine::Sequence::create({
        engine::EaseBackOut::create(engine::MoveTo::create(1.5f, kCoinTarget)),
        engine::RunCallback::create([this, flying] { callBackBonus(flying); }),
    }));
}

void HelloWorld::callBackBonus(engine::Node* node) {
    if (!node) return;
    node->setVisible(false);
    if (lbCoin) lbCoin->setString(std::to_string(DataGameManager::getInstance()->getCoin()));
    // Kept last, since the scene may hold the last reference and the node must not be touched
    // afterwards.
    node->removeFromParent();
}

// The balance is read afresh from the store, so whoever posts the event need not send a value with
// it.
void HelloWorld::onEventUpdateCoin(void* sender) {
    (void)sender;
    if (lbCoin) lbCoin->setString(DataGameManager::formatCoins(DataGameManager::getInstance()->getCoin()));
}

// One press does one thing: it closes the top dialog if there is one, and only otherwise asks
// about quitting. The quit dialog is built on first need and shown again later.
void HelloWorld::onBackKey() {
    if (Dialog::hideTopDialog(this)) return;
    if (!quitDialog) {
        engine::RefPtr<Dialog> dialog = Dialog::createNotice("Quit", "Do you want to quit the game?");
        if (!dialog) return;
        dialog->setName("quitDialog");
        dialog->createBtnOneRenderer(
            "Yes", [] { engine::Director::getInstance().requestQuit(); }, 1.4f, 10, 25);
        dialog->createBtnTwoRenderer("No", nullptr, 1.4f, 10, 25);
        addChild(dialog, 4);
        quitDialog = dialog.get();
    }
    quitDialog->show();
}

void HelloWorld::onEnter() {
    engine::Scene::onEnter();
    // A scene can be entered more than once; the check keeps a second listener from handling the
    // same key twice.
    if (!keyboard_) {
        keyboard_ = engine::KeyboardListener::create();
        keyboard_->onKeyPressed = [this](const std::string& key) {
            // A full-screen ad pauses the game and covers the menu; its keys are not the menu's.
            if (engine::Director::getInstance().isPaused()) return;
            // "AC Back" is SDL's name for the Android back key; Escape does the same on a desktop
            // keyboard.
            if (key == "Escape" || key == "AC Back") onBackKey();
        };
        engine::Director::getInstance().eventDispatcher().addListener(keyboard_, this);
    }
}
