/*
 * Checks ScaleSpace, which maps a client area measured in pixels and dots per inch onto lengths in
 * fixed units, in the container's own scale mode or in a user scale with its own origin. A new
 * space starts in vbPixels. Mode, Width, Height and Left report the area in the current mode.
 * SetMode, SetUserScale and SetWidth change the mapping and return false when refused. ScaleX and
 * ScaleY convert a length between any two units, and PositionToPixels and PixelsToPosition also
 * take the origin into account.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "forms/ScaleMode.h"

using namespace forms;

namespace {

// One conversion: value goes from unit `from` to unit `to` along the vertical axis when vertical
// is set, at dpi dots per inch on both axes, and must give want.
struct Conversion {
    const char* name;
    double value;
    int from, to;
    bool vertical;
    int dpi;
    double want;
};

// One inch is 1440 twips, 72 points, 25.4 mm, 2540 HiMetric, 12 characters across and 6 down.
const Conversion kConversions[] = {
    {"twips to pixels", 1440, vbTwips, vbPixels, false, 96, 96},
    {"twips to pixels at 120 dpi", 1440, vbTwips, vbPixels, false, 120, 120},
    {"pixels to twips", 1, vbPixels, vbTwips, true, 96, 15},
    {"points to pixels", 72, vbPoints, vbPixels, false, 96, 96},
    {"inches to millimetres", 1, vbInches, vbMillimeters, false, 96, 25.4},
    {"centimetres to inches", 2.54, vbCentimeters, vbInches, true, 96, 1},
    {"HiMetric to centimetres", 2540, vbHimetric, vbCentimeters, false, 96, 2.54},
    {"HiMetric to pixels", 2540, vbHimetric, vbPixels, true, 96, 96},
    {"characters across to twips", 2, vbCharacters, vbTwips, false, 96, 240},
    {"characters down to twips", 2, vbCharacters, vbTwips, true, 96, 480},
    {"pixels to characters across", 96, vbPixels, vbCharacters, false, 96, 12},
    {"pixels to characters down", 96, vbPixels, vbCharacters, true, 96, 6},
    {"millimetres to points", 25.4, vbMillimeters, vbPoints, true, 96, 72},
    {"a unit to itself", 3.25, vbCentimeters, vbCentimeters, false, 96, 3.25},
    {"negative lengths", -1440, vbTwips, vbPixels, false, 96, -96},
};

// Each row is converted and then converted back, and the round trip must land within 1e-9 of the
// start. For example, 1 px at 96 dpi is 1440 / 96 = 15 twips, and 15 twips is 1 px again. The 400
// × 300 client size plays no part in fixed units.
TEST(ScaleModeTest, FixedUnitsConvertBothWays) {
    for (const Conversion& c : kConversions) {
        ScaleSpace space(400, 300, c.dpi, c.dpi);
        const double got = c.vertical ? space.ScaleY(c.value, c.from, c.to) : space.ScaleX(c.value, c.from, c.to);
        EXPECT_NEAR(got, c.want, 1e-9) << c.name;
        const double back = c.vertical ? space.ScaleY(got, c.to, c.from) : space.ScaleX(got, c.to, c.from);
        EXPECT_NEAR(back, c.value, 1e-9) << c.name << " (back)";
    }
}

// At 96 dpi a pixel is 15 twips, so 400 × 300 px is 6000 × 4500 twips. In characters, 400 px is
// 400 / 96 inch × 12 = 50 across, and 300 px is 300 / 96 × 6 = 18.75 down.
TEST(ScaleModeTest, AContainerMeasuresItsClientAreaInItsMode) {
    ScaleSpace space(400, 300, 96, 96);
    EXPECT_EQ(space.Mode(), vbPixels);
    EXPECT_DOUBLE_EQ(space.Width(), 400);
    ASSERT_TRUE(space.SetMode(vbTwips));
    EXPECT_DOUBLE_EQ(space.Width(), 6000);
    EXPECT_DOUBLE_EQ(space.Height(), 4500);
    EXPECT_DOUBLE_EQ(space.PositionToPixelsX(1500), 100);
    EXPECT_DOUBLE_EQ(space.PixelsToPositionY(30), 450);
    ASSERT_TRUE(space.SetMode(vbCharacters));
    EXPECT_DOUBLE_EQ(space.Width(), 50);
    EXPECT_DOUBLE_EQ(space.Height(), 18.75);
    // The conversion modes 9 and 10 stand for the container's own units.
    EXPECT_DOUBLE_EQ(space.ScaleX(8, vbPixels, vbContainerSize), 1);
    EXPECT_DOUBLE_EQ(space.ScaleY(1, vbContainerPosition, vbPixels), 16);
    // A fixed unit keeps its size when the client area grows.
    ASSERT_TRUE(space.SetMode(vbTwips));
    // A twip stays 15 px wide, so doubling the pixel width doubles the width in twips: 800 × 15 =
    // 12000.
    space.SetClientSize(800, 300);
    EXPECT_DOUBLE_EQ(space.Width(), 12000);
}

// SetUserScale takes left, top, width and height. Across, 20 units over 400 px make 20 px per
// unit, so x 0, ten units right of −10, lies at 200 px. Down, −50 units over 300 px make −6 px per
// unit, so y 50 lies at (50 − 100) × −6 = 300 px. ScaleX and ScaleY convert sizes, not positions,
// so 300 px down is −50 units.
TEST(ScaleModeTest, AUserScaleMapsItsOriginAndMayRunBackwards) {
    ScaleSpace space(400, 300, 96, 96);
    // x from -10 to 10 across, y from 100 down to 50.
    ASSERT_TRUE(space.SetUserScale(-10, 100, 20, -50));
    EXPECT_EQ(space.Mode(), vbUser);
    EXPECT_DOUBLE_EQ(space.PositionToPixelsX(0), 200);
    EXPECT_DOUBLE_EQ(space.PositionToPixelsX(-10), 0);
    EXPECT_DOUBLE_EQ(space.PositionToPixelsY(100), 0);
    EXPECT_DOUBLE_EQ(space.PositionToPixelsY(50), 300);
    EXPECT_DOUBLE_EQ(space.PixelsToPositionX(400), 10);
    EXPECT_DOUBLE_EQ(space.ToPixelsX(1), 20);
    EXPECT_DOUBLE_EQ(space.ScaleX(20, vbPixels, vbUser), 1);
    EXPECT_DOUBLE_EQ(space.ScaleY(300, vbPixels, vbUser), -50);
    // One unit is 20 px, and 20 px at 96 dpi is 20 × 15 = 300 twips.
    EXPECT_DOUBLE_EQ(space.ScaleX(1, vbUser, vbTwips), 300);
    // Setting one of the four keeps the others.
    ASSERT_TRUE(space.SetWidth(40));
    // A width of 40 over the same 400 px makes a unit 10 px, so x 0, still ten units from the kept
    // left of −10, moves to 100 px.
    EXPECT_DOUBLE_EQ(space.PositionToPixelsX(0), 100);
    EXPECT_DOUBLE_EQ(space.Left(), -10);
    // The unit keeps its size when the client area grows.
    space.SetClientSize(800, 300);
    EXPECT_DOUBLE_EQ(space.Width(), 80);
    // A scale set before the area has a size spans the area it gets.
    ScaleSpace unsized(0, 0, 96, 96);
    ASSERT_TRUE(unsized.SetUserScale(0, 0, 100, 100));
    unsized.SetClientSize(200, 50);
    // The scale of 100 × 100 units set on a zero area is stretched over the 200 × 50 px it
    // receives, so 100 units become 200 px across and 50 px down.
    EXPECT_DOUBLE_EQ(unsized.ToPixelsX(100), 200);
    EXPECT_DOUBLE_EQ(unsized.ToPixelsY(100), 50);
    // Switching back to a fixed unit drops the origin.
    ASSERT_TRUE(space.SetMode(vbPixels));
    EXPECT_DOUBLE_EQ(space.Left(), 0);
    EXPECT_DOUBLE_EQ(space.Width(), 800);
}

// Refused settings return false and leave the mode and the width as they were. A zero width or
// height is refused, and vbHimetric, −1 and 11 are refused as modes. Unknown conversion units make
// ScaleX and ScaleY throw std::invalid_argument rather than return a value.
TEST(ScaleModeTest, InvalidSettingsAreRefused) {
    ScaleSpace space(400, 300, 96, 96);
    EXPECT_FALSE(space.SetUserScale(0, 0, 0, 10));
    EXPECT_FALSE(space.SetHeight(0));
    EXPECT_FALSE(space.SetMode(vbHimetric));  // a conversion unit only
    EXPECT_FALSE(space.SetMode(-1));
    EXPECT_FALSE(space.SetMode(11));
    EXPECT_EQ(space.Mode(), vbPixels);
    EXPECT_DOUBLE_EQ(space.Width(), 400);
    EXPECT_THROW(space.ScaleX(1, 11, vbPixels), std::invalid_argument);
    EXPECT_THROW(space.ScaleY(1, vbPixels, -1), std::invalid_argument);
}

}  // namespace
