// Picture objects and memory streams, the forms in which the system's picture loader and GDI+ take images.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/Win32Handles.h"

namespace platform {

// A memory stream over a copy of the bytes, at its start; with no bytes an empty stream that grows as it is
// written. Empty when the memory cannot be had.
win::ComPtr<IStream> StreamOnCopy(std::span<const uint8_t> bytes);

// The bytes decoded by the system picture loader; empty when it cannot decode them.
win::ComPtr<IPicture> PictureFromBytes(std::span<const uint8_t> bytes);

// A picture object made from the description (its size field is filled in here) that owns the description's
// handle. When no picture results, the handle is freed as its kind is (bitmap, metafile, enhanced metafile,
// icon or cursor) and the result is empty: either way the caller no longer owns it.
win::ComPtr<IPicture> OwningPicture(PICTDESC desc);

// The `length` bytes of `bytes` from index `start` decoded by the system picture loader; empty on any failure
// (a range outside the array included).
win::ComPtr<IPicture> PictureFromBytes(std::span<const uint8_t> bytes, size_t start, size_t length);

// Wraps a GDI handle in a picture object that owns the handle from then on; empty on failure, and the handle is
// freed then too.
win::ComPtr<IPicture> PictureFromHandle(HANDLE handle, SHORT pictureType);

}  // namespace platform
