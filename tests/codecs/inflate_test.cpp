// The PNG reader's own inflate: against zlib's deflate output, on hand-made bit streams for every rule where it
// differs from zlib, and against a plain decoder of the same rules on generated, cut and damaged streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "codecs/Inflate.h"
#include "support/test_zlib.h"
#include "support/random.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------------------------------------------
// Deterministic data.

using Rng = fixtures::Random;

// Fills n bytes with the low eight bits of successive generator values, so a given seed gives the
// same bytes on every run.
Bytes RandomBytes(size_t n, uint64_t seed) {
    Rng rng(seed);
    Bytes b(n);
    for (auto& v : b) v = static_cast<uint8_t>(rng.Next());
    return b;
}

// Concatenates whole words from the list until at least n bytes exist, then cuts to exactly n, so
// the last word may be partial. The small vocabulary gives a compressor many short repeats.
Bytes TextBytes(size_t n, uint64_t seed) {
    static const char* const words[] = {"the ",   "quick ", "setup ",  "program ", "image ",   "control ", "fades ",
                                        "alpha ", "pixel ", "window ", "browser ", "install ", "folder ",  "\n"};
    Rng rng(seed);
    Bytes b;
    while (b.size() < n) {
        const char* w = words[rng.Below(std::size(words))];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(n);
    return b;
}

// Builds runs in which a random unit of 1 + rng.Below(9) bytes repeats for 1 + rng.Below(700)
// bytes. For example, a period of 3 and a run of 7 give u0 u1 u2 u0 u1 u2 u0. The last run is cut
// at n.
Bytes RunBytes(size_t n, uint64_t seed) {
    Rng rng(seed);
    Bytes b;
    while (b.size() < n) {
        const size_t period = 1 + rng.Below(9), run = 1 + rng.Below(700);
        Bytes unit(period);
        for (auto& v : unit) v = static_cast<uint8_t>(rng.Next());
        for (size_t i = 0; i < run; ++i) b.push_back(unit[i % period]);
    }
    b.resize(n);
    return b;
}

// Rows of a PNG image, each with its filter byte and filtered with it (the five filters in turn).
Bytes FilteredRows(int width, int height, int bpp, uint64_t seed) {
    // stride is the number of bytes in a row without its filter byte, so the output holds height
    // rows of 1 + stride bytes.
    Rng rng(seed);
    const size_t stride = static_cast<size_t>(width) * bpp;
    Bytes raw(stride * height), out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < bpp; ++c) {
                // The smooth pattern keeps neighbouring samples close, so the filters leave small
                // residues. v stays roughly between 38 and 218, and the noise of rng.Below(9) - 4
                // keeps it inside a byte.
                const double v = 128 + 60 * std::sin(x * 0.02 + c) * std::cos(y * 0.03) + 30 * std::sin((x + y) * 0.1);
                raw[y * stride + x * bpp + c] = static_cast<uint8_t>(static_cast<int>(v) + static_cast<int>(rng.Below(9)) - 4);
            }
    for (int y = 0; y < height; ++y) {
        // Row y uses filter y % 5, so the rows cycle through PNG filter types 0 to 4: none, sub,
        // up, average and Paeth.
        const int filter = y % 5;
        out.push_back(static_cast<uint8_t>(filter));
        for (size_t i = 0; i < stride; ++i) {
            const int cur = raw[y * stride + i];
            // a, b and c are the unfiltered bytes to the left, above and above-left, taken as zero
            // outside the image. PNG defines the predictors from raw data rather than from already
            // filtered data.
            const int a = i >= static_cast<size_t>(bpp) ? raw[y * stride + i - bpp] : 0;
            const int b = y > 0 ? raw[(y - 1) * stride + i] : 0;
            const int c = y > 0 && i >= static_cast<size_t>(bpp) ? raw[(y - 1) * stride + i - bpp] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            // The Paeth entry picks whichever of a, b and c is nearest to a + b - c, preferring a
            // and then b on ties. For a=10, b=20, c=12: p=18, the distances are 8, 2 and 6, so b
            // is chosen.
            const int predictor[5] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
            // The cast wraps the difference modulo 256, which is how PNG filters store it.
            out.push_back(static_cast<uint8_t>(cur - predictor[filter]));
        }
    }
    return out;
}

// More than 64 KiB, with repeats from far back and long runs.
Bytes LargeBytes() {
    // The pieces are 90000 bytes of text, 30000 random bytes, a 40000-byte copy of earlier text,
    // 5000 equal bytes and 60000 bytes of runs, 225000 bytes in all.
    Bytes b = TextBytes(90000, 7);
    const Bytes noise = RandomBytes(30000, 8);
    b.insert(b.end(), noise.begin(), noise.end());
    // The copied range starts 1000 bytes in, so its bytes first appeared about 119000 bytes
    // earlier, far beyond deflate's 32 KiB reach.
    b.insert(b.end(), b.begin() + 1000, b.begin() + 41000);
    b.insert(b.end(), 5000, 0xAB);
    const Bytes runs = RunBytes(60000, 9);
    b.insert(b.end(), runs.begin(), runs.end());
    return b;
}

// ---------------------------------------------------------------------------------------------------------------
// Running the decoder the way the PNG reader does: the gathered data followed by a zero tail.

struct Decoded {
    // ok is the decoder's verdict. out is the whole output array, including any bytes the decoder
    // left at kUntouched.
    bool ok;
    Bytes out;
};

// The output is pre-filled with this marker byte, so a comparison also shows which bytes the
// decoder wrote and which it left alone.
constexpr uint8_t kUntouched = 0x5A;

// Pads or truncates data to size with the marker, giving the array that a decoder stopping after
// data would leave. For example, three bytes padded to five end in 0x5A 0x5A.
Bytes WithUntouchedTail(Bytes data, size_t size) {
    data.resize(size, kUntouched);
    return data;
}

// The decoder as the PNG reader streams it: the stream read from uneven parts (one of a single byte) where they
// lie, the zero tail only counted, the output handed over through the smallest window it slides.
struct Collected final : InflateSink {
    // Every chunk the decoder hands over is appended in order, so bytes holds exactly the bytes
    // produced and nothing beyond them.
    Bytes bytes;
    void Take(const uint8_t* b, size_t n) override { bytes.insert(bytes.end(), b, b + n); }
};

Decoded DecodeStreamed(const Bytes& stream, int32_t rawSize, size_t zeroTail) {
    // The five cut points make four parts. For n = 10 they are 0, 3, 4, 6 and 10, giving parts of
    // 3, 1, 2 and 4 bytes, the second a single byte.
    const size_t n = stream.size(), cuts[] = {0, n / 3, std::min(n, n / 3 + 1), 2 * n / 3, n};
    std::vector<std::span<const uint8_t>> parts;
    for (size_t i = 0; i + 1 < std::size(cuts); ++i) parts.push_back(std::span(stream).subspan(cuts[i], cuts[i + 1] - cuts[i]));
    Collected sink;
    // The declared input size counts the zero tail although no part holds it. The window argument
    // is 0, and each call uses a fresh decoder.
    const bool ok = cInflate().Inflate(sink, InflateInput{parts, n + zeroTail}, rawSize, 0);
    return {ok, sink.bytes};
}

// The whole decode and the streamed one agree: the same verdict and, for a whole stream, the same bytes.
void ExpectStreamedAgrees(const Bytes& stream, int32_t rawSize, size_t zeroTail, const Decoded& whole) {
    const Decoded streamed = DecodeStreamed(stream, rawSize, zeroTail);
    EXPECT_EQ(streamed.ok, whole.ok) << "streamed";
    if (streamed.ok && whole.ok) {
        // The sink holds only produced bytes, so it is padded with the marker to the array's size
        // before comparing. When either decode fails, only the verdicts are compared.
        EXPECT_EQ(WithUntouchedTail(streamed.out, whole.out.size()), whole.out) << "streamed";
    }
}

// Runs the fast decoder on one contiguous buffer with zeroTail zero bytes appended. The output
// array has rawSize bytes (a negative rawSize counts as 0) unless outputSize overrides it.
Decoded Decode(const Bytes& stream, int32_t rawSize, size_t zeroTail = 1, size_t outputSize = SIZE_MAX) {
    Bytes input = stream;
    input.resize(stream.size() + zeroTail, 0);
    Bytes out(outputSize != SIZE_MAX ? outputSize : static_cast<size_t>(std::max(rawSize, 0)), kUntouched);
    cInflate inflater;
    const bool ok = inflater.Inflate(out, input, rawSize);
    // The streamed cross-check runs only when the array size follows rawSize. Tests that give the
    // array a size of their own skip it.
    if (outputSize == SIZE_MAX) ExpectStreamedAgrees(stream, rawSize, zeroTail, {ok, out});
    return {ok, out};
}


// ---------------------------------------------------------------------------------------------------------------
// The format's tables, with the two extra length symbols (copying nothing) and the two extra distance codes.

constexpr int kLenBase[32] = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27, 31,
                              35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0,  0};
// Length symbol 257 + i reads kLenExtra[i] extra bits and adds them to kLenBase[i]. For example,
// symbol 270 (i = 13) has base 23 and 2 extra bits, covering lengths 23 to 26.
constexpr int kLenExtra[32] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                               3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 0, 0, 0};
// Distance code d reaches from kDistBase[d] to kDistBase[d] + 2^kDistExtra[d] - 1 bytes back. Code
// 31 therefore covers 49153 to 65536.
constexpr int kDistBase[32] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,    33,
                               49,   65,   97,   129,  193,  257,  385,  513,   769,   1025,  1537,
                               2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr int kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
                                7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// This is the order in which a dynamic header lists the code-length code's lengths. The header may
// stop early, and the unsent entries stay zero.
constexpr int kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// ---------------------------------------------------------------------------------------------------------------
// A deliberately plain decoder of the same rules: a 32-bit bit buffer fed one byte at a time, only as many bytes
// as each step needs, and one table slot per code, searched length by length. The fast decoder must agree with it
// on every stream, accepted or refused.

class PlainInflate {
public:
    // Decodes a zlib stream into output and returns whether it is accepted. rawSize, clipped to
    // the array size, bounds the output. Decoding stops right after the block marked last.
    bool Run(Bytes& output, const Bytes& input, int32_t rawSize) {
        in_ = &input;
        out_ = &output;
        // Clipping to output.size() keeps every write inside the array. A negative rawSize makes
        // any write fail.
        rawSize_ = std::min<int64_t>(rawSize, static_cast<int64_t>(output.size()));
        // Input starts after the two-byte zlib header, which is neither read nor checked.
        inPos_ = 2;
        outPos_ = 0;
        bitBuffer_ = 0;
        bitCount_ = 0;
        fixedBuilt_ = false;
        for (;;) {
            uint32_t last, type;
            if (!ReadBits(1, last) || !ReadBits(2, type)) return false;
            if (type == 0) {
                if (!Stored()) return false;
            } else if (type == 3) {
                return false;
            } else {
                // Type 1 selects the fixed tables and type 2 reads and checks dynamic ones. Both
                // then decode symbols until the end of the block.
                if (type == 1 ? !Fixed() : !Dynamic()) return false;
                if (!Symbols()) return false;
            }
            // After the last block the method returns at once, so trailing bytes such as the
            // Adler-32 are never examined.
            if (last) return true;
        }
    }

private:
    // Holds a code with one slot per code word: a table of 2^maxLen entries indexed by the code's
    // bits in reading order. len holds the code's length (0 for an unused slot) and sym holds its
    // symbol.
    struct Table {
        std::vector<int> len, sym;
        // minLen 16 with maxLen 0 marks a code with no symbols until Build sets them.
        int minLen = 16, maxLen = 0;
    };

    // For empty input this is -1. Being signed keeps comparisons with inPos_ meaningful in that
    // case.
    int64_t LastIndex() const { return static_cast<int64_t>(in_->size()) - 1; }

    // Tops the buffer up to n bits where input remains and does not fail at the end. The bits
    // above those fetched stay zero, which is how a code lying past the end gets completed with
    // zero bits.
    void Fill(int n) {
        while (bitCount_ < n && inPos_ <= LastIndex()) {
            bitBuffer_ += static_cast<uint32_t>((*in_)[inPos_++]) << bitCount_;
            bitCount_ += 8;
        }
    }
    // When Fill fell short, this can drive bitCount_ negative, recording that bits past the input
    // were used.
    void Drop(int n) {
        bitBuffer_ >>= n;
        bitCount_ -= n;
    }
    // Unlike Fill, this fails when the input cannot supply n bits. With bitCount_ negative the
    // loop demands input even for n = 0, so any read after a zero-completed code fails.
    bool ReadBits(int n, uint32_t& value) {
        while (bitCount_ < n) {
            if (inPos_ > LastIndex()) return false;
            bitBuffer_ += static_cast<uint32_t>((*in_)[inPos_++]) << bitCount_;
            bitCount_ += 8;
        }
        // Bits arrive least significant first, so the low n bits of the buffer are the next n bits
        // of the stream.
        value = bitBuffer_ & ((1u << n) - 1);
        Drop(n);
        return true;
    }
    // Fetches up to maxLen bits, then tries lengths from shortest to longest. A slot matches only
    // if the code stored there has exactly that length, and because the code is prefix-free the
    // first match is the only one.
    int Decode(const Table& t) {
        Fill(t.maxLen);
        for (int n = t.minLen; n <= t.maxLen; ++n) {
            const uint32_t slot = bitBuffer_ & ((1u << n) - 1);
            if (t.len[slot] == n) {
                Drop(n);
                return t.sym[slot];
            }
        }
        return -1;  // not reached for a complete code
    }
    // Builds the canonical code t from count lengths and returns the Kraft balance: 0 for a
    // complete code, positive when incomplete, negative when over-subscribed. Lengths {1, 1} leave
    // 2 - 2 = 0, {1} leaves 1, and {1, 1, 2} goes to -1.
    static int Build(Table& t, const uint8_t* lengths, int count) {
        int num[16] = {};
        for (int s = 0; s < count; ++s) ++num[lengths[s]];
        // Zero lengths mark unused symbols and take no part in the balance.
        num[0] = 0;
        t.minLen = 16;
        t.maxLen = 0;
        for (int n = 1; n <= 15; ++n)
            if (num[n]) t.maxLen = n, t.minLen = std::min(t.minLen, n);
        // left counts the code words still free at length n. A code with no symbols ends with left
        // 1, so it is refused like any other incomplete code.
        int left = 1;
        for (int n = 1; n <= t.maxLen; ++n) {
            left = 2 * left - num[n];
            if (left < 0) return left;
        }
        int next[16] = {}, code = 0;
        // Computes the first canonical code of each length from the counts of shorter ones. For
        // lengths {1, 2, 2}, next[1] = 0 and next[2] = (0 + 1) * 2 = 2, giving the codes 0, 10 and
        // 11.
        for (int n = 1; n <= t.maxLen; ++n) next[n] = code = (code + num[n - 1]) * 2;
        // Each code fills a single slot rather than every slot its prefix covers, which is why
        // Decode searches length by length.
        t.len.assign(size_t{1} << t.maxLen, 0);
        t.sym.assign(size_t{1} << t.maxLen, 0);
        for (int s = 0; s < count; ++s) {
            const int n = lengths[s];
            if (!n) continue;
            int r = 0;
            // Reverses the n-bit code, because Huffman codes are sent most significant bit first
            // while the buffer is read from its low bit. For example, code 10 lands in slot 01.
            for (int i = 0, c = next[n]++; i < n; ++i, c >>= 1) r = r << 1 | (c & 1);
            t.len[r] = n;
            t.sym[r] = s;
        }
        return left;
    }
    // The check comes before any rewinding, so inPos_ still counts the bytes Fill fetched ahead
    // into the buffer. LEN and NLEN therefore need four bytes plus at least one more before the
    // end, even for an empty block.
    bool Stored() {
        if (inPos_ + 4 > LastIndex()) return false;
        // Whole bytes still in the buffer were fetched but not used, so they go back to the input.
        // The remaining bits of a partial byte are padding before LEN and are dropped.
        if (bitCount_ >= 8) {
            inPos_ -= bitCount_ / 8;
            bitCount_ -= 8 * (bitCount_ / 8);
        }
        const Bytes& in = *in_;
        const int64_t len = in[inPos_] + 256 * in[inPos_ + 1], nlen = in[inPos_ + 2] + 256 * in[inPos_ + 3];
        inPos_ += 4;
        // NLEN must be the 16-bit ones' complement of LEN. For example, LEN 5 needs NLEN 0xFFFA.
        if (len != (~nlen & 0xFFFF)) return false;
        // The data must lie within the input and fit below rawSize. With len 0 the first test
        // reduces to inPos_ - 1 > LastIndex, which cannot fail here.
        if (inPos_ + len - 1 > LastIndex() || outPos_ + len > rawSize_) return false;
        for (int64_t i = 0; i < len; ++i) (*out_)[outPos_++] = in[inPos_++];
        // The next block header starts on a fresh byte.
        bitBuffer_ = 0;
        bitCount_ = 0;
        return true;
    }
    // The fixed tables are built at most once per Run and shared by every fixed block in it.
    bool Fixed() {
        if (!fixedBuilt_) {
            uint8_t lengths[288];
            // The fixed literal/length lengths are 8 bits for 0-143, 9 for 144-255, 7 for 256-279
            // and 8 for 280-287, so symbols 286 and 287 also get codes.
            for (int s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
            if (Build(fixedLit_, lengths, 288) != 0) return false;
            // All 32 distance codes get 5 bits, a complete code that includes codes 30 and 31.
            std::fill(lengths, lengths + 32, 5);
            if (Build(fixedDist_, lengths, 32) != 0) return false;
            fixedBuilt_ = true;
        }
        lit_ = &fixedLit_;
        dist_ = &fixedDist_;
        return true;
    }
    // Reads HLIT, HDIST and HCLEN, then the code-length code, then both codes' lengths as one
    // sequence. A repeat may therefore run from the literal lengths into the distance lengths.
    bool Dynamic() {
        uint32_t hlit, hdist, hclen;
        if (!ReadBits(5, hlit) || !ReadBits(5, hdist) || !ReadBits(4, hclen)) return false;
        const int nlit = static_cast<int>(hlit) + 257, total = nlit + static_cast<int>(hdist) + 1;
        uint8_t cl[19] = {};
        // Reads HCLEN + 4 three-bit lengths in kOrder; positions not sent stay 0.
        for (uint32_t j = 0; j <= hclen + 3; ++j) {
            uint32_t v;
            if (!ReadBits(3, v)) return false;
            cl[kOrder[j]] = static_cast<uint8_t>(v);
        }
        // The code-length code must be complete. An incomplete or over-subscribed one is refused
        // before any length is read.
        if (Build(cl_, cl, 19) != 0) return false;
        std::vector<uint8_t> lengths(total);
        for (int i = 0; i < total;) {
            const int sym = Decode(cl_);
            uint32_t repeat;
            int value = 0;
            if (sym < 16) {
                lengths[i++] = static_cast<uint8_t>(sym);
                continue;
            } else if (sym == 16) {
                // Symbol 16 repeats the previous length 3 to 6 times, so it is refused as the
                // first entry. Symbols 17 and 18 repeat zero 3-10 and 11-138 times.
                if (i == 0 || !ReadBits(2, repeat)) return false;
                value = lengths[i - 1];
                repeat += 3;
            } else if (sym == 17) {
                if (!ReadBits(3, repeat)) return false;
                repeat += 3;
            } else {
                if (!ReadBits(7, repeat)) return false;
                repeat += 11;
            }
            // A repeat may not run past the declared number of lengths.
            if (i + static_cast<int>(repeat) > total) return false;
            for (uint32_t k = 0; k < repeat; ++k) lengths[i++] = static_cast<uint8_t>(value);
        }
        // Both codes must be complete. A distance code with a single one-bit length leaves one
        // word free and is refused here.
        if (Build(lit_dyn_, lengths.data(), nlit) != 0 || Build(dist_dyn_, lengths.data() + nlit, total - nlit) != 0)
            return false;
        lit_ = &lit_dyn_;
        dist_ = &dist_dyn_;
        return true;
    }
    bool Symbols() {
        for (;;) {
            const int sym = Decode(*lit_);
            if (sym < 256) {
                // The check comes before the write, so filling the output exactly is accepted and
                // only a byte beyond it fails.
                if (outPos_ >= rawSize_) return false;
                (*out_)[outPos_++] = static_cast<uint8_t>(sym);
                continue;
            }
            if (sym == 256) return true;
            uint32_t extra;
            // Symbols 286 and 287 map to base 0 with no extra bits, so they copy nothing. The
            // distance code and its extra bits that follow are still read.
            if (!ReadBits(kLenExtra[sym - 257], extra)) return false;
            const int length = kLenBase[sym - 257] + static_cast<int>(extra);
            const int d = Decode(*dist_);
            if (!ReadBits(kDistExtra[d], extra)) return false;
            // For example, code 6 has base 9 and 2 extra bits, so an extra value of 1 gives
            // distance 10.
            const int64_t distance = kDistBase[d] + extra;
            // Copying one byte at a time makes overlapping copies work: distance 1 with length 258
            // repeats the last byte 258 times. A zero-length copy checks nothing, not even its
            // distance.
            for (int k = 0; k < length; ++k) {
                if (outPos_ - distance < 0 || outPos_ >= rawSize_) return false;
                (*out_)[outPos_] = (*out_)[outPos_ - distance];
                ++outPos_;
            }
        }
    }

    const Bytes* in_ = nullptr;
    Bytes* out_ = nullptr;
    int64_t rawSize_ = 0, inPos_ = 0, outPos_ = 0;
    uint32_t bitBuffer_ = 0;
    // Goes negative once a code has used bits past the input.
    int bitCount_ = 0;
    bool fixedBuilt_ = false;
    Table fixedLit_, fixedDist_, cl_, lit_dyn_, dist_dyn_;
    // Point to the current block's tables; Fixed or Dynamic sets them before Symbols runs.
    const Table* lit_ = nullptr;
    const Table* dist_ = nullptr;
};

// ---------------------------------------------------------------------------------------------------------------
// Writing deflate bit streams by hand, with the bytes they stand for.

struct Code {
    // Holds per-symbol lengths and canonical code values; a value means something only where the
    // length is nonzero.
    std::vector<uint8_t> len;
    std::vector<uint32_t> code;
};

// Uses the same canonical assignment as PlainInflate::Build but keeps values most significant bit
// first for Put. There is no completeness check, so it also yields codes for broken lengths in
// streams that must be refused.
Code Canonical(const std::vector<uint8_t>& lengths) {
    Code c{lengths, std::vector<uint32_t>(lengths.size())};
    uint32_t count[16] = {}, next[16] = {};
    for (uint8_t n : lengths) ++count[n];
    count[0] = 0;
    // Computes the first code of each length from the counts of shorter codes; lengths {1, 2, 2}
    // give 0, 10 and 11.
    for (uint32_t n = 1, code = 0; n < 16; ++n) next[n] = code = (code + count[n - 1]) << 1;
    for (size_t s = 0; s < lengths.size(); ++s)
        if (lengths[s]) c.code[s] = next[lengths[s]]++;
    return c;
}

// Returns the fixed literal/length lengths, the same as in PlainInflate::Fixed.
std::vector<uint8_t> FixedLitLengths() {
    std::vector<uint8_t> l(288);
    for (int s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    return l;
}

// Appends bit fields, code words and block headers to a zlib stream while recording in expect what
// a correct decoder outputs. lit and dist are the current block's codes, set by Fixed or Dynamic.
class StreamWriter {
public:
    // Starts with the two zlib header bytes.
    Bytes bytes{0x78, 0x9C};
    Bytes expect;  // what a correct decoder produces
    Code lit, dist;

    // Writes the low n bits of value least significant first, opening a new byte whenever the last
    // one is full.
    void Bits(uint32_t value, int n) {
        for (int i = 0; i < n; ++i) {
            if (used_ == 0) bytes.push_back(0);
            bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << used_);
            used_ = (used_ + 1) & 7;
        }
    }
    void Put(const Code& c, int symbol) {  // Huffman codes go most significant bit first
        for (int i = c.len[symbol] - 1; i >= 0; --i) Bits(c.code[symbol] >> i, 1);
    }
    // Returns the number of bits written so far, header included. With 3 bits used in the last of
    // three bytes this gives 24 - 5 = 19.
    int64_t BitPosition() const { return 8 * static_cast<int64_t>(bytes.size()) - (used_ ? 8 - used_ : 0); }

    void StoredHeader(bool last, uint32_t len, uint32_t nlen) {
        Bits(last, 1);
        Bits(0, 2);
        // Resetting used_ to 0 pads the rest of the current byte with zeros and puts LEN on the
        // next byte boundary.
        used_ = 0;
        for (uint32_t v : {len & 0xFF, len >> 8 & 0xFF, nlen & 0xFF, nlen >> 8 & 0xFF}) bytes.push_back(static_cast<uint8_t>(v));
    }
    // Writes a stored block with a correct NLEN, then copies the data into both the stream and
    // expect.
    void Stored(bool last, const Bytes& data) {
        StoredHeader(last, static_cast<uint32_t>(data.size()), ~static_cast<uint32_t>(data.size()) & 0xFFFF);
        bytes.insert(bytes.end(), data.begin(), data.end());
        expect.insert(expect.end(), data.begin(), data.end());
    }
    // Writes a fixed block header and installs the fixed codes for the Literal, Copy and
    // EndOfBlock calls that follow.
    void Fixed(bool last) {
        Bits(last, 1);
        Bits(1, 2);
        lit = Canonical(FixedLitLengths());
        dist = Canonical(std::vector<uint8_t>(32, 5));
    }
    // Writes the header of a dynamic block with the given code-length code, and returns that code for the
    // caller to write the lengths with.
    Code DynamicHeader(bool last, int nlit, int ndist, const std::vector<uint8_t>& clLengths) {
        Bits(last, 1);
        Bits(2, 2);
        Bits(nlit - 257, 5);
        Bits(ndist - 1, 5);
        // HCLEN may leave out trailing zeros in kOrder's sequence, but the loop keeps at least
        // four entries.
        int hclen = 19;
        while (hclen > 4 && clLengths[kOrder[hclen - 1]] == 0) --hclen;
        Bits(hclen - 4, 4);
        for (int j = 0; j < hclen; ++j) Bits(clLengths[kOrder[j]], 3);
        return Canonical(clLengths);
    }
    // A dynamic block whose lengths are written with a code-length code of all 19 symbols, using repeats.
    void Dynamic(bool last, const std::vector<uint8_t>& litLengths, const std::vector<uint8_t>& distLengths,
                 int fiveBitStart = 13) {
        std::vector<uint8_t> cl(19);
        // The six symbols from fiveBitStart onward, counted modulo 19, get 5 bits and the other 13
        // get 4. fiveBitStart 13 gives symbols 13 to 18 five bits.
        for (int s = 0; s < 19; ++s) cl[s] = (s - fiveBitStart + 19) % 19 < 6 ? 5 : 4;  // 13/16 + 6/32: complete
        const Code clCode = DynamicHeader(last, static_cast<int>(litLengths.size()), static_cast<int>(distLengths.size()), cl);
        std::vector<uint8_t> all = litLengths;
        all.insert(all.end(), distLengths.begin(), distLengths.end());
        // Codes all lengths greedily. Zero runs of 11 or more use 18 (at most 138), zero runs of
        // 3-10 use 17, runs of 3 or more equal to the previous entry use 16 (at most 6), and
        // everything else is written plainly.
        for (size_t i = 0; i < all.size();) {
            size_t run = 1;
            while (i + run < all.size() && all[i + run] == all[i]) ++run;
            if (all[i] == 0 && run >= 11) {
                run = std::min<size_t>(run, 138);
                Put(clCode, 18), Bits(static_cast<uint32_t>(run - 11), 7);
            } else if (all[i] == 0 && run >= 3) {
                run = std::min<size_t>(run, 10);
                Put(clCode, 17), Bits(static_cast<uint32_t>(run - 3), 3);
            } else if (i > 0 && all[i - 1] == all[i] && run >= 3) {
                run = std::min<size_t>(run, 6);
                Put(clCode, 16), Bits(static_cast<uint32_t>(run - 3), 2);
            } else {
                run = 1;
                Put(clCode, all[i]);
            }
            i += run;
        }
        // Installs the block's literal and distance codes, built from the same lengths the header
        // carried.
        lit = Canonical(litLengths);
        dist = Canonical(distLengths);
    }
    void Literal(uint8_t b) {
        Put(lit, b);
        expect.push_back(b);
    }
    void EndOfBlock() { Put(lit, 256); }
    // A length symbol (257 to 287) and a distance code with their extra bits; 286 and 287 copy nothing.
    void Copy(int lengthSymbol, uint32_t lengthExtra, int distCode, uint32_t distExtra) {
        Put(lit, lengthSymbol);
        // Computes the length from base and extra bits. Symbols 286 and 287 have base 0, so expect
        // gains nothing.
        const int length = kLenBase[lengthSymbol - 257] + static_cast<int>(lengthExtra);
        Bits(lengthExtra, kLenExtra[lengthSymbol - 257]);
        Put(dist, distCode);
        Bits(distExtra, kDistExtra[distCode]);
        const size_t distance = kDistBase[distCode] + distExtra;
        // A distance before the start leaves expect unchanged, because no correct output exists;
        // such streams appear only where refusal is expected.
        if (distance > expect.size()) return;  // an invalid stream: nothing to stand for
        // Copies byte by byte from expect itself, so overlapping matches come out the same way a
        // decoder produces them.
        for (int k = 0; k < length; ++k) expect.push_back(expect[expect.size() - distance]);
    }
    // Picks the length symbol and distance code with the largest base not above the request, with
    // the rest as extra bits. Length 100 and distance 9 give symbol 279 with extra 1 and code 6
    // with extra 0; length 258 takes symbol 285.
    void Match(int length, size_t distance) {
        // Starting at 28 keeps 286 and 287, whose bases are 0, out of the search.
        int i = 28;
        while (kLenBase[i] > length) --i;
        int d = 31;
        while (static_cast<size_t>(kDistBase[d]) > distance) --d;
        Copy(257 + i, static_cast<uint32_t>(length - kLenBase[i]), d, static_cast<uint32_t>(distance - kDistBase[d]));
    }
    Bytes WithTrailer() const {  // the Adler-32 of the output, for zlib's sake
        uint32_t a = 1, b = 0;
        // Computes the Adler-32 of expect modulo 65521 and appends it big-endian.
        for (uint8_t v : expect) a = (a + v) % 65521, b = (b + a) % 65521;
        Bytes s = bytes;
        for (int shift : {24, 16, 8, 0}) s.push_back(static_cast<uint8_t>((b << 16 | a) >> shift));
        return s;
    }

private:
    int used_ = 0;  // bits used in the last byte, 0 when it is full
};

// Lengths of a random complete code over `symbols` (two or more) with no code longer than `maxLen`.
void RandomCodeLengths(Rng& rng, const std::vector<int>& symbols, int maxLen, std::vector<uint8_t>& lengths) {
    // Grows a full binary tree from one leaf at depth 0. Each step splits a leaf into two one
    // level deeper, which keeps the Kraft sum at exactly 1, and leaves already at maxLen are not
    // split.
    std::vector<uint8_t> depth{0};
    while (depth.size() < symbols.size()) {
        // When rng.Below(2) is nonzero the newest leaf is split, which tends to build deep,
        // lopsided trees with long codes.
        size_t i = rng.Below(2) ? depth.size() - 1 : rng.Below(static_cast<uint32_t>(depth.size()));
        while (depth[i] >= maxLen) i = rng.Below(static_cast<uint32_t>(depth.size()));
        ++depth[i];
        depth.push_back(depth[i]);
    }
    // Shuffles the depths so that which symbol gets which length is random.
    for (size_t i = depth.size(); i > 1; --i) std::swap(depth[i - 1], depth[rng.Below(static_cast<uint32_t>(i))]);
    for (size_t k = 0; k < symbols.size(); ++k) lengths[symbols[k]] = depth[k];
}

// Shuffles from..to and keeps the first count values, giving distinct symbols in random order.
std::vector<int> RandomSubset(Rng& rng, int from, int to, int count) {
    std::vector<int> all;
    for (int s = from; s <= to; ++s) all.push_back(s);
    for (size_t i = all.size(); i > 1; --i) std::swap(all[i - 1], all[rng.Below(static_cast<uint32_t>(i))]);
    all.resize(std::min<size_t>(all.size(), static_cast<size_t>(count)));
    return all;
}

// A valid stream of random blocks (stored, fixed and dynamic with random codes up to 15 bits, copies from 1 to
// 65536 back, symbols 286 and 287) and the bytes it stands for. No trailer.
StreamWriter RandomStream(uint64_t seed, int maxEvents = 600) {
    Rng rng(seed);
    StreamWriter w;
    const int blocks = 1 + static_cast<int>(rng.Below(4));
    // Every sixth seed starts with a stored block of more than 32768 bytes, so later copies can
    // use distance codes 30 and 31.
    if (seed % 6 == 0) w.Stored(false, RandomBytes(32769 + rng.Below(30000), seed));  // far copies become possible
    for (int b = 0; b < blocks; ++b) {
        const bool last = b == blocks - 1;
        // Type 0 writes a stored block, 1 a fixed block and 2 to 4 a dynamic one.
        const uint32_t type = rng.Below(5);
        if (type == 0) {
            w.Stored(last, TextBytes(rng.Below(300), seed + b));
            continue;
        }
        std::vector<int> literals, lengthSymbols, distCodes;
        if (type == 1) {
            w.Fixed(last);
            for (int s = 0; s < 256; ++s) literals.push_back(s);
            for (int s = 257; s < 288; ++s) lengthSymbols.push_back(s);
            for (int d = 0; d < 32; ++d) distCodes.push_back(d);
        } else {
            literals = RandomSubset(rng, 0, 255, 1 + static_cast<int>(rng.Below(60)));
            // Length symbols come from 257-285, or from 257-287 when rng.Below(4) is 0. Distance
            // codes come from 0-29, or from 0-31 when rng.Below(3) is 0. At least two distance
            // codes are taken so their code can be complete.
            lengthSymbols = RandomSubset(rng, 257, rng.Below(4) ? 285 : 287, 1 + static_cast<int>(rng.Below(12)));
            distCodes = RandomSubset(rng, 0, rng.Below(3) ? 29 : 31, 2 + static_cast<int>(rng.Below(14)));
            std::vector<int> symbols = literals;
            symbols.insert(symbols.end(), lengthSymbols.begin(), lengthSymbols.end());
            // The end-of-block symbol always gets a code.
            symbols.push_back(256);
            // The lengths arrays reach only as far as the largest symbol used.
            std::vector<uint8_t> litLengths(*std::max_element(symbols.begin(), symbols.end()) + 1);
            std::vector<uint8_t> distLengths(*std::max_element(distCodes.begin(), distCodes.end()) + 1);
            RandomCodeLengths(rng, symbols, 15, litLengths);
            RandomCodeLengths(rng, distCodes, 15, distLengths);
            litLengths.resize(std::max<size_t>(litLengths.size(), 257));
            // A random fiveBitStart varies which code-length symbols take 5 bits.
            w.Dynamic(last, litLengths, distLengths, static_cast<int>(rng.Below(19)));
        }
        // Each event is a copy or a literal. A real copy is written only when its distance lies
        // within the output so far, while 286 and 287 may take any distance.
        const int events = static_cast<int>(rng.Below(static_cast<uint32_t>(maxEvents)));
        for (int e = 0; e < events; ++e) {
            const int sym = lengthSymbols[rng.Below(static_cast<uint32_t>(lengthSymbols.size()))];
            const int d = distCodes[rng.Below(static_cast<uint32_t>(distCodes.size()))];
            const uint32_t dExtra = rng.Below(1u << kDistExtra[d]);
            if (rng.Below(3) == 0 && sym >= 286) {
                w.Copy(sym, 0, d, dExtra);  // copies nothing, whatever the distance
            } else if (rng.Below(2) == 0 && sym < 286 && kDistBase[d] + dExtra <= w.expect.size()) {
                w.Copy(sym, rng.Below(1u << kLenExtra[sym - 257]), d, dExtra);
            } else {
                // A literal is the fallback when no copy was chosen or allowed.
                w.Literal(static_cast<uint8_t>(literals[rng.Below(static_cast<uint32_t>(literals.size()))]));
            }
        }
        w.EndOfBlock();
    }
    return w;
}

// ---------------------------------------------------------------------------------------------------------------
// zlib's own streams.

struct NamedData {
    const char* name;
    Bytes data;
};

// Built once on first use and shared by the tests.
const std::vector<NamedData>& Inputs() {
    static const std::vector<NamedData> inputs = {
        {"empty", {}},
        {"one byte", {0x42}},
        {"text", TextBytes(20000, 1)},
        {"runs", RunBytes(30000, 2)},
        {"random", RandomBytes(20000, 3)},
        {"filtered rows rgba", FilteredRows(97, 61, 4, 4)},
        {"filtered rows rgb", FilteredRows(131, 40, 3, 5)},
        {"large", LargeBytes()},
    };
    return inputs;
}

// Runs each input through zlib at levels 0, 1, 5 and 9 with strategies 0 to 4 (level 0 only with
// strategy 0). zlib must round-trip it first, then this decoder must reproduce it.
TEST(Inflate, DecodesZlibStreamsOfEveryLevelAndStrategy) {
    if (!testzlib::Available()) GTEST_SKIP() << "zlib not available";
    for (const auto& [name, data] : Inputs())
        for (int level : {0, 1, 5, 9})
            for (int strategy = 0; strategy <= (level ? 4 : 0); ++strategy) {
                SCOPED_TRACE(std::string(name) + " level " + std::to_string(level) + " strategy " + std::to_string(strategy));
                const Bytes stream = testzlib::Compress(data, level, strategy);
                ASSERT_FALSE(stream.empty());
                Bytes reference;
                ASSERT_EQ(testzlib::Uncompress(reference, stream, data.size()), 0);
                ASSERT_EQ(reference, data);
                const int32_t size = static_cast<int32_t>(data.size());
                // Decodes with no tail and with a one-byte zero tail; Decode also cross-checks the
                // streamed decoder each time.
                for (size_t tail : {0, 1}) {
                    const Decoded d = Decode(stream, size, tail);
                    EXPECT_TRUE(d.ok);
                    EXPECT_EQ(d.out, data);
                }
            }
}

// A larger rawSize succeeds and leaves the extra array bytes untouched. One byte less, or zero,
// fails because the last output byte has nowhere to go.
TEST(Inflate, ShorterOutputSucceedsAndLongerFails) {
    if (!testzlib::Available()) GTEST_SKIP() << "zlib not available";
    Bytes endsInCopy = TextBytes(3000, 11);
    endsInCopy.insert(endsInCopy.end(), 600, 'x');  // the last symbol is a copy
    // Entries 2 and 5 are the text and the RGBA filtered rows.
    for (const Bytes& data : {Inputs()[2].data, Inputs()[5].data, endsInCopy})
        for (int level : {0, 6}) {
            const Bytes stream = testzlib::Compress(data, level, 0);
            const int32_t size = static_cast<int32_t>(data.size());
            const Decoded longer = Decode(stream, size + 100);
            EXPECT_TRUE(longer.ok);
            EXPECT_EQ(longer.out, WithUntouchedTail(data, data.size() + 100));
            EXPECT_FALSE(Decode(stream, size - 1).ok);
            EXPECT_FALSE(Decode(stream, 0).ok);
        }
}

// A broken header, a header with the preset-dictionary bit set, a damaged trailer and a missing
// trailer must each be refused by zlib yet decode fully here.
TEST(Inflate, NeitherHeaderNorTrailerIsChecked) {
    if (!testzlib::Available()) GTEST_SKIP() << "zlib not available";
    const Bytes data = TextBytes(5000, 12);
    const Bytes stream = testzlib::Compress(data, 6, 0);
    Bytes badHeader = stream, presetDictionary = stream, badTrailer = stream;
    badHeader[0] = badHeader[1] = 0xFF;
    presetDictionary[1] = 0xBC;  // FDICT set, still a multiple of 31 with 0x78
    badTrailer.back() ^= 0x55;
    // Dropping the four trailer bytes leaves the deflate data whole, so the final block still ends
    // normally.
    const Bytes noTrailer(stream.begin(), stream.end() - 4);
    for (const Bytes& s : {badHeader, presetDictionary, badTrailer, noTrailer}) {
        Bytes unused;
        EXPECT_NE(testzlib::Uncompress(unused, s, data.size()), 0) << "zlib accepts it";
        const Decoded d = Decode(s, static_cast<int32_t>(data.size()));
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.out, data);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Hand-made streams.

struct Case {
    const char* name;
    Bytes stream;
    int32_t rawSize;
    bool ok;
    Bytes expect;  // the output when ok
    // Is false for cut streams, where zero bytes after the end would supply the very bits the case
    // is about.
    bool anyTail = true;  // the same with a zero tail after the stream (otherwise only without)
};

// Decodes each case with no tail and with three zero bytes after it. The fast decoder's verdict
// and output, padded with the marker to rawSize, and the plain decoder's verdict must all match
// the case.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t tail : {0, 3}) {
            if (tail && !c.anyTail) continue;
            const Decoded d = Decode(c.stream, c.rawSize, tail);
            EXPECT_EQ(d.ok, c.ok);
            if (c.ok && d.ok) {
                EXPECT_EQ(d.out, WithUntouchedTail(c.expect, static_cast<size_t>(c.rawSize)));
            }
            // Only the plain decoder's verdict is compared here;
            // AgreesWithThePlainDecoderOnDamagedStreams compares its bytes.
            Bytes plainOut(static_cast<size_t>(std::max(c.rawSize, 0)), kUntouched), input = c.stream;
            input.resize(input.size() + tail, 0);
            EXPECT_EQ(PlainInflate().Run(plainOut, input, c.rawSize), c.ok) << "plain decoder";
        }
    }
}

// Makes a case from a writer, adding the Adler-32 trailer unless trailer is false.
Case Made(const char* name, const StreamWriter& w, int32_t rawSize, bool ok, bool trailer = true) {
    return {name, trailer ? w.WithTrailer() : w.bytes, rawSize, ok, w.expect};
}

// The same, cut to its first `keep` bytes, where what a zero tail would supply matters.
Case Cut(const char* name, const StreamWriter& w, size_t keep, int32_t rawSize, bool ok) {
    return {name, Bytes(w.bytes.begin(), w.bytes.begin() + keep), rawSize, ok, w.expect, false};
}

TEST(Inflate, StoredBlocks) {
    std::vector<Case> cases;
    {
        StreamWriter w;
        w.Stored(false, TextBytes(70, 1));
        w.Stored(false, {});
        w.Stored(false, RandomBytes(65535, 2));
        w.Stored(true, TextBytes(9, 3));
        // The four blocks hold 70, 0, 65535 and 9 bytes; the third uses the largest possible LEN.
        cases.push_back(Made("several stored blocks, one empty, one of 65535 bytes", w, 70 + 65535 + 9, true));
    }
    {
        StreamWriter w;
        w.Stored(false, TextBytes(50, 4));
        w.Stored(true, {});
        cases.push_back(Made("empty stored block right at the end of the output", w, 50, true));
        cases.push_back(Made("output longer than the data", w, 80, true));
        // rawSize 49 leaves no room for the 50th byte of the first block.
        cases.push_back(Made("stored block larger than the output", w, 49, false));
    }
    {
        StreamWriter w;
        w.Fixed(false);
        w.Literal('a');
        w.EndOfBlock();
        // Records the bit position of the stored block's header, which follows the 'a' and
        // end-of-block codes in the middle of a byte.
        const int64_t header = w.BitPosition();
        w.Stored(true, TextBytes(20, 5));
        // Sets the padding bits between the stored header and the byte boundary to ones, showing
        // that they are skipped rather than read into LEN.
        if ((header + 3) % 8) w.bytes[static_cast<size_t>(header + 3) / 8] |= static_cast<uint8_t>(0xFF << (header + 3) % 8);
        cases.push_back(Made("stored block after a partial byte", w, 21, true));
    }
    {
        StreamWriter w;
        // 0xFFFA is the complement of 5, and flipping its low bit makes it wrong by one.
        w.StoredHeader(true, 5, 0xFFFA ^ 1);
        w.bytes.insert(w.bytes.end(), 5, 'x');
        cases.push_back(Made("LEN and NLEN disagree", w, 5, false));
    }
    {
        StreamWriter w;
        w.StoredHeader(true, 10, ~10u & 0xFFFF);
        w.bytes.insert(w.bytes.end(), 9, 'x');
        // Writes LEN 10 with only 9 data bytes and no trailer or tail, so the input ends inside
        // the data.
        cases.push_back(Cut("stored block runs past the input", w, w.bytes.size(), 10, false));
    }
    {
        StreamWriter w;
        w.Stored(true, {'a'});
        // Without a trailer the data byte is the last input byte, right at the edge of what the
        // stored-block checks allow.
        cases.push_back(Made("stored data ending the input exactly", w, 1, true, false));
    }
    RunCases(cases);
}

// A stored block's LEN and NLEN must be followed by at least one more input byte, and by as many more as a
// reader fetching one byte at a time had already moved into its bit buffer.
TEST(Inflate, StoredBlockNeedsTheBytesAlreadyFetched) {
    {
        // An empty final stored block takes 7 bytes: the zlib header, one byte of block bits, LEN
        // and NLEN. With no tail there is no byte after NLEN, so it fails, while one zero byte of
        // tail passes.
        StreamWriter w;
        w.Stored(true, {});
        ASSERT_EQ(w.bytes.size(), 7u);
        EXPECT_FALSE(Decode(w.bytes, 0, 0).ok);
        EXPECT_TRUE(Decode(w.bytes, 0, 1).ok);
    }
    // A dynamic block whose longest code has 15 bits and whose end-of-block code has 1: the lookup of that
    // code fetched up to 15 bits ahead, 14 of them not consumed.
    StreamWriter w;
    // Lengths 2 to 15 for symbols 0-13, 15 for symbol 14 and 1 for end of block sum to 1/2 + 1/4 +
    // ... + 2/32768 = 1, a complete code.
    std::vector<uint8_t> lit(257, 0);
    for (int s = 0; s < 14; ++s) lit[s] = static_cast<uint8_t>(s + 2);
    lit[14] = 15;
    lit[256] = 1;
    w.Dynamic(false, lit, {1, 1});
    const int64_t endOfBlock = w.BitPosition();
    w.EndOfBlock();
    w.Stored(true, {});
    // Bit positions are counted from the stream's start, so this byte count includes the zlib
    // header, like the decoder's input position.
    const int64_t fetched = (endOfBlock + 15 + 7) / 8;  // bytes fetched when the end-of-block code was looked up
    const size_t needed = static_cast<size_t>(fetched) + 5;  // fetched + 4 must not pass the last index
    ASSERT_LT(w.bytes.size() + 1, needed) << "one byte after NLEN would not be enough";
    // Tries sizes from the bare stream to one past the threshold; in both decoders only sizes of
    // at least needed may succeed.
    for (size_t size = w.bytes.size(); size <= needed + 1; ++size) {
        SCOPED_TRACE(size);
        Bytes input = w.bytes;
        input.resize(size, 0);
        // rawSize 0 works because the stream outputs nothing.
        EXPECT_EQ(Decode(input, 0, 0).ok, size >= needed);
        Bytes none;
        EXPECT_EQ(PlainInflate().Run(none, input, 0), size >= needed);
    }
}

// A final dynamic block with the given code lengths holding a literal 'a' (when it has a code).
StreamWriter DynamicWith(const std::vector<uint8_t>& lit, const std::vector<uint8_t>& dist) {
    StreamWriter w;
    w.Dynamic(true, lit, dist);
    // Leaves 'a' out when the literal code gives it no length.
    if (lit['a']) w.Literal('a');
    w.EndOfBlock();
    return w;
}

// The literal code holds just 'a' and end of block, one bit each.
TEST(Inflate, CodesAreChecked) {
    std::vector<uint8_t> lit(257, 0);
    lit['a'] = 1;
    lit[256] = 1;
    std::vector<Case> cases;
    // A single one-bit distance code is incomplete and refused here, whereas zlib accepts it, as
    // the end of the test shows.
    cases.push_back(Made("single one-bit distance code", DynamicWith(lit, {1}), 10, false));
    cases.push_back(Made("distance code without symbols", DynamicWith(lit, {0, 0}), 10, false));
    cases.push_back(Made("complete distance code", DynamicWith(lit, {1, 1}), 10, true));
    std::vector<uint8_t> faulty = lit;
    faulty['b'] = 2;
    // Adding 'b' at two bits pushes the sum to 1/2 + 1/2 + 1/4.
    cases.push_back(Made("over-subscribed literal code", DynamicWith(faulty, {1, 1}), 10, false));
    faulty['a'] = 2;
    faulty['b'] = 0;
    // 'a' at two bits and end of block at one leave a quarter of the code unused.
    cases.push_back(Made("incomplete literal code", DynamicWith(faulty, {1, 1}), 10, false));
    cases.push_back(Made("literal code without symbols", DynamicWith(std::vector<uint8_t>(257, 0), {1, 1}), 10, false));
    {
        StreamWriter w;
        std::vector<uint8_t> cl(19, 0);
        cl[1] = cl[2] = 2;
        cl[3] = 1;  // complete so far
        cl[4] = 3;  // one too many
        // The stream ends after the header, and the code-length code is refused before any lengths
        // are needed.
        w.DynamicHeader(true, 257, 1, cl);
        cases.push_back(Made("over-subscribed code-length code", w, 10, false));
    }
    {
        StreamWriter w;
        std::vector<uint8_t> cl(19, 0);
        cl[1] = cl[2] = 2;
        w.DynamicHeader(true, 257, 1, cl);
        cases.push_back(Made("incomplete code-length code", w, 10, false));
    }
    {
        StreamWriter w;
        std::vector<uint8_t> cl(19, 0);
        cl[16] = cl[1] = 1;
        const Code c = w.DynamicHeader(true, 257, 1, cl);
        // Symbol 16 comes first, with nothing before it to repeat.
        w.Put(c, 16);
        w.Bits(0, 2);
        cases.push_back(Made("repeat with no previous length", w, 10, false));
    }
    for (bool pastTheEnd : {false, true}) {
        // 'a' and the end of block 1 bit each, two 1-bit distance codes; the last two ones written plainly or as
        // a repeat of three.
        StreamWriter w;
        std::vector<uint8_t> cl(19, 0);
        cl[1] = cl[16] = cl[17] = cl[18] = 2;
        const Code c = w.DynamicHeader(true, 257, 2, cl);
        // 97 zeros for symbols 0-96, a 1 for 'a' (97), then 138 + 20 zeros for 98-255 and a 1 for
        // end of block make the 257 literal lengths, leaving two distance lengths.
        w.Put(c, 18), w.Bits(97 - 11, 7);
        w.Put(c, 1);
        w.Put(c, 18), w.Bits(138 - 11, 7);
        w.Put(c, 18), w.Bits(20 - 11, 7);
        w.Put(c, 1);
        if (pastTheEnd) {
            // A repeat of three with only two lengths left to declare.
            w.Put(c, 16), w.Bits(0, 2);
        } else {
            w.Put(c, 1), w.Put(c, 1);
        }
        std::vector<uint8_t> aAndEnd(257, 0);
        aAndEnd['a'] = aAndEnd[256] = 1;
        // The header's literal code is installed by hand because DynamicHeader returns only the
        // code-length code.
        w.lit = Canonical(aAndEnd);
        w.Literal('a');
        w.EndOfBlock();
        cases.push_back(pastTheEnd ? Made("repeat past the declared lengths", w, 10, false)
                                   : Made("the same lengths written plainly", w, 10, true));
    }
    {
        StreamWriter w;
        // BFINAL 1 with the reserved BTYPE 3.
        w.Bits(1, 1);
        w.Bits(3, 2);
        cases.push_back(Made("block type 3", w, 10, false));
    }
    RunCases(cases);
    if (testzlib::Available()) {
        const StreamWriter w = DynamicWith(lit, {1});
        Bytes out;
        EXPECT_EQ(testzlib::Uncompress(out, w.WithTrailer(), 1), 0) << "zlib accepts a single one-bit distance code";
        EXPECT_EQ(out, Bytes{'a'});
    }
}

TEST(Inflate, CopiesAreChecked) {
    std::vector<Case> cases;
    {
        StreamWriter w;
        w.Fixed(true);
        for (char ch : std::string("abcdefg")) w.Literal(static_cast<uint8_t>(ch));
        // Copies "abc" from 7 back, then 'c' 258 times from 1 back, then overlapping copies from 3
        // and 9 back, 408 bytes in all.
        w.Match(3, 7);
        w.Match(258, 1);
        w.Match(100, 3);
        w.Match(40, 9);
        w.EndOfBlock();
        cases.push_back(Made("overlapping copies", w, 7 + 3 + 258 + 100 + 40, true));
        // One byte short of the total, so the last copy fails on its final byte.
        cases.push_back(Made("last copy overflows the output", w, 7 + 3 + 258 + 100 + 39, false));
    }
    {
        StreamWriter w;
        w.Fixed(true);
        for (char ch : std::string("literals only")) w.Literal(static_cast<uint8_t>(ch));
        w.EndOfBlock();
        cases.push_back(Made("literals filling the output", w, 13, true));
        cases.push_back(Made("last literal overflows the output", w, 12, false));
    }
    {
        StreamWriter w;
        w.Fixed(true);
        w.Literal('a');
        w.Literal('b');
        // Distance 3 when only 'a' and 'b' have been written.
        w.Match(3, 3);
        w.EndOfBlock();
        cases.push_back(Made("distance before the start of the output", w, 10, false));
    }
    {
        StreamWriter w;
        w.Fixed(true);
        w.Literal('a');
        for (int i = 0; i < 10; ++i) w.Match(258, 1);
        for (int i = 0; i < 100; ++i) w.Literal('z');
        w.EndOfBlock();
        // rawSize 1290 lets four 258-byte copies through and stops the fifth one byte before its
        // end, with plenty of input still following.
        cases.push_back(Made("long copy overflows the output, far from the input's end", w, 1 + 5 * 258 - 1, false));
    }
    for (size_t distance : {20, 21}) {  // far from either end of input and output
        StreamWriter w;
        w.Fixed(true);
        for (int i = 0; i < 20; ++i) w.Literal(static_cast<uint8_t>('a' + i));
        // Distance 20 reaches exactly the first byte; 21 reaches one before it.
        w.Match(10, distance);
        for (int i = 0; i < 100; ++i) w.Literal('z');
        w.EndOfBlock();
        cases.push_back(distance == 20 ? Made("distance back to the start, far from the ends", w, 1000, true)
                                       : Made("distance one before the start, far from the ends", w, 1000, false));
    }
    {
        // 286 and 287 copy nothing; their distance code and extra bits are read, even a distance further back
        // than the output.
        StreamWriter w;
        w.Fixed(true);
        // Uses code 0 (distance 1) before any output, code 29 plus 8191 (32768 back) and code 31
        // plus 16383 (65536 back). Since nothing is copied, none of these distances is checked
        // against the output.
        w.Copy(286, 0, 0, 0);
        w.Literal('a');
        w.Copy(287, 0, 29, 8191);
        w.Literal('b');
        w.Copy(286, 0, 31, 16383);
        w.EndOfBlock();
        cases.push_back(Made("symbols 286 and 287", w, 2, true));
    }
    {
        StreamWriter w;
        w.Fixed(true);
        w.Literal('a');
        w.Copy(287, 0, 29, 8191);
        // The bit position where the 13 extra bits start, rounded down to whole bytes; cutting
        // there drops everything from that byte on.
        const size_t keep = static_cast<size_t>(w.BitPosition() - 13) / 8;  // not all of the 13 extra bits
        w.Literal('b');
        w.EndOfBlock();
        cases.push_back(Cut("symbol 287 without its distance's extra bits", w, keep, 2, false));
    }
    {
        // Distance codes 30 and 31 with their 14 extra bits reach 32769 to 65536 bytes back.
        StreamWriter w;
        w.Stored(false, RandomBytes(40000, 21));
        w.Stored(false, RandomBytes(30000, 22));
        w.Fixed(true);
        w.Copy(257, 0, 30, 0);       // 32769 back
        w.Copy(260, 0, 30, 16383);   // 49152 back
        w.Copy(285, 0, 31, 0);       // 49153 back
        w.Copy(284, 31, 31, 16383);  // 65536 back
        w.EndOfBlock();
        // 70000 stored bytes plus copies of 3, 6, 258 and 258.
        ASSERT_EQ(w.expect.size(), 70000u + 3 + 6 + 258 + 258);
        cases.push_back(Made("distance codes 30 and 31", w, static_cast<int32_t>(w.expect.size()), true));
    }
    {
        StreamWriter w;
        w.Stored(false, RandomBytes(32768, 23));
        w.Fixed(true);
        // Distance 32769 with only 32768 bytes written, one before the start.
        w.Copy(257, 0, 30, 0);
        w.EndOfBlock();
        cases.push_back(Made("distance code 30 before enough output", w, 40000, false));
    }
    RunCases(cases);
    if (testzlib::Available()) {
        StreamWriter w;
        w.Fixed(true);
        w.Literal('a');
        w.Copy(286, 0, 0, 0);
        w.EndOfBlock();
        Bytes unused;
        // The test requires zlib to refuse symbol 286, which this decoder accepts.
        EXPECT_NE(testzlib::Uncompress(unused, w.WithTrailer(), 1), 0) << "zlib accepts symbol 286";
    }
}

// Past the end of the input a code is completed with zero bits, but any further read fails, even of 0 bits.
TEST(Inflate, InputEnds) {
    std::vector<Case> cases;
    {
        StreamWriter w;  // a final fixed block whose five 9-bit literals end exactly at a byte boundary
        w.Fixed(true);
        // Values 144 to 255 have 9-bit fixed codes, so 3 header bits plus 45 make 48 bits, six
        // bytes after the zlib header.
        for (uint8_t b : {200, 201, 202, 203, 204}) w.Literal(b);
        ASSERT_EQ(w.BitPosition() % 8, 0);
        cases.push_back(Cut("final block's end-of-block code wholly past the end", w, w.bytes.size(), 5, true));
        StreamWriter notLast = w;
        // Byte 2 holds BFINAL in its low bit. Clearing it makes the decoder look for another block
        // header past the end.
        notLast.bytes[2] &= 0xFE;
        cases.push_back(Cut("the same block not the last one", notLast, w.bytes.size(), 5, false));
    }
    {
        StreamWriter w;
        w.Fixed(true);
        w.Literal(200);
        w.EndOfBlock();
        ASSERT_EQ(w.BitPosition() % 8, 3);
        // The block takes 3 + 9 + 7 = 19 bits. Cutting the last byte removes 3 bits of the
        // end-of-block code, which is all zeros in the fixed code, so zero completion restores it.
        cases.push_back(Cut("end-of-block code completed with zero bits", w, w.bytes.size() - 1, 1, true));
    }
    {
        StreamWriter w;
        w.Fixed(true);
        // 3 + 8 = 11 bits, so cutting the last byte loses the literal's three zero bits, and the
        // end-of-block code then lies wholly past the end.
        w.Literal(0);  // 00110000: the last three bits in the next byte
        ASSERT_EQ(w.BitPosition() % 8, 3);
        cases.push_back(Cut("literal completed with zero bits, then the end of block from nothing", w,
                            w.bytes.size() - 1, 1, true));
    }
    {
        StreamWriter w;
        w.Fixed(true);
        w.Literal('a');
        w.Copy(264, 0, 0, 0);  // 0001000, length 10 without extra bits, distance 1
        w.EndOfBlock();
        ASSERT_EQ(w.expect, Bytes(11, 'a'));
        cases.push_back(Made("a length code and its distance", w, 11, true));
        // Four bytes hold the zlib header, 3 block bits, 8 bits for 'a' and 5 of the 7 length-code
        // bits. The two zero bits past the end complete symbol 264, but the read of its 0 extra
        // bits then fails.
        cases.push_back(Cut("length code completed with zero bits, then a read of 0 extra bits", w, 4, 11, false));
    }
    // With no input, not even the first block header can be read.
    cases.push_back({"empty input", {}, 10, false, {}});
    cases.push_back({"header only", {0x78, 0x9C}, 10, false, {}});
    RunCases(cases);
}

TEST(Inflate, TruncatedZlibStreamsFail) {
    if (!testzlib::Available()) GTEST_SKIP() << "zlib not available";
    const Bytes data = TextBytes(20000, 31);
    for (int level : {0, 6}) {
        const Bytes stream = testzlib::Compress(data, level, 0);
        // Cuts range from just the zlib header to losing the trailer and eight more bytes, and
        // every one must fail at the full rawSize.
        for (size_t keep : {size_t{2}, size_t{3}, size_t{10}, stream.size() / 3, stream.size() / 2, stream.size() - 12}) {
            SCOPED_TRACE(keep);
            EXPECT_FALSE(Decode(Bytes(stream.begin(), stream.begin() + keep), static_cast<int32_t>(data.size())).ok);
        }
    }
}

TEST(Inflate, StaysInsideTheOutputArray) {
    StreamWriter w;
    w.Stored(false, TextBytes(20, 41));
    w.Fixed(true);
    w.Match(10, 5);
    w.EndOfBlock();
    const Bytes stream = w.WithTrailer();
    // Gives an output array smaller than rawSize, so the array rather than rawSize bounds the
    // writes. The stream holds 20 stored bytes and a 10-byte copy.
    struct Bound {
        const char* name;
        int32_t rawSize;
        size_t outputSize;
        bool ok;
    } bounds[] = {
        {"RawSize beyond the array, stored data reaches it", 100, 15, false},
        {"RawSize beyond the array, a copy reaches it", 100, 25, false},
        {"RawSize beyond the array, data fits", 100, 30, true},
        {"negative RawSize", -5, 30, false},
    };
    for (const Bound& b : bounds) {
        SCOPED_TRACE(b.name);
        // Passing an explicit outputSize skips the streamed cross-check.
        const Decoded d = Decode(stream, b.rawSize, 1, b.outputSize);
        EXPECT_EQ(d.ok, b.ok);
        EXPECT_EQ(d.out.size(), b.outputSize);
        if (b.ok) {
            EXPECT_EQ(d.out, WithUntouchedTail(w.expect, b.outputSize));
        }
    }
    StreamWriter empty;
    empty.Stored(true, {});
    // An empty block writes nothing, so the fast decoder accepts even a negative rawSize with an
    // empty array.
    EXPECT_TRUE(Decode(empty.WithTrailer(), -5, 1, 0).ok);
}

// ---------------------------------------------------------------------------------------------------------------
// Generated and damaged streams.

TEST(Inflate, GeneratedStreamsDecodeToWhatTheyStandFor) {
    for (uint64_t seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(seed);
        const StreamWriter w = RandomStream(seed);
        // Adds a tail of 0, 1 or 2 zero bytes depending on the seed.
        const Decoded d = Decode(w.WithTrailer(), static_cast<int32_t>(w.expect.size()), seed % 3);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.out, w.expect);
        // Stops at the first failing seed to keep the report short.
        if (::testing::Test::HasFailure()) break;
    }
}

// Cuts, bit flips and byte changes of generated and zlib streams: never out of bounds, and the same verdict and
// bytes as the plain decoder.
TEST(Inflate, AgreesWithThePlainDecoderOnDamagedStreams) {
    struct Source {
        Bytes stream;
        size_t size;
    };
    std::vector<Source> sources;
    for (uint64_t seed : {1001, 1002, 1003, 1004, 1005, 1007, 1008, 1009}) {
        const StreamWriter w = RandomStream(seed, 200);
        // Odd seeds keep the trailer; even ones end right after the last block.
        sources.push_back({seed % 2 ? w.WithTrailer() : w.bytes, w.expect.size()});
    }
    if (testzlib::Available()) {
        const Bytes text = TextBytes(6000, 51), rows = FilteredRows(40, 30, 4, 52);
        const struct {
            const Bytes* data;
            int level, strategy;
        } compressed[] = {{&text, 9, 0}, {&rows, 6, 0}, {&text, 6, 4}, {&rows, 0, 0}, {&rows, 3, 3}};
        // Adds zlib streams of text and filtered rows made at several levels and strategies.
        for (const auto& c : compressed) sources.push_back({testzlib::Compress(*c.data, c.level, c.strategy), c.data->size()});
    }
    cInflate inflater;  // one decoder for every stream, as a PNG reader keeps it
    PlainInflate plain;
    Rng rng{77};
    int cases = 0, disagreements = 0;
    // Each check runs the fast decoder on the whole buffer, the plain decoder, and the streamed
    // decoder without a tail. Verdicts and outputs must all agree, and only the first five
    // disagreements are reported.
    auto check = [&](const Bytes& input, int32_t rawSize, const char* what) {
        ++cases;
        // Both arrays start filled with the marker, so bytes left unwritten must agree too.
        Bytes a(static_cast<size_t>(rawSize), kUntouched), b = a;
        const bool okA = inflater.Inflate(a, input, rawSize);
        const bool okB = plain.Run(b, input, rawSize);
        const Decoded streamed = DecodeStreamed(input, rawSize, 0);
        if (streamed.ok != okA || (okA && WithUntouchedTail(streamed.out, a.size()) != a)) {
            if (++disagreements <= 5) ADD_FAILURE() << what << ": streamed " << streamed.ok << ", whole " << okA;
        }
        if (okA != okB || (okA && a != b)) {
            if (++disagreements <= 5)
                ADD_FAILURE() << what << ": fast " << okA << ", plain " << okB << ", input size " << input.size();
        }
    };
    for (const Source& s : sources) {
        const int32_t size = static_cast<int32_t>(s.size);
        // Cuts step by about a fortieth of the stream until 24 bytes from its end, then go byte by
        // byte, each cut checked with and without a zero byte after it.
        for (size_t keep = 0; keep <= s.stream.size(); keep += keep + 24 < s.stream.size() ? 1 + s.stream.size() / 40 : 1) {
            Bytes cut(s.stream.begin(), s.stream.begin() + keep);
            check(cut, size, "cut");
            cut.push_back(0);
            check(cut, size, "cut with zero tail");
        }
        for (int i = 0; i < 260; ++i) {
            Bytes m = s.stream;
            // Positions start at 2, leaving alone the zlib header, which is never read.
            const size_t pos = 2 + rng.Below(static_cast<uint32_t>(m.size() - 2));
            // Applies four kinds of damage in turn: one bit flipped, two bits flipped, a byte
            // replaced, and truncation with a zero byte appended.
            switch (i % 4) {
                case 0: m[pos] ^= static_cast<uint8_t>(1u << rng.Below(8)); break;
                case 1:
                    m[pos] ^= static_cast<uint8_t>(1u << rng.Below(8));
                    m[2 + rng.Below(static_cast<uint32_t>(m.size() - 2))] ^= static_cast<uint8_t>(1u << rng.Below(8));
                    break;
                case 2: m[pos] = static_cast<uint8_t>(rng.Next()); break;
                case 3: m.resize(pos), m.push_back(0); break;
            }
            // Every fifth mutation halves rawSize so that output overflow is exercised as well.
            check(m, i % 5 == 0 ? size / 2 : size, "mutation");
        }
    }
    EXPECT_GE(cases, 3000);
    EXPECT_EQ(disagreements, 0);
}

// Streams far longer than the streamed decoder's window, with copies from as far back as the format reaches and
// stored blocks across the window's end: the same bytes as the whole decode, and the same verdict when the
// output would pass RawSize or a copy reaches before the start.
TEST(Inflate, StreamedOutputSlidesItsWindow) {
    Rng rng{91};
    StreamWriter w;
    w.Stored(false, RandomBytes(65535, 92));
    w.Stored(false, RandomBytes(30000, 99));
    // Writes six fixed blocks of 900 events, each followed by a stored block of 20000 +
    // rng.Below(45000) bytes.
    for (int block = 0; block < 6; ++block) {
        w.Fixed(false);
        for (int e = 0; e < 900; ++e) {
            const uint32_t pick = rng.Below(4);
            if (pick == 0) {
                w.Literal(static_cast<uint8_t>(rng.Next()));
            } else {
                // Copies never reach before the start or beyond kHistoryBytes back. A pick of 1
                // takes the longest allowed reach, and 2 or 3 take a random distance.
                const size_t reach = std::min<size_t>(w.expect.size(), cInflate::kHistoryBytes);
                const size_t distance = pick == 1 ? reach : 1 + rng.Below(static_cast<uint32_t>(reach));
                w.Match(3 + static_cast<int>(rng.Below(256)), distance);
            }
        }
        w.EndOfBlock();
        w.Stored(false, RandomBytes(20000 + rng.Below(45000), 93 + block));
    }
    w.Fixed(true);
    // A final copy from exactly kHistoryBytes back.
    w.Match(258, cInflate::kHistoryBytes);
    w.EndOfBlock();
    // The output spans more than three windows, so the window must slide several times.
    ASSERT_GT(w.expect.size(), 3 * cInflate::kWindowBytes);
    const Bytes stream = w.WithTrailer();
    const int32_t size = static_cast<int32_t>(w.expect.size());
    const Decoded whole = Decode(stream, size, 0);
    ASSERT_TRUE(whole.ok);
    ASSERT_EQ(whole.out, w.expect);
    // Window 0 and kWindowBytes must both deliver the same bytes.
    for (size_t window : {size_t{0}, cInflate::kWindowBytes}) {
        SCOPED_TRACE(window);
        // The exact size and a larger one must succeed; one byte short and far short must fail.
        for (int32_t rawSize : {size, size + 1000, size - 1, size - 300000}) {
            // Splits the input into 8192-byte parts, the last one shorter.
            std::vector<std::span<const uint8_t>> parts;
            for (size_t at = 0; at < stream.size(); at += 8192)
                parts.push_back(std::span(stream).subspan(at, std::min<size_t>(8192, stream.size() - at)));
            Collected sink;
            const bool ok = cInflate().Inflate(sink, InflateInput{parts, stream.size()}, rawSize, window);
            EXPECT_EQ(ok, rawSize >= size) << rawSize;
            if (ok) {
                EXPECT_EQ(sink.bytes, w.expect);
            }
        }
    }
}

}  // namespace
