#include "game/play/GameTheme.h"

#include <algorithm>
#include <cstdio>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "game/backend/Trelmo.h"
#include "game/play/ResultLayer.h"
#include "game/state/QuizPackRun.h"
#include "game/state/Wallet.h"
#include "game/ui/AdChances.h"
#include "game/ui/Assets.h"
#include "game/ui/Navigation.h"

namespace {
// A chapter picture (140 units) at the frame's scale 2.2 fills 308 units of the 320 frame; a
// downloaded picture of any size is fitted to the same square.
const float kPictureBox = 308;

std::string questionLabel(int number, int size) {
    char text[48];
    std::snprintf(text, sizeof text, "Q-%d/%d", number, size);
    return text;
}
}  // namespace

engine::RefPtr<GameTheme> GameTheme::create() {
    engine::RefPtr<GameTheme> scene(new GameTheme());
    if (!scene->init()) return nullptr;
    return scene;
}

bool GameTheme::init() {
    QuizPackRun& run = QuizPackRun::get();
    if (run.size() == 0) {
        engine::log("quiz pack: no question to play");
        return false;
    }
    run_ = run.number();
    // From now on: the loading scene moved on with half of the pictures, the rest come in while
    // the first questions are up.
    run.watch(this);
    setContentSize(engine::Director::getInstance().visibleSize());

    initUI(50);
    questionIndex = 0;
    // The badge of the ordinary screen, without its way to the level selection.
    addLevelBadge(engine::Sprite::create(Assets::kBar), "");

    initLevel(0);
    installKeyboard();
    return true;
}

void GameTheme::initLevel(int index) {
    QuizPackRun& run = QuizPackRun::get();

    lbSecondPhoto->setString("");
    lbFirstPhoto->setString("");
    // Hidden under the last question's result overlay.
    for (engine::Label* line : {lbSuggest, lbFirstPhoto, lbSecondPhoto}) line->setVisible(true);
    level = run.takeQuestion(index);
    lbLevel->setString(questionLabel(index + 1, run.packSize()));
    if (!level) {
        // Every question is handed out once; nothing here can ask for one twice.
        engine::log("quiz pack: question %d is not there", index);
        return;
    }
    showPicture(picture1, 2 * index, level->getFileName1());
    showPicture(picture2, 2 * index + 1, level->getFileName2());
    engine::TextureCache::getInstance().removeUnusedTextures();

    layOutAnswerAndLetters();
}

void GameTheme::showPicture(engine::Sprite* sprite, int number, const std::string& file) {
    // Until its download is saved a picture's file name is the address the pack named. Only a
    // saved download is shown: an address naming a file of this machine (a path, a resource
    // name) is never read, whatever it names.
    const bool saved = QuizPackRun::get().isPictureSaved(number) && !file.empty() &&
                       engine::FileUtils::getInstance().fileExists(file);
    if (!saved || !sprite->setTexture(file)) {
        if (saved)
            engine::log("quiz pack: picture %d (%s) does not load; its frame stays empty", number, file.c_str());
        else if (file.compare(0, 7, "http://") != 0 && file.compare(0, 8, "https://") != 0)
            engine::log("quiz pack: picture %d \"%s\" cannot be shown: only http and https pictures are fetched",
                        number, file.c_str());
        else
            engine::log("quiz pack: picture %d is not here yet; its frame stays empty", number);
        sprite->setTexture(engine::RefPtr<engine::Texture>());
        return;
    }
    const engine::Size size = sprite->contentSize();
    const float side = std::max(size.width, size.height);
    if (side > 0) sprite->setScale(kPictureBox / side);
}

void GameTheme::onNext() {
    QuizPackRun& run = QuizPackRun::get();
    clean();
    run.releaseQuestion();
    ++questionIndex;
    if (questionIndex < run.size()) {
        initLevel(questionIndex);
        guardLetterTouches();
        Trelmo::GI()->showAdmob(AdChance::kNextPuzzle, false);
        if (resultLayer) resultLayer->hide();
        inputLocked = false;
    } else {
        if (resultLayer) resultLayer->showFinal();
        // No question is left to hint at under the final score.
        if (btnHelp) btnHelp->setVisible(false);
        inputLocked = false;
    }
}

int GameTheme::creditWin() {
    Wallet::credit(kNewLevelCoins);
    return kNewLevelCoins;
}

void GameTheme::questionPictureSaved(int question, int which, const std::string& path) {
    if (question != questionIndex || !level) return;
    if (which == 1) {
        level->setFileName1(path);
        showPicture(picture1, 2 * question, path);
    } else {
        level->setFileName2(path);
        showPicture(picture2, 2 * question + 1, path);
    }
}

GameTheme::~GameTheme() {
    // Made but never on the stage (replaced during its fade in): the run still points here.
    QuizPackRun::get().unwatch(this);
}

void GameTheme::onExit() {
    QuizPackRun& run = QuizPackRun::get();
    run.unwatch(this);
    // A pack opened while this screen faded out has a run of its own; it is not this screen's to empty.
    if (run.number() == run_) run.reset();
    GameScene::onExit();
}
