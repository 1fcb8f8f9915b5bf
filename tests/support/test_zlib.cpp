/*
 * Loads zlib1.dll once and calls deflate, uncompress and crc32 through pointers, with zlib's
 * stream record and constants declared here; each entry point returns empty, 0 or an error code
 * when zlib or any of its functions is missing.
 */
#include "support/test_zlib.h"

#include <windows.h>

namespace testzlib {

namespace {

// zlib's stream record on Windows (unsigned long is 32 bits there).
struct ZStream {
    const uint8_t* next_in;
    unsigned avail_in;
    unsigned long total_in;
    uint8_t* next_out;
    unsigned avail_out;
    unsigned long total_out;
    const char* msg;
    void* state;
    void* zalloc;
    void* zfree;
    void* opaque;
    int data_type;
    unsigned long adler;
    unsigned long reserved;
};

// zlib's Z_FINISH, Z_STREAM_END and Z_DEFLATED.
constexpr int kFinish = 4, kStreamEnd = 1, kDeflated = 8;

struct Zlib {
    int (*deflateInit2_)(ZStream*, int, int, int, int, int, const char*, int);
    int (*deflate)(ZStream*, int);
    int (*deflateEnd)(ZStream*);
    unsigned long (*deflateBound)(ZStream*, unsigned long);
    int (*uncompress)(uint8_t*, unsigned long*, const uint8_t*, unsigned long);
    unsigned long (*crc32)(unsigned long, const uint8_t*, unsigned);
    const char* (*zlibVersion)();
};

const Zlib* Get() {
    static Zlib z{};
    // Run once; all seven functions must resolve, else Get() stays nullptr for the whole run; the
    // library is kept loaded.
    static const bool ok = [] {
        HMODULE lib = LoadLibraryA("zlib1.dll");
        if (!lib) return false;
        auto get = [lib](auto& f, const char* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(
                reinterpret_cast<void*>(GetProcAddress(lib, name)));
            return f != nullptr;
        };
        return get(z.deflateInit2_, "deflateInit2_") && get(z.deflate, "deflate") &&
               get(z.deflateEnd, "deflateEnd") && get(z.deflateBound, "deflateBound") &&
               get(z.uncompress, "uncompress") && get(z.crc32, "crc32") && get(z.zlibVersion, "zlibVersion");
    }();
    return ok ? &z : nullptr;
}

}  // namespace

bool Available() { return Get() != nullptr; }

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data, int level, int strategy) {
    const Zlib* z = Get();
    if (!z) return {};
    ZStream s{};
    // windowBits 15 and memLevel 8; the version and record size let zlib check that ZStream
    // matches its own.
    if (z->deflateInit2_(&s, level, kDeflated, 15, 8, strategy, z->zlibVersion(), sizeof(ZStream)) != 0) return {};
    // A margin over zlib's bound, so a single finishing deflate call has room to end the stream.
    std::vector<uint8_t> out(z->deflateBound(&s, static_cast<unsigned long>(data.size())) + 64);
    s.next_in = data.data();
    s.avail_in = static_cast<unsigned>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<unsigned>(out.size());
    const int status = z->deflate(&s, kFinish);
    // Counted before deflateEnd frees the state, which happens on success and failure alike.
    const size_t produced = out.size() - s.avail_out;
    z->deflateEnd(&s);
    if (status != kStreamEnd) return {};
    out.resize(produced);
    return out;
}

int Uncompress(std::vector<uint8_t>& out, const std::vector<uint8_t>& in, size_t expected) {
    const Zlib* z = Get();
    // -6 is zlib's Z_VERSION_ERROR.
    if (!z) return -6;
    out.assign(expected, 0);
    unsigned long size = static_cast<unsigned long>(expected);
    static uint8_t spare;
    // size goes in as the room and comes back as the bytes produced; spare gives zlib a real
    // pointer when expected is 0.
    const int status = z->uncompress(out.empty() ? &spare : out.data(), &size, in.data(),
                                     static_cast<unsigned long>(in.size()));
    out.resize(size);
    return status;
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    const Zlib* z = Get();
    // Seed 0 starts a fresh checksum; 0 also comes back without zlib.
    return z ? static_cast<uint32_t>(z->crc32(0, data, static_cast<unsigned>(size))) : 0;
}

}  // namespace testzlib
