// Window benchmark: frames drawn and CPU time of the game in a real window over a measured span
// (10 s by default) on two screens, the still main menu and the daily-bonus dialog (its button
// pulses), beside plain SDL drawing one full-screen texture at 60 frames a second in the same
// kind of window. Each measurement runs in its own child process; rounds alternate the three so
// that load from elsewhere on the machine falls on all alike, and the median round is printed
// with the range of all rounds.
//
//   window_bench [seconds [rounds]]      (needs a display: bench/window_bench.sh starts Xvfb)
#include <SDL.h>
#include <SDL_image.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchKit.h"
#include "engine/AppHost.h"
#include "engine/Director.h"
#include "engine/SettingsStore.h"
#include "game/app/GameApplication.h"
#include "game/state/DataGameManager.h"
#include "platform/DesktopPlatform.h"

namespace {

constexpr double kSettle = 3.0;  // seconds after start before measuring: loads, fades, ads

struct Figures {
    double frames = 0;
    double cpu = 0;  // seconds of CPU, all threads
};

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Plain SDL: the window the game opens, the menu's background stretched over it, presented at
// the game's pace (sleep to the next 1/60 s).
Figures plainSdl(double seconds) {
    Figures f;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return f;
    SDL_Window* window = SDL_CreateWindow("plain", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 405, 720,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* r = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (window && !r) r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    SDL_Texture* tex = r ? IMG_LoadTexture(r, (benchkit::resources() + "/res/background.png").c_str()) : nullptr;
    if (!tex) {
        std::fprintf(stderr, "window_bench: plain SDL cannot start: %s\n", SDL_GetError());
        std::exit(1);
    }
    using clock = std::chrono::steady_clock;
    auto begin = clock::now();
    double cpu0 = 0;
    long frames = 0, frames0 = 0;
    bool measuring = false;
    for (;;) {
        auto start = clock::now();
        double t = std::chrono::duration<double>(start - begin).count();
        if (!measuring && t >= kSettle) {
            measuring = true;
            cpu0 = cpuSeconds();
            frames0 = frames;
        }
        if (t >= kSettle + seconds) break;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        SDL_RenderClear(r);
        SDL_RenderCopy(r, tex, nullptr, nullptr);
        SDL_RenderPresent(r);
        ++frames;
        std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
    }
    f.cpu = cpuSeconds() - cpu0;
    f.frames = double(frames - frames0);
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return f;
}

// The game's own window loop on a fresh data folder; `menu` collects the daily bonus in advance
// so that the still menu shows, otherwise the daily-bonus dialog greets the player.
Figures game(double seconds, bool menu) {
    Figures f;
    char pattern[] = "/tmp/glimzo-window-bench-XXXXXX";
    std::string dir = std::string(mkdtemp(pattern)) + "/";
    std::string res = benchkit::resources();
    const char* argv[] = {"glimzo", "--data-dir", dir.c_str(), "--resources", res.c_str()};
    engine::AppHost host{engine::LaunchOptions(5, argv)};
    bool booted = host.boot([menu] {
        platform::installDesktopPlatform();
        // The store is open by now: the bonus counts as collected just now.
        if (menu) engine::SettingsStore::getInstance().setDouble(StoreKeys::kTimeBonus, double(std::time(nullptr)));
        return std::unique_ptr<engine::Application>(std::make_unique<GameApplication>());
    });
    if (!booted) {
        std::fprintf(stderr, "window_bench: the game did not boot\n");
        std::exit(1);
    }
    engine::Director& director = engine::Director::getInstance();
    // The two marks are timers on a hidden overlay: they wake the loop twice and draw nothing.
    auto marks = engine::Node::create();
    marks->setVisible(false);
    director.addOverlay(marks);
    double cpu0 = 0;
    uint64_t frames0 = 0;
    marks->runLater(
        [&](float) {
            cpu0 = cpuSeconds();
            // Less the one frame this timer itself causes (the engine cannot know it draws nothing).
            frames0 = director.drawnFrameCount() + 1;
        },
        float(kSettle), "start");
    marks->runLater(
        [&](float) {
            f.cpu = cpuSeconds() - cpu0;
            f.frames = double(director.drawnFrameCount() - frames0);
            director.requestQuit();
        },
        float(kSettle + seconds), "end");
    host.runWindowLoop();
    host.shutdown();
    std::filesystem::remove_all(dir);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!(seconds > 0)) seconds = 10.0;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (rounds <= 0) rounds = 3;
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "window_bench: no DISPLAY (run bench/window_bench.sh)\n");
        return 1;
    }
    benchkit::Series plainCpu, plainFps, menuCpu, menuFps, dialogCpu, dialogFps;
    for (int r = 0; r < rounds; ++r) {
        Figures p = benchkit::inChild<Figures>([&] { return plainSdl(seconds); });
        Figures m = benchkit::inChild<Figures>([&] { return game(seconds, true); });
        Figures d = benchkit::inChild<Figures>([&] { return game(seconds, false); });
        plainCpu.add(100 * p.cpu / seconds);
        plainFps.add(p.frames / seconds);
        menuCpu.add(100 * m.cpu / seconds);
        menuFps.add(m.frames / seconds);
        dialogCpu.add(100 * d.cpu / seconds);
        dialogFps.add(d.frames / seconds);
        std::printf("round %d: plain %.1f%% %.1f fps | menu %.2f%% %.1f fps | dialog %.1f%% %.1f fps\n", r + 1,
                    plainCpu.values.back(), plainFps.values.back(), menuCpu.values.back(), menuFps.values.back(),
                    dialogCpu.values.back(), dialogFps.values.back());
        std::fflush(stdout);
    }
    auto row = [&](const char* what, const benchkit::Series& cpu, const benchkit::Series& fps) {
        double base = plainCpu.median();
        std::printf("%-22s CPU %6.2f%% of a core (%.2f-%.2f)  frames/s %5.1f (%.1f-%.1f)  CPU ratio to plain SDL %.3f\n",
                    what, cpu.median(), cpu.lo(), cpu.hi(), fps.median(), fps.lo(), fps.hi(),
                    base > 0 ? cpu.median() / base : 0);
    };
    std::printf("over %.0f s after %.0f s of start-up, median of %d rounds (range):\n", seconds, kSettle, rounds);
    row("plain SDL, 1 texture", plainCpu, plainFps);
    row("game, still menu", menuCpu, menuFps);
    row("game, daily bonus", dialogCpu, dialogFps);
    std::printf("goal: still menu at most 2%% of a core and 0 frames/s\n");
    return 0;
}
