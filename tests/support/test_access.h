// The private members tests (and benchmarks) may reach, one access struct per class that names it a friend.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "base/ByteReader.h"
#include "codecs/cCDECL.h"
#include "codecs/cGDIPlus.h"
#include "codecs/cGIFparser.h"
#include "codecs/cICOparser.h"
#include "codecs/cPNGparser.h"
#include "engine/cImage32.h"

// The image setters that only the program's image code may call.
struct ImageCodeTestAccess {
    static void SetAlpha(cImage32& img, bool alpha) { img.Alpha(alpha, {}); }
    static void SetType(cImage32& img, int32_t type) { img.ImageType(type, {}); }
    static void SetKept(cImage32& img, const std::vector<uint8_t>& bytes) { img.SetOriginalFormat(bytes, {}); }
    static RenderPath Path(const cImage32& img) { return img.LastRenderPath({}); }
    static BlendTarget Blended(const cImage32& img) { return img.LastBlendTarget({}); }
    // Whether the own blend may write straight into a device context's section (true) or always takes the round
    // trip through a 24-bit copy; returns the previous setting.
    static bool BlendInPlace(bool inPlace) { return cImage32::BlendInPlace(inPlace, {}); }
    // How many times the loader chain ran: every decode of a file or of bytes goes through it.
    static uint32_t ChainRuns() { return cImage32::ChainRuns({}); }
};

// The PNG reader's own decoder while GDI+ is present.
struct cPNGparserTestAccess {
    static void SkipGdiplus(cPNGparser& parser) { parser.tryGdiplus_ = false; }
};

// The GIF reader's colouring of decoded indices from a colour table in `source`.
struct cGIFparserTestAccess {
    static void Colour(std::span<const uint8_t> source, const uint8_t* rows, int32_t rowBytes, int32_t bitsPerPixel,
                       int32_t transIndex, int64_t tablePosition, cImage32& img) {
        ByteReader gif(source);
        cGIFparser().pvIndicesToColours(rows, rowBytes, bitsPerPixel, transIndex, tablePosition, gif, img);
    }
};

// The icon reader's choice among the entries of its last directory.
struct cICOparserTestAccess {
    static int32_t Select(const cICOparser& reader, int32_t w, int32_t h, int32_t depth) {
        return reader.pvSelectBestEntry(w, h, depth);
    }
};

// The GDI+ bridge's memory streams.
struct cGDIPlusTestAccess {
    static win::ComPtr<IStream> ArrayToStream(std::span<const uint8_t> bytes, size_t start) {
        return cGDIPlus::pvArrayToStream(bytes, start);
    }
    static bool StreamToArray(IStream* stream, std::vector<uint8_t>& bytes) {
        return cGDIPlus::pvStreamToArray(stream, bytes);
    }
};

// How many export look-ups the cdecl caller made.
struct cCDECLTestAccess {
    static uint32_t Lookups(const cCDECL& caller) { return caller.lookups_; }
};
