// The image control's property page in its dialog, driven as a developer drives it: real clicks on its buttons,
// files copied to the clipboard, the system's open dialog, drops; the selected control is an image control on a
// form at design time.
#include <gtest/gtest.h>
#include <ole2.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "control/PngImage.h"
#include "designer/PropertyDialog.h"
#include "designer/ppgSourceImage.h"
#include "designer_test_support.h"
#include "support/clipboard_helper.h"
#include "support/test_access.h"
#include "support/test_env.h"

using namespace designertest;
using fixtures::Bgra;
using formstest::Capture;
using formstest::CaptureClient;

namespace {

constexpr Bgra kRed{0, 0, 255, 255}, kGreen{0, 255, 0, 255}, kBlue{255, 0, 0, 255};
COLORREF Ref(Bgra c) { return RGB(c.r, c.g, c.b); }

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        formstest::ParkCursor();
        dir_ = testenv::TempDir();
        // The form being designed, with the image control the page edits.
        designed_ = std::make_unique<forms::Form>(formstest::PlainForm(200, 160, L"designed"));
        designed_->SetUserMode(false);
        designed_->SetBackColor(0xFFFFFF);
        designed_->Show();
        SetWindowPos(designed_->hwnd(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        auto& target = designed_->Add<PngImage>(L"Target");
        target.Move(10, 10, 100, 80);
        target_ = std::dynamic_pointer_cast<PngImage>(target.KeepAlive());
        designed_->SetChanged(false);
    }
    void TearDown() override {
        dialog_.reset();
        target_.reset();
        designed_.reset();
        formstest::ParkCursor();
    }

    // The dialog for the target, shown beside the designed form.
    void OpenDialog() {
        dialog_ = std::make_unique<PropertyDialog>(std::make_shared<ppgSourceImage>(),
                                                   std::vector<std::shared_ptr<forms::Control>>{target_});
        dialog_->Show();
        SetWindowPos(dialog_->hwnd(), HWND_TOP, 260, 0, 0, 0, SWP_NOSIZE);
    }
    ppgSourceImage& Page() { return static_cast<ppgSourceImage&>(dialog_->Page()); }
    template <class T>
    T& On(const wchar_t* name) {
        T* control = Page().Find<T>(name);
        EXPECT_NE(control, nullptr) << "no control " << std::string(name, name + wcslen(name));
        return *control;
    }
    PngImage& Preview() { return On<PngImage>(L"ucPreview1"); }
    forms::ComboBox& IconList() { return On<forms::ComboBox>(L"cboIcon"); }
    forms::Label& FormatLabel() { return On<forms::Label>(L"lblFormat"); }

    std::filesystem::path Fixture(const std::wstring& name, const fixtures::Bytes& bytes) {
        const auto path = dir_ / name;
        WriteFile(path, bytes);
        return path;
    }

    // Chooses a file as a developer does who copied it in a file manager: the clipboard button.
    void ChooseByClipboard(const std::filesystem::path& file) {
        {
            testenv::ClipboardTurn turn;
            ASSERT_TRUE(testenv::SetClipboard({{CF_HDROP, testenv::FileList({file.wstring()}, true)}}));
            ClickButton(L"cmdClipBoard");
        }
        ASSERT_TRUE(Page().Changed());
    }
    // A real click on one of the page's or the dialog's buttons; returns once the click has been handled.
    void ClickButton(const wchar_t* name) {
        auto* command = Page().Find<forms::CommandButton>(name);
        if (!command) command = dialog_->Find<forms::CommandButton>(name);
        ASSERT_NE(command, nullptr);
        ASSERT_TRUE(IsWindowEnabled(command->Window()));
        bool clicked = false;
        auto handler = command->Click;
        command->Click = [&, handler] {
            clicked = true;
            if (handler) handler();
        };
        ClickWindow(command->Window());
        const bool done = WaitUntil([&] { return clicked; });
        if (dialog_->IsLoaded()) command->Click = handler;
        ASSERT_TRUE(done);
    }
    // The text of the notice (a message box titled as the page) that an action brings up, closed with OK; empty
    // when none came.
    std::wstring NoticeOn(const std::function<void()>& action) {
        std::wstring told;
        Script script;
        ReadAndClose(script, L"Image Source", told);
        action();
        EXPECT_TRUE(WaitUntil([&] { return script.Done(); })) << "no notice";
        return told;
    }
    // Chooses a file as ChooseByClipboard does, where the page refuses it: the notice's text.
    std::wstring NoticeOnChoosing(const std::filesystem::path& file) {
        return NoticeOn([&] {
            testenv::ClipboardTurn turn;
            ASSERT_TRUE(testenv::SetClipboard({{CF_HDROP, testenv::FileList({file.wstring()}, true)}}));
            ClickButton(L"cmdClipBoard");
        });
    }
    // Chooses a file that the page refuses: the notice names the file and holds every one of `parts`; the
    // candidate (its bytes `candidate`) stays, and so does the changed flag.
    void ExpectRefused(const wchar_t* name, const fixtures::Bytes& bytes, const std::vector<std::wstring>& parts,
                       const std::vector<uint8_t>& candidate) {
        SCOPED_TRACE(std::string(name, name + wcslen(name)));
        const auto file = Fixture(name, bytes);
        const std::wstring told = NoticeOnChoosing(file);
        EXPECT_NE(told.find(L"\"" + file.wstring() + L"\" cannot be used"), std::wstring::npos)
            << std::string(told.begin(), told.end());
        for (const std::wstring& part : parts)
            EXPECT_NE(told.find(part), std::wstring::npos) << std::string(told.begin(), told.end());
        EXPECT_FALSE(Page().Changed());
        std::vector<uint8_t> kept;
        ASSERT_TRUE(Preview().GetOriginalBytes(kept));
        EXPECT_EQ(kept, candidate);
    }
    // The preview's place on the page, in the page's pixels.
    RECT PreviewBounds() { return Preview().Bounds(); }

    std::filesystem::path dir_;
    std::unique_ptr<forms::Form> designed_;
    std::shared_ptr<PngImage> target_;
    std::unique_ptr<PropertyDialog> dialog_;
};

std::vector<std::wstring> ListTexts(forms::ComboBox& list) {
    std::vector<std::wstring> texts;
    for (int i = 0; i < list.ListCount(); ++i) texts.push_back(list.List(i));
    return texts;
}

// What the list's window shows.
std::vector<std::wstring> WindowListTexts(HWND combo) {
    std::vector<std::wstring> texts;
    const int n = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        std::vector<wchar_t> text(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1);
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        texts.emplace_back(text.data());
    }
    return texts;
}

TEST_F(PageTest, ThePageIsLaidOutInTwips) {
    OpenDialog();
    EXPECT_EQ(dialog_->Caption(), L"Image Source");
    EXPECT_EQ(Page().ScaleMode(), forms::vbTwips);
    EXPECT_EQ(Page().ScaleWidth(), 4800);
    EXPECT_EQ(Page().ScaleHeight(), 3600);
    // Twips become pixels at 15 twips to the pixel (96 pixels per inch).
    ASSERT_EQ(forms::ScreenPixelsPerInch(false), 96);
    struct Place {
        const wchar_t* name;
        RECT pixels;
    };
    const Place places[] = {
        {L"Shape1", {10, 14, 202, 206}},
        {L"cmdBrowse", {206, 16, 313, 156}}, {L"cmdClipBoard", {206, 160, 313, 192}},
        {L"Command1", {206, 196, 313, 228}}, {L"cboIcon", {8, 208, 205, 230}},
        {L"lblFormat", {11, 208, 318, 231}},
    };
    for (const Place& p : places) {
        forms::Control* c = Page().Find(p.name);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(EqualRect(&c->Bounds(), &p.pixels)) << std::string(p.name, p.name + wcslen(p.name)) << " at "
                                                       << c->Bounds().left << "," << c->Bounds().top << " "
                                                       << c->Bounds().right << "," << c->Bounds().bottom;
    }
    EXPECT_EQ(Preview().Bounds().left, 12);
    EXPECT_EQ(Preview().Bounds().top, 16);
    EXPECT_EQ(On<forms::CommandButton>(L"cmdBrowse").Caption(), L"浏览");
    EXPECT_EQ(On<forms::CommandButton>(L"cmdClipBoard").Caption(), L"从剪切板");
    EXPECT_EQ(On<forms::CommandButton>(L"Command1").Caption(), L"清除图片");
    EXPECT_FALSE(IconList().Visible());
    EXPECT_EQ(FormatLabel().Caption(), L"");  // nothing to describe yet
    EXPECT_EQ(IconList().Font().name, L"Arial");
    EXPECT_EQ(IconList().Font().size, 8.25f);
    EXPECT_TRUE(Preview().KeepOriginalFormat());
    EXPECT_EQ(Preview().OLEDropMode(), forms::vbOLEDropManual);
    EXPECT_EQ(Page().OLEDropMode(), forms::vbOLEDropManual);
    // A control without a picture has nothing to show: the flag is clear and Apply is off.
    EXPECT_EQ(Page().TargetControl(), target_);
    EXPECT_FALSE(Page().Changed());
    EXPECT_FALSE(IsWindowEnabled(dialog_->ApplyButton()->Window()));
}

TEST_F(PageTest, AnIconFileListsItsSizesByAreaAndDepthAndShowsTheLargest) {
    // In the file: 32 x 32 at 32 bits first, then 16 x 16 at 32 and at 4 bits.
    const auto icon = Fixture(L"three.ico", fixtures::IconFile(1, {fixtures::SolidIconEntry(32, 32, 32, kBlue),
                                                                   fixtures::SolidIconEntry(16, 16, 32, kGreen),
                                                                   fixtures::SolidIconEntry(16, 16, 4, kRed)}));
    OpenDialog();
    ChooseByClipboard(icon);

    const std::vector<std::wstring> texts = {L"016x016 {4 bit, 16 colors}", L"016x016 {32 bit, True Color Alpha}",
                                             L"032x032 {32 bit, True Color Alpha}"};
    EXPECT_EQ(ListTexts(IconList()), texts);
    EXPECT_EQ(WindowListTexts(IconList().Window()), texts);
    EXPECT_EQ(IconList().ItemData(0), 260);
    EXPECT_EQ(IconList().ItemData(1), 288);
    EXPECT_EQ(IconList().ItemData(2), 1056);
    EXPECT_EQ(IconList().ListIndex(), 2);
    EXPECT_EQ(SendMessageW(IconList().Window(), CB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(IconList().Visible());
    EXPECT_TRUE(IsWindowVisible(IconList().Window()));
    EXPECT_TRUE(IsWindowEnabled(IconList().Window()));
    EXPECT_FALSE(FormatLabel().Visible());

    // The preview shows the 32 x 32 image, in the middle of its frame.
    const RECT want{90, 94, 122, 126};
    const RECT at = PreviewBounds();
    EXPECT_TRUE(EqualRect(&at, &want)) << at.left << "," << at.top << " " << at.right << "," << at.bottom;
    EXPECT_TRUE(Preview().Visible());
    const Capture shot = CaptureClient(Page().Window());
    EXPECT_EQ(shot.at(90, 94), Ref(kBlue));
    EXPECT_EQ(shot.at(121, 125), Ref(kBlue));
    EXPECT_NE(shot.at(89, 94), Ref(kBlue));
    EXPECT_NE(shot.at(122, 126), Ref(kBlue));
    EXPECT_TRUE(IsWindowEnabled(dialog_->ApplyButton()->Window()));
}

TEST_F(PageTest, AnIconFileWithOneImageListsItWithTheListDisabled) {
    const auto icon = Fixture(L"one.ico", fixtures::IconFile(1, {fixtures::SolidIconEntry(24, 24, 8, kGreen)}));
    OpenDialog();
    ChooseByClipboard(icon);
    EXPECT_EQ(ListTexts(IconList()), std::vector<std::wstring>{L"024x024 {8 bit, 256 colors}"});
    EXPECT_EQ(IconList().ListIndex(), 0);
    EXPECT_TRUE(IsWindowVisible(IconList().Window()));
    EXPECT_FALSE(IconList().Enabled());
    EXPECT_FALSE(IsWindowEnabled(IconList().Window()));
    EXPECT_EQ(PreviewBounds().right - PreviewBounds().left, 24);
}

TEST_F(PageTest, AWidePictureIsShrunkIntoTheFrameKeepingItsProportions) {
    const auto png = Fixture(L"wide.png", fixtures::PngRgba(300, 100, Solid(300, 100, kRed)));
    OpenDialog();
    ChooseByClipboard(png);
    EXPECT_EQ(FormatLabel().Caption(), L"300 x 100 - PNG file");
    EXPECT_TRUE(FormatLabel().Visible());
    EXPECT_FALSE(IconList().Visible());
    EXPECT_FALSE(IsWindowVisible(IconList().Window()));
    // The frame's inside is 190 pixels each way: 300 x 100 becomes 190 x 63, centred; the preview's own layout
    // (it sizes itself to its picture) fits the picture into that once more: 189 x 63.
    const RECT want{11, 78, 200, 141};
    const RECT at = PreviewBounds();
    EXPECT_TRUE(EqualRect(&at, &want)) << at.left << "," << at.top << " " << at.right << "," << at.bottom;
    const Capture shot = CaptureClient(Page().Window());
    EXPECT_EQ(shot.at(12, 79), Ref(kRed));
    EXPECT_EQ(shot.at(198, 139), Ref(kRed));
    EXPECT_EQ(shot.at(106, 109), Ref(kRed));
    EXPECT_NE(shot.at(106, 76), Ref(kRed));
    EXPECT_NE(shot.at(106, 142), Ref(kRed));
    EXPECT_NE(shot.at(201, 109), Ref(kRed));
}

TEST_F(PageTest, ASmallBitmapIsShownAtItsOwnSizeInTheMiddle) {
    const auto bmp = Fixture(L"small.bmp", fixtures::Bmp24(20, 20, Solid(20, 20, kGreen)));
    OpenDialog();
    ChooseByClipboard(bmp);
    EXPECT_EQ(FormatLabel().Caption(), L"20 x 20 - Bitmap or JPG file");
    const RECT want{96, 100, 116, 120};
    const RECT at = PreviewBounds();
    EXPECT_TRUE(EqualRect(&at, &want)) << at.left << "," << at.top << " " << at.right << "," << at.bottom;
    const Capture shot = CaptureClient(Page().Window());
    EXPECT_EQ(shot.at(96, 100), Ref(kGreen));
    EXPECT_EQ(shot.at(115, 119), Ref(kGreen));
    EXPECT_NE(shot.at(95, 100), Ref(kGreen));
    EXPECT_NE(shot.at(116, 119), Ref(kGreen));
}

TEST_F(PageTest, TheLabelNamesEachKindOfPicture) {
    // GIFs of 12 x 10 with a border of colour 0 (transparent in the second).
    const std::vector<fixtures::Rgb> table = {{255, 0, 0}, {0, 0, 255}};
    std::vector<uint8_t> indices(12 * 10, 1);
    for (int x = 0; x < 12; ++x) indices[x] = indices[9 * 12 + x] = 0;
    const fixtures::Bytes gif = fixtures::GifBuilder(12, 10, table).Image(0, 0, 12, 10, indices).Trailer().bytes();
    const fixtures::Bytes clearGif =
        fixtures::GifBuilder(12, 10, table).GraphicControl(true, 0).Image(0, 0, 12, 10, indices).Trailer().bytes();
    const fixtures::Bytes alphaBmp = fixtures::Bmp32(4, 3, Solid(4, 3, Bgra{0, 0, 128, 128}));
    RECT frame{0, 0, 635, 635};
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    Rectangle(dc, 4, 4, 20, 20);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    fixtures::Bytes emfBytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(emfBytes.size()), emfBytes.data());
    DeleteEnhMetaFile(emf);
    struct Case {
        const wchar_t* file;
        const fixtures::Bytes& bytes;
        const wchar_t* kind;
    };
    const Case cases[] = {
        {L"plain.gif", gif, L"GIF file"},
        {L"clear.gif", clearGif, L"Transparent GIF"},
        {L"alpha.bmp", alphaBmp, L"Alpha Bitmap"},
        {L"drawing.emf", emfBytes, L"Windows Meta File"},
    };
    OpenDialog();
    for (const Case& c : cases) {
        ChooseByClipboard(Fixture(c.file, c.bytes));
        const cImage32& picture = Preview().SourceImage();
        EXPECT_EQ(FormatLabel().Caption(), std::to_wstring(picture.Width()) + L" x " +
                                               std::to_wstring(picture.Height()) + L" - " + c.kind)
            << c.file;
        EXPECT_TRUE(FormatLabel().Visible());
        EXPECT_TRUE(Preview().Visible());
    }
}

// A one-pixel PNG file whose header claims a picture of that size (with a correct checksum); `whole` keeps its
// data and end, else it holds nothing after the header.
fixtures::Bytes PngClaiming(uint32_t width, uint32_t height, bool whole = false) {
    fixtures::Bytes png = fixtures::PngRgba(1, 1, {kRed});
    if (!whole) png.resize(33);  // signature and the header chunk
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 12; i < 29; ++i) {
        crc ^= png[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return png;
}

TEST_F(PageTest, AFileThatCannotBeDecodedIsReportedAndTheCandidateStays) {
    std::vector<uint8_t> picture = fixtures::PngRgba(30, 20, Solid(30, 20, kRed));
    target_->LoadImageActualSize(picture, 0, 0, 0);
    fixtures::Bytes truncated = fixtures::PngRgba(40, 40, Solid(40, 40, kGreen));
    truncated.resize(truncated.size() / 2);
    const std::string text = "this is text, not a picture\n";
    const struct {
        const wchar_t* name;
        fixtures::Bytes bytes;
        const wchar_t* reason;
    } cases[] = {
        {L"text.png", fixtures::Bytes(text.begin(), text.end()), L"no picture that can be decoded"},
        {L"truncated.png", truncated, L"no picture that can be decoded"},
        {L"empty.png", {}, L"is empty"},
        {L"huge.png", PngClaiming(100000, 100000), L"no picture that can be decoded"},
    };
    OpenDialog();
    ASSERT_EQ(FormatLabel().Caption(), L"30 x 20 - PNG file");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        const auto file = Fixture(c.name, c.bytes);
        const std::wstring told = NoticeOnChoosing(file);
        // The developer is told which file and why; the page still describes and shows the control's picture.
        EXPECT_NE(told.find(file.wstring()), std::wstring::npos) << std::string(told.begin(), told.end());
        EXPECT_NE(told.find(c.reason), std::wstring::npos);
        EXPECT_FALSE(Page().Changed());
        EXPECT_TRUE(Preview().Visible());
        EXPECT_EQ(FormatLabel().Caption(), L"30 x 20 - PNG file");
        std::vector<uint8_t> candidate;
        ASSERT_TRUE(Preview().GetOriginalBytes(candidate));
        EXPECT_EQ(candidate, picture);
    }
    // A copied picture that cannot be read: the preview is cleared, nothing is chosen.
    const fixtures::Bytes broken(64, 0xEE);
    auto pasteBroken = [&] {
        testenv::ClipboardTurn turn;
        ASSERT_TRUE(testenv::SetClipboard({{CF_DIB, testenv::GlobalCopy(broken.data(), broken.size())}}));
        ClickButton(L"cmdClipBoard");
    };
    pasteBroken();
    EXPECT_FALSE(Preview().Visible());
    EXPECT_FALSE(Page().Changed());
    // So too after a picture that was taken: OK then says that the control keeps its picture, and applies nothing.
    ChooseByClipboard(Fixture(L"good.png", fixtures::PngRgba(10, 10, Solid(10, 10, kGreen))));
    pasteBroken();
    EXPECT_FALSE(Preview().Visible());
    ASSERT_TRUE(Page().Changed());
    const std::wstring told = NoticeOn([&] { ClickButton(L"cmdOK"); });
    for (const wchar_t* part : {L"the copied picture cannot be read", L"The control's picture stays as it was."})
        EXPECT_NE(told.find(part), std::wstring::npos) << std::string(told.begin(), told.end());
    ASSERT_TRUE(WaitUntil([&] { return !dialog_->IsLoaded(); }));
    std::vector<uint8_t> kept;
    ASSERT_TRUE(target_->GetOriginalBytes(kept));
    EXPECT_EQ(kept, picture);
    EXPECT_EQ(target_->SourceImage().Width(), 30);
}

TEST_F(PageTest, AClipboardPictureKeepsTheDescriptionOfThePreviousOne) {
    const auto png = Fixture(L"wide.png", fixtures::PngRgba(300, 100, Solid(300, 100, kRed)));
    OpenDialog();
    ChooseByClipboard(png);
    ASSERT_EQ(FormatLabel().Caption(), L"300 x 100 - PNG file");
    // A copied picture (a device-independent bitmap).
    const fixtures::Bytes bmp = fixtures::Bmp24(40, 30, Solid(40, 30, kBlue));
    {
        testenv::ClipboardTurn turn;
        ASSERT_TRUE(testenv::SetClipboard({{CF_DIB, testenv::GlobalCopy(bmp.data() + 14, bmp.size() - 14)}}));
        Page().SetChanged(false);
        ClickButton(L"cmdClipBoard");
    }
    EXPECT_TRUE(Page().Changed());
    EXPECT_EQ(FormatLabel().Caption(), L"300 x 100 - PNG file");
    const RECT at = PreviewBounds();
    EXPECT_EQ(at.right - at.left, 40);
    EXPECT_EQ(at.bottom - at.top, 30);
    EXPECT_EQ(CaptureClient(Page().Window()).at((at.left + at.right) / 2, (at.top + at.bottom) / 2), Ref(kBlue));
    // Applied, the control takes the picture at its own size, kept as a bitmap file to be stored with the form.
    ClickButton(L"cmdApply");
    EXPECT_EQ(target_->ScaleWidth(), 40);
    EXPECT_EQ(target_->ScaleHeight(), 30);
    EXPECT_EQ(fixtures::PixelAt(target_->SourceImage(), 20, 15), kBlue);
    std::vector<uint8_t> kept;
    ASSERT_TRUE(target_->GetOriginalBytes(kept));
    ASSERT_GE(kept.size(), 2u);
    EXPECT_EQ(kept[0], 'B');
    EXPECT_EQ(kept[1], 'M');
}

TEST_F(PageTest, TheOpenDialogOffersTheImageTypes) {
    OpenDialog();
    const bool gdiplus = !testenv::GdiplusHidden();
    ASSERT_EQ(Preview().GDIplusEnabled(), gdiplus);
    std::vector<FileType> offered;
    int selected = -1;
    DWORD style = 0;
    bool dialogEnabled = true;
    Script script;
    script.Then([] { return FindDialog(L"Select Image") != nullptr; })
        .Do([&] {
            const HWND dialog = FindDialog(L"Select Image");
            offered = OpenDialogFileTypes(dialog, &selected);
            style = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE));
            dialogEnabled = IsWindowEnabled(dialog_->hwnd()) != FALSE;
            PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        });
    ClickButton(L"cmdBrowse");
    ASSERT_TRUE(script.Done());

    std::vector<FileType> want = {
        {L"Image Files", L"*gif;*.bmp;*.jpg;*.jpeg;*.ico;*.cur;*.wmf;*.emf;*.png"},
        {L"Bitmaps", L"*.bmp"},
        {L"GIFs", L"*.gif"},
        {L"Icons and Cursors", L"*.ico;*.cur"},
        {L"JPGs", L"*.jpg;*.jpeg"},
        {L"Meta Files", L"*.wmf;*.emf"},
        {L"PNGs", L"*.png"},
    };
    if (gdiplus) {
        want[0].pattern += L";*.tiff";
        want.push_back({L"Tiff", L"*.tiff"});
    }
    want.push_back({L"All Files", L"*.*"});
    EXPECT_EQ(offered.size(), want.size());
    for (size_t i = 0; i < std::min(offered.size(), want.size()); ++i) {
        EXPECT_EQ(offered[i].description, want[i].description) << i;
        EXPECT_EQ(offered[i].pattern, want[i].pattern) << i;
    }
    EXPECT_EQ(selected, 0);
    EXPECT_NE(style & WS_THICKFRAME, 0u);  // resizable
    EXPECT_FALSE(dialogEnabled);           // the open dialog is modal over the property dialog
    // Cancelled: nothing changed.
    EXPECT_FALSE(Page().Changed());
    EXPECT_FALSE(IsWindowEnabled(dialog_->ApplyButton()->Window()));
}

TEST_F(PageTest, AFileChosenInTheOpenDialogBecomesTheCandidate) {
    const auto png = Fixture(L"chosen.png", fixtures::PngRgba(50, 40, Solid(50, 40, kGreen)));
    OpenDialog();
    Script script;
    script.Then([] { return FindDialog(L"Select Image") != nullptr; }).Do([&] {
        ChooseInOpenDialog(FindDialog(L"Select Image"), png.wstring());
    });
    ClickButton(L"cmdBrowse");
    ASSERT_TRUE(WaitUntil([&] { return Page().Changed(); }));
    EXPECT_EQ(FormatLabel().Caption(), L"50 x 40 - PNG file");
    EXPECT_EQ(PreviewBounds().right - PreviewBounds().left, 50);
    std::vector<uint8_t> kept;
    ASSERT_TRUE(Preview().GetOriginalBytes(kept));
    EXPECT_EQ(kept, ReadFile(png));
}

TEST_F(PageTest, ApplyingAfterClearRemovesThePicture) {
    std::vector<uint8_t> picture = fixtures::PngRgba(30, 20, Solid(30, 20, kRed));
    target_->LoadImageActualSize(picture, 0, 0, 0);
    ASSERT_EQ(target_->SourceImage().Width(), 30);
    OpenDialog();
    // The page starts from the control's picture, unchanged.
    EXPECT_EQ(FormatLabel().Caption(), L"30 x 20 - PNG file");
    EXPECT_TRUE(Preview().Visible());
    EXPECT_FALSE(Page().Changed());

    ClickButton(L"Command1");
    EXPECT_TRUE(Page().Changed());
    EXPECT_FALSE(Preview().Visible());
    ClickButton(L"cmdApply");
    EXPECT_FALSE(Page().Changed());
    EXPECT_FALSE(IsWindowEnabled(dialog_->ApplyButton()->Window()));
    // At design time a control without a picture shows the checkerboard.
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(target_->GetOriginalBytes(bytes));
    EXPECT_EQ(target_->SourceImage().ImageType(), imgCheckerBoard);
    const RECT at = target_->Bounds();
    const Capture shot = CaptureClient(designed_->hwnd());
    EXPECT_EQ(shot.at(at.left + 1, at.top + 1), RGB(255, 255, 255));
    EXPECT_EQ(shot.at(at.left + 13, at.top + 1), RGB(0xC0, 0xC0, 0xC0));
}

TEST_F(PageTest, ApplyingAnIconSizeLoadsThatImageIntoTheControl) {
    const auto icon = Fixture(L"three.ico", fixtures::IconFile(1, {fixtures::SolidIconEntry(16, 16, 4, kRed),
                                                                   fixtures::SolidIconEntry(16, 16, 32, kGreen),
                                                                   fixtures::SolidIconEntry(32, 32, 32, kBlue)}));
    OpenDialog();
    ChooseByClipboard(icon);
    ASSERT_EQ(IconList().ListIndex(), 2);
    // The developer picks the 16 x 16 true-colour image with the keyboard: the list has the focus, Up once.
    ClickAt(IconList().Window(), {10, 8});
    ASSERT_TRUE(WaitUntil([&] { return GetFocus() == IconList().Window() || IsChild(IconList().Window(), GetFocus()); }));
    INPUT keys[4] = {};
    for (int i = 0; i < 4; ++i) keys[i].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_UP;
    keys[2].ki.wVk = keys[3].ki.wVk = VK_RETURN;
    keys[1].ki.dwFlags = keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(4, keys, sizeof(INPUT));
    ASSERT_TRUE(WaitUntil([&] { return IconList().ListIndex() == 1 && Preview().Visible(); }));
    EXPECT_EQ(PreviewBounds().right - PreviewBounds().left, 16);
    EXPECT_EQ(CaptureClient(Page().Window()).at(PreviewBounds().left + 8, PreviewBounds().top + 8), Ref(kGreen));

    // OK applies and closes.
    designed_->SetChanged(false);
    ClickButton(L"cmdOK");
    ASSERT_TRUE(WaitUntil([&] { return !dialog_->IsLoaded(); }));
    EXPECT_EQ(target_->SourceImage().Width(), 16);
    EXPECT_EQ(target_->SourceImage().Height(), 16);
    EXPECT_EQ(target_->ScaleWidth(), 16);
    EXPECT_EQ(target_->ScaleHeight(), 16);
    EXPECT_EQ(fixtures::PixelAt(target_->SourceImage(), 8, 8), kGreen);
    // The control keeps the whole file, to be stored with the form.
    std::vector<uint8_t> kept;
    ASSERT_TRUE(target_->GetOriginalBytes(kept));
    const auto file = ReadFile(icon);
    ASSERT_EQ(kept.size(), file.size());
    // The icon reader rewrites the header of each image it decodes in the bytes it reads; the directory stays.
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 6 + 3 * 16, kept.begin()));
    std::vector<std::array<int32_t, 4>> sizes;
    EXPECT_EQ(target_->SourceImage().SourceIconSizes(sizes), 3);
    EXPECT_TRUE(designed_->Changed());
}

// Icon images larger than 256 pixels (their directory bytes hold 512 and 256 both as 0) are listed, shown and
// applied at the size chosen in the list, whatever their order in the file.
TEST_F(PageTest, IconImagesLargerThan256AreShownAndAppliedAtTheSizeChosen) {
    const auto icon = Fixture(L"large.ico", fixtures::IconFile(1, {{fixtures::PngRgba(512, 512, Solid(512, 512, kGreen)), 0, 0, 1, 0},
                                                                   {fixtures::PngRgba(256, 256, Solid(256, 256, kRed)), 0, 0, 1, 0}}));
    OpenDialog();
    ChooseByClipboard(icon);
    EXPECT_EQ(ListTexts(IconList()), (std::vector<std::wstring>{L"256x256 {32 bit, True Color Alpha}",
                                                                 L"512x512 {32 bit, True Color Alpha}"}));
    const struct {
        int index, size;
        Bgra color;
    } choices[] = {{1, 512, kGreen}, {0, 256, kRed}};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.size);
        IconList().SetListIndex(c.index);  // as a developer's choice (the largest is selected already)
        EXPECT_EQ(Preview().SourceImage().Width(), c.size);
        EXPECT_EQ(fixtures::PixelAt(Preview().SourceImage(), 0, 0), c.color);
        ClickButton(L"cmdApply");
        EXPECT_EQ(target_->SourceImage().Width(), c.size);
        EXPECT_EQ(target_->ScaleWidth(), c.size);
        EXPECT_EQ(fixtures::PixelAt(target_->SourceImage(), 0, 0), c.color);
    }
}

// A picture that the selected control could only draw in a bitmap beyond the engine's pixel limit (2^26 - 1) is
// refused, naming the file and the reason, as reading the saved form would refuse it. Here the control turns its
// picture, which turns in the square of its diagonal: 8202 x 8202 for 5800 x 5800, 8192 x 8192 for 8192 x 1;
// 8191 x 1 is taken.
TEST_F(PageTest, APictureTheControlCannotDrawIsRefusedNamingTheFileAndTheReason) {
    std::vector<uint8_t> picture = fixtures::PngRgba(30, 20, Solid(30, 20, kRed));
    target_->RotateEnabled(true);
    target_->LoadImageActualSize(picture, 0, 0, 0);
    const struct {
        const wchar_t* name;
        fixtures::Bytes bytes;
        const wchar_t* square;
    } refused[] = {
        {L"square.png", fixtures::PngOfOneColour(5800, 5800, kGreen), L"8202 x 8202 = 67272804 pixels"},
        {L"long.png", fixtures::PngOfOneColour(8192, 1, kGreen), L"8192 x 8192 = 67108864 pixels"},
    };
    OpenDialog();
    // The candidate stays the control's picture.
    for (const auto& c : refused)
        ExpectRefused(c.name, c.bytes, {L"would show it at its own size and turn it, which it cannot draw", c.square},
                      picture);
    // An icon image chosen in the list after the file was taken is refused when it is applied.
    const auto icon = Fixture(L"long.ico", fixtures::IconFile(1, {{fixtures::PngRgba(200, 200, Solid(200, 200, kBlue)), 200, 200, 1, 0},
                                                                  {fixtures::PngOfOneColour(8192, 1, kGreen), 0, 1, 1, 0}}));
    ChooseByClipboard(icon);
    ASSERT_EQ(IconList().List(0), L"8192x001 {32 bit, True Color Alpha}");
    IconList().SetListIndex(0);
    ASSERT_EQ(Preview().SourceImage().Width(), 8192);
    const std::wstring told = NoticeOn([&] { ClickButton(L"cmdApply"); });
    EXPECT_NE(told.find(L"\"" + icon.wstring() + L"\" cannot be used"), std::wstring::npos);
    EXPECT_NE(told.find(L"8192 x 8192 = 67108864 pixels"), std::wstring::npos);
    EXPECT_EQ(target_->SourceImage().Width(), 30);
    // One pixel less is taken and applied: the control then turns the picture in a square of 8191.
    ChooseByClipboard(Fixture(L"taken.png", fixtures::PngOfOneColour(8191, 1, kGreen)));
    ClickButton(L"cmdOK");
    ASSERT_TRUE(WaitUntil([&] { return !dialog_->IsLoaded(); }));
    EXPECT_EQ(target_->SourceImage().Width(), 8191);
    EXPECT_EQ(target_->ScaleWidth(), 8191);
    EXPECT_EQ(target_->ScaleHeight(), 8191);
    EXPECT_FALSE(PngImage::TooLargeToDraw(target_->Sizes()));
}

// A picture wider or taller than a window can be (32767 pixels) is refused as well, naming the file and the
// reason: the selected control would take its size, which the saved form could not hold, however far inside the
// pixel limit it is (a panorama of 33000 x 1000 pixels holds half of it).
TEST_F(PageTest, APictureWiderOrTallerThanAWindowIsRefusedNamingTheFileAndTheReason) {
    std::vector<uint8_t> picture = fixtures::PngRgba(30, 20, Solid(30, 20, kRed));
    target_->LoadImageActualSize(picture, 0, 0, 0);
    const struct {
        const wchar_t* name;
        fixtures::Bytes bytes;
        const wchar_t* reason;
    } refused[] = {
        {L"wide.png", fixtures::PngOfOneColour(33000, 1, kGreen), L"a control width of 33000 pixels"},
        {L"tall.png", fixtures::PngOfOneColour(1, 33000, kGreen), L"a control height of 33000 pixels"},
        {L"panorama.png", fixtures::PngOfOneColour(33000, 1000, kGreen), L"a control width of 33000 pixels"},
    };
    OpenDialog();
    for (const auto& c : refused)
        ExpectRefused(c.name, c.bytes,
                      {L"would show it at its own size", c.reason, L"outside the 0 to 32767 pixels a window takes"},
                      picture);
    EXPECT_EQ(target_->SourceImage().Width(), 30);
    EXPECT_EQ(target_->ScaleWidth(), 30);
}

// A picture whose file's header gives a size the control cannot draw (PNG, GIF, BMP, an icon's PNG image) is
// refused at once, in the words the page gives once such a picture is decoded, and nothing of it is decoded: the
// image engine's loader chain, through which every reader and GDI+ decode, never runs.
TEST_F(PageTest, APictureTooLargeByItsHeaderIsRefusedWithoutBeingDecoded) {
    std::vector<uint8_t> picture = fixtures::PngRgba(30, 20, Solid(30, 20, kRed));
    target_->LoadImageActualSize(picture, 0, 0, 0);
    constexpr int kSide = 20000;
    // Each file holds its header and a little data, far from its pixels.
    fixtures::GifBuilder gif(kSide, kSide, fixtures::Palette(2));
    gif.Comment("a picture of 20000 x 20000 pixels");
    const size_t block = gif.bytes().size();
    fixtures::Bytes gifFile = gif.Image(0, 0, 1, 1, {0}).Trailer().bytes();
    fixtures::PutU16At(gifFile, block + 5, kSide);
    fixtures::PutU16At(gifFile, block + 7, kSide);
    fixtures::Bytes bmp = {'B', 'M'};
    fixtures::PutU32(bmp, 0);
    fixtures::PutU32(bmp, 0);
    fixtures::PutU32(bmp, 54);
    const fixtures::Bytes info = fixtures::DibHeader(kSide, kSide, 32);
    bmp.insert(bmp.end(), info.begin(), info.end());
    bmp.resize(bmp.size() + 16, 0x80);
    fixtures::PutU32At(bmp, 2, static_cast<uint32_t>(bmp.size()));
    const fixtures::Bytes png = PngClaiming(kSide, kSide, true);
    const struct {
        const wchar_t* name;
        fixtures::Bytes bytes;
    } refused[] = {
        {L"huge.png", png},
        {L"huge.gif", gifFile},
        {L"huge.bmp", bmp},
        {L"huge.ico", fixtures::IconFile(1, {{png, 0, 0, 1, 32}})},
    };
    OpenDialog();
    for (const auto& c : refused) {
        const uint32_t runs = ImageCodeTestAccess::ChainRuns();
        ExpectRefused(c.name, c.bytes,
                      {L"would show it at its own size, which it cannot draw", L"20000 x 20000 = 400000000 pixels"},
                      picture);
        EXPECT_EQ(ImageCodeTestAccess::ChainRuns(), runs) << "decoded";
    }
    EXPECT_EQ(target_->SourceImage().Width(), 30);
}

// An icon file with two images of one size and depth (different pixels) lists both, in the file's order; each
// choice shows its own pixels and is applied as chosen, and the page opened again for the control selects it.
TEST_F(PageTest, IconImagesAlikeInSizeAndDepthAreEachShownAndAppliedAsChosen) {
    const auto icon = Fixture(L"alike.ico", fixtures::IconFile(1, {fixtures::SolidIconEntry(16, 16, 32, kBlue),
                                                                   fixtures::SolidIconEntry(48, 48, 32, kRed),
                                                                   fixtures::SolidIconEntry(48, 48, 32, kGreen)}));
    const struct {
        int index;
        Bgra color;
    } choices[] = {{2, kGreen}, {1, kRed}, {2, kGreen}};
    for (const auto& c : choices) {
        SCOPED_TRACE(c.index);
        OpenDialog();
        ChooseByClipboard(icon);
        ASSERT_EQ(ListTexts(IconList()), (std::vector<std::wstring>{L"016x016 {32 bit, True Color Alpha}",
                                                                     L"048x048 {32 bit, True Color Alpha}",
                                                                     L"048x048 {32 bit, True Color Alpha}"}));
        IconList().SetListIndex(c.index);
        EXPECT_EQ(fixtures::PixelAt(Preview().SourceImage(), 0, 0), c.color);
        ClickButton(L"cmdOK");
        ASSERT_TRUE(WaitUntil([&] { return !dialog_->IsLoaded(); }));
        EXPECT_EQ(fixtures::PixelAt(target_->SourceImage(), 0, 0), c.color);
        OpenDialog();
        EXPECT_EQ(IconList().ListIndex(), c.index);
        EXPECT_EQ(fixtures::PixelAt(Preview().SourceImage(), 0, 0), c.color);
        ClickButton(L"cmdCancel");
        ASSERT_TRUE(WaitUntil([&] { return !dialog_->IsLoaded(); }));
    }
}

// A control read from its form shows one image of its stored icon file, another of which cannot be decoded:
// choosing that one in the page names the stored file, as a file chosen in the page is named.
TEST_F(PageTest, ADamagedImageOfAControlsStoredIconIsReportedNamingTheFile) {
    fixtures::Bytes broken = fixtures::PngRgba(512, 512, Solid(512, 512, kBlue));
    broken.resize(broken.size() / 2);
    const fixtures::Bytes shown = fixtures::PngRgba(256, 256, Solid(256, 256, kGreen));
    const fixtures::Bytes icon = fixtures::IconFile(1, {{shown, 0, 0, 1, 32}, {broken, 0, 0, 1, 32}});
    const std::string text = "[form]\nname = \"Stored\"\nscalemode = 3\nclientwidth = 300\nclientheight = 300\n\n"
                             "[[control]]\nkind = \"PngImage\"\nname = \"Pic\"\nwidth = 256\nheight = 256\n"
                             "iconcx = 256\niconcy = 256\nicondepth = 32\nimage = { file = \"Stored.Pic.ico\" }\n";
    PngImage::Register();
    forms::Form stored(std::function<forms::StoredForm()>([&] {
        return forms::ParseStoredForm(text, L"Stored.toml", [&](const std::wstring&) { return std::optional(icon); });
    }));
    stored.SetUserMode(false);
    stored.Show();
    target_ = std::dynamic_pointer_cast<PngImage>(stored.Find<PngImage>(L"Pic")->KeepAlive());
    ASSERT_EQ(target_->SourceImage().Width(), 256);
    OpenDialog();
    ASSERT_EQ(IconList().ListIndex(), 0);
    const std::wstring told = NoticeOn([&] { IconList().SetListIndex(1); });
    EXPECT_NE(told.find(L"The file \"Stored.Pic.ico\" cannot be used: its image 512x512 {32 bit, True Color Alpha} "
                        L"cannot be decoded"),
              std::wstring::npos)
        << std::string(told.begin(), told.end());
    dialog_.reset();
    target_.reset();
    stored.Unload();
}

// An icon file whose largest image cannot be decoded (its PNG data cut short): the page says so, naming the file,
// the image and the reason; the file's other image can still be chosen and shows; applying the broken one leaves
// the control's picture, and the form, as they were.
TEST_F(PageTest, AnIconImageThatCannotBeDecodedIsNamedAndTheOthersStayChoosable) {
    std::vector<uint8_t> picture = fixtures::PngRgba(30, 20, Solid(30, 20, kRed));
    target_->LoadImageActualSize(picture, 0, 0, 0);
    designed_->SetChanged(false);
    fixtures::Bytes broken = fixtures::PngRgba(512, 512, Solid(512, 512, kBlue));
    broken.resize(broken.size() / 2);
    const auto icon = Fixture(L"broken.ico", fixtures::IconFile(1, {{fixtures::PngRgba(256, 256, Solid(256, 256, kGreen)), 0, 0, 1, 32},
                                                                    {broken, 0, 0, 1, 32}}));
    OpenDialog();
    int applied = 0;
    dialog_->Applied = [&] { ++applied; };
    // Chosen, the file shows its largest image, which cannot be decoded.
    std::wstring told = NoticeOnChoosing(icon);
    for (const std::wstring& part : {L"\"" + icon.wstring() + L"\" cannot be used",
                                     std::wstring(L"its image 512x512 {32 bit, True Color Alpha} cannot be decoded")})
        EXPECT_NE(told.find(part), std::wstring::npos) << std::string(told.begin(), told.end());
    EXPECT_FALSE(Preview().Visible());
    ASSERT_EQ(ListTexts(IconList()), (std::vector<std::wstring>{L"256x256 {32 bit, True Color Alpha}",
                                                                 L"512x512 {32 bit, True Color Alpha}"}));
    EXPECT_TRUE(IconList().Enabled());

    // The other image is chosen and shown.
    IconList().SetListIndex(0);
    EXPECT_TRUE(Preview().Visible());
    EXPECT_EQ(Preview().SourceImage().Width(), 256);
    EXPECT_EQ(fixtures::PixelAt(Preview().SourceImage(), 0, 0), kGreen);

    // The broken one again, then OK: the page says that the control keeps its picture; nothing is applied.
    told = NoticeOn([&] { IconList().SetListIndex(1); });
    EXPECT_NE(told.find(L"cannot be decoded"), std::wstring::npos);
    ASSERT_TRUE(Page().Changed());
    told = NoticeOn([&] { ClickButton(L"cmdOK"); });
    EXPECT_NE(told.find(L"The control's picture stays as it was."), std::wstring::npos)
        << std::string(told.begin(), told.end());
    ASSERT_TRUE(WaitUntil([&] { return !dialog_->IsLoaded(); }));
    EXPECT_EQ(applied, 0);
    EXPECT_FALSE(designed_->Changed());
    std::vector<uint8_t> kept;
    ASSERT_TRUE(target_->GetOriginalBytes(kept));
    EXPECT_EQ(kept, picture);
    EXPECT_EQ(target_->SourceImage().Width(), 30);
}

// The page opened for a control that shows an image of an icon file selects that image, not the largest.
TEST_F(PageTest, OpenedForAControlThatShowsAnIconImageThePageSelectsThatImage) {
    fixtures::Bytes icon = fixtures::IconFile(1, {fixtures::SolidIconEntry(16, 16, 4, kRed),
                                                  fixtures::SolidIconEntry(16, 16, 32, kGreen),
                                                  fixtures::SolidIconEntry(32, 32, 32, kBlue)});
    const struct {
        int size, depth, index;
        Bgra color;
    } shown[] = {{16, 4, 0, kRed}, {16, 32, 1, kGreen}, {32, 32, 2, kBlue}};
    for (const auto& c : shown) {
        SCOPED_TRACE(std::to_string(c.size) + " at " + std::to_string(c.depth) + " bits");
        fixtures::Bytes bytes = icon;
        target_->LoadImageActualSize(bytes, c.size, c.size, c.depth);
        ASSERT_EQ(fixtures::PixelAt(target_->SourceImage(), 0, 0), c.color);
        OpenDialog();
        EXPECT_EQ(IconList().ListIndex(), c.index);
        EXPECT_EQ(fixtures::PixelAt(Preview().SourceImage(), 0, 0), c.color);
        EXPECT_FALSE(Page().Changed());
        ClickButton(L"cmdCancel");
        ASSERT_TRUE(WaitUntil([&] { return !dialog_->IsLoaded(); }));
    }
}

TEST_F(PageTest, CancelLeavesTheControlAsItWas) {
    const auto png = Fixture(L"wide.png", fixtures::PngRgba(300, 100, Solid(300, 100, kRed)));
    OpenDialog();
    ChooseByClipboard(png);
    ClickButton(L"cmdCancel");
    ASSERT_TRUE(WaitUntil([&] { return !dialog_->IsLoaded(); }));
    EXPECT_EQ(target_->SourceImage().ImageType(), imgCheckerBoard);
    EXPECT_FALSE(designed_->Changed());
}

// A drag source that moves the pointer to one point of the screen and drops there.
class DropAt : public IDropSource {
public:
    explicit DropAt(POINT p) : p_(p) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDropSource) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD) override {
        if (escape) return DRAGDROP_S_CANCEL;
        if (asked_++ < 6) {
            SetCursorPos(p_.x + asked_ % 2, p_.y);
            return S_OK;
        }
        return DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    POINT p_;
    int asked_ = 0;
};

TEST_F(PageTest, ADroppedFileKeepsANameOutsideTheSystemCodePage) {
    // Neither name can be written in the system's code page: only the wide names of the drop reach the files.
    const auto first = Fixture(L"图片.png", fixtures::PngRgba(30, 20, Solid(30, 20, kRed)));
    const auto second = Fixture(L"второй.png", fixtures::PngRgba(10, 10, Solid(10, 10, kGreen)));
    OpenDialog();
    for (const POINT at : {POINT{250, 230}, POINT{105, 108}}) {  // on the page itself, then on the preview
        testenv::ClipboardTurn turn;
        ASSERT_TRUE(testenv::SetClipboard({{CF_HDROP, testenv::FileList({first.wstring(), second.wstring()}, true)}}));
        IDataObject* data = nullptr;
        ASSERT_EQ(OleGetClipboard(&data), S_OK);
        Page().SetChanged(false);
        FormatLabel().SetCaption(L"");
        DropAt source(formstest::ToScreen(Page().Window(), at));
        const POINT start = formstest::ToScreen(Page().Window(), at);
        SetCursorPos(start.x, start.y);
        DWORD effect = DROPEFFECT_NONE;
        EXPECT_EQ(DoDragDrop(data, &source, DROPEFFECT_COPY, &effect), DRAGDROP_S_DROP);
        data->Release();
        formstest::ParkCursor();
        EXPECT_TRUE(Page().Changed()) << at.x;
        EXPECT_EQ(FormatLabel().Caption(), L"30 x 20 - PNG file") << at.x;
        EXPECT_EQ(PreviewBounds().right - PreviewBounds().left, 30) << at.x;
    }
}

TEST_F(PageTest, ASelectionWithoutAnImageControlHasNoTarget) {
    OpenDialog();
    Page().SetSelection({});
    EXPECT_EQ(Page().TargetControl(), nullptr);
    auto& label = designed_->Add<forms::Label>(L"Label1");
    Page().SetSelection({label.KeepAlive()});
    EXPECT_EQ(Page().TargetControl(), nullptr);
    // Applying then reaches nothing.
    ClickButton(L"Command1");
    ClickButton(L"cmdApply");
    EXPECT_FALSE(Page().Changed());
}

TEST(PageTextTest, IconSizeTextsAndKeys) {
    struct Case {
        std::array<int32_t, 4> entry;
        const wchar_t* text;
        int32_t key;
    };
    const Case cases[] = {
        {{32, 32, 32, -1}, L"032x032 {32 bit, True Color Alpha}", 1056},
        {{48, 48, 24, static_cast<int32_t>(0xFF000000u)}, L"048x048 {24 bit, True Color}", 2328},
        {{16, 16, 16, 0xFFFF00}, L"016x016 {16 bit, High Color}", 272},
        {{16, 16, 1, 2}, L"016x016 {1 bit, 2 colors}", 257},
        {{256, 256, 32, -1}, L"256x256 {32 bit, True Color Alpha}", 65568},
        {{1000, 8, 8, 256}, L"1000x008 {8 bit, 256 colors}", 8008},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ppgSourceImage::IconSizeText(c.entry), c.text);
        EXPECT_EQ(ppgSourceImage::IconSizeKey(c.entry), c.key);
        // The selected item's text gives back the size and depth it was made from.
        EXPECT_EQ(ppgSourceImage::IconSizeFromText(c.text), (std::array<int32_t, 3>{c.entry[0], c.entry[1], c.entry[2]}))
            << c.key;
    }
    EXPECT_EQ(ppgSourceImage::IconSizeFromText(L"1000x1000 {32 bit, True Color Alpha}"),
              (std::array<int32_t, 3>{1000, 1000, 32}));
    EXPECT_EQ(ppgSourceImage::IconSizeFromText(L""), (std::array<int32_t, 3>{0, 0, 0}));
    // Sizes that no icon has keep their key within 32 bits.
    EXPECT_EQ(ppgSourceImage::IconSizeKey({100000, 100000, 32, -1}), INT32_MAX);
}

}  // namespace
