// The PNG reader's row filters: the plain rule against rows worked out by hand, and the SSE2 path against the
// plain rule over random rows of every filter type and step it takes, separate and in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codecs/PngRows.h"
#include "support/random.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(PngRows, PlainRuleByHand) {
    // One byte per pixel. Paeth takes the left byte at 1 (up equals upper left), the byte above at 2 and the upper
    // left byte at 3 (left and up lie on either side of it, equally far); the sums wrap at 256.
    const Bytes previous = {50, 50, 90, 10, 7};
    const Bytes stored = {10, 20, 80, 4, 255};
    const struct {
        uint8_t type;
        Bytes want;
    } cases[] = {
        {0, {10, 20, 80, 4, 255}},
        {1, {10, 30, 110, 114, 113}},  // + the byte to the left
        {2, {60, 70, 170, 14, 6}},     // + the byte above
        {3, {35, 62, 156, 87, 46}},    // + (left + up) / 2, truncated
        {4, {60, 80, 170, 94, 93}},
        {7, {10, 20, 80, 4, 255}},  // unknown: as stored
    };
    for (const auto& c : cases) {
        Bytes row(stored.size());
        pngrows::UnfilterRowPlain(c.type, stored.data(), row.data(), previous.data(), row.size(), 1);
        EXPECT_EQ(row, c.want) << "filter type " << int{c.type};
    }
}

TEST(PngRows, Sse2PathGivesThePlainBytes) {
    fixtures::Random rng(31);
    int compared = 0;
    for (int step = 1; step <= 8; ++step)
        for (uint8_t type = 0; type <= 5; ++type)
            for (size_t pixels : {size_t{1}, size_t{2}, size_t{7}, size_t{64}, size_t{333}})
                for (int round = 0; round < 6; ++round) {
                    const size_t count = pixels * static_cast<size_t>(step);
                    Bytes stored(count), previous(count);
                    // Rounds 0 and 1 use runs of extreme values, where the Paeth ties and the mean's rounding show.
                    for (size_t i = 0; i < count; ++i) {
                        const uint32_t v = rng.Next();
                        stored[i] = round < 2 ? static_cast<uint8_t>(v & 1 ? 255 : 0) : static_cast<uint8_t>(v);
                        previous[i] = round < 2 ? static_cast<uint8_t>(v & 2 ? 255 : v >> 24 & 1) : static_cast<uint8_t>(v >> 8);
                    }
                    Bytes plain(count, 0xCC), fast(count, 0xCC);
                    pngrows::UnfilterRowPlain(type, stored.data(), plain.data(), previous.data(), count, step);
                    const bool taken = pngrows::UnfilterRowSse2(type, stored.data(), fast.data(), previous.data(), count, step);
                    Bytes inPlace = stored;
                    pngrows::UnfilterRow(type, inPlace.data(), inPlace.data(), previous.data(), count, step);
                    EXPECT_EQ(inPlace, plain) << "in place, step " << step << ", type " << int{type};
#if defined(__SSE2__)
                    EXPECT_EQ(taken, (step == 3 || step == 4) && (type == 1 || type == 3 || type == 4));
#endif
                    if (!taken) {
                        EXPECT_EQ(fast, Bytes(count, 0xCC)) << "nothing written when not taken";
                        continue;
                    }
                    ++compared;
                    ASSERT_EQ(fast, plain) << "step " << step << ", type " << int{type} << ", " << pixels << " pixels";
                }
#if defined(__SSE2__)
    EXPECT_GT(compared, 0);
#endif
}

}  // namespace
