// The zlib library, located at run time ("zlib1.dll", else "zlib.dll") and called in whichever convention its
// exports use: directly for the standard one, through the cdecl caller for the C one.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <span>

#include "codecs/cCDECL.h"
#include "base/Win32Handles.h"

class InflateSink;

class ZlibLibrary {
public:
    // Binds the library (located once per process for the names in force) and keeps it loaded while this object
    // lives; false when none exports crc32.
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

    // zlib's inflate over the parts of one stream, read in order, handing its output to the sink as it comes,
    // with uncompress's verdict for the parts' bytes and a destination of `capacity` bytes: Accepted when the
    // stream ends within both, Refused otherwise (the sink may then have received part of the output).
    // Unavailable, with nothing handed over, when the library lacks the stream interface or does not start it.
    enum class Streamed { Accepted, Refused, Unavailable };
    Streamed Inflate(std::span<const std::span<const uint8_t>> parts, size_t capacity, InflateSink& sink);

private:
    struct Stream;
    int InflateInit(Stream* stream);
    int InflateStep(Stream* stream);
    void InflateEnd(Stream* stream);

    int32_t kind_ = 0;
    bool hasCompress2_ = false;
    bool hasInflate_ = false;
    std::unique_ptr<cCDECL> caller_;  // the C convention
    win::UniqueLibrary library_;      // the standard convention, called directly
    unsigned long(WINAPI* crc32_)(unsigned long, const uint8_t*, unsigned) = nullptr;
    int(WINAPI* uncompress_)(uint8_t*, unsigned long*, const uint8_t*, unsigned long) = nullptr;
    int(WINAPI* compress_)(uint8_t*, unsigned long*, const uint8_t*, unsigned long) = nullptr;
    int(WINAPI* compress2_)(uint8_t*, unsigned long*, const uint8_t*, unsigned long, int) = nullptr;
    int(WINAPI* inflateInit_)(Stream*, const char*, int) = nullptr;
    int(WINAPI* inflate_)(Stream*, int) = nullptr;
    int(WINAPI* inflateEnd_)(Stream*) = nullptr;
};
