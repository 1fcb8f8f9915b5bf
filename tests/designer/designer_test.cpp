// The designer on form files of its own making: design mode, selection with the mouse, the property page in its
// modal dialog, saving, and the saved form at run time.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "base/ScopeExit.h"
#include "base/Win32Handles.h"
#include "control/PngImage.h"
#include "designer/FrmDesigner.h"
#include "designer_test_support.h"
#include "forms/Application.h"
#include "forms/ControlFactory.h"
#include "support/file_holder.h"
#include "support/read_only_rename.h"
#include "support/test_env.h"

using namespace designertest;
using fixtures::Bgra;
using formstest::Capture;
using formstest::CaptureClient;

namespace {

constexpr Bgra kRed{0, 0, 255, 255}, kGreen{0, 255, 0, 255};
COLORREF Ref(Bgra c) { return RGB(c.r, c.g, c.b); }

// A form as the project keeps them: the form file in its folder, a picture beside it and one in assets/.
const char kFormText[] = R"([form]
name = "FrmTest"
caption = "测试"
clientwidth = 260
clientheight = 180
backcolor = 0xFFFFFF
scalemode = 3

[[control]]
kind = "PngImage"
name = "ImgLogo"
left = 20
top = 20
width = 40
height = 30
image = { file = "Logo.png" }
opacity = 80

[[control]]
kind = "PngImage"
name = "ImgEmpty"
left = 120
top = 40
width = 90
height = 70
image = { file = "" }

[[control]]
kind = "PngImage"
name = "ImgHidden"
left = 200
top = 120
width = 40
height = 30
visible = false
image = { file = "Logo.png" }

[[control]]
kind = "Label"
name = "Label1"
left = 20
top = 140
width = 200
height = 20
caption = "说明"
)";

// Windows of the thread: the shown one with that title, whatever its class.
HWND FindShown(const wchar_t* title) {
    HWND found = nullptr;
    for (HWND h = FindWindowExW(nullptr, nullptr, nullptr, title); h; h = FindWindowExW(nullptr, h, nullptr, title)) {
        DWORD process = 0;
        if (GetWindowThreadProcessId(h, &process) == GetCurrentThreadId() && IsWindowVisible(h)) found = h;
    }
    return found;
}

// The child window (at any depth) that shows that text.
HWND FindChild(HWND parent, const wchar_t* text) {
    struct Search {
        const wchar_t* text;
        HWND found;
    } search{text, nullptr};
    EnumChildWindows(
        parent,
        [](HWND hwnd, LPARAM param) CALLBACK -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            wchar_t t[64] = {};
            GetWindowTextW(hwnd, t, 64);
            if (std::wstring(t) == s->text) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class DesignerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { forms::RegisterControlKind<PngImage>(); }

    void SetUp() override {
        formstest::ParkCursor();
        root_ = testenv::TempDir();
        std::filesystem::create_directories(root_ / L"forms");
        std::filesystem::create_directories(root_ / L"assets");
        formFile_ = root_ / L"forms" / L"FrmTest.toml";
        logo_ = fixtures::PngRgba(40, 30, Solid(40, 30, kRed));
        WriteFile(formFile_, fixtures::Bytes(kFormText, kFormText + sizeof kFormText - 1));
        WriteFile(root_ / L"assets" / L"Logo.png", logo_);
    }
    void TearDown() override {
        designer_.reset();
        formstest::ParkCursor();
    }

    void OpenDesigner() {
        designer_ = std::make_unique<FrmDesigner>(formFile_);
        designer_->Show();
        ASSERT_TRUE(designer_->Surface().IsLoaded());
    }
    DesignSurface& Surface() { return designer_->Surface(); }
    PngImage& Image(const wchar_t* name) { return *Surface().Find<PngImage>(name); }
    // A real click on a control of the designed form.
    void ClickControl(const forms::Control& c, int dx = 5, int dy = 5) {
        ClickAt(Surface().hwnd(), {c.Bounds().left + dx, c.Bounds().top + dy});
    }

    std::filesystem::path root_, formFile_;
    fixtures::Bytes logo_;
    std::unique_ptr<FrmDesigner> designer_;
};

TEST_F(DesignerTest, TheFormOpensInDesignMode) {
    OpenDesigner();
    EXPECT_FALSE(Surface().UserMode());
    EXPECT_FALSE(Surface().Changed());
    EXPECT_EQ(designer_->Caption(), L"Quorvel Designer - FrmTest.toml");
    // The picture's source bytes are kept; the control without a picture shows the checkerboard.
    std::vector<uint8_t> kept;
    ASSERT_TRUE(Image(L"ImgLogo").GetOriginalBytes(kept));
    EXPECT_EQ(kept, logo_);
    EXPECT_FALSE(Image(L"ImgEmpty").GetOriginalBytes(kept));
    EXPECT_EQ(Image(L"ImgEmpty").SourceImage().ImageType(), imgCheckerBoard);
    const Capture shot = CaptureClient(Surface().hwnd());
    EXPECT_EQ(shot.at(121, 41), RGB(255, 255, 255));
    EXPECT_EQ(shot.at(133, 41), RGB(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(shot.at(133, 53), RGB(255, 255, 255));
}

TEST_F(DesignerTest, APressSelectsTheControlUnderThePointerAndFramesIt) {
    OpenDesigner();
    PngImage& logo = Image(L"ImgLogo");
    int clicks = 0, presses = 0;
    logo.Click = [&](int16_t) { ++clicks; };
    logo.MouseDown = [&](int16_t&, int16_t&, float&, float&) { ++presses; };
    EXPECT_FALSE(IsWindowEnabled(designer_->PropertiesButton()->Window()));

    ClickControl(logo);
    ASSERT_TRUE(WaitUntil([&] { return Surface().Selection().get() == &logo; }));
    ASSERT_TRUE(WaitUntil([] { return HIWORD(GetQueueStatus(QS_INPUT)) == 0; }));  // the release too
    PumpFor(50);
    EXPECT_EQ(clicks, 0);  // the control itself gets no mouse at design time
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(designer_->SelectionLabel()->Caption(), L"ImgLogo (PngImage)");
    EXPECT_TRUE(IsWindowEnabled(designer_->PropertiesButton()->Window()));
    // The frame: two pixels around the control.
    const COLORREF frame = GetSysColor(COLOR_HIGHLIGHT);
    Capture shot = CaptureClient(Surface().hwnd());
    EXPECT_EQ(shot.at(18, 18), frame);
    EXPECT_EQ(shot.at(19, 30), frame);
    EXPECT_EQ(shot.at(61, 51), frame);
    EXPECT_EQ(shot.at(60, 50), frame);
    EXPECT_NE(shot.at(20, 20), frame);
    EXPECT_NE(shot.at(17, 17), frame);

    // A label is selected too, but it has no property page here.
    ClickControl(*Surface().Find(L"Label1"));
    ASSERT_TRUE(WaitUntil([&] { return Surface().Selection().get() == Surface().Find(L"Label1"); }));
    EXPECT_FALSE(IsWindowEnabled(designer_->PropertiesButton()->Window()));
    shot = CaptureClient(Surface().hwnd());
    EXPECT_NE(shot.at(18, 18), frame);
    EXPECT_EQ(shot.at(18, 138), frame);

    // A control hidden at run time is shown and selected in the designer.
    PngImage& hidden = Image(L"ImgHidden");
    EXPECT_FALSE(hidden.Visible());
    EXPECT_EQ(CaptureClient(Surface().hwnd()).at(205, 125), Ref(kRed));
    ClickControl(hidden);
    ASSERT_TRUE(WaitUntil([&] { return Surface().Selection().get() == &hidden; }));
    EXPECT_TRUE(IsWindowEnabled(designer_->PropertiesButton()->Window()));

    // Pressing where no control is selects nothing.
    ClickAt(Surface().hwnd(), {240, 10});
    ASSERT_TRUE(WaitUntil([&] { return !Surface().Selection(); }));
    EXPECT_EQ(designer_->SelectionLabel()->Caption(), L"Nothing selected");
    EXPECT_NE(CaptureClient(Surface().hwnd()).at(18, 138), frame);
}

TEST_F(DesignerTest, SavingAnUnchangedFormGivesTheSameFiles) {
    OpenDesigner();
    const auto before = std::filesystem::last_write_time(root_ / L"assets" / L"Logo.png");
    ASSERT_TRUE(designer_->SaveForm());
    EXPECT_EQ(ReadFile(formFile_), fixtures::Bytes(kFormText, kFormText + sizeof kFormText - 1));
    EXPECT_EQ(ReadFile(root_ / L"assets" / L"Logo.png"), logo_);
    EXPECT_EQ(std::filesystem::last_write_time(root_ / L"assets" / L"Logo.png"), before);
    EXPECT_FALSE(std::filesystem::exists(root_ / L"forms" / L"Logo.png"));
}

// A form file whose lines end in CR LF is saved with CR LF at the end of every line: the lines it had, the changed
// one and its comments.
TEST_F(DesignerTest, AFormWhoseLinesEndInCrLfIsSavedSo) {
    auto crlf = [](std::string text) {
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) text.insert(at, "\r");
        return text;
    };
    std::string text = std::string("# The designer's test form.\n\n") + kFormText;
    text.insert(text.find("[[control]]"), "# The logo.\n");
    text += "\n# The end.\n";
    const std::string file = crlf(text);
    WriteFile(formFile_, fixtures::Bytes(file.begin(), file.end()));
    OpenDesigner();
    Image(L"ImgLogo").SetLeft(24);
    ASSERT_TRUE(designer_->SaveForm());
    text.replace(text.find("left = 20"), 9, "left = 24");
    const std::string want = crlf(text);
    EXPECT_EQ(ReadFile(formFile_), fixtures::Bytes(want.begin(), want.end()));
}

// Comments at the end of lines stay there: a form saved unchanged gives back its file, and a changed key keeps its
// comment at the end of its line, a new picture's too; those of unchanged lines stay as they were.
TEST_F(DesignerTest, CommentsAtTheEndOfALineAreSavedWithTheirLines) {
    std::string text = kFormText;
    const auto note = [&text](const std::string& line, const char* comment) {
        const size_t at = text.find(line + "\n");
        ASSERT_NE(at, std::string::npos) << line;
        text.insert(at + line.size(), comment);
    };
    note("caption = \"测试\"", " # the title");
    note("[[control]]", "  # the logo");
    note("left = 20", " # from the edge");
    note("image = { file = \"Logo.png\" }", " # red");
    note("opacity = 80", " # faint");
    note("caption = \"说明\"", "\t# the label's");
    WriteFile(formFile_, fixtures::Bytes(text.begin(), text.end()));
    OpenDesigner();
    ASSERT_TRUE(designer_->SaveForm());
    EXPECT_EQ(ReadFile(formFile_), fixtures::Bytes(text.begin(), text.end()));

    Image(L"ImgLogo").SetLeft(24);
    std::vector<uint8_t> green = fixtures::PngRgba(40, 30, Solid(40, 30, kGreen));
    Image(L"ImgLogo").LoadImageActualSize(green, 0, 0, 0);
    Surface().Find<forms::Label>(L"Label1")->SetCaption(L"说明书");
    Surface().SetChanged(true);
    ASSERT_TRUE(designer_->SaveForm());
    const auto change = [&text](const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
    };
    change("left = 20 # from the edge", "left = 24 # from the edge");
    change("image = { file = \"Logo.png\" } # red", "image = { file = \"FrmTest.ImgLogo.image.png\" } # red");
    change("caption = \"说明\"\t# the label's", "caption = \"说明书\"\t# the label's");
    const fixtures::Bytes saved = ReadFile(formFile_);
    EXPECT_EQ(std::string(saved.begin(), saved.end()), text);
}

// Saving first reads the form it is about to write, as the designer and the program read forms: a setting that the
// reader refuses (a label's font of 5000 points, which nothing in the designer stops) keeps every file as it
// was; the message names the control and the key; the form stays open and changed.
TEST_F(DesignerTest, AFormThatCouldNotBeOpenedAgainIsNeverWritten) {
    OpenDesigner();
    const fixtures::Bytes before = ReadFile(formFile_);
    forms::Label& label = *Surface().Find<forms::Label>(L"Label1");
    forms::FontSpec font = label.Font();
    font.size = 5000;
    label.SetFont(font);
    Image(L"ImgLogo").SetLeft(24);
    Surface().SetChanged(true);

    std::wstring told;
    Script script;
    ReadAndClose(script, L"Quorvel Designer", told);
    EXPECT_FALSE(designer_->SaveForm());
    ASSERT_TRUE(WaitUntil([&] { return script.Done(); }));
    for (const std::wstring& part : {formFile_.wstring() + L": the form was not saved",
                                     std::wstring(L"FrmTest.Label1, key \"FontSize\"")})
        EXPECT_NE(told.find(part), std::wstring::npos) << std::string(told.begin(), told.end());
    EXPECT_EQ(ReadFile(formFile_), before);
    std::vector<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(root_ / L"forms"))
        names.push_back(entry.path().filename().wstring());
    EXPECT_EQ(names, std::vector<std::wstring>{L"FrmTest.toml"});
    EXPECT_TRUE(Surface().IsLoaded());
    EXPECT_TRUE(Surface().Changed());

    // Once the font is one a form holds, the same save goes through.
    font.size = 12;
    label.SetFont(font);
    EXPECT_TRUE(designer_->SaveForm());
    EXPECT_FALSE(Surface().Changed());
}

// A file that the save would replace is marked read-only (the form file, or a picture file of the name the save
// gives a control's new picture, left by an earlier save): the designer says so at once, as Windows programs do,
// and writes nothing, not even the files it could write; the form stays changed.
TEST_F(DesignerTest, AReadOnlyFileIsNotSavedOverAndNothingIsWritten) {
    const auto earlier = root_ / L"forms" / L"FrmTest.ImgLogo.image.png";
    const ScopeExit writable([&] {
        for (const auto& file : {formFile_, earlier}) SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    });
    const fixtures::Bytes green = fixtures::PngRgba(40, 30, Solid(40, 30, kGreen));
    for (const auto& readOnly : {formFile_, earlier}) {
        SCOPED_TRACE(readOnly.filename().string());
        WriteFile(earlier, logo_);
        ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
        OpenDesigner();
        std::vector<uint8_t> bytes = green;
        Image(L"ImgLogo").LoadImageActualSize(bytes, 0, 0, 0);
        ASSERT_TRUE(Surface().Changed());
        std::wstring told;
        Script script;
        ReadAndClose(script, L"Quorvel Designer", told);
        EXPECT_FALSE(designer_->SaveForm());
        ASSERT_TRUE(WaitUntil([&] { return script.Done(); }));
        EXPECT_NE(told.find(readOnly.wstring() + L" is read-only, so the form was not saved"), std::wstring::npos)
            << std::string(told.begin(), told.end());
        EXPECT_EQ(ReadFile(formFile_), fixtures::Bytes(kFormText, kFormText + sizeof kFormText - 1));
        EXPECT_EQ(ReadFile(earlier), logo_);
        EXPECT_TRUE(GetFileAttributesW(readOnly.c_str()) & FILE_ATTRIBUTE_READONLY);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_ / L"forms"), std::filesystem::directory_iterator()), 2);
        EXPECT_TRUE(Surface().Changed());
        designer_.reset();
        SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

// Every file under a folder, with its bytes.
std::map<std::filesystem::path, fixtures::Bytes> FilesUnder(const std::filesystem::path& folder) {
    std::map<std::filesystem::path, fixtures::Bytes> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path()] = ReadFile(entry.path());
    return files;
}

// Opens a file as another program that reads it does (sharing reading only), until destroyed.
struct HeldOpen {
    explicit HeldOpen(const std::filesystem::path& path)
        : file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    win::UniqueFile file;
};

// A form whose two pictures an earlier save wrote beside it, opened, and a new picture given to each of its three
// image controls: the save replaces two pictures, makes one (FrmTest.ImgEmpty.image.png) and replaces the form
// file last.
class SaveAllOrNothingTest : public DesignerTest {
protected:
    void SetUp() override {
        DesignerTest::SetUp();
        logoFile_ = root_ / L"forms" / L"FrmTest.ImgLogo.image.png";
        hiddenFile_ = root_ / L"forms" / L"FrmTest.ImgHidden.image.png";
        madeFile_ = root_ / L"forms" / L"FrmTest.ImgEmpty.image.png";
        std::string text = kFormText;
        for (const char* control : {"ImgLogo", "ImgHidden"}) {
            const std::string old = "image = { file = \"Logo.png\" }";
            text.replace(text.find(old), old.size(), "image = { file = \"FrmTest." + std::string(control) + ".image.png\" }");
        }
        WriteFile(formFile_, fixtures::Bytes(text.begin(), text.end()));
        WriteFile(logoFile_, logo_);
        WriteFile(hiddenFile_, logo_);
        OpenDesigner();
        for (const wchar_t* control : {L"ImgLogo", L"ImgEmpty", L"ImgHidden"}) {
            std::vector<uint8_t> green = fixtures::PngRgba(40, 30, Solid(40, 30, kGreen));
            Image(control).LoadImageActualSize(green, 0, 0, 0);
        }
        Surface().SetChanged(true);
        before_ = FilesUnder(root_);
    }
    // Saves; the message of the refusal, "" when the save went through.
    std::wstring Save() {
        try {
            Surface().Save();
            return {};
        } catch (const forms::FormFileError& error) {
            return error.text();
        }
    }

    std::filesystem::path logoFile_, hiddenFile_, madeFile_;
    std::map<std::filesystem::path, fixtures::Bytes> before_;
};

// Another program has a file open that the save would replace (the form file, or the last picture): the designer
// says that this file is in use and writes nothing, not even the files before it; the form stays changed. Once
// the program lets go, the same save goes through.
TEST_F(SaveAllOrNothingTest, AFileInUseIsNamedAndNothingIsWritten) {
    for (const auto& held : {formFile_, hiddenFile_}) {
        SCOPED_TRACE(held.filename().string());
        std::wstring told;
        {
            const HeldOpen reader(held);
            ASSERT_TRUE(reader.file);
            told = Save();
        }
        EXPECT_NE(told.find(held.wstring() + L" is in use by another program, so the form was not saved"),
                  std::wstring::npos)
            << std::string(told.begin(), told.end());
        EXPECT_EQ(FilesUnder(root_), before_);
        EXPECT_TRUE(Surface().Changed());
    }
    EXPECT_EQ(Save(), L"");
    EXPECT_EQ(ReadFile(madeFile_), ReadFile(logoFile_));
    EXPECT_NE(ReadFile(logoFile_), logo_);
}

// A program that has a file open for a moment only (a virus scanner reading the form file) is waited for: the save
// goes through once it lets go.
TEST_F(SaveAllOrNothingTest, AFileHeldForAMomentIsWaitedFor) {
    auto reader = std::make_unique<HeldOpen>(formFile_);
    ASSERT_TRUE(reader->file);
    std::thread letGo([&reader] {
        Sleep(200);
        reader.reset();
    });
    const std::wstring told = Save();
    letGo.join();
    EXPECT_EQ(told, L"");
    EXPECT_EQ(ReadFile(madeFile_), ReadFile(logoFile_));
    EXPECT_NE(ReadFile(logoFile_), logo_);
    EXPECT_FALSE(Surface().Changed());
}

// A file that nobody held when the save looked is held once the first picture is replaced (the form file by a
// program that reads it): its replacement fails, and the files replaced before it get back what they held, the
// file the save made is removed; the message names the held file and says that no file changed.
TEST_F(SaveAllOrNothingTest, AReplacementThatFailsPutsBackTheFilesReplacedBeforeIt) {
    std::optional<HeldOpen> reader;
    std::wstring told;
    int renames = 0;
    {
        testenv::ReadOnlyRenameRefused firstRename([&] { reader.emplace(formFile_); });
        ASSERT_TRUE(firstRename.Swapped());
        told = Save();
        renames = firstRename.Renames();
    }
    ASSERT_TRUE(reader && reader->file);
    reader.reset();
    EXPECT_NE(told.find(formFile_.wstring() + L" is in use by another program, so the form was not saved"),
              std::wstring::npos)
        << std::string(told.begin(), told.end());
    EXPECT_NE(told.find(L"No file was changed."), std::wstring::npos) << std::string(told.begin(), told.end());
    EXPECT_GE(renames, 6) << "three files written, the form file tried, two put back";
    EXPECT_EQ(FilesUnder(root_), before_);
    EXPECT_TRUE(Surface().Changed());
}

// Should the files written before the failure be held too (a scanner that opens every file of the folder from the
// second file the save makes on, and never lets go), they cannot be put back: the message names each of them with
// what it holds now, and that is what they hold.
TEST_F(SaveAllOrNothingTest, FilesThatCannotBePutBackAreNamedWithWhatTheyHold) {
    std::optional<testenv::FileHolder> scanner;
    std::wstring told;
    {
        testenv::ReadOnlyRenameRefused firstRename(
            [&] { scanner.emplace(root_ / L"forms", testenv::FileHolder::kForever); });
        told = Save();
        ASSERT_TRUE(scanner && scanner->Watching());
        scanner.reset();
    }
    const std::string said(told.begin(), told.end());
    EXPECT_EQ(told.find(hiddenFile_.wstring() + L" is in use by another program, so the form was not saved"), 0u)
        << said;
    EXPECT_NE(told.find(L"\n" + madeFile_.wstring() + L": was made by this save ("), std::wstring::npos) << said;
    EXPECT_NE(told.find(L"\n" + logoFile_.wstring() + L": holds what this save wrote ("), std::wstring::npos) << said;
    EXPECT_EQ(told.find(L"No file was changed."), std::wstring::npos) << said;
    auto now = FilesUnder(root_);
    EXPECT_EQ(now[hiddenFile_], before_[hiddenFile_]);
    EXPECT_EQ(now[formFile_], before_[formFile_]);
    EXPECT_NE(now[logoFile_], before_[logoFile_]);
    EXPECT_EQ(now[logoFile_], fixtures::PngRgba(40, 30, Solid(40, 30, kGreen)));
    EXPECT_EQ(now[madeFile_], now[logoFile_]);
    EXPECT_EQ(now.size(), before_.size() + 1);
}

// Each file is saved under a name of its own beside it first: a file of the user's named as the form file with
// ".saving" after it (as saves once named the file they wrote first), even a read-only one, is never touched.
TEST_F(DesignerTest, SavingLeavesTheUsersFileOfTheOldTemporaryNameAlone) {
    const auto mine = root_ / L"forms" / L"FrmTest.toml.saving";
    const fixtures::Bytes notes{'m', 'y', ' ', 'n', 'o', 't', 'e', 's'};
    // Whatever the save did, the test's folder can be removed afterwards.
    const ScopeExit writable([&] {
        for (const auto& file : {mine, formFile_}) SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    });
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        WriteFile(formFile_, fixtures::Bytes(kFormText, kFormText + sizeof kFormText - 1));
        SetFileAttributesW(mine.c_str(), FILE_ATTRIBUTE_NORMAL);
        WriteFile(mine, notes);
        if (readOnly) {
            ASSERT_TRUE(SetFileAttributesW(mine.c_str(), FILE_ATTRIBUTE_READONLY));
        }
        OpenDesigner();
        Image(L"ImgLogo").SetLeft(24);
        EXPECT_NO_THROW(Surface().Save());
        std::string saved = kFormText;
        saved.replace(saved.find("left = 20"), 9, "left = 24");
        EXPECT_EQ(ReadFile(formFile_), fixtures::Bytes(saved.begin(), saved.end()));
        EXPECT_EQ(ReadFile(mine), notes);
        EXPECT_EQ((GetFileAttributesW(mine.c_str()) & FILE_ATTRIBUTE_READONLY) != 0, readOnly);
        std::vector<std::wstring> names;
        for (const auto& entry : std::filesystem::directory_iterator(root_ / L"forms"))
            names.push_back(entry.path().filename().wstring());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::wstring>{L"FrmTest.toml", L"FrmTest.toml.saving"}));
        designer_.reset();
    }
}

TEST_F(DesignerTest, APictureChosenOnThePageIsSavedAndShownAtRunTimeAtItsOwnSize) {
    const auto chosen = root_ / L"chosen.png";
    const fixtures::Bytes picture = fixtures::PngRgba(64, 48, Solid(64, 48, kGreen));
    WriteFile(chosen, picture);
    OpenDesigner();
    ClickControl(Image(L"ImgEmpty"));
    ASSERT_TRUE(WaitUntil([&] { return Surface().Selection().get() == &Image(L"ImgEmpty"); }));

    // The page in its modal dialog: browse, choose the file in the open dialog, OK.
    HWND page = nullptr;
    Script script;
    script.Then([&] { return (page = FindShown(L"Image Source")) != nullptr; })
        .Do([&] { ClickWindow(FindChild(page, L"浏览")); })
        .Then([] { return FindDialog(L"Select Image") != nullptr; })
        .Do([&] { ChooseInOpenDialog(FindDialog(L"Select Image"), chosen.wstring()); })
        .Then([&] { return FindDialog(L"Select Image") == nullptr && IsWindowEnabled(FindChild(page, L"Apply")); })
        .Do([&] { ClickWindow(FindChild(page, L"OK")); });
    ClickWindow(designer_->PropertiesButton()->Window());
    ASSERT_TRUE(WaitUntil([&] { return script.Done() && !FindShown(L"Image Source"); }))
        << "steps done: " << script.StepsDone();

    // The control shows the picture at its own size; the form is changed.
    PngImage& image = Image(L"ImgEmpty");
    EXPECT_EQ(image.ScaleWidth(), 64);
    EXPECT_EQ(image.ScaleHeight(), 48);
    EXPECT_TRUE(Surface().Changed());
    EXPECT_EQ(designer_->Caption(), L"Quorvel Designer - FrmTest.toml *");
    EXPECT_EQ(CaptureClient(Surface().hwnd()).at(150, 70), Ref(kGreen));

    // Saved with a real click: the form file names the picture, which lies beside it.
    ClickWindow(designer_->SaveButton()->Window());
    ASSERT_TRUE(WaitUntil([&] { return !Surface().Changed(); }));
    const fixtures::Bytes text = ReadFile(formFile_);
    const std::string saved(text.begin(), text.end());
    EXPECT_NE(saved.find("image = { file = \"FrmTest.ImgEmpty.image.png\" }"), std::string::npos) << saved;
    EXPECT_EQ(ReadFile(root_ / L"forms" / L"FrmTest.ImgEmpty.image.png"), picture);
    EXPECT_EQ(designer_->Caption(), L"Quorvel Designer - FrmTest.toml");
    designer_.reset();

    // At run time the control restores the picture from the saved form and shows it at its own size.
    FormDocument document(formFile_);
    forms::Form runtime([&] { return document.Read(); });
    runtime.Show();
    PngImage* restored = runtime.Find<PngImage>(L"ImgEmpty");
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->ScaleWidth(), 64);
    EXPECT_EQ(restored->ScaleHeight(), 48);
    EXPECT_EQ(restored->SourceImage().Width(), 64);
    const RECT at = restored->Bounds();
    EXPECT_EQ(at.left, 120);
    EXPECT_EQ(at.top, 40);
    const Capture shot = CaptureClient(runtime.hwnd());
    EXPECT_EQ(shot.at(120, 40), Ref(kGreen));
    EXPECT_EQ(shot.at(183, 87), Ref(kGreen));
    EXPECT_NE(shot.at(184, 88), Ref(kGreen));
}

// The page refuses a picture that the selected control could not draw (turned at its own size, a picture of
// 8192 x 1 needs a square of 8192 x 8192, one pixel beyond the engine's limit), naming the file and the reason: the
// control keeps its picture, and the form is saved as one that opens again.
TEST_F(DesignerTest, APictureTheFormCouldNotHoldIsRefusedAndTheSavedFormOpens) {
    std::string text = kFormText;
    text.replace(text.find("opacity = 80\n"), 13, "opacity = 80\nprops = 257\n");  // ImgLogo turns
    WriteFile(formFile_, fixtures::Bytes(text.begin(), text.end()));
    const auto chosen = root_ / L"long.png";
    WriteFile(chosen, fixtures::PngOfOneColour(8192, 1, kGreen));
    OpenDesigner();
    ASSERT_TRUE(Image(L"ImgLogo").RotateEnabled());
    ClickControl(Image(L"ImgLogo"));
    ASSERT_TRUE(WaitUntil([&] { return Surface().Selection().get() == &Image(L"ImgLogo"); }));

    // Browse, choose the file in the open dialog; the page says why it cannot be used; OK.
    HWND page = nullptr;
    std::wstring told;
    Script script;
    script.Then([&] { return (page = FindShown(L"Image Source")) != nullptr; })
        .Do([&] { ClickWindow(FindChild(page, L"浏览")); })
        .Then([] { return FindDialog(L"Select Image") != nullptr; })
        .Do([&] { ChooseInOpenDialog(FindDialog(L"Select Image"), chosen.wstring()); })
        .Then([&] {
            // The notice, or (a picture taken) the Apply button enabled.
            if (const HWND notice = FindDialog(L"Image Source")) {
                told = DialogText(notice);
                PostMessageW(notice, WM_COMMAND, IDOK, 0);
                return true;
            }
            return FindDialog(L"Select Image") == nullptr && IsWindowEnabled(FindChild(page, L"Apply"));
        })
        .Then([] { return FindDialog(L"Image Source") == nullptr; })
        .Do([&] { ClickWindow(FindChild(page, L"OK")); });
    ClickWindow(designer_->PropertiesButton()->Window());
    ASSERT_TRUE(WaitUntil([&] { return script.Done() && !FindShown(L"Image Source"); }))
        << "steps done: " << script.StepsDone();
    for (const std::wstring& part : {L"\"" + chosen.wstring() + L"\" cannot be used",
                                     std::wstring(L"would show it at its own size and turn it, which it cannot draw"),
                                     std::wstring(L"8192 x 8192 = 67108864 pixels")})
        EXPECT_NE(told.find(part), std::wstring::npos) << std::string(told.begin(), told.end());
    EXPECT_EQ(Image(L"ImgLogo").SourceImage().Width(), 40);

    // Saved, the form opens again at run time with the control's own picture.
    ASSERT_TRUE(designer_->SaveForm());
    designer_.reset();
    FormDocument document(formFile_);
    forms::Form runtime([&] { return document.Read(); });
    try {
        runtime.Show();
    } catch (const forms::FormFileError& e) {
        FAIL() << "the saved form does not open: " << e.what();
    }
    PngImage* logo = runtime.Find<PngImage>(L"ImgLogo");
    ASSERT_NE(logo, nullptr);
    EXPECT_TRUE(logo->RotateEnabled());
    EXPECT_EQ(logo->SourceImage().Width(), 40);
    EXPECT_EQ(logo->SourceImage().Height(), 30);
}

TEST_F(DesignerTest, ClosingAChangedFormAsksWhetherToSave) {
    OpenDesigner();
    std::vector<uint8_t> picture = fixtures::PngRgba(10, 10, Solid(10, 10, kGreen));
    Image(L"ImgEmpty").LoadImageActualSize(picture, 0, 0, 0);
    ASSERT_TRUE(Surface().Changed());
    // Cancel keeps the designer open; No closes it without saving.
    Script script;
    script.Then([] { return FindDialog(L"Quorvel Designer") != nullptr; })
        .Do([] { PostMessageW(FindDialog(L"Quorvel Designer"), WM_COMMAND, IDCANCEL, 0); })
        .Then([] { return FindDialog(L"Quorvel Designer") == nullptr; });
    PostMessageW(designer_->hwnd(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return script.Done(); }));
    EXPECT_TRUE(designer_->IsLoaded());

    Script no;
    no.Then([] { return FindDialog(L"Quorvel Designer") != nullptr; }).Do([] {
        PostMessageW(FindDialog(L"Quorvel Designer"), WM_COMMAND, IDNO, 0);
    });
    // The designed form's close box asks the designer.
    PostMessageW(Surface().hwnd(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !designer_->IsLoaded(); }));
    EXPECT_FALSE(Surface().IsLoaded());
    MSG quit;
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(ReadFile(formFile_), fixtures::Bytes(kFormText, kFormText + sizeof kFormText - 1));
}

TEST_F(DesignerTest, AFormFileThatCannotBeReadIsReported) {
    WriteFile(formFile_, fixtures::Bytes{'[', 'f'});
    designer_ = std::make_unique<FrmDesigner>(formFile_);
    EXPECT_THROW(designer_->Show(), forms::FormFileError);
    EXPECT_FALSE(designer_->IsLoaded());
    std::filesystem::remove(root_ / L"assets" / L"Logo.png");
    WriteFile(formFile_, fixtures::Bytes(kFormText, kFormText + sizeof kFormText - 1));
    try {
        designer_->Show();
        ADD_FAILURE() << "a missing picture loads";
    } catch (const forms::FormFileError& e) {
        EXPECT_NE(e.text().find(L"Logo.png"), std::wstring::npos);
    }
}

// A good form whose window the system does not make (Wine makes none with a caption of 2^20 characters): the
// designer says so, naming the file, and never writes the form it did not load.
TEST_F(DesignerTest, AFormWhoseWindowCannotBeMadeIsReportedAndNeverSaved) {
    std::string text = kFormText;
    const std::string caption = "caption = \"测试\"";
    text.replace(text.find(caption), caption.size(), "caption = \"" + std::string(1 << 20, 'x') + "\"");
    const fixtures::Bytes file(text.begin(), text.end());
    WriteFile(formFile_, file);
    designer_ = std::make_unique<FrmDesigner>(formFile_);
    try {
        designer_->Show();
        ADD_FAILURE() << "the designer opened";
    } catch (const forms::FormFileError& e) {
        EXPECT_NE(e.text().find(L"FrmTest.toml: the system did not make the form's window"), std::wstring::npos)
            << e.what();
    }
    EXPECT_FALSE(designer_->IsLoaded());
    EXPECT_FALSE(Surface().IsLoaded());
    EXPECT_THROW(Surface().Save(), forms::FormFileError);
    EXPECT_EQ(ReadFile(formFile_), file);
}

TEST_F(DesignerTest, ImageControlsWhosePicturesCannotBeDecodedAreReported) {
    WriteFile(root_ / L"assets" / L"Logo.png", fixtures::Bytes(100, 0x5A));
    std::wstring told;
    Script script;
    ReadAndClose(script, L"Quorvel Designer", told);
    OpenDesigner();
    ASSERT_TRUE(WaitUntil([&] { return script.Done(); }));
    // Both controls that name the file, and the file; the control without a picture is not named.
    for (const wchar_t* named : {L"ImgLogo", L"ImgHidden", L"\"Logo.png\""})
        EXPECT_NE(told.find(named), std::wstring::npos) << std::string(told.begin(), told.end());
    EXPECT_EQ(told.find(L"ImgEmpty"), std::wstring::npos);
    EXPECT_EQ(Image(L"ImgLogo").SourceImage().ImageType(), imgCheckerBoard);
    // As the notice says, saving keeps the file they name, and the file itself.
    EXPECT_NE(told.find(L"Saving keeps the file each one names"), std::wstring::npos);
    Image(L"ImgLogo").SetLeft(24);
    ASSERT_TRUE(designer_->SaveForm());
    std::string saved = kFormText;
    saved.replace(saved.find("left = 20"), 9, "left = 24");
    EXPECT_EQ(ReadFile(formFile_), fixtures::Bytes(saved.begin(), saved.end()));
    EXPECT_EQ(ReadFile(root_ / L"assets" / L"Logo.png"), fixtures::Bytes(100, 0x5A));
    // Cleared, as the property page clears it, that control stores no picture any more; the other keeps its file.
    Image(L"ImgLogo").ClearImage();
    EXPECT_FALSE(Image(L"ImgLogo").UndecodedStoredPicture());
    ASSERT_TRUE(designer_->SaveForm());
    const std::string logoLine = "image = { file = \"Logo.png\" }";
    saved.replace(saved.find(logoLine), logoLine.size(), "image = { file = \"\" }");
    const auto cleared = ReadFile(formFile_);
    EXPECT_EQ(std::string(cleared.begin(), cleared.end()), saved);
    // A form whose pictures all decode opens without a word: once the messages posted while it opened have run,
    // no notice has come (one would be closed and counted here).
    designer_.reset();
    WriteFile(root_ / L"assets" / L"Logo.png", logo_);
    int notices = 0;
    Script watch;
    watch.Then([&] {
        if (const HWND box = FindDialog(L"Quorvel Designer")) {
            ++notices;
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
        return false;
    });
    OpenDesigner();
    forms::DoEvents();
    EXPECT_EQ(notices, 0);
}

}  // namespace
