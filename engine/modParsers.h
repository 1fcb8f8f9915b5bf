// Procedures that the image object and the codecs share. None of them keeps state between calls, except what
// LocatedZlib finds once per process. The members that are the operating system's work (picture objects, library
// probing and the zlib locator, opening and deleting files) live in the platform layer; the module names them
// below, so that its callers reach every member as modParsers::.
#pragma once
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/Pixels.h"
#include "base/Win32Handles.h"
#include "platform/Files.h"
#include "platform/LibraryProbe.h"
#include "platform/Pictures.h"

class cImage32;

namespace modParsers {

// platform/Pictures.h
using platform::PictureFromBytes;
using platform::PictureFromHandle;
// platform/LibraryProbe.h
using platform::IsDllFunctionAvailable;
using platform::LocatedZlib;
using platform::LocateZlib;
using platform::ProbeCdeclReturn;
using platform::SetZlibLibraryNames;
using platform::ZlibLocation;
// platform/Files.h
using platform::DeleteFileForced;
using platform::OpenFileHandle;

// Grey-scale selectors.
enum GrayScale : int32_t {
    grayNone = -1,
    grayBT601 = 0,
    grayBT709 = 1,
    grayAverage = 2,
    grayRed = 3,
    grayGreen = 4,
    grayBlue = 5,
    grayRedGreen = 6,
    grayGreenBlue = 7,
};

// Bytes of one row of a device-independent bitmap whose rows are padded to 32 bits.
// Raises an overflow error when the size does not fit in 32 signed bits.
int32_t ScanlineBytes(uint8_t bitCount, int32_t width);

// Decides whether a 32-bit picture uses its alpha channel and whether that alpha is premultiplied, and with
// premultiply brings the pixels to premultiplied form (in place). typeCode -1 on entry skips the examination.
// On return typeCode is 1 (imgBitmap), 6 (imgBitmapAlpha) or 7 (imgBitmapPremultiplied).
void AnalyzeAlphaChannel(PixelView pixels, bool premultiply, bool& alphaUsed, int32_t& typeCode);

// The red, green and blue weights of a grey-scale selector; unknown selectors give grayBT601's.
void GetGrayScaleWeights(int32_t selector, float& red, float& green, float& blue);

// Shapes of a region built from the alpha channel.
enum RegionStyle : int32_t {
    rgnBounds = 0,      // one rectangle bounding all visible pixels
    rgnRowSpans = 1,    // per row one rectangle from its first to its last visible pixel
    rgnExactShape = 2,  // per row one rectangle for each run of visible pixels
};

// The region of an image's visible pixels (alpha above 0), top-left origin; nullptr when there is none.
HRGN RegionFromAlpha(const cImage32& image, int32_t style);
// The region of rectangles first to last (0-based, inclusive), with the bounds' left and width given.
HRGN RegionFromRects(const std::vector<RECT>& rects, size_t first, size_t last, int32_t left, int32_t width);
// The same, built in groups of up to 2001 rectangles that are joined; for lists too long for one call.
HRGN RegionFromRectsInChunks(const std::vector<RECT>& rects, size_t last, int32_t left, int32_t width);
// The system call that makes a region from rectangle data; tests replace it to make it fail.
using ExtCreateRegionCall = HRGN(WINAPI*)(const XFORM*, DWORD, const RGNDATA*);
void SetExtCreateRegionCall(ExtCreateRegionCall call);

// address + offset as unsigned address arithmetic; 0 when the sum leaves the address range.
uintptr_t OffsetAddress(uintptr_t address, intptr_t offset);

}  // namespace modParsers
