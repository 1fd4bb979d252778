// Input for game code and widgets: touches (the mouse on desktop), keys, typed text and the
// mouse wheel. Listeners are either bound to a node (scene-graph priority: the node drawn on top
// hears first; a hidden node or one off the stage hears nothing) or given a fixed priority
// (negative before the scene graph, positive after). Game code never sees SDL: keys are names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

class Node;
class EventDispatcher;

// One finger (or the mouse) in design coordinates, origin bottom-left.
class Touch {
public:
    int id() const { return id_; }
    Vec2 location() const { return location_; }
    Vec2 previousLocation() const { return previous_; }
    Vec2 startLocation() const { return start_; }
    Vec2 delta() const { return location_ - previous_; }

private:
    friend class EventDispatcher;
    int id_ = 0;
    Vec2 location_, previous_, start_;
};

class EventListener : public Ref {
public:
    // A disabled listener hears nothing but keeps its place.
    void setEnabled(bool on) { enabled_ = on; }
    bool isEnabled() const { return enabled_; }
    // The node it is bound to (scene graph) or owned by (fixed priority), or null.
    Node* node() const { return node_; }
    // True while registered with the dispatcher.
    bool isRegistered() const { return registered_; }

private:
    friend class EventDispatcher;
    Node* node_ = nullptr;
    int fixedPriority_ = 0;  // 0: scene-graph priority
    uint64_t order_ = 0;
    bool enabled_ = true;
    bool registered_ = false;
};

// One-by-one touch listener. `onTouchBegan` returning true claims the touch: the claiming
// listener then gets its moved/ended/cancelled phases. A swallowing listener that claims a touch
// hides it from every listener after it.
class TouchListener : public EventListener {
public:
    static RefPtr<TouchListener> create();
    std::function<bool(const Touch&)> onTouchBegan;
    std::function<void(const Touch&)> onTouchMoved;
    std::function<void(const Touch&)> onTouchEnded;
    std::function<void(const Touch&)> onTouchCancelled;
    void setSwallowsTouches(bool on) { swallow_ = on; }
    bool swallowsTouches() const { return swallow_; }

private:
    bool swallow_ = false;
};

// Keys by SDL key name ("Return", "Escape", "Backspace", "A", "Left", ...) and typed UTF-8 text.
class KeyboardListener : public EventListener {
public:
    static RefPtr<KeyboardListener> create();
    std::function<void(const std::string& key)> onKeyPressed;
    std::function<void(const std::string& key)> onKeyReleased;
    std::function<void(const std::string& text)> onTextInput;
    // A swallowing listener on an overlay keeps every key and text from the scene's listeners
    // (a modal overlay covers the game for keys as it does for touches).
    void setSwallowsKeys(bool on) { swallow_ = on; }
    bool swallowsKeys() const { return swallow_; }

private:
    bool swallow_ = false;
};

// The mouse wheel over a node; returning true stops it reaching nodes below.
class ScrollListener : public EventListener {
public:
    static RefPtr<ScrollListener> create();
    std::function<bool(const Vec2& location, float dx, float dy)> onScroll;
};

class EventDispatcher {
public:
    enum class Phase { Began, Moved, Ended, Cancelled };

    // Scene-graph priority, bound to `node`: heard while the node is on the stage and visible;
    // removed when the node is cleaned up or destroyed.
    void addListener(RefPtr<TouchListener> listener, Node* node);
    // Fixed priority (non-zero). With an `owner`, heard only while the owner is on the stage and
    // visible, and removed when the owner is cleaned up or destroyed.
    void addListener(RefPtr<TouchListener> listener, int fixedPriority, Node* owner = nullptr);
    // Keyboard and text: the overlays' listeners first, then the others, each in the order added;
    // with an owner, heard as fixed touch listeners are.
    void addListener(RefPtr<KeyboardListener> listener, Node* owner = nullptr);
    // Wheel over a node, topmost drawn first.
    void addListener(RefPtr<ScrollListener> listener, Node* node);
    // Safe from inside any callback: a removed listener hears nothing more.
    void removeListener(EventListener* listener);
    void removeListenersFor(Node* node);
    void removeAll();
    size_t listenerCount() const { return listeners_.size() - removed_; }

    // Fed by the host (SDL events) and by headless scripts; locations in design coordinates.
    void dispatchTouch(Phase phase, int touchId, const Vec2& location);
    // True when a listener with a key-press handler heard it (the host leaves fullscreen on an
    // Escape that nobody takes).
    bool dispatchKeyPressed(const std::string& key);
    void dispatchKeyReleased(const std::string& key);
    void dispatchTextInput(const std::string& text);
    void dispatchScroll(const Vec2& location, float dx, float dy);

    // Asked by the edit box: the host turns SDL text input on while some field wants it.
    void setTextInputWanted(bool on) { textInputWanted_ = on; }
    bool isTextInputWanted() const { return textInputWanted_; }
    // Touches and keys are ignored while set (the director sets it from the request of a faded
    // scene change to its end); overlays still hear them.
    void setSceneInputBlocked(bool on) { sceneBlocked_ = on; }

private:
    struct Entry {
        RefPtr<EventListener> listener;
        int kind;  // 0 touch, 1 keyboard, 2 scroll
    };
    struct ActiveTouch {
        int id;
        Touch touch;
        std::vector<RefPtr<TouchListener>> claimed;
    };
    void add(EventListener* listener, int kind, Node* node, int priority);
    void orderedTouchListeners(std::vector<RefPtr<TouchListener>>& out, bool includeScene) const;
    bool listenerLive(const EventListener* l) const;
    using KeyboardHandler = std::function<void(const std::string&)>;
    // Key presses, releases and typed text go to every live keyboard listener in the order added.
    bool dispatchKeyboard(KeyboardHandler KeyboardListener::*handler, const std::string& value);

    void markRemoved(EventListener* listener);
    void compactIfWorthIt();
    void sweep();

    // Every listener added, in the order added; removed ones stay (unregistered, skipped by the
    // dispatch) until compactIfWorthIt sweeps them out.
    std::vector<Entry> listeners_;
    size_t removed_ = 0;
    // The listeners bound to each node or owner, so that a node's clean-up finds its own without
    // walking the whole list.
    std::unordered_map<const Node*, std::vector<EventListener*>> byNode_;
    std::vector<ActiveTouch> touches_;
    uint64_t nextOrder_ = 1;
    bool textInputWanted_ = false;
    bool sceneBlocked_ = false;
};

}  // namespace engine
