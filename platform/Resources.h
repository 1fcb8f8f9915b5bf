// The program's resources: raw data by type and name, and pictures (bitmaps, icons, cursors) as picture objects.
// A resource is taken in the program's language, simplified Chinese (2052), when it has a copy in it, else in
// whatever language the system picks.
#pragma once
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/Win32Handles.h"

namespace platform {

constexpr LANGID kResourceLanguage = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);

// The name or the type of a resource: a number (1 to 65535) or a text.
class ResourceId {
public:
    ResourceId(int32_t number) : number_(number) {}
    ResourceId(const wchar_t* text) : text_(text ? text : L""), isText_(true) {}
    ResourceId(std::wstring text) : text_(std::move(text)), isText_(true) {}

    bool isText() const { return isText_; }
    int32_t number() const { return number_; }
    const std::wstring& text() const { return text_; }
    // The form the resource calls take; nullptr for a number outside 1 to 65535 or an empty text.
    LPCWSTR name() const;

private:
    int32_t number_ = 0;
    std::wstring text_;
    bool isText_ = false;
};

// The bytes of a resource inside the module's image (valid while the module stays loaded); empty when there is
// no such resource. module nullptr: the program's own.
std::optional<std::span<const uint8_t>> FindResourceBytes(const ResourceId& type, const ResourceId& name,
                                                         HMODULE module = nullptr);

// Copies the raw data of resource `index` of type `type` into data. False, data untouched, when there is none.
bool LoadResData(const ResourceId& index, const ResourceId& type, std::vector<uint8_t>& data,
                 HMODULE module = nullptr);

// Kinds of resource picture.
enum ResPictureKind : int32_t { vbResBitmap = 0, vbResIcon = 1, vbResCursor = 2 };

// The bitmap, icon or cursor resource `index` as a picture object that owns its handle: a bitmap picture over a
// device-independent section, or an icon picture at the system's icon (cursor) size. Empty when there is none.
win::ComPtr<IPicture> LoadResPicture(const ResourceId& index, int32_t kind, HMODULE module = nullptr);

// A device-independent section made from a packed bitmap (header, colour table, pixels, as in a bitmap resource
// or on the clipboard); nullptr when the bytes do not hold a whole bitmap of a kind a section can take.
HBITMAP BitmapFromPackedDib(std::span<const uint8_t> packed);

}  // namespace platform
