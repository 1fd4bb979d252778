// A push notification file as the desktop push service reads it at start (`--notification`).
#include <fstream>

#include "fuzz/FuzzSupport.h"
#include "platform/DesktopPush.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fuzzSetUp();
    const std::string file = fuzz::folder() + "notification.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    platform::DesktopPush push(file);
    push.init();
    return 0;
}
