/*
 * Turns bytes and GDI handles into picture objects: a copy of the bytes is put in movable global
 * memory wrapped as a stream for the system picture loader, while a handle goes into a description
 * that the new picture object owns. If that object cannot be made, the handle is freed by its
 * kind, so the caller never keeps it.
 */
#include "platform/Pictures.h"

#include <cstring>

namespace platform {

win::ComPtr<IStream> StreamOnCopy(std::span<const uint8_t> bytes) {
    win::ComPtr<IStream> stream;
    win::UniqueGlobal memory;
    // With no bytes the memory handle stays null, which gives the empty growable stream.
    if (!bytes.empty()) {
        memory.reset(GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
        const win::LockedBlock block(memory.get());
        if (!block) return stream;
        std::memcpy(block.data(), bytes.data(), bytes.size());
    }
    // TRUE hands the memory to the stream; until that succeeds, `memory` still owns it and frees
    // it on the early return.
    if (FAILED(CreateStreamOnHGlobal(memory.get(), TRUE, stream.put()))) {
        stream.reset();
        return stream;
    }
    memory.release();  // the stream frees it now
    return stream;
}

win::ComPtr<IPicture> PictureFromBytes(std::span<const uint8_t> bytes) {
    win::ComPtr<IPicture> picture;
    if (bytes.empty()) return picture;
    const win::ComPtr<IStream> stream = StreamOnCopy(bytes);
    if (!stream || FAILED(OleLoadPicture(stream.get(), 0, FALSE, IID_IPicture, picture.put_void()))) picture.reset();
    return picture;
}

win::ComPtr<IPicture> OwningPicture(PICTDESC desc) {
    win::ComPtr<IPicture> picture;
    desc.cbSizeofstruct = sizeof(PICTDESC);
    // TRUE makes the picture own the handle.
    if (SUCCEEDED(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, picture.put_void())) && picture)
        return picture;
    picture.reset();
    switch (desc.picType) {
    case PICTYPE_BITMAP:
        if (desc.bmp.hbitmap) DeleteObject(desc.bmp.hbitmap);
        break;
    case PICTYPE_METAFILE:
        if (desc.wmf.hmeta) DeleteMetaFile(desc.wmf.hmeta);
        break;
    case PICTYPE_ENHMETAFILE:
        if (desc.emf.hemf) DeleteEnhMetaFile(desc.emf.hemf);
        break;
    case PICTYPE_ICON:
        if (desc.icon.hicon) DestroyIcon(desc.icon.hicon);
        break;
    default:
        break;
    }
    return picture;
}

win::ComPtr<IPicture> PictureFromBytes(std::span<const uint8_t> bytes, size_t start, size_t length) {
    // Checking `length` against the remaining size cannot overflow, unlike `start + length`; with
    // 12 bytes, start 10 and length 5, 5 > 2 gives an empty result.
    if (start > bytes.size() || length > bytes.size() - start) return {};
    return platform::PictureFromBytes(bytes.subspan(start, length));
}

win::ComPtr<IPicture> PictureFromHandle(HANDLE handle, SHORT pictureType) {
    PICTDESC desc{};
    desc.picType = static_cast<UINT>(pictureType);
    // The handle sits in the first field of the union whatever the kind; the fourth field stays 0.
    desc.bmp.hbitmap = static_cast<HBITMAP>(handle);
    return platform::OwningPicture(desc);
}

}  // namespace platform
