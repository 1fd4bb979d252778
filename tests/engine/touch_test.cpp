// Touch and key dispatch: priorities, swallowing, hidden and removed listeners, keys and text by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/EventDispatcher.h"
#include "scene_fixture.h"

using engine::EventDispatcher;
using engine::Node;
using engine::RefPtr;
using engine::Touch;
using engine::TouchListener;
using engine::Vec2;

namespace {

// A 100 x 100 node at the given bottom-left corner.
RefPtr<Node> square(float x, float y) {
    auto n = Node::create();
    n->setContentSize(engine::Size(100, 100));
    n->setPosition(x, y);
    return n;
}

// A listener that records its name and claims touches inside its node (or always, when unbound).
RefPtr<TouchListener> recorder(std::vector<std::string>& log, const std::string& name, Node* node, bool swallow) {
    auto l = TouchListener::create();
    l->setSwallowsTouches(swallow);
    // The node is captured as a raw pointer and the log by reference, so the listener keeps
    // neither alive; the test must hold both as long as it can be called.
    l->onTouchBegan = [&log, name, node](const Touch& t) {
        // Returning false leaves the touch unclaimed, and this listener then gets no later phase
        // of it.
        if (node && !node->hitTest(t.location())) return false;
        log.push_back(name + ":began");
        return true;
    };
    l->onTouchMoved = [&log, name](const Touch&) { log.push_back(name + ":moved"); };
    l->onTouchEnded = [&log, name](const Touch&) { log.push_back(name + ":ended"); };
    l->onTouchCancelled = [&log, name](const Touch&) { log.push_back(name + ":cancelled"); };
    return l;
}

}  // namespace

TEST_F(SceneTest, touchesReachFixedNegativeThenTopmostDrawnNodeThenFixedPositive) {
    std::vector<std::string> log;
    auto low = square(0, 0), high = square(50, 50), under = square(50, 50);
    scene->addChild(low, 5);    // drawn last of the three despite being added first
    scene->addChild(high, 1);
    // The position counts from the parent's corner, so 50 + 50 puts `under` at 100 in the world.
    high->addChild(under, -1);  // drawn below its parent
    // The listeners are added in mixed order, so the expected order can come only from the
    // priorities and the drawing order, not from registration.
    input().addListener(recorder(log, "fixed+10", nullptr, false), 10);
    input().addListener(recorder(log, "fixed-5", nullptr, false), -5);
    // A listener added with a node instead of a number takes its turn from where that node is
    // drawn, between the negative and the positive fixed priorities.
    input().addListener(recorder(log, "high", high.get(), false), high.get());
    input().addListener(recorder(log, "low", low.get(), false), low.get());
    input().addListener(recorder(log, "under", under.get(), false), under.get());
    input().addListener(recorder(log, "fixed+2", nullptr, false), 2);

    tap(75, 75);  // inside low and high; under sits at 100..200 in the world
    // The whole began round is over before the first ended, and the ended round keeps the same
    // order.
    EXPECT_EQ(log, (std::vector<std::string>{"fixed-5:began", "low:began", "high:began", "fixed+2:began",
                                             "fixed+10:began", "fixed-5:ended", "low:ended", "high:ended",
                                             "fixed+2:ended", "fixed+10:ended"}));
    log.clear();
    // `high` covers 50..150, so the point misses it, yet its child is still hit: a parent does not
    // limit the touch area of its children.
    tap(170, 170);  // only `under` (world 100..200) and the unbound ones
    EXPECT_EQ(log, (std::vector<std::string>{"fixed-5:began", "under:began", "fixed+2:began", "fixed+10:began",
                                             "fixed-5:ended", "under:ended", "fixed+2:ended", "fixed+10:ended"}));
}

TEST_F(SceneTest, aSwallowingClaimHidesTheTouchFromEveryoneAfter) {
    std::vector<std::string> log;
    auto top = square(0, 0), bottom = square(0, 0);
    scene->addChild(bottom, 0);
    scene->addChild(top, 1);
    input().addListener(recorder(log, "top", top.get(), true), top.get());
    input().addListener(recorder(log, "bottom", bottom.get(), true), bottom.get());
    input().addListener(recorder(log, "slots", nullptr, false), 30);

    // The phases are sent one by one so that a move is included. The claim is made once, at began;
    // the later phases go to the claimer without asking the others again.
    input().dispatchTouch(EventDispatcher::Phase::Began, 0, Vec2(10, 10));
    input().dispatchTouch(EventDispatcher::Phase::Moved, 0, Vec2(20, 20));
    input().dispatchTouch(EventDispatcher::Phase::Ended, 0, Vec2(20, 20));
    EXPECT_EQ(log, (std::vector<std::string>{"top:began", "top:moved", "top:ended"}));

    // A touch the top one does not claim falls through to the rest.
    log.clear();
    // The point (50, 50) now lies outside `top`, whose listener declines it. `bottom` claims and
    // swallows it in turn, so "slots" still hears nothing.
    top->setContentSize(engine::Size(10, 10));
    tap(50, 50);
    EXPECT_EQ(log, (std::vector<std::string>{"bottom:began", "bottom:ended"}));
}

TEST_F(SceneTest, hiddenOrOffStageNodesHearNothingAndCleanedUpOnesLoseTheirListeners) {
    std::vector<std::string> log;
    auto parent = square(0, 0);
    auto child = square(0, 0);
    parent->addChild(child);
    scene->addChild(parent);
    input().addListener(recorder(log, "child", child.get(), false), child.get());
    auto ownedFixed = recorder(log, "owned", nullptr, false);
    // The listener keeps its fixed priority of 30 but belongs to the child. It does no hit test,
    // yet it falls silent and is removed together with that node.
    input().addListener(ownedFixed, 30, child.get());

    parent->setVisible(false);  // hiding an ancestor hides the node
    tap(10, 10);
    EXPECT_TRUE(log.empty());

    parent->setVisible(true);
    // Without clean-up the listeners stay registered and are only silent, so adding the parent
    // back below is enough to hear them again.
    parent->removeFromParent(false);  // off the stage but kept
    tap(10, 10);
    EXPECT_TRUE(log.empty());

    scene->addChild(parent);
    tap(10, 10);
    EXPECT_EQ(log, (std::vector<std::string>{"child:began", "owned:began", "child:ended", "owned:ended"}));

    // Clean-up reaches down the tree: the listeners belong to the child, though only its parent is
    // removed.
    parent->removeFromParent(true);
    EXPECT_FALSE(ownedFixed->isRegistered());
    EXPECT_EQ(input().listenerCount(), 0u);
}

TEST_F(SceneTest, aListenerRemovedFromInsideACallbackHearsNothingMore) {
    std::vector<std::string> log;
    auto first = TouchListener::create();
    auto second = recorder(log, "second", nullptr, false);
    // Capturing by reference keeps `first` from holding a counted pointer to itself through its
    // own callback, which would keep it alive for good.
    first->onTouchBegan = [&](const Touch&) {
        log.push_back("first:began");
        // `second` would be next for this very touch, so the dispatcher has to notice removals
        // made while it is going through its listeners.
        input().removeListener(second.get());
        input().removeListener(first.get());
        // The touch is claimed after the listener removed itself; the missing "first:ended" shows
        // that the removal wins over the claim.
        return true;
    };
    first->onTouchEnded = [&](const Touch&) { log.push_back("first:ended"); };
    input().addListener(first, -1);
    input().addListener(second, 1);
    tap(1, 1);
    tap(1, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"first:began"}));
}

TEST_F(SceneTest, aButtonThatClosesItsDialogMidTouchIsSafe) {
    // The dialog (and with it the button's node) goes away inside the ended callback.
    auto dialog = square(0, 0);
    scene->addChild(dialog);
    engine::Node* raw = dialog.get();
    // From here on only the scene holds the dialog, so removing it in the callback destroys the
    // node while its touch is still being handled. The raw pointer is good just until then.
    dialog = nullptr;
    int ended = 0;
    auto l = TouchListener::create();
    l->onTouchBegan = [](const Touch&) { return true; };
    l->onTouchEnded = [&, raw](const Touch&) {
        ++ended;
        raw->removeFromParent();
    };
    input().addListener(l, raw);
    tap(5, 5);
    // A second call would raise `ended` to 2 and use the raw pointer after its node is gone, so
    // the listener must have left with the dialog.
    tap(5, 5);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(scene->childCount(), 0u);
}

TEST_F(SceneTest, keysAndTextReachLiveKeyboardListenersByName) {
    std::vector<std::string> log;
    auto owner = Node::create();
    scene->addChild(owner);
    auto k = engine::KeyboardListener::create();
    k->onKeyPressed = [&](const std::string& key) { log.push_back("down " + key); };
    k->onKeyReleased = [&](const std::string& key) { log.push_back("up " + key); };
    k->onTextInput = [&](const std::string& text) { log.push_back("text " + text); };
    // Keys have no position, so the node decides only whether the listener is live, not whether it
    // was hit.
    input().addListener(k, owner.get());
    input().dispatchKeyPressed("Return");
    input().dispatchKeyReleased("Return");
    input().dispatchTextInput("héllo");
    // Hiding the owner silences the keyboard too, so "Escape" must be absent from the log.
    owner->setVisible(false);
    input().dispatchKeyPressed("Escape");
    EXPECT_EQ(log, (std::vector<std::string>{"down Return", "up Return", "text héllo"}));
}

TEST_F(SceneTest, manyListenersGoWithTheirNodesAndOnesAddedBackAreHeardOnce) {
    // Enough nodes that removed entries are swept out of the list in between.
    std::vector<std::string> log;
    auto row = square(0, 0);
    scene->addChild(row);
    std::vector<RefPtr<Node>> slots;
    std::vector<RefPtr<TouchListener>> listeners;
    for (int i = 0; i < 200; ++i) {
        auto slot = square(0, 0);
        row->addChild(slot);
        auto l = recorder(log, "slot" + std::to_string(i), slot.get(), false);
        input().addListener(l, slot.get());
        slots.push_back(slot);
        listeners.push_back(l);
    }
    auto keeper = recorder(log, "keeper", nullptr, false);
    input().addListener(keeper, 5);
    // 200 slots and the keeper.
    EXPECT_EQ(input().listenerCount(), 201u);

    // Half the slots leave with clean-up one by one, the rest with their parent's.
    for (int i = 0; i < 100; ++i) slots[i]->removeFromParent(true);
    EXPECT_EQ(input().listenerCount(), 101u);
    row->removeFromParent(true);
    EXPECT_EQ(input().listenerCount(), 1u);
    // The vector still holds the listeners, so the objects live on after their registration has
    // ended and can be added again.
    for (auto& l : listeners) EXPECT_FALSE(l->isRegistered());

    // Two listeners come back on a fresh node: each is heard once, after the removals.
    auto again = square(0, 0);
    scene->addChild(again);
    // The recorder still tests the touch against its old slot, not `again`. This works because
    // `slots` keeps the old nodes alive and they too cover (10, 10). The new node provides the
    // place in the order and the visibility.
    input().addListener(listeners[3], again.get());
    input().addListener(listeners[150], again.get());
    log.clear();
    tap(10, 10);
    // Two listeners on one node are heard in the order they were added, and the keeper follows
    // with its positive priority.
    EXPECT_EQ(log, (std::vector<std::string>{"slot3:began", "slot150:began", "keeper:began", "slot3:ended",
                                             "slot150:ended", "keeper:ended"}));
    input().removeListener(keeper.get());
    EXPECT_EQ(input().listenerCount(), 2u);
}
