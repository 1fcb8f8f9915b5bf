// The PNG reader's own decoder of zlib-wrapped deflate data, for systems without a zlib library and for data
// that zlib refuses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The compressed data as the PNG reader gathered it: the IDAT chunks' data in order, read where they lie, and
// then `size` - (their total length) zero bytes, the rest of the gathering buffer.
struct InflateInput {
    std::span<const std::span<const uint8_t>> parts;
    size_t size = 0;  // the whole buffer: the parts and the zero tail
};

// Receives the decompressed bytes in order, a batch at a time.
class InflateSink {
public:
    virtual void Take(const uint8_t* bytes, size_t count) = 0;

protected:
    ~InflateSink() = default;
};

class cInflate {
public:
    // Decodes the whole stream in `input` (read from element 0 to its end; the bytes after the compressed data
    // are expected to be zero) into the first `RawSize` bytes of `output`, never past the end of `output`.
    // The two zlib header bytes are skipped unchecked and the Adler-32 trailer is not read. True when the
    // stream ended at a final block without failure; the output may then be shorter than `RawSize`, and the
    // bytes after it are left as they were. After a failure the output's contents are unspecified.
    bool Inflate(std::vector<uint8_t>& output, const std::vector<uint8_t>& input, int32_t RawSize);
    // The same over gathered parts.
    bool Inflate(std::span<uint8_t> output, const InflateInput& input, int32_t RawSize);
    // The same stream with the same verdict, its bytes handed to `sink` as they come out instead of being kept:
    // only a window of the latest bytes (at most `windowBytes`, and never less than the 64 KiB that a copy can
    // reach back plus room for a batch) is held. A stream that ends early has handed over only what it made;
    // after a failure the sink may have received part of the output.
    bool Inflate(InflateSink& sink, const InflateInput& input, int32_t RawSize, size_t windowBytes = kWindowBytes);

    // The furthest back a copy can reach (distance codes 30 and 31 with all their extra bits).
    static constexpr size_t kHistoryBytes = 65536;
    // The window: small enough that the heap hands the same memory back from call to call (larger blocks come
    // fresh from the system, whose first touch of each page costs more than decoding into it).
    static constexpr size_t kWindowBytes = kHistoryBytes + 32768;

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

    // Decodes into `window`, which ends the stream at `limit` bytes unless a sink takes its bytes and lets it slide.
    bool Run(const InflateInput& input, uint8_t* window, size_t windowSize, size_t limit, InflateSink* sink);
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

    // Input: makes the part holding `position` the current one; false when the position lies in the zero tail.
    bool SeekInput(size_t position);
    uint8_t InputByte(size_t position) {
        if (position - PartStart < PartLength) return PartData[position - PartStart];
        return SeekInput(position) ? PartData[position - PartStart] : 0;
    }
    void CopyInput(uint8_t* to, size_t position, size_t count);
    // Output: hands the bytes not yet handed over to the sink and, when the stream may still go past the window's
    // end, keeps only the last kHistoryBytes of them, moved to the window's start. False when that makes no room.
    bool MakeRoom();
    void Flush();
    size_t Written() const { return OutBase + OutPos; }

    const std::span<const uint8_t>* Parts = nullptr;
    size_t PartCount = 0;
    size_t PartIndex = 0;
    size_t PartStart = 0;  // input position of the current part's first byte
    size_t PartLength = 0;
    const uint8_t* PartData = nullptr;
    size_t InSize = 0;
    size_t InPos = 0;  // next input byte not yet in the bit buffer
    uint8_t* Out = nullptr;  // the window: output bytes OutBase.. of the stream
    size_t OutCapacity = 0;
    size_t OutSize = 0;  // where the window ends for this stream: its capacity, or RawSize when that comes first
    size_t OutPos = 0;   // bytes in the window
    size_t OutBase = 0;  // stream bytes that have left the window
    size_t OutLimit = 0;  // RawSize
    size_t Handed = 0;  // window bytes already given to the sink
    InflateSink* Sink = nullptr;
    uint64_t BitBuffer = 0;  // pending bits, the oldest in bit 0; zero above them once the input is used up
    int BitCount = 0;  // pending bits; below 0 when a code at the very end was completed with zero bits
    // The furthest input bit that any code lookup since the last stored block wanted in the bit buffer (at most
    // its longest code past the lookup's start). A stored block's first check is made against the input
    // position that a reader fetching one byte at a time, just as many as each step needs, would have reached.
    int64_t FillReach = 0;
    std::vector<uint32_t> Storage;
    std::vector<uint8_t> WindowStorage;
    HuffmanTable LitTable, DistTable, FixedLitTable, FixedDistTable, CodeLengthTable;
    const HuffmanTable* CurrentLit = nullptr;
    const HuffmanTable* CurrentDist = nullptr;
    bool FixedBuilt = false;
};
