// One recording of a session: the engine thread offers each shown picture, a queue keeps
// them, and the recording's own thread writes them to the file. The queue is bounded in
// bytes; a picture that finds it full is counted as dropped, never waited for. The
// recording ends at its frame limit, at its time limit (by the camera's own clock: the
// pictures' time stamps), on Stop, or on a failed write; the file is complete then and
// `ended` is called once with the cause (S_OK, or the write's failure).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/frame.h"
#include "platform/wintypes.h"
#include "record/record_file.h"

namespace ravek::record {

struct RecordSetup {
  std::filesystem::path path;
  std::int32_t timeLimitSeconds = 0;  // 0: none
  std::int32_t frameLimit = 0;        // 0: none
  std::int32_t frameRate = 30;        // of video files
  std::uint64_t queueBytes = 1ull << 30;  // the queue's bound (at least two pictures are kept)
  Mp4Options mp4;                          // of MP4 files
};

// The writer for a path by its extension (".avi", ".mp4", else SER) sized for `picture`.
std::unique_ptr<RecordFile> CreateRecordFile(const RecordSetup& setup, const Plane& picture, HRESULT* result);

class Recorder {
 public:
  struct Counts {
    std::uint64_t offered = 0;  // pictures the session handed over while recording
    std::uint64_t written = 0;
    std::uint64_t dropped = 0;  // offered but not kept: the queue was full
    std::uint64_t bytes = 0;    // of the file
  };

  // Takes the open file; `ended` runs on the recording's thread with the cause when the
  // recording ends by itself (limit, failure) or by Stop(true), not by Stop(false).
  Recorder(RecordSetup setup, std::unique_ptr<RecordFile> file, std::function<void(HRESULT)> ended);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Engine thread: hands a picture over; false once the recording no longer takes any.
  bool Offer(const FramePtr& frame);
  // Ends the recording: every picture already queued is written, then the file is closed.
  // Returns when it is closed.
  void Stop(bool report);
  bool Running() const;
  Counts counts() const;
  const RecordSetup& setup() const { return setup_; }
  std::uint32_t StartMs() const { return startMs_; }

 private:
  void Run();
  void Finish(HRESULT why);

  RecordSetup setup_;
  std::function<void(HRESULT)> ended_;
  std::uint32_t startMs_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<FramePtr> queue_;
  std::uint64_t queuedBytes_ = 0;
  bool taking_ = true;   // Offer keeps pictures
  bool stopping_ = false;
  bool finished_ = false;
  bool report_ = true;
  bool haveFirst_ = false;
  std::uint64_t firstUs_ = 0;
  std::uint64_t accepted_ = 0;  // pictures taken into the queue (for the frame limit)
  Counts counts_;
  std::unique_ptr<RecordFile> file_;
  std::thread thread_;
};

}  // namespace ravek::record
