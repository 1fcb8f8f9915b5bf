/*
 * Builds image files byte by byte from pixel and palette tables, and reads pixels back from engine
 * images. GifBuilder appends blocks to one byte vector in call order. It keeps the global table's
 * bit count for image blocks that have no local table, and GifImageData writes the LZW stream for
 * each image. The BMP, TIFF, PNG and icon writers each return a whole file and flip top-down input
 * rows where the format stores rows bottom-up. Both PNG writers share one chunk writer with CRC:
 * PngRgba uses stored deflate blocks, PngOfOneColour a fixed-Huffman stream. GuardedBytes places a
 * buffer right before a no-access page.
 */
#include "support/image_fixtures.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/Pixels.h"
#include "engine/cImage32.h"

namespace fixtures {

namespace {


// Sets the bits of pixel x in a packed row (most significant bits first).
void PutPacked(uint8_t* row, int x, int bitCount, uint32_t value) {
    // The pixel's bit offset picks the byte, and the shift puts the value's top bit at that offset
    // counted from the byte's high end. For example, bitCount 4 and x 3 give bit 12, byte 1 and
    // shift 0, which is the low nibble. Bits are ORed in, so the row must start zeroed and value
    // must fit in bitCount bits.
    const int bit = x * bitCount;
    row[bit / 8] |= static_cast<uint8_t>(value << (8 - bitCount - bit % 8));
}

// Returns the smallest bit count, at least 1, whose power of two holds entries. 0, 1 or 2 entries
// give 1, 3 give 2, 256 give 8 and 257 give 9.
int TableBits(size_t entries) {
    int bits = 1;
    while ((size_t{1} << bits) < entries) ++bits;
    return bits;
}

// Writes r, g, b triples, then pads with black entries up to 2^TableBits so the table matches the
// size code written beside it. A 5-entry table takes 8 entries, or 24 bytes.
void PutTable(Bytes& out, const std::vector<Rgb>& table) {
    for (const Rgb& c : table) {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    // Tables hold a power of two of entries.
    for (size_t i = table.size(); i < (size_t{1} << TableBits(table.size())); ++i) out.insert(out.end(), 3, 0);
}

}  // namespace

// ---- GIF ----

Bytes GifImageData(const std::vector<uint8_t>& indices, int bitsPerIndex) {
    // Code size is at least 2, so 1-bit indices are coded as 2-bit ones. Codes are then codeSize +
    // 1 bits wide.
    const int codeSize = bitsPerIndex < 2 ? 2 : bitsPerIndex;
    const int width = codeSize + 1;
    // The clear and end codes sit right after the literal codes. For example, codeSize 8 gives
    // clear 256, end 257 and 9-bit codes.
    const uint32_t clear = 1u << codeSize, end = clear + 1;
    // With codeSize 2, clear is 4 and run is 2. Two literals after a clear add one table entry, so
    // the next free code is 7, still below 8, where the width would rise.
    const int run = (1 << codeSize) - 2;  // literals between clear codes: the code width never grows
    Bytes packed;
    uint32_t acc = 0;
    int bits = 0;
    // Packs codes least significant bit first into acc and flushes whole bytes. At most 7 bits
    // stay between calls, so a 9-bit code keeps acc within 16 bits.
    auto put = [&](uint32_t code) {
        acc |= code << bits;
        bits += width;
        while (bits >= 8) {
            packed.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
    };
    // Every run of literals starts after a clear code, the first run included. Indices must be
    // below clear, or they would read as control or table codes.
    put(clear);
    int sinceClear = 0;
    for (uint8_t index : indices) {
        if (sinceClear == run) {
            put(clear);
            sinceClear = 0;
        }
        put(index);
        ++sinceClear;
    }
    // After the end code, the leftover bits go out as one last byte whose unused high bits are
    // zero.
    put(end);
    if (bits) packed.push_back(static_cast<uint8_t>(acc));

    // The code size byte comes first, then the packed codes in sub-blocks of at most 255 bytes,
    // each led by its length. For example, 600 bytes give 255, 255 and 90. The final zero ends the
    // data.
    Bytes out{static_cast<uint8_t>(codeSize)};
    for (size_t i = 0; i < packed.size(); i += 255) {
        const size_t n = std::min<size_t>(255, packed.size() - i);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), packed.begin() + i, packed.begin() + i + n);
    }
    out.push_back(0);
    return out;
}

GifBuilder::GifBuilder(int screenWidth, int screenHeight, const std::vector<Rgb>& globalTable,
                       const char* version) {
    // Exactly 6 bytes of version are copied, so the string must hold at least six characters.
    bytes_.assign(version, version + 6);
    PutU16(bytes_, static_cast<uint16_t>(screenWidth));
    PutU16(bytes_, static_cast<uint16_t>(screenHeight));
    if (!globalTable.empty()) {
        // The flag bit marks a global table and the low bits hold TableBits - 1. For example, 16
        // entries give 4 bits and byte 0x83. Without a table, globalBits_ stays 0.
        globalBits_ = TableBits(globalTable.size());
        bytes_.push_back(static_cast<uint8_t>(0x80 | (globalBits_ - 1)));
    } else {
        bytes_.push_back(0);
    }
    bytes_.push_back(0);  // background colour
    bytes_.push_back(0);  // aspect ratio
    // The table follows the screen descriptor, padded to a power of two by PutTable.
    if (!globalTable.empty()) PutTable(bytes_, globalTable);
}

GifBuilder& GifBuilder::GraphicControl(bool transparent, uint8_t transparentIndex, uint16_t delay) {
    // The packed byte sets only the transparency flag. Delay, index and a zero block terminator
    // follow.
    bytes_.insert(bytes_.end(), {0x21, 0xF9, 4, static_cast<uint8_t>(transparent ? 1 : 0)});
    PutU16(bytes_, delay);
    bytes_.push_back(transparentIndex);
    bytes_.push_back(0);
    return *this;
}

GifBuilder& GifBuilder::Application(const char* identifier) {
    bytes_.insert(bytes_.end(), {0x21, 0xFF, 11});
    // Exactly 11 identifier bytes are copied. The sub-block after them has length 3 and ends with
    // a zero terminator.
    bytes_.insert(bytes_.end(), identifier, identifier + 11);
    bytes_.insert(bytes_.end(), {3, 1, 0, 0, 0});  // loop forever
    return *this;
}

GifBuilder& GifBuilder::Comment(const char* text) {
    bytes_.insert(bytes_.end(), {0x21, 0xFE});
    // The text goes in one sub-block with a one-byte length, so only texts of up to 255 characters
    // keep that length right.
    const size_t n = std::strlen(text);
    bytes_.push_back(static_cast<uint8_t>(n));
    bytes_.insert(bytes_.end(), text, text + n);
    bytes_.push_back(0);
    return *this;
}

GifBuilder& GifBuilder::Zero() {
    bytes_.push_back(0);
    return *this;
}

GifBuilder& GifBuilder::Image(int left, int top, int width, int height, const std::vector<uint8_t>& indices,
                              const std::vector<Rgb>& localTable) {
    bytes_.push_back(0x2C);
    PutU16(bytes_, static_cast<uint16_t>(left));
    PutU16(bytes_, static_cast<uint16_t>(top));
    PutU16(bytes_, static_cast<uint16_t>(width));
    PutU16(bytes_, static_cast<uint16_t>(height));
    // The code width comes from the local table if given, else from the global table. With
    // neither, bits is 0 and 2 is used.
    int bits = globalBits_;
    if (!localTable.empty()) {
        bits = TableBits(localTable.size());
        // This byte sets only the local-table flag and size code, with no interlace or sort bits.
        bytes_.push_back(static_cast<uint8_t>(0x80 | (bits - 1)));
        PutTable(bytes_, localTable);
    } else {
        bytes_.push_back(0);
    }
    const Bytes data = GifImageData(indices, bits ? bits : 2);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
}

GifBuilder& GifBuilder::Trailer() {
    bytes_.push_back(0x3B);
    return *this;
}

// Channels wrap in 8 bits. With the defaults, entry 200 is (210, 100, 50) and entry 251 is (5,
// 100, 255).
std::vector<Rgb> Palette(size_t entries, uint8_t r0, uint8_t g0, uint8_t b0) {
    std::vector<Rgb> table;
    for (size_t i = 0; i < entries; ++i)
        table.push_back({static_cast<uint8_t>(r0 + i), g0, static_cast<uint8_t>(b0 - i)});
    return table;
}

// ---- BMP ----

Bytes DibHeader(int width, int height, int bitCount, uint32_t compression, uint32_t colorsUsed) {
    Bytes out;
    // Width and height are stored as given, so a negative height passes through in two's
    // complement.
    PutU32(out, 40);
    PutU32(out, static_cast<uint32_t>(width));
    PutU32(out, static_cast<uint32_t>(height));
    PutU16(out, 1);
    PutU16(out, static_cast<uint16_t>(bitCount));
    PutU32(out, compression);
    for (int i = 0; i < 3; ++i) PutU32(out, 0);  // image size, resolution
    PutU32(out, colorsUsed);
    PutU32(out, 0);
    return out;
}

namespace {

Bytes BmpHeaders(int width, int height, int bitCount, uint32_t paletteEntries, uint32_t gap, size_t dataBytes) {
    Bytes out{'B', 'M'};
    // offBits counts the 14-byte file header, the 40-byte info header, 4 bytes per palette entry
    // and the gap. For example, 256 entries and no gap give 1078. The file size adds dataBytes.
    const uint32_t offBits = 54 + 4 * paletteEntries + gap;
    PutU32(out, static_cast<uint32_t>(offBits + dataBytes));
    PutU32(out, 0);
    PutU32(out, offBits);
    PutU32(out, 40);
    PutU32(out, static_cast<uint32_t>(width));
    PutU32(out, static_cast<uint32_t>(height));
    PutU16(out, 1);
    PutU16(out, static_cast<uint16_t>(bitCount));
    PutU32(out, BI_RGB);
    PutU32(out, static_cast<uint32_t>(dataBytes));
    PutU32(out, 2835);
    PutU32(out, 2835);
    PutU32(out, paletteEntries);
    PutU32(out, 0);
    return out;
}

}  // namespace

Bytes Bmp32(int width, int height, const std::vector<Bgra>& pixels, bool topDown, uint32_t gap) {
    // 32-bit rows need no padding. A top-down file passes -height to the header, while the data
    // size still uses the positive height.
    const size_t row = static_cast<size_t>(width) * 4;
    Bytes out = BmpHeaders(width, topDown ? -height : height, 32, 0, gap, row * height);
    // gap zero bytes separate the headers from the rows, matching the offBits computed from the
    // same gap.
    out.insert(out.end(), gap, 0);
    for (int i = 0; i < height; ++i) {
        // Rows go out in file order: input row i when top-down, else the bottom input row first.
        // at() throws if pixels holds fewer than width*height entries.
        const int y = topDown ? i : height - 1 - i;
        for (int x = 0; x < width; ++x) {
            const Bgra& p = pixels.at(static_cast<size_t>(y) * width + x);
            out.insert(out.end(), {p.b, p.g, p.r, p.a});
        }
    }
    return out;
}

Bytes Bmp24(int width, int height, const std::vector<Bgra>& pixels) {
    // Each row is PaddedRowBytes long and zero-filled past its 3*width colour bytes.
    const size_t row = static_cast<size_t>(PaddedRowBytes(24, static_cast<uint32_t>(width)));
    Bytes out = BmpHeaders(width, height, 24, 0, 0, row * height);
    for (int y = height - 1; y >= 0; --y) {
        Bytes line(row, 0);
        for (int x = 0; x < width; ++x) {
            const Bgra& p = pixels.at(static_cast<size_t>(y) * width + x);
            line[3 * x] = p.b;
            line[3 * x + 1] = p.g;
            line[3 * x + 2] = p.r;
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

Bytes Bmp8(int width, int height, const std::vector<Rgb>& palette, const std::vector<uint8_t>& indices) {
    const size_t row = static_cast<size_t>(PaddedRowBytes(8, static_cast<uint32_t>(width)));
    // The palette is written at its own length, not padded. The header's colours-used count and
    // offBits both use that length.
    Bytes out = BmpHeaders(width, height, 8, static_cast<uint32_t>(palette.size()), 0, row * height);
    for (const Rgb& c : palette) out.insert(out.end(), {c.b, c.g, c.r, 0});
    for (int y = height - 1; y >= 0; --y) {
        Bytes line(row, 0);
        for (int x = 0; x < width; ++x) line[x] = indices.at(static_cast<size_t>(y) * width + x);
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

// ---- TIFF ----

Bytes Tiff24(int width, int height, const std::vector<Bgra>& pixels) {
    struct Field {
        uint16_t tag, type;
        uint32_t count, value;
    };
    constexpr uint16_t kShort = 3, kLong = 4;
    // The 8-byte header, 2-byte count, ten 12-byte fields and 4-byte next offset put the three
    // sample sizes at 134 and the pixel data at 140.
    const uint32_t samplesAt = 8 + 2 + 10 * 12 + 4, dataAt = samplesAt + 6;
    const uint32_t dataBytes = static_cast<uint32_t>(width * height * 3);
    // Fields go in ascending tag order. The count-3 field cannot hold its values inline, so it
    // points at samplesAt. One strip of height rows holds all the data.
    const Field fields[10] = {
        {256, kShort, 1, static_cast<uint32_t>(width)}, {257, kShort, 1, static_cast<uint32_t>(height)},
        {258, kShort, 3, samplesAt},                      {259, kShort, 1, 1},  // no compression
        {262, kShort, 1, 2},                              // RGB
        {273, kLong, 1, dataAt},                          {277, kShort, 1, 3},
        {278, kShort, 1, static_cast<uint32_t>(height)}, {279, kLong, 1, dataBytes},
        {284, kShort, 1, 1},
    };
    // II marks little-endian order and 42 is the TIFF marker. The first directory's offset, 8,
    // follows right after this header.
    Bytes out{'I', 'I', 42, 0};
    PutU32(out, 8);
    PutU16(out, 10);
    for (const Field& f : fields) {
        PutU16(out, f.tag);
        PutU16(out, f.type);
        PutU32(out, f.count);
        PutU32(out, f.value);
    }
    // A zero next-directory offset makes this the only directory.
    PutU32(out, 0);
    for (int i = 0; i < 3; ++i) PutU16(out, 8);
    // Pixels are written as given, top-down, reordered to r, g, b. Their count is not checked
    // against width*height.
    for (const Bgra& p : pixels) out.insert(out.end(), {p.r, p.g, p.b});
    return out;
}

// ---- PNG ----

namespace {

uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
    // The lookup table is built once on first use as a function-local static.
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // crc is inverted on entry and exit, so a returned value can be passed back in to continue
    // over more bytes.
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The length counts only the data, but the CRC covers type plus data, so those two are joined in
// body first.
void PutChunk(Bytes& out, const char* type, const Bytes& data) {
    PutBE32(out, static_cast<uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBE32(out, Crc32(body.data(), body.size()));
}

// A PNG file of RGBA pixels at 8 bits per sample, its rows in the zlib stream given.
Bytes RgbaPngFile(int width, int height, const Bytes& zlibStream) {
    Bytes out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    PutBE32(header, static_cast<uint32_t>(width));
    PutBE32(header, static_cast<uint32_t>(height));
    // Bit depth 8 and colour type 6, then zero compression, filter and interlace methods, matching
    // the 4-byte pixels and per-row filter byte written by both callers.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", zlibStream);
    PutChunk(out, "IEND", {});
    return out;
}

}  // namespace

Bytes PngRgba(int width, int height, const std::vector<Bgra>& pixels) {
    Bytes raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            const Bgra& p = pixels.at(static_cast<size_t>(y) * width + x);
            raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
        }
    }
    // zlib stream of stored blocks.
    Bytes z{0x78, 0x01};
    // Stored blocks hold at most 65535 bytes. The do loop writes at least one block, so empty raw
    // data still gives one final empty block. For example, 70000 bytes give 65535 and 4465.
    size_t i = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - i);
        // The first header byte is 1 only for the last block.
        z.push_back(i + n == raw.size() ? 1 : 0);
        PutU16(z, static_cast<uint16_t>(n));
        // LEN is followed by its one's complement, NLEN.
        PutU16(z, static_cast<uint16_t>(~n));
        z.insert(z.end(), raw.begin() + i, raw.begin() + i + n);
        i += n;
    } while (i < raw.size());
    // The Adler-32 of the uncompressed rows ends the zlib stream, big-endian with b in the high
    // half.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBE32(z, b << 16 | a);
    return RgbaPngFile(width, height, z);
}

namespace {

// A deflate stream of fixed Huffman codes (one block), written least significant bit first.
class FixedDeflate {
public:
    explicit FixedDeflate(Bytes& out) : out_(out) {
        // The block header is written before any symbol: the final-block bit, then type 1 in two
        // bits.
        Bits(1, 1);  // the last block
        Bits(1, 2);  // of fixed codes
    }
    // A byte as itself.
    void Literal(uint8_t byte) { Symbol(byte); }
    // count zero bytes: one as itself, the rest copied from the byte before (lengths 258 and 3 to 10, which
    // need no extra bits, and at most two more as themselves).
    void Zeros(uint64_t count) {
        // Example: count 300 writes one literal, then copies of 258, 10, 10, 10 and 10, then one
        // literal for the last byte.
        if (count == 0) return;
        Literal(0);
        --count;
        while (count >= 3) {
            const uint64_t length = count >= 258 ? 258 : std::min<uint64_t>(count, 10);
            // Lengths 3 to 10 map to symbols 257 to 264, and 258 maps to 285. None of them has
            // extra bits.
            Symbol(length == 258 ? 285 : 254 + static_cast<uint32_t>(length));
            Huffman(0, 5);  // distance 1
            count -= length;
        }
        for (; count > 0; --count) Literal(0);
    }
    // Writes the end-of-block symbol and flushes any partial byte with its unused high bits zero.
    void End() {
        Symbol(256);
        if (used_ > 0) out_.push_back(static_cast<uint8_t>(pending_));
        pending_ = 0;
        used_ = 0;
    }

private:
    // Deflate packs bit fields from the least significant bit of each byte, and pending_ gathers
    // bits until a byte is full.
    void Bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            pending_ |= ((value >> i) & 1u) << used_;
            if (++used_ == 8) {
                out_.push_back(static_cast<uint8_t>(pending_));
                pending_ = 0;
                used_ = 0;
            }
        }
    }
    // A Huffman code goes most significant bit first.
    void Huffman(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) Bits(code >> i, 1);
    }
    void Symbol(uint32_t symbol) {
        // Fixed codes: symbols 0-143 are 8 bits from 0x30, 144-255 are 9 bits from 0x190, 256-279
        // are 7 bits from 0, and 280-287 are 8 bits from 0xC0. For example, symbol 256 is seven
        // zero bits.
        if (symbol < 144) Huffman(0x30 + symbol, 8);
        else if (symbol < 256) Huffman(0x190 + symbol - 144, 9);
        else if (symbol < 280) Huffman(symbol - 256, 7);
        else Huffman(0xC0 + symbol - 280, 8);
    }

    Bytes& out_;
    uint32_t pending_ = 0;
    int used_ = 0;
};

}  // namespace

Bytes PngOfOneColour(int width, int height, Bgra color) {
    // Rows: the first with the "sub" filter (its first pixel, then differences of 0), the others with "up"
    // (differences of 0 from the row above).
    const uint8_t first[5] = {1, color.r, color.g, color.b, color.a};
    // Each row holds 4*width bytes after its filter byte. The first row's 4 pixel bytes are
    // literals, so width must be at least 1 for rowZeros - 4 to stay unsigned-safe.
    const uint64_t rowZeros = uint64_t{4} * static_cast<uint64_t>(width);
    Bytes z{0x78, 0x01};
    FixedDeflate deflate(z);
    uint64_t a = 1, b = 0;  // Adler-32 of the rows
    // n zero bytes leave a unchanged and add n*a to b. Reducing n first keeps a*n below 2^32.
    auto sumZeros = [&](uint64_t n) { b = (b + a * (n % 65521)) % 65521; };
    for (uint8_t byte : first) {
        // Every byte given to the deflate stream is also added to the Adler sums, so the checksum
        // follows the uncompressed rows.
        deflate.Literal(byte);
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    deflate.Zeros(rowZeros - 4);
    sumZeros(rowZeros - 4);
    for (int y = 1; y < height; ++y) {
        deflate.Literal(2);
        a = (a + 2) % 65521;
        b = (b + a) % 65521;
        deflate.Zeros(rowZeros);
        sumZeros(rowZeros);
    }
    deflate.End();
    // Both sums are below 65521, so the packed checksum fits in 32 bits.
    PutBE32(z, static_cast<uint32_t>(b << 16 | a));
    return RgbaPngFile(width, height, z);
}

// ---- Icons and cursors ----

Bytes IconBitmapData(int width, int height, int bitCount, const std::vector<Rgb>& palette,
                     const std::vector<uint32_t>& pixels, const std::vector<bool>& transparent) {
    // Indexed depths always carry a full 2^bitCount table, padded with black; for example, 4 bits
    // write 16 entries.
    const uint32_t paletteEntries = bitCount <= 8 ? 1u << bitCount : 0;
    const size_t colorRow = static_cast<size_t>(PaddedRowBytes(static_cast<uint32_t>(bitCount), static_cast<uint32_t>(width)));
    const size_t maskRow = static_cast<size_t>(PaddedRowBytes(1, static_cast<uint32_t>(width)));
    Bytes out;
    PutU32(out, 40);
    PutU32(out, static_cast<uint32_t>(width));
    // The height is doubled because the colour rows and the AND mask share this header.
    PutU32(out, static_cast<uint32_t>(2 * height));
    PutU16(out, 1);
    PutU16(out, static_cast<uint16_t>(bitCount));
    PutU32(out, BI_RGB);
    PutU32(out, static_cast<uint32_t>((colorRow + maskRow) * height));
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    for (uint32_t i = 0; i < paletteEntries; ++i) {
        const Rgb c = i < palette.size() ? palette[i] : Rgb{0, 0, 0};
        out.insert(out.end(), {c.b, c.g, c.r, 0});
    }
    for (int y = height - 1; y >= 0; --y) {
        Bytes line(colorRow, 0);
        for (int x = 0; x < width; ++x) {
            const uint32_t v = pixels.at(static_cast<size_t>(y) * width + x);
            // Indexed values are packed high bits first. Deeper pixels write v's low bytes in
            // order, so 0xAARRGGBB gives b, g, r, and at 32 bits also a.
            if (bitCount <= 8) {
                PutPacked(line.data(), x, bitCount, v);
            } else {
                const int n = bitCount / 8;
                for (int k = 0; k < n; ++k) line[x * n + k] = static_cast<uint8_t>(v >> (8 * k));
            }
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    // Mask rows are also bottom-up, and a set bit marks a transparent pixel. An empty transparent
    // vector leaves every bit clear.
    for (int y = height - 1; y >= 0; --y) {
        Bytes line(maskRow, 0);
        for (int x = 0; x < width; ++x)
            if (!transparent.empty() && transparent.at(static_cast<size_t>(y) * width + x)) PutPacked(line.data(), x, 1, 1);
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

Bytes IconFile(uint16_t type, const std::vector<IconEntry>& entries) {
    Bytes out;
    PutU16(out, 0);
    PutU16(out, type);
    PutU16(out, static_cast<uint16_t>(entries.size()));
    // The 6-byte header and 16 bytes per entry come first. With two entries, the first data starts
    // at 38 and the second right after it.
    size_t offset = 6 + 16 * entries.size();
    for (const IconEntry& e : entries) {
        // The fourth byte is the reserved field and is written as 0.
        out.insert(out.end(), {e.width, e.height, e.colorCount, 0});
        PutU16(out, e.planes);
        PutU16(out, e.bitCount);
        PutU32(out, static_cast<uint32_t>(e.data.size()));
        PutU32(out, static_cast<uint32_t>(offset));
        offset += e.data.size();
    }
    for (const IconEntry& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
    return out;
}

IconEntry SolidIconEntry(int width, int height, int bitCount, Bgra color) {
    // The colour is packed as 0xAARRGGBB so that IconBitmapData's byte loop writes b, g, r, a.
    const uint32_t value = static_cast<uint32_t>(color.a) << 24 | color.r << 16 | color.g << 8 | color.b;
    IconEntry e;
    // Palette entries hold the colour at index 0; deeper entries store it in every pixel.
    const bool indexed = bitCount <= 8;
    e.data = IconBitmapData(width, height, bitCount, {{color.r, color.g, color.b}},
                            std::vector<uint32_t>(size_t(width) * height, indexed ? 0 : value), {});
    // Only the low 8 bits are kept, so 256 becomes 0. planes and colorCount keep their defaults.
    e.width = static_cast<uint8_t>(width & 0xFF);
    e.height = static_cast<uint8_t>(height & 0xFF);
    e.bitCount = static_cast<uint16_t>(bitCount);
    return e;
}

// ---- Reading images ----

Bgra PixelAt(const cImage32& image, int x, int y) {
    // Rows are read bottom-up with scanWidth bytes between them, so row y from the top is
    // Height()-1-y. Each pixel is 4 bytes in b, g, r, a order.
    const uint8_t* p = image.BitsPointer() + static_cast<size_t>(image.Height() - 1 - y) * image.scanWidth() + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

Bgra Premultiplied(Bgra p) {
    if (p.a == 0) return {0, 0, 0, 0};
    // For example, r 200 at alpha 128 gives 25600/255, truncated to 100.
    return {static_cast<uint8_t>(p.b * p.a / 255), static_cast<uint8_t>(p.g * p.a / 255),
            static_cast<uint8_t>(p.r * p.a / 255), p.a};
}

// ---- Bounds ----

GuardedBytes::GuardedBytes(size_t capacity) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    // Capacity rounds up to whole pages; with 4096-byte pages, 5000 bytes become 8192.
    capacity_ = (capacity + page - 1) / page * page;
    // One extra page past the capacity is committed and then made inaccessible, so the byte after
    // the capacity faults.
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, capacity_ + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!base_) throw std::runtime_error("VirtualAlloc failed");
    DWORD old;
    VirtualProtect(base_ + capacity_, page, PAGE_NOACCESS, &old);
    // Before any Place, the span is empty and starts at the guard page.
    placed_ = {base_ + capacity_, size_t{0}};
}

std::span<uint8_t> GuardedBytes::Place(const Bytes& bytes) {
    if (bytes.size() > capacity_) throw std::length_error("GuardedBytes: more bytes than room");
    // Bytes end right against the guard page. A shorter buffer leaves the room in front of it
    // unused.
    placed_ = {base_ + capacity_ - bytes.size(), bytes.size()};
    if (!bytes.empty()) std::memcpy(placed_.data(), bytes.data(), bytes.size());
    return placed_;
}

// Releases the whole reservation, guard page included.
GuardedBytes::~GuardedBytes() { VirtualFree(base_, 0, MEM_RELEASE); }

}  // namespace fixtures
