/*
 * Binds zlib's exports from the located library and routes every call either through direct
 * function pointers or, by export name, through the cdecl caller. Load must run first, since it
 * sets kind_ and the capability flags that the other methods consult. Inflate drives one z_stream
 * through InflateInit, repeated InflateStep calls that feed input parts and output room in fixed
 * batches, and then InflateEnd.
 */
#include "codecs/ZlibLibrary.h"

#include <algorithm>
#include <new>
#include <string>

#include "codecs/Inflate.h"
#include "engine/modParsers.h"

namespace {

constexpr int kMissingExport = -2;  // zlib's Z_STREAM_ERROR: the export is not there
constexpr int kOk = 0, kStreamEnd = 1;
constexpr size_t kBatchBytes = 32768;  // output handed over per call of inflate

// With no library every pointer becomes null; the cast through void* turns GetProcAddress's
// generic pointer into the export's own type.
template <typename F>
void Resolve(HMODULE lib, F& f, const char* name) {
    f = lib ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name))) : nullptr;
}

}  // namespace

// zlib's z_stream, as every zlib 1.x lays it out.
struct ZlibLibrary::Stream {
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

bool ZlibLibrary::Load() {
    const modParsers::ZlibLocation& where = modParsers::LocatedZlib();
    kind_ = where.kind;
    hasCompress2_ = where.hasCompress2;
    hasInflate_ = where.hasInflate;
    // Clearing kind_ here makes Inflate answer Unavailable.
    if (!where.found) {
        kind_ = 0;
        return false;
    }
    if (where.isCdecl) {
        // A library that does not load here makes the first call raise "DLL not loaded".
        caller_ = std::make_unique<cCDECL>();
        caller_->DllLoad(std::wstring(where.name.begin(), where.name.end()));
    } else {
        library_.reset(LoadLibraryA(where.name.c_str()));
        Resolve(library_.get(), crc32_, "crc32");
        Resolve(library_.get(), uncompress_, "uncompress");
        Resolve(library_.get(), compress_, "compress");
        Resolve(library_.get(), compress2_, "compress2");
        Resolve(library_.get(), inflateInit_, "inflateInit_");
        Resolve(library_.get(), inflate_, "inflate");
        Resolve(library_.get(), inflateEnd_, "inflateEnd");
        // InflateInit, InflateStep and InflateEnd call these pointers without checking, so all
        // three must be present.
        hasInflate_ = hasInflate_ && inflateInit_ && inflate_ && inflateEnd_;
    }
    // True even when LoadLibraryA failed: the pointers then stay null, and calls return 0 or
    // kMissingExport.
    return true;
}

uint32_t ZlibLibrary::Crc32(const uint8_t* data, uint32_t length) {
    if (caller_) return static_cast<uint32_t>(caller_->CallFunc(L"crc32", 0, data, length));
    return crc32_ ? static_cast<uint32_t>(crc32_(0, data, length)) : 0;
}

int ZlibLibrary::Uncompress(uint8_t* dest, unsigned long* destLength, const uint8_t* source,
                            unsigned long sourceLength) {
    if (caller_) return caller_->CallFunc(L"uncompress", dest, destLength, source, sourceLength);
    return uncompress_ ? uncompress_(dest, destLength, source, sourceLength) : kMissingExport;
}

int ZlibLibrary::Compress(uint8_t* dest, unsigned long* destLength, const uint8_t* source,
                          unsigned long sourceLength, int level) {
    if (caller_) {
        return hasCompress2_ ? caller_->CallFunc(L"compress2", dest, destLength, source, sourceLength, level)
                             : caller_->CallFunc(L"compress", dest, destLength, source, sourceLength);
    }
    // When compress2 is expected but not resolved, this returns kMissingExport rather than falling
    // back to compress.
    if (hasCompress2_) return compress2_ ? compress2_(dest, destLength, source, sourceLength, level) : kMissingExport;
    return compress_ ? compress_(dest, destLength, source, sourceLength) : kMissingExport;
}

int ZlibLibrary::InflateInit(Stream* stream) {
    static constexpr char kVersion[] = "1.2.13";  // zlib checks its first digit and the stream's size
    const int size = static_cast<int>(sizeof(Stream));
    return caller_ ? caller_->CallFunc(L"inflateInit_", stream, kVersion, size) : inflateInit_(stream, kVersion, size);
}

int ZlibLibrary::InflateStep(Stream* stream) {
    constexpr int kNoFlush = 0;
    return caller_ ? caller_->CallFunc(L"inflate", stream, kNoFlush) : inflate_(stream, kNoFlush);
}

void ZlibLibrary::InflateEnd(Stream* stream) {
    if (caller_)
        caller_->CallFunc(L"inflateEnd", stream);
    else
        inflateEnd_(stream);
}

ZlibLibrary::Streamed ZlibLibrary::Inflate(std::span<const std::span<const uint8_t>> parts, size_t capacity,
                                           InflateSink& sink) {
    if (kind_ == 0 || !hasInflate_) return Streamed::Unavailable;
    std::unique_ptr<uint8_t[]> batch(new (std::nothrow) uint8_t[kBatchBytes]);
    if (!batch) return Streamed::Unavailable;
    // Zero-initialised, so zalloc, zfree and opaque are null, which selects zlib's own allocator,
    // and there is no input yet.
    Stream stream{};
    try {
        if (InflateInit(&stream) != kOk) return Streamed::Unavailable;
    } catch (...) {
        return Streamed::Unavailable;
    }
    // As uncompress runs it: more input whenever the last is used up, more room whenever the last is full (none
    // past the capacity), until inflate reports anything but progress.
    int status = kOk;
    try {
        size_t next = 0, made = 0;
        do {
            // Input is refilled only once the last part is used up, skipping empty parts. After
            // the last part, avail_in stays 0 and inflate reports no progress, which ends the loop
            // as Refused.
            if (stream.avail_in == 0) {
                while (next < parts.size() && parts[next].empty()) ++next;
                if (next < parts.size()) {
                    stream.next_in = parts[next].data();
                    stream.avail_in = static_cast<unsigned>(parts[next].size());
                    ++next;
                }
            }
            stream.next_out = batch.get();
            // made never exceeds capacity, because got is at most avail_out. Example: capacity
            // 40000 gives room for 32768, then 7232, then 0, so output past the capacity stops the
            // loop.
            stream.avail_out = static_cast<unsigned>(std::min(kBatchBytes, capacity - made));
            status = InflateStep(&stream);
            const size_t got = static_cast<size_t>(stream.next_out - batch.get());
            if (got > 0) sink.Take(batch.get(), got);
            made += got;
        } while (status == kOk);
    } catch (...) {
        // Any exception from the caller leaves a status other than kStreamEnd, so the call returns
        // Refused.
        status = kMissingExport;
    }
    try {
        // Runs after every successful init, whatever the outcome, so zlib's state is released;
        // failures here are ignored.
        InflateEnd(&stream);
    } catch (...) {
    }
    // Only Z_STREAM_END counts; a stream still unfinished when its input or room ran out is
    // refused.
    return status == kStreamEnd ? Streamed::Accepted : Streamed::Refused;
}
