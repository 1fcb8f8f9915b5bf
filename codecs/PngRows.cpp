/*
 * Rebuilds one PNG row from its filtered bytes a byte at a time: each output byte is the stored
 * byte plus a prediction taken from the byte `step` to its left, the byte above, or both, all
 * wrapping modulo 256.
 */
#include "codecs/PngRows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pngrows {

namespace {

// Paeth's estimate is p = left + up - upperLeft, so pa, pb and pc are p's distances to left, up
// and upperLeft; ties go to left, then up. Example: left 10, up 20, upperLeft 15 gives pa 5, pb 5,
// pc 0, so upperLeft wins.
inline int PaethPredictor(int left, int up, int upperLeft) {
    const int pa = std::abs(up - upperLeft);
    const int pb = std::abs(left - upperLeft);
    const int pc = std::abs(left + up - 2 * upperLeft);
    if (pa <= pb && pa <= pc) return left;
    return pb <= pc ? up : upperLeft;
}

}  // namespace

void UnfilterRowPlain(uint8_t filterType, const uint8_t* stored, uint8_t* row, const uint8_t* previous, size_t count,
                      int step) {
    // Bytes before `first` have no left neighbour and count it as zero; the min keeps a row
    // shorter than one pixel (step 3, count 2 gives first 2) from reading past its end.
    const size_t first = std::min(static_cast<size_t>(step), count);
    switch (filterType) {
    case 1:  // Sub
        for (size_t i = 0; i < first; ++i) row[i] = stored[i];
        for (size_t i = first; i < count; ++i) row[i] = static_cast<uint8_t>(stored[i] + row[i - step]);
        return;
    case 2:  // Up
        for (size_t i = 0; i < count; ++i) row[i] = static_cast<uint8_t>(stored[i] + previous[i]);
        return;
    case 3:  // Average
        // With the left byte taken as zero, the mean is half the byte above, truncated.
        for (size_t i = 0; i < first; ++i) row[i] = static_cast<uint8_t>(stored[i] + (previous[i] >> 1));
        for (size_t i = first; i < count; ++i)
            row[i] = static_cast<uint8_t>(stored[i] + ((row[i - step] + previous[i]) >> 1));
        return;
    case 4:  // Paeth: with nothing to the left the predictor is the byte above
        for (size_t i = 0; i < first; ++i) row[i] = static_cast<uint8_t>(stored[i] + previous[i]);
        for (size_t i = first; i < count; ++i)
            row[i] = static_cast<uint8_t>(stored[i] + PaethPredictor(row[i - step], previous[i], previous[i - step]));
        return;
    default:  // 0, and any unknown type: the row as stored
        // In-place calls (row == stored) already hold the result and skip the copy, which would
        // overlap.
        if (row != stored) std::memcpy(row, stored, count);
        return;
    }
}

}  // namespace pngrows
