/*
 * Keeps the pointer to the live application object: constructing one registers it, and destroying
 * one clears the pointer unless a newer object has replaced it.
 */
#include "engine/Application.h"

namespace engine {

const char* const kEnteredBackgroundNotification = "engine.enteredBackground";
const char* const kEnteredForegroundNotification = "engine.enteredForeground";

namespace {
Application* gInstance = nullptr;
}

Application::Application() { gInstance = this; }

Application::~Application() {
    if (gInstance == this) gInstance = nullptr;
}

Application* Application::getInstance() { return gInstance; }

}  // namespace engine
