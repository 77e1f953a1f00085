// V4L2 capture devices (UVC cameras): listing, formats and sizes, and mmap streaming.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/source.h"

namespace ravek::v4l2 {

struct Device {
  std::string path;  // /dev/videoN, the device's id
  std::string name;  // the driver's card name
};

// Capture devices that stream (other video nodes, such as metadata nodes, are left out).
std::vector<Device> ListDevices();
// A source for a capture device path; null when it is not one.
std::unique_ptr<Source> Open(const std::string& path);

}  // namespace ravek::v4l2
