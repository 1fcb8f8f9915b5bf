// Saving an image as PNG through GDI+'s encoder.
#include <cstring>
#include <cwctype>
#include <new>

#include "base/Pixels.h"
#include "codecs/GdiplusApi.h"
#include "codecs/cGDIPlus.h"
#include "engine/cImage32.h"

namespace {

// The NUL-terminated UTF-16 text at a pointer.
std::wstring pvStringFromPointer(const WCHAR* text) { return text ? std::wstring(text, lstrlenW(text)) : std::wstring(); }

bool SameTextIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// GDI+'s encoder record, as far as the program reads it.
struct EncoderRecord {
    CLSID Clsid;
    GUID FormatID;
    const WCHAR* CodecName;
    const WCHAR* DllName;
    const WCHAR* FormatDescription;
    const WCHAR* FilenameExtension;
    const WCHAR* MimeType;
    DWORD Flags;
    DWORD Version;
    DWORD SigCount;
    DWORD SigSize;
    const BYTE* SigPattern;
    const BYTE* SigMask;
};

}  // namespace

int32_t cGDIPlus::pvFindEncoderClsid(const std::wstring& mimeType, CLSID& clsid) {
    const gdip::Api* api = gdip::Get();
    if (!api) return -1;
    UINT count = 0, size = 0;
    if (api->GdipGetImageEncodersSize(&count, &size) != gdip::Ok || size == 0) return -1;
    if (count > size / sizeof(EncoderRecord)) return -1;  // the records must fit the block GDI+ asked for
    std::vector<EncoderRecord> block((size + sizeof(EncoderRecord) - 1) / sizeof(EncoderRecord));
    if (api->GdipGetImageEncoders(count, size, block.data()) != gdip::Ok) return -1;
    for (UINT i = 0; i < count; ++i) {
        if (SameTextIgnoringCase(pvStringFromPointer(block[i].MimeType), mimeType)) {
            clsid = block[i].Clsid;
            return static_cast<int32_t>(i + 1);
        }
    }
    return -1;
}

bool cGDIPlus::SaveToPNG(const std::wstring& FileName, std::vector<uint8_t>& outStream, cImage32& cHost,
                         GdiplusToken GlobalToken) {
    if (!cHost.Handle()) return false;
    Session gdi(*this, GlobalToken, true);
    if (!gdi) return false;

    // GDI+ is handed straight colours, divided back by alpha as the own writer divides them, rows from the top.
    // Handed the premultiplied pixels, it divides them itself by a rule of its own, and its decoder multiplies
    // back by another, so that a partly transparent colour may move by one step on every save and load.
    const int32_t width = cHost.Width(), height = cHost.Height(), rowBytes = cHost.scanWidth();
    std::vector<uint8_t> straight;
    try {
        straight.resize(static_cast<size_t>(rowBytes) * static_cast<size_t>(height));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* p = cHost.BitsPointer() + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(rowBytes);
        uint8_t* s = straight.data() + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
        for (int32_t x = 0; x < width; ++x, p += 4, s += 4) {
            const uint8_t a = p[3];
            if (a == 0) continue;  // 0, 0, 0, 0
            if (a == 255) {
                std::memcpy(s, p, 4);
                continue;
            }
            // A colour byte above its alpha (not validly premultiplied) is written as 255.
            Unpremultiply(p[0], a, s[0]);
            Unpremultiply(p[1], a, s[1]);
            Unpremultiply(p[2], a, s[2]);
            s[3] = a;
        }
    }

    gdip::Bitmap bitmap(gdi.api());
    if (gdi->GdipCreateBitmapFromScan0(width, height, rowBytes, gdip::PixelFormat32bppARGB, straight.data(),
                                       bitmap.put()) != gdip::Ok) {
        bitmap.forget();
        return false;
    }
    if (!bitmap.get()) return false;

    bool result = false;
    CLSID encoder{};
    pvFindEncoderClsid(L"image/png", encoder);
    if (!FileName.empty()) {
        result = gdi->GdipSaveImageToFile(bitmap.get(), FileName.c_str(), &encoder, nullptr) == gdip::Ok;
    } else {
        outStream.clear();
        win::ComPtr<IStream> stream = pvArrayToStream(outStream, 0);
        if (stream && gdi->GdipSaveImageToStream(bitmap.get(), stream.get(), &encoder, nullptr) == gdip::Ok)
            result = pvStreamToArray(stream.get(), outStream);
    }
    return result;
}
