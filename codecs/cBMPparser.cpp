#include "codecs/cBMPparser.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Arithmetic.h"
#include "base/ByteReader.h"
#include "base/Pixels.h"
#include "base/StreamWindow.h"
#include "base/Win32Handles.h"
#include "engine/cImage32.h"
#include "engine/modParsers.h"
#include "platform/Pictures.h"

namespace {

// Fields of a BMP file: the 14-byte file header, then an information header of 40 bytes or more, or the old
// 12-byte core header.
constexpr uint16_t kBitmapSignature = 0x4D42;  // "BM"
constexpr uint64_t kFileType = 0;
constexpr uint64_t kOffBits = 10;
constexpr uint64_t kFileHeaderBytes = 14;
constexpr uint64_t kHeaderSize = 14;  // the information header's first field, in either kind
constexpr uint64_t kWidth = 18;
constexpr uint64_t kHeight = 22;
constexpr uint64_t kBitCount = 28;
constexpr uint64_t kCompression = 30;
constexpr uint64_t kSizeImage = 34;
constexpr uint64_t kClrUsed = 46;
constexpr uint64_t kCoreWidth = 18;  // 16-bit fields of the core header
constexpr uint64_t kCoreHeight = 20;
constexpr uint64_t kCoreBitCount = 24;
constexpr uint64_t kCoreHeaderBytes = 12;
constexpr uint64_t kInfoHeaderBytes = 40;

// Where the own path finds 32-bit rows: every value read and checked before anything is made.
struct OwnRows {
    int32_t width = 0;
    int32_t height = 0;  // signed as stored: negative = rows stored top-down
    int32_t offBits = 0;
    bool usable = false;
};

// Reads the fields of the BMP headers. False for a "BM" stream that is no image at all (width below 1, height
// 0, or headers cut off); rows.usable tells whether the own path can take it.
bool ReadHeaders(ByteReader bmp, OwnRows& rows) {
    if (bmp.size() < kCompression + 4) return false;
    const uint16_t bitCount = bmp.LE16(kBitCount);
    rows.width = static_cast<int32_t>(bmp.LE32(kWidth));
    rows.height = static_cast<int32_t>(bmp.LE32(kHeight));
    if (rows.width < 1 || rows.height == 0) return false;

    rows.offBits = static_cast<int32_t>(bmp.LE32(kOffBits));
    const uint32_t compression = bmp.LE32(kCompression);
    // The pixel data must lie inside the stream, computed in 32-bit integers as the file's fields are.
    if (rows.offBits < 0 || bitCount > 255 || rows.height == INT32_MIN) return true;
    int32_t rowBytes, dataBytes, end;
    try {
        rowBytes = modParsers::ScanlineBytes(static_cast<uint8_t>(bitCount), rows.width);
    } catch (const RuntimeError&) {
        return true;
    }
    if (__builtin_mul_overflow(rowBytes, std::abs(rows.height), &dataBytes) ||
        __builtin_add_overflow(rows.offBits, dataBytes, &end) || static_cast<size_t>(end) > bmp.size())
        return true;
    rows.usable = bitCount == 32 && compression == BI_RGB;
    return true;
}

// The picture's width and height (rows counted whichever way they run) from an information header of 40 bytes or
// more or a core header, of headerSize bytes; false when they give no picture (width below 1, height 0) or the
// header is of another size. The header must lie inside the stream.
bool SizeFromHeader(ByteReader& file, uint64_t headerSize, int32_t& width, int32_t& height) {
    if (headerSize == kCoreHeaderBytes) {
        width = file.LE16(kCoreWidth);
        height = file.LE16(kCoreHeight);
        return file.ok();
    }
    if (headerSize < kInfoHeaderBytes) return false;
    const int32_t w = static_cast<int32_t>(file.LE32(kWidth));
    const int32_t h = static_cast<int32_t>(file.LE32(kHeight));
    if (!file.ok() || w < 1 || h == 0 || h == INT32_MIN) return false;
    width = w;
    height = h < 0 ? -h : h;
    return true;
}

// The information header's size, when the stream is long enough for it to lie inside.
bool InfoHeaderSize(ByteReader& file, uint64_t& headerSize) {
    if (file.size() < kFileHeaderBytes + 4) return false;
    headerSize = file.LE32(kHeaderSize);
    return headerSize >= kCoreHeaderBytes && kFileHeaderBytes + headerSize <= file.size();
}

}  // namespace

bool cBMPparser::HeaderSize(std::span<const uint8_t> view, int32_t& width, int32_t& height) {
    ByteReader file(view);
    uint64_t headerSize = 0;
    if (view.size() < 2 || file.LE16(kFileType) != kBitmapSignature || !InfoHeaderSize(file, headerSize)) return false;
    return SizeFromHeader(file, headerSize, width, height) && width > 0 && height > 0;
}

bool cBMPparser::IsSafeForSystemDecoders(std::span<const uint8_t> view) {
    ByteReader file(view);
    const uint64_t size = view.size();
    // The system loader takes every stream whose first word is 0 for an icon or cursor file and follows its
    // directory unchecked. Icon and cursor files are the icon reader's; those it refused are damaged.
    if (size >= 2 && file.LE16(0) == 0) return false;
    if (size < 2 || file.LE16(kFileType) != kBitmapSignature) return true;
    uint64_t headerSize = 0;
    if (!InfoHeaderSize(file, headerSize)) return false;
    int32_t w = 0, h = 0;
    if (!SizeFromHeader(file, headerSize, w, h)) return false;
    const uint64_t width = static_cast<uint64_t>(w), height = static_cast<uint64_t>(h);
    uint64_t bits, compression = BI_RGB, imageSize = 0, colors, entryBytes = 4, masks = 0;
    if (headerSize == kCoreHeaderBytes) {
        bits = file.LE16(kCoreBitCount);
        colors = bits <= 8 ? uint64_t{1} << bits : 0;
        entryBytes = 3;
    } else {
        bits = file.LE16(kBitCount);
        compression = file.LE32(kCompression);
        imageSize = file.LE32(kSizeImage);
        // However many colours the header declares, the stream must hold them all (checked below).
        const uint64_t used = file.LE32(kClrUsed);
        colors = used ? used : bits <= 8 ? uint64_t{1} << bits : 0;
        if (compression == BI_BITFIELDS && headerSize == kInfoHeaderBytes) masks = 12;
    }
    if (!(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) return false;
    if (kFileHeaderBytes + headerSize + masks + colors * entryBytes > size) return false;
    const uint64_t offBits = file.LE32(kOffBits);
    uint64_t dataBytes;
    if (compression == BI_RGB || compression == BI_BITFIELDS)
        dataBytes = PaddedRowBytes(static_cast<uint32_t>(bits), static_cast<uint32_t>(width)) * height;
    else if ((compression == BI_RLE8 && bits == 8) || (compression == BI_RLE4 && bits == 4))
        dataBytes = imageSize ? imageSize : UINT64_MAX;
    else
        return false;
    return offBits <= size && dataBytes <= size - offBits;
}

bool cBMPparser::LoadStream(std::span<const uint8_t> inStream, cImage32& cHost, int32_t streamOffset,
                            int32_t streamLength) {
    const std::span<const uint8_t> view = codecs::StreamWindow(inStream, streamOffset, streamLength);

    if (view.size() >= 2 && ByteReader(view).LE16(kFileType) == kBitmapSignature) {
        OwnRows rows;
        if (!ReadHeaders(ByteReader(view), rows)) return false;
        const int32_t height = std::abs(rows.height);
        if (rows.usable && cHost.InitializeDIB(rows.width, height)) {
            const size_t rowBytes = static_cast<size_t>(cHost.scanWidth());
            const uint8_t* src = view.data() + rows.offBits;
            if (rows.height < 0) {
                for (int32_t y = 0; y < height; ++y)
                    std::memcpy(cHost.BitsPointer() + rowBytes * static_cast<size_t>(y),
                                src + rowBytes * static_cast<size_t>(height - y - 1), rowBytes);
            } else {
                std::memcpy(cHost.BitsPointer(), src, rowBytes * static_cast<size_t>(height));
            }
            bool alphaUsed = false;
            int32_t typeCode = imgBlank;
            modParsers::AnalyzeAlphaChannel({cHost.BitsPointer(), cHost.scanWidth(), cHost.Height()}, true,
                                            alphaUsed, typeCode);
            cHost.Alpha(alphaUsed, {});
            cHost.ImageType(typeCode, {});
            return true;
        }
    }

    // Everything else goes to the system picture loader.
    if (cHost.Handle() || !IsSafeForSystemDecoders(view)) return false;
    win::ComPtr<IPicture> picture = platform::PictureFromBytes(view);
    if (!picture) return false;
    return ConvertstdPicTo32bpp(picture.get(), nullptr, cHost, 0) && cHost.Handle();
}

bool cBMPparser::pvHimetricToPixels(int32_t value, bool horizontal, int32_t& pixels) {
    int32_t twips;
    if (__builtin_mul_overflow(value, 1440, &twips)) return false;
    win::WindowDC screen;
    const int dpi = GetDeviceCaps(screen.get(), horizontal ? LOGPIXELSX : LOGPIXELSY);
    const double twipsPerPixel = 1440.0 / (dpi > 0 ? dpi : 96);
    const double r = RoundHalfEven(twips / 2540.0 / twipsPerPixel);
    if (!(r >= INT32_MIN && r <= INT32_MAX)) return false;
    pixels = static_cast<int32_t>(r);
    return true;
}

bool cBMPparser::ConvertstdPicTo32bpp(IPicture* stdPic, HBITMAP Handle, cImage32& cHost, int16_t bitCount) {
    SHORT pictureType = PICTYPE_NONE;
    OLE_XSIZE_HIMETRIC hmWidth = 0;
    OLE_YSIZE_HIMETRIC hmHeight = 0;
    BITMAP bm{};
    int32_t width = 0, height = 0;
    if (!stdPic) {
        if (!Handle || GetObjectType(Handle) != OBJ_BITMAP || !GetObjectA(Handle, sizeof(bm), &bm)) return false;
        width = bm.bmWidth;
        height = std::abs(bm.bmHeight);
    } else {
        if (FAILED(stdPic->get_Type(&pictureType)) || pictureType == PICTYPE_NONE) return false;
        stdPic->get_Width(&hmWidth);
        stdPic->get_Height(&hmHeight);
        OLE_HANDLE handle = 0;
        ENHMETAHEADER header{};
        if (pictureType == PICTYPE_ENHMETAFILE && hmWidth == 0 && hmHeight == 0 &&
            SUCCEEDED(stdPic->get_Handle(&handle)) &&
            GetEnhMetaFileHeader(static_cast<HENHMETAFILE>(LongToHandle(static_cast<LONG>(handle))), sizeof(header),
                                 &header)) {
            // A picture object that did not measure its metafile: the size its header gives, in HIMETRIC too.
            hmWidth = header.rclFrame.right - header.rclFrame.left;
            hmHeight = header.rclFrame.bottom - header.rclFrame.top;
        }
        if (!pvHimetricToPixels(hmWidth, true, width) || !pvHimetricToPixels(hmHeight, false, height)) return false;
    }

    // A picture too small or too large for a bitmap leaves cHost empty; the caller judges by its Handle.
    if (!cHost.InitializeDIB(width, height)) return true;
    const PixelView pixels{cHost.BitsPointer(), cHost.scanWidth(), cHost.Height()};
    const size_t imageBytes = static_cast<size_t>(pixels.rowBytes) * static_cast<size_t>(pixels.rows);
    const bool metafile = pictureType == PICTYPE_METAFILE || pictureType == PICTYPE_ENHMETAFILE;
    HDC dc = cHost.LoadDIBinDC(true);

    int bitsPerPixel = bm.bmBitsPixel;
    if (stdPic) {
        if (metafile) std::memset(pixels.bits, 0xFF, imageBytes);
        stdPic->Render(dc, 0, 0, width, height, 0, hmHeight, hmWidth, -hmHeight, nullptr);
    } else if (bitsPerPixel == 32) {
        // Device bitmaps and sections alike, whichever way up a section's rows run.
        BITMAPINFO info = BitmapInfo(width, height, 32);
        if (GetDIBits(dc, Handle, 0, static_cast<UINT>(height), pixels.bits, &info, DIB_RGB_COLORS) != height)
            bitsPerPixel = 0;
    }
    if (!stdPic && bitsPerPixel != 32) {
        win::UniqueMemoryDC source(CreateCompatibleDC(dc));
        {
            win::SelectScope select(source.get(), Handle);
            BitBlt(dc, 0, 0, width, height, source.get(), 0, 0, SRCCOPY);
        }
    }
    cHost.LoadDIBinDC(false);

    bool alphaUsed = false;
    if (stdPic && metafile) {
        // Pixels the drawing left untouched still have alpha 255: they become transparent.
        for (int32_t y = 0; y < pixels.rows; ++y) {
            uint8_t* p = pixels.row(y);
            for (int32_t x = 0; x < width; ++x, p += 4) {
                if (p[3] == 0xFF) {
                    std::memset(p, 0, 4);
                    alphaUsed = true;
                } else {
                    p[3] = 0xFF;
                }
            }
        }
        cHost.Alpha(alphaUsed, {});
        cHost.ImageType(pictureType, {});
    } else if (stdPic || bitsPerPixel != 32) {
        int32_t typeCode = -1;
        modParsers::AnalyzeAlphaChannel(pixels, true, alphaUsed, typeCode);
        cHost.Alpha(false, {});
        cHost.ImageType(stdPic ? int32_t{pictureType} : int32_t{imgBitmap}, {});
    } else {
        int32_t typeCode = imgBlank;
        modParsers::AnalyzeAlphaChannel(pixels, true, alphaUsed, typeCode);
        cHost.Alpha(alphaUsed, {});
        cHost.ImageType(typeCode, {});
    }
    return true;
}
