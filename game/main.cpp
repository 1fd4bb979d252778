// Entry point of the game executable: hands the command line and the application class to the
// engine's host, which opens the window (or plays a headless script) and runs the main loop.
#include "engine/AppHost.h"
#include "engine/Director.h"
#include "engine/Scene.h"

namespace {

// Shows an empty scene; stands in until the game's own application class exists.
class PlaceholderApplication : public engine::Application {
public:
    bool applicationDidFinishLaunching() override {
        engine::Director& director = engine::Director::getInstance();
        director.setViewTitle("Glimzo");
        director.setAnimationInterval(1.0f / 60.0f);
        director.setDesignResolution(engine::Size(720, 1280), engine::ResolutionPolicy::ExactFit);
        director.runWithScene(engine::Scene::create());
        return true;
    }
    void applicationDidEnterBackground() override { engine::Director::getInstance().stopAnimation(); }
    void applicationWillEnterForeground() override { engine::Director::getInstance().startAnimation(); }
};

// The application class the executable runs.
using GameApplicationClass = PlaceholderApplication;

}  // namespace

int main(int argc, char** argv) { return engine::runApplication(argc, argv, engine::makeApp<GameApplicationClass>); }
