// The picture the drawing benchmarks blend and scale: 678 x 414, an opaque ellipse with a soft rim and
// translucent stripes on a transparent ground, premultiplied.
#pragma once
#include <cmath>
#include <cstdint>

#include "engine/cImage32.h"

namespace benchpicture {

constexpr int kWidth = 678, kHeight = 414;

// Makes the picture in `img`; `counts`, when given, receives how many pixels are transparent, partly transparent
// and opaque.
inline void Make(cImage32& img, int (*counts)[3] = nullptr) {
    img.InitializeDIB(kWidth, kHeight);
    uint32_t seed = 1;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = img.BitsPointer() + static_cast<size_t>(y) * img.scanWidth();
        for (int x = 0; x < kWidth; ++x) {
            const double dx = (x - kWidth / 2.0) / (kWidth * 0.45), dy = (y - kHeight / 2.0) / (kHeight * 0.45);
            const double r = std::sqrt(dx * dx + dy * dy);
            int a = r < 0.8 ? 255 : r < 1.0 ? static_cast<int>((1.0 - r) / 0.2 * 255) : 0;
            if (a == 255 && (x / 24) % 5 == 0) a = 160;  // translucent stripes
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = row + x * 4;
            p[0] = static_cast<uint8_t>((seed >> 8 & 255) * a / 255);
            p[1] = static_cast<uint8_t>((x * 255 / kWidth) * a / 255);
            p[2] = static_cast<uint8_t>((y * 255 / kHeight) * a / 255);
            p[3] = static_cast<uint8_t>(a);
            if (counts) ++(*counts)[a == 0 ? 0 : a == 255 ? 2 : 1];
        }
    }
}

}  // namespace benchpicture
