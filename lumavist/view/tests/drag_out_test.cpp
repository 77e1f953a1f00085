/*
 * Checks the byte layout of the drag-out block and the registry that runs a callback when a block
 * with a live token is dropped.
 */
#include "viewstate/drag_out.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumavist::view {
namespace {

TEST(DragOutBlock, LayoutAndSizeRule) {
  const auto bytes = EncodeDragOutBlock({0x0102030405060708ull, true});
  // The token fills eight bytes, lowest first, and the flag the last four as a little-endian 1.
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 12>{8, 7, 6, 5, 4, 3, 2, 1, 1, 0, 0, 0}));
  EXPECT_EQ(DecodeDragOutBlock(bytes), (DragOutBlock{0x0102030405060708ull, true}));
  EXPECT_EQ(DecodeDragOutBlock(EncodeDragOutBlock({42, false})), (DragOutBlock{42, false}));
  // Eleven bytes are refused; more than twelve are read for their first twelve.
  EXPECT_FALSE(DecodeDragOutBlock(std::span(bytes.data(), 11)));
  std::vector<std::uint8_t> longer(bytes.begin(), bytes.end());
  longer.push_back(99);
  EXPECT_EQ(DecodeDragOutBlock(longer), (DragOutBlock{0x0102030405060708ull, true}));
  EXPECT_FALSE(DecodeDragOutBlock({}));
}

TEST(DragOutRegistry, OnlyLiveTokensOfThisProcessCapture) {
  DragOutRegistry registry;
  std::vector<bool> captured;
  const std::uint64_t a = registry.Register([&](bool still) { captured.push_back(still); });
  // Pushes false whatever it is given, so running this callback for a's token would show in
  // `captured`.
  const std::uint64_t b = registry.Register([&](bool) { captured.push_back(false); });
  EXPECT_NE(a, b);
  EXPECT_NE(a, 0u);
  EXPECT_TRUE(registry.Drop({a, true}));
  EXPECT_EQ(captured, std::vector<bool>{true});
  // Flipping bits 16 to 31 makes a token that was not registered here.
  EXPECT_FALSE(registry.Drop({a ^ 0xFFFF0000ull, true}));  // foreign
  EXPECT_FALSE(registry.Drop({0, false}));
  registry.Forget(a);
  EXPECT_FALSE(registry.Drop({a, true}));  // stale
  EXPECT_EQ(captured.size(), 1u);
  // Forgetting a leaves b registered.
  EXPECT_TRUE(registry.Drop({b, false}));
}

}  // namespace
}  // namespace lumavist::view
