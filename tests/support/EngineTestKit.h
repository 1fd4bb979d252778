// Helpers shared by the engine tests: a blank application the harness can boot, a capture of
// log lines, made-up pictures in the texture cache, and pixel reading from RGBA buffers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/AppHost.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"

namespace testkit {

// Runs one empty scene; lifecycle steps stop and start the animation like a real game's.
class BlankApp : public engine::Application {
public:
    bool onLaunched() override;
    void onEnterBackground() override;
    void onEnterForeground() override;
    int backgroundCalls = 0, foregroundCalls = 0;
};

// Collects every log line written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    int countContaining(const std::string& part) const;
    std::vector<std::string> lines;
};

// A one-colour picture of w x h put in the texture cache under `name`.
engine::RefPtr<engine::Texture> addSolidPicture(const std::string& name, int w, int h, engine::Color4B color);

// The pixel at (x, y) of an RGBA buffer `width` pixels wide, first row at the top.
engine::Color4B pixelAt(const std::vector<uint8_t>& rgba, int width, int x, int y);

// The pixel at design point (x, y) (origin bottom-left) of a 720 x 1280 frame.
engine::Color4B framePixel(const std::vector<uint8_t>& rgba, float x, float y);

// Writes `text` to a fresh file and returns its path.
std::string writeTempFile(const std::string& dir, const std::string& name, const std::string& text);

}  // namespace testkit
