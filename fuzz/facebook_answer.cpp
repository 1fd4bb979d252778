// The Facebook profile answer as the game's listener takes it (name and e-mail stored).
#include "fuzz/FuzzSupport.h"
#include "game/social/ZorvFacebookListener.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fuzzSetUp();
    ZorvFacebookListener::getInstance()->onAPI("/me", fuzz::text(data, size));
    return 0;
}
