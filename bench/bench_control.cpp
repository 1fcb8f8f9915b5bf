// Times the image control where the setup program spends its painting: one full repaint of the 678 x 414 main
// window with its fourteen image controls (bench/BenchInstall.toml) and one fade step of a button and of the
// background (the opacity written, the control repainted at once), each drawn three ways in the same run:
// through GDI+ (the container's session, as the program draws when GDI+ is there), without GDI+ (AlphaBlend and
// the engine, as it draws when GDI+ is not there) and through the engine's own path forced. Beside them, for the
// same rectangles at the same opacities (made for each state a scene draws): the bare GDI+ floor (one
// GdipDrawImageRectRectI per picture, with its bitmap wrapped and its colour matrix made once, outside the
// timing) and the pixel floor (the same pixels, each picture already at its drawn size, blended into the warm
// back buffer by the benchmarks' own SSE2 blend, written apart from the engine's so that a fault in the engine's
// blend shows in the engine's ways alone, plus the fill and the copy to the window). The contenders
// are interleaved round by round; the ratios of the medians are printed against the targets. After the timing
// every way's window pixels are compared with the others'; the program fails (exit code 1, naming the scene and
// the way) when one differs beyond the rounding allowed. Needs a display (run it inside tools/session.sh's
// session).
#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_blend.h"
#include "bench_timer.h"
#include "codecs/GdiplusApi.h"
#include "control/PngImage.h"
#include "forms/Application.h"
#include "forms/Form.h"
#include "forms/StoredForm.h"

namespace {

constexpr int kRounds = 9, kRepeat = 6;
constexpr double kFadeInterval = 30.0;  // ms between two fade steps (the control's default)

// ---------------------------------------------------------------------------------------------------------------
// The three ways the controls draw, switched on every control's pictures.

enum class Mode { GDIplus, NoGDIplus, Own };

const char* ModeName(Mode m) {
    switch (m) {
    case Mode::GDIplus: return "through GDI+";
    case Mode::NoGDIplus: return "without GDI+ (AlphaBlend and the engine)";
    case Mode::Own: return "the engine's own path forced";
    }
    return "";
}

struct Controls {
    std::vector<PngImage*> images;
    std::vector<GdiplusToken> tokens;
    std::vector<bool> friendly;
    Mode mode = Mode::GDIplus;

    explicit Controls(forms::Form& form) {
        for (const auto& control : form.Controls())
            if (auto* png = dynamic_cast<PngImage*>(control.get())) {
                images.push_back(png);
                tokens.push_back(png->SourceImage().gdiToken());
                friendly.push_back(png->SourceImage().isAlphaBlendFriendly());
            }
    }
    // Each picture told which way to draw; the shadow images made again so that they take their picture's way
    // (the forced own path reaches the pictures only: the shadow images stay with AlphaBlend).
    void Set(Mode m) {
        if (m == mode) return;
        mode = m;
        for (size_t i = 0; i < images.size(); ++i) {
            cImage32& img = images[i]->SourceImage();
            img.isGDIplusEnabled(m == Mode::GDIplus);
            img.gdiToken(m == Mode::GDIplus ? tokens[i] : 0);
            img.isAlphaBlendFriendly(m == Mode::Own ? false : static_cast<bool>(friendly[i]));
            if (images[i]->ShadowEnabled()) {
                images[i]->ShadowEnabled(false);
                images[i]->ShadowEnabled(true);
            }
        }
    }
};

// ---------------------------------------------------------------------------------------------------------------
// The floors of one state of the controls: the rectangles a repaint draws, each at the opacity its control has
// at that moment (a fade step alternates two states, so its floors are made for both).

struct Draw {
    cImage32* image;                    // the picture as the control holds it (or the shadow made here)
    std::unique_ptr<cImage32> shadow;   // the shadow's image, when this draw is a shadow
    std::unique_ptr<cImage32> scaled;   // the picture at its drawn size, for the pixel floor
    int x, y, w, h;                     // where, in the control's pixels
    int percent;                        // opacity, 1 to 100
    bool oneToOne;                      // drawn unscaled: only the part inside the clip is drawn
    gdip::GpBitmap* bitmap = nullptr;   // wrapped once
    gdip::GpImageAttributes* attributes = nullptr;
};

struct Layer {
    RECT bounds;
    std::vector<Draw> draws;
};

// Every shown control's draws as the control makes them now: its shadow (made as the control makes it, from the
// picture at its drawn size) at the shadow's opacity times the control's, then the picture at the control's
// opacity. For the bare GDI+ floor each picture is wrapped and, below full opacity, given the colour matrix the
// engine's GDI+ path gives it (alpha times the opacity); all of it outside the timing.
struct Floor {
    const gdip::Api* api;
    std::vector<Layer> layers;

    Floor(const Controls& controls, const gdip::Api* gdiplus) : api(gdiplus) {
        for (PngImage* png : controls.images) {
            if (!png->Visible()) continue;
            Layer layer{png->Bounds(), {}};
            cImage32& src = png->SourceImage();
            int32_t w = 0, h = 0;
            png->GetImageScales(w, h);
            const int left = std::max(0, (png->ScaleWidth() - w) / 2), top = std::max(0, (png->ScaleHeight() - h) / 2);
            if (png->ShadowEnabled()) {
                std::unique_ptr<cImage32> drawn;
                src.CopyImageTo(drawn, w, h);
                Draw d{};
                if (drawn) d.shadow = drawn->CreateDropShadow(png->ShadowDepth(), png->ShadowColor() & 0xFFFFFF);
                if (d.shadow) {
                    d.image = d.shadow.get();
                    d.w = d.shadow->Width();
                    d.h = d.shadow->Height();
                    d.x = png->ShadowOffsetX() + (png->ScaleWidth() - d.w) / 2;
                    d.y = png->ShadowOffsetY() + (png->ScaleHeight() - d.h) / 2;
                    d.percent = png->ShadowOpacity() * png->Opacity() / 100;
                    d.oneToOne = true;
                    if (d.percent > 0) layer.draws.push_back(std::move(d));
                }
            }
            Draw d{};
            d.image = &src;
            d.x = left, d.y = top, d.w = w, d.h = h;
            d.percent = png->Opacity();
            d.oneToOne = w == src.Width() && h == src.Height();
            layer.draws.push_back(std::move(d));
            layers.push_back(std::move(layer));
        }
        for (Layer& layer : layers)
            for (Draw& d : layer.draws) {
                d.image->CopyImageTo(d.scaled, d.w, d.h);
                if (!api) continue;
                cImage32& img = *d.image;
                const int32_t rowBytes = img.scanWidth();
                api->GdipCreateBitmapFromScan0(img.Width(), img.Height(), -rowBytes, gdip::PixelFormat32bppPARGB,
                                               img.BitsPointer() + static_cast<size_t>(rowBytes) * (img.Height() - 1),
                                               &d.bitmap);
                if (d.percent < 100 && api->GdipCreateImageAttributes(&d.attributes) == gdip::Ok) {
                    float m[5][5] = {};
                    m[0][0] = m[1][1] = m[2][2] = m[4][4] = 1.0f;
                    m[3][3] = static_cast<float>(d.percent / 100.0);
                    api->GdipSetImageAttributesColorMatrix(d.attributes, gdip::ColorAdjustTypeBitmap, TRUE, &m[0][0],
                                                           &m[0][0], gdip::ColorMatrixFlagsDefault);
                }
            }
    }
    ~Floor() {
        for (Layer& layer : layers)
            for (Draw& d : layer.draws) {
                if (d.attributes) api->GdipDisposeImageAttributes(d.attributes);
                if (d.bitmap) api->GdipDisposeImage(d.bitmap);
            }
    }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;
};

// The part of a draw inside the clip rectangle (control pixels); false when none.
bool Visible(const Draw& d, const RECT& clip, RECT& part) {
    const RECT whole{d.x, d.y, d.x + d.w, d.y + d.h};
    return IntersectRect(&part, &whole, &clip) != FALSE;
}

// The form's repaint of `area` (client pixels) as a form composes it: the background filled, then each control
// with its clip rectangle and origin, `draw` drawing its pictures, then the area copied to the window.
void Compose(HDC buffer, HDC window, const std::vector<Layer>& layers, const RECT& area,
             const std::function<void(HDC, const Layer&, const RECT&)>& draw) {
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    FillRect(buffer, &area, white);
    for (const Layer& layer : layers) {
        RECT clip;
        if (!IntersectRect(&clip, &layer.bounds, &area)) continue;
        const int saved = SaveDC(buffer);
        HRGN region = CreateRectRgnIndirect(&clip);
        SelectClipRgn(buffer, region);
        DeleteObject(region);
        SetViewportOrgEx(buffer, layer.bounds.left, layer.bounds.top, nullptr);
        OffsetRect(&clip, -layer.bounds.left, -layer.bounds.top);
        draw(buffer, layer, clip);
        RestoreDC(buffer, saved);
    }
    BitBlt(window, area.left, area.top, area.right - area.left, area.bottom - area.top, buffer, area.left, area.top,
           SRCCOPY);
    GetPixel(window, area.left, area.top);  // waits for the copy
}

// One bare GDI+ draw per picture: the graphics on the back buffer made per control (its clip and origin differ),
// the unscaled pictures drawn only where the clip reaches, as the control draws them.
void BareGdiplus(const gdip::Api* api, HDC dc, const Layer& layer, const RECT& clip) {
    gdip::GpGraphics* graphics = nullptr;
    if (api->GdipCreateFromHDC(dc, &graphics) != gdip::Ok) return;
    for (const Draw& d : layer.draws) {
        RECT part;
        if (!Visible(d, clip, part)) continue;
        api->GdipSetInterpolationMode(graphics, d.image->HighQualityInterpolation()
                                                    ? gdip::InterpolationModeHighQualityBicubic
                                                    : gdip::InterpolationModeNearestNeighbor);
        if (d.oneToOne)
            api->GdipDrawImageRectRectI(graphics, d.bitmap, part.left, part.top, part.right - part.left,
                                        part.bottom - part.top, part.left - d.x, part.top - d.y,
                                        part.right - part.left, part.bottom - part.top, gdip::UnitPixel,
                                        d.attributes, nullptr, nullptr);
        else
            api->GdipDrawImageRectRectI(graphics, d.bitmap, d.x, d.y, d.w, d.h, 0, 0, d.image->Width(),
                                        d.image->Height(), gdip::UnitPixel, d.attributes, nullptr, nullptr);
    }
    api->GdipDeleteGraphics(graphics);
}

// The pixels alone: each picture's visible part, already at its drawn size, blended row by row into the back
// buffer (a top-down 32-bit section) at the control's opacity by the benchmarks' own blend, not the engine's.
void PixelFloor(const uint8_t* bits, int stride, const Layer& layer, const RECT& clip) {
    for (const Draw& d : layer.draws) {
        RECT part;
        if (!Visible(d, clip, part)) continue;
        const uint32_t O = static_cast<uint32_t>(d.percent * 255 / 100);
        const cImage32& s = *d.scaled;
        for (int y = part.top; y < part.bottom; ++y) {
            uint8_t* row = const_cast<uint8_t*>(bits) + static_cast<size_t>(layer.bounds.top + y) * stride +
                           static_cast<size_t>(layer.bounds.left + part.left) * 4;
            const uint8_t* src = s.BitsPointer() + static_cast<size_t>(s.Height() - 1 - (y - d.y)) * s.scanWidth() +
                                 static_cast<size_t>(part.left - d.x) * 4;
            benchblend::ReferenceBlendRow(row, src, part.right - part.left, O, false);
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// What each way leaves on the window, compared after the timing (a way that drew nothing, or at another opacity,
// would otherwise look fast). The engine's render tests allow one step per colour channel between its paths for a
// picture drawn at full opacity, and two where a constant opacity is applied or the picture is stretched smoothly
// (AlphaBlend and GDI+ round their divisions by 255 where the engine truncates, GDI+ filters differently). A
// repaint stacks several draws: each blend keeps what lay below it times (255 - alpha) / 255, never more, and adds
// its own rounding, so at each pixel the ways may differ by the sum of those allowances over the draws that put a
// visible pixel there, and not at all where none does.

int DrawAllowance(const Draw& d) { return d.percent == 100 && (d.oneToOne || !d.image->HighQualityInterpolation()) ? 1 : 2; }

// The allowed difference per client pixel, from the draws of one state of the controls.
std::vector<uint8_t> Allowance(const Floor& floor, const RECT& client) {
    std::vector<uint8_t> allowed(static_cast<size_t>(client.right) * client.bottom, 0);
    for (const Layer& layer : floor.layers)
        for (const Draw& d : layer.draws) {
            RECT whole{layer.bounds.left + d.x, layer.bounds.top + d.y, layer.bounds.left + d.x + d.w,
                       layer.bounds.top + d.y + d.h}, inLayer, part;
            if (!IntersectRect(&inLayer, &whole, &layer.bounds) || !IntersectRect(&part, &inLayer, &client)) continue;
            const cImage32& s = *d.scaled;
            const int step = DrawAllowance(d);
            for (int y = part.top; y < part.bottom; ++y) {
                const uint8_t* row = s.BitsPointer() + static_cast<size_t>(s.Height() - 1 - (y - whole.top)) * s.scanWidth();
                for (int x = part.left; x < part.right; ++x) {
                    uint8_t& a = allowed[static_cast<size_t>(y) * client.right + x];
                    if (row[static_cast<size_t>(x - whole.left) * 4 + 3]) a = static_cast<uint8_t>(std::min(255, a + step));
                }
            }
        }
    return allowed;
}

// The window's client area as shown, row by row from the top (B, G, R, unused).
std::vector<uint32_t> CaptureClient(HWND hwnd, const RECT& client) {
    std::vector<uint32_t> pixels(static_cast<size_t>(client.right) * client.bottom, 0);
    HDC window = GetDC(hwnd);
    HDC memory = CreateCompatibleDC(window);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), client.right, -client.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    if (HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0)) {
        HGDIOBJ old = SelectObject(memory, section);
        BitBlt(memory, 0, 0, client.right, client.bottom, window, 0, 0, SRCCOPY);
        GdiFlush();
        std::memcpy(pixels.data(), bits, pixels.size() * 4);
        SelectObject(memory, old);
        DeleteObject(section);
    }
    DeleteDC(memory);
    ReleaseDC(hwnd, window);
    return pixels;
}

// How two captures differ inside `area`: the largest channel difference, and the pixels further apart than
// allowed, with the first of them.
struct Difference {
    int largest = 0;
    long long beyond = 0;
    POINT first{-1, -1};
    uint32_t firstA = 0, firstB = 0;
    int firstAllowed = 0;
};

Difference Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const std::vector<uint8_t>& allowed,
                   int width, const RECT& area) {
    Difference d;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            int most = 0;
            for (int shift : {0, 8, 16})
                most = std::max(most, std::abs(static_cast<int>(a[i] >> shift & 0xFF) - static_cast<int>(b[i] >> shift & 0xFF)));
            d.largest = std::max(d.largest, most);
            if (most <= allowed[i] || d.beyond++) continue;
            d.first = {x, y};
            d.firstA = a[i] & 0xFFFFFF;  // the bytes B, G, R read as 0xRRGGBB
            d.firstB = b[i] & 0xFFFFFF;
            d.firstAllowed = allowed[i];
        }
    return d;
}

// Compares every way's capture of one state with every other's and prints the verdict; returns the failures,
// each naming the scene, the state and the way (the one that differs from all the others when there is one,
// otherwise each pair that differs).
std::vector<std::string> CheckPixels(const std::string& where, const std::vector<std::string>& names,
                                     const std::vector<std::vector<uint32_t>>& shots,
                                     const std::vector<uint8_t>& allowed, int width, const RECT& area) {
    const size_t n = shots.size();
    std::vector<std::vector<Difference>> diff(n, std::vector<Difference>(n));
    std::vector<size_t> differsFrom(n, 0);
    int largest = 0;
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b) {
            diff[a][b] = diff[b][a] = Compare(shots[a], shots[b], allowed, width, area);
            largest = std::max(largest, diff[a][b].largest);
            if (diff[a][b].beyond) ++differsFrom[a], ++differsFrom[b];
        }
    std::vector<std::string> failures;
    auto fail = [&](size_t a, size_t b, const std::string& what) {
        const Difference& d = diff[a][b];
        char detail[200];
        std::snprintf(detail, sizeof detail,
                      ": %lld pixels beyond the rounding allowed, the first at (%ld, %ld): %06X against %06X (RGB), "
                      "%d allowed",
                      d.beyond, d.first.x, d.first.y, a < b ? d.firstA : d.firstB, a < b ? d.firstB : d.firstA,
                      d.firstAllowed);
        failures.push_back(where + ": " + what + detail);
        std::printf("    PIXELS DIFFER: %s\n", failures.back().c_str());
    };
    bool oddOneOut = false;
    for (size_t a = 0; a < n && n >= 3; ++a)
        if (differsFrom[a] == n - 1) {
            size_t other = a == 0 ? 1 : 0;
            fail(a, other, names[a] + " differs from every other way (here against " + names[other] + ")");
            oddOneOut = true;
        }
    if (!oddOneOut)
        for (size_t a = 0; a < n; ++a)
            for (size_t b = a + 1; b < n; ++b)
                if (diff[a][b].beyond) fail(a, b, names[a] + " differs from " + names[b]);
    if (failures.empty())
        std::printf("    pixels, %s: the %zu ways agree within the rounding allowed (largest channel difference %d)\n",
                    where.c_str(), n, largest);
    return failures;
}

// ---------------------------------------------------------------------------------------------------------------
// Interleaved timing with an untimed preparation per sample (the drawing way switched).

struct Way {
    std::string name;
    std::function<void()> prepare, run;
    Spread ms{};
};

void MeasureWays(std::vector<Way>& ways, int rounds, int repeat) {
    std::vector<std::vector<double>> samples(ways.size());
    for (Way& w : ways) w.prepare(), w.run();
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < ways.size(); ++k) {
            const size_t i = (k + static_cast<size_t>(r)) % ways.size();
            ways[i].prepare();
            const double t0 = Seconds();
            for (int n = 0; n < repeat; ++n) ways[i].run();
            samples[i].push_back((Seconds() - t0) * 1000.0 / repeat);
        }
    for (size_t i = 0; i < ways.size(); ++i) {
        std::sort(samples[i].begin(), samples[i].end());
        ways[i].ms = {samples[i].front(), samples[i][samples[i].size() / 2], samples[i].back()};
    }
}

void PrintWays(const char* title, const std::vector<Way>& ways) {
    std::printf("\n%s (ms: min / median / max)\n", title);
    for (const Way& w : ways)
        std::printf("    %-68s %8.3f %8.3f %8.3f\n", w.name.c_str(), w.ms.min, w.ms.median, w.ms.max);
}

void Target(const char* what, double value, double target, const char* unit, std::vector<std::string>& above) {
    const bool ok = value <= target;
    std::printf("  %-62s %8.2f%s  (target <= %.2f%s)%s\n", what, value, unit, target, unit, ok ? "" : "  ABOVE TARGET");
    if (!ok) above.push_back(what);
}

}  // namespace

int main() {
    OleInitialize(nullptr);
    PngImage::Register();
    forms::Form form([] { return forms::LoadStoredFormResource(L"BenchInstall"); });
    form.Show();
    SetWindowPos(form.hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    forms::DoEvents();
    const HWND hwnd = form.hwnd();
    RECT client{};
    GetClientRect(hwnd, &client);
    auto* button = form.Find<PngImage>(L"ImgCommandOk");
    auto* background = form.Find<PngImage>(L"ImgBj");
    Controls controls(form);
    const bool gdiplus = button->GDIplusInitialized();
    const gdip::Api* api = gdiplus ? gdip::Get() : nullptr;
    std::printf("Main window %ld x %ld, %zu image controls; GDI+ %s\n", client.right, client.bottom,
                controls.images.size(), api ? "there (the container's session)" : "not there: its rows are left out");

    // The floors' back buffer: a top-down 32-bit section, as the form's own.
    HDC window = GetDC(hwnd);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), client.right, -client.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC buffer = CreateCompatibleDC(nullptr);
    HBITMAP section = CreateDIBSection(buffer, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldSection = SelectObject(buffer, section);
    const int stride = client.right * 4;
    const auto* floorBits = static_cast<const uint8_t*>(bits);

    // The floors are made from the engine's own pixels (its scaling, its shadows).
    auto makeFloor = [&] {
        controls.Set(Mode::Own);
        auto floor = std::make_unique<Floor>(controls, api);
        controls.Set(Mode::GDIplus);
        return floor;
    };
    {
        const auto stored = makeFloor();
        long long drawnPixels = 0;
        for (const Layer& layer : stored->layers)
            for (const Draw& d : layer.draws) {
                RECT part, onClient{};
                const RECT whole{layer.bounds.left + d.x, layer.bounds.top + d.y, layer.bounds.left + d.x + d.w,
                                 layer.bounds.top + d.y + d.h};
                if (IntersectRect(&part, &whole, &layer.bounds) && IntersectRect(&onClient, &part, &client))
                    drawnPixels += static_cast<long long>(onClient.right - onClient.left) * (onClient.bottom - onClient.top);
            }
        std::printf("%lld pixels drawn per full repaint (%.2fx the client area)\n", drawnPixels,
                    static_cast<double>(drawnPixels) / (client.right * client.bottom));
    }

    // The three scenes: what each repaints, and the opacities a fade step alternates (the control repainted at
    // once when its opacity is written).
    struct Scene {
        const char* title;
        RECT area;           // client pixels the repaint covers
        PngImage* faded;     // the control whose opacity a step changes; none for the full repaint
        int opacities[2];    // the two states a step alternates
        int States() const { return faded ? 2 : 1; }
        // The controls drawn in state k.
        void Show(HWND hwnd, HDC window, int k) const {
            if (faded)
                faded->Opacity(opacities[k]);
            else
                RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            GetPixel(window, 0, 0);
        }
    };
    const Scene scenes[] = {
        {"Full repaint of the main window", client, nullptr, {0, 0}},
        {"Fade step of the 216 x 62 button (opacity 50 <-> 53)", button->Bounds(), button, {50, 53}},
        {"Fade step of the 685 x 685 background (opacity 90 <-> 93)", client, background, {90, 93}},
    };
    const char* wayNames[] = {ModeName(Mode::GDIplus), ModeName(Mode::NoGDIplus), ModeName(Mode::Own),
                              "bare GDI+ floor: the same rectangles, one GdipDrawImageRectRectI each",
                              "pixel floor: the same pixels, reference SSE2 blend into the warm buffer"};
    std::vector<std::string> above, differ;
    double medians[3][5] = {};  // per scene: GDI+, no GDI+, own, bare GDI+, pixels
    for (size_t s = 0; s < std::size(scenes); ++s) {
        const Scene& scene = scenes[s];
        const int stored = scene.faded ? scene.faded->Opacity() : 0;
        RECT area;
        IntersectRect(&area, &scene.area, &client);
        // Each floor made for each state the scene draws.
        std::unique_ptr<Floor> floors[2];
        for (int k = 0; k < scene.States(); ++k) {
            if (scene.faded) scene.faded->Opacity(scene.opacities[k]);
            floors[k] = makeFloor();
        }
        // The ways, each drawing state k on the window; a timed run steps to the other state as a fade does.
        struct Ready {
            std::function<void()> prepare;
            std::function<void(int)> draw;
            bool present;
        };
        const Ready ready[] = {
            {[&] { controls.Set(Mode::GDIplus); }, [&](int k) { scene.Show(hwnd, window, k); }, api != nullptr},
            {[&] { controls.Set(Mode::NoGDIplus); }, [&](int k) { scene.Show(hwnd, window, k); }, true},
            {[&] { controls.Set(Mode::Own); }, [&](int k) { scene.Show(hwnd, window, k); }, true},
            {[] {},
             [&](int k) {
                 Compose(buffer, window, floors[k]->layers, area,
                         [&](HDC dc, const Layer& l, const RECT& clip) { BareGdiplus(api, dc, l, clip); });
             },
             api != nullptr},
            {[] {},
             [&](int k) {
                 Compose(buffer, window, floors[k]->layers, area, [&](HDC, const Layer& l, const RECT& clip) {
                     GdiFlush();
                     PixelFloor(floorBits, stride, l, clip);
                 });
             },
             true},
        };
        std::vector<Way> present;
        std::vector<size_t> index;
        for (size_t i = 0; i < std::size(ready); ++i) {
            if (!ready[i].present) continue;
            auto step = std::make_shared<int>(0);
            const int states = scene.States();
            present.push_back({wayNames[i], ready[i].prepare, [draw = ready[i].draw, step, states] {
                                   *step = (*step + 1) % states;
                                   draw(*step);
                               }});
            index.push_back(i);
        }
        MeasureWays(present, kRounds, kRepeat);
        PrintWays(scene.title, present);
        for (size_t i = 0; i < present.size(); ++i) medians[s][index[i]] = present[i].ms.median;

        // The pixels: every way's drawing of each state compared with the others'.
        std::vector<std::string> names;
        for (size_t i : index) names.push_back(wayNames[i]);
        for (int k = 0; k < scene.States(); ++k) {
            std::vector<std::vector<uint32_t>> shots;
            for (size_t i : index) {
                ready[i].prepare();
                ready[i].draw(k);
                shots.push_back(CaptureClient(hwnd, client));
            }
            const std::string where =
                std::string(scene.title) + (scene.faded ? ", at " + std::to_string(scene.opacities[k]) + "%" : "");
            for (std::string& f : CheckPixels(where, names, shots, Allowance(*floors[k], client), client.right, area))
                differ.push_back(std::move(f));
        }
        controls.Set(Mode::GDIplus);
        if (scene.faded) scene.faded->Opacity(stored);
    }
    controls.Set(Mode::GDIplus);

    // The targets, as ratios of the medians above.
    std::printf("\nTargets (ratios of the medians above)\n");
    const double noGdiplus = medians[0][1], own = medians[0][2], pixels = medians[0][4];
    Target("full repaint without GDI+, ms", noGdiplus, 2.0, " ms", above);
    Target("full repaint without GDI+ / pixel floor", noGdiplus / pixels, 3.0, "x", above);
    Target("full repaint, own path forced / without GDI+", own / noGdiplus, 1.3, "x", above);
    if (api) {
        const char* names[] = {"full repaint", "button fade step", "background fade step"};
        for (int s = 0; s < 3; ++s) {
            const std::string what = std::string(names[s]) + " through GDI+ / bare GDI+ floor";
            Target(what.c_str(), medians[s][0] / medians[s][3], 1.2, "x", above);
        }
        std::printf("  %-62s %8.2f   (%.0f%% of the %.0f ms fade interval%s)\n",
                    "background fade step through GDI+, ms", medians[2][0], 100 * medians[2][0] / kFadeInterval,
                    kFadeInterval, medians[2][0] < kFadeInterval ? "" : ": ABOVE, the fade stretches out");
        if (medians[2][0] >= kFadeInterval) above.push_back("background fade step through GDI+ within the interval");
    }
    std::printf("  %-62s %8.2f   (%.0f%% of the fade interval)\n", "background fade step without GDI+, ms",
                medians[2][1], 100 * medians[2][1] / kFadeInterval);

    // Where the time goes: each control painted alone on the form (the form composed with only that control
    // shown, less the form composed with none), for each way of drawing.
    std::printf("\nEach control painted alone, shadow included (ms, best of %d):\n", kRounds);
    std::printf("    %-14s %-11s %-11s", "control", "size", "picture");
    std::vector<Mode> modes;
    for (Mode m : {Mode::GDIplus, Mode::NoGDIplus, Mode::Own})
        if (m != Mode::GDIplus || api) modes.push_back(m);
    for (Mode m : modes) std::printf(" %10s", m == Mode::GDIplus ? "GDI+" : m == Mode::NoGDIplus ? "no GDI+" : "own");
    std::printf("\n");
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP other = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldOther = SelectObject(memory, other);
    auto composeOnce = [&] {
        SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
        GdiFlush();
    };
    for (PngImage* png : controls.images) png->SetVisible(false);
    std::vector<double> sums(modes.size(), 0.0), nones(modes.size(), 0.0);
    for (size_t k = 0; k < modes.size(); ++k) {
        controls.Set(modes[k]);
        composeOnce();
        nones[k] = Best(kRounds, composeOnce);
    }
    for (PngImage* png : controls.images) {
        png->SetVisible(true);
        const cImage32& img = png->SourceImage();
        const std::string size = std::to_string(png->ScaleWidth()) + " x " + std::to_string(png->ScaleHeight());
        const std::string picture = std::to_string(img.Width()) + " x " + std::to_string(img.Height());
        std::printf("    %-14ls %-11s %-11s", png->Name().c_str(), size.c_str(), picture.c_str());
        for (size_t k = 0; k < modes.size(); ++k) {
            controls.Set(modes[k]);
            composeOnce();
            const double ms = std::max(0.0, Best(kRounds, composeOnce) - nones[k]);
            sums[k] += ms;
            std::printf(" %10.3f", ms);
        }
        std::printf("\n");
        png->SetVisible(false);
    }
    std::printf("    %-38s", "sum");
    for (double sum : sums) std::printf(" %10.3f", sum);
    std::printf("\n    %-38s", "the form with no control shown");
    for (double none : nones) std::printf(" %10.3f", none);
    std::printf("\n");
    for (PngImage* png : controls.images) png->SetVisible(true);
    controls.Set(Mode::GDIplus);

    std::printf("\nSummary: %s\n", above.empty() ? "every target met" : "targets above:");
    for (const std::string& a : above) std::printf("  %s\n", a.c_str());
    if (differ.empty()) {
        std::printf("Pixels: every way painted what the others painted, within the rounding allowed\n");
    } else {
        std::printf("PIXELS DIFFER: the times above do not compare the same work\n");
        for (const std::string& d : differ) std::printf("  %s\n", d.c_str());
    }

    SelectObject(buffer, oldSection);
    DeleteObject(section);
    DeleteDC(buffer);
    SelectObject(memory, oldOther);
    DeleteObject(other);
    DeleteDC(memory);
    ReleaseDC(hwnd, window);
    form.Unload();
    forms::CloseApplicationWindow();
    OleUninitialize();
    return differ.empty() ? 0 : 1;
}
