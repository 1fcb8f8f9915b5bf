/*
 * Holds its own reference to a drag-and-drop data object. The constructor reads the CF_HDROP file
 * list once, so Files can be read or replaced without asking the data object again. GetFormat
 * queries the object on every call.
 */
#include "platform/DataObject.h"

#include <shellapi.h>

#include "platform/CodePage.h"

namespace platform {

namespace {

FORMATETC GlobalFormat(CLIPFORMAT format) { return {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

}  // namespace

DataObject::DataObject(IDataObject* data) {
    if (!data) return;
    // The extra reference is the one data_ takes over and later releases.
    data->AddRef();
    *data_.put() = data;

    FORMATETC format = GlobalFormat(CF_HDROP);
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) return;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        HDROP drop = static_cast<HDROP>(medium.hGlobal);
        // 0xFFFFFFFF asks for the number of files instead of a name.
        const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // The length excludes the NUL. The +1 in the next call covers the terminator
            // std::string already keeps past its end.
            std::string name(DragQueryFileA(drop, i, nullptr, 0), '\0');
            DragQueryFileA(drop, i, name.data(), static_cast<UINT>(name.size() + 1));
            files_.push_back(FromSystemCodePage(name));
        }
    }
    // The medium is freed whether or not it held a file list.
    ReleaseStgMedium(&medium);
}

bool DataObject::GetFormat(CLIPFORMAT format) const {
    if (!data_) return false;
    FORMATETC query = GlobalFormat(format);
    return data_->QueryGetData(&query) == S_OK;
}

}  // namespace platform
