// Moving pixels between an image and byte arrays, and encoding it as a BMP file image.
#include <cstring>

#include "base/Errors.h"
#include "engine/cImage32.h"
#include "engine/modParsers.h"

namespace {

// The rectangle with 0 meaning "to the edge", cut at the right and bottom edges; false when nothing is left.
bool ResolveRect(int32_t imageWidth, int32_t imageHeight, int32_t x, int32_t y, int32_t& width, int32_t& height) {
    // A negative start is refused; a width or height of 0 or less means "to the edge", and the
    // result is then cut to what lies inside the image. For example, in a 100-pixel-wide image, x
    // = 90 with width 0 becomes width 100 and is then cut to 10. With x = 100 the width is cut to
    // 0 and the call returns false.
    if (x < 0 || y < 0) return false;
    if (width <= 0) width = imageWidth;
    if (height <= 0) height = imageHeight;
    if (width > imageWidth - x) width = imageWidth - x;
    if (height > imageHeight - y) height = imageHeight - y;
    return width > 0 && height > 0;
}

// 24-bit rows are padded through ScanlineBytes only when word alignment is asked for; otherwise
// they are packed at 3 bytes per pixel.
int32_t RowBytes(int32_t width, bool is32bpp, bool wordAligned) {
    if (is32bpp) return width * 4;  // fits: the image's own rows do
    return wordAligned ? modParsers::ScanlineBytes(24, width) : width * 3;
}

}  // namespace

bool cImage32::GetDIBbits(std::vector<uint8_t>& outStream, bool as2dArray, bool asBGRformat, bool as32bpp,
                          bool asWordAligned, bool asBottomUp, int32_t X, int32_t Y, int32_t Width, int32_t Height,
                          bool asPreMultiplied) const {
    (void)as2dArray;
    if (!handle_) return false;
    // A rectangle that starts at or beyond an edge holds no pixels: refused like a negative start.
    if (!ResolveRect(width_, height_, X, Y, Width, Height)) return false;

    const size_t rowBytes = static_cast<size_t>(RowBytes(Width, as32bpp, asWordAligned));
    // The array starts zeroed, so the padding bytes at the end of each 24-bit row are always 0.
    outStream.assign(rowBytes * static_cast<size_t>(Height), 0);

    // Only when the whole image is asked for, in the image's own layout (BGRA, bottom-up,
    // premultiplied), is the stored buffer copied in one step.
    if (as32bpp && asBGRformat && asBottomUp && asPreMultiplied && Width == width_ && Height == height_) {
        std::memcpy(outStream.data(), bits_, outStream.size());
        return true;
    }

    const int step = as32bpp ? 4 : 3;
    for (int32_t r = 0; r < Height; ++r) {
        const int32_t pictureRow = Y + r;
        // Picture rows count from the top, but stored rows run bottom-up, so picture row Y + r
        // lives at stored row height_ - 1 - (Y + r).
        const uint8_t* src = bits_ + static_cast<size_t>(height_ - 1 - pictureRow) * scanWidth() + X * 4;
        // For bottom-up output, the first picture row goes to the last array row.
        uint8_t* dst = outStream.data() + static_cast<size_t>(asBottomUp ? Height - 1 - r : r) * rowBytes;
        for (int32_t x = 0; x < Width; ++x, src += 4, dst += step) {
            uint8_t b = src[0], g = src[1], red = src[2];
            const uint8_t a = src[3];
            // Premultiplied bytes are scaled back by 255 / alpha, and a pixel with alpha 0 becomes
            // black. For example, b = 100 with a = 128 gives 100 * 255 / 128 = 199. A byte above
            // its alpha, such as b = 200 with a = 100, would give 510, and that raises an overflow
            // error.
            if (!asPreMultiplied && a != 255) {
                if (a == 0) {
                    b = g = red = 0;
                } else {
                    const uint32_t sb = b * 255u / a, sg = g * 255u / a, sr = red * 255u / a;
                    if (sb > 255 || sg > 255 || sr > 255) errors::RaiseOverflow();
                    b = static_cast<uint8_t>(sb), g = static_cast<uint8_t>(sg), red = static_cast<uint8_t>(sr);
                }
            }
            // RGB order only swaps the first and third bytes; green stays in the middle.
            dst[0] = asBGRformat ? b : red;
            dst[1] = g;
            dst[2] = asBGRformat ? red : b;
            if (as32bpp) dst[3] = a;
        }
    }
    return true;
}

bool cImage32::SetDIBbits(const std::vector<uint8_t>& inStream, bool isBGRformat, bool is32bpp, bool isWordAligned,
                          bool isBottomUp, int32_t dstX, int32_t dstY, int32_t dstWidth, int32_t dstHeight) {
    if (!handle_ || dstX < 0 || dstY < 0 || inStream.empty()) return false;
    const bool any = ResolveRect(width_, height_, dstX, dstY, dstWidth, dstHeight);
    // When the rectangle is empty, rowBytes is 0, so the size check and the copy are both skipped.
    // The alpha flag is still recomputed and true is returned.
    const size_t rowBytes = static_cast<size_t>(RowBytes(any ? dstWidth : 0, is32bpp, isWordAligned));
    // The array must cover rows of the rectangle's width for the image's whole height.
    if (rowBytes && inStream.size() < rowBytes * static_cast<size_t>(height_)) return false;

    const int step = is32bpp ? 4 : 3;
    for (int32_t r = 0; any && r < dstHeight; ++r) {
        // Bottom-up input is read from its last row first, so the array's top row lands on picture
        // row dstY.
        const uint8_t* src = inStream.data() + static_cast<size_t>(isBottomUp ? dstHeight - 1 - r : r) * rowBytes;
        uint8_t* dst = bits_ + static_cast<size_t>(height_ - 1 - (dstY + r)) * scanWidth() + dstX * 4;
        for (int32_t x = 0; x < dstWidth; ++x, src += step, dst += 4) {
            // In 24-bit input there is no alpha byte, so each destination pixel keeps its old
            // alpha.
            dst[0] = isBGRformat ? src[0] : src[2];
            dst[1] = src[1];
            dst[2] = isBGRformat ? src[2] : src[0];
            if (is32bpp) dst[3] = src[3];
        }
    }

    bool alphaUsed = false;
    int32_t type = 0;
    // The alpha flag is taken from an analysis of the whole image after the copy, not just the
    // rectangle that was written.
    modParsers::AnalyzeAlphaChannel({bits_, scanWidth(), height_}, true, alphaUsed, type);
    alpha_ = alphaUsed;
    return true;
}

bool cImage32::SaveToStream(std::vector<uint8_t>& outStream) const {
    if (!handle_) return false;
    try {
        // Images with alpha are written as 32-bit BMPs straight from the stored bits. Images
        // without alpha go through GetDIBbits as BGR, 24-bit, word-aligned, bottom-up rows.
        const uint16_t bits = alpha_ ? 32 : 24;
        const int64_t imageSize = static_cast<int64_t>(modParsers::ScanlineBytes(static_cast<uint8_t>(bits), width_)) *
                                  height_;
        // The 54 header bytes (a 14-byte file header plus a 40-byte info header) are added to the
        // pixel bytes, so the total must stay within INT32_MAX.
        if (imageSize > INT32_MAX - 54) errors::RaiseOverflow();

        std::vector<uint8_t> rows;
        // The comma expression empties outStream before returning false.
        if (bits == 24 && !GetDIBbits(rows, true, true, false, true, true)) return outStream.clear(), false;

        std::vector<uint8_t> file(54 + static_cast<size_t>(imageSize));
        BITMAPFILEHEADER fh{};
        fh.bfType = 0x4D42;  // "BM"
        fh.bfSize = static_cast<DWORD>(file.size());
        fh.bfOffBits = 54;
        BITMAPINFOHEADER ih{};
        ih.biSize = sizeof(BITMAPINFOHEADER);
        ih.biWidth = width_;
        ih.biHeight = height_;
        ih.biPlanes = 1;
        ih.biBitCount = bits;
        ih.biCompression = BI_RGB;
        ih.biSizeImage = static_cast<DWORD>(imageSize);
        std::memcpy(file.data(), &fh, 14);
        std::memcpy(file.data() + 14, &ih, 40);
        std::memcpy(file.data() + 54, bits == 32 ? bits_ : rows.data(), static_cast<size_t>(imageSize));
        outStream = std::move(file);
        return true;
    } catch (...) {
        outStream.clear();
        return false;
    }
}
