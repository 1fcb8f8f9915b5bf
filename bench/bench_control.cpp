// Times the image control where the setup program spends its painting: one full repaint of the 678 x 414 main
// window with its fourteen image controls (bench/BenchInstall.toml), and one fade step of a single control (the
// opacity written, the control repainted at once), each against one BitBlt of the whole client area to the window
// in the same run. Target: a full repaint of at most 2 ms and at most 4 times the BitBlt, so that a 30 ms fade step
// never stalls. Needs a display (run it inside tools/session.sh's session).
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench_timer.h"
#include "control/PngImage.h"
#include "forms/Application.h"
#include "forms/Form.h"
#include "forms/StoredForm.h"

namespace {

constexpr int kRounds = 7, kRepeat = 40;

double PerCall(int repeat, const auto& work) {
    work();  // warm-up
    return Best(kRounds, [&] {
               for (int i = 0; i < repeat; ++i) work();
               GdiFlush();
           }) /
           repeat;
}

// How many of the controls have partly transparent pixels, shadows, stretched pictures.
void Describe(forms::Form& form) {
    int partly = 0, shadows = 0, stretched = 0, count = 0;
    for (const auto& control : form.Controls()) {
        auto* png = dynamic_cast<PngImage*>(control.get());
        if (!png) continue;
        ++count;
        const cImage32& img = png->SourceImage();
        bool someTranslucent = false;
        for (int32_t i = 0; i < img.Width() * img.Height() && !someTranslucent; ++i) {
            const uint8_t a = img.BitsPointer()[i * 4 + 3];
            someTranslucent = a != 0 && a != 255;
        }
        partly += someTranslucent;
        shadows += png->ShadowEnabled();
        stretched += png->ScaleMethod() == PngImage::ScaleStretch;
    }
    std::printf("%d image controls: %d with partly transparent pixels, %d with shadows, %d stretched\n", count, partly,
                shadows, stretched);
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
    std::printf("Main window %ld x %ld; pictures drawn through %s\n", client.right, client.bottom,
                button->GDIplusInitialized() ? "GDI+ (the container's session)" : "AlphaBlend and the engine");
    Describe(form);

    // The peer: one BitBlt of the whole client area to the window from a 32-bit section, as the form copies its
    // back buffer to the screen after composing it; and one between two bitmaps in memory.
    HDC window = GetDC(hwnd);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), client.right, -client.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC canvas = CreateCompatibleDC(nullptr);
    HBITMAP section = CreateDIBSection(canvas, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldSection = SelectObject(canvas, section);
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP other = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldOther = SelectObject(memory, other);
    const double blit = PerCall(kRepeat, [&] {
        BitBlt(window, 0, 0, client.right, client.bottom, canvas, 0, 0, SRCCOPY);
        GetPixel(window, 0, 0);  // waits for the copy
    });
    const double memoryBlit = PerCall(kRepeat * 4, [&] {
        BitBlt(memory, 0, 0, client.right, client.bottom, canvas, 0, 0, SRCCOPY);
    });
    // The composing alone: the form paints its controls into its back buffer and copies it into a memory bitmap.
    const double compose = PerCall(kRepeat, [&] {
        SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    });

    const double repaint = PerCall(kRepeat, [&] {
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        GetPixel(window, 0, 0);
    });
    int opacity = 50;
    const double buttonStep = PerCall(kRepeat, [&] {
        button->Opacity(opacity = opacity == 50 ? 53 : 50);
        GetPixel(window, 0, 0);
    });
    int backOpacity = 93;
    const double backgroundStep = PerCall(kRepeat, [&] {
        background->Opacity(backOpacity = backOpacity == 93 ? 100 : 93);
        GetPixel(window, 0, 0);
    });

    std::printf("\n  %-52s %8.3f ms\n", "BitBlt of the client area to the window", blit);
    std::printf("  %-52s %8.3f ms\n", "BitBlt of the client area between memory bitmaps", memoryBlit);
    std::printf("  %-52s %8.3f ms   %7.2fx the BitBlt to the window, %6.2fx in memory\n",
                "full repaint (14 image controls)", repaint, repaint / blit, repaint / memoryBlit);
    std::printf("  %-52s %8.3f ms   %7.2fx the BitBlt to the window, %6.2fx in memory\n",
                "composing alone, into memory", compose, compose / blit, compose / memoryBlit);
    std::printf("  %-52s %8.3f ms   %7.2fx the BitBlt to the window, %6.2fx in memory\n",
                "fade step of a 216 x 62 button", buttonStep, buttonStep / blit, buttonStep / memoryBlit);
    std::printf("  %-52s %8.3f ms   %7.2fx the BitBlt to the window, %6.2fx in memory\n",
                "fade step of the 685 x 685 background", backgroundStep, backgroundStep / blit,
                backgroundStep / memoryBlit);
    std::printf("  full repaint within the target (<= 2 ms and <= 4x the BitBlt): %s\n",
                repaint <= 2.0 && repaint <= 4 * blit ? "yes" : "no");

    // Where the time goes: each control painted alone on the form (the form composed with only that control
    // shown, less the form composed with none).
    std::printf("\n  each control painted alone (shadow included):\n");
    for (const auto& control : form.Controls()) control->SetVisible(false);
    auto composeOnce = [&] { SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT); };
    const double none = PerCall(kRepeat, composeOnce);
    double sum = 0;
    for (const auto& control : form.Controls()) {
        auto* png = dynamic_cast<PngImage*>(control.get());
        if (!png) continue;
        control->SetVisible(true);
        const double ms = PerCall(kRepeat / 4, composeOnce) - none;
        control->SetVisible(false);
        sum += ms;
        const cImage32& img = png->SourceImage();
        const std::wstring& name = control->Name();
        std::printf("    %-14ls %4d x %-4d from %4d x %-4d %8.3f ms\n", name.c_str(), png->ScaleWidth(),
                    png->ScaleHeight(), img.Width(), img.Height(), ms);
    }
    std::printf("    %-41s %8.3f ms; the form with no control shown: %.3f ms\n", "sum", sum, none);

    SelectObject(canvas, oldSection);
    DeleteObject(section);
    DeleteDC(canvas);
    SelectObject(memory, oldOther);
    DeleteObject(other);
    DeleteDC(memory);
    ReleaseDC(hwnd, window);
    form.Unload();
    forms::CloseApplicationWindow();
    OleUninitialize();
    return 0;
}
