// Drawing an image through GDI+: scaling, mirroring, rotation about the destination's centre, opacity,
// grey-scale and lightness, with the image's own pixel memory wrapped, never copied or changed.
#include <cstdint>

#include "codecs/GdiplusApi.h"
#include "codecs/cGDIPlus.h"
#include "engine/cImage32.h"
#include "engine/modParsers.h"

namespace {

// Owners of the GDI+ objects one drawing makes.
class Bitmap {
public:
    explicit Bitmap(const gdip::Api* api) : api_(api) {}
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    ~Bitmap() {
        if (p_) api_->GdipDisposeImage(image());
    }
    gdip::GpBitmap** put() { return &p_; }
    gdip::GpImage* image() const { return reinterpret_cast<gdip::GpImage*>(p_); }

private:
    const gdip::Api* api_;
    gdip::GpBitmap* p_ = nullptr;
};

class Graphics {
public:
    explicit Graphics(const gdip::Api* api) : api_(api) {}
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;
    ~Graphics() {
        if (p_) api_->GdipDeleteGraphics(p_);
    }
    gdip::GpGraphics** put() { return &p_; }
    gdip::GpGraphics* get() const { return p_; }

private:
    const gdip::Api* api_;
    gdip::GpGraphics* p_ = nullptr;
};

class Attributes {
public:
    explicit Attributes(const gdip::Api* api) : api_(api) {}
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    ~Attributes() { reset(); }
    bool create() { return api_->GdipCreateImageAttributes(&p_) == gdip::Ok && p_; }
    void reset() {
        if (p_) api_->GdipDisposeImageAttributes(p_);
        p_ = nullptr;
    }
    gdip::GpImageAttributes* get() const { return p_; }
    // The colour matrix (and the same as grey matrix) for bitmaps.
    bool set(const float (&m)[5][5]) {
        return api_->GdipSetImageAttributesColorMatrix(p_, gdip::ColorAdjustTypeBitmap, TRUE, &m[0][0], &m[0][0],
                                                       gdip::ColorMatrixFlagsDefault) == gdip::Ok;
    }

private:
    const gdip::Api* api_;
    gdip::GpImageAttributes* p_ = nullptr;
};

}  // namespace

bool cGDIPlus::RenderGDIplus(cImage32& cHost, HDC destinationDC, float Angle, int32_t Opacity, int32_t destX,
                             int32_t destY, int32_t destWidth, int32_t destHeight, int32_t SrcX, int32_t SrcY,
                             int32_t srcWidth, int32_t srcHeight, bool HighQuality, int32_t grayScale,
                             GdiplusToken GlobalToken, float LightAdjustment) {
    if (Opacity == 0) return true;
    // Without pixels GDI+ would make a bitmap of its own: there is nothing to draw.
    if (!cHost.Handle() || !cHost.BitsPointer()) return false;
    if (destWidth == INT32_MIN || destHeight == INT32_MIN) return false;
    Session gdi(*this, GlobalToken, false);
    if (!gdi) return false;
    const gdip::Api* api = gdi.operator->();

    GdiFlush();
    Bitmap bitmap(api);
    if (api->GdipCreateBitmapFromScan0(cHost.Width(), cHost.Height(), cHost.scanWidth(), gdip::PixelFormat32bppPARGB,
                                       cHost.BitsPointer(), bitmap.put()) != gdip::Ok ||
        !bitmap.image())
        return false;
    Graphics graphics(api);
    if (api->GdipCreateFromHDC(destinationDC, graphics.put()) != gdip::Ok || !graphics.get()) return false;
    api->GdipSetInterpolationMode(graphics.get(), HighQuality ? gdip::InterpolationModeHighQualityBicubic
                                                              : gdip::InterpolationModeNearestNeighbor);

    // The wrapped rows are upside down for GDI+: one rotate-flip stands the bitmap upright, mirrored as asked.
    int32_t xs = 1, ys = 1, flip;
    if (destWidth >= 0)
        flip = destHeight >= 0 ? gdip::RotateNoneFlipY : gdip::RotateNoneFlipNone;
    else
        flip = destHeight >= 0 ? gdip::Rotate180FlipNone : gdip::RotateNoneFlipX;
    if (destWidth < 0) xs = -1;
    if (destHeight < 0) ys = -1;
    api->GdipImageRotateFlip(bitmap.image(), flip);
    const int32_t W = destWidth < 0 ? -destWidth : destWidth;
    const int32_t H = destHeight < 0 ? -destHeight : destHeight;

    // Grey-scale and lightness as a colour matrix: rows are input red, green, blue, alpha and the constant.
    float m[5][5] = {};
    auto identityColours = [&] {
        m[0][0] = m[1][1] = m[2][2] = 1.0f;
        m[3][3] = m[4][4] = 1.0f;
        if (LightAdjustment != 0) m[4][0] = m[4][1] = m[4][2] = LightAdjustment / 100.0f;
    };
    Attributes attributes(api);
    if (grayScale != -1 || LightAdjustment != 0) {
        if (attributes.create()) {
            identityColours();
            if (grayScale != -1) {
                float wR, wG, wB;
                modParsers::GetGrayScaleWeights(grayScale, wR, wG, wB);
                for (int c = 0; c < 3; ++c) {
                    m[0][c] = wR;
                    m[1][c] = wG;
                    m[2][c] = wB;
                }
            }
            if (!attributes.set(m)) attributes.reset();
        }
    }

    auto draw = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        return api->GdipDrawImageRectRectI(graphics.get(), bitmap.image(), x, y, w, h, SrcX, SrcY, srcWidth, srcHeight,
                                           gdip::UnitPixel, attributes.get(), nullptr, nullptr) == gdip::Ok;
    };
    if (Angle == 0 && Opacity == 100) return draw(destX, destY, W, H);

    if (!attributes.get()) {
        if (attributes.create()) identityColours();
    }
    m[3][3] = static_cast<float>(Opacity / 100.0);
    if (!attributes.get() || !attributes.set(m)) return false;
    if (Angle == 0) return draw(destX, destY, W, H);

    // Turned about the destination's centre: by Angle + 180 degrees, and by another 180 through the negative
    // extent of the drawn rectangle.
    if (api->GdipRotateWorldTransform(graphics.get(), Angle + 180.0f, gdip::MatrixOrderPrepend) == gdip::Ok) {
        const int64_t dx = int64_t{destX} + (W / 2) * xs, dy = int64_t{destY} + (H / 2) * ys;
        api->GdipTranslateWorldTransform(graphics.get(), static_cast<float>(dx), static_cast<float>(dy),
                                         gdip::MatrixOrderAppend);
    }
    return draw(W / 2, H / 2, -W, -H);
}
