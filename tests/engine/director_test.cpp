// The director: fades between scenes, input during and after a fade, overlays, deferred replacement, and the
// notification centre.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Action.h"
#include "engine/NotificationCenter.h"
#include "scene_fixture.h"

using namespace engine;

namespace {
// The log is shared: the director may still hold a scene when the test's locals are gone.
using HookLog = std::shared_ptr<std::vector<std::string>>;

struct HookScene : Scene {
    // Must be set before the scene enters the stage, as both hooks use it without a check;
    // hookScene() does so.
    HookLog log;
    std::string id;
    // Writes after the base class has entered, while onExit writes before the base class leaves,
    // so each line is logged while the base scene is active.
    void onEnter() override {
        Scene::onEnter();
        log->push_back("enter " + id);
    }
    void onExit() override {
        log->push_back("exit " + id);
        Scene::onExit();
    }
};

// A scene whose one full-screen node counts the touches that begin on it.
RefPtr<Scene> touchCountingScene(int* touched) {
    auto scene = Scene::create();
    auto l = TouchListener::create();
    // The comma counts the touch and then returns true, which claims it. The counter belongs to
    // the caller and has to outlive the scene.
    l->onTouchBegan = [touched](const Touch&) { return ++*touched, true; };
    auto node = Node::create();
    // The size makes the node cover the points that the tests tap, such as (10, 10).
    node->setContentSize(Size(720, 1280));
    scene->addChild(node);
    Director::getInstance().eventDispatcher().addListener(l, node.get());
    return scene;
}

RefPtr<HookScene> hookScene(const HookLog& log, const std::string& id) {
    auto s = makeRef<HookScene>();
    s->log = log;
    s->id = id;
    return s;
}
}  // namespace

TEST_F(SceneTest, aFadeSwapsScenesAtItsMidpointOldLeavingBeforeNewEnters) {
    auto shared = std::make_shared<std::vector<std::string>>();
    const auto& log = *shared;
    Director& d = Director::getInstance();
    auto first = hookScene(shared, "menu");
    d.runScene(first);
    frames(1);
    EXPECT_EQ(d.runningScene(), first.get());

    auto second = hookScene(shared, "game");
    // A fade of 0.5 s takes 30 frames, 15 to cover the old scene and 15 to show the new one. The
    // checks below sit on both sides of that midpoint.
    d.replaceScene(second, 0.5f, Color3B(0, 255, 255));
    EXPECT_EQ(d.runningScene(), first.get());  // nothing happens inside the calling frame
    frames(14);
    EXPECT_TRUE(d.isInTransition());
    EXPECT_EQ(d.runningScene(), first.get());
    EXPECT_EQ(log, (std::vector<std::string>{"enter menu"}));
    frames(1);  // 0.25 s: fully covered, the scenes swap
    EXPECT_EQ(log, (std::vector<std::string>{"enter menu", "exit menu", "enter game"}));
    EXPECT_EQ(d.runningScene(), second.get());
    frames(15);
    EXPECT_FALSE(d.isInTransition());
    EXPECT_EQ(d.runningScene(), second.get());
    // Still three entries: the end of the fade must not make a scene enter or leave a second time.
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(SceneTest, touchesDuringAFadeReachNeitherScene) {
    Director& d = Director::getInstance();
    int touched = 0;
    auto next = touchCountingScene(&touched);
    d.replaceScene(next, 0.5f, Color3B(0, 0, 0));
    // Twenty frames is past the swap at frame 15 but before the end at 30, so the new scene is
    // already running when the tap is ignored.
    frames(20);
    tap(10, 10);
    EXPECT_EQ(touched, 0);
    // Forty frames in all, so the fade is over and the same tap now counts.
    frames(20);
    tap(10, 10);
    EXPECT_EQ(touched, 1);
}

TEST_F(SceneTest, keysFromTheRequestOfAFadeToItsEndReachOnlyTheOverlays) {
    Director& d = Director::getInstance();
    EventDispatcher& events = d.eventDispatcher();
    std::vector<std::string> heard;
    auto listen = [&](Node* owner, const std::string& who) {
        auto k = KeyboardListener::create();
        // Copies the name, because the callback outlives the call to listen(), but refers to the
        // shared list.
        k->onKeyPressed = [&heard, who](const std::string& key) { heard.push_back(who + " " + key); };
        events.addListener(k, owner);
    };
    auto leaving = Scene::create();
    d.runScene(leaving);
    frames(1);
    listen(leaving.get(), "leaving");
    auto overlay = Node::create();
    d.addOverlay(overlay);
    listen(overlay.get(), "overlay");
    auto coming = Scene::create();
    // Attached before its scene is running, so it has to stay silent until the scene takes over
    // and the fade ends.
    listen(coming.get(), "coming");

    d.replaceScene(coming, 0.5f, Color3B(0, 0, 0));
    // No frame has passed since the request, so the scene about to leave must lose its keys at the
    // request and not when the fade starts to draw.
    events.dispatchKeyPressed("Escape");  // same frame as the request
    frames(10);
    events.dispatchKeyPressed("A");  // fading out
    frames(10);
    events.dispatchKeyPressed("B");  // fading in
    // Makes 35 frames in all, past the 30 of the fade.
    frames(15);
    ASSERT_FALSE(d.isInTransition());
    events.dispatchKeyPressed("C");
    // The overlay hears each key and comes before the scene. The leaving scene is absent, and the
    // new one hears just the key sent after the fade.
    EXPECT_EQ(heard, (std::vector<std::string>{"overlay Escape", "overlay A", "overlay B", "overlay C", "coming C"}));
    // The director is shared by the tests, so an overlay left behind could receive the events of
    // the next one.
    d.removeOverlay(overlay.get());
}

TEST_F(SceneTest, replacingTheSceneFromItsOwnCallbackWaitsForTheNextFrame) {
    auto shared = std::make_shared<std::vector<std::string>>();
    auto& log = *shared;
    Director& d = Director::getInstance();
    auto a = hookScene(shared, "a"), b = hookScene(shared, "b"), c = hookScene(shared, "c");
    d.runScene(a);
    frames(1);  // a replaces the placeholder
    a->runLater(
        [&](float) {
            d.replaceScene(b);
            d.replaceScene(c);  // the last request wins
            log.push_back("callback done");
        },
        0.1f, "go");
    // The timer is due after 0.1 * 60 = 6 frames, so the callback has run by now, yet its scene is
    // still the running one.
    frames(6);
    EXPECT_EQ(d.runningScene(), a.get());
    frames(1);
    // Scene b neither enters nor leaves, because the later request replaced it before the next
    // frame took it up.
    EXPECT_EQ(log, (std::vector<std::string>{"enter a", "callback done", "exit a", "enter c"}));
    EXPECT_EQ(d.runningScene(), c.get());
}

TEST_F(SceneTest, overlaysHearTouchesFirstAndStayLiveWhileTheLoopIsPaused) {
    Director& d = Director::getInstance();
    std::vector<std::string> log;
    auto sceneNode = Node::create();
    sceneNode->setContentSize(Size(720, 1280));
    scene->addChild(sceneNode);
    auto sceneListener = TouchListener::create();
    sceneListener->onTouchBegan = [&](const Touch&) { return log.push_back("scene"), true; };
    input().addListener(sceneListener, sceneNode.get());
    auto early = TouchListener::create();
    // Returns false, so the touch goes on to the scene's listener; with both listening, the order
    // of the two can be checked.
    early->onTouchBegan = [&](const Touch&) { return log.push_back("fixed-100"), false; };
    input().addListener(early, -100);

    auto ad = Layer::create();
    auto adListener = TouchListener::create();
    // Swallowing keeps the touch from the listeners behind the overlay, including the one with
    // fixed priority -100.
    adListener->setSwallowsTouches(true);
    adListener->onTouchBegan = [&](const Touch&) { return log.push_back("ad"), true; };
    d.addOverlay(ad);
    input().addListener(adListener, ad.get());

    int adTicks = 0, sceneTicks = 0;
    // An interval of 0 fires on every frame, so the counters show how many frames each side was
    // stepped.
    ad->schedule([&](float) { ++adTicks; }, 0, "ad");
    sceneNode->schedule([&](float) { ++sceneTicks; }, 0, "scene");
    d.pause();
    frames(10);
    tap(100, 100);
    EXPECT_EQ(adTicks, 10);
    EXPECT_EQ(sceneTicks, 0);
    // A single entry shows both rules at once: the overlay is asked before the fixed priority
    // listener, and the touch ends there.
    EXPECT_EQ(log, (std::vector<std::string>{"ad"}));

    d.removeOverlay(ad.get());
    d.resume();
    frames(1);
    tap(100, 100);
    // The same tap now passes the fixed priority listener first and then reaches the scene, with
    // no trace of the removed overlay.
    EXPECT_EQ(log, (std::vector<std::string>{"ad", "fixed-100", "scene"}));
    EXPECT_EQ(sceneTicks, 1);
    // The local reference keeps the layer alive after its removal, so it can still be asked.
    EXPECT_FALSE(ad->isRunning());
}

TEST_F(SceneTest, overlaysStackByTheirZOrderWhenAddedAndTheTopOneHearsTouchesFirst) {
    Director& d = Director::getInstance();
    std::vector<std::string> heard;
    auto overlay = [&](const std::string& name, int z) {
        auto node = Layer::create();
        node->setName(name);
        // Set before the node is handed over, since its place among the overlays is chosen when it
        // is added.
        node->setLocalZOrder(z);
        auto l = TouchListener::create();
        // Returns false, so one tap visits all the overlays and records the whole order.
        l->onTouchBegan = [&heard, name](const Touch&) { return heard.push_back(name), false; };
        input().addListener(l, node.get());
        d.addOverlay(node);
    };
    overlay("full-screen ad", 20);
    overlay("alert", 0);
    overlay("banner", 10);
    overlay("second alert", 0);
    std::vector<std::string> order;
    for (const auto& o : d.overlays()) order.push_back(o->name());
    // Sorted by rising z order, and the two alerts at 0 keep the order in which they were added.
    EXPECT_EQ(order, (std::vector<std::string>{"alert", "second alert", "banner", "full-screen ad"}));
    tap(100, 100);
    // Exactly the reverse of the stacking order: the last overlay in the list lies on top and is
    // asked first.
    EXPECT_EQ(heard, (std::vector<std::string>{"full-screen ad", "banner", "second alert", "alert"}));
    while (!d.overlays().empty()) d.removeOverlay(d.overlays().back().get());
}

TEST(NotificationCenter, postsReachObserversByNameUntilTheirOwnerRemovesThem) {
    auto& nc = NotificationCenter::getInstance();
    // The centre is a single shared object, so observers left by other code would spoil the counts
    // below.
    nc.removeAll();
    int menu = 0, game = 0, other = 0;
    // Just their addresses matter, as keys that tell the two owners apart; the values are not
    // read.
    int ownerMenu = 0, ownerGame = 0;
    nc.addObserver(&ownerMenu, "event_update_coin", [&](void*) { ++menu; });
    nc.addObserver(&ownerGame, "event_update_coin", [&](void*) {
        ++game;
        nc.removeAllObservers(&ownerMenu);  // the menu goes away during the post
    });
    // The data arrives as an untyped pointer, so poster and observer have to agree on its type,
    // here an int.
    nc.addObserver(&ownerMenu, "other", [&](void* data) { other += *static_cast<int*>(data); });
    int payload = 7;
    // post() returns the number of observers it called.
    EXPECT_EQ(nc.post("other", &payload), 1);
    EXPECT_EQ(other, 7);
    EXPECT_EQ(nc.post("event_update_coin"), 2);  // menu ran first, in registration order
    // The first post removed the menu's observers, so the game's is the one left. Removing an
    // owner twice, as its callback does again here, has to be harmless.
    EXPECT_EQ(nc.post("event_update_coin"), 1);
    EXPECT_EQ(menu, 1);
    EXPECT_EQ(game, 2);
    nc.removeAllObservers(&ownerGame);
    // Removing the menu by owner also took its observer of "other", so nothing is left once the
    // game is removed.
    EXPECT_EQ(nc.observerCount(), 0u);
}

TEST_F(SceneTest, aPlainReplacementDuringAFadeLeavesTheNewSceneTakingTouches) {
    Director& d = Director::getInstance();
    int touched = 0;
    d.replaceScene(Scene::create(), 0.5f, Color3B(0, 0, 0));
    // Five frames is before the midpoint at 15, so the fade is still covering the old scene when
    // the second request comes.
    frames(5);
    ASSERT_TRUE(d.isInTransition());
    auto next = touchCountingScene(&touched);
    // Has no duration, so it has to end the running fade at once instead of waiting for it.
    d.replaceScene(next);
    frames(1);
    EXPECT_FALSE(d.isInTransition());
    EXPECT_EQ(d.runningScene(), next.get());
    tap(10, 10);
    // The fade holds touches back while it runs, so this fails if that block outlives the
    // cancelled fade.
    EXPECT_EQ(touched, 1);
}
