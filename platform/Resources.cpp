#include "platform/Resources.h"

#include <cstring>

namespace platform {

namespace {

// Rows of a bitmap padded to 32 bits, in 64-bit arithmetic.
uint64_t RowBytes(uint32_t bitCount, uint32_t width) { return (uint64_t{bitCount} * width + 31) / 32 * 4; }

HICON IconFromResources(const ResourceId& index, bool icon, HMODULE module) {
    const auto directory = FindResourceBytes(icon ? 14 : 12, index, module);  // RT_GROUP_ICON, RT_GROUP_CURSOR
    // The group directory: a 6-byte header and 14-byte entries.
    if (!directory || directory->size() < 6) return nullptr;
    const uint16_t count = static_cast<uint16_t>((*directory)[4] | (*directory)[5] << 8);
    if (count == 0 || 6 + size_t{14} * count > directory->size()) return nullptr;

    const int cx = GetSystemMetrics(icon ? SM_CXICON : SM_CXCURSOR);
    const int cy = GetSystemMetrics(icon ? SM_CYICON : SM_CYCURSOR);
    const int id = LookupIconIdFromDirectoryEx(const_cast<PBYTE>(directory->data()), icon, cx, cy, LR_DEFAULTCOLOR);
    if (id <= 0) return nullptr;
    const auto image = FindResourceBytes(icon ? 3 : 1, id, module);  // RT_ICON, RT_CURSOR
    if (!image || image->empty()) return nullptr;
    return CreateIconFromResourceEx(const_cast<PBYTE>(image->data()), static_cast<DWORD>(image->size()), icon,
                                    0x00030000, cx, cy, LR_DEFAULTCOLOR);
}

}  // namespace

LPCWSTR ResourceId::name() const {
    if (isText_) return text_.empty() ? nullptr : text_.c_str();
    return number_ >= 1 && number_ <= 0xFFFF ? MAKEINTRESOURCEW(number_) : nullptr;
}

std::optional<std::span<const uint8_t>> FindResourceBytes(const ResourceId& type, const ResourceId& name,
                                                         HMODULE module) {
    if (!module) module = GetModuleHandleW(nullptr);
    const LPCWSTR typeName = type.name(), resourceName = name.name();
    if (!typeName || !resourceName) return std::nullopt;
    HRSRC resource = FindResourceExW(module, typeName, resourceName, kResourceLanguage);
    if (!resource) resource = FindResourceW(module, resourceName, typeName);
    if (!resource) return std::nullopt;
    const DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return size == 0 && loaded ? std::optional(std::span<const uint8_t>()) : std::nullopt;
    return std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), size);
}

bool LoadResData(const ResourceId& index, const ResourceId& type, std::vector<uint8_t>& data, HMODULE module) {
    const auto bytes = FindResourceBytes(type, index, module);
    if (!bytes) return false;
    data.assign(bytes->begin(), bytes->end());
    return true;
}

HBITMAP BitmapFromPackedDib(std::span<const uint8_t> packed) {
    BITMAPINFOHEADER header;
    if (packed.size() < sizeof(header)) return nullptr;
    std::memcpy(&header, packed.data(), sizeof(header));
    const uint32_t bits = header.biBitCount;
    const bool bitfields = header.biCompression == BI_BITFIELDS && (bits == 16 || bits == 32);
    if (header.biSize < sizeof(header) || header.biSize > packed.size() || header.biWidth < 1 ||
        header.biHeight == 0 || header.biHeight == INT32_MIN || header.biPlanes != 1 ||
        !(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) ||
        !(header.biCompression == BI_RGB || bitfields))
        return nullptr;
    const uint32_t paletteLimit = bits <= 8 ? 1u << bits : 256;
    if (header.biClrUsed > paletteLimit) return nullptr;
    const uint32_t colors = header.biClrUsed ? header.biClrUsed : bits <= 8 ? 1u << bits : 0;

    // The header GDI gets is a copy of 40 bytes with the colour masks and table after it.
    struct {
        BITMAPINFOHEADER header;
        uint32_t table[256 + 3];
    } info{};
    info.header = header;
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    uint64_t offset = header.biSize;
    uint32_t masks = 0;
    if (bitfields) {
        masks = 3;
        // A 40-byte header keeps the masks after it, a longer one inside it.
        if (header.biSize == sizeof(header)) {
            if (offset + 12 > packed.size()) return nullptr;
            offset += 12;
        } else if (header.biSize < sizeof(header) + 12) {
            return nullptr;
        }
        std::memcpy(info.table, packed.data() + sizeof(header), 12);
    }
    if (offset + uint64_t{4} * colors > packed.size()) return nullptr;
    std::memcpy(info.table + masks, packed.data() + offset, size_t{4} * colors);
    offset += uint64_t{4} * colors;

    const uint64_t height = static_cast<uint64_t>(header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight);
    const uint64_t dataBytes = RowBytes(bits, static_cast<uint32_t>(header.biWidth)) * height;
    if (dataBytes > packed.size() - offset) return nullptr;

    void* pixels = nullptr;
    win::WindowDC screen;
    HBITMAP bitmap = CreateDIBSection(screen.get(), reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                      &pixels, nullptr, 0);
    if (!bitmap) return nullptr;
    std::memcpy(pixels, packed.data() + offset, static_cast<size_t>(dataBytes));
    return bitmap;
}

win::ComPtr<IPicture> LoadResPicture(const ResourceId& index, int32_t kind, HMODULE module) {
    win::ComPtr<IPicture> picture;
    PICTDESC desc{};
    desc.cbSizeofstruct = sizeof(PICTDESC);
    if (kind == vbResBitmap) {
        const auto packed = FindResourceBytes(2, index, module);  // RT_BITMAP
        if (!packed) return picture;
        HBITMAP bitmap = BitmapFromPackedDib(*packed);
        if (!bitmap) return picture;
        desc.picType = PICTYPE_BITMAP;
        desc.bmp.hbitmap = bitmap;
        if (FAILED(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, picture.put_void()))) {
            picture.reset();
            DeleteObject(bitmap);
        }
    } else if (kind == vbResIcon || kind == vbResCursor) {
        HICON icon = IconFromResources(index, kind == vbResIcon, module);
        if (!icon) return picture;
        desc.picType = PICTYPE_ICON;
        desc.icon.hicon = icon;
        if (FAILED(OleCreatePictureIndirect(&desc, IID_IPicture, TRUE, picture.put_void()))) {
            picture.reset();
            DestroyIcon(icon);
        }
    }
    return picture;
}

}  // namespace platform
