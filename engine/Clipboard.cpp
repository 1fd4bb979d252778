#include "engine/Clipboard.h"

#include <SDL.h>

#include "engine/Log.h"

namespace engine {
namespace {
std::string gKept;
bool gRefuse = false;
}

bool Clipboard::setText(const std::string& text) {
    gKept = text;
    if (gRefuse) {
        log("clipboard: cannot set the text (refused); it stays in this process only");
        return false;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    if (SDL_SetClipboardText(text.c_str()) != 0) {
        log("clipboard: cannot set the text (%s); it stays in this process only", SDL_GetError());
        return false;
    }
    return true;
}

std::string Clipboard::text() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_HasClipboardText()) {
        char* held = SDL_GetClipboardText();
        std::string out = held ? held : "";
        // SDL allocates the returned text, so it is released once out holds its own copy.
        SDL_free(held);
        if (!out.empty()) return out;
    }
    return gKept;
}

void Clipboard::reset() {
    gKept.clear();
    gRefuse = false;
}

void Clipboard::refuseForTests(bool refuse) { gRefuse = refuse; }

}  // namespace engine
