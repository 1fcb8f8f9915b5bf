// The zlib library, located at run time ("zlib1.dll", else "zlib.dll") and called in whichever convention its
// exports use: directly for the standard one, through the cdecl caller for the C one.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>

#include "codecs/cCDECL.h"
#include "base/Win32Handles.h"

class ZlibLibrary {
public:
    // Finds and binds the library; false when none exports crc32.
    bool Load();
    // 0: no library; 1: "zlib.dll"; 2: "zlib1.dll".
    int32_t Kind() const { return kind_; }
    bool HasCompress2() const { return hasCompress2_; }

    // Each call raises the cdecl caller's errors (cCDECL::CallFunc) when the library uses the C convention.
    // zlib's crc32 started from 0.
    uint32_t Crc32(const uint8_t* data, uint32_t length);
    // zlib's uncompress; its status (0 = Z_OK). destLength holds the capacity and receives the length.
    int Uncompress(uint8_t* dest, unsigned long* destLength, const uint8_t* source, unsigned long sourceLength);
    // zlib's compress2 at the level when the library exports it, otherwise compress; its status.
    int Compress(uint8_t* dest, unsigned long* destLength, const uint8_t* source, unsigned long sourceLength,
                 int level);

private:
    int32_t kind_ = 0;
    bool hasCompress2_ = false;
    std::unique_ptr<cCDECL> caller_;  // the C convention
    win::UniqueLibrary library_;      // the standard convention, called directly
    unsigned long(WINAPI* crc32_)(unsigned long, const uint8_t*, unsigned) = nullptr;
    int(WINAPI* uncompress_)(uint8_t*, unsigned long*, const uint8_t*, unsigned long) = nullptr;
    int(WINAPI* compress_)(uint8_t*, unsigned long*, const uint8_t*, unsigned long) = nullptr;
    int(WINAPI* compress2_)(uint8_t*, unsigned long*, const uint8_t*, unsigned long, int) = nullptr;
};
