// The controls of a V4L2 capture node, on a descriptor of its own (a node answers
// control calls on any open descriptor, streaming or not).
#pragma once

#include <memory>
#include <string>

#include "controls/control_device.h"

namespace ravek::v4l2 {

// Null when the node cannot be opened.
std::shared_ptr<ControlDevice> OpenControls(const std::string& path);

}  // namespace ravek::v4l2
