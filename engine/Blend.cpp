// The engine's own compositing of premultiplied pixels (onto a device context through a 24-bit copy of the
// destination area, or straight into a host image) and its lightness change.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/Arithmetic.h"
#include "base/Win32Handles.h"
#include "engine/BlendRows.h"
#include "engine/cImage32.h"
#include "engine/modParsers.h"

namespace {

using blendrows::BlendRow;
using blendrows::GreyScale;

// A device context whose whole surface is a plain 32-bit section, selected into a memory context without
// clipping or coordinate changes. Copying a rectangle of it out into a 24-bit section and back changes nothing
// but its alpha bytes, which become 0; blending straight into its pixels, with those alpha bytes cleared, gives
// the same bytes without the two copies.
struct Surface {
    uint8_t* bits;
    int32_t width, height, stride;
    bool bottomUp;
    uint8_t* row(int32_t y) const {  // y from the top
        return bits + static_cast<size_t>(bottomUp ? height - 1 - y : y) * static_cast<size_t>(stride);
    }
};

std::optional<Surface> PlainSurface(HDC dc) {
    if (GetObjectType(dc) != OBJ_MEMDC) return std::nullopt;
    DIBSECTION section{};
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    if (!bitmap || GetObjectW(bitmap, sizeof section, &section) != static_cast<int>(sizeof section) ||
        !section.dsBm.bmBits || section.dsBmih.biBitCount != 32 || section.dsBmih.biCompression != BI_RGB ||
        section.dsBm.bmWidthBytes != section.dsBm.bmWidth * 4)
        return std::nullopt;
    POINT viewport{}, window{};
    if (GetMapMode(dc) != MM_TEXT || GetGraphicsMode(dc) != GM_COMPATIBLE || GetLayout(dc) != 0 ||
        !GetViewportOrgEx(dc, &viewport) || !GetWindowOrgEx(dc, &window) || viewport.x || viewport.y || window.x ||
        window.y)
        return std::nullopt;
    win::UniqueRegion clip(CreateRectRgn(0, 0, 0, 0));
    if (!clip || GetClipRgn(dc, clip.get()) != 0 || GetMetaRgn(dc, clip.get()) != 0) return std::nullopt;
    // The section's header does not tell reliably whether its first row in memory is the top row: GDI is asked
    // for the top-left pixel while one byte of the first row is flipped, and the byte is put back.
    GdiFlush();
    auto* bits = static_cast<uint8_t*>(section.dsBm.bmBits);
    const COLORREF before = GetPixel(dc, 0, 0);
    bits[0] ^= 0xFF;
    const COLORREF after = GetPixel(dc, 0, 0);
    bits[0] ^= 0xFF;
    if (before == CLR_INVALID || after == CLR_INVALID) return std::nullopt;
    return Surface{bits, section.dsBm.bmWidth, section.dsBm.bmHeight, section.dsBm.bmWidthBytes, before == after};
}

}  // namespace

bool cImage32::BlendToDC(HDC destinationDC, PixelArray& pixels, bool pixelsScaled, int32_t SrcX, int32_t SrcY,
                         int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight, int32_t opacity,
                         cImage32* destHostDIB, int32_t grayScale, float LightAdjustment) {
    // The source: the scaled pixels (already cut to the visible part), the mirrored pixels, a lightened copy of
    // the image, or the image itself; all but the first are cut here where the destination starts off the
    // surface.
    PixelArray lightened;
    PixelView source;
    if (!pixels.empty() && pixelsScaled) {
        source = pixels.view();
        SrcX = SrcY = 0;
        if (destX < 0) destX = 0;
        if (destY < 0) destY = 0;
    } else {
        if (!pixels.empty()) {
            source = pixels.view();
        } else if (LightAdjustment != 0) {
            AdjustLightness(this, LightAdjustment, lightened);
            source = lightened.view();
        } else {
            GdiFlush();
            source = OwnPixels();
        }
        if (destX < 0) {
            SrcX = checked::Sub(SrcX, destX);
            destWidth = checked::Add(destWidth, destX);
            destX = 0;
        }
        if (destY < 0) {
            SrcY = checked::Sub(SrcY, destY);
            destHeight = checked::Add(destHeight, destY);
            destY = 0;
        }
    }
    if (destHostDIB) {
        destWidth = std::min(destWidth, destHostDIB->Width());
        destHeight = std::min(destHeight, destHostDIB->Height());
    }
    if (destWidth < 1 || destHeight < 1) return false;

    // The part of the rectangle that has source pixels under it (all of it, for what Render passes) and, in a
    // host image, lies inside the host.
    int32_t drawWidth = static_cast<int32_t>(std::clamp<int64_t>(int64_t{source.width()} - SrcX, 0, destWidth));
    int32_t drawHeight = static_cast<int32_t>(std::clamp<int64_t>(int64_t{source.rows} - SrcY, 0, destHeight));
    if (SrcX < 0 || SrcY < 0) drawWidth = drawHeight = 0;
    const GreyScale* grey = nullptr;
    GreyScale greyTable(grayScale == -1 ? 0 : grayScale);
    if (grayScale != -1) grey = &greyTable;
    const uint32_t O = static_cast<uint32_t>(std::clamp(opacity, 0, 255));
    auto sourceRow = [&](int32_t y) {  // y counted from the top of the drawn rectangle
        return source.row(source.rows - 1 - (SrcY + y)) + static_cast<size_t>(SrcX) * 4;
    };

    if (destHostDIB) {
        const int32_t hostW = destHostDIB->Width(), hostH = destHostDIB->Height();
        drawWidth = static_cast<int32_t>(std::clamp<int64_t>(int64_t{hostW} - destX, 0, drawWidth));
        drawHeight = static_cast<int32_t>(std::clamp<int64_t>(int64_t{hostH} - destY, 0, drawHeight));
        GdiFlush();
        const PixelView host = destHostDIB->OwnPixels();
        for (int32_t y = 0; y < drawHeight; ++y) {
            uint8_t* d = host.row(hostH - 1 - (destY + y)) + static_cast<size_t>(destX) * 4;
            if (grey)
                BlendRow<4, true>(d, sourceRow(y), drawWidth, O, grey);
            else
                blendrows::BlendRowColour(d, sourceRow(y), drawWidth, O, true);
        }
        pixels.Erase();
        return true;
    }

    if (const auto surface = PlainSurface(destinationDC)) {
        GdiFlush();
        const int32_t visibleWidth =
            static_cast<int32_t>(std::clamp<int64_t>(int64_t{surface->width} - destX, 0, destWidth));
        const int32_t visibleHeight =
            static_cast<int32_t>(std::clamp<int64_t>(int64_t{surface->height} - destY, 0, destHeight));
        const int32_t blendWidth = std::min(drawWidth, visibleWidth);
        for (int32_t y = 0; y < visibleHeight; ++y) {
            uint8_t* d = surface->row(destY + y) + static_cast<size_t>(destX) * 4;
            int32_t cleared = 0;
            if (y < drawHeight && !grey) {
                blendrows::BlendRowColour(d, sourceRow(y), blendWidth, O, false);  // clears their alpha too
                cleared = blendWidth;
            }
            for (int32_t x = cleared; x < visibleWidth; ++x) d[x * 4 + 3] = 0;
            if (y < drawHeight && grey) BlendRow<4, false>(d, sourceRow(y), blendWidth, O, grey);
        }
        pixels.Erase();
        return true;
    }

    // Any other device context: the destination area copied out into a 24-bit section, blended there, written
    // back.
    BITMAPINFO info = BitmapInfo(destWidth, destHeight, 24);
    const int32_t stride = modParsers::ScanlineBytes(24, destWidth);
    void* bits = nullptr;
    win::UniqueBitmap section;
    {
        win::WindowDC screen;
        win::UniqueMemoryDC memory(CreateCompatibleDC(screen.get()));
        if (!memory) return false;
        section.reset(CreateDIBSection(memory.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!section || !bits) return false;
        win::SelectScope selected(memory.get(), section.get());
        BitBlt(memory.get(), 0, 0, destWidth, destHeight, destinationDC, destX, destY, SRCCOPY);
    }
    GdiFlush();
    auto* sectionBits = static_cast<uint8_t*>(bits);
    for (int32_t y = 0; y < drawHeight; ++y) {
        uint8_t* d = sectionBits + static_cast<size_t>(destHeight - 1 - y) * static_cast<size_t>(stride);
        BlendRow<3, false>(d, sourceRow(y), drawWidth, O, grey);
    }
    pixels.Erase();
    SetDIBitsToDevice(destinationDC, destX, destY, static_cast<DWORD>(destWidth), static_cast<DWORD>(destHeight), 0, 0,
                      0, static_cast<UINT>(destHeight), bits, &info, DIB_RGB_COLORS);
    return true;
}

void cImage32::AdjustLightness(const cImage32* source, float LightAdjustment, PixelArray& pixels) {
    if (source && !source->handle_) return;
    PixelView in;
    if (source) {
        pixels.Dimension(source->width_, source->height_);
        GdiFlush();
        in = source->OwnPixels();
    } else {
        in = pixels.view();
    }
    const PixelView out = pixels.view();
    if (in.empty() || out.empty()) return;

    // The change for each alpha: R(a x L) / 255, L the change on the 0..255 scale in single precision.
    const float L = static_cast<float>(static_cast<double>(LightAdjustment) / 100.0 * 255.0);
    int32_t delta[256];
    for (int a = 0; a < 256; ++a) delta[a] = RoundToInt32(a * static_cast<double>(L)) / 255;

    const int32_t width = in.width();
    for (int32_t y = 0; y < in.rows; ++y) {
        const uint8_t* s = in.row(y);
        uint8_t* d = out.row(y);
        for (int32_t x = 0; x < width; ++x, s += 4, d += 4) {
            const int32_t a = s[3];
            if (a == 0) continue;
            const int32_t change = delta[a];
            for (int c = 0; c < 3; ++c) {
                const int32_t v = s[c] + change;
                d[c] = static_cast<uint8_t>(L > 0 ? std::min(v, a) : std::max(v, 0));
            }
            d[3] = static_cast<uint8_t>(a);
        }
    }
}
