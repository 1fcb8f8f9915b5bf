// The benchmarks' own blend of premultiplied pixels, written apart from the engine's: bench_compare sets the
// engine's row blend against it, and bench_control's pixel floor blends with it, so that a fault in the engine's
// blend shows as the engine's ways differing from it rather than being shared by the floor.
#pragma once
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace benchblend {

// x / 255 for 0 <= x <= 65535 in each 16-bit lane.
inline __m128i Div255(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7); }

// The reference blend of premultiplied pixels over 32-bit pixels, four at a time with SSE2, with the engine's
// rule for validly premultiplied pixels (a colour never above its alpha), which needs no case apart:
// O = 255: d = (255 - a) x d / 255 + s; otherwise k = 255 - a x O / 255 and d = (k x d + s x O) / 255. With
// keepAlpha false the destination's alpha byte is cleared (a device context's surface). It skips what the
// engine skips: four transparent pixels leave the destination as it is (but for the cleared alpha), and four
// opaque ones at full opacity are copied, so it is a limit for the engine's row blend.
class ReferenceBlend {
public:
    ReferenceBlend(uint32_t O, bool keepAlpha)
        : O_(O), keepAlpha_(keepAlpha), o_(_mm_set1_epi16(static_cast<short>(O))),
          alphaMask_(keepAlpha ? _mm_set1_epi32(-1) : _mm_set1_epi32(0x00FFFFFF)) {}

    // Four source pixels `sv` over the four destination pixels at d.
    void Four(uint8_t* d, __m128i sv) const {
        const __m128i zero = _mm_setzero_si128(), alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        const __m128i alphas = _mm_and_si128(sv, alphaBytes);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, zero)) == 0xFFFF) {
            if (!keepAlpha_)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                                 _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d)), alphaMask_));
            return;
        }
        if (O_ == 255 && _mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alphaBytes)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_and_si128(sv, alphaMask_));
            return;
        }
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        const __m128i lo = Blend2(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(dv, zero));
        const __m128i hi = Blend2(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(dv, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_and_si128(_mm_packus_epi16(lo, hi), alphaMask_));
    }
    // One source pixel over the destination pixel at d.
    void One(uint8_t* d, uint32_t sp) const {
        const __m128i zero = _mm_setzero_si128();
        uint32_t dp;
        std::memcpy(&dp, d, 4);
        const __m128i r = Blend2(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(sp)), zero),
                                 _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(dp)), zero));
        const uint32_t out = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_and_si128(_mm_packus_epi16(r, r), alphaMask_)));
        std::memcpy(d, &out, 4);
    }

private:
    // Two pixels in 16-bit lanes.
    __m128i Blend2(__m128i sp, __m128i dp) const {
        const __m128i c255 = _mm_set1_epi16(255);
        __m128i a = _mm_shufflelo_epi16(sp, 0xFF);
        a = _mm_shufflehi_epi16(a, 0xFF);
        if (O_ == 255) return _mm_add_epi16(Div255(_mm_mullo_epi16(_mm_sub_epi16(c255, a), dp)), sp);
        const __m128i k = _mm_sub_epi16(c255, Div255(_mm_mullo_epi16(a, o_)));
        return Div255(_mm_add_epi16(_mm_mullo_epi16(k, dp), _mm_mullo_epi16(sp, o_)));
    }
    uint32_t O_;
    bool keepAlpha_;
    __m128i o_, alphaMask_;
};

// n pixels of a row through the reference blend.
inline void ReferenceBlendRow(uint8_t* d, const uint8_t* s, int n, uint32_t O, bool keepAlpha) {
    const ReferenceBlend blend(O, keepAlpha);
    int x = 0;
    for (; x + 4 <= n; x += 4) blend.Four(d + x * 4, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x * 4)));
    for (; x < n; ++x) {
        uint32_t sp;
        std::memcpy(&sp, s + x * 4, 4);
        blend.One(d + x * 4, sp);
    }
}

}  // namespace benchblend
