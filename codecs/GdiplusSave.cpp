// Saving an image as PNG through GDI+'s encoder.
#include <cwctype>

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

    gdip::Bitmap bitmap(gdi.api());
    if (gdi->GdipCreateBitmapFromScan0(cHost.Width(), cHost.Height(), cHost.scanWidth(), gdip::PixelFormat32bppPARGB,
                                       cHost.BitsPointer(), bitmap.put()) != gdip::Ok) {
        bitmap.forget();
        return false;
    }
    if (!bitmap.get()) return false;

    bool result = false;
    CLSID encoder{};
    pvFindEncoderClsid(L"image/png", encoder);
    // The image's rows are stored bottom-up; GDI+ takes the first row in memory as the top one.
    gdi->GdipImageRotateFlip(bitmap.get(), gdip::RotateNoneFlipY);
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
