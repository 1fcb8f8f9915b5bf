#include "platform/LibraryProbe.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

#include "base/Win32Handles.h"

namespace platform {

bool IsDllFunctionAvailable(const char* dllName, const char* functionName) {
    win::UniqueLibrary lib(LoadLibraryA(dllName));
    return lib && GetProcAddress(lib.get(), functionName) != nullptr;
}

namespace {

std::string& ZlibName(int index) {
    static std::string names[2] = {"zlib1.dll", "zlib.dll"};
    return names[index];
}

#if !(defined(__x86_64__) || defined(_M_X64))
// The size of a loaded module's image, so that a walk over its code stays inside it; 0 when it has no PE headers.
size_t ModuleImageSize(HMODULE module) {
    auto base = reinterpret_cast<const uint8_t*>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return 0;
    return nt->OptionalHeader.SizeOfImage;
}
#endif

// Calling convention of the library's crc32: true when the caller removes the arguments.
bool CrcIsCdecl([[maybe_unused]] HMODULE module, [[maybe_unused]] FARPROC crc32) {
#if defined(__x86_64__) || defined(_M_X64)
    // x64 has one calling convention, in which the caller removes the arguments: that is what the C
    // convention means, so the answer is true without reading any code.
    return true;
#else
    // The walk stops at the module's end and after a few kilobytes at the most; a library whose crc32 shows
    // neither return form there is taken to use the C convention, as ordinary zlib builds do.
    constexpr size_t kMaxWalk = 4096;
    const auto base = reinterpret_cast<uintptr_t>(module);
    const auto code = reinterpret_cast<uintptr_t>(crc32);
    const size_t size = ModuleImageSize(module);
    if (code < base || code - base >= size) return true;
    return ProbeCdeclReturn(reinterpret_cast<const uint8_t*>(module), size, code - base, kMaxWalk).value_or(true);
#endif
}

}  // namespace

void SetZlibLibraryNames(std::string first, std::string second) {
    ZlibName(0) = std::move(first);
    ZlibName(1) = std::move(second);
}

std::optional<bool> ProbeCdeclReturn(const uint8_t* image, size_t size, size_t entry, size_t limit) {
    // An entry that only jumps on is followed first (a few hops at the most): a walk from the jump would read
    // whatever the linker placed after it, another function.
    for (int hop = 0; hop < 4 && entry < size; ++hop) {
        int64_t target;
        if (image[entry] == 0xE9 && size - entry >= 5) {  // jmp rel32
            int32_t displacement;
            std::memcpy(&displacement, image + entry + 1, 4);
            target = static_cast<int64_t>(entry) + 5 + displacement;
        } else if (image[entry] == 0xEB && size - entry >= 2) {  // jmp rel8
            target = static_cast<int64_t>(entry) + 2 + static_cast<int8_t>(image[entry + 1]);
        } else {
            break;
        }
        if (target < 0 || static_cast<uint64_t>(target) >= size) break;
        entry = static_cast<size_t>(target);
    }
    if (entry >= size) return std::nullopt;
    const uint8_t* code = image + entry;
    const size_t length = std::min(size - entry, limit);
    for (size_t i = 0; i < length; ++i) {
        if (code[i] == 0xC2) {
            // ret imm16: the function removes imm16 bytes of arguments itself.
            if (length - i >= 3 && (code[i + 1] | code[i + 2] << 8) == 12) return false;
        } else if (code[i] == 0xC3) {
            // A plain return, unless the byte is the operand of xor (0x33 C3 is "xor eax, ebx").
            if (i == 0 || code[i - 1] != 0x33) return true;
        }
    }
    return std::nullopt;
}

const ZlibLocation& LocatedZlib() {
    struct Entry {
        std::string first, second;
        ZlibLocation where;
    };
    static std::deque<Entry> known;  // entries stay where they are as others join
    for (const Entry& e : known)
        if (e.first == ZlibName(0) && e.second == ZlibName(1)) return e.where;
    Entry e{ZlibName(0), ZlibName(1), {}};
    ZlibLocation& w = e.where;
    w.found = LocateZlib(w.name, w.kind, w.isCdecl, w.hasCompress2, false);
    if (w.found) {
        win::UniqueLibrary lib(LoadLibraryA(w.name.c_str()));
        w.hasInflate = lib && GetProcAddress(lib.get(), "inflateInit_") && GetProcAddress(lib.get(), "inflate") &&
                       GetProcAddress(lib.get(), "inflateEnd");
    }
    known.push_back(std::move(e));
    return known.back().where;
}

bool LocateZlib(std::string& zlibName, int32_t& zlibKind, bool& isCdecl, bool& hasCompress2, bool skipProbe) {
    for (zlibKind = 2; zlibKind > 0; --zlibKind) {
        zlibName = ZlibName(2 - zlibKind);
        win::UniqueLibrary lib(LoadLibraryA(zlibName.c_str()));
        if (!lib) continue;
        hasCompress2 = GetProcAddress(lib.get(), "compress2") != nullptr;
        FARPROC crc = GetProcAddress(lib.get(), "crc32");
        if (crc) {
            if (!skipProbe) isCdecl = CrcIsCdecl(lib.get(), crc);
            return true;
        }
        hasCompress2 = false;
    }
    zlibName = ZlibName(1);
    return false;
}

}  // namespace platform
