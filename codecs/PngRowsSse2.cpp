// Sub, Average and Paeth a pixel at a time: each pixel depends on the one to its left, so the bytes of one pixel
// go together. Paeth works in 16-bit lanes, where p - a, p - b and p - c cannot overflow; Average takes the
// rounded-up mean of the byte pair and removes the half that the format's truncating mean drops.
#include "codecs/PngRows.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pngrows {

#if defined(__SSE2__)
namespace {

template <int Step>
inline __m128i LoadPixel(const uint8_t* p) {
    uint32_t v = 0;
    std::memcpy(&v, p, Step);
    return _mm_cvtsi32_si128(static_cast<int>(v));
}

template <int Step>
inline void StorePixel(uint8_t* p, __m128i v) {
    const uint32_t bits = static_cast<uint32_t>(_mm_cvtsi128_si32(v));
    std::memcpy(p, &bits, Step);
}

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

template <int Step>
void Sub(const uint8_t* stored, uint8_t* row, size_t count) {
    __m128i left = _mm_setzero_si128();
    for (size_t i = 0; i < count; i += Step) {
        left = _mm_add_epi8(LoadPixel<Step>(stored + i), left);
        StorePixel<Step>(row + i, left);
    }
}

template <int Step>
void Average(const uint8_t* stored, uint8_t* row, const uint8_t* previous, size_t count) {
    const __m128i one = _mm_set1_epi8(1);
    __m128i left = _mm_setzero_si128();
    for (size_t i = 0; i < count; i += Step) {
        const __m128i up = LoadPixel<Step>(previous + i);
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(left, up), _mm_and_si128(_mm_xor_si128(left, up), one));
        left = _mm_add_epi8(LoadPixel<Step>(stored + i), mean);
        StorePixel<Step>(row + i, left);
    }
}

template <int Step>
void Paeth(const uint8_t* stored, uint8_t* row, const uint8_t* previous, size_t count) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, c = zero;  // left and upper left, in 16-bit lanes
    for (size_t i = 0; i < count; i += Step) {
        const __m128i b = _mm_unpacklo_epi8(LoadPixel<Step>(previous + i), zero);
        const __m128i towardsA = _mm_sub_epi16(b, c);  // p - a
        const __m128i towardsB = _mm_sub_epi16(a, c);  // p - b
        const __m128i pa = Abs16(towardsA), pb = Abs16(towardsB), pc = Abs16(_mm_add_epi16(towardsA, towardsB));
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        // a when pa is the smallest, else b when pb is, else c: the format's order for ties.
        const __m128i takeA = _mm_cmpeq_epi16(pa, smallest), takeB = _mm_cmpeq_epi16(pb, smallest);
        const __m128i bOrC = _mm_or_si128(_mm_and_si128(takeB, b), _mm_andnot_si128(takeB, c));
        const __m128i predicted = _mm_or_si128(_mm_and_si128(takeA, a), _mm_andnot_si128(takeA, bOrC));
        const __m128i out = _mm_add_epi8(LoadPixel<Step>(stored + i), _mm_packus_epi16(predicted, predicted));
        StorePixel<Step>(row + i, out);
        a = _mm_unpacklo_epi8(out, zero);
        c = b;
    }
}

template <int Step>
bool Unfilter(uint8_t filterType, const uint8_t* stored, uint8_t* row, const uint8_t* previous, size_t count) {
    switch (filterType) {
    case 1: Sub<Step>(stored, row, count); return true;
    case 3: Average<Step>(stored, row, previous, count); return true;
    case 4: Paeth<Step>(stored, row, previous, count); return true;
    default: return false;
    }
}

}  // namespace

bool UnfilterRowSse2(uint8_t filterType, const uint8_t* stored, uint8_t* row, const uint8_t* previous, size_t count,
                     int step) {
    if (step == 4 && count % 4 == 0) return Unfilter<4>(filterType, stored, row, previous, count);
    if (step == 3 && count % 3 == 0) return Unfilter<3>(filterType, stored, row, previous, count);
    return false;
}
#else
bool UnfilterRowSse2(uint8_t, const uint8_t*, uint8_t*, const uint8_t*, size_t, int) { return false; }
#endif

}  // namespace pngrows
