#include "platform/Clipboard.h"

#include <olectl.h>

#include <span>

#include "platform/Resources.h"

namespace platform {

ClipboardScope::ClipboardScope() {
    for (int attempt = 0; attempt < 10 && !open_; ++attempt) {
        if (attempt) Sleep(20);
        open_ = OpenClipboard(nullptr) != FALSE;
    }
}

ClipboardScope::~ClipboardScope() {
    if (open_) CloseClipboard();
}

bool ClipboardGetFormat(UINT format) { return IsClipboardFormatAvailable(format) != FALSE; }

namespace {

// A picture object that owns the handle in desc; the handle is freed by `free` when no picture results.
template <typename Free>
win::ComPtr<IPicture> OwningPicture(PICTDESC& desc, HANDLE handle, Free free) {
    win::ComPtr<IPicture> picture;
    if (!handle) return picture;
    desc.cbSizeofstruct = sizeof(PICTDESC);
    if (FAILED(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, picture.put_void()))) {
        picture.reset();
        free(handle);
    }
    return picture;
}

// A section made from the clipboard's device-independent bitmap (keeps 32-bit alpha), else a section copy of
// its bitmap.
HBITMAP CopyClipboardBitmap() {
    if (IsClipboardFormatAvailable(CF_DIB)) {
        if (HGLOBAL memory = GetClipboardData(CF_DIB)) {
            const void* bytes = GlobalLock(memory);
            if (bytes) {
                HBITMAP bitmap =
                    BitmapFromPackedDib({static_cast<const uint8_t*>(bytes), GlobalSize(memory)});
                GlobalUnlock(memory);
                if (bitmap) return bitmap;
            }
        }
    }
    HANDLE shared = GetClipboardData(CF_BITMAP);
    return shared ? static_cast<HBITMAP>(CopyImage(shared, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)) : nullptr;
}

}  // namespace

win::ComPtr<IPicture> ClipboardGetPicture() {
    ClipboardScope clipboard;
    if (!clipboard.isOpen()) return {};
    PICTDESC desc{};
    if (IsClipboardFormatAvailable(CF_BITMAP) || IsClipboardFormatAvailable(CF_DIB)) {
        HBITMAP bitmap = CopyClipboardBitmap();
        desc.picType = PICTYPE_BITMAP;
        desc.bmp.hbitmap = bitmap;
        return OwningPicture(desc, bitmap, [](HANDLE h) { DeleteObject(h); });
    }
    if (IsClipboardFormatAvailable(CF_ENHMETAFILE)) {
        HENHMETAFILE shared = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
        HENHMETAFILE copy = shared ? CopyEnhMetaFileW(shared, nullptr) : nullptr;
        desc.picType = PICTYPE_ENHMETAFILE;
        desc.emf.hemf = copy;
        return OwningPicture(desc, copy, [](HANDLE h) { DeleteEnhMetaFile(static_cast<HENHMETAFILE>(h)); });
    }
    if (IsClipboardFormatAvailable(CF_METAFILEPICT)) {
        HGLOBAL memory = GetClipboardData(CF_METAFILEPICT);
        const auto* info = memory && GlobalSize(memory) >= sizeof(METAFILEPICT)
                               ? static_cast<const METAFILEPICT*>(GlobalLock(memory))
                               : nullptr;
        if (!info) return {};
        HMETAFILE copy = CopyMetaFileW(info->hMF, nullptr);
        desc.picType = PICTYPE_METAFILE;
        desc.wmf.hmeta = copy;
        desc.wmf.xExt = info->xExt;
        desc.wmf.yExt = info->yExt;
        GlobalUnlock(memory);
        return OwningPicture(desc, copy, [](HANDLE h) { DeleteMetaFile(static_cast<HMETAFILE>(h)); });
    }
    return {};
}

}  // namespace platform
