/*
 * Checks the two rules that decide which pictures a composition may take. SelectCandidates filters
 * the open views down to one pixel depth and returns their indices with the facts they share.
 * ImagePicks keeps an ordered selection out of a fixed list of entries, with or without an
 * equal-size rule and with or without repeats.
 */
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "compose/image_picks.h"
#include "picture_blocks.h"

namespace {

using lumavist::compose::ImagePicks;
using lumavist::compose::PickEntry;
using lumavist::compose::SelectCandidates;
using lumavist::compose::ViewFacts;
using lumavist::image::PackedDib;

// cv::Mat takes rows before columns, so the height goes first.
PackedDib OfBits(int w, int h, int type) { return compose_test::Block(cv::Mat(h, w, type, cv::Scalar::all(1))); }

TEST(StitchCandidates, FirstUsableDepthFixesTheRestAndTheSharedFacts) {
  const PackedDib grey16 = OfBits(8, 8, CV_16UC1), rgb24 = OfBits(8, 8, CV_8UC3), deep = OfBits(8, 8, CV_16UC3),
                  rgb24b = OfBits(9, 9, CV_8UC3), rgb24c = OfBits(7, 7, CV_8UC3);
  // A 16-bit grey picture never qualifies and fixes nothing; a 48-bit one after a 24-bit one is passed over.
  const std::vector<ViewFacts> views = {
      {nullptr, false, 0}, {&grey16, true, 100}, {&rgb24, true, 2000}, {&deep, true, 2000},
      {&rgb24b, true, 2000}, {&rgb24c, false, 2000}};
  const auto c = SelectCandidates(views);
  // View 2 fixes the depth at 24 bits, so view 3 drops out; sizes may differ.
  EXPECT_EQ(c.views, (std::vector<std::size_t>{2, 4, 5}));
  EXPECT_FALSE(c.captured) << "one candidate is not a capture";
  EXPECT_EQ(c.resolution, 2000);
  // The 48-bit view is passed over, so its false flag and resolution 5 don't count.
  const auto captured = SelectCandidates({{&rgb24, true, 2000}, {&rgb24b, true, 1000}, {&deep, false, 5}});
  EXPECT_EQ(captured.views.size(), 2u);
  EXPECT_TRUE(captured.captured);
  EXPECT_EQ(captured.resolution, 0) << "resolutions differ";
  // Here the 48-bit view comes first and shuts out the 24-bit one.
  EXPECT_EQ(SelectCandidates({{&deep, false, 0}, {&rgb24, false, 0}}).views, (std::vector<std::size_t>{0}));
}

TEST(ImagePicksTest, AddAddAllRemoveClearAndTheSizeRule) {
  const PackedDib a = OfBits(64, 48, CV_8UC3), b = OfBits(64, 48, CV_8UC3), c = OfBits(40, 30, CV_8UC3);
  // Entries hold pointers, so a, b and c must outlive the lists.
  const std::vector<PickEntry> entries = {{"A", &a, 0}, {"B", &b, 0}, {"C", &c, 0}};
  const auto titles = [](const ImagePicks& p) {
    std::string t;
    for (const PickEntry& e : p.Selected()) t += e.title;
    return t;
  };

  ImagePicks hdr(entries, true);
  // A sets 64 x 48; C is refused by title and B, after it, is not reached.
  EXPECT_EQ(hdr.Add({0, 2, 1}), std::optional<std::string>("C")) << "adding stops at C";
  EXPECT_EQ(titles(hdr), "A");
  hdr.Clear();
  EXPECT_EQ(hdr.Add({0, 1, 2}), std::optional<std::string>("C"));
  EXPECT_EQ(titles(hdr), "AB");
  EXPECT_EQ(hdr.Add({1}), std::nullopt);
  EXPECT_EQ(titles(hdr), "AB") << "an image is listed once";
  hdr.Clear();
  // Clear also drops the old size, so C can now set 40 x 30.
  EXPECT_EQ(hdr.Add({2}), std::nullopt) << "the first added fixes the size";
  EXPECT_EQ(hdr.Add({0}), std::optional<std::string>("A"));

  ImagePicks stitch(entries, false);
  EXPECT_EQ(stitch.AddAll(), std::nullopt);
  EXPECT_EQ(titles(stitch), "ABC");
  stitch.Remove({0, 2});
  EXPECT_EQ(titles(stitch), "B");
  // B keeps its place and the missing A and C are appended in entry order.
  stitch.AddAll();
  EXPECT_EQ(titles(stitch), "BAC");
  stitch.Clear();
  EXPECT_TRUE(stitch.Selected().empty());
  ImagePicks mosaic(entries, false, true);
  mosaic.Add({0, 0});
  mosaic.AddAll();
  // Add gives AA, then AddAll appends ABC.
  EXPECT_EQ(titles(mosaic), "AAABC") << "the mosaic takes an image as often as it is added";
  EXPECT_EQ(stitch.Available().size(), 3u);
}

}  // namespace
