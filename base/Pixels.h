// Views over 32-bit pixel memory (blue, green, red, alpha; rows bottom-up, no gaps), and the prepared pixel
// array in which the engine's own mirror, scaling and lightness steps hand pixels on.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "base/Errors.h"

// The header of an uncompressed device-independent bitmap; a positive height means rows stored bottom-up.
inline BITMAPINFO BitmapInfo(int32_t width, int32_t height, WORD bitCount) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bitCount;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Bytes of one row of `width` pixels of `bitCount` bits, rows padded to a multiple of 32 bits, as device-
// independent bitmaps store them. 64-bit arithmetic: exact for every 32-bit width and bit count.
constexpr uint64_t PaddedRowBytes(uint32_t bitCount, uint32_t width) {
    return (uint64_t{bitCount} * width + 31) / 32 * 4;
}

// A straight colour byte premultiplied by its alpha, truncating: how the program's readers store a partly
// transparent colour.
constexpr uint8_t Premultiply(uint32_t colour, uint32_t alpha) { return static_cast<uint8_t>(colour * alpha / 255); }

// A premultiplied colour byte of a partly transparent pixel (alpha 1 to 254) back to its straight colour, for the
// PNG encoders. The division rounds up, to the smallest straight value that Premultiply turns into the colour byte
// again, so that a saved image reads back exactly as it was stored; a truncating division here loses one step of
// most colours on every save and load. False when the byte exceeds its alpha (not validly premultiplied), out
// then being 255.
constexpr bool Unpremultiply(uint8_t colour, uint8_t alpha, uint8_t& out) {
    const uint32_t v = (colour * 255u + alpha - 1u) / alpha;
    out = static_cast<uint8_t>(v > 255 ? 255 : v);
    return v <= 255;
}

// A two-dimensional byte view: rowBytes bytes per row (4 per pixel), rows in memory order (row 0 the bottom row).
struct PixelView {
    uint8_t* bits = nullptr;
    int32_t rowBytes = 0;
    int32_t rows = 0;

    int32_t width() const { return rowBytes / 4; }
    uint8_t* row(int32_t y) const { return bits + static_cast<size_t>(y) * static_cast<size_t>(rowBytes); }
    bool empty() const { return bits == nullptr || rowBytes <= 0 || rows <= 0; }
};

// Premultiplied B, G, R, A pixels owned by the engine for one drawing: `rows` rows of `rowBytes` bytes each
// (4 x width, no gaps), row 0 the bottom row. A never dimensioned (or erased) array stands for "none".
class PixelArray {
public:
    bool empty() const { return rows_ == 0; }
    int32_t rowBytes() const { return rowBytes_; }
    int32_t rows() const { return rows_; }
    int32_t width() const { return rowBytes_ / 4; }
    PixelView view() { return {bytes_.data(), rowBytes_, rows_}; }
    uint8_t* data() { return bytes_.data(); }

    // Width x height pixels, all zero. Raises a subscript error for a size below 1, an overflow error when the
    // byte count passes 2^31 - 1 and an out-of-memory error when the memory cannot be had; the old contents are
    // gone in every case.
    void Dimension(int32_t width, int32_t height) {
        Erase();
        if (width < 1 || height < 1) errors::Raise(errors::kSubscriptOutOfRange);
        int32_t rowBytes, total;
        if (__builtin_mul_overflow(width, 4, &rowBytes) || __builtin_mul_overflow(rowBytes, height, &total))
            errors::RaiseOverflow();
        try {
            bytes_.assign(static_cast<size_t>(total), 0);
        } catch (const std::bad_alloc&) {
            errors::Raise(errors::kOutOfMemory);
        }
        rowBytes_ = rowBytes;
        rows_ = height;
    }
    // Frees the memory; the array is "none" again.
    void Erase() {
        std::vector<uint8_t>().swap(bytes_);
        rowBytes_ = rows_ = 0;
    }

private:
    std::vector<uint8_t> bytes_;
    int32_t rowBytes_ = 0;
    int32_t rows_ = 0;
};
