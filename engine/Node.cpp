/*
 * Keeps a tree of nodes, places them in space, and passes stage entry, exit, clean-up and drawing
 * down through it. Setters only mark the cached matrix or the child order as stale, and the next
 * reader rebuilds it, so a run of changes costs one rebuild. A parent owns its children through
 * RefPtr, while parent_ is a plain back pointer that detaching and destruction reset. Actions,
 * timers, event listeners and notifications sit in shared services under the node's address, so
 * both cleanup() and the destructor have to withdraw it there.
 */
#include "engine/Node.h"

#include <algorithm>
#include <cmath>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/NotificationCenter.h"
#include "engine/Renderer.h"

namespace engine {
namespace {
// Shared by all parents and only counts up, so of two siblings with equal z-order the later added
// has the larger number and is drawn later.
uint64_t gArrivalCounter = 0;
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
}  // namespace

RefPtr<Node> Node::create() { return makeRef<Node>(); }

Node::Node() = default;

Node::~Node() {
    // Children may outlive us (someone else holds them): they must not point back here.
    for (auto& c : children_) c->parent_ = nullptr;
    // The services know this node by its address, so an entry left behind would refer to a
    // destroyed object. The notification list is searched only if observe() was used, which spares
    // other nodes its lock.
    Director& d = Director::getInstance();
    d.actionRunner().removeAllFor(this);
    d.scheduler().unscheduleAll(this);
    d.eventDispatcher().removeListenersFor(this);
    if (observing_) NotificationCenter::getInstance().removeAllObservers(this);
}

void Node::setPosition(const Vec2& p) {
    position_ = p;
    // The flag is set before the hook runs, so an override of transformChanged() that asks for the
    // matrix gets the new one.
    transformDirty_ = true;
    transformChanged();
}

void Node::setAnchorPoint(const Vec2& a) {
    anchor_ = a;
    transformDirty_ = true;
    transformChanged();
}

// The size enters the matrix through the anchor offset: with anchor (0.5, 0.5) and scale 1,
// growing from 100 to 120 wide moves the left edge 10 points to the left.
void Node::setContentSize(const Size& s) {
    contentSize_ = s;
    transformDirty_ = true;
    transformChanged();
}

void Node::setScale(float s) { setScale(s, s); }

void Node::setScale(float sx, float sy) {
    scaleX_ = sx;
    scaleY_ = sy;
    transformDirty_ = true;
    transformChanged();
}

void Node::setScaleX(float s) { setScale(s, scaleY_); }
void Node::setScaleY(float s) { setScale(scaleX_, s); }

void Node::setRotation(float degrees) {
    rotation_ = degrees;
    transformDirty_ = true;
    transformChanged();
}

// Rebuilds the matrix only when a setter has marked it stale. The reference points at the node's
// own cache, so its contents change with the next rebuild; copy it to keep a value.
const AffineTransform& Node::nodeToParentTransform() const {
    if (transformDirty_) {
        float c = 1, s = 0;
        if (rotation_ != 0) {
            float r = rotation_ * kDegToRad;
            c = std::cos(r);
            s = std::sin(r);
        }
        // Clockwise rotation with y up: (x, y) -> (x cos + y sin, -x sin + y cos).
        AffineTransform t;
        t.a = c * scaleX_;
        t.b = -s * scaleX_;
        t.c = s * scaleY_;
        t.d = c * scaleY_;
        float ax = anchor_.x * contentSize_.width, ay = anchor_.y * contentSize_.height;
        // The translation is chosen so that the anchor point lands on position_. With size 100x50,
        // anchor (0.5, 0.5), scale 2, no rotation and position (200, 100), the offset (50, 25)
        // scales to (100, 50), which gives a translation of (100, 50).
        t.tx = position_.x - (t.a * ax + t.c * ay);
        t.ty = position_.y - (t.b * ax + t.d * ay);
        toParent_ = t;
        transformDirty_ = false;
    }
    return toParent_;
}

AffineTransform Node::parentToNodeTransform() const { return nodeToParentTransform().inverted(); }

AffineTransform Node::nodeToWorldTransform() const {
    AffineTransform t = nodeToParentTransform();
    // Each ancestor's matrix goes on the left because it applies after everything below it;
    // swapping the factors would apply the parent's transform first.
    for (const Node* p = parent_; p; p = p->parent_) t = p->nodeToParentTransform() * t;
    return t;
}

AffineTransform Node::worldToNodeTransform() const { return nodeToWorldTransform().inverted(); }

Vec2 Node::worldToNodeSpace(const Vec2& worldPoint) const { return worldToNodeTransform().apply(worldPoint); }

Vec2 Node::nodeToWorldSpace(const Vec2& nodePoint) const { return nodeToWorldTransform().apply(nodePoint); }

Vec2 Node::worldToAnchorSpace(const Vec2& worldPoint) const {
    // Node space starts at the bottom-left corner, so the anchor's offset is taken off: for size
    // 100x50 and anchor (0.5, 0.5), node point (60, 25) becomes (10, 0). anchorSpaceToWorld() adds
    // the same offset back.
    return worldToNodeSpace(worldPoint) - Vec2(anchor_.x * contentSize_.width, anchor_.y * contentSize_.height);
}

Vec2 Node::anchorSpaceToWorld(const Vec2& nodePoint) const {
    return nodeToWorldSpace(nodePoint + Vec2(anchor_.x * contentSize_.width, anchor_.y * contentSize_.height));
}

Rect Node::boundingBox() const {
    return nodeToParentTransform().applyToRect(Rect(0, 0, contentSize_.width, contentSize_.height));
}

Rect Node::worldBoundingBox() const {
    return nodeToWorldTransform().applyToRect(Rect(0, 0, contentSize_.width, contentSize_.height));
}

bool Node::hitTest(const Vec2& worldPoint) const {
    // Moving the point into node space, rather than the rectangle into world space, keeps the test
    // exact for rotated nodes, where worldBoundingBox() would be too large.
    Vec2 p = worldToNodeSpace(worldPoint);
    return Rect(0, 0, contentSize_.width, contentSize_.height).containsPoint(p);
}

// Only marks the parent's order as stale; the sort waits for the next children() or visit(). The
// arrival number stays, so among equal z-orders the node keeps its place by age.
void Node::setLocalZOrder(int z) {
    if (z == zOrder_) return;
    zOrder_ = z;
    if (parent_) parent_->childrenDirty_ = true;
}

bool Node::isVisibleOnScreen() const {
    for (const Node* n = this; n; n = n->parent_)
        if (!n->visible_) return false;
    return true;
}

uint8_t Node::displayedOpacity() const {
    unsigned o = opacity_;
    // The walk ends at the first ancestor that does not cascade, even if one above it does.
    // Integer division rounds down: opacity 128 under a cascading parent of 128 gives 128 * 128 /
    // 255 = 64.
    for (const Node* p = parent_; p && p->cascadeOpacity_; p = p->parent_) o = o * p->opacity_ / 255;
    return static_cast<uint8_t>(o);
}

void Node::addChild(Node* child) { addChild(child, child ? child->zOrder_ : 0); }

void Node::addChild(Node* child, int zOrder) { insertChild(child, zOrder); }

void Node::addChild(Node* child, int zOrder, int tag) {
    // Set before insertion, because insertChild() may call onEnter() at once and the hook should
    // already find the tag. The name overload does the same.
    if (child) child->tag_ = tag;
    insertChild(child, zOrder);
}

void Node::addChild(Node* child, int zOrder, const std::string& name) {
    if (child) child->name_ = name;
    insertChild(child, zOrder);
}

void Node::insertChild(Node* child, int zOrder) {
    if (!child) return;
    // Starts at this node, so adding a node to itself is refused as well. A cycle would make every
    // walk along parent_ endless.
    for (const Node* n = this; n; n = n->parent_)
        if (n == child) {
            log("node: cannot add a node below itself");
            return;
        }
    if (child->parent_) {
        // Adding a child again to the same parent only changes its z-order: it keeps its arrival
        // number and gets no second onEnter().
        if (child->parent_ == this) {
            child->setLocalZOrder(zOrder);
            return;
        }
        // Moving between parents keeps the child alive across the hand-over.
        RefPtr<Node> keep(child);
        child->removeFromParent(false);
    }
    // All links are in place before onEnter(), so the hook can use parent() and change its
    // siblings.
    child->zOrder_ = zOrder;
    child->arrival_ = ++gArrivalCounter;
    child->parent_ = this;
    children_.emplace_back(child);
    childrenDirty_ = true;
    if (running_) child->onEnter();
}

void Node::detachChild(size_t index, bool doCleanup) {
    // This reference keeps the child alive after the list drops its own, since parent_ is still
    // written afterwards. The hooks run while parent_ is set, so onExit() can still reach the
    // parent.
    RefPtr<Node> child = children_[index];
    if (child->running_) child->onExit();
    if (doCleanup) child->cleanup();
    // onExit may have changed our list: find the child again.
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end()) children_.erase(it);
    child->parent_ = nullptr;
}

void Node::removeChild(Node* child, bool doCleanup) {
    if (!child || child->parent_ != this) return;
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == child) {
            detachChild(i, doCleanup);
            return;
        }
}

// With no match the lookup gives null, which removeChild() ignores.
void Node::removeChildWithTag(int tag, bool doCleanup) { removeChild(childWithTag(tag), doCleanup); }

void Node::removeChildWithName(const std::string& name, bool doCleanup) { removeChild(childWithName(name), doCleanup); }

void Node::removeAllChildren(bool doCleanup) {
    std::vector<RefPtr<Node>> old;
    // The list is emptied first, so hooks that add or remove children cannot disturb the loop. The
    // children still see their parent during onExit(), but it no longer lists them.
    old.swap(children_);
    for (auto& c : old) {
        if (c->running_) c->onExit();
        if (doCleanup) c->cleanup();
        c->parent_ = nullptr;
    }
}

// The parent may hold the last reference, so the node can be gone when this returns; a caller that
// still needs it must hold a RefPtr.
void Node::removeFromParent(bool doCleanup) {
    if (parent_) parent_->removeChild(this, doCleanup);
}

// Searches direct children only and returns the first match in the list's current order. Tags
// default to -1, so asking for -1 finds an untagged child.
Node* Node::childWithTag(int tag) const {
    for (auto& c : children_)
        if (c->tag_ == tag) return c.get();
    return nullptr;
}

Node* Node::childWithName(const std::string& name) const {
    for (auto& c : children_)
        if (c->name_ == name) return c.get();
    return nullptr;
}

// Returns the live list, not a copy: adding or removing children while iterating over it
// invalidates the iterators.
const std::vector<RefPtr<Node>>& Node::children() const {
    sortChildrenIfNeeded();
    return children_;
}

Node* Node::root() const {
    const Node* n = this;
    while (n->parent_) n = n->parent_;
    return const_cast<Node*>(n);
}

void Node::sortChildrenIfNeeded() const {
    if (!childrenDirty_) return;
    // Insertion sort: stable, in place (no allocation), and fast on the nearly sorted lists
    // that adding one child at a time produces.
    auto& v = const_cast<std::vector<RefPtr<Node>>&>(children_);
    // Everything before i is already sorted; larger entries shift right until the item fits. With
    // z-orders 0, 0, -1 the last item moves past both others to the front, and the two zeros keep
    // their order by arrival.
    for (size_t i = 1; i < v.size(); ++i) {
        RefPtr<Node> item = std::move(v[i]);
        size_t j = i;
        while (j > 0 && (v[j - 1]->zOrder_ > item->zOrder_ ||
                         (v[j - 1]->zOrder_ == item->zOrder_ && v[j - 1]->arrival_ > item->arrival_))) {
            v[j] = std::move(v[j - 1]);
            --j;
        }
        v[j] = std::move(item);
    }
    childrenDirty_ = false;
}

void Node::onEnter() {
    // Set before the children enter, so a child added by a hook gets its onEnter() from
    // insertChild(). The running_ test below then keeps it from entering twice.
    running_ = true;
    // A child's hook may add or remove siblings: walk a snapshot.
    std::vector<RefPtr<Node>> snapshot = children_;
    for (auto& c : snapshot)
        if (c->parent_ == this && !c->running_) c->onEnter();
}

void Node::onExit() {
    std::vector<RefPtr<Node>> snapshot = children_;
    // Children leave before this node does, the reverse of onEnter(), so their hooks still see a
    // running parent. Those detached by an earlier hook are skipped.
    for (auto& c : snapshot)
        if (c->parent_ == this && c->running_) c->onExit();
    running_ = false;
}

// Works whether or not the node is running and leaves the tree as it is. A node that is put back
// on the stage afterwards must register its timers and observers again.
void Node::cleanup() {
    Director& d = Director::getInstance();
    d.actionRunner().removeAllFor(this);
    d.scheduler().unscheduleAll(this);
    d.eventDispatcher().removeListenersFor(this);
    if (observing_) {
        NotificationCenter::getInstance().removeAllObservers(this);
        observing_ = false;
    }
    std::vector<RefPtr<Node>> snapshot = children_;
    for (auto& c : snapshot) c->cleanup();
}

void Node::observe(const std::string& name, std::function<void(void* data)> callback) {
    if (!callback) return;
    observing_ = true;
    // The plain `this` is valid because the destructor removes the observer. Posts that arrive
    // while the node is off the stage are dropped, not kept for later.
    NotificationCenter::getInstance().addObserver(this, name, [this, callback = std::move(callback)](void* data) {
        if (running_) callback(data);
    });
}

Action* Node::runAction(RefPtr<Action> action) {
    if (!action) return nullptr;
    Director::getInstance().actionRunner().add(action.get(), this);
    return action.get();
}

void Node::stopAllActions() { Director::getInstance().actionRunner().removeAllFor(this); }

void Node::stopAction(Action* action) {
    // Actions that run on another node are left alone.
    if (action && action->target() == this) Director::getInstance().actionRunner().remove(action);
}

void Node::stopActionWithTag(int tag) { Director::getInstance().actionRunner().removeByTag(tag, this); }

Action* Node::actionWithTag(int tag) const { return Director::getInstance().actionRunner().getByTag(tag, this); }

size_t Node::runningActionCount() const { return Director::getInstance().actionRunner().countFor(this); }

void Node::startUpdates() { Director::getInstance().scheduler().startUpdates(this); }

void Node::stopUpdates() { Director::getInstance().scheduler().stopUpdates(this); }

void Node::update(float) {}

void Node::schedule(std::function<void(float)> fn, float interval, const std::string& key, int repeat, float delay) {
    Director::getInstance().scheduler().schedule(this, key, std::move(fn), interval, repeat, delay);
}

// Shares its keys with schedule(), so reusing a key replaces a repeating timer of this node too.
void Node::runLater(std::function<void(float)> fn, float delay, const std::string& key) {
    Director::getInstance().scheduler().schedule(this, key, std::move(fn), 0, 0, delay);
}

void Node::unschedule(const std::string& key) { Director::getInstance().scheduler().unschedule(this, key); }

bool Node::isScheduled(const std::string& key) const {
    return Director::getInstance().scheduler().isScheduled(this, key);
}

void Node::cancelAllTimers() { Director::getInstance().scheduler().unscheduleAll(this); }

// A hidden node hides its whole subtree. parentOpacity only feeds what the children receive;
// draw() is not given an opacity, so an override that needs one asks displayedOpacity().
void Node::visit(Renderer& renderer, const AffineTransform& parentWorld, uint8_t parentOpacity) {
    if (!visible_) return;
    AffineTransform world = parentWorld * nodeToParentTransform();
    // What a child receives: this node's displayed opacity when it cascades, else full.
    uint8_t childOpacity = cascadeOpacity_ ? static_cast<uint8_t>(unsigned(opacity_) * parentOpacity / 255) : 255;
    sortChildrenIfNeeded();
    size_t i = 0, n = children_.size();
    // Children with negative z-order are drawn first and so appear behind this node's own content;
    // the second loop goes on from the same index with the rest in front.
    for (; i < n && children_[i]->zOrder_ < 0; ++i) children_[i]->visit(renderer, world, childOpacity);
    draw(renderer, world);
    for (; i < children_.size(); ++i) children_[i]->visit(renderer, world, childOpacity);
}

void Node::draw(Renderer&, const AffineTransform&) {}

}  // namespace engine
