/*
 * Resolves the GDI+ flat functions from gdiplus.dll into one static table on the first call to
 * Get, and caches whether GdiplusStartup is exported. Load fills every member of Api or reports
 * failure. C++ static initialisation runs each one-time step once, even with concurrent callers.
 */
#include "codecs/GdiplusApi.h"

#include "base/Win32Handles.h"
#include "engine/modParsers.h"

namespace gdip {

namespace {

template <typename F>
bool Resolve(HMODULE lib, F& f, const char* name) {
    // GetProcAddress returns a generic function pointer; casting through void* gives the member
    // its own type.
    f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
    return f != nullptr;
}

bool Load(Api& api) {
    win::UniqueLibrary library(LoadLibraryA("gdiplus.dll"));
    if (!library) return false;
    const HMODULE lib = library.get();
// Pairs each member with its export name as a string, so the two cannot drift apart.
#define QV_RESOLVE(name) Resolve(lib, api.name, #name)
    const bool ok = QV_RESOLVE(GdiplusStartup) && QV_RESOLVE(GdiplusShutdown) &&
                    QV_RESOLVE(GdipCreateBitmapFromScan0) && QV_RESOLVE(GdipDisposeImage) &&
                    QV_RESOLVE(GdipImageRotateFlip) && QV_RESOLVE(GdipCreateFromHDC) &&
                    QV_RESOLVE(GdipDeleteGraphics) && QV_RESOLVE(GdipSetInterpolationMode) &&
                    QV_RESOLVE(GdipCreateImageAttributes) && QV_RESOLVE(GdipDisposeImageAttributes) &&
                    QV_RESOLVE(GdipSetImageAttributesColorMatrix) && QV_RESOLVE(GdipDrawImageRectRectI) &&
                    QV_RESOLVE(GdipRotateWorldTransform) && QV_RESOLVE(GdipTranslateWorldTransform) &&
                    QV_RESOLVE(GdipLoadImageFromFile) && QV_RESOLVE(GdipLoadImageFromStream) &&
                    QV_RESOLVE(GdipGetImageBounds) && QV_RESOLVE(GdipGetImageType) &&
                    QV_RESOLVE(GdipGetImagePixelFormat) && QV_RESOLVE(GdipBitmapLockBits) &&
                    QV_RESOLVE(GdipBitmapUnlockBits) && QV_RESOLVE(GdipGetImageEncodersSize) &&
                    QV_RESOLVE(GdipGetImageEncoders) && QV_RESOLVE(GdipSaveImageToFile) &&
                    QV_RESOLVE(GdipSaveImageToStream);
#undef QV_RESOLVE
    if (ok) library.release();  // loaded for the rest of the process
    return ok;
}

}  // namespace

const Api* Get() {
    static Api api{};
    // Load runs only once. A failed load is not retried, so every later call returns nullptr.
    static const bool loaded = Load(api);
    return loaded ? &api : nullptr;
}

bool StartupExported() {
    static const bool exported = modParsers::IsDllFunctionAvailable("gdiplus.dll", "GdiplusStartup");
    return exported;
}

}  // namespace gdip
