// The focus-stacking engine: one worker thread and one job slot. A job fuses a stack of
// 24-bit images in memory into the caller's output area, or a list of files (opened one at
// a time by the caller's opener) into a block the callback hands out. Everything a job
// reports goes through its callback, on the worker thread, and every job ends with exactly
// one final call (code 0 with the result, or one negative code). Registration (mode 1 shift
// and magnification, mode 2 with rotation) applies to the pyramid and depth-map methods; the
// matched focus-measure method matches every frame to its reference itself.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "compose/edf_job.h"

namespace lumavist::compose::edf {
class FrameSource;
class EccModule;
const EccModule& TheEccModule();
}

namespace lumavist::compose {

// Callback codes. 0 to 100 with a null first argument are progress in percent; 0 with the
// result as first argument ends the job.
namespace edf_code {
inline constexpr std::int32_t kDone = 0;
inline constexpr std::int32_t kImageTaken = 1001;    // first argument: the image's index
inline constexpr std::int32_t kResultBlock = 1000;   // files job: the callback returns the result block
inline constexpr std::int32_t kCannotOpen = -8;      // first argument: the file's index
inline constexpr std::int32_t kSizeDiffers = -9;     // first argument: the file's index
inline constexpr std::int32_t kNot24Bit = -10;
inline constexpr std::int32_t kNothingMatched = -1;  // matched focus measure: no frame matched the reference
inline constexpr std::int32_t kOutOfMemory = -3;
inline constexpr std::int32_t kCancelled = -4;
inline constexpr std::int32_t kTooManyFrames = -11;  // no frames, more than kMaxFrames, or above 256 for the depth map
// A method or registration the engine does not offer; the first argument is null, or the reason
// in words (a NUL-terminated UTF-8 text the engine keeps) when the registration's module is missing.
inline constexpr std::int32_t kNotBuilt = -12;
inline constexpr std::int32_t kBadImage = -13;       // a null image or output, or a size below 1
inline constexpr std::int32_t kFailed = -14;         // the job stopped on an error it did not expect
}  // namespace edf_code

inline constexpr std::size_t kEdfMaxFrames = 512;

// (first argument, width, height, the job's user value, code); the result is used by no code yet.
using EdfCallback = std::function<void*(void*, std::uint32_t, std::uint32_t, std::uint64_t, std::int32_t)>;

struct EdfImagesJob {
  std::vector<const std::uint8_t*> pixels;  // bottom-up BGR rows padded to 4 bytes, all width x height
  int width = 0;
  int height = 0;
  std::int32_t mode = 0;  // edf::ModeWord(method, registration)
  edf::Params params = edf::kPyramidDefaults;
  std::uint8_t* output = nullptr;  // same layout; only the pixels of each row are written
  EdfCallback callback;
  std::uint64_t user = 0;
};

// A file of a files job as its opener hands it over: the 40-byte bitmap information header,
// the size and depth, and the pixels (bottom-up rows padded to 4 bytes).
struct EdfOpenedFile {
  std::array<std::uint8_t, 40> header{};
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  std::vector<std::uint8_t> pixels;
};
// Null when the file cannot be read. Called on the worker, once or twice per file and job
// (registration and the depth map read the stack again): files are not all held at once.
using EdfFileOpener = std::function<std::optional<EdfOpenedFile>(const std::filesystem::path&)>;

// The result goes to a block the callback hands out for code 1000 (width and height given):
// 40 + RowBytes(width) x height bytes, or null when there is no memory. The engine copies the
// first file's header to its start and the pixels behind it; the block stays the caller's.
struct EdfFilesJob {
  std::vector<std::filesystem::path> paths;
  EdfFileOpener open;
  std::int32_t mode = 0;
  edf::Params params = edf::kPyramidDefaults;
  EdfCallback callback;
  std::uint64_t user = 0;
};

class EdfEngine {
 public:
  // Registration and the matched focus measure take their fit from `ecc`.
  explicit EdfEngine(const edf::EccModule& ecc = edf::TheEccModule()) : ecc_(ecc) {}
  EdfEngine(const EdfEngine&) = delete;
  EdfEngine& operator=(const EdfEngine&) = delete;
  ~EdfEngine() { Stop(); }

  // Starts the worker (once; a second start does nothing).
  void Start();
  // Ends the job that runs (it reports cancellation) and the worker.
  void Stop();
  bool Running() const;

  // Blocks while a job runs, then hands the job to the worker. False (and no callback) when
  // the engine is not running or the job has no callback.
  bool PostImages(EdfImagesJob job);
  // As PostImages, for files (no file is opened before the worker takes the job).
  bool PostFiles(EdfFilesJob job);
  // Asks the running job to stop and returns when it has ended; returns at once when idle.
  void CancelAndWait();
  // Asks the running job to stop without waiting (safe from the job's own callback).
  void RequestCancel() { run_.store(0); }

 private:
  struct Posted {
    EdfImagesJob images;
    EdfFilesJob files;
    bool isFiles = false;
  };
  bool Post(Posted job);
  void Worker();
  void RunImages(const EdfImagesJob& job);
  void RunFiles(const EdfFilesJob& job);
  struct Reporter;
  // Ends a job (true) whose mode needs the registration's module when that cannot be loaded.
  bool RefusedWithoutModule(const Reporter& report, std::int32_t mode) const;
  // Where the result goes (asked for once fusion is done) and what the final call passes.
  struct Output {
    std::uint8_t* pixels;
    void* reported;
  };
  void Fuse(const Reporter& report, const edf::FrameSource& frames, std::int32_t mode, const edf::Params& params,
            const std::function<Output()>& output);

  const edf::EccModule& ecc_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Posted> slot_;
  bool busy_ = false;
  bool stopping_ = false;
  edf::RunFlag run_{0};
  std::thread worker_;
};

}  // namespace lumavist::compose
