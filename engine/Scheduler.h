// Timing of node callbacks: the scheduler (per-frame updates and keyed interval timers) and the
// action manager (actions running on nodes). Both belong to the director and are advanced once
// per frame. Callbacks may schedule, unschedule, stop actions or remove nodes safely: changes
// made during a pass take effect without disturbing it, and a node stays alive until its
// callback returns.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Action.h"
#include "engine/Ref.h"

namespace engine {

class Scheduler {
public:
    // Calls target->update(dt) every frame.
    void startUpdates(Node* target);
    void stopUpdates(Node* target);
    // Keyed timer: `repeat` extra calls after the first (-1 forever); `interval` 0 means every frame.
    void schedule(Node* target, const std::string& key, std::function<void(float)> fn, float interval,
                  int repeat, float delay);
    void unschedule(Node* target, const std::string& key);
    bool isScheduled(const Node* target, const std::string& key) const;
    void unscheduleAll(Node* target);
    void removeAll();
    // Advances every timer whose target is on the stage (and not paused by the director). True
    // when a callback ran that may have changed the picture (a settled node's update does not).
    bool tick(double dt);
    size_t timerCount() const;
    // Seconds until the next callback that may change the picture: 0 for a per-frame timer of a
    // node not settled, infinity when there is none.
    double secondsToNext() const;

private:
    struct Timer {
        Node* target;
        std::string key;  // empty: the per-frame update
        std::function<void(float)> fn;
        double interval, delay, elapsed;
        int repeat;  // remaining extra calls, -1 forever
        bool started;
        bool dead;
    };
    void compact();

    std::vector<Timer> timers_;
    std::vector<Timer> added_;
    bool ticking_ = false;
};

class ActionRunner {
public:
    void add(Action* action, Node* target);
    void remove(Action* action);
    void removeAllFor(Node* target);
    void removeByTag(int tag, Node* target);
    Action* getByTag(int tag, const Node* target) const;
    size_t countFor(const Node* target) const;
    void removeAll();
    // Steps every action whose target is on the stage (and not paused by the director).
    void tick(double dt);
    // True when the next tick would step at least one action.
    bool hasRunnable() const;
    // True when one of those runs on a node that is drawn (it and every ancestor visible): only
    // such an action changes the picture as it steps.
    bool hasDrawnRunnable() const;

private:
    struct Entry {
        RefPtr<Action> action;
        Node* target;
    };
    void compact();

    std::vector<Entry> entries_;
    std::vector<Entry> added_;
    bool ticking_ = false;
};

}  // namespace engine
