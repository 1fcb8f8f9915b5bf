/*
 * Redirects one imported function by rewriting its slot in a module's import address table, and
 * writes the saved pointer back when the swap object is destroyed. ImportSlot finds the slot
 * through the import descriptors and name tables, and Store writes it after lifting page
 * protection.
 */
#include "support/import_swap.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace testenv {

namespace {

// The import table slot through which `module` (this program when nullptr) calls `function` of `library`; nullptr
// when it has none.
void** ImportSlot(const char* function, const char* library, HMODULE module) {
    // Goes from the DOS header to the NT headers to the import directory. A module without imports
    // gives nullptr.
    auto* base = reinterpret_cast<uint8_t*>(module ? module : GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return nullptr;
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name;
         ++entry) {
        // Library names compare without case; function names compare exactly.
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), library) != 0) continue;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        // Name entries and address slots share an index, so both advance together. Imports by
        // ordinal, and descriptors without a name table, are passed over.
        for (; entry->OriginalFirstThunk && names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void Store(void** slot, void* value) {
    DWORD protection = 0;
    // If protection cannot be lifted, the slot is left as it was. Otherwise the old protection is
    // restored after the write.
    if (!VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &protection)) return;
    *slot = value;
    VirtualProtect(slot, sizeof(*slot), protection, &protection);
}

}  // namespace

ImportSwap::ImportSwap(const char* function, void* replacement, const char* library, HMODULE module)
    : slot_(ImportSlot(function, library, module)) {
    // Without a slot nothing is changed, and Original() stays nullptr.
    if (!slot_) return;
    original_ = *slot_;
    Store(slot_, replacement);
}

ImportSwap::~ImportSwap() {
    if (slot_) Store(slot_, original_);
}

}  // namespace testenv
