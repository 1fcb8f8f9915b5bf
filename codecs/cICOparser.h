// The icon and cursor reader: reads the directory of an icon or cursor file, picks the entry that best fits a
// wanted size and bit depth and decodes it (bitmap entries with palette, colour bits and AND mask, or whole PNG
// files), and turns icon and cursor handles into a cImage32.
#pragma once
#include <windows.h>

#include <cstdint>
#include <span>
#include <vector>

#include "base/ByteReader.h"
#include "base/GdiplusToken.h"

class cImage32;

class cICOparser {
public:
    // The directory of the last LoadStream (meaningful when it returned true) or handle conversion; each of
    // them starts afresh. Index runs from 1 to IconCount(); other indexes give 0 (false).
    int32_t IconCount() const { return idCount_; }
    // The entry's size: a PNG entry's is the PNG's own (from its header), a bitmap entry's the directory's, where
    // a stored size of 0 reads as 256.
    int32_t Width(int32_t Index) const;
    int32_t Height(int32_t Index) const;
    bool IsIconPNG(int32_t Index) const;
    int32_t bitDepth(int32_t Index) const;
    // Palette entries that fit in the entry beside its colour bits and mask (0 above 8 bits per pixel).
    int32_t ColorCount(int32_t Index) const;
    // Where the entry's colour bits start in the file: after its header and a full palette.
    int64_t ColorByteOffset(int32_t Index) const;

    // Reads the icon or cursor file in inStream[streamOffset, streamOffset + streamLength) (a length of 0 is
    // replaced by the rest of the array and written back). True when it is a valid icon or cursor directory,
    // whether or not an image was made; then, with cHost given, the entry ChosenEntry names is decoded into it.
    // Writes into the caller's array: the bit count of a bitmap entry whose header has none, and the header of
    // the entry it decodes.
    bool LoadStream(std::span<uint8_t> inStream, int32_t desiredWidth, int32_t desiredHeight, cImage32* cHost,
                    int32_t streamOffset, int32_t& streamLength, int32_t icoBitDepth, GdiplusToken GlobalToken = 0,
                    int32_t icoOrdinal = 0);
    // The entry that LoadStream decodes (0: none), once the directory is read: the entry that best fits
    // desiredWidth x desiredHeight (below 1: 32) at icoBitDepth bits; with an ordinal above 0, of the entries of
    // exactly that size and depth the one with that many of them before it, where the file has it (entries alike
    // in size and depth are otherwise told apart by nothing).
    int32_t ChosenEntry(int32_t desiredWidth, int32_t desiredHeight, int32_t icoBitDepth, int32_t icoOrdinal) const;
    // How many entries of the same size and depth come before entry Index.
    int32_t Ordinal(int32_t Index) const;

    // Converts an icon or cursor handle (the handle stays the caller's). True when cHost received the image.
    bool ConvertstdPicTo32bpp(HICON Handle, cImage32& cHost);

private:
    friend struct cICOparserTestAccess;

    // One directory entry as stored, with the reader's adjustments, and the facts read from its data.
    struct Entry {
        uint8_t bWidth = 0;
        uint8_t bHeight = 0;
        uint8_t bColorCount = 0;
        uint8_t bReserved = 0;
        uint16_t wPlanes = 0;  // 1, or 255 for a PNG entry
        uint16_t wBitCount = 0;
        uint32_t dwBytesInRes = 0;
        uint32_t dwImageOffset = 0;
        uint32_t headerSize = 0;  // the entry's first 32-bit value (biSize of a bitmap entry)
        int32_t fullWidth = 0;    // the size of a PNG entry or a converted handle, which may exceed 256
        int32_t fullHeight = 0;
    };
    static constexpr uint16_t kPngMark = 255;

    const Entry* pvEntry(int32_t Index) const;
    int64_t pvMaskByteOffset(int32_t Index) const;
    int64_t pvColorByteCount(int32_t Index) const;
    int64_t pvMaskByteCount(int32_t Index) const;
    int32_t pvSelectBestEntry(int32_t desiredWidth, int32_t desiredHeight, int32_t desiredDepth) const;
    bool pvReadPngEntryHeader(int32_t Index, ByteReader& file);
    bool pvDecodeBitmapEntry(int32_t Index, cImage32& cHost);
    void pvApplyAlphaOrMask(int32_t Index, cImage32& image);

    int16_t idReserved_ = 0;
    int16_t idType_ = 0;
    int16_t idCount_ = 0;
    std::vector<Entry> entries_;
    std::span<uint8_t> view_;    // the file, or the mask of a converted handle
    std::vector<uint8_t> mask_;  // a converted handle's AND mask
};
