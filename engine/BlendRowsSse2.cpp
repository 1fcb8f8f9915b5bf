// The blend of a row four pixels at a time with SSE2. For a validly premultiplied pixel (no colour above its
// alpha) the plain rule needs no case apart: with opacity 255, d = (255 - a) x d / 255 + s gives d for a = 0 and
// s for a = 255, and never passes 255; with a lower opacity, k = 255 - a x O / 255 and (k x d + s x O) / 255 stay
// below 65536 before the division and give d for a = 0. Every product fits 16 bits, and x / 255 is exact for
// every 16-bit x as (x x 0x8081) >> 23. Groups with a pixel that is not validly premultiplied take the plain
// rule, which leaves the bytes that would overflow alone.
#include "engine/BlendRows.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace blendrows {

namespace {

inline __m128i Div255(__m128i x) {
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Each pixel's alpha in the four 16-bit lanes of that pixel (two pixels).
inline __m128i AlphaLanes(__m128i s) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF); }

}  // namespace

void BlendRowSse2(uint8_t* d, const uint8_t* s, int32_t n, uint32_t O, bool blendAlpha) {
    const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255);
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i keep = blendAlpha ? _mm_set1_epi32(-1) : _mm_set1_epi32(0x00FFFFFF);
    const __m128i o = _mm_set1_epi16(static_cast<short>(O));
    int32_t x = 0;
    for (; x + 4 <= n; x += 4, s += 16, d += 16) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i alphas = _mm_and_si128(sv, alphaBytes);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, zero)) == 0xFFFF) {  // all four transparent
            if (!blendAlpha)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                                 _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d)), keep));
            continue;
        }
        const bool opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alphaBytes)) == 0xFFFF;
        if (O == 255 && opaque) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_and_si128(sv, keep));
            continue;
        }
        const __m128i sl = _mm_unpacklo_epi8(sv, zero), sh = _mm_unpackhi_epi8(sv, zero);
        const __m128i al = AlphaLanes(sl), ah = AlphaLanes(sh);
        // A colour above its alpha: the plain rule.
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi16(sl, al), _mm_cmpgt_epi16(sh, ah)))) {
            BlendRowPlain(d, s, 4, O, blendAlpha);
            continue;
        }
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
        const __m128i dl = _mm_unpacklo_epi8(dv, zero), dh = _mm_unpackhi_epi8(dv, zero);
        __m128i lo, hi;
        if (O == 255) {
            lo = _mm_add_epi16(Div255(_mm_mullo_epi16(_mm_sub_epi16(c255, al), dl)), sl);
            hi = _mm_add_epi16(Div255(_mm_mullo_epi16(_mm_sub_epi16(c255, ah), dh)), sh);
        } else {
            // k = 255 - a x O / 255, the same for all four when they are opaque.
            __m128i kl, kh;
            if (opaque) {
                kl = kh = _mm_set1_epi16(static_cast<short>(255 - O));
            } else {
                kl = _mm_sub_epi16(c255, Div255(_mm_mullo_epi16(al, o)));
                kh = _mm_sub_epi16(c255, Div255(_mm_mullo_epi16(ah, o)));
            }
            lo = Div255(_mm_add_epi16(_mm_mullo_epi16(kl, dl), _mm_mullo_epi16(sl, o)));
            hi = Div255(_mm_add_epi16(_mm_mullo_epi16(kh, dh), _mm_mullo_epi16(sh, o)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_and_si128(_mm_packus_epi16(lo, hi), keep));
    }
    if (x < n) BlendRowPlain(d, s, n - x, O, blendAlpha);
}

}  // namespace blendrows

#endif
