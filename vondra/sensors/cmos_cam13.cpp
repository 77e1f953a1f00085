/*
 * Brings a sensor up from reset with two register tables, then turns exposure, gain and speed
 * requests into register writes. ModelStart writes the tables before the window and the speed,
 * because table A also loads registers that those later steps set. SetStreamSpeed stores the line
 * length in LineLength; SetExpoTime counts exposure lines with it and stretches the line when the
 * count grows too large. WrittenLineLength remembers the length last sent, so SetExpoTime rewrites
 * the line registers only when the length changes.
 */
#include "sensors/cmos_cam13.h"

#include <algorithm>
#include <iterator>

#include "control/pl_base.h"
#include "models/camera_model.h"
#include "platform/clock.h"

namespace vondra {

using namespace cmos13;

namespace cmos13 {
namespace {

// Order matters and repeated addresses are intentional to keep: 0x3306, for example, takes 0x60,
// 0x78, 0xB8, 0x58 and finally 0x68. Sorting the entries or dropping duplicates would change the
// write sequence. 0x0100 is 0 near the start and 1 in the last entry.
constexpr Pair kTableA[] = {
    {0x0103, 0x01}, {0x0100, 0x00}, {0x3621, 0x28}, {0x3622, 0x02}, {0x3633, 0xB5}, {0x3634, 0xA4}, {0x3635, 0xA0},
    {0x3305, 0x00}, {0x3306, 0x60}, {0x3638, 0xB8}, {0x3639, 0x0C}, {0x363A, 0x1F}, {0x363B, 0x09}, {0x363C, 0x05},
    {0x3E08, 0x7F}, {0x3E09, 0x1F}, {0x33B5, 0x10}, {0x4500, 0x59}, {0x3211, 0x08}, {0x335C, 0x57}, {0x333A, 0xAA},
    {0x3D08, 0x00}, {0x3621, 0x28}, {0x330B, 0xD6}, {0x3303, 0x28}, {0x3309, 0x28}, {0x333A, 0x0A}, {0x3633, 0x33},
    {0x3634, 0x42}, {0x3622, 0x06}, {0x3637, 0x0F}, {0x3908, 0x11}, {0x337F, 0x03}, {0x3368, 0x03}, {0x3369, 0x00},
    {0x336A, 0x00}, {0x336B, 0x00}, {0x3367, 0x08}, {0x330E, 0x30}, {0x3366, 0x7C}, {0x3E08, 0x03}, {0x3E09, 0x10},
    {0x3638, 0x38}, {0x3636, 0x25}, {0x3625, 0x01}, {0x320C, 0x07}, {0x320D, 0x08}, {0x391E, 0x00}, {0x330B, 0xB8},
    {0x3034, 0x05}, {0x3301, 0x0F}, {0x3306, 0x78}, {0x3638, 0x28}, {0x330A, 0x01}, {0x330B, 0x80}, {0x3633, 0x22},
    {0x3634, 0x21}, {0x3630, 0xC8}, {0x3631, 0x86}, {0x3E01, 0x3E}, {0x3364, 0x05}, {0x3630, 0xD8}, {0x363C, 0x06},
    {0x3637, 0x0E}, {0x330B, 0x90}, {0x3638, 0x2F}, {0x3306, 0xB8}, {0x330B, 0xA8}, {0x3309, 0x38}, {0x331F, 0x1D},
    {0x3321, 0x1F}, {0x335E, 0x01}, {0x335F, 0x03}, {0x337C, 0x04}, {0x337D, 0x06}, {0x33A0, 0x05}, {0x3301, 0x05},
    {0x3302, 0xFF}, {0x3633, 0x2F}, {0x3306, 0x58}, {0x330B, 0x6C}, {0x3630, 0xA8}, {0x3622, 0x02}, {0x3638, 0x0F},
    {0x3306, 0x68}, {0x366E, 0x08}, {0x366F, 0x2F}, {0x3E23, 0x07}, {0x3E24, 0x10}, {0x331D, 0x0A}, {0x333B, 0x00},
    {0x3357, 0x5A}, {0x3309, 0xA8}, {0x331F, 0x8D}, {0x3321, 0x8F}, {0x3631, 0x84}, {0x3038, 0xFF}, {0x3213, 0x00},
    {0x391B, 0x4D}, {0x337F, 0x03}, {0x3368, 0x02}, {0x3369, 0x00}, {0x336A, 0x00}, {0x336B, 0x00}, {0x3367, 0x08},
    {0x330E, 0x30}, {0x3213, 0x02}, {0x3802, 0x01}, {0x3235, 0x03}, {0x3236, 0xE6}, {0x3F00, 0x07}, {0x3F04, 0x06},
    {0x3F05, 0xE4}, {0x5780, 0xFF}, {0x5781, 0x04}, {0x5785, 0x18}, {0x3622, 0x06}, {0x3630, 0x28}, {0x3313, 0x05},
    {0x3639, 0x09}, {0x0100, 0x01},
};
static_assert(std::size(kTableA) == 121);

// Must follow table A, since it overwrites some of its values: 0x3908 goes from 0x11 to 0x00 and
// 0x3D08 from 0x00 to 0x03. The pause after the first two writes is 10 ms.
constexpr Pair kTableB[] = {{0x3039, 0x45}, {0x303A, 0x60}, {kSleep, 10},     {0x3D01, 0x01}, {0x3D08, 0x03},
                            {0x3640, 0x00}, {0x3641, 0x00}, {0x3E03, 0x03}, {0x3221, 0x00}, {0x3900, 0xD5},
                            {0x3902, 0x45}, {0x3907, 0x00}, {0x3908, 0x00}};

}  // namespace

std::span<const Pair> TableA() { return kTableA; }
std::span<const Pair> TableB() { return kTableB; }

}  // namespace cmos13

namespace {
constexpr std::uint8_t kBulkEndpoint = 2;
constexpr std::uint32_t kQueueDepth = 4;
constexpr std::uint16_t kRegReset = 0x0103;
}  // namespace

CCmosCam13::CCmosCam13(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : CCmos(usb, nullptr, kBulkEndpoint, model, store, path, kQueueDepth, 0) {}

HRESULT CCmosCam13::ModelOpen() { return bOpenUSB(false, false); }

// Stops at the first failed write and returns its result; the entries already written stay in the
// sensor. An entry with address kSleep pauses and never reaches WriteReg.
HRESULT CCmosCam13::WriteTable(std::span<const Pair> table) {
  for (const auto& [reg, value] : table) {
    if (reg == kSleep) {
      platform::SleepMs(value);
      continue;
    }
    if (const HRESULT hr = WriteReg(reg, value); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CCmosCam13::ModelStart(const ModelStartRequest& start) {
  if (const HRESULT hr = WriteReg(kRegReset, 1); FAILED(hr)) return hr;
  platform::SleepMs(10);
  if (const HRESULT hr = WriteTable(TableA()); FAILED(hr)) return hr;
  if (const HRESULT hr = WriteTable(TableB()); FAILED(hr)) return hr;
  std::uint32_t w = 0, h = 0;
  // The bound check keeps the index inside the model's resolution array. Sizes are then split into
  // a high and a low byte: 1280 becomes 0x05 and 0x00, 960 becomes 0x03 and 0xC0.
  if (Model != nullptr && start.resolution < kMaxResolutions) {
    w = Model->resolutions[start.resolution].width;
    h = Model->resolutions[start.resolution].height;
  }
  const Pair window[] = {{0x3208, static_cast<std::uint16_t>(w >> 8)}, {0x3209, static_cast<std::uint16_t>(w & 0xFF)},
                         {0x320A, static_cast<std::uint16_t>(h >> 8)}, {0x320B, static_cast<std::uint16_t>(h & 0xFF)},
                         {0x3210, 0x00}, {0x3211, 0x03}, {0x3212, 0x00}, {0x3213, 0x03}};
  WriteTable(window);  // a window write that fails leaves the rest to the next start
  // Comes after the tables because table A leaves 0x0708 (1800 clocks) in the line length
  // registers 0x320C and 0x320D, which belong to the speed setting.
  ReapplySpeed();
  return WriteReg(0x3228, 0);
}

void CCmosCam13::ModelStop() {
  WriteReg(kRegReset, 1);
  platform::SleepMs(10);
}

int CCmosCam13::ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                               std::uint32_t timeoutMs) {
  return ReadFamilyFrame(*this, frame, width, height, stop, timeoutMs, 0);
}

// Converts the time to whole lines, rounded to nearest. At 6000 clocks a line, 10000 us is 480000
// clocks, so 80 lines in a frame of 1000. While LineLength is still 0 there is nothing to divide
// by, and the minimum of 6 lines is used.
HRESULT CCmosCam13::SetExpoTime(std::uint32_t microseconds) {
  std::uint32_t d = kMinLines, frame = kMinFrame;
  auto l = static_cast<std::uint16_t>(LineLength);
  if (l != 0) {
    const std::uint64_t n = (std::uint64_t{microseconds} * kClocksPerUs + l / 2u) / l;
    // A count past 16 bits is not cut to its low bits (a short exposure): it saturates.
    d = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFF));
    if (d < kMinLines) {
      d = kMinLines;
    } else {
      // Longer lines instead of more of them; the line length register holds 16 bits.
      while (d > kMaxLines && l <= 0x7FFF) {
        // Halving the count while doubling the line keeps the time: 1 s at 6000 clocks is 8000
        // lines, which becomes 4000 lines of 12000. For 5 s the line stops at 48000, as another
        // doubling would not fit 16 bits, and the count of 5000 is cut to 4095, about 4.1 s.
        d /= 2;
        l = static_cast<std::uint16_t>(l * 2);
      }
      d = std::min(d, kMaxLines);
      // The frame stays at least 6 lines longer than the exposure: 994 lines still fit the minimum
      // of 1000, while 995 need 1001.
      frame = d <= kMinFrame - kMinLines ? kMinFrame : d + kMinLines;
    }
  }
  // The length is recorded only after both bytes were written, so a failure makes the next call
  // try again. Starting from LineLength each time also brings a stretched line back for a short
  // exposure.
  if (l != WrittenLineLength) {
    if (const HRESULT hr = WriteReg(0x320C, static_cast<std::uint16_t>(l >> 8)); FAILED(hr)) return hr;
    if (const HRESULT hr = WriteReg(0x320D, static_cast<std::uint16_t>(l & 0xFF)); FAILED(hr)) return hr;
    WrittenLineLength = l;
  }
  // The 12-bit count is split into its upper 8 bits and its lower 4 bits, the latter in the high
  // half of 0x3E02. A count of 1001 (0x3E9) gives 0x3E and 0x90, and its frame of 1007 gives 0x03
  // and 0xEF.
  const Pair table[] = {{0x3E01, static_cast<std::uint16_t>((d / 16) & 0xFF)},
                        {0x3E02, static_cast<std::uint16_t>((d & 0xF) * 16)},
                        {0x320E, static_cast<std::uint16_t>(frame >> 8)},
                        {0x320F, static_cast<std::uint16_t>(frame & 0xFF)}};
  return WriteTable(table);
}

HRESULT CCmosCam13::SetExpoGain(std::uint16_t gainPercent) {
  // Gain is in sixteenths, rounded down: 100 percent gives 16, 150 gives 24. The largest 16-bit
  // input gives 10485, so the two bytes lose nothing.
  const std::uint32_t v = std::uint32_t{gainPercent} * 16 / 100;
  const Pair table[] = {{0x3E08, static_cast<std::uint16_t>((v & 0xFFFF) >> 8)},
                        {0x3E09, static_cast<std::uint16_t>(v & 0xFF)}};
  return WriteTable(table);
}

HRESULT CCmosCam13::SetStreamSpeed(std::uint32_t speed) {
  // At 48 clocks a microsecond these lines last 87.5, 62.5 and 125 us; any speed other than 1 or 2
  // takes the slowest. This also undoes a stretched line, so the line count in the sensor stands
  // for a different time until SetExpoTime runs again.
  const std::uint16_t l = speed == 1 ? 4200 : speed == 2 ? 3000 : 6000;
  LineLength = l;
  WrittenLineLength = l;
  WriteReg(0x320C, static_cast<std::uint16_t>(l >> 8));
  return WriteReg(0x320D, static_cast<std::uint16_t>(l & 0xFF));
}

}  // namespace vondra
