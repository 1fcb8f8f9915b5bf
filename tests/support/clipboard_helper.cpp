/*
 * Lets test programs that run side by side share the real clipboard. A named mutex gives each test
 * its turn, SetClipboard fills the clipboard under a hidden message-only window, GlobalCopy and
 * FileList build the movable memory to put on it, and ClipboardDrop reads it back through OLE.
 */
#include "support/clipboard_helper.h"

#include <gtest/gtest.h>
#include <ole2.h>
#include <shlobj.h>

#include <cstring>

#include "base/Win32Handles.h"

namespace testenv {

// The Local name is shared by every test program in the session; when the mutex cannot be made,
// the test goes on without waiting.
ClipboardTurn::ClipboardTurn() : mutex_(CreateMutexW(nullptr, FALSE, L"Local\\qv-tests-clipboard")) {
    if (mutex_) WaitForSingleObject(mutex_, INFINITE);
}

ClipboardTurn::~ClipboardTurn() {
    if (mutex_) {
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }
}

namespace {

// A message-only window that owns what the tests put on the clipboard.
HWND ClipboardOwner() {
    // Made once on first use and kept for the program's life.
    static HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    return owner;
}

// Another program may hold the clipboard for a moment; 50 tries 20 ms apart wait about one second.
bool OpenWithRetries(HWND owner) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (OpenClipboard(owner)) return true;
        Sleep(20);
    }
    return false;
}

}  // namespace

bool SetClipboard(const std::vector<std::pair<UINT, HANDLE>>& formats) {
    if (!OpenWithRetries(ClipboardOwner())) return false;
    bool ok = EmptyClipboard() != FALSE;
    // The call comes before && ok, so every format is still set after one fails.
    for (const auto& [format, handle] : formats) ok = SetClipboardData(format, handle) != nullptr && ok;
    CloseClipboard();
    return ok;
}

HGLOBAL GlobalCopy(const void* bytes, size_t size) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (size) {
        const win::LockedBlock block(memory);
        if (block) std::memcpy(block.data(), bytes, size);
    }
    return memory;
}

// pFiles points just past the header, where zero-terminated names follow, and one more zero closes
// the list.
HGLOBAL FileList(const std::vector<std::wstring>& names, bool wide) {
    std::vector<uint8_t> block(sizeof(DROPFILES), 0);
    DROPFILES header{};
    header.pFiles = sizeof(DROPFILES);
    header.fWide = wide;
    std::memcpy(block.data(), &header, sizeof(header));
    for (const std::wstring& name : names) {
        if (wide) {
            const auto* p = reinterpret_cast<const uint8_t*>(name.c_str());
            block.insert(block.end(), p, p + 2 * (name.size() + 1));
        } else {
            const int n = WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, nullptr, 0, nullptr, nullptr);
            std::string ansi(static_cast<size_t>(n), '\0');
            WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, ansi.data(), n, nullptr, nullptr);
            block.insert(block.end(), ansi.begin(), ansi.end());  // with its terminating zero
        }
    }
    block.insert(block.end(), wide ? 2 : 1, 0);  // the list's closing zero
    return GlobalCopy(block.data(), block.size());
}

platform::DataObject ClipboardDrop() {
    IDataObject* data = nullptr;
    EXPECT_EQ(OleGetClipboard(&data), S_OK);
    platform::DataObject drop(data);
    // Only the reference OleGetClipboard returned is released here.
    if (data) data->Release();
    return drop;
}

}  // namespace testenv
