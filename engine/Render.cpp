// Render: normalises a drawing request and hands it to exactly one path -- rotated drawing, the system's
// AlphaBlend, the GDI+ bridge or the engine's own mirror, scaling and blend.
#include <cmath>
#include <cstdint>

#include "codecs/cGDIPlus.h"
#include "base/Arithmetic.h"
#include "base/Win32Handles.h"
#include "engine/ScaleSamplers.h"
#include "engine/cImage32.h"

namespace {

// A host image's device context for the length of one drawing: selected on entry, released on every exit.
class HostDC {
public:
    HostDC(cImage32* host, HDC& destinationDC) : host_(host) {
        if (host_) destinationDC = host_->LoadDIBinDC(true);
    }
    HostDC(const HostDC&) = delete;
    HostDC& operator=(const HostDC&) = delete;
    ~HostDC() {
        if (host_) host_->LoadDIBinDC(false);
    }

private:
    cImage32* host_;
};

// The destination context's stretch mode set to half-tone for one call, and put back afterwards.
class HalfToneScope {
public:
    HalfToneScope(HDC dc, bool apply) : dc_(dc), old_(apply ? SetStretchBltMode(dc, HALFTONE) : 0) {}
    HalfToneScope(const HalfToneScope&) = delete;
    HalfToneScope& operator=(const HalfToneScope&) = delete;
    ~HalfToneScope() {
        if (old_) SetStretchBltMode(dc_, old_);
    }

private:
    HDC dc_;
    int old_;
};

// True when Angle asks for a turned picture: it has a fraction, or its whole number of degrees is not a
// multiple of 360.
bool RotationRequested(float Angle) {
    const double a = Angle;
    return a != std::floor(a) || std::fmod(RoundHalfEven(a), 360.0) != 0.0;
}

}  // namespace

std::unique_ptr<cImage32> cImage32::NewCompanion() const {
    uint32_t caps = caps_ & (capAlphaBlendUsable | capWin98ME | capNoGDIplus | capGDIplusInUse);
    if ((caps & capAlphaBlendUsable) && !(caps & capWin98ME)) caps |= capAlphaBlendInUse;
    std::unique_ptr<cImage32> image(new cImage32(caps, Companion{}));
    image->highQuality_ = highQuality_;
    image->gdiToken_ = gdiToken_;
    return image;
}

bool cImage32::Render(HDC destinationDC, int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight,
                      int32_t SrcX, int32_t SrcY, int32_t srcWidth, int32_t srcHeight, int32_t Opacity, bool /*Blend*/,
                      bool SetHalfTone, cImage32* destHostDIB, int32_t grayScale, float LightAdjustment, float Angle,
                      bool CenterOnDestXY) {
    lastPath_ = RenderPath::None;
    lastBlend_ = BlendTarget::None;
    if (Opacity <= 0) return Handle() != nullptr;
    if (!handle_) return false;
    if (!destinationDC && !destHostDIB) return false;

    // Defaults, mirroring through a negative source size, and the source clipped to the image.
    if (destWidth == 0) destWidth = width_;
    if (destHeight == 0) destHeight = height_;
    if (SrcX < 0) SrcX = 0;
    if (SrcY < 0) SrcY = 0;
    if (srcWidth == 0) srcWidth = width_;
    if (srcWidth < 0) {
        srcWidth = checked::Neg(srcWidth);
        destWidth = checked::Neg(destWidth);
    }
    if (srcHeight == 0) srcHeight = height_;
    if (srcHeight < 0) {
        srcHeight = checked::Neg(srcHeight);
        destHeight = checked::Neg(destHeight);
    }
    if (int64_t{SrcX} + srcWidth > width_) srcWidth = width_ - SrcX;
    if (int64_t{SrcY} + srcHeight > height_) srcHeight = height_ - SrcY;
    // A source that starts at or beyond the image's right or bottom edge leaves nothing to draw.
    if (srcWidth < 1 || srcHeight < 1) return false;

    const bool rotated = RotationRequested(Angle);
    int32_t percent = Opacity % 100;
    if (percent == 0) percent = 100;
    const int32_t opacity = percent * 255 / 100;
    // Out of range (or not a number): no lightness change.
    if (!(LightAdjustment >= -100.0f && LightAdjustment <= 100.0f)) LightAdjustment = 0;

    if (rotated) {
        if (CenterOnDestXY) {
            destX = checked::Sub(destX, destWidth / 2);
            destY = checked::Sub(destY, destHeight / 2);
        }
        HostDC host(destHostDIB, destinationDC);
        lastPath_ = RenderPath::RotatedCanvas;  // RenderRotated says so when GDI+ drew instead
        return RenderRotated(destinationDC, Angle, destX, destY, destWidth, destHeight, SrcX, SrcY, srcWidth, srcHeight,
                             percent, destHostDIB, grayScale, LightAdjustment);
    }
    if (CenterOnDestXY) {
        destX = checked::Sub(destX, checked::Abs(destWidth / 2));
        destY = checked::Sub(destY, checked::Abs(destHeight / 2));
    }

    const bool mirrored = destWidth < 0 || destHeight < 0;
    const bool scaled = checked::Abs(destWidth) != srcWidth || checked::Abs(destHeight) != srcHeight;
    const bool alphaBlendPath = !(isGDIplusEnabled() && gdiToken_ != 0) && isAlphaBlendFriendly() && !mirrored &&
                                grayScale == -1 && LightAdjustment == 0 && (!scaled || !highQuality_);

    if (alphaBlendPath) {
        lastPath_ = RenderPath::AlphaBlend;
        // The image's bitmap in a device context: its own one (selected here unless it already is), or a
        // temporary one.
        win::UniqueMemoryDC temporary;
        HDC imageDC = ownDC_.get();
        if (!imageDC) {
            temporary.reset(CreateOwnDC());
            imageDC = temporary.get();
            if (!imageDC) return false;
        }
        win::SelectScope selected(imageDC, imageDC == ownDC_.get() && previous_ ? nullptr : handle_.get());

        HostDC host(destHostDIB, destinationDC);
        HalfToneScope halftone(destinationDC, SetHalfTone && !(caps_ & capWin98ME));
        BLENDFUNCTION blend{AC_SRC_OVER, 0, static_cast<BYTE>(opacity), static_cast<BYTE>(alpha_ ? AC_SRC_ALPHA : 0)};
        // GDI's own entry (msimg32's AlphaBlend forwards to it): the program then imports no msimg32, a library
        // the system would look for in the program's folder first.
        return GdiAlphaBlend(destinationDC, destX, destY, destWidth, destHeight, imageDC, SrcX, SrcY, srcWidth,
                             srcHeight, blend) != FALSE;
    }

    if (isGDIplusEnabled()) {
        lastPath_ = RenderPath::GDIplus;
        HostDC host(destHostDIB, destinationDC);
        return cGDIPlus().RenderGDIplus(*this, destinationDC, 0.0f, percent, destX, destY, destWidth, destHeight, SrcX,
                                        SrcY, srcWidth, srcHeight, highQuality_, grayScale, gdiToken_, LightAdjustment);
    }

    // The own path: mirror, then scale, then blend.
    lastPath_ = RenderPath::Own;
    PixelArray mirroredPixels, scaledPixels;
    if (mirrored)
        MirrorToArray(SrcX, SrcY, srcWidth, srcHeight, destWidth, destHeight, mirroredPixels, nullptr, LightAdjustment);
    if (scaled) {
        // Drawing the image onto its own pixels needs all of them resampled before the first is drawn over.
        const bool ontoItself = mirroredPixels.empty() &&
                                (destHostDIB == this || (destinationDC && GetCurrentObject(destinationDC, OBJ_BITMAP) == handle_.get()));
        if (ontoItself) {
            if (!ScaleImage(destinationDC, scaledPixels, mirroredPixels, nullptr, SrcX, SrcY, srcWidth, srcHeight, destX,
                            destY, destWidth, destHeight, LightAdjustment))
                return false;
            return BlendToDC(destinationDC, scaledPixels, true, SrcX, SrcY, destX, destY, destWidth, destHeight,
                             opacity, destHostDIB, grayScale, LightAdjustment);
        }
        // Otherwise each row is resampled as it is blended, with nothing image-sized in between: the same pixels
        // as ScaleImage's array and BlendToDC, and the same errors (an array whose byte count would pass
        // 2^31 - 1 raises an overflow error).
        int32_t Wo, Ho, bytes;
        sampling::ScaleGeometry scale;
        if (!PlanScale(mirroredPixels, nullptr, SrcX, SrcY, srcWidth, srcHeight, destX, destY, destWidth, destHeight,
                       Wo, Ho, scale))
            return false;
        if (__builtin_mul_overflow(Wo, 4, &bytes) || __builtin_mul_overflow(bytes, Ho, &bytes)) errors::RaiseOverflow();
        return BlendScaledToDC(destinationDC, scale, Wo, Ho, destX, destY, opacity, destHostDIB, grayScale,
                               LightAdjustment);
    }
    return BlendToDC(destinationDC, mirroredPixels, false, SrcX, SrcY, destX, destY, destWidth, destHeight, opacity,
                     destHostDIB, grayScale, LightAdjustment);
}
