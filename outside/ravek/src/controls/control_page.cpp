/*
 * Turns a device's controls into rows for a page, puts them back to their defaults, and words a
 * video format as one line. ControlRows queries the device for each entry of a fixed table;
 * ResetToDefaults then works from the ranges kept in those rows and does not query again.
 * CapabilityText needs no device.
 */
#include "controls/control_page.h"

#include <linux/videodev2.h>

#include <cmath>
#include <cstdio>

namespace ravek {
namespace {

struct Known {
  std::uint32_t id;
  const char* label;
};
constexpr Known kKnown[] = {
    {V4L2_CID_BRIGHTNESS, "Brightness"},
    {V4L2_CID_CONTRAST, "Contrast"},
    {V4L2_CID_SATURATION, "Saturation"},
    {V4L2_CID_HUE, "Hue"},
    {V4L2_CID_GAMMA, "Gamma"},
    {V4L2_CID_SHARPNESS, "Sharpness"},
    {V4L2_CID_BACKLIGHT_COMPENSATION, "Backlight compensation"},
    {V4L2_CID_GAIN, "Gain"},
    {V4L2_CID_AUTO_WHITE_BALANCE, "Automatic white balance"},
    {V4L2_CID_WHITE_BALANCE_TEMPERATURE, "White balance temperature (K)"},
    {V4L2_CID_POWER_LINE_FREQUENCY, "Power line frequency (0 off, 1 50 Hz, 2 60 Hz)"},
    {V4L2_CID_EXPOSURE_AUTO, "Exposure mode (1 manual, 3 automatic)"},
    {V4L2_CID_EXPOSURE_ABSOLUTE, "Exposure (100 µs)"},
    {V4L2_CID_EXPOSURE_AUTO_PRIORITY, "Frame rate may drop for exposure"},
    {V4L2_CID_FOCUS_ABSOLUTE, "Focus"},
    {V4L2_CID_FOCUS_AUTO, "Automatic focus"},
    {V4L2_CID_ZOOM_ABSOLUTE, "Zoom"},
};

}  // namespace

std::vector<ControlRow> ControlRows(ControlDevice& device) {
  std::vector<ControlRow> rows;
  for (const Known& k : kKnown) {
    ControlRow r;
    // An inverted range counts as a missing control; equal minimum and maximum still give a row.
    if (FAILED(device.Query(k.id, &r.info)) || r.info.maximum < r.info.minimum) continue;
    r.id = k.id;
    r.label = k.label;
    r.onOff = r.info.minimum == 0 && r.info.maximum == 1;
    rows.push_back(r);
  }
  return rows;
}

int ResetToDefaults(ControlDevice& device, const std::vector<ControlRow>& rows) {
  int done = 0;
  // A refused control is not counted, and the loop goes on to the rest.
  for (const ControlRow& r : rows) done += SUCCEEDED(device.Set(r.id, r.info.defaultValue)) ? 1 : 0;
  return done;
}

std::string CapabilityText(const RavekCapability& c) {
  char buffer[96];
  int n = std::snprintf(buffer, sizeof buffer, "%d x %d", c.width, c.height);
  if (c.fourcc) {
    char four[5] = {};
    for (int i = 0; i < 4; ++i) {
      // The first character sits in the lowest byte: 0x32595559 reads "YUY2". Bytes outside
      // printable ASCII become '?'.
      const char ch = static_cast<char>((c.fourcc >> (8 * i)) & 0xFF);
      four[i] = ch >= 0x20 && ch < 0x7F ? ch : '?';
    }
    n += std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n), ", %s", four);
  }
  // The interval is in 100 ns units: 333333 gives 300 tenths, shown as "30 fps", and 1333333 gives
  // 75, shown as "7.5 fps".
  if (c.minFrameInterval > 0) {
    // Tenths by integer arithmetic: the text does not follow the process's locale.
    const auto tenths = std::llround(1e8 / static_cast<double>(c.minFrameInterval));
    if (tenths % 10 == 0) {
      std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n), ", %lld fps", tenths / 10);
    } else {
      std::snprintf(buffer + n, sizeof buffer - static_cast<std::size_t>(n), ", %lld.%lld fps", tenths / 10, tenths % 10);
    }
  }
  return buffer;
}

}  // namespace ravek
