// The image control's layout (where and how large the picture is drawn), its render cache, hit area and drop
// shadow, and its painting onto the container.
#include <algorithm>
#include <cmath>

#include "base/Arithmetic.h"
#include "control/PngImage.h"

namespace {

int32_t Nearest(double value) { return RoundToInt32(value); }

// (outer - inner) \ 2 without 32-bit overflow.
int32_t HalfOf(int32_t outer, int32_t inner) {
    return static_cast<int32_t>((static_cast<int64_t>(outer) - inner) / 2);
}

// The quotient kept in single precision.
float SingleRatio(int32_t a, int32_t b) { return static_cast<float>(static_cast<double>(a) / b); }

}  // namespace

void PngImage::GetImageScales(int32_t& Width, int32_t& Height, int32_t method, int32_t desiredWidth,
                              int32_t desiredHeight, bool asRotatedImage) {
    const auto& s = state_;
    const cImage32& src = *s.SourceImage;
    if (!src.Handle()) return;
    if (method < 0) method = s.ScaleMethod;
    if (method > ScaleFixed) method = ScaleFixed;
    if (method == ScaleFixed) {
        Width = s.DrawnWidth;
        Height = s.DrawnHeight;
        return;
    }
    if (desiredWidth < 1) desiredWidth = ScaleWidth();
    if (desiredHeight < 1) desiredHeight = ScaleHeight();
    const int32_t iw = src.Width(), ih = src.Height();

    if (method == ScaleActualSize) {
        Width = iw;
        Height = ih;
        return;
    }
    if (!asRotatedImage) {
        if (method == ScaleStretch) {
            Width = desiredWidth;
            Height = desiredHeight;
            return;
        }
        float scale = SingleRatio(desiredWidth, iw);
        const float sy = SingleRatio(desiredHeight, ih);
        if (sy < scale) scale = sy;
        if (method == ScaleShrinkOnly && scale > 1.0f) scale = 1.0f;
        Width = Nearest(static_cast<double>(scale) * iw);
        Height = Nearest(static_cast<double>(scale) * ih);
        return;
    }
    // Rotated: the diagonal fits the target, so the picture fits at any angle.
    const int32_t diagonal = Nearest(std::sqrt(static_cast<double>(iw) * iw + static_cast<double>(ih) * ih));
    const float rx = SingleRatio(iw, diagonal), ry = SingleRatio(ih, diagonal);
    if (method == ScaleStretch) {
        Width = Nearest(static_cast<double>(desiredWidth) * rx);
        Height = Nearest(static_cast<double>(desiredHeight) * ry);
        return;
    }
    const int32_t side = std::min(desiredWidth, desiredHeight);
    Width = Nearest(static_cast<double>(rx) * side);
    Height = Nearest(static_cast<double>(ry) * side);
    if (method == ScaleShrinkOnly && (Width > iw || Height > ih)) {
        Width = iw;
        Height = ih;
    }
}

void PngImage::OnResize() { Layout(); }

void PngImage::Layout() {
    auto& s = state_;
    if (s.DrawnWidth < 0) return;  // the resize that AutoSize itself causes
    const int32_t sw = ScaleWidth(), sh = ScaleHeight();
    cImage32& src = *s.SourceImage;
    if (!RunTime() && !src.Handle()) {
        src.InitializeDIB(sw, sh);
        src.CreateCheckerBoard(12, 0xFFFFFF, 0xC0C0C0);
    }
    const bool rotate = (s.Props & propRotateEnabled) != 0;
    GetImageScales(s.DrawnWidth, s.DrawnHeight, s.ScaleMethod, sw, sh, rotate);

    if (rotate) {
        s.RotateBoxSide = Nearest(std::sqrt(static_cast<double>(s.DrawnWidth) * s.DrawnWidth +
                                            static_cast<double>(s.DrawnHeight) * s.DrawnHeight));
        if (s.ScaleMethod == ScaleFixed) {
            s.ImageLeft = std::max(0, HalfOf(sw, s.DrawnWidth));
            s.ImageTop = std::max(0, HalfOf(sh, s.DrawnHeight));
        } else {
            s.ImageLeft = HalfOf(sw, s.RotateBoxSide);
            s.ImageTop = HalfOf(sh, s.RotateBoxSide);
        }
        s.DrawnOneToOne = false;
    } else {
        s.ImageLeft = std::max(0, HalfOf(sw, s.DrawnWidth));
        s.ImageTop = std::max(0, HalfOf(sh, s.DrawnHeight));
        s.DrawnOneToOne = s.DrawnHeight == src.Height() && s.DrawnWidth == src.Width();
    }

    if (s.Props & propAutoSize) {
        const int32_t w = rotate ? s.RotateBoxSide : s.DrawnWidth, h = rotate ? s.RotateBoxSide : s.DrawnHeight;
        // A negative drawn width makes the resize event this causes return at once.
        struct Guard {
            int32_t& width;
            ~Guard() { width = -width; }
        } guard{s.DrawnWidth};
        s.DrawnWidth = -s.DrawnWidth;
        s.ImageLeft = 0;
        s.ImageTop = 0;
        ResizePixels(w, h);
    }
    if (!pvRenderCache(true, true)) pvBuildHitArea();
}

void PngImage::pvRelayout() {
    const int32_t w = ScaleWidth(), h = ScaleHeight();
    Layout();
    if (w == ScaleWidth() && h == ScaleHeight()) Repaint();  // a changed size repaints by itself
}

bool PngImage::pvRenderCache(bool forceRebuild, bool rebuildHitArea) {
    auto& s = state_;
    bool result = false;
    if (s.Props & propCacheActive) {
        const int32_t sw = ScaleWidth(), sh = ScaleHeight();
        cImage32& src = *s.SourceImage;
        if (forceRebuild || !s.RenderCache) {
            if (!s.RenderCache) {
                s.RenderCache = std::make_unique<cImage32>();
                s.RenderCache->gdiToken(src.gdiToken());
                s.RenderCache->ManageOwnDC(true);
            }
            if (s.DrawnWidth == 0) return false;
            if (s.RenderCache->Handle() && s.RenderCache->Width() == sw && s.RenderCache->Height() == sh)
                s.RenderCache->EraseDIB();
            else
                s.RenderCache->InitializeDIB(sw, sh);
        } else {
            s.RenderCache->EraseDIB();
        }
        cImage32& cache = *s.RenderCache;
        if (HDC dc = cache.LoadDIBinDC(true)) {
            if (s.Props & propRotateEnabled) {
                cache.Alpha(true, ImageCodeKey{});
                src.Render(dc, cache.Width() / 2, cache.Height() / 2, s.DrawnWidth, s.DrawnHeight, 0, 0, 0, 0, 100,
                           true, true, &cache, -1, 0, static_cast<float>(s.Rotation), true);
            } else {
                cache.Alpha(src.Alpha(), ImageCodeKey{});  // painting draws only the picture's part of it
                src.Render(dc, s.ImageLeft, s.ImageTop, s.DrawnWidth, s.DrawnHeight, 0, 0, 0, 0, 100, true, false,
                           &cache);
            }
        }
        if (rebuildHitArea) pvBuildHitArea();
        result = true;
    }
    if (s.Props & propShadowEnabled) pvBuildShadow();
    return result;
}

void PngImage::pvBuildHitArea() {
    auto& s = state_;
    const bool live = Enabled() && RunTime();
    if (live && HasPicture() && s.HitTest != HitWholeControl) {
        s.HitRegion.reset();
        HRGN region = nullptr;
        if (s.RenderCache) {
            region = s.RenderCache->CreateRegion(s.HitTest - 1, 0, 0);
        } else {
            // A cache rendered for the region alone, unless the control keeps one anyway.
            const bool keeps = (s.Props & propCacheActive) != 0;
            s.Props |= propCacheActive;
            pvRenderCache(true, false);
            if (s.RenderCache) region = s.RenderCache->CreateRegion(s.HitTest - 1, 0, 0);
            if (!keeps) {
                s.Props &= ~propCacheActive;
                s.RenderCache.reset();
            }
        }
        s.HitRegion.reset(region);
        if (!region) {
            SetRectEmpty(&s.HitRect);  // no visible pixel: nothing hits
        } else if (s.HitTest == HitImageBounds) {
            GetRgnBox(region, &s.HitRect);
            s.HitRegion.reset();
        }
        return;
    }
    if (live) s.HitRegion.reset();
    s.HitRect = {0, 0, ScaleWidth(), ScaleHeight()};
}

bool PngImage::HitAreaContains(int32_t x, int32_t y) const {
    if (state_.HitRegion) return PtInRegion(state_.HitRegion.get(), x, y) != FALSE;
    const POINT p{x, y};
    return PtInRect(&state_.HitRect, p) != FALSE;
}

void PngImage::pvBuildShadow() {
    auto& s = state_;
    s.ShadowFromCache = false;
    if (!(s.Props & propShadowEnabled)) {
        s.ShadowImage.reset();
        return;
    }
    cImage32& src = *s.SourceImage;
    const bool rotate = (s.Props & propRotateEnabled) != 0;
    // Small pictures drawn one to one get their shadow drawn just in time while painting.
    if (s.DrawnOneToOne && !rotate && src.Width() <= 128 && src.Height() <= 128) {
        s.ShadowImage.reset();
        return;
    }
    const int32_t color = pvTranslateColor(s.ShadowColor);
    std::unique_ptr<cImage32> shadow;
    if (s.RenderCache) {
        shadow = s.RenderCache->CreateDropShadow(s.ShadowDepth, color);
        s.ShadowFromCache = shadow != nullptr;
    } else if (rotate) {
        std::unique_ptr<cImage32> scaled;
        src.CopyImageTo(scaled, s.DrawnWidth, s.DrawnHeight);
        if (scaled) shadow = scaled->CreateDropShadow(s.ShadowDepth, color);
    } else if (src.Handle()) {
        auto canvas = std::make_unique<cImage32>();
        canvas->gdiToken(src.gdiToken());
        if (canvas->InitializeDIB(s.DrawnWidth, s.DrawnHeight)) {
            src.Render(nullptr, 0, 0, s.DrawnWidth, s.DrawnHeight, 0, 0, 0, 0, 100, true, true, canvas.get());
            shadow = canvas->CreateDropShadow(s.ShadowDepth, color);
        }
    }
    if (shadow) shadow->gdiToken(src.gdiToken());
    s.ShadowImage = std::move(shadow);
}

void PngImage::OnPaint(HDC dc) {
    auto& s = state_;
    if (s.DrawnWidth < 0) return;
    RECT clip;
    if (GetClipBox(dc, &clip) == ERROR) return;
    const bool rotate = (s.Props & propRotateEnabled) != 0;
    const RECT box{s.ImageLeft, s.ImageTop, s.ImageLeft + (rotate ? s.RotateBoxSide : s.DrawnWidth),
                   s.ImageTop + (rotate ? s.RotateBoxSide : s.DrawnHeight)};
    RECT area;
    if (!IntersectRect(&area, &clip, &box)) return;
    const int32_t L = area.left, T = area.top, w = area.right - area.left, h = area.bottom - area.top;
    const int32_t sw = ScaleWidth(), sh = ScaleHeight();
    cImage32& src = *s.SourceImage;

    if (s.Props & propShadowEnabled) {
        const auto opacity = static_cast<int32_t>(static_cast<int64_t>(s.ShadowOpacity) * s.Opacity / 100);
        const int32_t color = pvTranslateColor(s.ShadowColor);
        if (!s.ShadowImage) {
            src.RenderDropShadow_JIT(dc, s.ShadowOffsetX + HalfOf(sw, src.Width()),
                                     s.ShadowOffsetY + HalfOf(sh, src.Height()), s.ShadowDepth, color, opacity);
        } else if (rotate && !s.ShadowFromCache) {
            s.ShadowImage->Render(dc, s.ShadowOffsetX + sw / 2, s.ShadowOffsetY + sh / 2, s.DrawnWidth, s.DrawnHeight,
                                  0, 0, 0, 0, opacity, true, true, nullptr, s.GraySelector, 0,
                                  static_cast<float>(s.Rotation), true);
        } else {
            // A shadow of the render cache is placed (and turned) already: drawn at its own size, and only where
            // the paint reaches.
            const cImage32& shadow = *s.ShadowImage;
            const int64_t x0 = int64_t{s.ShadowOffsetX} + HalfOf(sw, shadow.Width());
            const int64_t y0 = int64_t{s.ShadowOffsetY} + HalfOf(sh, shadow.Height());
            const int64_t left = std::max<int64_t>(x0, clip.left), top = std::max<int64_t>(y0, clip.top);
            const int64_t right = std::min<int64_t>(x0 + shadow.Width(), clip.right);
            const int64_t bottom = std::min<int64_t>(y0 + shadow.Height(), clip.bottom);
            if (left < right && top < bottom) {
                const auto pw = static_cast<int32_t>(right - left), ph = static_cast<int32_t>(bottom - top);
                s.ShadowImage->Render(dc, static_cast<int32_t>(left), static_cast<int32_t>(top), pw, ph,
                                      static_cast<int32_t>(left - x0), static_cast<int32_t>(top - y0), pw, ph,
                                      opacity, true, false);
            }
        }
    }

    const int32_t opacity = s.Opacity;
    if (s.RenderCache) {
        s.RenderCache->Render(dc, L + s.ImageOffsetX, T + s.ImageOffsetY, w, h, L, T, w, h, opacity, true, true,
                              nullptr, s.GraySelector, s.IntensityOffset);
    } else if (rotate) {
        src.Render(dc, s.ImageOffsetX + sw / 2, s.ImageOffsetY + sh / 2, s.DrawnWidth, s.DrawnHeight, 0, 0, 0, 0,
                   opacity, true, true, nullptr, s.GraySelector, s.IntensityOffset, static_cast<float>(s.Rotation),
                   true);
    } else if (s.DrawnOneToOne) {
        src.Render(dc, L + s.ImageOffsetX, T + s.ImageOffsetY, w, h, L - s.ImageLeft, T - s.ImageTop, w, h, opacity,
                   true, true, nullptr, s.GraySelector, s.IntensityOffset);
    } else {
        src.Render(dc, s.ImageLeft + s.ImageOffsetX, s.ImageTop + s.ImageOffsetY, s.DrawnWidth, s.DrawnHeight, 0, 0,
                   0, 0, opacity, true, true, nullptr, s.GraySelector, s.IntensityOffset);
    }
}
