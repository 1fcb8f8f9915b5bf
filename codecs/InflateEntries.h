// What the exact decoder (Inflate.cpp) and its fast loop (InflateFast.cpp) share: the lookup tables' entries and
// the copy of a match one byte at a time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace inflate_entries {

// A table entry: bits 0-5 the bits it consumes in all (code, plus the extra bits of a length or distance; for a
// link the root bits), bits 8-11 the code's own bits (for a link the subtable's index bits), bits 12-15 its kind,
// bits 16-31 its value: a literal byte in bits 16-23 (and again in bits 24-31), or a length or distance base, the
// plain symbol of the code-length code, or a subtable's offset. In a subtable the code's bits count from the end of
// the root bits. Lengths and distances have no kind bit.
constexpr uint32_t kLiteral = 0x2000;  // literal byte; also the plain symbol of the code-length code
constexpr uint32_t kLink = 0x4000;
constexpr uint32_t kSpecial = 0x8000;  // end of block (value 0); symbols 286 and 287, a copy of length 0 (value 1)

// A leaf before its code length is known: the kind, the value and, in the low bits, the number of extra bits.
constexpr uint32_t Leaf(uint32_t kind, uint32_t value, uint32_t extra = 0) { return kind | value << 16 | extra; }
// The leaf of a code of n bits.
constexpr uint32_t WithCodeLength(uint32_t leaf, uint32_t n) { return (leaf + n) | n << 8; }
constexpr uint32_t EntryBits(uint32_t e) { return e & 63; }
constexpr uint32_t EntryCodeBits(uint32_t e) { return (e >> 8) & 15; }
constexpr uint32_t EntryExtra(uint32_t e) { return EntryBits(e) - EntryCodeBits(e); }
constexpr uint32_t EntryValue(uint32_t e) { return e >> 16; }
constexpr uint32_t EntryByte(uint32_t e) { return (e >> 16) & 0xFF; }

// The fast loop runs while at least this much input is left in the current part and this much room in the window:
// the longest copy and the slack of its block writes.
constexpr size_t kInMargin = 32, kOutMargin = 258 + 6;

// The bytes before `out` repeat with period `distance`, one byte at a time as the format defines; writes
// exactly `length` bytes and nothing after them (a stream may end there, and the output after its end stays as
// it was). For the slow path: any length, including 0.
inline void CopyMatch(uint8_t* out, size_t distance, size_t length) {
    if (distance == 1) {
        std::memset(out, out[-1], length);
        return;
    }
    size_t done = 0;
    if (distance < 8) {
        // Once a few bytes are written, a multiple of the period of at least 8 serves as well.
        const size_t step = distance * ((7 + distance) / distance);
        for (const size_t head = std::min(length, step - distance); done < head; ++done) out[done] = *(out + done - distance);
        distance = step;
    }
    for (; length - done >= 8; done += 8) std::memcpy(out + done, out + done - distance, 8);
    for (; done < length; ++done) out[done] = *(out + done - distance);
}

}  // namespace inflate_entries
