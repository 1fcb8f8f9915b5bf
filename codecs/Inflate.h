// The PNG reader's own decoder of zlib-wrapped deflate data, for systems without a zlib library and for data
// that zlib refuses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class cInflate {
public:
    // Decodes the whole stream in `input` (read from element 0 to its end; the bytes after the compressed data
    // are expected to be zero) into the first `RawSize` bytes of `output`, never past the end of `output`.
    // The two zlib header bytes are skipped unchecked and the Adler-32 trailer is not read. True when the
    // stream ended at a final block without failure; the output may then be shorter than `RawSize`, and the
    // bytes after it are left as they were. After a failure the output's contents are unspecified.
    bool Inflate(std::vector<uint8_t>& output, const std::vector<uint8_t>& input, int32_t RawSize);

private:
    // One code as lookup slots: every slot whose low `RootBits` bits start a code holds that code's entry, or a
    // link to a subtable indexed by the bits after the first `RootBits` for codes longer than that.
    struct HuffmanTable {
        uint32_t* Slots = nullptr;
        uint32_t Capacity = 0;
        int RootBits = 0;
        int MinLen = 16;
        int MaxLen = 0;
    };

    void InitInflateTables();
    bool DecodeStream();
    bool CopyStoredBlock();
    int UseFixedCodes();
    int ReadDynamicCodes();
    bool DecodeCompressedBlock();
    bool DecodeFast();
    uint32_t DecodeSymbol(const HuffmanTable& table);
    static int BuildHuffmanTable(HuffmanTable& table, const uint8_t* lengths, int lastSymbol, const uint32_t* leaves,
                                 int rootBitsLimit);
    static uint32_t ReverseBits(uint32_t value, int n);
    void FillBitBuffer(int n);
    void DropBits(int n);
    bool ReadBits(int n, uint32_t& value);
    int64_t Consumed() const { return 8 * static_cast<int64_t>(InPos) - BitCount; }

    const uint8_t* In = nullptr;
    size_t InSize = 0;
    size_t InPos = 0;  // next input byte not yet in the bit buffer
    uint8_t* Out = nullptr;
    size_t OutSize = 0;
    size_t OutPos = 0;  // output bytes written
    uint64_t BitBuffer = 0;  // pending bits, the oldest in bit 0; zero above them once the input is used up
    int BitCount = 0;  // pending bits; below 0 when a code at the very end was completed with zero bits
    // The furthest input bit that any code lookup since the last stored block wanted in the bit buffer (at most
    // its longest code past the lookup's start). A stored block's first check is made against the input
    // position that a reader fetching one byte at a time, just as many as each step needs, would have reached.
    int64_t FillReach = 0;
    std::vector<uint32_t> Storage;
    HuffmanTable LitTable, DistTable, FixedLitTable, FixedDistTable, CodeLengthTable;
    const HuffmanTable* CurrentLit = nullptr;
    const HuffmanTable* CurrentDist = nullptr;
    bool FixedBuilt = false;
};
