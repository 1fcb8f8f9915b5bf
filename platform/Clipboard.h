// The clipboard as the program uses it: which formats it offers, and its picture as a picture object.
#pragma once
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include "base/Win32Handles.h"

namespace platform {

// Opens the clipboard for one use (no owner window) and closes it again. Another program may hold it for a
// moment, so opening is tried a few times.
class ClipboardScope {
public:
    ClipboardScope();
    ~ClipboardScope();
    ClipboardScope(const ClipboardScope&) = delete;
    ClipboardScope& operator=(const ClipboardScope&) = delete;
    bool isOpen() const { return open_; }

private:
    bool open_ = false;
};

// True when the clipboard offers data in the format (also one the system makes from another).
bool ClipboardGetFormat(UINT format);

// The clipboard's picture, from its bitmap, else its enhanced metafile, else its metafile, as a picture object
// that owns a copy of the data; empty when it offers none of them or cannot be opened.
win::ComPtr<IPicture> ClipboardGetPicture();

}  // namespace platform
