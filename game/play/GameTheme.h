// The quiz-pack screen: the puzzle screen playing the questions of a pack one after another,
// numbered against the pack's declared size, to a final score. It leaves the stored chapter and
// level progress alone (a solved question pays the new-level coins only). The loading scene
// builds it once enough of the pack's pictures are saved; leaving it empties the pack data.
#pragma once

#include "game/play/GameScene.h"
#include "game/state/QuizPackRun.h"

class GameTheme : public GameScene, public QuizPackRun::Watcher {
public:
    // The theme on the loaded pack, starting with its first question; null when the pack has
    // no question.
    static engine::RefPtr<GameTheme> create();

    using GameScene::initLevel;
    // Sets up question `index` of the run (the caller keeps it within the run).
    void initLevel(int index);
    // The result overlay's "NEXT": the next question, or the final score after the last one.
    void onNext() override;

    ~GameTheme() override;

    // Off the stage: the pack data is emptied, then the puzzle screen's own step.
    void onExit() override;

    // The question being played, from 0.
    int questionIndex = 0;

protected:
    GameTheme() = default;
    bool init() override;
    // The new-level coins, and no other key.
    int creditWin() override;

private:
    // Shows picture `number` of the run in `sprite`, fitted to the picture frame, when its
    // download was saved as `file`; clears it otherwise (its download failed or is still
    // running, or the pack named no http or https address: a local file is never shown).
    void showPicture(engine::Sprite* sprite, int number, const std::string& file);
    // A picture of the question on the screen saved after the question was laid out.
    void questionPictureSaved(int question, int which, const std::string& path) override;

    int run_ = 0;  // the pack run this screen plays
};
