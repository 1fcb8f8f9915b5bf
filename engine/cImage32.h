// The program's one image type: a 32-bit device-independent bitmap section with premultiplied
// blue, green, red, alpha pixels stored bottom-up, and the facts the rest of the program needs about it.
#pragma once
#include <windows.h>
#include <cstdint>
#include <vector>

#include "codecs/cGDIPlus.h"

// Kinds of source an image came from.
enum ImageTypes : int32_t {
    imgNone = -1,
    imgBlank = 0,
    imgBitmap = 1,
    imgMetafile = 2,
    imgIcon = 3,
    imgEnhMetafile = 4,
    imgCursor = 5,
    imgBitmapAlpha = 6,
    imgBitmapPremultiplied = 7,
    imgIconAlpha = 8,
    imgGIF = 9,
    imgPNG = 10,
    imgIconPNG = 11,
    imgCursorAlpha = 12,
    imgCheckerBoard = 64,
};

// Capability flags, set from the operating-system version when an image object is created.
enum Capabilities : uint32_t {
    capAlphaBlendInUse = 0x01,
    capGDIplusInUse = 0x02,
    capAlphaBlendUsable = 0x08,
    capWin98ME = 0x10,
    capNoGDIplus = 0x20,
};

// The operating-system version facts the capability flags are derived from.
struct SystemVersion {
    DWORD platformId = 0;
    DWORD major = 0;
    DWORD minor = 0;
    WORD servicePackMajor = 0;

    static SystemVersion Query();
    uint32_t Capabilities() const;
};

// Grants the program's image code (codecs, engine, image control) the setters that nothing else may call.
class ImageCodeKey {
    ImageCodeKey() = default;
    friend class cImage32;
    friend class cGDIPlus;
    friend class cPNGparser;
    friend class cPNGwriter;
    friend class cGIFparser;
    friend class cBMPparser;
    friend class cICOparser;
    friend class PngImage;
    friend struct ImageCodeTestAccess;
};

class cImage32 {
public:
    cImage32() : cImage32(SystemVersion::Query()) {}
    explicit cImage32(const SystemVersion& version);
    cImage32(const cImage32&) = delete;
    cImage32& operator=(const cImage32&) = delete;
    ~cImage32() { DestroyDIB(); }

    // The image: the bitmap section, its first pixel byte (the bottom row) and its size.
    HBITMAP Handle() const { return handle_; }
    uint8_t* BitsPointer() const { return bits_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t scanWidth() const { return width_ * 4; }

    bool Alpha() const { return alpha_; }
    void Alpha(bool value, ImageCodeKey) { alpha_ = value; }
    int32_t ImageType() const { return imageType_; }
    void ImageType(int32_t value, ImageCodeKey) { imageType_ = value; }

    bool HighQualityInterpolation() const { return highQuality_; }
    void HighQualityInterpolation(bool value) { highQuality_ = value; }
    GdiplusToken gdiToken() const { return gdiToken_; }
    void gdiToken(GdiplusToken token) { gdiToken_ = token; }

    // Makes a blank, fully transparent image; false (and no image) for a bad or too large size.
    bool InitializeDIB(int32_t Width, int32_t Height);
    void DestroyDIB();
    void EraseDIB();

    // True: selects the section into the own memory device context and returns it (0 without an image).
    // False: takes it out again (and deletes the context unless ManageOwnDC), returns 0.
    HDC LoadDIBinDC(bool bLoad);
    bool ManageOwnDC() const { return manageOwnDC_; }
    void ManageOwnDC(bool bManage);

    bool isAlphaBlendFriendly() const { return (caps_ & capAlphaBlendInUse) != 0; }
    void isAlphaBlendFriendly(bool Enabled);
    bool isGDIplusEnabled() const { return (caps_ & capGDIplusInUse) != 0; }
    void isGDIplusEnabled(bool Enabled);
    bool isZlibEnabled() const;
    uint32_t capabilities() const { return caps_; }

    // A region of the visible pixels (alpha above 0) in one of the styles of modParsers::RegionStyle, moved by
    // the offsets; nullptr when there is none. The caller owns the region.
    HRGN CreateRegion(int32_t Style = 0, int32_t xOffset = 0, int32_t yOffset = 0) const;

    // The undecoded bytes of the source, when a loader was asked to keep them.
    bool GetOrginalFormat(std::vector<uint8_t>& outStream) const;
    void SetOriginalFormat(const std::vector<uint8_t>& bytes, ImageCodeKey) { sourceBytes_ = bytes; }

private:
    HDC CreateOwnDC() const;

    HBITMAP handle_ = nullptr;
    uint8_t* bits_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    HDC ownDC_ = nullptr;
    HGDIOBJ previous_ = nullptr;  // what the own context held before the section was selected into it
    uint32_t caps_ = 0;
    int32_t imageType_ = imgBlank;
    bool manageOwnDC_ = false;
    bool alpha_ = false;
    bool highQuality_ = false;
    GdiplusToken gdiToken_ = 0;
    std::vector<uint8_t> sourceBytes_;
};
