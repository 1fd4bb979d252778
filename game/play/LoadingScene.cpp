#include "game/play/LoadingScene.h"

#include <cstdio>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/widgets/Button.h"
#include "game/state/QuizPackRun.h"
#include "game/ui/Assets.h"
#include "game/ui/KeepAspect.h"
#include "game/ui/Navigation.h"
#include "game/ui/PlaySound.h"

namespace {
const char* const kGiveUpKey = "loadingGiveUp";
const char* const kStoodKey = "loadingStood";
const char* const kLeaveKey = "loadingLeave";
const int kLabelFontSize = 50;
const int kMessageFontSize = 36;
const float kMessageWidth = 660;
const float kMessageBelowMiddle = 120;
const float kTopBarBelowTop = 60;
const float kTopBarSide = 50;
const char* const kGiveUpText = "The quiz pack could not be loaded.\nBack to the menu...";
const char* const kBackground = "res/background_play.png";
const engine::Color4B kTextColour(22, 62, 122, 255);

std::string progressText(int percent) {
    char text[40];
    std::snprintf(text, sizeof text, "Loading...%d %%", percent);
    return text;
}
}  // namespace

engine::RefPtr<LoadingScene> LoadingScene::create() {
    engine::RefPtr<LoadingScene> scene(new LoadingScene());
    if (!scene->init()) return nullptr;
    return scene;
}

bool LoadingScene::init() {
    const engine::Director& d = engine::Director::getInstance();
    const engine::Vec2 o = d.visibleOrigin();
    const engine::Size vs = d.visibleSize();
    setContentSize(vs);
    const engine::Vec2 middle(o.x + vs.width / 2, o.y + vs.height / 2);

    // The puzzle screen's sky behind the progress, so the screen is not a bare black one while
    // the pictures come in; the text is dark on it, inside its white outline.
    engine::RefPtr<engine::Sprite> sky = engine::Sprite::create(kBackground);
    sky->setPosition(middle);
    sky->setName("loadingBackground");
    addChild(sky, 0);

    engine::RefPtr<engine::Label> label = engine::Label::createTrueType("Loading...", Assets::kFont, kLabelFontSize);
    label->setOutline(engine::Color4B(255, 255, 255, 255), 2);
    label->setTextColor(kTextColour);
    label->setPosition(middle);
    label->setName("progressLabel");
    addChild(label, 1);
    progressLabel = label.get();

    engine::RefPtr<engine::Label> message = engine::Label::createTrueType(
        kGiveUpText, Assets::kFont, kMessageFontSize, engine::Size(kMessageWidth, 0), engine::TextAlignment::Center);
    message->setOutline(engine::Color4B(0, 0, 0, 255), 2);
    message->setPosition(middle.x, middle.y - kMessageBelowMiddle);
    message->setVisible(false);
    message->setName("loadingMessage");
    addChild(message, 1);
    message_ = message.get();

    engine::RefPtr<engine::Button> back = engine::Button::create(Assets::kBackButton);
    onTapWithSound(back.get(), [this] { leave(); });
    keepAspect(back.get());
    back->setPosition(o.x + kTopBarSide, o.y + vs.height - kTopBarBelowTop);
    back->setName("btnBack");
    addChild(back, 1);

    keyboard_ = engine::KeyboardListener::create();
    keyboard_->onKeyPressed = [this](const std::string& key) {
        if (key == "Escape" || key == "AC Back") leave();
    };
    engine::Director::getInstance().eventDispatcher().addListener(keyboard_, this);

    QuizPackRun& run = QuizPackRun::get();
    expectedCount = run.questionCount();
    run_ = run.number();
    runLater(
        [this](float) {
            stood_ = true;
            // A pack without a question has nothing to wait for.
            if (expectedCount == 0 && !finished_) giveUp();
            else if (QuizPackRun::get().number() == run_) showProgress(QuizPackRun::get().savedPictures());
        },
        kShortestSeconds, kStoodKey);
    runLater([this](float) { giveUp(); }, kGiveUpSeconds, kGiveUpKey);
    return true;
}

void LoadingScene::showProgress(int saved) {
    if (finished_) return;
    const int percent = expectedCount > 0 ? saved * 100 / expectedCount : 0;
    progressLabel->setString(progressText(percent));
    if (percent < 100 || !stood_) return;
    finished_ = true;
    unschedule(kGiveUpKey);
    QuizPackRun::get().fetchLink();
    movingOn_ = true;
    if (!Navigation::goToTheme()) {
        movingOn_ = false;
        giveUp();
    }
}

void LoadingScene::pictureSaved(int saved) {
    if (QuizPackRun::get().number() == run_) showProgress(saved);
}

void LoadingScene::onEnter() {
    engine::Scene::onEnter();
    QuizPackRun& run = QuizPackRun::get();
    run.watch(this);
    // The share of pictures shows from the first frame, with those saved before it.
    if (run.number() == run_) showProgress(run.savedPictures());
}

void LoadingScene::giveUp() {
    finished_ = true;
    unschedule(kGiveUpKey);
    unschedule(kStoodKey);
    engine::log("quiz pack: %d of %d pictures; the pack is given up", QuizPackRun::get().savedPictures(), expectedCount);
    message_->setVisible(true);
    runLater([this](float) { leave(); }, kMessageSeconds, kLeaveKey);
}

void LoadingScene::leave() {
    if (left_ || movingOn_) return;
    left_ = true;
    finished_ = true;
    unschedule(kGiveUpKey);
    unschedule(kStoodKey);
    unschedule(kLeaveKey);
    Navigation::goToMainMenu();
}

void LoadingScene::onExit() {
    QuizPackRun& run = QuizPackRun::get();
    run.unwatch(this);
    if (!movingOn_ && run.number() == run_) run.reset();
    engine::Scene::onExit();
}

LoadingScene::~LoadingScene() { QuizPackRun::get().unwatch(this); }
