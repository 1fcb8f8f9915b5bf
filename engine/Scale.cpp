// The engine's own mirroring and resampling, and the two public operations built on them: flipping an image in
// place and copying it into another image at any size.
#include <cmath>
#include <cstring>
#include <vector>

#include "codecs/cGDIPlus.h"
#include "base/Arithmetic.h"
#include "engine/ScaleSamplers.h"
#include "engine/cImage32.h"

namespace {

constexpr int32_t kDivisionByZero = 11;

// Raised when a source rectangle does not lie inside its source.
[[noreturn]] void RaiseSubscript() { throw RuntimeError(errors::kSubscriptOutOfRange, L"Subscript out of range"); }

// An image's bitmap selected into its own device context for one step (when asked) and released after it.
class SelectedForStep {
public:
    // With select false nothing is selected and dc() stays nullptr; the destructor undoes only a
    // selection made here, also when the step throws.
    SelectedForStep(cImage32& image, bool select) : image_(select ? &image : nullptr) {
        if (image_) dc_ = image_->LoadDIBinDC(true);
    }
    SelectedForStep(const SelectedForStep&) = delete;
    SelectedForStep& operator=(const SelectedForStep&) = delete;
    ~SelectedForStep() {
        if (image_) image_->LoadDIBinDC(false);
    }
    HDC dc() const { return dc_; }

private:
    cImage32* image_;
    HDC dc_ = nullptr;
};

}  // namespace

// Width x Height x 4 is checked in 32 bits first, so a size that cannot fit raises an overflow
// error, not an out-of-memory one: 30000 x 20000 is 2,400,000,000 bytes, past 2^31 - 1.
void cImage32::InitializeOrRaise(int32_t Width, int32_t Height) {
    int32_t bytes;
    if (__builtin_mul_overflow(Width, Height, &bytes) || __builtin_mul_overflow(bytes, 4, &bytes))
        errors::RaiseOverflow();
    if (!InitializeDIB(Width, Height)) throw RuntimeError(errors::kOutOfMemory, L"Out of memory");
}

bool cImage32::MirrorToArray(int32_t& SrcX, int32_t& SrcY, int32_t srcWidth, int32_t srcHeight, int32_t& destWidth,
                             int32_t& destHeight, PixelArray& outBytes, cImage32* targetDIB, float& LightAdjustment) {
    // A negative destination size picks the axis to flip; with neither there is nothing to mirror
    // and the arguments are left untouched.
    const bool leftToRight = destWidth < 0, topToBottom = destHeight < 0;
    if (!leftToRight && !topToBottom) return false;
    if (SrcX < 0 || SrcY < 0 || srcWidth < 1 || srcHeight < 1 || SrcX > width_ - srcWidth || SrcY > height_ - srcHeight)
        RaiseSubscript();

    PixelView out;
    if (targetDIB) {
        // The rows go straight into the target, which must be exactly as wide and at least as high.
        if (targetDIB->Width() != srcWidth || targetDIB->Height() < srcHeight) return false;
        out = targetDIB->OwnPixels();
    } else {
        outBytes.Dimension(srcWidth, srcHeight);
        out = outBytes.view();
    }
    // Pending GDI drawing must land before section bytes are read or written directly.
    GdiFlush();
    const PixelView src = OwnPixels();
    const size_t rowBytes = static_cast<size_t>(srcWidth) * 4;
    for (int32_t k = 0; k < srcHeight; ++k) {  // k: output row counted from the top
        uint8_t* d = out.row(srcHeight - 1 - k);
        // Output is stored bottom-up, so output row k from the top is stored row srcHeight - 1 -
        // k; with only a top-to-bottom flip it takes stored source row SrcY + k, turning the
        // rectangle upside down.
        if (!leftToRight) {
            std::memcpy(d, src.row(SrcY + k) + static_cast<size_t>(SrcX) * 4, rowBytes);
            continue;
        }
        // A left-to-right flip reads the row backwards from column width_ - 1 - SrcX: with width_
        // 3 and SrcX 0, output columns 0, 1, 2 take source columns 2, 1, 0. When only this axis
        // flips, row height_ - 1 - SrcY - k keeps the rows upright.
        const uint8_t* s =
            src.row(topToBottom ? SrcY + k : height_ - 1 - SrcY - k) + static_cast<size_t>(width_ - 1 - SrcX) * 4;
        for (int32_t x = 0; x < srcWidth; ++x, d += 4, s -= 4) std::memcpy(d, s, 4);
    }

    // The output holds just the mirrored rectangle, so callers read it from its origin at a
    // positive size; the lightness change is applied here once and zeroed for the caller.
    SrcX = SrcY = 0;
    destWidth = checked::Abs(destWidth);
    destHeight = checked::Abs(destHeight);
    if (LightAdjustment != 0) {
        AdjustLightness(nullptr, LightAdjustment, outBytes);
        LightAdjustment = 0;
    }
    return true;
}

bool cImage32::PlanScale(PixelArray& inBytes, cImage32* targetDIB, int32_t SrcX, int32_t SrcY, int32_t srcWidth,
                         int32_t srcHeight, int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight,
                         int32_t& Wo, int32_t& Ho, sampling::ScaleGeometry& scale) const {
    if (srcWidth == 0) srcWidth = width_;
    if (srcHeight == 0) srcHeight = height_;

    // Output size, scale factors and the offset of the first output pixel in the full result.
    int32_t ox = 0, oy = 0;
    // With a target the whole target is filled, and destX, destY only shift where sampling starts.
    if (targetDIB) {
        Wo = targetDIB->Width();
        Ho = targetDIB->Height();
        ox = destX;
        oy = destY;
    } else {
        Wo = checked::Abs(destWidth);
        Ho = checked::Abs(destHeight);
    }
    if (Wo == 0 || Ho == 0) throw RuntimeError(kDivisionByZero, L"Division by zero");
    // Ratios use the full destination size before clipping, so clipped output keeps the scale:
    // srcWidth 50, destWidth 100 and destX -20 give xRatio 0.5, Wo 80 and ox 20, and output column
    // 0 samples 10 columns past SrcX.
    const double xRatio = static_cast<double>(srcWidth) / Wo;
    const double yRatio = static_cast<double>(srcHeight) / Ho;
    if (!targetDIB) {
        if (destX < 0) {  // the columns left of the drawing surface are not produced
            Wo = checked::Add(Wo, destX);
            ox = checked::Neg(destX);
        }
        if (destY < 0) Ho = checked::Add(Ho, destY);  // rows above it neither: the bottom rows are kept
    }
    if (Wo < 1 || Ho < 1) return false;

    // The source rectangle, with Yb its bottom row as stored; it must lie inside the source.
    const PixelView src = inBytes.empty() ? OwnPixels() : inBytes.view();
    // SrcY counts from the top: 10 rows, srcHeight 4 and SrcY 2 give Yb 4, so the rectangle is
    // stored rows 4 to 7.
    const int64_t Yb64 = int64_t{src.rows} - srcHeight - SrcY;
    if (src.empty() || SrcX < 0 || SrcY < 0 || srcWidth < 1 || srcHeight < 1 ||
        int64_t{SrcX} + srcWidth > src.width() || Yb64 < 0)
        RaiseSubscript();
    scale = {src, SrcX, static_cast<int32_t>(Yb64), srcWidth, srcHeight, ox, oy, xRatio, yRatio};
    return true;
}

bool cImage32::ScaleImage(HDC /*destinationDC*/, PixelArray& outBytes, PixelArray& inBytes, cImage32* targetDIB,
                          int32_t SrcX, int32_t SrcY, int32_t srcWidth, int32_t srcHeight, int32_t destX, int32_t destY,
                          int32_t& destWidth, int32_t& destHeight, float& LightAdjustment) {
    int32_t Wo, Ho;
    sampling::ScaleGeometry scale;
    if (!PlanScale(inBytes, targetDIB, SrcX, SrcY, srcWidth, srcHeight, destX, destY, destWidth, destHeight, Wo, Ho,
                   scale))
        return false;

    PixelView out;
    if (targetDIB) {
        out = targetDIB->OwnPixels();
    } else {
        outBytes.Dimension(Wo, Ho);
        out = outBytes.view();
    }
    GdiFlush();
    const sampling::RowScaler scaler(scale, Wo, highQuality_);
    // The scaler works out each output column's source once, and every row reuses it.
    for (int32_t y = 0; y < Ho; ++y) scaler.Row(y, 0, Wo, out.row(y));

    // The clipped size goes back to the caller, and the input array is emptied once used.
    destWidth = Wo;
    destHeight = Ho;
    inBytes.Erase();
    if (LightAdjustment != 0) {
        AdjustLightness(nullptr, LightAdjustment, outBytes);
        LightAdjustment = 0;
    }
    return true;
}

bool cImage32::MirrorImage(bool MirrorAxisX, bool MirrorAxisY) {
    if (!handle_ || (!MirrorAxisX && !MirrorAxisY)) return false;
    int32_t SrcX = 0, SrcY = 0;
    int32_t destWidth = MirrorAxisX ? -width_ : width_, destHeight = MirrorAxisY ? -height_ : height_;
    float LightAdjustment = 0;
    PixelArray mirrored;
    // A flag is set and no target is given, so this fills an array of the image's own size and
    // layout or raises; its bytes then replace the image's.
    MirrorToArray(SrcX, SrcY, width_, height_, destWidth, destHeight, mirrored, nullptr, LightAdjustment);
    std::memcpy(bits_, mirrored.data(), static_cast<size_t>(scanWidth()) * static_cast<size_t>(height_));
    return true;
}

void cImage32::CopyImageTo(std::unique_ptr<cImage32>& cDIBclass, int32_t newWidth, int32_t newHeight,
                           bool CopyOriginalFormat) {
    if (!handle_) return;
    if (newWidth == 0) newWidth = width_;
    if (newHeight == 0) newHeight = height_;
    const int32_t width = checked::Abs(newWidth), height = checked::Abs(newHeight);

    if (!cDIBclass) {
        cDIBclass = NewCompanion();
        cDIBclass->InitializeOrRaise(width, height);
    } else {
        // A reused target takes this image's session token and gets a new bitmap only when its
        // size differs.
        cDIBclass->gdiToken_ = gdiToken_;
        if (cDIBclass->width_ != width || cDIBclass->height_ != height) cDIBclass->InitializeOrRaise(width, height);
    }
    cImage32& target = *cDIBclass;
    // Set after any new bitmap, as InitializeDIB resets both.
    target.alpha_ = alpha_;
    target.imageType_ = imageType_;

    if (newWidth == width_ && newHeight == height_) {
        GdiFlush();
        std::memcpy(target.bits_, bits_, static_cast<size_t>(scanWidth()) * static_cast<size_t>(height_));
        lastPath_ = RenderPath::CopyBytes;
    } else {
        // Windows 98 and ME: no AlphaBlend for this copy.
        struct AlphaBlendSuspended {
            uint32_t& caps;
            const bool suspended;
            ~AlphaBlendSuspended() {
                if (suspended) caps |= capAlphaBlendInUse;
            }
        } suspend{caps_, (caps_ & capWin98ME) && (caps_ & capAlphaBlendInUse)};
        // On Windows 98 and ME the AlphaBlend flag is off for the copy, so the Render branch is
        // never taken there; the guard's destructor sets it again on every exit, thrown errors
        // included.
        if (suspend.suspended) caps_ &= ~capAlphaBlendInUse;

        // GDI+ is chosen when it is in use and either AlphaBlend is not or high quality is asked.
        // Otherwise the engine mirrors for a negative size, else Render uses AlphaBlend, else the
        // engine resamples. lastPath_ is recorded on this image, not on the target.
        if (isGDIplusEnabled() && (!isAlphaBlendFriendly() || highQuality_)) {
            lastPath_ = RenderPath::CopyGDIplus;
            // This image's section is selected only when it is not already, and each selection
            // ends with the step.
            SelectedForStep targetDC(target, true), source(*this, previous_ == nullptr);
            cGDIPlus().RenderGDIplus(*this, targetDC.dc(), 0.0f, 100, 0, 0, newWidth, newHeight, 0, 0, width_, height_,
                                     true, -1, gdiToken_, 0.0f);
        } else if (newWidth < 0 || newHeight < 0) {
            lastPath_ = RenderPath::CopyMirror;
            int32_t SrcX = 0, SrcY = 0, destWidth = newWidth, destHeight = newHeight;
            float LightAdjustment = 0;
            PixelArray mirrored;
            if (width == width_ && height == height_) {
                MirrorToArray(SrcX, SrcY, width_, height_, destWidth, destHeight, mirrored, &target, LightAdjustment);
            } else {
                // A mirrored copy at another size: mirrored first, then resampled to the target's size.
                MirrorToArray(SrcX, SrcY, width_, height_, destWidth, destHeight, mirrored, nullptr, LightAdjustment);
                PixelArray unused;
                // MirrorToArray made the sizes positive and the array width_ x height_, so the
                // whole array is resampled to the target's size.
                ScaleImage(nullptr, unused, mirrored, &target, 0, 0, width_, height_, 0, 0, destWidth, destHeight,
                           LightAdjustment);
            }
        } else if (isAlphaBlendFriendly() && !highQuality_) {
            {
                SelectedForStep targetDC(target, true), source(*this, previous_ == nullptr);
                Render(targetDC.dc(), 0, 0, newWidth, newHeight, 0, 0, width_, height_, 100, true, false, &target, -1,
                       0.0f, 0.0f, false);
            }
            lastPath_ = RenderPath::CopyRender;
        } else {
            lastPath_ = RenderPath::CopyScale;
            PixelArray unusedOut, unusedIn;
            int32_t destWidth = 0, destHeight = 0;
            float LightAdjustment = 0;
            // Zero source sizes mean the whole image; with a target the output size is the
            // target's, so the zero destination sizes raise no division error.
            ScaleImage(nullptr, unusedOut, unusedIn, &target, 0, 0, 0, 0, 0, 0, destWidth, destHeight, LightAdjustment);
        }
    }
    // Without CopyOriginalFormat, a reused target of unchanged size keeps its own source bytes.
    if (CopyOriginalFormat) target.sourceBytes_ = sourceBytes_;
}
