// The base of the game's application object: the one object the host calls when the process has
// finished launching and when it goes to the background and comes back. The host (AppHost) owns
// it; exactly one exists at a time, and a new one replaces (and destroys) the old.
#pragma once

#include <string>

#include "engine/LaunchOptions.h"

namespace engine {

// What the drawing context is asked for before the view exists.
struct ContextAttributes {
    int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8;
};

// Named notifications (NotificationCenter) the host posts right after the application's own
// lifecycle step. Parts below the game that follow the lifecycle by themselves, as a phone SDK
// does (the desktop push channel stops polling in the background), observe these.
extern const char* const kEnteredBackgroundNotification;
extern const char* const kEnteredForegroundNotification;

class Application {
public:
    Application();
    virtual ~Application();
    // The live application object, or null.
    static Application* getInstance();

    // Before the view exists: the context the game wants.
    virtual void requestContextAttributes(ContextAttributes& attributes) { (void)attributes; }
    // The process has finished launching: build the first scene. False aborts the run.
    virtual bool onLaunched() = 0;
    // Minimised (desktop) or quitting: stop drawing, save what must survive.
    virtual void onEnterBackground() = 0;
    // Restored from the background.
    virtual void onEnterForeground() = 0;

    // Desktop window: the prefix of the settings-store keys under which the host remembers the
    // window's size, position and fullscreen ("" remembers nothing), and the resource file of the
    // window's icon ("" for none). Asked before the window opens.
    virtual std::string windowSettingsPrefix() const { return ""; }
    virtual std::string windowIconFile() const { return ""; }

    const LaunchOptions& launchOptions() const { return LaunchOptions::current(); }
};

}  // namespace engine
