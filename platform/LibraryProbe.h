// What the libraries that the program loads at run time offer: whether a library exports a function, where the
// zlib library is and which calling convention its exports use. Nothing here keeps a library loaded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// True when the library loads and exports the function; the library is freed again.
bool IsDllFunctionAvailable(const char* dllName, const char* functionName);

// Finds the zlib library: "zlib1.dll" (kind 2), else "zlib.dll" (kind 1); kind 0 when neither exports crc32.
// isCdecl tells whether crc32 leaves its arguments to the caller (untouched when skipProbe is true).
bool LocateZlib(std::string& zlibName, int32_t& zlibKind, bool& isCdecl, bool& hasCompress2, bool skipProbe);

// What LocateZlib (with its convention probe) finds for the library names in force, worked out once per process
// for each pair of names, and whether the library also exports zlib's stream interface (inflateInit_, inflate,
// inflateEnd). The library is not kept loaded.
struct ZlibLocation {
    bool found = false;
    std::string name;
    int32_t kind = 0;
    bool isCdecl = false;
    bool hasCompress2 = false;
    bool hasInflate = false;
};
const ZlibLocation& LocatedZlib();

// The two library names the zlib locator tries, in order. Tests point them elsewhere to act as if no zlib
// (or only the second name) were installed.
void SetZlibLibraryNames(std::string first, std::string second);

// Reads the x86 machine code of a loaded module (`size` bytes from `image`) from the function entry at offset
// `entry` and tells whether it returns with a plain `ret` (the caller removes the arguments) or with `ret 12`
// (three 32-bit arguments removed by the function itself). An entry that only jumps on (a forwarding thunk, as
// MinGW's zlib has from crc32 to crc32_z) is followed first while the jump stays inside the image; the walk then
// reads at most `limit` bytes. Empty when neither return is found.
std::optional<bool> ProbeCdeclReturn(const uint8_t* image, size_t size, size_t entry, size_t limit = SIZE_MAX);

}  // namespace platform
