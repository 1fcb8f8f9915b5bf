// The GDI+ flat interface, resolved from "gdiplus.dll" at run time (the library is optional and never linked).
#pragma once
#include <windows.h>
#include <objidl.h>

#include <utility>

namespace gdip {

using Status = int;
constexpr Status Ok = 0;

// GDI+'s objects, only ever seen through pointers; a bitmap is an image.
struct GpImage {};
struct GpBitmap : GpImage {};
struct GpGraphics {};
struct GpImageAttributes {};

struct StartupInput {
    UINT32 GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};

struct RectF {
    float X, Y, Width, Height;
};
struct Rect {
    INT X, Y, Width, Height;
};
// A locked rectangle of a bitmap's pixels: Stride bytes from one row to the next (negative when the rows run up).
struct BitmapData {
    UINT Width, Height;
    INT Stride;
    INT PixelFormat;
    void* Scan0;
    UINT_PTR Reserved;
};

// Values of GDI+ enumerations that the program passes.
constexpr INT PixelFormat32bppPARGB = 0x000E200B;
constexpr INT PixelFormat32bppARGB = 0x0026200A;
constexpr INT PixelFormatPAlpha = 0x00080000;  // the flag of the premultiplied formats
constexpr INT ImageTypeBitmap = 1;
constexpr UINT ImageLockModeRead = 1;
constexpr INT UnitPixel = 2;
constexpr INT InterpolationModeNearestNeighbor = 5;
constexpr INT InterpolationModeHighQualityBicubic = 7;
constexpr INT RotateNoneFlipX = 4;
constexpr INT RotateNoneFlipY = 6;
constexpr INT ColorAdjustTypeBitmap = 1;
constexpr INT ColorMatrixFlagsDefault = 0;
constexpr INT MatrixOrderPrepend = 0;
constexpr INT MatrixOrderAppend = 1;

struct Api {
    Status(WINAPI* GdiplusStartup)(ULONG_PTR*, const StartupInput*, void*);
    void(WINAPI* GdiplusShutdown)(ULONG_PTR);
    Status(WINAPI* GdipCreateBitmapFromScan0)(INT, INT, INT, INT, BYTE*, GpBitmap**);
    Status(WINAPI* GdipDisposeImage)(GpImage*);
    Status(WINAPI* GdipImageRotateFlip)(GpImage*, INT);
    Status(WINAPI* GdipCreateFromHDC)(HDC, GpGraphics**);
    Status(WINAPI* GdipDeleteGraphics)(GpGraphics*);
    Status(WINAPI* GdipSetInterpolationMode)(GpGraphics*, INT);
    Status(WINAPI* GdipCreateImageAttributes)(GpImageAttributes**);
    Status(WINAPI* GdipDisposeImageAttributes)(GpImageAttributes*);
    Status(WINAPI* GdipSetImageAttributesColorMatrix)(GpImageAttributes*, INT, BOOL, const float*, const float*,
                                                      INT);
    Status(WINAPI* GdipDrawImageRectRectI)(GpGraphics*, GpImage*, INT, INT, INT, INT, INT, INT, INT, INT, INT,
                                           GpImageAttributes*, void*, void*);
    Status(WINAPI* GdipRotateWorldTransform)(GpGraphics*, float, INT);
    Status(WINAPI* GdipTranslateWorldTransform)(GpGraphics*, float, float, INT);
    Status(WINAPI* GdipLoadImageFromFile)(const WCHAR*, GpImage**);
    Status(WINAPI* GdipLoadImageFromStream)(IStream*, GpImage**);
    Status(WINAPI* GdipGetImageBounds)(GpImage*, RectF*, INT*);
    Status(WINAPI* GdipGetImageType)(GpImage*, INT*);
    Status(WINAPI* GdipGetImagePixelFormat)(GpImage*, INT*);
    Status(WINAPI* GdipBitmapLockBits)(GpBitmap*, const Rect*, UINT, INT, BitmapData*);
    Status(WINAPI* GdipBitmapUnlockBits)(GpBitmap*, BitmapData*);
    Status(WINAPI* GdipGetImageEncodersSize)(UINT*, UINT*);
    Status(WINAPI* GdipGetImageEncoders)(UINT, UINT, void*);
    Status(WINAPI* GdipSaveImageToFile)(GpImage*, const WCHAR*, const CLSID*, const void*);
    Status(WINAPI* GdipSaveImageToStream)(GpImage*, IStream*, const CLSID*, const void*);
};

// Owns one GDI+ object made through the interface and releases it with the interface's Release member.
template <typename T, auto Release>
class Owned {
public:
    explicit Owned(const Api* api) : api_(api) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }
    T* get() const { return p_; }
    // For out-parameters: releases what is held and hands out the slot.
    T** put() {
        reset();
        return &p_;
    }
    void reset() {
        if (p_) (api_->*Release)(std::exchange(p_, nullptr));
    }
    void forget() { p_ = nullptr; }  // after a failed call: whatever it left in the slot is not ours

private:
    const Api* api_;
    T* p_ = nullptr;
};
using Image = Owned<GpImage, &Api::GdipDisposeImage>;
using Bitmap = Owned<GpBitmap, &Api::GdipDisposeImage>;
using Graphics = Owned<GpGraphics, &Api::GdipDeleteGraphics>;
using ImageAttributes = Owned<GpImageAttributes, &Api::GdipDisposeImageAttributes>;

// The resolved interface, or nullptr when "gdiplus.dll" does not load or lacks one of these exports.
// The library stays loaded for the rest of the process once found.
const Api* Get();

// Whether "gdiplus.dll" loads and exports GdiplusStartup: probed once, since the answer stays for the process (a
// failing load searches every folder of the path each time).
bool StartupExported();

}  // namespace gdip
