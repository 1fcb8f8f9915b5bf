// The program's own PNG encoder: palette, greyscale, truecolour with a colour key, or truecolour with alpha,
// 8 bits per sample, one IDAT chunk compressed by the zlib library.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/ZlibLibrary.h"
#include "base/Pixels.h"

class cImage32;

class cPNGwriter {
public:
    // Encodes the image: with an empty file name into bytes (replaced, exactly the datastream's length), else
    // into the file (the array is left alone). True when the whole datastream was produced; on a later failure
    // the array is erased or the file deleted.
    bool SaveToPNG(cImage32& image, const std::wstring& fileName, std::vector<uint8_t>& bytes);

private:
    // Where the chunks go: a file, or else the byte array.
    struct Sink {
        HANDLE file;
        std::vector<uint8_t>& bytes;
    };

    bool TryBuildPalette(const PixelView& pixels, bool alpha);
    // Binary search of the colour list (signed order); the 1-based position where the value is or belongs.
    static bool FindColorIndex(const int32_t* list, int32_t count, int32_t value, int32_t& position);
    bool PrepareTrueColorPixels(const PixelView& pixels, bool alpha);
    static int32_t RowByteCount(int32_t width, int32_t bitsPerPixel);

    bool WriteHeader(Sink& out);
    bool WritePaletteChunk(Sink& out);
    bool WriteTransparencyChunk(Sink& out);
    bool WriteDataChunk(Sink& out, std::vector<uint8_t>& compressed, uint32_t length);
    bool WriteEndChunk(Sink& out);
    // One chunk from its type and data (one piece); appends to the array or writes length, piece and CRC.
    bool WriteChunk(Sink& out, const uint8_t* typeAndData, uint32_t dataLength);
    bool BuildImageData(Sink& out);
    static uint8_t PaethPredictor(int a, int b, int c);
    // zlib's CRC of the bytes (stored big-endian in the file).
    uint32_t ComputeCrc(const uint8_t* data, uint32_t length);

    int32_t width_ = 0;
    int32_t height_ = 0;
    int colorType_ = 0;
    int32_t TransKey = -1;
    std::vector<uint8_t> samples_;  // the prepared rows, bottom row first
    size_t stride_ = 0;             // bytes from one prepared row to the next
    std::vector<uint8_t> palette_;  // "PLTE" and the triples
    std::vector<uint8_t> trans_;    // "tRNS" and the alpha bytes of a palette image
    ZlibLibrary zlib_;
};
