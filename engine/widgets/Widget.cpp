/*
 * Turns the touches of a TouchListener into press reports, following one finger at a time.
 * onTouchBegan() claims the touch and stores its id, and the later handlers ignore other ids. Each
 * step runs the widget's callback, then onOwnTouch(), then passes the touch to the nearest
 * ancestor widget. claimed_ means the touch is being followed and live_ that the callback still
 * hears of it; cancelCurrentTouch() clears only live_, so ancestors keep receiving the moves after
 * a press is called off.
 */
#include "engine/widgets/Widget.h"

#include "engine/Director.h"

namespace engine {

RefPtr<Widget> Widget::create() { return makeRef<Widget>(); }

Widget::Widget() { setAnchorPoint(Vec2(0.5f, 0.5f)); }

// The dispatcher drops the listeners of a node when the node goes, so nothing to do here.
Widget::~Widget() = default;

void Widget::ensureListener() {
    if (!listener_) {
        listener_ = TouchListener::create();
        listener_->setSwallowsTouches(swallow_);
        listener_->onTouchBegan = [this](const Touch& t) { return onTouchBegan(t); };
        listener_->onTouchMoved = [this](const Touch& t) { onTouchMoved(t); };
        listener_->onTouchEnded = [this](const Touch& t) { onTouchEnded(t); };
        listener_->onTouchCancelled = [this](const Touch& t) { onTouchCancelled(t); };
    }
    // The listener object outlives its registration, so it is made once and only registered again
    // when needed.
    if (!listener_->isRegistered()) Director::getInstance().eventDispatcher().addListener(listener_, this);
}

void Widget::setTouchEnabled(bool on) {
    if (on == touchEnabled_) return;
    touchEnabled_ = on;
    if (on) {
        ensureListener();
        listener_->setEnabled(true);
    } else if (listener_) {
        // Keep the registration (and so the place among listeners); just stop hearing.
        listener_->setEnabled(false);
        abandonTouch();
    }
}

void Widget::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    // The listener stays on while the widget is disabled; onTouchBegan() then refuses new touches.
    if (!on) abandonTouch();
    onPressStateChanged();
}

void Widget::setSwallowsTouches(bool on) {
    swallow_ = on;
    if (listener_) listener_->setSwallowsTouches(on);
}

void Widget::onEnter() {
    Node::onEnter();
    // A node removed with clean-up lost its listener; coming back on the stage brings it back.
    if (touchEnabled_) ensureListener();
}

void Widget::onExit() {
    abandonTouch();
    Node::onExit();
}

// Drops the touch silently: neither the callback nor an ancestor is told, so an ancestor that
// follows this touch has to notice by itself.
void Widget::abandonTouch() {
    claimed_ = live_ = false;
    touchId_ = -1;
    setHighlighted(false);
}

Widget* Widget::parentWidget() const {
    for (Node* p = parent(); p; p = p->parent()) {
        if (Widget* w = dynamic_cast<Widget*>(p)) return w;
    }
    return nullptr;
}

// A point also has to lie inside each clipping ancestor, so the part of a button scrolled out of a
// list's view cannot be pressed.
bool Widget::hitTestWidget(const Vec2& worldPoint) const {
    if (!hitTest(worldPoint)) return false;
    for (Node* p = parent(); p; p = p->parent()) {
        Widget* w = dynamic_cast<Widget*>(p);
        if (w && w->isClippingEnabled() && !w->hitTest(worldPoint)) return false;
    }
    return true;
}

void Widget::setHighlighted(bool on) {
    if (on == highlighted_) return;
    highlighted_ = on;
    onPressStateChanged();
}

void Widget::fire(WidgetTouch type) {
    if (!callback_) return;
    // The callback may replace itself or remove this widget; both must be safe.
    TouchCallback callback = callback_;
    callback(this, type);
}

void Widget::propagate(WidgetTouch type, const Touch& touch) {
    if (!propagate_) return;
    if (Widget* up = parentWidget()) up->interceptTouchEvent(type, this, touch);
}

// By default the touch just travels further up, with `sender` still naming the widget that was
// touched.
void Widget::interceptTouchEvent(WidgetTouch type, Widget* sender, const Touch& touch) {
    if (Widget* up = parentWidget()) up->interceptTouchEvent(type, sender, touch);
}

bool Widget::onTouchBegan(const Touch& touch) {
    // Testing claimed_ turns away a second finger while the first is still down.
    if (!touchEnabled_ || !enabled_ || claimed_ || !isVisibleOnScreen() || !isRunning()) return false;
    if (!hitTestWidget(touch.location()) || !acceptsTouch(touch)) return false;
    // The callback may release the last outside reference, and members are still used after it, so
    // the widget holds itself until the method returns.
    RefPtr<Widget> keep(this);
    claimed_ = live_ = true;
    touchId_ = touch.id();
    beganAt_ = movedAt_ = endedAt_ = touch.location();
    setHighlighted(true);
    fire(WidgetTouch::Began);
    onOwnTouch(WidgetTouch::Began, touch);
    propagate(WidgetTouch::Began, touch);
    return true;
}

void Widget::onTouchMoved(const Touch& touch) {
    if (!claimed_ || touch.id() != touchId_) return;
    RefPtr<Widget> keep(this);
    movedAt_ = touch.location();
    if (live_) {
        // Sliding off the widget removes the highlight and sliding back restores it; the press
        // itself stays live.
        setHighlighted(hitTestWidget(movedAt_));
        fire(WidgetTouch::Moved);
    }
    onOwnTouch(WidgetTouch::Moved, touch);
    propagate(WidgetTouch::Moved, touch);
}

void Widget::onTouchEnded(const Touch& touch) { finishTouch(touch, false); }

void Widget::onTouchCancelled(const Touch& touch) { finishTouch(touch, true); }

void Widget::finishTouch(const Touch& touch, bool cancelled) {
    if (!claimed_ || touch.id() != touchId_) return;
    RefPtr<Widget> keep(this);
    endedAt_ = touch.location();
    // The state is cleared before any callback runs, so a callback that disables the widget finds
    // no touch left to abandon.
    claimed_ = false;
    bool wasLive = live_;
    live_ = false;
    setHighlighted(false);
    // Released on the widget: ended; released elsewhere or cancelled: cancelled.
    WidgetTouch type = !cancelled && hitTestWidget(endedAt_) ? WidgetTouch::Ended : WidgetTouch::Cancelled;
    // After cancelCurrentTouch() the callback has already had its Cancelled, so it is skipped
    // here, while the two calls below still report the end.
    if (wasLive) fire(type);
    onOwnTouch(type, touch);
    propagate(type, touch);
}

// Ends the press for the callback alone, at most once per touch; claimed_ and touchId_ stay set so
// that moves and the release are still passed on.
void Widget::cancelCurrentTouch() {
    if (!live_) return;
    RefPtr<Widget> keep(this);
    live_ = false;
    setHighlighted(false);
    fire(WidgetTouch::Cancelled);
}

}  // namespace engine
