// Picture bytes as a download hands them over: checked, then decoded, never more than the cap.
#include "engine/ImageBuffer.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fuzzSetUp();
    engine::ImageBuffer image;
    if (image.decode(data, size) &&
        (image.width() > engine::ImageBuffer::kMaxSide || image.height() > engine::ImageBuffer::kMaxSide))
        __builtin_trap();
    return 0;
}
