/*
 * Stacks items from top to bottom in a container node and scrolls by moving that container. The
 * scroll offset is 0 at the top and maxScrollOffset() at the bottom; values outside that range are
 * overscroll. Touches on the list itself and on its items meet in handleTouch(), which turns them
 * into a drag or a selection. A drag moves the offset through dragBy(), and its release leaves a
 * speed that update() uses up frame by frame. Each visit() lays the items out again before
 * drawing.
 */
#include "engine/widgets/ListView.h"

#include <algorithm>
#include <cmath>

#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/Renderer.h"

namespace engine {

namespace {

constexpr float kDragThreshold = 10.0f;   // points a touch must travel before it scrolls
constexpr float kFriction = 3.5f;         // fling speed decays by e^-k per second
constexpr float kStopSpeed = 15.0f;       // points per second below which a fling ends
constexpr float kMaxSpeed = 4000.0f;      // fastest fling, points per second
constexpr float kOverscrollDrag = 0.5f;   // a drag past an end moves the content half as far
constexpr float kOverscrollLimit = 0.3f;  // at most this part of the view past an end
constexpr float kSpring = 10.0f;          // how fast a bounce settles back, per second
constexpr float kWheelStep = 80.0f;       // points per wheel notch
constexpr double kVelocityWindow = 0.1;   // seconds of movement a fling's speed is taken over

}  // namespace

RefPtr<ListView> ListView::create() { return makeRef<ListView>(); }

ListView::ListView() {
    setTouchEnabled(true);
    setClippingEnabled(true);
    container_ = Node::create();
    // With the anchor at the bottom left, the container's position is its lower left corner, as
    // placeContainer() expects.
    container_->setAnchorPoint(Vec2(0, 0));
    addChild(container_.get());
}

void ListView::onEnter() {
    Widget::onEnter();
    startUpdates();
    if (!wheel_) {
        wheel_ = ScrollListener::create();
        wheel_->onScroll = [this](const Vec2& location, float, float dy) { return onWheel(location, dy); };
    }
    // The listener is made once and kept, so entering the stage again must not register it twice.
    if (!wheel_->isRegistered()) Director::getInstance().eventDispatcher().addListener(wheel_, this);
}

void ListView::setContentSize(const Size& size) {
    Widget::setContentSize(size);
    doLayout();
}

void ListView::setItemSpacing(float margin) {
    margin_ = margin;
    doLayout();
}

void ListView::setItemAlignment(ItemAlignment gravity) {
    gravity_ = gravity;
    doLayout();
}

void ListView::appendItem(Node* item) { insertItem(item, items_.size()); }

// Null is ignored, and an index past the end appends. The list holds its own reference to the item
// besides the container's.
void ListView::insertItem(Node* item, size_t index) {
    if (!item) return;
    index = std::min(index, items_.size());
    items_.insert(items_.begin() + static_cast<long>(index), RefPtr<Node>(item));
    container_->addChild(item);
    doLayout();
}

void ListView::removeItem(size_t index) {
    if (index >= items_.size()) return;
    // Keeps the item alive after the erase, until the container has let go of it.
    RefPtr<Node> item = items_[index];
    items_.erase(items_.begin() + static_cast<long>(index));
    container_->removeChild(item.get(), true);
    doLayout();
}

void ListView::removeLastItem() {
    if (!items_.empty()) removeItem(items_.size() - 1);
}

void ListView::removeAllItems() {
    for (auto& item : items_) container_->removeChild(item.get(), true);
    items_.clear();
    selected_ = -1;
    doLayout();
}

Node* ListView::getItem(size_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }

long ListView::getIndex(const Node* item) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() == item) return static_cast<long>(i);
    }
    return -1;
}

float ListView::maxScrollOffset() const { return std::max(0.0f, contentHeight_ - contentSize().height); }

// Works in two passes, because y grows upwards: the total height must be known before the first
// item can be placed at the top. The content is at least as high as the view, so a short list
// stays at the top: in a view of 300 with spacing 10, items of 100 and 50 get their lower edges at
// 200 and 140. The offset is pulled back into range only with no touch tracked and no fling
// running, so a drag past an end survives the layout done in every visit().
void ListView::doLayout() {
    const Size view = contentSize();
    float total = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        // The absolute value lets an item mirrored by a negative scale still take up its full
        // height.
        total += std::fabs(items_[i]->contentSize().height * items_[i]->scaleY());
        if (i + 1 < items_.size()) total += margin_;
    }
    contentHeight_ = std::max(total, view.height);
    container_->setContentSize(Size(view.width, contentHeight_));
    float top = contentHeight_;
    for (auto& item : items_) {
        const float w = std::fabs(item->contentSize().width * item->scaleX());
        const float h = std::fabs(item->contentSize().height * item->scaleY());
        float left = 0;
        if (gravity_ == ItemAlignment::Center)
            left = (view.width - w) / 2;
        else if (gravity_ == ItemAlignment::Right)
            left = view.width - w;
        const Vec2 anchor = item->anchorPoint();
        // A node's position is that of its anchor point, so the anchor's share of the size is
        // added to the lower left corner.
        item->setPosition(left + anchor.x * w, top - h + anchor.y * h);
        top -= h + margin_;
    }
    // Content that shrank (items removed) must not leave the view scrolled past its end.
    if (trackingId_ < 0 && velocity_ == 0) offset_ = std::clamp(offset_, 0.0f, maxScrollOffset());
    placeContainer();
}

void ListView::placeContainer() {
    // With a view of 300 and content of 900, offset 0 gives y -600, which puts the content's top
    // at the view's top; offset 600 gives y 0 and shows the bottom.
    container_->setPosition(0, contentSize().height - contentHeight_ + offset_);
}

void ListView::setScrollOffset(float offset) {
    // Setting an offset directly also ends a fling, which would otherwise carry on from the new
    // place.
    velocity_ = 0;
    offset_ = std::clamp(offset, 0.0f, maxScrollOffset());
    placeContainer();
}

// Only the y parts of the two points are used. The offset is clamped, so an item near an end may
// stop short of the wished place.
void ListView::jumpToItem(size_t index, const Vec2& positionRatio, const Vec2& itemAnchor) {
    if (index >= items_.size()) return;
    // The item's position is read below and must match the current sizes.
    doLayout();
    Node* item = items_[index].get();
    const float h = std::fabs(item->contentSize().height * item->scaleY());
    const float bottom = item->positionY() - item->anchorPoint().y * h;  // in the container
    // The container's y that puts the item's anchor point on the view's ratio point.
    const float containerY = contentSize().height * positionRatio.y - bottom - h * itemAnchor.y;
    // Solves placeContainer() for the offset. View 300, content 900, an item 100 high with its
    // bottom at 400 and both ratios 0.5: the container's y is 150 - 400 - 50 = -300, so the offset
    // is 300.
    setScrollOffset(containerY - contentSize().height + contentHeight_);
}

void ListView::jumpToTop() { setScrollOffset(0); }

void ListView::jumpToBottom() {
    doLayout();
    setScrollOffset(maxScrollOffset());
}

// A finger that rests without dragging does not count as scrolling, though isSettled() is false
// for it.
bool ListView::isScrolling() const {
    if (dragging_ || velocity_ != 0) return true;
    return offset_ < 0 || offset_ > maxScrollOffset();
}

// Climbs from the node to the direct child of the container, so a widget deep inside a row gives
// that row's index; a node outside the items gives -1.
long ListView::itemIndexContaining(const Node* node) const {
    for (const Node* n = node; n; n = n->parent()) {
        if (n->parent() == container_.get()) return getIndex(n);
        if (n == this) break;
    }
    return -1;
}

bool ListView::acceptsTouch(const Touch& touch) const {
    (void)touch;
    // One touch at a time, and never the same touch twice (an item may pass it on unswallowed).
    const_cast<ListView*>(this)->dropStaleTracking();
    return trackingId_ < 0;
}

void ListView::dropStaleTracking() {
    if (trackingId_ < 0) return;
    // The touch counts as live only while its sender still tracks it and is on the running stage.
    // If the sender is taken away in mid-touch, no end may arrive, and the old id would keep the
    // list from taking another touch.
    bool live = trackingSender_ && trackingSender_->isTrackingTouch() && trackingSender_->isRunning();
    if (live) return;
    trackingId_ = -1;
    trackingSender_ = nullptr;
    dragging_ = false;
    samples_.clear();
}

void ListView::onOwnTouch(WidgetTouch type, const Touch& touch) { handleTouch(type, this, touch); }

void ListView::interceptTouchEvent(WidgetTouch type, Widget* sender, const Touch& touch) {
    handleTouch(type, sender, touch);
    Widget::interceptTouchEvent(type, sender, touch);
}

void ListView::handleTouch(WidgetTouch type, Widget* sender, const Touch& touch) {
    // The selection callback may release the list, and members are still used after it.
    RefPtr<ListView> keep(this);
    const double now = Clock::getInstance().frameTime();
    const float y = touch.location().y;
    if (type == WidgetTouch::Began) {
        dropStaleTracking();
        if (trackingId_ >= 0) return;
        trackingId_ = touch.id();
        trackingSender_ = sender;
        startY_ = lastY_ = y;
        dragging_ = false;
        velocity_ = 0;
        // The first sample is stored at once, so the speed worked out at release has a starting
        // point.
        samples_.assign(1, Sample{now, y});
        if (sender != this) {
            // Becomes -1 when the sender is not within an item, and then no selection is reported.
            selected_ = itemIndexContaining(sender);
            if (selected_ >= 0 && selection_) selection_(this, ListEvent::SelectionStart);
        }
        return;
    }
    // Other fingers are ignored until the tracked one is released.
    if (touch.id() != trackingId_) return;
    if (type == WidgetTouch::Moved) {
        if (!dragging_ && std::fabs(y - startY_) > kDragThreshold) {
            dragging_ = true;
            const float max = maxScrollOffset();
            // The reverse of the halving in dragBy(): an offset of -20 becomes a free offset of
            // -40, so catching the content past an end does not make it jump.
            dragFree_ = offset_ < 0     ? offset_ / kOverscrollDrag
                        : offset_ > max ? max + (offset_ - max) / kOverscrollDrag
                                        : offset_;
            // The item under the finger must not act on a touch that became a scroll.
            if (trackingSender_ && trackingSender_.get() != this) trackingSender_->cancelCurrentTouch();
            // Uses the whole way since the touch began, so the content catches up with the finger:
            // with a start at 100 and this move at 112, it moves by 12.
            dragBy(y - startY_);
        } else if (dragging_) {
            dragBy(y - lastY_);
        }
        lastY_ = y;
        samples_.push_back(Sample{now, y});
        // Keeps only recent movement, so a finger that slows down before lifting gives a slow
        // fling; two samples stay in any case.
        while (samples_.size() > 2 && now - samples_.front().time > kVelocityWindow)
            samples_.erase(samples_.begin());
        return;
    }
    // Ended or cancelled.
    const bool wasDrag = dragging_;
    // Must be read before the sender is cleared below.
    const bool fromItem = trackingSender_ && trackingSender_.get() != this;
    trackingId_ = -1;
    trackingSender_ = nullptr;
    dragging_ = false;
    if (wasDrag) {
        const Sample& first = samples_.front();
        // At least a sixtieth of a second is assumed, which avoids dividing by zero when touch and
        // release share a frame. Moving 60 points in 0.1 s gives a speed of 600.
        double dt = std::max(now - first.time, 1.0 / 60.0);
        velocity_ = std::clamp(static_cast<float>((y - first.y) / dt), -kMaxSpeed, kMaxSpeed);
        if (std::fabs(velocity_) < kStopSpeed) velocity_ = 0;
    } else if (fromItem && type == WidgetTouch::Ended && selected_ >= 0 && selection_) {
        // Reported only for a plain tap: after a drag or a cancel, SelectionStart has no
        // SelectionEnd following it.
        selection_(this, ListEvent::SelectionEnd);
    }
    samples_.clear();
}

// In a view of 300 the limit past an end is 90. A free offset of -40 shows as -20, and from -180
// on the content stands still. The free offset keeps counting beyond that, so the finger must come
// back the same way before the content moves again.
void ListView::dragBy(float dy) {
    const float max = maxScrollOffset();
    const float limit = contentSize().height * kOverscrollLimit;
    // The finger moves a "free" offset; past an end the content follows it half as far.
    dragFree_ += dy;
    float next = dragFree_;
    if (!bounce_)
        next = std::clamp(next, 0.0f, max);
    else if (next < 0)
        next = std::max(-limit, next * kOverscrollDrag);
    else if (next > max)
        next = std::min(max + limit, max + (next - max) * kOverscrollDrag);
    offset_ = next;
    placeContainer();
}

bool ListView::isSettled() const {
    return trackingId_ < 0 && !dragging_ && velocity_ == 0 && offset_ >= 0 && offset_ <= maxScrollOffset();
}

void ListView::update(float dt) {
    dropStaleTracking();
    // While a finger is down it alone decides the offset, even before it counts as a drag.
    if (dt <= 0 || dragging_ || trackingId_ >= 0) return;
    const float max = maxScrollOffset();
    // The exponential decay depends on time passed, not on the number of frames: within the ends,
    // a speed of 1000 falls to about 30 in one second.
    if (velocity_ != 0) {
        offset_ += velocity_ * dt;
        bool outside = offset_ < 0 || offset_ > max;
        if (outside && !bounce_) {
            offset_ = std::clamp(offset_, 0.0f, max);
            velocity_ = 0;
        } else {
            // Past an end a fling dies quickly, then the spring below brings it back.
            velocity_ *= std::exp(-dt * (outside ? kFriction * 6 : kFriction));
            if (std::fabs(velocity_) < kStopSpeed) velocity_ = 0;
            const float limit = contentSize().height * kOverscrollLimit;
            if (offset_ < -limit || offset_ > max + limit) {
                // A fling may go no further past an end than a drag; reaching the limit stops it.
                offset_ = std::clamp(offset_, -limit, max + limit);
                velocity_ = 0;
            }
        }
    }
    if (velocity_ == 0 && (offset_ < 0 || offset_ > max)) {
        float target = std::clamp(offset_, 0.0f, max);
        offset_ += (target - offset_) * std::min(1.0f, dt * kSpring);
        if (std::fabs(target - offset_) < 0.5f) offset_ = target;
    }
    placeContainer();
}

bool ListView::onWheel(const Vec2& location, float dy) {
    if (!isTouchEnabled() || !isEnabled() || !isVisibleOnScreen() || !hitTestWidget(location)) return false;
    // During a touch the wheel event is taken but moves nothing, so the two do not fight over the
    // offset.
    if (trackingId_ >= 0) return true;
    // Wheel up (positive) shows what is above: the content moves down.
    setScrollOffset(offset_ - dy * kWheelStep);
    return true;
}

// Overrides visit() rather than draw() because the clip must enclose the children and the scroll
// bar must be painted on top of them.
void ListView::visit(Renderer& renderer, const AffineTransform& parentWorld, uint8_t parentOpacity) {
    if (!isVisible()) return;
    // Items may have changed size or scale since the last frame without telling the list.
    doLayout();
    const AffineTransform world = parentWorld * nodeToParentTransform();
    const Size view = contentSize();
    const Rect box = world.applyToRect(Rect(0, 0, view.width, view.height));
    if (isClippingEnabled()) renderer.pushClip(box);
    Widget::visit(renderer, parentWorld, parentOpacity);
    if (scrollBar_ && contentHeight_ > view.height + 0.5f && view.height > 0) {
        // The bar is to the view as the view is to the content: 300 of 900 gives a bar of 100. The
        // minimum of 20 keeps it visible in very long lists.
        const float barH = std::max(20.0f, view.height * view.height / contentHeight_);
        const float max = maxScrollOffset();
        // Clamped so that the bar stays at its end during overscroll. At offset 300 of 600 this is
        // 0.5, and a bar of 100 in a view of 300 sits at y 100.
        const float t = max > 0 ? std::clamp(offset_ / max, 0.0f, 1.0f) : 0;
        const float barY = (view.height - barH) * (1 - t);
        renderer.drawSolidRect(Rect(view.width - 8, barY, 5, barH), world, Color4B(0, 0, 0, 110));
    }
    if (isClippingEnabled()) renderer.popClip();
}

}  // namespace engine
