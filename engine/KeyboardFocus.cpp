#include "engine/KeyboardFocus.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/Renderer.h"
#include "engine/widgets/ListView.h"

namespace engine {
namespace {

// Visible nodes of a tree in drawing order (children below zero, the node, the rest).
void drawOrder(Node* node, std::vector<Node*>& out) {
    if (!node->isVisible()) return;
    const auto& kids = node->children();
    size_t i = 0;
    for (; i < kids.size() && kids[i]->localZOrder() < 0; ++i) drawOrder(kids[i].get(), out);
    out.push_back(node);
    for (; i < kids.size(); ++i) drawOrder(kids[i].get(), out);
}

// The topmost visible focus scope: the last one in drawing order, overlays after the scene.
Node* topScope() {
    Director& d = Director::getInstance();
    std::vector<Node*> order;
    if (Scene* scene = d.runningScene()) drawOrder(scene, order);
    for (auto& o : d.overlays()) drawOrder(o.get(), order);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if ((*it)->isFocusScope() && (*it)->displayedOpacity() > 0) return *it;
    return nullptr;
}

// Focusable nodes under `node`, not entering nested scopes (they are not on top, or they would
// be the scope) nor invisible branches.
void collect(Node* node, Node* scope, std::vector<Node*>& out) {
    if (!node->isVisible()) return;
    if (node != scope && node->isFocusScope()) return;
    if (node != scope && node->acceptsKeyboardFocus() && node->displayedOpacity() > 0) out.push_back(node);
    for (auto& c : node->children()) collect(c.get(), scope, out);
}

Vec2 centreOf(const Node* n) {
    Rect b = n->worldBoundingBox();
    return Vec2(b.midX(), b.midY());
}

ListView* enclosingList(Node* node) {
    for (Node* p = node->parent(); p; p = p->parent())
        if (auto* list = dynamic_cast<ListView*>(p)) return list;
    return nullptr;
}

bool isFocusKey(const std::string& key) {
    return key == "Tab" || key == "Up" || key == "Down" || key == "Left" || key == "Right";
}
bool isPressKey(const std::string& key) { return key == "Return" || key == "Keypad Enter" || key == "Space"; }

}  // namespace

std::vector<Node*> KeyboardFocus::candidates() {
    std::vector<Node*> out;
    Node* scope = topScope();
    if (!scope) return out;
    collect(scope, scope, out);
    // Reading order: rows from the top (a row is centres within half the smaller height), then
    // left to right. stable_sort keeps the tree order of nodes in the same place.
    std::stable_sort(out.begin(), out.end(), [](Node* a, Node* b) {
        Rect ra = a->worldBoundingBox(), rb = b->worldBoundingBox();
        float tolerance = std::min(ra.size.height, rb.size.height) / 2;
        if (std::fabs(ra.midY() - rb.midY()) > tolerance) return ra.midY() > rb.midY();
        return ra.midX() < rb.midX();
    });
    return out;
}

Node* KeyboardFocus::focused() {
    if (!shown_) return nullptr;
    std::vector<Node*> list = candidates();
    if (focused_ && std::find(list.begin(), list.end(), focused_.get()) != list.end()) return focused_.get();
    // The focused node went (its dialog closed, a new screen came): the first of the new top.
    focused_ = list.empty() ? nullptr : RefPtr<Node>(list.front());
    if (focused_) revealInList(focused_.get());
    return focused_.get();
}

bool KeyboardFocus::handleKey(const std::string& key, bool shift) {
    Director& director = Director::getInstance();
    bool typing = director.eventDispatcher().isTextInputWanted();
    if (!isFocusKey(key) && !isPressKey(key)) return false;
    if (typing && key != "Tab") return false;
    if (isPressKey(key)) {
        Node* target = focused();
        if (!target) return false;
        press(target);
        return true;
    }
    std::vector<Node*> list = candidates();
    if (list.empty()) return false;
    Node* current = focused();
    if (!shown_ || !current) {
        // The first move shows the ring on the first node (or the last, going back).
        shown_ = true;
        moveTo(key == "Tab" && shift ? list.back() : list.front());
        return true;
    }
    auto at = std::find(list.begin(), list.end(), current);
    size_t index = size_t(at - list.begin());
    if (key == "Tab") {
        moveTo(list[(index + (shift ? list.size() - 1 : 1)) % list.size()]);
        return true;
    }
    // Arrows: the nearest node whose centre lies that way, the distance across the way counting
    // double so that a move stays in its row or column where it can.
    Vec2 from = centreOf(current);
    Vec2 dir = key == "Up" ? Vec2(0, 1) : key == "Down" ? Vec2(0, -1) : key == "Left" ? Vec2(-1, 0) : Vec2(1, 0);
    // Inside a list the move stays in the list while the list has a node that way, however far
    // it is scrolled off: the rows of a list come before the buttons round it.
    ListView* currentList = enclosingList(current);
    Node* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    bool bestInList = false;
    for (Node* n : list) {
        if (n == current) continue;
        bool inList = currentList && enclosingList(n) == currentList;
        if (bestInList && !inList) continue;
        Vec2 c = centreOf(n);
        float along = (c.x - from.x) * dir.x + (c.y - from.y) * dir.y;
        if (along <= 1) continue;
        float across = std::fabs((c.x - from.x) * dir.y) + std::fabs((c.y - from.y) * dir.x);
        float score = along + 2 * across;
        if (score < bestScore || (inList && !bestInList)) {
            bestScore = score;
            best = n;
            bestInList = inList;
        }
    }
    // Nothing that way: Up and Down go on through the reading order (a list's last row leads
    // nowhere else), Left and Right stay.
    if (!best && (key == "Up" || key == "Down")) {
        size_t next = key == "Down" ? index + 1 : index + list.size() - 1;
        best = list[next % list.size()];
    }
    if (best) moveTo(best);
    return true;
}

void KeyboardFocus::moveTo(Node* node) {
    focused_ = node;
    if (node) revealInList(node);
    Director::getInstance().setNeedsRedraw();
}

void KeyboardFocus::revealInList(Node* node) {
    ListView* list = enclosingList(node);
    if (!list) return;
    // The list's item that holds the node.
    Node* item = node;
    while (item->parent() && item->parent() != list->innerContainer()) item = item->parent();
    long index = list->getIndex(item);
    if (index < 0) return;
    Rect view = list->worldBoundingBox(), box = item->worldBoundingBox();
    if (box.minY() >= view.minY() && box.maxY() <= view.maxY()) return;
    // Out of view: brought to the middle of the list.
    list->jumpToItem(size_t(index), Vec2(0.5f, 0.5f), Vec2(0.5f, 0.5f));
}

void KeyboardFocus::press(Node* node) {
    // As a tap on its middle: the same listeners, sounds and swallowing as a click.
    RefPtr<Node> keep(node);
    revealInList(node);
    Vec2 at = centreOf(node);
    EventDispatcher& input = Director::getInstance().eventDispatcher();
    input.dispatchTouch(EventDispatcher::Phase::Began, 0, at);
    input.dispatchTouch(EventDispatcher::Phase::Ended, 0, at);
    Director::getInstance().setNeedsRedraw();
}

void KeyboardFocus::hideRing() {
    if (!shown_) return;
    shown_ = false;
    Director::getInstance().setNeedsRedraw();
}

void KeyboardFocus::draw(Renderer& renderer) {
    Node* node = focused();
    if (!node) return;
    // A ring of two strokes (white inside dark) a little outside the node's box, so it shows on
    // light and dark pictures alike.
    Rect b = node->worldBoundingBox();
    AffineTransform identity;
    auto frame = [&](float grow, float width, const Color4B& color) {
        Rect r(b.minX() - grow, b.minY() - grow, b.size.width + 2 * grow, b.size.height + 2 * grow);
        renderer.drawSolidRect(Rect(r.minX(), r.maxY() - width, r.size.width, width), identity, color);
        renderer.drawSolidRect(Rect(r.minX(), r.minY(), r.size.width, width), identity, color);
        renderer.drawSolidRect(Rect(r.minX(), r.minY() + width, width, r.size.height - 2 * width), identity, color);
        renderer.drawSolidRect(Rect(r.maxX() - width, r.minY() + width, width, r.size.height - 2 * width), identity,
                               color);
    };
    frame(10, 4, Color4B(20, 40, 90, 230));
    frame(6, 4, Color4B(255, 255, 255, 255));
}

void KeyboardFocus::reset() {
    focused_ = nullptr;
    shown_ = false;
}

}  // namespace engine
