// The base of the touchable widgets (button, image view, list view, edit box): a node that claims
// touches landing on it, reports began / moved / ended / cancelled to one callback, shows a
// pressed look while held, and passes every phase on to the widget that contains it, so a list
// view can scroll and report selections through the items that took the touch.
#pragma once

#include <functional>

#include "engine/EventDispatcher.h"
#include "engine/Node.h"

namespace engine {

enum class WidgetTouch { Began, Moved, Ended, Cancelled };

class Widget : public Node {
public:
    using TouchCallback = std::function<void(Widget* sender, WidgetTouch type)>;

    static RefPtr<Widget> create();
    Widget();
    ~Widget() override;

    // Whether the widget takes touches at all (buttons and lists do by default, image views not).
    void setTouchEnabled(bool on);
    bool isTouchEnabled() const { return touchEnabled_; }
    // A disabled widget takes no touches and shows its disabled look.
    virtual void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }
    // Whether a claimed touch is hidden from the listeners after this one (default true).
    void setSwallowsTouches(bool on);
    bool swallowsTouches() const { return swallow_; }
    // Whether touch phases are passed on to the containing widget (default true).
    void setPropagateTouchEvents(bool on) { propagate_ = on; }
    bool isPropagateTouchEvents() const { return propagate_; }
    // The one touch callback; a new one replaces the old, null removes it.
    void addTouchEventListener(TouchCallback callback) { callback_ = std::move(callback); }
    // True while a claimed touch is held on the widget.
    bool isHighlighted() const { return highlighted_; }
    // Where the current (or last) touch began, moved and ended, in world coordinates.
    Vec2 touchBeganPosition() const { return beganAt_; }
    Vec2 touchMovePosition() const { return movedAt_; }
    Vec2 touchEndPosition() const { return endedAt_; }

    // Ends the touch being held as cancelled; later phases of it reach this widget no more but
    // still go on to the containing widget. A list view calls it when a drag starts.
    void cancelCurrentTouch();
    // True while a touch this widget claimed is still in progress.
    bool isTrackingTouch() const { return claimed_; }
    // Whether a world point hits the widget, inside every clipping widget around it.
    virtual bool hitTestWidget(const Vec2& worldPoint) const;
    // Whether the widget clips its children to its own rectangle (list views do).
    bool isClippingEnabled() const { return clipping_; }
    void setClippingEnabled(bool on) { clipping_ = on; }

    // Called with every touch phase of a touch claimed by `sender` (this widget or one inside it).
    // The default passes it on to the containing widget.
    virtual void interceptTouchEvent(WidgetTouch type, Widget* sender, const Touch& touch);

    void onEnter() override;
    void onExit() override;
    // A widget that takes touches takes the keyboard focus too, when something hears its touches
    // (its callback, or the widget round it such as a list); a picture that only keeps touches
    // from what lies below is no stop.
    bool acceptsKeyboardFocus() const override {
        return (touchEnabled_ && enabled_ && (callback_ || parentWidget())) || Node::acceptsKeyboardFocus();
    }
    std::string dumpKind() const override { return "Widget"; }

protected:
    // The look follows these (pressed while held on it, normal, disabled).
    virtual void onPressStateChanged() {}
    // Whether this widget may claim `touch` now, besides being hit (a list view already tracking
    // the touch through an item says no, so it never handles one touch twice).
    virtual bool acceptsTouch(const Touch& touch) const {
        (void)touch;
        return true;
    }
    // Every phase of a touch this widget claimed itself, after its callback ran.
    virtual void onOwnTouch(WidgetTouch type, const Touch& touch) {
        (void)type;
        (void)touch;
    }
    void setHighlighted(bool on);
    // The closest widget among the ancestors, or null.
    Widget* parentWidget() const;
    // The listener, made on first use and registered at scene-graph priority of this node.
    void ensureListener();

    bool onTouchBegan(const Touch& touch);
    void onTouchMoved(const Touch& touch);
    void onTouchEnded(const Touch& touch);
    void onTouchCancelled(const Touch& touch);
    // The end of a claimed touch; a release off the widget counts as cancelled.
    void finishTouch(const Touch& touch, bool cancelled);
    void propagate(WidgetTouch type, const Touch& touch);
    void fire(WidgetTouch type);
    // Forgets the touch in progress without reporting it (the widget stopped taking touches).
    void abandonTouch();

    TouchCallback callback_;
    RefPtr<TouchListener> listener_;
    Vec2 beganAt_, movedAt_, endedAt_;
    bool touchEnabled_ = false;
    bool enabled_ = true;
    bool swallow_ = true;
    bool propagate_ = true;
    bool highlighted_ = false;
    bool clipping_ = false;
    bool claimed_ = false;  // a touch this widget took is in progress (its phases propagate)
    bool live_ = false;     // ...and it still reports to this widget's callback
    int touchId_ = -1;
};

}  // namespace engine
