// The fuzz target's seeds and every input a fuzzer found crashing (tests/server/fuzz_crashes)
// run through it in the ordinary tests.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "server/input_fuzz_target.h"
#include "server/server_fixture.h"

namespace fs = std::filesystem;

TEST(Fuzz, seedsAndFoundCrashesPassTheServerInputTarget) {
    int inputs = 0;
    for (const char* folder : {"/tests/fuzz/server_seeds", "/tests/server/fuzz_crashes"}) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(servertest::sourceDir() + folder, ec)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            SCOPED_TRACE(entry.path().string());
            serverInputFuzzOne(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++inputs;
        }
    }
    EXPECT_GT(inputs, 0);
}
