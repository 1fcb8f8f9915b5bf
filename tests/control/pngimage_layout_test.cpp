// Layout by every scale method with rotation and AutoSize, the render cache, the hit area in its four styles, and
// the pixels the control paints (captured from the window, compared with the engine's own drawing of the picture).
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pngimage_test_support.h"
#include "support/test_env.h"

using namespace pngtest;

namespace {

// A picture with opaque, partly transparent and transparent parts.
Bgra Mixed(int x, int y) {
    const uint8_t a = x < 10 ? 0 : x < 40 ? static_cast<uint8_t>((x - 10) * 8) : 255;
    return {static_cast<uint8_t>(x * 3), static_cast<uint8_t>(200 - y * 2), static_cast<uint8_t>(60 + y), a};
}

// What the window shows now, without asking it to paint everything again.
formstest::Capture AsShown(HWND hwnd) {
    UpdateWindow(hwnd);
    RECT r{};
    GetClientRect(hwnd, &r);
    formstest::Capture c;
    c.width = r.right;
    c.height = r.bottom;
    HDC window = GetDC(hwnd);
    c.pixels.resize(static_cast<size_t>(c.width) * c.height);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) c.pixels[static_cast<size_t>(y) * c.width + x] = GetPixel(window, x, y);
    ReleaseDC(hwnd, window);
    return c;
}

// Draws on the reference within a control's rectangle only, as the container clips each control's painting.
template <class Draw>
void Within(const Reference& reference, RECT control, Draw&& draw) {
    const int saved = SaveDC(reference.dc());
    IntersectClipRect(reference.dc(), control.left, control.top, control.right, control.bottom);
    draw();
    RestoreDC(reference.dc(), saved);
}

class LayoutTest : public FormTest {
protected:
    // The same picture as the control's, drawn the same way by the engine.
    std::unique_ptr<cImage32> Twin(PngImage& c, std::vector<uint8_t> bytes) {
        auto twin = std::make_unique<cImage32>();
        EXPECT_TRUE(twin->LoadPicture_Stream(bytes));
        twin->gdiToken(c.SourceImage().gdiToken());
        twin->HighQualityInterpolation(c.SourceImage().HighQualityInterpolation());
        return twin;
    }
};

struct Placement {
    int32_t width, height, left, top;
    bool oneToOne;
};

Placement Placed(PngImage& c) {
    auto& s = Access::State(c);
    return {s.DrawnWidth, s.DrawnHeight, s.ImageLeft, s.ImageTop, s.DrawnOneToOne};
}

TEST_F(LayoutTest, EveryScaleMethodPlacesThePicture) {
    struct Case {
        const char* name;
        int pictureW, pictureH;
        RECT control;
        int32_t method;
        bool rotate;
        Placement want;
        int32_t boxSide;
    } cases[] = {
        {"fit enlarges", 100, 50, {0, 0, 300, 300}, PngImage::ScaleFit, false, {300, 150, 0, 75, false}, 0},
        {"fit shrinks", 100, 50, {0, 0, 60, 60}, PngImage::ScaleFit, false, {60, 30, 0, 15, false}, 0},
        {"stretch", 100, 50, {0, 0, 300, 200}, PngImage::ScaleStretch, false, {300, 200, 0, 0, false}, 0},
        {"shrink only keeps", 100, 50, {0, 0, 300, 300}, PngImage::ScaleShrinkOnly, false, {100, 50, 100, 125, true}, 0},
        {"shrink only shrinks", 100, 50, {0, 0, 50, 300}, PngImage::ScaleShrinkOnly, false, {50, 25, 0, 137, false}, 0},
        {"actual size", 100, 50, {0, 0, 300, 300}, PngImage::ScaleActualSize, false, {100, 50, 100, 125, true}, 0},
        {"actual size, narrow control", 100, 50, {0, 0, 60, 300}, PngImage::ScaleActualSize, false,
         {100, 50, 0, 125, true}, 0},
        {"any method above 4 is fixed", 100, 50, {0, 0, 300, 300}, 9, false, {0, 0, 150, 150, false}, 0},
        {"rotated fit", 300, 400, {0, 0, 200, 200}, PngImage::ScaleFit, true, {120, 160, 0, 0, false}, 200},
        {"rotated stretch", 300, 400, {0, 0, 200, 100}, PngImage::ScaleStretch, true, {120, 80, 28, -22, false}, 144},
        {"rotated shrink only", 300, 400, {0, 0, 1000, 1000}, PngImage::ScaleShrinkOnly, true,
         {300, 400, 250, 250, false}, 500},
        {"rotated actual size", 30, 40, {0, 0, 100, 100}, PngImage::ScaleActualSize, true, {30, 40, 25, 25, false}, 50},
    };
    int n = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PngImage& c = Add(L"S" + std::to_wstring(++n), test.control);
        c.RotateEnabled(test.rotate);
        c.ScaleMethod(test.method);
        auto picture = Png(test.pictureW, test.pictureH, Mixed);
        ASSERT_TRUE(c.LoadImage_FromArray(picture));
        const Placement got = Placed(c);
        EXPECT_EQ(got.width, test.want.width);
        EXPECT_EQ(got.height, test.want.height);
        EXPECT_EQ(got.left, test.want.left);
        EXPECT_EQ(got.top, test.want.top);
        EXPECT_EQ(got.oneToOne, test.want.oneToOne);
        if (test.rotate) {
            EXPECT_EQ(Access::State(c).RotateBoxSide, test.boxSide);
        }
    }
}

TEST_F(LayoutTest, FixedKeepsTheDrawnSizeAndScalesCanBeAskedFor) {
    PngImage& c = Add(L"F", {0, 0, 300, 300}, Png(100, 50, Mixed));
    ASSERT_EQ(Placed(c).width, 300);
    c.ScaleMethod(PngImage::ScaleFixed);
    c.MovePixels(0, 0, 200, 200);
    EXPECT_EQ(Placed(c).width, 300);
    EXPECT_EQ(Placed(c).height, 150);
    EXPECT_EQ(Placed(c).left, 0);
    EXPECT_EQ(Placed(c).top, 25);

    int32_t w = 0, h = 0;
    c.GetImageScales(w, h, PngImage::ScaleFit, 50, 50);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 25);
    c.GetImageScales(w, h, PngImage::ScaleFit, 0, 0, true);  // the control's size, fitting at any angle
    EXPECT_EQ(w, 179);
    EXPECT_EQ(h, 89);
    c.GetImageScales(w, h, -1);  // the control's own method: fixed
    EXPECT_EQ(w, 300);
}

// Records what the layout sees when the control's resize event arrives.
class ResizeWatcher : public PngImage {
public:
    std::vector<int32_t> drawnWidthOnResize;

protected:
    void OnResize() override {
        drawnWidthOnResize.push_back(PngImageTestAccess::State(*this).DrawnWidth);
        PngImage::OnResize();
    }
};

TEST_F(LayoutTest, AutoSizeFitsTheControlToTheDrawnPictureInOneLayout) {
    ResizeWatcher& c = form_->Add<ResizeWatcher>(L"A");
    c.AutoSize(false);
    c.MovePixels(10, 20, 300, 300);
    auto picture = Png(100, 50, Mixed);
    ASSERT_TRUE(c.LoadImage_FromArray(picture));
    c.drawnWidthOnResize.clear();
    c.AutoSize(true);
    // ScaleFit leaves a margin above and below: the control loses it.
    EXPECT_EQ(c.ScaleWidth(), 300);
    EXPECT_EQ(c.ScaleHeight(), 150);
    EXPECT_EQ(Placed(c).left, 0);
    EXPECT_EQ(Placed(c).top, 0);
    EXPECT_EQ(Placed(c).width, 300);
    // The resize that AutoSize caused came while the drawn width was negated, and laid out nothing.
    EXPECT_EQ(c.drawnWidthOnResize, (std::vector<int32_t>{-300}));

    // Rotated: the square that holds the picture at any angle.
    c.RotateEnabled(true);
    EXPECT_EQ(c.ScaleWidth(), c.ScaleHeight());
    EXPECT_EQ(c.ScaleWidth(), Access::State(c).RotateBoxSide);
}

TEST_F(LayoutTest, PaintedPixelsAreTheEnginesDrawingOfThePicture) {
    const auto bytes = Png(150, 60, Mixed);
    // One to one, with opacity: only the picture over the form's white.
    PngImage& plain = Add(L"Plain", {20, 30, 170, 90}, bytes);
    plain.Opacity(60);
    // Enlarged, grey and lighter.
    PngImage& scaled = Add(L"Scaled", {20, 100, 320, 220}, bytes);
    scaled.grayScale(3);
    scaled.IntensityOffset(25);
    auto shot = Shot();

    Reference expected(kWidth, kHeight);
    auto twin = Twin(plain, bytes);
    twin->Render(expected.dc(), 20, 30, 150, 60, 0, 0, 150, 60, 60, true, true);
    ExpectSamePixels(shot, expected, {20, 30, 170, 90});
    twin->Render(expected.dc(), 20, 100, 300, 120, 0, 0, 0, 0, 100, true, true, nullptr, 2, 25);
    ExpectSamePixels(shot, expected, {20, 100, 320, 220});
    ExpectSamePixels(shot, expected, {0, 0, kWidth, kHeight});  // and nothing else
}

TEST_F(LayoutTest, ShadowsArePrebuiltForLargePicturesAndDrawnJustInTimeForSmallOnes) {
    const auto large = Png(150, 60, Mixed), small = Png(50, 40, Mixed);
    PngImage& big = Add(L"Big", {20, 20, 170, 80}, large);
    big.ShadowDepth(3);
    big.OffsetShadow(4, 5);
    big.Opacity(80);
    big.ShadowEnabled(true);
    ASSERT_NE(Access::State(big).ShadowImage, nullptr);
    EXPECT_EQ(Access::State(big).ShadowImage->Width(), 156);
    PngImage& little = Add(L"Little", {200, 120, 250, 160}, small);
    little.ShadowColor(0x0000FF);
    little.ShadowOpacity(70);
    little.ShadowEnabled(true);
    EXPECT_EQ(Access::State(little).ShadowImage, nullptr);
    auto shot = Shot();

    // The shadows reach beyond their controls, which paint within their own rectangles only.
    Reference expected(kWidth, kHeight);
    auto twin = Twin(big, large);
    Within(expected, {20, 20, 170, 80}, [&] {
        auto shadow = twin->CreateDropShadow(3, 0x404040);
        shadow->Render(expected.dc(), 20 + 4 - 3, 20 + 5 - 3, 0, 0, 0, 0, 0, 0, 50 * 80 / 100, true, false);
        twin->Render(expected.dc(), 20, 20, 150, 60, 0, 0, 150, 60, 80, true, true);
    });
    auto littleTwin = Twin(little, small);
    Within(expected, {200, 120, 250, 160}, [&] {
        littleTwin->RenderDropShadow_JIT(expected.dc(), 200 + 2, 120 + 2, 2, 0x0000FF, 70);
        littleTwin->Render(expected.dc(), 200, 120, 50, 40, 0, 0, 50, 40, 100, true, true);
    });
    ExpectSamePixels(shot, expected, {0, 0, kWidth, kHeight});
}

TEST_F(LayoutTest, TheButtonsPressedLookIsABlackCopyOfTheShapeAtHalfTheOpacity) {
    // As the installer's buttons: black, unblurred, not offset, shadow opacity 50.
    const auto bytes = Png(216, 62, [](int x, int y) {
        return Bgra{200, 220, 240, static_cast<uint8_t>(x < 108 ? 255 : 128)};
    });
    PngImage& button = Add(L"Button", {40, 40, 256, 102}, bytes);
    button.ShadowColor(0);
    button.ShadowDepth(0);
    button.OffsetShadow(0, 0);
    button.Opacity(80);
    const auto before = Shot();
    button.ShadowEnabled(true);
    auto shot = Shot();
    EXPECT_LT(GetRValue(shot.at(60, 60)), GetRValue(before.at(60, 60)));  // the button at 80 shows it through
    EXPECT_LT(GetRValue(shot.at(200, 60)), GetRValue(before.at(200, 60)));

    Reference expected(kWidth, kHeight);
    auto twin = Twin(button, bytes);
    auto shadow = twin->CreateDropShadow(0, 0);
    shadow->Render(expected.dc(), 40, 40, 0, 0, 0, 0, 0, 0, 40, true, false);
    twin->Render(expected.dc(), 40, 40, 216, 62, 0, 0, 216, 62, 80, true, true);
    ExpectSamePixels(shot, expected, {0, 0, kWidth, kHeight});
}

TEST_F(LayoutTest, RotatedAndCachedPicturesPaintAsTheEngineDrawsThem) {
    const auto bytes = Png(80, 40, Mixed);
    PngImage& turned = Add(L"Turned", {10, 10, 110, 110}, bytes);
    turned.RotateEnabled(true);
    turned.Rotation(30);
    PngImage& cached = Add(L"Cached", {150, 10, 300, 110}, bytes);
    cached.AutoRedraw(true);
    cached.MovePixels(150, 10, 150, 80);  // a layout makes the cache
    ASSERT_NE(Access::State(cached).RenderCache, nullptr);
    auto shot = Shot();

    Reference expected(kWidth, kHeight);
    auto twin = Twin(turned, bytes);
    // Fitted into the 100 x 100 square at any angle: 90 x 45, turned about the control's centre.
    twin->Render(expected.dc(), 10 + 50, 10 + 50, 90, 45, 0, 0, 0, 0, 100, true, true, nullptr, -1, 0, 30, true);
    ExpectSamePixels(shot, expected, {10, 10, 110, 110});
    // The cache: the picture placed on a control-sized image, which is drawn where it holds the picture.
    cImage32 cache;
    ASSERT_TRUE(cache.InitializeDIB(150, 80));
    cache.gdiToken(twin->gdiToken());
    twin->Render(nullptr, 0, 2, 150, 75, 0, 0, 0, 0, 100, true, false, &cache);
    cache.Render(expected.dc(), 150, 12, 150, 75, 0, 2, 150, 75, 100, true, true);
    ExpectSamePixels(shot, expected, {150, 10, 300, 90});
}

TEST_F(LayoutTest, ARotatedPicturesShadowTurnsWithIt) {
    const auto bytes = Png(80, 40, Mixed);
    PngImage& plain = Add(L"Plain", {10, 10, 110, 110}, bytes);
    PngImage& cached = Add(L"Cached", {160, 10, 260, 110}, bytes);
    cached.AutoRedraw(true);
    for (PngImage* c : {&plain, &cached}) {
        c->RotateEnabled(true);
        c->Rotation(30);
        c->OffsetShadow(3, 3);
        c->ShadowEnabled(true);
    }
    auto shot = Shot();
    // Both pictures are fitted into their 100 x 100 squares at any angle: 90 x 45.
    Reference expected(kWidth, kHeight);
    auto twin = Twin(plain, bytes);

    // Without a cache: the shadow of the picture at its drawn size, turned about the control's centre.
    Within(expected, {10, 10, 110, 110}, [&] {
        std::unique_ptr<cImage32> scaled;
        twin->CopyImageTo(scaled, 90, 45);
        auto shadow = scaled->CreateDropShadow(2, 0x404040);
        shadow->Render(expected.dc(), 10 + 3 + 50, 10 + 3 + 50, 90, 45, 0, 0, 0, 0, 50, true, true, nullptr, -1, 0, 30,
                       true);
        twin->Render(expected.dc(), 10 + 50, 10 + 50, 90, 45, 0, 0, 0, 0, 100, true, true, nullptr, -1, 0, 30, true);
    });
    // With the cache: the shadow of the turned picture it holds, not turned a second time.
    Within(expected, {160, 10, 260, 110}, [&] {
        cImage32 cache;
        ASSERT_TRUE(cache.InitializeDIB(100, 100));
        cache.gdiToken(twin->gdiToken());
        twin->Render(nullptr, 50, 50, 90, 45, 0, 0, 0, 0, 100, true, true, &cache, -1, 0, 30, true);
        auto shadow = cache.CreateDropShadow(2, 0x404040);
        shadow->Render(expected.dc(), 160 + 3 - 2, 10 + 3 - 2, 0, 0, 0, 0, 0, 0, 50, true, false);
        cache.Render(expected.dc(), 160, 10, 100, 100, 0, 0, 100, 100, 100, true, true);
    });
    ExpectSamePixels(shot, expected, {0, 0, kWidth, kHeight});
}

TEST_F(LayoutTest, APaintThatMissesThePictureBoxDrawsNothingNotEvenTheShadow) {
    // A square picture in a wide control: the picture box is the middle third; the shadow reaches into the margin.
    PngImage& c = Add(L"W", {0, 0, 300, 100}, Png(100, 100, [](int, int) { return Bgra{0, 0, 0, 255}; }));
    c.ShadowDepth(0);
    c.OffsetShadow(30, 0);
    c.ShadowOpacity(100);
    c.ShadowColor(0x0000FF);
    c.ShadowEnabled(true);
    auto shot = Shot();
    ASSERT_EQ(shot.at(220, 50), RGB(255, 0, 0));  // the shadow beside the picture
    const RECT margin{210, 0, 240, 100};
    InvalidateRect(form_->hwnd(), &margin, FALSE);
    shot = AsShown(form_->hwnd());
    EXPECT_EQ(shot.at(220, 50), RGB(255, 255, 255));
    EXPECT_EQ(shot.at(150, 50), RGB(0, 0, 0));
}

TEST_F(LayoutTest, PartialRepaintsShowThePrebuiltShadowAsAFullPaintDoes) {
    // A picture large enough for a prebuilt shadow, blurred and offset, in a control with room around it; the
    // paints that follow reach the shadow's corners, its edges and the middle in pieces.
    PngImage& c = Add(L"S", {20, 20, 220, 110}, Png(160, 60, Mixed));
    c.ShadowDepth(3);
    c.OffsetShadow(9, 7);
    c.ShadowOpacity(90);
    c.Opacity(80);
    c.ShadowEnabled(true);
    ASSERT_NE(Access::State(c).ShadowImage, nullptr);
    const auto full = Shot();
    const RECT pieces[] = {{20, 20, 70, 60}, {160, 70, 220, 110}, {60, 30, 61, 100}, {100, 90, 180, 91}, {90, 50, 120, 70}};
    for (const RECT& piece : pieces) {
        InvalidateRect(form_->hwnd(), &piece, FALSE);
        const auto shot = AsShown(form_->hwnd());
        for (int y = piece.top; y < piece.bottom; ++y)
            for (int x = piece.left; x < piece.right; ++x)
                ASSERT_EQ(shot.at(x, y), full.at(x, y)) << "at " << x << "," << y << " in the piece from "
                                                        << piece.left << "," << piece.top;
    }
}

TEST_F(LayoutTest, TheHitAreaAnswersInItsFourStyles) {
    // Rows 2..5: visible from x 5 to 14; rows 10..17: visible at x 5..7 and 12..16 (a hole in between).
    const auto bytes = Png(20, 20, [](int x, int y) {
        const bool top = y >= 2 && y <= 5 && x >= 5 && x <= 14;
        const bool legs = y >= 10 && y <= 17 && ((x >= 5 && x <= 7) || (x >= 12 && x <= 16));
        return Bgra{0, 0, 0, static_cast<uint8_t>(top || legs ? 255 : 0)};
    });
    struct Point {
        int x, y;
        bool whole, bounds, rows, exact;
    } points[] = {
        {1, 1, true, false, false, false},   // outside the visible pixels' bounds
        {6, 8, true, true, false, false},    // inside the bounds, on an empty row
        {9, 12, true, true, true, false},    // in the hole between the legs
        {6, 12, true, true, true, true},     // on a leg
        {18, 3, true, false, false, false},  // right of the bounds
    };
    PngImage& c = Add(L"H", {0, 0, 20, 20}, bytes);
    for (int style = PngImage::HitWholeControl; style <= PngImage::HitExactShape; ++style) {
        c.HitTest(style);
        for (const Point& p : points) {
            int result = forms::vbHitResultOutside;
            Access::HitQuery(c, static_cast<float>(p.x), static_cast<float>(p.y), result);
            const bool want = style == 0 ? p.whole : style == 1 ? p.bounds : style == 2 ? p.rows : p.exact;
            EXPECT_EQ(result == forms::vbHitResultHit, want) << "style " << style << " at " << p.x << "," << p.y;
        }
        // The bounds end as a rectangle, the other shapes as regions.
        EXPECT_EQ(static_cast<bool>(Access::State(c).HitRegion), style >= PngImage::HitRowSpans);
    }
    // The area follows the picture's effects: mirrored left to right, the legs are at 3..7 and 12..14.
    c.Mirror(PngImage::MirrorHorizontal);
    int result = forms::vbHitResultOutside;
    Access::HitQuery(c, 4, 12, result);
    EXPECT_EQ(result, forms::vbHitResultHit);
    result = forms::vbHitResultOutside;
    Access::HitQuery(c, 16, 12, result);
    EXPECT_EQ(result, forms::vbHitResultOutside);

    // A real click where the exact shape has a hole reaches the form's white, not the control.
    int clicks = 0;
    c.Click = [&](int16_t) { ++clicks; };
    c.MovePixels(100, 100, 20, 20);
    formstest::RealPress(form_->hwnd(), {110, 112});
    formstest::RealRelease(form_->hwnd(), {110, 112});
    formstest::PumpFor(50);
    EXPECT_EQ(clicks, 0);
    formstest::RealPress(form_->hwnd(), {106, 112});
    formstest::RealRelease(form_->hwnd(), {106, 112});
    EXPECT_TRUE(formstest::PumpUntil([&] { return clicks == 1; }));
}

TEST_F(LayoutTest, TheRenderCacheIsRebuiltWhenThePlacedPictureChangesAndOnlyThen) {
    const auto bytes = Png(60, 30, Mixed);
    struct Case {
        const char* name;
        std::function<void(PngImage&)> change;
        bool rebuilds;
    } cases[] = {
        {"opacity", [](PngImage& c) { c.Opacity(40); }, false},
        {"a fade step", [](PngImage& c) { c.FadeInOut(0, 50); }, false},
        {"grey scale", [](PngImage& c) { c.grayScale(2); }, false},
        {"lightness", [](PngImage& c) { c.IntensityOffset(-30); }, false},
        {"shadow on", [](PngImage& c) { c.ShadowEnabled(true); }, false},
        {"shadow offset", [](PngImage& c) { c.ShadowOffsetX(9); }, false},
        {"hit test style", [](PngImage& c) { c.HitTest(PngImage::HitExactShape); }, false},
        {"a repaint", [](PngImage& c) { c.Refresh(); }, false},
        {"a move", [](PngImage& c) { c.MovePixels(30, 40, 100, 60); }, false},
        {"a resize", [](PngImage& c) { c.MovePixels(20, 20, 90, 60); }, true},
        {"mirroring", [](PngImage& c) { c.Mirror(PngImage::MirrorVertical); }, true},
        {"inversion", [](PngImage& c) { c.InversedImage(true); }, true},
        {"scale method", [](PngImage& c) { c.ScaleMethod(PngImage::ScaleStretch); }, true},
        {"rotation on", [](PngImage& c) { c.RotateEnabled(true); }, true},
        {"new pixels",
         [](PngImage& c) { c.SetImageBytes(std::vector<uint8_t>(static_cast<size_t>(60 * 30 * 4), 0x80)); }, true},
        {"a new picture", [&](PngImage& c) { auto again = bytes; c.LoadImage_FromArray(again); }, true},
    };
    int n = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PngImage& c = Add(L"R" + std::to_wstring(++n), {20, 20, 120, 80}, bytes);
        c.AutoRedraw(true);
        c.MovePixels(20, 20, 100, 61);
        c.MovePixels(20, 20, 100, 60);
        cImage32* cache = Access::State(c).RenderCache.get();
        ASSERT_NE(cache, nullptr);
        // A mark in the cache's corner: a rebuild erases it.
        uint8_t* corner = cache->BitsPointer();
        const uint8_t mark[4] = {1, 2, 3, 4};
        std::memcpy(corner, mark, 4);
        test.change(c);
        ASSERT_EQ(Access::State(c).RenderCache.get(), cache);
        EXPECT_EQ(std::memcmp(cache->BitsPointer(), mark, 4) != 0, test.rebuilds);
    }
    // Turned off, the cache goes.
    PngImage& c = Add(L"Off", {20, 20, 120, 80}, bytes);
    c.AutoRedraw(true);
    c.MovePixels(20, 20, 100, 50);
    c.AutoRedraw(false);
    EXPECT_EQ(Access::State(c).RenderCache, nullptr);
    c.MovePixels(20, 20, 100, 60);
    EXPECT_EQ(Access::State(c).RenderCache, nullptr);
}

TEST_F(LayoutTest, AfterOffsetImageExactlyThePaintedPixelsHit) {
    // A 10 x 10 picture whose left half is black and opaque, the rest transparent, at its own size in the middle
    // of a 60 x 40 control.
    const auto bytes = Png(10, 10, [](int x, int) { return Bgra{0, 0, 0, static_cast<uint8_t>(x < 5 ? 255 : 0)}; });
    struct Case {
        const char* name;
        bool cached;
        int32_t x, y;
        std::function<void(PngImage&)> after;  // a rebuild of the hit area after the move, or nothing
    } cases[] = {
        {"moved", false, 7, -4, nullptr},
        {"moved, with a render cache", true, -12, 6, nullptr},
        {"moved, then the hit style set again",
         false, 9, 3,
         [](PngImage& c) {
             c.HitTest(PngImage::HitRowSpans);
             c.HitTest(PngImage::HitExactShape);
         }},
        {"moved, then mirrored", true, -5, -5, [](PngImage& c) { c.Mirror(PngImage::MirrorHorizontal); }},
        {"moved twice", false, 20, 0, [](PngImage& c) {
             int32_t x = -3, y = 8;
             c.OffsetImage(true, x, y);
         }},
    };
    const RECT at{20, 20, 80, 60};
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngImage& control = Add(L"O" + std::to_wstring(++number), at, bytes);
        control.ScaleMethod(PngImage::ScaleActualSize);
        control.HitTest(PngImage::HitExactShape);
        control.AutoRedraw(c.cached);
        int32_t x = c.x, y = c.y;
        control.OffsetImage(true, x, y);
        if (c.after) c.after(control);
        const auto shot = Shot();
        int painted = 0, differing = 0;
        for (int py = 0; py < at.bottom - at.top; ++py)
            for (int px = 0; px < at.right - at.left; ++px) {
                const bool black = shot.at(at.left + px, at.top + py) == RGB(0, 0, 0);
                int result = forms::vbHitResultOutside;
                Access::HitQuery(control, static_cast<float>(px), static_cast<float>(py), result);
                painted += black;
                if (black != (result == forms::vbHitResultHit) && differing++ < 5)
                    ADD_FAILURE() << px << "," << py << (black ? " painted, not hit" : " hit, not painted");
            }
        EXPECT_EQ(painted, 50);
        EXPECT_EQ(differing, 0);
        control.SetVisible(false);  // out of the next case's way
    }
}

TEST_F(LayoutTest, OffsetsAsFarAsAnIntegerGoesPaintNothingAndHitNothing) {
    const auto bytes = Png(8, 8, [](int, int) { return Bgra{0, 0, 0, 255}; });
    const RECT at{20, 20, 80, 60};
    constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
    struct Case {
        const char* name;
        std::function<void(PngImage&)> setUp;
        int32_t shadowX, shadowY;  // the shadow's offsets (the shadow drawn just in time unless set up otherwise)
        int32_t imageX, imageY;    // the picture's offsets
    } cases[] = {
        {"shadow far right", nullptr, kMax, 0, 0, 0},
        {"shadow far up and left", nullptr, kMin, kMin, 0, 0},
        {"shadow far down, turned", [](PngImage& c) { c.RotateEnabled(true); }, 0, kMax, 0, 0},
        {"shadow far, cached", [](PngImage& c) { c.AutoRedraw(true); }, kMax, kMin, 0, 0},
        {"picture far right", nullptr, 0, 0, kMax, 0},
        {"picture far up", nullptr, 0, 0, 0, kMin},
        {"picture far, stretched", [](PngImage& c) { c.ScaleMethod(PngImage::ScaleStretch); }, 0, 0, kMin, kMax},
        {"picture far, cached", [](PngImage& c) { c.AutoRedraw(true); }, 0, 0, kMax, kMax},
        {"picture far, turned", [](PngImage& c) { c.RotateEnabled(true); }, 0, 0, kMin, kMin},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngImage& control = Add(L"F" + std::to_wstring(++number), at, bytes);
        control.ScaleMethod(PngImage::ScaleActualSize);
        if (c.setUp) c.setUp(control);
        // What the control shows without its shadow.
        const auto plain = Shot();
        control.ShadowDepth(2);
        control.ShadowOpacity(100);
        control.ShadowColor(0x0000FF);
        control.ShadowEnabled(true);
        int32_t x = c.imageX, y = c.imageY, sx = c.shadowX, sy = c.shadowY;
        control.OffsetImage(true, x, y, sx, sy);
        const auto shot = Shot();
        const bool pictureMoved = c.imageX != 0 || c.imageY != 0;
        int differing = 0, hits = 0;
        for (int py = at.top; py < at.bottom; ++py)
            for (int px = at.left; px < at.right; ++px) {
                // Moved that far, the picture leaves nothing; the shadow moved that far leaves the picture alone.
                const COLORREF want = pictureMoved ? RGB(255, 255, 255) : plain.at(px, py);
                if (shot.at(px, py) != want && differing++ < 5)
                    ADD_FAILURE() << "at " << px << "," << py << ": " << std::hex << shot.at(px, py);
                int result = forms::vbHitResultOutside;
                Access::HitQuery(control, static_cast<float>(px - at.left), static_cast<float>(py - at.top), result);
                hits += result == forms::vbHitResultHit;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(hits, pictureMoved ? 0 : (at.right - at.left) * (at.bottom - at.top));
        if (!pictureMoved) {
            EXPECT_EQ(shot.at(50, 40), RGB(0, 0, 0));  // the picture is there
        }
        control.SetVisible(false);
    }
}

}  // namespace
