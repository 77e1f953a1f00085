// Composition's focus-stacking size rule.
#include <utility>

#include <gtest/gtest.h>

#include "compose/composition.h"

using namespace lumavist::compose;

namespace {

// Sizes 0 to 6 fall from 40 percent in steps of 5; outside them, 7 and -1 give 25, the same as
// size 3.
TEST(Composition, EdfSizePercent) {
  const std::pair<int, int> table[] = {{0, 40}, {1, 35}, {2, 30}, {3, 25}, {4, 20},
                                       {5, 15}, {6, 10}, {7, 25}, {-1, 25}};
  for (auto [size, percent] : table) EXPECT_EQ(EdfSizePercent(size), percent) << size;
}

}  // namespace
