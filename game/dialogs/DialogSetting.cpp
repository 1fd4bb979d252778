#include "game/dialogs/DialogSetting.h"

#include "game/dialogs/DialogRestore.h"

#include "engine/Action.h"
#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "engine/Sprite.h"
#include "game/dialogs/DialogBackup.h"
#include "game/dialogs/DialogGiftCode.h"
#include "game/dialogs/DialogRestore.h"
#include "game/social/NativeAdapter.h"
#include "game/social/ZorvFacebookListener.h"
#include "game/state/DataGameManager.h"
#include "game/ui/AdChances.h"
#include "game/ui/Assets.h"
#include "game/ui/KeepAspect.h"
#include "game/ui/Navigation.h"

namespace {
const char* const kTitle = "res/textSetting.png";
const char* const kSoundOn = "res/sound.png";
const char* const kSoundOff = "res/sound_off.png";
const char* const kMusicOn = "res/music.png";
const char* const kMusicOff = "res/music_off.png";
// Marks the slide in either direction, so that show() and hide() can each stop the other's.
const int kSlideTag = 81;
}  // namespace

engine::RefPtr<DialogSeting> DialogSeting::create(const std::string& framePath) {
    engine::RefPtr<DialogSeting> dialog(new DialogSeting());
    if (!dialog->initLayer()) return nullptr;
    dialog->initRenderer(framePath);
    dialog->createBtnX();
    return dialog;
}

bool DialogSeting::initRenderer(const std::string& framePath) {
    Dialog::initRenderer(framePath);
    setName("DialogSeting");
    const engine::Size window = contentSize();
    frame->setCapInsets(engine::Rect(291.5f, 409, 583, 100));
    frame->setContentSize(engine::Size(583, 930));
    // Centred half a window to the left of the left edge. With a window 720 wide that is x -360,
    // and the 583 wide panel ends at -68.5, fully out of sight.
    frame->setPosition(-0.5f * window.width, 0.5f * window.height);
    const engine::Size panel = frame->contentSize();

    addRibbon(kTitle, engine::Vec2(panel.width * 0.5f, panel.height), 88);

    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    engine::RefPtr<SwitchButton> sound = SwitchButton::create(kSoundOn, kSoundOff);
    if (sound) {
        keepAspect(sound.get());
        sound->setName("soundSwitch");
        sound->setPosition(panel.width * 0.5f - 100, panel.height - 200);
        // Applied before the callbacks are attached, so showing a stored "off" cannot run them. A
        // setting that was never saved counts as on.
        if (!store.getBool(StoreKeys::kSound, true)) sound->onPressStateChangedToOff();
        sound->offCallback = [] {
            engine::Audio::getInstance().setEffectsVolume(0);
            engine::SettingsStore::getInstance().setBool(StoreKeys::kSound, false);
        };
        sound->onCallback = [] {
            engine::Audio::getInstance().setEffectsVolume(1);
            engine::SettingsStore::getInstance().setBool(StoreKeys::kSound, true);
        };
        frame->addChild(sound);
        soundSwitch = sound.get();
    }

    engine::RefPtr<SwitchButton> music = SwitchButton::create(kMusicOn, kMusicOff);
    if (music) {
        keepAspect(music.get());
        music->setName("musicSwitch");
        music->setPosition(panel.width * 0.5f + 100, panel.height - 200);
        if (!store.getBool(StoreKeys::kBgm, true)) music->onPressStateChangedToOff();
        // Paused, not stopped, so switching it back on goes on from the same place.
        music->offCallback = [] {
            engine::Audio::getInstance().pauseBackgroundMusic();
            engine::SettingsStore::getInstance().setBool(StoreKeys::kBgm, false);
        };
        music->onCallback = [] {
            engine::Audio::getInstance().resumeBackgroundMusic();
            engine::SettingsStore::getInstance().setBool(StoreKeys::kBgm, true);
        };
        frame->addChild(music);
        musicSwitch = music.get();
    }

    // The column goes down in steps of 150: on the 930 high panel the buttons sit at y 580, 430,
    // 280 and 130. On a screen that is neither the puzzle nor the menu, the place at 430 stays
    // empty.
    addTextButton("Choose Level", panel.height - 350, [] { Navigation::goToLevelSelection(AdChance::kLevelSelection); });
    const int screen = DataGameManager::getInstance()->getCurrentScreen();
    if (screen == ScreenGame) {
        addTextButton("To Main Menu", panel.height - 500,
                      [] { Navigation::goToMainMenu(); });
    } else if (screen == ScreenMenu) {
        addTextButton("Invite Friend", panel.height - 500, [] {
            // Checked first, so that without a connection the player gets an alert and no
            // invitation is started.
            if (!NativeAdapter::isConnectInternet()) {
                NativeAdapter::showAlert("No internet. Please connect internet and try again.", "Information",
                                         "", true);
                return;
            }
            ZorvFacebookListener::getInstance()->inviteFriends();
        });
    }
    // In the free place between the screen's own entry and "Gift Code".
    addTextButton("Backup / Restore", panel.height - 650, [this] { openBackup(); });
    addTextButton("Gift Code", panel.height - 800, [this] { openGiftCode(); });

    setVisible(false);
    return true;
}

// The button belongs to the panel; the returned pointer is valid only as long as the panel holds
// it.
engine::Button* DialogSeting::addTextButton(const char* title, float y, std::function<void()> action) {
    engine::RefPtr<engine::Button> button = engine::Button::create(Assets::kTextButton);
    button->setTitleFontSize(40);
    button->setTitleText(title);
    button->setPosition(frame->contentSize().width * 0.5f, y);
    // Captures a plain `this`, because a counted reference stored in the dialog's own button would
    // form a cycle and the dialog would never be freed. The counted one below lasts for a single
    // call.
    button->addTouchEventListener([this, action](engine::Widget*, engine::WidgetTouch type) {
        if (type != engine::WidgetTouch::Ended) return;
        // The action may replace the scene; the dialog stays alive until the handler returns.
        engine::RefPtr<DialogSeting> keep(this);
        action();
    });
    frame->addChild(button);
    return button.get();
}

void DialogSeting::openGiftCode() {
    engine::RefPtr<DialogGiftCode> dialog = DialogGiftCode::create(Assets::kMessageFrame);
    if (!dialog) return;
    // As a child, the pop-up goes away together with this dialog; the parent's reference keeps it
    // alive after the local one ends.
    addChild(dialog, 1);
    dialog->show();
}

void DialogSeting::openBackup() {
    engine::RefPtr<DialogBackup> dialog = DialogBackup::create(Assets::kMessageFrame);
    if (!dialog) return;
    addChild(dialog, 1);
    dialog->show();
}

void DialogSeting::createBtnX() {
    addCloseButton(engine::Vec2(50, 50), 0, [this]() { hide(); });
    btnX->setName("btnX");
}

void DialogSeting::show() {
    Dialog::show();
    // Stops a closing slide that is still running. Otherwise its last step would hide the dialog
    // again up to half a second after it was reopened.
    frame->stopActionWithTag(kSlideTag);
    const engine::Size window = contentSize();
    // The back easing carries the panel slightly past the middle before it settles there.
    auto slide = engine::EaseBackOut::create(
        engine::MoveTo::create(1.0f, engine::Vec2(window.width * 0.5f, window.height * 0.5f)));
    slide->setTag(kSlideTag);
    frame->runAction(slide);
}

void DialogSeting::hide() {
    if (touchListener) engine::Director::getInstance().eventDispatcher().removeListener(touchListener.get());
    // Closed over a restore made from it: the screen below shows the replaced progress.
    DialogRestore::leaveIfRestored();
    frame->stopActionWithTag(kSlideTag);
    const engine::Size window = contentSize();
    auto slide = engine::Sequence::create(
        {engine::MoveTo::create(0.5f, engine::Vec2(-0.5f * window.width, 0.5f * window.height)),
         engine::RunCallback::create([this] { setVisible(false); })});
    slide->setTag(kSlideTag);
    frame->runAction(slide);
}
