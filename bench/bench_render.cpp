// Times the engine's own drawing paths against the system's on a 678 x 414 picture with mixed alpha: nearest and
// bilinear scaling beside AlphaBlend's stretch and GDI+'s bicubic, and rotation by 30 degrees. The blend and the
// scaling against their reference loops and peers are in bench_compare.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/bench_picture.h"
#include "codecs/cGDIPlus.h"
#include "engine/cImage32.h"

namespace {

using benchpicture::kHeight;
using benchpicture::kWidth;

// n is the pixel count divided by 100, so counts[i] / n is a percentage.
void MakePicture(cImage32& img) {
    int counts[3] = {};
    benchpicture::Make(img, &counts);
    const double n = kWidth * kHeight / 100.0;
    std::printf("picture %d x %d: %.0f%% transparent, %.0f%% partly transparent, %.0f%% opaque\n", kWidth, kHeight,
                counts[0] / n, counts[1] / n, counts[2] / n);
}

// A memory device context holding a 32-bit section with an opaque background.
struct Surface {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    // A positive height makes the DIB bottom-up. Each pixel gets alpha 0xFF and a colour hashed
    // from its index, so blends land on a varied ground rather than on zeros.
    Surface(int w, int h) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bmp);
        auto* p = static_cast<uint32_t*>(bits);
        for (int i = 0; i < w * h; ++i) p[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    }
    // The original bitmap is selected back first, because GDI does not delete a bitmap that is
    // still selected into a device context.
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
};

double Now() {
    // Queried only on the first call, because the counter frequency does not change while the
    // system runs.
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

// Milliseconds per call: the best of several rounds of repeated calls.
double Time(const std::function<void()>& draw, int repeat) {
    // Each of the 5 rounds times repeat calls, and GdiFlush charges GDI's batched work to the
    // round that queued it. For example, 30 calls in 45 ms give 1.5 ms; the fastest round wins.
    draw();  // warm-up
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        const double start = Now();
        for (int i = 0; i < repeat; ++i) draw();
        GdiFlush();
        best = std::min(best, (Now() - start) / repeat * 1000.0);
    }
    return best;
}

enum class Use { AlphaBlend, GDIplus, Own };

// Only the flags of the chosen path are set. The session token goes to the GDI+ path alone, and
// the other paths get 0.
void Configure(cImage32& img, Use use, bool bilinear, GdiplusToken session) {
    img.isAlphaBlendFriendly(use == Use::AlphaBlend);
    img.isGDIplusEnabled(use == Use::GDIplus);
    img.gdiToken(use == Use::GDIplus ? session : 0);
    img.HighQualityInterpolation(bilinear);
}

// With a reference it also prints ms / reference: 2 ms against 4 ms prints 0.50x, where below 1
// means faster.
void Row(const char* name, double ms, double reference = 0, const char* against = nullptr) {
    if (against)
        std::printf("  %-46s %8.3f ms   %5.2fx %s\n", name, ms, ms / reference, against);
    else
        std::printf("  %-46s %8.3f ms\n", name, ms);
}

}  // namespace

int main() {
    cImage32 img;
    MakePicture(img);
    GdiplusToken session = 0;
    const bool gdiplus = cGDIPlus().isGDIplusOk(session, true);

    Surface surface(kWidth * 2, kHeight * 2);
    cImage32 host;
    host.InitializeDIB(kWidth * 2, kHeight * 2);
    // Returns a closure for Time that holds the image, surface and host by reference and the
    // settings and session by value. Configure runs inside every timed call.
    auto draw = [&](Use use, bool bilinear, bool intoHost, int32_t w, int32_t h, int32_t percent, float angle) {
        return [&img, &surface, &host, use, bilinear, intoHost, w, h, percent, angle, session] {
            Configure(img, use, bilinear, session);
            img.Render(intoHost ? nullptr : surface.dc, 0, 0, w, h, 0, 0, 0, 0, percent, true, false,
                       intoHost ? &host : nullptr, -1, 0, angle);
        };
    };

    std::printf("\nScaling onto a device context (opacity 255)\n");
    const struct {
        const char* name;
        int32_t w, h;
    } sizes[] = {{"up to 1017 x 621 (1.5x)", kWidth * 3 / 2, kHeight * 3 / 2},
                 {"down to 339 x 207 (0.5x)", kWidth / 2, kHeight / 2}};
    for (const auto& s : sizes) {
        // AlphaBlend's stretch is each size's baseline. Bilinear and bicubic run 15 calls per
        // round; the others run 30.
        const double system = Time(draw(Use::AlphaBlend, false, false, s.w, s.h, 100, 0), 30);
        const double nearest = Time(draw(Use::Own, false, false, s.w, s.h, 100, 0), 30);
        const double bilinear = Time(draw(Use::Own, true, false, s.w, s.h, 100, 0), 15);
        char name[80];
        std::printf(" %s\n", s.name);
        Row("AlphaBlend stretch", system);
        Row("own nearest neighbour", nearest, system, "AlphaBlend's time");
        Row("own bilinear", bilinear, system, "AlphaBlend's time");
        // GDI+ rows appear only when the GDI+ check at the start succeeded.
        if (gdiplus) {
            const double bicubic = Time(draw(Use::GDIplus, true, false, s.w, s.h, 100, 0), 15);
            std::snprintf(name, sizeof name, "GDI+ high-quality bicubic");
            Row(name, bicubic, system, "AlphaBlend's time");
        }
    }

    // The printed canvas side is the picture's diagonal, rounded: sqrt(678^2 + 414^2) ≈ 794.4,
    // which gives 794 x 794.
    std::printf("\nRotation by 30 degrees onto a device context (canvas %d x %d)\n",
                static_cast<int>(std::lround(std::sqrt(double(kWidth) * kWidth + double(kHeight) * kHeight))),
                static_cast<int>(std::lround(std::sqrt(double(kWidth) * kWidth + double(kHeight) * kHeight))));
    // The rotation rows pass the same zero size as this reference; only the path and the angle of
    // 30 differ.
    const double plain = Time(draw(Use::AlphaBlend, false, false, 0, 0, 100, 0), 30);
    Row("unrotated AlphaBlend, for reference", plain);
    Row("own canvas, nearest neighbour", Time(draw(Use::Own, false, false, 0, 0, 100, 30), 10), plain,
        "the unrotated AlphaBlend");
    Row("own canvas, bilinear", Time(draw(Use::Own, true, false, 0, 0, 100, 30), 10), plain,
        "the unrotated AlphaBlend");
    if (gdiplus)
        Row("GDI+ (session lent), nearest neighbour", Time(draw(Use::GDIplus, false, false, 0, 0, 100, 30), 10), plain,
            "the unrotated AlphaBlend");
    // The same GDI+ check guards handing the session to StartStopGDIplus before exit.
    if (gdiplus) cGDIPlus().StartStopGDIplus(session, true);
    return 0;
}
