/*
 * Keeps the background download list under one mutex and lets other threads act on it through
 * tasks posted to the manager's reactor. ConfirmPendingDownloads has the reactor copy the entries
 * and waits for that copy before it asks the user. StopDownloads posts a cancel for all entries,
 * then a terminate task, and joins the thread before it lets go of the manager.
 */
#include "update/download_list.h"

#include <algorithm>

#include "core/ostrel_log.h"
#include "platform/utf16.h"
#include "update/http_transfer.h"

namespace lumavist::update {
namespace {

void CloseEntry(DownloadEntry& entry, CURLM* multi) {
  // An entry's handle came from the module: it is loaded.
  if (entry.easy) {
    const LcuCalls* c = Curl();
    // libcurl wants an easy handle taken out of its multi handle before the easy handle is cleaned
    // up.
    if (multi) c->multi_remove_handle(multi, entry.easy);
    c->easy_cleanup(entry.easy);
    entry.easy = nullptr;
  }
  if (entry.file) {
    std::fclose(entry.file);
    entry.file = nullptr;
  }
}

}  // namespace

const char* DownloadStateKey(std::int32_t state) {
  static constexpr const char* kKeys[] = {"ids_dlnormal", "ids_cancel", "ids_dlcompleted", "ids_dlpaused",
                                          "ids_error"};
  return state >= 0 && state < 5 ? kKeys[state] : "";
}

std::string DownloadSizeText(const DownloadInfo& info) {
  return platform::Format("%lld / %lld", static_cast<long long>(info.received), static_cast<long long>(info.total));
}

DownloadManager::DownloadManager() {
  if (const LcuCalls* c = EnsureCurlInitialised()) multi_ = c->multi_init();
  reactor_.start();
}

DownloadManager::~DownloadManager() {
  // The reactor thread has to be gone first, because the entries are closed here without the lock.
  // The multi handle goes last, after each easy handle has left it.
  reactor_.terminate();
  reactor_.join();
  for (auto& entry : entries_) CloseEntry(entry, multi_);
  if (multi_) Curl()->multi_cleanup(multi_);
}

void DownloadManager::add(DownloadEntry entry) {
  std::lock_guard guard(lock_);
  if (entry.easy && multi_) Curl()->multi_add_handle(multi_, entry.easy);
  // DownloadEntry has no destructor, so the moved-from parameter, which still holds the same raw
  // pointers, closes nothing.
  entries_.push_back(std::move(entry));
}

void DownloadManager::cancel(std::int32_t key) {
  std::vector<std::int32_t> told;
  std::function<void(std::int32_t)> window;
  {
    std::lock_guard guard(lock_);
    for (auto& entry : entries_) {
      // Finished, failed and already cancelled entries are skipped, so a second cancel deletes no
      // file and notifies nobody.
      if ((key != 0 && entry.info.key != key) || !IsPending(entry.info.state)) continue;
      entry.info.state = kDownloadCancelled;
      CloseEntry(entry, multi_);
      std::error_code ec;
      if (!entry.info.path.empty()) std::filesystem::remove(entry.info.path, ec);
      told.push_back(entry.info.key);
    }
    window = window_;
  }
  // The hook runs on a copy after the lock is released; a hook that calls entries() would
  // otherwise deadlock on the non-recursive mutex.
  if (window) {
    for (std::int32_t k : told) window(k);
  }
}

std::vector<DownloadInfo> DownloadManager::entries() const {
  std::lock_guard guard(lock_);
  std::vector<DownloadInfo> out;
  out.reserve(entries_.size());
  for (const auto& entry : entries_) out.push_back(entry.info);
  return out;
}

void DownloadManager::set_window(std::function<void(std::int32_t key)> notify) {
  std::lock_guard guard(lock_);
  window_ = std::move(notify);
}

core::ostrel_smartptr<DownloadManager>& DownloadManagerInstance() {
  static core::ostrel_smartptr<DownloadManager> instance;
  return instance;
}

void dltask_dump::run() {
  if (manager_ && destination_) *destination_ = manager_->entries();
  done_.Set();
}

bool ConfirmPendingDownloads(const AskToCloseWithDownloads& ask) {
  const core::ostrel_smartptr<DownloadManager> manager = DownloadManagerInstance();
  if (!manager) return true;
  std::vector<DownloadInfo> entries;
  {
    auto dump = core::ostrel_make<dltask_dump>(manager.get(), &entries);
    // A reactor that has ended runs no transfer either: nothing can be pending.
    if (manager->reactor().post_task(dump, true) != 0) return true;
    // The task writes into the local vector above, so this function must not go on before run()
    // has signalled.
    dump->wait();
  }
  if (std::none_of(entries.begin(), entries.end(), [](const DownloadInfo& e) { return IsPending(e.state); }))
    return true;
  // With downloads pending and no question to ask, the answer is false and the window stays open.
  return ask && ask(entries);
}

void StopDownloads() {
  auto& slot = DownloadManagerInstance();
  if (!slot) return;
  DownloadManager* manager = slot.get();
  manager->reactor().post_task(core::ostrel_make<dltask_cancel>(manager, 0), true);
  core::ostrel_log("ostrel_reactor", 91, "%s", "terminate");
  manager->reactor().post_task(core::ostrel_make<core::reactor_terminate_task>(&manager->reactor()), true);
  manager->join();
  core::ostrel_smartptr<DownloadManager> last = std::move(slot);
  slot.reset();
  last.reset();
}

}  // namespace lumavist::update
