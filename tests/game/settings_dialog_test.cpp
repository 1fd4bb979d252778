// The settings dialog as a player meets it: the button column for each screen, the sound and
// music switches (stored, applied at once, shown by later dialogs), where its buttons lead, the
// invitation without a network, the gift-code hook, and the slide out.
#include <filesystem>

#include "engine/Audio.h"
#include "game/dialogs/DialogGiftCode.h"
#include "game/dialogs/DialogSetting.h"
#include "game/play/GameScene.h"
#include "game/state/DataGameManager.h"
#include "tests/game/menu_fixture.h"

// Drives the dialog through the harness on a launched menu and checks what each tap leaves behind.
// A test gets its dialog from open(), which attaches it to the running scene, or from the puzzle
// scene's own button, then taps nodes found by title or field. Results are read from the dialog's
// nodes, the settings store, the shared Audio object, the recorded host and Facebook calls, and
// the scene that is running afterwards. The current screen in DataGameManager is shared state that
// the dialog's column depends on, so it has to be right before a dialog is created.
class SettingsDialog : public MenuFixture {
protected:
    // A settings dialog opened on the running scene as if from `screen`, slid in.
    DialogSeting* open(int screen = ScreenMenu) {
        // create() takes only the background picture, so the origin screen reaches the dialog
        // through the shared manager and must be set first.
        DataGameManager::getInstance()->setCurrentScreen(screen);
        engine::RefPtr<DialogSeting> dialog = DialogSeting::create("res/bg_dialog.png");
        EXPECT_NE(dialog, nullptr);
        harness->scene()->addChild(dialog, 3);
        dialog->show();
        // The wait outlasts the slide in, so positions and taps refer to a panel at rest.
        harness->wait(1.1);
        // The local RefPtr ends here. The scene's child list keeps the dialog alive, so the raw
        // pointer is good only while that scene holds it.
        return dialog.get();
    }
    // The titles of the text buttons, top to bottom.
    static std::vector<std::string> column(DialogSeting* d) {
        // The key is the negated height because y grows upwards: rows at h - 350 and h - 500 get
        // keys 350 - h and 500 - h, so the upper one sorts first.
        std::vector<std::pair<float, std::string>> found;
        for (const auto& child : d->frame->children())
            if (auto* b = dynamic_cast<engine::Button*>(child.get()); b && !b->titleText().empty())
                found.emplace_back(-b->positionY(), b->titleText());
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& f : found) out.push_back(f.second);
        return out;
    }
    void SetUp() override {
        MenuFixture::SetUp();
        // The menu's daily bonus is put away so that the settings dialog is the one the tests work
        // with.
        menu()->dailyBonus->hide();
        harness->frame();
    }
};

TEST_F(SettingsDialog, theColumnFollowsTheScreenItWasOpenedFrom) {
    using Column = std::vector<std::string>;
    // The three dialogs pile up on one scene, which does no harm because column() reads only the
    // frame of the dialog it is given. Just the second row depends on the screen; the level screen
    // has no such row and shows three buttons.
    EXPECT_EQ(column(open(ScreenMenu)), (Column{"Choose Level", "Invite Friend", "Backup / Restore", "Gift Code"}));
    EXPECT_EQ(column(open(ScreenGame)), (Column{"Choose Level", "To Main Menu", "Backup / Restore", "Gift Code"}));
    EXPECT_EQ(column(open(ScreenLevels)), (Column{"Choose Level", "Backup / Restore", "Gift Code"}));

    DialogSeting* d = open();
    // Rows are measured down from the panel's top edge, the first at 350 and the following ones
    // 150 apart, so they hold for any panel height.
    const float h = d->frame->contentSize().height;
    EXPECT_FLOAT_EQ(findText(d, "Choose Level")->positionY(), h - 350);
    EXPECT_FLOAT_EQ(findText(d, "Invite Friend")->positionY(), h - 500);
    EXPECT_FLOAT_EQ(findText(d, "Backup / Restore")->positionY(), h - 650);
    EXPECT_FLOAT_EQ(findText(d, "Gift Code")->positionY(), h - 800);
    EXPECT_FLOAT_EQ(d->frame->positionX(), 360);
}

TEST_F(SettingsDialog, aFreshInstallHasBothSwitchesOnAndTheMusicPlaying) {
    DialogSeting* d = open();
    EXPECT_TRUE(d->soundSwitch->isOn);
    EXPECT_FALSE(d->soundSwitch->offSprite->isVisible());
    EXPECT_TRUE(d->musicSwitch->isOn);
    EXPECT_FLOAT_EQ(engine::Audio::getInstance().effectsVolume(), 1.0f);
    EXPECT_TRUE(engine::Audio::getInstance().isBackgroundMusicPlaying());
}

TEST_F(SettingsDialog, switchesAreStoredAppliedAtOnceAndShownByTheNextDialog) {
    engine::Audio& audio = engine::Audio::getInstance();
    DialogSeting* d = open();
    harness->tapNode(d->soundSwitch);
    EXPECT_FALSE(d->soundSwitch->isOn);
    EXPECT_TRUE(d->soundSwitch->offSprite->isVisible());
    // The default passed is the opposite of the expected value, so a key that was never written
    // would fail the check too.
    EXPECT_FALSE(settings().getBool("sound", true));
    EXPECT_FLOAT_EQ(audio.effectsVolume(), 0.0f);

    harness->tapNode(d->musicSwitch);
    EXPECT_FALSE(settings().getBool("bgm", true));
    EXPECT_TRUE(audio.isBackgroundMusicPaused()) << "paused, not stopped";
    EXPECT_EQ(audio.backgroundMusicFile(), "sound/fun-time.mp3");

    // A dialog made later shows the stored states and runs no callback while doing so.
    audio.setEffectsVolume(0.5f);
    DialogSeting* later = open();
    EXPECT_FALSE(later->soundSwitch->isOn);
    EXPECT_TRUE(later->soundSwitch->offSprite->isVisible());
    EXPECT_FALSE(later->musicSwitch->isOn);
    // Neither switch position sets 0.5 (off gives 0, on gives 1), so a callback run while building
    // the dialog would have overwritten it.
    EXPECT_FLOAT_EQ(audio.effectsVolume(), 0.5f);

    harness->tapNode(later->musicSwitch);
    harness->tapNode(later->soundSwitch);
    EXPECT_TRUE(settings().getBool("bgm", false));
    EXPECT_TRUE(settings().getBool("sound", false));
    EXPECT_TRUE(audio.isBackgroundMusicPlaying()) << "resumed where it stopped";
    EXPECT_FLOAT_EQ(audio.effectsVolume(), 1.0f);
}

TEST_F(SettingsDialog, musicSwitchedOffInAnEarlierRunStaysPausedUntilSwitchedOn) {
    // Two runs on one data folder: the first stores the switch, the second launches with it.
    const std::string dir = harness->dataDir() + "-kept";
    boot({"--data-dir", dir});
    // Written straight to the store, without the switch, so the music of this first run is not
    // what the later checks look at.
    settings().setBool("bgm", false);
    boot({"--data-dir", dir});
    engine::Audio& audio = engine::Audio::getInstance();
    // Checked before a dialog exists, so the pause can only come from the launch reading the
    // stored value.
    EXPECT_TRUE(audio.isBackgroundMusicPaused());
    // The second launch built a new menu, so the hiding done in SetUp no longer counts.
    menu()->dailyBonus->hide();
    DialogSeting* d = open();
    EXPECT_FALSE(d->musicSwitch->isOn);
    harness->tapNode(d->musicSwitch);
    EXPECT_TRUE(audio.isBackgroundMusicPlaying());
    // The application goes first, so it no longer has its data folder in use when the folder is
    // deleted.
    harness.reset();
    std::filesystem::remove_all(dir);
}

TEST_F(SettingsDialog, aTouchThatBeginsOnASwitchTogglesItWhereverItEnds) {
    DialogSeting* d = open();
    const engine::Vec2 on = centre(d->soundSwitch);
    harness->press(on.x, on.y);
    harness->move(on.x + 200, on.y - 300);
    harness->release(on.x + 200, on.y - 300);
    EXPECT_FALSE(d->soundSwitch->isOn);

    const engine::Rect box = d->soundSwitch->worldBoundingBox();
    // Starts 5 units left of the switch and ends on its centre. The switch is already off from the
    // first half, so a wrong toggle would show as on.
    harness->press(box.minX() - 5, on.y);
    harness->release(on.x, on.y);
    EXPECT_FALSE(d->soundSwitch->isOn) << "a touch that began outside does nothing";
}

TEST_F(SettingsDialog, inviteFriendNeedsTheNetworkAndThenGoesToFacebook) {
    host->setOnline(false);
    DialogSeting* d = open();
    // Cleared after opening, so the zero count below speaks only of the tap.
    plugins.facebook->log.clear();
    harness->tapNode(findText(d, "Invite Friend"));
    // Fatal on purpose: the next check dereferences the last recorded alert.
    ASSERT_EQ(host->log.count("showAlert"), 1u);
    EXPECT_EQ(host->log.last("showAlert")->args,
              (std::vector<std::string>{"No internet. Please connect internet and try again.", "Information",
                                        "", "1"}));
    EXPECT_EQ(plugins.facebook->log.calls().size(), 0u);

    // The same dialog is tapped again, which shows that the network is looked at on the tap and
    // not fixed when the dialog opens.
    host->setOnline(true);
    harness->tapNode(findText(d, "Invite Friend"));
    EXPECT_EQ(plugins.facebook->log.count("requestReadPermissions"), 1u);
    EXPECT_EQ(ZorvFacebookListener::typeShare, ZorvFacebookListener::PendingInvite);
}

TEST_F(SettingsDialog, itsButtonsLeadToTheSelectionAndTheMenu) {
    DialogSeting* d = open(ScreenMenu);
    harness->tapNode(findText(d, "Choose Level"));
    waitFade();
    engine::Node* levels = findName(harness->scene(), "LevelScene");
    ASSERT_NE(levels, nullptr);
    // The level scene receives the screen the dialog was opened from, as set by open().
    EXPECT_EQ(static_cast<LevelScene*>(levels)->previousScreen, ScreenMenu);

    // open() attaches to whatever scene is running, so the puzzle scene has to be shown before it
    // is called.
    show(GameScene::create());
    DialogSeting* fromPuzzle = open(ScreenGame);
    harness->tapNode(findText(fromPuzzle, "To Main Menu"));
    waitFade();
    EXPECT_NE(dynamic_cast<HelloWorld*>(harness->scene()), nullptr);
}

TEST_F(SettingsDialog, thePuzzleScreensSettingsButtonOpensIt) {
    GameScene* game = show(GameScene::create());
    game->openSettings();
    auto* d = dynamic_cast<DialogSeting*>(findName(game, "DialogSeting"));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isShown());
    harness->wait(1.1);
    // The test sets no screen itself here, so the "To Main Menu" row shows that the current screen
    // was already the puzzle when the dialog was made.
    EXPECT_EQ(column(d), (std::vector<std::string>{"Choose Level", "To Main Menu", "Backup / Restore", "Gift Code"}));
}

TEST_F(SettingsDialog, giftCodeOpensTheGiftCodeDialogAboveItself) {
    DialogSeting* d = open();
    harness->tapNode(findText(d, "Gift Code"));
    // The gift dialog is looked up as a direct child of the settings dialog, not of the scene or
    // the frame.
    auto* gift = dynamic_cast<DialogGiftCode*>(d->childWithName("DialogGiftCode"));
    ASSERT_NE(gift, nullptr);
    EXPECT_EQ(gift->localZOrder(), 1);
    EXPECT_TRUE(gift->isShown());
    EXPECT_NE(findText(gift, "SEND"), nullptr);
    ASSERT_NE(gift->codeBox, nullptr);
    EXPECT_EQ(gift->codeBox->getPlaceHolder(), "Enter code here");
}

TEST_F(SettingsDialog, closingStopsTouchesAtOnceAndSlidesThePanelOut) {
    DialogSeting* d = open();
    harness->tapNode(d->childWithName("btnX") ? d->childWithName("btnX") : d->btnX);
    EXPECT_FALSE(d->isShown());
    // Two separate states: isShown() drops with the tap, while the node stays visible until the
    // panel has slid out.
    EXPECT_TRUE(d->isVisible());
    harness->wait(0.6);
    EXPECT_FALSE(d->isVisible());
    EXPECT_FLOAT_EQ(d->frame->positionX(), -360);
    EXPECT_EQ(d->parent(), harness->scene()) << "it stays in its scene";
}

TEST_F(SettingsDialog, escapeOnThePuzzleScreenClosesTheDialogBeforeLeaving) {
    GameScene* game = show(GameScene::create());
    game->openSettings();
    auto* d = dynamic_cast<DialogSeting*>(findName(game, "DialogSeting"));
    ASSERT_NE(d, nullptr);
    harness->key("Escape");
    EXPECT_FALSE(d->isShown());
    // Long enough for a scene change to finish, so finding the puzzle still running means that
    // none was started.
    waitFade();
    EXPECT_EQ(harness->scene(), game) << "the first Escape only closed the dialog";
    harness->key("Escape");
    waitFade();
    EXPECT_NE(dynamic_cast<HelloWorld*>(harness->scene()), nullptr);
}
