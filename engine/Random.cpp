/*
 * Draws and reseeding share one function-local engine, built on first use.
 */
#include "engine/Random.h"

#include <cstdlib>

namespace engine {

std::mt19937& randomEngine() {
    static std::mt19937 engine(std::random_device{}());
    return engine;
}

void seedRandom(uint32_t seed) {
    randomEngine().seed(seed);
    std::srand(seed);
}

int randomInt(int low, int high) {
    // The distribution requires low <= high; this early return also leaves the engine's state
    // unadvanced.
    if (high <= low) return low;
    return std::uniform_int_distribution<int>(low, high)(randomEngine());
}

double random01() { return std::uniform_real_distribution<double>(0.0, 1.0)(randomEngine()); }

}  // namespace engine
