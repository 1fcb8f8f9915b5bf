/*
 * Finds a resource's bytes in a module, preferring the copy in kResourceLanguage, and builds
 * Windows objects from them. FindResourceBytes is the one lookup the other functions go through.
 * LoadResData copies its result, and LoadResPicture turns it into a bitmap through
 * BitmapFromPackedDib or into an icon or cursor through IconFromResources. BitmapFromPackedDib
 * checks each header field and size before handing bytes to GDI.
 */
#include "platform/Resources.h"

#include <cstring>

#include "base/ByteReader.h"
#include "base/Pixels.h"
#include "platform/Pictures.h"

namespace platform {

namespace {

// Turns a group resource into one image. The system picks the directory entry closest to its own
// icon or cursor size, and that entry's id names the resource that becomes the handle. It returns
// nullptr as soon as any step finds nothing.
HICON IconFromResources(const ResourceId& index, bool icon, HMODULE module) {
    const auto directory = FindResourceBytes(icon ? 14 : 12, index, module);  // RT_GROUP_ICON, RT_GROUP_CURSOR
    // The group directory: reserved, type and count (16 bits each), then 14-byte entries.
    if (!directory) return nullptr;
    ByteReader group(*directory);
    const uint16_t count = group.LE16(4);
    // Checking ok() after the read refuses a directory too short to hold the count. The entries
    // must all lie after the 6-byte header, and their size is computed in 64 bits: count 2 needs
    // 28 bytes from offset 6.
    if (!group.ok() || count == 0 || !group.Has(6, uint64_t{14} * count)) return nullptr;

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
    // Numbers outside 1 to 65535, such as 0 or 70000, give nullptr, so FindResourceBytes reports
    // no resource instead of passing a bad integer name.
    return number_ >= 1 && number_ <= 0xFFFF ? MAKEINTRESOURCEW(number_) : nullptr;
}

std::optional<std::span<const uint8_t>> FindResourceBytes(const ResourceId& type, const ResourceId& name,
                                                         HMODULE module) {
    if (!module) module = GetModuleHandleW(nullptr);
    const LPCWSTR typeName = type.name(), resourceName = name.name();
    if (!typeName || !resourceName) return std::nullopt;
    HRSRC resource = FindResourceExW(module, typeName, resourceName, kResourceLanguage);
    // The fallback takes whatever language the system chooses; FindResourceW takes name and type
    // in the opposite order to FindResourceExW.
    if (!resource) resource = FindResourceW(module, resourceName, typeName);
    if (!resource) return std::nullopt;
    const DWORD size = SizeofResource(module, resource);
    HGLOBAL loaded = LoadResource(module, resource);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    // A zero-byte resource that loaded but gave no pointer still counts as found, as an empty
    // span; any other failed load or lock means no resource.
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
    ByteReader dib(packed);
    BITMAPINFOHEADER header;
    const auto headerBytes = dib.Span(0, sizeof(header));
    if (headerBytes.empty()) return nullptr;
    std::memcpy(&header, headerBytes.data(), sizeof(header));
    const uint32_t bits = header.biBitCount;
    const bool bitfields = header.biCompression == BI_BITFIELDS && (bits == 16 || bits == 32);
    // GDI relies on each field checked here. The header must be at least 40 bytes and lie within
    // the data, the width positive and the height nonzero. A height of INT32_MIN is refused
    // because it could not be negated below.
    if (header.biSize < sizeof(header) || header.biSize > packed.size() || header.biWidth < 1 ||
        header.biHeight == 0 || header.biHeight == INT32_MIN || header.biPlanes != 1 ||
        !(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) ||
        !(header.biCompression == BI_RGB || bitfields))
        return nullptr;
    // The table GDI is given below holds at most 256 colours.
    const uint32_t paletteLimit = bits <= 8 ? 1u << bits : 256;
    if (header.biClrUsed > paletteLimit) return nullptr;
    // For example, 4 bits with biClrUsed 0 gives 16 colours, and 8 bits with biClrUsed 20 gives
    // 20. 24 bits with 0 gives none.
    const uint32_t colors = header.biClrUsed ? header.biClrUsed : bits <= 8 ? 1u << bits : 0;

    // The header GDI gets is a copy of 40 bytes with the colour masks and table after it.
    struct {
        BITMAPINFOHEADER header;
        uint32_t table[256 + 3];
    } info{};
    info.header = header;
    // GDI reads the masks and colours right after this 40-byte copy, whatever size the original
    // header had.
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    uint64_t offset = header.biSize;
    uint32_t masks = 0;
    if (bitfields) {
        masks = 3;
        // A 40-byte header keeps the masks after it, a longer one inside it.
        if (header.biSize == sizeof(header))
            offset += 12;
        else if (header.biSize < sizeof(header) + 12)
            return nullptr;
        const auto maskBytes = dib.Span(sizeof(header), 12);
        if (maskBytes.empty()) return nullptr;
        // The masks are read at byte 40 either way. With a 124-byte header the colour table then
        // starts at 124, and with a 40-byte one at 52.
        std::memcpy(info.table, maskBytes.data(), 12);
    }
    const auto table = dib.Span(offset, uint64_t{4} * colors);
    // A zero-colour table is a valid empty span, so a table that runs past the end is caught
    // through ok() rather than by emptiness.
    if (!dib.ok()) return nullptr;
    if (!table.empty()) std::memcpy(info.table + masks, table.data(), table.size());
    offset += table.size();

    // A negative height marks top-down rows. Negating in 64 bits gives the row count either way:
    // -5 and 5 both give 5.
    const uint64_t height = static_cast<uint64_t>(header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight);
    const auto rows = dib.Span(offset, PaddedRowBytes(bits, static_cast<uint32_t>(header.biWidth)) * height);
    if (rows.empty()) return nullptr;

    void* pixels = nullptr;
    win::WindowDC screen;
    HBITMAP bitmap = CreateDIBSection(screen.get(), reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                      &pixels, nullptr, 0);
    if (!bitmap) return nullptr;
    std::memcpy(pixels, rows.data(), rows.size());
    return bitmap;
}

win::ComPtr<IPicture> LoadResPicture(const ResourceId& index, int32_t kind, HMODULE module) {
    PICTDESC desc{};
    if (kind == vbResBitmap) {
        const auto packed = FindResourceBytes(2, index, module);  // RT_BITMAP
        HBITMAP bitmap = packed ? BitmapFromPackedDib(*packed) : nullptr;
        if (!bitmap) return {};
        desc.picType = PICTYPE_BITMAP;
        desc.bmp.hbitmap = bitmap;
        return OwningPicture(desc);
    }
    if (kind == vbResIcon || kind == vbResCursor) {
        HICON icon = IconFromResources(index, kind == vbResIcon, module);
        if (!icon) return {};
        desc.picType = PICTYPE_ICON;
        desc.icon.hicon = icon;
        return OwningPicture(desc);
    }
    return {};
}

}  // namespace platform
