#include "engine/modParsers.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

#include "base/Errors.h"
#include "platform/CodePage.h"
#include "platform/Pictures.h"

namespace modParsers {

int32_t ScanlineBytes(uint8_t bitCount, int32_t width) {
    int32_t bits;
    if (__builtin_mul_overflow(static_cast<int32_t>(bitCount), width, &bits) ||
        __builtin_add_overflow(bits, 31, &bits))
        errors::RaiseOverflow();
    return (bits & ~31) / 8;
}

win::ComPtr<IPicture> PictureFromBytes(std::span<const uint8_t> bytes, size_t start, size_t length) {
    if (start > bytes.size() || length > bytes.size() - start) return {};
    return platform::PictureFromBytes(bytes.subspan(start, length));
}

win::ComPtr<IPicture> PictureFromHandle(HANDLE handle, SHORT pictureType) {
    PICTDESC desc{};
    desc.picType = static_cast<UINT>(pictureType);
    // The handle sits in the first field of the union whatever the kind; the fourth field stays 0.
    desc.bmp.hbitmap = static_cast<HBITMAP>(handle);
    return platform::OwningPicture(desc);
}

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

void AnalyzeAlphaChannel(PixelView pixels, bool premultiply, bool& alphaUsed, int32_t& typeCode) {
    enum class Outcome { NoAlpha, Premultiplied, Straight } outcome = Outcome::NoAlpha;
    const int32_t width = pixels.width();

    if (typeCode != -1 && !pixels.empty()) {
        int s = 0;
        int64_t transparent = 0, opaque = 0;
        for (int32_t y = 0; y < pixels.rows && s != 2; ++y) {
            const uint8_t* p = pixels.row(y);
            for (int32_t x = 0; x < width; ++x, p += 4) {
                const uint8_t a = p[3];
                if (a == 0) {
                    if (s == 0 && (p[0] | p[1] | p[2])) s = 1;
                    ++transparent;
                } else if (a == 255) {
                    if (s == 1) {
                        s = 2;
                        break;
                    }
                    ++opaque;
                } else if (s == 1 || p[0] > a || p[1] > a || p[2] > a) {
                    s = 2;
                    break;
                }
            }
        }
        const int64_t total = static_cast<int64_t>(width) * pixels.rows;
        if (transparent == total || opaque == total)
            outcome = Outcome::NoAlpha;
        else
            outcome = s == 0 ? Outcome::Premultiplied : Outcome::Straight;
    }

    switch (outcome) {
    case Outcome::NoAlpha:
        typeCode = 1;
        alphaUsed = false;
        if (premultiply)
            for (int32_t y = 0; y < pixels.rows; ++y) {
                uint8_t* p = pixels.row(y);
                for (int32_t x = 0; x < width; ++x) p[x * 4 + 3] = 255;
            }
        break;
    case Outcome::Premultiplied:
        typeCode = 7;
        alphaUsed = true;
        break;
    case Outcome::Straight:
        typeCode = 6;
        alphaUsed = true;
        if (premultiply)
            for (int32_t y = 0; y < pixels.rows; ++y) {
                uint8_t* p = pixels.row(y);
                for (int32_t x = 0; x < width; ++x, p += 4) {
                    const uint32_t a = p[3];
                    if (a == 0) {
                        p[0] = p[1] = p[2] = 0;
                    } else if (a != 255) {
                        p[0] = static_cast<uint8_t>(p[0] * a / 255);
                        p[1] = static_cast<uint8_t>(p[1] * a / 255);
                        p[2] = static_cast<uint8_t>(p[2] * a / 255);
                    }
                }
            }
        break;
    }
}

void GetGrayScaleWeights(int32_t selector, float& red, float& green, float& blue) {
    static constexpr float kWeights[9][3] = {
        {1.0f, 1.0f, 1.0f},          // grayNone
        {0.299f, 0.587f, 0.114f},    // grayBT601
        {0.213f, 0.715f, 0.072f},    // grayBT709
        {0.333f, 0.334f, 0.333f},    // grayAverage
        {0.8f, 0.1f, 0.1f},          // grayRed
        {0.1f, 0.8f, 0.1f},          // grayGreen
        {0.1f, 0.1f, 0.8f},          // grayBlue
        {0.45f, 0.45f, 0.1f},        // grayRedGreen
        {0.1f, 0.45f, 0.45f},        // grayGreenBlue
    };
    const int32_t row = selector >= grayNone && selector <= grayGreenBlue ? selector + 1 : grayBT601 + 1;
    red = kWeights[row][0];
    green = kWeights[row][1];
    blue = kWeights[row][2];
}

uintptr_t OffsetAddress(uintptr_t address, intptr_t offset) {
    uintptr_t sum;
    if (offset >= 0) {
        if (__builtin_add_overflow(address, static_cast<uintptr_t>(offset), &sum)) return 0;
    } else {
        const uintptr_t down = static_cast<uintptr_t>(-(offset + 1)) + 1;
        if (down > address) return 0;
        sum = address - down;
    }
    return sum;
}

namespace {

bool UseWideCalls(bool useWide) { return useWide || IsWindowUnicode(GetDesktopWindow()); }

}  // namespace

HANDLE OpenFileHandle(const std::wstring& fileName, bool forReading, bool useWide) {
    const bool wide = UseWideCalls(useWide);
    const std::string ansi = wide ? std::string() : platform::ToSystemCodePage(fileName);

    DWORD access = GENERIC_READ, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM |
                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
    if (!forReading) {
        attributes = wide ? GetFileAttributesW(fileName.c_str()) : GetFileAttributesA(ansi.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) attributes = FILE_ATTRIBUTE_NORMAL;
        access = GENERIC_READ | GENERIC_WRITE;
        share = 0;
        disposition = CREATE_ALWAYS;
    }
    return wide ? CreateFileW(fileName.c_str(), access, share, nullptr, disposition, attributes, nullptr)
                : CreateFileA(ansi.c_str(), access, share, nullptr, disposition, attributes, nullptr);
}

bool DeleteFileForced(const std::wstring& fileName, bool useWide) {
    if (UseWideCalls(useWide)) {
        return SetFileAttributesW(fileName.c_str(), FILE_ATTRIBUTE_NORMAL) && DeleteFileW(fileName.c_str());
    }
    const std::string ansi = platform::ToSystemCodePage(fileName);
    return SetFileAttributesA(ansi.c_str(), FILE_ATTRIBUTE_NORMAL) && DeleteFileA(ansi.c_str());
}

}  // namespace modParsers
