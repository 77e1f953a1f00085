/*
 * Records pictures on a thread of its own: Offer queues frames, Run writes them in order, and
 * Finish closes the file and reports the outcome. The mutex guards the queue, the counts and the
 * flags, while file writes happen outside it so a slow disk does not block Offer. Once `taking_`
 * turns false it stays false; after a limit or Stop the queue is still written out, whereas a
 * failed write discards it.
 */
#include "record/recorder.h"

#include <chrono>
#include <new>

#include "ravek/ravek.h"

namespace ravek::record {
namespace {

// Changes ASCII letters only, independent of locale, so ".AVI" matches the exact comparisons in
// CreateRecordFile.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// A writer's step that throws fails like one that answered its failure: leaving the
// recording's thread, the exception would end the program.
template <class Step>
HRESULT Guarded(Step step) noexcept {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace

std::unique_ptr<RecordFile> CreateRecordFile(const RecordSetup& setup, const Plane& picture, HRESULT* result) {
  const bool grey = picture.kind == PixelKind::Grey8;
  if (!grey && picture.kind != PixelKind::Bgr24) {
    if (result) *result = E_INVALIDARG;
    return nullptr;
  }
  const std::string extension = Lower(setup.path.extension().string());
  if (extension == ".avi")
    return CreateVideo(setup.path, VideoKind::Avi, picture.width, picture.height, setup.frameRate, 90, grey, result);
  if (extension == ".mp4")
    return CreateVideo(setup.path, VideoKind::Mp4, picture.width, picture.height, setup.frameRate, 90, grey, result,
                       setup.mp4);
  // Any other extension, or none, gives a SER file.
  return CreateSer(setup.path, picture.width, picture.height, grey, result);
}

Recorder::Recorder(RecordSetup setup, std::unique_ptr<RecordFile> file, std::function<void(HRESULT)> ended)
    : setup_(std::move(setup)), ended_(std::move(ended)), file_(std::move(file)) {
  startMs_ = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count());
  // Started in the body, after the members have their values, because Run uses them at once.
  thread_ = std::thread([this] { Run(); });
}

Recorder::~Recorder() { Stop(false); }

// False means the recording takes no more pictures. A dropped picture still answers true, and so
// does the one that reaches the time limit.
bool Recorder::Offer(const FramePtr& frame) {
  if (!frame) return false;
  {
    std::lock_guard lock(mutex_);
    if (!taking_) return false;
    if (!haveFirst_) {
      haveFirst_ = true;
      firstUs_ = frame->timestampUs;
    }
    // The time limit by the camera's clock: the first picture at or past it is not part of
    // the recording.
    if (setup_.timeLimitSeconds > 0 &&
        frame->timestampUs - firstUs_ >= static_cast<std::uint64_t>(setup_.timeLimitSeconds) * 1'000'000u) {
      // With a limit of 2 s and a first picture at 5,000,000 us, one at 6,999,999 is recorded and
      // one at 7,000,000 ends the recording.
      taking_ = false;
    } else {
      ++counts_.offered;
      const std::uint64_t bytes = frame->Recorded().pixels.size();
      // Two pictures may wait whatever their size, so a picture larger than queueBytes can still
      // be recorded. Dropped pictures do not count towards the frame limit.
      if (queue_.size() >= 2 && queuedBytes_ + bytes > setup_.queueBytes) {
        ++counts_.dropped;
        return true;
      }
      queue_.push_back(frame);
      queuedBytes_ += bytes;
      ++accepted_;
      if (setup_.frameLimit > 0 && accepted_ >= static_cast<std::uint64_t>(setup_.frameLimit)) taking_ = false;
    }
  }
  wake_.notify_all();
  return true;
}

void Recorder::Run() {
  HRESULT why = S_OK;
  for (;;) {
    FramePtr frame;
    {
      std::unique_lock lock(mutex_);
      // Also wakes when taking ends with an empty queue; otherwise Stop would wait forever in
      // join.
      wake_.wait(lock, [&] { return !queue_.empty() || !taking_; });
      if (queue_.empty()) break;  // not taking any more, and everything is written
      frame = std::move(queue_.front());
      queue_.pop_front();
      queuedBytes_ -= frame->Recorded().pixels.size();
    }
    const HRESULT hr = Guarded([&] { return file_->Write(frame->Recorded(), frame->timestampUs); });
    std::lock_guard lock(mutex_);
    if (FAILED(hr)) {
      // The file keeps what was written; what waits in the queue cannot follow it.
      why = hr;
      taking_ = false;
      queue_.clear();
      queuedBytes_ = 0;
      // Leaving the loop releases the lock, which Finish takes again.
      break;
    }
    ++counts_.written;
    counts_.bytes = file_->BytesWritten();
  }
  Finish(why);
}

void Recorder::Finish(HRESULT why) {
  const HRESULT closed = Guarded([&] { return file_->Close(); });
  // The file is closed even after a failed write, but the write's error is the one reported.
  if (SUCCEEDED(why) && FAILED(closed)) why = closed;
  bool report;
  {
    std::lock_guard lock(mutex_);
    counts_.bytes = file_->BytesWritten();
    finished_ = true;
    report = report_;
  }
  // Called without the lock, on the recording thread: the callback must not call Stop or destroy
  // the recorder, as the thread would then join itself.
  if (report && ended_) ended_(why);
}

void Recorder::Stop(bool report) {
  {
    std::lock_guard lock(mutex_);
    // `report` chooses whether `ended_` is called, and has no effect once the file is closed. The
    // call returns after the queued pictures are written.
    if (!finished_) report_ = report;
    taking_ = false;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool Recorder::Running() const {
  std::lock_guard lock(mutex_);
  // Stays true after a limit is reached, until the queue is written and the file closed.
  return !finished_;
}

Recorder::Counts Recorder::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

}  // namespace ravek::record
