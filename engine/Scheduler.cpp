#include "engine/Scheduler.h"

#include <algorithm>
#include <limits>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Node.h"

namespace engine {
namespace {
// Frame steps are 1/60 s; this absorbs the rounding of adding them up.
constexpr double kEpsilon = 1e-6;

// Timers and actions of nodes on the stage run; while the main loop is paused only those in an
// overlay do.
bool shouldRun(const Node* target) {
    if (!target->isRunning()) return false;
    Director& d = Director::getInstance();
    return !d.isPaused() || d.isInOverlay(target);
}
}  // namespace

void Scheduler::startUpdates(Node* target) {
    // The empty key belongs to this timer: scheduling something else for the node under it would
    // replace the updates.
    schedule(target, std::string(), [target](float dt) { target->update(dt); }, 0, -1, 0);
}

void Scheduler::stopUpdates(Node* target) { unschedule(target, std::string()); }

void Scheduler::schedule(Node* target, const std::string& key, std::function<void(float)> fn, float interval,
                         int repeat, float delay) {
    if (!target || !fn) return;
    // A target has one live timer per key. The earlier one is marked dead first, so scheduling
    // again restarts the delay and the repeat count.
    unschedule(target, key);
    Timer t{target, key, std::move(fn), interval < 0 ? 0.0 : double(interval), delay < 0 ? 0.0 : double(delay),
            0.0, repeat, false, false};
    (ticking_ ? added_ : timers_).push_back(std::move(t));
}

void Scheduler::unschedule(Node* target, const std::string& key) {
    for (auto* list : {&timers_, &added_})
        for (auto& t : *list)
            if (!t.dead && t.target == target && t.key == key) t.dead = true;
    if (!ticking_) compact();
}

bool Scheduler::isScheduled(const Node* target, const std::string& key) const {
    for (auto* list : {&timers_, &added_})
        for (auto& t : *list)
            if (!t.dead && t.target == target && t.key == key) return true;
    return false;
}

void Scheduler::unscheduleAll(Node* target) {
    for (auto* list : {&timers_, &added_})
        for (auto& t : *list)
            if (t.target == target) t.dead = true;
    if (!ticking_) compact();
}

void Scheduler::removeAll() {
    for (auto* list : {&timers_, &added_})
        for (auto& t : *list) t.dead = true;
    if (!ticking_) compact();
}

size_t Scheduler::timerCount() const {
    size_t n = 0;
    for (auto* list : {&timers_, &added_})
        for (auto& t : *list)
            if (!t.dead) ++n;
    return n;
}

void Scheduler::compact() {
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [](const Timer& t) { return t.dead; }), timers_.end());
    // An addition can die before it is merged, when one pass both schedules and unschedules it, so
    // the flag is tested here too.
    for (auto& t : added_)
        if (!t.dead) timers_.push_back(std::move(t));
    added_.clear();
}

double Scheduler::secondsToNext() const {
    double next = std::numeric_limits<double>::infinity();
    for (auto* list : {&timers_, &added_})
        for (auto& t : *list) {
            if (t.dead || !shouldRun(t.target)) continue;
            if (t.key.empty() && t.target->isSettled()) continue;
            // The same rule as in tick. With delay 2, interval 0.5 and 1.5 elapsed before the
            // first call, the wait is 0.5; a per-frame timer gives 0.
            double due = t.started ? t.interval : (t.delay > 0 ? t.delay : t.interval);
            next = std::min(next, std::max(0.0, due - t.elapsed));
        }
    return next;
}

bool Scheduler::tick(double dt) {
    bool changed = false;
    ticking_ = true;
    for (size_t i = 0; i < timers_.size(); ++i) {
        // The dead flag is tested first because the target of a dead entry may already be
        // destroyed, and shouldRun reads it.
        if (timers_[i].dead || !shouldRun(timers_[i].target)) continue;
        // The node must outlive its own callback even if the callback removes it.
        RefPtr<Node> keep(timers_[i].target);
        timers_[i].elapsed += dt;
        // Due times: the delay (or one interval when there is none) first, then every interval.
        for (int guard = 0; guard < 1000 && !timers_[i].dead; ++guard) {
            Timer& t = timers_[i];
            double due = t.started ? t.interval : (t.delay > 0 ? t.delay : t.interval);
            if (t.elapsed + kEpsilon < due) break;
            double since = (due > 0) ? due : t.elapsed;
            // Keeping the remainder lets a long frame make up missed calls: with interval 0.5, a
            // step of 1.2 makes two calls with 0.5 each and leaves 0.2. The guard caps this at
            // 1000 calls per timer and frame.
            t.elapsed = (due > 0) ? t.elapsed - due : 0;
            t.started = true;
            // A repeat of 2 gives three calls (at 2, 1 and 0), and -1 is neither last nor counted
            // down. The entry is marked dead before its final call, so isScheduled no longer finds
            // it from inside the callback.
            bool last = t.repeat == 0;
            if (t.repeat > 0) --t.repeat;
            if (last) t.dead = true;
            // Copy: the callback may reschedule under the same key, replacing this entry's function.
            std::function<void(float)> fn = t.fn;
            if (!(t.key.empty() && t.target->isSettled())) changed = true;
            fn(static_cast<float>(since));
            if (due <= 0) break;  // every-frame timers run once per frame
        }
    }
    ticking_ = false;
    compact();
    return changed;
}

// ---------------------------------------------------------------------------------------------

void ActionRunner::add(Action* action, Node* target) {
    if (!action || !target) return;
    // The action starts at once, even during a pass, but its first step comes with the next tick.
    action->startWithTarget(target);
    (ticking_ ? added_ : entries_).push_back(Entry{RefPtr<Action>(action), target});
}

void ActionRunner::remove(Action* action) {
    for (auto* list : {&entries_, &added_})
        for (auto& e : *list)
            if (e.action.get() == action && e.target) {
                // The target is cleared before stop, so a call from stop back into the runner no
                // longer finds this entry and cannot stop it twice.
                e.target = nullptr;
                action->stop();
            }
    if (!ticking_) compact();
}

void ActionRunner::removeAllFor(Node* target) {
    for (auto* list : {&entries_, &added_})
        for (auto& e : *list)
            if (e.target == target) {
                e.target = nullptr;
                e.action->stop();
            }
    if (!ticking_) compact();
}

void ActionRunner::removeByTag(int tag, Node* target) {
    for (auto* list : {&entries_, &added_})
        for (auto& e : *list)
            if (e.target == target && e.action->tag() == tag) {
                e.target = nullptr;
                e.action->stop();
                // Compacting invalidates the iterators of the loops around it, so the return must
                // follow. Just the first match is removed; other actions with the same tag go on.
                if (!ticking_) compact();
                return;
            }
}

Action* ActionRunner::getByTag(int tag, const Node* target) const {
    for (auto* list : {&entries_, &added_})
        for (auto& e : *list)
            if (e.target == target && e.action->tag() == tag) return e.action.get();
    return nullptr;
}

size_t ActionRunner::countFor(const Node* target) const {
    size_t n = 0;
    for (auto* list : {&entries_, &added_})
        for (auto& e : *list)
            if (e.target == target) ++n;
    return n;
}

void ActionRunner::removeAll() {
    for (auto* list : {&entries_, &added_})
        for (auto& e : *list)
            if (e.target) {
                e.target = nullptr;
                e.action->stop();
            }
    if (!ticking_) compact();
}

void ActionRunner::compact() {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.target; }),
                   entries_.end());
    for (auto& e : added_)
        if (e.target) entries_.push_back(std::move(e));
    added_.clear();
}

bool ActionRunner::hasRunnable() const {
    for (auto* list : {&entries_, &added_})
        for (auto& e : *list)
            if (e.target && shouldRun(e.target)) return true;
    return false;
}

bool ActionRunner::hasDrawnRunnable() const {
    for (auto* list : {&entries_, &added_})
        for (auto& e : *list)
            if (e.target && shouldRun(e.target) && e.target->isVisibleOnScreen()) return true;
    return false;
}

void ActionRunner::tick(double dt) {
    ticking_ = true;
    for (size_t i = 0; i < entries_.size(); ++i) {
        Node* target = entries_[i].target;
        if (!target || !shouldRun(target)) continue;
        RefPtr<Node> keepTarget(target);
        RefPtr<Action> keepAction = entries_[i].action;
        keepAction->step(dt);
        // The step may have removed this very action, which clears the target and calls stop;
        // testing the target keeps a finished action from being stopped again.
        if (entries_[i].target && keepAction->isDone()) {
            entries_[i].target = nullptr;
            keepAction->stop();
        }
    }
    ticking_ = false;
    compact();
}

}  // namespace engine
