// The capture pane's texts in each case it tells apart, the twelve recording forms and
// their batch form, and the folder its double click opens.
#include "autocapture/capture_status.h"

#include <gtest/gtest.h>

namespace lumavist::autocapture {
namespace {

// Plain words so every text can be read against its format.
const CaptureStatusWords kWords{"AC", "Drop", "File", "Free", "Bg", "Rec", "Batch", "Time", "Frame"};

// The first three time-lapse facts are read as total, steps remaining and dropped steps, so the
// done count is a subtraction: 10 - 6 gives "4/10".
TEST(CaptureStatusTimeLapse, CountsDoneOfTheTotalAndTheDroppedSteps) {
  struct Case {
    const char* what;
    TimeLapseFacts t;
    std::uint32_t pending;
    const char* text;
  };
  TimeLapseFacts tenAfterFour{10, 6, 1, false, false, false, std::nullopt, 0};
  // The remaining count runs down from kNoLimit as well, so kNoLimit - (kNoLimit - 7) gives 7
  // done, and the text leaves out the total.
  TimeLapseFacts endless{kNoLimit, kNoLimit - 7, 0, false, false, false, std::nullopt, 0};
  // Both sizes are cut to one decimal in the text: 12.34 shows as "12.3M" and 3.24 as "3.2G". The
  // done count is 20 - 15 = 5.
  TimeLapseFacts avi{20, 15, 2, true, true, true, 12.34, 3.24};
  TimeLapseFacts aviUnread = avi;
  // Losing the file size takes the free space out of the text too, although its value of 3.24 is
  // still set.
  aviUnread.fileMiB.reset();
  TimeLapseFacts aviClosed = avi;
  // Here both sizes are still set, and the closed writer alone is enough to drop the File and Free
  // parts.
  aviClosed.aviWriterOpen = false;
  const Case cases[] = {
      {"10 pictures after 4 steps, 1 dropped", tenAfterFour, 0, "AC: 4/10; Drop: 1"},
      {"no limit: no total", endless, 0, "AC: 7; Drop: 0"},
      {"pending saves", tenAfterFour, 3, "AC: 4/10; Drop: 1; Bg: 3"},
      {"avi size and free space", avi, 0, "AC: 5/20; Drop: 2; File: 12.3M; Free: 3.2G"},
      {"avi and pending", avi, 4, "AC: 5/20; Drop: 2; File: 12.3M; Free: 3.2G; Bg: 4"},
      {"avi size unreadable", aviUnread, 0, "AC: 5/20; Drop: 2"},
      {"avi writer gone", aviClosed, 0, "AC: 5/20; Drop: 2"},
  };
  for (const Case& c : cases) {
    CaptureStatusFacts f;
    f.timeLapse = c.t;
    f.pendingSaves = c.pending;
    // The device name is the idle text; setting it here makes a wrong fall-through visible as
    // "Cam".
    f.deviceName = "Cam";
    // A time-lapse is told before anything else.
    f.recording = RecordingFacts{};
    const CaptureStatus s = ComposeCaptureStatus(f, kWords);
    EXPECT_EQ(s.text, c.text) << c.what;
    EXPECT_EQ(s.tip, s.text) << c.what;
    EXPECT_FALSE(s.keep);
  }
}

TEST(CaptureStatusRecording, TwelveFormsByLimitsAndLength) {
  struct Case {
    // A limit of 0 means there is no such limit. The order is elapsed, timeLimit, frameLimit,
    // frames, and the initialisers below are positional.
    std::uint32_t elapsed, timeLimit, frameLimit, frames;
    const char* text;
  };
  // With a time limit, the limit and not the elapsed time picks the clock form, so 10 s of 3600
  // reads "00:00:10/01:00:00", a limit of 60 gives minutes and one of 30 bare seconds. Without one
  // the elapsed time picks it: 3725 = 3600 + 2 * 60 + 5 gives "01:02:05", while 30 stays "00:30".
  const Case cases[] = {
      // Both limits.
      {4000, 7200, 500, 20, "Rec: Time=01:06:40/02:00:00; Frame=20/500; File=1.5M; Free=2.0G"},
      {10, 3600, 500, 20, "Rec: Time=00:00:10/01:00:00; Frame=20/500; File=1.5M; Free=2.0G"},
      {75, 90, 500, 20, "Rec: Time=01:15/01:30; Frame=20/500; File=1.5M; Free=2.0G"},
      {10, 60, 500, 20, "Rec: Time=00:10/01:00; Frame=20/500; File=1.5M; Free=2.0G"},
      {12, 30, 500, 20, "Rec: Time=12/30; Frame=20/500; File=1.5M; Free=2.0G"},
      // Time limit only: the frames are always there; the short form has its blank.
      {3700, 4000, 0, 9, "Rec: Time=01:01:40/01:06:40; Frame=9; File=1.5M; Free=2.0G"},
      {75, 90, 0, 0, "Rec: Time=01:15/01:30; Frame=0; File=1.5M; Free=2.0G"},
      {12, 30, 0, 9, "Rec: Time=12/30; Frame=9; File=1.5M; Free=2.0G"},
      // Frame limit only.
      {125, 0, 100, 40, "Rec: Time=02:05; Frame=40/100; File=1.5M; Free=2.0G"},
      {3725, 0, 100, 40, "Rec: Time=01:02:05; Frame=40/100; File=1.5M; Free=2.0G"},
      // No limits: the frame part waits for the first frame.
      {30, 0, 0, 7, "Rec: Time=00:30; Frame=7; File=1.5M; Free=2.0G"},
      {30, 0, 0, 0, "Rec: Time=00:30; File=1.5M; Free=2.0G"},
      {3725, 0, 0, 7, "Rec: Time=01:02:05; Frame=7; File=1.5M; Free=2.0G"},
      {3725, 0, 0, 0, "Rec: Time=01:02:05; File=1.5M; Free=2.0G"},
  };
  for (const Case& c : cases) {
    CaptureStatusFacts f;
    // The file size and free space are the same in each case, so the rows differ just in their
    // time and frame parts.
    f.recording = RecordingFacts{c.elapsed, c.timeLimit, c.frameLimit, c.frames, 1.5, 2.0};
    f.deviceName = "Cam";
    const CaptureStatus s = ComposeCaptureStatus(f, kWords);
    EXPECT_EQ(s.text, c.text) << c.elapsed << "/" << c.timeLimit << " " << c.frames << "/" << c.frameLimit;
    EXPECT_EQ(s.tip, s.text);
  }
}

TEST(CaptureStatusBatch, RecordingAndPauseForms) {
  struct Case {
    const char* what;
    bool astronomy;
    // Read by position: recordings done, recordings planned, whether one is under way, the pause's
    // length and the part of it passed in seconds, and the free space.
    BatchRecordFacts batch;
    std::optional<RecordingFacts> recording;
    const char* text;
  };
  // During a pause the count shows finished recordings, 2/5; while one is under way it shows that
  // one's number, 2 + 1 = 3/5. A pause that overruns is held at its length, so 45 of 30 reads
  // "30/30". Unlike the plain form, the batch form shows "Frame=0" before the first frame.
  const Case cases[] = {
      {"pause between 2 and 3 of 5", true, {2, 5, false, 30, 12, 4.44}, std::nullopt, "Batch: 2/5; Time=12/30; Free=4.4G"},
      {"pause longer than asked", true, {2, 5, false, 30, 45, 4.44}, std::nullopt, "Batch: 2/5; Time=30/30; Free=4.4G"},
      {"a minute's pause", true, {1, 3, false, 90, 75, 1.0}, std::nullopt, "Batch: 1/3; Time=01:15/01:30; Free=1.0G"},
      {"recording 3 of 5, no limits, no frames yet", true, {2, 5, true, 30, 0, 4.0},
       RecordingFacts{30, 0, 0, 0, 0.5, 4.0}, "Batch: 3/5; Time=00:30; Frame=0; File=0.5M; Free=4.0G"},
      {"recording with both limits", true, {0, 2, true, 10, 0, 4.0},
       RecordingFacts{75, 90, 200, 50, 2.0, 4.0}, "Batch: 1/2; Time=01:15/01:30; Frame=50/200; File=2.0M; Free=4.0G"},
      // The microscope edition has no batch recording: its recording shows plainly.
      {"microscope", false, {2, 5, true, 30, 0, 4.0}, RecordingFacts{30, 0, 0, 3, 0.5, 4.0},
       "Rec: Time=00:30; Frame=3; File=0.5M; Free=4.0G"},
  };
  for (const Case& c : cases) {
    CaptureStatusFacts f;
    // With this off the batch facts are still filled in but have no effect, and the text starts
    // with "Rec" instead of "Batch".
    f.astronomy = c.astronomy;
    f.batch = c.batch;
    f.recording = c.recording;
    f.deviceName = "Cam";
    const CaptureStatus s = ComposeCaptureStatus(f, kWords);
    EXPECT_EQ(s.text, c.text) << c.what;
    EXPECT_EQ(s.tip, s.text) << c.what;
  }
}

// The cases follow a priority: an AVI being finished, then a quick save less than 10 s old, then
// pending saves, then the device name.
TEST(CaptureStatusIdle, AviFinishingQuickSavePendingOrTheDevice) {
  struct Case {
    const char* what;
    std::optional<AviFinishingFacts> avi;
    const char* quickText;
    std::uint32_t quickAgeMs;
    std::uint32_t pending;
    const char* text;
    bool keep;
  };
  // The quick save's age limit is exclusive: at 5000 ms its text hides the pending count, at
  // exactly 10000 ms it is already gone and the device name shows.
  const Case cases[] = {
      {"avi being finished", AviFinishingFacts{40.06, 9.94}, "", 0, 0, "File: 40.1M; Free: 9.9G", false},
      {"avi being finished, saves pending", AviFinishingFacts{1.0, 2.0}, "", 0, 6, "File: 1.0M; Free: 2.0G; Bg: 6", false},
      {"avi size unreadable", AviFinishingFacts{std::nullopt, 2.0}, "", 0, 6, "", true},
      {"quick save 5 s ago", std::nullopt, "Quick Save: /p/a.png", 5000, 2, "Quick Save: /p/a.png", false},
      {"quick save 11 s ago, saves pending", std::nullopt, "Quick Save: /p/a.png", 11000, 2, "Bg: 2", false},
      {"quick save 11 s ago", std::nullopt, "Quick Save: /p/a.png", 11000, 0, "Cam 1", false},
      {"quick save at exactly 10 s", std::nullopt, "Quick Save: /p/a.png", 10000, 0, "Cam 1", false},
      {"nothing at all", std::nullopt, "", 0, 0, "Cam 1", false},
  };
  for (const Case& c : cases) {
    CaptureStatusFacts f;
    f.aviFinishing = c.avi;
    f.quickSaveText = c.quickText;
    f.quickSaveAgeMs = c.quickAgeMs;
    f.pendingSaves = c.pending;
    f.deviceName = "Cam 1";
    const CaptureStatus s = ComposeCaptureStatus(f, kWords);
    EXPECT_EQ(s.keep, c.keep) << c.what;
    // A size that can't be read sets keep, which stands for leaving the pane as it is, so the text
    // carries no meaning then and is not compared.
    if (!c.keep) {
      EXPECT_EQ(s.text, c.text) << c.what;
    }
    // Idle texts come without a tip, also when keep is set; the time-lapse and recording forms
    // repeat their text there.
    EXPECT_TRUE(s.tip.empty()) << c.what;
  }
}

TEST(CaptureFolder, FirstCaseThatAppliesPicksTheFolder) {
  using A = CaptureFolderChoice::Action;
  struct Case {
    const char* what;
    CaptureFolderFacts f;
    CaptureFolderChoice choice;
  };
  // A recording is set beside the run to show that the time-lapse goes first: /rec must not be
  // chosen.
  CaptureFolderFacts aviRun;
  aviRun.timeLapseRunning = true;
  aviRun.timeLapseAvi = true;
  // For an AVI run the path names the file, so its parent /data/runs is opened; for a picture run
  // below it names a folder.
  aviRun.timeLapsePath = "/data/runs/night.avi";
  aviRun.recording = true;
  aviRun.recordingFile = "/rec/a.ser";
  CaptureFolderFacts pictureRun = aviRun;
  pictureRun.timeLapseAvi = false;
  pictureRun.timeLapsePath = "/data/pics";
  // The dated folder is taken before the run's own path when it is set.
  pictureRun.dateSubfolder = "/data/pics/20250303";
  CaptureFolderFacts noPath = aviRun;
  // An empty path ends the search with no action; the recording still set in this copy is not used
  // instead.
  noPath.timeLapsePath.clear();
  CaptureFolderFacts batch;
  batch.astronomy = true;
  batch.batchRecording = true;
  // This is also the parent of the recorded file, so both editions expect /rec/M42.
  batch.recordFolder = "/rec/M42";
  batch.recording = true;
  batch.recordingFile = "/rec/M42/0001.ser";
  CaptureFolderFacts batchMicroscope = batch;
  batchMicroscope.astronomy = false;
  CaptureFolderFacts recording;
  recording.recording = true;
  recording.recordingFile = "/rec/x/0003.ser";
  CaptureFolderFacts recordingNoPath;
  recordingNoPath.recording = true;
  // The quick save is filled in to show that a recording without a file does not fall through to
  // it.
  recordingNoPath.quickSaveText = "Quick";
  recordingNoPath.quickSaveFolder = "/q";
  CaptureFolderFacts quick;
  quick.quickSaveText = "Quick Save: /q/a.png";
  quick.quickSaveFolder = "/q";
  // One millisecond below the limit, so the quick save still wins over the camera kind; at 10000
  // the kind decides and 1 gives Diagnose.
  quick.quickSaveAgeMs = 9999;
  quick.cameraKind = 1;
  CaptureFolderFacts quickOld = quick;
  quickOld.quickSaveAgeMs = 10000;
  CaptureFolderFacts uvc;
  uvc.cameraKind = 3;
  CaptureFolderFacts file;
  file.cameraKind = 4;
  file.videoFile = "/v/clip.mp4";
  // Kind 2 has neither a folder nor a command, so the default choice is expected.
  CaptureFolderFacts network;
  network.cameraKind = 2;
  const Case cases[] = {
      {"avi run: the avi's folder", aviRun, {A::OpenFolder, "/data/runs"}},
      {"picture run: with its date folder", pictureRun, {A::OpenFolder, "/data/pics/20250303"}},
      {"run without a path: nothing", noPath, {}},
      {"astronomy batch: the record folder", batch, {A::OpenFolder, "/rec/M42"}},
      {"microscope batch: the recording's folder", batchMicroscope, {A::OpenFolder, "/rec/M42"}},
      {"recording", recording, {A::OpenFolder, "/rec/x"}},
      {"recording without a path: nothing", recordingNoPath, {}},
      {"recent quick save", quick, {A::OpenFolder, "/q"}},
      {"old quick save, library camera: diagnose", quickOld, {A::Diagnose, ""}},
      {"uvc camera: its command", uvc, {A::CameraCommand, ""}},
      {"video file: its folder", file, {A::OpenFolder, "/v"}},
      {"network camera: nothing", network, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseCaptureFolder(c.f), c.choice) << c.what;
}

}  // namespace
}  // namespace lumavist::autocapture
