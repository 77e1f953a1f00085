/*
 * Runs a paged sensor: a timed start table, a window for the resolution, then exposure counted in
 * lines and four separate gain codes. The exposure, gain, window and stop methods select page 0
 * before they write, so they don't depend on the page left by an earlier call. Exposure takes its
 * line length from the speed stored in the control object, while the speed itself goes to the
 * device as a vendor request.
 */
#include "sensors/cmos_cam12.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "control/pl_base.h"
#include "platform/clock.h"

namespace vondra {

namespace cmos12 {
namespace {

constexpr std::uint8_t kTone[256] = {
#include "sensors/tone_cmos12.inc"
};

}  // namespace

// Counts in 44ths, so 100 percent is 44. Each higher range doubles the step and adds an offset: y
// = 200 gives 128 + 100 = 228, and y = 300 gives 384 + 75 = 459. A y outside 1 to 511 gives 44.
std::uint16_t GainCode(std::uint32_t gainPercent) {
  const std::uint32_t y = gainPercent * 44 / 100;
  if (y >= 1 && y <= 127) return static_cast<std::uint16_t>(y);
  if (y >= 128 && y <= 255) return static_cast<std::uint16_t>(128 + y / 2);
  if (y >= 256 && y <= 511) return static_cast<std::uint16_t>(384 + y / 4);
  return 44;
}

std::uint32_t LineClocks(std::uint16_t speed) { return speed == 1 ? 1676 : 3352; }

std::span<const std::uint8_t, 256> ToneTable() { return kTone; }

}  // namespace cmos12

namespace {

using Pair = std::pair<std::uint16_t, std::uint16_t>;
constexpr std::uint16_t kSleep = 0xFFFF;
constexpr std::uint8_t kBulkEndpoint = 2;
constexpr std::uint32_t kQueueDepth = 4;
constexpr std::uint32_t kClocksPerUs = 24;
constexpr std::uint16_t kRegPage = 0xF0;
constexpr std::uint8_t kSpeedRequest = 0x0A;

// Entries after 0x00F0 = 1 go to page 1 until 0x00F0 returns to 0, so none can be moved across
// those two writes.
constexpr Pair kStartTable[] = {{0x00F0, 0x0000}, {0x000D, 0x0009}, {kSleep, 50},       {0x000D, 0x0029},
                                {kSleep, 50},     {0x000D, 0x0008}, {kSleep, 100},      {0x0030, 0x0400},
                                {0x005F, 0x0000}, {0x00F0, 0x0001}, {0x0006, 0x0010},   {0x003A, 0x0600},
                                {0x009B, 0x1602}, {0x004C, 0x0001}, {0x004D, 0x0001},   {0x00F0, 0x0000},
                                {0x00C8, 0x9F0B}};
// Rows and columns of the full sensor, and the read mode of each resolution (subsampling).
constexpr Pair kWindows[3][4] = {
    {{0x0003, 0x0400}, {0x0004, 0x0500}, {0x0020, 0x0000}, {0x0005, 0x0184}},
    {{0x0003, 0x0400}, {0x0004, 0x0500}, {0x0020, 0x000C}, {0x0005, 0x0404}},
    {{0x0003, 0x0400}, {0x0004, 0x0500}, {0x0020, 0x0030}, {0x0005, 0x0544}},
};

}  // namespace

CCmosCam12::CCmosCam12(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : CCmos(usb, nullptr, kBulkEndpoint, model, store, path, kQueueDepth, 0) {
  SetDefaultTone(cmos12::ToneTable().data());
}

HRESULT CCmosCam12::ModelOpen() { return bOpenUSB(true, true); }

HRESULT CCmosCam12::ModelStart(const ModelStartRequest& start) {
  for (const auto& [reg, value] : kStartTable) {
    if (reg == kSleep) {
      platform::SleepMs(value);
      continue;
    }
    if (const HRESULT hr = WriteReg(reg, value); FAILED(hr)) return hr;
  }
  WriteWindow(start.resolution);
  ReapplySpeed();
  platform::SleepMs(400);
  return bLegacyInit(3);
}

void CCmosCam12::WriteWindow(std::uint8_t resolution) {
  WriteReg(kRegPage, 0);
  WriteReg(0x01, 8);
  // With no row for the resolution, the size and read mode registers keep what they last held.
  if (resolution >= std::size(kWindows)) return;
  for (const auto& [reg, value] : kWindows[resolution])
    if (FAILED(WriteReg(reg, value))) return;  // the next start writes the window again
}

void CCmosCam12::ModelStop() {
  WriteReg(kRegPage, 0);
  WriteReg(0x0D, 1);
}

int CCmosCam12::ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                               std::uint32_t timeoutMs) {
  return ReadFamilyFrame(*this, frame, width, height, stop, timeoutMs, 0);
}

HRESULT CCmosCam12::SetExpoTime(std::uint32_t microseconds) {
  if (const HRESULT hr = WriteReg(kRegPage, 0); FAILED(hr)) return hr;
  const std::uint32_t line = cmos12::LineClocks(Control() ? Control()->speed : 0);
  // Adding half a line rounds to the nearest count: 10,000 us is 240,000 clocks, which at 3352
  // clocks a line gives 72 lines. The product needs 64 bits from about 179 seconds up.
  const std::uint64_t n = (std::uint64_t{microseconds} * kClocksPerUs + line / 2) / line;
  // The line count register holds 16 bits: a longer time saturates instead of wrapping.
  return WriteReg(0x09, static_cast<std::uint16_t>(std::min<std::uint64_t>(n, 0xFFFF)));
}

HRESULT CCmosCam12::SetExpoGain(std::uint16_t gainPercent) {
  const std::uint32_t g = gainPercent;
  // 0x2C and 0x2D get 1.41 and 1.38 times the gain: at 100 percent the four codes are 44, 62, 60
  // and 44.
  const Pair table[] = {{kRegPage, 0},
                        {0x2B, cmos12::GainCode(g)},
                        {0x2C, cmos12::GainCode(g * 141 / 100)},
                        {0x2D, cmos12::GainCode(g * 138 / 100)},
                        {0x2E, cmos12::GainCode(g)}};
  for (const auto& [reg, value] : table)
    if (const HRESULT hr = WriteReg(reg, value); FAILED(hr)) return hr;
  return S_OK;
}

// Leaves the line count in register 0x09 as it was, so the exposure has to be set again after a
// change of speed.
HRESULT CCmosCam12::SetStreamSpeed(std::uint32_t speed) {
  return VenCmd(kSpeedRequest, speed != 0 ? 3 : 2, 0);
}

}  // namespace vondra
