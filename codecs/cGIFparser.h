// The GIF reader: finds the first frame of a GIF file, rebuilds it as a one-frame GIF and lets the system picture
// loader decode it; a transparent colour becomes real transparency.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "base/ByteReader.h"

class cImage32;

// Keeps nothing between calls.
class cGIFparser {
public:
    // Reads the first frame of the GIF in inStream[streamOffset, streamOffset + streamLength) into cHost (a length
    // of 0 means the rest of the array; the window is cut at the array's end). True when the bytes were taken as
    // a GIF: either cHost holds the frame, or the file broke off or was damaged, and cHost has no image.
    // False when the bytes are not a GIF this reader can use.
    bool LoadStream(std::span<const uint8_t> inStream, cImage32& cHost, int32_t streamOffset = 0,
                    int32_t streamLength = 0);
    // The size of the first frame (the picture LoadStream makes) from its image block, nothing decoded: false when
    // the bytes are no GIF that LoadStream would find a frame in.
    static bool HeaderSize(std::span<const uint8_t> view, int32_t& width, int32_t& height);

private:
    friend struct cGIFparserTestAccess;

    // Where the first frame's blocks lie, and the colour table it is drawn with.
    struct FirstFrame {
        int64_t entries = 0;       // entries of the colour table in use (0: none)
        int64_t headerLength = 0;  // the header with the global colour table
        bool transparent = false, haveControl = false, localTable = false;
        int32_t transIndex = -1;
        int64_t controlPosition = 0;  // the last graphic control block before the frame
        int64_t imageStart = 0, imageEnd = 0;  // the image block, from its separator to its last byte
    };
    // Walks the blocks up to the first frame: false when there is none or it has no colour table; a file that
    // breaks off raises a subscript error.
    static bool pvFindFirstFrame(ByteReader& gif, FirstFrame& frame);
    // Finds the first frame and decodes it; damage raises a subscript error.
    bool pvExtractFirstFrame(ByteReader& gif, cImage32& cHost);
    // Decodes the rebuilt one-frame GIF. transIndex -1: no transparent colour. tablePosition: the frame's own
    // colour table in the source (its colours replace the grey ramp of the rebuilt frame).
    bool pvConvertFrameTo32bpp(std::vector<uint8_t>& frame, int32_t transIndex, int64_t tablePosition,
                               ByteReader& gif, cImage32& cHost);
    // Colours the image from the decoded frame's indices: row y of `rows` (packed 1, 2, 4 or 8 bits, most
    // significant first, or 32-bit pixels whose blue byte is the index) becomes image row y; the transparent
    // index stays (0, 0, 0, 0). An index whose colour lies outside the source raises a subscript error.
    void pvIndicesToColours(const uint8_t* rows, int32_t rowBytes, int32_t bitsPerPixel, int32_t transIndex,
                            int64_t tablePosition, ByteReader& gif, cImage32& cHost) const;
};
