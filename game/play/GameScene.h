// The puzzle screen: two pictures with their captions, the answer row, the letter pool, the
// meaning line and the top bar. It lays out each level from the chapter files, stores progress and
// coins on a win, shows the result overlay and brings the next level onto the same scene. The main
// menu and the level selection make it; the quiz-pack mode derives from it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/EventDispatcher.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/widgets/Button.h"
#include "game/play/AnswerOwner.h"
#include "game/play/AnswerRow.h"
#include "game/play/ButtonText.h"
#include "game/play/HintOwner.h"
#include "game/state/Level.h"
#include "game/state/Progress.h"

class DialogHelp;
class ResultLayer;

class GameScene : public engine::Scene, public AnswerOwner, public HintOwner {
public:
    // Marks the puzzle screen as the current screen, then builds the scene on the stored
    // "curChap" / "curLevel"; null when the build fails.
    static engine::RefPtr<GameScene> create();

    // Builds the fixed part of the screen (pictures, labels, hint button, dialogs, top bar).
    virtual void initUI(int fontSize);
    // Lays out one level; false when the chapter files cannot give it (a notice is shown instead).
    virtual bool initLevel(int chapter, int level);
    // The answer row holds the right word: meaning, sound, progress and coins, overlay 1.5 s later.
    void onWin() override;
    // The result overlay's "NEXT": the next level on this scene.
    virtual void onNext();

    // On the stage: follows "event_update_coin" and marks the game as playing.
    void onEnter() override;
    // Off the stage: drops its observers and clears the playing mark.
    void onExit() override;

    // Shows the result overlay for the won level with the coins just credited.
    void showResultLayer(int coins);
    // Removes the finished level's buttons, meaning and record.
    void clean();
    // The coin label from the stored balance.
    void updateLbCoin();

    // Gives a letter back to the pool: the first hidden button with that letter reappears.
    void showButtonText(const std::string& letter) override;
    // Takes the first button whose letter occurs in `letter` out of sight, shown or not.
    void removeLeter(const std::string& letter) override;

    // Hints. The reveal happens 1 s later; true when it was scheduled.
    bool helpOneWord() override;
    // Gives the player's letters back and takes one button out of the level; true when one went.
    bool removeALetter() override;
    void revealFirstPhoto() override;
    void revealSecondPhoto() override;
    void revealSuggest() override;

    // Desktop play. A typed letter taps the first shown button with it; false when none took it.
    bool typeLetter(const std::string& letter);
    // Backspace: gives back the letter the player placed last.
    bool takeBackLastLetter();
    // The top-bar actions, shared by the buttons and the keyboard.
    void openLevelSelection();
    void goBack();
    void openSettings();
    void shareScreenshot();

    // Whether letter buttons and slots take a touch now. Not in the moments right after "NEXT":
    // the second tap of a quick double tap on "NEXT" would land on the new level's letters.
    bool takesLetterTouches() const override;

    // The pool as the puzzle rules see it.
    std::vector<PuzzleRules::PoolEntry> poolEntries() const;

    // The level on the screen (null while the notice stands in for it).
    const Level* currentLevel() const { return level.get(); }
    // Input is locked from a win until "NEXT" lays out the next level: taps and keys do nothing.
    bool isInputLocked() const override { return inputLocked; }
    void setInputLocked(bool locked) override { inputLocked = locked; }

protected:
    GameScene();

    // The coins a newly solved level pays.
    static constexpr int kNewLevelCoins = Progress::kNewLevelCoins;
    // The win's bookkeeping: moves the stored progress on and pays the coins, all in one
    // transaction; returns the coins paid. The quiz-pack screen pays without touching progress.
    virtual int creditWin();
    // After "NEXT": the new level's letters ignore touches for a moment (see takesLetterTouches).
    void guardLetterTouches();

    // The build step: initUI(50), the level badge, the stored level, the entry ads.
    virtual bool init();
    // A button with the touch-began sound that runs `action` when a touch ends on it.
    engine::RefPtr<engine::Button> makeButton(const std::string& picture, std::function<void()> action);
    // Keys and typed text for desktop play.
    void installKeyboard();
    // Whether a dialog on this scene is claiming touches, which also stops keyboard play.
    bool isDialogUp() const;
    // The level badge of the top bar (`badge`: a button on the puzzle screen, a plain picture on
    // the quiz-pack screen) with `lbLevel` showing `text` inside it.
    void addLevelBadge(engine::RefPtr<engine::Node> badge, const std::string& text);
    // The answer row for `level`'s word on the word bar and its letter buttons in two rows of six.
    void layOutAnswerAndLetters();
    // The notice in place of the puzzle when `initLevel` gets no record.
    void showMissingLevel(int chapter, int levelNumber);
    // initUI's steps, in drawing order: the background, the two picture frames, their captions,
    // the meaning line, the word bar, the hint button, the hint dialog and the result overlay,
    // the coin bar, the top bar's buttons and the notice.
    void addBackground();
    void addPictureFrames();
    void addCaptions(int fontSize);
    void addMeaningLine();
    void addWordBar();
    void addHintButton();
    void addOverlays();
    void addCoinBar(int fontSize);
    void addTopBarButtons();
    void addNotice();

    // The screen's parts, for the build steps and the quiz-pack screen that derives from it;
    // others find them by name in the node tree.
    ResultLayer* resultLayer = nullptr;
    engine::Sprite* picture1 = nullptr;
    engine::Sprite* picture2 = nullptr;
    AnswerRow* answerRow = nullptr;
    std::vector<ButtonText*> listButtonText;
    engine::Button* btnHelp = nullptr;
    DialogHelp* dialogHelp = nullptr;
    std::unique_ptr<Level> level;
    engine::Label* lbCoin = nullptr;
    engine::Label* lbFirstPhoto = nullptr;
    engine::Label* lbSecondPhoto = nullptr;
    engine::Label* lbLevel = nullptr;
    engine::Label* lbSuggest = nullptr;
    bool inputLocked = false;
    // Shown in place of the puzzle when no level record can be had.
    engine::Label* lbNotice = nullptr;

    engine::RefPtr<AnswerRow> rowHeld_;  // keeps the current row alive while the overlay holds it
    engine::RefPtr<engine::KeyboardListener> keyboard_;
    std::vector<engine::Node*> puzzleNodes_;  // frames and word bar, hidden with the notice
    double letterTouchesFrom_ = 0;             // frame time from which letters take touches again
};
