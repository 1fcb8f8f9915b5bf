// The engine's own compositing of premultiplied pixels (onto a device context through a 24-bit copy of the
// destination area, or straight into a host image) and its lightness change.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "base/Arithmetic.h"
#include "base/Win32Handles.h"
#include "engine/BlendRows.h"
#include "engine/KeptBySize.h"
#include "engine/ScaleSamplers.h"
#include "engine/cImage32.h"
#include "engine/modParsers.h"

namespace {

using blendrows::BlendRow;
using blendrows::GreyScale;

// A memory device context holding a plain 32-bit section, with at most a rectangular clip region and no
// coordinate change but a shifted origin (as a form composes its controls into its back buffer: each control
// drawn with its own clip rectangle and its own origin). Copying a rectangle of it out into a 24-bit section and
// back changes, within the clip rectangle, nothing but the alpha bytes, which become 0; blending straight into
// its pixels, with those alpha bytes cleared, gives the same bytes without the two copies.
struct Surface {
    uint8_t* bits;
    int32_t width, height, stride;
    bool bottomUp;
    POINT origin;  // where the context's logical (0, 0) lies on the section
    RECT clip;     // the section's pixels that drawing may change (empty: none)
    uint8_t* row(int32_t y) const {  // y from the top of the section
        return bits + static_cast<size_t>(bottomUp ? height - 1 - y : y) * static_cast<size_t>(stride);
    }
};

std::optional<Surface> PlainSurface(HDC dc) {
    if (GetObjectType(dc) != OBJ_MEMDC) return std::nullopt;
    DIBSECTION section{};
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    if (!bitmap || GetObjectW(bitmap, sizeof section, &section) != static_cast<int>(sizeof section) ||
        !section.dsBm.bmBits || section.dsBmih.biBitCount != 32 || section.dsBmih.biCompression != BI_RGB ||
        section.dsBm.bmWidth < 1 || section.dsBm.bmHeight < 1 || section.dsBm.bmWidth > INT32_MAX / 4 ||
        section.dsBm.bmWidthBytes != section.dsBm.bmWidth * 4)
        return std::nullopt;
    POINT viewport{}, window{};
    if (GetMapMode(dc) != MM_TEXT || GetGraphicsMode(dc) != GM_COMPATIBLE || GetLayout(dc) != 0 ||
        !GetViewportOrgEx(dc, &viewport) || !GetWindowOrgEx(dc, &window))
        return std::nullopt;
    const int64_t originX = int64_t{viewport.x} - window.x, originY = int64_t{viewport.y} - window.y;
    if (originX < INT32_MIN || originX > INT32_MAX || originY < INT32_MIN || originY > INT32_MAX) return std::nullopt;
    Surface surface{static_cast<uint8_t*>(section.dsBm.bmBits), section.dsBm.bmWidth, section.dsBm.bmHeight,
                    section.dsBm.bmWidthBytes, false, POINT{static_cast<LONG>(originX), static_cast<LONG>(originY)},
                    RECT{0, 0, section.dsBm.bmWidth, section.dsBm.bmHeight}};

    // The clip region (in section pixels) when it is one rectangle; a meta region or a region of several
    // rectangles takes the round trip.
    win::UniqueRegion region(CreateRectRgn(0, 0, 0, 0));
    if (!region || GetMetaRgn(dc, region.get()) != 0) return std::nullopt;
    const int clipped = GetClipRgn(dc, region.get());
    if (clipped < 0) return std::nullopt;
    if (clipped == 1) {
        RECT box{};
        const int kind = GetRgnBox(region.get(), &box);
        if (kind != SIMPLEREGION && kind != NULLREGION) return std::nullopt;
        if (kind == NULLREGION || !IntersectRect(&surface.clip, &surface.clip, &box)) surface.clip = RECT{};
    }
    if (IsRectEmpty(&surface.clip)) return surface;  // nothing will be drawn, in either order of rows

    // The section's header does not tell reliably whether its first row in memory is the top row: GDI is asked
    // for a pixel inside the clip rectangle while one byte of that pixel, placed as in a top-down section, is
    // flipped, and the byte is put back. The pixel is taken off the middle row, where both orders agree, unless
    // the clip rectangle holds only that row (and then the order makes no difference to what is drawn).
    const int32_t px = surface.clip.left;
    int32_t py = surface.clip.top;
    if (py == surface.height - 1 - py && py + 1 < surface.clip.bottom) ++py;
    const int64_t logicalX = int64_t{px} - originX, logicalY = int64_t{py} - originY;
    if (logicalX < INT32_MIN || logicalX > INT32_MAX || logicalY < INT32_MIN || logicalY > INT32_MAX)
        return std::nullopt;
    GdiFlush();
    uint8_t* probe =
        surface.bits + static_cast<size_t>(py) * static_cast<size_t>(surface.stride) + static_cast<size_t>(px) * 4;
    const COLORREF before = GetPixel(dc, static_cast<int>(logicalX), static_cast<int>(logicalY));
    *probe ^= 0xFF;
    const COLORREF after = GetPixel(dc, static_cast<int>(logicalX), static_cast<int>(logicalY));
    *probe ^= 0xFF;
    if (before == CLR_INVALID || after == CLR_INVALID) return std::nullopt;
    surface.bottomUp = before == after;
    return surface;
}

// The 24-bit sections of the round trips through one, kept per size for the next round trip of that size: a new
// section per drawing costs more in fresh memory than the blend itself. Sections of up to kKeptSectionBytes are
// kept, up to kKeptSectionsBytes in all; a section is cleared before each use, so every use starts from what a
// new one holds.
constexpr size_t kKeptSectionBytes = size_t{8} << 20;
constexpr size_t kKeptSectionsBytes = size_t{16} << 20;
constexpr size_t kKeptSections = 16;

struct KeptSection {
    win::UniqueBitmap bitmap;
    uint8_t* bits = nullptr;
};

// Draws drawWidth x drawHeight source pixels at (destX, destY) of destWidth x destHeight, sourceRow(y, first,
// count) giving `count` pixels of row y (from the top of the drawn rectangle) from its column `first` on: into
// the host's pixels, straight onto a plain 32-bit surface (unless inPlace is false), or through a 24-bit copy of
// the destination rectangle. Says in `target` which it did. False when the 24-bit section cannot be made.
template <class SourceRow>
bool Composite(HDC destinationDC, const PixelView* host, const SourceRow& sourceRow, int32_t destX, int32_t destY,
               int32_t destWidth, int32_t destHeight, int32_t drawWidth, int32_t drawHeight, uint32_t O,
               const GreyScale* grey, bool inPlace, BlendTarget& target) {
    if (host) {
        target = BlendTarget::Host;
        const int32_t hostW = host->width(), hostH = host->rows;
        drawWidth = static_cast<int32_t>(std::clamp<int64_t>(int64_t{hostW} - destX, 0, drawWidth));
        drawHeight = static_cast<int32_t>(std::clamp<int64_t>(int64_t{hostH} - destY, 0, drawHeight));
        for (int32_t y = 0; y < drawHeight; ++y) {
            uint8_t* d = host->row(hostH - 1 - (destY + y)) + static_cast<size_t>(destX) * 4;
            if (grey)
                BlendRow<4, true>(d, sourceRow(y, 0, drawWidth), drawWidth, O, grey);
            else
                blendrows::BlendRowColour(d, sourceRow(y, 0, drawWidth), drawWidth, O, true);
        }
        return true;
    }

    if (const auto surface = inPlace ? PlainSurface(destinationDC) : std::nullopt) {
        target = BlendTarget::Surface;
        GdiFlush();
        // The destination rectangle on the section, cut to the clip rectangle.
        const int64_t left = int64_t{destX} + surface->origin.x, top = int64_t{destY} + surface->origin.y;
        const int64_t x0 = std::max<int64_t>(left, surface->clip.left);
        const int64_t x1 = std::min<int64_t>(left + destWidth, surface->clip.right);
        const int64_t y0 = std::max<int64_t>(top, surface->clip.top);
        const int64_t y1 = std::min<int64_t>(top + destHeight, surface->clip.bottom);
        if (x0 >= x1 || y0 >= y1) return true;
        const int32_t first = static_cast<int32_t>(x0 - left), count = static_cast<int32_t>(x1 - x0);
        const int32_t blendWidth = std::clamp(drawWidth - first, 0, count);
        for (int64_t sy = y0; sy < y1; ++sy) {
            const int32_t y = static_cast<int32_t>(sy - top);
            uint8_t* d = surface->row(static_cast<int32_t>(sy)) + static_cast<size_t>(x0) * 4;
            const int32_t n = y < drawHeight ? blendWidth : 0;
            int32_t cleared = 0;
            if (n > 0 && !grey) {
                blendrows::BlendRowColour(d, sourceRow(y, first, n), n, O, false);  // clears their alpha
                cleared = n;
            }
            for (int32_t x = cleared; x < count; ++x) d[x * 4 + 3] = 0;
            if (n > 0 && grey) BlendRow<4, false>(d, sourceRow(y, first, n), n, O, grey);
        }
        return true;
    }

    // Any other device context: the destination area copied out into a 24-bit section, blended there, written
    // back.
    target = BlendTarget::RoundTrip;
    BITMAPINFO info = BitmapInfo(destWidth, destHeight, 24);
    const int32_t stride = modParsers::ScanlineBytes(24, destWidth);
    const size_t sectionBytes = static_cast<size_t>(stride) * static_cast<size_t>(destHeight);
    static thread_local engine_detail::KeptBySize<KeptSection> kept(kKeptSections, kKeptSectionsBytes);
    KeptSection section = kept.Take(destWidth, destHeight);
    if (section.bitmap) {
        GdiFlush();
        std::memset(section.bits, 0, sectionBytes);
    }
    {
        win::WindowDC screen;
        win::UniqueMemoryDC memory(CreateCompatibleDC(screen.get()));
        if (!memory) return false;
        if (!section.bitmap) {
            void* bits = nullptr;
            section.bitmap.reset(CreateDIBSection(memory.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
            if (!section.bitmap || !bits) return false;
            section.bits = static_cast<uint8_t*>(bits);
        }
        win::SelectScope selected(memory.get(), section.bitmap.get());
        BitBlt(memory.get(), 0, 0, destWidth, destHeight, destinationDC, destX, destY, SRCCOPY);
    }
    GdiFlush();
    for (int32_t y = 0; y < drawHeight; ++y) {
        uint8_t* d = section.bits + static_cast<size_t>(destHeight - 1 - y) * static_cast<size_t>(stride);
        BlendRow<3, false>(d, sourceRow(y, 0, drawWidth), drawWidth, O, grey);
    }
    SetDIBitsToDevice(destinationDC, destX, destY, static_cast<DWORD>(destWidth), static_cast<DWORD>(destHeight), 0, 0,
                      0, static_cast<UINT>(destHeight), section.bits, &info, DIB_RGB_COLORS);
    if (sectionBytes <= kKeptSectionBytes) kept.Give(std::move(section), destWidth, destHeight, sectionBytes);
    return true;
}

// The lightness change of AdjustLightness for one row: n pixels from s to d (s may be d).
class Lightness {
public:
    explicit Lightness(float LightAdjustment)
        : L_(static_cast<float>(static_cast<double>(LightAdjustment) / 100.0 * 255.0)) {
        // The change for each alpha: R(a x L) / 255, L the change on the 0..255 scale in single precision.
        for (int a = 0; a < 256; ++a) delta_[a] = RoundToInt32(a * static_cast<double>(L_)) / 255;
    }
    void Row(const uint8_t* s, uint8_t* d, int32_t n) const {
        for (int32_t x = 0; x < n; ++x, s += 4, d += 4) {
            const int32_t a = s[3];
            if (a == 0) continue;
            const int32_t change = delta_[a];
            for (int c = 0; c < 3; ++c) {
                const int32_t v = s[c] + change;
                d[c] = static_cast<uint8_t>(L_ > 0 ? std::min(v, a) : std::max(v, 0));
            }
            d[3] = static_cast<uint8_t>(a);
        }
    }

private:
    float L_;
    int32_t delta_[256];
};

}  // namespace

bool cImage32::BlendToDC(HDC destinationDC, PixelArray& pixels, bool pixelsScaled, int32_t SrcX, int32_t SrcY,
                         int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight, int32_t opacity,
                         cImage32* destHostDIB, int32_t grayScale, float LightAdjustment) {
    // The source: the scaled pixels (already cut to the visible part), the mirrored pixels, a lightened copy of
    // the image, or the image itself; all but the first are cut here where the destination starts off the
    // surface.
    PixelArray lightened;
    PixelView source;
    // Drawn onto its own device context, the image must be read as it was before the first pixel is written:
    // the round trip copies the destination out first, a blend in place would read pixels it has already drawn.
    bool ontoOwnPixels = false;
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
            ontoOwnPixels = destinationDC && GetCurrentObject(destinationDC, OBJ_BITMAP) == handle_.get();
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
    auto sourceRow = [&](int32_t y, int32_t first, int32_t) {  // y counted from the top of the drawn rectangle
        return source.row(source.rows - 1 - (SrcY + y)) + (static_cast<size_t>(SrcX) + static_cast<size_t>(first)) * 4;
    };
    PixelView host;
    if (destHostDIB) {
        GdiFlush();
        host = destHostDIB->OwnPixels();
    }
    const bool drawn = Composite(destinationDC, destHostDIB ? &host : nullptr, sourceRow, destX, destY, destWidth,
                                 destHeight, drawWidth, drawHeight, O, grey, blendInPlace_ && !ontoOwnPixels,
                                 lastBlend_);
    if (drawn) pixels.Erase();
    return drawn;
}

bool cImage32::BlendScaledToDC(HDC destinationDC, const sampling::ScaleGeometry& scale, int32_t Wo, int32_t Ho,
                               int32_t destX, int32_t destY, int32_t opacity, cImage32* destHostDIB,
                               int32_t grayScale, float LightAdjustment) {
    // The rectangle of the scaled pixels, as BlendToDC takes an array of them: they hold only the visible part.
    int32_t destWidth = Wo, destHeight = Ho;
    if (destX < 0) destX = 0;
    if (destY < 0) destY = 0;
    if (destHostDIB) {
        destWidth = std::min(destWidth, destHostDIB->Width());
        destHeight = std::min(destHeight, destHostDIB->Height());
    }
    if (destWidth < 1 || destHeight < 1) return false;
    const int32_t drawWidth = destWidth, drawHeight = destHeight;  // the array covers the whole rectangle
    const GreyScale* grey = nullptr;
    GreyScale greyTable(grayScale == -1 ? 0 : grayScale);
    if (grayScale != -1) grey = &greyTable;
    const uint32_t O = static_cast<uint32_t>(std::clamp(opacity, 0, 255));

    // Each drawn row is resampled (and lightened) when it is blended, into one row of working memory.
    const sampling::RowScaler scaler(scale, drawWidth, highQuality_);
    std::vector<uint8_t> row(static_cast<size_t>(drawWidth) * 4);
    const std::optional<Lightness> lightness =
        LightAdjustment != 0 ? std::optional<Lightness>(Lightness(LightAdjustment)) : std::nullopt;
    auto sourceRow = [&](int32_t y, int32_t first, int32_t count) {
        scaler.Row(Ho - 1 - y, first, count, row.data());
        if (lightness) lightness->Row(row.data(), row.data(), count);
        return row.data();
    };
    GdiFlush();
    PixelView host;
    if (destHostDIB) host = destHostDIB->OwnPixels();
    return Composite(destinationDC, destHostDIB ? &host : nullptr, sourceRow, destX, destY, destWidth, destHeight,
                     drawWidth, drawHeight, O, grey, blendInPlace_, lastBlend_);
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
    const Lightness lightness(LightAdjustment);
    for (int32_t y = 0; y < in.rows; ++y) lightness.Row(in.row(y), out.row(y), in.width());
}
