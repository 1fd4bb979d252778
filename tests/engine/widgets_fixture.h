// Shared set-up of the widget tests: SDL's dummy video driver with a software renderer drawing
// into a 720 x 1280 surface, a running scene, made-up pictures in the texture cache, and helpers
// to touch, advance time, read pixels and save screenshots.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/SdlBackend.h"

namespace widgets_test {

// A picture of one colour, put in the texture cache under `name`.
inline void addSolidPicture(const std::string& name, int w, int h, engine::Color4B c) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = c.r;
        rgba[i + 1] = c.g;
        rgba[i + 2] = c.b;
        rgba[i + 3] = c.a;
    }
    engine::TextureCache::getInstance().add(name, engine::Texture::createFromRGBA(w, h, rgba.data()));
}

// Collects log lines while alive.
class LogCapture {
public:
    LogCapture() { engine::setLogSink(&LogCapture::sink, this); }
    ~LogCapture() { engine::setLogSink(nullptr, nullptr); }
    int countContaining(const std::string& part) const {
        int n = 0;
        for (const auto& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
    std::vector<std::string> lines;

private:
    static void sink(const std::string& line, void* user) {
        static_cast<LogCapture*>(user)->lines.push_back(line);
    }
};

class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface_, nullptr);
        sdl_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(sdl_, nullptr);
        renderer_ = engine::makeRenderer(sdl_).release();
        engine::Clock::getInstance().setManual(true);
        engine::Clock::getInstance().beginFrame();
        scene_ = engine::Scene::create();
        engine::Director::getInstance().runScene(scene_);
        engine::Director::getInstance().applyPendingScene();
    }

    void TearDown() override {
        engine::Director::getInstance().reset();
        scene_ = nullptr;
        delete renderer_;
        if (sdl_) SDL_DestroyRenderer(sdl_);
        if (surface_) SDL_FreeSurface(surface_);
        engine::Clock::getInstance().reset();
    }

    engine::EventDispatcher& dispatcher() { return engine::Director::getInstance().eventDispatcher(); }
    void press(float x, float y, int id = 0) { dispatcher().dispatchTouch(Phase::Began, id, {x, y}); }
    void move(float x, float y, int id = 0) { dispatcher().dispatchTouch(Phase::Moved, id, {x, y}); }
    void release(float x, float y, int id = 0) { dispatcher().dispatchTouch(Phase::Ended, id, {x, y}); }
    void tap(float x, float y) {
        press(x, y);
        release(x, y);
    }
    // Advances time by `seconds` in frames of 1/60 s, drawing each frame.
    void wait(double seconds) {
        int frames = static_cast<int>(seconds * 60 + 0.5);
        for (int i = 0; i < frames; ++i) frame();
    }
    void frame() {
        engine::Clock::getInstance().advance(1.0 / 60);
        engine::Clock::getInstance().beginFrame();
        engine::Director::getInstance().mainLoopStep(1.0 / 60, nullptr);
    }
    // Draws the running scene over a clear colour.
    void draw(engine::Color4B clear = engine::Color4B(40, 40, 60, 255)) {
        renderer_->beginFrame(clear);
        engine::Director::getInstance().drawScene(*renderer_);
        renderer_->endFrame();
        SDL_RenderFlush(sdl_);
    }
    // The colour at design point (x, y), origin bottom-left, after the last draw.
    engine::Color4B pixel(int x, int y) const {
        int row = 1279 - y;
        const uint8_t* p = static_cast<const uint8_t*>(surface_->pixels) + row * surface_->pitch + x * 4;
        return engine::Color4B(p[0], p[1], p[2], p[3]);
    }
    // Saves the last draw as a PNG in the working directory (the build folder) and returns its path.
    std::string save(const std::string& name) {
        std::string path = name;
        IMG_SavePNG(surface_, path.c_str());
        return path;
    }

    using Phase = engine::EventDispatcher::Phase;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    engine::Renderer* renderer_ = nullptr;
    engine::RefPtr<engine::Scene> scene_;
};

// True when two colours differ by at most `tolerance` in every channel.
inline bool near(engine::Color4B a, engine::Color4B b, int tolerance = 8) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

}  // namespace widgets_test
