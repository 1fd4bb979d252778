// The shared random engine: one 32-bit Mersenne Twister for the whole game, seeded from `--seed`
// when given (headless runs are then repeatable) and otherwise from the system. Seeding also
// seeds the C library's rand().
#pragma once

#include <cstdint>
#include <random>

namespace engine {

// The shared generator.
std::mt19937& randomEngine();
// Seeds the shared generator and srand().
void seedRandom(uint32_t seed);
// A uniform integer in [low, high] (inclusive); low when high < low.
int randomInt(int low, int high);
// A uniform real in [0, 1).
double random01();

}  // namespace engine
