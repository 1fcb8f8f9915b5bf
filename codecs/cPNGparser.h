// The PNG reader: hands every PNG to GDI+ first and decodes it itself when GDI+ is missing or fails, inflating
// through the zlib library when one is installed and with its own inflate otherwise.
#pragma once
#include <windows.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "codecs/ZlibLibrary.h"
#include "base/GdiplusToken.h"
#include "base/Win32Handles.h"

class cImage32;

// Keeps nothing from one load to the next.
class cPNGparser {
public:
    // Reads the PNG in Stream[streamOffset, streamOffset + streamLength) into dibClass. A streamLength of 0
    // means the rest of the array; a window reaching past the array's end is cut there. True when the bytes
    // carry the PNG signature, whether or not an image was made (dibClass.Handle() tells).
    bool LoadStream(std::span<const uint8_t> Stream, cImage32& dibClass, int32_t streamOffset = 0,
                    int32_t streamLength = 0, GdiplusToken GlobalToken = 0);
    // The same for a file open for reading (FileName is what GDI+ is given). The handle stays open; the file
    // pointer moves.
    bool LoadFile(HANDLE FileHandle, const std::wstring& FileName, cImage32& dibClass, GdiplusToken GlobalToken = 0);
    // The picture's size as the header chunk that follows the signature gives it, nothing decoded: false when the
    // bytes carry no PNG signature or no such header (width and height 1 or more).
    static bool HeaderSize(std::span<const uint8_t> start, int32_t& width, int32_t& height);

private:
    friend struct cPNGparserTestAccess;

    // Every load starts from a new parser's state (the test seam tryGdiplus_ stays).
    void BeginLoad(cImage32& destination);
    // The chunk walk.
    bool ParsePng(HANDLE FileHandle, const std::wstring& FileName, int32_t& streamLength, GdiplusToken GlobalToken);
    bool IsPngSignature() const;
    // Each takes the chunk's type and data (which its CRC covers) and the stored CRC (0: not checked).
    int32_t ReadHeaderChunk(std::span<const uint8_t> chunk, int32_t& RawSize, uint32_t StoredCrc);
    int32_t ReadPaletteChunk(std::span<const uint8_t> chunk, uint32_t StoredCrc);
    int32_t ReadTransparencyChunk(std::span<const uint8_t> chunk, uint32_t StoredCrc);
    bool LoadZlib();
    bool CheckChunkCrc(const uint8_t* address, uint32_t length, uint32_t StoredCrc);
    bool ZlibUncompress(uint8_t* destination, uint32_t* destinationLength, const uint8_t* source,
                        uint32_t sourceLength);

    // The compressed data the walk gathered: the IDAT chunks' data where they lie (stream mode) or copied (file
    // mode), and the size of the gathering buffer they would fill, whose bytes after them are zero.
    struct IdatData {
        std::vector<std::span<const uint8_t>> parts;
        size_t length = 0;
        size_t size = 0;
        std::vector<uint8_t> copied;  // file mode: the chunks' data, one after the other
    };
    // Unfilters and converts rows as they arrive, into the destination's rows from the top.
    class RowSink;

    // From the gathered compressed data to the finished pixels.
    int32_t ComputeRawDataSize();
    void BuildInterlaceTables();
    void GetPixelGeometry(int& filterStep, int& bitsPerPixel) const;
    static int64_t RowByteCount(int64_t pixels, int bitsPerPixel) { return (bitsPerPixel * pixels + 7) / 8; }
    void PassSize(int pass, int32_t& width, int32_t& height) const;
    bool DecodeImageData(const IdatData& idat, int32_t RawSize);
    // Decompresses into one buffer first and makes the image after (interlaced images, and a destination that
    // holds an image, which a failed decompression must leave as it is).
    bool DecodeWhole(const IdatData& idat, int32_t RawSize);
    // Makes the image first and fills it row by row as the decompressed data come.
    bool DecodeStreamed(const IdatData& idat, int32_t RawSize);
    // zlib's uncompress of the gathered data into raw (of RawSize zero bytes); false when zlib refuses them.
    bool UncompressWhole(const IdatData& idat, std::vector<uint8_t>& raw);
    void CompletePalette();
    bool DecodeInterlaced(std::vector<uint8_t>& raw);
    // The tables and keys the conversions use, worked out once per image; false when the image cannot be
    // converted at all.
    bool PrepareConversion();
    // Writes one unfiltered row of pass 1..8 (8: the whole image) into image row y from the top; false for a
    // palette index beyond the palette.
    bool ConvertRow(const uint8_t* samples, int pass, int32_t y);
    template <int B>
    bool ConvertSampleRow(const uint8_t* samples, int pass, int32_t y);
    bool ConvertIndexedRow(const uint8_t* samples, int pass, int32_t y);

    // Adam7 passes 1..7 and pass 8, the whole image: start row, start column, row step, column step.
    static constexpr uint8_t Adam7Table[8][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                                 {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}, {0, 0, 1, 1}};

    std::span<const uint8_t> ChunkView;
    std::vector<uint8_t> fileChunk_;  // file mode: the bytes ChunkView shows
    cImage32* destination_ = nullptr;
    int32_t ImgWidth = 0;
    int32_t ImgHeight = 0;
    uint8_t BitDepth = 0;
    uint8_t ColorType = 0;
    uint8_t InterlaceMethod = 0;
    uint32_t SampleMask = 0;  // 2^BitDepth - 1 for the packed colour types 0 and 3
    std::vector<uint8_t> Palette;
    std::vector<uint8_t> TransData;
    int32_t TransColor = -1;
    int32_t ZlibKind = 0;
    ZlibLibrary zlib_;  // the located zlib, called in its own convention
    // Finished pixels (blue, green, red, alpha in one little-endian value) of every sample value of a palette or
    // grey image of up to 8 bits, and whether the value may occur.
    uint32_t indexedPixels_[256] = {};
    bool indexedUsable_[256] = {};
    uint8_t key_[3] = {};  // a truecolour key's red, green and blue (16 bits: high bytes), or a 16-bit grey key
    bool keyed_ = false;
    bool tryGdiplus_ = true;  // tests and benchmarks time and check the own decoder with GDI+ present
};
