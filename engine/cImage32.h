// The program's one image type: a 32-bit device-independent bitmap section with premultiplied
// blue, green, red, alpha pixels stored bottom-up, and the facts the rest of the program needs about it.
//
// Where each member lives:
//  - engine/cImage32.cpp      the constructor, InitializeDIB, DestroyDIB, EraseDIB, LoadDIBinDC, CreateOwnDC,
//                             ManageOwnDC, GetOrginalFormat and the capability queries (isAlphaBlendFriendly,
//                             isGDIplusEnabled, isZlibEnabled); the small accessors are inline below.
//  - loaders/Loaders.cpp      LoadPicture_File, _Stream, _Resource, _StdPicture, _Dispatch, _ByHandle, _ClipBoard,
//                             _FromOrignalFormat, PictureSize_File and SourceIconSizes (the loader chain over the
//                             codecs' readers).
//  - loaders/SavePng.cpp      SaveToStream_PNG (GDI+'s encoder, else the own writer).
//  - engine/PixelExchange.cpp GetDIBbits, SetDIBbits and SaveToStream (BMP).
//  - engine/Render.cpp        Render (the choice of drawing path) and NewCompanion.
//  - engine/Rotate.cpp        RenderRotated.
//  - engine/Scale.cpp         ScaleImage, PlanScale, CopyImageTo, MirrorImage, MirrorToArray, InitializeOrRaise.
//  - engine/Blend.cpp         BlendToDC, BlendScaledToDC and AdjustLightness.
//  - engine/Effects.cpp       GetPixel, CreateCheckerBoard, MakeImageInverse, MakeTransparent, CreateDropShadow,
//                             FillDropShadow and RenderDropShadow_JIT.
//  - engine/Regions.cpp       CreateRegion.
//  - engine/DroppedFiles.cpp  GetDroppedFileNames and GetPastedFileNames.
#pragma once
#include <windows.h>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/GdiplusToken.h"
#include "base/Pixels.h"
#include "base/Win32Handles.h"
#include "platform/Resources.h"

namespace platform {
class DataObject;
}
namespace sampling {
struct ScaleGeometry;
}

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

// The way an image's last drawing or copy went; the program's image code and its tests read it.
enum class RenderPath : uint8_t {
    None,
    AlphaBlend,      // Render through the system's AlphaBlend
    GDIplus,         // Render through the GDI+ bridge
    Own,             // Render through the engine's own mirror, scaling and blend
    RotatedGDIplus,  // rotated drawing that GDI+ did
    RotatedCanvas,   // rotated drawing on the engine's own canvas
    CopyBytes,       // CopyImageTo at the same size: a byte copy
    CopyGDIplus,     // CopyImageTo drawn by GDI+
    CopyMirror,      // CopyImageTo mirrored by the engine
    CopyRender,      // CopyImageTo drawn by Render
    CopyScale,       // CopyImageTo resampled by the engine
};

// Where the engine's own blend last wrote: into a host image, straight into a device context's 32-bit section, or
// through a 24-bit copy of the destination area.
enum class BlendTarget : uint8_t { None, Host, Surface, RoundTrip };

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

// Errors: the members marked "Raises" let a RuntimeError (numbers and texts in base/Errors.h) reach their
// caller; every other member traps its errors and answers false or nothing. Any member that allocates may let
// std::bad_alloc through when memory runs out.
class cImage32 {
public:
    cImage32() : cImage32(SystemVersion::Query()) {}
    explicit cImage32(const SystemVersion& version);
    cImage32(const cImage32&) = delete;
    cImage32& operator=(const cImage32&) = delete;
    ~cImage32() { DestroyDIB(); }

    // The image: the bitmap section, its first pixel byte (the bottom row) and its size.
    HBITMAP Handle() const { return handle_.get(); }
    uint8_t* BitsPointer() const { return bits_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t scanWidth() const { return width_ * 4; }

    bool Alpha() const { return alpha_; }
    void Alpha(bool value, ImageCodeKey) { alpha_ = value; }
    int32_t ImageType() const { return imageType_; }
    void ImageType(int32_t value, ImageCodeKey) { imageType_ = value; }
    // The entry of an icon or cursor file that the image was decoded from: its width, height and bit depth, as
    // SourceIconSizes lists them, and how many entries of that size and depth come before it in the file; zeros
    // for any other image. Loading the same file with these as the wanted size, depth and ordinal decodes the
    // same entry again.
    const std::array<int32_t, 4>& ShownIconEntry() const { return iconEntry_; }
    void ShownIconEntry(const std::array<int32_t, 4>& entry, ImageCodeKey) { iconEntry_ = entry; }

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

    // Copies the rectangle (top-left origin; 0 = to the edge, cut at the edges) out in the chosen layout:
    // 32 or 24 bits, BGR or RGB, rows word-aligned (24 bits only), bottom-up or top-down, premultiplied or
    // straight colours. as2dArray only names the array's shape: the bytes are the same. False without an image
    // or for a rectangle outside it. Raises an overflow error for straight colours of a pixel whose colour
    // exceeds its alpha.
    bool GetDIBbits(std::vector<uint8_t>& outStream, bool as2dArray = true, bool asBGRformat = true,
                    bool as32bpp = true, bool asWordAligned = true, bool asBottomUp = true, int32_t X = 0,
                    int32_t Y = 0, int32_t Width = 0, int32_t Height = 0, bool asPreMultiplied = true) const;
    // Copies pixels in from an array laid out as GetDIBbits describes, then re-derives the alpha use (straight
    // alpha becomes premultiplied, a picture without usable alpha becomes opaque).
    bool SetDIBbits(const std::vector<uint8_t>& inStream, bool isBGRformat = true, bool is32bpp = true,
                    bool isWordAligned = true, bool isBottomUp = true, int32_t dstX = 0, int32_t dstY = 0,
                    int32_t dstWidth = 0, int32_t dstHeight = 0);
    // The image as a Windows BMP file (32 bits with alpha, else 24).
    bool SaveToStream(std::vector<uint8_t>& outStream) const;
    // The image as a PNG file: GDI+'s encoder first, the own writer when that fails.
    bool SaveToStream_PNG(std::vector<uint8_t>& outStream);

    // The colour (0x00BBGGRR) of the pixel at X, Y from the top-left, straight unless asPreMultiplied; -1 outside
    // the image. AlphaValue receives its alpha (0 outside).
    int32_t GetPixel(int32_t X, int32_t Y, int32_t* AlphaValue = nullptr, bool asPreMultiplied = false) const;
    // Fills the image with opaque squares of two colours, FirstColor at the top-left; false for a size below 1.
    bool CreateCheckerBoard(int32_t CheckerSize = 12, int32_t FirstColor = 0x00FFFFFF, int32_t SecondColor = 0x00C0C0C0);
    // Inverts the colours of every visible pixel; its own inverse.
    bool MakeImageInverse();
    // Makes every opaque pixel of the colour fully transparent, or with Revert gives every fully transparent pixel
    // that colour again.
    bool MakeTransparent(int32_t TransparentColor, bool Revert = false);
    // A new image, 2 x blurDepth (0..10) larger each way, holding this image's alpha blurred and coloured;
    // nullptr without an image or when it cannot be made.
    std::unique_ptr<cImage32> CreateDropShadow(int32_t blurDepth = 4, int32_t Color = 0x00C0C0C0) const;
    // Makes the drop shadow and draws it at X, Y with the opacity (percent), then discards it. Raises what
    // Render raises.
    bool RenderDropShadow_JIT(HDC hdc, int32_t X, int32_t Y, int32_t blurDepth = 4, int32_t Color = 0x00C0C0C0,
                              int32_t Opacity = 50) const;

    // A region of the visible pixels (alpha above 0) in one of the styles of modParsers::RegionStyle, moved by
    // the offsets; nullptr when there is none. The caller owns the region.
    HRGN CreateRegion(int32_t Style = 0, int32_t xOffset = 0, int32_t yOffset = 0) const;

    // Draws the source rectangle (SrcX, SrcY, srcWidth, srcHeight; rows from the top, 0 = the image's size) into
    // the destination rectangle on destinationDC, or into destHostDIB's pixels when one is given. Negative
    // destination sizes mirror; Opacity is in percent (0 or less draws nothing); grayScale selects a grey-scale
    // (-1 none); LightAdjustment (-100..100) lightens or darkens; Angle turns the picture clockwise about the
    // destination's centre, in degrees; CenterOnDestXY makes destX, destY the centre. Blend is ignored;
    // SetHalfTone asks for half-tone stretching on the AlphaBlend path. True when the chosen path drew.
    // Raises an overflow error for sizes and positions whose arithmetic leaves 32 bits, and a subscript,
    // overflow or out-of-memory error when a working copy of the pixels cannot be made.
    bool Render(HDC destinationDC, int32_t destX = 0, int32_t destY = 0, int32_t destWidth = 0,
                int32_t destHeight = 0, int32_t SrcX = 0, int32_t SrcY = 0, int32_t srcWidth = 0,
                int32_t srcHeight = 0, int32_t Opacity = 100, bool Blend = true, bool SetHalfTone = true,
                cImage32* destHostDIB = nullptr, int32_t grayScale = -1, float LightAdjustment = 0,
                float Angle = 0, bool CenterOnDestXY = false);

    // Copies the image into cDIBclass (made when empty) at newWidth x newHeight (0 = own size, negative =
    // mirrored), with its Alpha and ImageType and, when asked, its kept source bytes. Nothing without an image.
    // Raises an overflow error for a size of -2^31 or a copy larger than 2^31 - 1 bytes, an out-of-memory error
    // when the copy's bitmap cannot be made, and what Render raises.
    void CopyImageTo(std::unique_ptr<cImage32>& cDIBclass, int32_t newWidth = 0, int32_t newHeight = 0,
                     bool CopyOriginalFormat = false);

    // Flips the image in place: MirrorAxisX left to right, MirrorAxisY top to bottom. False without an image
    // or with neither flag. Raises an out-of-memory error when the working copy cannot be made.
    bool MirrorImage(bool MirrorAxisX, bool MirrorAxisY);

    // How many times the loader chain ran in this process: every decode of a file or of bytes goes through it.
    static uint32_t ChainRuns(ImageCodeKey) { return chainRuns_; }
    RenderPath LastRenderPath(ImageCodeKey) const { return lastPath_; }
    BlendTarget LastBlendTarget(ImageCodeKey) const { return lastBlend_; }
    // Whether the own blend may write straight into a device context's 32-bit section (the default) or always
    // takes the round trip through a 24-bit copy of the destination area; returns the previous setting.
    static bool BlendInPlace(bool inPlace, ImageCodeKey) { return std::exchange(blendInPlace_, inPlace); }

    // Loaders. Each returns true when the image holds a bitmap afterwards. iconCx, iconCy and iconBitDepth say
    // which entry of an icon or cursor file is wanted (0: 32 pixels; depths outside 0..32 count as 32);
    // SaveFormat keeps the undecoded source bytes with the image. Files and byte windows of fewer than 57 bytes
    // are refused.
    bool LoadPicture_File(const std::wstring& FileName, int32_t iconCx = 0, int32_t iconCy = 0,
                          bool SaveFormat = false, int32_t iconBitDepth = 32);
    // Reads inStream[streamStart, streamStart + streamLength) (0: the rest; cut at the array's end). With
    // SaveFormat, an image that only GDI+ could decode leaves its PNG encoding in inStream. iconOrdinal picks among
    // an icon file's entries of exactly iconCx x iconCy at iconBitDepth (ShownIconEntry): 0 the first.
    bool LoadPicture_Stream(std::vector<uint8_t>& inStream, int32_t iconCx = 0, int32_t iconCy = 0,
                            int32_t streamStart = 0, int32_t streamLength = 0, bool SaveFormat = false,
                            int32_t iconBitDepth = 32, int32_t iconOrdinal = 0);
    // The size of the picture LoadPicture_File would decode, as the header of its reader gives it, nothing
    // decoded: the readers are asked in the loader chain's order (PNG, GIF, icon, BMP; for an icon file, the
    // entry the same wishes choose). False when none of them knows the file (GDI+ alone could read it) or the
    // file cannot be read; the picture's size is then known only once it is decoded.
    bool PictureSize_File(const std::wstring& FileName, int32_t iconCx, int32_t iconCy, int32_t iconBitDepth,
                          int32_t& Width, int32_t& Height) const;
    // A text ResSection reads the raw data of resource ResIndex of that type; a number reads the resource picture
    // of that kind (platform::ResPictureKind). ResModule nullptr: the program's own resources. Source bytes are
    // never kept; an unreadable resource leaves the image as it was.
    bool LoadPicture_Resource(const platform::ResourceId& ResIndex, const platform::ResourceId& ResSection,
                              HMODULE ResModule = nullptr, int32_t iconCx = 0, int32_t iconCy = 0,
                              int32_t streamStart = 0, int32_t streamLength = 0, int32_t iconBitDepth = 32);
    bool LoadPicture_StdPicture(IPicture* Picture);
    // A bitmap, icon, cursor or enhanced metafile handle. A metafile handle (either kind) passes to a picture
    // object, which deletes it; the other handles stay the caller's.
    bool LoadPicture_ByHandle(HANDLE Handle);
    bool LoadPicture_ClipBoard();
    // Loads the kept source bytes again (at another icon size, for instance). False, image untouched, when
    // there are none.
    bool LoadPicture_FromOrignalFormat(int32_t iconCx = 0, int32_t iconCy = 0, int32_t iconBitDepth = 32);
    // The entries of the kept icon or cursor file: per entry width, height, bit depth and colour code. The
    // count, or 0 (sizeArray untouched) when the image is no icon or cursor.
    int32_t SourceIconSizes(std::vector<std::array<int32_t, 4>>& sizeArray) const;

    // The undecoded bytes of the source, when a loader was asked to keep them.
    bool GetOrginalFormat(std::vector<uint8_t>& outStream) const;
    void SetOriginalFormat(const std::vector<uint8_t>& bytes, ImageCodeKey) { sourceBytes_ = bytes; }

    // Replaces the drop's file list (system code page) by the wide-character names the drop carries. False when
    // it carries no file list.
    bool GetDroppedFileNames(platform::DataObject& OLEDragDrop_DataObject);
    // The full names of the files on the clipboard into ListOfFiles (untouched when there are none); the count.
    int32_t GetPastedFileNames(std::vector<std::wstring>& ListOfFiles);

private:
    // Writes this image's alpha, blurred over d pixels and coloured, into shadow (2 x d larger each way, clear),
    // and marks it premultiplied alpha with this image's session token.
    void FillDropShadow(cImage32& shadow, int32_t d, int32_t Color) const;
    // The loader chain: PNG, then GIF, icon and BMP, then GDI+.
    bool LoadPicture_Dispatch(HANDLE FileHandle, const std::wstring& FileName, std::vector<uint8_t>& inStream,
                              int32_t& iconCx, int32_t& iconCy, int32_t& streamStart, int32_t& streamLength,
                              bool SaveFormat, int32_t& iconBitDepth, int32_t iconOrdinal = 0);
    // The file opened for reading as the loaders open it.
    win::UniqueFile OpenSourceFile(const std::wstring& FileName) const;
    static inline uint32_t chainRuns_ = 0;  // ChainRuns

    struct Companion {};
    // A new image object with these capability flags; GDI+ is not probed again.
    cImage32(uint32_t capabilities, Companion) : caps_(capabilities) {}
    // A new, empty image object for this one's own work: the capabilities a new object gets on this system,
    // with this image's GDI+ use, interpolation and session token.
    std::unique_ptr<cImage32> NewCompanion() const;

    // InitializeDIB for the engine's own copies and canvases: raises an overflow error when the byte count
    // passes 2^31 - 1 and an out-of-memory error when the bitmap cannot be made.
    void InitializeOrRaise(int32_t Width, int32_t Height);
    HDC CreateOwnDC() const;
    PixelView OwnPixels() const { return {bits_, scanWidth(), height_}; }

    // Rotated drawing: GDI+ first, else the engine's own canvas drawn through Render. Opacity in percent.
    bool RenderRotated(HDC destinationDC, float Angle, int32_t destX, int32_t destY, int32_t destWidth,
                       int32_t destHeight, int32_t SrcX, int32_t SrcY, int32_t srcWidth, int32_t srcHeight,
                       int32_t Opacity, cImage32* destHostDIB, int32_t grayScale, float LightAdjustment);
    // The srcWidth x srcHeight rectangle at (SrcX, SrcY) of the mirrored picture (left to right for a negative
    // destWidth, top to bottom for a negative destHeight) into outBytes, or straight into targetDIB.
    bool MirrorToArray(int32_t& SrcX, int32_t& SrcY, int32_t srcWidth, int32_t srcHeight, int32_t& destWidth,
                       int32_t& destHeight, PixelArray& outBytes, cImage32* targetDIB, float& LightAdjustment);
    // Resamples the source rectangle of inBytes (or of the image) to the destination size, nearest-neighbour or
    // bilinear, into outBytes (only the part right of and below the drawing surface's origin) or targetDIB.
    bool ScaleImage(HDC destinationDC, PixelArray& outBytes, PixelArray& inBytes, cImage32* targetDIB,
                    int32_t SrcX, int32_t SrcY, int32_t srcWidth, int32_t srcHeight, int32_t destX, int32_t destY,
                    int32_t& destWidth, int32_t& destHeight, float& LightAdjustment);
    // ScaleImage's checks and sizes: the output size Wo x Ho after clipping (false when nothing is left) and where
    // each output pixel comes from; raises the errors that ScaleImage raises before it makes its output.
    bool PlanScale(PixelArray& inBytes, cImage32* targetDIB, int32_t SrcX, int32_t SrcY, int32_t srcWidth,
                   int32_t srcHeight, int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight, int32_t& Wo,
                   int32_t& Ho, sampling::ScaleGeometry& scale) const;
    // BlendToDC of the Wo x Ho pixels that ScaleImage would make, each row resampled as it is blended.
    bool BlendScaledToDC(HDC destinationDC, const sampling::ScaleGeometry& scale, int32_t Wo, int32_t Ho,
                         int32_t destX, int32_t destY, int32_t opacity, cImage32* destHostDIB, int32_t grayScale,
                         float LightAdjustment);
    // The engine's own blend of premultiplied pixels onto a device context or into a host image. pixels, when
    // not empty, came from ScaleImage (pixelsScaled: already clipped) or from MirrorToArray.
    bool BlendToDC(HDC destinationDC, PixelArray& pixels, bool pixelsScaled, int32_t SrcX, int32_t SrcY,
                   int32_t destX, int32_t destY, int32_t destWidth, int32_t destHeight, int32_t opacity,
                   cImage32* destHostDIB, int32_t grayScale, float LightAdjustment);
    // Lightness change in proportion to each pixel's alpha: a changed copy of the source image's pixels, or, with
    // no source image, in place on the array.
    static void AdjustLightness(const cImage32* source, float LightAdjustment, PixelArray& pixels);

    win::UniqueBitmap handle_;
    uint8_t* bits_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    win::UniqueMemoryDC ownDC_;
    HGDIOBJ previous_ = nullptr;  // what the own context held before the section was selected into it
    uint32_t caps_ = 0;
    int32_t imageType_ = imgBlank;
    bool manageOwnDC_ = false;
    bool alpha_ = false;
    bool highQuality_ = false;
    GdiplusToken gdiToken_ = 0;
    std::vector<uint8_t> sourceBytes_;
    std::array<int32_t, 4> iconEntry_{};  // ShownIconEntry
    RenderPath lastPath_ = RenderPath::None;
    BlendTarget lastBlend_ = BlendTarget::None;
    static inline bool blendInPlace_ = true;  // BlendInPlace
};
