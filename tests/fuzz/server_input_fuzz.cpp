// libFuzzer entry for the server's readers of outside text. Built only with -DGLIMZO_FUZZ=ON and
// clang (see tests/CMakeLists.txt); run e.g. build-fuzz/tests/server_input_fuzz -max_total_time=60
// tests/fuzz/server_seeds. An input that crashes it becomes a fixture in tests/server.
#include "server/input_fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return serverInputFuzzOne(data, size); }
