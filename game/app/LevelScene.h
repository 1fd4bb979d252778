// The chapter and level selection: the 15 chapters in one scrolling list, the current chapter
// unfolded with its level rows, a back button to the screen it was opened from and a home button
// to the main menu. The puzzle screen's level badge and the settings dialog open it.
#pragma once

#include "engine/EventDispatcher.h"
#include "engine/Scene.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/ListView.h"

class LevelScene : public engine::Layer {
public:
    // A new selection screen: a scene holding one LevelScene. Remembers the current screen for
    // the back button, marks the selection as current and runs the interstitial with `chance`.
    static engine::RefPtr<engine::Scene> createScene(int chance);
    // The layer alone, built from the stored progress; null when the build fails.
    static engine::RefPtr<LevelScene> create();

    // The list's selection handler: a tap that ends on a chapter row folds or unfolds it.
    void onSelectedItemEvent(engine::ListView* sender, engine::ListEvent eventType);
    // The back button: to a new puzzle screen when opened from one, else to a new main menu.
    void goBack();
    // The home button: to a new main menu.
    void goHome();
    // The list index the build jumps to for chapter `curChap` and level `curLevel`.
    static int jumpIndex(int curChap, int curLevel, int firstChapter);

    void onEnter() override;

    engine::ListView* listView = nullptr;
    int chapterCount = 15;
    int firstChapter = 1;
    int previousScreen = 1;

protected:
    LevelScene() = default;
    bool init();

private:
    engine::RefPtr<engine::KeyboardListener> keyboard_;
};
