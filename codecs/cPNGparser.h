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

    // From the gathered compressed data to the finished pixels.
    int32_t ComputeRawDataSize();
    void BuildInterlaceTables();
    void GetPixelGeometry(int& filterStep, int& bitsPerPixel) const;
    static int64_t RowByteCount(int64_t pixels, int bitsPerPixel) { return (bitsPerPixel * pixels + 7) / 8; }
    void PassSize(int pass, int32_t& width, int32_t& height) const;
    bool DecodeImageData(std::vector<uint8_t>& IdatBuffer, int32_t IdatLength, int32_t RawSize);
    void CompletePalette();
    bool DecodeNonInterlaced(std::vector<uint8_t>& raw);
    bool DecodeInterlaced(std::vector<uint8_t>& raw);
    // Undo one row's filter in place; the row's filter byte is at buffer[row * stride].
    static void UnfilterSub(uint8_t* buffer, size_t row, size_t stride, int step);
    static void UnfilterUp(uint8_t* buffer, size_t row, size_t stride, int step);
    static void UnfilterAverage(uint8_t* buffer, size_t row, size_t stride, int step);
    static void UnfilterPaeth(uint8_t* buffer, size_t row, size_t stride, int step);
    static bool UnfilterRow(uint8_t* buffer, size_t row, size_t stride, int step);
    bool ConvertRows(const uint8_t* buffer, int pass, int32_t rows, size_t stride);
    // Truecolour and grey + alpha rows of B bytes per sample (16-bit grey and palette rows too, for B = 2).
    template <int B>
    bool ConvertSampleRows(const uint8_t* buffer, int pass, int32_t rows, size_t stride);
    // Palette and grey rows of up to 8 bits per sample, through a table of finished pixels.
    bool ConvertIndexedRows(const uint8_t* buffer, int pass, int32_t rows, size_t stride);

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
    bool tryGdiplus_ = true;  // tests and benchmarks time and check the own decoder with GDI+ present
};
