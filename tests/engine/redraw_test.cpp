// Redraw on change: a windowed host (SDL's dummy video driver) draws a frame only when something
// can have changed the picture. Counted with the director's drawn-frame counter, frame by frame.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/MainThread.h"
#include "engine/ParticleBurst.h"
#include "engine/Scene.h"
#include "engine/widgets/EditBox.h"
#include "engine/widgets/ListView.h"
#include "support/EngineTestKit.h"

using namespace engine;

namespace {

class RedrawTest : public ::testing::Test {
public:
    void SetUp() override {
        char pattern[] = "/tmp/glimzo-redraw-XXXXXX";
        dir = std::string(mkdtemp(pattern)) + "/";
        const char* argv[] = {"glimzo", "--data-dir", dir.c_str()};
        host = std::make_unique<AppHost>(LaunchOptions(3, argv));
        ASSERT_TRUE(host->boot(makeApp<testkit::BlankApp>));
        ASSERT_FALSE(host->isHeadless());
        scene()->addChild(ColorLayer::create(Color4B(0, 90, 0, 255), 720, 1280));
        // The first scene is drawn once; from here on the screen is still.
        frames(2);
    }
    void TearDown() override {
        host.reset();
        std::filesystem::remove_all(dir);
    }
    Scene* scene() { return Director::getInstance().runningScene(); }
    // Runs `n` frames of 1/60 s and returns how many of them were drawn.
    int frames(int n) {
        uint64_t before = Director::getInstance().drawnFrameCount();
        for (int i = 0; i < n; ++i) host->frame(1.0 / 60);
        return int(Director::getInstance().drawnFrameCount() - before);
    }

    std::string dir;
    std::unique_ptr<AppHost> host;
};

TEST_F(RedrawTest, aStillScreenDrawsNothingAndEachChangeDrawsWhatItNeeds) {
    struct Case {
        const char* what;
        std::function<void(RedrawTest&)> change;
        int drawnInTwoSeconds;
    } cases[] = {
        {"nothing", [](RedrawTest&) {}, 0},
        {"a tap", [](RedrawTest& t) { t.host->tap(Vec2(360, 640)); }, 1},
        {"a key", [](RedrawTest& t) { t.host->key("a"); }, 1},
        {"typed text", [](RedrawTest& t) { t.host->text("x"); }, 1},
        {"posted work", [](RedrawTest&) { postToMainThread([] {}); }, 1},
        {"a window resize", [](RedrawTest&) { Director::getInstance().setFrameSize(Size(500, 900)); }, 1},
        {"an overlay", [](RedrawTest&) { Director::getInstance().addOverlay(Node::create()); }, 1},
        {"a timer firing once after 1 s",
         [](RedrawTest& t) { t.scene()->runLater([](float) {}, 1.0f, "once"); }, 1},
        {"a timer every 0.5 s, 3 calls",
         [](RedrawTest& t) { t.scene()->schedule([](float) {}, 0.5f, "thrice", 2); }, 3},
        // Moving: the frame that starts with the action running and each one after until it ends.
        {"a half-second move", [](RedrawTest& t) { t.scene()->runAction(MoveBy::create(0.5f, Vec2(10, 0))); }, 30},
        {"a scene replaced at once", [](RedrawTest&) { Director::getInstance().replaceScene(Scene::create()); }, 1},
        {"a scene replaced through a half-second fade",
         [](RedrawTest&) { Director::getInstance().replaceScene(Scene::create(), 0.5f, Color3B(0, 0, 0)); }, 30},
        {"a list at rest updating every frame",
         [](RedrawTest& t) {
             auto list = ListView::create();
             list->setContentSize(Size(300, 300));
             t.scene()->addChild(list.get());
             t.frames(1);  // its arrival is drawn
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(*this);
        EXPECT_EQ(frames(120), c.drawnInTwoSeconds);
        // Afterwards the screen is still again.
        EXPECT_EQ(frames(60), 0);
        EXPECT_TRUE(host->isIdle());
    }
}

TEST_F(RedrawTest, somethingThatNeverSettlesDrawsEveryFrame) {
    auto spinner = Node::create();
    scene()->addChild(spinner.get());
    spinner->runAction(RepeatForever::create(RotateBy::create(1.0f, 360)));
    EXPECT_EQ(frames(120), 120);
    EXPECT_FALSE(host->isIdle());
    spinner->stopAllActions();
    // A node updated every frame may change each time, unless it says it is settled.
    spinner->startUpdates();
    EXPECT_EQ(frames(60), 60);
    spinner->stopUpdates();
    EXPECT_EQ(frames(60), 0);
}

TEST_F(RedrawTest, anActionOnANodeThatIsNotDrawnKeepsItsTimeButDrawsNothing) {
    // Hidden itself, or under a hidden parent: a pulse there changes nothing on screen.
    auto hidden = Node::create();
    hidden->setVisible(false);
    scene()->addChild(hidden.get());
    hidden->runAction(RepeatForever::create(RotateBy::create(1.0f, 360)));
    auto parent = Node::create();
    parent->setVisible(false);
    scene()->addChild(parent.get());
    auto child = Node::create();
    parent->addChild(child.get());
    child->runAction(RepeatForever::create(ScaleBy::create(0.5f, 1.2f)));
    EXPECT_EQ(frames(120), 0);
    EXPECT_FALSE(Director::getInstance().isMoving());
    // Its time still passes: a hidden node's delay ends on time, and the frame its callback runs
    // in is drawn (the callback may change anything).
    int called = 0;
    auto timer = Node::create();
    timer->setVisible(false);
    scene()->addChild(timer.get());
    timer->runAction(Sequence::create({Delay::create(1.0f), RunCallback::create([&called] { ++called; })}));
    EXPECT_FALSE(host->isIdle()) << "the host must keep stepping frames for it";
    EXPECT_EQ(frames(55), 0);
    EXPECT_EQ(called, 0);
    EXPECT_EQ(frames(10), 1);
    EXPECT_EQ(called, 1);
    // Shown, the pulse draws again.
    parent->setVisible(true);
    EXPECT_EQ(frames(60), 60);
    hidden->stopAllActions();
    child->stopAllActions();
    EXPECT_EQ(frames(60), 0);
    EXPECT_TRUE(host->isIdle());
}

TEST_F(RedrawTest, aFieldBeingEditedDrawsEachBlinkOfItsCaret) {
    testkit::addSolidPicture("redraw-field", 8, 8, Color4B(255, 255, 255, 255));
    auto field = EditBox::create(Size(400, 80), "redraw-field");
    scene()->addChild(field.get());
    frames(1);
    field->beginEditing();
    // Lit for half a second, dark for half a second: four changes in two seconds.
    EXPECT_EQ(frames(120), 4);
    // Typing keeps it lit and starts the blink again from there.
    frames(10);
    host->text("A");
    EXPECT_EQ(frames(29), 1);  // the letter, then nothing until the caret goes dark
    EXPECT_EQ(frames(1), 1);
    field->endEditing();
    frames(1);
    EXPECT_EQ(frames(120), 0);
}

TEST_F(RedrawTest, aBurstDrawsWhileItsParticlesFlyThenStops) {
    testkit::addSolidPicture("redraw-particle", 4, 4, Color4B(255, 255, 255, 255));
    auto burst = ParticleBurst::create("redraw-particle", 0.2f, 20);
    scene()->addChild(burst.get());
    int drawn = 0;
    for (int i = 0; i < 600 && burst->isActive(); ++i) drawn += frames(1);
    ASSERT_FALSE(burst->isActive());
    EXPECT_GT(drawn, 12);  // at least the 0.2 s of emitting
    frames(1);
    EXPECT_EQ(frames(60), 0);
}

TEST_F(RedrawTest, thePausedMainLoopKeepsTheSceneStillButOverlaysLive) {
    scene()->runAction(MoveBy::create(1.0f, Vec2(10, 0)));
    Director::getInstance().pause();
    frames(1);
    EXPECT_EQ(frames(60), 0);
    auto overlay = Node::create();
    Director::getInstance().addOverlay(overlay);
    overlay->runAction(FadeTo::create(0.25f, 0));
    // Its arrival is drawn with the first of its 15 frames of fading.
    EXPECT_EQ(frames(60), 15);
    Director::getInstance().resume();
    EXPECT_GT(frames(60), 0);
}

TEST_F(RedrawTest, theNextTimerTellsHowLongTheHostMaySleep) {
    EXPECT_TRUE(std::isinf(Director::getInstance().secondsToNextTimer()));
    scene()->runLater([](float) {}, 2.0f, "later");
    EXPECT_NEAR(Director::getInstance().secondsToNextTimer(), 2.0, 1e-6);
    EXPECT_TRUE(host->isIdle());
    // Sleeping with nothing moving advances the timers only.
    Director::getInstance().advanceTimers(1.5);
    EXPECT_NEAR(Director::getInstance().secondsToNextTimer(), 0.5, 1e-6);
    EXPECT_FALSE(Director::getInstance().needsRedraw());
    Director::getInstance().advanceTimers(0.5);
    EXPECT_TRUE(Director::getInstance().needsRedraw());
    EXPECT_EQ(frames(1), 1);
    EXPECT_TRUE(host->isIdle());
}

TEST_F(RedrawTest, theWindowLoopSleepsUntilAnEventAndDrawsOnceForIt) {
    struct Case {
        const char* what;
        Uint8 windowEvent;  // 0: none
        Uint32 otherEvent;  // 0: none
        int drawn;
    } cases[] = {
        {"no event", 0, 0, 0},
        {"the window exposed", SDL_WINDOWEVENT_EXPOSED, 0, 1},
        {"the window resized", SDL_WINDOWEVENT_SIZE_CHANGED, 0, 1},
        {"a key", 0, SDL_KEYDOWN, 1},
        {"the mouse moving with no button down", 0, SDL_MOUSEMOTION, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // What the window system said so far is gone; only this case's event waits.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_Event e;
        SDL_zero(e);
        if (c.windowEvent) {
            e.type = SDL_WINDOWEVENT;
            e.window.event = c.windowEvent;
            e.window.data1 = 500;
            e.window.data2 = 900;
        } else {
            e.type = c.otherEvent;
            e.key.keysym.sym = SDLK_a;
        }
        if (e.type) SDL_PushEvent(&e);
        // The loop ends from a timer; the frame that ends it is not drawn. The second it waits
        // leaves room for a loaded machine to stall before the event is handled.
        Director::getInstance().setFrameSize(Size(405, 720));
        frames(1);
        scene()->runLater([](float) { Director::getInstance().requestQuit(); }, 1.0f, "quit");
        uint64_t before = Director::getInstance().drawnFrameCount();
        EXPECT_EQ(host->runWindowLoop(), 0);
        EXPECT_EQ(int(Director::getInstance().drawnFrameCount() - before), c.drawn);
        if (c.windowEvent == SDL_WINDOWEVENT_SIZE_CHANGED) {
            EXPECT_EQ(Director::getInstance().frameSize(), Size(500, 900));
        }
        Director::getInstance().reset();
        Director::getInstance().runScene(Scene::create());
        frames(1);
    }
}

}  // namespace
