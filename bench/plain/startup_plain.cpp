// The plain SDL side of startup_bench: starts SDL, makes the software renderer on a 720 x 1280
// surface, draws one picture over it, presents, saves the frame as PNG and quits.
//
//   startup_plain OUT.png PICTURE
#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const char* out = argv[1];
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return 1;
    IMG_Init(IMG_INIT_PNG);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    SDL_Texture* tex = IMG_LoadTexture(r, argv[2]);
    if (!tex) return 1;
    SDL_RenderClear(r);
    SDL_RenderCopy(r, tex, nullptr, nullptr);
    SDL_RenderPresent(r);
    std::vector<uint8_t> rgba(size_t(720) * 1280 * 4);
    SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), 720 * 4);
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), 720, 1280, 32, 720 * 4, SDL_PIXELFORMAT_RGBA32);
    int rc = IMG_SavePNG(shot, out);
    SDL_FreeSurface(shot);
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
    IMG_Quit();
    SDL_Quit();
    return rc == 0 ? 0 : 1;
}

