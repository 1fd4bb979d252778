// The headless script reader: every line checked as `--script` checks a file before it runs.
#include <sstream>

#include "engine/AppHost.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fuzzSetUp();
    std::istringstream in(fuzz::text(data, size));
    std::string line;
    while (std::getline(in, line)) engine::checkScriptLine(line);
    return 0;
}
