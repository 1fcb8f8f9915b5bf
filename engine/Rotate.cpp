// Rotated drawing: GDI+ at the exact angle when it can; otherwise the engine maps every pixel of a square canvas
// (the destination's diagonal) back onto the source at whole degrees and draws that canvas unrotated.
#include <cmath>
#include <cstring>

#include "codecs/cGDIPlus.h"
#include "base/Arithmetic.h"
#include "engine/ScaleSamplers.h"
#include "engine/cImage32.h"

bool cImage32::RenderRotated(HDC destinationDC, float Angle, int32_t destX, int32_t destY, int32_t destWidth,
                             int32_t destHeight, int32_t SrcX, int32_t SrcY, int32_t srcWidth, int32_t srcHeight,
                             int32_t Opacity, cImage32* destHostDIB, int32_t grayScale, float LightAdjustment) {
    if (isGDIplusEnabled() &&
        cGDIPlus().RenderGDIplus(*this, destinationDC, Angle, Opacity, destX, destY, destWidth, destHeight, SrcX, SrcY,
                                 srcWidth, srcHeight, highQuality_, grayScale, gdiToken_, LightAdjustment)) {
        lastPath_ = RenderPath::RotatedGDIplus;
        return true;
    }

    // The rectangle by its left and top edges, also when it extends left of or above (destX, destY).
    if (destWidth < 0) destX = checked::Add(destX, destWidth);
    if (destHeight < 0) destY = checked::Add(destY, destHeight);

    // The working source: the mirrored rectangle (lightness applied), a lightened copy of the image, or the
    // image itself.
    PixelArray working;
    PixelView src;
    if (MirrorToArray(SrcX, SrcY, srcWidth, srcHeight, destWidth, destHeight, working, nullptr, LightAdjustment)) {
        src = working.view();
    } else if (LightAdjustment != 0) {
        AdjustLightness(this, LightAdjustment, working);
        src = working.view();
    } else {
        GdiFlush();
        src = OwnPixels();
    }

    // Whole degrees only; positive turns clockwise on screen, which is a negative turn in stored rows.
    const double xr = static_cast<double>(destWidth) / srcWidth;
    const double yr = static_cast<double>(destHeight) / srcHeight;
    const double degrees = std::fmod(RoundHalfEven(Angle), 360.0);
    const double theta = -(4.0 * std::atan(1.0) * degrees) / 180.0;
    const double A = std::cos(theta) / yr, B = std::sin(theta) / yr;
    const double C = std::cos(theta) / xr, D = std::sin(theta) / xr;
    const int32_t diag = RoundToInt32(std::sqrt(
        static_cast<double>(checked::Add(checked::Mul(destWidth, destWidth), checked::Mul(destHeight, destHeight)))));

    std::unique_ptr<cImage32> canvas = NewCompanion();
    canvas->InitializeOrRaise(diag, diag);

    // Each canvas pixel (i, j), rows as stored, samples the source at
    //   sx = cx + ((i - px) cos t + (j - py) sin t) / xr,  sy = cy + ((j - py) cos t - (i - px) sin t) / yr,
    // advanced by constant steps along a row; pixels that fall outside the source rectangle stay transparent.
    const int64_t bottom = int64_t{src.rows} - srcHeight - SrcY;
    if (bottom >= 0 && SrcX >= 0 && int64_t{SrcX} + srcWidth <= src.width()) {
        const int32_t Yb = static_cast<int32_t>(bottom);
        const int32_t xEnd = SrcX + srcWidth, yEnd = Yb + srcHeight;
        const int32_t cx = SrcX + srcWidth / 2, cy = Yb + srcHeight / 2;
        const int32_t px = (diag - srcWidth) / 2 + srcWidth / 2;
        const int32_t py = (diag - srcHeight) / 2 + srcHeight / 2;
        const PixelView out = canvas->OwnPixels();
        const bool bilinear = highQuality_;
        for (int32_t j = 0; j < diag; ++j) {
            double sx = static_cast<double>(0 - px) * C + static_cast<double>(j - py) * D + cx;
            double sy = static_cast<double>(j - py) * A - static_cast<double>(0 - px) * B + cy;
            uint8_t* d = out.row(j);
            for (int32_t i = 0; i < diag; ++i, d += 4, sx += C, sy -= B) {
                if (!(sy >= Yb && sy < yEnd && sx >= SrcX && sx < xEnd)) continue;
                if (bilinear)
                    sampling::Bilinear(src, sampling::AxisAt(sx, SrcX, xEnd - 1), sampling::AxisAt(sy, Yb, yEnd - 1),
                                       d);
                else
                    std::memcpy(
                        d, src.row(static_cast<int32_t>(std::floor(sy))) + static_cast<size_t>(std::floor(sx)) * 4, 4);
            }
        }
    }
    working.Erase();

    // The canvas, centred on the destination rectangle, at its own size.
    const int32_t left = checked::Sub(checked::Add(destX, destWidth / 2), diag / 2);
    const int32_t top = checked::Sub(checked::Add(destY, destHeight / 2), diag / 2);
    return canvas->Render(destinationDC, left, top, 0, 0, 0, 0, 0, 0, Opacity, true, destHostDIB == nullptr,
                          destHostDIB, grayScale, 0.0f, 0.0f, false);
}
