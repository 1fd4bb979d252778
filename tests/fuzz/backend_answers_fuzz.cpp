// libFuzzer entry for the backend client's answer readers (app info, house ad, event, gift code).
// The first byte picks the reader, the rest is the answer's body. Built with -DGLIMZO_FUZZ=ON and
// clang (see tests/CMakeLists.txt); run e.g. build-fuzz/tests/backend_answers_fuzz
// -max_total_time=60 tests/fuzz/backend_seeds. A crashing input becomes a seed file, which the
// ordinary tests read back (tests/game/backend_answers_test.cpp).
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/backend/BackendAnswers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
        case 0: backend::readAppInfo(body); break;
        case 1: backend::readHouseAd(body); break;
        case 2: backend::readEvent(body); break;
        default: backend::readGiftAnswer(body); break;
    }
    return 0;
}
