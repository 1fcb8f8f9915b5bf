/*
 * Copies the running program, replaces all its resources with the given ones and loads the copy as
 * data, and lays out icon and cursor group directories for it.
 */
#include "support/resource_module.h"

#include "support/test_env.h"
#include "support/bytes.h"

namespace testenv {

ResourceModule::ResourceModule(const std::vector<TestResource>& resources) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::filesystem::path path = TempDir() / L"resources.dll";
    if (!CopyFileW(self, path.c_str(), FALSE)) return;
    HANDLE update = BeginUpdateResourceW(path.c_str(), TRUE);
    if (!update) return;
    bool ok = true;
    // The update runs before `&& ok`, so every resource is still tried after a failure.
    for (const TestResource& r : resources)
        ok = UpdateResourceW(update, r.type, r.name, r.language, const_cast<uint8_t*>(r.data.data()),
                             static_cast<DWORD>(r.data.size())) &&
             ok;
    // Any failed update discards all changes and leaves module() nullptr.
    if (!EndUpdateResourceW(update, !ok) || !ok) return;
    module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

ResourceModule::~ResourceModule() {
    if (module_) FreeLibrary(module_);
}

std::vector<TestResource> IconGroupResources(bool icon, LPCWSTR name, WORD firstId, LANGID language,
                                             const std::vector<std::vector<uint8_t>>& images,
                                             const std::vector<std::pair<int, int>>& sizes) {
    std::vector<TestResource> out;
    // Header: reserved 0, type 1 (icon) or 2 (cursor), and a little-endian count.
    std::vector<uint8_t> group = {0, 0, static_cast<uint8_t>(icon ? 1 : 2), 0, static_cast<uint8_t>(images.size()), 0};
    auto put16 = [&group](uint32_t v) { fixtures::PutU16(group, static_cast<uint16_t>(v)); };
    for (size_t i = 0; i < images.size(); ++i) {
        std::vector<uint8_t> data = images[i];
        if (!icon) data.insert(data.begin(), 4, 0);  // hot spot
        // biBitCount at offset 14 of the image's bitmap header, read before any hot spot is added.
        const uint16_t bitCount = static_cast<uint16_t>(images[i][14] | images[i][15] << 8);
        const auto [w, h] = sizes[i];
        if (icon) {
            // One byte each for icon width and height, so 256 is stored as 0.
            group.insert(group.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(h), 0, 0});
        } else {
            put16(static_cast<uint32_t>(w));
            put16(static_cast<uint32_t>(2 * h));
        }
        put16(1);
        put16(bitCount);
        put16(static_cast<uint32_t>(data.size()));
        // The 32-bit size as two words, low first: 0x12345 bytes give 0x2345 then 0x0001.
        put16(static_cast<uint32_t>(data.size()) >> 16);
        put16(static_cast<uint32_t>(firstId + i));
        out.push_back({MAKEINTRESOURCEW(icon ? 3 : 1), MAKEINTRESOURCEW(firstId + i), language, data});
    }
    // Group type 14 (icon) or 12 (cursor); the images went in as types 3 or 1.
    out.push_back({MAKEINTRESOURCEW(icon ? 14 : 12), name, language, group});
    return out;
}

}  // namespace testenv
