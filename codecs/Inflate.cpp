#include "codecs/Inflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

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

// Lengths for symbols 257 + i; entries 29 to 31 copy nothing.
constexpr uint16_t LenBase[32] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                                  35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0,  0};
constexpr uint8_t LenExtra[32] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                  3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 0, 0, 0};
// Distance codes 30 and 31 reach up to 65536 bytes back.
constexpr uint16_t DistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                   49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                   2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t DistExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
                                   7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr auto kLitLeaves = [] {
    std::array<uint32_t, 288> a{};
    for (uint32_t s = 0; s < 256; ++s) a[s] = Leaf(kLiteral, s | s << 8);
    a[256] = Leaf(kSpecial, 0);
    for (uint32_t s = 257; s < 288; ++s)
        a[s] = s < 286 ? Leaf(0, LenBase[s - 257], LenExtra[s - 257]) : Leaf(kSpecial, 1);
    return a;
}();
constexpr auto kDistLeaves = [] {
    std::array<uint32_t, 32> a{};
    for (uint32_t d = 0; d < 32; ++d) a[d] = Leaf(0, DistBase[d], DistExtra[d]);
    return a;
}();
constexpr auto kCodeLengthLeaves = [] {
    std::array<uint32_t, 19> a{};
    for (uint32_t s = 0; s < 19; ++s) a[s] = Leaf(kLiteral, s);
    return a;
}();

// Root bits of the lookup tables, and the most slots that a complete code can need: each subtable serves at
// least two codes longer than the root bits and has 2^(15 - root bits) slots.
constexpr int kLitRootBits = 11, kDistRootBits = 8, kCodeLengthRootBits = 7;
constexpr uint32_t kLitSlots = (1u << kLitRootBits) + 288 / 2 * (1u << (15 - kLitRootBits));
constexpr uint32_t kDistSlots = (1u << kDistRootBits) + 32 / 2 * (1u << (15 - kDistRootBits));
constexpr uint32_t kFixedLitSlots = 1u << 9, kFixedDistSlots = 1u << 5, kCodeLengthSlots = 1u << 7;

// The fast loop runs while at least this much input is left in the current part and this much room in the window:
// the longest copy and the slack of its block writes.
constexpr size_t kInMargin = 32, kOutMargin = 258 + 6;
// The least room a sliding window keeps after its history.
constexpr size_t kMinBatchBytes = 4096;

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

bool cInflate::Inflate(std::vector<uint8_t>& output, const std::vector<uint8_t>& input, int32_t RawSize) {
    const std::span<const uint8_t> whole(input);
    return Inflate(std::span<uint8_t>(output), InflateInput{{&whole, 1}, input.size()}, RawSize);
}

bool cInflate::Inflate(std::span<uint8_t> output, const InflateInput& input, int32_t RawSize) {
    const size_t size = std::min(static_cast<size_t>(std::max(RawSize, int32_t{0})), output.size());
    return Run(input, output.data(), size, size, nullptr);
}

bool cInflate::Inflate(InflateSink& sink, const InflateInput& input, int32_t RawSize, size_t windowBytes) {
    const size_t limit = static_cast<size_t>(std::max(RawSize, int32_t{0}));
    // A window too small to slide would fail streams that a whole output takes.
    const size_t capacity = std::min(std::max(windowBytes, kHistoryBytes + kMinBatchBytes), limit);
    std::unique_ptr<uint8_t[]> window;
    try {
        window.reset(new uint8_t[std::max<size_t>(capacity, 1)]);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return Run(input, window.get(), capacity, limit, &sink);
}

bool cInflate::Run(const InflateInput& input, uint8_t* window, size_t windowSize, size_t limit, InflateSink* sink) {
    bool ok = false;
    try {
        InitInflateTables();
        Parts = input.parts.data();
        PartCount = input.parts.size();
        PartIndex = PartStart = PartLength = 0;
        PartData = nullptr;
        SeekInput(0);
        InSize = input.size;
        Out = window;
        OutCapacity = windowSize;
        OutLimit = limit;
        OutSize = std::min(OutCapacity, OutLimit);
        Sink = sink;
        InPos = 2;  // the zlib header, not looked at
        FillReach = 8 * 2;
        ok = DecodeStream();
        if (ok && Sink) Flush();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    Parts = nullptr;
    PartData = nullptr;
    Out = nullptr;
    Sink = nullptr;
    CurrentLit = CurrentDist = nullptr;
    Storage = std::vector<uint32_t>();
    return ok;
}

bool cInflate::SeekInput(size_t position) {
    if (position < PartStart || !PartData) {
        PartIndex = 0;
        PartStart = 0;
        PartLength = PartCount ? Parts[0].size() : 0;
        PartData = PartCount ? Parts[0].data() : nullptr;
    }
    while (position - PartStart >= PartLength) {
        if (PartIndex + 1 >= PartCount) return false;  // the zero tail
        PartStart += PartLength;
        ++PartIndex;
        PartLength = Parts[PartIndex].size();
        PartData = Parts[PartIndex].data();
    }
    return true;
}

void cInflate::CopyInput(uint8_t* to, size_t position, size_t count) {
    while (count > 0) {
        if (!SeekInput(position)) {
            std::memset(to, 0, count);
            return;
        }
        const size_t n = std::min(count, PartLength - (position - PartStart));
        std::memcpy(to, PartData + (position - PartStart), n);
        to += n;
        position += n;
        count -= n;
    }
}

void cInflate::Flush() {
    if (OutPos > Handed) Sink->Take(Out + Handed, OutPos - Handed);
    Handed = OutPos;
}

bool cInflate::MakeRoom() {
    // Without a sink, or once the window reaches to the stream's last possible byte, there is nothing to gain.
    if (!Sink || OutSize == OutLimit - OutBase || OutPos <= kHistoryBytes) return false;
    Flush();
    const size_t drop = OutPos - kHistoryBytes;
    std::memmove(Out, Out + drop, kHistoryBytes);
    OutBase += drop;
    OutPos = Handed = kHistoryBytes;
    OutSize = std::min(OutCapacity, OutLimit - OutBase);
    return true;
}

void cInflate::InitInflateTables() {
    Storage.assign(kLitSlots + kDistSlots + kFixedLitSlots + kFixedDistSlots + kCodeLengthSlots, 0);
    uint32_t* next = Storage.data();
    auto place = [&next](HuffmanTable& table, uint32_t capacity) {
        table = HuffmanTable{next, capacity};
        next += capacity;
    };
    place(LitTable, kLitSlots);
    place(DistTable, kDistSlots);
    place(FixedLitTable, kFixedLitSlots);
    place(FixedDistTable, kFixedDistSlots);
    place(CodeLengthTable, kCodeLengthSlots);
    CurrentLit = CurrentDist = nullptr;
    FixedBuilt = false;
    InPos = OutPos = OutBase = Handed = 0;
    BitBuffer = 0;
    BitCount = 0;
    FillReach = 0;
}

bool cInflate::DecodeStream() {
    for (;;) {
        uint32_t last, type;
        if (!ReadBits(1, last) || !ReadBits(2, type)) return false;
        if (type == 0) {
            if (!CopyStoredBlock()) return false;
        } else if (type == 3) {
            return false;
        } else {
            if ((type == 1 ? UseFixedCodes() : ReadDynamicCodes()) != 0) return false;
            if (!DecodeCompressedBlock()) return false;
        }
        if (last) return true;
    }
}

bool cInflate::CopyStoredBlock() {
    // Checked against the position a byte-at-a-time reader would have fetched up to, so a block ending just
    // short of the input's end is judged the same however far ahead this reader has fetched.
    const int64_t consumed = Consumed();  // the header bits were real, so pending bits are not negative
    const int64_t fetched = (std::max(FillReach, consumed) + 7) / 8;
    if (fetched + 4 > static_cast<int64_t>(InSize) - 1) return false;
    InPos = static_cast<size_t>((consumed + 7) / 8);  // give whole bytes back, drop the partial one
    uint8_t header[4];
    CopyInput(header, InPos, 4);
    const uint32_t len = header[0] | header[1] << 8;
    const uint32_t nlen = header[2] | header[3] << 8;
    InPos += 4;
    if (len != (~nlen & 0xFFFF)) return false;
    if (len > InSize - InPos || len > OutLimit - Written()) return false;
    for (size_t left = len, from = InPos; left > 0;) {
        if (OutPos == OutSize && !MakeRoom()) return false;  // cannot happen: the block fits the output
        const size_t n = std::min(left, OutSize - OutPos);
        CopyInput(Out + OutPos, from, n);
        from += n;
        OutPos += n;
        left -= n;
    }
    InPos += len;
    BitBuffer = 0;
    BitCount = 0;
    FillReach = 8 * static_cast<int64_t>(InPos);
    return true;
}

int cInflate::UseFixedCodes() {
    if (!FixedBuilt) {
        uint8_t lengths[288];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        if (int status = BuildHuffmanTable(FixedLitTable, lengths, 287, kLitLeaves.data(), kLitRootBits)) return status;
        std::fill(lengths, lengths + 32, 5);
        if (int status = BuildHuffmanTable(FixedDistTable, lengths, 31, kDistLeaves.data(), kDistRootBits))
            return status;
        FixedBuilt = true;
    }
    CurrentLit = &FixedLitTable;
    CurrentDist = &FixedDistTable;
    return 0;
}

int cInflate::ReadDynamicCodes() {
    uint32_t hlit, hdist, hclen;
    if (!ReadBits(5, hlit) || !ReadBits(5, hdist) || !ReadBits(4, hclen)) return 1;
    const int nlit = static_cast<int>(hlit) + 257, total = nlit + static_cast<int>(hdist) + 1;
    uint8_t lengths[288 + 32] = {};
    for (uint32_t j = 0; j < hclen + 4; ++j) {
        uint32_t len;
        if (!ReadBits(3, len)) return 1;
        lengths[CodeLengthOrder[j]] = static_cast<uint8_t>(len);
    }
    if (int status = BuildHuffmanTable(CodeLengthTable, lengths, 18, kCodeLengthLeaves.data(), kCodeLengthRootBits))
        return status;
    std::fill(lengths, lengths + 19, 0);
    for (int i = 0; i < total;) {
        const uint32_t symbol = EntryValue(DecodeSymbol(CodeLengthTable));
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint32_t repeat;
        uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0 || !ReadBits(2, repeat)) return 1;
            value = lengths[i - 1];
            repeat += 3;
        } else if (symbol == 17) {
            if (!ReadBits(3, repeat)) return 1;
            repeat += 3;
        } else {
            if (!ReadBits(7, repeat)) return 1;
            repeat += 11;
        }
        if (repeat > static_cast<uint32_t>(total - i)) return 1;
        std::fill(lengths + i, lengths + i + repeat, value);
        i += static_cast<int>(repeat);
    }
    if (int status = BuildHuffmanTable(LitTable, lengths, nlit - 1, kLitLeaves.data(), kLitRootBits)) return status;
    if (int status = BuildHuffmanTable(DistTable, lengths + nlit, total - nlit - 1, kDistLeaves.data(), kDistRootBits))
        return status;
    CurrentLit = &LitTable;
    CurrentDist = &DistTable;
    return 0;
}

// Returns what is left of the code space: 0 for a complete code (the only kind that is built), negative for an
// over-subscribed one, positive for an incomplete one (including a code without any symbol).
int cInflate::BuildHuffmanTable(HuffmanTable& table, const uint8_t* lengths, int lastSymbol, const uint32_t* leaves,
                                int rootBitsLimit) {
    int count[16] = {};
    for (int s = 0; s <= lastSymbol; ++s) ++count[lengths[s]];
    count[0] = 0;
    table.MaxLen = 0;
    table.MinLen = 16;
    for (int n = 1; n <= 15; ++n) {
        if (count[n] == 0) continue;
        table.MaxLen = n;
        table.MinLen = std::min(table.MinLen, n);
    }
    int left = 1;
    for (int n = 1; n <= table.MaxLen; ++n) {
        left = 2 * left - count[n];
        if (left < 0) return left;
    }
    if (left != 0) return left;

    uint32_t next[16] = {};
    for (uint32_t n = 1, code = 0; n <= static_cast<uint32_t>(table.MaxLen); ++n) {
        code = (code + count[n - 1]) << 1;
        next[n] = code;
    }
    const int root = std::min(table.MaxLen, rootBitsLimit), sub = table.MaxLen - root;
    const uint32_t rootSize = 1u << root, subSize = 1u << sub;
    uint32_t* const slots = table.Slots;
    std::fill(slots, slots + rootSize, 0);
    table.RootBits = root;
    uint32_t used = rootSize;
    for (int s = 0; s <= lastSymbol; ++s) {
        const int n = lengths[s];
        if (n == 0) continue;
        const uint32_t r = ReverseBits(next[n]++, n);
        if (n <= root) {
            const uint32_t leaf = WithCodeLength(leaves[s], static_cast<uint32_t>(n));
            for (uint32_t k = r; k < rootSize; k += 1u << n) slots[k] = leaf;
            continue;
        }
        uint32_t& link = slots[r & (rootSize - 1)];
        if (link == 0) {
            if (used + subSize > table.Capacity) return 1;  // cannot happen for a complete code
            link = kLink | used << 16 | static_cast<uint32_t>(sub) << 8 | static_cast<uint32_t>(root);
            used += subSize;
        }
        uint32_t* const subSlots = slots + EntryValue(link);
        const uint32_t leaf = WithCodeLength(leaves[s], static_cast<uint32_t>(n - root));
        for (uint32_t k = r >> root; k < subSize; k += 1u << (n - root)) subSlots[k] = leaf;
    }
    return 0;
}

uint32_t cInflate::ReverseBits(uint32_t value, int n) {
    uint32_t r = 0;
    for (int i = 0; i < n; ++i, value >>= 1) r = r << 1 | (value & 1);
    return r;
}

void cInflate::FillBitBuffer(int n) {
    // Pending bits are negative only when the input is used up, so the shift is never negative.
    while (BitCount < n && InPos < InSize) {
        BitBuffer |= static_cast<uint64_t>(InputByte(InPos++)) << BitCount;
        BitCount += 8;
    }
}

void cInflate::DropBits(int n) {
    BitBuffer >>= n;
    BitCount -= n;
}

// Fails when the input ends first; with a code completed past the end, even a read of 0 bits fails.
bool cInflate::ReadBits(int n, uint32_t& value) {
    FillBitBuffer(n);
    if (BitCount < n) return false;
    value = static_cast<uint32_t>(BitBuffer & ((1u << n) - 1));
    DropBits(n);
    return true;
}

// Past the end of the input the code is completed with zero bits. Returns the entry with the code's bits
// dropped and its extra bits still to read.
uint32_t cInflate::DecodeSymbol(const HuffmanTable& table) {
    FillBitBuffer(table.MaxLen);
    FillReach = std::max(FillReach, Consumed() + table.MaxLen);
    uint32_t e = table.Slots[BitBuffer & ((1u << table.RootBits) - 1)];
    if (e & kLink) {
        DropBits(table.RootBits);
        e = table.Slots[EntryValue(e) + (BitBuffer & ((1u << EntryCodeBits(e)) - 1))];
    }
    DropBits(static_cast<int>(EntryCodeBits(e)));
    return e;
}

bool cInflate::DecodeCompressedBlock() {
    for (;;) {
        if (OutSize - OutPos < kOutMargin) MakeRoom();
        if (!DecodeFast()) return false;
        if (OutSize - OutPos < kOutMargin) MakeRoom();
        // Near either end, or a symbol the fast loop leaves alone: one symbol the careful way.
        const uint32_t e = DecodeSymbol(*CurrentLit);
        if (e & kLiteral) {
            if (OutPos >= OutSize) return false;
            Out[OutPos++] = static_cast<uint8_t>(EntryByte(e));
            continue;
        }
        if ((e & kSpecial) && EntryValue(e) == 0) return true;  // end of block
        uint32_t extra;
        if (!ReadBits(static_cast<int>(EntryExtra(e)), extra)) return false;
        const size_t length = (e & kSpecial) ? 0 : EntryValue(e) + extra;
        const uint32_t d = DecodeSymbol(*CurrentDist);
        if (!ReadBits(static_cast<int>(EntryExtra(d)), extra)) return false;
        const size_t distance = EntryValue(d) + extra;
        if (length == 0) continue;  // symbols 286 and 287
        if (distance > Written() || length > OutSize - OutPos) return false;
        CopyMatch(Out + OutPos, distance, length);
        OutPos += length;
    }
}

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
