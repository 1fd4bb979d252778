#include "game/play/GameScene.h"

#include <algorithm>
#include <cctype>

#include "engine/Action.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/RenderTarget.h"
#include "engine/SettingsStore.h"
#include "game/backend/Trelmo.h"
#include "game/dialogs/Dialog.h"
#include "game/play/DialogHelp.h"
#include "game/play/ResultLayer.h"
#include "game/social/ZorvShareListener.h"
#include "game/state/DataGameManager.h"
#include "game/state/LevelManager.h"
#include "game/state/Progress.h"
#include "game/ui/AdChances.h"
#include "game/ui/Assets.h"
#include "game/ui/CoinIcon.h"
#include "game/ui/KeepAspect.h"
#include "game/ui/Navigation.h"
#include "game/ui/PlaySound.h"
#include "platform/Plugins.h"

namespace {
const char* const kWinSound = "sound/win_online.mp3";
const char* const kShareFile = "Image_Save.png";
const char* const kShareTitle = "Duovex Puzzle";
const char* const kShareText = "Help me find a hidden word!";
const engine::Color4B kOutline(0, 0, 0, 255);
// After "NEXT" the new level's letters ignore touches this long: longer than the gap between the
// two taps of a double tap (or a double click), shorter than a player takes to look at the pictures.
const double kLetterGuardSeconds = 0.5;

const char* const kPictureFrame = "res/frame_pic.png";
const char* const kLetterSheet = "res/sprites.plist";
const char* const kLetterSheetPicture = "res/sprites.png";
const char* const kWordBar = "res/word_bar.png";
const char* const kHintButton = "res/help.png";
const char* const kAskFriendButton = "res/askFriend.png";

// The screen's layout in design units. Heights are measured up from the visible origin, or down
// from the top edge for the top bar; x is a share of the width where the screen centres things.
const float kPictureY = 800;
const engine::Vec2 kPictureInFrame(160, 160);
const float kPictureScale = 2.2f;
const float kCaptionY = 610;
const float kMeaningTopY = 570;
const float kMeaningWidth = 650;
const int kMeaningFontSize = 30;
// The answer row sits on the word bar.
const float kRowY = 400;
const float kRowScale = 0.7f;
// The letter pool: two rows of six, 100 apart, from x 50.
const float kPoolX = 50;
const float kPoolStep = 100;
const float kPoolTopRowY = 265;
const float kPoolBottomRowY = 165;
const size_t kPoolRowLength = 6;
const engine::Vec2 kHintButtonAt(650, 260);
const float kTopBarBelowTop = 60;
const float kTopBarSide = 50;
const float kAskFriendX = 55;
const float kAskFriendBelowTop = 195;
const engine::Vec2 kCoinsInBar(125, 36);
const engine::Vec2 kLevelInBadge(90, 36);
const int kBadgeFontSize = 50;
const float kNoticeY = 700;
const float kNoticeWidth = 600;
const int kNoticeFontSize = 46;

// The visible area, and the points the layout places in it.
struct Screen {
    engine::Vec2 origin;
    engine::Size size;
    // `num`/`den` of the way across.
    float x(int num, int den) const { return origin.x + num * size.width / den; }
    // `up` above the bottom edge.
    float y(float up) const { return origin.y + up; }
    // `down` below the top edge.
    float belowTop(float down) const { return origin.y + size.height - down; }
    engine::Vec2 centre() const { return engine::Vec2(x(1, 2), origin.y + size.height / 2); }
};

Screen screen() {
    const engine::Director& d = engine::Director::getInstance();
    return Screen{d.visibleOrigin(), d.visibleSize()};
}

// Where letter button `i` of the pool stands: the first six in the top row, the rest below.
engine::Vec2 poolPosition(size_t i, const Screen& sc) {
    const float column = static_cast<float>(i < kPoolRowLength ? i : i - kPoolRowLength);
    return engine::Vec2(sc.origin.x + kPoolX + kPoolStep * column,
                        sc.y(i < kPoolRowLength ? kPoolTopRowY : kPoolBottomRowY));
}

// The badge never names a level past the last one: "curLevel" is one past it once all are solved.
std::string formatLevel(int level) { return "LV " + std::to_string(std::min(level, LevelManager::kLastLevel)); }
}  // namespace

GameScene::GameScene() = default;

engine::RefPtr<GameScene> GameScene::create() {
    DataGameManager::getInstance()->setCurrentScreen(ScreenGame);
    engine::RefPtr<GameScene> scene(new GameScene());
    if (!scene->init()) return nullptr;
    return scene;
}

bool GameScene::init() {
    const Screen sc = screen();
    setContentSize(sc.size);

    initUI(50);

    // The chapter follows from the level number, so any stored mix of keys still finds a puzzle.
    const int levelNumber = Progress::currentLevel();
    const int chapter = Progress::chapterOf(levelNumber);
    addLevelBadge(makeButton(Assets::kBar, [this] { openLevelSelection(); }), formatLevel(levelNumber));

    initLevel(chapter, levelNumber);
    installKeyboard();

    Trelmo::GI()->showAdmob(AdChance::kPuzzleOpened, true);
    Trelmo::GI()->showBanner();
    return true;
}

engine::RefPtr<engine::Button> GameScene::makeButton(const std::string& picture, std::function<void()> action) {
    engine::RefPtr<engine::Button> button = engine::Button::create(picture);
    onTapWithSound(button.get(), std::move(action));
    return button;
}

void GameScene::initUI(int fontSize) {
    inputLocked = false;
    // The coin label follows every change of the balance while the screen is up.
    observe(kEventUpdateCoin, [this](void*) { updateLbCoin(); });

    addBackground();
    addPictureFrames();
    engine::SpriteSheetCache::getInstance().loadSheet(kLetterSheet, kLetterSheetPicture);
    addCaptions(fontSize);
    addMeaningLine();
    addWordBar();
    addHintButton();
    addOverlays();
    addCoinBar(fontSize);
    addTopBarButtons();
    addNotice();
}

void GameScene::addLevelBadge(engine::RefPtr<engine::Node> badge, const std::string& text) {
    const Screen sc = screen();
    badge->setName("levelBadge");
    badge->setPosition(sc.x(1, 3), sc.belowTop(kTopBarBelowTop));
    addChild(badge);
    engine::RefPtr<engine::Label> badgeText = engine::Label::createTrueType(text, Assets::kFont, kBadgeFontSize);
    badgeText->setOutline(kOutline, 2);
    badgeText->setPosition(kLevelInBadge);
    badgeText->setName("lbLevel");
    badge->addChild(badgeText);
    lbLevel = badgeText.get();
}

void GameScene::addBackground() {
    engine::RefPtr<engine::Sprite> background = engine::Sprite::create(Assets::kPlayBackground);
    if (!background->texture()) return;
    background->setPosition(screen().centre());
    addChild(background, 0);
}

void GameScene::addPictureFrames() {
    const Screen sc = screen();
    const float frameX[2] = {sc.x(1, 4), sc.x(3, 4)};
    engine::Sprite** pictures[2] = {&picture1, &picture2};
    for (int i = 0; i < 2; ++i) {
        engine::RefPtr<engine::Sprite> frame = engine::Sprite::create(kPictureFrame);
        frame->setPosition(frameX[i], sc.y(kPictureY));
        engine::RefPtr<engine::Sprite> picture = engine::Sprite::create();
        picture->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        picture->setPosition(kPictureInFrame);
        picture->setScale(kPictureScale);
        picture->setName(i == 0 ? "picture1" : "picture2");
        frame->addChild(picture);
        *pictures[i] = picture.get();
        addChild(frame);
        puzzleNodes_.push_back(frame.get());
    }
}

void GameScene::addCaptions(int fontSize) {
    const Screen sc = screen();
    auto caption = [&](float x, const char* name) {
        engine::RefPtr<engine::Label> label =
            engine::Label::createTrueType("", Assets::kFont, static_cast<float>(fontSize));
        label->setOutline(kOutline, 2);
        label->setPosition(x, sc.y(kCaptionY));
        label->setName(name);
        addChild(label);
        return label.get();
    };
    lbFirstPhoto = caption(sc.x(1, 4), "lbFirstPhoto");
    lbSecondPhoto = caption(sc.x(3, 4), "lbSecondPhoto");
}

void GameScene::addMeaningLine() {
    const Screen sc = screen();
    engine::RefPtr<engine::Label> meaning = engine::Label::createTrueType("", Assets::kFont, kMeaningFontSize);
    meaning->setOutline(kOutline, 2);
    meaning->setDimensions(kMeaningWidth, 0);
    meaning->setAnchorPoint(engine::Vec2(0.5f, 1));
    meaning->setPosition(sc.x(1, 2), sc.y(kMeaningTopY));
    meaning->setName("lbSuggest");
    addChild(meaning);
    lbSuggest = meaning.get();
}

void GameScene::addWordBar() {
    // Placed in the visible area's own units, not from its origin (the same under the exact fit).
    engine::RefPtr<engine::Sprite> wordBar = engine::Sprite::create(kWordBar);
    wordBar->setPosition(screen().size.width / 2, kRowY);
    addChild(wordBar);
    puzzleNodes_.push_back(wordBar.get());
}

void GameScene::addHintButton() {
    engine::RefPtr<engine::Button> help = makeButton(kHintButton, [this] {
        // A won level (input stays locked until the next one) has nothing left to hint; under
        // the result overlay the button would otherwise still sell hints that strip the solved row.
        if (inputLocked) {
            engine::log("hints: the level is solved, the hint dialog stays closed");
            return;
        }
        if (dialogHelp) dialogHelp->show();
    });
    help->setPosition(kHintButtonAt);
    help->setName("btnHelp");
    addChild(help);
    btnHelp = help.get();
}

void GameScene::addOverlays() {
    engine::RefPtr<DialogHelp> hints = DialogHelp::create(Assets::kDialogFrame);
    if (hints) {
        hints->gameScene = this;
        hints->setVisible(false);
        hints->setName("dialogHelp");
        addChild(hints, 2);
        dialogHelp = hints.get();
    }

    // Through the virtual call, so a derived scene's own next step runs.
    engine::RefPtr<ResultLayer> result = ResultLayer::create([this] { onNext(); });
    if (result) {
        result->setName("resultLayer");
        addChild(result, 2);
        result->setVisible(false);
        resultLayer = result.get();
    }
}

void GameScene::addCoinBar(int fontSize) {
    const Screen sc = screen();
    engine::RefPtr<engine::Sprite> coinBar = engine::Sprite::create(Assets::kBar);
    coinBar->setPosition(sc.x(2, 3), sc.belowTop(kTopBarBelowTop));
    engine::RefPtr<engine::Label> coins =
        engine::Label::createTrueType("", Assets::kFont, static_cast<float>(fontSize));
    coins->setOutline(kOutline, 2);
    coins->setPosition(kCoinsInBar);
    coins->setName("lbCoin");
    coinBar->addChild(coins);
    lbCoin = coins.get();
    updateLbCoin();
    addCoinIcon(coinBar.get());
    addChild(coinBar, 1);
}

void GameScene::addTopBarButtons() {
    const Screen sc = screen();
    struct TopButton {
        const char* picture;
        const char* name;
        engine::Vec2 at;
        void (GameScene::*action)();
    };
    const TopButton buttons[] = {
        {Assets::kSettingsButton, "btnSettings",
         engine::Vec2(sc.origin.x + sc.size.width - kTopBarSide, sc.belowTop(kTopBarBelowTop)),
         &GameScene::openSettings},
        {Assets::kBackButton, "btnBack", engine::Vec2(sc.origin.x + kTopBarSide, sc.belowTop(kTopBarBelowTop)),
         &GameScene::goBack},
        {kAskFriendButton, "btnAskFriend", engine::Vec2(sc.origin.x + kAskFriendX, sc.belowTop(kAskFriendBelowTop)),
         &GameScene::shareScreenshot},
    };
    for (const TopButton& b : buttons) {
        engine::RefPtr<engine::Button> button = makeButton(b.picture, [this, action = b.action] { (this->*action)(); });
        keepAspect(button.get());
        button->setPosition(b.at);
        button->setName(b.name);
        addChild(button);
    }
}

void GameScene::addNotice() {
    const Screen sc = screen();
    engine::RefPtr<engine::Label> notice = engine::Label::createTrueType(
        "", Assets::kFont, kNoticeFontSize, engine::Size(kNoticeWidth, 0), engine::TextAlignment::Center);
    notice->setOutline(kOutline, 2);
    notice->setPosition(sc.x(1, 2), sc.y(kNoticeY));
    notice->setVisible(false);
    notice->setName("lbNotice");
    addChild(notice, 1);
    lbNotice = notice.get();
}

bool GameScene::initLevel(int chapter, int levelNumber) {
    lbSecondPhoto->setString("");
    lbFirstPhoto->setString("");
    // Past the last level the game is over: the chapter file's clamp would serve the last puzzle
    // again as a new level, so it is not asked.
    const bool pastTheEnd = levelNumber > LevelManager::kLastLevel;
    if (pastTheEnd)
        level.reset();
    else
        level = LevelManager::getInstance()->getLevelContent(chapter, levelNumber);
    if (lbLevel) lbLevel->setString(formatLevel(levelNumber));
    if (!level) {
        showMissingLevel(chapter, levelNumber);
        return false;
    }
    lbNotice->setVisible(false);
    for (engine::Node* n : puzzleNodes_) n->setVisible(true);
    for (engine::Label* line : {lbSuggest, lbFirstPhoto, lbSecondPhoto}) line->setVisible(true);
    btnHelp->setVisible(true);

    if (!picture1->setTexture(level->getFileName1()))
        engine::log("level %d: picture %s cannot be shown", levelNumber, level->getFileName1().c_str());
    if (!picture2->setTexture(level->getFileName2()))
        engine::log("level %d: picture %s cannot be shown", levelNumber, level->getFileName2().c_str());
    // The puzzle screen stays up from level to level: the last level's pictures go here, as a
    // replaced scene's do, so memory stays flat however many levels are played.
    engine::TextureCache::getInstance().removeUnusedTextures();

    layOutAnswerAndLetters();
    return true;
}

void GameScene::layOutAnswerAndLetters() {
    const Screen sc = screen();
    const std::string word = Level::lettersOf(level->getAnswer());
    engine::RefPtr<AnswerRow> row = AnswerRow::create(this, word, kRowScale);
    if (row) {
        row->setPosition(sc.x(1, 2), sc.y(kRowY));
        row->setName("answerRow");
        addChild(row);
    }
    rowHeld_ = row;
    answerRow = row.get();

    const std::vector<std::string> letters = level->getCandicate();
    for (size_t i = 0; i < letters.size(); ++i) {
        engine::RefPtr<ButtonText> button = ButtonText::create(letters[i], answerRow);
        if (!button) {
            engine::log("puzzle %s: letter button %s cannot be made", word.c_str(), letters[i].c_str());
            continue;
        }
        button->setTag(static_cast<int>(i));
        button->setPosition(poolPosition(i, sc));
        button->setName("letter");
        listButtonText.push_back(button.get());
        addChild(button);
    }
}

void GameScene::showMissingLevel(int chapter, int levelNumber) {
    rowHeld_ = nullptr;
    answerRow = nullptr;
    picture1->setTexture(engine::RefPtr<engine::Texture>());
    picture2->setTexture(engine::RefPtr<engine::Texture>());
    for (engine::Node* n : puzzleNodes_) n->setVisible(false);
    btnHelp->setVisible(false);
    if (dialogHelp && dialogHelp->isShown()) dialogHelp->hide();
    const bool pastTheEnd = levelNumber > LevelManager::kLastLevel || chapter > LevelManager::kLastChapter;
    if (pastTheEnd) {
        engine::log("level %d (chapter %d): every puzzle is solved", levelNumber, chapter);
        lbNotice->setString("Well done!\nYou have solved every puzzle.");
    } else {
        engine::log("level %d (chapter %d): no puzzle record, showing a notice", levelNumber, chapter);
        lbNotice->setString("This puzzle cannot be loaded.\nPlease choose another level.");
    }
    lbNotice->setVisible(true);
}

void GameScene::onWin() {
    // A hint dialog opened before the win (say during a reveal's second) has nothing left to sell.
    if (dialogHelp && dialogHelp->isShown()) dialogHelp->hide();
    revealSuggest();
    playEffectOnce(kWinSound);
    if (answerRow) answerRow->onWinEffect();

    const int reward = creditWin();
    lbCoin->setString(DataGameManager::formatCoins(DataGameManager::getInstance()->getCoin()));

    runAction(engine::Sequence::create(
        {engine::Delay::create(1.5f), engine::RunCallback::create([this, reward] { showResultLayer(reward); })}));
}

int GameScene::creditWin() {
    // The chapter of the next level is loaded first, should the win cross into it.
    const int e = Progress::currentLevel() / LevelManager::kLevelsPerChapter + 1;
    if (Progress::storedChapter() != e) LevelManager::getInstance()->initChapter(e);
    return Progress::winCurrentLevel();
}

void GameScene::showResultLayer(int coins) {
    if (!resultLayer || !answerRow) return;
    // The overlay only dims the screen: the meaning line and the captions would show through right
    // under the solved word. They come back with the next puzzle (initLevel).
    for (engine::Node* line : {static_cast<engine::Node*>(lbSuggest), static_cast<engine::Node*>(lbFirstPhoto),
                               static_cast<engine::Node*>(lbSecondPhoto)})
        if (line) line->setVisible(false);
    resultLayer->show(answerRow, coins);
}

void GameScene::onNext() {
    const int levelNumber = Progress::currentLevel();
    const int chapter = Progress::chapterOf(levelNumber);
    clean();
    initLevel(chapter, levelNumber);
    guardLetterTouches();
    Trelmo::GI()->showAdmob(AdChance::kNextPuzzle, false);
    if (resultLayer) resultLayer->hide();
    inputLocked = false;
}

void GameScene::clean() {
    for (ButtonText* button : listButtonText) removeChild(button, true);
    listButtonText.clear();
    lbSuggest->setString("");
    level.reset();
}

void GameScene::updateLbCoin() {
    const int coins = engine::SettingsStore::getInstance().getInt(StoreKeys::kCoin, StoreKeys::kCoinDefault);
    if (lbCoin) lbCoin->setString(DataGameManager::formatCoins(coins));
}

void GameScene::guardLetterTouches() {
    letterTouchesFrom_ = engine::Clock::getInstance().frameTime() + kLetterGuardSeconds;
}

bool GameScene::takesLetterTouches() const {
    // Frame time is a sum of frame steps; a hair of slack keeps "0.5 s later" from missing by rounding.
    return engine::Clock::getInstance().frameTime() + 1e-6 >= letterTouchesFrom_;
}

std::vector<PuzzleRules::PoolEntry> GameScene::poolEntries() const {
    std::vector<PuzzleRules::PoolEntry> entries;
    for (const ButtonText* b : listButtonText) entries.push_back({b->text, b->isVisible()});
    return entries;
}

void GameScene::showButtonText(const std::string& letter) {
    const int i = PuzzleRules::buttonToShow(poolEntries(), letter);
    if (i >= 0) listButtonText[i]->show();
}

void GameScene::removeLeter(const std::string& letter) {
    const int i = PuzzleRules::buttonToHide(poolEntries(), letter);
    if (i >= 0) listButtonText[i]->hide();
}

bool GameScene::helpOneWord() {
    if (!level) return false;
    runAction(engine::Sequence::create({engine::Delay::create(1.0f), engine::RunCallback::create([this] {
                                            if (answerRow) answerRow->showTextHelp();
                                        })}));
    return true;
}

bool GameScene::removeALetter() {
    if (!level) return false;
    std::string revealed;
    if (answerRow) {
        answerRow->onRemoveHelp();
        for (const PuzzleRules::SlotState& slot : answerRow->slotStates())
            if (slot.isRevealed) revealed += slot.text;
    }
    const int i = PuzzleRules::buttonToRemove(poolEntries(), level->getAnswer(), revealed);
    if (i < 0) return false;
    ButtonText* taken = listButtonText[i];
    taken->hide();
    listButtonText.erase(listButtonText.begin() + i);
    // Out of the level for good: neither pool operation can find it again.
    removeChild(taken, true);
    return true;
}

void GameScene::revealFirstPhoto() {
    if (level) lbFirstPhoto->setString(level->getFirstPhoto());
}

void GameScene::revealSecondPhoto() {
    if (level) lbSecondPhoto->setString(level->getSecondPhoto());
}

void GameScene::revealSuggest() {
    if (!level) return;
    const std::string meaning = level->getSuggest();
    engine::log("mean %s", meaning.c_str());
    // The line ends with its own full stop; a meaning written as a sentence must not get two.
    std::string shown = meaning;
    if (!shown.empty() && shown.back() == '.') shown.pop_back();
    lbSuggest->setString("Meaning: " + shown + ".");
}

void GameScene::onEnter() {
    engine::Scene::onEnter();
    DataGameManager::getInstance()->setIsPlaying(true);
}

void GameScene::onExit() {
    DataGameManager::getInstance()->setIsPlaying(false);
    engine::Scene::onExit();
}

void GameScene::openLevelSelection() { Navigation::goToLevelSelection(AdChance::kLevelSelection); }

void GameScene::goBack() { Navigation::goToMainMenu(); }

void GameScene::openSettings() {
    Navigation* navigation = Navigation::installed();
    if (!navigation) {
        engine::log("the settings dialog is not available yet");
        return;
    }
    engine::RefPtr<Dialog> dialog = navigation->makeSettingsDialog(Assets::kDialogFrame);
    if (!dialog) return;
    addChild(dialog, 3);
    dialog->show();
}

void GameScene::shareScreenshot() {
    engine::log("Shareface click ask");
    const engine::Size vs = engine::Director::getInstance().visibleSize();
    const int w = static_cast<int>(vs.width);
    const int h = static_cast<int>(vs.height);
    // The picture leaves out the top bar: the window's lower h - 200 units.
    engine::RefPtr<engine::RenderTarget> target = engine::RenderTarget::create(w, h - 200);
    if (target) {
        target->setViewRect(engine::Rect(0, 0, static_cast<float>(w), static_cast<float>(h - 200)));
        target->begin();
        target->draw(this);
        target->end();
        target->saveToFile(kShareFile, [](bool ok, const std::string& path) {
            if (!ok) {
                engine::log("ask a friend: the screenshot could not be saved");
                return;
            }
            ZorvShareListener::getInstance()->shareImage(path, kShareTitle, kShareText);
        });
    }
    platform::analytics().logEvent("share", {{"content_type", "picture"}, {"item_id", "askfriend"}});
}

bool GameScene::isDialogUp() const {
    for (const auto& child : children()) {
        const Dialog* dialog = dynamic_cast<const Dialog*>(child.get());
        if (dialog && dialog->isShown()) return true;
    }
    return false;
}

bool GameScene::typeLetter(const std::string& letter) {
    if (isDialogUp()) return false;
    for (ButtonText* button : listButtonText) {
        if (button->isVisible() && button->text == letter) {
            button->press();
            return true;
        }
    }
    return false;
}

bool GameScene::takeBackLastLetter() {
    if (isDialogUp() || !answerRow) return false;
    return answerRow->takeBackLastLetter();
}

void GameScene::installKeyboard() {
    keyboard_ = engine::KeyboardListener::create();
    keyboard_->onKeyPressed = [this](const std::string& key) {
        // A full-screen ad pauses the game and covers it; like touches, keys do not reach it then.
        if (engine::Director::getInstance().isPaused()) return;
        if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
            typeLetter(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])))));
        } else if (key == "Backspace") {
            takeBackLastLetter();
        } else if (key == "Return" || key == "Keypad Enter") {
            if (resultLayer && resultLayer->isVisible()) resultLayer->pressNext();
        } else if (key == "Escape") {
            // A dialog on the screen closes first; only a bare puzzle screen is left by Escape.
            const auto& nodes = children();
            for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
                auto* dialog = dynamic_cast<Dialog*>(it->get());
                if (dialog && dialog->isShown()) {
                    dialog->hide();
                    return;
                }
            }
            goBack();
        }
    };
    keyboard_->onTextInput = [this](const std::string& text) {
        // A real keyboard already sends key presses; typed text only comes from scripts then.
        if (engine::Director::getInstance().eventDispatcher().isTextInputWanted()) return;
        if (engine::Director::getInstance().isPaused()) return;
        for (char ch : text)
            if (std::isalnum(static_cast<unsigned char>(ch)))
                typeLetter(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(ch)))));
    };
    engine::Director::getInstance().eventDispatcher().addListener(keyboard_, this);
}
