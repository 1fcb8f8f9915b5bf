// The data of a drag-and-drop operation as a form's drop handler receives it: the OLE data object and the list
// of dropped file names that the system's ANSI calls give (names in the system's code page).
#pragma once
#include <windows.h>
#include <objidl.h>

#include <string>
#include <vector>

#include "base/Win32Handles.h"

namespace platform {

class DataObject {
public:
    // Takes a reference to the data object and reads its file list, when it offers one.
    explicit DataObject(IDataObject* data);

    IDataObject* dataObject() const { return data_.get(); }
    // True when the data object offers the clipboard format as global memory.
    bool GetFormat(CLIPFORMAT format) const;
    // The dropped file names, in order; the drop handler's code may replace them.
    std::vector<std::wstring>& Files() { return files_; }
    const std::vector<std::wstring>& Files() const { return files_; }

private:
    win::ComPtr<IDataObject> data_;
    std::vector<std::wstring> files_;
};

}  // namespace platform
