// The four-pixels-at-a-time blend against the plain rule, byte for byte: every alpha and opacity class with
// colours at, below and above their alpha, and random pictures of every kind of pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/BlendRows.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Rng {
    uint64_t state;
    uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
};

constexpr uint32_t kOpacities[] = {255, 254, 200, 128, 127, 2, 1, 0};

// Blends the row both ways, for a host image (alpha blended) and a surface (alpha cleared); false with a
// message at the first byte that differs.
::testing::AssertionResult SameBothWays(const Bytes& source, const Bytes& dest, uint32_t O) {
#if defined(__SSE2__)
    const int32_t n = static_cast<int32_t>(source.size() / 4);
    for (bool blendAlpha : {true, false}) {
        Bytes plain = dest, fast = dest;
        blendrows::BlendRowPlain(plain.data(), source.data(), n, O, blendAlpha);
        blendrows::BlendRowSse2(fast.data(), source.data(), n, O, blendAlpha);
        for (size_t i = 0; i < plain.size(); ++i)
            if (plain[i] != fast[i])
                return ::testing::AssertionFailure()
                       << (blendAlpha ? "host" : "surface") << ", opacity " << O << ", width " << n << ": byte " << i
                       << " of pixel " << i / 4 << " (source " << +source[i / 4 * 4] << " " << +source[i / 4 * 4 + 1]
                       << " " << +source[i / 4 * 4 + 2] << " " << +source[i / 4 * 4 + 3] << ", destination "
                       << +dest[i] << ") is " << +fast[i] << ", the plain rule gives " << +plain[i];
    }
#endif
    return ::testing::AssertionSuccess();
}

TEST(BlendRowsTest, EveryAlphaAndOpacityClass) {
    if (!blendrows::kHasSse2) GTEST_SKIP() << "built without SSE2";
    // For every alpha: colours 0, half, equal to and above the alpha, and 255, over destinations from 0 to 255;
    // runs of 4 to 7 pixels put every kind of pixel in groups of its own and beside the others.
    const uint8_t destinations[] = {0, 1, 77, 127, 128, 200, 254, 255};
    Bytes source, dest;
    for (int a = 0; a < 256; ++a) {
        const int colours[] = {0, a / 2, a, a < 255 ? a + 1 : 255, 255};
        for (int c = 0; c < 5; ++c)
            for (uint8_t d : destinations) {
                const uint8_t s = static_cast<uint8_t>(colours[c]);
                source.insert(source.end(), {s, static_cast<uint8_t>(colours[(c + 1) % 5]), s, static_cast<uint8_t>(a)});
                dest.insert(dest.end(), {d, static_cast<uint8_t>(255 - d), d, d});
            }
    }
    for (uint32_t O : kOpacities)
        for (size_t run : {4u, 5u, 7u})
            for (size_t at = 0; at < source.size(); at += run * 4) {
                const size_t end = std::min(source.size(), at + run * 4);
                ASSERT_TRUE(SameBothWays(Bytes(source.begin() + at, source.begin() + end),
                                         Bytes(dest.begin() + at, dest.begin() + end), O));
            }
}

TEST(BlendRowsTest, RandomPictures) {
    if (!blendrows::kHasSse2) GTEST_SKIP() << "built without SSE2";
    Rng rng{2024};
    for (int picture = 0; picture < 400; ++picture) {
        const int32_t width = 1 + static_cast<int32_t>(rng.Below(70));
        const uint32_t O = picture % 3 == 0 ? 255 : rng.Below(256);
        // Mostly validly premultiplied pixels, with stretches of transparent and opaque ones, and now and then
        // a colour above its alpha.
        Bytes source(static_cast<size_t>(width) * 4), dest(source.size());
        const uint32_t kind = rng.Below(4);
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &source[x * 4];
            const uint32_t pick = kind == 0 ? rng.Below(4) : kind == 1 ? rng.Below(2) * 3 : rng.Below(20);
            const uint32_t a = pick == 0 ? 0 : pick == 3 ? 255 : rng.Below(256);
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(a ? rng.Below(a + 1) : 0);
            p[3] = static_cast<uint8_t>(a);
            if (rng.Below(30) == 0) p[rng.Below(3)] = static_cast<uint8_t>(rng.Next());  // perhaps above its alpha
            if (rng.Below(60) == 0) p[rng.Below(3)] = static_cast<uint8_t>(rng.Next()), p[3] = 0;
        }
        for (auto& b : dest) b = static_cast<uint8_t>(rng.Next());
        ASSERT_TRUE(SameBothWays(source, dest, O)) << "picture " << picture;
    }
}

}  // namespace
