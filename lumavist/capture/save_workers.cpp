/*
 * Measures free memory for the capture gate and runs the thread that feeds pictures to the
 * engine's AVI file. Pictures travel from Queue through the AVI queue to Run, and a null block
 * closes the file. The handle, failure count and notices are shared between threads under one
 * mutex, which is released before the engine or a notice is called. SetHandle has to come before
 * the first picture of a run.
 */
#include "capture/save_workers.h"

#include "platform/utf16.h"

#include "ravek/ravek.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace lumavist::capture {

std::uint64_t SystemFreeMemory() {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    std::istringstream fields(line.substr(13));
    std::uint64_t kib = 0;
    fields >> kib;
    // The field is in KiB, so 1048576 gives exactly the 1 GiB floor.
    return kib * 1024;
  }
  return 0;
}

AviFileCalls EngineAviCalls() {
  AviFileCalls calls;
  calls.write = [](void* avi, const void* pixels) {
    return SUCCEEDED(ravek_avi_write(static_cast<RavekAvi*>(avi), pixels));
  };
  calls.close = [](void* avi) { ravek_avi_close(static_cast<RavekAvi*>(avi)); };
  return calls;
}

void* EngineAviOpen(const std::filesystem::path& path, std::int32_t width, std::int32_t height, std::int32_t quality,
                    std::int32_t frameRate, bool grey) {
  const std::u16string name = platform::Utf8ToUtf16(path.string());
  return ravek_avi_open(name.c_str(), width, height, quality, frameRate, grey ? 1 : 0);
}

AviWriter::AviWriter(AviQueue& queue, AviFileCalls calls, std::function<void()> closed)
    : queue_(queue), calls_(std::move(calls)), closed_(std::move(closed)) {}

AviWriter::~AviWriter() {
  // Joins the worker first, since Run uses this object's members and handle.
  queue_.Stop();
  // Pictures still queued are dropped, but the file keeps those written: closing it
  // completes its index so it stays playable.
  void* avi = nullptr;
  {
    std::lock_guard lock(mutex_);
    avi = avi_;
    avi_ = nullptr;
  }
  if (avi && calls_.close) calls_.close(avi);
}

void AviWriter::SetClosedNotice(std::function<void()> closed) {
  std::lock_guard lock(mutex_);
  closed_ = std::move(closed);
}

void AviWriter::SetFailedNotice(std::function<void()> failed) {
  std::lock_guard lock(mutex_);
  failedNotice_ = std::move(failed);
}

void AviWriter::SetHandle(void* avi) {
  std::lock_guard lock(mutex_);
  avi_ = avi;
  failed_ = 0;
}

bool AviWriter::HasHandle() const {
  std::lock_guard lock(mutex_);
  return avi_ != nullptr;
}

std::uint64_t AviWriter::FailedWrites() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

bool AviWriter::Queue(std::unique_ptr<AviFrameBlock> picture) {
  if (!queue_.Push(std::move(picture))) return false;
  // One worker only: a second could reorder pictures or close the file too early.
  queue_.EnsureWorkers(1, [this] { Run(); });
  return true;
}

// An empty optional means the queue stopped and ends the loop; a null pointer inside it is the end
// marker.
void AviWriter::Run() {
  while (std::optional<std::unique_ptr<AviFrameBlock>> next = queue_.WaitPop()) {
    void* avi = nullptr;
    {
      std::lock_guard lock(mutex_);
      avi = avi_;
    }
    if (!avi) continue;  // no file open: the picture is dropped, the end marker ignored
    if (*next) {
      const bool written = calls_.write && calls_.write(avi, (*next)->Pixels());
      if (!written) {
        std::function<void()> notice;
        {
          std::lock_guard lock(mutex_);
          // Only the first failure gives notice, and not if the handle was replaced during the
          // write.
          if (failed_++ == 0 && avi_ == avi) notice = failedNotice_;
        }
        if (notice) notice();
      }
      continue;
    }
    // Closed before the handle is cleared, so HasHandle stays true until the file is finished.
    if (calls_.close) calls_.close(avi);
    std::function<void()> closed;
    {
      std::lock_guard lock(mutex_);
      if (avi_ == avi) avi_ = nullptr;
      closed = closed_;
    }
    if (closed) closed();
  }
}

}  // namespace lumavist::capture
