// The real clipboard in tests: test programs that run side by side take turns with it, and tests put their own
// data on it.
#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/DataObject.h"

namespace testenv {

// Holds the clipboard for one test; other test programs wait for their turn.
class ClipboardTurn {
public:
    ClipboardTurn();
    ~ClipboardTurn();
    ClipboardTurn(const ClipboardTurn&) = delete;
    ClipboardTurn& operator=(const ClipboardTurn&) = delete;

private:
    HANDLE mutex_;
};

// Empties the clipboard and puts the formats on it (global memory or GDI handles, which the clipboard owns
// afterwards). True when every format was set.
bool SetClipboard(const std::vector<std::pair<UINT, HANDLE>>& formats);

// Movable global memory holding a copy of the bytes.
HGLOBAL GlobalCopy(const void* bytes, size_t size);

// A file-list block (DROPFILES and the names) with wide or system code page names.
HGLOBAL FileList(const std::vector<std::wstring>& names, bool wide);

// The clipboard's contents as the data object a drop hands over.
platform::DataObject ClipboardDrop();

}  // namespace testenv
