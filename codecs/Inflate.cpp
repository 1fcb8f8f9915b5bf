#include "codecs/Inflate.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "codecs/InflateEntries.h"

using namespace inflate_entries;

namespace {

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

// The least room a sliding window keeps after its history.
constexpr size_t kMinBatchBytes = 4096;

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

