/*
 * Callers put one job at a time into a slot, and a single worker thread takes it out, checks it
 * and fuses its frames. mutex_ guards the slot and the busy and stopping flags, changed_ signals
 * changes to them, and run_ is the flag a running job polls to learn that it should end. RunImages
 * and RunFiles validate their kind of job and wrap its pictures as a frame source; Fuse then does
 * the common work and reports through the job's callback. Start must come before posting, since a
 * post without a worker is refused.
 */
#include "compose/edf_engine.h"

#include "compose/edf_equalise.h"
#include "compose/edf_finish.h"
#include "compose/edf_fusion.h"
#include "compose/edf_matched.h"
#include "compose/edf_registration.h"

#include <algorithm>
#include <new>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lumavist::compose {

namespace code = edf_code;

void EdfEngine::Start() {
  std::lock_guard lock(mutex_);
  if (worker_.joinable()) return;
  // Cleared so that an engine that was stopped can be started again.
  stopping_ = false;
  worker_ = std::thread([this] { Worker(); });
}

// Must not be called from a job's callback: that runs on the worker, which cannot join itself.
void EdfEngine::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (!worker_.joinable()) return;
    stopping_ = true;
    // Post sets this flag to 1 under the same lock and only after testing stopping_, so a late
    // post cannot undo the cancellation.
    run_.store(0);
  }
  changed_.notify_all();
  // Joined without the lock, because the worker needs the mutex to finish its job and leave its
  // loop.
  worker_.join();
  std::lock_guard lock(mutex_);
  worker_ = std::thread();
  slot_.reset();
}

bool EdfEngine::Running() const {
  std::lock_guard lock(mutex_);
  return worker_.joinable() && !stopping_;
}

bool EdfEngine::PostImages(EdfImagesJob job) {
  // Without a callback there would be no way to deliver a result or an error, so such a job is
  // turned away here.
  if (!job.callback) return false;
  Posted posted;
  posted.images = std::move(job);
  return Post(std::move(posted));
}

bool EdfEngine::PostFiles(EdfFilesJob job) {
  if (!job.callback || !job.open) return false;
  Posted posted;
  posted.files = std::move(job);
  posted.isFiles = true;
  return Post(std::move(posted));
}

bool EdfEngine::Post(Posted job) {
  {
    std::unique_lock lock(mutex_);
    // Waits until the slot is empty and the worker idle. A post from a job's own callback would
    // therefore wait for itself.
    changed_.wait(lock, [this] { return stopping_ || (!busy_ && !slot_); });
    if (stopping_ || !worker_.joinable()) return false;
    slot_ = std::move(job);
    // Set when the job is posted, not when the worker takes it. A cancellation that arrives in
    // between thus stays in force and the job starts already cancelled.
    run_.store(1);
  }
  // Posters, cancelling callers and the worker all wait on this one condition, so waking a single
  // thread could wake the wrong one.
  changed_.notify_all();
  return true;
}

void EdfEngine::CancelAndWait() {
  std::unique_lock lock(mutex_);
  run_.store(0);
  // A job still in the slot counts as unfinished too. During a stop the wait ends early, without
  // waiting for the job.
  changed_.wait(lock, [this] { return stopping_ || (!busy_ && !slot_); });
}

void EdfEngine::Worker() {
  // Fusion is background work: it yields to the user interface and the cameras.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
  for (;;) {
    Posted job;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopping_ || slot_.has_value(); });
      if (!slot_) return;  // stopping with nothing posted
      job = std::move(*slot_);
      slot_.reset();
      // Set under the same lock that empties the slot, so no poster can see an empty slot and an
      // idle worker between the two steps.
      busy_ = true;
      // A job posted just before the stop still ends, with cancellation.
      if (stopping_) run_.store(0);
    }
    // Whatever a job throws ends that job with its code: leaving this thread, it would end
    // the program.
    const EdfCallback& callback = job.isFiles ? job.files.callback : job.images.callback;
    const std::uint64_t user = job.isFiles ? job.files.user : job.images.user;
    try {
      if (job.isFiles)
        RunFiles(job.files);
      else
        RunImages(job.images);
    } catch (const std::bad_alloc&) {
      callback(nullptr, 0, 0, user, code::kOutOfMemory);
    } catch (...) {
      callback(nullptr, 0, 0, user, code::kFailed);
    }
    {
      std::lock_guard lock(mutex_);
      // Cleared only after the job has returned, so a waiting poster or CancelAndWait resumes
      // after the final callback.
      busy_ = false;
      run_.store(0);
    }
    changed_.notify_all();
  }
}

// Shapes the callback's arguments for one job. It holds a reference to the job's callback and must
// not outlive the job. Width and height remain 0 for a files job until its first file has been
// opened, so earlier refusals report no size.
struct EdfEngine::Reporter {
  const EdfCallback& callback;
  std::uint64_t user;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  void End(void* first, std::int32_t c) const { callback(first, width, height, user, c); }
  void Progress(int percent) const { callback(nullptr, 0, 0, user, percent); }
  void Taken(std::size_t i) const { callback(reinterpret_cast<void*>(i), 0, 0, user, code::kImageTaken); }
};

namespace {

// What a job's mode and frame count allow; 0 when it can run.
std::int32_t Refusal(std::int32_t mode, std::size_t count) {
  // The method is judged before the count, so an unknown method is reported as such even for an
  // empty stack.
  const edf::Method method = edf::MethodOf(mode);
  if (static_cast<std::int32_t>(method) > 3) return code::kNotBuilt;
  // The depth map keeps the frame index in 8 bits.
  if (count == 0 || count > kEdfMaxFrames || (method == edf::Method::DepthMap && count > 256))
    return code::kTooManyFrames;
  return 0;
}

// The files of a job, opened each time a frame is read and dropped after; the first fault
// found is kept with the file's index.
class FileFrames final : public edf::FrameSource {
 public:
  FileFrames(const EdfFilesJob& job, int width, int height) : job_(job), width_(width), height_(height) {}
  std::size_t Count() const override { return job_.paths.size(); }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  bool Read(std::size_t index, cv::Mat& bgr) const override {
    const std::optional<EdfOpenedFile> file = job_.open(job_.paths[index]);
    // The tests run from the most basic fault to the last, and the first that applies is reported.
    // Rows are padded to 4 bytes, so a picture 5 pixels wide needs 16 bytes per row; a buffer too
    // short for that is reported like a wrong depth.
    std::int32_t fault = 0;
    if (!file) fault = code::kCannotOpen;
    else if (file->bitsPerPixel != 24) fault = code::kNot24Bit;
    else if (file->width != width_ || file->height != height_) fault = code::kSizeDiffers;
    else if (file->pixels.size() < edf::RowBytes(width_) * static_cast<std::size_t>(height_)) fault = code::kNot24Bit;
    if (fault != 0) {
      // Read can only answer false, so the cause is kept here for Fuse to fetch when a pass stops.
      fault_ = fault;
      faultIndex_ = index;
      return false;
    }
    bgr = edf::FromDib24(file->pixels.data(), width_, height_);
    return true;
  }
  std::int32_t Fault() const { return fault_; }
  std::size_t FaultIndex() const { return faultIndex_; }

 private:
  const EdfFilesJob& job_;
  int width_;
  int height_;
  mutable std::int32_t fault_ = 0;
  mutable std::size_t faultIndex_ = 0;
};

}  // namespace

bool EdfEngine::RefusedWithoutModule(const Reporter& report, std::int32_t mode) const {
  // The matched method needs the module whatever its registration; the others only with
  // registration. Testing this first keeps jobs that need no fit from loading the module.
  if (edf::MethodOf(mode) != edf::Method::Matched && edf::RegistrationOf(mode) == edf::Registration::None) return false;
  if (ecc_.Available()) return false;
  // The pointer leads into the module object's own error text, so it stays valid after the
  // callback returns.
  report.End(const_cast<char*>(ecc_.Error().c_str()), code::kNotBuilt);
  return true;
}

void EdfEngine::RunImages(const EdfImagesJob& job) {
  Reporter report{job.callback, job.user, static_cast<std::uint32_t>(job.width), static_cast<std::uint32_t>(job.height)};
  if (const std::int32_t refused = Refusal(job.mode, job.pixels.size())) return report.End(nullptr, refused);
  if (RefusedWithoutModule(report, job.mode)) return;
  if (job.width < 1 || job.height < 1 || job.output == nullptr) return report.End(nullptr, code::kBadImage);
  for (const std::uint8_t* p : job.pixels)
    if (p == nullptr) return report.End(nullptr, code::kBadImage);
  const edf::MemoryFrames frames(job.pixels, job.width, job.height);
  // The caller's area is both where the pixels go and what the final call reports.
  Fuse(report, frames, job.mode, job.params, [&] { return Output{job.output, job.output}; });
}

void EdfEngine::RunFiles(const EdfFilesJob& job) {
  Reporter report{job.callback, job.user};
  if (const std::int32_t refused = Refusal(job.mode, job.paths.size())) return report.End(nullptr, refused);
  if (RefusedWithoutModule(report, job.mode)) return;
  // The first file gives the size and the header of the result.
  std::optional<EdfOpenedFile> first = job.open(job.paths.front());
  if (!first) return report.End(nullptr, code::kCannotOpen);
  if (first->bitsPerPixel != 24 || first->width < 1 || first->height < 1) return report.End(nullptr, code::kNot24Bit);
  // Copied out so that the opened file and its pixels can be released before fusing; the frame
  // source opens the file again when its turn comes.
  const std::array<std::uint8_t, 40> header = first->header;
  report.width = static_cast<std::uint32_t>(first->width);
  report.height = static_cast<std::uint32_t>(first->height);
  first.reset();
  report.Progress(1);
  const FileFrames frames(job, static_cast<int>(report.width), static_cast<int>(report.height));
  // Called only once a fused picture exists, so a cancelled or failed job never asks for a block.
  // A 5 x 2 picture takes 40 + 16 x 2 = 72 bytes: the pixels start at byte 40, while the final
  // call reports the start of the block.
  const auto output = [&]() -> Output {
    auto* block = static_cast<std::uint8_t*>(job.callback(nullptr, report.width, report.height, job.user, code::kResultBlock));
    if (block == nullptr) return {nullptr, nullptr};
    std::copy(header.begin(), header.end(), block);
    return {block + header.size(), block};
  };
  Fuse(report, frames, job.mode, job.params, output);
}

void EdfEngine::Fuse(const Reporter& report, const edf::FrameSource& frames, std::int32_t mode,
                     const edf::Params& params, const std::function<Output()>& output) {
  // Makes the final call itself when the flag is down, so a caller that gets true must return
  // without reporting again.
  const auto cancelled = [&] {
    if (edf::Running(&run_)) return false;
    report.End(nullptr, code::kCancelled);
    return true;
  };
  // A pass that stopped: cancelled, a file found faulty, or a frame that could not be had.
  const auto stopped = [&] {
    // Cancellation is tested first, since a cancelled pass also just returns failure and would
    // otherwise be taken for a memory fault.
    if (cancelled()) return;
    // -8 and -9 name the file; -10 names none.
    if (const auto* files = dynamic_cast<const FileFrames*>(&frames); files != nullptr && files->Fault() != 0)
      return report.End(files->Fault() == code::kNot24Bit ? nullptr : reinterpret_cast<void*>(files->FaultIndex()),
                        files->Fault());
    report.End(nullptr, code::kOutOfMemory);
  };
  const edf::Method method = edf::MethodOf(mode);
  const edf::Registration registration = edf::RegistrationOf(mode);
  const std::size_t count = frames.Count();
  const int width = frames.Width(), height = frames.Height();

  // The result to the caller's area, and the final call.
  const auto deliver = [&](const cv::Mat& fused) {
    // The last point at which a cancellation counts; after it the result is written and delivered.
    if (cancelled()) return;
    report.Progress(100);
    const Output target = output();
    if (target.pixels == nullptr) return report.End(nullptr, code::kOutOfMemory);
    edf::ToDib24(fused, target.pixels);
    report.End(target.reported, code::kDone);
  };

  try {
    report.Progress(2);
    if (cancelled()) return;
    if (method == edf::Method::Matched) {
      // Two passes (matching, fusing); progress from 2 to 95, each image announced on the first.
      const edf::MatchedOutcome matched =
          edf::FuseMatched(frames, params[0] != 0, &run_, [&](std::size_t index, std::size_t done) {
            // done counts reads over both passes, so values up to count belong to the first. With
            // 10 frames, done = 10 gives 2 + 930 / 20 = 48 percent and done = 20 gives 95.
            if (done <= count) report.Taken(index);
            const auto reads = static_cast<long long>(2 * count);
            report.Progress(2 + static_cast<int>(93 * static_cast<long long>(done) / reads));
          },
          ecc_);
      // This end has its own code and must be told apart before the general test, which would
      // report it as a stopped pass.
      if (matched.end == edf::MatchedEnd::NothingMatched) return report.End(nullptr, code::kNothingMatched);
      if (matched.end != edf::MatchedEnd::Done) return stopped();
      return deliver(matched.picture);
    }
    // Each image is announced once, on the first pass that reads it.
    edf::Transforms transforms;
    int base = 20;
    // A registered stack is brought to one brightness first: the frames are then matched and
    // fused as the last frame's exposure shows them.
    std::optional<edf::EqualisedFrames> equalised;
    if (registration != edf::Registration::None) {
      std::optional<std::vector<edf::ChannelGains>> gains = edf::EqualisingGains(frames, &run_);
      if (!gains) return stopped();
      equalised.emplace(frames, std::move(*gains));
    }
    // From here on frames are read through this reference. The equalised source is built on frames
    // and lives in this scope, so both outlast the passes below.
    const edf::FrameSource& stack = equalised ? static_cast<const edf::FrameSource&>(*equalised) : frames;
    if (registration != edf::Registration::None) {
      // With 8 frames the last report is 2 + 16 x 7 / 8 = 16 percent, so progress stays below the
      // 20 that follows.
      transforms = edf::RegisterFrames(stack, edf::LimitsOf(registration, params), &run_, [&](std::size_t done) {
        report.Taken(done - 1);
        report.Progress(static_cast<int>(2 + 16 * (done - 1) / count));
      }, ecc_);
      // A list shorter than the stack means that registration broke off.
      if (transforms.size() != count) return stopped();
      report.Progress(20);
      base = 30;
    } else {
      report.Progress(20);
    }
    // Registration has already announced the images, so the fusing passes stay silent after it.
    const bool announce = registration == edf::Registration::None;

    // One pass over the stack: frame i's per-frame step, progress from `from` to `to`.
    const auto pass = [&](int from, int to, const std::function<void(std::size_t, const cv::Mat&)>& step) {
      for (std::size_t i = 0; i < count; ++i) {
        // Tested before each frame, so a cancelled pass reads no further frame. The false result
        // does not tell why it ended; stopped() sorts that out.
        if (!edf::Running(&run_)) return false;
        cv::Mat bgr;
        if (!edf::ReadAligned(stack, transforms, i, bgr)) return false;
        step(i, bgr);
        // The depth map runs two passes, and only the first starts at base, so the second
        // announces nothing.
        if (announce && from == base) report.Taken(i);
        report.Progress(from + static_cast<int>((to - from) * static_cast<long long>(i + 1) / static_cast<long long>(count)));
      }
      return true;
    };

    report.Progress(base);
    cv::Mat fused;
    if (method == edf::Method::DepthMap) {
      edf::DepthMapFusion fusion(width, height, count);
      // Splits the remaining progress evenly between the two passes: 57 without registration, 62
      // with it.
      const int middle = (base + 95) / 2;
      // The first pass only gathers what the map is built from. The second reads the stack again
      // to blend the frames by that map, so the full frames need not be held in between.
      if (!pass(base, middle, [&](std::size_t, const cv::Mat& bgr) { fusion.Add(bgr); })) return stopped();
      const edf::DepthMap map = fusion.BuildMap(params);
      // Building the map is given no run flag, so a cancellation during it is noticed here, before
      // the stack is read again.
      if (cancelled()) return;
      edf::DepthBlend blend(map.depth);
      if (!pass(middle, 95, [&](std::size_t i, const cv::Mat& bgr) { blend.Add(i, bgr); })) return stopped();
      fused = blend.Finish();
      edf::FinishDepthComposite(fused, params[3], params[4]);
    } else {
      // The pyramid methods need a single pass, as each frame is merged when it is read.
      edf::PyramidFusion fusion(method, width, height);
      if (!pass(base, 95, [&](std::size_t, const cv::Mat& bgr) { fusion.Add(bgr); })) return stopped();
      fused = fusion.Finish(params);
    }
    deliver(fused);
  } catch (const std::bad_alloc&) {
    report.End(nullptr, code::kOutOfMemory);
  } catch (const cv::Exception&) {
    // OpenCV reports a failed allocation as its own exception.
    report.End(nullptr, code::kOutOfMemory);
  }
}

}  // namespace lumavist::compose
