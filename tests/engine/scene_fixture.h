// A running scene on the director without any window: enough for transforms, input, timers and
// actions. Frames are stepped by hand at 1/60 s.
#pragma once

#include <gtest/gtest.h>

#include "engine/Director.h"
#include "engine/Scene.h"

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::getInstance().reset();
        scene = engine::Scene::create();
        engine::Director::getInstance().runScene(scene);
    }
    void TearDown() override { engine::Director::getInstance().reset(); }
    // Runs `n` frames of 1/60 s.
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine::Director::getInstance().mainLoopStep(1.0 / 60.0, nullptr);
    }
    engine::EventDispatcher& input() { return engine::Director::getInstance().eventDispatcher(); }
    void tap(float x, float y) {
        input().dispatchTouch(engine::EventDispatcher::Phase::Began, 0, engine::Vec2(x, y));
        input().dispatchTouch(engine::EventDispatcher::Phase::Ended, 0, engine::Vec2(x, y));
    }

    engine::RefPtr<engine::Scene> scene;
};
