// Decoding through GDI+ into a cImage32, and the memory streams the bridge reads from and writes to.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "codecs/GdiplusApi.h"
#include "codecs/cGDIPlus.h"
#include "base/Arithmetic.h"
#include "base/Pixels.h"
#include "base/ScopeExit.h"
#include "base/ComObject.h"
#include "engine/cImage32.h"
#include "engine/modParsers.h"
#include "platform/Pictures.h"

namespace {

// A memory stream seen through bounds of its own. Wine's memory stream copies bytes from past the end of its
// block when it is read after a seek beyond its end, which GDI+'s decoders do for a chunk whose length reaches
// past the data; such reads answer nothing here.
class BoundedStream final : public win::ComObject<IStream, IID_ISequentialStream, IID_IStream> {
public:
    explicit BoundedStream(win::ComPtr<IStream> inner) : inner_(std::move(inner)) {}

    HRESULT STDMETHODCALLTYPE Read(void* into, ULONG size, ULONG* read) override {
        if (read) *read = 0;
        STATSTG stat{};
        ULARGE_INTEGER at{};
        HRESULT hr = inner_->Stat(&stat, STATFLAG_NONAME);
        if (SUCCEEDED(hr)) hr = inner_->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at);
        if (FAILED(hr)) return hr;
        const ULONGLONG left = at.QuadPart < stat.cbSize.QuadPart ? stat.cbSize.QuadPart - at.QuadPart : 0;
        const ULONG allowed = static_cast<ULONG>(std::min<ULONGLONG>(size, left));
        return allowed == 0 ? S_OK : inner_->Read(into, allowed, read);  // a short read, as the stream answers it
    }
    HRESULT STDMETHODCALLTYPE Write(const void* from, ULONG size, ULONG* written) override {
        return inner_->Write(from, size, written);
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override {
        return inner_->Seek(move, origin, position);
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override { return inner_->SetSize(size); }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream* to, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override {
        if (read) read->QuadPart = 0;
        if (written) written->QuadPart = 0;
        uint8_t buffer[4096];
        while (size.QuadPart > 0) {
            ULONG got = 0, put = 0;
            const HRESULT hr = Read(buffer, static_cast<ULONG>(std::min<ULONGLONG>(size.QuadPart, sizeof buffer)), &got);
            if (FAILED(hr)) return hr;
            if (got == 0) break;
            if (read) read->QuadPart += got;
            const HRESULT wr = to->Write(buffer, got, &put);
            if (written) written->QuadPart += put;
            if (FAILED(wr)) return wr;
            size.QuadPart -= got;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override { return inner_->Commit(flags); }
    HRESULT STDMETHODCALLTYPE Revert() override { return inner_->Revert(); }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override {
        return inner_->LockRegion(offset, size, type);
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD type) override {
        return inner_->UnlockRegion(offset, size, type);
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override { return inner_->Stat(stat, flags); }
    HRESULT STDMETHODCALLTYPE Clone(IStream** copy) override {
        if (!copy) return E_POINTER;
        *copy = nullptr;
        win::ComPtr<IStream> inner;
        const HRESULT hr = inner_->Clone(inner.put());
        if (FAILED(hr)) return hr;
        *copy = new (std::nothrow) BoundedStream(std::move(inner));
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~BoundedStream() override = default;
    win::ComPtr<IStream> inner_;
};

// A bitmap's pixels as GDI+ decoded them, premultiplied as the program's own readers premultiply, into the new
// (all zero) image of the bitmap's size, rows from the bottom. Drawing the bitmap instead would premultiply by GDI+'s
// rounding, which differs from the own readers' and from the inverse of the PNG encoders' division: a picture
// saved and loaded again would then move by a step. False when the image is no bitmap or its pixels cannot be had
// (it is drawn then).
bool CopyStraightPixels(const gdip::Api* api, gdip::GpImage* image, int32_t x, int32_t y, cImage32& cHost) {
    INT type = 0, native = 0;
    if (api->GdipGetImageType(image, &type) != gdip::Ok || type != gdip::ImageTypeBitmap ||
        api->GdipGetImagePixelFormat(image, &native) != gdip::Ok)
        return false;
    // A premultiplied bitmap is taken as it is, without a division and a multiplication by GDI+.
    const bool premultiplied = (native & gdip::PixelFormatPAlpha) != 0;
    const int32_t width = cHost.Width(), height = cHost.Height();
    const gdip::Rect rect{x, y, width, height};
    gdip::BitmapData data{};
    auto* bitmap = static_cast<gdip::GpBitmap*>(image);
    if (api->GdipBitmapLockBits(bitmap, &rect, gdip::ImageLockModeRead,
                                premultiplied ? gdip::PixelFormat32bppPARGB : gdip::PixelFormat32bppARGB,
                                &data) != gdip::Ok)
        return false;
    const ScopeExit unlock([&] { api->GdipBitmapUnlockBits(bitmap, &data); });
    const int64_t rowBytes = int64_t{width} * 4;
    if (!data.Scan0 || data.Width != static_cast<UINT>(width) || data.Height != static_cast<UINT>(height) ||
        (data.Stride < 0 ? -int64_t{data.Stride} : int64_t{data.Stride}) < rowBytes)
        return false;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* s = static_cast<const uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(row) * data.Stride;
        uint8_t* d =
            cHost.BitsPointer() + static_cast<size_t>(height - 1 - row) * static_cast<size_t>(cHost.scanWidth());
        if (premultiplied) {
            std::memcpy(d, s, static_cast<size_t>(rowBytes));
            continue;
        }
        for (int32_t i = 0; i < width; ++i, s += 4, d += 4) {
            const uint8_t a = s[3];
            if (a == 0) continue;  // stays 0, 0, 0, 0
            if (a == 255) {
                std::memcpy(d, s, 4);
                continue;
            }
            d[0] = Premultiply(s[0], a);
            d[1] = Premultiply(s[1], a);
            d[2] = Premultiply(s[2], a);
            d[3] = a;
        }
    }
    return true;
}

}  // namespace

bool cGDIPlus::LoadWithGDIplus(const std::wstring& FileName, std::span<const uint8_t> inStream, cImage32& cHost,
                               GdiplusToken GlobalToken) {
    Session session(*this, GlobalToken, true);
    if (!session) return false;
    const gdip::Api* api = session.api();

    gdip::Image image(api);
    if (!FileName.empty()) {
        if (api->GdipLoadImageFromFile(FileName.c_str(), image.put()) != gdip::Ok) image.forget();
    } else {
        win::ComPtr<IStream> stream = pvArrayToStream(inStream, 0);
        if (stream && api->GdipLoadImageFromStream(stream.get(), image.put()) != gdip::Ok) image.forget();
    }
    if (!image.get()) return false;

    gdip::RectF bounds{};
    INT unit = gdip::UnitPixel;
    bool drawn = false;
    if (api->GdipGetImageBounds(image.get(), &bounds, &unit) == gdip::Ok) {
        int32_t w = 0, h = 0, x = 0, y = 0;
        try {
            w = RoundToInt32(bounds.Width);
            h = RoundToInt32(bounds.Height);
            x = RoundToInt32(bounds.X);
            y = RoundToInt32(bounds.Y);
        } catch (const RuntimeError&) {
            w = h = 0;  // bounds that are no size at all: no image
        }
        if (cHost.InitializeDIB(w, h)) {
            drawn = CopyStraightPixels(api, image.get(), x, y, cHost);
            if (!drawn) {  // a metafile, or a bitmap whose pixels GDI+ would not hand out: drawn
                HDC dc = cHost.LoadDIBinDC(true);
                gdip::Graphics graphics(api);
                if (dc && api->GdipCreateFromHDC(dc, graphics.put()) != gdip::Ok) graphics.forget();
                if (graphics.get()) {
                    api->GdipDrawImageRectRectI(graphics.get(), image.get(), 0, 0, w, h, x, y, w, h,
                                                gdip::UnitPixel, nullptr, nullptr, nullptr);
                    drawn = true;
                }
                graphics.reset();  // before the section leaves the device context
                cHost.LoadDIBinDC(false);
            }
        }
    }
    image.reset();
    if (!drawn) {
        cHost.DestroyDIB();
        return false;
    }

    bool alphaUsed = false;
    int32_t typeCode = 0;
    modParsers::AnalyzeAlphaChannel(PixelView{cHost.BitsPointer(), cHost.scanWidth(), cHost.Height()}, false,
                                    alphaUsed, typeCode);
    cHost.Alpha(alphaUsed, {});
    cHost.ImageType(imgPNG, {});
    return true;
}

win::ComPtr<IStream> cGDIPlus::pvArrayToStream(std::span<const uint8_t> bytes, size_t start) {
    if (!bytes.empty() && start >= bytes.size()) return {};
    win::ComPtr<IStream> stream = platform::StreamOnCopy(bytes.subspan(std::min(start, bytes.size())));
    if (bytes.empty() || !stream) return stream;  // a stream to write into, or none
    IStream* bounded = new (std::nothrow) BoundedStream(std::move(stream));
    win::ComPtr<IStream> result;
    if (bounded) *result.put() = bounded;
    return result;
}

bool cGDIPlus::pvStreamToArray(IStream* stream, std::vector<uint8_t>& bytes) {
    HGLOBAL memory = nullptr;
    if (!stream || FAILED(GetHGlobalFromStream(stream, &memory)) || !memory) return false;
    const win::LockedBlock block(memory);
    if (!block || block.bytes().empty()) return false;
    try {
        bytes.assign(block.bytes().begin(), block.bytes().end());
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
