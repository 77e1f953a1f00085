/*
 * Watches udev for device events and reports them to a callback as numeric codes. Start opens the
 * monitor and a stop pipe, then launches a thread in Run, which sleeps in poll on both
 * descriptors. Stop writes to the pipe, joins the thread and only then releases what Run was
 * using. The callback therefore runs on the monitor thread, not on the caller's.
 */
#include "platform/udev_monitor.h"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::optional<std::uint32_t> DeviceChangeCode(std::string_view action) {
  if (action == "add") return 0x8000;
  if (action == "remove") return 0x8004;
  if (action == "change" || action == "bind" || action == "unbind") return 0x0007;
  return std::nullopt;
}

UdevMonitor::~UdevMonitor() { Stop(); }

bool UdevMonitor::Start(Callback callback) {
  if (Running()) return false;
  udev_ = udev_new();
  if (udev_) monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
  // Filters for different subsystems add up, so a device from either one passes. The pipe comes
  // last in the chain, and any failure hands the partly built state to Stop.
  if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "video4linux", nullptr) < 0 ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor_) < 0 || pipe2(stopPipe_, O_CLOEXEC) != 0) {
    Stop();
    return false;
  }
  callback_ = std::move(callback);
  thread_ = std::thread(&UdevMonitor::Run, this);
  return true;
}

void UdevMonitor::Stop() {
  if (thread_.joinable()) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(stopPipe_[1], &byte, 1);
    // Join before closing anything: Run still polls these descriptors and reads from monitor_
    // until it returns.
    thread_.join();
  }
  for (int* fd : {&stopPipe_[0], &stopPipe_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  if (monitor_) udev_monitor_unref(monitor_);
  if (udev_) udev_unref(udev_);
  monitor_ = nullptr;
  udev_ = nullptr;
}

void UdevMonitor::Run() {
  const int fd = udev_monitor_get_fd(monitor_);
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the device, so a stop request wins over events still queued.
    if (fds[1].revents) return;
    udev_device* device = udev_monitor_receive_device(monitor_);
    if (!device) continue;
    const char* action = udev_device_get_action(device);
    // A null action becomes an empty view, which matches no code, so the event is dropped.
    if (const auto code = DeviceChangeCode(action ? action : "")) callback_(*code);
    udev_device_unref(device);
  }
}

}  // namespace platform
