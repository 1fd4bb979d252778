#include "game/play/GameScene.h"

#include <algorithm>
#include <cctype>

#include "engine/Action.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/NotificationCenter.h"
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
const int kNewLevelCoins = 20;
const int kReplayCoins = 5;
// After "NEXT" the new level's letters ignore touches this long: longer than the gap between the
// two taps of a double tap (or a double click), shorter than a player takes to look at the pictures.
const double kLetterGuardSeconds = 0.5;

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
    const engine::Size vs = engine::Director::getInstance().visibleSize();
    const engine::Vec2 o = engine::Director::getInstance().visibleOrigin();
    setContentSize(vs);

    initUI(50);

    engine::RefPtr<engine::Button> badge = makeButton(Assets::kBar, [this] { openLevelSelection(); });
    badge->setName("levelBadge");
    badge->setPosition(o.x + vs.width / 3, o.y + vs.height - 60);
    addChild(badge);

    // The chapter follows from the level number, so any stored mix of keys still finds a puzzle.
    const int levelNumber = Progress::currentLevel();
    const int chapter = Progress::chapterOf(levelNumber);

    engine::RefPtr<engine::Label> badgeText = engine::Label::createTrueType(formatLevel(levelNumber), Assets::kFont, 50);
    badgeText->setOutline(kOutline, 2);
    badgeText->setPosition(90, 36);
    badgeText->setName("lbLevel");
    badge->addChild(badgeText);
    lbLevel = badgeText.get();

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
    const engine::Size vs = engine::Director::getInstance().visibleSize();
    const engine::Vec2 o = engine::Director::getInstance().visibleOrigin();
    const float W = vs.width, H = vs.height;
    inputLocked = false;
    // The coin label follows every change of the balance while the screen is up.
    observe(kEventUpdateCoin, [this](void*) { updateLbCoin(); });

    engine::RefPtr<engine::Sprite> background = engine::Sprite::create(Assets::kPlayBackground);
    if (background->texture()) {
        background->setPosition(o.x + W / 2, o.y + H / 2);
        addChild(background, 0);
    }

    const float frameX[2] = {o.x + W / 4, o.x + 3 * W / 4};
    engine::Sprite** pictures[2] = {&picture1, &picture2};
    for (int i = 0; i < 2; ++i) {
        engine::RefPtr<engine::Sprite> frame = engine::Sprite::create("res/frame_pic.png");
        frame->setPosition(frameX[i], o.y + 800);
        engine::RefPtr<engine::Sprite> picture = engine::Sprite::create();
        picture->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        picture->setPosition(160, 160);
        picture->setScale(2.2f);
        picture->setName(i == 0 ? "picture1" : "picture2");
        frame->addChild(picture);
        *pictures[i] = picture.get();
        addChild(frame);
        puzzleNodes_.push_back(frame.get());
    }

    engine::SpriteSheetCache::getInstance().loadSheet("res/sprites.plist", "res/sprites.png");

    auto caption = [&](float x, const char* name) {
        engine::RefPtr<engine::Label> label = engine::Label::createTrueType("", Assets::kFont, static_cast<float>(fontSize));
        label->setOutline(kOutline, 2);
        label->setPosition(x, o.y + 610);
        label->setName(name);
        addChild(label);
        return label.get();
    };
    lbFirstPhoto = caption(o.x + W / 4, "lbFirstPhoto");
    lbSecondPhoto = caption(o.x + 3 * W / 4, "lbSecondPhoto");

    engine::RefPtr<engine::Label> meaning = engine::Label::createTrueType("", Assets::kFont, 30);
    meaning->setOutline(kOutline, 2);
    meaning->setDimensions(650, 0);
    meaning->setAnchorPoint(engine::Vec2(0.5f, 1));
    meaning->setPosition(o.x + W / 2, o.y + 570);
    meaning->setName("lbSuggest");
    addChild(meaning);
    lbSuggest = meaning.get();

    engine::RefPtr<engine::Sprite> wordBar = engine::Sprite::create("res/word_bar.png");
    wordBar->setPosition(W / 2, 400);
    addChild(wordBar);
    puzzleNodes_.push_back(wordBar.get());

    engine::RefPtr<engine::Button> help = makeButton("res/help.png", [this] {
        // A won level (input stays locked until the next one) has nothing left to hint; under
        // the result overlay the button would otherwise still sell hints that strip the solved row.
        if (inputLocked) {
            engine::log("hints: the level is solved, the hint dialog stays closed");
            return;
        }
        if (dialogHelp) dialogHelp->show();
    });
    help->setPosition(650, 260);
    help->setName("btnHelp");
    addChild(help);
    btnHelp = help.get();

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

    engine::RefPtr<engine::Sprite> coinBar = engine::Sprite::create(Assets::kBar);
    coinBar->setPosition(o.x + 2 * W / 3, o.y + H - 60);
    engine::RefPtr<engine::Label> coins = engine::Label::createTrueType("", Assets::kFont, static_cast<float>(fontSize));
    coins->setOutline(kOutline, 2);
    coins->setPosition(125, 36);
    coins->setName("lbCoin");
    coinBar->addChild(coins);
    lbCoin = coins.get();
    updateLbCoin();
    addChild(coinBar, 1);

    engine::RefPtr<engine::Button> settings = makeButton(Assets::kSettingsButton, [this] { openSettings(); });
    keepAspect(settings.get());
    settings->setPosition(o.x + W - 50, o.y + H - 60);
    settings->setName("btnSettings");
    addChild(settings);

    engine::RefPtr<engine::Button> back = makeButton(Assets::kBackButton, [this] { goBack(); });
    keepAspect(back.get());
    back->setPosition(o.x + 50, o.y + H - 60);
    back->setName("btnBack");
    addChild(back);

    engine::RefPtr<engine::Button> ask = makeButton("res/askFriend.png", [this] { shareScreenshot(); });
    keepAspect(ask.get());
    ask->setPosition(o.x + 55, o.y + H - 195);
    ask->setName("btnAskFriend");
    addChild(ask);

    engine::RefPtr<engine::Label> notice =
        engine::Label::createTrueType("", Assets::kFont, 46, engine::Size(600, 0), engine::TextAlignment::Center);
    notice->setOutline(kOutline, 2);
    notice->setPosition(o.x + W / 2, o.y + 700);
    notice->setVisible(false);
    notice->setName("lbNotice");
    addChild(notice, 1);
    lbNotice = notice.get();
}

bool GameScene::initLevel(int chapter, int levelNumber) {
    const engine::Size vs = engine::Director::getInstance().visibleSize();
    const engine::Vec2 o = engine::Director::getInstance().visibleOrigin();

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
    btnHelp->setVisible(true);

    if (!picture1->setTexture(level->getFileName1()))
        engine::log("level %d: picture %s cannot be shown", levelNumber, level->getFileName1().c_str());
    if (!picture2->setTexture(level->getFileName2()))
        engine::log("level %d: picture %s cannot be shown", levelNumber, level->getFileName2().c_str());

    std::string word = level->getAnswer();
    word.erase(std::remove(word.begin(), word.end(), ' '), word.end());

    engine::RefPtr<AnswerRow> row = AnswerRow::create(this, word, 0.7f);
    if (row) {
        row->setPosition(o.x + vs.width / 2, o.y + 400);
        row->setName("answerRow");
        addChild(row);
    }
    rowHeld_ = row;
    answerRow = row.get();

    const std::vector<std::string> letters = level->getCandicate();
    for (size_t i = 0; i < letters.size(); ++i) {
        engine::RefPtr<ButtonText> button = ButtonText::create(letters[i], answerRow);
        if (!button) {
            engine::log("level %d: letter button %s cannot be made", levelNumber, letters[i].c_str());
            continue;
        }
        const float fi = static_cast<float>(i);
        button->setTag(static_cast<int>(i));
        if (i <= 5)
            button->setPosition(o.x + 50 + 100 * fi, o.y + 265);
        else
            button->setPosition(o.x + 50 + 100 * fi - 600, o.y + 165);
        button->setName("letter");
        listButtonText.push_back(button.get());
        addChild(button);
    }
    return true;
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

    engine::SettingsStore& store = engine::SettingsStore::getInstance();
    const int c = Progress::storedChapter();
    const int n = Progress::currentLevel();
    const int e = n / LevelManager::kLevelsPerChapter + 1;
    if (c != e) LevelManager::getInstance()->initChapter(e);

    const int maxChap = Progress::maxChapOpen();
    const int maxLevel = Progress::maxLevelOpen();
    int reward;
    {
        // The progress keys and the coins reach the file together: a crash in the middle of a win
        // must neither keep the level without its coins nor leave the chapter and level apart.
        engine::SettingsStore::Transaction tx(store);
        store.setInt(StoreKeys::kCurChap, e);
        store.setInt(StoreKeys::kCurLevel, n + 1);
        if (maxChap < e) store.setInt(StoreKeys::kMaxChapOpen, e);
        if (n < maxLevel) {
            DataGameManager::getInstance()->changeCoin(kReplayCoins);
            reward = kReplayCoins;
        } else {
            store.setInt(StoreKeys::kMaxLevelOpen, n + 1);
            DataGameManager::getInstance()->changeCoin(kNewLevelCoins);
            reward = kNewLevelCoins;
        }
    }
    lbCoin->setString(DataGameManager::formatCoins(DataGameManager::getInstance()->getCoin()));

    runAction(engine::Sequence::create(
        {engine::Delay::create(1.5f), engine::RunCallback::create([this, reward] { showResultLayer(reward); })}));
}

void GameScene::showResultLayer(int coins) {
    if (resultLayer && answerRow) resultLayer->show(answerRow, coins);
}

void GameScene::onNext() {
    const int levelNumber = Progress::currentLevel();
    const int chapter = Progress::chapterOf(levelNumber);
    clean();
    initLevel(chapter, levelNumber);
    letterTouchesFrom_ = engine::Clock::getInstance().frameTime() + kLetterGuardSeconds;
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
