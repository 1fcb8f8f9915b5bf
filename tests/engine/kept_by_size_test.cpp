// The working objects kept per size between drawings: found by exact size only, and dropped least recently given
// first when the count or byte limit is passed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/KeptBySize.h"

namespace {

using Kept = engine_detail::KeptBySize<std::unique_ptr<int>>;

struct Give {
    int id, w, h;
    size_t bytes;
};

struct Take {
    int w, h;
    int want;  // the id found, 0 for none
};

TEST(KeptBySizeTest, TakesByExactSizeAndDropsTheOldestPastEitherLimit) {
    const struct {
        const char* name;
        size_t count, bytes;
        std::vector<Give> gives;
        std::vector<Take> takes;
    } cases[] = {
        {"found by its size only", 4, 100, {{1, 10, 5, 10}, {2, 5, 10, 10}}, {{10, 5, 1}, {5, 10, 2}, {10, 5, 0}, {5, 5, 0}}},
        {"the most recent of one size first", 4, 100, {{1, 3, 3, 9}, {2, 3, 3, 9}}, {{3, 3, 2}, {3, 3, 1}, {3, 3, 0}}},
        {"count limit drops the oldest", 2, 100, {{1, 1, 1, 1}, {2, 2, 2, 1}, {3, 3, 3, 1}}, {{1, 1, 0}, {2, 2, 2}, {3, 3, 3}}},
        {"byte limit drops the oldest", 4, 25, {{1, 1, 1, 10}, {2, 2, 2, 10}, {3, 3, 3, 10}}, {{1, 1, 0}, {2, 2, 2}, {3, 3, 3}}},
        {"byte limit drops as many as needed", 4, 25, {{1, 1, 1, 10}, {2, 2, 2, 10}, {3, 3, 3, 20}}, {{1, 1, 0}, {2, 2, 0}, {3, 3, 3}}},
        {"one object over the byte limit is not kept", 4, 25, {{1, 1, 1, 10}, {2, 2, 2, 26}}, {{1, 1, 1}, {2, 2, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Kept kept(c.count, c.bytes);
        for (const Give& g : c.gives) kept.Give(std::make_unique<int>(g.id), g.w, g.h, g.bytes);
        for (const Take& t : c.takes) {
            const std::unique_ptr<int> found = kept.Take(t.w, t.h);
            EXPECT_EQ(found ? *found : 0, t.want) << t.w << " x " << t.h;
        }
    }
    // After a take, its room is free again: two more fit beside the one left.
    Kept kept(2, 20);
    kept.Give(std::make_unique<int>(1), 1, 1, 10);
    kept.Give(std::make_unique<int>(2), 2, 2, 10);
    ASSERT_TRUE(kept.Take(1, 1));
    kept.Give(std::make_unique<int>(3), 3, 3, 10);
    const auto two = kept.Take(2, 2), three = kept.Take(3, 3);
    EXPECT_TRUE(two && *two == 2);
    EXPECT_TRUE(three && *three == 3);
}

}  // namespace
