// The BMP reader and picture converter: decodes 32-bit uncompressed bitmaps itself, so that their alpha channel
// survives, hands everything else to the system picture loader, and turns picture objects and GDI bitmaps into
// a cImage32.
#pragma once
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdint>
#include <span>

class cImage32;

class cBMPparser {
public:
    // Reads the image in inStream[streamOffset, streamOffset + streamLength) into cHost (a length of 0 means the
    // rest of the array; the window is cut at the array's end). True when an image was made.
    bool LoadStream(std::span<const uint8_t> inStream, cImage32& cHost, int32_t streamOffset = 0,
                    int32_t streamLength = 0);
    // The picture's size from the headers of a "BM" stream (information or core header), nothing decoded: false
    // for any other stream and for headers that give no size (width below 1, height 0, or cut off).
    static bool HeaderSize(std::span<const uint8_t> view, int32_t& width, int32_t& height);

    // With stdPic null, converts the GDI bitmap Handle; otherwise draws the picture object (Handle is ignored).
    // bitCount has no effect. True when the conversion ran; cHost.Handle() tells whether an image was made.
    bool ConvertstdPicTo32bpp(IPicture* stdPic, HBITMAP Handle, cImage32& cHost, int16_t bitCount = 0);

    // Whether bytes may go to the system's decoders (picture loader, GDI+), which trust the size fields of BMP
    // and icon files and read as far as they say: a "BM" stream must hold everything its headers promise
    // (header, colour masks and table, pixel data; however many colours it declares); a stream whose first word
    // is 0, which they take for an icon or cursor file, never goes (the icon reader judges those); other
    // formats always may.
    static bool IsSafeForSystemDecoders(std::span<const uint8_t> view);

private:
    // Pixels of a HIMETRIC length on the screen (horizontally or vertically), halves to even. False when the
    // length is too large to convert.
    static bool pvHimetricToPixels(int32_t value, bool horizontal, int32_t& pixels);
};
