// Memory benchmark: peak resident memory of the headless game while a player goes through the
// levels by taps (the answer's letter buttons, the result overlay's NEXT), read after 1, 25, 100,
// 200 and 367 levels, beside plain SDL (the same software renderer and surface with one
// full-screen picture) measured in the same run. Also the textures the cache holds at each mark.
// Each round is one child process; the median of the rounds is printed with the range.
//
//   memory_bench [rounds]   (default 3)
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "bench/BenchKit.h"
#include "engine/Director.h"
#include "engine/Harness.h"
#include "engine/Renderer.h"
#include "engine/SettingsStore.h"
#include "game/app/GameApplication.h"
#include "game/play/ButtonText.h"
#include "game/play/GameScene.h"
#include "game/play/ResultLayer.h"
#include "game/state/DataGameManager.h"
#include "game/state/Level.h"
#include "platform/DesktopPlatform.h"

namespace {

constexpr int kMarks[] = {1, 25, 100, 200, 367};
constexpr int kMarkCount = sizeof kMarks / sizeof kMarks[0];

struct Figures {
    double peakMb[kMarkCount] = {};
    double residentMb[kMarkCount] = {};
    double textures[kMarkCount] = {};
    int levelsPlayed = 0;
};

// A line of /proc/self/status in MB: "VmHWM:" the peak resident set so far, "VmRSS:" the present.
double statusMb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == field) {
            double kb = 0;
            in >> kb;
            return kb / 1024;
        }
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

double peakMb() { return statusMb("VmHWM:"); }

// Plain SDL: the headless host's surface and software renderer, one full-screen picture drawn.
double plainSdl() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 0;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    SDL_Texture* tex = IMG_LoadTexture(r, (benchkit::resources() + "/res/background.png").c_str());
    SDL_RenderCopy(r, tex, nullptr, nullptr);
    SDL_RenderPresent(r);
    double peak = peakMb();
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
    SDL_Quit();
    return peak;
}

GameScene* puzzle() { return dynamic_cast<GameScene*>(engine::Director::getInstance().runningScene()); }

Figures game() {
    Figures f;
    std::time_t now = std::time(nullptr);
    engine::Harness harness(
        [now] {
            platform::installDesktopPlatform();
            // Today's bonus counts as collected: the menu opens without its dialog.
            engine::SettingsStore::getInstance().setDouble(StoreKeys::kTimeBonus, double(now));
            return std::unique_ptr<engine::Application>(std::make_unique<GameApplication>());
        },
        {"--resources", benchkit::resources(), "--no-ads", "--seed", "7"});
    if (!harness.booted()) return f;
    harness.wait(1.0);
    harness.tapNode(harness.findByName("btnPlay"));
    harness.wait(1.5);
    int mark = 0;
    for (int n = 1; n <= kMarks[kMarkCount - 1]; ++n) {
        GameScene* s = puzzle();
        if (!s || !s->currentLevel()) break;
        std::string word = s->currentLevel()->getAnswer();
        word.erase(std::remove(word.begin(), word.end(), ' '), word.end());
        for (char c : word) {
            for (ButtonText* b : harness.findAllOf<ButtonText>())
                if (b->isVisible() && b->text == std::string(1, c)) {
                    harness.tapNode(b);
                    break;
                }
        }
        harness.wait(2.6);
        ResultLayer* result = harness.find<ResultLayer>("resultLayer");
        if (!result || !result->isVisible()) break;
        harness.tapNode(result->btnNext);
        harness.wait(0.5);
        f.levelsPlayed = n;
        if (n == kMarks[mark]) {
            f.peakMb[mark] = peakMb();
            f.residentMb[mark] = statusMb("VmRSS:");
            f.textures[mark] = double(engine::TextureCache::getInstance().count());
            ++mark;
        }
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    if (rounds <= 0) rounds = 3;
    benchkit::Series plain, peaks[kMarkCount], resident[kMarkCount], textures[kMarkCount];
    for (int r = 0; r < rounds; ++r) {
        struct Plain {
            double mb;
        };
        plain.add(benchkit::inChild<Plain>([] { return Plain{plainSdl()}; }).mb);
        Figures g = benchkit::inChild<Figures>(game);
        if (g.levelsPlayed < kMarks[kMarkCount - 1]) {
            std::fprintf(stderr, "memory_bench: the player stopped after %d levels\n", g.levelsPlayed);
            return 1;
        }
        for (int m = 0; m < kMarkCount; ++m) {
            peaks[m].add(g.peakMb[m]);
            resident[m].add(g.residentMb[m]);
            textures[m].add(g.textures[m]);
        }
        std::printf("round %d: plain SDL %.1f MB; game", r + 1, plain.values.back());
        for (int m = 0; m < kMarkCount; ++m) std::printf(" | %d levels %.1f MB", kMarks[m], g.peakMb[m]);
        std::printf("\n");
    }
    std::printf("peak resident memory, median of %d rounds (range):\n", rounds);
    std::printf("  plain SDL, 1 picture     %6.1f MB (%.1f-%.1f)\n", plain.median(), plain.lo(), plain.hi());
    for (int m = 0; m < kMarkCount; ++m)
        std::printf("  game after %3d levels   %6.1f MB (%.1f-%.1f)  ratio to plain SDL %.2f  resident now %.1f MB"
                    "  textures cached %.0f\n",
                    kMarks[m], peaks[m].median(), peaks[m].lo(), peaks[m].hi(),
                    plain.median() > 0 ? peaks[m].median() / plain.median() : 0, resident[m].median(),
                    textures[m].median());
    double growth = peaks[1].median() > 0 ? 100 * (peaks[kMarkCount - 1].median() / peaks[1].median() - 1) : 0;
    std::printf("growth from level 25 to 367: %.1f%% (goal: within 5%%) %s\n", growth, growth <= 5 ? "ok" : "MISSED");
    return 0;
}
