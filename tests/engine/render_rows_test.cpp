// Drawing without image-sized working memory: scaled pictures resampled row by row as they are blended, and the
// working bitmaps that the round trip through a 24-bit copy and the drop shadow drawn at once keep between calls.
// Each must give the pixels of the plain way: the whole scaled picture first, a fresh bitmap every time.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render_fixtures.h"

using namespace renderfx;

namespace {

std::vector<Px> Pixels(const DibDC& surface) {
    std::vector<Px> px;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x) px.push_back(surface.At(x, y));
    return px;
}

std::vector<Px> Pixels(const cImage32& img) {
    std::vector<Px> px;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) px.push_back(At(img, x, y));
    return px;
}

// Equal pixel lists, or the first pixel that differs.
::testing::AssertionResult SamePixels(const std::vector<Px>& got, const std::vector<Px>& want, int width) {
    if (got.size() != want.size()) return ::testing::AssertionFailure() << "sizes differ";
    for (size_t i = 0; i < got.size(); ++i)
        if (!(got[i] == want[i]))
            return ::testing::AssertionFailure() << "pixel (" << i % width << ", " << i / width << ") is " << got[i]
                                                 << ", expected " << want[i];
    return ::testing::AssertionSuccess();
}

struct ScaleCase {
    const char* name;
    int w, h;            // drawn size
    int x, y;            // where
    bool bilinear;
    int32_t percent, grayScale;
    float light;
};

const ScaleCase kScaleCases[] = {
    {.name = "up, nearest", .w = 31, .h = 23, .x = 2, .y = 1, .bilinear = false, .percent = 100, .grayScale = -1, .light = 0},
    {.name = "up, bilinear", .w = 31, .h = 23, .x = 0, .y = 3, .bilinear = true, .percent = 100, .grayScale = -1, .light = 0},
    {.name = "down, nearest, half opacity", .w = 9, .h = 5, .x = 4, .y = 4, .bilinear = false, .percent = 50, .grayScale = -1, .light = 0},
    {.name = "down, bilinear, lighter", .w = 11, .h = 7, .x = 1, .y = 2, .bilinear = true, .percent = 100, .grayScale = -1, .light = 35},
    {.name = "left of and above the surface", .w = 30, .h = 20, .x = -7, .y = -5, .bilinear = true, .percent = 100, .grayScale = -1, .light = 0},
    {.name = "past the right and bottom edges", .w = 30, .h = 26, .x = 20, .y = 15, .bilinear = false, .percent = 80, .grayScale = -1, .light = -40},
    {.name = "grey", .w = 25, .h = 12, .x = 3, .y = 0, .bilinear = true, .percent = 100, .grayScale = 1, .light = 0},
    {.name = "grey, half opacity, darker, off the top", .w = 14, .h = 30, .x = 5, .y = -9, .bilinear = false, .percent = 50, .grayScale = 0, .light = -20},
};

// What scaled drawing gives by definition: the picture resampled to the drawn size as a whole (CopyImageTo's own
// resampling), then drawn unscaled, with the same opacity, grey-scale and lightness.
std::unique_ptr<cImage32> ScaledWhole(cImage32& picture, const ScaleCase& c) {
    std::unique_ptr<cImage32> scaled;
    picture.CopyImageTo(scaled, c.w, c.h);
    OwnOnly(*scaled);
    return scaled;
}

TEST(RenderRowsTest, ScaledDrawingGivesTheWholeScaledPicture) {
    for (const ScaleCase& c : kScaleCases) {
        SCOPED_TRACE(c.name);
        cImage32 picture;
        MakeMixed(picture, 17, 13, 4242);
        OwnOnly(picture);
        picture.HighQualityInterpolation(c.bilinear);
        const auto scaled = ScaledWhole(picture, c);
        ASSERT_EQ(ImageCodeTestAccess::Path(picture), RenderPath::CopyScale);

        // Into a host image.
        cImage32 host, expectedHost;
        MakeMixed(host, 40, 32, 77);
        MakeMixed(expectedHost, 40, 32, 77);
        ASSERT_TRUE(picture.Render(nullptr, c.x, c.y, c.w, c.h, 0, 0, 0, 0, c.percent, true, false, &host, c.grayScale,
                                   c.light));
        ASSERT_TRUE(scaled->Render(nullptr, c.x, c.y, 0, 0, 0, 0, 0, 0, c.percent, true, false, &expectedHost,
                                   c.grayScale, c.light));
        EXPECT_EQ(ImageCodeTestAccess::Path(picture), RenderPath::Own);
        EXPECT_TRUE(SamePixels(Pixels(host), Pixels(expectedHost), 40)) << "host image";

        // Onto a surface blended in place, and through the round trip of a 24-bit copy.
        for (bool roundTrip : {false, true}) {
            std::optional<RoundTripOnly> only;
            if (roundTrip) only.emplace();
            DibDC surface(40, 32, Opaque(10, 200, 90)), expected(40, 32, Opaque(10, 200, 90));
            ASSERT_TRUE(picture.Render(surface.dc(), c.x, c.y, c.w, c.h, 0, 0, 0, 0, c.percent, true, false, nullptr,
                                       c.grayScale, c.light));
            EXPECT_EQ(ImageCodeTestAccess::Blended(picture), roundTrip ? BlendTarget::RoundTrip : BlendTarget::Surface);
            ASSERT_TRUE(scaled->Render(expected.dc(), c.x, c.y, 0, 0, 0, 0, 0, 0, c.percent, true, false, nullptr,
                                       c.grayScale, c.light));
            EXPECT_TRUE(SamePixels(Pixels(surface), Pixels(expected), 40)) << (roundTrip ? "round trip" : "in place");
        }
    }
}

TEST(RenderRowsTest, ScaledOntoItselfReadsThePictureAsItWas) {
    for (bool bilinear : {false, true}) {
        SCOPED_TRACE(bilinear ? "bilinear" : "nearest");
        cImage32 picture, expected;
        MakeMixed(picture, 20, 16, 99);
        MakeMixed(expected, 20, 16, 99);
        OwnOnly(picture);
        picture.HighQualityInterpolation(bilinear);
        const ScaleCase c{.name = "", .w = 13, .h = 11, .x = 3, .y = 2, .bilinear = bilinear, .percent = 100,
                          .grayScale = -1, .light = 0};
        const auto scaled = ScaledWhole(picture, c);
        ASSERT_TRUE(scaled->Render(nullptr, c.x, c.y, 0, 0, 0, 0, 0, 0, 100, true, false, &expected));
        // Into its own pixels, and onto its own device context.
        ASSERT_TRUE(picture.Render(nullptr, c.x, c.y, c.w, c.h, 0, 0, 0, 0, 100, true, false, &picture));
        EXPECT_TRUE(SamePixels(Pixels(picture), Pixels(expected), 20)) << "into itself";

        cImage32 again;
        MakeMixed(again, 20, 16, 99);
        OwnOnly(again);
        again.HighQualityInterpolation(bilinear);
        HDC own = again.LoadDIBinDC(true);
        ASSERT_TRUE(again.Render(own, c.x, c.y, c.w, c.h, 0, 0, 0, 0, 100, true, false));
        again.LoadDIBinDC(false);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x) {
                Px want = At(expected, x, y);
                if (x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h) want.a = 0;  // a surface keeps no alpha
                ASSERT_EQ(At(again, x, y), want) << "onto its own context at " << x << ", " << y;
            }
    }
}

// Pictures of one size after another, a different size between them: what each drawing leaves must not depend on
// what the one before it drew.
TEST(RenderRowsTest, KeptWorkingBitmapsStartAfresh) {
    struct Step {
        int w, h;
        uint32_t seed;
    } steps[] = {{12, 9, 1}, {12, 9, 2}, {7, 5, 3}, {12, 9, 4}, {12, 9, 4}};
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h) + ", seed " + std::to_string(s.seed));
        cImage32 picture;
        MakeMixed(picture, s.w, s.h, s.seed);
        OwnOnly(picture);
        // The round trip, placed so that it reaches past the surface's right and bottom edges.
        DibDC copied(16, 12, Opaque(1, 2, 3)), plain(16, 12, Opaque(1, 2, 3));
        {
            RoundTripOnly only;
            ASSERT_TRUE(picture.Render(copied.dc(), 6, 5, 0, 0, 0, 0, 0, 0, 100, true, false));
            ASSERT_EQ(ImageCodeTestAccess::Blended(picture), BlendTarget::RoundTrip);
        }
        ASSERT_TRUE(picture.Render(plain.dc(), 6, 5, 0, 0, 0, 0, 0, 0, 100, true, false));
        ASSERT_EQ(ImageCodeTestAccess::Blended(picture), BlendTarget::Surface);
        EXPECT_TRUE(SamePixels(Pixels(copied), Pixels(plain), 16)) << "round trip";
    }
    // The drop shadow drawn at once, against the new shadow image drawn the same way.
    for (int depth : {0, 2}) {
        for (const Step& s : steps) {
            SCOPED_TRACE(std::to_string(s.w) + " x " + std::to_string(s.h) + ", seed " + std::to_string(s.seed) +
                         ", depth " + std::to_string(depth));
            cImage32 picture;
            MakeMixed(picture, s.w, s.h, s.seed);
            cImage32 target, expected;
            ASSERT_TRUE(target.InitializeDIB(24, 20));
            ASSERT_TRUE(expected.InitializeDIB(24, 20));
            HDC dc = target.LoadDIBinDC(true);
            ASSERT_TRUE(picture.RenderDropShadow_JIT(dc, 2, 1, depth, 0x00336699, 70));
            target.LoadDIBinDC(false);
            const auto shadow = picture.CreateDropShadow(depth, 0x00336699);
            ASSERT_TRUE(shadow);
            dc = expected.LoadDIBinDC(true);
            ASSERT_TRUE(shadow->Render(dc, 2, 1, 0, 0, 0, 0, 0, 0, 70, true, true));
            expected.LoadDIBinDC(false);
            EXPECT_TRUE(SamePixels(Pixels(target), Pixels(expected), 24)) << "shadow";
        }
    }
}

}  // namespace
