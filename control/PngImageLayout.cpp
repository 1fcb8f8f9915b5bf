// The image control's layout (where and how large the picture is drawn), its render cache, hit area and drop
// shadow, and its painting onto the container.
#include <algorithm>
#include <cmath>

#include "base/Arithmetic.h"
#include "base/Limits.h"
#include "base/ScopeExit.h"
#include "control/PngImage.h"
#include "forms/Drawing.h"

namespace {

int32_t Nearest(double value) { return RoundToInt32(value); }

// (outer - inner) \ 2 without 32-bit overflow.
int32_t HalfOf(int32_t outer, int32_t inner) {
    return static_cast<int32_t>((static_cast<int64_t>(outer) - inner) / 2);
}

// A 64-bit position as 32 bits; positions that reach a paint always fit, the clamp only keeps the cast defined.
int32_t Narrow(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// How far a drop shadow's blur can reach beyond its picture, for a stored depth of any value.
int64_t BlurMargin(int32_t depth) { return 2 * std::clamp<int64_t>(depth, 0, 10) + 2; }

// A box of w x h at x, y, widened by margin on every side, reaches the clip box.
bool Reaches(const RECT& clip, int64_t x, int64_t y, int64_t w, int64_t h, int64_t margin) {
    return x - margin < clip.right && x + w + margin > clip.left && y - margin < clip.bottom &&
           y + h + margin > clip.top;
}

// An image offset as a shift of the hit area: far enough to take any point of a control out of it, small enough
// for region arithmetic.
int32_t HitShift(int32_t offset) { return std::clamp(offset, -(1 << 27), 1 << 27); }

// The quotient kept in single precision.
float SingleRatio(int32_t a, int32_t b) { return static_cast<float>(static_cast<double>(a) / b); }

// The side of the square in which w x h turns: the diagonal, to the nearest pixel.
double TurningSide(double w, double h) { return RoundHalfEven(std::sqrt(w * w + h * h)); }

}  // namespace

// --- Sizes.

std::optional<PngImage::Oversize> PngImage::TooLargeToDraw(const DrawingSizes& given) {
    DrawingSizes z = given;
    // AutoSize gives the control the drawn size of a picture kept at its size or at its own size (or the square it
    // turns in); the other scale methods draw inside the control, which keeps its size. The control's size is
    // then the stored drawn size's or the picture's doing, and that key is named.
    std::wstring_view widthKey = L"Width", heightKey = L"Height";
    std::wstring sized;
    if (z.autoSize) {
        const bool fixed = IsFixedScale(z.scaleMethod);
        const bool own = z.scaleMethod == ScaleActualSize && z.pictureWidth > 0 && z.pictureHeight > 0;
        if (fixed || own) {
            const int64_t w = fixed ? z.drawnWidth : z.pictureWidth, h = fixed ? z.drawnHeight : z.pictureHeight;
            const int64_t side = z.turns ? static_cast<int64_t>(TurningSide(w, h)) : 0;
            z.width = z.turns ? side : w;
            z.height = z.turns ? side : h;
            widthKey = fixed ? L"ScaleCx" : L"Image";
            heightKey = fixed ? L"ScaleCy" : L"Image";
            sized = L"sized to its picture (AutoSize), ";
        }
    }

    // Sizes a window takes: the drawn size kept, then the control's.
    auto extent = [](std::wstring_view key, const std::wstring& what, int64_t pixels) -> std::optional<Oversize> {
        const auto outside = forms::OutsideWindowRange(static_cast<double>(pixels), false);
        if (!outside) return std::nullopt;
        return Oversize{key, what + L" of " + *outside};
    };
    if (IsFixedScale(z.scaleMethod)) {
        if (auto why = extent(L"ScaleCx", L"a drawn width (ScaleCx)", z.drawnWidth)) return why;
        if (auto why = extent(L"ScaleCy", L"a drawn height (ScaleCy)", z.drawnHeight)) return why;
    }
    if (auto why = extent(widthKey, sized + L"a control width", z.width)) return why;
    if (auto why = extent(heightKey, sized + L"a control height", z.height)) return why;

    // Bitmaps within the engine's pixel limit: the first one of w x h pixels beyond it (w x h compared without
    // multiplying past 64 bits).
    std::optional<Oversize> found;
    auto check = [&found](std::wstring_view key, const wchar_t* what, int64_t w, int64_t h) {
        if (found || w <= 0 || h <= 0 || w <= limits::kMaxControlPixels / h) return;
        int64_t pixels = 0;
        const std::wstring product =
            __builtin_mul_overflow(w, h, &pixels) ? std::wstring() : L" = " + std::to_wstring(pixels);
        found = Oversize{key, std::wstring(what) + L" of at most " + std::to_wstring(limits::kMaxControlPixels) +
                                  L" pixels is expected (as large as an image control draws), " +
                                  std::to_wstring(w) + L" x " + std::to_wstring(h) + product +
                                  L" pixels is out of that range"};
    };
    auto square = [](int64_t w, int64_t h) { return static_cast<int64_t>(TurningSide(w, h)); };
    check(widthKey, (sized + L"a control (Width x Height)").c_str(), z.width, z.height);
    if (IsFixedScale(z.scaleMethod)) {
        check(L"ScaleCx", L"a drawn size (ScaleCx x ScaleCy)", z.drawnWidth, z.drawnHeight);
        if (z.turns) {
            const int64_t side = square(z.drawnWidth, z.drawnHeight);
            check(L"ScaleCx", L"turned (Props), the drawn size's square", side, side);
        }
    } else if (z.scaleMethod == ScaleStretch && z.turns) {
        // A stretched picture turns in the square of the control's longer side.
        const int64_t side = std::max(z.width, z.height);
        check(L"Width", L"turned (Props) and stretched, the square of the control's longer side", side, side);
    } else if (z.scaleMethod == ScaleActualSize) {
        // Drawn at its own size, the picture's size counts as the drawn size.
        check(L"Image", L"a picture drawn at its own size (Scaler 3)", z.pictureWidth, z.pictureHeight);
        if (z.turns) {
            const int64_t side = square(z.pictureWidth, z.pictureHeight);
            check(L"Image", L"turned (Props) at its own size, the picture's square", side, side);
        }
    }
    return found;
}

PngImage::DrawingSizes PngImage::Sizes() const {
    const auto& s = state_;
    const cImage32& src = *s.SourceImage;
    const bool picture = src.Handle() && src.ImageType() != imgCheckerBoard;
    DrawingSizes z;
    z.width = ScaleWidth();
    z.height = ScaleHeight();
    z.scaleMethod = s.ScaleMethod;
    // The drawn width is negative while AutoSize resizes the control.
    z.drawnWidth = std::abs(int64_t{s.DrawnWidth});
    z.drawnHeight = s.DrawnHeight;
    z.pictureWidth = picture ? src.Width() : 0;
    z.pictureHeight = picture ? src.Height() : 0;
    z.turns = (s.Props & propRotateEnabled) != 0;
    z.autoSize = (s.Props & propAutoSize) != 0;
    return z;
}

PngImage::DrawingSizes PngImage::SizesAtOwnSize(int64_t pictureWidth, int64_t pictureHeight) const {
    // The layout at the picture's own size takes the picture's size as the drawn size and sizes the control to it
    // (to the square it turns in, when it turns); the scale method is then put back.
    DrawingSizes z = Sizes();
    const int64_t side = z.turns ? static_cast<int64_t>(TurningSide(pictureWidth, pictureHeight)) : 0;
    z.width = z.turns ? side : pictureWidth;
    z.height = z.turns ? side : pictureHeight;
    z.drawnWidth = pictureWidth;
    z.drawnHeight = pictureHeight;
    z.pictureWidth = pictureWidth;
    z.pictureHeight = pictureHeight;
    return z;
}

bool PngImage::TakesSize(int width, int height) const {
    DrawingSizes z = Sizes();
    z.width = width;
    z.height = height;
    return !TooLargeToDraw(z);
}

void PngImage::GetImageScales(int32_t& Width, int32_t& Height, int32_t method, int32_t desiredWidth,
                              int32_t desiredHeight, bool asRotatedImage) {
    const auto& s = state_;
    const cImage32& src = *s.SourceImage;
    if (!src.Handle()) return;
    if (method < 0) method = s.ScaleMethod;
    if (IsFixedScale(method)) {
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
    const int32_t diagonal = Nearest(TurningSide(iw, ih));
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
    // The design-time placeholder takes the control's size each time, so that the control can change its
    // proportions (AutoSize fits the control to it).
    const bool stalePlaceholder =
        src.ImageType() == imgCheckerBoard && (src.Width() != sw || src.Height() != sh);
    if (!RunTime() && (!src.Handle() || stalePlaceholder)) {
        src.InitializeDIB(sw, sh);
        src.CreateCheckerBoard(12, 0xFFFFFF, 0xC0C0C0);
    }
    const bool rotate = (s.Props & propRotateEnabled) != 0;
    GetImageScales(s.DrawnWidth, s.DrawnHeight, s.ScaleMethod, sw, sh, rotate);

    if (rotate) {
        s.RotateBoxSide = Nearest(TurningSide(s.DrawnWidth, s.DrawnHeight));
        if (IsFixedScale(s.ScaleMethod)) {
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
        s.DrawnWidth = -s.DrawnWidth;
        const ScopeExit restore([&s] { s.DrawnWidth = -s.DrawnWidth; });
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
    bool builtRegion = false;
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
        builtRegion = true;
        if (!region) {
            SetRectEmpty(&s.HitRect);  // no visible pixel: nothing hits
        } else if (s.HitTest == HitImageBounds) {
            GetRgnBox(region, &s.HitRect);
            s.HitRegion.reset();
        }
    } else {
        if (live) s.HitRegion.reset();
        s.HitRect = {0, 0, ScaleWidth(), ScaleHeight()};
    }
    // The hit area goes where the picture is painted: moved by the image offsets, as painting moves it.
    const int32_t dx = HitShift(s.ImageOffsetX), dy = HitShift(s.ImageOffsetY);
    if (dx == 0 && dy == 0) return;
    if (builtRegion && s.HitRegion)
        OffsetRgn(s.HitRegion.get(), dx, dy);
    else if (!IsRectEmpty(&s.HitRect))
        OffsetRect(&s.HitRect, dx, dy);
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
    // Positions plus offsets are summed in 64 bits; only what reaches the paint is drawn.
    const int64_t boxX = int64_t{s.ImageLeft} + s.ImageOffsetX, boxY = int64_t{s.ImageTop} + s.ImageOffsetY;
    const int64_t boxW = rotate ? s.RotateBoxSide : s.DrawnWidth, boxH = rotate ? s.RotateBoxSide : s.DrawnHeight;
    const int64_t left = std::max<int64_t>(boxX, clip.left), top = std::max<int64_t>(boxY, clip.top);
    const int64_t right = std::min<int64_t>(boxX + boxW, clip.right);
    const int64_t bottom = std::min<int64_t>(boxY + boxH, clip.bottom);
    if (left >= right || top >= bottom) return;
    // Within the clip box, so 32 bits.
    const auto L = static_cast<int32_t>(left), T = static_cast<int32_t>(top);
    const auto w = static_cast<int32_t>(right - left), h = static_cast<int32_t>(bottom - top);
    const int32_t sw = ScaleWidth(), sh = ScaleHeight();
    cImage32& src = *s.SourceImage;

    if (s.Props & propShadowEnabled) {
        const auto opacity = static_cast<int32_t>(static_cast<int64_t>(s.ShadowOpacity) * s.Opacity / 100);
        const int32_t color = pvTranslateColor(s.ShadowColor);
        const int64_t blur = BlurMargin(s.ShadowDepth);
        if (!s.ShadowImage) {
            const int64_t x = int64_t{s.ShadowOffsetX} + HalfOf(sw, src.Width());
            const int64_t y = int64_t{s.ShadowOffsetY} + HalfOf(sh, src.Height());
            if (Reaches(clip, x, y, src.Width(), src.Height(), blur))
                src.RenderDropShadow_JIT(dc, Narrow(x), Narrow(y), s.ShadowDepth, color, opacity);
        } else if (rotate && !s.ShadowFromCache) {
            const int64_t cx = int64_t{s.ShadowOffsetX} + sw / 2, cy = int64_t{s.ShadowOffsetY} + sh / 2;
            const int64_t half = s.RotateBoxSide / 2 + 1;
            if (Reaches(clip, cx - half, cy - half, 2 * half, 2 * half, blur)) {
                s.ShadowImage->Render(dc, Narrow(cx), Narrow(cy), s.DrawnWidth, s.DrawnHeight, 0, 0, 0, 0, opacity,
                                      true, true, nullptr, s.GraySelector, 0, static_cast<float>(s.Rotation), true);
            }
        } else {
            // A shadow of the render cache is placed (and turned) already: drawn at its own size, and only where
            // the paint reaches.
            const cImage32& shadow = *s.ShadowImage;
            const int64_t x0 = int64_t{s.ShadowOffsetX} + HalfOf(sw, shadow.Width());
            const int64_t y0 = int64_t{s.ShadowOffsetY} + HalfOf(sh, shadow.Height());
            const int64_t sl = std::max<int64_t>(x0, clip.left), st = std::max<int64_t>(y0, clip.top);
            const int64_t sr = std::min<int64_t>(x0 + shadow.Width(), clip.right);
            const int64_t sb = std::min<int64_t>(y0 + shadow.Height(), clip.bottom);
            if (sl < sr && st < sb) {
                const auto pw = static_cast<int32_t>(sr - sl), ph = static_cast<int32_t>(sb - st);
                s.ShadowImage->Render(dc, static_cast<int32_t>(sl), static_cast<int32_t>(st), pw, ph,
                                      static_cast<int32_t>(sl - x0), static_cast<int32_t>(st - y0), pw, ph, opacity,
                                      true, false);
            }
        }
    }

    const int32_t opacity = s.Opacity;
    if (s.RenderCache) {
        // The cache holds the picture at its laid-out place: the part shown is the paint's, less the offsets.
        s.RenderCache->Render(dc, L, T, w, h, Narrow(left - s.ImageOffsetX), Narrow(top - s.ImageOffsetY), w, h,
                              opacity, true, true, nullptr, s.GraySelector, s.IntensityOffset);
    } else if (rotate) {
        src.Render(dc, Narrow(int64_t{s.ImageOffsetX} + sw / 2), Narrow(int64_t{s.ImageOffsetY} + sh / 2),
                   s.DrawnWidth, s.DrawnHeight, 0, 0, 0, 0, opacity, true, true, nullptr, s.GraySelector,
                   s.IntensityOffset, static_cast<float>(s.Rotation), true);
    } else if (s.DrawnOneToOne) {
        src.Render(dc, L, T, w, h, Narrow(left - boxX), Narrow(top - boxY), w, h, opacity, true, true, nullptr,
                   s.GraySelector, s.IntensityOffset);
    } else {
        src.Render(dc, Narrow(boxX), Narrow(boxY), s.DrawnWidth, s.DrawnHeight, 0, 0, 0, 0, opacity, true, true,
                   nullptr, s.GraySelector, s.IntensityOffset);
    }
}
