// Shared set-up of the fuzz targets: a private temporary writable and resource folder, a settings
// store in memory, quiet logs and a silent analytics plug-in, made once per process. Each target
// calls fuzzSetUp() at the top of LLVMFuzzerTestOneInput; the replay runner of the ordinary tests
// uses the same file, so a crash found by fuzzing replays there unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Idempotent; the first call does the work.
void fuzzSetUp();

// The input as text (bytes as they are, NULs included).
inline std::string text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The private folder (with a trailing '/') that is both the writable and the resource folder.
const std::string& folder();

}  // namespace fuzz
