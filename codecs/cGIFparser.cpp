#include "codecs/cGIFparser.h"

#include <windows.h>
#include <ocidl.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "base/Errors.h"
#include "base/Pixels.h"
#include "base/StreamWindow.h"
#include "engine/cImage32.h"
#include "engine/modParsers.h"
#include "platform/Pictures.h"

namespace {

constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kApplicationLabel = 0xFF;
constexpr uint8_t kGraphicControlLabel = 0xF9;
// The header: signature and version, then the logical screen: width and height (16 bits each), flags,
// background colour, aspect ratio; the global colour table follows.
constexpr int64_t kScreenSize = 6;
constexpr int64_t kScreenFlags = 10;
constexpr int64_t kHeaderSize = 13;
// An image block, from its separator: left, top, width and height (16 bits each), flags, the local colour
// table, the LZW code size, the data sub-blocks.
constexpr int64_t kImagePosition = 1;
constexpr int64_t kImageSize = 5;
constexpr int64_t kImageFlags = 9;
constexpr int64_t kImageTable = 10;
// A graphic control block, from its introducer: label, block size, flags, delay (16 bits), transparent index,
// terminator.
constexpr int64_t kControlFlags = 3;
constexpr int64_t kControlTransparentIndex = 6;
constexpr int64_t kGraphicControlSize = 8;

[[noreturn]] void RaiseSubscript() { errors::Raise(errors::kSubscriptOutOfRange); }

bool IsGifSignature(std::span<const uint8_t> view) {
    if (view.size() < 6) return false;
    char text[6];
    for (int i = 0; i < 6; ++i) {
        const uint8_t c = view[i];
        text[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    }
    return std::memcmp(text, "gif89a", 6) == 0 || std::memcmp(text, "gif87a", 6) == 0;
}

// Steps over data sub-blocks and their terminator; position ends on the byte after the terminator. Every step
// moves forward, and a read past the end gives a 0 that ends the walk.
void SkipSubBlocks(ByteReader& gif, int64_t& position) {
    for (uint8_t size; (size = gif.U8(position)) != 0;) position += size + 1;
    ++position;
}

}  // namespace

bool cGIFparser::LoadStream(std::span<const uint8_t> inStream, cImage32& cHost, int32_t streamOffset,
                            int32_t streamLength) {
    const std::span<const uint8_t> view = codecs::StreamWindow(inStream, streamOffset, streamLength);
    if (!IsGifSignature(view)) return false;
    ByteReader gif(view);
    try {
        return pvExtractFirstFrame(gif, cHost);
    } catch (const RuntimeError&) {
    } catch (const std::bad_alloc&) {
    }
    cHost.DestroyDIB();
    return true;
}

bool cGIFparser::HeaderSize(std::span<const uint8_t> view, int32_t& width, int32_t& height) {
    if (!IsGifSignature(view)) return false;
    ByteReader gif(view);
    FirstFrame frame;
    try {
        if (!pvFindFirstFrame(gif, frame)) return false;
    } catch (const RuntimeError&) {
        return false;
    }
    width = gif.LE16(static_cast<uint64_t>(frame.imageStart + kImageSize));
    height = gif.LE16(static_cast<uint64_t>(frame.imageStart + kImageSize + 2));
    return gif.ok() && width > 0 && height > 0;
}

bool cGIFparser::pvFindFirstFrame(ByteReader& gif, FirstFrame& frame) {
    frame.headerLength = kHeaderSize;
    const uint8_t screenFlags = gif.U8(kScreenFlags);
    if (screenFlags & 0x80) {
        frame.entries = int64_t{2} << (screenFlags & 7);
        frame.headerLength = kHeaderSize + 3 * frame.entries;
    }

    bool haveImage = false;
    for (int64_t p = frame.headerLength; !haveImage && gif.ok();) {
        switch (gif.U8(p)) {
        case 0x00:  // stray zero bytes are passed over (and a read past the end gives one, which ends the walk)
            ++p;
            break;
        case kExtension: {
            const int64_t label = p + 1;
            switch (gif.U8(label)) {
            case kApplicationLabel:
                p = label + 2 + gif.U8(label + 1);
                SkipSubBlocks(gif, p);
                break;
            case kGraphicControlLabel:
                // The fixed layout of the block is taken as given; its sub-blocks are not walked.
                frame.transparent = (gif.U8(p + kControlFlags) & 1) != 0;
                if (frame.transparent) frame.transIndex = gif.U8(p + kControlTransparentIndex);
                frame.controlPosition = p;
                frame.haveControl = true;
                p += kGraphicControlSize;
                break;
            default:
                p = label + 1;
                SkipSubBlocks(gif, p);
                break;
            }
            break;
        }
        case kImageSeparator: {
            frame.imageStart = p;
            p += kImageFlags;
            const uint8_t imageFlags = gif.U8(p);
            if (imageFlags & 0x80) {
                frame.entries = int64_t{2} << (imageFlags & 7);
                frame.localTable = true;
                p += 3 * frame.entries;
            }
            p += 2;  // the flags and the LZW code size
            SkipSubBlocks(gif, p);
            frame.imageEnd = p - 1;
            if (gif.ok() && frame.imageEnd - frame.imageStart < 3) return false;
            haveImage = true;
            break;
        }
        default:  // the trailer or an unknown block before any image
            return false;
        }
    }
    if (!gif.ok()) RaiseSubscript();  // the file broke off
    return frame.entries != 0;        // else neither a global nor a local colour table
}

bool cGIFparser::pvExtractFirstFrame(ByteReader& gif, cImage32& cHost) {
    FirstFrame found;
    if (!pvFindFirstFrame(gif, found)) return false;
    const int64_t entries = found.entries, headerLength = found.headerLength;
    const int64_t imageStart = found.imageStart, imageEnd = found.imageEnd;
    const bool transparent = found.transparent, localTable = found.localTable;
    int32_t transIndex = found.transIndex;

    // The rebuilt GIF: header and global table, the last graphic control block, the image block, the trailer.
    const int64_t imageLength = imageEnd - imageStart + 1;
    const auto header = gif.Span(0, static_cast<uint64_t>(headerLength));
    const auto control = found.haveControl
                             ? gif.Span(static_cast<uint64_t>(found.controlPosition), kGraphicControlSize)
                             : std::span<const uint8_t>();
    const auto image = gif.Span(static_cast<uint64_t>(imageStart), static_cast<uint64_t>(imageLength));
    if (!gif.ok()) RaiseSubscript();
    std::vector<uint8_t> frame(header.size() + control.size() + image.size() + 1);
    uint8_t* out = std::copy(header.begin(), header.end(), frame.data());
    out = std::copy(control.begin(), control.end(), out);
    uint8_t* const block = out;
    std::copy(image.begin(), image.end(), block);
    frame.back() = kTrailer;
    // The signature as the system loader expects it, whatever the case it was written in.
    std::memcpy(frame.data(), "GIF8", 4);
    frame[5] = 'a';
    // The frame at the origin of a screen of its own size.
    std::memset(block + kImagePosition, 0, 4);
    std::memcpy(frame.data() + kScreenSize, block + kImageSize, 4);

    int64_t tablePosition = 0;
    if (transparent) {
        // A grey ramp in place of the frame's colours: the decoded pixels are then the palette indices.
        uint8_t* table = localTable ? block + kImageTable : frame.data() + kHeaderSize;
        for (int64_t i = 0; i < entries; ++i) std::memset(table + 3 * i, static_cast<int>(i), 3);
        tablePosition = localTable ? imageStart + kImageTable : kHeaderSize;
    } else {
        transIndex = -1;
    }
    return pvConvertFrameTo32bpp(frame, transIndex, tablePosition, gif, cHost);
}

bool cGIFparser::pvConvertFrameTo32bpp(std::vector<uint8_t>& frame, int32_t transIndex, int64_t tablePosition,
                                       ByteReader& gif, cImage32& cHost) {
    win::ComPtr<IPicture> picture = platform::PictureFromBytes(frame);
    std::vector<uint8_t>().swap(frame);
    if (!picture) return false;
    SHORT type = 0;
    OLE_HANDLE handle = 0;
    if (FAILED(picture->get_Type(&type)) || type != PICTYPE_BITMAP || FAILED(picture->get_Handle(&handle)))
        return false;
    const HBITMAP bitmap = static_cast<HBITMAP>(LongToHandle(static_cast<LONG>(handle)));
    BITMAP bm{};
    if (GetObjectA(bitmap, sizeof(bm), &bm) != sizeof(bm)) return false;

    if (!cHost.InitializeDIB(bm.bmWidth, bm.bmHeight)) {
        cHost.DestroyDIB();
        return true;
    }
    const PixelView pixels{cHost.BitsPointer(), cHost.scanWidth(), cHost.Height()};
    const int32_t width = cHost.Width(), height = cHost.Height();

    if (transIndex == -1) {
        OLE_XSIZE_HIMETRIC hmWidth = 0;
        OLE_YSIZE_HIMETRIC hmHeight = 0;
        picture->get_Width(&hmWidth);
        picture->get_Height(&hmHeight);
        HDC dc = cHost.LoadDIBinDC(true);
        picture->Render(dc, 0, 0, width, height, 0, hmHeight, hmWidth, -hmHeight, nullptr);
        cHost.LoadDIBinDC(false);
        bool alphaUsed = false;
        int32_t typeCode = -1;
        modParsers::AnalyzeAlphaChannel(pixels, true, alphaUsed, typeCode);
        cHost.Alpha(false, {});
    } else {
        // Decoded rows in storage order; image row y (counted from the bottom) takes decoded row y.
        const uint8_t* rows = nullptr;
        int32_t rowBytes = 0, bitsPerPixel = bm.bmBitsPixel;
        std::vector<uint8_t> readBack;
        if (bm.bmBits && bitsPerPixel <= 8) {
            if (bitsPerPixel != 1 && bitsPerPixel != 2 && bitsPerPixel != 4 && bitsPerPixel != 8) RaiseSubscript();
            rowBytes = modParsers::ScanlineBytes(static_cast<uint8_t>(bitsPerPixel), bm.bmWidth);
            if (rowBytes > bm.bmWidthBytes) RaiseSubscript();
            rowBytes = bm.bmWidthBytes;
            rows = static_cast<const uint8_t*>(bm.bmBits);
        } else {
            // Deeper pixels, or a bitmap of the display's format: read back as 32-bit pixels, whose blue byte is
            // the palette index under the grey ramp.
            BITMAPINFO info = BitmapInfo(width, height, 32);
            readBack.resize(static_cast<size_t>(cHost.scanWidth()) * static_cast<size_t>(height));
            win::WindowDC screen;
            if (GetDIBits(screen.get(), bitmap, 0, static_cast<UINT>(height), readBack.data(), &info,
                          DIB_RGB_COLORS) != height)
                RaiseSubscript();
            rows = readBack.data();
            rowBytes = cHost.scanWidth();
            bitsPerPixel = 32;
        }

        pvIndicesToColours(rows, rowBytes, bitsPerPixel, transIndex, tablePosition, gif, cHost);
        cHost.Alpha(true, {});
    }
    cHost.ImageType(imgGIF, {});
    return true;
}

void cGIFparser::pvIndicesToColours(const uint8_t* rows, int32_t rowBytes, int32_t bitsPerPixel, int32_t transIndex,
                                    int64_t tablePosition, ByteReader& gif, cImage32& cHost) const {
    const PixelView pixels{cHost.BitsPointer(), cHost.scanWidth(), cHost.Height()};
    const int32_t width = cHost.Width(), height = cHost.Height();
    const int32_t step = bitsPerPixel == 32 ? 8 : bitsPerPixel;
    const uint32_t mask = (1u << step) - 1;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = rows + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
        uint8_t* dst = pixels.row(y);
        int32_t shift = 8 - step;
        for (int32_t x = 0; x < width; ++x, dst += 4) {
            uint32_t index;
            if (bitsPerPixel == 32) {
                index = src[4 * static_cast<size_t>(x)];
            } else {
                index = (*src >> shift) & mask;
                if (shift == 0) {
                    ++src;
                    shift = 8 - step;
                } else {
                    shift -= step;
                }
            }
            if (static_cast<int32_t>(index) == transIndex) continue;  // stays (0, 0, 0, 0)
            const auto colour = gif.Span(static_cast<uint64_t>(tablePosition + 3 * static_cast<int64_t>(index)), 3);
            if (colour.empty()) RaiseSubscript();
            dst[0] = colour[2];
            dst[1] = colour[1];
            dst[2] = colour[0];
            dst[3] = 255;
        }
    }
}
