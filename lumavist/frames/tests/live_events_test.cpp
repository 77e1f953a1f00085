/*
 * Checks how camera events turn into a plan of actions for the live view, and how the status texts
 * and the steps of a batch recording come out, using plain values in place of a camera or window.
 * An event plan depends on the camera kind, the event code and the trigger mode together, so the
 * same code is tried under different kinds and modes. The batch recording is the one case with
 * state carried from call to call, so the order of its checks matters.
 */
#include <gtest/gtest.h>

#include "frames/live_events.h"

namespace lumavist::frames {
namespace {

using capture::TriggerMode;

TEST(CameraEventTable, CameraLibraryCamera) {
  struct Case {
    std::intptr_t code;
    PaneGroup pane;
    bool stop;
  };
  // Codes 0x83, 3 and 0x8000 are the negative rows: they sit next to codes that do something, so a
  // range test in place of exact codes would fail here.
  const Case cases[] = {
      {2, PaneGroup::ColourTemperature, false}, {6, PaneGroup::WhiteBalance, false},
      {9, PaneGroup::FlatField, false},         {10, PaneGroup::DarkField, false},
      {11, PaneGroup::FrameRate, false},        {12, PaneGroup::HistogramRange, false},
      {15, PaneGroup::FixedPatternNoise, false}, {132, PaneGroup::CameraParameter, false},
      {0x80, PaneGroup::None, true},            {0x81, PaneGroup::None, true},
      {0x82, PaneGroup::None, true},            {0x85, PaneGroup::None, true},
      {0x83, PaneGroup::None, false},           {3, PaneGroup::None, false},
      {0x8000, PaneGroup::None, false},
  };
  for (const Case& c : cases) {
    const CameraEventPlan p = PlanCameraEvent(kCameraKindLibrary, c.code, TriggerMode::Video);
    EXPECT_EQ(p.pane, c.pane) << c.code;
    EXPECT_EQ(p.stop, c.stop) << c.code;
    EXPECT_EQ(p.stopTimeLapse, c.stop) << c.code;
    if (c.stop) {
      // The stop code is the event code itself, unlike the end of a network stream, which stops
      // with code 0.
      EXPECT_EQ(p.stopCode, c.code);
    }
    EXPECT_FALSE(p.defaultsRestored);
    EXPECT_FALSE(p.repaint);
  }
  EXPECT_TRUE(PlanCameraEvent(kCameraKindLibrary, 0x8001, TriggerMode::Video).defaultsRestored);
  // The end of the stream stops only the exposure countdown.
  const CameraEventPlan ended = PlanCameraEvent(kCameraKindLibrary, -1, TriggerMode::Video);
  EXPECT_TRUE(ended.stopExposureCountdown);
  EXPECT_FALSE(ended.stop);
}

TEST(CameraEventTable, FaultsStopOnlyCameraLibraryCameras) {
  for (std::int32_t kind : {3, 5}) {  // UVC and the engine's own sources
    const CameraEventPlan p = PlanCameraEvent(kind, 0x81, TriggerMode::Video);
    EXPECT_FALSE(p.stop) << kind;
    EXPECT_FALSE(p.stopTimeLapse) << kind;
    EXPECT_FALSE(PlanCameraEvent(kind, -1, TriggerMode::Video).stopExposureCountdown);
    // Restored defaults are reported for these kinds too; it is the network kind that leaves them
    // out.
    EXPECT_TRUE(PlanCameraEvent(kind, 0x8001, TriggerMode::Video).defaultsRestored);
  }
}

TEST(CameraEventTable, TriggerFailureOnlyInATriggerMode) {
  EXPECT_FALSE(PlanCameraEvent(kCameraKindLibrary, 7, TriggerMode::Video).triggerFailed);
  EXPECT_TRUE(PlanCameraEvent(kCameraKindLibrary, 7, TriggerMode::Software).triggerFailed);
  EXPECT_TRUE(PlanCameraEvent(kCameraKindLibrary, 7, TriggerMode::External).triggerFailed);
}

TEST(CameraEventTable, NetworkCameraEventsAllGoToThePane) {
  const CameraEventPlan ended = PlanCameraEvent(kCameraKindNetwork, -1, TriggerMode::Video);
  EXPECT_TRUE(ended.stop);
  EXPECT_EQ(ended.stopCode, 0);
  EXPECT_EQ(ended.pane, PaneGroup::CameraParameter);
  EXPECT_TRUE(PlanCameraEvent(kCameraKindNetwork, 28, TriggerMode::Video).repaint);
  // With a camera-library camera these codes would stop, restore defaults, pick the white balance
  // group or, in this software mode, report a failed trigger.
  for (std::intptr_t code : {0x80, 0x8001, 6, 7}) {
    const CameraEventPlan p = PlanCameraEvent(kCameraKindNetwork, code, TriggerMode::Software);
    EXPECT_EQ(p.pane, PaneGroup::CameraParameter) << code;
    EXPECT_FALSE(p.stop || p.defaultsRestored || p.triggerFailed || p.repaint) << code;
  }
}

TEST(LiveTexts, TriggerStatus) {
  const TriggerTexts t{"HW", "SW", "Frame rate", "Frame"};
  capture::TriggerState s;
  s.mode = TriggerMode::Software;
  s.run = capture::TriggerRun::Counted;
  s.count = 10;
  s.source = capture::TriggerSource::Software;
  EXPECT_EQ(TriggerStatusText(s, 3, t, "7.5", "42"), "SW: 3/10; Frame rate: 7.5; Frame: 42");
  EXPECT_EQ(TriggerStatusText(s, 3, t, "", ""), "SW: 3/10");
  s.source = capture::TriggerSource::Hardware;
  // A frame text of "1" is passed, yet with an empty rate text and a count of 0 it is not shown.
  EXPECT_EQ(TriggerStatusText(s, 0, t, "", "1"), "HW: 0/10");
  s.source = capture::TriggerSource::None;
  EXPECT_EQ(TriggerStatusText(s, 1, t, "", ""), "1/10");
  // A loop run gives no text at all, even with rate and frame texts at hand.
  s.run = capture::TriggerRun::Loop;
  EXPECT_EQ(TriggerStatusText(s, 1, t, "1", "1"), "");
}

TEST(BatchRecordingSteps, RepeatsUntilTheTotal) {
  // Three recordings with a pause of 5, returned as 5000. The first two stops return the pause;
  // the third brings done to 3, returns 0 and switches the batch off.
  BatchRecording b{true, 0, 3, 5};
  EXPECT_EQ(OnRecordingStopped(b, false, false), 0u);  // not a stop
  EXPECT_EQ(OnRecordingStopped(b, true, true), 0u);    // the engine still captures
  EXPECT_EQ(b.done, 0u);
  EXPECT_EQ(OnRecordingStopped(b, true, false), 5000u);
  EXPECT_EQ(OnRecordingStopped(b, true, false), 5000u);
  EXPECT_EQ(OnRecordingStopped(b, true, false), 0u);
  EXPECT_FALSE(b.on);
  EXPECT_EQ(b.done, 3u);
  BatchRecording off;
  EXPECT_EQ(OnRecordingStopped(off, true, false), 0u);
  EXPECT_EQ(off.done, 0u);
}

TEST(LiveTexts, GreyCalibration) {
  const GreyTexts t{"Gray", "Mean", "Sum", "Std"};
  // The last argument works as bits: 1 adds the sum, 2 the deviation, 3 both, while the mean shows
  // in each case. The sum is above 4294967295, so it would be cut in 32 bits; 127.46 rounds to
  // 127.5.
  EXPECT_EQ(GreyCalibrationText(t, 12345678901ull, 127.46, 3.04, 0), "Gray (Mean: 127.5)");
  EXPECT_EQ(GreyCalibrationText(t, 12345678901ull, 127.46, 3.04, 1), "Gray (Mean: 127.5; Sum: 12345678901)");
  EXPECT_EQ(GreyCalibrationText(t, 12345678901ull, 127.46, 3.04, 2), "Gray (Mean: 127.5; Std: 3.0)");
  EXPECT_EQ(GreyCalibrationText(t, 12345678901ull, 127.46, 3.04, 3), "Gray (Mean: 127.5; Sum: 12345678901; Std: 3.0)");
}

}  // namespace
}  // namespace lumavist::frames
