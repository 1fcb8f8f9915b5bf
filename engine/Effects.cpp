// Pixel effects: reading a pixel, checkerboard, inversion, colour key and drop shadow.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/KeptBySize.h"
#include "engine/cImage32.h"
#include "engine/modParsers.h"

namespace {

// 0x00BBGGRR as the stored bytes blue, green, red.
void SplitColor(int32_t color, uint8_t bgr[3]) {
    bgr[0] = static_cast<uint8_t>(color >> 16);
    bgr[1] = static_cast<uint8_t>(color >> 8);
    bgr[2] = static_cast<uint8_t>(color);
}

}  // namespace

int32_t cImage32::GetPixel(int32_t X, int32_t Y, int32_t* AlphaValue, bool asPreMultiplied) const {
    if (AlphaValue) *AlphaValue = 0;
    if (!handle_ || X < 0 || X >= width_ || Y < 0 || Y >= height_) return -1;
    const uint8_t* p = bits_ + static_cast<size_t>(height_ - 1 - Y) * scanWidth() + X * 4;
    const uint32_t a = p[3];
    if (AlphaValue) *AlphaValue = static_cast<int32_t>(a);
    uint32_t b = p[0], g = p[1], r = p[2];
    if (!asPreMultiplied && a != 0 && a != 255) {
        b = b * 255 / a, g = g * 255 / a, r = r * 255 / a;
    }
    return static_cast<int32_t>(r | g << 8 | b << 16);
}

bool cImage32::CreateCheckerBoard(int32_t CheckerSize, int32_t FirstColor, int32_t SecondColor) {
    if (!handle_ || CheckerSize < 1) return false;
    uint8_t colors[2][4];
    SplitColor(FirstColor, colors[0]);
    SplitColor(SecondColor, colors[1]);
    colors[0][3] = colors[1][3] = 255;
    for (int32_t y = 0; y < height_; ++y) {
        uint8_t* p = bits_ + static_cast<size_t>(height_ - 1 - y) * scanWidth();
        const int32_t squareRow = y / CheckerSize;
        for (int32_t x = 0; x < width_; ++x, p += 4) std::memcpy(p, colors[(squareRow + x / CheckerSize) & 1], 4);
    }
    alpha_ = false;
    imageType_ = imgCheckerBoard;
    return true;
}

bool cImage32::MakeImageInverse() {
    if (!handle_) return false;
    uint8_t* p = bits_;
    for (size_t n = static_cast<size_t>(width_) * height_; n; --n, p += 4) {
        const uint8_t a = p[3];
        if (a == 0) continue;
        for (int c = 0; c < 3; ++c)
            if (p[c] <= a) p[c] = static_cast<uint8_t>(a - p[c]);  // a byte above its alpha stays as it is
    }
    return true;
}

bool cImage32::MakeTransparent(int32_t TransparentColor, bool Revert) {
    if (!handle_) return false;
    uint8_t key[4];
    SplitColor(TransparentColor, key);
    key[3] = 255;
    uint32_t keyValue, zero = 0;
    std::memcpy(&keyValue, key, 4);

    uint8_t* p = bits_;
    const size_t count = static_cast<size_t>(width_) * height_;
    if (!Revert) {
        bool changed = false;
        for (size_t n = count; n; --n, p += 4) {
            if (std::memcmp(p, &keyValue, 4) == 0) {
                std::memcpy(p, &zero, 4);
                changed = true;
            }
        }
        if (changed) {
            alpha_ = true;
            if (imageType_ == imgBitmap) imageType_ = imgBitmapPremultiplied;
        }
        return true;
    }

    for (size_t n = count; n; --n, p += 4)
        if (std::memcmp(p, &zero, 4) == 0) std::memcpy(p, &keyValue, 4);
    bool alphaUsed = false;
    int32_t type = 0;
    modParsers::AnalyzeAlphaChannel({bits_, scanWidth(), height_}, false, alphaUsed, type);
    alpha_ = alphaUsed;
    if (!alphaUsed && (imageType_ == imgBitmapAlpha || imageType_ == imgBitmapPremultiplied)) imageType_ = imgBitmap;
    return true;
}

namespace {

// The box blur of a picture's alpha bytes into a shadow (d = 2 x blur depth): shadow pixel (X, Y) of
// (width + d) x (height + d) gets alpha a = (sum of the alpha bytes of source pixels X - d..X, Y - d..Y) / (d + 1)^2
// and the colour bgr at that alpha. Pixels with a = 0 are left alone (zero in a new shadow). Rows are stored
// bottom-up in both.
void BoxShadow(const uint8_t* source, int32_t width, int32_t height, uint8_t* shadow, int32_t d, const uint8_t bgr[3]) {
    const int32_t sw = width + d, sh = height + d;
    const uint32_t area = static_cast<uint32_t>((d + 1) * (d + 1));
    const size_t sourceStride = static_cast<size_t>(width) * 4, shadowStride = static_cast<size_t>(sw) * 4;

    // Box sums of the alpha bytes over (d + 1) x (d + 1) source pixels: per shadow row, the column sums over
    // its window of source rows are kept up to date row by row, and a running sum slides along the columns.
    std::vector<uint32_t> columns(static_cast<size_t>(width), 0);
    auto sourceAlpha = [&](int32_t y) { return source + static_cast<size_t>(height - 1 - y) * sourceStride + 3; };
    for (int32_t Y = 0; Y < sh; ++Y) {
        if (Y < height) {
            const uint8_t* a = sourceAlpha(Y);
            for (int32_t x = 0; x < width; ++x) columns[x] += a[x * 4];
        }
        if (Y - d - 1 >= 0 && Y - d - 1 < height) {
            const uint8_t* a = sourceAlpha(Y - d - 1);
            for (int32_t x = 0; x < width; ++x) columns[x] -= a[x * 4];
        }
        uint8_t* out = shadow + static_cast<size_t>(sh - 1 - Y) * shadowStride;
        uint32_t sum = 0;
        for (int32_t X = 0; X < sw; ++X, out += 4) {
            if (X < width) sum += columns[X];
            if (X - d - 1 >= 0 && X - d - 1 < width) sum -= columns[X - d - 1];
            const uint32_t a = sum / area;
            if (a == 0) continue;
            out[3] = static_cast<uint8_t>(a);
            for (int c = 0; c < 3; ++c) out[c] = a == 255 ? bgr[c] : static_cast<uint8_t>(bgr[c] * a / 255);
        }
    }
}

// The shadows that RenderDropShadow_JIT draws, kept per size for the next shadow of that size (a repaint draws
// the shadows of several controls one after another): a new image per drawing costs more in fresh memory (and in
// probing GDI+ for it) than the shadow itself. Each is made as every new image is, and cleared and given the
// drawing image's session token before each use, so every use starts from what a new image holds. Shadows of up
// to kKeptShadowBytes are kept, up to kKeptShadowsBytes in all.
constexpr size_t kKeptShadowBytes = size_t{8} << 20;
constexpr size_t kKeptShadowsBytes = size_t{16} << 20;
constexpr size_t kKeptShadows = 8;

}  // namespace

void cImage32::FillDropShadow(cImage32& shadow, int32_t d, int32_t Color) const {
    uint8_t bgr[3];
    SplitColor(Color, bgr);
    BoxShadow(bits_, width_, height_, shadow.bits_, d, bgr);
    shadow.alpha_ = true;
    shadow.imageType_ = imgBitmapPremultiplied;
    shadow.gdiToken(gdiToken_);
}

std::unique_ptr<cImage32> cImage32::CreateDropShadow(int32_t blurDepth, int32_t Color) const {
    if (!handle_) return nullptr;
    blurDepth = std::clamp(blurDepth, 0, 10);
    const int32_t d = 2 * blurDepth;
    auto shadow = std::make_unique<cImage32>();
    shadow->gdiToken(gdiToken_);
    if (width_ > INT32_MAX - d || height_ > INT32_MAX - d || !shadow->InitializeDIB(width_ + d, height_ + d))
        return nullptr;
    FillDropShadow(*shadow, d, Color);
    return shadow;
}

bool cImage32::RenderDropShadow_JIT(HDC hdc, int32_t X, int32_t Y, int32_t blurDepth, int32_t Color,
                                    int32_t Opacity) const {
    if (!handle_) return false;
    blurDepth = std::clamp(blurDepth, 0, 10);
    const int32_t d = 2 * blurDepth;
    if (width_ > INT32_MAX - d || height_ > INT32_MAX - d) return false;
    const int32_t sw = width_ + d, sh = height_ + d;

    // The shadow CreateDropShadow would make, in the kept image when it has the size.
    static thread_local engine_detail::KeptBySize<std::unique_ptr<cImage32>> kept(kKeptShadows, kKeptShadowsBytes);
    std::unique_ptr<cImage32> shadow = kept.Take(sw, sh);
    if (shadow) {
        GdiFlush();
        std::memset(shadow->bits_, 0, static_cast<size_t>(shadow->scanWidth()) * static_cast<size_t>(sh));
    } else {
        shadow = std::make_unique<cImage32>();
        if (!shadow->InitializeDIB(sw, sh)) return false;
    }
    shadow->gdiToken(gdiToken_);
    FillDropShadow(*shadow, d, Color);

    const bool drawn = shadow->Render(hdc, X, Y, 0, 0, 0, 0, 0, 0, Opacity, true, true, nullptr, -1, 0, 0, false);
    const size_t bytes = static_cast<size_t>(shadow->scanWidth()) * static_cast<size_t>(sh);
    if (bytes <= kKeptShadowBytes) kept.Give(std::move(shadow), sw, sh, bytes);
    return drawn;
}
