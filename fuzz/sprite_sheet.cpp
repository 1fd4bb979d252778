// The sprite-sheet description (plist XML) read against a small sheet picture.
#include "engine/Renderer.h"
#include "engine/Sprite.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fuzzSetUp();
    static engine::RefPtr<engine::Texture> sheet = [] {
        std::vector<uint8_t> rgba(64 * 32 * 4, 200);
        return engine::Texture::createFromRGBA(64, 32, rgba.data());
    }();
    engine::SpriteSheetCache::getInstance().addSpriteFramesWithXml(fuzz::text(data, size), sheet, "fuzz.plist");
    return 0;
}
