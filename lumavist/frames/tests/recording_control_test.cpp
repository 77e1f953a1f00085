// Recording, quick record and batch recording of a live window against a scripted engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frames/recording_control.h"
#include "ravek/ravek.h"

namespace lumavist::frames {
namespace {

// The engine and the window as the control sees them; every call is logged.
struct Script {
  // Plays the engine's state: the host callbacks set it, and tests clear it by hand to act out a
  // recording that reached its limit.
  bool recording = false;
  bool canStart = true;
  bool refuse = false;       // the engine refuses to start
  bool cancelRename = false;  // the user cancels the rename dialog
  bool astronomy = true;
  std::int32_t kind = RAVEK_KIND_CAMERA_LIBRARY;
  // Three recordings with pauses of 5 seconds, which the control asks for as 5000 ms.
  settings::BatchRecordSettings batch{3, 5};
  bool renameSwitch = true;
  std::int32_t engineSetsRename = -1;  // the engine's dialog changes the switch to this
  HRESULT microResult = S_OK;
  std::uint32_t now = 1000;
  std::vector<std::string> log;
  // The argument of each recordingBit call, in order.
  std::vector<bool> bits;
  // The length in ms of each pause timer asked for; nothing fires by itself, tests call
  // OnBatchTimer.
  std::vector<std::uint32_t> timers;
  // Counts the paths handed out, so a start the engine then refuses is included.
  int starts = 0;

  // The callbacks hold a pointer to this Script, so it must outlive the control and stay in place.
  // They read its fields when called, but astronomy is copied here and must be set before Host().
  RecordingHost Host() {
    RecordingHost h;
    h.astronomy = astronomy;
    h.engineRecording = [this] { return recording; };
    h.stopEngine = [this] {
      log.push_back("stop");
      recording = false;
    };
    h.captureAstro = [this](const capture::NextRecord& next) {
      // Logged before the refusal, so a refused attempt still shows in the log.
      log.push_back("astro " + next.path.string());
      if (refuse) return E_FAIL;
      recording = true;
      return S_OK;
    };
    h.captureMicro = [this](bool quick, std::int32_t* showRename) {
      log.push_back(std::string("micro ") + (quick ? "quick" : "wizard") + " " + std::to_string(*showRename));
      // Runs before the result is looked at, so a failed start can also come back with a changed
      // switch. -1 leaves the switch alone.
      if (engineSetsRename >= 0) *showRename = engineSetsRename;
      if (SUCCEEDED(microResult)) recording = true;
      return microResult;
    };
    h.canStart = [this] { return canStart; };
    h.cameraKind = [this] { return kind; };
    h.nextPath = [this](bool ask) -> std::optional<capture::NextRecord> {
      log.push_back(ask ? "path ask" : "path");
      // A cancel needs a dialog, so it has no effect on the path requests of a batch, which do not
      // ask.
      if (cancelRename && ask) return std::nullopt;
      return capture::NextRecord{"r" + std::to_string(++starts) + ".ser", 0, 0};
    };
    h.recordingBit = [this](bool on) { bits.push_back(on); };
    h.startBatchTimer = [this](std::uint32_t ms) { timers.push_back(ms); };
    h.killBatchTimer = [this] { log.push_back("kill 66"); };
    h.tickMs = [this] { return now; };
    h.batchSettings = [this] { return batch; };
    h.renameSwitch = [this] { return renameSwitch; };
    h.writeRenameSwitch = [this](bool on) {
      log.push_back(std::string("write rename ") + (on ? "1" : "0"));
      renameSwitch = on;
    };
    h.quickRecord = [] { return false; };
    h.resetFreeSpace = [this] { log.push_back("reset space"); };
    return h;
  }
};

TEST(Recording, CommandTogglesAnAstronomyRecording) {
  Script s;
  RecordingControl control(s.Host());
  control.StartStopRecording(false);
  EXPECT_TRUE(s.recording);
  control.StartStopRecording(false);
  EXPECT_FALSE(s.recording);
  // The second command finds the engine recording and only stops it: no second space reset and no
  // second path.
  EXPECT_EQ((std::vector<std::string>{"reset space", "path ask", "astro r1.ser", "stop"}), s.log);
  EXPECT_EQ((std::vector<bool>{true, false}), s.bits);
}

TEST(Recording, NothingStartsWhenItCannotOrTheRenameIsCancelled) {
  // Variant 0 cannot start, 1 has the rename dialog cancelled, 2 is refused by the engine. Each
  // must leave exactly one call that clears the bit.
  for (int variant = 0; variant < 3; ++variant) {
    Script s;
    s.canStart = variant != 0;
    s.cancelRename = variant == 1;
    s.refuse = variant == 2;
    RecordingControl control(s.Host());
    control.StartStopRecording(false);
    EXPECT_FALSE(s.recording) << variant;
    EXPECT_EQ(std::vector<bool>{false}, s.bits) << variant;  // bit 1 cleared
  }
}

TEST(Recording, MicroscopeEditionWritesTheRenameSwitchOnlyWhenTheEngineChangedIt) {
  struct Case {
    std::int32_t engineSets;
    HRESULT result;
    bool quick;
    std::vector<std::string> log;
  };
  // The switch starts as true, so an engine answer of 0 is a change and is written, while 1 is
  // not.
  const Case cases[] = {
      {0, S_OK, false, {"reset space", "micro wizard 1", "write rename 0"}},
      {1, S_OK, true, {"reset space", "micro quick 1"}},
      {0, E_FAIL, false, {"reset space", "micro wizard 1"}},  // a failed start writes nothing
  };
  for (const Case& c : cases) {
    Script s;
    s.astronomy = false;
    s.engineSetsRename = c.engineSets;
    s.microResult = c.result;
    RecordingControl control(s.Host());
    control.StartStopRecording(c.quick);
    EXPECT_EQ(c.log, s.log);
  }
}

TEST(BatchRecording, RecordsTheCountWithPausesAndEndsByItself) {
  Script s;
  RecordingControl control(s.Host());
  // The first recording starts at once, without waiting for a timer.
  control.StartStopBatchRecord();
  ASSERT_TRUE(control.batch().on);
  EXPECT_EQ(3u, control.batch().total);
  for (int n = 1; n <= 3; ++n) {
    EXPECT_TRUE(s.recording) << n;
    s.recording = false;  // the engine ends it at its limit
    // A different tick each round (2000, 4000, 6000) shows that the start of the pause is taken
    // anew at every end.
    s.now = 2000u * static_cast<std::uint32_t>(n);
    control.OnCaptureState(1);
    // After recordings 1 and 2 a pause follows. The third reaches the total, so the batch ends and
    // no timer is started, which leaves two timers for three starts.
    if (n < 3) {
      EXPECT_EQ(5000u, s.timers.back());
      EXPECT_EQ(s.now, control.pauseStartMs());
      control.OnBatchTimer();
    }
  }
  EXPECT_FALSE(control.batch().on);
  EXPECT_EQ(0u, control.batch().total);
  EXPECT_EQ(2u, s.timers.size());
  EXPECT_EQ(3, s.starts);
  // No dialog in a batch.
  for (const std::string& line : s.log) EXPECT_NE("path ask", line);
}

TEST(BatchRecording, ARecordingStoppedByTheUserCountsAndTheBatchGoesOn) {
  Script s;
  RecordingControl control(s.Host());
  control.StartStopBatchRecord();
  s.recording = false;
  control.OnCaptureState(1);  // recording 1 ended by its limit
  control.OnBatchTimer();     // recording 2
  // This counts as recording 2 of 3, so the batch stays on and waits for the next timer.
  control.StartStopRecording(false);  // the user stops recording 2
  EXPECT_EQ(2u, control.batch().done);
  EXPECT_TRUE(control.batch().on);
  // The engine's message for a stop the program asked for would not count it twice.
  control.OnCaptureState(1);
  EXPECT_EQ(2u, control.batch().done);
  control.OnBatchTimer();  // recording 3
  EXPECT_TRUE(s.recording);
  s.recording = false;
  control.OnCaptureState(1);
  EXPECT_FALSE(control.batch().on);
  EXPECT_EQ(3, s.starts);
}

TEST(BatchRecording, TheCommandDuringABatchEndsItAndStopsTheRecording) {
  Script s;
  RecordingControl control(s.Host());
  control.StartStopBatchRecord();
  control.StartStopBatchRecord();
  EXPECT_FALSE(control.batch().on);
  EXPECT_FALSE(s.recording);
  // The pause timer is killed before the engine is stopped, and the path is asked for without the
  // dialog.
  EXPECT_EQ((std::vector<std::string>{"reset space", "path", "astro r1.ser", "kill 66", "stop"}), s.log);
  EXPECT_FALSE(s.bits.back());
  // A timer tick that was already queued starts nothing.
  control.OnBatchTimer();
  // With the batch off the tick is ignored, so the count of paths stays at 1.
  EXPECT_EQ(1, s.starts);
}

TEST(BatchRecording, RefusedWithoutACameraOfTheLibraryOrWhenRecordingCannotStart) {
  for (int variant = 0; variant < 2; ++variant) {
    Script s;
    s.kind = variant == 0 ? RAVEK_KIND_NETWORK_CAMERA : RAVEK_KIND_CAMERA_LIBRARY;
    s.canStart = variant != 1;  // a time-lapse or a pending still
    RecordingControl control(s.Host());
    control.StartStopBatchRecord();
    EXPECT_FALSE(control.batch().on) << variant;
    // An empty log means the refusal comes before the free-space reset and the path request.
    EXPECT_TRUE(s.log.empty()) << variant;
  }
}

TEST(BatchRecording, ARefusedStartMovesOnToTheNextPause) {
  Script s;
  s.refuse = true;
  // Two recordings without a pause, both refused: the first counts as done and asks for a timer of
  // 0 ms, the second reaches the total and ends the batch.
  s.batch = {2, 0};
  RecordingControl control(s.Host());
  control.StartStopBatchRecord();
  EXPECT_TRUE(control.batch().on);
  EXPECT_EQ(1u, control.batch().done);
  EXPECT_EQ(std::vector<std::uint32_t>{0}, s.timers);  // a pause of 0: the next tick
  control.OnBatchTimer();
  EXPECT_FALSE(control.batch().on);
}

}  // namespace
}  // namespace lumavist::frames
