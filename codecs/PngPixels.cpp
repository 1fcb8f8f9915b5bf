// The PNG reader's second half: from the gathered compressed data to premultiplied, bottom-up pixels.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/Inflate.h"
#include "codecs/cPNGparser.h"
#include "engine/cImage32.h"

namespace {

// Writes one pixel of a new (all zero) image: alpha 0 leaves it zero, alpha 255 takes the colours as they are,
// any other alpha premultiplies them with a truncating division.
[[gnu::always_inline]] inline void PutPixel(uint8_t* d, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    if (a == 255) {
        d[0] = static_cast<uint8_t>(b);
        d[1] = static_cast<uint8_t>(g);
        d[2] = static_cast<uint8_t>(r);
        d[3] = 255;
    } else if (a != 0) {
        d[0] = static_cast<uint8_t>(b * a / 255);
        d[1] = static_cast<uint8_t>(g * a / 255);
        d[2] = static_cast<uint8_t>(r * a / 255);
        d[3] = static_cast<uint8_t>(a);
    }
}

// The same pixel as the four bytes blue, green, red, alpha in one little-endian value.
uint32_t PackPixel(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    uint8_t p[4] = {0, 0, 0, 0};
    PutPixel(p, r, g, b, a);
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

[[gnu::always_inline]] inline int PaethPredictor(int left, int up, int upperLeft) {
    const int pa = std::abs(up - upperLeft);
    const int pb = std::abs(left - upperLeft);
    const int pc = std::abs(left + up - 2 * upperLeft);
    if (pa <= pb && pa <= pc) return left;
    return pb <= pc ? up : upperLeft;
}

}  // namespace

int32_t cPNGparser::ComputeRawDataSize() {
    BuildInterlaceTables();
    int step, bits;
    GetPixelGeometry(step, bits);
    int64_t size = 0;
    if (InterlaceMethod == 0) {
        size = static_cast<int64_t>(ImgHeight) * (RowByteCount(ImgWidth, bits) + 1);
    } else {
        for (int pass = 1; pass <= 7; ++pass) {
            int32_t w, h;
            PassSize(pass, w, h);
            size += static_cast<int64_t>(h) * (RowByteCount(w, bits) + 1);
        }
    }
    return size > INT32_MAX ? 0 : static_cast<int32_t>(size);
}

void cPNGparser::BuildInterlaceTables() {
    SampleMask = (ColorType == 0 || ColorType == 3) && BitDepth <= 16 ? (1u << BitDepth) - 1 : 0;
}

void cPNGparser::GetPixelGeometry(int& filterStep, int& bitsPerPixel) const {
    int samples = 1;
    switch (ColorType) {
    case 2: samples = 3; break;
    case 4: samples = 2; break;
    case 6: samples = 4; break;
    default: samples = 1; break;  // grey and palette indices
    }
    bitsPerPixel = samples * BitDepth;
    filterStep = std::max(1, bitsPerPixel / 8);
    if (ColorType == 3) filterStep = 1;  // a 16-bit palette image still steps by one byte
}

void cPNGparser::PassSize(int pass, int32_t& width, int32_t& height) const {
    const uint8_t* t = Adam7Table[pass - 1];
    width = ImgWidth / t[3] + (ImgWidth % t[3] > t[1] ? 1 : 0);
    height = ImgHeight / t[2] + (ImgHeight % t[2] > t[0] ? 1 : 0);
}

bool cPNGparser::DecodeImageData(std::vector<uint8_t>& IdatBuffer, int32_t IdatLength, int32_t RawSize) {
    if (RawSize <= 0) return false;  // no valid header was read
    bool created = false;
    try {
        std::vector<uint8_t> raw(static_cast<size_t>(RawSize));
        bool ok = false;
        if (ZlibKind != 0) {
            uint32_t capacity = static_cast<uint32_t>(RawSize);
            ok = ZlibUncompress(raw.data(), &capacity, IdatBuffer.data(), static_cast<uint32_t>(IdatLength));
            // What zlib wrote before it gave up must not show through a shorter own result.
            if (!ok) std::fill(raw.begin(), raw.end(), uint8_t{0});
        }
        if (!ok) ok = cInflate().Inflate(raw, IdatBuffer, RawSize);
        IdatBuffer = {};
        if (!ok) return false;

        CompletePalette();
        if (!destination_->InitializeDIB(ImgWidth, ImgHeight)) return false;
        created = true;
        ok = InterlaceMethod == 0 ? DecodeNonInterlaced(raw) : DecodeInterlaced(raw);
        if (!ok) {
            destination_->DestroyDIB();
            return false;
        }
        destination_->Alpha(ColorType == 4 || ColorType == 6 || TransColor != -1, {});
        destination_->ImageType(imgPNG, {});
        return true;
    } catch (...) {
        if (created) destination_->DestroyDIB();
        return false;
    }
}

void cPNGparser::CompletePalette() {
    if ((ColorType != 0 && ColorType != 3) || !Palette.empty()) return;
    Palette.assign(768, 0);
    if (ColorType == 0 && BitDepth <= 8) {
        const int n = 1 << BitDepth;
        const int unit = 255 / (n - 1);
        for (int i = 1; i < n; ++i) std::fill_n(Palette.begin() + 3 * i, 3, static_cast<uint8_t>(unit * i));
    } else if (ColorType == 3 && BitDepth == 1) {
        std::fill_n(Palette.begin() + 3, 3, uint8_t{255});
    }
}

// ---- Unfiltering: in place, byte arithmetic modulo 256; the previous row is the buffer's row above. ----

void cPNGparser::UnfilterSub(uint8_t* buffer, size_t row, size_t stride, int step) {
    uint8_t* r = buffer + row * stride + 1;
    const size_t n = stride - 1;
    for (size_t i = static_cast<size_t>(step); i < n; ++i) r[i] = static_cast<uint8_t>(r[i] + r[i - step]);
}

void cPNGparser::UnfilterUp(uint8_t* buffer, size_t row, size_t stride, int) {
    if (row == 0) return;
    uint8_t* r = buffer + row * stride + 1;
    const uint8_t* up = r - stride;
    const size_t n = stride - 1;
    for (size_t i = 0; i < n; ++i) r[i] = static_cast<uint8_t>(r[i] + up[i]);
}

void cPNGparser::UnfilterAverage(uint8_t* buffer, size_t row, size_t stride, int step) {
    uint8_t* r = buffer + row * stride + 1;
    const size_t n = stride - 1;
    const size_t first = std::min(static_cast<size_t>(step), n);
    if (row == 0) {
        for (size_t i = first; i < n; ++i) r[i] = static_cast<uint8_t>(r[i] + (r[i - step] >> 1));
        return;
    }
    const uint8_t* up = r - stride;
    for (size_t i = 0; i < first; ++i) r[i] = static_cast<uint8_t>(r[i] + (up[i] >> 1));
    for (size_t i = first; i < n; ++i) r[i] = static_cast<uint8_t>(r[i] + ((r[i - step] + up[i]) >> 1));
}

void cPNGparser::UnfilterPaeth(uint8_t* buffer, size_t row, size_t stride, int step) {
    if (row == 0) {  // up and upper left are 0: the predictor is the left byte
        UnfilterSub(buffer, row, stride, step);
        return;
    }
    uint8_t* r = buffer + row * stride + 1;
    const uint8_t* up = r - stride;
    const size_t n = stride - 1;
    const size_t first = std::min(static_cast<size_t>(step), n);
    for (size_t i = 0; i < first; ++i) r[i] = static_cast<uint8_t>(r[i] + up[i]);
    for (size_t i = first; i < n; ++i)
        r[i] = static_cast<uint8_t>(r[i] + PaethPredictor(r[i - step], up[i], up[i - step]));
}

bool cPNGparser::UnfilterRow(uint8_t* buffer, size_t row, size_t stride, int step) {
    switch (buffer[row * stride]) {
    case 0: return true;
    case 1: UnfilterSub(buffer, row, stride, step); return true;
    case 2: UnfilterUp(buffer, row, stride, step); return true;
    case 3: UnfilterAverage(buffer, row, stride, step); return true;
    case 4: UnfilterPaeth(buffer, row, stride, step); return true;
    default: return false;
    }
}

bool cPNGparser::DecodeNonInterlaced(std::vector<uint8_t>& raw) {
    int step, bits;
    GetPixelGeometry(step, bits);
    const size_t stride = static_cast<size_t>(RowByteCount(ImgWidth, bits)) + 1;
    if (raw.size() < stride * static_cast<size_t>(ImgHeight)) return false;
    for (size_t row = 0; row < static_cast<size_t>(ImgHeight); ++row)
        UnfilterRow(raw.data(), row, stride, step);  // an unknown filter type leaves the row as stored
    return ConvertRows(raw.data(), 8, ImgHeight, stride);
}

bool cPNGparser::DecodeInterlaced(std::vector<uint8_t>& raw) {
    // Each pass is unfiltered where it lies in the decompressed data; a pass without pixels takes no bytes.
    int step, bits;
    GetPixelGeometry(step, bits);
    size_t offset = 0;
    for (int pass = 1; pass <= 7; ++pass) {
        int32_t w, h;
        PassSize(pass, w, h);
        if (w < 1 || h < 1) continue;
        const size_t stride = static_cast<size_t>(RowByteCount(w, bits)) + 1;
        const size_t size = stride * static_cast<size_t>(h);
        if (size > raw.size() - offset) return false;
        uint8_t* buffer = raw.data() + offset;
        for (size_t row = 0; row < static_cast<size_t>(h); ++row)
            if (!UnfilterRow(buffer, row, stride, step)) return false;
        if (!ConvertRows(buffer, pass, h, stride)) return false;
        offset += size;
    }
    return true;
}

// ---- Conversion into the destination ----

bool cPNGparser::ConvertRows(const uint8_t* buffer, int pass, int32_t rows, size_t stride) {
    if (BitDepth == 16) return ConvertSampleRows<2>(buffer, pass, rows, stride);
    if (ColorType == 6 || ColorType == 4 || ColorType == 2) return ConvertSampleRows<1>(buffer, pass, rows, stride);
    return ConvertIndexedRows(buffer, pass, rows, stride);
}

// The frame the conversions share: for each buffer row its source bytes and destination row, then
// `pixel(source, destination)` for each of the pass's pixels in that row, the source advancing by `advance`.
namespace {
template <typename PixelFn>
[[gnu::always_inline]] inline void ForEachPixel(const uint8_t* buffer, const uint8_t* t, int32_t rows, size_t stride,
                                                cImage32& image, size_t advance, PixelFn pixel) {
    const int32_t width = image.Width(), height = image.Height();
    uint8_t* const bits = image.BitsPointer();
    const size_t scan = static_cast<size_t>(width) * 4;
    const int32_t x0 = t[1], dx = t[3];
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t y = t[0] + r * t[2];
        uint8_t* const line = bits + static_cast<size_t>(height - 1 - y) * scan;
        const uint8_t* s = buffer + static_cast<size_t>(r) * stride + 1;
        for (int32_t x = x0; x < width; x += dx, s += advance) pixel(s, line + static_cast<size_t>(x) * 4);
    }
}
}  // namespace

bool cPNGparser::ConvertIndexedRows(const uint8_t* buffer, int pass, int32_t rows, size_t stride) {
    // Every sample value's finished pixel, worked out once; a value whose entry lies beyond the palette (or,
    // for palette images with a tRNS, beyond its alpha table) fails the conversion when it occurs.
    uint32_t pixels[256];
    bool usable[256];
    const uint32_t count = SampleMask + 1;
    if (count > 256) return false;
    for (uint32_t v = 0; v < count; ++v) {
        const size_t p = 3 * static_cast<size_t>(v);
        usable[v] = false;
        pixels[v] = 0;
        if (ColorType == 3) {
            if (p + 2 >= Palette.size()) continue;
            uint32_t a = 255;
            if (TransColor != -1) {
                if (v >= TransData.size()) continue;
                a = TransData[v];
            }
            pixels[v] = PackPixel(Palette[p], Palette[p + 1], Palette[p + 2], a);
        } else if (static_cast<int32_t>(v) != TransColor) {  // grey: the key's sample stays transparent
            if (p >= Palette.size()) continue;
            pixels[v] = PackPixel(Palette[p], Palette[p], Palette[p], 255);
        }
        usable[v] = true;
    }

    const uint8_t* t = Adam7Table[pass - 1];
    const int32_t width = destination_->Width(), height = destination_->Height();
    uint8_t* const bits = destination_->BitsPointer();
    const size_t scan = static_cast<size_t>(width) * 4;
    const int depth = BitDepth;
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t y = t[0] + r * t[2];
        uint8_t* const line = bits + static_cast<size_t>(height - 1 - y) * scan;
        const uint8_t* s = buffer + static_cast<size_t>(r) * stride + 1;
        int shift = 8 - depth;
        for (int32_t x = t[1]; x < width; x += t[3]) {
            const uint32_t v = (static_cast<uint32_t>(*s) >> shift) & SampleMask;
            if (!usable[v]) return false;
            std::memcpy(line + static_cast<size_t>(x) * 4, &pixels[v], 4);
            if (shift == 0) {
                ++s;
                shift = 8 - depth;
            } else {
                shift -= depth;
            }
        }
    }
    return true;
}

template <int B>
bool cPNGparser::ConvertSampleRows(const uint8_t* buffer, int pass, int32_t rows, size_t stride) {
    // Sample k of a pixel starts at s[k * B]; of a 16-bit sample only the high byte is used.
    const uint8_t* t = Adam7Table[pass - 1];
    cImage32& image = *destination_;
    switch (ColorType) {
    case 6:
        ForEachPixel(buffer, t, rows, stride, image, 4 * B,
                     [](const uint8_t* s, uint8_t* d) { PutPixel(d, s[0], s[B], s[2 * B], s[3 * B]); });
        return true;
    case 4:
        ForEachPixel(buffer, t, rows, stride, image, 2 * B,
                     [](const uint8_t* s, uint8_t* d) { PutPixel(d, s[0], s[0], s[0], s[B]); });
        return true;
    case 2: {
        const auto rgb = [](const uint8_t* s, uint8_t* d) {
            d[0] = s[2 * B];
            d[1] = s[B];
            d[2] = s[0];
            d[3] = 255;
        };
        if (TransColor == -1) {
            ForEachPixel(buffer, t, rows, stride, image, 3 * B, rgb);
            return true;
        }
        // The key: for 8-bit samples the low bytes of the tRNS samples, for 16-bit ones their high bytes (the
        // high bytes alone decide).
        uint8_t kr, kg, kb;
        if constexpr (B == 1) {
            kr = static_cast<uint8_t>(TransColor >> 16), kg = static_cast<uint8_t>(TransColor >> 8),
            kb = static_cast<uint8_t>(TransColor);
        } else {
            if (TransData.size() < 5) return false;
            kr = TransData[0], kg = TransData[2], kb = TransData[4];
        }
        ForEachPixel(buffer, t, rows, stride, image, 3 * B, [=](const uint8_t* s, uint8_t* d) {
            if (s[0] == kr && s[B] == kg && s[2 * B] == kb) return;
            rgb(s, d);
        });
        return true;
    }
    case 0:  // 16-bit grey (grey of fewer bits is indexed through the grey ramp)
        if constexpr (B == 2) {
            const bool keyed = TransColor != -1;
            if (keyed && TransData.empty()) return false;
            const uint8_t key = keyed ? TransData[0] : 0;
            ForEachPixel(buffer, t, rows, stride, image, 2, [=](const uint8_t* s, uint8_t* d) {
                if (keyed && s[0] == key) return;
                d[0] = d[1] = d[2] = s[0];
                d[3] = 255;
            });
            return true;
        }
        return false;
    case 3:  // a 16-bit palette image sets no alpha: every pixel stays transparent
        return B == 2;
    default:
        return false;
    }
}
