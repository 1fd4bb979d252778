// A vertical scrolling list: items laid out top to bottom inside a clipped view, scrolled by
// dragging (with inertia and a bounce back at the ends) and by the mouse wheel. Items can be
// appended, inserted and removed at an index, and the list can jump to an item without
// animation. A touch on an item reports selection-start, and selection-end when it ends on the
// item without a drag. The chapter and level selection screen is built on it.
#pragma once

#include <functional>
#include <vector>

#include "engine/widgets/Widget.h"

namespace engine {

class ScrollListener;

enum class ListEvent { SelectionStart, SelectionEnd };
enum class ListDirection { Vertical };
enum class ItemAlignment { Left, Center, Right };

class ListView : public Widget {
public:
    using SelectionCallback = std::function<void(ListView* list, ListEvent type)>;

    static RefPtr<ListView> create();
    ListView();

    // Only vertical lists exist; the setter is there so callers state what they want.
    void setDirection(ListDirection direction) { direction_ = direction; }
    ListDirection direction() const { return direction_; }
    // Whether a drag may pull past the ends, springing back on release (default false).
    void setBounces(bool on) { bounce_ = on; }
    bool bounces() const { return bounce_; }
    // A thin bar at the right edge showing where the view is (default true).
    void setScrollBarEnabled(bool on) { scrollBar_ = on; }
    bool isScrollBarEnabled() const { return scrollBar_; }
    // Space between two items.
    void setItemSpacing(float margin);
    float itemSpacing() const { return margin_; }
    // Where items stand across the list (default centre).
    void setItemAlignment(ItemAlignment gravity);

    // Items. Any node can be an item; touch-enabled widgets among them report selections.
    void appendItem(Node* item);
    // Inserts before `index`; an index past the end appends.
    void insertItem(Node* item, size_t index);
    // Removes the item at `index` with clean-up; an index past the end changes nothing.
    void removeItem(size_t index);
    void removeLastItem();
    void removeAllItems();
    // The item at `index`, or null past the end.
    Node* getItem(size_t index) const;
    size_t itemCount() const { return items_.size(); }
    // The index of `item`, or -1.
    long getIndex(const Node* item) const;

    // The selection callback; a new one replaces the old.
    void addEventListener(SelectionCallback callback) { selection_ = std::move(callback); }
    // The index of the item the last selection event was about, or -1.
    long selectedIndex() const { return selected_; }

    // Scrolls at once so that the point `itemAnchor` of the item (fractions of its size from its
    // bottom-left) lands on the point `positionRatio` of the view (fractions from the view's
    // bottom-left), as far as the list can scroll. An index past the end is ignored.
    void jumpToItem(size_t index, const Vec2& positionRatio, const Vec2& itemAnchor);
    void jumpToTop();
    void jumpToBottom();

    // How far the content is scrolled down from its top: 0 shows the first item at the top of
    // the view, maxScrollOffset() shows the last at the bottom. Past either end while bouncing.
    float scrollOffset() const { return offset_; }
    float maxScrollOffset() const;
    // Scrolls to `offset`, clamped to the scroll range.
    void setScrollOffset(float offset);
    // The node that holds the items (scrolled inside the view).
    Node* innerContainer() const { return container_.get(); }
    // True while a drag, a fling or a bounce is moving the content.
    bool isScrolling() const;
    // Lays the items out now (done by itself after every change and before drawing).
    void doLayout();

    void setContentSize(const Size& size) override;
    void interceptTouchEvent(WidgetTouch type, Widget* sender, const Touch& touch) override;
    void update(float dt) override;
    // At rest: no touch followed, no fling, no bounce under way.
    bool isSettled() const override;
    void onEnter() override;
    void visit(Renderer& renderer, const AffineTransform& parentWorld, uint8_t parentOpacity) override;
    std::string dumpKind() const override { return "ListView"; }
    // The focus goes to the items, never to the list itself.
    bool acceptsKeyboardFocus() const override { return false; }

protected:
    bool acceptsTouch(const Touch& touch) const override;
    void onOwnTouch(WidgetTouch type, const Touch& touch) override;

private:
    void handleTouch(WidgetTouch type, Widget* sender, const Touch& touch);
    void dragBy(float dy);
    void placeContainer();
    long itemIndexContaining(const Node* node) const;
    bool onWheel(const Vec2& location, float dy);
    // Forgets a followed touch whose widget no longer reports it (removed or disabled meanwhile).
    void dropStaleTracking();

    ListDirection direction_ = ListDirection::Vertical;
    ItemAlignment gravity_ = ItemAlignment::Center;
    bool bounce_ = false;
    bool scrollBar_ = true;
    float margin_ = 0;
    RefPtr<Node> container_;
    std::vector<RefPtr<Node>> items_;
    SelectionCallback selection_;
    long selected_ = -1;
    RefPtr<ScrollListener> wheel_;

    // Scrolling state.
    float offset_ = 0;
    float contentHeight_ = 0;  // of the container: the items' height, at least the view's
    float velocity_ = 0;       // offset per second after a fling
    int trackingId_ = -1;      // the touch being followed, from an item or the list itself
    RefPtr<Widget> trackingSender_;
    float startY_ = 0, lastY_ = 0;
    float dragFree_ = 0;  // the offset the finger asks for, before resistance past the ends
    bool dragging_ = false;
    struct Sample {
        double time;
        float y;
    };
    std::vector<Sample> samples_;
};

}  // namespace engine
