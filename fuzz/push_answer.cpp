// The server's answer to a desktop push poll, as the push channel reads it.
#include "fuzz/FuzzSupport.h"
#include "platform/PushAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fuzzSetUp();
    platform::PushAnswer answer = platform::readPushAnswer(reinterpret_cast<const char*>(data), size);
    // What the channel passes on stays within its bounds.
    if (answer.kind == platform::PushAnswer::Kind::Push &&
        (answer.id == 0 || answer.notification.size() > platform::kMaxNotificationBytes ||
         answer.title.size() > platform::kMaxPushMessageBytes))
        __builtin_trap();
    return 0;
}
