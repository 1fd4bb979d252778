// One fuzz input for the server's readers of outside text (see input_fuzz_target.cpp); used by
// the libFuzzer target in tests/fuzz and by the ordinary tests on its seeds and crash fixtures.
#pragma once

#include <cstddef>
#include <cstdint>

int serverInputFuzzOne(const uint8_t* data, size_t size);
