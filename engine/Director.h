// The director runs the screens: the running scene and its replacement through a fade, the
// overlays drawn above it (simulated ads and alerts), the design resolution, the frame interval,
// animation on/off and pause. It owns the dispatcher, the scheduler and the action manager.
// The host calls `mainLoopStep` once per frame; game code calls the rest.
#pragma once

#include <string>
#include <vector>

#include "engine/EventDispatcher.h"
#include "engine/KeyboardFocus.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"

namespace engine {

class Renderer;

enum class FitPolicy {
    ExactFit,  // the whole design area stretched over the whole frame, aspect not kept
    ShowAll,   // the whole design area as large as fits, aspect kept, bars on the two other sides
};

class Director {
public:
    static Director& getInstance();

    // The first scene (acts as replaceScene when one already runs).
    void runScene(RefPtr<Scene> scene);
    // Replaces the running scene at the start of the next frame; safe from any callback.
    void replaceScene(RefPtr<Scene> scene);
    // Replaces it through a fade of `seconds` through `color`.
    void replaceScene(RefPtr<Scene> scene, float seconds, const Color3B& color);
    // The scene on the stage (during a fade: the old one until the midpoint, then the new one).
    Scene* runningScene() const;
    bool isInTransition() const { return transition_ != nullptr; }
    // True from a replaceScene until the new scene runs on its own (the fade, if any, is over).
    bool isChangingScene() const { return pending_ != nullptr || transition_ != nullptr; }

    // Design area and view.
    void setDesignResolution(const Size& size, FitPolicy policy);
    Size designSize() const { return designSize_; }
    Size visibleSize() const { return designSize_; }
    Vec2 visibleOrigin() const { return Vec2(0, 0); }
    // Window size in pixels (headless: the --window size). Set by the host.
    Size frameSize() const { return frameSize_; }
    void setFrameSize(const Size& size) {
        frameSize_ = size;
        redraw_ = true;
    }
    // Pixels of the frame to design coordinates (origin bottom-left) under the policy.
    Vec2 frameToDesign(float px, float py) const;
    FitPolicy fitPolicy() const { return policy_; }
    // Where the design area lands in a target of `width` x `height` pixels under the policy
    // (x, y from the top-left corner, in pixels); the rest of the target shows the bars.
    Rect designAreaIn(float width, float height) const;
    // The colour of the bars round the design area (ShowAll), and of the frame's clear.
    void setLetterboxColor(const Color3B& color) {
        letterbox_ = color;
        redraw_ = true;
    }
    const Color3B& letterboxColor() const { return letterbox_; }
    // Whether the host has made the window (or headless surface), and its title.
    bool hasView() const { return hasView_; }
    void setHasView(bool v) { hasView_ = v; }
    void setViewTitle(const std::string& title);
    const std::string& viewTitle() const { return viewTitle_; }

    // Frame pacing.
    void setFrameInterval(float seconds) { interval_ = seconds; }
    float frameInterval() const { return interval_; }
    // Stops drawing and the frame loop (background) / starts them again.
    void stopAnimation() { animating_ = false; }
    void startAnimation() { animating_ = true; }
    bool isAnimating() const { return animating_; }
    // Pauses timers and actions of the scenes; overlays stay live.
    void pause() { paused_ = true; }
    void resume() { paused_ = false; }
    bool isPaused() const { return paused_; }

    // Overlays are drawn above everything and hear touches first (the platform layer puts
    // simulated ads, alert boxes and notification banners here). They stack by the node's
    // z-order when added (higher on top; equal ones in the order added), so a full-screen ad
    // stays above a banner that arrives after it. Removal is safe from callbacks.
    void addOverlay(RefPtr<Node> node);
    void removeOverlay(Node* node);
    const std::vector<RefPtr<Node>>& overlays() const { return overlays_; }
    // The keyboard focus of every screen (its ring is drawn above everything).
    KeyboardFocus& keyboardFocus() { return focus_; }
    // True when `node` belongs to an overlay's tree.
    bool isInOverlay(const Node* node) const;

    // Asks the host to end the run (it runs the background step first).
    void requestQuit() { quitRequested_ = true; }
    bool isQuitRequested() const { return quitRequested_; }

    EventDispatcher& eventDispatcher() { return dispatcher_; }
    Scheduler& scheduler() { return scheduler_; }
    ActionRunner& actionRunner() { return actions_; }

    // One frame: pending scene changes, timers and actions advanced by `dt`, then drawing
    // (when a renderer is given). The host drains the main-thread queue before calling it.
    void mainLoopStep(double dt, Renderer* renderer);
    // Applies a pending scene change (also done at the start of each frame).
    void applyPendingScene();
    // Draws the scene and overlays into the renderer's current target.
    void drawScene(Renderer& renderer);
    uint64_t frameCount() const { return frames_; }

    // Redraw on change. The picture changes only through what the director runs or is told of: a
    // scene or overlay change, a fade, a running action, a timer firing, the per-frame update of
    // a node not settled, input and window events (the host reports those). The windowed host
    // draws a frame only when one of them happened and otherwise sleeps until the next event or
    // timer; headless runs step every frame as before and draw only for a picture.
    void setNeedsRedraw() { redraw_ = true; }
    // True when the next drawn frame may differ from the last one drawn.
    bool needsRedraw() const { return redraw_; }
    // True while the picture changes by itself: a scene waiting to come in, a fade, a running
    // action on a node that is drawn, or a per-frame update of a node not settled. An action on
    // a hidden node (or under a hidden ancestor) changes nothing on screen as it steps.
    bool isMoving() const;
    // True while frames must be stepped: moving, or an action running on a hidden node (which
    // still takes its time, e.g. a delay before a reward, but needs no drawing).
    bool isBusy() const;
    // Seconds until the next timer that may change the picture; infinity when none.
    double secondsToNextTimer() const { return scheduler_.secondsToNext(); }
    // Time that passed while the host slept with nothing moving: only timers advance.
    void advanceTimers(double dt);
    // The host presented a frame: counts it and clears the redraw mark.
    void noteFrameDrawn() {
        redraw_ = false;
        ++drawnFrames_;
    }
    uint64_t drawnFrameCount() const { return drawnFrames_; }

    // Ends every scene and overlay and forgets all listeners, timers, actions and caches
    // (the host calls it at shutdown so a new run starts clean).
    void reset();

private:
    Director() = default;
    void setRunning(RefPtr<Scene> scene);
    // Ends the fade under way at once (or after its last frame): its incoming scene runs and the
    // scene takes input again.
    void finishTransition();
    // Drops cached pictures that no node uses once another scene is on the stage.
    void trimAfterSceneChange();

    RefPtr<Scene> running_;
    RefPtr<Scene> pending_;
    RefPtr<FadeTransition> transition_;
    std::vector<RefPtr<Node>> overlays_;
    EventDispatcher dispatcher_;
    Scheduler scheduler_;
    ActionRunner actions_;
    Size designSize_{720, 1280};
    Size frameSize_{720, 1280};
    FitPolicy policy_ = FitPolicy::ExactFit;
    KeyboardFocus focus_;
    Color3B letterbox_{0, 0, 0};
    std::string viewTitle_;
    float interval_ = 1.0f / 60.0f;
    bool animating_ = true;
    bool paused_ = false;
    bool hasView_ = false;
    bool quitRequested_ = false;
    uint64_t frames_ = 0;
    uint64_t drawnFrames_ = 0;
    const Scene* trimmedFor_ = nullptr;  // the staged scene at the last trim
    bool redraw_ = true;
};

}  // namespace engine
