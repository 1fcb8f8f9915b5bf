// The engine's two resampling rules, shared by scaling and by rotated drawing. Positions are real column and
// stored-row numbers (row 0 at the bottom) in a source of premultiplied B, G, R, A pixels.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/Pixels.h"

namespace sampling {

// One axis of the bilinear rule at position f within the indices first..last of the source rectangle:
// index i = floor(f) with factor w0 = 1 - |t - 0| and, unless i is the last index, i + 1 with factor
// w1 = 1 - |t - 1|, where t = f - i. A factor of 0 (t = 0 for the second index) means the term is skipped.
struct Axis {
    int32_t i;
    double w0, w1;
};

inline Axis AxisAt(double f, int32_t first, int32_t last) {
    const double whole = std::floor(f);
    // Positions are inside the rectangle for every caller; the clamp keeps reads inside it regardless.
    if (!(whole < last)) return {last, 1.0, 0.0};
    if (whole < first) return {first, 1.0, 0.0};
    const double t = f - whole;
    return {static_cast<int32_t>(whole), 1.0 - std::fabs(t - 0.0), 1.0 - std::fabs(t - 1.0)};
}

// The bilinear sample of the four bytes at (column axis, row axis) into out: each channel is the sum, in double
// precision, of byte x (column factor x row factor) over row i then i + 1 and, within a row, column i then
// i + 1, rounded down.
inline void Bilinear(const PixelView& src, const Axis& col, const Axis& row, uint8_t* out) {
    const uint8_t* r0 = src.row(row.i) + static_cast<size_t>(col.i) * 4;
    const uint8_t* r1 = row.w1 != 0.0 ? src.row(row.i + 1) + static_cast<size_t>(col.i) * 4 : r0;
    const bool pair = col.w1 != 0.0;
    // Fully transparent neighbours give 0 whatever the factors.
    uint32_t any = 0, v;
    std::memcpy(&v, r0, 4), any |= v;
    if (pair) std::memcpy(&v, r0 + 4, 4), any |= v;
    if (row.w1 != 0.0) {
        std::memcpy(&v, r1, 4), any |= v;
        if (pair) std::memcpy(&v, r1 + 4, 4), any |= v;
    }
    if (any == 0) {
        std::memset(out, 0, 4);
        return;
    }
    const double w00 = col.w0 * row.w0, w01 = col.w1 * row.w0, w10 = col.w0 * row.w1, w11 = col.w1 * row.w1;
    for (int c = 0; c < 4; ++c) {
        double sum = r0[c] * w00;
        if (pair) sum += r0[c + 4] * w01;
        if (row.w1 != 0.0) {
            sum += r1[c] * w10;
            if (pair) sum += r1[c + 4] * w11;
        }
        out[c] = static_cast<uint8_t>(std::floor(sum));
    }
}

}  // namespace sampling
