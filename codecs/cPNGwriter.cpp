/*
 * Encodes a cImage32 as a PNG datastream. SaveToPNG first tries TryBuildPalette, which gathers at
 * most 256 distinct pixel values into a palette or greyscale form, and otherwise calls
 * PrepareTrueColorPixels for truecolour with a colour key or with alpha. Either one leaves its
 * rows in samples_ with stride_, colorType_ and TransKey set, and the palette path also fills
 * palette_ and trans_. The Write methods then emit IHDR, PLTE, tRNS, IDAT and IEND in that order
 * through one Sink, which is either a file or a byte array. BuildImageData filters and compresses
 * all rows into the single IDAT, and zlib must be loaded before any CRC or compression is
 * computed.
 */
#include "codecs/cPNGwriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "base/Arithmetic.h"
#include "base/Errors.h"
#include "base/Win32Handles.h"
#include "engine/cImage32.h"
#include "engine/modParsers.h"

namespace {

// The eight bytes every PNG datastream begins with; WriteHeader puts them before the IHDR chunk.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Stores v most significant byte first, the order PNG uses for chunk lengths, CRCs and IHDR's
// width and height: 0x0000010A gives 00 00 01 0A.
void PutBE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Reads one pixel in memory order, so on little-endian Windows byte 0 (blue) is the low byte and
// byte 3 (alpha) the high one; the palette code splits values with shifts on that layout.
int32_t PixelValue(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<int32_t>(v);
}

// A short write counts as failure as well as a failed WriteFile.
bool WriteAll(HANDLE file, const void* data, uint32_t size) {
    DWORD written = 0;
    return WriteFile(file, data, size, &written, nullptr) && written == size;
}

}  // namespace

// Bytes for width pixels of bitsPerPixel bits, rounded up to whole bytes: width 5 at 24 bits gives
// (120 + 7) / 8 = 15.
int32_t cPNGwriter::RowByteCount(int32_t width, int32_t bitsPerPixel) {
    return checked::Add(checked::Mul(bitsPerPixel, width), 7) / 8;
}

bool cPNGwriter::FindColorIndex(const int32_t* list, int32_t count, int32_t value, int32_t& position) {
    int32_t lo = 1, hi = count, mid = 0;
    while (lo <= hi) {
        mid = lo + (hi - lo) / 2;
        if (list[mid - 1] == value) {
            position = mid;
            return true;
        }
        if (list[mid - 1] > value)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    // On a miss, mid is the last position probed and the value goes before or after it. Example:
    // list {3, 7}, value 5 probes positions 1 then 2, mid ends at 2, and 7 > 5 gives position 2,
    // so inserting at index 1 yields {3, 5, 7}. An empty list gives 1.
    position = mid == 0 ? 1 : (list[mid - 1] < value ? mid + 1 : mid);
    return false;
}

// Tries a one-byte-per-pixel form: colour type 3 (palette) or 0 (greyscale). False when there are
// more than 256 distinct values or a step cannot be represented; SaveToPNG then calls
// PrepareTrueColorPixels, which sets samples_, stride_, colorType_ and TransKey over again.
bool cPNGwriter::TryBuildPalette(const PixelView& pixels, bool alpha) {
    std::array<int32_t, 256> list;
    int32_t count = 0;
    const int32_t width = pixels.width();

    // The distinct pixel values in signed order; more than 256 ends the attempt.
    int32_t last = 0;
    bool haveLast = false;
    for (int32_t y = 0; y < pixels.rows; ++y) {
        const uint8_t* p = pixels.row(y);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            const int32_t v = PixelValue(p);
            // A run of equal pixels skips the search; a value seen earlier is still found by the
            // search, so each distinct value is inserted once.
            if (haveLast && v == last) continue;
            last = v;
            haveLast = true;
            int32_t pos;
            if (FindColorIndex(list.data(), count, v, pos)) continue;
            if (count == 256) return false;
            // pos runs to count + 1: the end of the list (256 at most) when the value is the largest yet.
            std::memmove(list.data() + pos, list.data() + pos - 1,
                         static_cast<size_t>(count - (pos - 1)) * sizeof(int32_t));
            list[pos - 1] = v;
            ++count;
        }
    }

    // Without the image's alpha flag every value counts as opaque, whatever its high byte holds.
    auto alphaOf = [alpha](int32_t v) { return alpha ? static_cast<uint8_t>(static_cast<uint32_t>(v) >> 24) : 255; };
    int32_t nonOpaque = 0, lastNonOpaque = 0;
    for (int32_t i = 0; i < count; ++i)
        if (alphaOf(list[i]) != 255) {
            ++nonOpaque;
            lastNonOpaque = i + 1;
        }
    // Only whether TransKey is -1 matters from here on: -1 means every entry is opaque, and any
    // other value makes the palette ordering and the tRNS chunk happen.
    TransKey = nonOpaque == 0 ? -1 : nonOpaque == 1 ? lastNonOpaque : 0;
    colorType_ = 3;

    // The greyscale form, when at most one colour is non-opaque and that one is fully transparent. A single
    // partly transparent colour keeps the palette form, which carries its alpha.
    if (nonOpaque == 0 || (nonOpaque == 1 && alphaOf(list[lastNonOpaque - 1]) == 0)) {
        bool grey = true;
        for (int32_t i = 0; i < count && grey; ++i) {
            const uint32_t c = static_cast<uint32_t>(list[i]);
            grey = (c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 16) & 0xFF);
        }
        if (grey) {
            colorType_ = 0;
            if (alpha) {
                std::array<bool, 256> used{};
                for (int32_t i = 0; i < count; ++i) {
                    const uint32_t c = static_cast<uint32_t>(list[i]);
                    if ((c & 0xFF) == 0 && alphaOf(list[i]) == 0) continue;  // the transparent entry
                    used[c & 0xFF] = true;
                }
                TransKey = -1;
                // The key must be a grey level no visible pixel uses. With the transparent entry
                // skipped, at most count - 1 levels are used, so one of 0..count - 1 is free. When
                // the transparent entry's blue byte is not 0 it counts as used, the search can
                // come up empty, and TransKey stays -1.
                if (!used[0]) {
                    TransKey = 0;
                } else {
                    for (int32_t level = 1; level <= count - 1; ++level)
                        if (!used[level]) {
                            TransKey = level;
                            break;
                        }
                }
            }
        }
    }

    // One byte per pixel, rows packed at width bytes, in the view's row order.
    samples_.assign(static_cast<size_t>(width) * pixels.rows, 0);
    stride_ = static_cast<size_t>(width);
    if (colorType_ == 0) {
        for (int32_t y = 0; y < pixels.rows; ++y) {
            const uint8_t* p = pixels.row(y);
            uint8_t* s = samples_.data() + y * stride_;
            for (int32_t x = 0; x < width; ++x, p += 4) {
                // A transparent pixel takes the key level; every other pixel writes its blue byte,
                // which equals green and red in this form.
                if (p[3] == 0) {
                    if (TransKey == -1) return false;  // no key byte for the transparent pixels
                    s[x] = static_cast<uint8_t>(TransKey);
                } else {
                    s[x] = p[0];
                }
            }
        }
        return true;
    }

    // Palette order: non-opaque entries from the front in ascending order, opaque ones from the back.
    std::array<uint8_t, 256> index;
    // Putting the non-opaque entries first lets tRNS stop after nonOpaque bytes, because entries
    // beyond it count as opaque. Example: list {opaque A, half-clear B, opaque C} maps B to 0, A
    // to 2, C to 1.
    if (TransKey == -1) {
        for (int32_t i = 0; i < count; ++i) index[i] = static_cast<uint8_t>(i);
    } else {
        int32_t front = 0, back = count - 1;
        for (int32_t i = 0; i < count; ++i) index[i] = static_cast<uint8_t>(alphaOf(list[i]) != 255 ? front++ : back--);
    }

    for (int32_t y = 0; y < pixels.rows; ++y) {
        const uint8_t* p = pixels.row(y);
        uint8_t* s = samples_.data() + y * stride_;
        for (int32_t x = 0; x < width; ++x, p += 4) {
            int32_t pos;
            // Every pixel value was gathered above, so the search always finds it and pos - 1 is a
            // valid list index.
            FindColorIndex(list.data(), count, PixelValue(p), pos);
            s[x] = index[pos - 1];
        }
    }

    palette_.assign(4 + 3 * static_cast<size_t>(count), 0);
    std::memcpy(palette_.data(), "PLTE", 4);
    std::array<uint8_t, 256> alphas{};
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t c = static_cast<uint32_t>(list[i]);
        const uint8_t a = alphaOf(list[i]);
        // Bytes 2, 1, 0 of the value give red, green and blue. Fully transparent entries are
        // stored black and partly transparent ones are unpremultiplied. A failed unpremultiply
        // ends the palette attempt.
        uint8_t rgb[3] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
        if (a == 0) {
            rgb[0] = rgb[1] = rgb[2] = 0;
        } else if (a != 255) {
            for (uint8_t& v : rgb)
                if (!Unpremultiply(v, a, v)) return false;
        }
        std::memcpy(&palette_[4 + 3 * static_cast<size_t>(index[i])], rgb, 3);
        alphas[index[i]] = a;
    }
    if (TransKey != -1) {
        // tRNS holds exactly the nonOpaque alpha bytes of the entries placed at the front.
        trans_.assign(4 + static_cast<size_t>(nonOpaque), 0);
        std::memcpy(trans_.data(), "tRNS", 4);
        std::memcpy(trans_.data() + 4, alphas.data(), static_cast<size_t>(nonOpaque));
    }
    return true;
}

// Makes colour type 6 (RGBA) or 2 (RGB). With the alpha flag set but every pixel either opaque or
// transparent black, type 2 with a colour key replaces type 6. The rows keep the view's order.
bool cPNGwriter::PrepareTrueColorPixels(const PixelView& pixels, bool alpha) {
    TransKey = -1;
    const int32_t width = pixels.width();
    colorType_ = alpha ? 6 : 2;

    if (alpha) {
        bool realAlpha = false;
        for (int32_t y = 0; y < pixels.rows && !realAlpha; ++y) {
            const uint8_t* p = pixels.row(y);
            for (int32_t x = 0; x < width; ++x, p += 4)
                if ((p[3] != 0 && p[3] != 255) || (p[3] == 0 && (p[0] | p[1] | p[2]))) {
                    realAlpha = true;
                    break;
                }
        }
        if (!realAlpha) {
            // Opaque or clear black only: a grey key that no visible pixel has in one channel (blue, green, red).
            for (int channel = 0; channel < 3 && colorType_ == 6; ++channel) {
                std::array<bool, 256> seen{};
                int distinct = 0;
                // The row loop stops once all 256 values have been seen, and that channel then
                // cannot supply a key; if no channel can, type 6 stays.
                for (int32_t y = 0; y < pixels.rows && distinct < 256; ++y) {
                    const uint8_t* p = pixels.row(y);
                    for (int32_t x = 0; x < width; ++x, p += 4)
                        if (p[3] != 0 && !seen[p[channel]]) {
                            seen[p[channel]] = true;
                            ++distinct;
                        }
                }
                if (distinct < 256) {
                    // m is the lowest value the channel never takes in a visible pixel. The key
                    // repeats m in all three bytes, so no visible pixel can match it. Example: m =
                    // 5 gives TransKey 0x050505.
                    const int32_t m = static_cast<int32_t>(std::find(seen.begin(), seen.end(), false) - seen.begin());
                    TransKey = m + m * 256 + m * 65536;
                    colorType_ = 2;
                }
            }
        }
    }

    if (colorType_ == 6) {
        stride_ = static_cast<size_t>(width) * 4;
        samples_.assign(stride_ * pixels.rows, 0);
        for (int32_t y = 0; y < pixels.rows; ++y) {
            const uint8_t* p = pixels.row(y);
            uint8_t* s = samples_.data() + y * stride_;
            for (int32_t x = 0; x < width; ++x, p += 4, s += 4) {
                const uint8_t a = p[3];
                // samples_ is zero-filled, so skipped transparent pixels stay 0, 0, 0, 0.
                if (a == 0) continue;  // 0, 0, 0, 0
                if (a == 255) {
                    // The view holds blue, green, red, alpha; PNG wants red, green, blue, hence
                    // the reversed copy.
                    s[0] = p[2], s[1] = p[1], s[2] = p[0];
                } else if (!Unpremultiply(p[2], a, s[0]) || !Unpremultiply(p[1], a, s[1]) ||
                           !Unpremultiply(p[0], a, s[2])) {
                    return false;
                }
                s[3] = a;
            }
        }
        return true;
    }

    // Only RowByteCount(width, 24) bytes of each row are filtered in BuildImageData, so any rest
    // of this stride never reaches the datastream.
    stride_ = static_cast<size_t>(modParsers::ScanlineBytes(24, width));
    samples_.assign(stride_ * pixels.rows, 0);
    const uint8_t key[3] = {static_cast<uint8_t>(TransKey), static_cast<uint8_t>(TransKey >> 8),
                            static_cast<uint8_t>(TransKey >> 16)};
    for (int32_t y = 0; y < pixels.rows; ++y) {
        const uint8_t* p = pixels.row(y);
        uint8_t* s = samples_.data() + y * stride_;
        for (int32_t x = 0; x < width; ++x, p += 4, s += 3) {
            const uint8_t a = p[3];
            if (a == 255) {
                s[0] = p[2], s[1] = p[1], s[2] = p[0];
            } else if (a == 0) {
                std::memcpy(s, key, 3);  // 255, 255, 255 without a key
            } else if (!Unpremultiply(p[2], a, s[0]) || !Unpremultiply(p[1], a, s[1]) ||
                       !Unpremultiply(p[0], a, s[2])) {
                return false;
            }
        }
    }
    return true;
}

uint32_t cPNGwriter::ComputeCrc(const uint8_t* data, uint32_t length) { return zlib_.Crc32(data, length); }

// typeAndData is the four type bytes followed by the data, so the CRC covers dataLength + 4 bytes
// and the array grows by 12 + dataLength (25 for IHDR's 13). The file form stops at the first
// failed write.
bool cPNGwriter::WriteChunk(Sink& out, const uint8_t* typeAndData, uint32_t dataLength) {
    uint8_t length[4], crc[4];
    PutBE32(length, dataLength);
    PutBE32(crc, ComputeCrc(typeAndData, dataLength + 4));
    if (out.file) {
        return WriteAll(out.file, length, 4) && WriteAll(out.file, typeAndData, dataLength + 4) &&
               WriteAll(out.file, crc, 4);
    }
    auto& b = out.bytes;
    const size_t at = b.size();
    b.resize(at + 12 + dataLength);
    std::memcpy(&b[at], length, 4);
    std::memcpy(&b[at + 4], typeAndData, dataLength + 4);
    std::memcpy(&b[at + 8 + dataLength], crc, 4);
    return true;
}

bool cPNGwriter::WriteHeader(Sink& out) {
    // Four type bytes and IHDR's 13 data bytes; compression, filter and interlace methods stay 0
    // from the zero initialiser.
    uint8_t piece[17] = {'I', 'H', 'D', 'R'};
    PutBE32(piece + 4, static_cast<uint32_t>(width_));
    PutBE32(piece + 8, static_cast<uint32_t>(height_));
    piece[12] = 8;
    piece[13] = static_cast<uint8_t>(colorType_);
    if (out.file) {
        if (!WriteAll(out.file, kSignature, 4) || !WriteAll(out.file, kSignature + 4, 4)) return false;
    } else {
        // The array's contents are replaced, so the datastream starts at its front.
        out.bytes.assign(kSignature, kSignature + 8);
    }
    return WriteChunk(out, piece, 13);
}

bool cPNGwriter::WritePaletteChunk(Sink& out) {
    if (colorType_ != 3) return true;
    return WriteChunk(out, palette_.data(), static_cast<uint32_t>(palette_.size() - 4));
}

bool cPNGwriter::WriteTransparencyChunk(Sink& out) {
    // No tRNS without a key, nor for type 6, whose alpha is in the samples.
    if (TransKey == -1 || colorType_ == 6) return true;
    if (colorType_ == 3) return WriteChunk(out, trans_.data(), static_cast<uint32_t>(trans_.size() - 4));
    uint8_t piece[10] = {'t', 'R', 'N', 'S'};
    // Keys are 16-bit big-endian samples; with 8-bit samples the high bytes stay 0, so grey level
    // 7 is written as 00 07.
    if (colorType_ == 0) {
        piece[5] = static_cast<uint8_t>(TransKey);
        return WriteChunk(out, piece, 2);
    }
    // Red, green and blue take TransKey's low, middle and high bytes; a key from
    // PrepareTrueColorPixels has all three equal.
    piece[5] = static_cast<uint8_t>(TransKey);
    piece[7] = static_cast<uint8_t>(TransKey >> 8);
    piece[9] = static_cast<uint8_t>(TransKey >> 16);
    return WriteChunk(out, piece, 6);
}

// The caller reserved four bytes at the front of compressed, so type and data reach WriteChunk as
// one piece without another copy.
bool cPNGwriter::WriteDataChunk(Sink& out, std::vector<uint8_t>& compressed, uint32_t length) {
    std::memcpy(compressed.data(), "IDAT", 4);
    return WriteChunk(out, compressed.data(), length);
}

bool cPNGwriter::WriteEndChunk(Sink& out) {
    static const uint8_t piece[4] = {'I', 'E', 'N', 'D'};
    return WriteChunk(out, piece, 0);
}

// Ties favour a, then b. Example: a 10, b 20, c 15 gives p 15 and distances 5, 5 and 0, so c is
// returned.
uint8_t cPNGwriter::PaethPredictor(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// PNG row r is samples_ row height_ - 1 - r. Palette and grey rows (bpp 0) use filter 0; the
// three- and four-byte forms use Paeth (4) on every row.
bool cPNGwriter::BuildImageData(Sink& out) {
    int32_t rowSize, bpp = 0;
    switch (colorType_) {
    case 6: rowSize = checked::Mul(width_, 4), bpp = 4; break;
    case 2: rowSize = RowByteCount(width_, 24), bpp = 3; break;
    default: rowSize = width_; break;
    }
    const size_t line = static_cast<size_t>(rowSize) + 1;
    const uint64_t total = static_cast<uint64_t>(line) * static_cast<uint64_t>(height_);
    // line counts each row's filter-type byte; the whole buffer must fit a signed 32-bit size.
    if (total > 0x7FFFFFFF) return false;

    std::vector<uint8_t> filtered(static_cast<size_t>(total));
    for (int32_t r = 0; r < height_; ++r) {
        const uint8_t* raw = samples_.data() + static_cast<size_t>(height_ - 1 - r) * stride_;
        uint8_t* f = filtered.data() + static_cast<size_t>(r) * line;
        if (bpp == 0) {
            f[0] = 0;
            std::memcpy(f + 1, raw, static_cast<size_t>(rowSize));
            continue;
        }
        f[0] = 4;
        // The previous PNG row lies one row later in samples_; the first row has none, so b and c
        // are 0 there.
        const uint8_t* above = r > 0 ? samples_.data() + static_cast<size_t>(height_ - r) * stride_ : nullptr;
        for (int32_t i = 0; i < rowSize; ++i) {
            // a and c reach back bpp bytes to the same channel of the left pixel; the first pixel
            // of a row has none.
            const int a = i >= bpp ? raw[i - bpp] : 0;
            const int b = above ? above[i] : 0;
            const int c = above && i >= bpp ? above[i - bpp] : 0;
            f[1 + i] = static_cast<uint8_t>(raw[i] - PaethPredictor(a, b, c));
        }
    }
    // The prepared rows are released before the compression buffer is allocated.
    samples_ = {};

    const double n = static_cast<double>(filtered.size());
    // Room of 1 % plus 12 bytes over the input, rounded half to even: 1000 filtered bytes give
    // 1022. A non-zero zlib result or a length beyond this room fails the save.
    const double capacity = RoundHalfEven(n + n * 0.01 + 12);
    if (capacity > 0x7FFFFFFF - 4) return false;
    // The four extra front bytes take the chunk type in WriteDataChunk.
    std::vector<uint8_t> compressed(4 + static_cast<size_t>(capacity));
    unsigned long length = static_cast<unsigned long>(capacity);
    if (zlib_.Compress(compressed.data() + 4, &length, filtered.data(), static_cast<unsigned long>(filtered.size()),
                       9) != 0 ||
        length > capacity)
        return false;
    filtered = {};
    return WriteDataChunk(out, compressed, static_cast<uint32_t>(length));
}

// An image without a handle, or a zlib that fails to load, is refused before any file is opened.
// The chunk sequence stops at its first failing step.
bool cPNGwriter::SaveToPNG(cImage32& image, const std::wstring& fileName, std::vector<uint8_t>& bytes) {
    if (!image.Handle()) return false;
    if (!zlib_.Load()) return false;
    win::UniqueFile file;
    if (!fileName.empty()) {
        file = win::UniqueFile(modParsers::OpenFileHandle(fileName, false));
        if (!file) return false;
    }

    std::vector<uint8_t> produced;
    Sink out{file ? file.get() : nullptr, produced};
    bool result = false;
    try {
        width_ = image.Width();
        height_ = image.Height();
        const PixelView pixels{image.BitsPointer(), image.scanWidth(), image.Height()};
        // The writer keeps TransKey between calls, so each save starts it at -1.
        TransKey = -1;
        result = TryBuildPalette(pixels, image.Alpha()) || PrepareTrueColorPixels(pixels, image.Alpha());
        result = result && WriteHeader(out) && WritePaletteChunk(out) && WriteTransparencyChunk(out) &&
                 BuildImageData(out) && WriteEndChunk(out);
    } catch (...) {
        // No memory, an arithmetic overflow or an error of the cdecl caller: the save fails.
        result = false;
    }
    // The working buffers are released on every outcome.
    samples_ = {};
    palette_ = {};
    trans_ = {};

    if (file) {
        // The handle is closed before a failed file is deleted.
        file.reset();
        if (!result) modParsers::DeleteFileForced(fileName);
    } else if (result) {
        bytes = std::move(produced);
    } else {
        bytes.clear();
    }
    return result;
}
