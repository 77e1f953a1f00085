// The background download list: its entries, the manager that owns them and runs on the
// task library's reactor, the tasks the program posts to it, and the two hooks the main
// window uses (the pending-downloads question on close, the stop at shutdown).
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/ostrel_reactor/ostrel_reactor.h"
#include "core/ostrel_smartptr.h"
#include "core/ostrel_task.h"
#include "platform/event.h"

namespace lumavist::update {

enum DownloadState : std::int32_t {
  kDownloading = 0,
  kDownloadCancelled = 1,
  kDownloadCompleted = 2,
  kDownloadPaused = 3,
  kDownloadError = 4,
};

// Only these hold up closing the program.
inline bool IsPending(std::int32_t state) { return state == kDownloading || state == kDownloadPaused; }

// What readers see of an entry.
struct DownloadInfo {
  std::int32_t key = 0;  // non-zero
  std::int32_t state = kDownloading;
  std::int64_t total = 0;
  std::int64_t received = 0;
  std::string url;
  std::filesystem::path path;
};

struct DownloadEntry {
  DownloadInfo info;
  CURL* easy = nullptr;        // owned; in the manager's multi handle while set
  std::FILE* file = nullptr;   // owned; the open output file
};

// The list's texts: translation key of a state ("" for unknown states) and the size column.
const char* DownloadStateKey(std::int32_t state);
std::string DownloadSizeText(const DownloadInfo& info);

// One per process (see DownloadManagerInstance). Its reactor thread is the only one that
// touches the transfers; the window hook may be set from the user-interface thread.
class DownloadManager : public core::ostrel_smartptr_mtbase {
 public:
  // Creates the multi handle and starts the reactor thread.
  DownloadManager();
  // Closes what is left. Never on the reactor thread (StopDownloads joins it first).
  ~DownloadManager() override;

  core::ostrel_reactor& reactor() { return reactor_; }
  void add(DownloadEntry entry);
  // Key 0: every entry. An entry downloading or paused becomes cancelled: its file is
  // closed and deleted, its transfer removed, and the window (when set) is told the key.
  void cancel(std::int32_t key);
  std::vector<DownloadInfo> entries() const;
  // The open list dialog's notification (job-progress message with the key); empty: none.
  void set_window(std::function<void(std::int32_t key)> notify);
  // Waits for the reactor thread to end.
  void join() { reactor_.join(); }

 private:
  mutable std::mutex lock_;
  std::vector<DownloadEntry> entries_;
  std::function<void(std::int32_t)> window_;
  CURLM* multi_ = nullptr;
  core::ostrel_reactor reactor_;
};

// The application-wide manager; empty unless something created one.
core::ostrel_smartptr<DownloadManager>& DownloadManagerInstance();

class dltask_cancel final : public core::ostrel_task {
 public:
  dltask_cancel(DownloadManager* manager, std::int32_t key) : manager_(manager), key_(key) {}
  void run() override {
    if (manager_) manager_->cancel(key_);
  }

 private:
  DownloadManager* manager_;
  std::int32_t key_;
};

// Copies the entries for a waiting caller.
class dltask_dump final : public core::ostrel_task {
 public:
  dltask_dump(DownloadManager* manager, std::vector<DownloadInfo>* destination)
      : manager_(manager), destination_(destination) {}
  void run() override;
  // Blocks until run() has filled the destination.
  void wait() { done_.Wait(); }

 private:
  DownloadManager* manager_;
  std::vector<DownloadInfo>* destination_;
  platform::Event done_{platform::Event::Kind::Auto};
};

// Shows the pending downloads and answers true when the user agrees to close anyway.
using AskToCloseWithDownloads = std::function<bool(const std::vector<DownloadInfo>& entries)>;

// True when the main window may close: no manager, no pending download, or the user agreed.
bool ConfirmPendingDownloads(const AskToCloseWithDownloads& ask);
// Shutdown: cancels every download, ends the reactor, waits for it, drops the manager.
void StopDownloads();

}  // namespace lumavist::update
