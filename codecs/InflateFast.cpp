// The decoder's fast loop: literals and copies decoded 64 bits of input at a time, with copies written in whole
// blocks, while the input and the window leave room for the longest step.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "codecs/Inflate.h"
#include "codecs/InflateEntries.h"

using namespace inflate_entries;

namespace {

inline uint64_t Load64(const uint8_t* p) {  // little-endian
    uint64_t v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, 8);
    } else {
        for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    }
    return v;
}

template <size_t N>
inline void Move(uint8_t* to, const uint8_t* from) {  // N bytes, read whole before any is written
    uint8_t chunk[N];
    std::memcpy(chunk, from, N);
    std::memcpy(to, chunk, N);
}

// Writes the first n bytes of `bytes` at `to` (none for n <= 0, all 16 for n >= 16; -64 < n < 64). The 16 bytes
// at `to` are read and the ones after the first n written back as they were, so that nothing after them changes:
// the output after a stream's end stays as it was.
#if defined(__SSE2__)
using Block = __m128i;
inline Block LoadBlock(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void StoreBlock(uint8_t* p, Block v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline Block RepeatWord(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
inline void StoreFirst(uint8_t* to, Block bytes, ptrdiff_t n) {
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i keep = _mm_cmplt_epi8(lanes, _mm_set1_epi8(static_cast<char>(n)));
    StoreBlock(to, _mm_or_si128(_mm_and_si128(keep, bytes), _mm_andnot_si128(keep, LoadBlock(to))));
}
#else
struct Block {
    uint64_t lo, hi;
};
inline Block LoadBlock(const uint8_t* p) { return {Load64(p), Load64(p + 8)}; }
inline void StoreBlock(uint8_t* p, Block v) {
    uint8_t b[16];
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(b, &v.lo, 8);
        std::memcpy(b + 8, &v.hi, 8);
    } else {
        for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v.lo >> 8 * i), b[8 + i] = static_cast<uint8_t>(v.hi >> 8 * i);
    }
    std::memcpy(p, b, 16);
}
inline Block RepeatWord(uint32_t v) { return {0x0000000100000001ull * v, 0x0000000100000001ull * v}; }
inline void StoreFirst(uint8_t* to, Block bytes, ptrdiff_t n) {
    const Block old = LoadBlock(to);
    n = std::clamp<ptrdiff_t>(n, 0, 16);
    const uint64_t keepLo = n >= 8 ? ~uint64_t{0} : (uint64_t{1} << 8 * n) - 1;
    const uint64_t keepHi = n <= 8 ? 0 : n == 16 ? ~uint64_t{0} : (uint64_t{1} << 8 * (n - 8)) - 1;
    StoreBlock(to, {(bytes.lo & keepLo) | (old.lo & ~keepLo), (bytes.hi & keepHi) | (old.hi & ~keepHi)});
}
#endif

// The same for the fast loop, whose copies are 3 to 258 bytes long, with room for 16 bytes from the start of
// every copy: whole blocks wherever the period allows, and nothing written after the copy's end.
inline void CopyMatchFast(uint8_t* out, size_t distance, size_t length) {
    const uint8_t* from = out - distance;
    if (length <= 16 && length <= distance) {  // the source lies wholly before the copy
        StoreFirst(out, LoadBlock(from), static_cast<ptrdiff_t>(length));
        return;
    }
    if (length <= 48 && distance >= 16) {
        // Each block reads only what the blocks before it have written, whatever the length: no branches.
        StoreBlock(out, LoadBlock(from));
        StoreFirst(out + 16, LoadBlock(from + 16), static_cast<ptrdiff_t>(length) - 16);
        StoreFirst(out + 32, LoadBlock(from + 32), static_cast<ptrdiff_t>(length) - 32);
        return;
    }
    if (length <= distance) {
        size_t i = 0;
        do {
            StoreBlock(out + i, LoadBlock(from + i));
            i += 16;
        } while (i + 16 <= length);
        if (i < length) StoreBlock(out + length - 16, LoadBlock(from + length - 16));
        return;
    }
    if (distance >= 8) {
        // Every word read lies wholly before the word being written, so whole words repeat the period.
        size_t i = 0;
        if (distance >= 16) {
            do {
                StoreBlock(out + i, LoadBlock(from + i));
                i += 16;
            } while (i + 16 <= length);
            if (i < length) StoreBlock(out + length - 16, LoadBlock(from + length - 16));
        } else {
            do {
                Move<8>(out + i, from + i);
                i += 8;
            } while (i + 8 <= length);
            if (i < length) Move<8>(out + length - 8, from + length - 8);
        }
        return;
    }
    if (distance == 1 || distance == 2 || distance == 4) {
        // A period that divides 16: the repeated block, turned to the phase of the place it is written at.
        uint32_t word;
        if (distance == 1) {
            word = 0x01010101u * from[0];
        } else if (distance == 2) {
            uint16_t v;
            std::memcpy(&v, from, 2);
            word = 0x00010001u * v;
        } else {
            std::memcpy(&word, from, 4);
        }
        const Block block = RepeatWord(word);
        if (length < 16) {
            StoreFirst(out, block, static_cast<ptrdiff_t>(length));
            return;
        }
        size_t i = 0;
        do {
            StoreBlock(out + i, block);
            i += 16;
        } while (i + 16 <= length);
        if (i < length) {
            const uint32_t phase = static_cast<uint32_t>(length & (distance - 1)) * 8;
            StoreBlock(out + length - 16, RepeatWord(phase ? word >> phase | word << (32 - phase) : word));
        }
        return;
    }
    CopyMatch(out, distance, length);
}

}  // namespace

// Literals and copies while at least 32 input bytes are left in the current part and 264 bytes of room in the
// window, 64 bits of input at a time: up to three literals, or a length and its distance, per fill of the bit
// buffer. Its lookups lie at least 9 bytes before the input's end and so never decide a stored block's first
// check, which is why they leave FillReach alone. Stops, without consuming it, at any other symbol.
bool cInflate::DecodeFast() {
    if (OutSize < kOutMargin || OutPos > OutSize - kOutMargin) return true;
    if (!SeekInput(InPos) || PartLength - (InPos - PartStart) < kInMargin) return true;
    const uint8_t* in = PartData + (InPos - PartStart);
    const uint8_t* const inLast = PartData + PartLength - kInMargin;
    uint8_t* out = Out + OutPos;
    uint8_t* const outLast = Out + OutSize - kOutMargin;
    const size_t base = OutBase;
    uint64_t bits = BitBuffer;
    uint32_t count = static_cast<uint32_t>(BitCount);
    const uint32_t* const lit = CurrentLit->Slots;
    const uint32_t* const dist = CurrentDist->Slots;
    const uint32_t litRoot = static_cast<uint32_t>(CurrentLit->RootBits);
    const uint32_t distRoot = static_cast<uint32_t>(CurrentDist->RootBits);
    const uint64_t litMask = (uint64_t{1} << litRoot) - 1, distMask = (uint64_t{1} << distRoot) - 1;
    bool ok = true;

    // At least 56 bits pending afterwards: a literal code takes at most 15, a length with its extra bits 20 and a
    // distance with its extra bits 29.
    auto refill = [&] {
        bits |= Load64(in) << count;
        in += (63 - count) >> 3;
        count |= 56;
    };
    auto consume = [&](uint32_t n) {
        bits >>= n;
        count -= n;
    };

    if (in > inLast || out > outLast) return true;
    refill();
    uint32_t e = lit[bits & litMask];  // the next entry, looked up ahead of time throughout
    do {
        // Here at least 56 bits are pending.
        const uint64_t bitsBefore = bits;
        const uint32_t countBefore = count;
        if (e & kLink) {
            consume(litRoot);
            e = lit[EntryValue(e) + (bits & ((uint64_t{1} << EntryCodeBits(e)) - 1))];
        }
        if (e & kLiteral) {
            // Two more literals fit in what is pending.
            consume(EntryBits(e));
            *out++ = static_cast<uint8_t>(EntryByte(e));
            e = lit[bits & litMask];
            if (e & kLiteral) {
                consume(EntryBits(e));
                *out++ = static_cast<uint8_t>(EntryByte(e));
                e = lit[bits & litMask];
                if (e & kLiteral) {
                    consume(EntryBits(e));
                    *out++ = static_cast<uint8_t>(EntryByte(e));
                    e = lit[bits & litMask];
                }
            }
            refill();
            continue;
        }
        if (e & kSpecial) {
            bits = bitsBefore, count = countBefore;
            break;
        }
        const uint64_t lengthBits = bits;
        consume(EntryBits(e));
        const size_t length = EntryValue(e) +
                              static_cast<size_t>((lengthBits & ((uint64_t{1} << EntryBits(e)) - 1)) >> EntryCodeBits(e));
        uint32_t d = dist[bits & distMask];
        if (d & kLink) {
            consume(distRoot);
            d = dist[EntryValue(d) + (bits & ((uint64_t{1} << EntryCodeBits(d)) - 1))];
        }
        const uint64_t distanceBits = bits;
        consume(EntryBits(d));
        const size_t distance = EntryValue(d) + static_cast<size_t>(
                                                    (distanceBits & ((uint64_t{1} << EntryBits(d)) - 1)) >> EntryCodeBits(d));
        if (distance > static_cast<size_t>(out - Out) + base) {
            ok = false;
            break;
        }
        e = lit[bits & litMask];
        refill();
        CopyMatchFast(out, distance, length);
        out += length;
    } while (in <= inLast && out <= outLast);
    InPos = PartStart + static_cast<size_t>(in - PartData);
    OutPos = static_cast<size_t>(out - Out);
    BitBuffer = bits;
    BitCount = static_cast<int>(count);
    return ok;
}
