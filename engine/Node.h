// The scene-graph node: a transform (position, anchor, size, scale, rotation), a place among its
// siblings (z-order, tag, name), visibility, opacity and colour, children, stage hooks, actions
// and timers. Every drawn or touched thing in the game is a node; subclasses override `draw`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

class Action;
class Renderer;

class Node : public Ref {
public:
    static RefPtr<Node> create();
    Node();
    ~Node() override;

    // --- Transform. Positions are those of the anchor point, in the parent's coordinates
    // (origin bottom-left, y up).
    const Vec2& position() const { return position_; }
    void setPosition(const Vec2& p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    float positionX() const { return position_.x; }
    float positionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
    // Anchor as a fraction of the content size: (0, 0) bottom-left, (0.5, 0.5) middle.
    const Vec2& anchorPoint() const { return anchor_; }
    void setAnchorPoint(const Vec2& a);
    const Size& contentSize() const { return contentSize_; }
    virtual void setContentSize(const Size& s);
    // Setting one scale sets both axes.
    float scale() const { return scaleX_; }
    void setScale(float s);
    void setScale(float sx, float sy);
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    void setScaleX(float s);
    void setScaleY(float s);
    // Degrees, positive clockwise.
    float rotation() const { return rotation_; }
    void setRotation(float degrees);

    // Maps this node's coordinates into its parent's.
    const AffineTransform& nodeToParentTransform() const;
    AffineTransform parentToNodeTransform() const;
    // Maps this node's coordinates into the root's (the scene's: design coordinates).
    AffineTransform nodeToWorldTransform() const;
    AffineTransform worldToNodeTransform() const;
    Vec2 worldToNodeSpace(const Vec2& worldPoint) const;
    Vec2 nodeToWorldSpace(const Vec2& nodePoint) const;
    // The same, measured from the anchor point instead of the bottom-left corner.
    Vec2 worldToAnchorSpace(const Vec2& worldPoint) const;
    Vec2 anchorSpaceToWorld(const Vec2& nodePoint) const;
    // The box around the content in the parent's coordinates.
    Rect boundingBox() const;
    // The box around the content in world (design) coordinates.
    Rect worldBoundingBox() const;
    // True when the world point falls inside the content rectangle (any transform).
    bool hitTest(const Vec2& worldPoint) const;

    // --- Place among siblings. Equal z-orders keep the order in which children were added.
    int localZOrder() const { return zOrder_; }
    void setLocalZOrder(int z);
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    const std::string& name() const { return name_; }
    void setName(const std::string& n) { name_ = n; }

    // --- Look.
    bool isVisible() const { return visible_; }
    virtual void setVisible(bool v) { visible_ = v; }
    // True when this node and every ancestor are visible.
    bool isVisibleOnScreen() const;
    uint8_t opacity() const { return opacity_; }
    virtual void setOpacity(uint8_t o) { opacity_ = o; }
    // When enabled, children are drawn with this node's opacity multiplied into theirs.
    bool opacityCascades() const { return cascadeOpacity_; }
    void setOpacityCascades(bool on) { cascadeOpacity_ = on; }
    // The opacity this node is drawn with: its own times that of each cascading ancestor chain.
    uint8_t displayedOpacity() const;
    const Color3B& color() const { return color_; }
    virtual void setColor(const Color3B& c) { color_ = c; }

    // --- Keyboard focus (engine/KeyboardFocus.h). A focus scope keeps the focus among the
    // focusable nodes inside it while it is the topmost visible scope (a scene is one, dialogs
    // and modal overlays make themselves one). Touch-enabled widgets are focusable by
    // themselves; other nodes that act on a tap say so here.
    void setFocusScope(bool on) { focusScope_ = on; }
    bool isFocusScope() const { return focusScope_; }
    void setKeyboardFocusable(bool on) { focusable_ = on; }
    virtual bool acceptsKeyboardFocus() const { return focusable_; }

    // --- Children. A parent holds a reference to each child.
    void addChild(Node* child);
    void addChild(Node* child, int zOrder);
    void addChild(Node* child, int zOrder, int tag);
    void addChild(Node* child, int zOrder, const std::string& name);
    // Cleanup stops the child's actions, timers and listeners (recursively).
    void removeChild(Node* child, bool cleanup = true);
    void removeChildWithTag(int tag, bool cleanup = true);
    void removeChildWithName(const std::string& name, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    Node* childWithTag(int tag) const;
    Node* childWithName(const std::string& name) const;
    // Children in drawing order (sorted by z-order, then arrival).
    const std::vector<RefPtr<Node>>& children() const;
    size_t childCount() const { return children_.size(); }
    Node* parent() const { return parent_; }
    // The topmost ancestor (this node when it has no parent).
    Node* root() const;

    // --- Stage. A node is running between onEnter and onExit; overrides must call the base.
    virtual void onEnter();
    virtual void onExit();
    bool isRunning() const { return running_; }
    // Stops actions, timers, listeners and notifications of this node and its descendants.
    void cleanup();

    // --- Notifications (heard only while on the stage; they go with the node, as timers do).
    // Calls `callback` with the post's data for each post of `name` while this node is running,
    // from now until the node is cleaned up or destroyed.
    void observe(const std::string& name, std::function<void(void* data)> callback);

    // --- Actions (run only while the node is on the stage).
    Action* runAction(RefPtr<Action> action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionWithTag(int tag);
    Action* actionWithTag(int tag) const;
    size_t runningActionCount() const;

    // --- Timers (run only while on the stage; they go with the node).
    // Calls update(dt) every frame.
    void startUpdates();
    void stopUpdates();
    // Per-frame hook for startUpdates.
    virtual void update(float dt);
    // True while update() would change nothing on screen (a list at rest, a spent burst): the
    // windowed host then stops drawing. A node with per-frame updates may change by default.
    virtual bool isSettled() const { return false; }
    // Calls `fn` every `interval` seconds (0: every frame), `repeat` extra times after the first
    // (-1: forever); the first call comes after `delay`, or after one interval when the delay is
    // 0. A second schedule with the same key replaces the first.
    void schedule(std::function<void(float)> fn, float interval, const std::string& key, int repeat = -1,
                  float delay = 0);
    // Calls `fn` once after `delay` seconds.
    void runLater(std::function<void(float)> fn, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    void cancelAllTimers();

    // --- Drawing.
    // Draws this node and its children; `parentWorld` maps the parent's space to the target's.
    virtual void visit(Renderer& renderer, const AffineTransform& parentWorld, uint8_t parentOpacity);
    // Draws this node's own content with `world` (node space to target space). Default: nothing.
    virtual void draw(Renderer& renderer, const AffineTransform& world);

    // --- Headless dump.
    // The kind shown in dumps ("Node", "Sprite", "Label", "Button", ...).
    virtual std::string dumpKind() const { return "Node"; }
    // The text shown in dumps: labels and button titles only; others return nothing.
    virtual std::optional<std::string> dumpText() const { return std::nullopt; }

protected:
    // Called when the transform inputs change; subclasses that cache geometry may extend it.
    virtual void transformChanged() {}
    void sortChildrenIfNeeded() const;

    std::vector<RefPtr<Node>> children_;

private:
    void insertChild(Node* child, int zOrder);
    void detachChild(size_t index, bool cleanup);

    Node* parent_ = nullptr;
    Vec2 position_;
    Vec2 anchor_;
    Size contentSize_;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    mutable AffineTransform toParent_;
    mutable bool transformDirty_ = true;
    mutable bool childrenDirty_ = false;
    int zOrder_ = 0;
    uint64_t arrival_ = 0;
    int tag_ = -1;
    std::string name_;
    bool visible_ = true;
    bool running_ = false;
    bool observing_ = false;
    bool cascadeOpacity_ = false;
    bool focusScope_ = false;
    bool focusable_ = false;
    uint8_t opacity_ = 255;
    Color3B color_;
};

}  // namespace engine
