// Pictures and scratch of the operations: frame-sized ones sit in memory advised for huge
// pages, small ones are left as the heap gives them, and the contents are what they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "picture_memory.h"
#include "platform/heap_tuning.h"
#include "testsupport/huge_pages.h"

namespace {

using pixoran::ClonePicture;
using pixoran::CreatePicture;
using pixoran::EmptyPicture;
using pixoran::ZeroPicture;

// Whether the first whole huge page inside a block is advised.
bool BlockAdvised(const void* block) {
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  const auto whole = (at + platform::kHugePageBytes - 1) & ~(platform::kHugePageBytes - 1);
  return testsupport::AdvisedForHugePages(reinterpret_cast<const void*>(whole));
}

// This test program runs this test first: the small pictures must not land in advised memory
// that an earlier test freed into the heap.
TEST(PictureMemory, FrameSizedPicturesAreAdvisedSmallOnesAreNot) {
  struct Case {
    std::string name;
    cv::Mat picture;
    bool advised;
    bool zeroed;
  };
  // 3 MiB of 8-bit samples, under two huge pages; 12 MiB as floats.
  cv::Mat grey(1536, 2048, CV_8UC1);
  for (int y = 0; y < grey.rows; ++y)
    for (int x = 0; x < grey.cols; ++x) grey.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(x + 3 * y);
  // An operation's output made in an empty picture: its memory comes from the advising allocator.
  cv::Mat converted = EmptyPicture();
  grey.convertTo(converted, CV_32F, 0.5);
  cv::Mat smallConverted = EmptyPicture();
  grey(cv::Rect(0, 0, 64, 64)).convertTo(smallConverted, CV_32F, 0.5);
  std::vector<Case> cases;
  cases.push_back({"small zeroed", ZeroPicture(64, 64, CV_32FC1), false, true});
  cases.push_back({"small made by an operation", smallConverted, false, false});
  cases.push_back({"created", CreatePicture(1536, 2048, CV_32FC3), true, false});
  cases.push_back({"zeroed", ZeroPicture(cv::Size(2048, 1536), CV_32SC3), true, true});
  cases.push_back({"made by an operation", converted, true, false});
  cases.push_back({"cloned", ClonePicture(converted), true, false});
  for (const Case& c : cases) {
    ASSERT_FALSE(c.picture.empty()) << c.name;
    EXPECT_EQ(BlockAdvised(c.picture.data), c.advised) << c.name;
    if (c.zeroed) {
      EXPECT_EQ(cv::countNonZero(c.picture.reshape(1)), 0) << c.name;
    }
  }
  // The contents follow the rule and the source.
  EXPECT_EQ(converted.at<float>(100, 7), static_cast<float>(static_cast<std::uint8_t>(7 + 300)) * 0.5f);
  EXPECT_EQ(smallConverted.at<float>(63, 63), static_cast<float>(static_cast<std::uint8_t>(63 + 189)) * 0.5f);
  EXPECT_EQ(cv::norm(cases.back().picture, converted, cv::NORM_INF), 0.0);
  // A copy of the header carries the allocator on: what is made into it is advised too.
  cv::Mat carried = converted;
  carried.release();
  carried.create(1536, 2048, CV_16UC1);
  EXPECT_TRUE(BlockAdvised(carried.data));
}

TEST(PictureMemory, ScratchGrowsZeroedKeepsItsBytesAndIsAdvisedWhenLarge) {
  pixoran::ScratchBlock scratch;
  auto* first = static_cast<std::uint8_t*>(scratch.Grow(1000));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first[999], 0);
  std::memset(first, 0x5A, 1000);
  EXPECT_EQ(scratch.Grow(500), first) << "no smaller block";
  constexpr std::size_t kLarge = 24u << 20;
  auto* large = static_cast<std::uint8_t*>(scratch.Grow(kLarge));
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(scratch.Size(), kLarge);
  EXPECT_EQ(large[0], 0x5A);
  EXPECT_EQ(large[999], 0x5A);
  EXPECT_EQ(large[1000], 0);
  EXPECT_EQ(large[kLarge - 1], 0);
  EXPECT_TRUE(BlockAdvised(large));
}

}  // namespace
