/*
 * Turns the stored options into a plan and carries it out picture by picture. The controller opens
 * the AVI file, begins the run and then switches on either the timer or the per-frame steps. Each
 * tick goes through its Step to TimeLapseRun, which counts under stepMutex_, and an outcome that
 * ends the run leads to Stop.
 */
#include "autocapture/time_lapse_run.h"

#include <algorithm>

namespace lumavist::autocapture {

bool CanStartTimeLapse(const TimeLapseStartFacts& f) {
  return !f.running && !f.stillPending && !f.batchRecording && !f.aviWriterOpen;
}

TimeLapsePlan AstronomyPlan(const settings::AutoastroSettings& s, TimeLapseOptions& options) {
  options.captureAll = s.all;
  // Clamped while still unsigned, so a huge value becomes 86400 and does not turn negative in the
  // cast.
  options.interval = static_cast<std::int32_t>(std::clamp<std::uint32_t>(s.interval, kIntervalMin, kIntervalMax));
  options.avi = false;
  TimeLapsePlan plan;
  plan.captureAll = options.captureAll;
  plan.interval = std::chrono::milliseconds(std::int64_t{options.interval} * 1000);
  plan.count = s.timesOn ? static_cast<std::int32_t>(std::clamp<std::uint32_t>(s.times, kCountMin, kCountMax))
                         : kNoLimit;
  return plan;
}

TimeLapsePlan MicroscopePlan(TimeLapseOptions& options, const LiveCameraFacts& camera) {
  TimeLapsePlan plan;
  plan.captureAll = options.captureAll;
  plan.interval = std::chrono::milliseconds(std::int64_t{std::clamp(options.interval, kIntervalMin, kIntervalMax)} * 1000);
  // Also changes the caller's options: after an unlimited plan their count holds kNoLimit.
  if (!options.limit) options.count = kNoLimit;
  plan.count = options.count;
  plan.avi = options.avi;
  if (plan.avi) {
    plan.aviOpen.path = std::filesystem::path(options.path.utf8_string());
    plan.aviOpen.width = camera.width;
    plan.aviOpen.height = camera.height;
    plan.aviOpen.quality = options.mjpg ? options.quality : -1;
    plan.aviOpen.frameRate = options.frameRate;
    plan.aviOpen.grey = camera.cameraLibrary && camera.mono;
  }
  return plan;
}

void TimeLapseRun::Begin(const TimeLapsePlan& plan, const TimeLapseOptions& options) {
  std::lock_guard lock(stepMutex_);
  count_ = plan.count;
  remaining_ = plan.count;
  dropped_ = 0;
  avi_ = plan.avi;
  sequence_ = options.sequence;
  nextSequence_ = options.sequenceNumber;
  running_ = true;
}

void TimeLapseRun::End() { running_ = false; }

// Dropped and failed steps count as done too, since each lowers remaining_. After a run of 3,
// remaining_ can reach -1, which gives 4 and is clamped to 3. The 64-bit subtraction keeps that
// from overflowing with kNoLimit.
std::uint32_t TimeLapseRun::Done() const {
  const std::int64_t done = std::int64_t{count_.load()} - remaining_.load();
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(done, 0, count_.load()));
}

std::int32_t TimeLapseRun::NextSequence() const {
  std::lock_guard lock(const_cast<std::mutex&>(stepMutex_));
  return nextSequence_;
}

StepOutcome TimeLapseRun::Step(TimeLapseSink& sink, bool stillBusy) {
  // Held during the sink's calls as well. The mutex is not recursive, so a sink must not call
  // Begin, Step or NextSequence on this run.
  std::lock_guard lock(stepMutex_);
  // An idle step leaves remaining_ alone, so waiting for a still costs no picture.
  if (!running_ || stillBusy) return StepOutcome::Idle;
  const std::int32_t remaining = --remaining_;
  // Reached when the step that brought the count to 0 was dropped or failed; this one then ends
  // the run without a picture. Normally, with a count of 2, the first step returns Taken and the
  // second Finished.
  if (remaining < 0) return StepOutcome::Finished;
  const bool avi = avi_;
  if (!sink.CanQueue(avi)) {
    ++dropped_;
    return StepOutcome::Dropped;
  }
  std::uint32_t sequence = 0;
  if (!avi && sequence_) sequence = static_cast<std::uint32_t>(nextSequence_);
  const bool queued = sink.GrabAndQueue(avi, sequence);
  // The number is used only by a picture that was handed on.
  if (queued && !avi && sequence_) ++nextSequence_;
  if (!queued) return StepOutcome::Failed;
  return remaining != 0 ? StepOutcome::Taken : StepOutcome::Finished;
}

bool TimeLapseController::Start(const TimeLapsePlan& plan, const TimeLapseOptions& options) {
  if (run_.Running()) return false;
  // Opened before any state changes, so a failure leaves the controller as it was. A missing hook
  // counts as a failure.
  if (plan.avi && !(hooks_.openAvi && hooks_.openAvi(plan.aviOpen))) return false;
  plan_ = plan;
  // Must come before the timer or the per-frame steps start, or an early tick would find no run
  // and be idle.
  run_.Begin(plan, options);
  if (plan.captureAll) {
    if (hooks_.perFrameSteps) hooks_.perFrameSteps(true);
  } else if (hooks_.timer) {
    hooks_.timer->Start(plan.interval);
  }
  if (hooks_.runningBit) hooks_.runningBit(true);
  return true;
}

void TimeLapseController::Stop() {
  if (!run_.Running()) return;
  if (run_.Avi() && hooks_.endAvi) hooks_.endAvi();
  EndRun();
}

void TimeLapseController::EndRun() {
  if (hooks_.timer) hooks_.timer->Stop();
  // Read before End clears it, so that the running bit is switched off only for a run that was on.
  const bool wasRunning = run_.Running();
  run_.End();
  if (plan_.captureAll && hooks_.perFrameSteps) hooks_.perFrameSteps(false);
  if (wasRunning && hooks_.runningBit) hooks_.runningBit(false);
}

StepOutcome TimeLapseController::Step(TimeLapseSink& sink, bool stillBusy) {
  const StepOutcome outcome = run_.Step(sink, stillBusy);
  // The last picture has already been handed to the sink when Stop ends the AVI.
  if (EndsRun(outcome)) Stop();
  return outcome;
}

}  // namespace lumavist::autocapture
