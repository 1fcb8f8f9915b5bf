// The GIF reader: finds the first frame of a GIF file, rebuilds it as a one-frame GIF and lets the system picture
// loader decode it; a transparent colour becomes real transparency.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

class cImage32;

class cGIFparser {
public:
    // Reads the first frame of the GIF in inStream[streamOffset, streamOffset + streamLength) into cHost (a length
    // of 0 means the rest of the array; the window is cut at the array's end). True when the bytes were taken as
    // a GIF: either cHost holds the frame, or the file broke off or was damaged, and cHost has no image.
    // False when the bytes are not a GIF this reader can use.
    bool LoadStream(std::span<const uint8_t> inStream, cImage32& cHost, int32_t streamOffset = 0,
                    int32_t streamLength = 0);

private:
    friend struct cGIFparserTestAccess;

    bool pvExtractFirstFrame(cImage32& cHost);
    // Steps over data sub-blocks and their terminator; position ends on the byte after the terminator.
    void pvSkipSubBlocks(int64_t& position) const;
    // Decodes the rebuilt frame. transIndex -1: no transparent colour. tablePosition: the frame's own colour
    // table in the source (its colours replace the grey ramp of the rebuilt frame).
    bool pvConvertFrameTo32bpp(int32_t& transIndex, int64_t& tablePosition, cImage32& cHost);
    // Colours the image from the decoded frame's indices: row y of `rows` (packed 1, 2, 4 or 8 bits, most
    // significant first, or 32-bit pixels whose blue byte is the index) becomes image row y; the transparent
    // index stays (0, 0, 0, 0). An index whose colour lies outside the source raises a subscript error.
    void pvIndicesToColours(const uint8_t* rows, int32_t rowBytes, int32_t bitsPerPixel, int32_t transIndex,
                            int64_t tablePosition, cImage32& cHost) const;
    // The source byte at a position; a position outside the source raises a subscript error.
    uint8_t pvByte(int64_t position) const;

    std::span<const uint8_t> view_;
    std::vector<uint8_t> frame_;  // the rebuilt one-frame GIF
};
