// Views over 32-bit pixel memory (blue, green, red, alpha; rows bottom-up, no gaps).
#pragma once
#include <cstddef>
#include <cstdint>

// A two-dimensional byte view: rowBytes bytes per row (4 per pixel), rows in memory order (row 0 the bottom row).
struct PixelView {
    uint8_t* bits = nullptr;
    int32_t rowBytes = 0;
    int32_t rows = 0;

    int32_t width() const { return rowBytes / 4; }
    uint8_t* row(int32_t y) const { return bits + static_cast<size_t>(y) * static_cast<size_t>(rowBytes); }
    bool empty() const { return bits == nullptr || rowBytes <= 0 || rows <= 0; }
};
