// The drawing backend's SDL side, for the engine's backend files only (the renderer, the render
// target, the host) and for the benchmark and tests that replay or feed SDL directly. Every other
// engine header, and everything above the engine, handles textures and the renderer without SDL.
#pragma once

#include <SDL.h>

#include <memory>

#include "engine/Renderer.h"

namespace engine {

// A texture holding a copy of `surface`'s pixels (any pixel format); null for a null or empty
// surface. The caller keeps ownership of `surface`.
RefPtr<Texture> textureFromSurface(SDL_Surface* surface);
// `texture` uploaded to the current renderer, made on first use; null when no renderer exists.
SDL_Texture* uploadedTexture(Texture* texture);

// The renderer that draws with `sdl` (the host's window or headless surface renderer); it becomes
// the current renderer.
std::unique_ptr<Renderer> makeRenderer(SDL_Renderer* sdl);
// The SDL renderer `renderer` draws with.
SDL_Renderer* sdlRenderer(const Renderer& renderer);

// One batch sent to SDL, as Renderer::setBatchObserver reports it.
struct Renderer::BatchRecord {
    SDL_Texture* texture;
    const SDL_Vertex* vertices;
    int vertexCount;
    const int* indices;
    int indexCount;
    // A plain copy instead of geometry (enlarged pictures on the software renderer): the source
    // and destination rectangles and the tint; null for geometry batches.
    const SDL_Rect* copySrc = nullptr;
    const SDL_FRect* copyDst = nullptr;
    Color4B copyColor;
};

}  // namespace engine
