// What the image control's tests share: access to the control's fields, pictures made from pixel tables, a shown
// form to put controls on, and the engine's own rendering of a picture as the reference for painted pixels.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/PngImage.h"
#include "engine/cImage32.h"
#include "forms/Application.h"
#include "forms/Form.h"
#include "forms/forms_test_support.h"
#include "platform/DataObject.h"
#include "support/image_fixtures.h"

struct PngImageTestAccess {
    static auto& State(PngImage& c) { return c.state_; }
    static void HitQuery(PngImage& c, float x, float y, int& result) { c.OnHitTest(x, y, result); }
    // The notifications the container gives the control.
    static void KeyDown(PngImage& c, int16_t& keyCode, int16_t shift) { c.OnKeyDown(keyCode, shift); }
    static void KeyUp(PngImage& c, int16_t& keyCode, int16_t shift) { c.OnKeyUp(keyCode, shift); }
    static void KeyPress(PngImage& c, int16_t& keyAscii) { c.OnKeyPress(keyAscii); }
    static void Press(PngImage& c, int16_t button) { c.OnMouseDown(button, 0, 1, 1); }
    static void Release(PngImage& c, int16_t button) { c.OnMouseUp(button, 0, 1, 1); }
    static void DoubleClick(PngImage& c) { c.OnDblClick(); }
    static void Drop(PngImage& c, platform::DataObject& data, int32_t& effect, int16_t button, int16_t shift, float x,
                     float y) {
        c.OnOLEDragDrop(data, effect, button, shift, x, y);
    }
};

namespace pngtest {

using fixtures::Bgra;
using Access = PngImageTestAccess;

// A PNG file of straight-alpha pixels given top-down.
inline std::vector<uint8_t> Png(int width, int height, const std::function<Bgra(int x, int y)>& pixel) {
    std::vector<Bgra> pixels;
    pixels.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(pixel(x, y));
    return fixtures::PngRgba(width, height, pixels);
}

// An opaque 24-bit bitmap (a picture of type imgBitmap once loaded); the caller deletes it.
inline HBITMAP OpaqueBitmap(int width, int height, const std::function<COLORREF(int x, int y)>& color) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const int stride = (width * 3 + 3) & ~3;
    for (int y = 0; y < height; ++y) {
        auto* row = static_cast<uint8_t*>(bits) + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const COLORREF c = color(x, y);
            row[x * 3] = GetBValue(c);
            row[x * 3 + 1] = GetGValue(c);
            row[x * 3 + 2] = GetRValue(c);
        }
    }
    return bitmap;
}

// The picture's stored pixel (premultiplied) at x, y from the top.
inline Bgra At(const cImage32& image, int x, int y) { return fixtures::PixelAt(image, x, y); }

// All pixels of a picture, top-down.
inline std::vector<Bgra> Pixels(const cImage32& image) {
    std::vector<Bgra> out;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) out.push_back(At(image, x, y));
    return out;
}

// A white surface of the given size on which the engine draws the expected picture.
class Reference {
public:
    Reference(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        for (int i = 0; i < width * height; ++i) bits_[i] = 0x00FFFFFF;
    }
    ~Reference() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    HDC dc() const { return dc_; }
    COLORREF at(int x, int y) const {
        GdiFlush();
        const uint32_t p = bits_[static_cast<size_t>(y) * width_ + x];
        return RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF);
    }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint32_t* bits_ = nullptr;
};

// Largest difference of one colour channel.
inline int ChannelDistance(COLORREF a, COLORREF b) {
    return std::max({std::abs(GetRValue(a) - GetRValue(b)), std::abs(GetGValue(a) - GetGValue(b)),
                     std::abs(GetBValue(a) - GetBValue(b))});
}

// Expects the captured client area to equal the reference within `tolerance` per channel in the rectangle;
// reports the first few differing pixels.
inline void ExpectSamePixels(const formstest::Capture& shot, const Reference& expected, RECT area, int tolerance = 0) {
    int reported = 0, differing = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const COLORREF got = shot.at(x, y), want = expected.at(x, y);
            if (ChannelDistance(got, want) <= tolerance) continue;
            ++differing;
            if (reported++ < 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << ": painted " << std::hex << got << ", expected " << want
                              << std::dec;
            }
        }
    EXPECT_EQ(differing, 0);
}

// A shown white form for the controls of one test; its controls are removed with it.
class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        formstest::ParkCursor();
        form_ = std::make_unique<forms::Form>(formstest::PlainForm(kWidth, kHeight));
        form_->ControlPropertyChanged = [this](forms::Control& c, std::wstring_view name) {
            changes_.push_back(std::wstring(c.Name()) + L"." + std::wstring(name));
        };
        form_->Show();
    }
    void TearDown() override {
        if (form_) form_->Unload();
        form_.reset();
        forms::DoEvents();
    }

    // A control at the given place, without AutoSize so that it keeps its size, holding the picture (when given).
    PngImage& Add(const std::wstring& name, RECT at, std::vector<uint8_t> picture = {}) {
        PngImage& c = form_->Add<PngImage>(name);
        c.AutoSize(false);
        c.MovePixels(at.left, at.top, at.right - at.left, at.bottom - at.top);
        if (!picture.empty()) {
            EXPECT_TRUE(c.LoadImage_FromArray(picture));
        }
        changes_.clear();
        return c;
    }

    formstest::Capture Shot() { return formstest::CaptureClient(form_->hwnd()); }

    static constexpr int kWidth = 320, kHeight = 240;
    std::unique_ptr<forms::Form> form_;
    std::vector<std::wstring> changes_;  // "<control>.<property>" as the form was told
};

}  // namespace pngtest
