// Hit-test regions from the alpha channel.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "base/Win32Handles.h"
#include "engine/cImage32.h"
#include "engine/modParsers.h"

namespace modParsers {

namespace {

// The function that builds regions is ExtCreateRegion by default and can be replaced through
// SetExtCreateRegionCall.
ExtCreateRegionCall& RegionCall() {
    static ExtCreateRegionCall call = &ExtCreateRegion;
    return call;
}

// Each chunk takes kGroup rectangles, but the next chunk starts kGroup - 1 further on, so each
// chunk repeats the previous chunk's last rectangle. The OR union makes that repeat harmless.
constexpr size_t kGroup = 2001;  // rectangles per call in the grouped build

}  // namespace

// Passing null restores ExtCreateRegion.
void SetExtCreateRegionCall(ExtCreateRegionCall call) { RegionCall() = call ? call : &ExtCreateRegion; }

HRGN RegionFromRects(const std::vector<RECT>& rects, size_t first, size_t last, int32_t left, int32_t width) {
    // This returns null for an inverted or out-of-range span, and for a rectangle count whose byte
    // size would not fit in a DWORD.
    if (first > last || last >= rects.size()) return nullptr;
    const size_t count = last - first + 1;
    if (count > (MAXDWORD - sizeof(RGNDATAHEADER)) / sizeof(RECT)) return nullptr;
    std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + count * sizeof(RECT));
    auto* header = reinterpret_cast<RGNDATAHEADER*>(data.data());
    header->dwSize = sizeof(RGNDATAHEADER);
    header->iType = RDH_RECTANGLES;
    header->nCount = static_cast<DWORD>(count);
    header->nRgnSize = static_cast<DWORD>(count * sizeof(RECT));
    // The bounds take the top of the first rectangle and the bottom of the last, which relies on
    // the rectangles being in row order.
    header->rcBound = {left, rects[first].top, left + width, rects[last].bottom};
    std::memcpy(data.data() + sizeof(RGNDATAHEADER), &rects[first], count * sizeof(RECT));
    return RegionCall()(nullptr, static_cast<DWORD>(data.size()), reinterpret_cast<const RGNDATA*>(data.data()));
}

HRGN RegionFromRectsInChunks(const std::vector<RECT>& rects, size_t last, int32_t left, int32_t width) {
    win::UniqueRegion result;
    for (size_t first = 0;; first += kGroup - 1) {
        const size_t end = std::min(last, first + kGroup - 1);
        win::UniqueRegion part(RegionFromRects(rects, first, end, left, width));
        // If any chunk fails, the call returns null and the partly combined region is released.
        if (!part) return nullptr;
        if (!result)
            result = std::move(part);
        else
            CombineRgn(result.get(), result.get(), part.get(), RGN_OR);
        if (end == last) return result.release();
    }
}

// An image without alpha gets its whole rectangle. Otherwise rows are scanned top-down:
// rgnExactShape adds one rectangle per run of non-zero alpha, rgnRowSpans adds one rectangle from
// the first to the last non-zero pixel of each row, and rgnBounds grows a single bounding box.
HRGN RegionFromAlpha(const cImage32& image, int32_t style) {
    const int32_t width = image.Width(), height = image.Height();
    if (!image.Alpha()) return CreateRectRgn(0, 0, width, height);
    if (width < 1 || height < 1 || !image.BitsPointer()) return nullptr;

    std::vector<RECT> rects;
    if (style != rgnBounds) rects.reserve(static_cast<size_t>(width) * 3 - 1);
    int32_t minX = width, maxX = -1, firstRow = -1, lastRow = -1;

    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* alpha = image.BitsPointer() + static_cast<size_t>(height - 1 - y) * image.scanWidth() + 3;
        if (style == rgnExactShape) {
            for (int32_t x = 0; x < width;) {
                while (x < width && alpha[x * 4] == 0) ++x;
                if (x == width) break;
                const int32_t start = x;
                while (x < width && alpha[x * 4] != 0) ++x;
                rects.push_back({start, y, x, y + 1});
            }
            continue;
        }
        int32_t x1 = 0;
        while (x1 < width && alpha[x1 * 4] == 0) ++x1;
        if (x1 == width) continue;
        int32_t x2 = width - 1;
        while (alpha[x2 * 4] == 0) --x2;
        if (style == rgnRowSpans) {
            rects.push_back({x1, y, x2 + 1, y + 1});
        } else {
            minX = std::min(minX, x1);
            maxX = std::max(maxX, x2);
            if (firstRow < 0) firstRow = y;
            lastRow = y;
        }
    }

    // When every pixel is transparent, no bounding box is found and the result is null.
    if (style == rgnBounds) return firstRow < 0 ? nullptr : CreateRectRgn(minX, firstRow, maxX + 1, lastRow + 1);
    if (rects.empty()) return nullptr;
    HRGN region = RegionFromRects(rects, 0, rects.size() - 1, 0, width);
    // Only lists of more than 2000 rectangles are retried in chunks when the single call fails.
    if (!region && rects.size() > 2000) region = RegionFromRectsInChunks(rects, rects.size() - 1, 0, width);
    return region;
}

}  // namespace modParsers

HRGN cImage32::CreateRegion(int32_t Style, int32_t xOffset, int32_t yOffset) const {
    // A style outside rgnBounds to rgnExactShape gives no region.
    if (!handle_ || Style < modParsers::rgnBounds || Style > modParsers::rgnExactShape) return nullptr;
    HRGN region;
    try {
        region = modParsers::RegionFromAlpha(*this, Style);
    } catch (const std::bad_alloc&) {
        return nullptr;  // no room for the rectangle list: no region
    }
    // The offset moves the finished region, so the shape is computed at the origin first.
    if (region && (xOffset || yOffset)) OffsetRgn(region, xOffset, yOffset);
    return region;
}
