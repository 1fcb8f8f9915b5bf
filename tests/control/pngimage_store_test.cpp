// Stored settings: controls restored from a stored form (lower-case keys, as the installer's), the reduced
// settings after a picture that cannot be read, writing with the defaults left out and the effects undone, round
// trips, and design time (the placeholder, kept source bytes, no render cache).
#include <algorithm>
#include <fstream>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "forms/ControlFactory.h"
#include "forms/StoredForm.h"
#include "pngimage_test_support.h"
#include "support/test_env.h"

using namespace pngtest;

namespace {

// The settings that the stored keys hold, read through the control's members.
struct Settings {
    int32_t backColor, scaleMethod, opacity, mirror, rotation, gray, hitTest, props, maskUsed, maskColor, keyed;
    bool maskApplied, enabled;
    int32_t shadowColor, shadowDepth, shadowX, shadowY, shadowOpacity;
    float intensity;
    int32_t drawnWidth, drawnHeight;
    bool operator==(const Settings&) const = default;
};

Settings Read(PngImage& c) {
    auto& s = Access::State(c);
    return {c.BackColor(),     c.ScaleMethod(),   c.Opacity(),       c.Mirror(),
            c.Rotation(),      c.grayScale(),     c.HitTest(),       s.Props & ~PngImage::propCacheActive,
            c.MaskUsed(),      c.MaskColor(),     s.KeyedColor,      s.MaskApplied,
            c.Enabled(),       c.ShadowColor(),   c.ShadowDepth(),   c.ShadowOffsetX(),
            c.ShadowOffsetY(), c.ShadowOpacity(), c.IntensityOffset(), s.DrawnWidth,
            s.DrawnHeight};
}

std::vector<std::wstring> Keys(const forms::StoredControl& stored) {
    std::vector<std::wstring> keys;
    for (const auto& p : stored.properties) keys.push_back(p.key);
    return keys;
}

const forms::StoredControl& Named(const forms::StoredForm& form, const std::wstring& name) {
    for (const auto& c : form.controls)
        if (c.name == name) return c;
    throw std::runtime_error("no such control");
}

std::vector<uint8_t> StoredImage(const forms::StoredControl& stored) {
    for (const auto& p : stored.properties)
        if (p.key == L"Image" || p.key == L"image") return std::get<std::vector<uint8_t>>(p.value);
    return {};
}

using Values = std::vector<std::pair<std::wstring, forms::StoredValue>>;

// The stored form of the tests' resources with values of a control set (added when the control has none).
forms::StoredForm WithValues(const std::wstring& control, const Values& values) {
    forms::StoredForm form = forms::LoadStoredFormResource(L"ControlPictures");
    for (auto& c : form.controls) {
        if (c.name != control) continue;
        for (const auto& [key, value] : values) {
            auto held = std::find_if(c.properties.begin(), c.properties.end(), [&](const forms::StoredProperty& p) {
                return _wcsicmp(p.key.c_str(), key.c_str()) == 0;
            });
            if (held != c.properties.end())
                held->value = value;
            else
                c.properties.push_back(forms::StoredProperty{key, value, 0, false, {}, {}, {}});
        }
        return form;
    }
    throw std::runtime_error("no such control");
}
forms::StoredForm WithValue(const std::wstring& control, const std::wstring& key, forms::StoredValue value) {
    return WithValues(control, {{key, std::move(value)}});
}

class StoreTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        PngImage::Register();
    }
    // The stored form of the tests' resources, or another one, as a form of its own.
    std::unique_ptr<forms::Form> Stored(std::function<forms::StoredForm()> source, bool userMode = true) {
        auto form = std::make_unique<forms::Form>(std::move(source));
        form->SetUserMode(userMode);
        form->ControlPropertyChanged = [this](forms::Control& c, std::wstring_view name) {
            changes_.push_back(std::wstring(c.Name()) + L"." + std::wstring(name));
        };
        form->Show();
        return form;
    }
    static forms::StoredForm Pictures() { return forms::LoadStoredFormResource(L"ControlPictures"); }
};

TEST_F(StoreTest, StoredControlsComeBackAsTheyWereStoredAndReadingTellsNothing) {
    auto form = Stored(Pictures);
    EXPECT_TRUE(changes_.empty());  // reading stores the values without the property writes' side effects
    EXPECT_FALSE(form->Changed());

    auto& tip = *form->Find<PngImage>(L"ImgTip");
    EXPECT_EQ(Access::State(tip).Props, 133);
    EXPECT_TRUE(tip.ShadowEnabled());
    EXPECT_TRUE(Access::State(tip).DrawnOneToOne);
    ASSERT_NE(Access::State(tip).ShadowImage, nullptr);  // 530 x 20: larger than 128, so pre-built
    EXPECT_EQ(Access::State(tip).ShadowImage->Width(), 536);
    EXPECT_EQ(Access::State(tip).ShadowImage->Height(), 26);
    cImage32 decoded;
    auto bytes = StoredImage(Named(Pictures(), L"ImgTip"));
    ASSERT_TRUE(decoded.LoadPicture_Stream(bytes));
    EXPECT_EQ(Pixels(tip.SourceImage()), Pixels(decoded));
    std::vector<uint8_t> kept;
    EXPECT_FALSE(tip.GetOriginalBytes(kept));  // at run time no source bytes without KeepOriginalFormat

    // The opacity is normalised as its property does; the angle is taken as it is.
    auto& ok = *form->Find<PngImage>(L"ImgCommandOk");
    EXPECT_EQ(ok.Opacity(), 50);
    EXPECT_EQ(ok.Rotation(), 370);
    EXPECT_EQ(ok.ShadowColor(), 0);
    EXPECT_EQ(ok.ShadowDepth(), 0);
    EXPECT_EQ(ok.ShadowOpacity(), 50);
    EXPECT_FALSE(ok.ShadowEnabled());

    auto& fill = *form->Find<PngImage>(L"ImgCZ");
    EXPECT_EQ(fill.ScaleWidth(), 100);
    EXPECT_EQ(Access::State(fill).DrawnWidth, 100);
    EXPECT_EQ(Access::State(fill).DrawnHeight, 12);
    fill.SetWidth(343);  // the installer's progress
    EXPECT_EQ(Access::State(fill).DrawnWidth, 343);

    EXPECT_EQ(Access::State(*form->Find<PngImage>(L"Plain")).Props, 1);  // no "props": the stored default
    EXPECT_EQ(Access::State(form->Add<PngImage>(L"New")).Props, 5);      // a new control

    form->Unload();
}

TEST_F(StoreTest, TheStoredTextStripPaintsItsShadowAroundIt) {
    auto form = Stored(Pictures);
    auto& tip = *form->Find<PngImage>(L"ImgTip");
    auto shot = formstest::CaptureClient(form->hwnd());
    // The 536 x 26 shadow at (-3, -3), then the picture at (0, 0), both within the control's rectangle.
    Reference expected(600, 240);
    cImage32 twin;
    auto bytes = StoredImage(Named(Pictures(), L"ImgTip"));
    ASSERT_TRUE(twin.LoadPicture_Stream(bytes));
    twin.gdiToken(tip.SourceImage().gdiToken());
    twin.HighQualityInterpolation(true);
    IntersectClipRect(expected.dc(), 40, 20, 570, 40);
    auto shadow = twin.CreateDropShadow(3, 0x404040);
    shadow->Render(expected.dc(), 40 - 3, 20 - 3, 0, 0, 0, 0, 0, 0, 50, true, false);
    twin.Render(expected.dc(), 40, 20, 530, 20, 0, 0, 530, 20, 100, true, true);
    ExpectSamePixels(shot, expected, {40, 20, 570, 40});
    form->Unload();
}

TEST_F(StoreTest, APictureThatCannotBeReadLeavesTheReducedSettings) {
    auto form = Stored(Pictures);
    auto& missing = *form->Find<PngImage>(L"Missing");
    EXPECT_EQ(missing.SourceImage().Handle(), nullptr);
    EXPECT_EQ(missing.ScaleMethod(), PngImage::ScaleFit);  // 4 becomes 0
    EXPECT_EQ(Access::State(missing).Props, 0x11);           // stretch quality and keep original format only
    EXPECT_EQ(missing.Rotation(), 0);
    EXPECT_EQ(missing.Opacity(), 100);
    EXPECT_EQ(missing.Mirror(), 0);
    EXPECT_EQ(Access::State(missing).DrawnWidth, 0);
    EXPECT_EQ(Access::State(missing).DrawnHeight, 0);
    EXPECT_EQ(missing.HitTest(), 2);  // the rest stays
    EXPECT_EQ(missing.ScaleWidth(), 50);
    form->Unload();

    // At design time the same control shows the placeholder, as large as the control.
    auto design = Stored(Pictures, false);
    auto& placeholder = *design->Find<PngImage>(L"Missing");
    EXPECT_EQ(placeholder.SourceImage().ImageType(), imgCheckerBoard);
    EXPECT_EQ(placeholder.SourceImage().Width(), 50);
    EXPECT_EQ(placeholder.ImageType(), 0);
    design->Unload();
}

TEST_F(StoreTest, WritingLeavesOutDefaultsAndNeverStoresTheCacheBit) {
    auto form = Stored(Pictures);
    auto& tip = *form->Find<PngImage>(L"ImgTip");
    tip.AutoRedraw(true);  // sets the run-time cache bit, which is never stored
    tip.grayScale(4);
    tip.IntensityOffset(-12.5f);
    tip.HitTest(PngImage::HitRowSpans);
    auto& ok = *form->Find<PngImage>(L"ImgCommandOk");
    ok.ScaleMethod(PngImage::ScaleFixed);
    forms::StoredForm saved = form->SaveStoredForm();
    saved.name = L"Saved";

    const auto& storedTip = Named(saved, L"ImgTip");
    const std::vector<std::wstring> tipKeys = Keys(storedTip);
    const std::vector<std::wstring> own(std::find(tipKeys.begin(), tipKeys.end(), L"Image"), tipKeys.end());
    EXPECT_EQ(own, (std::vector<std::wstring>{L"Image", L"GrayScale", L"HitTest", L"Props", L"ShadowDepth", L"ShadowX",
                                              L"ShadowY", L"Intensity"}));
    for (const auto& p : storedTip.properties) {
        if (p.key == L"Props") {
            EXPECT_EQ(std::get<int64_t>(p.value), 133 | PngImage::propAutoRedraw);
        }
    }
    // Fixed scaling stores the drawn size, last.
    const auto okKeys = Keys(Named(saved, L"ImgCommandOk"));
    ASSERT_GE(okKeys.size(), 2u);
    EXPECT_EQ(okKeys[okKeys.size() - 2], L"ScaleCx");
    EXPECT_EQ(okKeys.back(), L"ScaleCy");
    // The picture is stored as the file it came from... which at run time is not kept: a PNG picture is written
    // as no bytes unless kept (only bitmaps are encoded anew).
    EXPECT_TRUE(StoredImage(storedTip).empty());

    form->Unload();
}

TEST_F(StoreTest, DesignTimeKeepsTheSourceBytesAndWritesThemBackUnchanged) {
    auto design = Stored(Pictures, false);
    auto& tip = *design->Find<PngImage>(L"ImgTip");
    std::vector<uint8_t> kept;
    ASSERT_TRUE(tip.GetOriginalBytes(kept));
    const auto original = StoredImage(Named(Pictures(), L"ImgTip"));
    EXPECT_EQ(kept, original);
    tip.AutoRedraw(true);
    tip.MovePixels(40, 20, 530, 21);
    EXPECT_EQ(Access::State(tip).RenderCache, nullptr);  // no cache at design time
    EXPECT_EQ(Access::State(tip).Props & PngImage::propCacheActive, 0);
    tip.Mirror(PngImage::MirrorHorizontal);  // an effect: stored as a setting, not in the picture

    forms::StoredForm saved = design->SaveStoredForm();
    saved.name = L"Saved";
    EXPECT_EQ(StoredImage(Named(saved, L"ImgTip")), original);
    EXPECT_TRUE(StoredImage(Named(saved, L"Missing")).empty());  // the placeholder is never stored
    const Settings before = Read(tip);
    const auto shown = Pixels(tip.SourceImage());
    design->Unload();

    auto again = Stored([saved] { return saved; }, false);
    auto& back = *again->Find<PngImage>(L"ImgTip");
    EXPECT_EQ(Read(back), before);
    EXPECT_EQ(Pixels(back.SourceImage()), shown);  // mirrored again after reading
    again->Unload();
}

TEST_F(StoreTest, ABitmapIsStoredWithoutItsEffectsAndComesBackWithThem) {
    // A bitmap, mirrored, keyed and inverted, on a form made in code at design time.
    forms::FormSettings settings = formstest::PlainForm(200, 100);
    auto form = std::make_unique<forms::Form>(settings);
    form->SetUserMode(false);
    form->Show();
    PngImage& c = form->Add<PngImage>(L"Bitmap");
    c.AutoSize(false);
    c.MovePixels(10, 10, 60, 40);
    constexpr COLORREF kKey = RGB(0, 128, 255);
    auto colour = [&](int x, int y) { return x == 1 && y == 0 ? kKey : RGB(30 * x, 40 * y, 100); };
    HBITMAP bitmap = OpaqueBitmap(5, 4, colour);
    ASSERT_TRUE(c.LoadImage_FromHandle(bitmap));
    DeleteObject(bitmap);
    c.Mirror(PngImage::MirrorHorizontal);
    c.MaskColor(static_cast<int32_t>(kKey));
    c.MaskUsed(PngImage::MaskFromColor);
    c.InversedImage(true);
    const auto shown = Pixels(c.SourceImage());
    const Settings settingsBefore = Read(c);

    forms::StoredForm saved = form->SaveStoredForm();
    saved.name = L"Saved";
    // The control was left as it was.
    EXPECT_EQ(Pixels(c.SourceImage()), shown);
    EXPECT_EQ(Read(c), settingsBefore);
    EXPECT_EQ(c.SourceImage().ImageType(), imgBitmapPremultiplied);
    // The stored picture is the plain bitmap, encoded as PNG (as BMP where neither GDI+ nor zlib can encode);
    // writing again stores the same bytes.
    auto image = StoredImage(Named(saved, L"Bitmap"));
    ASSERT_GE(image.size(), 8u);
    if (testenv::GdiplusHidden() && testenv::ZlibHidden()) {
        EXPECT_EQ(image[0], 'B');
        EXPECT_EQ(image[1], 'M');
    } else {
        EXPECT_EQ(image[1], 'P');
    }
    cImage32 plain;
    ASSERT_TRUE(plain.LoadPicture_Stream(image));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            const COLORREF want = colour(x, y);
            EXPECT_EQ(At(plain, x, y), (Bgra{GetBValue(want), GetGValue(want), GetRValue(want), 255})) << x << "," << y;
        }
    EXPECT_EQ(StoredImage(Named(form->SaveStoredForm(), L"Bitmap")), image);
    form->Unload();

    auto again = Stored([saved] { return saved; }, false);
    auto& back = *again->Find<PngImage>(L"Bitmap");
    EXPECT_EQ(Pixels(back.SourceImage()), shown);
    EXPECT_EQ(Read(back).mirror, PngImage::MirrorHorizontal);
    EXPECT_TRUE(Read(back).maskApplied);
    EXPECT_EQ(Read(back).keyed, static_cast<int32_t>(kKey));
    again->Unload();
}

TEST_F(StoreTest, ClearImageAtDesignTimeLeavesAPlaceholderOfTheLastDrawnSize) {
    auto design = Stored(Pictures, false);
    auto& ok = *design->Find<PngImage>(L"ImgCommandOk");
    ok.ClearImage();
    EXPECT_EQ(ok.SourceImage().ImageType(), imgCheckerBoard);
    EXPECT_EQ(ok.SourceImage().Width(), 216);
    EXPECT_EQ(ok.SourceImage().Height(), 62);
    EXPECT_EQ(fixtures::PixelAt(ok.SourceImage(), 0, 0), (Bgra{255, 255, 255, 255}));
    EXPECT_EQ(fixtures::PixelAt(ok.SourceImage(), 12, 0), (Bgra{0xC0, 0xC0, 0xC0, 255}));
    int32_t scan = 0;
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(ok.GetImageBytes(bytes, scan));
    design->Unload();
}

TEST_F(StoreTest, AStoredOpacityIsNormalisedAsThePropertyDoesSoThatAFadeStartsFromIt) {
    const struct {
        int64_t stored;
        int32_t read;
    } cases[] = {{150, 50}, {200, 100}, {-30, 30}, {100, 100}, {0, 0}, {INT32_MAX, 47}, {INT32_MIN, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        auto form = Stored([&] { return WithValue(L"Plain", L"Opacity", c.stored); });
        auto& plain = *form->Find<PngImage>(L"Plain");
        EXPECT_EQ(plain.Opacity(), c.read);
        form->Unload();
    }
    // A fade up from a stored 150 goes up from 50 at once, with no dip on the way.
    auto form = Stored([] { return WithValue(L"Plain", L"Opacity", int64_t{150}); });
    auto& plain = *form->Find<PngImage>(L"Plain");
    plain.FadeInOut(100, 10, 10);
    EXPECT_EQ(plain.Opacity(), 60);
    form->Unload();
}

TEST_F(StoreTest, EveryScaleMethodThatKeepsTheDrawnSizeStoresIt) {
    for (const int32_t method : {int32_t{PngImage::ScaleFixed}, int32_t{PngImage::ScaleFixed + 1}, int32_t{100}}) {
        SCOPED_TRACE(method);
        // At design time, where the picture's bytes are kept and stored again.
        auto form = Stored(Pictures, false);
        auto& fill = *form->Find<PngImage>(L"ImgCZ");  // stretched over 100 x 12
        fill.SetWidth(200);
        fill.ScaleMethod(method);
        fill.SetWidth(150);  // the drawn size stays
        ASSERT_EQ(Access::State(fill).DrawnWidth, 200);
        forms::StoredForm saved = form->SaveStoredForm();
        form->Unload();

        auto again = Stored([saved] { return saved; }, false);
        auto& back = *again->Find<PngImage>(L"ImgCZ");
        EXPECT_EQ(back.ScaleMethod(), method);
        EXPECT_EQ(Access::State(back).DrawnWidth, 200);
        EXPECT_EQ(Access::State(back).DrawnHeight, 12);
        again->Unload();
    }
}

TEST_F(StoreTest, AStoredValueThatNoPropertyTakesRefusesTheFormNamingItsKey) {
    const struct {
        const wchar_t* control;
        const wchar_t* key;
        forms::StoredValue value;
        Values more = {};  // set before
        const wchar_t* reason = L"out of that range";
    } refused[] = {
        {L"ImgTip", L"props", int64_t{INT32_MAX}},   {L"ImgTip", L"props", int64_t{-1}},
        {L"ImgTip", L"props", int64_t{0x200}},       {L"ImgTip", L"shadowdepth", int64_t{100000000}},
        {L"ImgTip", L"shadowdepth", int64_t{-1}},    {L"ImgTip", L"shadowdepth", int64_t{11}},
        {L"Plain", L"ShadowOpacity", int64_t{101}}, {L"Plain", L"HitTest", int64_t{4}},
        {L"Plain", L"Mirror", int64_t{-1}},         {L"Plain", L"GrayScale", int64_t{8}},
        {L"Plain", L"MaskSource", int64_t{6}},      {L"Plain", L"Intensity", 100.5},
        // Drawn sizes that no window takes.
        {L"Missing", L"scalecx", int64_t{-5}, {}, L"-5 pixels, outside the 0 to 32767 pixels a window takes"},
        {L"Missing", L"scalecy", int64_t{INT32_MAX}, {}, L"outside the 0 to 32767 pixels a window takes"},
        // Sizes that the control's bitmaps cannot take: a fixed size, turned and shadowed (the largest value of
        // each side alone is taken), a fixed size one pixel beyond, a control as large, a stretched picture that
        // turns in the square of the control's longer side, and a picture drawn at its own size that turns.
        {L"ImgTip", L"scalecx", int64_t{32767},
         {{L"scaler", int64_t{4}}, {L"scalecy", int64_t{32767}}, {L"props", int64_t{0x181}}}},
        {L"Plain", L"ScaleCx", int64_t{8192}, {{L"Scaler", int64_t{4}}, {L"ScaleCy", int64_t{8192}}}},
        {L"Missing", L"scalecx", int64_t{5793}, {{L"scalecy", int64_t{5793}}}},
        {L"Plain", L"width", int64_t{8192}, {{L"height", int64_t{8192}}}},
        {L"ImgCZ", L"width", int64_t{8200}, {{L"props", int64_t{0x104}}}},
        {L"Plain", L"image", fixtures::PngRgba(8200, 1, std::vector<Bgra>(8200, Bgra{0, 0, 255, 255})),
         {{L"Scaler", int64_t{3}}, {L"Props", int64_t{0x101}}}},
    };
    for (const auto& c : refused) {
        const std::wstring want = L"ControlPictures (FORM resource): ControlPictures." + std::wstring(c.control) +
                                  L", key \"" + c.key + L"\"";
        SCOPED_TRACE(std::string(want.begin(), want.end()));
        Values values = c.more;
        values.emplace_back(c.key, c.value);
        forms::Form form([&] { return WithValues(c.control, values); });
        try {
            form.Load();
            ADD_FAILURE() << "loaded";
        } catch (const forms::FormFileError& e) {
            EXPECT_NE(e.text().find(want), std::wstring::npos) << e.what();
            EXPECT_NE(e.text().find(c.reason), std::wstring::npos) << e.what();
        }
        EXPECT_FALSE(form.IsLoaded());
    }
    // The ends of each range load.
    const struct {
        const wchar_t* key;
        forms::StoredValue value;
        Values more = {};
    } taken[] = {{L"Props", int64_t{0x1FF}}, {L"ShadowDepth", int64_t{10}}, {L"ShadowDepth", int64_t{0}},
                 {L"GrayScale", int64_t{-1}}, {L"GrayScale", int64_t{7}}, {L"HitTest", int64_t{3}},
                 {L"Intensity", -100.0},      {L"ShadowX", int64_t{INT32_MIN}},
                 {L"ScaleCx", int64_t{8191}, {{L"Scaler", int64_t{4}}, {L"ScaleCy", int64_t{8192}}}},
                 {L"ScaleCx", int64_t{5792},
                  {{L"Scaler", int64_t{4}}, {L"ScaleCy", int64_t{5792}}, {L"Props", int64_t{0x101}}}},
                 {L"Width", int64_t{8191}, {{L"Height", int64_t{8192}}}}};
    for (const auto& c : taken) {
        SCOPED_TRACE(std::string(c.key, c.key + wcslen(c.key)));
        Values values = c.more;
        values.emplace_back(c.key, c.value);
        auto form = Stored([&] { return WithValues(L"Plain", values); });
        EXPECT_TRUE(form->IsLoaded());
        form->Unload();
    }
}

TEST_F(StoreTest, AtDesignTimeANewControlTakesTheProportionsItIsGiven) {
    auto design = std::make_unique<forms::Form>(formstest::PlainForm(300, 200));
    design->SetUserMode(false);
    design->Show();
    PngImage& c = design->Add<PngImage>(L"New");
    ASSERT_TRUE(c.AutoSize());
    for (const SIZE size : {SIZE{120, 30}, SIZE{50, 80}, SIZE{200, 200}}) {
        c.MovePixels(10, 10, size.cx, size.cy);
        EXPECT_EQ(c.ScaleWidth(), size.cx);
        EXPECT_EQ(c.ScaleHeight(), size.cy);
        EXPECT_EQ(c.SourceImage().ImageType(), imgCheckerBoard);
        EXPECT_EQ(c.SourceImage().Width(), size.cx);
        EXPECT_EQ(c.SourceImage().Height(), size.cy);
    }
    design->Unload();
}

// A form as the designer holds one (user mode off): one image control "Pic" of 100 x 80 pixels, without AutoSize.
constexpr char kDesignedForm[] = R"([form]
name = "Sizes"
scalemode = 3
clientwidth = 400
clientheight = 300

[[control]]
kind = "PngImage"
name = "Pic"
left = 10
top = 10
width = 100
height = 80
)";

forms::StoredForm DesignedForm() { return forms::ParseStoredForm(kDesignedForm, L"Sizes.toml", {}); }

// The form written as the designer writes it (its text and the files it names) and opened again as the designer
// opens it; the reader's refusal (FormFileError) reaches the caller.
std::unique_ptr<forms::Form> SavedAndOpened(forms::Form& form, std::string* text = nullptr) {
    auto files = std::make_shared<std::vector<std::pair<std::wstring, std::vector<uint8_t>>>>();
    auto written = std::make_shared<std::string>(forms::WriteStoredForm(
        form.SaveStoredForm(),
        [files](const std::wstring& name, const std::vector<uint8_t>& bytes) { files->emplace_back(name, bytes); }));
    if (text) *text = *written;
    auto back = std::make_unique<forms::Form>(std::function<forms::StoredForm()>([files, written] {
        return forms::ParseStoredForm(*written, L"Sizes.toml", [files](const std::wstring& name) {
            for (const auto& [known, bytes] : *files)
                if (known == name) return std::optional<std::vector<uint8_t>>(bytes);
            return std::optional<std::vector<uint8_t>>();
        });
    }));
    back->SetUserMode(false);
    back->Load();
    return back;
}

// What a saved control must show again: its size and its picture's (none for the placeholder).
struct Shown {
    int32_t width, height, pictureWidth, pictureHeight, pictureType;
    bool operator==(const Shown&) const = default;
};
Shown ShownBy(PngImage& c) {
    const cImage32& picture = c.SourceImage();
    if (!picture.Handle() || picture.ImageType() == imgCheckerBoard) return {c.ScaleWidth(), c.ScaleHeight(), 0, 0, imgNone};
    return {c.ScaleWidth(), c.ScaleHeight(), picture.Width(), picture.Height(), picture.ImageType()};
}

// Whatever sets an image control's sizes refuses a control, a drawn size or a picture at its own size wider or
// taller than a window can be (32767 pixels), as reading a saved form refuses them; the pixel count alone does not
// decide (33000 x 1 is far inside it). So the control that the designer then saves opens again as it was.
TEST_F(StoreTest, NoSetterMakesASizeThatTheSavedFormCouldNotTake) {
    const Bgra kRed{0, 0, 255, 255};
    const fixtures::Bytes wide = fixtures::PngOfOneColour(33000, 1, kRed), tall = fixtures::PngOfOneColour(1, 33000, kRed);
    const auto wideFile = testenv::TempDir() / L"wide.png";
    {
        std::ofstream out(wideFile, std::ios::binary);
        out.write(reinterpret_cast<const char*>(wide.data()), static_cast<std::streamsize>(wide.size()));
    }
    auto own = [](fixtures::Bytes bytes) { return [bytes](PngImage& c) mutable { c.LoadImageActualSize(bytes, 0, 0, 0); }; };
    const struct {
        const char* name;
        std::function<void(PngImage&)> before, action;
    } cases[] = {
        {"a wide picture at its own size", {}, own(wide)},
        {"a tall picture at its own size", {}, own(tall)},
        {"a wide picture loaded into a control sized to it",
         [](PngImage& c) {
             c.ScaleMethod(PngImage::ScaleActualSize);
             c.AutoSize(true);
         },
         [&](PngImage& c) { EXPECT_FALSE(c.LoadImage_FromFile(wideFile.wstring())); }},
        {"a control moved to 40000 x 10", {}, [](PngImage& c) { c.Move(0, 0, 40000, 10); }},
        {"a control 40000 wide", {}, [](PngImage& c) { c.SetWidth(40000); }},
        {"AutoSize on a wide picture at its own size",
         [&](PngImage& c) {
             c.ScaleMethod(PngImage::ScaleActualSize);
             fixtures::Bytes bytes = wide;
             EXPECT_TRUE(c.LoadImage_FromArray(bytes));
         },
         [](PngImage& c) { c.AutoSize(true); }},
        {"its own size for a wide picture that the control is sized to",
         [&](PngImage& c) {
             // Fitted: 1000 x 1, 1/33 of its size.
             c.Move(10, 10, 1000, 80);
             c.AutoSize(true);
             fixtures::Bytes bytes = fixtures::PngOfOneColour(33000, 33, kRed);
             EXPECT_TRUE(c.LoadImage_FromArray(bytes));
         },
         [](PngImage& c) { c.ScaleMethod(PngImage::ScaleActualSize); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = Stored(DesignedForm, false);
        PngImage& pic = *form->Find<PngImage>(L"Pic");
        pic.KeepOriginalFormat(true);  // so that the pictures it loads are saved with it
        if (c.before) c.before(pic);
        const Shown before = ShownBy(pic);
        const int32_t method = pic.ScaleMethod();
        const bool autoSize = pic.AutoSize();
        c.action(pic);
        // The control keeps its size and settings.
        EXPECT_EQ(pic.ScaleWidth(), before.width);
        EXPECT_EQ(pic.ScaleHeight(), before.height);
        EXPECT_EQ(pic.ScaleMethod(), method);
        EXPECT_EQ(pic.AutoSize(), autoSize);
        EXPECT_FALSE(PngImage::TooLargeToDraw(pic.Sizes()));
        // Saved and opened again, it shows what it showed.
        const Shown shown = ShownBy(pic);
        try {
            auto back = SavedAndOpened(*form);
            EXPECT_EQ(ShownBy(*back->Find<PngImage>(L"Pic")), shown);
        } catch (const forms::FormFileError& e) {
            ADD_FAILURE() << "the saved form does not open: " << e.what();
        }
        form->Unload();
    }
}

// A control that turns is larger than its picture (the square it turns in); the saved form names the icon
// image that the control shows, which opening it takes again, whatever the control's size. A form saved without
// that name opens as before: with the image that best fits the control.
TEST_F(StoreTest, AnIconImageChosenForATurningControlComesBackAfterSaving) {
    struct Entry {
        int size, depth;
        Bgra color;
    };
    const Entry entries[] = {{16, 4, {0, 0, 255, 255}},     {16, 32, {0, 255, 0, 255}},    {48, 32, {255, 0, 0, 255}},
                             {256, 32, {0, 255, 255, 255}}, {300, 32, {255, 0, 255, 255}}, {512, 32, {255, 255, 0, 255}},
                             {1000, 32, {128, 128, 128, 255}}};
    std::vector<fixtures::IconEntry> icon;
    for (const Entry& e : entries) {
        if (e.size < 256)
            icon.push_back(fixtures::SolidIconEntry(e.size, e.size, e.depth, e.color));
        else
            icon.push_back({fixtures::PngOfOneColour(e.size, e.size, e.color), static_cast<uint8_t>(e.size & 0xFF),
                            static_cast<uint8_t>(e.size & 0xFF), 1, 32});
    }
    const fixtures::Bytes file = fixtures::IconFile(1, icon);
    for (const Entry& e : entries) {
        SCOPED_TRACE(std::to_string(e.size) + " at " + std::to_string(e.depth) + " bits");
        auto form = Stored(DesignedForm, false);
        PngImage& pic = *form->Find<PngImage>(L"Pic");
        pic.RotateEnabled(true);
        fixtures::Bytes bytes = file;
        pic.LoadImageActualSize(bytes, e.size, e.size, e.depth);
        ASSERT_EQ(pic.SourceImage().Width(), e.size);
        ASSERT_EQ(At(pic.SourceImage(), 0, 0), e.color);
        ASSERT_GT(pic.ScaleWidth(), e.size);  // the square it turns in

        std::string text;
        auto back = SavedAndOpened(*form, &text);
        PngImage& again = *back->Find<PngImage>(L"Pic");
        EXPECT_EQ(again.SourceImage().Width(), e.size);
        EXPECT_EQ(At(again.SourceImage(), 0, 0), e.color);
        EXPECT_EQ(again.ScaleWidth(), pic.ScaleWidth());
        back->Unload();

        // Without the image's name, the form opens with the image that fits the control's square best.
        std::string old = text;
        for (const char* key : {"IconCx = ", "IconCy = ", "IconDepth = "}) {
            const size_t at = old.find(key);
            ASSERT_NE(at, std::string::npos) << text;
            old.erase(at, old.find('\n', at) + 1 - at);
        }
        cImage32 fitting;
        fixtures::Bytes copy = file;
        ASSERT_TRUE(fitting.LoadPicture_Stream(copy, pic.ScaleWidth(), pic.ScaleHeight()));
        forms::Form before([&] {
            return forms::ParseStoredForm(old, L"Sizes.toml", [&](const std::wstring&) { return std::optional(file); });
        });
        before.SetUserMode(false);
        before.Load();
        EXPECT_EQ(before.Find<PngImage>(L"Pic")->SourceImage().Width(), fitting.Width());
        before.Unload();
        form->Unload();
    }
}

// Icon and cursor files with two images of one size and depth but other pixels: a control larger than both shows
// the later one (the best fit, as the file's last of equals), and the saved form names that one, so that it opens
// with the same pixels. A form that does not name it opens as before.
TEST_F(StoreTest, OfTwoIconImagesAlikeTheOneShownComesBackAfterSaving) {
    const Bgra kFirst{0, 0, 255, 255}, kLater{0, 255, 0, 255};
    const struct {
        const char* kind;
        uint16_t type;
        int size, depth;
        bool png;
    } files[] = {
        {"icon, 48 x 48 at 32 bits", 1, 48, 32, false},
        {"icon, 16 x 16 at 4 bits", 1, 16, 4, false},
        {"icon, 256 x 256 PNG images", 1, 256, 32, true},
        {"cursor, 32 x 32 at 32 bits", 2, 32, 32, false},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.kind);
        auto entry = [&](Bgra color) {
            return c.png ? fixtures::IconEntry{fixtures::PngOfOneColour(c.size, c.size, color), 0, 0, 1, 32}
                         : fixtures::SolidIconEntry(c.size, c.size, c.depth, color);
        };
        const fixtures::Bytes file = fixtures::IconFile(c.type, {entry(kFirst), entry(kLater)});
        auto form = Stored(DesignedForm, false);
        PngImage& pic = *form->Find<PngImage>(L"Pic");
        pic.KeepOriginalFormat(true);  // so that the picture is saved with it
        pic.Move(10, 10, 300, 300);
        fixtures::Bytes bytes = file;
        ASSERT_TRUE(pic.LoadImage_FromArray(bytes));
        ASSERT_EQ(pic.SourceImage().Width(), c.size);
        ASSERT_EQ(At(pic.SourceImage(), 0, 0), kLater);

        std::string saved;
        auto back = SavedAndOpened(*form, &saved);
        EXPECT_NE(saved.find("IconOrdinal = 1\n"), std::string::npos) << saved;
        const cImage32& again = back->Find<PngImage>(L"Pic")->SourceImage();
        EXPECT_EQ(again.Width(), c.size);
        EXPECT_EQ(At(again, 0, 0), kLater);
        back->Unload();

        // Without the ordinal, the size and depth name the first of the two.
        std::string named = saved;
        named.erase(named.find("IconOrdinal = 1\n"), 16);
        forms::Form first([&] {
            return forms::ParseStoredForm(named, L"Sizes.toml",
                                          [&](const std::wstring&) { return std::optional(file); });
        });
        first.SetUserMode(false);
        first.Load();
        EXPECT_EQ(At(first.Find<PngImage>(L"Pic")->SourceImage(), 0, 0), kFirst);
        first.Unload();
        form->Unload();
    }
}

}  // namespace
