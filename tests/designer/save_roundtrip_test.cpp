// Forms as developers keep them (pictures, icons, comments beside the controls), opened in the designer, changed
// as the property page or the designer changes them, saved and opened again: the form then shows what the designer
// showed when it was saved, every control's settings, picture, icon image and place and size. A save that would
// open otherwise writes nothing and says which control and key.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Arithmetic.h"
#include "control/PngImage.h"
#include "designer/DesignSurface.h"
#include "designer/PropertyDialog.h"
#include "designer/ppgSourceImage.h"
#include "designer_test_support.h"
#include "forms/ControlFactory.h"
#include "forms/StandardControls.h"
#include "support/clipboard_helper.h"
#include "support/test_env.h"

using namespace designertest;
using fixtures::Bgra;

namespace {

constexpr Bgra kRed{0, 0, 255, 255}, kGreen{0, 255, 0, 255}, kBlue{255, 0, 0, 255}, kWhite{255, 255, 255, 255};

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

std::wstring Words(const forms::StoredValue& value) {
    if (const bool* b = std::get_if<bool>(&value)) return *b ? L"true" : L"false";
    if (const int64_t* i = std::get_if<int64_t>(&value)) return std::to_wstring(*i);
    if (const double* d = std::get_if<double>(&value)) {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, *d).ptr;
        return std::wstring(text, end);
    }
    if (const auto* t = std::get_if<std::wstring>(&value)) return L"\"" + *t + L"\"";
    const auto& bytes = std::get<std::vector<uint8_t>>(value);
    // The bytes themselves count: a short digest of them.
    uint32_t sum = 2166136261u;
    for (const uint8_t b : bytes) sum = (sum ^ b) * 16777619u;
    return L"file of " + std::to_wstring(bytes.size()) + L" bytes #" + std::to_wstring(sum);
}

// What a form shows, in full: the form's scale and size, and for every control (at any depth) its place and size
// in pixels, what its picture is, and every setting it writes (its own and the container's), by key.
using Shown = std::map<std::wstring, std::wstring>;

void AddControls(const forms::Container& container, Shown& shown) {
    for (const auto& c : container.Controls()) {
        const std::wstring at = c->Name() + L".";
        const RECT& r = c->Bounds();
        shown[at + L"(bounds)"] = std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L" " +
                                  std::to_wstring(r.right - r.left) + L"x" + std::to_wstring(r.bottom - r.top);
        shown[at + L"(visible, enabled, tag)"] = std::to_wstring(c->Visible()) + std::to_wstring(c->Enabled()) + c->Tag();
        if (auto* image = dynamic_cast<PngImage*>(c.get())) {
            const cImage32& picture = image->SourceImage();
            const auto& entry = picture.ShownIconEntry();
            std::wstring what = L"type " + std::to_wstring(picture.ImageType()) + L", " +
                                std::to_wstring(picture.Width()) + L"x" + std::to_wstring(picture.Height());
            if (picture.Handle() && picture.Width() > 0) {
                const Bgra p = fixtures::PixelAt(picture, 0, 0);
                what += L", first pixel " + std::to_wstring(p.r) + L"/" + std::to_wstring(p.g) + L"/" +
                        std::to_wstring(p.b) + L"/" + std::to_wstring(p.a);
            }
            what += L", icon image " + std::to_wstring(entry[0]) + L"x" + std::to_wstring(entry[1]) + L"@" +
                    std::to_wstring(entry[2]) + L" #" + std::to_wstring(entry[3]);
            shown[at + L"(picture)"] = what;
        }
        forms::StoredProperties written;
        forms::PropertyBag bag(written, c->Name());
        c->WriteProperties(bag);
        for (const auto& p : written) {
            std::wstring key = p.key;
            for (wchar_t& ch : key) ch = towlower(ch);
            shown[at + key] = Words(p.value);
        }
        if (auto* inner = dynamic_cast<const forms::Container*>(c.get())) AddControls(*inner, shown);
    }
}

Shown ShownBy(forms::Form& form) {
    Shown shown;
    shown[L"(form scale)"] = std::to_wstring(form.ScaleMode()) + L" " + std::to_wstring(form.ScaleLeft()) + L" " +
                             std::to_wstring(form.ScaleTop()) + L" " + std::to_wstring(form.ScaleWidth()) + L" " +
                             std::to_wstring(form.ScaleHeight());
    shown[L"(form size)"] = std::to_wstring(form.ClientWidth()) + L"x" + std::to_wstring(form.ClientHeight());
    shown[L"(form caption)"] = form.Caption();
    AddControls(form, shown);
    return shown;
}

// The differences, one a line: what was shown at saving, then what the form shows opened again.
std::string Differences(const Shown& saved, const Shown& opened) {
    std::wstring out;
    for (const auto& [key, value] : saved) {
        const auto it = opened.find(key);
        const std::wstring now = it == opened.end() ? L"(none)" : it->second;
        if (now != value) out += key + L": " + value + L" -> " + now + L"\n";
    }
    for (const auto& [key, value] : opened)
        if (!saved.count(key)) out += key + L": (none) -> " + value + L"\n";
    return Narrow(out);
}

class SaveRoundTripTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { forms::RegisterControlKind<PngImage>(); }
    void SetUp() override {
        formstest::ParkCursor();
        root_ = testenv::TempDir();
    }
    void TearDown() override { formstest::ParkCursor(); }

    // A new folder with the form file and the files it names beside it.
    std::filesystem::path Lay(const std::string& name, const std::string& text,
                              const std::vector<std::pair<std::wstring, fixtures::Bytes>>& files) {
        const auto folder = root_ / name;
        std::filesystem::create_directories(folder);
        WriteFile(folder / L"Frm.toml", fixtures::Bytes(text.begin(), text.end()));
        for (const auto& [file, bytes] : files) WriteFile(folder / file, bytes);
        return folder / L"Frm.toml";
    }

    // The property page for one control of the designed form, in its dialog: `choose` does what the developer
    // does on the page, then OK applies it.
    void OnPage(PngImage& target, const std::function<void(ppgSourceImage&)>& choose) {
        PropertyDialog dialog(std::make_shared<ppgSourceImage>(),
                              std::vector<std::shared_ptr<forms::Control>>{target.KeepAlive()});
        dialog.Show();
        SetWindowPos(dialog.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
        auto& page = static_cast<ppgSourceImage&>(dialog.Page());
        choose(page);
        ASSERT_TRUE(page.Changed());
        ClickAndWait(*dialog.OkButton());
        ASSERT_TRUE(WaitUntil([&] { return !dialog.IsLoaded(); }));
    }
    // A file chosen on the page as a developer does who copied it in a file manager.
    static void ChooseFile(ppgSourceImage& page, const std::filesystem::path& file) {
        testenv::ClipboardTurn turn;
        ASSERT_TRUE(testenv::SetClipboard({{CF_HDROP, testenv::FileList({file.wstring()}, true)}}));
        ClickAndWait(*page.Find<forms::CommandButton>(L"cmdClipBoard"));
    }
    // An image of the icon-size list chosen as a developer chooses it.
    static void ChooseIconImage(ppgSourceImage& page, const std::wstring& text) {
        forms::ComboBox& list = *page.Find<forms::ComboBox>(L"cboIcon");
        for (int i = 0; i < list.ListCount(); ++i)
            if (list.List(i) == text) {
                list.SetListIndex(i);
                return;
            }
        ADD_FAILURE() << "no item " << Narrow(text);
    }
    // A real click on a button; returns once the click has been handled.
    static void ClickAndWait(forms::CommandButton& button) {
        bool clicked = false;
        auto handler = button.Click;
        button.Click = [&, handler] {
            clicked = true;
            if (handler) handler();
        };
        ClickWindow(button.Window());
        ASSERT_TRUE(WaitUntil([&] { return clicked; }));
    }

    std::filesystem::path root_;
};

// One form as a developer has it, the change made to it in the designer, and what the form opened again must
// show besides being as shown at saving.
struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<std::wstring, fixtures::Bytes>> files;
    std::function<void(SaveRoundTripTest&, DesignSurface&)> change;
    std::function<void(DesignSurface&)> check;
};

// The part of every form: a caption, a comment, a label and a picture that stay as they are.
std::string FormText(const std::string& controls) {
    return "# The designer's round trip.\n\n[form]\nname = \"Frm\"\ncaption = \"测试\"\nclientwidth = 900\n"
           "clientheight = 800\nscalemode = 3\n\n# Stays as it is.\n[[control]]\nkind = \"PngImage\"\n"
           "name = \"ImgLogo\"\nleft = 800\ntop = 8\nwidth = 40\nheight = 30\nimage = { file = \"Logo.png\" }\n"
           "opacity = 80\n\n[[control]]\nkind = \"Label\"\nname = \"Label1\"\nleft = 800\ntop = 60\nwidth = 80\n"
           "height = 20\ncaption = \"说明\"\n" +
           controls;
}

fixtures::Bytes Damaged(fixtures::Bytes png) {
    png.resize(png.size() / 2);
    return png;
}

TEST_F(SaveRoundTripTest, TheSavedFormOpensAsTheDesignerShowedIt) {
    const fixtures::Bytes logo = fixtures::PngRgba(40, 30, Solid(40, 30, kRed));
    // Images of 256, 300, 512 and 1000 pixels (their directory bytes hold 0 or the size's low byte).
    const fixtures::Bytes turning = fixtures::IconFile(1, {{fixtures::PngOfOneColour(256, 256, kRed), 0, 0, 1, 32},
                                                           {fixtures::PngOfOneColour(300, 300, kGreen), 0, 0, 1, 32},
                                                           {fixtures::PngOfOneColour(512, 512, kBlue), 0, 0, 1, 32},
                                                           {fixtures::PngOfOneColour(1000, 1000, kWhite), 0, 0, 1, 32}});
    const fixtures::Bytes depths = fixtures::IconFile(1, {fixtures::SolidIconEntry(16, 16, 4, kRed),
                                                          fixtures::SolidIconEntry(16, 16, 32, kGreen),
                                                          fixtures::SolidIconEntry(32, 32, 4, kBlue)});
    const fixtures::Bytes halfDamaged =
        fixtures::IconFile(1, {{fixtures::PngOfOneColour(256, 256, kGreen), 0, 0, 1, 32},
                               {Damaged(fixtures::PngRgba(512, 512, Solid(512, 512, kBlue))), 0, 0, 1, 32}});
    const Case cases[] = {
        {
            .name = "an icon on a turning control, an image chosen on the page",
            .text = FormText("\n# Turns the icon.\n[[control]]\nkind = \"PngImage\"\nname = \"ImgTurn\"\nleft = 10\n"
                             "top = 10\nwidth = 362\nheight = 362\nimage = { file = \"Turn.ico\" }\nprops = 257\n"
                             "angle = 30\n"),
            .files = {{L"Logo.png", logo}, {L"Turn.ico", turning}},
            .change =
                [](SaveRoundTripTest& t, DesignSurface& form) {
                    PngImage& image = *form.Find<PngImage>(L"ImgTurn");
                    ASSERT_EQ(image.SourceImage().Width(), 512);
                    t.OnPage(image, [](ppgSourceImage& page) {
                        ChooseIconImage(page, L"300x300 {32 bit, True Color Alpha}");
                        ChooseIconImage(page, L"512x512 {32 bit, True Color Alpha}");
                    });
                    ASSERT_EQ(image.SourceImage().Width(), 512);
                    ASSERT_EQ(image.ScaleWidth(), 724);  // the square it turns in
                },
            .check =
                [](DesignSurface& form) {
                    PngImage& image = *form.Find<PngImage>(L"ImgTurn");
                    EXPECT_EQ(image.SourceImage().Width(), 512);
                    EXPECT_EQ(fixtures::PixelAt(image.SourceImage(), 0, 0), kBlue);
                    EXPECT_EQ(image.Rotation(), 30);
                },
        },
        {
            .name = "icon images that differ only by depth",
            .text = FormText("\n[[control]]\nkind = \"PngImage\"\nname = \"ImgDepth\"\nleft = 10\ntop = 10\n"
                             "width = 32\nheight = 32\nimage = { file = \"Depths.ico\" }\n"),
            .files = {{L"Logo.png", logo}, {L"Depths.ico", depths}},
            .change =
                [](SaveRoundTripTest& t, DesignSurface& form) {
                    PngImage& image = *form.Find<PngImage>(L"ImgDepth");
                    ASSERT_EQ(fixtures::PixelAt(image.SourceImage(), 0, 0), kBlue);  // 32 x 32 at 4 bits
                    t.OnPage(image, [](ppgSourceImage& page) {
                        ChooseIconImage(page, L"016x016 {4 bit, 16 colors}");
                    });
                    ASSERT_EQ(fixtures::PixelAt(image.SourceImage(), 0, 0), kRed);
                },
            .check =
                [](DesignSurface& form) {
                    PngImage& image = *form.Find<PngImage>(L"ImgDepth");
                    EXPECT_EQ(fixtures::PixelAt(image.SourceImage(), 0, 0), kRed);
                    EXPECT_EQ(image.SourceImage().ShownIconEntry(), (std::array<int32_t, 4>{16, 16, 4, 0}));
                },
        },
        {
            .name = "an icon control resized, its larger image damaged",
            .text = FormText("\n[[control]]\nkind = \"PngImage\"\nname = \"ImgSized\"\nleft = 10\ntop = 10\n"
                             "width = 200\nheight = 200\nimage = { file = \"Half.ico\" }\n"),
            .files = {{L"Logo.png", logo}, {L"Half.ico", halfDamaged}},
            .change =
                [](SaveRoundTripTest&, DesignSurface& form) {
                    PngImage& image = *form.Find<PngImage>(L"ImgSized");
                    ASSERT_EQ(image.SourceImage().Width(), 256);
                    image.Move(10, 10, 400, 400);
                    ASSERT_EQ(image.ScaleWidth(), 400);
                },
            .check =
                [](DesignSurface& form) {
                    PngImage& image = *form.Find<PngImage>(L"ImgSized");
                    EXPECT_EQ(image.SourceImage().ImageType(), imgIconPNG);
                    EXPECT_EQ(image.SourceImage().Width(), 256);
                    EXPECT_EQ(fixtures::PixelAt(image.SourceImage(), 0, 0), kGreen);
                },
        },
        {
            .name = "a stored picture that cannot be decoded, with settings, given a picture on the page",
            .text = FormText("\n[[control]]\nkind = \"PngImage\"\nname = \"ImgBroken\"\nleft = 10\ntop = 10\n"
                             "width = 100\nheight = 100\nimage = { file = \"Broken.png\" }\nprops = 261\n"
                             "angle = 30\nopacity = 50\nmirror = 1\n"),
            .files = {{L"Logo.png", logo}, {L"Broken.png", fixtures::Bytes(100, 0x5A)}},
            .change =
                [](SaveRoundTripTest& t, DesignSurface& form) {
                    PngImage& image = *form.Find<PngImage>(L"ImgBroken");
                    ASSERT_EQ(image.SourceImage().ImageType(), imgCheckerBoard);
                    const auto chosen = t.root_ / L"wide.png";
                    WriteFile(chosen, fixtures::PngRgba(200, 100, Solid(200, 100, kGreen)));
                    t.OnPage(image, [&](ppgSourceImage& page) { ChooseFile(page, chosen); });
                    ASSERT_EQ(image.ScaleWidth(), 200);
                },
            .check =
                [](DesignSurface& form) {
                    PngImage& image = *form.Find<PngImage>(L"ImgBroken");
                    EXPECT_EQ(image.ScaleWidth(), 200);
                    EXPECT_EQ(image.ScaleHeight(), 100);
                    EXPECT_FALSE(image.RotateEnabled());
                    EXPECT_EQ(image.Opacity(), 100);
                    EXPECT_EQ(image.Mirror(), 0);
                },
        },
        {
            .name = "a hand-edited size that the control does not show, given a picture on the page",
            .text = FormText("\n# Edited by hand.\n[[control]]\nkind = \"PngImage\"\nname = \"ImgEdited\"\n"
                             "left = 10\ntop = 10\nwidth = 300\nheight = 100\nimage = { file = \"Bar.png\" }\n"
                             "scaler = 1\nprops = 261\n"),
            // Stretched and turned in 300 x 100, a picture of 90 x 46 turns in a square of 271.
            .files = {{L"Logo.png", logo}, {L"Bar.png", fixtures::PngRgba(90, 46, Solid(90, 46, kBlue))}},
            .change =
                [](SaveRoundTripTest& t, DesignSurface& form) {
                    PngImage& image = *form.Find<PngImage>(L"ImgEdited");
                    ASSERT_EQ(image.ScaleWidth(), 271);
                    ASSERT_EQ(image.ScaleHeight(), 271);
                    const auto chosen = t.root_ / L"line.png";
                    WriteFile(chosen, fixtures::PngRgba(271, 1, Solid(271, 1, kGreen)));
                    t.OnPage(image, [&](ppgSourceImage& page) { ChooseFile(page, chosen); });
                    ASSERT_EQ(image.ScaleWidth(), 271);
                },
            .check =
                [](DesignSurface& form) {
                    PngImage& image = *form.Find<PngImage>(L"ImgEdited");
                    EXPECT_EQ(image.ScaleWidth(), 271);
                    EXPECT_EQ(image.ScaleHeight(), 271);
                },
        },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = Lay(std::to_string(&c - cases), c.text, c.files);
        Shown shown;
        {
            DesignSurface form(file);
            form.Show();
            ASSERT_TRUE(form.IsLoaded());
            c.change(*this, form);
            if (HasFatalFailure()) return;
            shown = ShownBy(form);
            try {
                form.Save();
            } catch (const forms::FormFileError& e) {
                ADD_FAILURE() << "not saved: " << e.what();
                continue;
            }
        }
        // The comments stay with the form.
        const fixtures::Bytes saved = ReadFile(file);
        const std::string text(saved.begin(), saved.end());
        for (const char* comment : {"# The designer's round trip.\n", "# Stays as it is.\n"})
            EXPECT_NE(text.find(comment), std::string::npos) << text;

        DesignSurface opened(file);
        opened.Show();
        ASSERT_TRUE(opened.IsLoaded());
        EXPECT_EQ(Differences(shown, ShownBy(opened)), "") << text;
        c.check(opened);
    }
}

// On forms in inches, millimetres, centimetres and a user scale, places and sizes are singles in the form's units:
// the saved form holds each so that it reads back as the pixel shown, at the ends of what a window takes too.
TEST_F(SaveRoundTripTest, PlacesAndSizesInOtherScaleModesReadBackAsThePixelsShown) {
    const struct {
        const char* name;
        const char* scale;
    } scales[] = {
        {"inches", "scalemode = 5\n"},
        {"millimetres", "scalemode = 6\n"},
        {"centimetres", "scalemode = 7\n"},
        {"a user scale", "scalemode = 0\nscaleleft = -1.5\nscaletop = 0.25\nscalewidth = 7.3\nscaleheight = 2.9\n"},
    };
    const struct {
        double left, top, width, height;
    } places[] = {{-32768, 32767, 32767, 1}, {32767, -32768, 1, 32767}, {-32767.5, 10.5, 32766.5, 0.5}};
    for (const auto& s : scales) {
        SCOPED_TRACE(s.name);
        const std::string text = std::string("[form]\nname = \"Frm\"\nclientwidth = 300\nclientheight = 200\n") +
                                 s.scale + "\n[[control]]\nkind = \"Label\"\nname = \"Label1\"\ncaption = \"说明\"\n";
        const auto file = Lay(s.name, text, {});
        for (const auto& p : places) {
            SCOPED_TRACE(p.left);
            Shown shown;
            {
                DesignSurface form(file);
                form.Show();
                forms::Label& label = *form.Find<forms::Label>(L"Label1");
                label.MovePixels(p.left, p.top, p.width, p.height);
                ASSERT_EQ(label.Bounds().left, static_cast<LONG>(RoundHalfEven(p.left)));
                ASSERT_EQ(label.ScaleHeight(), static_cast<LONG>(RoundHalfEven(p.height)));
                shown = ShownBy(form);
                try {
                    form.Save();
                } catch (const forms::FormFileError& e) {
                    ADD_FAILURE() << "not saved: " << e.what();
                    continue;
                }
            }
            DesignSurface opened(file);
            opened.Show();
            EXPECT_EQ(Differences(shown, ShownBy(opened)), "");
        }
    }
}

// The page judges a picture by what saving the form will store: on a form in millimetres, a picture as wide as a
// window can be is taken, saved and read back at that width (the single nearest to 32767 pixels there reads back as
// 32767.00172); on a user scale whose units are so large that no single holds
// the width the control would take, the picture is refused, naming the file and the reason, and the control keeps
// its own.
TEST_F(SaveRoundTripTest, ThePageJudgesAPictureByWhatTheSavedFormHolds) {
    const fixtures::Bytes logo = fixtures::PngRgba(40, 30, Solid(40, 30, kRed));
    const std::string control =
        "\n[[control]]\nkind = \"PngImage\"\nname = \"ImgA\"\nimage = { file = \"Logo.png\" }\n";
    const auto wide = root_ / L"wide.png";
    WriteFile(wide, fixtures::PngOfOneColour(32767, 1, kGreen));
    {
        const auto file = Lay("millimetres", "[form]\nname = \"Frm\"\nclientwidth = 300\nclientheight = 200\n"
                                             "scalemode = 6\n" + control + "width = 10.583333\nheight = 7.9375\n",
                              {{L"Logo.png", logo}});
        {
            DesignSurface form(file);
            form.Show();
            PngImage& image = *form.Find<PngImage>(L"ImgA");
            ASSERT_EQ(image.ScaleWidth(), 40);
            OnPage(image, [&](ppgSourceImage& page) { ChooseFile(page, wide); });
            ASSERT_EQ(image.ScaleWidth(), 32767);
            try {
                form.Save();
            } catch (const forms::FormFileError& e) {
                ADD_FAILURE() << "not saved: " << e.what();
            }
        }
        DesignSurface opened(file);
        opened.Show();
        EXPECT_EQ(opened.Find<PngImage>(L"ImgA")->ScaleWidth(), 32767);
        EXPECT_EQ(opened.Find<PngImage>(L"ImgA")->SourceImage().Width(), 32767);
    }
    {
        // 100 pixels span 10^38 units: a single holds no more than 340 pixels' worth.
        const auto file = Lay("vast", "[form]\nname = \"Frm\"\nclientwidth = 100\nclientheight = 100\n"
                                      "scalemode = 0\nscalewidth = 1e38\nscaleheight = 100\n" + control +
                                      "width = 4e37\nheight = 30\n",
                              {{L"Logo.png", logo}});
        const auto chosen = root_ / L"long.png";
        WriteFile(chosen, fixtures::PngRgba(400, 10, Solid(400, 10, kGreen)));
        DesignSurface form(file);
        form.Show();
        PngImage& image = *form.Find<PngImage>(L"ImgA");
        ASSERT_EQ(image.ScaleWidth(), 40);
        PropertyDialog dialog(std::make_shared<ppgSourceImage>(),
                              std::vector<std::shared_ptr<forms::Control>>{image.KeepAlive()});
        dialog.Show();
        auto& page = static_cast<ppgSourceImage&>(dialog.Page());
        std::wstring told;
        Script script;
        ReadAndClose(script, L"Image Source", told);
        ChooseFile(page, chosen);
        ASSERT_TRUE(WaitUntil([&] { return script.Done(); })) << "no notice";
        for (const std::wstring& part : {L"\"" + chosen.wstring() + L"\" cannot be used",
                                         std::wstring(L"a control width of 400 pixels, which its form's units cannot hold")})
            EXPECT_NE(told.find(part), std::wstring::npos) << Narrow(told);
        EXPECT_FALSE(page.Changed());
        dialog.Unload();
        EXPECT_EQ(image.SourceImage().Width(), 40);
    }
}

// A place that no single of the form's units holds (a user scale whose origin lies so far out that singles step by
// 1024 units there): moved in the designer, the control would open elsewhere, and writing the key out changes
// nothing. The save refuses, naming the form file, the control and the key; no file is written and the form stays
// changed.
TEST_F(SaveRoundTripTest, ASaveThatWouldStillOpenOtherwiseWritesNothing) {
    const std::string text = "[form]\nname = \"Frm\"\nclientwidth = 300\nclientheight = 200\nscalemode = 0\n"
                             "scaleleft = 1e10\nscalewidth = 300\nscaleheight = 200\n\n[[control]]\n"
                             "kind = \"PngImage\"\nname = \"ImgFar\"\nleft = 1e10\nwidth = 40\nheight = 30\n"
                             "image = { file = \"Logo.png\" }\n";
    const fixtures::Bytes logo = fixtures::PngRgba(40, 30, Solid(40, 30, kRed));
    const auto file = Lay("far", text, {{L"Logo.png", logo}});
    DesignSurface form(file);
    form.Show();
    PngImage& image = *form.Find<PngImage>(L"ImgFar");
    ASSERT_EQ(image.Bounds().left, 0);
    image.MovePixels(20, 0, 40, 30);
    form.SetChanged(true);
    try {
        form.Save();
        ADD_FAILURE() << "saved";
    } catch (const forms::FormFileError& e) {
        for (const std::wstring& part : {file.wstring() + L": the form was not saved",
                                         std::wstring(L"Frm.ImgFar, key \"Left\"")})
            EXPECT_NE(e.text().find(part), std::wstring::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(file), fixtures::Bytes(text.begin(), text.end()));
    std::vector<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Frm.toml", L"Logo.png"}));
    EXPECT_TRUE(form.Changed());
}

}  // namespace
