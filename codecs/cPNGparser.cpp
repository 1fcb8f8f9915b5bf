#include "codecs/cPNGparser.h"

#include <algorithm>
#include <cstring>

#include "base/ByteReader.h"
#include "base/Limits.h"
#include "base/StreamWindow.h"
#include "codecs/cGDIPlus.h"
#include "engine/cImage32.h"

namespace {

constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Chunk types as the four bytes read as one little-endian value.
constexpr uint32_t ChunkType(const char (&name)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(name[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(name[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(name[3])) << 24;
}
constexpr uint32_t kIHDR = ChunkType("IHDR");
constexpr uint32_t kPLTE = ChunkType("PLTE");
constexpr uint32_t kTRNS = ChunkType("tRNS");
constexpr uint32_t kIDAT = ChunkType("IDAT");
constexpr uint32_t kIEND = ChunkType("IEND");

// The header chunk's data: width and height (32 bits, big-endian), bit depth, colour type, compression,
// filter and interlace method.
constexpr uint64_t kWidth = 0;
constexpr uint64_t kHeight = 4;
constexpr uint64_t kBitDepth = 8;
constexpr uint64_t kColorType = 9;
constexpr uint64_t kCompressionMethod = 10;
constexpr uint64_t kFilterMethod = 11;
constexpr uint64_t kInterlaceMethod = 12;
constexpr uint32_t kHeaderLength = 13;

// Reads exactly `size` bytes at the file pointer.
bool ReadExact(HANDLE file, uint8_t* into, size_t size) {
    while (size > 0) {
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(file, into, want, &got, nullptr) || got == 0) return false;
        into += got;
        size -= got;
    }
    return true;
}


}  // namespace

void cPNGparser::BeginLoad(cImage32& destination) {
    const bool tryGdiplus = tryGdiplus_;
    *this = cPNGparser();  // nothing of an earlier load carries over
    tryGdiplus_ = tryGdiplus;
    destination_ = &destination;
}

bool cPNGparser::LoadStream(std::span<const uint8_t> Stream, cImage32& dibClass, int32_t streamOffset,
                            int32_t streamLength, GdiplusToken GlobalToken) {
    BeginLoad(dibClass);
    ChunkView = codecs::StreamWindow(Stream, streamOffset, streamLength);
    int32_t windowLength = static_cast<int32_t>(ChunkView.size());
    const bool result = ParsePng(INVALID_HANDLE_VALUE, std::wstring(), windowLength, GlobalToken);
    ChunkView = {};
    destination_ = nullptr;
    return result;
}

bool cPNGparser::LoadFile(HANDLE FileHandle, const std::wstring& FileName, cImage32& dibClass,
                          GdiplusToken GlobalToken) {
    BeginLoad(dibClass);
    int32_t length = 0;
    const bool result = ParsePng(FileHandle, FileName, length, GlobalToken);
    ChunkView = {};
    fileChunk_ = {};
    destination_ = nullptr;
    return result;
}

bool cPNGparser::HeaderSize(std::span<const uint8_t> start, int32_t& width, int32_t& height) {
    // The signature, then the header chunk: its length, type and data.
    constexpr uint64_t kHeaderData = 16;
    ByteReader png(start);
    if (start.size() < kHeaderData + 8 || std::memcmp(start.data(), kSignature, 8) != 0 ||
        png.BE32(8) < kHeaderLength || png.LE32(12) != kIHDR)
        return false;
    const uint32_t w = png.BE32(kHeaderData + kWidth), h = png.BE32(kHeaderData + kHeight);
    if (w < 1 || h < 1 || w > INT32_MAX || h > INT32_MAX) return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

bool cPNGparser::IsPngSignature() const {
    return ChunkView.size() >= 8 && std::memcmp(ChunkView.data(), kSignature, 8) == 0;
}

bool cPNGparser::ParsePng(HANDLE FileHandle, const std::wstring& FileName, int32_t& streamLength,
                          GdiplusToken GlobalToken) {
    TransColor = -1;
    bool result = false;
    const bool fileMode = !FileName.empty();
    try {
        if (!fileMode) {
            if (!IsPngSignature()) return false;
            result = true;
            if (tryGdiplus_ && cGDIPlus().LoadWithGDIplus(std::wstring(), ChunkView, *destination_, GlobalToken))
                return true;
        } else {
            LARGE_INTEGER size{};
            if (SetFilePointer(FileHandle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
                !GetFileSizeEx(FileHandle, &size))
                size.QuadPart = 0;
            streamLength = static_cast<int32_t>(std::min<LONGLONG>(size.QuadPart, INT32_MAX));
            if (streamLength > 56) {
                fileChunk_.resize(static_cast<size_t>(std::min(streamLength, 58)));
                if (!ReadExact(FileHandle, fileChunk_.data(), fileChunk_.size())) fileChunk_.clear();
                ChunkView = fileChunk_;
                if (!IsPngSignature()) return false;
                result = true;
            }
            if (tryGdiplus_ && cGDIPlus().LoadWithGDIplus(FileName, ChunkView, *destination_, GlobalToken))
                return true;
            // A file too short to be tested cannot hold a whole PNG either.
            if (!result) return false;
            if (SetFilePointer(FileHandle, 8, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) return result;
        }

        // The chunk walk.
        const int64_t dataSize = streamLength;
        // The IDAT data: stream mode reads them where they lie, file mode copies them. Either way the inflate sees
        // them as the gathering buffer would hold them: a buffer of half the data's size (plus one byte), grown
        // when a chunk does not fit to the needed length plus a quarter of the data's size, zero after them.
        IdatData idat;
        int64_t IdatCapacity = dataSize / 2 + 1;
        int64_t IdatLength = 0;
        int64_t consumed = 8;
        uint32_t StoredCrc = 0;
        int32_t RawSize = 0;
        const bool zlibPresent = LoadZlib();
        size_t position = 8;
        bool failed = false;

        for (;;) {
            uint32_t length;
            size_t typePosition;
            ByteReader chunks(ChunkView);
            if (!fileMode) {
                if (dataSize - static_cast<int64_t>(position) < 4) {
                    failed = true;
                    break;
                }
                length = chunks.BE32(position);
            } else {
                uint8_t field[4];
                if (!ReadExact(FileHandle, field, 4)) {
                    failed = true;
                    break;
                }
                length = ByteReader(field).BE32(0);
            }
            if (length & 0x80000000u) {
                failed = true;
                break;
            }
            consumed += static_cast<int64_t>(length) + 12;
            if (consumed > dataSize) {  // every chunk, its CRC included, lies inside the data
                failed = true;
                break;
            }
            if (fileMode) {
                fileChunk_.resize(static_cast<size_t>(length) + 4);
                uint8_t crcBytes[4];
                if (!ReadExact(FileHandle, fileChunk_.data(), fileChunk_.size()) ||
                    !ReadExact(FileHandle, crcBytes, 4)) {
                    failed = true;
                    break;
                }
                ChunkView = fileChunk_;
                chunks = ByteReader(ChunkView);
                typePosition = 0;
                if (zlibPresent) StoredCrc = ByteReader(crcBytes).BE32(0);
            } else {
                typePosition = position + 4;
                if (zlibPresent) StoredCrc = chunks.BE32(position + 8 + length);
            }
            const uint32_t type = chunks.LE32(typePosition);
            // The chunk's type and data, which the CRC covers.
            const std::span<const uint8_t> chunk = chunks.Span(typePosition, uint64_t{length} + 4);
            if (!chunks.ok()) {  // cannot happen: the lengths were checked against the data
                failed = true;
                break;
            }

            if (length == 0) {
                if (type == kIEND) break;
            } else if (type == kIHDR) {
                failed = ReadHeaderChunk(chunk, RawSize, StoredCrc) != 0;
            } else if (type == kPLTE) {
                failed = ReadPaletteChunk(chunk, StoredCrc) != 0;
            } else if (type == kTRNS) {
                ReadTransparencyChunk(chunk, StoredCrc);
            } else if (type == kIDAT) {
                if (StoredCrc != 0 && !CheckChunkCrc(chunk.data(), length + 4, StoredCrc)) {
                    failed = true;
                } else {
                    if (IdatLength + length > IdatCapacity - 1) IdatCapacity = IdatLength + length + dataSize / 4 + 1;
                    const auto data = chunk.subspan(4);
                    if (fileMode)
                        idat.copied.insert(idat.copied.end(), data.begin(), data.end());
                    else
                        idat.parts.push_back(data);
                    IdatLength += length;
                }
            } else if (type == kIEND) {
                break;
            }
            if (failed) break;
            position += static_cast<size_t>(length) + 12;
        }

        if (fileMode) {  // the chunk buffer is not needed for decoding
            ChunkView = {};
            fileChunk_ = {};
        }
        if (IdatLength == 0 || failed) return result;
        if (fileMode) idat.parts.assign(1, idat.copied);
        idat.length = static_cast<size_t>(IdatLength);
        idat.size = static_cast<size_t>(IdatCapacity);
        DecodeImageData(idat, RawSize);
    } catch (...) {
        // Anything that went wrong while reading (no memory, a zlib call that raised) ends the read without
        // an image; the answer stays whether the signature matched.
    }
    return result;
}

int32_t cPNGparser::ReadHeaderChunk(std::span<const uint8_t> chunk, int32_t& RawSize, uint32_t StoredCrc) {
    if (StoredCrc != 0 && !CheckChunkCrc(chunk.data(), static_cast<uint32_t>(chunk.size()), StoredCrc)) return 1;
    if (chunk.size() < 4 + kHeaderLength) return 1;  // the header's fields must all lie inside the chunk
    ByteReader data(chunk.subspan(4));
    ImgWidth = static_cast<int32_t>(data.BE32(kWidth));
    ImgHeight = static_cast<int32_t>(data.BE32(kHeight));
    if (ImgWidth < 1 || ImgHeight < 1) return 1;
    if (data.U8(kCompressionMethod) != 0 || data.U8(kFilterMethod) != 0) return 1;
    BitDepth = data.U8(kBitDepth);
    ColorType = data.U8(kColorType);
    if (BitDepth != 1 && BitDepth != 2 && BitDepth != 4 && BitDepth != 8 && BitDepth != 16) return 1;
    if (ColorType != 0 && ColorType != 2 && ColorType != 3 && ColorType != 4 && ColorType != 6) return 1;
    if ((ColorType == 2 || ColorType == 4 || ColorType == 6) && BitDepth < 8) return 1;
    InterlaceMethod = data.U8(kInterlaceMethod);
    if (InterlaceMethod > 1) return 1;
    // The image's size in bits at 32 bits per pixel must fit a signed 32-bit integer.
    if (static_cast<int64_t>(ImgWidth) * ImgHeight > limits::kMaxPngPixels) return 1;
    RawSize = ComputeRawDataSize();
    return RawSize == 0 ? 1 : 0;
}

int32_t cPNGparser::ReadPaletteChunk(std::span<const uint8_t> chunk, uint32_t StoredCrc) {
    if (ColorType == 0 || ColorType == 4) return 0;
    if (StoredCrc != 0 && !CheckChunkCrc(chunk.data(), static_cast<uint32_t>(chunk.size()), StoredCrc)) return 1;
    if ((chunk.size() - 4) % 3 != 0) return 1;
    Palette.assign(chunk.begin() + 4, chunk.end());
    return 0;
}

int32_t cPNGparser::ReadTransparencyChunk(std::span<const uint8_t> chunk, uint32_t StoredCrc) {
    if (ColorType == 4 || ColorType == 6) return 0;
    if (StoredCrc != 0 && !CheckChunkCrc(chunk.data(), static_cast<uint32_t>(chunk.size()), StoredCrc)) return 0;
    const auto data = chunk.subspan(4);
    // A chunk too short for the key's bytes is dropped whole.
    if (ColorType == 0) {
        if (data.size() < 2) return 0;
        TransData.assign(data.begin(), data.end());
        TransColor = TransData[1];
    } else if (ColorType == 2) {
        if (data.size() < 6) return 0;
        TransData.assign(data.begin(), data.end());
        TransColor = TransData[1] << 16 | TransData[3] << 8 | TransData[5];
    } else {  // palette: one alpha per entry, the entries not given opaque
        TransData.assign(data.begin(), data.end());
        if (TransData.size() < 256) TransData.resize(256, 255);
        TransColor = 0;
    }
    return 0;
}

bool cPNGparser::LoadZlib() {
    const bool found = zlib_.Load();
    ZlibKind = zlib_.Kind();
    return found;
}

bool cPNGparser::CheckChunkCrc(const uint8_t* address, uint32_t length, uint32_t StoredCrc) {
    return zlib_.Crc32(address, length) == StoredCrc;
}

bool cPNGparser::ZlibUncompress(uint8_t* destination, uint32_t* destinationLength, const uint8_t* source,
                                uint32_t sourceLength) {
    try {
        unsigned long size = *destinationLength;
        const int status = zlib_.Uncompress(destination, &size, source, sourceLength);
        *destinationLength = static_cast<uint32_t>(size);
        return status == 0;
    } catch (...) {
        return false;
    }
}
