/*
 * Reports device nodes that appear or vanish in a set of folders, through inotify. Start sets up
 * the watches and the callback before it launches the thread, and Stop clears the watches after
 * joining it, so Run reads both without a lock. The callback runs on that thread and must not call
 * Stop, which would make the thread join itself.
 */
#include "platform/device_nodes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::vector<DeviceNodeWatcher::Folder> DeviceNodeWatcher::DefaultFolders() {
  std::vector<Folder> folders = {{"/dev", "video"}};
  // If the USB folder cannot be opened, the loop has no turns and only /dev is listed.
  std::error_code ec;
  for (const auto& bus : std::filesystem::directory_iterator("/dev/bus/usb", ec)) {
    std::error_code e;
    if (bus.is_directory(e)) folders.push_back({bus.path(), ""});
  }
  return folders;
}

DeviceNodeWatcher::~DeviceNodeWatcher() { Stop(); }

bool DeviceNodeWatcher::Start(std::vector<Folder> folders, Callback callback) {
  if (Running()) return false;
  inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotifyFd_ < 0) return false;
  for (Folder& folder : folders) {
    const int wd = inotify_add_watch(inotifyFd_, folder.path.c_str(), IN_CREATE | IN_DELETE | IN_ONLYDIR);
    // A folder that cannot be watched is skipped; one that works is enough.
    if (wd >= 0) watches_.emplace_back(wd, std::move(folder));
  }
  if (watches_.empty() || pipe2(stopPipe_, O_CLOEXEC) != 0) {
    Stop();
    return false;
  }
  callback_ = std::move(callback);
  thread_ = std::thread(&DeviceNodeWatcher::Run, this);
  return true;
}

void DeviceNodeWatcher::Stop() {
  if (thread_.joinable()) {
    const char byte = 1;
    // Makes the read end ready, which wakes the poll in Run that has no timeout.
    [[maybe_unused]] const ssize_t n = write(stopPipe_[1], &byte, 1);
    thread_.join();
  }
  for (int* fd : {&stopPipe_[0], &stopPipe_[1], &inotifyFd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  watches_.clear();
}

void DeviceNodeWatcher::Run() {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    const ssize_t length = read(inotifyFd_, buffer, sizeof buffer);
    if (length <= 0) continue;
    // The kernel hands out whole records; each is checked against what was read.
    for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      const ssize_t size = static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (offset + size > length) break;
      offset += size;
      if (event->len == 0 || !(event->mask & (IN_CREATE | IN_DELETE))) continue;
      // The name is padded with zeros up to len; strnlen drops them.
      const std::string name(event->name, strnlen(event->name, event->len));
      for (const auto& [wd, folder] : watches_) {
        // The name must start with the prefix: "video0" passes for "video", and an empty prefix
        // takes each name.
        if (wd != event->wd || name.rfind(folder.namePrefix, 0) != 0) continue;
        callback_((event->mask & IN_CREATE) ? DeviceChange::Arrival : DeviceChange::Removal, folder.path / name);
      }
    }
  }
}

}  // namespace platform
