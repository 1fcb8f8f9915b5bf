#include <gtest/gtest.h>

#include "forms/Application.h"
#include "installer/FrmInstall.h"

namespace {

TEST(FrmInstallTest, MainWindowLooksAsStored) {
    FrmInstall form;
    ASSERT_TRUE(form.Load());
    HWND hwnd = form.hwnd();
    ASSERT_NE(hwnd, nullptr);

    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right - client.left, 678);
    EXPECT_EQ(client.bottom - client.top, 414);

    wchar_t caption[128] = {};
    GetWindowTextW(hwnd, caption, 128);
    EXPECT_STREQ(caption, L"欢迎进入Quorvel3为您准备的豪华上网之旅！");

    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_TRUE(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);

    EXPECT_NE(SendMessageW(hwnd, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageW(hwnd, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_FALSE(IsWindowVisible(hwnd));  // loaded, not yet shown
    // Owned by the program's hidden application window, measured in pixels.
    EXPECT_EQ(GetWindow(hwnd, GW_OWNER), forms::ApplicationWindow());
    EXPECT_EQ(form.ScaleMode(), forms::vbPixels);
    EXPECT_EQ(form.Font().name, L"Tahoma");
}

TEST(FrmInstallTest, ShownCentredAndWhite) {
    FrmInstall form;
    form.Show();
    HWND hwnd = form.hwnd();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(IsWindowVisible(hwnd));

    RECT frame{};
    GetWindowRect(hwnd, &frame);
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_LE(std::abs((frame.left + frame.right) - screenW), 1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - screenH), 1);

    // The client area paints white.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC dc = GetDC(hwnd);
    for (POINT p : {POINT{0, 0}, POINT{677, 413}, POINT{339, 207}})
        EXPECT_EQ(GetPixel(dc, p.x, p.y), RGB(255, 255, 255)) << p.x << "," << p.y;
    ReleaseDC(hwnd, dc);
}

TEST(FrmInstallTest, ClosingTheMainWindowEndsTheProgram) {
    FrmInstall form;
    form.Show();
    ASSERT_NE(form.hwnd(), nullptr);
    PostMessageW(form.hwnd(), WM_CLOSE, 0, 0);
    MSG msg;
    bool quit = false;
    const DWORD until = GetTickCount() + 5000;
    while (!quit && GetTickCount() < until) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            Sleep(1);
            continue;
        }
        if (msg.message == WM_QUIT) quit = true;
        DispatchMessageW(&msg);
    }
    EXPECT_TRUE(quit);
    EXPECT_EQ(form.hwnd(), nullptr);
}

}  // namespace
