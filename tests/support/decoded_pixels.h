// Comparing two decodings of the same picture byte by byte, and how far GDI+'s decoding may lie from the own
// reader's: shared by the PNG tests and the benchmark that times the decoders side by side.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace decoded {

// GDI+ decodes with a decoder of its own (Wine's, through libpng): it may scale 16-bit samples to 8 bits instead
// of taking their high byte, and a bitmap it holds premultiplied comes with its own rounding. Its pixels may
// differ from the own reader's by this much per byte.
constexpr int kGdiplusTolerance = 1;

// The largest difference of any byte of the two, or -1 when their lengths differ; `where` gets the index of the
// first byte that differs by that much.
inline int LargestDifference(std::span<const uint8_t> a, std::span<const uint8_t> b, size_t* where = nullptr) {
    if (a.size() != b.size()) return -1;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int d = std::abs(a[i] - b[i]);
        if (d > worst) {
            worst = d;
            if (where) *where = i;
        }
    }
    return worst;
}

}  // namespace decoded
