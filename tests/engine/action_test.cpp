// Actions on the frame clock: sequences, delays, interval actions, easing, repeats, and actions stopped from
// their own callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Action.h"
#include "scene_fixture.h"

using namespace engine;

namespace {
// The node is already a child of the fixture's scene when it is returned, so actions run on it
// advance with the next frames.
RefPtr<Node> onStage(Scene* scene) {
    auto n = Node::create();
    scene->addChild(n);
    return n;
}
}  // namespace

TEST_F(SceneTest, sequenceDelaysAddUpExactlyAtSixtyFramesASecond) {
    auto n = onStage(scene);
    std::vector<int> firedAt;
    int frame = 0;
    // Captures the outer frame by reference, so the loop below must count with that same variable
    // and not declare its own.
    auto mark = [&] { firedAt.push_back(frame); };
    // 1.5 s (the result overlay's wait), then 1 s, then 0.1 s: 90, 150 and 156 frames.
    n->runAction(Sequence::create({Delay::create(1.5f), RunCallback::create(mark), Delay::create(1.0f),
                                   RunCallback::create(mark), Delay::create(0.1f), RunCallback::create(mark)}));
    for (frame = 1; frame <= 200; ++frame) frames(1);
    // The sums are 1.5, 2.5 and 2.6 seconds at 60 frames each. Exact equality means that rounding
    // in one delay may not push a later callback to the next frame.
    EXPECT_EQ(firedAt, (std::vector<int>{90, 150, 156}));
    EXPECT_EQ(n->runningActionCount(), 0u);
}

TEST_F(SceneTest, intervalActionsLandExactlyOnTheirTargets) {
    auto n = onStage(scene);
    n->setPosition(0.1f, 0.7f);
    n->runAction(MoveTo::create(0.7f, Vec2(333.3f, 0.3f)));
    n->runAction(ScaleTo::create(0.3f, 0.4f, 1.7f));
    n->runAction(RotateBy::create(0.5f, 33.3f));
    n->runAction(FadeTo::create(0.2f, 77));
    frames(20);
    // The move lasts 0.7 * 60 = 42 frames, so after 20 of them it has covered 20/42 of the way.
    EXPECT_FLOAT_EQ(n->positionX(), 0.1f + (333.3f - 0.1f) * float(20.0 / 42.0));
    frames(40);
    // After 60 frames even the longest action is over. Plain equality is meant: the last step has
    // to give the target itself, not a sum of steps close to it.
    EXPECT_EQ(n->position(), Vec2(333.3f, 0.3f));
    EXPECT_EQ(n->scaleX(), 0.4f);
    EXPECT_EQ(n->scaleY(), 1.7f);
    EXPECT_EQ(n->rotation(), 33.3f);
    EXPECT_EQ(n->opacity(), 77);
}

TEST_F(SceneTest, easeBackOutOvershootsThenSettlesOnTheTarget) {
    auto n = onStage(scene);
    n->setScale(0.4f);
    n->runAction(EaseBackOut::create(ScaleTo::create(0.5f, 1.0f)));
    float peak = 0;
    for (int i = 0; i < 30; ++i) {
        frames(1);
        peak = std::max(peak, n->scale());
    }
    // The scale grows by 0.6 from 0.4, so passing 1.05 takes a curve value above 0.65 / 0.6, about
    // 1.083.
    EXPECT_GT(peak, 1.05f);
    EXPECT_EQ(n->scale(), 1.0f);
    EXPECT_EQ(EaseBackOut::curve(0), 0.0);
    EXPECT_EQ(EaseBackOut::curve(1), 1.0);
}

TEST_F(SceneTest, repeatAndRepeatForeverRestartTheirActionEachRound) {
    auto counted = onStage(scene), spinner = onStage(scene);
    int calls = 0;
    counted->runAction(
        Repeat::create(Sequence::create({MoveBy::create(0.25f, Vec2(10, 0)), RunCallback::create([&] { ++calls; })}), 3));
    spinner->runAction(RepeatForever::create(RotateBy::create(1.0f, 360)));
    // One round is 0.25 * 60 = 15 frames, so the three rounds end at frame 45, well before the 90
    // frames run in all.
    frames(15);
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(counted->positionX(), 10);
    frames(75);  // 1.5 s in all
    EXPECT_EQ(calls, 3);
    EXPECT_FLOAT_EQ(counted->positionX(), 30);  // moves add up; no extra round
    EXPECT_EQ(counted->runningActionCount(), 0u);
    // One and a half turns: the angle keeps growing past 360 and is not wrapped. The tolerance
    // allows for a round still in progress.
    EXPECT_NEAR(spinner->rotation(), 540, 1e-2);
    EXPECT_EQ(spinner->runningActionCount(), 1u);
}

TEST_F(SceneTest, actionsAreSteppedOnlyOnTheStageAndNotWhileTheLoopIsPaused) {
    auto n = Node::create();
    n->runAction(MoveBy::create(1.0f, Vec2(60, 0)));
    frames(30);
    EXPECT_EQ(n->positionX(), 0);  // not on the stage yet
    scene->addChild(n);
    Director::getInstance().pause();
    frames(30);
    EXPECT_EQ(n->positionX(), 0);
    Director::getInstance().resume();
    frames(30);
    // Half a second of a one second move over 60 units. The 60 frames spent off the stage or
    // paused must not count, or the move would already be complete.
    EXPECT_NEAR(n->positionX(), 30, 1e-3);
}

TEST_F(SceneTest, aCallbackThatStopsItsOwnSequenceEndsItCleanly) {
    auto n = onStage(scene);
    int after = 0;
    // The callback removes the sequence while that sequence is being stepped, so stepping has to
    // survive it and must not go on to the delay.
    n->runAction(Sequence::create({RunCallback::create([&] { n->stopAllActions(); }), Delay::create(0.1f),
                                   RunCallback::create([&] { ++after; })}));
    // The delay needs 6 frames, so 20 leave ample time for the second callback to run if the
    // sequence had survived.
    frames(20);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(n->runningActionCount(), 0u);
}

TEST_F(SceneTest, timersFireAfterTheirDelayOrIntervalAndStopAfterTheirRepeats) {
    auto n = onStage(scene);
    std::vector<std::string> log;
    int frame = 0;
    // A repeat count of 2 means two more calls after the first, so it fires at frames 30, 60 and
    // 90.
    n->schedule([&](float) { log.push_back("every " + std::to_string(frame)); }, 0.5f, "every", 2);
    n->runLater([&](float) { log.push_back("once " + std::to_string(frame)); }, 0.25f, "once");
    n->schedule([&](float) { log.push_back("late " + std::to_string(frame)); }, 1.0f, "late", 0, 1.0f);
    for (frame = 1; frame <= 120; ++frame) frames(1);
    // Two timers fall due at frame 60, and the one scheduled first runs first.
    EXPECT_EQ(log, (std::vector<std::string>{"once 15", "every 30", "every 60", "late 60", "every 90"}));
    EXPECT_EQ(Director::getInstance().scheduler().timerCount(), 0u);
}
