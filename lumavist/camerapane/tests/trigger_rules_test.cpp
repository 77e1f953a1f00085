/*
 * Pins down the rules behind software and external triggering by calling free functions with
 * literal values, so no camera or window is opened. Most tests walk a table of cases and stream
 * the inputs into the failure message, which identifies the row that broke. A source is a position
 * in a list whose length and order depend on the I/O argument, so the list, clamping and mode
 * checks must change together. Only the run-button test carries state from one check to the next.
 */
#include <gtest/gtest.h>

#include "camerapane/trigger_rules.h"

namespace lumavist::camerapane {
namespace {

using capture::TriggerMode;
using capture::TriggerRun;

// Options 0, 1 and 2 follow the mode, and 3 replaces 2 only when mixing is both supported and
// switched on. The two External rows with just one of these true guard against testing either
// alone.
TEST(TriggerRules, CameraTriggerOptionMixesSoftwareTriggersOnlyIntoExternalMode) {
  struct Case {
    TriggerMode mode;
    bool supported, on;
    std::int32_t option;
  } cases[] = {{TriggerMode::Video, true, true, 0},      {TriggerMode::Software, true, true, 1},
               {TriggerMode::External, false, false, 2}, {TriggerMode::External, true, false, 2},
               {TriggerMode::External, false, true, 2},  {TriggerMode::External, true, true, 3}};
  for (const Case& c : cases)
    EXPECT_EQ(CameraTriggerOption(c.mode, c.supported, c.on), c.option)
        << static_cast<int>(c.mode) << c.supported << c.on;
}

TEST(TriggerRules, SourcesAndTheModeEachSelects) {
  EXPECT_EQ(TriggerSourceKeys(0), (std::vector<std::string_view>{"ids_sw", "ids_extrigger"}));
  EXPECT_EQ(TriggerSourceKeys(2), (std::vector<std::string_view>{"ids_ioctrlii", "ids_ioctrlg0", "ids_ioctrlg1",
                                                                 "ids_ioctrlco", "ids_ioctrlpw", "ids_sw"}));
  EXPECT_EQ(TriggerSourceSetting(0), "Source");
  EXPECT_EQ(TriggerSourceSetting(4), "IoSource");
  // The upper limit is the last list position: an I/O argument of 0 gives two sources, so 7
  // becomes 1, while 2 gives six, so 9 becomes 5. Negative stored values become 0.
  struct Case {
    std::int32_t stored;
    std::uint32_t io;
    int clamped;
  } clamps[] = {{-3, 0, 0}, {7, 0, 1}, {1, 0, 1}, {9, 2, 5}, {3, 2, 3}};
  for (const Case& c : clamps) EXPECT_EQ(ClampTriggerSource(c.stored, c.io), c.clamped) << c.stored << "/" << c.io;
  const std::uint64_t both = kModelTriggerSoftware | kModelTriggerExternal;
  // Software is first in the short list but last in the longer one, so position 0 selects it here
  // and position 5 does below.
  EXPECT_EQ(ModeOfSource(0, 0, both), TriggerMode::Software);
  EXPECT_EQ(ModeOfSource(1, 0, both), TriggerMode::External);
  EXPECT_EQ(ModeOfSource(3, 2, both), TriggerMode::External);
  EXPECT_EQ(ModeOfSource(5, 2, both), TriggerMode::Software);
  // Without external triggers the source does not matter.
  EXPECT_EQ(ModeOfSource(1, 0, kModelTriggerSoftware), TriggerMode::Software);
}

TEST(TriggerRules, ARunKeepsOnlyItsOwnButton) {
  const std::uint64_t both = kModelTriggerSoftware | kModelTriggerExternal;
  capture::TriggerState s;
  // The result is an optional: this expects a value with every button off, which differs from the
  // empty result checked at the end.
  EXPECT_EQ(RunButtonsFor(s, both), RunButtons{});  // video mode
  s.mode = TriggerMode::Software;
  struct Case {
    TriggerRun run;
    RunButtons buttons;
  } cases[] = {{TriggerRun::Idle, {true, true, true}},    {TriggerRun::Single, {true, false, false}},
               {TriggerRun::Loop, {false, true, false}},  {TriggerRun::Counted, {false, false, true}},
               {TriggerRun::CaptureOnTrigger, {false, false, false}}};
  for (const Case& c : cases) {
    s.run = c.run;
    EXPECT_EQ(RunButtonsFor(s, both), c.buttons) << static_cast<int>(c.run);
  }
  // External triggers without mix: no software runs; with mix they are back.
  s = {};
  // The loop above left the run at CaptureOnTrigger, which turns every button off. Without the
  // reset, the mix check below would fail.
  s.mode = TriggerMode::External;
  EXPECT_EQ(RunButtonsFor(s, both), RunButtons{});
  s.mix = true;
  EXPECT_EQ(RunButtonsFor(s, both), (RunButtons{true, true, true}));
  // A model without trigger flags leaves them alone.
  s.mode = TriggerMode::Software;
  EXPECT_FALSE(RunButtonsFor(s, 0).has_value());
}

TEST(TriggerRules, WhichFramesAskForTheNextTrigger) {
  // The two rows with loopSupported set differ only in sequence: 0 leaves looping to the camera, 1
  // still needs a trigger for each frame.
  struct Case {
    TriggerRun run;
    std::uint64_t flags;
    std::int32_t sequence;
    bool loopSupported, again;
  } cases[] = {
      {TriggerRun::Counted, kModelTriggerSoftware, 0, false, false},  // the camera takes the whole count
      {TriggerRun::Counted, kModelTriggerSingle, 0, false, true},     // one trigger a frame
      {TriggerRun::Counted, kModelTriggerSoftware, 1, false, true},   // program-stepped sequence
      {TriggerRun::Loop, kModelTriggerSoftware, 0, false, true},
      {TriggerRun::Loop, kModelTriggerSoftware, 0, true, false},      // the camera loops itself
      {TriggerRun::Loop, kModelTriggerSoftware, 1, true, true},
      {TriggerRun::Single, kModelTriggerSoftware, 0, false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShouldRetrigger(c.run, c.flags, c.sequence, c.loopSupported), c.again)
        << static_cast<int>(c.run) << " " << c.flags << " " << c.sequence << " " << c.loopSupported;
}

// Exposure is in microseconds and the result in milliseconds. By default the formulas are 1.02 e +
// 4 s and e + 8 s, which meet at 200 s, so the cases lie on both sides. The widest exposure gives
// 4380866 + 4000 = 4384866, though 1.02 e no longer fits in 32 bits.
TEST(TriggerRules, TimeOutIsTheLargerOfTheTwoFormulas) {
  struct Case {
    std::uint32_t exposure;
    TriggerTimeout t;
    std::uint32_t ms;
  } cases[] = {
      {100000, {}, 8100},             // 0.1 s: e/1000 + 8000 wins over 4102
      {1000000, {}, 9000},            // max(5020, 9000)
      {500000000, {}, 514000},        // 500 s: ⌊1.02 e⌋ + 4 s = 514000 over 508000
      {0, {}, 8000},
      {10000000, {200, 1000, 0}, 21000},  // camera's own record: 2 e + 1 s
      {0xFFFFFFFFu, {}, 4384866},         // the widest exposure does not overflow
  };
  for (const Case& c : cases) EXPECT_EQ(TriggerTimeoutMs(c.exposure, c.t), c.ms) << c.exposure;
}

// The twenty-digit entry exceeds even 64 bits and must still report OutOfRange, not wrap into a
// valid count. A minus sign makes the text Invalid, and every status other than Ok comes with a
// count of 0.
TEST(TriggerRules, CountFieldTakesOneTo65534) {
  struct Case {
    const char* text;
    CountEntry status;
    std::uint32_t count;
  } cases[] = {{"5", CountEntry::Ok, 5},           {"1", CountEntry::Ok, 1},
               {"65534", CountEntry::Ok, 65534},   {"0", CountEntry::OutOfRange, 0},
               {"65535", CountEntry::OutOfRange, 0}, {"70000", CountEntry::OutOfRange, 0},
               {"99999999999999999999", CountEntry::OutOfRange, 0},
               {"5x", CountEntry::Invalid, 0},     {"-2", CountEntry::Invalid, 0},
               {"", CountEntry::Empty, 0}};
  for (const Case& c : cases) {
    const TriggerCountEntry e = ParseTriggerCount(c.text);
    EXPECT_EQ(e.status, c.status) << c.text;
    EXPECT_EQ(e.count, c.count) << c.text;
  }
}

}  // namespace
}  // namespace lumavist::camerapane
