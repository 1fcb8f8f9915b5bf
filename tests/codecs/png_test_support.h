// Shared by the PNG reader's tests: the roads a PNG can take through the reader, a capture of what it made,
// and a builder for small PNG files (compressed and check-summed by zlib, the independent reference).
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "codecs/cPNGparser.h"
#include "engine/cImage32.h"
#include "engine/modParsers.h"
#include "support/test_env.h"
#include "support/test_zlib.h"
#include "support/test_access.h"
#include "support/bytes.h"

namespace pngtest {

using fixtures::PutBE32;

// Program: LoadStream as the loader chain calls it (GDI+ first when present). Zlib and OwnInflate: the reader's
// own decoder, inflating through the zlib library or with its own inflate.
enum class Road { Program, Zlib, OwnInflate };

inline const char* RoadName(Road road) {
    switch (road) {
    case Road::Program: return "program";
    case Road::Zlib: return "zlib";
    default: return "own inflate";
    }
}

// Points the zlib locator at the real library or at files that do not exist (in a folder that does not exist
// either, which Wine refuses at once instead of searching its path); restores the run's variant after.
class ZlibSwitch {
public:
    explicit ZlibSwitch(bool on) { Set(on); }
    ~ZlibSwitch() { Set(!testenv::ZlibHidden()); }
    ZlibSwitch(const ZlibSwitch&) = delete;
    ZlibSwitch& operator=(const ZlibSwitch&) = delete;
    static void Set(bool on) {
        if (on)
            modParsers::SetZlibLibraryNames("zlib1.dll", "zlib.dll");
        else
            modParsers::SetZlibLibraryNames("C:\\qv-absent\\zlib1.dll", "C:\\qv-absent\\zlib.dll");
    }
};

struct Result {
    bool answer = false;  // what the reader returned
    bool image = false;
    int32_t width = 0, height = 0;
    bool alpha = false;
    int32_t type = 0;
    std::vector<uint8_t> pixels;  // bottom-up blue, green, red, alpha
};

inline Result Capture(bool answer, const cImage32& image) {
    Result r;
    r.answer = answer;
    r.image = image.Handle() != nullptr;
    r.type = image.ImageType();
    if (r.image) {
        r.width = image.Width();
        r.height = image.Height();
        r.alpha = image.Alpha();
        r.pixels.assign(image.BitsPointer(),
                        image.BitsPointer() + static_cast<size_t>(image.scanWidth()) * image.Height());
    }
    return r;
}

// Decodes the bytes (copied into an array of exactly their size, so that reading past them is caught) into
// `image`, which is emptied first.
inline Result Decode(std::span<const uint8_t> bytes, Road road, cImage32& image, GdiplusToken token = 0) {
    image.DestroyDIB();
    cPNGparser parser;
    std::optional<ZlibSwitch> zlib;
    if (road != Road::Program) {
        cPNGparserTestAccess::SkipGdiplus(parser);
        zlib.emplace(road == Road::Zlib);
    }
    const std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    const bool answer = parser.LoadStream(copy, image, 0, static_cast<int32_t>(copy.size()), token);
    return Capture(answer, image);
}

inline Result Decode(std::span<const uint8_t> bytes, Road road) {
    cImage32 image;
    return Decode(bytes, road, image);
}

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline const std::vector<uint8_t>& Signature() {
    static const std::vector<uint8_t> s = {137, 80, 78, 71, 13, 10, 26, 10};
    return s;
}

// A PNG put together chunk by chunk. Chunks get zlib's CRC unless one is given.
class PngBuilder {
public:
    PngBuilder() : bytes_(Signature()) {}

    PngBuilder& Chunk(const std::string& type, const std::vector<uint8_t>& data,
                      std::optional<uint32_t> crc = std::nullopt) {
        PutBE32(bytes_, static_cast<uint32_t>(data.size()));
        const size_t typeAt = bytes_.size();
        bytes_.insert(bytes_.end(), type.begin(), type.end());
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        PutBE32(bytes_, crc ? *crc : testzlib::Crc32(bytes_.data() + typeAt, data.size() + 4));
        return *this;
    }
    PngBuilder& Header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, uint8_t interlace = 0) {
        return Chunk("IHDR", HeaderData(width, height, depth, colorType, interlace));
    }
    // One IDAT with the zlib stream of the filtered rows (each row: its filter byte, then its bytes).
    PngBuilder& Data(const std::vector<uint8_t>& filteredRows) {
        return Chunk("IDAT", testzlib::Compress(filteredRows, 9, 0));
    }
    PngBuilder& End() { return Chunk("IEND", {}); }
    PngBuilder& Raw(const std::vector<uint8_t>& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    static std::vector<uint8_t> HeaderData(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType,
                                           uint8_t interlace = 0, uint8_t compression = 0, uint8_t filter = 0) {
        std::vector<uint8_t> d = {0, 0, 0, 0, 0, 0, 0, 0, depth, colorType, compression, filter, interlace};
        fixtures::PutBE32At(d, 0, width);
        fixtures::PutBE32At(d, 4, height);
        return d;
    }

private:
    std::vector<uint8_t> bytes_;
};

// The pixel at column x of row y counted from the top, as blue, green, red, alpha.
inline std::array<uint8_t, 4> PixelAt(const Result& r, int32_t x, int32_t y) {
    const size_t at = (static_cast<size_t>(r.height - 1 - y) * r.width + x) * 4;
    return {r.pixels[at], r.pixels[at + 1], r.pixels[at + 2], r.pixels[at + 3]};
}

}  // namespace pngtest
