// File names from a drop and from the clipboard, with their full wide-character names.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "base/ByteReader.h"
#include "base/Win32Handles.h"
#include "engine/cImage32.h"
#include "platform/Clipboard.h"
#include "platform/CodePage.h"
#include "platform/DataObject.h"

namespace {

// `count` zero-terminated UTF-16 names one after another from `offset` in the block of file-list data. A name
// that the block cuts off ends at the block's end; names past it are empty.
std::vector<std::wstring> ReadWideNames(std::span<const uint8_t> block, size_t offset, size_t count) {
    std::vector<std::wstring> names(count);
    ByteReader list(block);
    list.Seek(offset);
    for (auto& name : names) {
        while (list.Has(list.pos(), 2)) {
            const wchar_t c = static_cast<wchar_t>(list.ReadLE16());
            if (c == L'\0') break;
            name.push_back(c);
        }
    }
    return names;
}

// The block's DROPFILES header; false when the block is too small to hold one.
bool DropFilesHeader(const win::LockedBlock& block, DROPFILES& files) {
    if (!block || block.bytes().size() < sizeof(DROPFILES)) return false;
    std::memcpy(&files, block.data(), sizeof(DROPFILES));
    return true;
}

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
            const win::LockedBlock block(medium.hGlobal);
            DROPFILES files{};
            if (DropFilesHeader(block, files)) {
                result = true;
                wide = files.fWide != FALSE;
                if (wide) names = ReadWideNames(block.bytes(), files.pFiles, OLEDragDrop_DataObject.Files().size());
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
        const win::LockedBlock block(memory);
        DROPFILES files{};
        if (DropFilesHeader(block, files) && files.fWide) {
            names = ReadWideNames(block.bytes(), files.pFiles, count);
        } else {
            for (UINT i = 0; i < count; ++i) {
                std::string name(DragQueryFileA(drop, i, nullptr, 0), '\0');
                DragQueryFileA(drop, i, name.data(), static_cast<UINT>(name.size() + 1));
                names.push_back(platform::FromSystemCodePage(name));
            }
        }
    }
    ListOfFiles = std::move(names);
    return static_cast<int32_t>(count);
}
