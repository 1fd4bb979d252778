// The backend's answers (app info with its inner configuration, house ad, event, gift code). The
// first byte picks the reader; the rest is the answer body.
#include "fuzz/FuzzSupport.h"
#include "game/backend/BackendAnswers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fuzzSetUp();
    if (size == 0) return 0;
    const std::string body = fuzz::text(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0: backend::readAppInfo(body); break;
        case 1: backend::readHouseAd(body); break;
        case 2: backend::readEvent(body); break;
        default: {
            backend::GiftAnswer a = backend::readGiftAnswer(body);
            if (a.outcome == backend::GiftAnswer::Paid && a.coins < 1) __builtin_trap();
        }
    }
    return 0;
}
