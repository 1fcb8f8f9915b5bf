// Procedures that the image object and the codecs share. None of them keeps state between calls, except what
// LocatedZlib finds once per process.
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

class cImage32;

namespace modParsers {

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

// Decodes `length` bytes of `bytes` from index `start` with the system picture loader; empty on any failure
// (a range outside the array included).
win::ComPtr<IPicture> PictureFromBytes(std::span<const uint8_t> bytes, size_t start, size_t length);

// Wraps a GDI handle in a picture object that owns the handle from then on; empty on failure, and the handle is
// freed then too.
win::ComPtr<IPicture> PictureFromHandle(HANDLE handle, SHORT pictureType);

// True when the library loads and exports the function; the library is freed again.
bool IsDllFunctionAvailable(const char* dllName, const char* functionName);

// Finds the zlib library: "zlib1.dll" (kind 2), else "zlib.dll" (kind 1); kind 0 when neither exports crc32.
// isCdecl tells whether crc32 leaves its arguments to the caller (untouched when skipProbe is true).
bool LocateZlib(std::string& zlibName, int32_t& zlibKind, bool& isCdecl, bool& hasCompress2, bool skipProbe);

// What LocateZlib (with its convention probe) finds for the library names in force, worked out once per process
// for each pair of names, and whether the library also exports zlib's stream interface (inflateInit_, inflate,
// inflateEnd). The library is not kept loaded.
struct ZlibLocation {
    bool found = false;
    std::string name;
    int32_t kind = 0;
    bool isCdecl = false;
    bool hasCompress2 = false;
    bool hasInflate = false;
};
const ZlibLocation& LocatedZlib();

// The two library names the zlib locator tries, in order. Tests point them elsewhere to act as if no zlib
// (or only the second name) were installed.
void SetZlibLibraryNames(std::string first, std::string second);

// Reads the x86 machine code of a loaded module (`size` bytes from `image`) from the function entry at offset
// `entry` and tells whether it returns with a plain `ret` (the caller removes the arguments) or with `ret 12`
// (three 32-bit arguments removed by the function itself). An entry that only jumps on (a forwarding thunk, as
// MinGW's zlib has from crc32 to crc32_z) is followed first while the jump stays inside the image; the walk then
// reads at most `limit` bytes. Empty when neither return is found.
std::optional<bool> ProbeCdeclReturn(const uint8_t* image, size_t size, size_t entry, size_t limit = SIZE_MAX);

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

// Opens an existing file for reading, or creates (replaces) one for writing keeping an existing file's
// attributes. INVALID_HANDLE_VALUE on failure.
HANDLE OpenFileHandle(const std::wstring& fileName, bool forReading, bool useWide = false);

// Clears the file's attributes and deletes it (read-only, hidden and system files too).
bool DeleteFileForced(const std::wstring& fileName, bool useWide = false);

}  // namespace modParsers
