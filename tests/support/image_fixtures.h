// Small image files made by the tests themselves: GIF, BMP, icon and cursor files and plain PNG files, written
// from pixel tables so that every expected value comes from the table, not from a decoder.
#pragma once
#include <windows.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <vector>

#include "support/bytes.h"

class cImage32;

namespace fixtures {

// A pixel as the engine stores it.
struct Bgra {
    uint8_t b, g, r, a;
    bool operator==(const Bgra&) const = default;
};
inline void PrintTo(const Bgra& p, std::ostream* os) {
    *os << "(b " << int(p.b) << ", g " << int(p.g) << ", r " << int(p.r) << ", a " << int(p.a) << ")";
}
// A palette colour in file order.
struct Rgb {
    uint8_t r, g, b;
};

// ---- GIF ----
// LZW data (code size byte, sub-blocks, terminator) for palette indices, written without compression: a clear
// code every few codes keeps the code width fixed.
Bytes GifImageData(const std::vector<uint8_t>& indices, int bitsPerIndex);

// A GIF file put together block by block.
class GifBuilder {
public:
    // Header and logical screen; a non-empty global table is written with its size code.
    GifBuilder(int screenWidth, int screenHeight, const std::vector<Rgb>& globalTable, const char* version = "GIF89a");
    GifBuilder& GraphicControl(bool transparent, uint8_t transparentIndex, uint16_t delay = 0);
    GifBuilder& Application(const char* identifier = "NETSCAPE2.0");
    GifBuilder& Comment(const char* text);
    GifBuilder& Zero();  // a stray zero byte between blocks
    // An image block: left, top, width, height, optional local table, indices (rows top-down).
    GifBuilder& Image(int left, int top, int width, int height, const std::vector<uint8_t>& indices,
                      const std::vector<Rgb>& localTable = {});
    GifBuilder& Trailer();
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    int globalBits_ = 0;
};

// Entries of a colour table (2, 4, 8, ... 256 entries): entry i is (r0 + i, g0, b0 - i) unless given.
std::vector<Rgb> Palette(size_t entries, uint8_t r0 = 10, uint8_t g0 = 100, uint8_t b0 = 250);

// ---- BMP ----
// The 40-byte information header of a packed bitmap (as a bitmap resource or the clipboard holds it); the colour
// masks, colour table and rows follow it.
Bytes DibHeader(int width, int height, int bitCount, uint32_t compression = BI_RGB, uint32_t colorsUsed = 0);
// A 14-byte file header and a 40-byte information header, then the pixel rows at offBits (gap filled with 0).
// pixels are given top-down; topDown writes them so (negative height), else bottom-up.
Bytes Bmp32(int width, int height, const std::vector<Bgra>& pixels, bool topDown = false, uint32_t gap = 0);
// 24-bit and 8-bit files (palette given for 8 bits; pixels are colours or indices, top-down).
Bytes Bmp24(int width, int height, const std::vector<Bgra>& pixels);
Bytes Bmp8(int width, int height, const std::vector<Rgb>& palette, const std::vector<uint8_t>& indices);

// ---- TIFF ----
// An uncompressed RGB TIFF (little-endian, one strip), pixels top-down; a format only GDI+ reads here.
Bytes Tiff24(int width, int height, const std::vector<Bgra>& pixels);

// ---- PNG ----
// An RGBA PNG (8 bits per sample, stored deflate blocks), pixels top-down as straight-alpha colours.
Bytes PngRgba(int width, int height, const std::vector<Bgra>& pixels);
// An RGBA PNG of one colour, compressed (about 160 : 1), so that a large picture is small on disk.
Bytes PngOfOneColour(int width, int height, Bgra color);

// ---- Icons and cursors ----
// The data of a bitmap entry: header (height doubled), palette of 2^bitCount entries for bitCount <= 8, colour
// rows and AND mask, both bottom-up. pixels: palette indices (bitCount <= 8) or colours (24, 32; alpha written
// for 32 bits), top-down; transparent: the AND mask, top-down.
Bytes IconBitmapData(int width, int height, int bitCount, const std::vector<Rgb>& palette,
                     const std::vector<uint32_t>& pixels, const std::vector<bool>& transparent);
// One directory entry with its data.
struct IconEntry {
    Bytes data;
    uint8_t width = 0;  // 0 = 256
    uint8_t height = 0;
    uint16_t planes = 1;    // cursors keep the hot spot's x here
    uint16_t bitCount = 0;  // as the directory states it; cursors keep the hot spot's y here
    uint8_t colorCount = 0;
};
// An icon (type 1) or cursor (type 2) file with the entries' data after the directory, in entry order.
Bytes IconFile(uint16_t type, const std::vector<IconEntry>& entries);
// A bitmap entry of one colour (palette index 0 at 8 bits or fewer; for 32 bits the colour's alpha is stored).
IconEntry SolidIconEntry(int width, int height, int bitCount, Bgra color);

// ---- Reading images ----
// The stored pixel at column x of row y counted from the top.
Bgra PixelAt(const cImage32& image, int x, int y);
// Premultiplies a straight-alpha pixel as the engine does (c * a / 255, truncated; alpha 0 gives all 0).
Bgra Premultiplied(Bgra p);

// ---- Bounds ----
// Bytes placed so that their last byte is the last one of a committed page, followed by an inaccessible page:
// any read past the end faults at once.
class GuardedBytes {
public:
    // Room for up to `capacity` bytes, none placed yet.
    explicit GuardedBytes(size_t capacity);
    // The bytes, placed at once.
    explicit GuardedBytes(const Bytes& bytes) : GuardedBytes(bytes.size()) { Place(bytes); }
    ~GuardedBytes();
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    size_t capacity() const { return capacity_; }
    // Places the bytes (at most capacity()) in front of the inaccessible page, replacing those placed before.
    std::span<uint8_t> Place(const Bytes& bytes);
    // The bytes placed last.
    std::span<uint8_t> span() const { return placed_; }

private:
    uint8_t* base_ = nullptr;
    size_t capacity_ = 0;
    std::span<uint8_t> placed_;
};

}  // namespace fixtures
