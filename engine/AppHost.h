// The host that runs an application: it sets up SDL (a window, or in headless runs the dummy
// video driver and a software renderer drawing into a 720 x 1280 surface), the file folders, the
// settings store and the log file, creates the application object and drives its frames, input
// and lifecycle. game/main.cpp calls runApplication; headless scripts and the test harness drive
// an AppHost directly.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/EventDispatcher.h"
#include "engine/LaunchOptions.h"

namespace engine {

class Renderer;

using AppFactory = std::function<std::unique_ptr<Application>()>;

// A factory for an application class with a default constructor.
template <class App>
std::unique_ptr<Application> makeApp() {
    return std::make_unique<App>();
}

class AppHost {
public:
    explicit AppHost(const LaunchOptions& options);
    ~AppHost();
    AppHost(const AppHost&) = delete;
    AppHost& operator=(const AppHost&) = delete;

    // Sets everything up and calls the launch hook; false (logged) when something failed.
    bool boot(const AppFactory& factory);
    // Ends the application (background step first unless already in the background) and
    // releases everything; safe to call twice.
    void shutdown();

    // One frame of `dt` seconds: main-thread queue, director (scenes, timers, actions), drawing.
    // Skipped (the queue aside) while the animation is stopped.
    void frame(double dt);
    // Headless: advances the clock by `seconds` in frames of 1/60 s.
    void advance(double seconds);
    // Headless: waits (in real time, bounded) until no awaited HTTP request is in flight.
    void holdForRequests();
    // Input in design coordinates, origin bottom-left.
    void touch(EventDispatcher::Phase phase, const Vec2& location);
    void tap(const Vec2& location);
    // A press and release of the key named as SDL names it; names are matched without regard to
    // case ("escape" is "Escape"), and an unknown name presses nothing (logged).
    void key(const std::string& name);
    void text(const std::string& utf8);
    // SDL's own spelling of a key name (what windowed play delivers), or "" for no such key.
    static std::string canonicalKeyName(const std::string& name);
    // The lifecycle steps (minimise / restore on desktop).
    void enterBackground();
    void enterForeground();
    bool inBackground() const { return background_; }

    // Desktop fullscreen (the window covers its display; F11 and Alt+Enter toggle it). Headless
    // runs keep the state only. The choice is remembered with the window's size and position.
    void setFullscreen(bool on);
    bool isFullscreen() const { return fullscreen_; }

    // Draws the current state and saves the 720 x 1280 frame as PNG.
    bool screenshot(const std::string& path);
    // Draws the current state and saves the window as drawn, at its drawable size with the bars
    // round the design area (headless: the same as screenshot).
    bool windowScreenshot(const std::string& path);
    // Draws the current state and reads the frame's pixels (RGBA, first row at the top).
    bool readFramePixels(std::vector<uint8_t>& rgba, int* width = nullptr, int* height = nullptr);
    // The dump JSON (settings, visible node tree of the running scene, overlays).
    std::string dumpJson() const;
    bool writeDump(const std::string& path) const;

    // The windowed main loop until quit; returns the exit code. It draws only when the picture
    // can have changed and sleeps in between (see isIdle).
    int runWindowLoop();
    // True when no frame is needed before the next event or timer: nothing moves, no action
    // runs (not even on a hidden node, whose time must pass), nothing asked for a redraw and no
    // posted work waits.
    bool isIdle() const;

    Application* application() const { return app_.get(); }
    Renderer* renderer() const { return renderer_.get(); }
    bool isHeadless() const { return headless_; }
    const LaunchOptions& options() const { return options_; }

private:
    bool setupVideo();
    void setupServices();
    void drawFrame();
    // Draws the design area over a `width` x `height` target (the renderer's current one).
    void drawDesignArea(int width, int height);
    void handleSdlEvent(const void* event);
    bool savePng(std::vector<uint8_t>& rgba, int width, int height, const std::string& path);
    // Handles a key press the host keeps for itself (F11, Alt+Enter); true when it was one.
    bool hostShortcut(const std::string& key, bool alt);
    // Hands a key to the keyboard focus; true when it took it (a move or a press).
    bool takenByFocus(const std::string& key, bool shift);
    // True for a key that types into the screen (letters, digits, Backspace outside a text field).
    static bool typesIntoScreen(const std::string& key);
    // The window's settings keys, from the application's prefix ("" when it remembers nothing).
    std::string windowKey(const char* name) const;
    void rememberWindow();

    LaunchOptions options_;
    std::unique_ptr<Application> app_;
    std::unique_ptr<Renderer> renderer_;
    void* window_ = nullptr;       // SDL_Window
    void* surface_ = nullptr;      // SDL_Surface (headless)
    void* sdlRenderer_ = nullptr;  // SDL_Renderer
    bool headless_ = false;
    bool booted_ = false;
    bool servicesUp_ = false;
    bool background_ = false;
    bool mouseDown_ = false;
    bool textInputOn_ = false;
    bool fullscreen_ = false;
    std::string focusKeyDown_;  // the key the focus took, whose release is not dispatched
    bool musicPausedByBackground_ = false;
    // The last size and position of the window while it was neither fullscreen nor minimised.
    int windowedW_ = 0, windowedH_ = 0, windowedX_ = 0, windowedY_ = 0;
    bool windowedPlaced_ = false;
};

// The entry point of the game executable, with its checked command line (engine/CommandLine.h):
// either plays the `--script` headlessly or opens the window and runs the loop. The program's
// name (FileUtils::setAppName) is set before. Returns the process exit code.
int runApplication(const LaunchOptions& options, const AppFactory& factory);

// Plays a headless script file on a booted host. Returns 0 at its end or on `quit`; on a bad
// line prints a message naming the line and returns non-zero.
int runScript(AppHost& host, const std::string& scriptPath);
// Checks one script line as runScript does before anything runs: "" when it is a command, a
// blank line or a comment, else the message naming what is wrong. Fuzzed.
std::string checkScriptLine(const std::string& line);

}  // namespace engine
