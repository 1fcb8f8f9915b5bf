// The engine's two resampling rules, shared by scaling and by rotated drawing. Positions are real column and
// stored-row numbers (row 0 at the bottom) in a source of premultiplied B, G, R, A pixels.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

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

// floor(v) limited to lo..hi (NaN gives lo).
inline int32_t FloorWithin(double v, int32_t lo, int32_t hi) {
    if (!(v >= lo)) return lo;
    if (!(v < static_cast<double>(hi) + 1.0)) return hi;
    return static_cast<int32_t>(std::floor(v));
}

// The resampling of a source rectangle, one output row at a time: output pixel (x, y), y a stored output row,
// comes from position ((x + ox) x xRatio + SrcX, (y + oy) x yRatio + Yb) of the source, nearest neighbour or
// bilinear. The source column (or column pair) of each of the first `columns` output columns is worked out once.
struct ScaleGeometry {
    PixelView src;
    int32_t SrcX, Yb, srcWidth, srcHeight;  // the source rectangle: its left column and its bottom stored row
    int32_t ox, oy;                          // the offset of the first output pixel in the full result
    double xRatio, yRatio;
};

class RowScaler {
public:
    RowScaler(const ScaleGeometry& g, int32_t columns, bool bilinear)
        : g_(g), lastCol_(g.SrcX + g.srcWidth - 1), lastRow_(g.Yb + g.srcHeight - 1), bilinear_(bilinear) {
        if (bilinear_) {
            axes_.resize(static_cast<size_t>(columns));
            for (int32_t x = 0; x < columns; ++x)
                axes_[x] = AxisAt((static_cast<double>(x) + g_.ox) * g_.xRatio + g_.SrcX, g_.SrcX, lastCol_);
        } else {
            nearest_.resize(static_cast<size_t>(columns));
            for (int32_t x = 0; x < columns; ++x)
                nearest_[x] = FloorWithin((static_cast<double>(x) + g_.ox) * g_.xRatio + g_.SrcX, g_.SrcX, lastCol_);
        }
    }

    // Stored output row y (0 at the bottom), `count` pixels from column `first` on (first + count at most
    // `columns`) into out.
    void Row(int32_t y, int32_t first, int32_t count, uint8_t* out) const {
        if (!bilinear_) {
            const int32_t row =
                FloorWithin(std::floor((static_cast<double>(y) + g_.oy) * g_.yRatio) + g_.Yb, g_.Yb, lastRow_);
            const uint8_t* s = g_.src.row(row);
            const int32_t* column = nearest_.data() + first;
            for (int32_t x = 0; x < count; ++x, out += 4) std::memcpy(out, s + static_cast<size_t>(column[x]) * 4, 4);
            return;
        }
        const Axis row = AxisAt((static_cast<double>(y) + g_.oy) * g_.yRatio + g_.Yb, g_.Yb, lastRow_);
        const Axis* column = axes_.data() + first;
        for (int32_t x = 0; x < count; ++x, out += 4) Bilinear(g_.src, column[x], row, out);
    }

private:
    ScaleGeometry g_;
    int32_t lastCol_, lastRow_;
    bool bilinear_;
    std::vector<int32_t> nearest_;
    std::vector<Axis> axes_;
};

}  // namespace sampling
