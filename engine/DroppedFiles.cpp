// File names from a drop and from the clipboard, with their full wide-character names.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "engine/cImage32.h"
#include "platform/Clipboard.h"
#include "platform/DataObject.h"

namespace {

// `count` zero-terminated UTF-16 names one after another from `offset` in the block of file-list data. A name
// that the block cuts off ends at the block's end; names past it are empty.
std::vector<std::wstring> ReadWideNames(const uint8_t* block, size_t size, size_t offset, size_t count) {
    std::vector<std::wstring> names(count);
    for (auto& name : names) {
        while (offset <= size && size - offset >= 2) {
            wchar_t c;
            std::memcpy(&c, block + offset, 2);
            offset += 2;
            if (c == L'\0') break;
            name.push_back(c);
        }
    }
    return names;
}

std::wstring FromSystemCodePage(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// Global memory locked for reading, unlocked again on scope exit.
class LockedBlock {
public:
    explicit LockedBlock(HGLOBAL memory)
        : memory_(memory), bytes_(memory ? static_cast<const uint8_t*>(GlobalLock(memory)) : nullptr),
          size_(bytes_ ? GlobalSize(memory) : 0) {}
    ~LockedBlock() {
        if (bytes_) GlobalUnlock(memory_);
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    const uint8_t* bytes() const { return bytes_; }
    size_t size() const { return size_; }
    // The block's DROPFILES header; false when the block is too small to hold one.
    bool header(DROPFILES& files) const {
        if (!bytes_ || size_ < sizeof(DROPFILES)) return false;
        std::memcpy(&files, bytes_, sizeof(DROPFILES));
        return true;
    }

private:
    HGLOBAL memory_;
    const uint8_t* bytes_;
    size_t size_;
};

}  // namespace

bool cImage32::GetDroppedFileNames(platform::DataObject& OLEDragDrop_DataObject) {
    IDataObject* data = OLEDragDrop_DataObject.dataObject();
    if (!data || !OLEDragDrop_DataObject.GetFormat(CF_HDROP)) return false;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) return false;
    bool result = false;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        std::vector<std::wstring> names;
        bool wide = false;
        {
            const LockedBlock block(medium.hGlobal);
            DROPFILES files{};
            if (block.header(files)) {
                result = true;
                wide = files.fWide != FALSE;
                if (wide)
                    names = ReadWideNames(block.bytes(), block.size(), files.pFiles,
                                          OLEDragDrop_DataObject.Files().size());
            }
        }
        if (wide) OLEDragDrop_DataObject.Files() = std::move(names);
    }
    ReleaseStgMedium(&medium);
    return result;
}

int32_t cImage32::GetPastedFileNames(std::vector<std::wstring>& ListOfFiles) {
    const platform::ClipboardScope clipboard;
    if (!clipboard.isOpen()) return 0;
    HANDLE memory = GetClipboardData(CF_HDROP);
    if (!memory) return 0;
    const HDROP drop = static_cast<HDROP>(memory);
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);

    std::vector<std::wstring> names;
    {
        const LockedBlock block(memory);
        DROPFILES files{};
        if (block.header(files) && files.fWide) {
            names = ReadWideNames(block.bytes(), block.size(), files.pFiles, count);
        } else {
            for (UINT i = 0; i < count; ++i) {
                std::string name(DragQueryFileA(drop, i, nullptr, 0), '\0');
                DragQueryFileA(drop, i, name.data(), static_cast<UINT>(name.size() + 1));
                names.push_back(FromSystemCodePage(name));
            }
        }
    }
    ListOfFiles = std::move(names);
    return static_cast<int32_t>(count);
}
