/*
 * Keeps a container's scale mode, origin and scale size in units together with its client size in
 * pixels and its pixels per inch. Fixed modes derive the scale size from the client size through
 * twips per unit (FitFixedUnit). A user scale instead derives pixels per unit from client size
 * over scale size. Every length and position conversion goes through PixelsPerUnitX/Y, so the
 * client size must be kept current with SetClientSize. Stored searches singles near the exact
 * value for one that reads back on the same pixel.
 */
#include "forms/ScaleMode.h"

#include <windows.h>

#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "base/Arithmetic.h"
#include "base/Win32Handles.h"
#include "forms/Drawing.h"

namespace forms {

// HiMetric and the two container modes serve conversions only and are refused here.
bool IsContainerScaleMode(int mode) { return mode >= vbUser && mode <= vbCentimeters; }

// For example, pixels at 96 per inch are 15 twips each and millimetres are about 56.69 twips. A
// non-positive pixels per inch gives 0.
double TwipsPerUnit(int mode, bool vertical, int pixelsPerInch) {
    switch (mode) {
    case vbTwips: return 1.0;
    case vbPoints: return 20.0;
    case vbPixels: return pixelsPerInch > 0 ? 1440.0 / pixelsPerInch : 0.0;
    case vbCharacters: return vertical ? 240.0 : 120.0;
    case vbInches: return 1440.0;
    case vbMillimeters: return 1440.0 / 25.4;
    case vbCentimeters: return 1440.0 / 2.54;
    case vbHimetric: return 1440.0 / 2540.0;
    default: return 0.0;
    }
}

int ScreenPixelsPerInch(bool vertical) {
    struct Dpi {
        int x = 96, y = 96;
    };
    // Read once, at the first call, and kept for the process; 96 stands where the screen DC or its
    // caps are unavailable.
    static const Dpi dpi = [] {
        Dpi d;
        win::WindowDC screen;
        if (screen.get()) {
            if (const int x = GetDeviceCaps(screen.get(), LOGPIXELSX); x > 0) d.x = x;
            if (const int y = GetDeviceCaps(screen.get(), LOGPIXELSY); y > 0) d.y = y;
        }
        return d;
    }();
    return vertical ? dpi.y : dpi.x;
}

ScaleSpace::ScaleSpace(int clientWidth, int clientHeight)
    : ScaleSpace(clientWidth, clientHeight, ScreenPixelsPerInch(false), ScreenPixelsPerInch(true)) {}

// A non-positive pixels per inch falls back to 96. The space starts in pixel units, so
// FitFixedUnit makes the scale size equal the client size.
ScaleSpace::ScaleSpace(int clientWidth, int clientHeight, int dpiX, int dpiY)
    : clientWidth_(clientWidth), clientHeight_(clientHeight), dpiX_(dpiX > 0 ? dpiX : 96),
      dpiY_(dpiY > 0 ? dpiY : 96) {
    FitFixedUnit();
}

bool ScaleSpace::SetMode(int mode) {
    // vbUser passes and keeps the current left, top, width and height.
    if (!IsContainerScaleMode(mode)) return false;
    mode_ = mode;
    if (mode != vbUser) {
        left_ = top_ = 0;
        FitFixedUnit();
    }
    return true;
}

bool ScaleSpace::SetUserScale(double left, double top, double width, double height) {
    // Negative sizes pass, giving a scale that runs backwards.
    if (width == 0 || height == 0) return false;
    mode_ = vbUser;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    return true;
}

void ScaleSpace::SetClientSize(int width, int height) {
    if (mode_ == vbUser) {
        // The unit keeps its size in pixels; a scale set before the area had a size spans the new area.
        if (clientWidth_ > 0 && width > 0) width_ = width / PixelsPerUnitX();
        if (clientHeight_ > 0 && height > 0) height_ = height / PixelsPerUnitY();
        clientWidth_ = width;
        clientHeight_ = height;
        return;
    }
    clientWidth_ = width;
    clientHeight_ = height;
    FitFixedUnit();
}

// Called only while the mode is fixed, where UnitPixels is positive. For example, 800 pixels at 96
// per inch in millimetres: 3.7795 pixels per mm gives 211.67.
void ScaleSpace::FitFixedUnit() {
    width_ = clientWidth_ / UnitPixels(mode_, false);
    height_ = clientHeight_ / UnitPixels(mode_, true);
}

double ScaleSpace::UnitPixels(int mode, bool vertical) const {
    const int dpi = vertical ? dpiY_ : dpiX_;
    // Twips per unit times pixels per inch over 1440; points at 96 per inch come to 1.333 pixels.
    return TwipsPerUnit(mode, vertical, dpi) * dpi / 1440.0;
}

double ScaleSpace::PixelsPerUnitX() const {
    if (mode_ != vbUser) return UnitPixels(mode_, false);
    // A user scale over an empty client area has no meaningful unit; take the scale as pixels then.
    return clientWidth_ > 0 ? clientWidth_ / width_ : 1.0;
}

double ScaleSpace::PixelsPerUnitY() const {
    if (mode_ != vbUser) return UnitPixels(mode_, true);
    return clientHeight_ > 0 ? clientHeight_ / height_ : 1.0;
}

ScaleSpace::StoredSingle ScaleSpace::StoredX(double pixels, bool position) const {
    return Stored(pixels, position, false);
}
ScaleSpace::StoredSingle ScaleSpace::StoredY(double pixels, bool position) const {
    return Stored(pixels, position, true);
}

ScaleSpace::StoredSingle ScaleSpace::Stored(double pixels, bool position, bool vertical) const {
    // Sizes drop their sign; edge is the target pixel, rounded half to even.
    const double units = vertical ? (position ? PixelsToPositionY(pixels) : std::abs(FromPixelsY(pixels)))
                                  : (position ? PixelsToPositionX(pixels) : std::abs(FromPixelsX(pixels)));
    const double edge = RoundHalfEven(pixels);
    auto readsBack = [&](float single) {
        if (!std::isfinite(single)) return false;
        const double back = vertical ? ReadY(single, position) : ReadX(single, position);
        // A candidate must also be in the range that OutsideWindowRange accepts.
        return !OutsideWindowRange(back, position) && RoundHalfEven(back) == edge;
    };
    // Beyond the singles (or no number at all): an infinity, which no form holds.
    const float nearest = std::fabs(units) <= FLT_MAX ? static_cast<float>(units) : std::copysign(HUGE_VALF, units);
    if (readsBack(nearest)) return {nearest, true};
    // A single is off the exact value by half a step at most, a pixel's worth only where singles are coarse: the
    // next few singles on either side, the nearer one first, find one that reads back on the pixel where any does.
    float below = nearest, above = nearest;
    // Up to four steps each way, eight candidates in all; on each step the side nearer the exact
    // value is tried first.
    for (int step = 0; step < 4; ++step) {
        below = std::nextafter(below, -HUGE_VALF);
        above = std::nextafter(above, HUGE_VALF);
        const bool belowFirst = units - below <= above - units;
        for (const float single : {belowFirst ? below : above, belowFirst ? above : below})
            if (readsBack(single)) return {single, true};
    }
    // The nearest single, flagged as not reading back.
    return {nearest, false};
}

namespace {

void CheckConversionMode(int mode) {
    // Conversions accept 0 to 10, wider than the modes a container can be set to.
    if (mode < vbUser || mode > vbContainerSize) throw std::invalid_argument("scale mode outside 0 to 10");
}

}  // namespace

double ScaleSpace::ScaleX(double value, int fromMode, int toMode) const {
    CheckConversionMode(fromMode);
    CheckConversionMode(toMode);
    auto perUnit = [this](int mode) {
        return mode == vbUser || mode >= vbContainerPosition ? PixelsPerUnitX() : UnitPixels(mode, false);
    };
    // Pixels per unit of the source over those of the target: 1440 twips at 96 per inch give 1440
    // × 0.0667 / 96 = 1 inch. The origin plays no part.
    return value * perUnit(fromMode) / perUnit(toMode);
}

double ScaleSpace::ScaleY(double value, int fromMode, int toMode) const {
    CheckConversionMode(fromMode);
    CheckConversionMode(toMode);
    auto perUnit = [this](int mode) {
        return mode == vbUser || mode >= vbContainerPosition ? PixelsPerUnitY() : UnitPixels(mode, true);
    };
    // Same as ScaleX along the vertical axis, where a character is 240 twips.
    return value * perUnit(fromMode) / perUnit(toMode);
}

}  // namespace forms
