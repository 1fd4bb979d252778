// Actions: changes of a node over time (move, scale, rotate, fade), instants (call, show, hide,
// remove), and their combinations (sequence, spawn, repeat, repeat forever, ease-back-out).
// Run with node->runAction(...); they stop with the node. Times are kept in double precision so
// delays at 1/60 s steps add up exactly and every action ends exactly on its target value.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/Node.h"

namespace engine {

class Action : public Ref {
public:
    // Binds the action to its node and reads the start values.
    virtual void startWithTarget(Node* target);
    // Advances by `dt` seconds; the action manager calls it once per frame.
    virtual void step(double dt) = 0;
    virtual bool isDone() const = 0;
    // Called when the action ends or is stopped.
    virtual void stop();
    Node* target() const { return target_; }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

protected:
    Node* target_ = nullptr;
    int tag_ = -1;
};

// An action with a duration, driven through update(t) with t from 0 to 1.
class TimedAction : public Action {
public:
    double duration() const { return duration_; }
    void startWithTarget(Node* target) override;
    void step(double dt) override;
    bool isDone() const override;
    // Applies progress t (0..1); t == 1 lands exactly on the end value.
    virtual void update(double t) = 0;

protected:
    explicit TimedAction(double duration) : duration_(duration < 0 ? 0 : duration) {}
    double duration_;
    double elapsed_ = 0;
    bool firstStep_ = true;
};

class MoveTo : public TimedAction {
public:
    static RefPtr<MoveTo> create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    void update(double t) override;

protected:
    MoveTo(float d, const Vec2& p) : TimedAction(d), end_(p) {}
    Vec2 start_, end_;
};

class MoveBy : public MoveTo {
public:
    static RefPtr<MoveBy> create(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;

private:
    MoveBy(float d, const Vec2& delta) : MoveTo(d, delta), delta_(delta) {}
    Vec2 delta_;
};

class ScaleTo : public TimedAction {
public:
    static RefPtr<ScaleTo> create(float duration, float scale);
    static RefPtr<ScaleTo> create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(double t) override;

protected:
    ScaleTo(float d, float sx, float sy) : TimedAction(d), endX_(sx), endY_(sy) {}
    float startX_ = 1, startY_ = 1, endX_, endY_;
};

class ScaleBy : public ScaleTo {
public:
    static RefPtr<ScaleBy> create(float duration, float factor);
    void startWithTarget(Node* target) override;

private:
    ScaleBy(float d, float f) : ScaleTo(d, f, f), factor_(f) {}
    float factor_;
};

class RotateTo : public TimedAction {
public:
    static RefPtr<RotateTo> create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(double t) override;

protected:
    RotateTo(float d, float deg) : TimedAction(d), end_(deg) {}
    float start_ = 0, end_;
};

class RotateBy : public RotateTo {
public:
    // Degrees, positive clockwise.
    static RefPtr<RotateBy> create(float duration, float degrees);
    void startWithTarget(Node* target) override;

private:
    RotateBy(float d, float deg) : RotateTo(d, deg), delta_(deg) {}
    float delta_;
};

class FadeTo : public TimedAction {
public:
    static RefPtr<FadeTo> create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(double t) override;

protected:
    FadeTo(float d, uint8_t o) : TimedAction(d), end_(o) {}
    uint8_t start_ = 255, end_;
};

// To opacity 255.
class FadeIn : public FadeTo {
public:
    static RefPtr<FadeIn> create(float duration);

private:
    explicit FadeIn(float d) : FadeTo(d, 255) {}
};

// To opacity 0.
class FadeOut : public FadeTo {
public:
    static RefPtr<FadeOut> create(float duration);

private:
    explicit FadeOut(float d) : FadeTo(d, 0) {}
};

class Delay : public TimedAction {
public:
    static RefPtr<Delay> create(float duration);
    void update(double) override {}

private:
    explicit Delay(float d) : TimedAction(d) {}
};

// Instants: run once when reached.
class RunCallback : public TimedAction {
public:
    static RefPtr<RunCallback> create(std::function<void()> fn);
    void update(double t) override;

private:
    explicit RunCallback(std::function<void()> fn) : TimedAction(0), fn_(std::move(fn)) {}
    std::function<void()> fn_;
};

class Show : public TimedAction {
public:
    static RefPtr<Show> create();
    void update(double t) override;

private:
    Show() : TimedAction(0) {}
};

class Hide : public TimedAction {
public:
    static RefPtr<Hide> create();
    void update(double t) override;

private:
    Hide() : TimedAction(0) {}
};

// Removes the node from its parent with clean-up.
class RemoveNode : public TimedAction {
public:
    static RefPtr<RemoveNode> create();
    void update(double t) override;

private:
    RemoveNode() : TimedAction(0) {}
};

// One after another; the duration is the sum, and time left over by one carries into the next.
class Sequence : public TimedAction {
public:
    static RefPtr<Sequence> create(std::initializer_list<RefPtr<TimedAction>> actions);
    static RefPtr<Sequence> create(const std::vector<RefPtr<TimedAction>>& actions);
    void startWithTarget(Node* target) override;
    void update(double t) override;
    void stop() override;

private:
    explicit Sequence(const std::vector<RefPtr<TimedAction>>& actions);
    std::vector<RefPtr<TimedAction>> actions_;
    std::vector<double> starts_;
    size_t current_ = 0;  // index of the first action not yet finished
    bool currentStarted_ = false;
};

// All at once; the duration is the longest.
class Together : public TimedAction {
public:
    static RefPtr<Together> create(std::initializer_list<RefPtr<TimedAction>> actions);
    void startWithTarget(Node* target) override;
    void update(double t) override;
    void stop() override;

private:
    explicit Together(const std::vector<RefPtr<TimedAction>>& actions);
    std::vector<RefPtr<TimedAction>> actions_;
    std::vector<bool> finished_;
};

class Repeat : public TimedAction {
public:
    static RefPtr<Repeat> create(RefPtr<TimedAction> action, unsigned times);
    void startWithTarget(Node* target) override;
    void update(double t) override;
    void stop() override;

private:
    Repeat(RefPtr<TimedAction> a, unsigned times);
    RefPtr<TimedAction> inner_;
    unsigned times_, done_ = 0;
};

class RepeatForever : public Action {
public:
    static RefPtr<RepeatForever> create(RefPtr<TimedAction> action);
    void startWithTarget(Node* target) override;
    void step(double dt) override;
    bool isDone() const override { return false; }
    void stop() override;

private:
    explicit RepeatForever(RefPtr<TimedAction> a) : inner_(std::move(a)) {}
    RefPtr<TimedAction> inner_;
    double elapsed_ = 0;
};

// Runs the inner action along a curve that overshoots the target and settles back on it.
class EaseBackOut : public TimedAction {
public:
    static RefPtr<EaseBackOut> create(RefPtr<TimedAction> action);
    void startWithTarget(Node* target) override;
    void update(double t) override;
    void stop() override;
    // The curve itself: 0 at 0, 1 at 1, above 1 in between near the end.
    static double curve(double t);

private:
    explicit EaseBackOut(RefPtr<TimedAction> a);
    RefPtr<TimedAction> inner_;
};

}  // namespace engine
