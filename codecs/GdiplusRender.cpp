// Drawing an image through GDI+: scaling, mirroring, rotation about the destination's centre, opacity,
// grey-scale and lightness, with the image's own pixel memory wrapped, never copied or changed.
//
// The image's rows lie bottom-up in memory. Wrapped from the last row with a negative stride they stand upright
// without any copy; wrapped from the first row with the positive stride they are the picture mirrored top to
// bottom. A left-to-right mirror is the one case that needs GDI+ to flip (and so copy) its bitmap.
#include <cstdint>

#include "codecs/GdiplusApi.h"
#include "codecs/cGDIPlus.h"
#include "engine/cImage32.h"
#include "engine/modParsers.h"

namespace {

// The colour matrix (and the same as grey matrix) for bitmaps.
bool SetColorMatrix(const gdip::Api* api, gdip::GpImageAttributes* attributes, const float (&m)[5][5]) {
    return api->GdipSetImageAttributesColorMatrix(attributes, gdip::ColorAdjustTypeBitmap, TRUE, &m[0][0], &m[0][0],
                                                  gdip::ColorMatrixFlagsDefault) == gdip::Ok;
}

// New image attributes in the owner; false (and none) when GDI+ makes none.
bool CreateAttributes(const gdip::Api* api, gdip::ImageAttributes& attributes) {
    if (api->GdipCreateImageAttributes(attributes.put()) == gdip::Ok && attributes.get()) return true;
    attributes.forget();
    return false;
}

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
    const gdip::Api* api = gdi.api();

    GdiFlush();
    const bool mirrorX = destWidth < 0, mirrorY = destHeight < 0;
    const int32_t stride = cHost.scanWidth();
    uint8_t* const firstRow =
        mirrorY ? cHost.BitsPointer() : cHost.BitsPointer() + static_cast<size_t>(stride) * (cHost.Height() - 1);
    gdip::Bitmap bitmap(api);
    if (api->GdipCreateBitmapFromScan0(cHost.Width(), cHost.Height(), mirrorY ? stride : -stride,
                                       gdip::PixelFormat32bppPARGB, firstRow, bitmap.put()) != gdip::Ok) {
        bitmap.forget();
        return false;
    }
    if (!bitmap.get()) return false;
    gdip::Graphics graphics(api);
    if (api->GdipCreateFromHDC(destinationDC, graphics.put()) != gdip::Ok) {
        graphics.forget();
        return false;
    }
    if (!graphics.get()) return false;
    api->GdipSetInterpolationMode(graphics.get(), HighQuality ? gdip::InterpolationModeHighQualityBicubic
                                                              : gdip::InterpolationModeNearestNeighbor);

    // Mirrored top to bottom by the wrap already; left to right by one flip of the bitmap.
    if (mirrorX) api->GdipImageRotateFlip(bitmap.get(), gdip::RotateNoneFlipX);
    const int32_t xs = mirrorX ? -1 : 1, ys = mirrorY ? -1 : 1;
    const int32_t W = destWidth < 0 ? -destWidth : destWidth;
    const int32_t H = destHeight < 0 ? -destHeight : destHeight;

    // Grey-scale and lightness as a colour matrix: rows are input red, green, blue, alpha and the constant.
    float m[5][5] = {};
    auto identityColours = [&] {
        m[0][0] = m[1][1] = m[2][2] = 1.0f;
        m[3][3] = m[4][4] = 1.0f;
        if (LightAdjustment != 0) m[4][0] = m[4][1] = m[4][2] = LightAdjustment / 100.0f;
    };
    gdip::ImageAttributes attributes(api);
    if (grayScale != -1 || LightAdjustment != 0) {
        if (CreateAttributes(api, attributes)) {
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
            if (!SetColorMatrix(api, attributes.get(), m)) attributes.reset();
        }
    }

    auto draw = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        return api->GdipDrawImageRectRectI(graphics.get(), bitmap.get(), x, y, w, h, SrcX, SrcY, srcWidth, srcHeight,
                                           gdip::UnitPixel, attributes.get(), nullptr, nullptr) == gdip::Ok;
    };
    if (Angle == 0 && Opacity == 100) return draw(destX, destY, W, H);

    if (!attributes.get()) {
        if (CreateAttributes(api, attributes)) identityColours();
    }
    m[3][3] = static_cast<float>(Opacity / 100.0);
    if (!attributes.get() || !SetColorMatrix(api, attributes.get(), m)) return false;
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
