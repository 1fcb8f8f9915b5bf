// The side-by-side benchmark: the own inflate, PNG decoder, blend and scaling measured in one run against the best
// open-source peers (libdeflate and libspng, built from Debian's source packages by tools/build-peers.sh), the
// system (zlib, GDI+, AlphaBlend) and plain loops: limits (the memcpy of the output, the SSE2 blend) and
// references (the fused scale-and-blend loop, the drop shadow's box sums). The contenders of each comparison are
// interleaved; min / median / max per call and the ratio of the medians are printed, and
// every output is checked against the others after timing.
//
//   bench_compare.exe [PNGSUITE_FOLDER]      (the folder adds the 32 x 32 files of the public PNG suite)
#include <windows.h>
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_blend.h"
#include "bench/bench_inputs.h"
#include "bench/bench_picture.h"
#include "bench/bench_timer.h"
#include "codecs/Inflate.h"
#include "codecs/cGDIPlus.h"
#include "codecs/cPNGparser.h"
#include "engine/cImage32.h"
#include "engine/modParsers.h"
#include "support/decoded_pixels.h"
#include "support/test_access.h"

#ifdef QV_PEER_LIBDEFLATE
#include <libdeflate.h>
#endif
#ifdef QV_PEER_LIBSPNG
#include <spng.h>
#endif

namespace {

using benchinputs::Bytes;
using benchinputs::Sample;
using benchinputs::zlib;

// ---------------------------------------------------------------------------------------------------------------
// Inflate

void BenchInflate(Verdicts& v, const Sample& s, const char* tag, int rounds) {
    // Each sample is decoded whole into buffers of exactly the raw size; the own inflate's input
    // is the compressed data with a zero tail of half its length plus one appended, e.g. 1000
    // bytes of compressed data become 1501.
    std::printf("\nInflate, %s: %zu bytes of rows from %zu compressed\n", s.name, s.raw.size(), s.idat.size());
    Bytes input = s.idat;  // as the PNG reader hands it over: the gathered data and a zero tail
    input.resize(input.size() + input.size() / 2 + 1, 0);
    const size_t n = s.raw.size();
    Bytes own(n), deflate(n), viaZlib(n), copy(n);
    bool ownOk = false, zlibOk = false;
#ifdef QV_PEER_LIBDEFLATE
    bool deflateOk = false;
#endif

    std::vector<Contender> cs;
    // The own inflate is asked for exactly n bytes of output, and its boolean result is kept for
    // the check after timing.
    cs.push_back({"own inflate", [&] { ownOk = cInflate().Inflate(own, input, static_cast<int32_t>(n)); }});
#ifdef QV_PEER_LIBDEFLATE
    // The same work as the own inflate: the deflate data after the two header bytes, no Adler-32 check of the
    // trailer, and a decompressor made for the call (the own inflate keeps no state between calls either).
    cs.push_back({"libdeflate 1.14 (raw deflate, no Adler-32)", [&] {
                      // The compressed data keeps its 2-byte zlib header and 4-byte Adler-32
                      // trailer, so the raw deflate stream starts at offset 2 and is 6 bytes
                      // shorter; the size test guards that subtraction. A decompressor that could
                      // not be made counts as a failure.
                      libdeflate_decompressor* d = libdeflate_alloc_decompressor();
                      size_t written = 0;
                      deflateOk = d && s.idat.size() > 6 &&
                                  libdeflate_deflate_decompress(d, s.idat.data() + 2, s.idat.size() - 6,
                                                                deflate.data(), n, &written) == LIBDEFLATE_SUCCESS &&
                                  written == n;
                      libdeflate_free_decompressor(d);
                  }});
#endif
    // uncompress takes the output capacity in `size` and writes back the bytes it produced; a
    // result of 0 is zlib's success code, and the size must also come out as n.
    cs.push_back({"zlib uncompress (zlib1.dll, checks Adler-32)", [&] {
                      unsigned long size = static_cast<unsigned long>(n);
                      zlibOk = zlib.uncompress(viaZlib.data(), &size, s.idat.data(),
                                               static_cast<unsigned long>(s.idat.size())) == 0 &&
                               size == n;
                  }});
    cs.push_back({"memcpy of the output (limit)", [&] { std::memcpy(copy.data(), s.raw.data(), n); }});
    Measure(cs, rounds);
    PrintTimes(cs);

    // The outputs from the timing rounds are overwritten with a fill byte before one more run, so
    // a contender that stopped writing cannot pass the comparison with bytes left over from
    // earlier rounds.
    for (Bytes* b : {&own, &deflate, &viaZlib}) std::fill(b->begin(), b->end(), uint8_t{0x5A});
    for (auto& c : cs) c.run();
    v.Agree(std::string("inflate ") + tag + ": own", ownOk && own == s.raw);
    v.Agree(std::string("inflate ") + tag + ": zlib", zlibOk && viaZlib == s.raw);
#ifdef QV_PEER_LIBDEFLATE
    v.Agree(std::string("inflate ") + tag + ": libdeflate", deflateOk && deflate == s.raw);
    // With libdeflate built, it is the second contender, so cs[1] is libdeflate here.
    v.Ratio(std::string("inflate ") + tag + ": own / libdeflate, same work", cs[0], cs[1], 1.5);
#else
    std::printf("    (libdeflate not built: tools/build-peers.sh)\n");
#endif
    // zlib is always second to last, as the memcpy is pushed last: index 2 of 4 with libdeflate,
    // index 1 of 3 without.
    v.Ratio("own / zlib", cs[0], cs[cs.size() - 2]);
    v.Ratio("own / memcpy", cs[0], cs.back());
}

// ---------------------------------------------------------------------------------------------------------------
// PNG decode

// A decoded picture as the engine keeps it: premultiplied B, G, R, A, rows bottom-up.
Bytes EnginePixels(const cImage32& image) {
    // An image without a handle gives empty bytes, which no check treats as a match. Otherwise the
    // bytes are its scan width (bytes per row) times its height.
    if (!image.Handle()) return {};
    const uint8_t* p = image.BitsPointer();
    return Bytes(p, p + static_cast<size_t>(image.scanWidth()) * image.Height());
}

#ifdef QV_PEER_LIBSPNG
// Decodes to 8-bit RGBA in a fresh buffer, as a caller of the library does per picture.
struct SpngResult {
    bool ok = false;
    uint32_t width = 0, height = 0;
    Bytes rgba;
};

// Every step must return 0. The context is freed on each path after it was made, and r.ok stays
// false when any step fails. The width and height are set only once the header was read.
SpngResult DecodeSpng(const uint8_t* data, size_t size) {
    SpngResult r;
    spng_ctx* ctx = spng_ctx_new(0);
    if (!ctx) return r;
    size_t bytes = 0;
    spng_ihdr ihdr{};
    if (spng_set_png_buffer(ctx, data, size) == 0 && spng_get_ihdr(ctx, &ihdr) == 0 &&
        spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &bytes) == 0) {
        r.rgba.resize(bytes);
        // SPNG_DECODE_TRNS applies a tRNS chunk's transparency, so palette and colour-key pictures
        // come out with alpha like the engine's.
        r.ok = spng_decode_image(ctx, r.rgba.data(), bytes, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) == 0;
        r.width = ihdr.width;
        r.height = ihdr.height;
    }
    spng_ctx_free(ctx);
    return r;
}

// The library's straight RGBA rows (top-down) premultiplied as the engine does it (c x a / 255, truncated).
Bytes Premultiplied(const SpngResult& r) {
    // Rows are flipped (top-down row y becomes stored row height - 1 - y), R and B are swapped
    // into B, G, R, A, and colours are premultiplied with truncation: colour 200 at alpha 128
    // gives 25600 / 255 = 100. Pixels with alpha 0 keep the buffer's zero bytes.
    Bytes out(static_cast<size_t>(r.width) * r.height * 4);
    for (uint32_t y = 0; y < r.height; ++y)
        for (uint32_t x = 0; x < r.width; ++x) {
            const uint8_t* s = &r.rgba[(static_cast<size_t>(y) * r.width + x) * 4];
            uint8_t* d = &out[(static_cast<size_t>(r.height - 1 - y) * r.width + x) * 4];
            const uint32_t a = s[3];
            if (a == 0) continue;
            d[0] = static_cast<uint8_t>(s[2] * a / 255);
            d[1] = static_cast<uint8_t>(s[1] * a / 255);
            d[2] = static_cast<uint8_t>(s[0] * a / 255);
            d[3] = static_cast<uint8_t>(a);
        }
    return out;
}
#endif

// The whole array is the stream (offset 0, full length). The parser gets the test-access
// SkipGdiplus call before loading.
void DecodeOwn(const Bytes& png, cImage32& image, GdiplusToken token) {
    cPNGparser parser;
    cPNGparserTestAccess::SkipGdiplus(parser);
    parser.LoadStream(png, image, 0, static_cast<int32_t>(png.size()), token);
}

void BenchPngDecode(Verdicts& v, const Sample& s, const char* tag, GdiplusToken token, bool gdiplus, int rounds) {
    std::printf("\nPNG decode, %s (fresh buffers every call): PNG of %zu bytes\n", s.name, s.png.size());
    cImage32 viaZlib, viaOwn, viaGdiplus;
    std::vector<Contender> cs;
    // Every call decodes into a fresh image, as a program loading a picture does.
    cs.push_back({"own decoder, zlib1.dll inflating", [&] {
                      cImage32 image;
                      DecodeOwn(s.png, image, token);
                  }});
    cs.push_back({"own decoder, own inflate", [&] {
                      // Both zlib library names point into a folder that is not expected to exist,
                      // so this contender runs the decoder with its own inflate; the names are set
                      // back at the end of the call so the next contender loads zlib1.dll again.
                      // Both switches are inside the timed call.
                      modParsers::SetZlibLibraryNames("C:\\qv-absent\\zlib1.dll", "C:\\qv-absent\\zlib.dll");
                      cImage32 image;
                      DecodeOwn(s.png, image, token);
                      modParsers::SetZlibLibraryNames("zlib1.dll", "zlib.dll");
                  }});
#ifdef QV_PEER_LIBSPNG
    SpngResult spng;
    cs.push_back({"libspng 0.7.3 (RGBA8)", [&] { spng = DecodeSpng(s.png.data(), s.png.size()); }});
#endif
    // GDI+ alone: the reader's road would fall back to the own decoder when GDI+ fails, and time that instead.
    if (gdiplus)
        cs.push_back({"GDI+ (Wine's)", [&] {
                          cImage32 image;
                          cGDIPlus().LoadWithGDIplus(L"", s.png, image, token);
                      }});
    Measure(cs, rounds);
    PrintTimes(cs);

    // The check decodes again outside the timing, with the same switch of library names, so the
    // two inflate paths are compared on fresh images.
    DecodeOwn(s.png, viaZlib, token);
    modParsers::SetZlibLibraryNames("C:\\qv-absent\\zlib1.dll", "C:\\qv-absent\\zlib.dll");
    DecodeOwn(s.png, viaOwn, token);
    modParsers::SetZlibLibraryNames("zlib1.dll", "zlib.dll");
    const Bytes zlibPixels = EnginePixels(viaZlib);
    v.Agree(std::string("PNG ") + s.name + ": own decoder through zlib and with its own inflate",
            !zlibPixels.empty() && zlibPixels == EnginePixels(viaOwn));
#ifdef QV_PEER_LIBSPNG
    spng = DecodeSpng(s.png.data(), s.png.size());
    v.Agree(std::string("PNG ") + s.name + ": own decoder and libspng", spng.ok && Premultiplied(spng) == zlibPixels);
    // strcmp returns nonzero for any tag other than "setup screen", so the photo passes 0 as the
    // third argument and the setup screen passes 1.0.
    v.Ratio(std::string("PNG ") + tag + ": own (zlib) / libspng", cs[0], cs[2], std::strcmp(tag, "setup screen") ? 0 : 1.0);
    v.Ratio(std::string("PNG ") + tag + ": own (own inflate) / libspng", cs[1], cs[2]);
#else
    std::printf("    (libspng not built: tools/build-peers.sh)\n");
#endif
    if (!gdiplus) return;
    v.Ratio("own (zlib) / GDI+", cs[0], cs.back());
    // GDI+'s pixels against the own decoder's, within the rounding the load tests allow GDI+.
    const bool loaded = cGDIPlus().LoadWithGDIplus(L"", s.png, viaGdiplus, token);
    const bool sameSize = loaded && viaGdiplus.Width() == viaZlib.Width() && viaGdiplus.Height() == viaZlib.Height();
    const int largest = sameSize ? decoded::LargestDifference(EnginePixels(viaGdiplus), zlibPixels) : -1;
    std::string what = std::string("PNG ") + s.name + ": GDI+ and the own decoder";
    if (!loaded)
        what += " (GDI+ decoded nothing)";
    else if (!sameSize)
        what += " (GDI+ decoded " + std::to_string(viaGdiplus.Width()) + " x " + std::to_string(viaGdiplus.Height()) +
                " pixels)";
    else
        what += " (largest difference " + std::to_string(largest) + " per byte, " +
                std::to_string(decoded::kGdiplusTolerance) + " allowed)";
    const bool agree = !zlibPixels.empty() && largest >= 0 && largest <= decoded::kGdiplusTolerance;
    // Only an agreeing GDI+ result is printed here with its largest difference; a failing one is
    // reported through Agree with the same text.
    if (agree) std::printf("    %s\n", what.c_str());
    v.Agree(what, agree);
}

void BenchPngSuite(Verdicts& v, const std::filesystem::path& folder, GdiplusToken token, int rounds) {
    struct File {
        std::string name;
        Bytes bytes;
    };
    std::vector<File> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Files whose name starts with 'x' are skipped, as are files without the .png extension.
        if (entry.path().extension() != ".png" || name[0] == 'x') continue;  // x...: deliberately damaged
        std::ifstream in(entry.path(), std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // 32 x 32 pictures only: the width and height in the header.
        if (bytes.size() < 24 || bytes[16] || bytes[17] || bytes[18] || bytes[19] != 32 || bytes[20] || bytes[21] ||
            bytes[22] || bytes[23] != 32)
            continue;
        files.push_back({name, std::move(bytes)});
    }
    // Sorting by name fixes the order of decoding and of the printed results, whatever order the
    // directory listing gives.
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.name < b.name; });
    std::printf("\nPNG decode, the %zu pictures of 32 x 32 in the PNG suite, all decoded per call\n", files.size());
    if (files.empty()) return;
    std::vector<Contender> cs;
    cs.push_back({"own decoder, zlib1.dll inflating", [&] {
                      for (const File& f : files) {
                          cImage32 image;
                          DecodeOwn(f.bytes, image, token);
                      }
                  }});
#ifdef QV_PEER_LIBSPNG
    cs.push_back({"libspng 0.7.3 (RGBA8)", [&] {
                      for (const File& f : files) DecodeSpng(f.bytes.data(), f.bytes.size());
                  }});
#endif
    Measure(cs, rounds);
    PrintTimes(cs);
#ifdef QV_PEER_LIBSPNG
    // 16-bit samples, gamma and background chunks are read differently by design; the pictures of 8 bits or
    // fewer per sample must agree.
    int compared = 0;
    for (const File& f : files) {
        // Byte 24 is the bit depth, so pictures with 16-bit samples are left out of the
        // comparison.
        if (f.bytes[24] == 16) continue;
        cImage32 image;
        DecodeOwn(f.bytes, image, token);
        const SpngResult r = DecodeSpng(f.bytes.data(), f.bytes.size());
        v.Agree("PNG suite " + f.name + ": own decoder and libspng", r.ok && Premultiplied(r) == EnginePixels(image));
        ++compared;
    }
    std::printf("    %d pictures of up to 8 bits per sample compared with libspng's\n", compared);
    v.Ratio("PNG suite 32x32: own (zlib) / libspng", cs[0], cs[1], 1.5);

    // The total hides where each decoder is strong: the same comparison per kind of picture (colour type and bit
    // depth), all of the kind's pictures decoded per call, and the kind's basic picture (basn...) alone.
    std::printf("\nPNG decode of the suite's 32 x 32 pictures per kind, own decoder (zlib1.dll) / libspng, medians per "
                "file\n");
    std::map<std::pair<int, int>, std::vector<const File*>> kinds;
    // The groups are keyed by colour type and then bit depth, read from IHDR bytes 25 and 24.
    for (const File& f : files) kinds[{f.bytes[25], f.bytes[24]}].push_back(&f);
    auto compare = [&](const std::vector<const File*>& group) {
        // Each group is decoded about 48 times per measured call: a group of 5 pictures is
        // repeated 9 times (48 / 5), and a group of more than 48 is decoded once.
        const int repeat = std::max(1, 48 / static_cast<int>(group.size()));
        std::vector<Contender> pair = {{"own", [&] {
                                            for (const File* f : group) {
                                                cImage32 image;
                                                DecodeOwn(f->bytes, image, token);
                                            }
                                        }, repeat},
                                       {"libspng", [&] {
                                            for (const File* f : group) DecodeSpng(f->bytes.data(), f->bytes.size());
                                        }, repeat}};
        Measure(pair, rounds);
        return pair;
    };
    for (const auto& [kind, group] : kinds) {
        const char* type = kind.first == 0   ? "greyscale"
                           : kind.first == 2 ? "RGB"
                           : kind.first == 3 ? "palette"
                           : kind.first == 4 ? "grey + alpha"
                           : kind.first == 6 ? "RGBA"
                                             : "other";
        const std::string what = std::string(type) + " " + std::to_string(kind.second) + "-bit (" +
                                 std::to_string(group.size()) + ")";
        const std::vector<Contender> all = compare(group);
        // The medians are per call of the whole group in ms; times 1000 and divided by the group's
        // size they give microseconds per picture.
        std::printf("    %-24s own %5.1f us, libspng %5.1f us: %5.2fx", what.c_str(),
                    all[0].ms.median * 1000 / group.size(), all[1].ms.median * 1000 / group.size(),
                    all[0].ms.median / all[1].ms.median);
        for (const File* f : group)
            if (f->name.rfind("basn", 0) == 0) {
                const std::vector<Contender> basic = compare({f});
                std::printf("   %s: own %5.1f us, libspng %5.1f us: %5.2fx", f->name.substr(0, 8).c_str(),
                            basic[0].ms.median * 1000, basic[1].ms.median * 1000,
                            basic[0].ms.median / basic[1].ms.median);
            }
        std::printf("\n");
    }
#endif
}

// ---------------------------------------------------------------------------------------------------------------
// Blend and scaling

using benchblend::ReferenceBlend;
using benchblend::ReferenceBlendRow;
using benchpicture::kHeight;
using benchpicture::kWidth;

// A memory device context holding a bottom-up 32-bit section.
struct Surface {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    uint8_t* bits = nullptr;
    int width, height;
    // A positive height in the header makes the section bottom-up. The bitmap stays selected until
    // the destructor selects the old object back, and only then is it deleted.
    Surface(int w, int h) : width(w), height(h) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        old = SelectObject(dc, bmp);
        bits = static_cast<uint8_t*>(p);
        Fill();
    }
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    void Fill() {  // an opaque, busy background
        // GdiFlush finishes pending GDI drawing before the section's memory is written or read
        // directly.
        GdiFlush();
        auto* p = reinterpret_cast<uint32_t*>(bits);
        // A multiplicative hash of the pixel index, shifted right 8 bits, gives 24 varying colour
        // bits, and the alpha byte is always 255.
        for (int i = 0; i < width * height; ++i) p[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    }
    Bytes Copy() const {
        GdiFlush();
        return Bytes(bits, bits + static_cast<size_t>(width) * height * 4);
    }
};

enum class Use { AlphaBlend, Own };

void Configure(cImage32& img, Use use, bool bilinear) {
    // The own blend and AlphaBlend are chosen per call, GDI+ is turned off and the image gets no
    // GDI+ token, so only the named path draws.
    img.isAlphaBlendFriendly(use == Use::AlphaBlend);
    img.isGDIplusEnabled(false);
    img.gdiToken(0);
    img.HighQualityInterpolation(bilinear);
}

void BenchBlend(Verdicts& v, cImage32& img, int rounds) {
    std::printf("\nBlend of the %d x %d picture at its own size (36%% transparent, 31%% partly, 32%% opaque)\n", kWidth,
                kHeight);
    Surface surface(kWidth, kHeight);
    cImage32 host, hostStart;
    host.InitializeDIB(kWidth, kHeight);
    hostStart.InitializeDIB(kWidth, kHeight);
    // The host image starts from the same busy background as the surface, and resetHost copies
    // that start back before each checked run.
    std::memcpy(hostStart.BitsPointer(), surface.bits, static_cast<size_t>(kWidth) * kHeight * 4);
    auto resetHost = [&] { std::memcpy(host.BitsPointer(), hostStart.BitsPointer(), static_cast<size_t>(kWidth) * kHeight * 4); };
    const size_t rowBytes = static_cast<size_t>(kWidth) * 4;

    for (bool intoHost : {true, false})
        for (int32_t percent : {100, 50}) {
            // Integer percent to opacity: 100 gives 255 and 50 gives 12750 / 100 = 127.
            const uint32_t O = static_cast<uint32_t>(percent * 255 / 100);
            auto own = [&, intoHost, percent] {
                Configure(img, Use::Own, false);
                // With intoHost the device context is null and the host image is passed as the
                // target; otherwise the picture is drawn onto the surface.
                img.Render(intoHost ? nullptr : surface.dc, 0, 0, 0, 0, 0, 0, 0, 0, percent, true, false,
                           intoHost ? &host : nullptr);
            };
            auto reference = [&, intoHost, O] {
                GdiFlush();
                uint8_t* d = intoHost ? host.BitsPointer() : surface.bits;
                const uint8_t* s = img.BitsPointer();
                // keepAlpha follows intoHost: the host image keeps its alpha bytes, while a device
                // context's alpha bytes are cleared, as the engine does for each target.
                for (int y = 0; y < kHeight; ++y) ReferenceBlendRow(d + y * rowBytes, s + y * rowBytes, kWidth, O, intoHost);
            };
            auto system = [&, intoHost, percent] {
                Configure(img, Use::AlphaBlend, false);
                img.Render(intoHost ? nullptr : surface.dc, 0, 0, 0, 0, 0, 0, 0, 0, percent, true, false,
                           intoHost ? &host : nullptr);
                GdiFlush();
            };
            const std::string where = intoHost ? "host image" : "device context";
            std::printf("  into a %s, opacity %u\n", where.c_str(), O);
            // The third field of each contender is a repeat count: 8 for the two blends and 4 for
            // AlphaBlend.
            std::vector<Contender> cs = {{"own blend", own, 8}, {"SSE2 reference loop (limit)", reference, 8},
                                         {"AlphaBlend", system, 4}};
            Measure(cs, rounds);
            PrintTimes(cs);
            Bytes ownOut, refOut;
            // Each output is taken from the same starting bytes, the host reset or the surface
            // refilled before its run.
            intoHost ? resetHost() : surface.Fill();
            own();
            ownOut = intoHost ? EnginePixels(host) : surface.Copy();
            intoHost ? resetHost() : surface.Fill();
            reference();
            refOut = intoHost ? EnginePixels(host) : surface.Copy();
            v.Agree("blend into a " + where + " at " + std::to_string(O) + ": own and reference", ownOut == refOut);
            v.Ratio("blend, " + where + ", opacity " + std::to_string(O) + ": own / SSE2 loop", cs[0], cs[1], 1.3);
            v.Ratio("own / AlphaBlend", cs[0], cs[2]);
        }
}

// The fused reference of resampling while blending: one pass over the destination, each group of four output
// pixels sampled into a register and blended there by the reference blend, nothing written in between. The
// source column (or column pair and its factors) of every output column is worked out once per call, as the
// engine does. Nearest neighbour gathers the four source pixels; bilinear is the engine's rule (per channel the
// sum, in double precision and in the same order, of each byte times its column and row factors, rounded down;
// a factor of 0 adds nothing) with two channels per SSE2 register.
void FusedScaleBlend(const cImage32& img, Surface& surface, int Wo, int Ho, bool bilinear) {
    GdiFlush();
    const int W = img.Width(), H = img.Height();
    // The ratios map an output coordinate to its source position: x × xRatio is the source column.
    const double xRatio = static_cast<double>(W) / Wo, yRatio = static_cast<double>(H) / Ho;
    const uint8_t* src = img.BitsPointer();
    const size_t srcStride = static_cast<size_t>(W) * 4, dstStride = static_cast<size_t>(surface.width) * 4;
    struct Axis {
        int i, next;  // next: the offset of the second pixel (0 when its factor is 0)
        double w0, w1;
    };
    // For a position f: a whole part at or past the last pixel clamps to the last with weights 1
    // and 0; otherwise w0 = 1 - t and w1 = 1 - |t - 1|, which is t for t in [0, 1). For f = 2.25:
    // index 2, w0 = 0.75, w1 = 0.25, second pixel one step on. For t = 0, w1 is 0 and `next` is 0,
    // so the second read stays on the same pixel.
    auto axis = [](double f, int last, int step) {
        const double whole = std::floor(f);
        if (!(whole < last)) return Axis{last, 0, 1, 0};
        const double t = f - whole;
        const double w1 = 1.0 - std::fabs(t - 1.0);
        return Axis{static_cast<int>(whole), w1 != 0 ? step : 0, 1.0 - std::fabs(t), w1};
    };
    // Only the table for the chosen way is filled; the other stays empty.
    std::vector<int> columns(static_cast<size_t>(bilinear ? 0 : Wo));
    std::vector<Axis> axes(static_cast<size_t>(bilinear ? Wo : 0));
    for (int x = 0; x < Wo; ++x) {
        if (bilinear)
            axes[x] = axis(x * xRatio, W - 1, 4);
        else
            columns[x] = std::min(static_cast<int>(std::floor(x * xRatio)), W - 1) * 4;
    }
    // Opacity 255 onto a device context, so the blend clears the destination's alpha byte.
    const ReferenceBlend blend(255, false);
    const __m128i zero = _mm_setzero_si128();
    auto load = [](const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    // Four bytes as two pairs of doubles.
    auto widen = [&](uint32_t v, __m128d& lo, __m128d& hi) {
        const __m128i w = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), zero), zero);
        lo = _mm_cvtepi32_pd(w);
        hi = _mm_cvtepi32_pd(_mm_srli_si128(w, 8));
    };
    for (int y = 0; y < Ho; ++y) {  // stored rows, bottom-up in both
        // Destination rows start at surface.height - Ho, putting the output's bottom row Ho rows
        // below the surface's top: the picture sits at the top left of the bottom-up surface.
        uint8_t* d = surface.bits + (surface.height - Ho + y) * dstStride;
        if (!bilinear) {
            const uint8_t* r = src + std::min(static_cast<int>(std::floor(y * yRatio)), H - 1) * srcStride;
            int x = 0;
            for (; x + 4 <= Wo; x += 4)
                blend.Four(d + x * 4, _mm_set_epi32(static_cast<int>(load(r + columns[x + 3])),
                                                    static_cast<int>(load(r + columns[x + 2])),
                                                    static_cast<int>(load(r + columns[x + 1])),
                                                    static_cast<int>(load(r + columns[x]))));
            for (; x < Wo; ++x) blend.One(d + x * 4, load(r + columns[x]));
            continue;
        }
        // The row axis steps by a whole source row, so ry.next is a row offset, 0 when the lower
        // row's factor is 0.
        const Axis ry = axis(y * yRatio, H - 1, static_cast<int>(srcStride));
        const uint8_t* r0 = src + ry.i * srcStride;
        const __m128d rw0 = _mm_set1_pd(ry.w0), rw1 = _mm_set1_pd(ry.w1);
        auto sample = [&](int x) -> uint32_t {
            const Axis& ax = axes[x];
            const uint8_t* p = r0 + ax.i * 4;
            const uint32_t p00 = load(p), p01 = load(p + ax.next), p10 = load(p + ry.next),
                           p11 = load(p + ry.next + ax.next);
            // Four transparent source pixels give 0 at once; the weighted sum would give 0 too.
            if ((p00 | p01 | p10 | p11) == 0) return 0;
            // cw holds (w0, w1) in its low and high halves. Multiplied by each row factor, each
            // product is broadcast to both halves, so one register weights two channels at once.
            const __m128d cw = _mm_set_pd(ax.w1, ax.w0);
            const __m128d top = _mm_mul_pd(cw, rw0), bottom = _mm_mul_pd(cw, rw1);  // (w00, w01), (w10, w11)
            const __m128d w00 = _mm_unpacklo_pd(top, top), w01 = _mm_unpackhi_pd(top, top);
            const __m128d w10 = _mm_unpacklo_pd(bottom, bottom), w11 = _mm_unpackhi_pd(bottom, bottom);
            __m128d a0, a1, b0, b1, c0, c1, e0, e1;
            // Each pixel is widened into blue and green in the `lo` doubles and red and alpha in
            // the `hi` ones.
            widen(p00, a0, a1), widen(p01, b0, b1), widen(p10, c0, c1), widen(p11, e0, e1);
            auto sum = [&](__m128d a, __m128d b, __m128d c, __m128d e) {
                return _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(a, w00), _mm_mul_pd(b, w01)), _mm_mul_pd(c, w10)),
                                  _mm_mul_pd(e, w11));
            };
            // The truncating conversion rounds the non-negative sums down, as the engine does. The
            // two packs narrow them to bytes, saturating at 255.
            const __m128i lo = _mm_cvttpd_epi32(sum(a0, b0, c0, e0)), hi = _mm_cvttpd_epi32(sum(a1, b1, c1, e1));
            const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(lo, hi), zero);
            return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, zero)));
        };
        int x = 0;
        for (; x + 4 <= Wo; x += 4)
            blend.Four(d + x * 4, _mm_set_epi32(static_cast<int>(sample(x + 3)), static_cast<int>(sample(x + 2)),
                                                static_cast<int>(sample(x + 1)), static_cast<int>(sample(x))));
        for (; x < Wo; ++x) blend.One(d + x * 4, sample(x));
    }
}

void BenchScale(Verdicts& v, cImage32& img, int rounds) {
    const struct {
        const char* name;
        int w, h;
    } sizes[] = {{"up 1.5x to 1017 x 621", kWidth * 3 / 2, kHeight * 3 / 2}, {"down to 339 x 207", kWidth / 2, kHeight / 2}};
    for (const auto& size : sizes) {
        Surface surface(size.w, size.h);
        for (bool bilinear : {false, true}) {
            const char* kind = bilinear ? "bilinear" : "nearest neighbour";
            std::printf("\nScaling %s, %s, blended onto a device context (opacity 255)\n", size.name, kind);
            auto own = [&, bilinear] {
                Configure(img, Use::Own, bilinear);
                img.Render(surface.dc, 0, 0, size.w, size.h, 0, 0, 0, 0, 100, true, false);
            };
            auto reference = [&, bilinear] { FusedScaleBlend(img, surface, size.w, size.h, bilinear); };
            std::vector<Contender> cs = {{std::string("own ") + kind, own, 2},
                                         {"fused SSE2 reference (scale and blend, one pass)", reference, 2}};
            // AlphaBlend takes part only in the nearest-neighbour comparison; its output is not
            // checked against the others.
            if (!bilinear)
                cs.push_back({"AlphaBlend stretch", [&] {
                                  Configure(img, Use::AlphaBlend, false);
                                  img.Render(surface.dc, 0, 0, size.w, size.h, 0, 0, 0, 0, 100, true, false);
                                  GdiFlush();
                              }, 2});
            Measure(cs, rounds);
            PrintTimes(cs);
            surface.Fill();
            own();
            const Bytes ownOut = surface.Copy();
            surface.Fill();
            reference();
            v.Agree(std::string("scaling ") + size.name + ", " + kind + ": own and reference", ownOut == surface.Copy());
            // Scaling up passes 1.5 as Ratio's third argument and scaling down passes 0.
            v.Ratio(std::string("scale ") + (size.w > kWidth ? "up " : "down ") + kind + ": own / fused loop", cs[0],
                    cs[1], size.w > kWidth ? 1.5 : 0);
            if (!bilinear) v.Ratio("own / AlphaBlend stretch", cs[0], cs[2]);
        }
    }
}

// Whether two contenders leave the same bytes on the surface, each drawing onto it freshly filled.
bool SameOutput(Surface& surface, const Contender& a, const Contender& b) {
    // Filling before each run starts both contenders from the same background.
    surface.Fill();
    a.run();
    const Bytes first = surface.Copy();
    surface.Fill();
    b.run();
    return first == surface.Copy();
}

// A repaint's blends onto a back buffer: pictures of five sizes one after another, each with its own clip
// rectangle and origin, as a form composes its controls; and the drop shadow with its working bitmaps.
void BenchWorkingBitmaps(Verdicts& v, cImage32& img, int rounds) {
    const struct {
        int x, y, w, h;
    } places[] = {{0, 0, kWidth, kHeight}, {231, 300, 216, 62}, {80, 260, 530, 20}, {239, 52, 199, 199}, {330, 330, 12, 12}};
    std::vector<std::unique_ptr<cImage32>> pictures;
    size_t pixels = 0;
    for (const auto& p : places) {
        pictures.emplace_back();
        // CopyImageTo is given each place's width and height, and the total of all five places'
        // pixels is printed.
        img.CopyImageTo(pictures.back(), p.w, p.h);
        pixels += static_cast<size_t>(p.w) * p.h;
    }
    std::printf("\nBlend of pictures of five sizes (%zu pixels) onto a back buffer, each with its clip rectangle and "
                "origin, opacity 255\n",
                pixels);
    Surface surface(kWidth, kHeight);
    auto repaint = [&](Use use) {
        for (size_t i = 0; i < std::size(places); ++i) {
            const auto& p = places[i];
            // SaveDC and RestoreDC bracket each picture, so its clip region and viewport origin do
            // not carry over to the next. The region is deleted right after selection, as
            // SelectClipRgn keeps its own copy.
            const int saved = SaveDC(surface.dc);
            HRGN clip = CreateRectRgn(p.x, p.y, p.x + p.w, p.y + p.h);
            SelectClipRgn(surface.dc, clip);
            DeleteObject(clip);
            SetViewportOrgEx(surface.dc, p.x, p.y, nullptr);
            Configure(*pictures[i], use, false);
            pictures[i]->Render(surface.dc, 0, 0, 0, 0, 0, 0, 0, 0, 100, true, false);
            RestoreDC(surface.dc, saved);
        }
        GdiFlush();
    };
    std::vector<Contender> cs = {
        {"own blend, in place", [&] { repaint(Use::Own); }, 4},
        {"own blend, round trip through 24-bit copies", [&] {
             // BlendInPlace returns the previous setting, which is restored after the repaint so
             // the other contenders run with it unchanged.
             const bool was = ImageCodeTestAccess::BlendInPlace(false);
             repaint(Use::Own);
             ImageCodeTestAccess::BlendInPlace(was);
         }, 4},
        {"AlphaBlend", [&] { repaint(Use::AlphaBlend); }, 4}};
    Measure(cs, rounds);
    PrintTimes(cs);
    v.Agree("blends onto a back buffer: in place and through the round trip", SameOutput(surface, cs[0], cs[1]));
    v.Ratio("back buffer: own in place / round trip", cs[0], cs[1]);
    v.Ratio("back buffer: own in place / AlphaBlend", cs[0], cs[2]);

    std::printf("\nDrop shadow of the picture, blur depth 4, colour 0x404040, drawn at 50%% where drawn\n");
    Surface target(kWidth + 8, kHeight + 8);
    // A reference for making the shadow, not a limit: the same box sums as a plain scalar loop, into memory kept
    // from call to call.
    Bytes kept(static_cast<size_t>(kWidth + 8) * (kHeight + 8) * 4);
    auto referenceShadow = [&] {
        // d = 8 is twice the blur depth of 4, and the box is (8 + 1) × (8 + 1) = 81 pixels.
        // `columns` keeps each column's alpha sum over the last 9 source rows, adding row Y and
        // dropping row Y - 9. `sum` does the same across 9 columns. The shadow is 8 pixels wider
        // and taller than the picture, and both source and output rows are walked from the top.
        const int d = 8, sw = kWidth + d, sh = kHeight + d;
        const uint8_t* src = img.BitsPointer();
        std::vector<uint32_t> columns(kWidth, 0);
        for (int Y = 0; Y < sh; ++Y) {
            if (Y < kHeight)
                for (int x = 0; x < kWidth; ++x) columns[x] += src[(static_cast<size_t>(kHeight - 1 - Y) * kWidth + x) * 4 + 3];
            if (Y - d - 1 >= 0 && Y - d - 1 < kHeight)
                for (int x = 0; x < kWidth; ++x)
                    columns[x] -= src[(static_cast<size_t>(kHeight - 1 - (Y - d - 1)) * kWidth + x) * 4 + 3];
            uint8_t* out = &kept[static_cast<size_t>(sh - 1 - Y) * sw * 4];
            uint32_t sum = 0;
            for (int X = 0; X < sw; ++X, out += 4) {
                if (X < kWidth) sum += columns[X];
                if (X - d - 1 >= 0 && X - d - 1 < kWidth) sum -= columns[X - d - 1];
                // The box average is the shadow's alpha: 81 fully opaque pixels give 81 × 255 / 81
                // = 255. The colour 0x40 is premultiplied by it with truncation, e.g. alpha 128
                // gives 64 × 128 / 255 = 32.
                const uint32_t a = sum / 81;
                out[3] = static_cast<uint8_t>(a);
                out[0] = out[1] = out[2] = static_cast<uint8_t>(a == 255 ? 0x40 : 0x40 * a / 255);
            }
        }
    };
    std::vector<Contender> shadow = {
        {"CreateDropShadow (a new image every call)", [&] { img.CreateDropShadow(4, 0x404040); }, 2},
        {"box sums into kept memory (scalar reference)", referenceShadow, 2},
        {"RenderDropShadow_JIT (kept working image)", [&] { img.RenderDropShadow_JIT(target.dc, 0, 0, 4, 0x404040, 50); }, 2},
        {"CreateDropShadow + Render (a new image)", [&] {
             // The shadow image made in the call is drawn at opacity 50, the same as the
             // drawn-at-once contender, so the two can be compared.
             img.CreateDropShadow(4, 0x404040)->Render(target.dc, 0, 0, 0, 0, 0, 0, 0, 0, 50, true, true);
         }, 2}};
    Measure(shadow, rounds);
    PrintTimes(shadow);
    v.Agree("drop shadow drawn at once and a new shadow image drawn", SameOutput(target, shadow[2], shadow[3]));
    // A shadow made outside the timing is compared with the reference box sums run once more into
    // `kept`.
    const auto made = img.CreateDropShadow(4, 0x404040);
    referenceShadow();
    v.Agree("drop shadow: CreateDropShadow and the reference box sums", EnginePixels(*made) == kept);
    v.Ratio("CreateDropShadow / box sums into kept memory", shadow[0], shadow[1]);
    v.Ratio("RenderDropShadow_JIT / CreateDropShadow + Render", shadow[2], shadow[3]);
}

}  // namespace

int main(int argc, char** argv) {
    // zlib1.dll must load, as the samples are compressed with it.
    if (!zlib.Load()) {
        std::printf("zlib1.dll not found: the benchmark needs it to make its inputs\n");
        return 1;
    }
    std::printf("Times per call in ms: min / median / max over interleaved rounds. Peers:%s%s\n",
#ifdef QV_PEER_LIBDEFLATE
                " libdeflate 1.14",
#else
                " (no libdeflate)",
#endif
#ifdef QV_PEER_LIBSPNG
                " libspng 0.7.3"
#else
                " (no libspng)"
#endif
    );
    Verdicts v;
    cGDIPlus bridge;
    GdiplusToken token = 0;
    // The token filled here is handed to every decoder. When GDI+ came up, it is passed back to
    // StartStopGDIplus before the program exits.
    const bool gdiplus = bridge.isGDIplusOk(token, true);

    // The true flag gives the screen sample alpha, matching its RGBA name, while the photo is RGB.
    const Sample screen = benchinputs::MakeSample("setup screen 678x414 RGBA", 678, 414, true);
    const Sample photo = benchinputs::MakeSample("photo 2048x2048 RGB", 2048, 2048, false);
    BenchInflate(v, screen, "setup screen", 41);
    BenchInflate(v, photo, "photo", 11);
    BenchPngDecode(v, screen, "setup screen", token, gdiplus, 31);
    BenchPngDecode(v, photo, "photo", token, gdiplus, 5);
    // The PNG suite is only timed when a folder is given as the first argument.
    if (argc > 1) BenchPngSuite(v, argv[1], token, 21);

    cImage32 img;
    benchpicture::Make(img);
    BenchBlend(v, img, 41);
    BenchScale(v, img, 15);
    BenchWorkingBitmaps(v, img, 15);

    if (gdiplus) bridge.StartStopGDIplus(token, true);
    // Summary's result is the exit code.
    return v.Summary();
}
