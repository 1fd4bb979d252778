#include "engine/EventDispatcher.h"

#include <algorithm>
#include <unordered_map>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Node.h"

namespace engine {

RefPtr<TouchListener> TouchListener::create() { return makeRef<TouchListener>(); }
RefPtr<KeyboardListener> KeyboardListener::create() { return makeRef<KeyboardListener>(); }
RefPtr<ScrollListener> ScrollListener::create() { return makeRef<ScrollListener>(); }

namespace {
// Stored with each entry; the dispatch functions rely on it to cast the base pointer to the right
// listener type.
enum Kind { kTouch = 0, kKeyboard = 1, kScroll = 2 };

// Appends the visible nodes of a tree in drawing order (children below zero, the node, the rest).
void collectDrawOrder(Node* node, std::vector<Node*>& out) {
    // A hidden node takes its whole subtree out of the order, so listeners below it are not
    // reached either.
    if (!node->isVisible()) return;
    const auto& kids = node->children();
    size_t i = 0;
    // Relies on children being sorted by z-order, since it stops at the first one that is not
    // negative. Children at -1, 0 and 2 give: child -1, the node, child 0, child 2.
    for (; i < kids.size() && kids[i]->localZOrder() < 0; ++i) collectDrawOrder(kids[i].get(), out);
    out.push_back(node);
    for (; i < kids.size(); ++i) collectDrawOrder(kids[i].get(), out);
}
}  // namespace

void EventDispatcher::add(EventListener* listener, int kind, Node* node, int priority) {
    if (!listener) return;
    if (listener->registered_) {
        log("event dispatcher: a listener can be added only once");
        return;
    }
    // A listener added again after a removal may still have its old entry waiting for the sweep;
    // sweep first so it is never heard twice (rare: listeners are seldom re-added).
    if (listener->order_ != 0 && removed_ > 0) sweep();
    listener->node_ = node;
    listener->fixedPriority_ = priority;
    listener->order_ = nextOrder_++;
    listener->registered_ = true;
    listeners_.push_back(Entry{RefPtr<EventListener>(listener), kind});
    // The index holds a plain pointer; the entry in listeners_ keeps the listener alive, so both
    // removal paths take it out of byNode_ before a sweep can release it.
    if (node) byNode_[node].push_back(listener);
}

// Leaves the entry in listeners_ and counts it in removed_. It also clears node_, so callers must
// deal with byNode_ first.
void EventDispatcher::markRemoved(EventListener* listener) {
    listener->registered_ = false;
    listener->node_ = nullptr;
    ++removed_;
}

void EventDispatcher::compactIfWorthIt() {
    // Dropped entries are skipped by every dispatch; they are swept out in one pass once they
    // are at least half of the list, so each removal costs constant time on average.
    if (removed_ >= 16 && removed_ * 2 >= listeners_.size()) sweep();
}

void EventDispatcher::sweep() {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [](const Entry& e) { return !e.listener->registered_; }),
                     listeners_.end());
    removed_ = 0;
}

void EventDispatcher::addListener(RefPtr<TouchListener> listener, Node* node) {
    if (!node) {
        log("event dispatcher: a scene-graph listener needs a node");
        return;
    }
    // Priority 0 marks a listener as ordered by its node's place in the drawing order;
    // orderedTouchListeners() sorts on this value.
    add(listener.get(), kTouch, node, 0);
}

void EventDispatcher::addListener(RefPtr<TouchListener> listener, int fixedPriority, Node* owner) {
    // A stored 0 would make orderedTouchListeners() treat this listener as bound to its owner's
    // drawing position, and without an owner it would match no node.
    if (fixedPriority == 0) {
        log("event dispatcher: fixed priority 0 is reserved for the scene graph; using 1");
        fixedPriority = 1;
    }
    add(listener.get(), kTouch, owner, fixedPriority);
}

void EventDispatcher::addListener(RefPtr<KeyboardListener> listener, Node* owner) {
    add(listener.get(), kKeyboard, owner, 1);
}

void EventDispatcher::addListener(RefPtr<ScrollListener> listener, Node* node) {
    if (!node) {
        log("event dispatcher: a scroll listener needs a node");
        return;
    }
    add(listener.get(), kScroll, node, 0);
}

void EventDispatcher::removeListener(EventListener* listener) {
    if (!listener || !listener->registered_) return;
    if (listener->node_) {
        auto it = byNode_.find(listener->node_);
        if (it != byNode_.end()) {
            auto& mine = it->second;
            mine.erase(std::remove(mine.begin(), mine.end(), listener), mine.end());
            if (mine.empty()) byNode_.erase(it);
        }
    }
    markRemoved(listener);
    compactIfWorthIt();
}

void EventDispatcher::removeListenersFor(Node* node) {
    // Called for every node of a tree being cleaned up: a node without listeners costs one lookup.
    if (!node) return;
    auto it = byNode_.find(node);
    if (it == byNode_.end()) return;
    std::vector<EventListener*> mine = std::move(it->second);
    byNode_.erase(it);
    for (EventListener* l : mine) markRemoved(l);
    compactIfWorthIt();
}

void EventDispatcher::removeAll() {
    // Flags are cleared before the list so that a dispatch still under way skips these listeners,
    // and so that one held elsewhere can be added again.
    for (auto& e : listeners_) {
        e.listener->registered_ = false;
        e.listener->node_ = nullptr;
    }
    listeners_.clear();
    byNode_.clear();
    removed_ = 0;
    touches_.clear();
    textInputWanted_ = false;
    sceneBlocked_ = false;
}

// A listener without a node needs only to be registered and enabled; with one, the node must also
// be running and visible on screen.
bool EventDispatcher::listenerLive(const EventListener* l) const {
    if (!l->registered_ || !l->enabled_) return false;
    return !l->node_ || (l->node_->isRunning() && l->node_->isVisibleOnScreen());
}

// Builds the calling order: overlays from the top down, negative fixed priorities, the scene from
// the top down, then positive ones. Priorities -5, -1 and 2 are heard as -5, -1, scene, 2. Without
// includeScene only listeners bound to overlay nodes remain, and fixed ones are left out as well.
void EventDispatcher::orderedTouchListeners(std::vector<RefPtr<TouchListener>>& out, bool includeScene) const {
    std::unordered_multimap<const Node*, TouchListener*> bound;
    std::vector<TouchListener*> fixed;
    for (auto& e : listeners_) {
        if (e.kind != kTouch) continue;
        auto* l = static_cast<TouchListener*>(e.listener.get());
        if (l->fixedPriority_ == 0)
            bound.emplace(l->node_, l);
        else
            fixed.push_back(l);
    }
    std::sort(fixed.begin(), fixed.end(), [](const TouchListener* a, const TouchListener* b) {
        return a->fixedPriority_ != b->fixedPriority_ ? a->fixedPriority_ < b->fixedPriority_ : a->order_ < b->order_;
    });

    // Topmost drawn first; several listeners on one node keep the order they were added in.
    auto addTree = [&](Node* root) {
        std::vector<Node*> order;
        collectDrawOrder(root, order);
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            if (!(*it)->isRunning()) continue;
            auto range = bound.equal_range(*it);
            std::vector<TouchListener*> mine;
            for (auto r = range.first; r != range.second; ++r) mine.push_back(r->second);
            // The multimap promises no useful order among equal keys, so the order of adding is
            // restored here.
            std::sort(mine.begin(), mine.end(),
                      [](const TouchListener* a, const TouchListener* b) { return a->order_ < b->order_; });
            for (auto* l : mine) out.emplace_back(l);
        }
    };

    Director& d = Director::getInstance();
    const auto& overlays = d.overlays();
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) addTree(it->get());
    if (!includeScene) return;
    for (auto* l : fixed)
        if (l->fixedPriority_ < 0) out.emplace_back(l);
    if (Scene* s = d.runningScene()) addTree(s);
    for (auto* l : fixed)
        if (l->fixedPriority_ > 0) out.emplace_back(l);
}

void EventDispatcher::dispatchTouch(Phase phase, int touchId, const Vec2& location) {
    if (phase == Phase::Began) {
        // A second press without a release (lost event) cancels the first.
        for (auto& t : touches_)
            if (t.id == touchId) {
                // The nested call erases this entry from touches_, which invalidates the loop's
                // iterator, so the loop must end right after it.
                dispatchTouch(Phase::Cancelled, touchId, t.touch.location_);
                break;
            }
        ActiveTouch active;
        active.id = touchId;
        active.touch.id_ = touchId;
        active.touch.location_ = active.touch.previous_ = active.touch.start_ = location;
        std::vector<RefPtr<TouchListener>> ordered;
        orderedTouchListeners(ordered, !sceneBlocked_);
        for (auto& l : ordered) {
            // Checked at the moment of the call, because an earlier callback may have removed or
            // disabled this listener or hidden its node.
            if (!listenerLive(l.get()) || !l->onTouchBegan) continue;
            // Keep the callback alive even if the listener replaces it while running.
            auto began = l->onTouchBegan;
            // Claiming and swallowing are separate. If A claims without swallowing and B then
            // claims and swallows, both follow the touch and listeners after B never hear of it.
            if (began(active.touch)) {
                active.claimed.push_back(l);
                if (l->swallowsTouches()) break;
            }
        }
        // An unclaimed touch is not stored, so its later phases find no entry and end early.
        if (!active.claimed.empty()) touches_.push_back(std::move(active));
        return;
    }

    auto it = std::find_if(touches_.begin(), touches_.end(), [&](const ActiveTouch& t) { return t.id == touchId; });
    if (it == touches_.end()) return;
    // For a touch that starts at x 10 and moves to 14 and then 20, the last move reports previous
    // 14 and start 10.
    it->touch.previous_ = it->touch.location_;
    it->touch.location_ = location;
    // Callbacks may start or cancel touches and so reshape touches_; from here on only copies are
    // used, as the iterator may no longer be valid.
    Touch touch = it->touch;
    std::vector<RefPtr<TouchListener>> claimed = it->claimed;
    // An ended or cancelled touch is forgotten before its callbacks run, so a nested dispatch for
    // the same id cannot find it again.
    if (phase != Phase::Moved) touches_.erase(it);
    for (auto& l : claimed) {
        // Visibility is deliberately not part of this test: a listener whose node was hidden
        // during the touch still gets the end or cancel and can drop its pressed state.
        if (!l->registered_ || !l->enabled_) continue;
        std::function<void(const Touch&)> fn = phase == Phase::Moved   ? l->onTouchMoved
                                               : phase == Phase::Ended ? l->onTouchEnded
                                                                       : l->onTouchCancelled;
        if (fn) fn(touch);
    }
}

bool EventDispatcher::dispatchKeyPressed(const std::string& key) {
    return dispatchKeyboard(&KeyboardListener::onKeyPressed, key);
}

void EventDispatcher::dispatchKeyReleased(const std::string& key) {
    dispatchKeyboard(&KeyboardListener::onKeyReleased, key);
}

void EventDispatcher::dispatchTextInput(const std::string& text) {
    dispatchKeyboard(&KeyboardListener::onTextInput, text);
}

bool EventDispatcher::dispatchKeyboard(KeyboardHandler KeyboardListener::*handler, const std::string& value) {
    const Director& director = Director::getInstance();
    std::vector<RefPtr<KeyboardListener>> overlays, others;
    for (auto& e : listeners_) {
        if (e.kind != kKeyboard) continue;
        auto* k = static_cast<KeyboardListener*>(e.listener.get());
        (k->node_ && director.isInOverlay(k->node_) ? overlays : others).emplace_back(k);
    }
    bool swallowed = false, heard = false;
    auto hear = [&](KeyboardListener* k) {
        if (!listenerLive(k)) return;
        if (k->*handler) {
            // A copy: the handler may replace itself while it runs.
            KeyboardHandler fn = k->*handler;
            heard = true;
            fn(value);
        }
        if (k->swallowsKeys()) swallowed = true;
    };
    for (auto& k : overlays) hear(k.get());
    if (swallowed) return true;
    for (auto& k : others) {
        // While the scene changes, keys reach only the overlays, as touches do: a screen that
        // fades out must not act (two Escapes would build two menus). The key counts as taken.
        if (sceneBlocked_ && k->node_) {
            heard = true;
            continue;
        }
        hear(k.get());
    }
    return heard;
}

void EventDispatcher::dispatchScroll(const Vec2& location, float dx, float dy) {
    std::unordered_multimap<const Node*, ScrollListener*> bound;
    for (auto& e : listeners_)
        if (e.kind == kScroll) bound.emplace(e.listener->node_, static_cast<ScrollListener*>(e.listener.get()));
    if (bound.empty()) return;
    std::vector<Node*> order;
    Director& d = Director::getInstance();
    for (auto& o : d.overlays()) collectDrawOrder(o.get(), order);
    std::vector<Node*> overlayOrder;
    // Overlays are collected first but must stand last, so their nodes are set aside while order
    // is refilled from the scene.
    overlayOrder.swap(order);
    if (!sceneBlocked_)
        if (Scene* s = d.runningScene()) collectDrawOrder(s, order);
    // Overlays are above the scene: their nodes come last in drawing order.
    order.insert(order.end(), overlayOrder.begin(), overlayOrder.end());
    std::vector<RefPtr<ScrollListener>> ordered;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        // Unlike touches, scrolling is filtered by position here, so only nodes under the pointer
        // are offered it.
        if (!(*it)->isRunning() || !(*it)->hitTest(location)) continue;
        auto range = bound.equal_range(*it);
        for (auto r = range.first; r != range.second; ++r) ordered.emplace_back(r->second);
    }
    for (auto& l : ordered) {
        if (!listenerLive(l.get()) || !l->onScroll) continue;
        auto fn = l->onScroll;
        // The first handler to return true consumes the scroll; false passes it on to the next
        // listener below.
        if (fn(location, dx, dy)) break;
    }
}

}  // namespace engine
