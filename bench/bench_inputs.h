// Inputs of the benchmarks, made on the spot: a setup screen (678 x 414 RGBA: gradients, translucent panels,
// glyph-like marks) and a photo-like picture (2048 x 2048 RGB: smooth noise with sensor grain), as filtered PNG
// rows, their zlib stream and a whole PNG file. zlib (zlib1.dll, loaded at run time) compresses them.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "support/bytes.h"

namespace benchinputs {

using Bytes = std::vector<uint8_t>;

// Function pointers into zlib1.dll. They stay null until Load succeeds. MakeSample and Chunk call
// through them without checking, so Load must run first.
struct Zlib {
    int (*compress2)(uint8_t*, unsigned long*, const uint8_t*, unsigned long, int) = nullptr;
    int (*uncompress)(uint8_t*, unsigned long*, const uint8_t*, unsigned long) = nullptr;
    unsigned long (*crc32)(unsigned long, const uint8_t*, unsigned) = nullptr;
    unsigned long (*compressBound)(unsigned long) = nullptr;

    // Succeeds only when the library loads and all four exports resolve. The && chain stops at the
    // first missing name and leaves the later pointers null. The handle is never freed here, so
    // the resolved pointers stay valid for the whole process.
    bool Load() {
        HMODULE lib = LoadLibraryA("zlib1.dll");
        if (!lib) return false;
        auto get = [lib](auto& f, const char* name) {
            // Casts through void* to the exact pointer type of whichever member it is given, so
            // one helper serves all four signatures.
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
            return f != nullptr;
        };
        return get(compress2, "compress2") && get(uncompress, "uncompress") && get(crc32, "crc32") &&
               get(compressBound, "compressBound");
    }
};
// One shared instance for every file that includes this header.
inline Zlib zlib;

// Deterministic smooth noise: bilinear interpolation of a lattice of pseudo-random values.
struct ValueNoise {
    uint32_t seed;
    // Mixes the seed and the integer lattice point into a value in [0, 1] taken from 16 bits of
    // the hash. The same seed and point always give the same value.
    double Lattice(int x, int y) const {
        uint32_t h = seed ^ (static_cast<uint32_t>(x) * 0x8DA6B343u) ^ (static_cast<uint32_t>(y) * 0xD8163841u);
        h = (h ^ (h >> 13)) * 0x5BD1E995u;
        return ((h ^ (h >> 15)) & 0xFFFF) / 65535.0;
    }
    double At(double x, double y) const {
        // floor rather than truncation, so negative coordinates fall into the right cell: x =
        // -0.25 gives x0 = -1 and fx = 0.75.
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        // The weights 3f^2 - 2f^3 flatten the slope at cell edges, and f = 0.5 still gives 0.5.
        // The result is a weighted mean of four lattice values, so it stays in [0, 1].
        const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
        const double a = Lattice(x0, y0) + (Lattice(x0 + 1, y0) - Lattice(x0, y0)) * sx;
        const double b = Lattice(x0, y0 + 1) + (Lattice(x0 + 1, y0 + 1) - Lattice(x0, y0 + 1)) * sx;
        return a + (b - a) * sy;
    }
};

// Clamps and then truncates: 254.9 becomes 254, and -3 becomes 0.
inline uint8_t Clamp(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

// A setup screen: soft background gradient, translucent rounded panels with anti-aliased edges, button-like
// shapes and rows of glyph-like marks; transparent corners.
inline Bytes SetupScreen(int w, int h) {
    Bytes px(static_cast<size_t>(w) * h * 4);
    const ValueNoise noise{7};
    // d is the signed distance to the outline, negative inside. A pixel on the outline gets 0.5
    // and one half a pixel inside gets 1. With the outer box (r = 18), pixel (0, 0) has d =
    // hypot(18, 18) - 18 ≈ 7.5, so coverage 0 and a transparent corner.
    auto roundedBox = [](double x, double y, double x0, double y0, double x1, double y1, double r) {
        const double cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
        const double d = std::hypot(x - cx, y - cy) - r;
        return std::clamp(0.5 - d, 0.0, 1.0);  // coverage
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double r = 30 + 60.0 * y / h, g = 90 + 80.0 * x / w, b = 170 + 50 * noise.At(x / 90.0, y / 90.0);
            double a = 255 * roundedBox(x, y, 0, 0, w, h, 18);
            const double panel = roundedBox(x, y, 40, 60, w - 40, h - 90, 12);
            // Each layer pulls the colour toward its own by its coverage: the panel 80% toward
            // near white, the button fully toward (255, 140, 0). This makes anti-aliased edges
            // blend.
            r += (250 - r) * 0.8 * panel;
            g += (250 - g) * 0.8 * panel;
            b += (252 - b) * 0.8 * panel;
            const double button = roundedBox(x, y, w - 200, h - 70, w - 40, h - 25, 20);
            r += (255 - r) * button;
            g += (140 - g) * button;
            b += (0 - b) * button;
            // Marks appear only where the panel fully covers and inside the margins. (y / 6) % 4
            // != 3 leaves every fourth 6-row band blank (rows 18 to 23 of each 24), like gaps
            // between text lines. Clamp keeps the darkening by 200 at 0 or above.
            if (panel > 0.99 && y > 90 && y < h - 120 && (y / 6) % 4 != 3 && x > 70 && x < w - 70) {
                const double glyph = noise.At(x / 2.3, y / 2.3) > 0.62 ? 1 : 0;
                r -= 200 * glyph;
                g -= 200 * glyph;
                b -= 200 * glyph;
            }
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = Clamp(r);
            p[1] = Clamp(g);
            p[2] = Clamp(b);
            p[3] = Clamp(a);
        }
    return px;  // red, green, blue, alpha per pixel, rows from the top
}

// Photo-like: several octaves of smooth noise for shapes and shading, plus sensor-like grain.
inline Bytes Photo(int w, int h) {
    Bytes px(static_cast<size_t>(w) * h * 3);
    const ValueNoise n1{11}, n2{12}, n3{13};
    uint32_t grain = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The weights 0.6, 0.3 and 0.1 sum to 1, so base stays in [0, 1]. hue reuses n2 at a
            // far coarser scale, shifted by 9 cells.
            const double base = n1.At(x / 300.0, y / 300.0) * 0.6 + n2.At(x / 60.0, y / 60.0) * 0.3 +
                                n3.At(x / 12.0, y / 12.0) * 0.1;
            const double hue = n2.At(x / 500.0 + 9, y / 500.0);
            // One linear congruential step per pixel, from a fixed seed in a fixed order, so the
            // grain repeats on every run. Its top 4 bits give an offset from -8 to 7.
            grain = grain * 1664525u + 1013904223u;
            const double g = static_cast<int>(grain >> 28) - 8;
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
            // hue scales red and blue in opposite directions, each by 0.7 to 1.3, while green
            // follows base alone.
            p[0] = Clamp(255 * base * (0.7 + 0.6 * hue) + g);
            p[1] = Clamp(255 * base + g);
            p[2] = Clamp(255 * base * (1.3 - 0.6 * hue) + g);
        }
    return px;
}

// Filters each row with the filter whose output has the smallest sum of absolute values (as encoders do).
inline Bytes FilterRows(const Bytes& px, int w, int h, int bpp) {
    const size_t rowBytes = static_cast<size_t>(w) * bpp;
    Bytes out;
    out.reserve((rowBytes + 1) * h);
    Bytes candidate(rowBytes), best(rowBytes);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = &px[y * rowBytes];
        // On the first row b and c read as 0, so Up yields the same bytes as None, and Paeth the
        // same as Sub.
        const uint8_t* up = y > 0 ? row - rowBytes : nullptr;
        long bestSum = -1;
        uint8_t bestType = 0;
        for (uint8_t type = 0; type <= 4; ++type) {
            long sum = 0;
            for (size_t i = 0; i < rowBytes; ++i) {
                // a is the same channel of the previous pixel, b the byte above, c the byte
                // above-left; each is 0 outside the picture.
                const int a = i >= static_cast<size_t>(bpp) ? row[i - bpp] : 0, b = up ? up[i] : 0,
                          c = up && i >= static_cast<size_t>(bpp) ? up[i - bpp] : 0;
                int pred = 0;
                if (type == 1) pred = a;
                if (type == 2) pred = b;
                if (type == 3) pred = (a + b) / 2;
                if (type == 4) {
                    // Paeth picks whichever of a, b, c is nearest p = a + b - c, preferring a,
                    // then b. Example: a = 10, b = 20, c = 15 gives p = 15 and distances 5, 5, 0,
                    // so c.
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                }
                // The subtraction wraps modulo 256. The sum reads each byte as signed, so 200
                // counts as 56.
                candidate[i] = static_cast<uint8_t>(row[i] - pred);
                sum += std::abs(static_cast<int8_t>(candidate[i]));
            }
            // Strict < keeps the lower type on ties. swap moves the buffer without copying; the
            // next type overwrites all of candidate's stale bytes.
            if (bestSum < 0 || sum < bestSum) {
                bestSum = sum;
                bestType = type;
                best.swap(candidate);
            }
        }
        out.push_back(bestType);
        out.insert(out.end(), best.begin(), best.end());
    }
    return out;
}

// Writes a big-endian data length, the 4-byte type, the data, and then a CRC-32 started from 0.
// The CRC covers the type and data from `at`, which is taken before the type is inserted.
inline void Chunk(Bytes& png, const char* type, const uint8_t* data, size_t size) {
    fixtures::PutBE32(png, static_cast<uint32_t>(size));
    const size_t at = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data, data + size);
    fixtures::PutBE32(png, static_cast<uint32_t>(zlib.crc32(0, &png[at], static_cast<unsigned>(size + 4))));
}

struct Sample {
    const char* name;
    int width, height;
    Bytes raw;   // filtered rows
    Bytes idat;  // their zlib stream
    Bytes png;
};

inline Sample MakeSample(const char* name, int w, int h, bool rgba) {
    Sample s{name, w, h, {}, {}, {}};
    const int bpp = rgba ? 4 : 3;
    s.raw = FilterRows(rgba ? SetupScreen(w, h) : Photo(w, h), w, h, bpp);
    // compressBound gives the worst-case size, so compress2 at level 6 fits. It writes the real
    // length back into size, and the buffer is shrunk to that.
    unsigned long size = zlib.compressBound(static_cast<unsigned long>(s.raw.size()));
    s.idat.resize(size);
    zlib.compress2(s.idat.data(), &size, s.raw.data(), static_cast<unsigned long>(s.raw.size()), 6);
    s.idat.resize(size);
    // The PNG signature, then IHDR: width, height, bit depth 8, colour type 6 (RGBA) or 2 (RGB),
    // and zero compression, filter and interlace methods.
    s.png = {137, 80, 78, 71, 13, 10, 26, 10};
    Bytes header;
    fixtures::PutBE32(header, static_cast<uint32_t>(w));
    fixtures::PutBE32(header, static_cast<uint32_t>(h));
    header.insert(header.end(), {8, static_cast<uint8_t>(rgba ? 6 : 2), 0, 0, 0});
    Chunk(s.png, "IHDR", header.data(), header.size());
    // IDAT chunks hold at most 8192 bytes each: a 20000-byte stream becomes 8192, 8192 and 3616.
    for (size_t at = 0; at < s.idat.size(); at += 8192)
        Chunk(s.png, "IDAT", &s.idat[at], std::min<size_t>(8192, s.idat.size() - at));
    Chunk(s.png, "IEND", nullptr, 0);
    return s;
}

}  // namespace benchinputs
