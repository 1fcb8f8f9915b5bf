/*
 * Tests how cImage32::CreateRegion turns the image's alpha bytes into a GDI region in each of
 * three styles, and how RegionFromRects builds a region from part of a rectangle list. Draw builds
 * each test image from rows of text, Rects reads a region back as its list of rectangles, and
 * Covers compares a region with the visible pixels one by one. The fallback fixture replaces the
 * region-creating call through SetExtCreateRegionCall, and TearDown puts the default back after
 * every one of its tests.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/cImage32.h"
#include "engine/modParsers.h"
#include "support/test_access.h"

using namespace modParsers;

namespace {

// An image drawn from rows of text, top row first: '#' opaque, '+' alpha 1, '.' clear.
void Draw(cImage32& img, std::initializer_list<const char*> rows) {
    // The width is taken from the first text row, so every row must be at least that long.
    const int h = static_cast<int>(rows.size()), w = static_cast<int>(std::string(*rows.begin()).size());
    ASSERT_TRUE(img.InitializeDIB(w, h));
    int y = 0;
    for (const char* row : rows) {
        // Memory rows run bottom-up, so text row y goes to memory row h - 1 - y; with h = 4 the
        // top text row is memory row 3.
        uint8_t* p = img.BitsPointer() + static_cast<size_t>(h - 1 - y) * img.scanWidth();
        // Only the alpha byte is written. '+' gives alpha 1, the smallest value that still counts
        // as visible.
        for (int x = 0; x < w; ++x) p[x * 4 + 3] = row[x] == '#' ? 255 : row[x] == '+' ? 1 : 0;
        ++y;
    }
}

using Box = std::array<LONG, 4>;  // left, top, right, bottom

std::vector<Box> Rects(HRGN rgn) {
    // A null region reads as an empty list, so a test that expected rectangles fails on the
    // comparison.
    if (!rgn) return {};
    // The first call, with no buffer, returns the size needed; the second call fills a buffer of
    // that size.
    const DWORD size = GetRegionData(rgn, 0, nullptr);
    std::vector<uint8_t> data(size);
    GetRegionData(rgn, size, reinterpret_cast<RGNDATA*>(data.data()));
    auto* rd = reinterpret_cast<RGNDATA*>(data.data());
    // The RECTs follow the header in Buffer, and rdh.nCount says how many there are.
    auto* r = reinterpret_cast<RECT*>(rd->Buffer);
    std::vector<Box> boxes;
    for (DWORD i = 0; i < rd->rdh.nCount; ++i) boxes.push_back({r[i].left, r[i].top, r[i].right, r[i].bottom});
    return boxes;
}

// Whether the region holds exactly the pixels drawn visible.
bool Covers(HRGN rgn, const cImage32& img) {
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            // Uses the same bottom-up addressing as Draw. Any nonzero alpha must be inside the
            // region and a zero alpha must be outside it.
            const uint8_t a = img.BitsPointer()[static_cast<size_t>(img.Height() - 1 - y) * img.scanWidth() + x * 4 + 3];
            if ((a != 0) != (PtInRegion(rgn, x, y) != 0)) return false;
        }
    return true;
}

TEST(RegionTest, ShapesOfTheThreeStyles) {
    cImage32 img;
    Draw(img, {"....",
               "##.#",
               "..#.",
               "...."});
    // Bounds covers columns 0 to 3 and rows 1 to 2, giving {0,1,4,3}. Row spans run from the first
    // visible pixel of a row to its last, so row 1 becomes 0 to 4 even across its gap. Exact shape
    // splits that row at the gap.
    struct Case {
        int32_t style;
        std::vector<Box> rects;
    } cases[] = {
        {rgnBounds, {{0, 1, 4, 3}}},
        {rgnRowSpans, {{0, 1, 4, 2}, {2, 2, 3, 3}}},
        {rgnExactShape, {{0, 1, 2, 2}, {3, 1, 4, 2}, {2, 2, 3, 3}}},
    };
    for (const auto& c : cases) {
        HRGN rgn = img.CreateRegion(c.style);
        ASSERT_NE(rgn, nullptr) << c.style;
        // The rectangles are compared in the order GetRegionData returns them.
        EXPECT_EQ(Rects(rgn), c.rects) << "style " << c.style;
        DeleteObject(rgn);
    }
}

TEST(RegionTest, SpecialImages) {
    cImage32 clear;
    Draw(clear, {"...", "..."});
    cImage32 column;
    Draw(column, {"..", ".#", ".#", ".."});
    cImage32 dot;
    Draw(dot, {"+"});
    // Styles 0 to 2 are the values accepted; 3 and -1 are refused further down.
    for (int32_t style : {0, 1, 2}) {
        // A fully clear image gives no region at all rather than an empty one.
        EXPECT_EQ(clear.CreateRegion(style), nullptr) << style;
        HRGN rgn = dot.CreateRegion(style);
        EXPECT_EQ(Rects(rgn), (std::vector<Box>{{0, 0, 1, 1}})) << style;
        DeleteObject(rgn);
    }
    // The only visible pixels are at column 1, rows 1 and 2, so the bounds are {1,1,2,3}.
    HRGN rgn = column.CreateRegion(rgnBounds);
    EXPECT_EQ(Rects(rgn), (std::vector<Box>{{1, 1, 2, 3}}));
    DeleteObject(rgn);

    // Without alpha the whole rectangle answers, whatever the style.
    ImageCodeTestAccess::SetAlpha(clear, false);
    for (int32_t style : {0, 1, 2}) {
        rgn = clear.CreateRegion(style);
        EXPECT_EQ(Rects(rgn), (std::vector<Box>{{0, 0, 3, 2}})) << style;
        DeleteObject(rgn);
    }
}

TEST(RegionTest, StylesOutsideTheRangeAndNoImage) {
    cImage32 img;
    EXPECT_EQ(img.CreateRegion(0), nullptr);
    Draw(img, {"#"});
    EXPECT_EQ(img.CreateRegion(3), nullptr);
    EXPECT_EQ(img.CreateRegion(-1), nullptr);
}

TEST(RegionTest, OffsetsMoveTheRegion) {
    cImage32 img;
    Draw(img, {"...", ".#.", "..."});
    // The offsets are added to every rectangle, so pixel (1,1) becomes {11,21,12,22}.
    HRGN rgn = img.CreateRegion(rgnBounds, 10, 20);
    EXPECT_EQ(Rects(rgn), (std::vector<Box>{{11, 21, 12, 22}}));
    DeleteObject(rgn);
}

// Replacement call that refuses any list of more than 2001 rectangles.
HRGN WINAPI RefuseLongLists(const XFORM* xf, DWORD size, const RGNDATA* data) {
    if (data->rdh.nCount > 2001) return nullptr;
    return ExtCreateRegion(xf, size, data);
}

HRGN WINAPI RefuseAll(const XFORM*, DWORD, const RGNDATA*) { return nullptr; }

class RegionFallbackTest : public ::testing::Test {
protected:
    // Resetting in TearDown also runs after a failed assertion, so later tests use the default
    // call.
    void TearDown() override { SetExtCreateRegionCall(nullptr); }
};

TEST_F(RegionFallbackTest, ManyRunsAreJoinedInGroups) {
    // A checkerboard of 100 x 90 pixels: 4500 runs of one pixel, more than two groups.
    cImage32 img;
    ASSERT_TRUE(img.InitializeDIB(100, 90));
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 100; ++x)
            img.BitsPointer()[static_cast<size_t>(y) * img.scanWidth() + x * 4 + 3] = (x + y) % 2 ? 255 : 0;
    // 4500 runs against a limit of 2001 need at least three calls.
    SetExtCreateRegionCall(&RefuseLongLists);
    HRGN rgn = img.CreateRegion(rgnExactShape);
    ASSERT_NE(rgn, nullptr);
    EXPECT_TRUE(Covers(rgn, img));
    DeleteObject(rgn);

    // A region call that always fails leaves nothing.
    SetExtCreateRegionCall(&RefuseAll);
    // When any call fails, the result is no region at all, not a partial one.
    EXPECT_EQ(img.CreateRegion(rgnExactShape), nullptr);
    // The bounding box does not need it.
    rgn = img.CreateRegion(rgnBounds);
    EXPECT_EQ(Rects(rgn), (std::vector<Box>{{0, 0, 100, 90}}));
    DeleteObject(rgn);
}

TEST(RegionTest, ExactShapeMatchesThePixels) {
    cImage32 img;
    // Mixes '+' pixels with a clear row. Covers checks the pixels rather than one exact rectangle
    // list.
    Draw(img, {"#.#.##+.",
               "........",
               "++++++++",
               ".#....#."});
    for (int32_t style : {rgnExactShape}) {
        HRGN rgn = img.CreateRegion(style);
        ASSERT_NE(rgn, nullptr);
        EXPECT_TRUE(Covers(rgn, img));
        DeleteObject(rgn);
    }
}

TEST(RegionTest, RegionFromRectsRange) {
    std::vector<RECT> rects{{0, 0, 1, 1}, {1, 1, 2, 2}, {2, 2, 3, 3}};
    // The second and third arguments act as first and last index, so rectangles 1 to 2 are taken.
    // A last index past the list, or a last index before the first, gives nullptr.
    HRGN rgn = RegionFromRects(rects, 1, 2, 0, 3);
    EXPECT_EQ(Rects(rgn), (std::vector<Box>{{1, 1, 2, 2}, {2, 2, 3, 3}}));
    DeleteObject(rgn);
    EXPECT_EQ(RegionFromRects(rects, 2, 3, 0, 3), nullptr);  // past the list
    EXPECT_EQ(RegionFromRects(rects, 2, 1, 0, 3), nullptr);
}

}  // namespace
