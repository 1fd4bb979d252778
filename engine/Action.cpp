#include "engine/Action.h"

#include <algorithm>
#include <cmath>

#include "engine/Director.h"

namespace engine {
namespace {
// Tolerance in seconds for "reached the end" tests, and the length below which a duration counts
// as instant and is not divided by.
constexpr double kEpsilon = 1e-6;

// Exact at the end (t == 1); beyond it (easing overshoot) it extrapolates.
float lerp(float a, float b, double t) { return t == 1.0 ? b : static_cast<float>(a + (b - a) * t); }
}  // namespace

void Action::startWithTarget(Node* target) { target_ = target; }

void Action::stop() { target_ = nullptr; }

// --- TimedAction

void TimedAction::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0;
    // Until a step has run, isDone() stays false, so an action of duration 0 still gets its one
    // update.
    firstStep_ = true;
}

void TimedAction::step(double dt) {
    if (!target_) return;
    firstStep_ = false;
    elapsed_ += dt;
    // With a duration of 0.5, 0.25 s elapsed gives 0.5. A duration near zero skips the division
    // and goes straight to 1.
    double t = (duration_ > kEpsilon && elapsed_ + kEpsilon < duration_) ? elapsed_ / duration_ : 1.0;
    update(std::max(0.0, t));
}

// Uses the same tolerance as step(), so an action counts as done only once update() has been given
// exactly 1.
bool TimedAction::isDone() const { return !firstStep_ && elapsed_ + kEpsilon >= duration_; }

// --- Interval actions

RefPtr<MoveTo> MoveTo::create(float d, const Vec2& p) { return RefPtr<MoveTo>(new MoveTo(d, p)); }

void MoveTo::startWithTarget(Node* target) {
    TimedAction::startWithTarget(target);
    // Read at start rather than at creation, so a move later in a sequence departs from wherever
    // the earlier ones left the node.
    start_ = target->position();
}

void MoveTo::update(double t) {
    if (target_) target_->setPosition(lerp(start_.x, end_.x, t), lerp(start_.y, end_.y, t));
}

RefPtr<MoveBy> MoveBy::create(float d, const Vec2& delta) { return RefPtr<MoveBy>(new MoveBy(d, delta)); }

void MoveBy::startWithTarget(Node* target) {
    MoveTo::startWithTarget(target);
    // The base call must come first, because it fills start_. The end is worked out anew at each
    // start, so a repeated MoveBy keeps travelling: delta 10 from 0 ends at 10, then at 20.
    end_ = start_ + delta_;
}

RefPtr<ScaleTo> ScaleTo::create(float d, float s) { return RefPtr<ScaleTo>(new ScaleTo(d, s, s)); }
RefPtr<ScaleTo> ScaleTo::create(float d, float sx, float sy) { return RefPtr<ScaleTo>(new ScaleTo(d, sx, sy)); }

void ScaleTo::startWithTarget(Node* target) {
    TimedAction::startWithTarget(target);
    startX_ = target->scaleX();
    startY_ = target->scaleY();
}

void ScaleTo::update(double t) {
    if (target_) target_->setScale(lerp(startX_, endX_, t), lerp(startY_, endY_, t));
}

RefPtr<ScaleBy> ScaleBy::create(float d, float f) { return RefPtr<ScaleBy>(new ScaleBy(d, f)); }

void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    // The factor multiplies the scale found at start: 2 with a factor of 0.5 ends at 1, and a
    // repeat then ends at 0.5.
    endX_ = startX_ * factor_;
    endY_ = startY_ * factor_;
}

RefPtr<RotateBy> RotateBy::create(float d, float deg) { return RefPtr<RotateBy>(new RotateBy(d, deg)); }

void RotateBy::startWithTarget(Node* target) {
    RotateTo::startWithTarget(target);
    end_ = start_ + delta_;
}

RefPtr<RotateTo> RotateTo::create(float d, float deg) { return RefPtr<RotateTo>(new RotateTo(d, deg)); }

void RotateTo::startWithTarget(Node* target) {
    TimedAction::startWithTarget(target);
    start_ = target->rotation();
}

void RotateTo::update(double t) {
    if (target_) target_->setRotation(lerp(start_, end_, t));
}

RefPtr<FadeTo> FadeTo::create(float d, uint8_t o) { return RefPtr<FadeTo>(new FadeTo(d, o)); }

void FadeTo::startWithTarget(Node* target) {
    TimedAction::startWithTarget(target);
    start_ = target->opacity();
}

void FadeTo::update(double t) {
    if (!target_) return;
    // Works in double because the end may lie below the start, and rounds at the end: 0 to 255 at
    // t 0.5 is 127.5, stored as 128. Progress past 1 from easing stays on end_ instead of
    // overshooting.
    double v = t >= 1 ? end_ : start_ + (double(end_) - start_) * t;
    target_->setOpacity(static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))));
}

RefPtr<FadeIn> FadeIn::create(float d) { return RefPtr<FadeIn>(new FadeIn(d)); }
RefPtr<FadeOut> FadeOut::create(float d) { return RefPtr<FadeOut>(new FadeOut(d)); }
RefPtr<Delay> Delay::create(float d) { return RefPtr<Delay>(new Delay(d)); }

// --- Instants

RefPtr<RunCallback> RunCallback::create(std::function<void()> fn) { return RefPtr<RunCallback>(new RunCallback(std::move(fn))); }

// The instant actions change the picture when they fire, whether their target is drawn or not
// (a callback may change anything; a shown or removed node changes the tree), so the frame is
// drawn: their target's own timed actions may not count as moving.
void RunCallback::update(double t) {
    if (t >= 1 && fn_) {
        Director::getInstance().setNeedsRedraw();
        fn_();
    }
}

RefPtr<Show> Show::create() { return RefPtr<Show>(new Show()); }
void Show::update(double t) {
    if (t >= 1 && target_) {
        Director::getInstance().setNeedsRedraw();
        target_->setVisible(true);
    }
}

RefPtr<Hide> Hide::create() { return RefPtr<Hide>(new Hide()); }
void Hide::update(double t) {
    if (t >= 1 && target_) {
        Director::getInstance().setNeedsRedraw();
        target_->setVisible(false);
    }
}

RefPtr<RemoveNode> RemoveNode::create() { return RefPtr<RemoveNode>(new RemoveNode()); }
void RemoveNode::update(double t) {
    if (t >= 1 && target_) {
        Director::getInstance().setNeedsRedraw();
        target_->removeFromParent(true);
    }
}

// --- Sequence

namespace {
double sumDurations(const std::vector<RefPtr<TimedAction>>& v) {
    double s = 0;
    for (auto& a : v) s += a->duration();
    return s;
}
double maxDuration(const std::vector<RefPtr<TimedAction>>& v) {
    double s = 0;
    for (auto& a : v) s = std::max(s, a->duration());
    return s;
}
// The constructors read each child's duration without a check, so nulls must be gone before they
// run.
std::vector<RefPtr<TimedAction>> withoutNulls(std::vector<RefPtr<TimedAction>> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](const RefPtr<TimedAction>& a) { return !a; }), v.end());
    return v;
}
}  // namespace

Sequence::Sequence(const std::vector<RefPtr<TimedAction>>& actions)
    : TimedAction(sumDurations(actions)), actions_(actions) {
    // starts_[i] is the sum of the durations before child i: 0.5, 0 and 1 give starts 0, 0.5 and
    // 0.5.
    double start = 0;
    for (auto& a : actions_) {
        starts_.push_back(start);
        start += a->duration();
    }
}

RefPtr<Sequence> Sequence::create(std::initializer_list<RefPtr<TimedAction>> actions) {
    return create(std::vector<RefPtr<TimedAction>>(actions));
}

RefPtr<Sequence> Sequence::create(const std::vector<RefPtr<TimedAction>>& actions) {
    return RefPtr<Sequence>(new Sequence(withoutNulls(actions)));
}

void Sequence::startWithTarget(Node* target) {
    TimedAction::startWithTarget(target);
    current_ = 0;
    currentStarted_ = false;
}

// One call can finish several children. With durations 0.5, 0 and 1, t 0.4 means 0.6 s: the first
// child ends, the instant runs, and the third starts and receives 0.1. At t 1 every remaining
// child is started and finished in order, so no instant is skipped by a long frame.
void Sequence::update(double t) {
    double now = t >= 1 ? duration_ : t * duration_;
    while (target_ && current_ < actions_.size()) {
        TimedAction* a = actions_[current_].get();
        double start = starts_[current_], d = a->duration();
        if (!currentStarted_) {
            if (t < 1 && now + kEpsilon < start) break;
            // Started only when its turn comes, so that it reads the values its predecessor left
            // on the node.
            a->startWithTarget(target_);
            currentStarted_ = true;
        }
        if (t >= 1 || now + kEpsilon >= start + d) {
            a->update(1);
            a->stop();
            ++current_;
            currentStarted_ = false;
            continue;
        }
        a->update(d > kEpsilon ? (now - start) / d : 1);
        break;
    }
}

void Sequence::stop() {
    // Only the running child holds a target; the earlier ones were stopped when they finished and
    // the later ones never started.
    if (currentStarted_ && current_ < actions_.size()) actions_[current_]->stop();
    currentStarted_ = false;
    TimedAction::stop();
}

// --- Together

Together::Together(const std::vector<RefPtr<TimedAction>>& actions)
    : TimedAction(maxDuration(actions)), actions_(actions), finished_(actions.size(), false) {}

RefPtr<Together> Together::create(std::initializer_list<RefPtr<TimedAction>> actions) {
    return RefPtr<Together>(new Together(withoutNulls(std::vector<RefPtr<TimedAction>>(actions))));
}

void Together::startWithTarget(Node* target) {
    TimedAction::startWithTarget(target);
    for (size_t i = 0; i < actions_.size(); ++i) {
        finished_[i] = false;
        actions_[i]->startWithTarget(target);
    }
}

void Together::update(double t) {
    double now = t >= 1 ? duration_ : t * duration_;
    for (size_t i = 0; i < actions_.size() && target_; ++i) {
        // A finished child is left alone, otherwise a callback would fire again on each later
        // update.
        if (finished_[i]) continue;
        double d = actions_[i]->duration();
        bool end = t >= 1 || now + kEpsilon >= d;
        // Each child runs on its own scale: with durations 0.2 and 1, t 0.5 gives the first 1 and
        // the second 0.5. The division is reached only when d exceeds the tolerance.
        actions_[i]->update(end ? 1.0 : now / d);
        if (end) {
            finished_[i] = true;
            actions_[i]->stop();
        }
    }
}

void Together::stop() {
    for (size_t i = 0; i < actions_.size(); ++i)
        if (!finished_[i]) actions_[i]->stop();
    TimedAction::stop();
}

// --- Repeat

Repeat::Repeat(RefPtr<TimedAction> a, unsigned times)
    : TimedAction(a ? a->duration() * times : 0), inner_(std::move(a)), times_(times) {}

RefPtr<Repeat> Repeat::create(RefPtr<TimedAction> action, unsigned times) {
    // Read before the move below empties the pointer. A null action gives zero repeats and a
    // duration of 0, so it ends on its first step.
    unsigned n = action ? times : 0;
    return RefPtr<Repeat>(new Repeat(std::move(action), n));
}

void Repeat::startWithTarget(Node* target) {
    TimedAction::startWithTarget(target);
    done_ = 0;
    if (inner_ && times_ > 0) inner_->startWithTarget(target);
}

void Repeat::update(double t) {
    if (!inner_) return;
    double d = inner_->duration();
    double now = t >= 1 ? duration_ : t * duration_;
    // Completes every round that is due: three rounds of 0.5 s at t 0.8 stand at 1.2 s, so two
    // complete here and the third gets 0.4 below. An instant inner action runs all its rounds in
    // the first update.
    while (target_ && done_ < times_ && (t >= 1 || (d > kEpsilon && now + kEpsilon >= (done_ + 1) * d) || d <= kEpsilon)) {
        inner_->update(1);
        inner_->stop();
        ++done_;
        // Restarting reads fresh start values, which lets relative actions accumulate. After the
        // last round the inner action stays stopped.
        if (done_ < times_ && target_) inner_->startWithTarget(target_);
    }
    if (target_ && done_ < times_ && d > kEpsilon) inner_->update((now - done_ * d) / d);
}

void Repeat::stop() {
    if (inner_ && done_ < times_) inner_->stop();
    TimedAction::stop();
}

// --- RepeatForever

RefPtr<RepeatForever> RepeatForever::create(RefPtr<TimedAction> action) {
    // The other methods use inner_ unchecked, so a null one is refused here.
    if (!action) return nullptr;
    return RefPtr<RepeatForever>(new RepeatForever(std::move(action)));
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0;
    inner_->startWithTarget(target);
}

void RepeatForever::step(double dt) {
    if (!target_) return;
    double d = inner_->duration();
    if (d <= kEpsilon) {
        // An instant repeated forever runs once per frame.
        inner_->update(1);
        inner_->stop();
        if (target_) inner_->startWithTarget(target_);
        return;
    }
    elapsed_ += dt;
    // Time past the end carries into the next round: a 0.5 s action at 0.4 s with a step of 0.2
    // finishes, keeps 0.1 and goes on at progress 0.2.
    while (target_ && elapsed_ + kEpsilon >= d) {
        inner_->update(1);
        inner_->stop();
        elapsed_ -= d;
        // The tolerance can end a round a hair early, which would leave a tiny negative remainder.
        if (elapsed_ < 0) elapsed_ = 0;
        if (target_) inner_->startWithTarget(target_);
    }
    if (target_) inner_->update(elapsed_ / d);
}

void RepeatForever::stop() {
    inner_->stop();
    Action::stop();
}

// --- EaseBackOut

EaseBackOut::EaseBackOut(RefPtr<TimedAction> a) : TimedAction(a ? a->duration() : 0), inner_(std::move(a)) {}

RefPtr<EaseBackOut> EaseBackOut::create(RefPtr<TimedAction> action) {
    if (!action) return nullptr;
    return RefPtr<EaseBackOut>(new EaseBackOut(std::move(action)));
}

// Passes 1 from about t 0.37 on, peaks near 1.1 around 0.58 and returns to 1; t 0.5 gives about
// 1.088. The two early returns make both ends exact.
double EaseBackOut::curve(double t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    const double s = 1.70158;
    double u = t - 1;
    return u * u * ((s + 1) * u + s) + 1;
}

void EaseBackOut::startWithTarget(Node* target) {
    TimedAction::startWithTarget(target);
    inner_->startWithTarget(target);
}

// The inner action can receive progress above 1 here, which lerp() carries past the end value.
void EaseBackOut::update(double t) { inner_->update(curve(t)); }

void EaseBackOut::stop() {
    inner_->stop();
    TimedAction::stop();
}

}  // namespace engine
