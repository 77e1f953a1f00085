#include <gtest/gtest.h>

#include "capture/trigger_state.h"

namespace lumavist::capture {
namespace {

TEST(TriggerState, WhichLiveFramesAreCounted) {
  struct Case {
    TriggerMode mode;
    TriggerRun run;
    bool mix;
    bool counted;
  };
  const Case cases[] = {
      {TriggerMode::Video, TriggerRun::Idle, false, false},
      {TriggerMode::Software, TriggerRun::Idle, false, false},
      {TriggerMode::Software, TriggerRun::Counted, false, true},
      {TriggerMode::External, TriggerRun::Counted, false, false},
      {TriggerMode::External, TriggerRun::Counted, true, true},
      {TriggerMode::External, TriggerRun::Idle, false, true},
      {TriggerMode::External, TriggerRun::Loop, false, false},
  };
  for (const Case& c : cases) {
    TriggerState s;
    s.mode = c.mode;
    s.run = c.run;
    s.mix = c.mix;
    EXPECT_EQ(CountsLiveFrame(s), c.counted) << static_cast<int>(c.mode) << " " << static_cast<int>(c.run);
  }
}

TEST(TriggerState, ACountedRunEndsAtItsCount) {
  TriggerState s;
  s.mode = TriggerMode::Software;
  s.run = TriggerRun::Counted;
  s.count = 3;
  for (int i = 0; i < 2; ++i) {
    const TriggerStep step = OnTriggerFrame(s, true);
    EXPECT_TRUE(step.retrigger);
    EXPECT_FALSE(step.runEnded);
  }
  const TriggerStep last = OnTriggerFrame(s, true);
  EXPECT_TRUE(last.runEnded);
  EXPECT_TRUE(last.statusText);
  EXPECT_FALSE(last.retrigger);
  EXPECT_EQ(s.run, TriggerRun::Idle);
  EXPECT_EQ(s.received, 3u);
}

TEST(TriggerState, SingleLoopAndExternal) {
  TriggerState single;
  single.mode = TriggerMode::Software;
  single.run = TriggerRun::Single;
  EXPECT_TRUE(OnTriggerFrame(single, true).runEnded);
  EXPECT_EQ(single.run, TriggerRun::Idle);

  TriggerState loop = single;
  loop.run = TriggerRun::Loop;
  EXPECT_TRUE(OnTriggerFrame(loop, true).retrigger);
  EXPECT_EQ(loop.run, TriggerRun::Loop);

  // External and idle: frames are counted toward the count, the text follows at the count.
  TriggerState ext;
  ext.mode = TriggerMode::External;
  ext.count = 2;
  EXPECT_FALSE(OnTriggerFrame(ext, true).statusText);
  EXPECT_TRUE(OnTriggerFrame(ext, true).statusText);
  EXPECT_EQ(ext.received, 2u);
  TriggerState uncounted;
  uncounted.mode = TriggerMode::External;
  OnTriggerFrame(uncounted, true);
  EXPECT_EQ(uncounted.received, 0u);
}

TEST(TriggerState, AFailedTriggerIsRepeatedOnlyForSoftwareTriggersStillWanted) {
  TriggerState video;
  EXPECT_FALSE(OnTriggerFrame(video, false).retrigger);
  TriggerState ext;
  ext.mode = TriggerMode::External;
  ext.run = TriggerRun::Single;
  EXPECT_FALSE(OnTriggerFrame(ext, false).retrigger);
  ext.mix = true;
  EXPECT_TRUE(OnTriggerFrame(ext, false).retrigger);
  TriggerState counted;
  counted.mode = TriggerMode::Software;
  counted.run = TriggerRun::Counted;
  counted.count = 2;
  counted.received = 1;
  EXPECT_TRUE(OnTriggerFrame(counted, false).retrigger);
  counted.received = 2;
  EXPECT_FALSE(OnTriggerFrame(counted, false).retrigger);
  // A failure never advances the run.
  EXPECT_EQ(counted.run, TriggerRun::Counted);
  ResetTrigger(counted);
  EXPECT_FALSE(counted.Triggered());
  EXPECT_EQ(counted.received, 0u);
}

}  // namespace
}  // namespace lumavist::capture

namespace lumavist::capture {
namespace {

// A camera-library session's first trigger mode: the stored one only in service mode on
// a camera that takes triggers; external becomes software without external triggers.
TEST(TriggerState, StartModeFromTheStoredValue) {
  struct Case {
    bool service;
    std::uint64_t flags;
    std::int32_t stored;
    TriggerMode want;
  };
  const Case cases[] = {
      {false, 0x180000, 1, TriggerMode::Video},       // no service switch
      {true, 0, 1, TriggerMode::Video},               // no trigger flag
      {true, 0x080000, 1, TriggerMode::Software},
      {true, 0x080000, 2, TriggerMode::Software},     // no external triggers
      {true, 0x100000, 2, TriggerMode::External},
      {true, 0x180000, 2, TriggerMode::External},
      {true, 0x180000, 0, TriggerMode::Video},
      {true, 0x180000, 3, TriggerMode::Video},        // above 2
      {true, 0x180000, -1, TriggerMode::Video},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StartTriggerMode(c.service, c.flags, c.stored), c.want)
        << c.service << " " << std::hex << c.flags << " " << std::dec << c.stored;
}

TEST(TriggerState, WhichTriggeredFramesTheHookSaves) {
  // Armed: a counted software run (or one mixed with software triggers), or external
  // triggers while idle; saved with output mode 2 or a RAW capture, camera library only.
  struct Case {
    TriggerMode mode;
    TriggerRun run;
    bool mix, cameraLibrary;
    std::uint8_t outputMode;
    bool raw, saved;
  };
  const Case cases[] = {
      {TriggerMode::Software, TriggerRun::Counted, false, true, 2, false, true},
      {TriggerMode::Software, TriggerRun::Counted, false, true, 0, true, true},
      {TriggerMode::Software, TriggerRun::Counted, false, true, 0, false, false},
      {TriggerMode::Software, TriggerRun::Counted, false, true, 1, false, false},  // a window each
      {TriggerMode::Software, TriggerRun::Counted, false, false, 2, false, false},  // not the camera library
      {TriggerMode::Software, TriggerRun::Loop, false, true, 2, false, false},
      {TriggerMode::External, TriggerRun::Idle, false, true, 2, false, true},
      {TriggerMode::External, TriggerRun::Counted, true, true, 2, false, true},
      {TriggerMode::External, TriggerRun::Counted, false, true, 2, false, false},
      {TriggerMode::Video, TriggerRun::Idle, false, true, 2, true, false},
  };
  for (const Case& c : cases) {
    TriggerState s;
    s.mode = c.mode;
    s.run = c.run;
    s.mix = c.mix;
    EXPECT_EQ(SavesTriggeredFrames(s, c.cameraLibrary, c.outputMode, c.raw), c.saved)
        << static_cast<int>(c.mode) << " " << static_cast<int>(c.run) << " " << c.mix << " " << c.cameraLibrary << " "
        << int{c.outputMode} << " " << c.raw;
  }
}

// A counted frame: saved by the hook (mode 2) or RAW only counts; mode 1 captures it; mode 0
// leaves it in the live picture. Stored modes above 2 read as 2 before they get here.
TEST(TriggerState, UseOfACountedFrameFollowsOutputModeAndRaw) {
  struct Case {
    std::uint8_t outputMode;
    bool raw;
    CountedFrameUse use;
  };
  const Case cases[] = {
      {kTriggerOutputLive, false, CountedFrameUse::Shown},
      {kTriggerOutputWindow, false, CountedFrameUse::CaptureStill},
      {kTriggerOutputSave, false, CountedFrameUse::StatusText},
      {kTriggerOutputLive, true, CountedFrameUse::StatusText},
      {kTriggerOutputWindow, true, CountedFrameUse::StatusText},
      {kTriggerOutputSave, true, CountedFrameUse::StatusText},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UseOfCountedFrame(c.outputMode, c.raw), c.use) << int{c.outputMode} << " " << c.raw;
}

}  // namespace
}  // namespace lumavist::capture
