/*
 * Answers questions about a V4L2 camera by asking the driver anew on each call, so the values
 * follow changes made elsewhere; only the serial number needs no request. A failed request becomes
 * an empty name, no value or false, and never an error for the caller.
 */
#include "capture/v4l2_camera_facts.h"

#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>

#include <linux/videodev2.h>

namespace lumavist::capture {
namespace {

// A signal can interrupt the call before it is done, so EINTR repeats it; other failures go back
// to the caller.
int RetryIoctl(int fd, unsigned long request, void* arg) {
  int r;
  do {
    r = ioctl(fd, request, arg);
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

wxString V4l2DeviceFacts::DeviceName() const {
  v4l2_capability cap{};
  if (RetryIoctl(fd_, VIDIOC_QUERYCAP, &cap) < 0) return {};
  const auto* card = reinterpret_cast<const char*>(cap.card);
  return wxString::FromUTF8(card, strnlen(card, sizeof cap.card));
}

std::optional<std::string> V4l2DeviceFacts::SerialNumber() const { return std::nullopt; }

std::optional<std::int32_t> V4l2DeviceFacts::Control(std::uint32_t id) const {
  v4l2_control c{};
  c.id = id;
  if (RetryIoctl(fd_, VIDIOC_G_CTRL, &c) < 0) return std::nullopt;
  return c.value;
}

std::optional<ExposureFraction> V4l2DeviceFacts::Exposure() const {
  const auto units = Control(V4L2_CID_EXPOSURE_ABSOLUTE);
  // A negative value would turn into a huge exposure in the unsigned cast.
  if (!units || *units < 0) return std::nullopt;
  // 156 units become 156/10000 s, or 15.6 ms.
  return ExposureFraction{static_cast<std::uint32_t>(*units), 10000};
}
std::optional<std::int32_t> V4l2DeviceFacts::Gain() const { return Control(V4L2_CID_GAIN); }

bool V4l2DeviceFacts::Monochrome() const {
  v4l2_format f{};
  // The driver picks the format to report by this field, so it must be set before the request.
  f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (RetryIoctl(fd_, VIDIOC_G_FMT, &f) < 0) return false;
  const std::uint32_t p = f.fmt.pix.pixelformat;
  return p == V4L2_PIX_FMT_GREY || p == V4L2_PIX_FMT_Y10 || p == V4L2_PIX_FMT_Y12 || p == V4L2_PIX_FMT_Y16;
}

}  // namespace lumavist::capture
