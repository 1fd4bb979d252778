/*
 * Shows the scrolling list of chapters and levels and handles leaving it. init() appends the
 * chapter rows, unfolds the stored chapter and scrolls near the current level; after that the list
 * reports finished taps and the tapped chapter row changes the list itself. createScene() wraps
 * the layer in a scene and remembers the screen the player came from, which goBack() uses to
 * choose between the puzzle and the main menu.
 */
#include "game/app/LevelScene.h"

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "engine/Sprite.h"
#include "game/app/ItemChapter.h"
#include "game/app/ItemLevel.h"
#include "game/backend/Trelmo.h"
#include "game/dialogs/Dialog.h"
#include "game/play/GameScene.h"
#include "game/state/DataGameManager.h"
#include "game/state/LevelManager.h"
#include "game/state/Progress.h"
#include "game/ui/Assets.h"
#include "game/ui/Navigation.h"

namespace {
const char* const kHeader = "res/stage/header_level.png";
const char* const kHome = "res/stage/home.png";
const engine::Size kListSize(605, 1000);
}  // namespace

engine::RefPtr<engine::Scene> LevelScene::createScene(int chance) {
    engine::RefPtr<engine::Scene> scene = engine::Scene::create();
    engine::RefPtr<LevelScene> layer = create();
    if (!layer) return nullptr;
    DataGameManager* data = DataGameManager::getInstance();
    // The old screen must be read before ScreenLevels overwrites it, or goBack() could not return
    // to the puzzle. A layer that fails to build returns earlier, leaving the current screen as it
    // was.
    layer->previousScreen = data->getCurrentScreen();
    data->setCurrentScreen(ScreenLevels);
    Trelmo::GI()->showAdmob(chance, false);
    scene->addChild(layer);
    return scene;
}

engine::RefPtr<LevelScene> LevelScene::create() {
    engine::RefPtr<LevelScene> layer(new LevelScene());
    if (!layer->init()) return nullptr;
    return layer;
}

// Adds the level's place in its chapter to the chapter's own, then goes a few rows further.
// Chapter 2, level 30, first 1 gives 2 + 5 + 3 - 1 = 9: chapter 2 sits at index 1 and level 30 at
// index 6, so the jump goes three rows past it. The sum counts on no earlier chapter being
// unfolded, as init() leaves the list.
int LevelScene::jumpIndex(int curChap, int curLevel, int first) {
    return curChap + curLevel % LevelManager::kLevelsPerChapter + 3 - first;
}

bool LevelScene::init() {
    engine::Director& director = engine::Director::getInstance();
    const engine::Size vs = director.visibleSize();
    const engine::Vec2 origin = director.visibleOrigin();
    setName("LevelScene");

    engine::RefPtr<engine::Sprite> background = engine::Sprite::create(Assets::kPlayBackground);
    background->setPosition(origin.x + vs.width / 2, origin.y + vs.height / 2);
    addChild(background, 0);

    engine::RefPtr<engine::Sprite> header = engine::Sprite::create(kHeader);
    header->setAnchorPoint(engine::Vec2(0.5f, 1.0f));
    header->setPosition(vs.width / 2, vs.height - 30);
    addChild(header);

    engine::RefPtr<engine::ListView> list = engine::ListView::create();
    list->setName("levelList");
    list->setDirection(engine::ListDirection::Vertical);
    list->setScrollBarEnabled(false);
    list->setContentSize(kListSize);
    list->addEventListener([this](engine::ListView* sender, engine::ListEvent type) {
        onSelectedItemEvent(sender, type);
    });
    // Touches go on to what lies below the list.
    list->setSwallowsTouches(false);
    list->setBounces(true);
    list->setAnchorPoint(engine::Vec2(0.5f, 1.0f));
    list->setPosition(origin.x + vs.width / 2, origin.y + vs.height - 200);
    // The plain pointer outlives the local reference because the layer takes the list as a child
    // further down.
    listView = list.get();

    const int maxChapOpen = Progress::maxChapOpen();
    const int curChap = Progress::storedChapter();
    firstChapter = 1;
    chapterCount = LevelManager::kLastChapter;
    for (int c = firstChapter; c < firstChapter + chapterCount; ++c) {
        engine::RefPtr<ItemChapter> chapter = ItemChapter::create(ItemChapter::pictureFor(c, maxChapOpen), c);
        if (!chapter) continue;
        listView->appendItem(chapter.get());
        // The levels must be appended before the next chapter row is, so that they stand right
        // below their own chapter.
        if (c == curChap) chapter->appendLevels(listView);
    }
    addChild(listView);

    engine::RefPtr<engine::Button> back = engine::Button::create(Assets::kBackButton);
    back->setName("btnBack");
    back->setPosition(vs.width - 62, 1210);
    back->addTouchEventListener([this](engine::Widget*, engine::WidgetTouch type) {
        if (type == engine::WidgetTouch::Ended) goBack();
    });
    addChild(back);

    engine::RefPtr<engine::Button> home = engine::Button::create(kHome);
    home->setName("btnHome");
    home->setPosition(62, 1210);
    home->addTouchEventListener([this](engine::Widget*, engine::WidgetTouch type) {
        if (type == engine::WidgetTouch::Ended) goHome();
    });
    addChild(home);

    const int curLevel = Progress::currentLevel();
    const int index = jumpIndex(curChap, curLevel, firstChapter);
    // An index outside the list leaves it where it is.
    if (index >= 0)
        listView->jumpToItem(static_cast<size_t>(index), engine::Vec2(0, 0), engine::Vec2(0.5f, 0.5f));

    Trelmo::GI()->showBanner();
    return true;
}

void LevelScene::onEnter() {
    engine::Layer::onEnter();
    // A layer can be entered more than once; keeping the first listener stops one key press from
    // calling goBack() twice.
    if (keyboard_) return;
    keyboard_ = engine::KeyboardListener::create();
    keyboard_->onKeyPressed = [this](const std::string& key) {
        if (key != "Escape" && key != "AC Back") return;
        // The interstitial this screen may open on pauses the game; Escape then is the ad's,
        // and must not change the screen hidden beneath it.
        if (engine::Director::getInstance().isPaused()) return;
        // A dialog on the screen closes first; otherwise Escape is the back button.
        if (Dialog::hideTopDialog(this)) return;
        goBack();
    };
    engine::Director::getInstance().eventDispatcher().addListener(keyboard_, this);
}

void LevelScene::onSelectedItemEvent(engine::ListView* sender, engine::ListEvent eventType) {
    // Acting on the end of a selection alone keeps one tap from unfolding the chapter and folding
    // it again.
    if (eventType != engine::ListEvent::SelectionEnd || !sender) return;
    const long index = sender->selectedIndex();
    if (index < 0) return;
    // The list holds both kinds of rows. Level rows fail the cast and are ignored here, since
    // their buttons handle taps themselves.
    if (auto* chapter = dynamic_cast<ItemChapter*>(sender->getItem(static_cast<size_t>(index))))
        chapter->onSelectedItem(sender, static_cast<int>(index));
}

void LevelScene::goBack() {
    // From the puzzle, back builds a new GameScene; any other previous screen leads to the main
    // menu.
    if (previousScreen == ScreenGame) {
        Navigation::fadeTo(GameScene::create());
    } else {
        Navigation::goToMainMenu();
    }
}

void LevelScene::goHome() { Navigation::goToMainMenu(); }
