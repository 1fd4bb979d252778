#include "engine/AppHost.h"

#include <SDL.h>
#include <SDL_image.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "engine/Audio.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/MainThread.h"
#include "engine/NotificationCenter.h"
#include "engine/Random.h"
#include "engine/Renderer.h"
#include "engine/SdlBackend.h"
#include "engine/SettingsStore.h"

namespace engine {
namespace {
// The default window has the shape of the design area: 405/720 and 720/1280 are both 0.5625.
constexpr int kDesignW = 720, kDesignH = 1280;
constexpr int kDefaultWindowW = 405, kDefaultWindowH = 720;
constexpr double kHeadlessFrame = 1.0 / 60.0;
// Longest real time a headless frame waits for the requests in flight: past the HTTP client's own
// transfer time-out (30 s), which fails the request first.
constexpr long kRequestHoldMs = 35000;
// One mask for both starting and quitting, so that shutdown() releases exactly the subsystems
// setupVideo() took.
const Uint32 kSdlSystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER;

// "WxH" with both sides in 1..16384.
bool parseSize(const std::string& s, int& w, int& h) {
    int a = 0, b = 0;
    char x = 0, extra = 0;
    // The fourth conversion catches trailing text: "720x1280" fills three fields and passes,
    // "720x1280px" fills four and is refused. On failure w and h keep the caller's defaults.
    if (std::sscanf(s.c_str(), "%d%c%d%c", &a, &x, &b, &extra) != 3 || (x != 'x' && x != 'X')) return false;
    if (a <= 0 || b <= 0 || a > 16384 || b > 16384) return false;
    w = a;
    h = b;
    return true;
}

std::string withSlash(std::string dir) {
    // An empty name stays empty, since adding a slash would turn it into the root folder. Paths
    // are built by plain joining, as in data + "settings.db".
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}
}  // namespace

AppHost::AppHost(const LaunchOptions& options) : options_(options) { headless_ = options_.has("headless"); }

// Harmless after an explicit shutdown(), which leaves the flags false and the pointers null.
AppHost::~AppHost() { shutdown(); }

void AppHost::setupServices() {
    LaunchOptions::setCurrent(options_);
    // The folders and the log file come first, so that every complaint about an option below
    // also reaches the log file and not only standard error.
    FileUtils& files = FileUtils::getInstance();
    if (options_.has("resources")) files.setResourceDir(withSlash(options_.get("resources")));
    if (options_.has("data-dir")) files.setWritableDir(withSlash(options_.get("data-dir")));
    std::string data = files.writableDir();
    bool folderMade = files.createDirectories(data);
    setLogLevel(options_.has("verbose") ? LogLevel::Debug : LogLevel::Info);
    // The log is state, not data: $XDG_STATE_HOME/<app>/ by default. A run given its own data
    // folder (tests, scripts, a second player) keeps its log there, beside what it describes.
    std::string logDir = options_.has("data-dir") ? data : FileUtils::stateDir();
    bool logFolderMade = logDir == data ? folderMade : files.createDirectories(logDir);
    setLogFile(logDir + FileUtils::appName() + ".log");
    if (!folderMade) logError("host: cannot create the writable folder \"%s\"", data.c_str());
    if (!logFolderMade) logError("host: cannot create the log folder \"%s\"", logDir.c_str());

    Clock& clock = Clock::getInstance();
    clock.reset();
    if (options_.has("tz")) Clock::setTimeZone(options_.get("tz"));
    if (headless_) clock.setManual(true);
    if (options_.has("clock")) {
        long long epoch = options_.getInt("clock", -1);
        if (epoch < 0)
            log("host: --clock needs epoch seconds, got \"%s\"; using the system time", options_.get("clock").c_str());
        else
            clock.setWallClock(double(epoch));
    }
    if (options_.has("seed")) {
        long long seed = options_.getInt("seed", -1);
        if (seed < 0 || seed > 0xffffffffLL) {
            log("host: --seed needs a number from 0 to 4294967295, got \"%s\"", options_.get("seed").c_str());
            seedRandom(std::random_device{}());
        } else {
            seedRandom(static_cast<uint32_t>(seed));
        }
    } else {
        seedRandom(std::random_device{}());
    }

    if (!SettingsStore::getInstance().open(data + "settings.db"))
        log("host: cannot open the settings store in \"%s\"", data.c_str());
    servicesUp_ = true;
}

bool AppHost::setupVideo() {
    if (headless_) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    }
    if (SDL_InitSubSystem(kSdlSystems) != 0) {
        log("host: SDL cannot start: %s", SDL_GetError());
        return false;
    }
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    Director& director = Director::getInstance();
    int fw = headless_ ? kDesignW : kDefaultWindowW, fh = headless_ ? kDesignH : kDefaultWindowH;
    if (options_.has("window") && !parseSize(options_.get("window"), fw, fh))
        log("host: --window needs WIDTHxHEIGHT, got \"%s\"; using %dx%d", options_.get("window").c_str(), fw, fh);

    SDL_Renderer* sdl = nullptr;
    if (headless_) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kDesignW, kDesignH, 32, SDL_PIXELFORMAT_RGBA32);
        if (!surface) {
            log("host: cannot make the headless surface: %s", SDL_GetError());
            return false;
        }
        surface_ = surface;
        sdl = SDL_CreateSoftwareRenderer(surface);
    } else {
        ContextAttributes attrs;
        if (app_) app_->requestContextAttributes(attrs);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, attrs.red);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, attrs.green);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, attrs.blue);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, attrs.alpha);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, attrs.depth);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, attrs.stencil);
        // The window comes back where the player left it: size (unless --window names one),
        // position (when it is still on a display) and fullscreen.
        SettingsStore& store = SettingsStore::getInstance();
        int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
        if (!windowKey("width").empty()) {
            if (!options_.has("window") && store.has(windowKey("width")) && store.has(windowKey("height"))) {
                fw = store.getIntInRange(windowKey("width"), fw, 120, 16384);
                fh = store.getIntInRange(windowKey("height"), fh, 120, 16384);
            }
            if (store.has(windowKey("x")) && store.has(windowKey("y"))) {
                int sx = store.getInt(windowKey("x")), sy = store.getInt(windowKey("y"));
                for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
                    SDL_Rect b;
                    // The title bar's corner must land on a display, or the window could not be reached.
                    if (SDL_GetDisplayBounds(i, &b) == 0 && sx >= b.x && sy >= b.y && sx < b.x + b.w - 40 &&
                        sy < b.y + b.h - 40) {
                        x = sx;
                        y = sy;
                        break;
                    }
                }
            }
            fullscreen_ = store.getBool(windowKey("fullscreen"), false);
        }
        if (options_.has("fullscreen")) fullscreen_ = true;
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_Window* window = SDL_CreateWindow("", x, y, fw, fh, flags);
        if (!window) {
            log("host: cannot open a window: %s", SDL_GetError());
            return false;
        }
        window_ = window;
        windowedW_ = fw;
        windowedH_ = fh;
        if (x != int(SDL_WINDOWPOS_CENTERED)) {
            windowedX_ = x;
            windowedY_ = y;
            windowedPlaced_ = true;
        }
        std::string icon = app_ ? app_->windowIconFile() : "";
        if (!icon.empty()) {
            std::string path = FileUtils::getInstance().fullPath(icon);
            if (SDL_Surface* picture = path.empty() ? nullptr : IMG_Load(path.c_str())) {
                SDL_SetWindowIcon(window, picture);
                SDL_FreeSurface(picture);
            } else {
                log("host: cannot load the window icon \"%s\"", icon.c_str());
            }
        }
        sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (!sdl) sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        SDL_GetWindowSize(window, &fw, &fh);
    }
    if (!sdl) {
        log("host: cannot make a renderer: %s", SDL_GetError());
        return false;
    }
    sdlRenderer_ = sdl;
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
    renderer_ = makeRenderer(sdl);
    director.setFrameSize(Size(float(fw), float(fh)));
    director.setHasView(true);
    return true;
}

bool AppHost::boot(const AppFactory& factory) {
    if (booted_) return true;
    // Clears what an earlier host may have left in the shared director before anything new
    // registers with it.
    Director::getInstance().reset();
    setupServices();
    // The application exists before the view so that it can ask for its context attributes.
    app_ = factory ? factory() : nullptr;
    if (!app_) {
        log("host: no application object");
        return false;
    }
    if (!setupVideo()) return false;
    // Set before onLaunched() so that the application can already use the host. It also means that
    // after a refused launch shutdown() still sends the background callback and drains the queue.
    booted_ = true;
    if (!app_->onLaunched()) {
        log("host: the application did not finish launching");
        return false;
    }
    return true;
}

std::string AppHost::windowKey(const char* name) const {
    std::string prefix = app_ ? app_->windowSettingsPrefix() : "";
    return prefix.empty() ? std::string() : prefix + name;
}

void AppHost::rememberWindow() {
    if (!booted_ || !window_ || windowKey("width").empty()) return;
    SettingsStore& store = SettingsStore::getInstance();
    SettingsStore::Transaction tx;
    if (windowedW_ > 0 && windowedH_ > 0) {
        store.setInt(windowKey("width"), windowedW_);
        store.setInt(windowKey("height"), windowedH_);
    }
    if (windowedPlaced_) {
        store.setInt(windowKey("x"), windowedX_);
        store.setInt(windowKey("y"), windowedY_);
    }
    store.setBool(windowKey("fullscreen"), fullscreen_);
}

void AppHost::setFullscreen(bool on) {
    if (!booted_ || on == fullscreen_) return;
    fullscreen_ = on;
    if (auto* window = static_cast<SDL_Window*>(window_)) {
        if (SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
            log("host: cannot %s fullscreen: %s", on ? "enter" : "leave", SDL_GetError());
            fullscreen_ = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        }
        rememberWindow();
    }
    Director::getInstance().setNeedsRedraw();
}

bool AppHost::typesIntoScreen(const std::string& key) {
    // A letter, a digit or Backspace typed outside a text field plays the screen (the puzzle's
    // letter keys): the ring goes, as with a click, so that Enter means the screen's Enter
    // ("NEXT") again rather than the button the ring was left on.
    if (Director::getInstance().eventDispatcher().isTextInputWanted()) return false;
    return key == "Backspace" || (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0])));
}

bool AppHost::takenByFocus(const std::string& key, bool shift) {
    Director& director = Director::getInstance();
    // While the scene changes keys reach the overlays only; the focus waits for the new screen.
    if (director.isInTransition()) return false;
    return director.keyboardFocus().handleKey(key, shift);
}

bool AppHost::hostShortcut(const std::string& key, bool alt) {
    if (key == "F11" || (alt && (key == "Return" || key == "Keypad Enter"))) {
        setFullscreen(!fullscreen_);
        return true;
    }
    return false;
}

void AppHost::shutdown() {
    rememberWindow();
    if (app_ && booted_ && !background_) enterBackground();
    if (booted_) drainMainThreadQueue();
    Director::getInstance().reset();
    app_.reset();
    renderer_.reset();
    if (sdlRenderer_) SDL_DestroyRenderer(static_cast<SDL_Renderer*>(sdlRenderer_));
    if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    if (surface_) SDL_FreeSurface(static_cast<SDL_Surface*>(surface_));
    if (sdlRenderer_ || window_ || surface_) {
        IMG_Quit();
        SDL_QuitSubSystem(kSdlSystems);
    }
    sdlRenderer_ = window_ = surface_ = nullptr;
    if (servicesUp_) {
        SettingsStore::getInstance().close();
        setLogFile("");
    }
    servicesUp_ = false;
    booted_ = false;
    background_ = false;
}

void AppHost::drawFrame() {
    if (!renderer_) return;
    int w = 0, h = 0;
    // The output size is in pixels and can exceed the window size on a high-density display.
    SDL_GetRendererOutputSize(static_cast<SDL_Renderer*>(sdlRenderer_), &w, &h);
    drawDesignArea(w, h);
}

void AppHost::drawDesignArea(int width, int height) {
    Director& director = Director::getInstance();
    Size design = director.designSize();
    // The design area keeps its aspect (ShowAll): it is drawn into its own viewport, and the
    // clear paints the bars around it.
    Rect area = director.designAreaIn(float(width), float(height));
    auto* sdl = static_cast<SDL_Renderer*>(sdlRenderer_);
    renderer_->setView(Rect(0, 0, design.width, design.height), int(area.size.width), int(area.size.height));
    const Color3B& bars = director.letterboxColor();
    renderer_->beginFrame(Color4B(bars.r, bars.g, bars.b, 255));
    SDL_Rect viewport{int(area.origin.x), int(area.origin.y), int(area.size.width), int(area.size.height)};
    SDL_RenderSetViewport(sdl, &viewport);
    director.drawScene(*renderer_);
    renderer_->endFrame();
    SDL_RenderSetViewport(sdl, nullptr);
}

void AppHost::frame(double dt) {
    if (!booted_) return;
    Director& director = Director::getInstance();
    // Completions from worker threads run first, before timers, actions and drawing.
    if (drainMainThreadQueue() > 0) director.setNeedsRedraw();
    // The queue above is drained even when the director is not animating, so posted work still
    // completes while game time stands still.
    if (!director.isAnimating()) return;
    Clock::getInstance().beginFrame();
    // Headless frames are drawn only when a picture is asked for: a frame's outcome does not
    // depend on drawing, and long waits stay quick.
    director.mainLoopStep(dt, nullptr);
    if (!headless_) {
        // A picture that cannot have changed is not drawn again: the window keeps the last one.
        // Nor is one drawn for a run that has just been asked to end.
        if (director.needsRedraw() && !director.isQuitRequested()) {
            drawFrame();
            SDL_RenderPresent(static_cast<SDL_Renderer*>(sdlRenderer_));
            director.noteFrameDrawn();
        }
        if (window_) {
            auto* window = static_cast<SDL_Window*>(window_);
            if (director.viewTitle() != SDL_GetWindowTitle(window))
                SDL_SetWindowTitle(window, director.viewTitle().c_str());
            bool want = director.eventDispatcher().isTextInputWanted();
            // SDL is told only when the wish changes, not on every frame.
            if (want != textInputOn_) {
                textInputOn_ = want;
                if (want)
                    SDL_StartTextInput();
                else
                    SDL_StopTextInput();
            }
        }
    }
}

void AppHost::advance(double seconds) {
    if (!booted_ || !(seconds > 0)) return;
    Clock& clock = Clock::getInstance();
    double wallTarget = clock.wallTime() + seconds;
    long long frames = std::max(1LL, std::llround(seconds / kHeadlessFrame));
    for (long long i = 0; i < frames; ++i) {
        // Game time stands still while a request is in flight, so its answer lands at the same
        // frame in every run, however long the transfer takes in real time.
        if (headless_) holdForRequests();
        if (!headless_) {
            // A script played in a window plays in real time and still hears the window
            // (resizes, fullscreen, close).
            std::this_thread::sleep_for(std::chrono::microseconds(long(kHeadlessFrame * 1e6)));
            SDL_Event e;
            while (SDL_PollEvent(&e)) handleSdlEvent(&e);
        }
        clock.advance(kHeadlessFrame);
        frame(kHeadlessFrame);
    }
    // Adding 1/60 thousands of times drifts; the wall clock lands exactly where asked.
    clock.setWallClock(wallTarget);
}

void AppHost::holdForRequests() {
    if (HttpClient::awaitedInFlight() == 0) return;
    if (!HttpClient::waitForAwaited(kRequestHoldMs))
        log("host: a request is still in flight after %ld s of real time; frames go on", kRequestHoldMs / 1000);
}

void AppHost::touch(EventDispatcher::Phase phase, const Vec2& location) {
    if (!booted_) return;
    Director::getInstance().setNeedsRedraw();
    if (phase == EventDispatcher::Phase::Began) Director::getInstance().keyboardFocus().hideRing();
    Director::getInstance().eventDispatcher().dispatchTouch(phase, 0, location);
}

// Both phases go out with no frame between them, so nothing that waits for a step happens during
// the press.
void AppHost::tap(const Vec2& location) {
    touch(EventDispatcher::Phase::Began, location);
    touch(EventDispatcher::Phase::Ended, location);
}

std::string AppHost::canonicalKeyName(const std::string& name) {
    // SDL looks names up without regard to case and then gives its own spelling back: "escape"
    // becomes "Escape". A name it does not know yields an empty string.
    SDL_Keycode code = SDL_GetKeyFromName(name.c_str());
    if (code == SDLK_UNKNOWN) return "";
    return SDL_GetKeyName(code);
}

void AppHost::key(const std::string& name) {
    if (!booted_) return;
    // "Shift+Tab": the key with Shift held (only the focus looks at Shift).
    bool shift = name.size() > 6 && SDL_strncasecmp(name.c_str(), "shift+", 6) == 0;
    // Listeners compare SDL's spelling, so a script's "escape" must reach them as "Escape".
    std::string canonical = canonicalKeyName(shift ? name.substr(6) : name);
    if (canonical.empty()) {
        log("host: no key is named \"%s\"", name.c_str());
        return;
    }
    Director::getInstance().setNeedsRedraw();
    if (hostShortcut(canonical, false)) return;
    if (takenByFocus(canonical, shift)) return;
    if (typesIntoScreen(canonical)) Director::getInstance().keyboardFocus().hideRing();
    bool heard = Director::getInstance().eventDispatcher().dispatchKeyPressed(canonical);
    Director::getInstance().eventDispatcher().dispatchKeyReleased(canonical);
    if (canonical == "Escape" && !heard && fullscreen_) setFullscreen(false);
}

void AppHost::text(const std::string& utf8) {
    if (!booted_) return;
    Director::getInstance().setNeedsRedraw();
    if (!Director::getInstance().eventDispatcher().isTextInputWanted()) Director::getInstance().keyboardFocus().hideRing();
    Director::getInstance().eventDispatcher().dispatchTextInput(utf8);
}

void AppHost::enterBackground() {
    if (!booted_ || background_ || !app_) return;
    background_ = true;
    app_->onEnterBackground();
    // A minimised game is silent; the music the player had on comes back with the window.
    Audio& audio = Audio::getInstance();
    musicPausedByBackground_ = audio.isBackgroundMusicPlaying();
    if (musicPausedByBackground_) audio.pauseBackgroundMusic();
    NotificationCenter::getInstance().post(kEnteredBackgroundNotification);
}

void AppHost::enterForeground() {
    if (!booted_ || !background_ || !app_) return;
    background_ = false;
    app_->onEnterForeground();
    if (musicPausedByBackground_) Audio::getInstance().resumeBackgroundMusic();
    musicPausedByBackground_ = false;
    NotificationCenter::getInstance().post(kEnteredForegroundNotification);
}

bool AppHost::readFramePixels(std::vector<uint8_t>& rgba, int* width, int* height) {
    if (!booted_ || !renderer_) return false;
    auto* sdl = static_cast<SDL_Renderer*>(sdlRenderer_);
    if (headless_) {
        // Headless frames are not drawn as they run, so the picture is made here from the current
        // state.
        drawFrame();
        auto* s = static_cast<SDL_Surface*>(surface_);
        // The cast comes first so that the product is computed in size_t. Rows are packed with no
        // padding: 720 x 1280 x 4 is 3,686,400 bytes.
        rgba.resize(size_t(s->w) * s->h * 4);
        if (SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), s->w * 4) != 0) return false;
        if (width) *width = s->w;
        if (height) *height = s->h;
        return true;
    }
    // A window may have any size: draw the design area into a 720 x 1280 target instead.
    SDL_Texture* target =
        SDL_CreateTexture(sdl, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, kDesignW, kDesignH);
    if (!target) return false;
    // Remembered so that later frames go to the window again and not into the temporary texture.
    SDL_Texture* previous = SDL_GetRenderTarget(sdl);
    SDL_SetRenderTarget(sdl, target);
    drawDesignArea(kDesignW, kDesignH);
    rgba.resize(size_t(kDesignW) * kDesignH * 4);
    // The result is kept rather than returned at once, so the old target is restored and the
    // texture destroyed on failure too.
    int rc = SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), kDesignW * 4);
    SDL_SetRenderTarget(sdl, previous);
    SDL_DestroyTexture(target);
    if (width) *width = kDesignW;
    if (height) *height = kDesignH;
    return rc == 0;
}

bool AppHost::windowScreenshot(const std::string& path) {
    if (headless_ || !booted_ || !renderer_) return screenshot(path);
    auto* sdl = static_cast<SDL_Renderer*>(sdlRenderer_);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(sdl, &w, &h);
    drawDesignArea(w, h);
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    if (SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4) != 0) {
        log("host: cannot read the window for \"%s\": %s", path.c_str(), SDL_GetError());
        return false;
    }
    SDL_RenderPresent(sdl);
    return savePng(rgba, w, h, path);
}

bool AppHost::screenshot(const std::string& path) {
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    if (!readFramePixels(rgba, &w, &h)) {
        log("host: cannot read the frame for \"%s\"", path.c_str());
        return false;
    }
    return savePng(rgba, w, h, path);
}

bool AppHost::savePng(std::vector<uint8_t>& rgba, int w, int h, const std::string& path) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return false;
    int rc = IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) log("host: cannot write \"%s\": %s", path.c_str(), IMG_GetError());
    return rc == 0;
}

namespace {
using JsonWriter = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// Keeps two decimals, so 33.3333 is written as 33.33 and float noise does not make dumps differ.
double tidy(float v) { return std::round(double(v) * 100.0) / 100.0; }

void writeNode(JsonWriter& w, const Node* node) {
    w.StartObject();
    w.Key("kind");
    w.String(node->dumpKind().c_str());
    w.Key("name");
    w.String(node->name().c_str());
    w.Key("tag");
    w.Int(node->tag());
    if (auto text = node->dumpText()) {
        w.Key("text");
        w.String(text->c_str(), static_cast<rapidjson::SizeType>(text->size()));
    }
    Rect box = node->worldBoundingBox();
    w.Key("box");
    w.StartArray();
    w.Double(tidy(box.origin.x));
    w.Double(tidy(box.origin.y));
    w.Double(tidy(box.size.width));
    w.Double(tidy(box.size.height));
    w.EndArray();
    if (node == Director::getInstance().keyboardFocus().focused()) {
        w.Key("focused");
        w.Bool(true);
    }
    w.Key("z");
    w.Int(node->localZOrder());
    w.Key("opacity");
    w.Int(node->opacity());
    w.Key("children");
    w.StartArray();
    for (auto& c : node->children())
        if (c->isVisible()) writeNode(w, c.get());
    w.EndArray();
    w.EndObject();
}
}  // namespace

std::string AppHost::dumpJson() const {
    rapidjson::StringBuffer buffer;
    JsonWriter w(buffer);
    w.SetIndent(' ', 1);
    w.StartObject();
    w.Key("settings");
    w.StartObject();
    for (const auto& e : SettingsStore::getInstance().entries()) {
        w.Key(e.key.c_str(), static_cast<rapidjson::SizeType>(e.key.size()));
        switch (e.type) {
            case SettingsStore::Type::Int: w.Int64(e.intValue); break;
            case SettingsStore::Type::Bool: w.Bool(e.intValue != 0); break;
            case SettingsStore::Type::Double:
                // JSON has no spelling for infinity or NaN, so such a value becomes null and the
                // key still gets its one value.
                if (std::isfinite(e.doubleValue))
                    w.Double(e.doubleValue);
                else
                    w.Null();
                break;
            case SettingsStore::Type::String:
                w.String(e.stringValue.c_str(), static_cast<rapidjson::SizeType>(e.stringValue.size()));
                break;
        }
    }
    w.EndObject();
    w.Key("nodes");
    Scene* scene = Director::getInstance().runningScene();
    // A missing or hidden scene is written as null, so the "nodes" key is present in every dump.
    if (scene && scene->isVisible())
        writeNode(w, scene);
    else
        w.Null();
    w.Key("overlays");
    w.StartArray();
    for (auto& o : Director::getInstance().overlays())
        if (o->isVisible()) writeNode(w, o.get());
    w.EndArray();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool AppHost::writeDump(const std::string& path) const {
    std::string json = dumpJson() + "\n";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        log("host: cannot write \"%s\"", path.c_str());
        return false;
    }
    bool ok = std::fwrite(json.data(), 1, json.size(), f) == json.size();
    // Closing flushes the buffer, so a full disk may show up only here. fclose stands first in the
    // test so that the file is closed even after a failed write.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

void AppHost::handleSdlEvent(const void* ev) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(ev);
    Director& director = Director::getInstance();
    EventDispatcher& input = director.eventDispatcher();
    auto design = [&](int x, int y) { return director.frameToDesign(float(x), float(y)); };
    // Input, the window showing again or changing size, and a renderer that lost its contents
    // change the picture; a bare mouse move or a wake-up event does not.
    bool drawn = e.type == SDL_WINDOWEVENT || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP ||
                 e.type == SDL_MOUSEWHEEL || e.type == SDL_KEYDOWN || e.type == SDL_KEYUP ||
                 e.type == SDL_TEXTINPUT || (e.type == SDL_MOUSEMOTION && mouseDown_) ||
                 e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET;
    if (drawn) director.setNeedsRedraw();
    switch (e.type) {
        case SDL_QUIT: director.requestQuit(); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                enterBackground();
            } else if (e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                       e.window.event == SDL_WINDOWEVENT_SHOWN) {
                if (background_ && !(SDL_GetWindowFlags(static_cast<SDL_Window*>(window_)) & SDL_WINDOW_MINIMIZED))
                    enterForeground();
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                director.setFrameSize(Size(float(e.window.data1), float(e.window.data2)));
                Uint32 flags = SDL_GetWindowFlags(static_cast<SDL_Window*>(window_));
                if (!(flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED))) {
                    windowedW_ = e.window.data1;
                    windowedH_ = e.window.data2;
                }
            } else if (e.window.event == SDL_WINDOWEVENT_MOVED) {
                Uint32 flags = SDL_GetWindowFlags(static_cast<SDL_Window*>(window_));
                if (!(flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED))) {
                    windowedX_ = e.window.data1;
                    windowedY_ = e.window.data2;
                    windowedPlaced_ = true;
                }
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            director.keyboardFocus().hideRing();
            if (e.button.button == SDL_BUTTON_LEFT) {
                mouseDown_ = true;
                input.dispatchTouch(EventDispatcher::Phase::Began, 0, design(e.button.x, e.button.y));
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_) input.dispatchTouch(EventDispatcher::Phase::Moved, 0, design(e.motion.x, e.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                input.dispatchTouch(EventDispatcher::Phase::Ended, 0, design(e.button.x, e.button.y));
            }
            break;
        case SDL_MOUSEWHEEL: {
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            input.dispatchScroll(design(mx, my), e.wheel.preciseX, e.wheel.preciseY);
            break;
        }
        case SDL_KEYDOWN: {
            std::string key = SDL_GetKeyName(e.key.keysym.sym);
            bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
            if (key == "F11" || (alt && (key == "Return" || key == "Keypad Enter"))) {
                if (!e.key.repeat) hostShortcut(key, alt);
                break;
            }
            if (takenByFocus(key, (e.key.keysym.mod & KMOD_SHIFT) != 0)) {
                focusKeyDown_ = key;
                break;
            }
            if (typesIntoScreen(key)) director.keyboardFocus().hideRing();
            bool heard = input.dispatchKeyPressed(key);
            // Escape leaves fullscreen only when nothing on the screen takes it.
            if (key == "Escape" && !heard && fullscreen_) setFullscreen(false);
            break;
        }
        case SDL_KEYUP: {
            std::string key = SDL_GetKeyName(e.key.keysym.sym);
            if (key == "F11" || ((e.key.keysym.mod & KMOD_ALT) && (key == "Return" || key == "Keypad Enter"))) break;
            // The release of a key the focus took is not heard either.
            if (key == focusKeyDown_) {
                focusKeyDown_.clear();
                break;
            }
            input.dispatchKeyReleased(key);
            break;
        }
        case SDL_TEXTINPUT: input.dispatchTextInput(e.text.text); break;
        default: break;
    }
}

namespace {
// 0 means not registered yet; SDL_RegisterEvents gives the largest Uint32 when no event number is
// left.
Uint32 gWakeEvent = 0;

// Posted work wakes the loop sleeping in SDL_WaitEventTimeout; SDL_PushEvent may be called from
// any thread.
void wakeWindowLoop() {
    // The event carries nothing and handleSdlEvent() ignores it. Its arrival ends the wait, and
    // the next pass then finds the queued work and runs it.
    SDL_Event e;
    SDL_zero(e);
    e.type = gWakeEvent;
    SDL_PushEvent(&e);
}
}  // namespace

bool AppHost::isIdle() const {
    const Director& director = Director::getInstance();
    double interval = director.frameInterval() > 0 ? director.frameInterval() : 1.0 / 60.0;
    // A timer due within the coming frame is stepped by that frame.
    return !director.needsRedraw() && !director.isBusy() && director.secondsToNextTimer() > interval &&
           !hasMainThreadWork();
}

int AppHost::runWindowLoop() {
    if (!booted_ || headless_) return 1;
    Director& director = Director::getInstance();
    using clock = std::chrono::steady_clock;
    auto seconds = [](clock::time_point a, clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    // Registered once per process, as SDL does not hand event numbers back; a later loop reuses
    // it.
    if (!gWakeEvent) gWakeEvent = SDL_RegisterEvents(1);
    if (gWakeEvent != Uint32(-1)) setMainThreadWakeHook(&wakeWindowLoop);
    // The moment up to which game time has been accounted for. Every branch below has to keep it
    // right, or time is lost or counted twice.
    auto last = clock::now();
    // SDL may have text input on from video start-up; frame() turns it on once something wants it.
    SDL_StopTextInput();
    while (!director.isQuitRequested()) {
        auto start = clock::now();
        SDL_Event e;
        if (!director.isAnimating()) {
            // In the background: wait for the window to come back, still running posted work.
            if (SDL_WaitEventTimeout(&e, 100)) handleSdlEvent(&e);
            drainMainThreadQueue();
            // Time spent here is dropped, so the game resumes where it paused instead of leaping
            // ahead.
            last = clock::now();
            continue;
        }
        double interval = director.frameInterval() > 0 ? director.frameInterval() : 1.0 / 60.0;
        if (isIdle()) {
            // Nothing can change the picture before the next event or timer: sleep until then
            // (at most a second, so that a lost wake-up costs no more than that).
            double next = std::min(director.secondsToNextTimer() - seconds(last, start), 1.0);
            int timeout = std::max(1, int(std::ceil(next * 1000)));
            bool got = SDL_WaitEventTimeout(&e, timeout) != 0;
            auto now = clock::now();
            // The timers catch up on the sleep save one frame, which the next frame steps: an
            // action that a timer or the event starts begins from its first frame, not its end.
            double slept = seconds(last, now);
            // After 0.5 s asleep at 1/60 s per frame, the timers advance by about 0.483 s and last
            // is set one interval back, so the next frame measures about 1/60 s. A shorter sleep
            // leaves last alone and is counted by that frame.
            if (slept > interval) {
                Clock::getInstance().beginFrame();
                director.advanceTimers(slept - interval);
                last = now - std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(interval));
            }
            // Handled after the catch-up, so that a timer started by this event is not charged for
            // the sleep before it.
            if (got) handleSdlEvent(&e);
            continue;
        }
        while (SDL_PollEvent(&e)) handleSdlEvent(&e);
        // One of the events just handled may have asked to quit; no further frame is run then.
        if (director.isQuitRequested()) break;
        double dt = seconds(last, start);
        last = start;
        // A stall (a debugger, a dragged window) must not fast-forward the game.
        if (dt > 0.25) dt = 0.25;
        frame(dt);
        // Counted from the start of the frame, so the work done is part of the interval. A frame
        // that overruns does not sleep at all.
        auto next = start + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(interval));
        std::this_thread::sleep_until(next);
    }
    // Work posted from here on must not push events at a loop that has ended and an SDL about to
    // shut down.
    setMainThreadWakeHook(nullptr);
    return 0;
}

int runApplication(const LaunchOptions& options, const AppFactory& factory) {
    const char* app = FileUtils::appName().c_str();
    bool headless = options.has("headless");
    if (headless) {
        if (options.get("data-dir").empty()) {
            std::fprintf(stderr, "%s: headless runs need --data-dir DIR\n", app);
            return 2;
        }
        if (options.get("script").empty()) {
            std::fprintf(stderr, "%s: headless runs need --script FILE\n", app);
            return 2;
        }
    }
    AppHost host(options);
    if (!host.boot(factory)) {
        std::fprintf(stderr, "%s: start-up failed (see the log)\n", app);
        host.shutdown();
        return 1;
    }
    // A script also plays in a real window (without --headless): the frames are drawn and shown.
    int rc = options.has("script") ? runScript(host, options.get("script")) : host.runWindowLoop();
    host.shutdown();
    // Every file is written and closed by now; the process ends without waiting on the sound
    // device.
    Audio::getInstance().endWithProcess();
    return rc;
}

}  // namespace engine
