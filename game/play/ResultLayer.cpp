#include "game/play/ResultLayer.h"

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Random.h"
#include "game/backend/Trelmo.h"
#include "game/play/AnswerRow.h"
#include "game/state/DataGameManager.h"
#include "game/ui/Assets.h"
#include "game/ui/KeepAspect.h"
#include "game/ui/Navigation.h"
#include "game/ui/PlaySound.h"

namespace {
const float kButtonsY = 250;
const float kDecorStartScale = 0.4f;
const float kRowY = 600;
}  // namespace

engine::RefPtr<ResultLayer> ResultLayer::create(Callback next) {
    engine::RefPtr<ResultLayer> layer(new ResultLayer());
    if (!layer->init(std::move(next))) return nullptr;
    return layer;
}

void ResultLayer::unsqueezeTitle(engine::Button* button) {
    // The button is drawn at 70 % of its width; its title is widened back so that its letters keep
    // their shape, and made smaller as a whole only where it would not leave a margin inside.
    engine::Label* title = button->titleLabel();
    const float squeeze = button->scaleX();
    if (!title || squeeze <= 0) return;
    title->updateTexture();
    const float natural = title->contentSize().width;
    const float room = button->contentSize().width * squeeze * 0.84f;
    const float fit = natural > room && natural > 0 ? room / natural : 1.0f;
    title->setScaleX(fit / squeeze);
    title->setScaleY(fit);
}

bool ResultLayer::init(Callback next) {
    nextCallback = std::move(next);
    const engine::Size vs = engine::Director::getInstance().visibleSize();
    const engine::Vec2 o = engine::Director::getInstance().visibleOrigin();
    if (vs.width <= 0 || vs.height <= 0) return false;
    setContentSize(vs);
    const float cx = o.x + vs.width / 2;

    engine::RefPtr<engine::Sprite> background = engine::Sprite::create("res/bg_result.png");
    background->setPosition(cx, o.y + vs.height / 2);
    addChild(background, 0);

    engine::RefPtr<engine::Button> next_button = engine::Button::create(Assets::kTextButton);
    next_button->setTitleText("NEXT");
    next_button->setAnchorPoint(engine::Vec2(1, 0.5f));
    next_button->setPosition(cx - 20, kButtonsY);
    next_button->setScaleX(0.7f);
    next_button->setTitleFontSize(80);
    next_button->setName("btnNext");
    unsqueezeTitle(next_button.get());
    next_button->addTouchEventListener([this](engine::Widget*, engine::WidgetTouch type) {
        if (type == engine::WidgetTouch::Ended) pressNext();
    });
    addChild(next_button);
    btnNext = next_button.get();

    engine::RefPtr<engine::Button> video = engine::Button::create(Assets::kTextButton);
    video->setTitleText("");
    video->setTitleFontSize(80);
    engine::RefPtr<engine::Sprite> icon = engine::Sprite::create("res/dialog/video_reward.png");
    icon->setPosition(100, 55);
    video->addChild(icon);
    engine::RefPtr<engine::Label> plus = engine::Label::createTrueType("+20", Assets::kFont, 80);
    plus->setAnchorPoint(engine::Vec2(0, 0.5f));
    plus->setPosition(icon->contentSize().width * 0.5f + 100 + 10, 50);
    plus->updateTexture();
    video->addChild(plus);
    engine::RefPtr<engine::Sprite> coin = engine::Sprite::create(Assets::kCoin);
    coin->setPosition(plus->contentSize().width + plus->positionX() + 40, 50);
    keepAspect(coin.get());
    video->addChild(coin);
    video->setAnchorPoint(engine::Vec2(0, 0.5f));
    video->setPosition(cx + 20, kButtonsY);
    video->setScaleX(0.7f);
    video->setName("btnVideo");
    onTapWithSound(video.get(), [this] { pressVideo(); });
    addChild(video);
    btnVideo = video.get();

    auto decoration = [&](const char* file, float y, const char* name) {
        engine::RefPtr<engine::Sprite> sprite = engine::Sprite::create(file);
        sprite->setPosition(cx, y);
        sprite->setName(name);
        addChild(sprite);
        sprite->setVisible(false);
        sprite->setScale(kDecorStartScale);
        return sprite.get();
    };
    light = decoration("res/light.png", 950, "light");
    cup = decoration("res/cup.png", 1000, "cup");
    ribbon = decoration(Assets::kRibbon, 750, "ribbon");
    engine::RefPtr<engine::Sprite> congratulation = engine::Sprite::create("res/congratulation.png");
    congratulation->setPosition(306, 90);
    ribbon->addChild(congratulation);

    engine::RefPtr<engine::Label> reward = engine::Label::createSystemFont("+20", "Arial", 100);
    reward->setPosition(cx - 75, o.y + 450);
    reward->setTextColor(engine::Color4B(255, 255, 255, 255));
    reward->setName("rewardLabel");
    addChild(reward);
    rewardLabel = reward.get();

    engine::RefPtr<engine::Sprite> rewardCoinSprite = engine::Sprite::create(Assets::kCoin);
    rewardCoinSprite->setScale(1.8f);
    rewardCoinSprite->setPosition(rewardLabel->positionX() + 150, o.y + 450);
    addChild(rewardCoinSprite);
    rewardCoin = rewardCoinSprite.get();
    return true;
}

void ResultLayer::layoutButtons(bool withVideo) {
    const engine::Size vs = engine::Director::getInstance().visibleSize();
    const float cx = engine::Director::getInstance().visibleOrigin().x + vs.width / 2;
    btnVideo->setVisible(withVideo);
    btnVideo->setEnabled(withVideo);
    if (withVideo) {
        btnNext->setAnchorPoint(engine::Vec2(1, 0.5f));
        btnNext->setPosition(cx - 20, kButtonsY);
    } else {
        // Alone, NEXT is centred. Anchor and position change together: with the right-edge anchor
        // kept, this x would put the whole button left of the middle.
        btnNext->setPosition(cx, kButtonsY);
        btnNext->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    }
}

void ResultLayer::show(AnswerRow* row, int coins) {
    bool offer = false;
    // Even when an ad can be shown, a draw of 1 or 2 holds the offer back.
    if (Trelmo::GI()->canShowAdreward()) offer = engine::randomInt(1, 10) >= 3;
    layoutButtons(offer);

    if (row) {
        answerRow = row;
        shownRow_ = row;
        row->setPositionY(kRowY);
        // Out of the scene without clean-up, so the slots' tap handlers keep working on the
        // overlay; its running actions stop as the move requires.
        row->removeFromParent(false);
        row->stopAllActions();
        for (const auto& child : row->children()) child->stopAllActions();
        addChild(row);
    }
    rewardLabel->setString("+" + std::to_string(coins));

    // Drops a reveal still waiting from an earlier show(), so only the newest one runs.
    stopAllActions();
    // The layer is made visible inside the delayed callback, so a hidden layer leaves the solved
    // puzzle in view for one second. The decorations then take half a second to grow from 0.4 to
    // full size.
    runAction(engine::Sequence::create({engine::Delay::create(1.0f), engine::RunCallback::create([this] {
                                            setVisible(true);
                                            for (engine::Sprite* s : {light, cup, ribbon}) {
                                                s->setVisible(true);
                                                s->runAction(engine::ScaleTo::create(0.5f, 1.0f));
                                            }
                                            // Tested when the delay ends, not when show() ran,
                                            // because showFinal() may have removed the row in
                                            // between.
                                            if (shownRow_) shownRow_->showTextEffectSequence();
                                            answerRow = nullptr;
                                        })}));
}

void ResultLayer::hide() {
    // Cancels a reveal still in its delay, which would otherwise make the layer visible again
    // after it was hidden.
    stopAllActions();
    if (shownRow_) {
        // Keeps the row alive until shownRow_ is cleared, even if the removal drops its last other
        // reference. The parent is checked because the row may have been moved elsewhere since
        // show().
        engine::RefPtr<AnswerRow> keep(shownRow_);
        if (shownRow_->parent() == this) removeChild(shownRow_, true);
        shownRow_ = nullptr;
    }
    answerRow = nullptr;
    for (engine::Sprite* s : {ribbon, light, cup}) {
        s->stopAllActions();
        s->setVisible(false);
        s->setScale(kDecorStartScale);
    }
    setVisible(false);
}

void ResultLayer::pressNext() {
    // On the final score there is no next question, so the callback is bypassed.
    if (finalMode_) {
        hide();
        Navigation::goToMainMenu();
        return;
    }
    // The callback may release this layer or replace nextCallback; the extra reference and the
    // copy keep both valid until the call returns.
    engine::RefPtr<ResultLayer> keep(this);
    Callback next = nextCallback;
    if (next) next();
}

void ResultLayer::pressVideo() {
    // When this returns false the buttons stay as they are, so the offer can be tapped again.
    if (!Trelmo::GI()->showAdreward()) return;
    // Takes the offer away after one use, and NEXT moves to the middle as in layoutButtons(false).
    btnVideo->setVisible(false);
    btnVideo->setEnabled(false);
    const engine::Size vs = engine::Director::getInstance().visibleSize();
    btnNext->setPosition(engine::Director::getInstance().visibleOrigin().x + vs.width / 2, kButtonsY);
    btnNext->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
}

void ResultLayer::showFinal() {
    // Every question of the run, the linked pack's too: each was solved to get here.
    const int n = DataGameManager::getInstance()->getThemeSize();
    rewardLabel->setFontSize(70);
    rewardLabel->setString("+" + std::to_string(30 * n));

    engine::RefPtr<engine::Label> score = engine::Label::createTrueType(
        "YOU WIN " + std::to_string(n) + " / " + std::to_string(n) + " QUIZ", Assets::kFont, 60);
    score->setName("finalScore");
    if (shownRow_) {
        score->setPosition(shownRow_->position());
        if (shownRow_->parent() == this) removeChild(shownRow_, true);
        shownRow_ = nullptr;
        answerRow = nullptr;
    } else {
        const engine::Size vs = engine::Director::getInstance().visibleSize();
        score->setPosition(vs.width / 2, kRowY);
    }
    addChild(score);
    btnNext->setTitleText("FINISH");
    unsqueezeTitle(btnNext);
    finalMode_ = true;
}
