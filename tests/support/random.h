// The tests' one source of pseudo-random numbers: a fixed sequence for each seed (splitmix64), so that every run
// tries the same inputs.
#pragma once
#include <cstdint>

namespace fixtures {

class Random {
public:
    explicit Random(uint64_t seed = 0x9E3779B97F4A7C15ull) : state_(seed) {}
    uint32_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
    }
    // A number from 0 to n - 1 (0 when n is 0).
    uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }

private:
    uint64_t state_;
};

}  // namespace fixtures
