// Keyboard focus for every screen: Tab / Shift+Tab and the arrow keys move a visible focus ring
// among the focusable nodes (touch-enabled widgets, and nodes marked focusable) of the topmost
// visible focus scope (the scene, a shown dialog, a modal overlay); Enter and Space press the
// focused one as a tap on its middle would. The ring appears with the first move and goes with the
// next click or tap, so mouse play looks as before. A focused item of a list view is scrolled into
// view. The director owns one; the host feeds it keys before the screens' listeners hear them.
#pragma once

#include <string>
#include <vector>

#include "engine/Ref.h"
#include "engine/Types.h"

namespace engine {

class Node;
class Renderer;

class KeyboardFocus {
public:
    // Handles a navigation or press key (SDL's names: "Tab", "Up", "Down", "Left", "Right",
    // "Return", "Keypad Enter", "Space"); true when it was taken and must not reach the screens.
    // Enter and Space are taken only while the ring shows; while an edit box takes typed text,
    // only Tab is.
    bool handleKey(const std::string& key, bool shift);
    // A click or a tap: the ring goes away.
    void hideRing();
    bool isRingShown() const { return shown_; }
    // The focused node, or null (no ring, or nothing focusable).
    Node* focused();
    // Draws the ring round the focused node (called after everything else is drawn).
    void draw(Renderer& renderer);
    void reset();

    // The focusable nodes of the topmost visible scope, in reading order (top to bottom, then
    // left to right).
    static std::vector<Node*> candidates();

private:
    void moveTo(Node* node);
    void revealInList(Node* node);
    void press(Node* node);

    RefPtr<Node> focused_;
    bool shown_ = false;
};

}  // namespace engine
