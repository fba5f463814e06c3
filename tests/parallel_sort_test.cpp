#include "platform/parallel_sort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ParallelSort, SortsKeysStablyAndCarriesParallelArrays) {
    std::vector<int> keys{3, 1, 2, 1, 3, 0};
    std::vector<std::string> names{"c0", "a0", "b0", "a1", "c1", "z"};
    std::vector<int> indices{0, 1, 2, 3, 4, 5};
    platform::sortWithParallel(keys, names, indices);
    EXPECT_EQ(keys, (std::vector<int>{0, 1, 1, 2, 3, 3}));
    EXPECT_EQ(names, (std::vector<std::string>{"z", "a0", "a1", "b0", "c0", "c1"}));
    EXPECT_EQ(indices, (std::vector<int>{5, 1, 3, 2, 0, 4}));
}

TEST(ParallelSort, StringKeysCompareByteForByteAndEmptyArraysAreFine) {
    std::vector<std::string> keys{"b", "B", "\xFF", "a", "B"};
    std::vector<int> order{0, 1, 2, 3, 4};
    platform::sortWithParallel(keys, order);
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "B", "a", "b", "\xFF"}));
    EXPECT_EQ(order, (std::vector<int>{1, 4, 3, 0, 2}));

    std::vector<int> none;
    std::vector<double> alsoNone;
    platform::sortWithParallel(none, alsoNone);
    EXPECT_TRUE(none.empty());
}

}  // namespace
