// Coordinate systems of containers: the scale modes of forms and picture boxes, and conversions between them.
//
// A container measures its client area in one scale mode. Sizes convert through twips (1440 to the inch) and
// the screen's pixels per inch; positions also take the container's origin (ScaleLeft, ScaleTop) into account.
#pragma once
#include <cmath>
#include <cstdint>

namespace forms {

// Scale modes. The last three serve conversions only (ScaleX, ScaleY): HiMetric is 1/100 mm; the container modes
// stand for the units of the container that is asked.
enum ScaleModeConstants : int16_t {
    vbUser = 0,
    vbTwips = 1,
    vbPoints = 2,
    vbPixels = 3,
    vbCharacters = 4,  // 120 twips across, 240 twips down
    vbInches = 5,
    vbMillimeters = 6,
    vbCentimeters = 7,
    vbHimetric = 8,
    vbContainerPosition = 9,
    vbContainerSize = 10,
};

// True for the modes a container can be set to (0 to 7).
bool IsContainerScaleMode(int mode);
// Twips per unit of a fixed unit (modes 1 to 8) along one axis at the given pixels per inch; 0 for any other mode.
double TwipsPerUnit(int mode, bool vertical, int pixelsPerInch);
// Pixels per inch of the screen along one axis.
int ScreenPixelsPerInch(bool vertical);

// The coordinate system of one container's client area.
class ScaleSpace {
public:
    // A space of w x h pixels in pixel units, at the screen's pixels per inch.
    ScaleSpace(int clientWidth = 0, int clientHeight = 0);
    // The same at the given pixels per inch (tests).
    ScaleSpace(int clientWidth, int clientHeight, int dpiX, int dpiY);

    int Mode() const { return mode_; }
    // Switches to a fixed unit (1 to 7): the origin becomes 0, 0 and the scale size the client size in that unit.
    // Mode 0 keeps the current user scale. False (nothing changes) for any other value.
    bool SetMode(int mode);
    // A user scale: the client area runs from (left, top) over width x height units. False (nothing changes)
    // when width or height is 0.
    bool SetUserScale(double left, double top, double width, double height);

    double Left() const { return left_; }
    double Top() const { return top_; }
    double Width() const { return width_; }
    double Height() const { return height_; }
    bool SetLeft(double left) { return SetUserScale(left, top_, width_, height_); }
    bool SetTop(double top) { return SetUserScale(left_, top, width_, height_); }
    bool SetWidth(double width) { return SetUserScale(left_, top_, width, height_); }
    bool SetHeight(double height) { return SetUserScale(left_, top_, width_, height); }

    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    // The client area changed size: a fixed unit keeps its size, so the scale size follows; a user scale keeps
    // its size in units.
    void SetClientSize(int width, int height);

    // Pixels per unit along each axis.
    double PixelsPerUnitX() const;
    double PixelsPerUnitY() const;

    // Lengths: units <-> pixels.
    double ToPixelsX(double units) const { return units * PixelsPerUnitX(); }
    double ToPixelsY(double units) const { return units * PixelsPerUnitY(); }
    double FromPixelsX(double pixels) const { return pixels / PixelsPerUnitX(); }
    double FromPixelsY(double pixels) const { return pixels / PixelsPerUnitY(); }
    // Positions: units (relative to the origin) <-> client pixels.
    double PositionToPixelsX(double x) const { return (x - left_) * PixelsPerUnitX(); }
    double PositionToPixelsY(double y) const { return (y - top_) * PixelsPerUnitY(); }
    double PixelsToPositionX(double pixels) const { return pixels / PixelsPerUnitX() + left_; }
    double PixelsToPositionY(double pixels) const { return pixels / PixelsPerUnitY() + top_; }

    // Places and sizes of controls as a stored form holds them: singles in this space's units. Stored gives, for
    // a place (position true) or a size of `pixels` client pixels, the single nearest to it that reads back (Read)
    // on the same pixel edge (rounded half to even) and inside the pixels a window takes; where no single does (a
    // unit so large or an origin so far that singles cannot tell those pixels apart, or a value beyond the
    // singles), the nearest single, which reads back elsewhere (readsBack false). Sizes are stored positive on a
    // scale that runs backwards.
    struct StoredSingle {
        float units;
        bool readsBack;
    };
    StoredSingle StoredX(double pixels, bool position) const;
    StoredSingle StoredY(double pixels, bool position) const;
    double ReadX(float units, bool position) const {
        return position ? PositionToPixelsX(units) : std::abs(ToPixelsX(units));
    }
    double ReadY(float units, bool position) const {
        return position ? PositionToPixelsY(units) : std::abs(ToPixelsY(units));
    }

    // A length from one mode to another (0 to 10). vbUser and the container modes mean this space's units.
    // Throws std::invalid_argument for a mode outside 0 to 10.
    double ScaleX(double value, int fromMode, int toMode) const;
    double ScaleY(double value, int fromMode, int toMode) const;

private:
    double UnitPixels(int mode, bool vertical) const;
    StoredSingle Stored(double pixels, bool position, bool vertical) const;
    void FitFixedUnit();

    int mode_ = vbPixels;
    double left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    int clientWidth_ = 0, clientHeight_ = 0;
    int dpiX_ = 96, dpiY_ = 96;
};

}  // namespace forms
