// A time-lapse run of a live window: when one may start, what it is set to from the
// options (or the astronomy auto-capture settings), and its steps. Each step takes one
// picture through the sink it is given, counts what it could not take, and says when the
// run is over. The run is driven by a step timer (or by each frame in capture-all mode);
// both are handed in, so a run on a virtual clock takes exactly the pictures a real one does.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>

#include <wx/string.h>

#include "autocapture/time_lapse_options.h"
#include "settings/startup_settings.h"

namespace lumavist::autocapture {

// Why a new run would not start; nothing is reported, the command does nothing.
struct TimeLapseStartFacts {
  bool running = false;        // a run is active in this window
  bool stillPending = false;   // a still grab is on its way
  bool batchRecording = false;
  bool aviWriterOpen = false;  // the file of an earlier run is still being written
};
bool CanStartTimeLapse(const TimeLapseStartFacts& facts);

// What the AVI writer is opened with.
struct AviOpenRequest {
  std::filesystem::path path;
  std::int32_t width = 0, height = 0;
  std::int32_t quality = -1;  // MJPG quality, -1 uncompressed
  std::int32_t frameRate = 5;
  bool grey = false;
};

struct TimeLapsePlan {
  bool captureAll = false;
  std::chrono::milliseconds interval{6000};  // between steps, when not capture-all
  std::int32_t count = 100;                  // kNoLimit: until stopped
  bool avi = false;
  AviOpenRequest aviOpen;                    // when `avi`
};

// Astronomy edition: capture-all, the count (or no limit when its switch is off) and the
// interval of the auto-capture settings. The options take capture-all and the interval.
TimeLapsePlan AstronomyPlan(const settings::AutoastroSettings& settings, TimeLapseOptions& options);
// Microscope edition, after the wizard: the grey flag only for a mono camera of the camera
// library; the quality only with MJPG.
struct LiveCameraFacts {
  bool cameraLibrary = false;
  bool mono = false;
  std::int32_t width = 0, height = 0;  // the live picture
};
TimeLapsePlan MicroscopePlan(TimeLapseOptions& options, const LiveCameraFacts& camera);

// Where the pictures of a step go: the memory gate and the grab with its hand-over to
// saving (or to the AVI writer). Called on the thread that runs the step.
class TimeLapseSink {
 public:
  virtual ~TimeLapseSink() = default;
  // Whether a picture may be queued now (the AVI queue or the save queue).
  virtual bool CanQueue(bool avi) = 0;
  // Grabs one picture and hands it on; `sequence` is the counter number to name it with
  // (0: the running counter). False when nothing was grabbed or handed on.
  virtual bool GrabAndQueue(bool avi, std::uint32_t sequence) = 0;
};

enum class StepOutcome {
  Idle,      // no run, or a still is busy: nothing done
  Taken,     // a picture was queued and the run goes on
  Dropped,   // the gate refused: counted, the run goes on
  Finished,  // the run is over (the count is used up)
  Failed,    // no picture could be taken: the run is over and the user is told
};
// Whether the run must be stopped after a step.
constexpr bool EndsRun(StepOutcome o) { return o == StepOutcome::Finished || o == StepOutcome::Failed; }

// The run's state. Steps may come from the user-interface thread (timer) and from an
// engine thread (capture-all); the counts are read by the status pane at any time.
class TimeLapseRun {
 public:
  // Arms the run: remaining = count, nothing dropped, the options' sequence number next.
  void Begin(const TimeLapsePlan& plan, const TimeLapseOptions& options);
  // Clears the running flag; further steps do nothing.
  void End();

  // One step; `stillBusy`: a still grab is under way.
  StepOutcome Step(TimeLapseSink& sink, bool stillBusy);

  bool Running() const { return running_.load(); }
  std::int32_t Count() const { return count_.load(); }
  std::int32_t Remaining() const { return remaining_.load(); }
  std::int32_t Dropped() const { return dropped_.load(); }
  // Steps done: count − remaining (never below 0).
  std::uint32_t Done() const;
  bool Avi() const { return avi_.load(); }
  std::int32_t NextSequence() const;

 private:
  std::mutex stepMutex_;  // one step at a time
  std::atomic<bool> running_{false};
  std::atomic<bool> avi_{false};
  std::atomic<std::int32_t> count_{0}, remaining_{0}, dropped_{0};
  bool sequence_ = false;             // under stepMutex_
  std::int32_t nextSequence_ = 1;     // under stepMutex_
};

// The step timer of a live window (its timer 3), or a virtual one in tests.
class StepTimer {
 public:
  virtual ~StepTimer() = default;
  virtual void Start(std::chrono::milliseconds period) = 0;
  virtual void Stop() = 0;
};

// Starting and stopping a run on a window: the timer or the engine's per-frame step, the
// AVI writer's file, and the state bit the camera dialogs watch.
struct TimeLapseHooks {
  StepTimer* timer = nullptr;
  // The engine's per-frame step (capture-all) on or off.
  std::function<void(bool on)> perFrameSteps;
  // Opens the AVI writer's file; false when it could not be opened.
  std::function<bool(const AviOpenRequest&)> openAvi;
  // Queues the end marker: the writer finishes the queued frames and closes the file.
  std::function<void()> endAvi;
  // Tells the camera dialogs that a run is on (state bit 8) or off.
  std::function<void(bool on)> runningBit;
};

class TimeLapseController {
 public:
  explicit TimeLapseController(TimeLapseHooks hooks) : hooks_(std::move(hooks)) {}

  // Starts a run by the plan. False (nothing started) when an AVI file was asked for and
  // could not be opened: a run writing nowhere would look fine and save nothing.
  bool Start(const TimeLapsePlan& plan, const TimeLapseOptions& options);
  // Ends the run: with an AVI the end marker goes to the writer first.
  void Stop();
  // Ends the run without the end marker (the writer closed its file, or the run ended
  // after queuing its last frame). Harmless when no run is on.
  void EndRun();
  // One step; a step that ends the run stops it. The outcome tells the caller whether to
  // tell the user (Failed).
  StepOutcome Step(TimeLapseSink& sink, bool stillBusy);
  // A step off the user-interface thread: it does not stop the run itself; the caller
  // posts the stop to its window.
  StepOutcome StepOffThread(TimeLapseSink& sink, bool stillBusy) { return run_.Step(sink, stillBusy); }

  const TimeLapseRun& Run() const { return run_; }
  const TimeLapsePlan& Plan() const { return plan_; }

 private:
  TimeLapseHooks hooks_;
  TimeLapseRun run_;
  TimeLapsePlan plan_;
};

}  // namespace lumavist::autocapture
