// Nodes: transforms, children order, cascading opacity, stage hooks, clean-up of actions, timers and
// observations.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Action.h"
#include "engine/Node.h"
#include "engine/NotificationCenter.h"
#include "scene_fixture.h"

using engine::makeRef;
using engine::Node;
using engine::RefPtr;
using engine::Vec2;

namespace {

// Builds small node trees and checks their geometry, drawing order, opacity and life on the stage
// against values worked out by hand. The transform, order and opacity tests need no scene. Those
// on SceneTest attach nodes to the fixture's scene and advance it with frames(n), where 60 frames
// make one second, so actions and timers can be checked frame by frame. References held by a test
// keep removed nodes alive for inspection, and some tests drop them on purpose to see a node
// destroyed.
void expectNear(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << "x";
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << "y";
}

// The anchor is a fraction of the content size, and pos is where that anchor point lies in the
// parent, not the node's bottom-left corner.
RefPtr<Node> box(float w, float h, Vec2 pos, Vec2 anchor) {
    auto n = Node::create();
    n->setContentSize(engine::Size(w, h));
    n->setAnchorPoint(anchor);
    n->setPosition(pos);
    return n;
}

}  // namespace

TEST(NodeTransform, positionIsWhereTheAnchorSitsInTheParent) {
    auto n = box(40, 20, Vec2(100, 200), Vec2(0.5f, 0.5f));
    engine::Rect b = n->boundingBox();
    // 100 - 0.5 * 40 = 80 and 200 - 0.5 * 20 = 190.
    EXPECT_FLOAT_EQ(b.origin.x, 80);
    EXPECT_FLOAT_EQ(b.origin.y, 190);
    EXPECT_FLOAT_EQ(b.size.width, 40);
    EXPECT_FLOAT_EQ(b.size.height, 20);

    // Anchor (1, 0) with a non-uniform scale grows the box to the left and upwards.
    auto m = box(40, 20, Vec2(100, 200), Vec2(1, 0));
    // The size becomes 80 x 60. With the anchor on the right edge the box starts at 100 - 80 = 20,
    // and with anchor y at 0 its bottom stays at 200.
    m->setScale(2, 3);
    b = m->boundingBox();
    EXPECT_FLOAT_EQ(b.origin.x, 20);
    EXPECT_FLOAT_EQ(b.origin.y, 200);
    EXPECT_FLOAT_EQ(b.size.width, 80);
    EXPECT_FLOAT_EQ(b.size.height, 60);
}

TEST(NodeTransform, nestedScaleAndClockwiseRotationMapCornersToTheWorld) {
    auto parent = box(100, 100, Vec2(300, 400), Vec2(0, 0));
    parent->setScale(2);
    auto child = box(20, 20, Vec2(10, 10), Vec2(0.5f, 0.5f));
    child->setRotation(90);  // clockwise: the bottom-left corner swings up to the top-left
    parent->addChild(child);

    // Node space starts at the child's bottom-left corner, which is (-10, -10) from the anchor. A
    // clockwise quarter turn makes that (-10, 10), the parent's scale (-20, 20), and the anchor's
    // world position (320, 420) brings it to (300, 440).
    expectNear(child->nodeToWorldSpace(Vec2(0, 0)), Vec2(300, 440));
    expectNear(child->nodeToWorldSpace(Vec2(20, 0)), Vec2(300, 400));
    expectNear(child->nodeToWorldSpace(Vec2(20, 20)), Vec2(340, 400));
    // Anchor space has its origin at the anchor, so (0, 0) gives the anchor's own world position:
    // 300 + 2 * 10 and 400 + 2 * 10.
    expectNear(child->anchorSpaceToWorld(Vec2(0, 0)), Vec2(320, 420));
    // And back: world to node inverts node to world.
    for (Vec2 p : {Vec2(0, 0), Vec2(3, 17), Vec2(20, 20), Vec2(-5, 40)})
        expectNear(child->worldToNodeSpace(child->nodeToWorldSpace(p)), p);
    expectNear(child->worldToAnchorSpace(Vec2(320, 420)), Vec2(0, 0));
}

TEST(NodeTransform, hitTestFollowsTheRotatedShapeNotItsBoundingBox) {
    auto parent = box(100, 100, Vec2(300, 400), Vec2(0, 0));
    parent->setScale(2);
    auto child = box(20, 20, Vec2(10, 10), Vec2(0.5f, 0.5f));
    child->setRotation(45);
    parent->addChild(child);
    // In the world the child is a diamond centred on (320, 420) reaching 28.28 along each axis.
    engine::Rect wb = child->worldBoundingBox();
    // The side is 20 * 2 = 40 in the world, and the diagonal of such a square is 40 * 1.4142 =
    // 56.57.
    EXPECT_NEAR(wb.size.width, 56.57, 0.01);
    EXPECT_NEAR(wb.midX(), 320, 0.01);

    // A point is inside the diamond when its x and y distances from the centre add up to less than
    // 28.28. (345, 420) gives 25 and hits; (338, 438) gives 18 + 18 = 36 and misses.
    struct Case {
        Vec2 point;
        bool hit;
    } cases[] = {
        {{320, 420}, true},   // centre
        {{345, 420}, true},   // near the right tip
        {{320, 395}, true},   // near the bottom tip
        {{338, 438}, false},  // inside the bounding box, outside the diamond
        {{302, 402}, false},  // the box's corner
        {{350, 420}, false},  // beyond the tip
    };
    for (const auto& c : cases)
        EXPECT_EQ(child->hitTest(c.point), c.hit) << "(" << c.point.x << ", " << c.point.y << ")";
}

TEST(NodeChildren, equalZOrdersKeepTheOrderOfArrival) {
    auto parent = Node::create();
    std::vector<RefPtr<Node>> kids;
    const char* names[] = {"a", "b", "c", "d"};
    int zs[] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        kids.push_back(Node::create());
        parent->addChild(kids.back(), zs[i], names[i]);
    }
    auto order = [&] {
        std::string s;
        for (auto& c : parent->children()) s += c->name();
        return s;
    };
    // The z order 0 comes first with b and d, then 1 with a and c, each pair in the order it was
    // added.
    EXPECT_EQ(order(), "bdac");
    // Changing z keeps a child's original place in the order of arrival; it does not count as a
    // new arrival, which would put b after c.
    kids[1]->setLocalZOrder(1);  // b arrived before c: it goes between a and c
    EXPECT_EQ(order(), "dabc");
    EXPECT_EQ(parent->childWithName("c"), kids[2].get());
    parent->removeChildWithName("a");
    EXPECT_EQ(order(), "dbc");
    EXPECT_EQ(kids[0]->parent(), nullptr);
}

TEST(NodeOpacity, cascadesOnlyThroughParentsThatAskForIt) {
    auto a = Node::create(), b = Node::create(), c = Node::create();
    a->addChild(b);
    b->addChild(c);
    a->setOpacity(128);
    c->setOpacity(200);
    EXPECT_EQ(c->displayedOpacity(), 200);
    a->setOpacityCascades(true);
    // The chain breaks at the first parent that does not cascade: a now passes its 128 on to b,
    // but c still shows its own 200.
    EXPECT_EQ(c->displayedOpacity(), 200);  // b does not cascade
    b->setOpacityCascades(true);
    EXPECT_EQ(b->displayedOpacity(), 128);
    // 200 * 128 / 255 is 100.4, which ends up as 100.
    EXPECT_EQ(c->displayedOpacity(), 100);  // 200 * 255/255 * 128/255
}

namespace {
// Entering is logged before the base call and leaving after it. As the base calls pass the event
// on to the children, the outer node's lines enclose the inner one's. The hooks use log unchecked,
// so it must be set before the node goes on the stage.
struct StageLog : Node {
    std::vector<std::string>* log = nullptr;
    std::string id;
    void onEnter() override {
        log->push_back("enter " + id);
        Node::onEnter();
    }
    void onExit() override {
        Node::onExit();
        log->push_back("exit " + id);
    }
};
}  // namespace

TEST_F(SceneTest, stageHooksFollowTheTreeOnAndOffTheStage) {
    std::vector<std::string> log;
    auto outer = makeRef<StageLog>();
    auto inner = makeRef<StageLog>();
    outer->log = inner->log = &log;
    outer->id = "outer";
    inner->id = "inner";
    outer->addChild(inner);
    // A parent that is itself off the stage does not start its children.
    EXPECT_FALSE(inner->isRunning());
    scene->addChild(outer);
    EXPECT_TRUE(inner->isRunning());
    outer->removeFromParent();
    EXPECT_FALSE(outer->isRunning());
    EXPECT_EQ(log, (std::vector<std::string>{"enter outer", "enter inner", "exit inner", "exit outer"}));
}

TEST_F(SceneTest, removingWithCleanupStopsActionsAndTimersButAParkedNodeResumes) {
    auto cleaned = Node::create(), parked = Node::create();
    int cleanedTicks = 0, parkedTicks = 0;
    for (auto* n : {cleaned.get(), parked.get()}) {
        scene->addChild(n);
        n->runAction(engine::MoveBy::create(1.0f, Vec2(60, 0)));
    }
    cleaned->schedule([&](float) { ++cleanedTicks; }, 0, "tick");
    parked->schedule([&](float) { ++parkedTicks; }, 0, "tick");
    // Half a second: 30 timer ticks, and half of each 60-unit move.
    frames(30);
    EXPECT_EQ(cleanedTicks, 30);
    cleaned->removeFromParent(true);
    parked->removeFromParent(false);
    frames(30);
    EXPECT_EQ(cleaned->runningActionCount(), 0u);
    EXPECT_FALSE(cleaned->isScheduled("tick"));
    EXPECT_EQ(cleanedTicks, 30);
    EXPECT_EQ(parkedTicks, 30);  // off the stage: paused, not gone
    EXPECT_NEAR(parked->positionX(), 30, 1e-3);
    // Coming back to the stage is enough to resume: the remaining 30 frames finish the move at 60
    // and bring the ticks to 60, without scheduling anything again.
    scene->addChild(parked);
    frames(30);
    EXPECT_EQ(parkedTicks, 60);
    EXPECT_FLOAT_EQ(parked->positionX(), 60);
}

TEST_F(SceneTest, aNodesObservationsAreHeardOnTheStageAndGoWithCleanupOrDestruction) {
    engine::NotificationCenter& nc = engine::NotificationCenter::getInstance();
    // The centre is shared by the whole process. Emptying it first makes the observer counts below
    // refer to this test's nodes only.
    nc.removeAll();
    auto cleaned = Node::create(), parked = Node::create();
    int cleanedHeard = 0, parkedHeard = 0, gatheredData = 0;
    // The data arrives as an untyped pointer, so this cast relies on every post of "coins" here
    // passing the address of an int.
    cleaned->observe("coins", [&](void* data) {
        ++cleanedHeard;
        gatheredData += *static_cast<int*>(data);
    });
    parked->observe("coins", [&](void*) { ++parkedHeard; });
    int seven = 7;
    nc.post("coins", &seven);
    EXPECT_EQ(cleanedHeard + parkedHeard, 0) << "not yet on the stage";
    scene->addChild(cleaned);
    scene->addChild(parked);
    nc.post("coins", &seven);
    EXPECT_EQ(cleanedHeard, 1);
    EXPECT_EQ(gatheredData, 7);
    EXPECT_EQ(parkedHeard, 1);

    cleaned->removeFromParent(true);
    parked->removeFromParent(false);
    nc.post("coins", &seven);
    EXPECT_EQ(nc.observerCount(), 1u) << "clean-up ends the observation; parking only pauses it";
    // Returning to the stage does not bring back an observation ended by clean-up, so cleaned
    // stays at 1. The parked node hears this post but missed the previous one, which makes 2.
    scene->addChild(cleaned);
    scene->addChild(parked);
    nc.post("coins", &seven);
    EXPECT_EQ(cleanedHeard, 1);
    EXPECT_EQ(parkedHeard, 2);

    parked->removeFromParent(false);
    // This drops the last reference after a removal without clean-up, so it is the node's
    // destruction that has to end the observation.
    parked = nullptr;
    EXPECT_EQ(nc.observerCount(), 0u) << "a destroyed node leaves no observer behind";
    EXPECT_EQ(nc.post("coins", &seven), 0);
}

TEST_F(SceneTest, aNodeCanRemoveItselfFromItsOwnCallbacks) {
    auto n = Node::create();
    scene->addChild(n);
    // A plain pointer adds no reference, so removing the node inside its own timer callback takes
    // away the last reference the test knows of while that callback is still running. The callback
    // must not touch raw after the removal.
    engine::Node* raw = n.get();
    n = nullptr;  // the scene holds the only reference
    int calls = 0;
    raw->schedule(
        [&, raw](float) {
            ++calls;
            raw->removeFromParent();
        },
        0, "bye");
    auto other = Node::create();
    scene->addChild(other);
    // The delay of 0.05 seconds is 3 frames, so ten frames leave time for the action to remove the
    // node it runs on.
    other->runAction(engine::Sequence::create({engine::Delay::create(0.05f), engine::RemoveNode::create()}));
    frames(10);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(scene->childCount(), 0u);
    EXPECT_EQ(other->parent(), nullptr);
}

TEST(NodeChildren, aNodeCannotBeAddedBelowItself) {
    auto a = Node::create(), b = Node::create();
    a->addChild(b);
    b->addChild(a);  // would make a loop
    a->addChild(a);
    // Both refused calls must leave the tree as it was: a on top with b as its single child.
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(b->childCount(), 0u);
    EXPECT_EQ(a->childCount(), 1u);
}
