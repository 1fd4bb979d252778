// The overlay that celebrates a solved puzzle: the solved word, the coin reward, a cup with a light
// and a congratulation ribbon, "NEXT", and when a rewarded video may be shown an offer of +20 coins
// for watching one. GameScene builds it once, hidden, and shows it 1.5 s after each win; in the
// quiz-pack mode it also closes the run with the final score.
#pragma once

#include <functional>

#include "engine/Label.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/widgets/Button.h"

class AnswerRow;

class ResultLayer : public engine::Layer {
public:
    using Callback = std::function<void()>;

    // The overlay; "NEXT" runs `nextCallback`.
    static engine::RefPtr<ResultLayer> create(Callback nextCallback);

    // Presents the solved `row` with `coins` shown as the reward (display only); the overlay
    // becomes visible, all at once, one second later.
    void show(AnswerRow* row, int coins);
    // The quiz pack's final screen over the last question's overlay.
    void showFinal();
    // Takes the overlay down, discards the row and resets the decorations for the next show.
    void hide();

    // What "NEXT" does (also Enter on the keyboard while the overlay is up).
    void pressNext();
    // What releasing the video button does.
    void pressVideo();

    Callback nextCallback;
    engine::Label* rewardLabel = nullptr;
    engine::Sprite* rewardCoin = nullptr;
    engine::Sprite* light = nullptr;
    engine::Sprite* cup = nullptr;
    engine::Sprite* ribbon = nullptr;
    engine::RefPtr<AnswerRow> answerRow;
    engine::Button* btnNext = nullptr;
    engine::Button* btnVideo = nullptr;

private:
    // Undoes the button's horizontal squeeze for its title (see the implementation).
    static void unsqueezeTitle(engine::Button* button);
    ResultLayer() = default;
    bool init(Callback next);
    // Puts "NEXT" in the middle alone, or left of the video offer.
    void layoutButtons(bool withVideo);
    // The row currently shown on the overlay (held or not).
    AnswerRow* shownRow_ = nullptr;
    bool finalMode_ = false;
};
