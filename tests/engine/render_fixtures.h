// Small pictures, drawing surfaces and pixel access for the drawing tests. Every fixture is made here.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <vector>

#include "engine/cImage32.h"
#include "support/test_access.h"
#include "support/test_env.h"

namespace renderfx {

struct Px {
    uint8_t b = 0, g = 0, r = 0, a = 0;
    bool operator==(const Px&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Px& p) {
    return os << "(b" << int(p.b) << " g" << int(p.g) << " r" << int(p.r) << " a" << int(p.a) << ")";
}
inline Px Opaque(uint8_t b, uint8_t g, uint8_t r) { return {b, g, r, 255}; }

// Pixel (x, y) of an image, y counted from the top.
inline Px At(const cImage32& img, int x, int y) {
    GdiFlush();
    const uint8_t* p = img.BitsPointer() + static_cast<size_t>(img.Height() - 1 - y) * img.scanWidth() + x * 4;
    return {p[0], p[1], p[2], p[3]};
}
inline void Set(cImage32& img, int x, int y, Px v) {
    GdiFlush();
    uint8_t* p = img.BitsPointer() + static_cast<size_t>(img.Height() - 1 - y) * img.scanWidth() + x * 4;
    p[0] = v.b, p[1] = v.g, p[2] = v.r, p[3] = v.a;
}

// A w x h image from its pixels, top row first.
inline void Make(cImage32& img, int w, int h, const std::vector<Px>& topDown) {
    ASSERT_TRUE(img.InitializeDIB(w, h));
    ASSERT_EQ(topDown.size(), static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) Set(img, x, y, topDown[static_cast<size_t>(y) * w + x]);
    ImageCodeTestAccess::SetAlpha(img, true);
    ImageCodeTestAccess::SetType(img, imgBitmapPremultiplied);
}

inline void FillAll(cImage32& img, Px v) {
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) Set(img, x, y, v);
}

// A picture with mixed alpha: transparent, opaque and partly transparent pixels, premultiplied, from a fixed seed.
inline void MakeMixed(cImage32& img, int w, int h, uint32_t seed = 12345) {
    ASSERT_TRUE(img.InitializeDIB(w, h));
    uint32_t s = seed;
    auto next = [&s] { return s = s * 1664525u + 1013904223u, s >> 24; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t kind = next() % 4;
            const uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : 1 + next() % 254;
            Set(img, x, y,
                {static_cast<uint8_t>(next() * a / 255), static_cast<uint8_t>(next() * a / 255),
                 static_cast<uint8_t>(next() * a / 255), static_cast<uint8_t>(a)});
        }
    ImageCodeTestAccess::SetAlpha(img, true);
    ImageCodeTestAccess::SetType(img, imgPNG);
}

// Only the engine's own paths: neither AlphaBlend nor GDI+.
inline void OwnOnly(cImage32& img) {
    img.isAlphaBlendFriendly(false);
    img.isGDIplusEnabled(false);
}

// For its lifetime, the own blend onto a device context always takes the round trip through a 24-bit copy of the
// destination area, never writing into the context's section directly: the drawing the direct blend must equal.
class RoundTripOnly {
public:
    RoundTripOnly() : was_(ImageCodeTestAccess::BlendInPlace(false)) {}
    RoundTripOnly(const RoundTripOnly&) = delete;
    RoundTripOnly& operator=(const RoundTripOnly&) = delete;
    ~RoundTripOnly() { ImageCodeTestAccess::BlendInPlace(was_); }

private:
    bool was_;
};

inline std::vector<uint8_t> Bytes(const cImage32& img) {
    GdiFlush();
    const uint8_t* p = img.BitsPointer();
    return std::vector<uint8_t>(p, p + static_cast<size_t>(img.scanWidth()) * img.Height());
}

// A memory device context holding a 32-bit section (top-down unless asked), filled with one colour.
class DibDC {
public:
    DibDC(int w, int h, Px fill = {}, bool bottomUp = false) : w_(w), h_(h), bottomUp_(bottomUp) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = bottomUp ? h : -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bmp_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bmp_);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) Set(x, y, fill);
    }
    DibDC(const DibDC&) = delete;
    DibDC& operator=(const DibDC&) = delete;
    ~DibDC() {
        SelectObject(dc_, old_);
        DeleteObject(bmp_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    int width() const { return w_; }
    int height() const { return h_; }
    Px At(int x, int y) const {
        GdiFlush();
        const uint8_t* p = bits_ + (static_cast<size_t>(bottomUp_ ? h_ - 1 - y : y) * w_ + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }
    // The colour channels only: drawing through a device context keeps no alpha.
    Px Colour(int x, int y) const {
        Px p = At(x, y);
        p.a = 0;
        return p;
    }
    void Set(int x, int y, Px v) {
        GdiFlush();
        uint8_t* p = bits_ + (static_cast<size_t>(bottomUp_ ? h_ - 1 - y : y) * w_ + x) * 4;
        p[0] = v.b, p[1] = v.g, p[2] = v.r, p[3] = v.a;
    }

private:
    int w_, h_;
    bool bottomUp_;
    HDC dc_ = nullptr;
    HBITMAP bmp_ = nullptr;
    HGDIOBJ old_ = nullptr;
    uint8_t* bits_ = nullptr;
};

// The largest difference of any channel between two pixels.
inline int Diff(Px p, Px q) {
    auto d = [](int a, int b) { return a > b ? a - b : b - a; };
    int m = d(p.b, q.b);
    m = std::max(m, d(p.g, q.g));
    m = std::max(m, d(p.r, q.r));
    return std::max(m, d(p.a, q.a));
}

}  // namespace renderfx
