#include "codecs/ZlibLibrary.h"

#include <string>

#include "engine/modParsers.h"

namespace {

constexpr int kMissingExport = -2;  // zlib's Z_STREAM_ERROR: the export is not there

template <typename F>
void Resolve(HMODULE lib, F& f, const char* name) {
    f = lib ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(lib, name))) : nullptr;
}

}  // namespace

bool ZlibLibrary::Load() {
    std::string name;
    bool isCdecl = false;
    if (!modParsers::LocateZlib(name, kind_, isCdecl, hasCompress2_, false)) {
        kind_ = 0;
        return false;
    }
    if (isCdecl) {
        // A library that does not load here makes the first call raise "DLL not loaded".
        caller_ = std::make_unique<cCDECL>();
        caller_->DllLoad(std::wstring(name.begin(), name.end()));
    } else {
        library_.reset(LoadLibraryA(name.c_str()));
        Resolve(library_.get(), crc32_, "crc32");
        Resolve(library_.get(), uncompress_, "uncompress");
        Resolve(library_.get(), compress_, "compress");
        Resolve(library_.get(), compress2_, "compress2");
    }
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
    if (hasCompress2_) return compress2_ ? compress2_(dest, destLength, source, sourceLength, level) : kMissingExport;
    return compress_ ? compress_(dest, destLength, source, sourceLength) : kMissingExport;
}
