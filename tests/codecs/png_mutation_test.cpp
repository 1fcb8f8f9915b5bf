// Thousands of damaged PNGs, made deterministically from a few small seeds, through every road of the reader:
// none may crash, hang or read outside its input. Each input is placed right before a page the process may not
// touch, so a read past its end faults at once.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "png_test_support.h"
#include "support/image_fixtures.h"
#include "support/random.h"
#include "support/test_env.h"

namespace {

using namespace pngtest;
using Bytes = std::vector<uint8_t>;

using fixtures::GetBE32;
using fixtures::GuardedBytes;
using fixtures::PutBE32At;
using fixtures::Random;

struct ChunkAt {
    size_t at;  // the length field
    uint32_t length;
    std::string type;
};

// The chunks of a PNG as far as their lengths fit in the bytes.
std::vector<ChunkAt> Chunks(const Bytes& png) {
    std::vector<ChunkAt> chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = GetBE32(png, at);
        if (length > png.size() - at - 12) break;
        chunks.push_back({at, length, std::string(png.begin() + at + 4, png.begin() + at + 8)});
        at += 12 + length;
    }
    return chunks;
}

// Gives every chunk that fits its right CRC, so that damage inside reaches the decoder when zlib is present.
Bytes WithGoodCrcs(Bytes png) {
    for (const auto& c : Chunks(png))
        PutBE32At(png, c.at + 8 + c.length, testzlib::Crc32(png.data() + c.at + 4, c.length + 4));
    return png;
}

struct Input {
    Bytes bytes;
    bool goodCrcs;  // every chunk's CRC is right, so all roads see the same chunks
};

// Every damaged variant of one seed.
std::vector<Input> Mutations(const Bytes& seed, uint64_t salt) {
    std::vector<Input> out;
    Random rng(0x9E3779B97F4A7C15ull ^ salt);
    auto add = [&](Bytes b) {
        out.push_back({WithGoodCrcs(b), true});
        out.push_back({std::move(b), false});
    };
    const auto chunks = Chunks(seed);

    // Bit flips anywhere, one to three at a time.
    for (int i = 0; i < 300; ++i) {
        Bytes b = seed;
        for (int n = 1 + static_cast<int>(rng.Below(3)); n > 0; --n) b[rng.Below(static_cast<uint32_t>(b.size()))] ^= 1 << rng.Below(8);
        add(std::move(b));
    }
    // Truncations: every length for small seeds, else a spread plus each chunk's edges.
    const size_t step = seed.size() <= 400 ? 1 : seed.size() / 300;
    for (size_t n = 0; n < seed.size(); n += step) out.push_back({Bytes(seed.begin(), seed.begin() + n), false});
    for (const auto& c : chunks)
        for (size_t edge : {c.at, c.at + 4, c.at + 8, c.at + 8 + c.length, c.at + 11 + c.length})
            if (edge < seed.size()) out.push_back({Bytes(seed.begin(), seed.begin() + edge), false});
    // Chunk lengths.
    for (const auto& c : chunks) {
        const uint32_t rest = static_cast<uint32_t>(seed.size() - c.at);
        for (uint32_t length : {0u, 1u, c.length - 1, c.length + 1, c.length + 4, c.length + 12, rest - 12, rest - 11,
                                rest, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
            Bytes b = seed;
            PutBE32At(b, c.at, length);
            add(std::move(b));
        }
    }
    // Header fields, with a right CRC.
    const size_t ihdr = chunks.empty() ? 0 : chunks[0].at + 8;
    if (!chunks.empty() && chunks[0].type == "IHDR") {
        auto header = [&](size_t offset, std::initializer_list<uint32_t> values, int bytes) {
            for (uint32_t v : values) {
                Bytes b = seed;
                if (bytes == 4)
                    PutBE32At(b, ihdr + offset, v);
                else
                    b[ihdr + offset] = static_cast<uint8_t>(v);
                out.push_back({WithGoodCrcs(b), true});
            }
        };
        header(0, {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 100, 1000, 4096, 65535, 0x7FFFFFFF,
                   0x80000000, 0xFFFFFFFF}, 4);
        header(4, {0, 1, 2, 7, 8, 9, 31, 33, 64, 1000, 65535, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF}, 4);
        header(8, {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 32, 255}, 1);
        header(9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 255}, 1);
        header(10, {1, 255}, 1);
        header(11, {1, 255}, 1);
        header(12, {0, 1, 2, 255}, 1);
        static const uint32_t sizes[] = {1, 2, 3, 5, 8, 13, 33, 100, 257};
        for (int i = 0; i < 40; ++i) {  // colour type, depth and size together
            Bytes b = seed;
            PutBE32At(b, ihdr, sizes[rng.Below(9)]);
            PutBE32At(b, ihdr + 4, sizes[rng.Below(9)]);
            static const uint8_t depths[] = {1, 2, 4, 8, 16};
            static const uint8_t types[] = {0, 2, 3, 4, 6};
            b[ihdr + 8] = depths[rng.Below(5)];
            b[ihdr + 9] = types[rng.Below(5)];
            b[ihdr + 12] = static_cast<uint8_t>(rng.Below(2));
            out.push_back({WithGoodCrcs(b), true});
        }
    }
    // Bytes of the compressed data, with right CRCs.
    std::vector<size_t> idatBytes;
    for (const auto& c : chunks)
        if (c.type == "IDAT")
            for (size_t i = 0; i < c.length; ++i) idatBytes.push_back(c.at + 8 + i);
    for (int i = 0; i < 250 && !idatBytes.empty(); ++i) {
        Bytes b = seed;
        for (int n = 1 + static_cast<int>(rng.Below(2)); n > 0; --n)
            b[idatBytes[rng.Below(static_cast<uint32_t>(idatBytes.size()))]] = static_cast<uint8_t>(rng.Next());
        out.push_back({WithGoodCrcs(b), true});
    }
    // The decompressed rows damaged (filter types included) and compressed again, in one or several IDATs.
    Bytes compressed;
    for (const auto& c : chunks)
        if (c.type == "IDAT") compressed.insert(compressed.end(), seed.begin() + c.at + 8, seed.begin() + c.at + 8 + c.length);
    Bytes rows;
    if (!compressed.empty() && testzlib::Uncompress(rows, compressed, 1 << 20) == 0 && !rows.empty()) {
        for (int i = 0; i < 200; ++i) {
            Bytes r = rows;
            switch (rng.Below(4)) {
            case 0:  // filter-like small values anywhere
                for (int n = 1 + static_cast<int>(rng.Below(4)); n > 0; --n)
                    r[rng.Below(static_cast<uint32_t>(r.size()))] = static_cast<uint8_t>(rng.Below(8));
                break;
            case 1:
                for (int n = 1 + static_cast<int>(rng.Below(8)); n > 0; --n)
                    r[rng.Below(static_cast<uint32_t>(r.size()))] = static_cast<uint8_t>(rng.Next());
                break;
            case 2: r.resize(rng.Below(static_cast<uint32_t>(r.size()))); break;
            default: r.resize(r.size() + 1 + rng.Below(64), static_cast<uint8_t>(rng.Next())); break;
            }
            const Bytes data = testzlib::Compress(r, static_cast<int>(rng.Below(10)), static_cast<int>(rng.Below(5)));
            PngBuilder png;
            bool dataWritten = false;
            for (const auto& c : chunks) {
                if (c.type != "IDAT") {
                    png.Chunk(c.type, Bytes(seed.begin() + c.at + 8, seed.begin() + c.at + 8 + c.length));
                } else if (!dataWritten) {
                    dataWritten = true;
                    for (size_t at = 0, part = 1 + rng.Below(200); at < data.size(); at += part)
                        png.Chunk("IDAT", Bytes(data.begin() + at, data.begin() + std::min(data.size(), at + part)));
                }
            }
            out.push_back({png.bytes(), true});
        }
    }
    // Chunks left out, doubled or swapped with the next.
    for (size_t i = 0; i < chunks.size(); ++i) {
        const auto& c = chunks[i];
        const Bytes whole(seed.begin() + c.at, seed.begin() + c.at + 12 + c.length);
        Bytes without = seed;
        without.erase(without.begin() + c.at, without.begin() + c.at + 12 + c.length);
        out.push_back({without, true});
        Bytes twice = seed;
        twice.insert(twice.begin() + c.at, whole.begin(), whole.end());
        out.push_back({twice, true});
        if (i + 1 < chunks.size()) {
            const auto& d = chunks[i + 1];
            Bytes swapped(seed.begin(), seed.begin() + c.at);
            swapped.insert(swapped.end(), seed.begin() + d.at, seed.begin() + d.at + 12 + d.length);
            swapped.insert(swapped.end(), whole.begin(), whole.end());
            swapped.insert(swapped.end(), seed.begin() + d.at + 12 + d.length, seed.end());
            out.push_back({swapped, true});
        }
    }
    return out;
}

std::vector<Bytes> Seeds() {
    std::vector<Bytes> seeds;
    // Made here: a filtered RGBA image and an interlaced 16-bit grey image with a key.
    seeds.push_back(PngBuilder()
                        .Header(3, 2, 8, 6)
                        .Data({1, 10, 20, 30, 40, 1, 2, 3, 4, 5, 6, 7, 8, 4, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2})
                        .End()
                        .bytes());
    Bytes grey;
    for (int i = 0; i < 80; ++i) grey.push_back(static_cast<uint8_t>(i * 37));
    Bytes interlaced;
    // 5 x 5, 16-bit grey: passes 1 (1x1), 2 (1x1), 3 (2x1), 4 (1x2), 5 (3x1), 6 (2x3), 7 (5x2), unfiltered.
    const int passRows[7][2] = {{1, 1}, {1, 1}, {2, 1}, {1, 2}, {3, 1}, {2, 3}, {5, 2}};
    size_t g = 0;
    for (const auto& p : passRows)
        for (int y = 0; y < p[1]; ++y) {
            interlaced.push_back(static_cast<uint8_t>(y % 5));
            for (int x = 0; x < 2 * p[0]; ++x) interlaced.push_back(grey[g++ % grey.size()]);
        }
    seeds.push_back(PngBuilder().Header(5, 5, 16, 0, 1).Chunk("tRNS", {0, 37}).Data(interlaced).End().bytes());
    // From the public suite.
    const auto suite = testenv::TestData() / L"pngsuite";
    for (const wchar_t* name : {L"basn6a08.png", L"basi0g04.png", L"basn3p02.png", L"s03i3p01.png", L"tbrn2c08.png",
                                L"basi6a16.png"}) {
        Bytes b = ReadFileBytes(suite / name);
        EXPECT_FALSE(b.empty()) << (suite / name).string();
        if (!b.empty()) seeds.push_back(std::move(b));
    }
    return seeds;
}

// A header that declares more than 2^21 pixels: the reader makes such images (rows the data lack are zero),
// but a few hundred megabytes each would only slow the run down.
bool DeclaresHugeImage(const Bytes& b) {
    if (b.size() < 33 || std::string(b.begin() + 12, b.begin() + 16) != "IHDR") return false;
    const int64_t w = static_cast<int32_t>(GetBE32(b, 16)), h = static_cast<int32_t>(GetBE32(b, 20));
    return w > 0 && h > 0 && w * h > (1 << 21);
}

bool StartsWithSignature(const Bytes& b) {
    return b.size() >= 8 && std::equal(Signature().begin(), Signature().end(), b.begin());
}

// What every image the reader makes must be: a non-empty PNG image of premultiplied pixels.
void ExpectSound(const Result& r, const Input& in, Road road) {
    EXPECT_EQ(r.answer, StartsWithSignature(in.bytes)) << RoadName(road);
    if (!r.image) return;
    EXPECT_EQ(r.type, imgPNG);
    EXPECT_GT(r.width, 0);
    EXPECT_GT(r.height, 0);
    for (size_t i = 0; i < r.pixels.size(); i += 4) {
        const uint8_t a = r.pixels[i + 3];
        if (r.pixels[i] > a || r.pixels[i + 1] > a || r.pixels[i + 2] > a) {
            ADD_FAILURE() << RoadName(road) << ": colour above alpha at byte " << i;
            return;
        }
    }
}

// Every input is made in every run; with QV_TEST_SAMPLE=N (tools/test.sh sets it for the emulated 32-bit system)
// only every N-th of them is tried (testenv::InSample). The x86_64 builds try them all.
TEST(PngMutationTest, DamagedInputsOnEveryRoad) {
    const bool gdiplus = !testenv::GdiplusHidden(), zlib = !testenv::ZlibHidden();
    ZlibSwitch variant(zlib);  // the run's variant, with absent names that fail fast
    GuardedBytes guarded(1 << 20);
    cGDIPlus bridge;
    GdiplusToken token = 0;
    if (gdiplus) {
        ASSERT_TRUE(bridge.isGDIplusOk(token, true));
    }

    cImage32 image;
    size_t made = 0, inputs = 0, images[3] = {0, 0, 0};
    auto run = [&](const Input& in, Road road) {
        image.DestroyDIB();
        cPNGparser parser;
        std::optional<ZlibSwitch> zlibSwitch;
        if (road != Road::Program) {
            cPNGparserTestAccess::SkipGdiplus(parser);
            zlibSwitch.emplace(road == Road::Zlib);
        }
        const bool answer = parser.LoadStream(guarded.Place(in.bytes), image, 0, static_cast<int32_t>(in.bytes.size()),
                                              token);
        return Capture(answer, image);
    };

    const auto seeds = Seeds();
    for (size_t s = 0; s < seeds.size() && !HasFailure(); ++s) {
        for (const Input& in : Mutations(seeds[s], s)) {
            ASSERT_LE(in.bytes.size(), guarded.capacity());
            if (DeclaresHugeImage(in.bytes) || !testenv::InSample(made++)) continue;
            SCOPED_TRACE("seed " + std::to_string(s) + ", input " + std::to_string(made - 1));
            ++inputs;
            const Result own = run(in, Road::OwnInflate);
            ExpectSound(own, in, Road::OwnInflate);
            images[2] += own.image;
            if (zlib) {
                const Result viaZlib = run(in, Road::Zlib);
                ExpectSound(viaZlib, in, Road::Zlib);
                images[1] += viaZlib.image;
                // With every CRC right both roads read the same chunks; zlib may accept streams the own inflate
                // refuses, but whatever the own inflate decodes, the zlib road decodes alike.
                if (in.goodCrcs && own.image) {
                    EXPECT_TRUE(viaZlib.image);
                    if (viaZlib.image) {
                        EXPECT_EQ(viaZlib.width, own.width);
                        EXPECT_EQ(viaZlib.height, own.height);
                        EXPECT_TRUE(viaZlib.pixels == own.pixels) << "the roads disagree";
                    }
                }
            }
            if (gdiplus && inputs % 3 == 0) {  // GDI+ takes a few milliseconds a file: every third input
                const Result program = run(in, Road::Program);
                ExpectSound(program, in, Road::Program);
                images[0] += program.image;
            }
            if (HasFailure()) break;  // one damaged input's report is enough
        }
    }
    if (gdiplus) bridge.StartStopGDIplus(token, true);
    std::printf("%zu damaged inputs (a third of them through GDI+); images made: GDI+ first %zu, zlib %zu, "
                "own inflate %zu\n", inputs, images[0], images[1], images[2]);
    EXPECT_GT(inputs, 5000u / testenv::SampleEvery());
}

}  // namespace
