// Frame benchmark: builds a screen like the puzzle screen (full-screen background, two framed
// 320 x 320 pictures, twelve letter buttons, eight answer slots, six outlined labels, a nine-slice
// panel) and draws it headlessly for N frames through the engine, then replays the very same
// draw calls straight through SDL. Prints both times, their ratio (goal: at most 1.15) and the
// heap allocations per steady frame (goal: 0).
//
//   frame_bench [frames [shot.png]]   (default 300, rounded up to whole seconds; the PNG shows the screen)
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Harness.h"
#include "engine/Label.h"
#include "engine/NineSliceSprite.h"
#include "engine/Renderer.h"
#include "engine/SdlBackend.h"
#include "engine/Sprite.h"

// --- Allocation counting for the whole executable.
static std::atomic<long long> gAllocations{0};

// Every replaced new below allocates with malloc, so free is the matching release.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    // Counted before malloc runs, so a request that then fails is included. The array form
    // forwards here and adds nothing itself, so one new[] counts once. The counter is atomic
    // because any thread of the process may allocate.
    ++gAllocations;
    // malloc(0) may return null without being out of memory. Asking for at least one byte makes
    // null mean failure and gives even an empty request its own pointer.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// The nothrow form reports failure by returning malloc's null to the caller instead of throwing;
// it has to count for itself because it doesn't go through the throwing form.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++gAllocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return operator new(size, std::nothrow); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The sized forms ignore the size, since free finds the block from the pointer alone.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace engine;

namespace {

// A picture from the resources, or a generated stand-in of the given size and colour.
RefPtr<Texture> picture(const std::string& name, int w, int h, Color4B c) {
    // The name is tried as a resource first; w, h and c matter only when that yields no texture. A
    // loaded picture may therefore have another size than the one asked for, which is why callers
    // compute scales from the real width.
    if (auto t = TextureCache::getInstance().addImage(name)) return t;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows lie one after another with four bytes a pixel: in a 48-wide picture, pixel x =
            // 1, y = 2 starts at (2 * 48 + 1) * 4 = 388.
            uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            bool border = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
            p[0] = border ? 255 : c.r;
            p[1] = border ? 255 : c.g;
            p[2] = border ? 255 : c.b;
            p[3] = c.a;
        }
    auto t = Texture::createFromRGBA(w, h, rgba.data());
    TextureCache::getInstance().add(name, t);
    return t;
}

// Prefers the sheet's frame, "M.png" for 'M', and otherwise draws a plain dark 48 x 56 tile. The
// sheet has to be loaded before the first call, or the letters turn into tiles.
RefPtr<Sprite> letterSprite(char letter) {
    std::string frame = std::string(1, letter) + ".png";
    if (SpriteSheetCache::getInstance().getSpriteFrame(frame)) return Sprite::createFromFrame(frame);
    return Sprite::createWithTexture(picture(std::string("bench-letter-") + letter, 48, 56, Color4B(30, 30, 30, 255)));
}

class BenchApp : public Application {
public:
    bool onLaunched() override {
        auto scene = Scene::create();
        auto add = [&](RefPtr<Node> n, float x, float y, int z = 0) {
            n->setPosition(x, y);
            scene->addChild(n, z);
            return n;
        };
        add(Sprite::createWithTexture(picture("res/background_play.png", 720, 1280, Color4B(80, 160, 220, 255))),
            360, 640);
        SpriteSheetCache::getInstance().loadSheet("res/sprites.plist", "res/sprites.png");
        const char* figures[] = {"figures/apple.png", "figures/ant.png"};
        for (int i = 0; i < 2; ++i) {
            auto frame = Sprite::createWithTexture(picture("res/frame_pic.png", 320, 320, Color4B(240, 220, 170, 255)));
            auto pic = Sprite::createWithTexture(picture(figures[i], 128, 128, Color4B(200, 80, 80, 255)));
            pic->setPosition(160, 160);
            pic->setScale(2.2f * 128 / std::max(1, pic->texture()->width()));
            frame->addChild(pic);
            add(frame, i == 0 ? 180 : 540, 800);
        }
        add(Sprite::createWithTexture(picture("res/word_bar.png", 700, 120, Color4B(60, 60, 90, 255))), 360, 400);
        const char* word = "MANHOLES";
        for (int i = 0; i < 8; ++i) {
            auto slot = SpriteSheetCache::getInstance().getSpriteFrame("24.png")
                            ? Sprite::createFromFrame("24.png")
                            : Sprite::createWithTexture(picture("bench-slot", 70, 80, Color4B(250, 250, 250, 255)));
            slot->setScale(0.7f);
            auto letter = letterSprite(word[i]);
            letter->setPosition(slot->contentSize().width / 2, slot->contentSize().height / 2);
            slot->addChild(letter);
            add(slot, 360 - 3.5f * 80 + 80 * i, 400, 1);
        }
        const char* pool = "MNAHOLESXQTR";
        for (int i = 0; i < 12; ++i) {
            auto button = Sprite::createWithTexture(picture("res/frame_btn.png", 90, 90, Color4B(250, 200, 60, 255)));
            button->setScale(90.0f / std::max(1.0f, button->contentSize().width));
            auto letter = letterSprite(pool[i]);
            letter->setPosition(button->contentSize().width / 2, button->contentSize().height / 2);
            button->addChild(letter);
            float x = i <= 5 ? 50 + 100 * i : 50 + 100 * i - 600;
            add(button, x, i <= 5 ? 265 : 165, 1);
        }
        const char* texts[] = {"LV 12", "1,250", "apple", "ant", "A small insect", "Chapter 1"};
        float ys[] = {1220, 1220, 610, 610, 540, 1090};
        float xs[] = {240, 480, 180, 540, 360, 360};
        for (int i = 0; i < 6; ++i) {
            auto label = Label::createTrueType(texts[i], "Liberation Sans", 50);
            label->setOutline(Color4B(0, 0, 0, 255), 2);
            add(label, xs[i], ys[i], 2);
        }
        auto panel = NineSliceSprite::create("res/bg_dialog.png");
        panel->setContentSize(Size(560, 130));
        panel->setAnchorPoint(Vec2(0.5f, 0.5f));
        panel->setOpacity(200);
        add(panel, 360, 1090, 1);
        // Something always moving, so timers and actions are part of every measured frame.
        auto spinner = Sprite::createWithTexture(picture("res/loadingicon.png", 64, 64, Color4B(255, 255, 255, 255)));
        add(spinner, 600, 1090, 4);
        // One cycle is exactly one second (60 frames): the recorded cycle shows the same states as
        // every timed one.
        spinner->runAction(RepeatForever::create(Sequence::create(
            {RotateBy::create(0.6f, 180), FadeTo::create(0.2f, 150), FadeTo::create(0.2f, 255)})));
        scene->schedule([this](float) { ++ticks; }, 0, "bench-ticks");
        Director::getInstance().runScene(scene);
        return true;
    }
    int ticks = 0;
    void onEnterBackground() override {}
    void onEnterForeground() override {}
};

// One draw call kept for replay, in one of two shapes: a plain copy, or geometry with its own
// vertices and indices. The texture pointer is borrowed, so the scene's textures must stay alive
// until the last replay.
struct Recorded {
    SDL_Texture* texture;
    std::vector<SDL_Vertex> vertices;
    std::vector<int> indices;
    bool copy = false;  // a plain copy: src, dst and colour below
    SDL_Rect src{};
    SDL_FRect dst{};
    Color4B color;
};

// Batch observer; user is the list of the frame being recorded. Everything but the texture is
// copied out of the batch, so the replay doesn't depend on buffers the renderer may reuse.
void record(const Renderer::BatchRecord& b, void* user) {
    auto* out = static_cast<std::vector<Recorded>*>(user);
    // A source rectangle marks a plain copy; without one the batch is read as vertices and
    // indices.
    if (b.copySrc) {
        Recorded r{b.texture, {}, {}, false, {}, {}, Color4B()};
        r.copy = true;
        r.src = *static_cast<const SDL_Rect*>(b.copySrc);
        r.dst = *static_cast<const SDL_FRect*>(b.copyDst);
        r.color = b.copyColor;
        out->push_back(std::move(r));
        return;
    }
    const auto* v = static_cast<const SDL_Vertex*>(b.vertices);
    out->push_back(Recorded{b.texture, std::vector<SDL_Vertex>(v, v + b.vertexCount),
                            std::vector<int>(b.indices, b.indices + b.indexCount), false, {}, {}, Color4B()});
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 300;
    // atoi yields 0 for text that isn't a number, so such an argument falls back to the default as
    // well.
    if (frames <= 0) frames = 300;
    // Integer division rounds up: 1 becomes 60, 300 stays 300, 301 becomes 360. At least one round
    // therefore follows.
    frames = (frames + 59) / 60 * 60;  // whole animation cycles
    const char* res = std::getenv("GLIMZO_RESOURCES");
    std::string resources = res ? res : GLIMZO_SOURCE_DIR "/Resources";
    Harness harness(makeApp<BenchApp>, {"--resources", resources});
    if (!harness.booted()) {
        std::fprintf(stderr, "frame_bench: the screen did not boot\n");
        return 1;
    }
    Renderer* renderer = harness.host().renderer();
    // The replay draws through the engine's own SDL renderer, so both sides share target, driver
    // and textures.
    SDL_Renderer* sdl = sdlRenderer(*renderer);
    Director& director = Director::getInstance();
    const double dt = 1.0 / 60.0;
    // One engine frame at a fixed step of 1/60 s, independent of the clock. SDL queues draw
    // commands, so the flush makes their execution fall inside the time of the frame that issued
    // them.
    auto engineFrame = [&] {
        renderer->setView(Rect(0, 0, 720, 1280), 720, 1280);
        renderer->beginFrame(Color4B(0, 0, 0, 255));
        director.mainLoopStep(dt, renderer);
        renderer->endFrame();
        SDL_RenderFlush(sdl);
    };

    // Warm up (textures uploaded, labels rendered, buffers grown), then record one animation
    // cycle of draw calls to replay.
    for (int i = 0; i < 60; ++i) engineFrame();
    // One list for each frame of the cycle; the observer gets a new one before each recorded
    // frame.
    std::vector<std::vector<Recorded>> cycle(60);
    int quads = 0;
    for (int i = 0; i < 60; ++i) {
        renderer->setBatchObserver(&record, &cycle[i]);
        engineFrame();
        quads += renderer->quadsThisFrame();
    }
    // Detached before timing, or copying the batches would add to the engine's time and its
    // allocation count.
    renderer->setBatchObserver(nullptr, nullptr);
    size_t batches = 0;
    for (auto& f : cycle) batches += f.size();
    // Replays one recorded frame: the same black clear, the calls in recorded order, and a flush
    // like the engine's, so that both timings end at the same point.
    auto rawFrame = [&](const std::vector<Recorded>& calls) {
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        for (const auto& c : calls) {
            if (c.copy) {
                SDL_SetTextureColorMod(c.texture, c.color.r, c.color.g, c.color.b);
                SDL_SetTextureAlphaMod(c.texture, c.color.a);
                SDL_RenderCopyF(sdl, c.texture, &c.src, &c.dst);
                // Colour and alpha modulation stay with the texture, which the engine uses too;
                // resetting them to 255 leaves no tint behind for its next round.
                SDL_SetTextureColorMod(c.texture, 255, 255, 255);
                SDL_SetTextureAlphaMod(c.texture, 255);
                continue;
            }
            // Needs no modulation, since the tint is already in the vertex colours.
            SDL_RenderGeometry(sdl, c.texture, c.vertices.data(), int(c.vertices.size()), c.indices.data(),
                               int(c.indices.size()));
        }
        SDL_RenderFlush(sdl);
    };

    // Rounds of one cycle each, engine then raw, so that load from elsewhere on the machine
    // falls on both alike; the median round decides.
    int rounds = frames / 60;
    double engineTime = 0, rawTime = 0;
    long long allocations = 0;
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) {
        long long before = gAllocations.load();
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 60; ++i) engineFrame();
        auto t1 = std::chrono::steady_clock::now();
        // Taken right after the engine's 60 frames, so neither the raw replay nor the growth of
        // ratios below is counted.
        allocations += gAllocations.load() - before;
        // Recording and rounds each advance the engine by 60 frames, so list i stands beside frame
        // i of the round just timed.
        for (int i = 0; i < 60; ++i) rawFrame(cycle[i]);
        auto t2 = std::chrono::steady_clock::now();
        double e = seconds(t0, t1), w = seconds(t1, t2);
        engineTime += e;
        rawTime += w;
        ratios.push_back(w > 0 ? e / w : 0);
    }
    std::sort(ratios.begin(), ratios.end());
    // The middle of the sorted ratios: 300 frames give 5 rounds and index 2. With an even number
    // it is the upper of the two middle values, so 2 rounds report the larger ratio.
    double ratio = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    double perFrame = double(allocations) / frames;
    std::printf("frames: %d, quads per frame: %.1f, draw calls per frame: %.1f\n", frames, quads / 60.0,
                batches / 60.0);
    // These are totals over all rounds, so dividing the two printed times need not give the median
    // ratio below.
    std::printf("engine: %.3f s (%.3f ms/frame)\n", engineTime, engineTime * 1000 / frames);
    std::printf("raw SDL: %.3f s (%.3f ms/frame)\n", rawTime, rawTime * 1000 / frames);
    std::printf("ratio engine/raw: %.3f, median of %d rounds (goal <= 1.15) %s\n", ratio, rounds,
                ratio <= 1.15 ? "ok" : "MISSED");
    // The verdict uses the unrounded value: one allocation in 300 frames prints as 0.00 and still
    // counts as missed.
    std::printf("heap allocations per steady frame: %.2f (goal 0) %s\n", perFrame, perFrame == 0 ? "ok" : "MISSED");
    if (argc > 2 && !harness.screenshot(argv[2])) std::fprintf(stderr, "frame_bench: cannot write %s\n", argv[2]);
    // Missed goals and a failed screenshot are only printed; the exit code is 1 only when the
    // screen didn't boot.
    return 0;
}
