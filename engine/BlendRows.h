// The engine's compositing of one row of premultiplied B, G, R, A pixels over a destination row: the plain rule
// per pixel, and beside it a path that does four pixels at a time with SSE2 and gives the same bytes.
#pragma once
#include <cstdint>

#include "base/Arithmetic.h"
#include "engine/modParsers.h"

namespace blendrows {

// The grey value of a premultiplied pixel: B x wB + G x wG + R x wR rounded, halves to even. The products are
// kept per byte value; every product and their sum are exact in double precision, so the result is the same
// as computing it per pixel.
class GreyScale {
public:
    explicit GreyScale(int32_t selector) {
        float wR, wG, wB;
        modParsers::GetGrayScaleWeights(selector, wR, wG, wB);
        for (int v = 0; v < 256; ++v) {
            b_[v] = v * static_cast<double>(wB);
            g_[v] = v * static_cast<double>(wG);
            r_[v] = v * static_cast<double>(wR);
        }
    }
    uint32_t operator()(const uint8_t* p) const {
        return static_cast<uint32_t>(RoundHalfEven(b_[p[0]] + g_[p[1]] + r_[p[2]]));
    }

private:
    double b_[256], g_[256], r_[256];
};

// One row: n source pixels (4 bytes) over n destination pixels of Bytes bytes (3 = a 24-bit section, 4 = a host
// image or a 32-bit surface) at opacity O (0 to 255); with Alpha the destination's alpha is blended too (a host
// image). A result that does not fit a byte (only possible for a colour above its alpha) leaves that byte as it
// was.
template <int Bytes, bool Alpha, bool Grey>
void BlendRow(uint8_t* d, const uint8_t* s, int32_t n, uint32_t O, const GreyScale* grey) {
    if (O == 255) {
        for (int32_t x = 0; x < n; ++x, s += 4, d += Bytes) {
            const uint32_t a = s[3];
            if (a == 0) continue;
            if (a == 255) {
                if constexpr (Grey) {
                    const uint8_t g = static_cast<uint8_t>((*grey)(s));
                    d[0] = d[1] = d[2] = g;
                } else {
                    d[0] = s[0];
                    d[1] = s[1];
                    d[2] = s[2];
                }
                if constexpr (Alpha) d[3] = 255;
                continue;
            }
            const uint32_t rest = 255 - a;
            if constexpr (Grey) {
                const uint32_t g = (*grey)(s);
                for (int c = 0; c < 3; ++c) {
                    const uint32_t v = rest * d[c] / 255 + g;
                    if (v <= 255) d[c] = static_cast<uint8_t>(v);
                }
            } else {
                for (int c = 0; c < 3; ++c) {
                    const uint32_t v = rest * d[c] / 255 + s[c];
                    if (v <= 255) d[c] = static_cast<uint8_t>(v);
                }
            }
            if constexpr (Alpha) d[3] = static_cast<uint8_t>(rest * d[3] / 255 + a);
        }
        return;
    }
    for (int32_t x = 0; x < n; ++x, s += 4, d += Bytes) {
        const uint32_t a = s[3];
        if (a == 0) continue;
        const uint32_t k = 255 - a * O / 255;
        if constexpr (Grey) {
            const uint32_t g = (*grey)(s)*O;
            for (int c = 0; c < 3; ++c) {
                const uint32_t v = (k * d[c] + g) / 255;
                if (v <= 255) d[c] = static_cast<uint8_t>(v);
            }
        } else {
            for (int c = 0; c < 3; ++c) {
                const uint32_t v = (k * d[c] + s[c] * O) / 255;
                if (v <= 255) d[c] = static_cast<uint8_t>(v);
            }
        }
        if constexpr (Alpha) d[3] = static_cast<uint8_t>((k * d[3] + a * O) / 255);
    }
}

template <int Bytes, bool Alpha>
void BlendRow(uint8_t* d, const uint8_t* s, int32_t n, uint32_t O, const GreyScale* grey) {
    if (grey)
        BlendRow<Bytes, Alpha, true>(d, s, n, O, grey);
    else
        BlendRow<Bytes, Alpha, false>(d, s, n, O, nullptr);
}

// The colour rule over 4-byte destination pixels, four pixels at a time, exactly as BlendRow<4, ...> gives it.
// blendAlpha: the destination's alpha is blended (a host image); otherwise every one of the n destination
// pixels has its alpha byte set to 0 (a 32-bit surface, whose alpha bytes the 24-bit round trip would clear).
#if defined(__SSE2__)
constexpr bool kHasSse2 = true;
void BlendRowSse2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t O, bool blendAlpha);
#else
constexpr bool kHasSse2 = false;
#endif

// The same with the plain rule: what BlendRowSse2 must equal.
inline void BlendRowPlain(uint8_t* d, const uint8_t* s, int32_t n, uint32_t O, bool blendAlpha) {
    if (blendAlpha) {
        BlendRow<4, true, false>(d, s, n, O, nullptr);
        return;
    }
    for (int32_t x = 0; x < n; ++x) d[x * 4 + 3] = 0;
    BlendRow<4, false, false>(d, s, n, O, nullptr);
}

// The fastest of the two.
inline void BlendRowColour(uint8_t* d, const uint8_t* s, int32_t n, uint32_t O, bool blendAlpha) {
#if defined(__SSE2__)
    BlendRowSse2(d, s, n, O, blendAlpha);
#else
    BlendRowPlain(d, s, n, O, blendAlpha);
#endif
}

}  // namespace blendrows
