// The program's only road to GDI+, which is optional at run time. Keeps no state between calls.
//
// Where each member lives:
//  - codecs/cGDIPlus.cpp      isGDIplusOk and StartStopGDIplus (finding GDI+ and its session).
//  - codecs/GdiplusLoad.cpp   LoadWithGDIplus, pvArrayToStream and pvStreamToArray (decoding, memory streams).
//  - codecs/GdiplusRender.cpp RenderGDIplus (drawing with scaling, mirroring, rotation, opacity and lightness).
//  - codecs/GdiplusSave.cpp   SaveToPNG and pvFindEncoderClsid.
//  - codecs/GdiplusApi.cpp    the flat API's entry points that these members call (codecs/GdiplusApi.h).
//
// The one crossing between the layers: the image object below draws through GDI+ (Render, RenderRotated,
// CopyImageTo) and asks whether it starts, while this bridge works on images. The engine layer sees this header
// and no other of the codecs (CMakeLists.txt, CROSSING), so it must keep needing nothing but base.
#pragma once
#include <windows.h>
#include <objidl.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/GdiplusToken.h"
#include "base/Win32Handles.h"

class cImage32;
namespace gdip {
struct Api;
}


class cGDIPlus {
    friend struct cGDIPlusTestAccess;

public:
    // True when "gdiplus.dll" exports GdiplusStartup and a session starts. The session's token is written to
    // gdiToken; without KeepToken the session is shut down again at once.
    bool isGDIplusOk();
    bool isGDIplusOk(GdiplusToken& gdiToken, bool KeepToken = false);

    // Encodes the image as PNG with GDI+'s encoder: into the named file, or, with an empty name, into outStream.
    bool SaveToPNG(const std::wstring& FileName, std::vector<uint8_t>& outStream, cImage32& cHost,
                   GdiplusToken GlobalToken = 0);

    // Draws the source rectangle of the image (image pixels, top-down) into the destination rectangle; negative
    // destination sizes mirror, Angle turns clockwise about the destination's centre. For the program's image code.
    bool RenderGDIplus(cImage32& cHost, HDC destinationDC, float Angle, int32_t Opacity, int32_t destX,
                       int32_t destY, int32_t destWidth, int32_t destHeight, int32_t SrcX, int32_t SrcY,
                       int32_t srcWidth, int32_t srcHeight, bool HighQuality, int32_t grayScale,
                       GdiplusToken GlobalToken, float LightAdjustment);

    // Decodes the named file or, with an empty name, the bytes of inStream into cHost. True when an image was
    // made. For the program's image code.
    bool LoadWithGDIplus(const std::wstring& FileName, std::span<const uint8_t> inStream, cImage32& cHost,
                         GdiplusToken GlobalToken);

    // Starts a session into token (token 0 and false when GDI+ refuses), or with stop shuts the token's session
    // down (when the token is not 0) and returns false.
    bool StartStopGDIplus(GdiplusToken& token, bool stop);

private:
    // GDI+ for one operation: the caller's running session (GlobalToken not 0), or one of the operation's own,
    // started here (after probing the library when asked) and shut down when the operation ends.
    class Session {
    public:
        Session(cGDIPlus& owner, GdiplusToken GlobalToken, bool probe);
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;
        explicit operator bool() const { return api_ != nullptr; }
        const gdip::Api* operator->() const { return api_; }
        const gdip::Api* api() const { return api_; }

    private:
        cGDIPlus& owner_;
        GdiplusToken own_ = 0;
        const gdip::Api* api_ = nullptr;
    };

    // A stream over a copy of the bytes from start on; with no bytes, an empty stream that grows as it is written.
    static win::ComPtr<IStream> pvArrayToStream(std::span<const uint8_t> bytes, size_t start);
    // Copies the stream's whole memory block into the array.
    static bool pvStreamToArray(IStream* stream, std::vector<uint8_t>& bytes);
    // The CLSID of GDI+'s encoder for the MIME type; its 1-based position, or -1 when there is none.
    static int32_t pvFindEncoderClsid(const std::wstring& mimeType, CLSID& clsid);
};
