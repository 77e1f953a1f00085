// The pictures of the database window's records, made off the window thread: one worker
// with a connection of its own reads each record's first image, decodes it with the
// decoder it is given and scales it into the thumbnail box; the window takes the results
// when told and never waits for a large picture.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "database/db_blob.h"

namespace lumavist::database {

// A thumbnail's pixels: RGB, rows top-down, no padding.
struct DbThumbPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  bool empty() const { return rgb.empty(); }
};

// Decodes a stored file's bytes into a thumbnail that fits a square of side `box` (never
// enlarged); empty when the bytes are no readable picture. Runs on the worker thread. The
// program's is the main frame's: the readers of File > Open.
using DbThumbDecode = std::function<DbThumbPixels(const std::vector<std::uint8_t>& bytes, int box)>;

class DbThumbnailWorker {
 public:
  struct Job {
    std::int64_t record = 0;
    std::string blob;  // the id of the record's first image
  };
  struct Result {
    std::int64_t record = 0;
    DbThumbPixels pixels;
  };
  // Reads one blob; runs on the worker thread (it opens its own connection there).
  using Load = std::function<std::optional<DbBlob>(const std::string& blob, std::string& error)>;
  // `notify` runs on the worker thread after a result was added; it may only post to the
  // window's thread.
  DbThumbnailWorker(Load load, DbThumbDecode decode, int box, std::function<void()> notify);
  ~DbThumbnailWorker();
  DbThumbnailWorker(const DbThumbnailWorker&) = delete;
  DbThumbnailWorker& operator=(const DbThumbnailWorker&) = delete;

  // Replaces the pending work (a new page); results of earlier work are dropped.
  void Submit(std::vector<Job> jobs);
  // Results made since the last call, of the work submitted last.
  std::vector<Result> TakeResults();
  // No job pending or running, and every result taken.
  bool Idle() const;

 private:
  void Run();
  Load load_;
  DbThumbDecode decode_;
  int box_;
  std::function<void()> notify_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool running_ = false;
  std::uint64_t generation_ = 0;
  std::vector<Job> jobs_;
  std::size_t next_ = 0;
  std::vector<Result> results_;
  std::thread thread_;
};

}  // namespace lumavist::database
