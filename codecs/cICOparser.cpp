#include "codecs/cICOparser.h"

#include <cstdlib>
#include <cstring>

#include "base/ByteReader.h"
#include "base/Pixels.h"
#include "base/StreamWindow.h"
#include "base/Win32Handles.h"
#include "codecs/cPNGparser.h"
#include "engine/cImage32.h"
#include "engine/modParsers.h"

namespace {

// The directory: reserved (0), type (1 icon, 2 cursor) and entry count, 16 bits each, then the entries.
constexpr int64_t kReserved = 0;
constexpr int64_t kType = 2;
constexpr int64_t kCount = 4;
constexpr int64_t kHeaderBytes = 6;
// An entry: width, height, colour count and a reserved byte, planes and bit count (16 bits each), the size and
// the offset of its data (32 bits each). The cursor's hot spot takes the place of planes and bit count.
constexpr int64_t kEntryBytes = 16;
// A bitmap entry's data begins with a bitmap information header.
constexpr int64_t kBitmapBitCount = 14;
constexpr int64_t kBitmapCompression = 16;
constexpr uint16_t kPngBitCountField = 0x5244;  // "DR" of "IHDR", where a bitmap entry keeps its bit count
// A PNG entry is a whole PNG file: signature, the header chunk's length and type, then width and height (32 bits,
// big-endian), bit depth and colour type.
constexpr uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int64_t kPngChunkType = 12;
constexpr int64_t kPngWidth = 16;
constexpr int64_t kPngHeight = 20;
constexpr int64_t kPngBitDepth = 24;
constexpr int64_t kPngColorType = 25;
constexpr int64_t kPngHeaderBytes = 26;

// Bytes of the rows of a bitmap, rows padded to 32 bits (any stored bit count and width are accepted).
int64_t RowBytes(uint32_t bitCount, int32_t width) {
    return static_cast<int64_t>(PaddedRowBytes(bitCount, static_cast<uint32_t>(width)));
}

}  // namespace

const cICOparser::Entry* cICOparser::pvEntry(int32_t Index) const {
    return Index >= 1 && static_cast<size_t>(Index) <= entries_.size() ? &entries_[Index - 1] : nullptr;
}

int32_t cICOparser::Width(int32_t Index) const {
    const Entry* e = pvEntry(Index);
    if (!e) return 0;
    return e->fullWidth ? e->fullWidth : e->bWidth ? e->bWidth : 256;
}

int32_t cICOparser::Height(int32_t Index) const {
    const Entry* e = pvEntry(Index);
    if (!e) return 0;
    return e->fullHeight ? e->fullHeight : e->bHeight ? e->bHeight : 256;
}

bool cICOparser::IsIconPNG(int32_t Index) const {
    const Entry* e = pvEntry(Index);
    return e && e->wPlanes == kPngMark;
}

int32_t cICOparser::bitDepth(int32_t Index) const {
    const Entry* e = pvEntry(Index);
    return e ? e->wBitCount : 0;
}

int64_t cICOparser::pvColorByteCount(int32_t Index) const {
    const Entry* e = pvEntry(Index);
    return e ? RowBytes(e->wBitCount, Width(Index)) * Height(Index) : 0;
}

int64_t cICOparser::pvMaskByteCount(int32_t Index) const {
    return pvEntry(Index) ? RowBytes(1, Width(Index)) * Height(Index) : 0;
}

int64_t cICOparser::pvMaskByteOffset(int32_t Index) const {
    const Entry* e = pvEntry(Index);
    return e ? int64_t{e->dwImageOffset} + e->dwBytesInRes - pvMaskByteCount(Index) : 0;
}

int32_t cICOparser::ColorCount(int32_t Index) const {
    const Entry* e = pvEntry(Index);
    if (!e || e->wBitCount > 8) return 0;
    const int64_t rest =
        int64_t{e->dwBytesInRes} - pvColorByteCount(Index) - pvMaskByteCount(Index) - (e->headerSize & 0xFF);
    return static_cast<int32_t>(rest / 4);
}

int64_t cICOparser::ColorByteOffset(int32_t Index) const {
    const Entry* e = pvEntry(Index);
    if (!e) return 0;
    const int64_t palette = e->wBitCount < 16 ? int64_t{4} << e->wBitCount : 0;
    return int64_t{e->dwImageOffset} + e->headerSize + palette;
}

bool cICOparser::LoadStream(std::span<uint8_t> inStream, int32_t desiredWidth, int32_t desiredHeight,
                            cImage32* cHost, int32_t streamOffset, int32_t& streamLength, int32_t icoBitDepth,
                            GdiplusToken GlobalToken, int32_t icoOrdinal) {
    *this = cICOparser();  // nothing of an earlier load carries over
    view_ = codecs::StreamWindow(inStream, streamOffset, streamLength);
    if (streamLength == 0) streamLength = static_cast<int32_t>(view_.size());
    ByteReader file(view_);
    const int64_t size = static_cast<int64_t>(view_.size());
    bool valid = false;

    if (size >= kHeaderBytes) {
        idReserved_ = static_cast<int16_t>(file.LE16(kReserved));
        idType_ = static_cast<int16_t>(file.LE16(kType));
        idCount_ = static_cast<int16_t>(file.LE16(kCount));
        valid = idCount_ >= 1 && idReserved_ == 0 && (idType_ == 1 || idType_ == 2) &&
                kHeaderBytes + kEntryBytes * idCount_ <= size;
    }
    if (valid) {
        entries_.assign(static_cast<size_t>(idCount_), Entry{});
        int64_t total = kHeaderBytes + kEntryBytes * idCount_;
        file.Seek(kHeaderBytes);
        for (Entry& e : entries_) {
            e.bWidth = file.ReadU8();
            e.bHeight = file.ReadU8();
            e.bColorCount = file.ReadU8();
            e.bReserved = file.ReadU8();
            e.wPlanes = file.ReadLE16();
            e.wBitCount = file.ReadLE16();
            e.dwBytesInRes = file.ReadLE32();
            e.dwImageOffset = file.ReadLE32();
            total += e.dwBytesInRes;
        }
        valid = total <= size;
    }
    // Every entry's data must lie inside the stream, with room for the 16 bytes read from its start.
    for (size_t i = 0; valid && i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        valid = file.Has(e.dwImageOffset, e.dwBytesInRes) && file.Has(e.dwImageOffset, 16);
    }
    if (valid) {
        for (int32_t i = 1; i <= idCount_; ++i) {
            Entry& e = entries_[i - 1];
            e.wPlanes = 1;
            e.headerSize = file.LE32(e.dwImageOffset);
            const uint16_t v = file.LE16(e.dwImageOffset + kBitmapBitCount);
            if (v == kPngBitCountField) {
                valid = pvReadPngEntryHeader(i, file);  // the last PNG entry's check decides
            } else if (v != 0) {
                e.wBitCount = v;
            } else if (e.wBitCount != 0) {
                // The directory's bit count written into the header, which lies inside the stream (checked above).
                uint8_t* field = view_.data() + e.dwImageOffset + kBitmapBitCount;
                field[0] = static_cast<uint8_t>(e.wBitCount);
                field[1] = static_cast<uint8_t>(e.wBitCount >> 8);
            } else {
                valid = false;
            }
        }
    }

    if (valid && cHost) {
        const int32_t best = ChosenEntry(desiredWidth, desiredHeight, icoBitDepth, icoOrdinal);
        if (best != 0) {
            const Entry& e = entries_[best - 1];
            if (e.wPlanes == kPngMark) {
                valid = cPNGparser().LoadStream(file.Span(e.dwImageOffset, e.dwBytesInRes), *cHost, 0, 0,
                                                GlobalToken);
                if (cHost->Handle()) cHost->ImageType(imgIconPNG, {});
            } else {
                pvDecodeBitmapEntry(best, *cHost);
            }
            if (cHost->Handle())
                cHost->ShownIconEntry({Width(best), Height(best), bitDepth(best), Ordinal(best)}, {});
        }
    }
    view_ = {};
    return valid;
}

bool cICOparser::pvReadPngEntryHeader(int32_t Index, ByteReader& file) {
    Entry& e = entries_[Index - 1];
    e.wPlanes = kPngMark;
    ByteReader png(file.Span(e.dwImageOffset, kPngHeaderBytes));
    if (png.size() != kPngHeaderBytes) return false;
    if (std::memcmp(png.bytes().data(), kPngSignature, 8) != 0 ||
        std::memcmp(png.bytes().data() + kPngChunkType, "IHDR", 4) != 0)
        return false;

    // The PNG's own size replaces the directory's (256 stored as 0); a size a directory byte cannot hold leaves
    // the entry's bit count to be worked out from the PNG's header.
    const uint32_t width = png.BE32(kPngWidth), height = png.BE32(kPngHeight);
    auto takeSize = [&e](uint32_t size, uint8_t& field) {
        if (size >= 1 && size <= 256)
            field = static_cast<uint8_t>(size & 0xFF);
        else
            e.wBitCount = 0;
    };
    takeSize(width, e.bWidth);
    takeSize(height, e.bHeight);
    // Width and Height answer with the PNG's own size, which the directory's bytes cannot hold above 256 (512 is
    // stored as 0, 1000 as 232), so that entries are chosen and listed by it.
    if (width >= 1 && width <= INT32_MAX && height >= 1 && height <= INT32_MAX) {
        e.fullWidth = static_cast<int32_t>(width);
        e.fullHeight = static_cast<int32_t>(height);
    }

    if (e.wBitCount == 0) {
        const uint8_t depth = png.U8(kPngBitDepth), colorType = png.U8(kPngColorType);
        e.wBitCount = depth == 16 ? 32 : depth;
        if (e.wBitCount != 0) {
            if (colorType == 4 || colorType == 6)
                e.wBitCount = 32;
            else if (colorType == 2)
                e.wBitCount = 24;
        }
    }
    return e.wBitCount > 0;
}

int32_t cICOparser::ChosenEntry(int32_t desiredWidth, int32_t desiredHeight, int32_t icoBitDepth,
                                int32_t icoOrdinal) const {
    if (desiredWidth < 1) desiredWidth = 32;
    if (desiredHeight < 1) desiredHeight = 32;
    int32_t before = 0;
    const int32_t count = static_cast<int32_t>(entries_.size());
    for (int32_t i = 1; icoOrdinal > 0 && i <= count; ++i) {
        if (entries_[i - 1].wBitCount != 0 && Width(i) == desiredWidth && Height(i) == desiredHeight &&
            bitDepth(i) == icoBitDepth && before++ == icoOrdinal)
            return i;
    }
    return pvSelectBestEntry(desiredWidth, desiredHeight, icoBitDepth);
}

int32_t cICOparser::Ordinal(int32_t Index) const {
    int32_t before = 0;
    for (int32_t i = 1; i < Index && pvEntry(Index); ++i)
        before += Width(i) == Width(Index) && Height(i) == Height(Index) && bitDepth(i) == bitDepth(Index);
    return before;
}

int32_t cICOparser::pvSelectBestEntry(int32_t desiredWidth, int32_t desiredHeight, int32_t desiredDepth) const {
    const int32_t count = static_cast<int32_t>(entries_.size());
    if (count < 2) return count == 1 && entries_[0].wBitCount != 0 ? 1 : 0;

    // First pass: the smallest positive score of the entries at least as large as wanted; smaller entries
    // count double against themselves and score below 0.
    std::vector<int64_t> score(static_cast<size_t>(count), 0);
    int64_t best = 10000;
    int32_t choice = 0;
    for (int32_t i = 1; i <= count; ++i) {
        const Entry& e = entries_[i - 1];
        if (e.wBitCount == 0) continue;
        int64_t dw = int64_t{Width(i)} - desiredWidth, dh = int64_t{Height(i)} - desiredHeight;
        if (Width(i) < desiredWidth) dw *= 2;
        if (Height(i) < desiredHeight) dh *= 2;
        int64_t s = dw + dh + std::llabs(int64_t{desiredDepth} - bitDepth(i));
        if (e.wBitCount > 32) s = -10000;
        score[i - 1] = s;
        if (s == 0) return i;
        if (s > 0 && s < best) {
            choice = i;
            best = s;
        }
    }
    if (choice != 0) return choice;

    // Second pass, from the last entry down: the nearest size, then the deepest colours.
    for (int32_t i = count; i >= 1; --i) {
        const int64_t s = std::llabs(score[i - 1]) + std::llabs(int64_t{32} - bitDepth(i));
        if (s < best) {
            choice = i;
            best = s;
        }
    }
    return choice != 0 ? choice : 1;
}

bool cICOparser::pvDecodeBitmapEntry(int32_t Index, cImage32& cHost) {
    const Entry& e = entries_[Index - 1];
    const int32_t width = Width(Index), height = Height(Index);
    const uint16_t bits = e.wBitCount;
    ByteReader file(view_);

    // Everything the system reads must lie inside the stream: the header, the palette it is given and the
    // colour bits. Only formats the system decodes with that much data are handed to it.
    const auto header = file.Span(e.dwImageOffset, sizeof(BITMAPINFOHEADER));
    const auto colorBits = file.Span(static_cast<uint64_t>(ColorByteOffset(Index)),
                                     static_cast<uint64_t>(pvColorByteCount(Index)));
    bool readable = (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) &&
                    e.headerSize >= sizeof(BITMAPINFOHEADER) && !header.empty() &&
                    file.LE32(e.dwImageOffset + kBitmapCompression) == BI_RGB && !colorBits.empty();
    uint32_t paletteEntries = 0;
    std::span<const uint8_t> palette;
    if (readable && bits <= 8) {
        const int32_t stored = ColorCount(Index);
        paletteEntries = stored >= 1 && stored <= (1 << bits) ? static_cast<uint32_t>(stored) : 1u << bits;
        palette = file.Span(int64_t{e.dwImageOffset} + e.headerSize, int64_t{4} * paletteEntries);
        readable = !palette.empty();
    }
    if (!readable || !cHost.InitializeDIB(width, height)) {
        cHost.DestroyDIB();
        return false;
    }

    // The entry's header as the image is read: its real height, the palette size that fits; written back.
    BITMAPINFOHEADER stored;
    std::memcpy(&stored, header.data(), sizeof(stored));
    stored.biClrUsed = static_cast<DWORD>(ColorCount(Index));
    stored.biHeight = height;
    stored.biSizeImage = 0;
    stored.biXPelsPerMeter = 0;
    stored.biYPelsPerMeter = 0;
    std::memcpy(view_.data() + e.dwImageOffset, &stored, sizeof(stored));

    struct {
        BITMAPINFOHEADER header;
        RGBQUAD palette[256];
    } info{};
    info.header = stored;
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biPlanes = 1;
    info.header.biClrUsed = paletteEntries;
    if (!palette.empty()) std::memcpy(info.palette, palette.data(), palette.size());

    {
        win::WindowDC screen;
        win::UniqueBitmap bitmap(CreateDIBitmap(screen.get(), &info.header, CBM_INIT, colorBits.data(),
                                                reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS));
        if (!bitmap) {
            cHost.DestroyDIB();
            return false;
        }
        BITMAPINFO out = BitmapInfo(width, height, 32);
        out.bmiHeader.biSizeImage = static_cast<DWORD>(4 * width * height);
        GetDIBits(screen.get(), bitmap.get(), 0, static_cast<UINT>(height), cHost.BitsPointer(), &out,
                  DIB_RGB_COLORS);
    }
    pvApplyAlphaOrMask(Index, cHost);
    return true;
}

void cICOparser::pvApplyAlphaOrMask(int32_t Index, cImage32& image) {
    const Entry& e = entries_[Index - 1];
    const PixelView pixels{image.BitsPointer(), image.scanWidth(), image.Height()};
    const int32_t width = image.Width();
    const bool icon = idType_ == 1;
    ByteReader file(view_);
    const auto mask = file.Span(static_cast<uint64_t>(pvMaskByteOffset(Index)),
                                static_cast<uint64_t>(pvMaskByteCount(Index)));
    const bool maskReadable = !mask.empty() && pvMaskByteCount(Index) >= RowBytes(1, width) * pixels.rows;

    if (e.wBitCount == 32) {
        // The entry's own alpha bytes; an entry that leaves them all 0 is drawn by its mask instead.
        const size_t count = static_cast<size_t>(width) * static_cast<size_t>(pixels.rows);
        const auto colors = file.Span(static_cast<uint64_t>(ColorByteOffset(Index)), uint64_t{4} * count);
        bool anyAlpha = false;
        for (size_t i = 0; i < colors.size() / 4 && !anyAlpha; ++i) anyAlpha = colors[4 * i + 3] != 0;
        if (!colors.empty() && (anyAlpha || !maskReadable)) {
            for (int32_t y = 0; y < pixels.rows; ++y) {
                uint8_t* p = pixels.row(y);
                const uint8_t* a = colors.data() + 3 + size_t{4} * static_cast<size_t>(width) * static_cast<size_t>(y);
                for (int32_t x = 0; x < width; ++x, p += 4, a += 4) {
                    if (*a == 0) {
                        std::memset(p, 0, 4);
                    } else if (*a == 255) {
                        p[3] = 255;
                    } else {
                        p[0] = static_cast<uint8_t>(*a * p[0] / 255);
                        p[1] = static_cast<uint8_t>(*a * p[1] / 255);
                        p[2] = static_cast<uint8_t>(*a * p[2] / 255);
                        p[3] = *a;
                    }
                }
            }
            image.ImageType(icon ? imgIconAlpha : imgCursorAlpha, {});
            image.Alpha(true, {});
            return;
        }
    }

    // The AND mask: one bit per pixel, most significant first, rows padded to 32 bits; a set bit is transparent.
    bool anyTransparent = false;
    if (maskReadable) {
        const size_t maskRow = static_cast<size_t>(RowBytes(1, width));
        for (int32_t y = 0; y < pixels.rows; ++y) {
            uint8_t* p = pixels.row(y);
            const uint8_t* m = mask.data() + maskRow * static_cast<size_t>(y);
            for (int32_t x = 0; x < width; ++x, p += 4) {
                if (m[x >> 3] & (0x80 >> (x & 7))) {
                    std::memset(p, 0, 4);
                    anyTransparent = true;
                } else {
                    p[3] = 255;
                }
            }
        }
    } else {
        for (int32_t y = 0; y < pixels.rows; ++y)
            for (int32_t x = 0; x < width; ++x) pixels.row(y)[4 * x + 3] = 255;
    }
    image.ImageType(icon ? imgIcon : imgCursor, {});
    image.Alpha(anyTransparent, {});
}

bool cICOparser::ConvertstdPicTo32bpp(HICON Handle, cImage32& cHost) {
    *this = cICOparser();  // nothing of an earlier load carries over
    const win::IconInfo info(Handle);
    if (!info) return false;
    const HBITMAP color = info.color(), mask = info.mask();
    idReserved_ = 0;
    idType_ = info.isIcon() ? 1 : 0;
    idCount_ = 1;
    entries_.assign(1, Entry{});
    Entry& e = entries_[0];
    e.wBitCount = 1;
    {
        win::WindowDC screen;
        if (color) {
            BITMAPINFO query{};
            query.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            if (!GetDIBits(screen.get(), color, 0, 0, nullptr, &query, DIB_RGB_COLORS) ||
                !cHost.InitializeDIB(query.bmiHeader.biWidth, query.bmiHeader.biHeight)) {
                idCount_ = 0;
            } else {
                BITMAPINFO out = BitmapInfo(cHost.Width(), cHost.Height(), 32);
                GetDIBits(screen.get(), color, 0, static_cast<UINT>(cHost.Height()), cHost.BitsPointer(),
                          &out, DIB_RGB_COLORS);
                const PixelView pixels{cHost.BitsPointer(), cHost.scanWidth(), cHost.Height()};
                bool anyAlpha = false;
                for (int32_t y = 0; y < pixels.rows && !anyAlpha; ++y)
                    for (int32_t x = 0; x < pixels.width() && !anyAlpha; ++x) anyAlpha = pixels.row(y)[4 * x + 3];
                if (anyAlpha) {
                    e.wBitCount = 32;
                    bool alphaUsed = false;
                    int32_t typeCode = imgBlank;
                    modParsers::AnalyzeAlphaChannel(pixels, true, alphaUsed, typeCode);
                    cHost.ImageType(idType_ == 1 ? imgIconAlpha : imgCursorAlpha, {});
                    cHost.Alpha(true, {});
                }
            }
        }
        if (e.wBitCount == 1 && idCount_ == 1) {
            BITMAPINFO query{};
            query.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            if (!mask || !GetDIBits(screen.get(), mask, 0, 0, nullptr, &query, DIB_RGB_COLORS)) {
                idCount_ = 0;
            } else {
                const int32_t maskHeight = std::abs(query.bmiHeader.biHeight);
                // A monochrome icon keeps its AND and XOR halves in the mask bitmap, AND on top. It is drawn at
                // its own size (not the system's icon size).
                if (!color && (!cHost.InitializeDIB(query.bmiHeader.biWidth, maskHeight / 2) ||
                               !DrawIconEx(cHost.LoadDIBinDC(true), 0, 0, Handle, cHost.Width(), cHost.Height(), 0,
                                           nullptr, DI_NORMAL))) {
                    idCount_ = 0;
                }
                cHost.LoadDIBinDC(false);
                if (idCount_ == 1 && cHost.Handle() && maskHeight >= cHost.Height()) {
                    const int32_t width = cHost.Width(), height = cHost.Height();
                    const size_t maskRow = static_cast<size_t>(RowBytes(1, width));
                    struct {
                        BITMAPINFOHEADER header;
                        RGBQUAD colors[2];
                    } mono{};
                    mono.header.biSize = sizeof(BITMAPINFOHEADER);
                    mono.header.biWidth = width;
                    mono.header.biHeight = maskHeight;
                    mono.header.biPlanes = 1;
                    mono.header.biBitCount = 1;
                    mono.colors[1] = {255, 255, 255, 0};
                    std::vector<uint8_t> rows(maskRow * static_cast<size_t>(maskHeight));
                    if (GetDIBits(screen.get(), mask, 0, static_cast<UINT>(maskHeight), rows.data(),
                                  reinterpret_cast<BITMAPINFO*>(&mono), DIB_RGB_COLORS) != maskHeight) {
                        idCount_ = 0;
                    } else {
                        // The top `height` rows, which come last in the bottom-up rows.
                        mask_.assign(rows.end() - static_cast<ptrdiff_t>(maskRow * height), rows.end());
                        e.bWidth = static_cast<uint8_t>(width < 256 ? width : 0);
                        e.bHeight = static_cast<uint8_t>(height < 256 ? height : 0);
                        e.fullWidth = width;
                        e.fullHeight = height;
                        e.wPlanes = 1;
                        e.dwImageOffset = 0;
                        e.dwBytesInRes = static_cast<uint32_t>(mask_.size());
                    }
                } else {
                    idCount_ = 0;
                }
            }
        }
    }
    if (idCount_ != 1) {
        cHost.DestroyDIB();
        return false;
    }
    if (e.wBitCount == 1) {
        view_ = mask_;
        pvApplyAlphaOrMask(1, cHost);
        view_ = {};
        std::vector<uint8_t>().swap(mask_);
    }
    return true;
}
