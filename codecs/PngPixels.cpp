// The PNG reader's second half: from the gathered compressed data to premultiplied, bottom-up pixels.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/Pixels.h"
#include "codecs/Inflate.h"
#include "codecs/PngRows.h"
#include "codecs/cPNGparser.h"
#include "engine/cImage32.h"

namespace {

// Writes one pixel of a new (all zero) image: alpha 0 leaves it zero, alpha 255 takes the colours as they are,
// any other alpha premultiplies them (truncating).
[[gnu::always_inline]] inline void PutPixel(uint8_t* d, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    if (a == 255) {
        d[0] = static_cast<uint8_t>(b);
        d[1] = static_cast<uint8_t>(g);
        d[2] = static_cast<uint8_t>(r);
        d[3] = 255;
    } else if (a != 0) {
        d[0] = Premultiply(b, a);
        d[1] = Premultiply(g, a);
        d[2] = Premultiply(r, a);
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

// Makes a new image's memory present in one call before every row of it is written. Under Wine in a virtual
// machine the first touch of each fresh page costs tens of microseconds, several times what one call that locks
// and unlocks the whole range costs. Where the system refuses the lock (Windows, beyond the working-set quota),
// the rows bring the pages in as they are written, as before. Small images are left to their writes.
void BringInPages(uint8_t* bits, size_t size) {
    constexpr size_t kWorthIt = 64 * 1024;
    if (size < kWorthIt) return;
    if (VirtualLock(bits, size)) VirtualUnlock(bits, size);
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

// ---- Decoding: streamed rows where the image can be made first, one buffer otherwise ----

class cPNGparser::RowSink final : public InflateSink {
public:
    RowSink(cPNGparser& parser, size_t rowBytes, int step, int32_t rows)
        : parser_(parser), rowBytes_(rowBytes), stride_(rowBytes + 1), step_(step), rows_(rows),
          rows0_(rowBytes), rows1_(rowBytes), pending_(stride_) {
        Restart();
    }

    void Take(const uint8_t* bytes, size_t count) override {
        while (count > 0 && row_ < rows_) {
            if (filled_ == 0 && count >= stride_) {  // a whole row where it lies
                Row(bytes);
                bytes += stride_;
                count -= stride_;
                continue;
            }
            const size_t n = std::min(count, stride_ - filled_);
            std::memcpy(pending_.data() + filled_, bytes, n);
            filled_ += n;
            bytes += n;
            count -= n;
            if (filled_ == stride_) {
                Row(pending_.data());
                filled_ = 0;
            }
        }
    }

    // The rows the data did not reach are zero bytes: filter type 0 and all-zero samples.
    void Finish() {
        static const uint8_t zeros[4096] = {};
        while (row_ < rows_) Take(zeros, std::min(sizeof zeros, stride_ - filled_));
    }

    // Back to the first row, for data decompressed again from the start.
    void Restart() {
        row_ = 0;
        filled_ = 0;
        std::fill(rows0_.begin(), rows0_.end(), uint8_t{0});
        current_ = rows1_.data();
        previous_ = rows0_.data();
        failed_ = !parser_.PrepareConversion();
    }

    bool failed() const { return failed_; }

private:
    void Row(const uint8_t* stored) {
        if (!failed_) {
            pngrows::UnfilterRow(stored[0], stored + 1, current_, previous_, rowBytes_, step_);
            if (!parser_.ConvertRow(current_, 8, row_)) failed_ = true;
            std::swap(current_, previous_);
        }
        ++row_;
    }

    cPNGparser& parser_;
    const size_t rowBytes_, stride_;
    const int step_;
    const int32_t rows_;
    int32_t row_ = 0;
    size_t filled_ = 0;  // bytes of the next row gathered in pending_
    std::vector<uint8_t> rows0_, rows1_, pending_;
    uint8_t* current_ = nullptr;
    uint8_t* previous_ = nullptr;
    bool failed_ = false;
};

bool cPNGparser::DecodeImageData(const IdatData& idat, int32_t RawSize) {
    if (RawSize <= 0) return false;  // no valid header was read
    try {
        if (InterlaceMethod != 0 || destination_->Handle()) return DecodeWhole(idat, RawSize);
        return DecodeStreamed(idat, RawSize);
    } catch (...) {
        return false;
    }
}

bool cPNGparser::UncompressWhole(const IdatData& idat, std::vector<uint8_t>& raw) {
    std::vector<uint8_t> joined;  // zlib takes the data in one piece
    const uint8_t* source = idat.parts.empty() ? nullptr : idat.parts[0].data();
    if (idat.parts.size() > 1) {
        joined.reserve(idat.length);
        for (const auto& part : idat.parts) joined.insert(joined.end(), part.begin(), part.end());
        source = joined.data();
    }
    uint32_t capacity = static_cast<uint32_t>(raw.size());
    const bool ok = ZlibUncompress(raw.data(), &capacity, source, static_cast<uint32_t>(idat.length));
    // What zlib wrote before it gave up must not show through a shorter own result.
    if (!ok) std::fill(raw.begin(), raw.end(), uint8_t{0});
    return ok;
}

bool cPNGparser::DecodeWhole(const IdatData& idat, int32_t RawSize) {
    bool created = false;
    try {
        std::vector<uint8_t> raw(static_cast<size_t>(RawSize));
        bool ok = ZlibKind != 0 && UncompressWhole(idat, raw);
        if (!ok) ok = cInflate().Inflate(std::span<uint8_t>(raw), InflateInput{idat.parts, idat.size}, RawSize);
        if (!ok) return false;

        CompletePalette();
        if (!destination_->InitializeDIB(ImgWidth, ImgHeight)) return false;
        created = true;
        if (InterlaceMethod == 0) {
            int step, bits;
            GetPixelGeometry(step, bits);
            RowSink rows(*this, static_cast<size_t>(RowByteCount(ImgWidth, bits)), step, ImgHeight);
            rows.Take(raw.data(), raw.size());
            rows.Finish();
            ok = !rows.failed();
        } else {
            ok = DecodeInterlaced(raw);
        }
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

bool cPNGparser::DecodeStreamed(const IdatData& idat, int32_t RawSize) {
    // The image is made before the data are decompressed. When they then cannot be, the destination goes back to
    // the empty state it had, as if it had never been touched.
    cImage32& image = *destination_;
    const int32_t typeBefore = image.ImageType();
    const bool alphaBefore = image.Alpha();
    std::vector<uint8_t> keptBefore;
    image.GetOrginalFormat(keptBefore);
    auto untouched = [&] {
        image.DestroyDIB();
        image.ImageType(typeBefore, {});
        image.Alpha(alphaBefore, {});
        if (!keptBefore.empty()) image.SetOriginalFormat(keptBefore, {});
    };

    CompletePalette();
    if (!image.InitializeDIB(ImgWidth, ImgHeight)) {
        untouched();
        return DecodeWhole(idat, RawSize);  // decompressing first decides what the failure leaves
    }
    BringInPages(image.BitsPointer(), static_cast<size_t>(image.scanWidth()) * static_cast<size_t>(image.Height()));
    try {
        int step, bits;
        GetPixelGeometry(step, bits);
        RowSink rows(*this, static_cast<size_t>(RowByteCount(ImgWidth, bits)), step, ImgHeight);
        const size_t rawSize = static_cast<size_t>(RawSize);
        bool ok = false, touched = false;
        if (ZlibKind != 0) {
            switch (zlib_.Inflate(idat.parts, rawSize, rows)) {
            case ZlibLibrary::Streamed::Accepted: ok = true; break;
            case ZlibLibrary::Streamed::Refused: touched = true; break;
            case ZlibLibrary::Streamed::Unavailable: {
                std::vector<uint8_t> raw(rawSize);
                ok = UncompressWhole(idat, raw);
                if (ok) rows.Take(raw.data(), raw.size());
                break;
            }
            }
        }
        if (!ok) {
            // The own inflate starts from the beginning, on an image as new.
            if (touched) {
                std::memset(image.BitsPointer(), 0, static_cast<size_t>(image.scanWidth()) * image.Height());
                rows.Restart();
            }
            ok = cInflate().Inflate(rows, InflateInput{idat.parts, idat.size}, RawSize);
        }
        if (!ok) {
            untouched();
            return false;
        }
        rows.Finish();
        if (rows.failed()) {
            image.DestroyDIB();
            return false;
        }
        image.Alpha(ColorType == 4 || ColorType == 6 || TransColor != -1, {});
        image.ImageType(imgPNG, {});
        return true;
    } catch (...) {
        image.DestroyDIB();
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

// ---- Interlaced images: pass by pass ----

bool cPNGparser::DecodeInterlaced(std::vector<uint8_t>& raw) {
    // Each pass is unfiltered in place where it lies in the decompressed data; a pass without pixels takes no
    // bytes. Unlike a whole image's rows, a pass's row with an unknown filter type fails the image.
    if (!PrepareConversion()) return false;
    int step, bits;
    GetPixelGeometry(step, bits);
    const std::vector<uint8_t> zeros(static_cast<size_t>(RowByteCount(ImgWidth, bits)));
    size_t offset = 0;
    for (int pass = 1; pass <= 7; ++pass) {
        int32_t w, h;
        PassSize(pass, w, h);
        if (w < 1 || h < 1) continue;
        const size_t rowBytes = static_cast<size_t>(RowByteCount(w, bits)), stride = rowBytes + 1;
        const size_t size = stride * static_cast<size_t>(h);
        if (size > raw.size() - offset) return false;
        const uint8_t* const t = Adam7Table[pass - 1];
        for (int32_t r = 0; r < h; ++r) {
            uint8_t* const row = raw.data() + offset + static_cast<size_t>(r) * stride;
            if (row[0] > 4) return false;
            pngrows::UnfilterRow(row[0], row + 1, row + 1, r == 0 ? zeros.data() : row + 1 - stride, rowBytes, step);
            if (!ConvertRow(row + 1, pass, t[0] + r * t[2])) return false;
        }
        offset += size;
    }
    return true;
}

// ---- Conversion into the destination ----

bool cPNGparser::PrepareConversion() {
    keyed_ = TransColor != -1;
    if (BitDepth == 16) {
        if (ColorType == 2 && keyed_) {  // the high bytes of the key's samples decide
            if (TransData.size() < 5) return false;
            key_[0] = TransData[0], key_[1] = TransData[2], key_[2] = TransData[4];
        } else if (ColorType == 0 && keyed_) {
            if (TransData.empty()) return false;
            key_[0] = TransData[0];
        }
        return true;
    }
    if (ColorType == 2) {  // an 8-bit key: the low bytes of the tRNS samples
        key_[0] = static_cast<uint8_t>(TransColor >> 16), key_[1] = static_cast<uint8_t>(TransColor >> 8),
        key_[2] = static_cast<uint8_t>(TransColor);
        return true;
    }
    if (ColorType != 0 && ColorType != 3) return true;
    // Every sample value's finished pixel; a value whose entry lies beyond the palette (or, for palette images
    // with a tRNS, beyond its alpha table) fails the conversion when it occurs.
    const uint32_t count = SampleMask + 1;
    if (count > 256) return false;
    for (uint32_t v = 0; v < count; ++v) {
        const size_t p = 3 * static_cast<size_t>(v);
        indexedUsable_[v] = false;
        indexedPixels_[v] = 0;
        if (ColorType == 3) {
            if (p + 2 >= Palette.size()) continue;
            uint32_t a = 255;
            if (TransColor != -1) {
                if (v >= TransData.size()) continue;
                a = TransData[v];
            }
            indexedPixels_[v] = PackPixel(Palette[p], Palette[p + 1], Palette[p + 2], a);
        } else if (static_cast<int32_t>(v) != TransColor) {  // grey: the key's sample stays transparent
            if (p >= Palette.size()) continue;
            indexedPixels_[v] = PackPixel(Palette[p], Palette[p], Palette[p], 255);
        }
        indexedUsable_[v] = true;
    }
    return true;
}

bool cPNGparser::ConvertRow(const uint8_t* samples, int pass, int32_t y) {
    if (BitDepth == 16) return ConvertSampleRow<2>(samples, pass, y);
    if (ColorType == 6 || ColorType == 4 || ColorType == 2) return ConvertSampleRow<1>(samples, pass, y);
    return ConvertIndexedRow(samples, pass, y);
}

// The frame the conversions share: `pixel(source, destination)` for each of the pass's pixels in image row y,
// the source advancing by `advance`.
namespace {
template <typename PixelFn>
[[gnu::always_inline]] inline void ForEachPixel(const uint8_t* s, const uint8_t* t, int32_t y, cImage32& image,
                                                size_t advance, PixelFn pixel) {
    const int32_t width = image.Width();
    uint8_t* const line = image.BitsPointer() + static_cast<size_t>(image.Height() - 1 - y) * image.scanWidth();
    const int32_t dx = t[3];
    for (int32_t x = t[1]; x < width; x += dx, s += advance) pixel(s, line + static_cast<size_t>(x) * 4);
}
}  // namespace

bool cPNGparser::ConvertIndexedRow(const uint8_t* s, int pass, int32_t y) {
    const uint8_t* t = Adam7Table[pass - 1];
    const int32_t width = destination_->Width();
    uint8_t* const line =
        destination_->BitsPointer() + static_cast<size_t>(destination_->Height() - 1 - y) * destination_->scanWidth();
    const int depth = BitDepth;
    int shift = 8 - depth;
    for (int32_t x = t[1]; x < width; x += t[3]) {
        const uint32_t v = (static_cast<uint32_t>(*s) >> shift) & SampleMask;
        if (!indexedUsable_[v]) return false;
        std::memcpy(line + static_cast<size_t>(x) * 4, &indexedPixels_[v], 4);
        if (shift == 0) {
            ++s;
            shift = 8 - depth;
        } else {
            shift -= depth;
        }
    }
    return true;
}

template <int B>
bool cPNGparser::ConvertSampleRow(const uint8_t* samples, int pass, int32_t y) {
    // Sample k of a pixel starts at s[k * B]; of a 16-bit sample only the high byte is used.
    const uint8_t* t = Adam7Table[pass - 1];
    cImage32& image = *destination_;
    switch (ColorType) {
    case 6:
        ForEachPixel(samples, t, y, image, 4 * B,
                     [](const uint8_t* s, uint8_t* d) { PutPixel(d, s[0], s[B], s[2 * B], s[3 * B]); });
        return true;
    case 4:
        ForEachPixel(samples, t, y, image, 2 * B,
                     [](const uint8_t* s, uint8_t* d) { PutPixel(d, s[0], s[0], s[0], s[B]); });
        return true;
    case 2: {
        const auto rgb = [](const uint8_t* s, uint8_t* d) {
            d[0] = s[2 * B];
            d[1] = s[B];
            d[2] = s[0];
            d[3] = 255;
        };
        if (!keyed_) {
            ForEachPixel(samples, t, y, image, 3 * B, rgb);
            return true;
        }
        const uint8_t kr = key_[0], kg = key_[1], kb = key_[2];
        ForEachPixel(samples, t, y, image, 3 * B, [=](const uint8_t* s, uint8_t* d) {
            if (s[0] == kr && s[B] == kg && s[2 * B] == kb) return;
            rgb(s, d);
        });
        return true;
    }
    case 0:  // 16-bit grey (grey of fewer bits is indexed through the grey ramp)
        if constexpr (B == 2) {
            const bool keyed = keyed_;
            const uint8_t key = key_[0];
            ForEachPixel(samples, t, y, image, 2, [=](const uint8_t* s, uint8_t* d) {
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
