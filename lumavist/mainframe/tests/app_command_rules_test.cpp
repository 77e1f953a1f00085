// The Mosaic, EDF and Stitch enable rules as tables.
#include "mainframe/app_command_rules.h"

#include <gtest/gtest.h>

namespace lumavist::mainframe {
namespace {

// The first flag says there is an image, the second that it is deep colour, the third that it is
// 24-bit. A grey image sets only the first.
constexpr OpenImageFacts kRgb24{true, false, true}, kDeep48{true, true, false}, kGrey8{true, false, false},
    kNoImage{false, false, false};

// One image that is not deep colour is enough, whatever else is open.
TEST(AppCommandRules, Mosaic) {
  struct Row {
    const char* what;
    std::vector<OpenImageFacts> views;
    bool enabled;
  };
  const Row rows[] = {
      {"no views", {}, false},
      {"a view without an image", {kNoImage}, false},
      {"only 48-bit images", {kDeep48, kDeep48}, false},
      {"one 24-bit image enables it", {kDeep48, kRgb24}, true},
      {"a grey image is not deep colour", {kGrey8}, true},
  };
  for (const Row& r : rows) EXPECT_EQ(MosaicEnabled(r.views), r.enabled) << r.what;
}

// The rules apply in order. A running live EDF enables the command at once; otherwise an active
// live window decides alone, so two open 24-bit images do not help when it cannot capture. Without
// a live window, two 24-bit images are needed.
TEST(AppCommandRules, Edf) {
  struct Row {
    const char* what;
    EdfFacts facts;
    std::vector<OpenImageFacts> views;
    bool enabled;
  };
  const Row rows[] = {
      {"live EDF running: always", {true, false, false, false}, {}, true},
      {"live EDF running over a stitching live window", {true, true, true, false}, {}, true},
      {"live window that can capture", {false, true, false, true}, {}, true},
      {"live window that cannot capture", {false, true, false, false}, {kRgb24, kRgb24}, false},
      {"live window while stitching", {false, true, true, true}, {}, false},
      {"no live window, two 24-bit images", {}, {kRgb24, kRgb24}, true},
      {"no live window, one 24-bit image", {}, {kRgb24}, false},
      {"no live window, a 24-bit and a 48-bit image", {}, {kRgb24, kDeep48}, false},
      {"no live window, views without images do not count", {}, {kRgb24, kNoImage}, false},
      {"no live window, a grey image does not count", {}, {kRgb24, kGrey8}, false},
  };
  for (const Row& r : rows) EXPECT_EQ(EdfEnabled(r.facts, r.views), r.enabled) << r.what;
}

// Mirrors the EDF rules with the live roles swapped: running live stitching wins, and live EDF
// blocks a live window even when it can capture. Without a live window the candidate count
// decides, from two upwards.
TEST(AppCommandRules, Stitch) {
  struct Row {
    const char* what;
    EdfFacts facts;  // live EDF, live window active, live stitching, can capture
    std::size_t candidates;
    bool enabled;
  };
  // Five candidates in the refused live rows show that the count is ignored while a live window is
  // active.
  const Row rows[] = {
      {"live stitching running: always", {false, false, true, false}, 0, true},
      {"live stitching running over its live window", {false, true, true, false}, 0, true},
      {"live window that can capture", {false, true, false, true}, 0, true},
      {"live window that cannot capture", {false, true, false, false}, 5, false},
      {"live window while live EDF runs", {true, true, false, true}, 5, false},
      {"no live window, two images", {}, 2, true},
      {"no live window, one image", {}, 1, false},
  };
  for (const Row& r : rows) EXPECT_EQ(StitchEnabled(r.facts, r.candidates), r.enabled) << r.what;
}

}  // namespace
}  // namespace lumavist::mainframe
