// The image control's properties (ranges, what a change tells the form), the effects on the picture (mirroring,
// colour key and inversion in every order), the loaders, the byte exchange and the other methods.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "pngimage_test_support.h"
#include "support/test_env.h"

using namespace pngtest;

namespace {

// A 4 x 3 picture of distinct opaque colours; kKey appears at three places.
constexpr COLORREF kKey = RGB(10, 200, 30);
// Returns kKey at exactly (0,0), (2,1) and (3,2); every other pixel comes from the formula, whose
// green is 15, 75 or 135 and so never matches kKey's 200. For example, Source(1,0) = RGB(60, 15,
// 170). The rows differ in green and the columns in red, so each formula pixel has its own colour.
COLORREF Source(int x, int y) {
    if ((x == 0 && y == 0) || (x == 2 && y == 1) || (x == 3 && y == 2)) return kKey;
    return RGB(20 + 40 * x, 15 + 60 * y, 200 - 30 * x - 10 * y);
}
// The picture's width and height. Expected and every pixel loop below depend on these, so they
// must match the bitmap that AddBitmap builds.
constexpr int kW = 4, kH = 3;

// The pixel the control must show for the settings: mirrored, keyed, inverted, in that order.
Bgra Expected(int x, int y, int mirror, bool keyed, bool inverted) {
    // Bit 1 of mirror reverses the columns and bit 2 reverses the rows. For example, with mirror =
    // 1, x = 0 reads source column 3 and y is unchanged.
    const int sx = (mirror & 1) ? kW - 1 - x : x, sy = (mirror & 2) ? kH - 1 - y : y;
    const COLORREF c = Source(sx, sy);
    // The key is tested on the uninverted source colour, so inversion never changes which pixels
    // are keyed. A keyed pixel is all zero, including its colour, and it returns before inversion.
    if (keyed && c == kKey) return {0, 0, 0, 0};
    // The COLORREF is split into blue, green and red byte order and made fully opaque.
    Bgra p{GetBValue(c), GetGValue(c), GetRValue(c), 255};
    // Each colour channel becomes 255 minus itself and alpha stays 255. For example,
    // RGB(60,15,170) shows as blue 85, green 240, red 195.
    if (inverted) p = {static_cast<uint8_t>(255 - p.b), static_cast<uint8_t>(255 - p.g), static_cast<uint8_t>(255 - p.r), 255};
    return p;
}

// A fixture on FormTest that adds controls to its form; changes_ collects one "Name.Property"
// entry for each notification the form receives.
class PropertiesTest : public FormTest {
protected:
    // The control is placed at (10,10)-(50,40), a 40 x 30 rectangle, and takes the 4 x 3 opaque
    // bitmap. The handle is deleted right after loading, so the checks that follow read only the
    // control's own picture.
    PngImage& AddBitmap(const std::wstring& name) {
        PngImage& c = Add(name, {10, 10, 50, 40});
        HBITMAP bitmap = OpaqueBitmap(kW, kH, Source);
        EXPECT_TRUE(c.LoadImage_FromHandle(bitmap));
        DeleteObject(bitmap);
        EXPECT_EQ(c.SourceImage().ImageType(), imgBitmap);
        // Notifications raised by adding and loading are dropped, so each test sees only the ones
        // its own writes cause.
        changes_.clear();
        return c;
    }
    // Keeps the entries that start with name plus a dot and strips that prefix. For example,
    // "C3.Opacity" gives "Opacity" for C3. The dot keeps C1 from matching C10's entries.
    std::vector<std::wstring> Changes(const std::wstring& name) {
        std::vector<std::wstring> out;
        for (const auto& c : changes_)
            if (c.rfind(name + L".", 0) == 0) out.push_back(c.substr(name.size() + 1));
        return out;
    }
};

using Names = std::vector<std::wstring>;

TEST_F(PropertiesTest, WritesTakeTheirRangeAndTellTheFormOnlyOfChanges) {
    // Each case writes once (or in a short sequence), reads back as a double, and lists the
    // notifications the form must receive, in order.
    struct Case {
        const char* name;
        std::function<void(PngImage&)> write;
        std::function<double(PngImage&)> read;
        double want;
        Names told;
    };
    const auto opacity = [](PngImage& c) { return c.Opacity(); };
    // The opacity expectations fit one rule: take the magnitude, reduce values above 100 modulo
    // 100, and read a remainder of 0 as 100. So 150 gives 50, 200 gives 100, and INT32_MIN, whose
    // magnitude is 2147483648, gives 48.
    const Case cases[] = {
        {"opacity 100", [](PngImage& c) { c.Opacity(100); }, opacity, 100, {L"Opacity"}},
        {"opacity 0", [](PngImage& c) { c.Opacity(0); }, opacity, 0, {L"Opacity"}},
        {"opacity 150", [](PngImage& c) { c.Opacity(150); }, opacity, 50, {L"Opacity"}},
        {"opacity -30", [](PngImage& c) { c.Opacity(-30); }, opacity, 30, {L"Opacity"}},
        {"opacity 200", [](PngImage& c) { c.Opacity(200); }, opacity, 100, {L"Opacity"}},
        {"opacity of the smallest integer", [](PngImage& c) { c.Opacity(INT32_MIN); }, opacity, 48, {L"Opacity"}},
        {"grayScale 9", [](PngImage& c) { c.grayScale(9); }, [](PngImage& c) { return c.grayScale(); }, 0, {}},
        {"grayScale -1", [](PngImage& c) { c.grayScale(-1); }, [](PngImage& c) { return c.grayScale(); }, 0, {}},
        {"grayScale 3 then 0",
         [](PngImage& c) {
             // Values outside the range (9 and -1 above) leave grayScale at 0 with no
             // notification. A real change to 3 and back to 0 is told twice.
             c.grayScale(3);
             c.grayScale(0);
         },
         [](PngImage& c) { return c.grayScale(); }, 0, {L"GrayScale", L"GrayScale"}},
        {"rotation 370",
         [](PngImage& c) {
             // With rotation enabled, 370 reads back as 10 while -90 keeps its sign. Without
             // rotation enabled, 725 still reads back as 5, but the form hears nothing.
             c.RotateEnabled(true);
             c.Rotation(370);
         },
         [](PngImage& c) { return c.Rotation(); }, 10, {L"RotateEnabled", L"Rotation"}},
        {"rotation -90", [](PngImage& c) { c.RotateEnabled(true), c.Rotation(-90); },
         [](PngImage& c) { return c.Rotation(); }, -90, {L"RotateEnabled", L"Rotation"}},
        {"rotation while rotating is off", [](PngImage& c) { c.Rotation(725); },
         [](PngImage& c) { return c.Rotation(); }, 5, {}},
        {"rotation equal modulo 360",
         [](PngImage& c) {
             // 390 equals 30 modulo 360, so the second write raises no second Rotation
             // notification.
             c.RotateEnabled(true);
             c.Rotation(30);
             c.Rotation(390);
         },
         [](PngImage& c) { return c.Rotation(); }, 30, {L"RotateEnabled", L"Rotation"}},
        {"rotate enabled twice",
         [](PngImage& c) {
             // Enabling a flag that is already set is not a change, so only one RotateEnabled is
             // told.
             c.RotateEnabled(true);
             c.RotateEnabled(true);
         },
         [](PngImage& c) { return c.RotateEnabled(); }, 1, {L"RotateEnabled"}},
        {"rotate disabled while off", [](PngImage& c) { c.RotateEnabled(false); },
         [](PngImage& c) { return c.RotateEnabled(); }, 0, {}},
        {"hit test 4", [](PngImage& c) { c.HitTest(4); }, [](PngImage& c) { return c.HitTest(); }, 0, {}},
        {"hit test 3", [](PngImage& c) { c.HitTest(3); }, [](PngImage& c) { return c.HitTest(); }, 3, {L"HitTest"}},
        {"shadow depth 11", [](PngImage& c) { c.ShadowDepth(11); }, [](PngImage& c) { return c.ShadowDepth(); }, 2, {}},
        {"shadow depth 10", [](PngImage& c) { c.ShadowDepth(10); }, [](PngImage& c) { return c.ShadowDepth(); }, 10,
         {L"ShadowDepth"}},
        {"shadow opacity 101", [](PngImage& c) { c.ShadowOpacity(101); },
         [](PngImage& c) { return c.ShadowOpacity(); }, 50, {}},
        {"shadow opacity 0", [](PngImage& c) { c.ShadowOpacity(0); }, [](PngImage& c) { return c.ShadowOpacity(); },
         0, {L"ShadowOpacity"}},
        {"shadow offset any value", [](PngImage& c) { c.ShadowOffsetX(-7000); },
         [](PngImage& c) { return c.ShadowOffsetX(); }, -7000, {L"ShadowOffsetX"}},
        {"shadow offset unchanged", [](PngImage& c) { c.ShadowOffsetY(2); },
         [](PngImage& c) { return c.ShadowOffsetY(); }, 2, {}},
        {"intensity -100", [](PngImage& c) { c.IntensityOffset(-100); },
         [](PngImage& c) { return c.IntensityOffset(); }, -100, {L"Intensity"}},
        {"intensity 100", [](PngImage& c) { c.IntensityOffset(100); },
         [](PngImage& c) { return c.IntensityOffset(); }, 100, {L"Intensity"}},
        {"intensity -100.5", [](PngImage& c) { c.IntensityOffset(-100.5f); },
         [](PngImage& c) { return c.IntensityOffset(); }, 0, {}},
        {"intensity not a number", [](PngImage& c) { c.IntensityOffset(std::nanf("")); },
         [](PngImage& c) { return c.IntensityOffset(); }, 0, {}},
        {"scale method any value", [](PngImage& c) { c.ScaleMethod(7); }, [](PngImage& c) { return c.ScaleMethod(); },
         7, {L"Stretch"}},
        {"mirror 4", [](PngImage& c) { c.Mirror(4); }, [](PngImage& c) { return c.Mirror(); }, 0, {}},
        {"mask used 6", [](PngImage& c) { c.MaskUsed(6); }, [](PngImage& c) { return c.MaskUsed(); }, 0, {}},
        {"mask colour always told", [](PngImage& c) { c.MaskColor(c.MaskColor()); },
         [](PngImage& c) { return c.MaskColor(); }, static_cast<int32_t>(0x8000000F), {L"MaskColor"}},
        {"back colour", [](PngImage& c) { c.BackColor(0x123456); }, [](PngImage& c) { return c.BackColor(); },
         0x123456, {L"BackColor"}},
        {"mouse pointer", [](PngImage& c) { c.MousePointer(3); }, [](PngImage& c) { return c.MousePointer(); }, 3,
         {L"MousePointer"}},
        {"mouse pointer refused by the runtime", [](PngImage& c) { c.MousePointer(77); },
         [](PngImage& c) { return c.MousePointer(); }, 0, {L"MousePointer"}},
        {"drop mode refused by the runtime", [](PngImage& c) { c.OLEDropMode(5); },
         [](PngImage& c) { return c.OLEDropMode(); }, 0, {L"OLEDropMode"}},
        {"enabled", [](PngImage& c) { c.SetEnabled(false); }, [](PngImage& c) { return c.Enabled(); }, 0,
         {L"Enabled"}},
        {"stretch quality", [](PngImage& c) { c.StretchQuality(false); },
         [](PngImage& c) { return c.SourceImage().HighQualityInterpolation(); }, 0, {L"StretchQuality"}},
        {"keep original format", [](PngImage& c) { c.KeepOriginalFormat(true); },
         [](PngImage& c) { return c.KeepOriginalFormat(); }, 1, {L"KeepOriginalFormat"}},
        {"auto redraw", [](PngImage& c) { c.AutoRedraw(true); },
         [](PngImage& c) { return (Access::State(c).Props & PngImage::propCacheActive) != 0; }, 1, {L"AutoRedraw"}},
    };
    // Each case gets a fresh control named C1, C2 and so on, so the value and the notifications of
    // one case never mix with another's.
    int n = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::wstring name = L"C" + std::to_wstring(++n);
        PngImage& c = AddBitmap(name);
        test.write(c);
        // The read lambdas return double, so booleans compare as 0 or 1 and colours as their
        // integer values.
        EXPECT_EQ(test.read(c), test.want);
        EXPECT_EQ(Changes(name), test.told);
    }
}

// Every order of switching on and every order of switching off: 6 x 6 = 36 controls, each checked
// after each of its six steps.
TEST_F(PropertiesTest, MirrorKeyAndInversionInEveryOrderKeepThePictureInStepWithTheSettings) {
    // The three effects, switched on in every order and then off in every order; after each step the picture
    // shows exactly the settings that hold, applied to the decoded picture in their fixed order.
    enum Effect { kMirrorBoth, kColourKey, kInversion };
    // std::next_permutation visits all orders only when it starts from the sorted order, and the
    // enum values are already ascending.
    std::array<int, 3> on{kMirrorBoth, kColourKey, kInversion};
    int n = 0;
    do {
        // The off order restarts sorted for each on order, so all 36 pairs are covered.
        std::array<int, 3> off{kMirrorBoth, kColourKey, kInversion};
        do {
            SCOPED_TRACE(testing::Message() << "on " << on[0] << on[1] << on[2] << ", off " << off[0] << off[1]
                                            << off[2]);
            PngImage& c = AddBitmap(L"E" + std::to_wstring(++n));
            // The key colour is set before the mask style, so switching MaskFromColor on keys
            // exactly the three kKey pixels.
            c.MaskColor(static_cast<int32_t>(kKey));
            int mirror = 0;
            bool keyed = false, inverted = false;
            // ASSERT_EQ inside the lambda stops only this check at the first wrong pixel. The
            // alpha flag must hold exactly while the key is applied.
            auto check = [&] {
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x)
                        ASSERT_EQ(At(c.SourceImage(), x, y), Expected(x, y, mirror, keyed, inverted))
                            << "at " << x << "," << y;
                EXPECT_EQ(c.SourceImage().Alpha(), keyed);
            };
            auto apply = [&](int effect, bool enable) {
                SCOPED_TRACE(testing::Message() << "effect " << effect << (enable ? " on" : " off"));
                // Each assignment updates the model that Expected reads in the same step as the
                // control, so the two cannot drift apart.
                if (effect == kMirrorBoth) c.Mirror(mirror = enable ? PngImage::MirrorBoth : PngImage::MirrorNone);
                if (effect == kColourKey) c.MaskUsed((keyed = enable) ? PngImage::MaskFromColor : PngImage::MaskNone);
                if (effect == kInversion) c.InversedImage(inverted = enable);
                check();
            };
            // After the six steps all effects are off, and the picture must equal the plain source
            // again.
            for (int effect : on) apply(effect, true);
            for (int effect : off) apply(effect, false);
            // Back to the decoded picture: an opaque bitmap again, not a premultiplied one.
            EXPECT_EQ(c.SourceImage().ImageType(), imgBitmap);
        } while (std::next_permutation(off.begin(), off.end()));
    } while (std::next_permutation(on.begin(), on.end()));
}

// A second Mirror write that differs from the first in only one direction must undo only that
// direction.
TEST_F(PropertiesTest, MirrorWritesFlipByTheDifference) {
    PngImage& c = AddBitmap(L"M");
    c.Mirror(PngImage::MirrorBoth);
    c.Mirror(PngImage::MirrorHorizontal);  // flips top-bottom back
    // The model's mirror value 1 means only the columns stay reversed after the two writes.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) EXPECT_EQ(At(c.SourceImage(), x, y), Expected(x, y, 1, false, false));
    // One notification per write, even though the second write only takes back part of the first.
    EXPECT_EQ(Changes(L"M"), (Names{L"Mirror", L"Mirror"}));
}

// Each corner style keys every pixel whose colour equals the corner's, with and without inversion.
TEST_F(PropertiesTest, CornerKeysTakeTheShownColourAndKeepTheUninvertedOne) {
    struct Case {
        int32_t style;
        int x, y;  // the corner, in the shown (unmirrored) picture
    } cases[] = {{PngImage::MaskTopLeft, 0, 0},
                 {PngImage::MaskTopRight, kW - 1, 0},
                 {PngImage::MaskBottomLeft, 0, kH - 1},
                 {PngImage::MaskBottomRight, kW - 1, kH - 1}};
    // Controls K1 to K8: four corners times two inversion settings.
    int n = 0;
    for (const Case& test : cases) {
        for (bool inverted : {false, true}) {
            SCOPED_TRACE(testing::Message() << "style " << test.style << (inverted ? " inverted" : ""));
            PngImage& c = AddBitmap(L"K" + std::to_wstring(++n));
            // Inversion is switched on before the key, so the corner colour must be taken from the
            // uninverted picture.
            c.InversedImage(inverted);
            // TopLeft and BottomRight both land on kKey and key three pixels. TopRight is
            // RGB(140,15,110) and BottomLeft is RGB(20,135,180), and each of those keys only its
            // own pixel.
            const COLORREF corner = Source(test.x, test.y);
            c.MaskUsed(test.style);
            EXPECT_EQ(c.MaskUsed(), test.style);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const bool keyedHere = Source(x, y) == corner;
                    // Only alpha is compared here, because keyed pixels carry no colour to check.
                    EXPECT_EQ(At(c.SourceImage(), x, y).a, keyedHere ? 0 : 255) << x << "," << y;
                }
            // Undone: every keyed pixel shows its colour again, opaque (the colour kept un-inverted, inverted
            // again for the inverted picture).
            c.MaskUsed(PngImage::MaskNone);
            // With the key removed, every pixel, including the formerly keyed ones, must show its
            // colour as the inversion setting dictates.
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) EXPECT_EQ(At(c.SourceImage(), x, y), Expected(x, y, 0, false, inverted));
            EXPECT_FALSE(c.SourceImage().Alpha());
            EXPECT_EQ(c.SourceImage().ImageType(), imgBitmap);
        }
    }
}

TEST_F(PropertiesTest, KeyChangesFollowTheMaskColourAndPassOverPicturesWithAlpha) {
    PngImage& c = AddBitmap(L"A");
    c.MaskUsed(PngImage::MaskFromColor);  // MaskColor is the button face: nothing of the picture
    // (0,0) holds kKey but stays opaque, because the mask colour is not kKey yet.
    EXPECT_EQ(At(c.SourceImage(), 0, 0).a, 255);
    c.MaskColor(static_cast<int32_t>(kKey));  // the applied key follows the colour
    // The three kKey pixels include (0,0) and (2,1); (1,0) has another colour and stays opaque.
    EXPECT_EQ(At(c.SourceImage(), 0, 0).a, 0);
    EXPECT_EQ(At(c.SourceImage(), 2, 1).a, 0);
    EXPECT_EQ(At(c.SourceImage(), 1, 0).a, 255);
    // Moved on to another colour, the pixels of the one keyed before show their colour again.
    c.MaskColor(static_cast<int32_t>(Source(1, 0)));
    EXPECT_EQ(At(c.SourceImage(), 0, 0), Expected(0, 0, 0, false, false));
    EXPECT_EQ(At(c.SourceImage(), 2, 1), Expected(2, 1, 0, false, false));
    EXPECT_EQ(At(c.SourceImage(), 1, 0).a, 0);

    // A PNG with an alpha channel of its own takes no key.
    PngImage& png = Add(L"P", {60, 10, 70, 20}, Png(4, 4, [](int x, int y) { return Bgra{1, 2, 3, uint8_t(x * 60)}; }));
    png.MaskColor(0x030201);
    png.MaskUsed(PngImage::MaskFromColor);
    EXPECT_EQ(png.MaskUsed(), PngImage::MaskNone);
    // Only the colour write is told; the refused MaskUsed write raises nothing.
    EXPECT_TRUE(Changes(L"P") == Names{L"MaskColor"});
}

TEST_F(PropertiesTest, APictureLoadedLaterGetsTheEffectsThatAreSet) {
    // No picture yet, so the mirror and inversion set next wait for the load.
    PngImage& c = Add(L"L", {10, 10, 50, 40});
    c.Mirror(PngImage::MirrorHorizontal);
    c.InversedImage(true);
    const auto file = testenv::TempDir() / L"picture.png";
    // The PNG holds the same colours as Source, opaque, so the loaded file can be checked against
    // Expected.
    const auto bytes = Png(kW, kH, [](int x, int y) {
        const COLORREF s = Source(x, y);
        return Bgra{GetBValue(s), GetGValue(s), GetRValue(s), 255};
    });
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    ASSERT_TRUE(c.LoadImage_FromFile(file.wstring()));
    // The expected picture is mirrored in columns only and inverted, applied by the load itself.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) EXPECT_EQ(At(c.SourceImage(), x, y), Expected(x, y, 1, false, true));

    // A key set before a picture with alpha arrives is given up, and the form is told.
    PngImage& k = Add(L"K", {60, 10, 70, 20});
    // A corner key is accepted while the control has no picture.
    k.MaskUsed(PngImage::MaskTopLeft);
    ASSERT_EQ(k.MaskUsed(), PngImage::MaskTopLeft);
    changes_.clear();
    auto alpha = Png(4, 4, [](int x, int) { return Bgra{9, 9, 9, uint8_t(x * 60)}; });
    // The picture's alpha runs 0 to 180 across the columns. Loading it drops the key and tells
    // MaskUsed.
    ASSERT_TRUE(k.LoadImage_FromArray(alpha));
    EXPECT_EQ(k.MaskUsed(), PngImage::MaskNone);
    EXPECT_EQ(Changes(L"K"), Names{L"MaskUsed"});
    // Given up for good: the picture with alpha takes no key asked for afterwards either.
    const std::vector<Bgra> before = Pixels(k.SourceImage());
    k.MaskUsed(PngImage::MaskTopLeft);
    EXPECT_EQ(k.MaskUsed(), PngImage::MaskNone);
    EXPECT_EQ(Pixels(k.SourceImage()), before);

    // A failed load leaves the control as it was apart from the picture, and says so.
    std::vector<uint8_t> junk(100, 0x5A);
    // 100 bytes of one repeated value do not decode, so the load fails while the mirror setting
    // stays.
    EXPECT_FALSE(c.LoadImage_FromArray(junk));
    EXPECT_EQ(c.Mirror(), PngImage::MirrorHorizontal);
}

TEST_F(PropertiesTest, LoadersFillInTheDesiredIconSizeFromTheControl) {
    // The rectangle (10,10)-(58,34) makes the control 48 x 24, which gives the width and height
    // the loader fills in.
    PngImage& c = Add(L"I", {10, 10, 58, 34});
    auto bytes = Png(8, 8, [](int, int) { return Bgra{0, 0, 255, 255}; });
    int32_t width = 0, height = -3, depth = 0;
    // Zero and negative sizes, and a depth of 0, are filled from the control: 48, 24 and 32 bits.
    ASSERT_TRUE(c.LoadImage_FromArray(bytes, &width, &height, &depth));
    EXPECT_EQ(width, 48);
    EXPECT_EQ(height, 24);
    EXPECT_EQ(depth, 32);
    // A width the caller already gives is kept.
    int32_t given = 16;
    c.LoadImage_FromArray(bytes, &given);
    EXPECT_EQ(given, 16);
}

TEST_F(PropertiesTest, ByteExchange) {
    // A control with no picture and no form refuses every exchange and reports image type 0.
    PngImage empty;
    std::vector<uint8_t> bytes;
    int32_t scan = -1;
    EXPECT_FALSE(empty.GetImageBytes(bytes, scan));
    EXPECT_FALSE(empty.GetImageBytes(bytes, scan, false, true, false, false, true));
    EXPECT_FALSE(empty.SetImageBytes(std::vector<uint8_t>(64, 1)));
    EXPECT_EQ(empty.ImageType(), 0);

    // Straight colours, rows from the top, blue-green-red-alpha; the scan width is 4 bytes a pixel.
    PngImage& c = Add(L"B", {10, 10, 30, 20},
                      Png(3, 2, [](int x, int y) {
                          // The middle column is half transparent. The bytes read back show it as
                          // straight colour (0,255,255,128), not scaled by alpha.
                          return x == 1 ? Bgra{0, 255, 255, 128} : Bgra{uint8_t(10 * x), uint8_t(100 + y), 200, 255};
                      }));
    ASSERT_TRUE(c.GetImageBytes(bytes, scan));
    // 3 pixels x 4 bytes = 12 bytes per row, and 2 rows give 24 bytes.
    EXPECT_EQ(scan, 12);
    ASSERT_EQ(bytes.size(), 24u);
    EXPECT_EQ((std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12)),
              (std::vector<uint8_t>{0, 100, 200, 255, 0, 255, 255, 128, 20, 100, 200, 255}));
    // Byte 13 is the green of row 1's first pixel: 100 + 1.
    EXPECT_EQ(bytes[12 + 1], 101);

    // In: pixels as they are, without the effects; the control is laid out and painted again.
    c.InversedImage(true);
    std::vector<uint8_t> in(24, 0);
    // Byte 2 of each pixel is red in this byte order, so all six pixels become opaque red.
    for (size_t i = 0; i < in.size(); i += 4) in[i + 2] = 255, in[i + 3] = 255;  // red
    ASSERT_TRUE(c.SetImageBytes(in));
    // The inversion set above is not applied to bytes written in: the pixel stays (0,0,255,255).
    EXPECT_EQ(At(c.SourceImage(), 2, 1), (Bgra{0, 0, 255, 255}));
    // 8 bytes cannot fill the 24 that a 3 x 2 picture needs, so the write is refused.
    EXPECT_FALSE(c.SetImageBytes(std::vector<uint8_t>(8, 0)));  // too short for the picture

    // File format: the kept bytes when the picture was loaded keeping them; else an encoding of the picture, PNG
    // where GDI+ or zlib can encode, else BMP.
    const bool encoder = !(testenv::GdiplusHidden() && testenv::ZlibHidden());
    c.KeepOriginalFormat(true);
    auto png = Png(5, 5, [](int x, int y) { return Bgra{0, uint8_t(x * 50), uint8_t(y * 50), 255}; });
    ASSERT_TRUE(c.LoadImage_FromArray(png));
    ASSERT_TRUE(c.GetImageBytes(bytes, scan, false, true, false, false, true));
    // With KeepOriginalFormat on, the file bytes come back exactly as loaded.
    EXPECT_EQ(bytes, png);
    EXPECT_EQ(c.ImageType(), imgPNG);
    c.KeepOriginalFormat(false);
    ASSERT_TRUE(c.LoadImage_FromArray(png));
    ASSERT_TRUE(c.GetImageBytes(bytes, scan, false, true, false, false, true));
    cImage32 decoded;
    // Without kept bytes the file is a new encoding, which must decode to the same pixels.
    ASSERT_TRUE(decoded.LoadPicture_Stream(bytes));
    EXPECT_EQ(Pixels(decoded), Pixels(c.SourceImage()));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), encoder ? "\x89P" : "BM");
    // Without kept bytes the picture would be stored as PNG, or as a bitmap with alpha (a PNG's picture has it)
    // or without.
    EXPECT_EQ(c.ImageType(), encoder ? imgPNG : imgBitmapPremultiplied);
    // Bytes were not kept for this load, so there are no original bytes to return.
    EXPECT_EQ(c.GetOriginalBytes(bytes), false);
    // Alpha runs 10, 70, 130, 190 across the columns.
    auto translucent = Png(4, 4, [](int x, int) { return Bgra{50, 60, 70, static_cast<uint8_t>(x * 60 + 10)}; });
    ASSERT_TRUE(c.LoadImage_FromArray(translucent));
    EXPECT_EQ(c.ImageType(), encoder ? imgPNG : imgBitmapPremultiplied);
    ASSERT_TRUE(c.GetImageBytes(bytes, scan, false, true, false, false, true));
    ASSERT_TRUE(decoded.LoadPicture_Stream(bytes));
    // The file keeps the picture's transparency (its colours are the encoder's matter).
    auto alphas = [](const cImage32& image) {
        std::vector<uint8_t> out;
        for (const Bgra& p : Pixels(image)) out.push_back(p.a);
        return out;
    };
    EXPECT_EQ(alphas(decoded), alphas(c.SourceImage()));
    HBITMAP opaque = OpaqueBitmap(kW, kH, Source);
    // An opaque bitmap given by handle is stored as PNG when an encoder exists, and otherwise as a
    // plain bitmap.
    ASSERT_TRUE(c.LoadImage_FromHandle(opaque));
    DeleteObject(opaque);
    EXPECT_EQ(c.ImageType(), encoder ? imgPNG : imgBitmap);
    ASSERT_TRUE(c.GetImageBytes(bytes, scan, false, true, false, false, true));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), encoder ? "\x89P" : "BM");
    ASSERT_TRUE(decoded.LoadPicture_Stream(bytes));
    EXPECT_EQ(Pixels(decoded), Pixels(c.SourceImage()));
}

TEST_F(PropertiesTest, ConvertedPicturesKeepABitmapFileWhenAsked) {
    // With KeepOriginalFormat on, a picture given as a handle is kept as a BMP file whose first
    // bytes are 'B' and 'M'.
    PngImage& c = Add(L"H", {10, 10, 30, 20});
    c.KeepOriginalFormat(true);
    HBITMAP bitmap = OpaqueBitmap(kW, kH, Source);
    ASSERT_TRUE(c.LoadImage_FromHandle(bitmap));
    DeleteObject(bitmap);
    std::vector<uint8_t> kept;
    ASSERT_TRUE(c.GetOriginalBytes(kept));
    ASSERT_GE(kept.size(), 2u);
    EXPECT_EQ(kept[0], 'B');
    EXPECT_EQ(kept[1], 'M');
    EXPECT_EQ(c.ImageType(), imgBitmap);
    // Reloading from the kept bytes must give the same pixels as the bitmap.
    EXPECT_TRUE(c.LoadImage_FromOrignalBytes());
    EXPECT_EQ(At(c.SourceImage(), 1, 1), Expected(1, 1, 0, false, false));
}

TEST_F(PropertiesTest, OffsetImageReadsOrMovesThePictureAndItsHitArea) {
    PngImage& c = AddBitmap(L"O");
    // All four values start at 9, so the read with false visibly overwrites them: offsets 0,0 and
    // shadow offsets 2,2.
    int32_t x = 9, y = 9, sx = 9, sy = 9;
    c.OffsetImage(false, x, y, sx, sy);
    EXPECT_EQ((std::array<int32_t, 4>{x, y, sx, sy}), (std::array<int32_t, 4>{0, 0, 2, 2}));
    EXPECT_TRUE(changes_.empty());

    x = 5, y = 5;
    // The control's 40 x 30 rectangle, moved by 5,5, spans 5..44 and 5..34. The points test both
    // inside corners and one step beyond each edge.
    c.OffsetImage(true, x, y);
    // The whole control's 40 x 30 rectangle answers hits, moved by the offsets.
    const struct {
        int x, y;
        bool hits;
    } points[] = {{4, 10, false}, {10, 4, false}, {5, 5, true}, {44, 34, true}, {45, 20, false}, {20, 35, false}};
    for (const auto& p : points) {
        // A query that sets nothing counts as a miss.
        int result = forms::vbHitResultOutside;
        Access::HitQuery(c, static_cast<float>(p.x), static_cast<float>(p.y), result);
        EXPECT_EQ(result == forms::vbHitResultHit, p.hits) << "at " << p.x << "," << p.y;
    }
    EXPECT_EQ(c.ShadowOffsetX(), 2);          // shadow offsets of 0 are left alone
    EXPECT_TRUE(changes_.empty());
    // The values are set, not added: from 2,2 the result is -4,6, not -2,8.
    c.OffsetShadow(-4, 6);
    EXPECT_EQ(c.ShadowOffsetX(), -4);
    EXPECT_EQ(c.ShadowOffsetY(), 6);
}

TEST_F(PropertiesTest, ClearImageLeavesNoPictureAtRunTime) {
    PngImage& c = AddBitmap(L"C");
    // The shadow and the cache are switched on first, so the move builds both; ClearImage must
    // then stop them painting.
    c.ShadowEnabled(true);
    c.AutoRedraw(true);
    c.MovePixels(10, 10, 60, 40);  // laid out again: with the cache and a shadow made from it
    ASSERT_NE(Access::State(c).RenderCache, nullptr);
    ASSERT_NE(Access::State(c).ShadowImage, nullptr);
    // (40,25) on the form lies inside the control at (10,10)-(70,50).
    ASSERT_NE(Shot().at(40, 25), RGB(255, 255, 255));  // the picture shows
    c.ClearImage();
    EXPECT_EQ(c.SourceImage().Handle(), nullptr);
    // Neither the cached picture nor its shadow paints any more: the control shows the form's white.
    const auto shot = Shot();
    Reference white(kWidth, kHeight);
    ExpectSamePixels(shot, white, {0, 0, kWidth, kHeight});
    EXPECT_EQ(c.ImageType(), 0);
    // 7 is not a size the control would report, so unchanged values show that nothing was written.
    int32_t w = 7, h = 7;
    c.GetImageScales(w, h);
    EXPECT_EQ(w, 7);  // no picture: the sizes stay as they were
}

// A setter that would make a bitmap beyond the engine's pixel limit (2^26 - 1) refuses, so that no stored form
// holds what reading refuses. A side of 8192 is one pixel too many for a square (8192 x 8192 = 2^26), 8191 is
// taken; a picture of n x 1 turns in a square of side n. The control is hidden, so that nothing is painted.
TEST_F(PropertiesTest, SettersRefuseSizesBeyondWhatTheControlDraws) {
    // Each case runs at side 8192, where the write must be refused, and at 8191, where it must be
    // taken.
    struct Case {
        const char* name;
        std::function<void(PngImage&, int n)> before;
        std::function<void(PngImage&, int n)> write;
        std::function<bool(PngImage&, int n)> took;  // the write took effect
        Names told;                                  // when it did
        // Refused, the control is as it was; or, where given, as this write leaves it (on a control set up alike).
        std::function<void(PngImage&)> refusedAs = nullptr;
        Names toldRefused = {};
    };
    // A one-colour opaque PNG of w x h.
    const auto picture = [](int w, int h) { return fixtures::PngRgba(w, h, std::vector<Bgra>(size_t(w) * h, {9, 8, 7, 255})); };
    const auto load = [picture](PngImage& c, int w, int h) {
        auto bytes = picture(w, h);
        return c.LoadImage_FromArray(bytes);
    };
    // True when the control holds a picture of width w.
    const auto holds = [](PngImage& c, int w) { return c.SourceImage().Handle() && c.SourceImage().Width() == w; };
    const Case cases[] = {
        {"a picture drawn at its own size, turned",
         [](PngImage& c, int) {
             // A picture at its own size that turns needs an n x n square, so loading n x 1 fails
             // at 8192 and succeeds at 8191.
             c.ScaleMethod(PngImage::ScaleActualSize);
             c.RotateEnabled(true);
         },
         [load](PngImage& c, int n) { EXPECT_EQ(load(c, n, 1), n < 8192); },
         [holds](PngImage& c, int n) { return holds(c, n); }, {}},
        {"a picture given at its own size, turned",
         [](PngImage& c, int) { c.RotateEnabled(true); },
         [picture](PngImage& c, int n) {
             // This loader returns nothing; success shows as a picture of width n and a control n
             // x n.
             auto bytes = picture(n, 1);
             c.LoadImageActualSize(bytes, 0, 0, 0);
         },
         [holds](PngImage& c, int n) { return holds(c, n) && c.ScaleWidth() == n && c.ScaleHeight() == n; },
         {L"ScaleMethod"},
         // Refused, as a picture that cannot be decoded.
         [](PngImage& c) {
             // On refusal, the control must match a twin that was given undecodable bytes, which
             // also tells ScaleMethod.
             std::vector<uint8_t> undecodable(100, 0x5A);
             c.LoadImageActualSize(undecodable, 0, 0, 0);
         },
         {L"ScaleMethod"}},
        {"drawing a turned picture at its own size",
         [load](PngImage& c, int n) {
             // Fit scaling accepts the n x 1 picture; the size check falls on the later write.
             c.RotateEnabled(true);
             EXPECT_TRUE(load(c, n, 1));
         },
         [](PngImage& c, int) { c.ScaleMethod(PngImage::ScaleActualSize); },
         [](PngImage& c, int) { return c.ScaleMethod() == PngImage::ScaleActualSize; }, {L"Stretch"}},
        {"turning a picture drawn at its own size",
         [load](PngImage& c, int n) {
             c.ScaleMethod(PngImage::ScaleActualSize);
             EXPECT_TRUE(load(c, n, 1));
         },
         [](PngImage& c, int) { c.RotateEnabled(true); }, [](PngImage& c, int) { return c.RotateEnabled(); },
         {L"RotateEnabled"}},
        {"turning a fixed drawn size",
         [load](PngImage& c, int n) {
             // The control and the drawn size are n x 1, and turning them needs an n x n square.
             c.MovePixels(0, 0, n, 1);
             EXPECT_TRUE(load(c, n, 1));
             c.ScaleMethod(PngImage::ScaleFixed);  // keeps the drawn size, n x 1
         },
         [](PngImage& c, int) { c.RotateEnabled(true); }, [](PngImage& c, int) { return c.RotateEnabled(); },
         {L"RotateEnabled"}},
        {"stretching a turned picture in a long control",
         [load](PngImage& c, int n) {
             // A long n x 1 control stretching a turned 4 x 4 picture turns in the square of its
             // longer side, n.
             c.MovePixels(0, 0, n, 1);
             c.RotateEnabled(true);
             EXPECT_TRUE(load(c, 4, 4));
         },
         [](PngImage& c, int) { c.ScaleMethod(PngImage::ScaleStretch); },
         [](PngImage& c, int) { return c.ScaleMethod() == PngImage::ScaleStretch; }, {L"Stretch"}},
        {"lengthening a control that stretches a turned picture",
         [load](PngImage& c, int) {
             c.RotateEnabled(true);
             c.ScaleMethod(PngImage::ScaleStretch);
             EXPECT_TRUE(load(c, 4, 4));
         },
         [](PngImage& c, int n) { c.MovePixels(0, 0, n, 1); }, [](PngImage& c, int n) { return c.ScaleWidth() == n; },
         {}},
        {"a control as large", [](PngImage&, int) {}, [](PngImage& c, int n) { c.MovePixels(0, 0, n, 8192); },
         [](PngImage& c, int n) { return c.ScaleWidth() == n && c.ScaleHeight() == 8192; }, {}},
    };
    // Every size field of the control, so a refused write can be checked to have left all of them
    // as they were.
    const auto sizes = [](PngImage& c) {
        const auto z = c.Sizes();
        return std::vector<int64_t>{z.width, z.height, z.scaleMethod, z.drawnWidth, z.drawnHeight,
                                    z.pictureWidth, z.pictureHeight, z.turns};
    };
    int number = 0;
    for (const Case& test : cases) {
        for (const int n : {8192, 8191}) {
            SCOPED_TRACE(std::string(test.name) + ", side " + std::to_string(n));
            // Each call adds another hidden control and runs the setup, so a twin can be built
            // alike.
            const auto control = [&] {
                PngImage& c = Add(L"C" + std::to_wstring(++number), {0, 0, 10, 1});
                c.SetVisible(false);
                test.before(c, n);
                return &c;
            };
            PngImage& c = *control();
            // The state the control must keep if refused: its own, or the twin's when refusedAs is
            // given.
            auto want = sizes(c);
            if (test.refusedAs) {
                PngImage& twin = *control();
                test.refusedAs(twin);
                want = sizes(twin);
            }
            // Notifications from setup are cleared, so only the write's own are compared.
            changes_.clear();
            test.write(c, n);
            // Whatever the outcome, the control never ends up holding sizes it cannot draw.
            EXPECT_FALSE(PngImage::TooLargeToDraw(c.Sizes()));
            if (n == 8192) {
                EXPECT_FALSE(test.took(c, n));
                EXPECT_EQ(sizes(c), want);
                EXPECT_EQ(Changes(c.Name()), test.toldRefused);
            } else {
                EXPECT_TRUE(test.took(c, n));
                EXPECT_EQ(Changes(c.Name()), test.told);
            }
        }
    }
}

TEST_F(PropertiesTest, GdiplusFlags) {
    PngImage& c = Add(L"G", {10, 10, 30, 20});
    // Both flags follow whether the test environment hides GDI+.
    EXPECT_EQ(c.GDIplusEnabled(), !testenv::GdiplusHidden());
    EXPECT_EQ(c.GDIplusInitialized(), !testenv::GdiplusHidden());
    // The control's class and its picture share one GDI+ token.
    EXPECT_EQ(c.CrossTalkClass()->gdiToken(), c.SourceImage().gdiToken());
}

}  // namespace
