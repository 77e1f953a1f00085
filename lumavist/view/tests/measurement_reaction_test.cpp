/*
 * Runs ReactToMeasurementEvent over a table of event numbers, current-layer states, mouse modes
 * and count-rectangle flags, and compares the five flags of the reaction it returns. No window or
 * measurement object is needed, since the function gets its inputs as plain values.
 */
#include <gtest/gtest.h>

#include "view/measurement_reaction.h"

namespace lumavist::view {
namespace {

struct ReactionCase {
  const char* name;
  std::int32_t event;
  bool hasCurrentLayer;
  MouseMode mode;
  bool countRoi;
  MeasurementReaction expected;
};

// Event 8 is tried with and without a current layer: with one, ImageSelect ends and Measure stays;
// without one, Measure ends and ImageSelect stays.
TEST(MeasurementReaction, CurrentLayerChangesEndTheModesThatNoLongerFit) {
  const ReactionCase cases[] = {
      {"layer chosen ends image select", 8, true, MouseMode::ImageSelect, false, {true, false, false, false, true}},
      {"layer chosen keeps measuring", 8, true, MouseMode::Measure, false, {false, false, false, false, true}},
      {"layer chosen drops the count rectangle", 8, true, MouseMode::Track, true, {false, true, false, true, true}},
      {"no layer ends measuring", 8, false, MouseMode::Measure, false, {true, false, true, true, true}},
      {"no layer keeps image select", 8, false, MouseMode::ImageSelect, true, {false, false, true, true, true}},
      {"layer removed only resamples the profile", 6, true, MouseMode::ImageSelect, true,
       {false, false, false, false, true}},
      {"objects added change nothing", 10, false, MouseMode::Measure, true, {false, false, false, false, false}},
      {"selection changes nothing", 14, true, MouseMode::ImageSelect, false, {false, false, false, false, false}},
  };
  for (const ReactionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const MeasurementReaction r = ReactToMeasurementEvent(c.event, c.hasCurrentLayer, c.mode, c.countRoi);
    // The flags are compared one by one, so a failure names the flag as well as the traced case.
    EXPECT_EQ(r.endMode, c.expected.endMode);
    EXPECT_EQ(r.dropCountRoi, c.expected.dropCountRoi);
    EXPECT_EQ(r.dropCache, c.expected.dropCache);
    EXPECT_EQ(r.repaint, c.expected.repaint);
    EXPECT_EQ(r.refreshProfile, c.expected.refreshProfile);
  }
}

}  // namespace
}  // namespace lumavist::view
