// Undoing a PNG row's filter: the plain rule a byte at a time, and beside it a path that takes a whole pixel of 3
// or 4 bytes at a time with SSE2 and gives the same bytes.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pngrows {

// Undoes one row's filter (byte arithmetic modulo 256): the row's bytes `stored` (after the filter byte) become
// `row`, which may be the same memory; `previous` is the row above, already unfiltered (zeros above the first
// row); `step` is the filter's step, the bytes of one pixel (at least 1). Filter types 0 and above 4 keep the
// bytes as stored.
void UnfilterRowPlain(uint8_t filterType, const uint8_t* stored, uint8_t* row, const uint8_t* previous, size_t count,
                      int step);

// The same bytes for Sub, Average and Paeth with a step of 3 or 4 and a count that is a multiple of it; false,
// with nothing written, for anything else.
bool UnfilterRowSse2(uint8_t filterType, const uint8_t* stored, uint8_t* row, const uint8_t* previous, size_t count,
                     int step);

// The fast path where it applies, the plain one otherwise.
inline void UnfilterRow(uint8_t filterType, const uint8_t* stored, uint8_t* row, const uint8_t* previous,
                        size_t count, int step) {
    if (!UnfilterRowSse2(filterType, stored, row, previous, count, step))
        UnfilterRowPlain(filterType, stored, row, previous, count, step);
}

}  // namespace pngrows
