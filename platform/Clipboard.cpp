/*
 * Reads the clipboard as the picture loaders need it: which formats it offers, and its picture as
 * an OLE picture object. ClipboardGetPicture holds a ClipboardScope for its whole run, because
 * GetClipboardData needs the clipboard open. It tries the bitmap first, then the enhanced
 * metafile, then the metafile. Each time it hands OwningPicture a copy, since the handles
 * GetClipboardData returns stay the clipboard's. ClipboardGetFormat works without opening the
 * clipboard.
 */
#include "platform/Clipboard.h"

#include <olectl.h>

#include <cstring>

#include "platform/Pictures.h"
#include "platform/Resources.h"

namespace platform {

ClipboardScope::ClipboardScope() {
    // Ten tries with 20 ms between them: about 180 ms of waiting at most. When all fail, open_
    // stays false and the destructor closes nothing.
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

// A section made from the clipboard's device-independent bitmap (keeps 32-bit alpha), else a section copy of
// its bitmap.
HBITMAP CopyClipboardBitmap() {
    if (IsClipboardFormatAvailable(CF_DIB)) {
        // The lock ends with this block, before the CF_BITMAP fallback reads the clipboard again.
        const win::LockedBlock block(GetClipboardData(CF_DIB));
        if (block)
            if (HBITMAP bitmap = BitmapFromPackedDib(block.bytes())) return bitmap;
    }
    HANDLE shared = GetClipboardData(CF_BITMAP);
    // LR_CREATEDIBSECTION makes a bitmap the picture can own; the clipboard's own handle is left
    // untouched.
    return shared ? static_cast<HBITMAP>(CopyImage(shared, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)) : nullptr;
}

}  // namespace

win::ComPtr<IPicture> ClipboardGetPicture() {
    ClipboardScope clipboard;
    if (!clipboard.isOpen()) return {};
    PICTDESC desc{};
    // When the bitmap copy fails, the result is empty; the metafile formats are not tried.
    if (IsClipboardFormatAvailable(CF_BITMAP) || IsClipboardFormatAvailable(CF_DIB)) {
        HBITMAP bitmap = CopyClipboardBitmap();
        if (!bitmap) return {};
        desc.picType = PICTYPE_BITMAP;
        desc.bmp.hbitmap = bitmap;
        return OwningPicture(desc);
    }
    if (IsClipboardFormatAvailable(CF_ENHMETAFILE)) {
        HENHMETAFILE shared = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
        HENHMETAFILE copy = shared ? CopyEnhMetaFileW(shared, nullptr) : nullptr;
        if (!copy) return {};
        desc.picType = PICTYPE_ENHMETAFILE;
        desc.emf.hemf = copy;
        return OwningPicture(desc);
    }
    if (IsClipboardFormatAvailable(CF_METAFILEPICT)) {
        METAFILEPICT info;
        {
            const win::LockedBlock block(GetClipboardData(CF_METAFILEPICT));
            // The size check keeps the memcpy inside the locked block.
            if (!block || block.bytes().size() < sizeof(METAFILEPICT)) return {};
            std::memcpy(&info, block.data(), sizeof(info));
        }
        HMETAFILE copy = CopyMetaFileW(info.hMF, nullptr);
        if (!copy) return {};
        desc.picType = PICTYPE_METAFILE;
        desc.wmf.hmeta = copy;
        // The extents come from METAFILEPICT, because the metafile handle carries no size of its
        // own.
        desc.wmf.xExt = info.xExt;
        desc.wmf.yExt = info.yExt;
        return OwningPicture(desc);
    }
    return {};
}

}  // namespace platform
