/*
 * Reads and writes the controls of one V4L2 node through ioctls and turns their errors into
 * HRESULTs. OpenControls passes a fresh descriptor to V4l2Controls, which owns it and closes it on
 * destruction. A mutex lets one control ioctl run at a time on that object.
 */
#include "controls/v4l2_controls.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace ravek::v4l2 {
namespace {

// Repeats a call that a signal interrupted; after any other failure errno is still set for the
// caller to read.
int Ioctl(int fd, unsigned long request, void* arg) {
  int rc;
  do rc = ioctl(fd, request, arg);
  while (rc < 0 && errno == EINTR);
  return rc;
}

class V4l2Controls final : public ControlDevice {
 public:
  explicit V4l2Controls(int fd) : fd_(fd) {}
  ~V4l2Controls() override { close(fd_); }

  HRESULT Query(std::uint32_t id, ControlInfo* info) override {
    v4l2_queryctrl q{};
    q.id = id;
    std::lock_guard lock(mutex_);
    // A control the driver lists but marks disabled counts as absent.
    if (Ioctl(fd_, VIDIOC_QUERYCTRL, &q) < 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED)) return E_NOTIMPL;
    if (info) *info = {q.minimum, q.maximum, q.step > 0 ? q.step : 1, q.default_value};
    return S_OK;
  }
  HRESULT Get(std::uint32_t id, std::int32_t* value) override {
    if (!value) return E_POINTER;
    v4l2_control c{};
    c.id = id;
    std::lock_guard lock(mutex_);
    if (Ioctl(fd_, VIDIOC_G_CTRL, &c) < 0) return errno == EINVAL ? E_NOTIMPL : E_FAIL;
    *value = c.value;
    return S_OK;
  }
  HRESULT Set(std::uint32_t id, std::int32_t value) override {
    ControlInfo info;
    // Query locks the mutex itself, and std::mutex is not recursive, so this call has to finish
    // before the lock below is taken.
    if (const HRESULT hr = Query(id, &info); FAILED(hr)) return hr;
    if (value < info.minimum || value > info.maximum) return E_INVALIDARG;
    v4l2_control c{};
    c.id = id;
    c.value = value;
    std::lock_guard lock(mutex_);
    if (Ioctl(fd_, VIDIOC_S_CTRL, &c) < 0) return errno == ERANGE || errno == EINVAL ? E_INVALIDARG : E_FAIL;
    return S_OK;
  }

 private:
  int fd_;
  std::mutex mutex_;
};

}  // namespace

std::shared_ptr<ControlDevice> OpenControls(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_shared<V4l2Controls>(fd);
}

}  // namespace ravek::v4l2
