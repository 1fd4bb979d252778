#include "engine/Director.h"

#include <algorithm>
#include <cmath>

#include "engine/NotificationCenter.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"

namespace engine {

Director& Director::getInstance() {
    // Never destroyed: nodes that die during static destruction still unregister safely.
    static Director* instance = new Director();
    return *instance;
}

void Director::runScene(RefPtr<Scene> scene) {
    if (!scene) return;
    if (running_ || transition_ || pending_) {
        replaceScene(std::move(scene));
        return;
    }
    setRunning(std::move(scene));
}

void Director::setRunning(RefPtr<Scene> scene) {
    redraw_ = true;
    RefPtr<Scene> old = running_;
    running_ = scene;
    if (old && old != scene) {
        if (old->isRunning()) old->onExit();
        old->cleanup();
    }
    if (scene && !scene->isRunning()) scene->onEnter();
}

void Director::finishTransition() {
    RefPtr<FadeTransition> t = std::move(transition_);
    transition_ = nullptr;
    t->advance(1e9);  // no-op past the end; otherwise swaps the scenes now
    running_ = t->incoming();
    dispatcher_.setSceneInputBlocked(false);
}

void Director::replaceScene(RefPtr<Scene> scene) {
    if (scene) pending_ = std::move(scene);
}

void Director::replaceScene(RefPtr<Scene> scene, float seconds, const Color3B& color) {
    if (!scene) return;
    RefPtr<FadeTransition> fade = FadeTransition::create(seconds, std::move(scene), color);
    pending_ = RefPtr<Scene>(fade.get());
    // The leaving screen takes no more input from now on, also in the rest of this frame.
    dispatcher_.setSceneInputBlocked(true);
}

Scene* Director::runningScene() const {
    if (transition_) return transition_->stagedScene();
    return running_.get();
}

void Director::setDesignResolution(const Size& size, FitPolicy policy) {
    if (size.width > 0 && size.height > 0) designSize_ = size;
    policy_ = policy;
    redraw_ = true;
}

Rect Director::designAreaIn(float width, float height) const {
    if (policy_ == FitPolicy::ExactFit || width <= 0 || height <= 0) return Rect(0, 0, width, height);
    float scale = std::min(width / designSize_.width, height / designSize_.height);
    // Whole pixels, so that the bars and the picture meet on a pixel edge.
    float w = std::round(designSize_.width * scale), h = std::round(designSize_.height * scale);
    return Rect(std::floor((width - w) / 2), std::floor((height - h) / 2), w, h);
}

Vec2 Director::frameToDesign(float px, float py) const {
    float fw = frameSize_.width > 0 ? frameSize_.width : designSize_.width;
    float fh = frameSize_.height > 0 ? frameSize_.height : designSize_.height;
    Rect area = designAreaIn(fw, fh);
    return Vec2((px - area.origin.x) * designSize_.width / area.size.width,
                designSize_.height - (py - area.origin.y) * designSize_.height / area.size.height);
}

void Director::setViewTitle(const std::string& title) { viewTitle_ = title; }

void Director::addOverlay(RefPtr<Node> node) {
    if (!node || isInOverlay(node.get())) return;
    // After every overlay of the same or a lower z-order: drawn above them, heard before them.
    int z = node->localZOrder();
    auto at = std::find_if(overlays_.begin(), overlays_.end(),
                           [z](const RefPtr<Node>& o) { return o->localZOrder() > z; });
    overlays_.insert(at, node);
    redraw_ = true;
    if (!node->isRunning()) node->onEnter();
}

void Director::removeOverlay(Node* node) {
    auto it = std::find_if(overlays_.begin(), overlays_.end(), [&](const RefPtr<Node>& o) { return o.get() == node; });
    if (it == overlays_.end()) return;
    RefPtr<Node> keep = *it;
    overlays_.erase(it);
    redraw_ = true;
    if (keep->isRunning()) keep->onExit();
    keep->cleanup();
}

bool Director::isInOverlay(const Node* node) const {
    if (overlays_.empty() || !node) return false;
    const Node* root = node->root();
    for (auto& o : overlays_)
        if (o.get() == root) return true;
    return false;
}

void Director::applyPendingScene() {
    if (!pending_) return;
    RefPtr<Scene> next = std::move(pending_);
    pending_ = nullptr;
    // A transition still under way is finished at once: only one replacement runs at a time.
    if (transition_) finishTransition();
    if (auto* fade = dynamic_cast<FadeTransition*>(next.get())) {
        RefPtr<FadeTransition> t(fade);
        RefPtr<Scene> outgoing = running_;
        running_ = nullptr;
        t->start(outgoing);
        transition_ = t;
        dispatcher_.setSceneInputBlocked(true);
        return;
    }
    setRunning(next);
    // A plain replacement that overrode a requested fade leaves nothing to wait for.
    dispatcher_.setSceneInputBlocked(false);
}

bool Director::isMoving() const {
    return pending_ || transition_ || actions_.hasDrawnRunnable() || scheduler_.secondsToNext() <= 0;
}

bool Director::isBusy() const { return isMoving() || actions_.hasRunnable(); }

void Director::advanceTimers(double dt) {
    if (dt > 0 && scheduler_.tick(dt)) redraw_ = true;
}

void Director::mainLoopStep(double dt, Renderer* renderer) {
    // What moves at the start of the frame changes this frame's picture.
    if (isMoving()) redraw_ = true;
    applyPendingScene();
    if (transition_ && transition_->advance(dt)) finishTransition();
    trimAfterSceneChange();
    if (scheduler_.tick(dt)) redraw_ = true;
    actions_.tick(dt);
    if (renderer) drawScene(*renderer);
    ++frames_;
}

void Director::trimAfterSceneChange() {
    // The staged scene changes when a replacement comes in (at once, or at a fade's midpoint);
    // by then the scene that left has been let go, so pictures only it showed have no holder
    // but the cache. Comparing addresses may miss a change when the new scene reuses the old
    // one's memory; the next change trims then.
    Scene* staged = runningScene();
    if (staged == trimmedFor_) return;
    trimmedFor_ = staged;
    TextureCache::getInstance().removeUnusedTextures();
}

void Director::drawScene(Renderer& renderer) {
    AffineTransform identity;
    if (transition_)
        transition_->visit(renderer, identity, 255);
    else if (running_)
        running_->visit(renderer, identity, 255);
    for (size_t i = 0; i < overlays_.size(); ++i) overlays_[i]->visit(renderer, identity, 255);
    focus_.draw(renderer);
}

void Director::reset() {
    focus_.reset();
    pending_ = nullptr;
    if (transition_) finishTransition();
    if (running_) {
        RefPtr<Scene> s = std::move(running_);
        running_ = nullptr;
        if (s->isRunning()) s->onExit();
        s->cleanup();
    }
    while (!overlays_.empty()) removeOverlay(overlays_.back().get());
    scheduler_.removeAll();
    actions_.removeAll();
    dispatcher_.removeAll();
    NotificationCenter::getInstance().removeAll();
    SpriteSheetCache::getInstance().removeAll();
    TextureCache::getInstance().removeAll();
    designSize_ = Size(720, 1280);
    frameSize_ = Size(720, 1280);
    policy_ = FitPolicy::ExactFit;
    letterbox_ = Color3B(0, 0, 0);
    interval_ = 1.0f / 60.0f;
    animating_ = true;
    paused_ = false;
    hasView_ = false;
    quitRequested_ = false;
    frames_ = 0;
    drawnFrames_ = 0;
    redraw_ = true;
    trimmedFor_ = nullptr;
}

}  // namespace engine
