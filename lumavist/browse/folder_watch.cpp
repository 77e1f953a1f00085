/*
 * Turns the kernel's inotify queue into a list of folder events. Watch files each folder under its
 * watch descriptor in folders_, and Take looks that descriptor up to learn which folder a queued
 * record belongs to. Nothing runs in the background: changes wait in the queue until Take is
 * called.
 */
#include "browse/folder_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace lumavist::browse {

FolderWatch::FolderWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FolderWatch::~FolderWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool FolderWatch::Watch(const std::filesystem::path& folder) {
  if (fd_ < 0) return false;
  constexpr std::uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF |
                                 IN_MOVE_SELF | IN_ONLYDIR;
  // Watching the same folder twice yields the same descriptor, so the map keeps one entry.
  // IN_ONLYDIR makes a path that is no directory fail here.
  const int wd = inotify_add_watch(fd_, folder.c_str(), mask);
  if (wd < 0) return false;
  folders_[wd] = folder;
  return true;
}

void FolderWatch::Unwatch(const std::filesystem::path& folder) {
  for (auto it = folders_.begin(); it != folders_.end(); ++it) {
    if (it->second != folder) continue;
    inotify_rm_watch(fd_, it->first);
    folders_.erase(it);
    return;
  }
}

void FolderWatch::UnwatchAll() {
  for (const auto& [wd, folder] : folders_) inotify_rm_watch(fd_, wd);
  folders_.clear();
}

bool FolderWatch::Watching(const std::filesystem::path& folder) const {
  return std::any_of(folders_.begin(), folders_.end(), [&](const auto& f) { return f.second == folder; });
}

std::vector<FolderEvent> FolderWatch::Take(int timeoutMs) {
  std::vector<FolderEvent> events;
  if (fd_ < 0) return events;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return events;
  alignas(inotify_event) char buffer[16384];
  // Drains the queue; the non-blocking descriptor makes read fail once it is empty, which ends the
  // loop.
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      inotify_event e;
      std::copy_n(buffer + at, sizeof e, reinterpret_cast<char*>(&e));
      const char* name = buffer + at + sizeof(inotify_event);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e.len);
      const auto it = folders_.find(e.wd);
      // The kernel sends this once a watch has ended, also when its folder was deleted; Unwatch
      // has already erased its own entry.
      if (e.mask & IN_IGNORED) {
        if (it != folders_.end()) folders_.erase(it);
        continue;
      }
      // Records queued before an Unwatch are dropped here.
      if (it == folders_.end()) continue;
      FolderEvent ev;
      ev.folder = it->second;
      // len counts padding zeros: "ab" may come with len 16, and strnlen cuts it to 2.
      if (e.len > 0) ev.name.assign(name, ::strnlen(name, e.len));
      ev.isDirectory = (e.mask & IN_ISDIR) != 0;
      ev.gone = (e.mask & (IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF)) != 0;
      events.push_back(std::move(ev));
    }
  }
  return events;
}

}  // namespace lumavist::browse
