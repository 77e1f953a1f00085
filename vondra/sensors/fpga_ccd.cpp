/*
 * Runs the FPGA side of a CCD camera: it checks the FPGA id at open, gates frames, and turns
 * exposure and gain into register values. The release counter is the common gate: stopping,
 * choosing a trigger mode and ReleaseFrames go through SoftwareTrigger, which clears the counter
 * before loading it. A pixel format change reaches the line timing through the control layer, so
 * that layer must be bound for the speed to be applied again.
 */
#include "sensors/fpga_ccd.h"

#include <cmath>

#include "base/log.h"
#include "control/pl_base.h"
#include "platform/clock.h"

namespace vondra {

using namespace fpga_ccd;

namespace {
// The CCD families read frames with four transfers in flight from bulk endpoint 1.
constexpr std::uint8_t kBulkEndpoint = 1;
constexpr std::uint32_t kQueueDepth = 4;
}  // namespace

CFpgaCcd::CFpgaCcd(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : CSonyCcd(usb, nullptr, kBulkEndpoint, model, store, path, kQueueDepth, 0) {}

HRESULT CFpgaCcd::ModelOpen() {
  if (const HRESULT hr = bOpenUSB(true, false); FAILED(hr)) return hr;
  ChipIdPoll poll;
  poll.step = "OpenUSB";
  poll.intervalMs = 30;
  // PollChipId fails only once more than this has passed, so the limit is reached at 2000 ms.
  poll.timeoutMs = 1999;
  poll.expected = kFpgaId;
  return PollChipId(poll, [this](std::uint32_t* id) { return ReadHwReg32(kRegFpgaId, id); });
}

void CFpgaCcd::ModelStop() {
  platform::SleepMs(10);
  SoftwareTrigger(0);
}

int CFpgaCcd::ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                             std::uint32_t timeoutMs) {
  return ReadFamilyFrame(*this, frame, width, height, stop, timeoutMs, kTrailerBytes);
}

HRESULT CFpgaCcd::SoftwareTrigger(std::uint16_t count) {
  if (const HRESULT hr = WriteHwReg(kRegFrameRelease, 0); FAILED(hr)) return hr;
  // Loading 0 leaves the counter cleared, so a count of 0 stops the release of frames.
  return WriteHwReg(kRegFrameRelease, count);
}

void CFpgaCcd::SetTriggerMode(std::uint8_t /*previousMode*/) {
  switch (TriggerMode()) {
    case 0:
      SoftwareTrigger(kReleaseWithoutEnd);
      break;
    case 1:
      SoftwareTrigger(0);
      WriteHwReg(kRegTriggerSelect, 1);
      break;
    case 2:
      SoftwareTrigger(0);
      WriteHwReg(kRegTriggerSelect, 0);
      SoftwareTrigger(1);
      break;
    default:
      break;
  }
  VenReset();
  platform::SleepMs(30);
}

HRESULT CFpgaCcd::GetSensorTemperature(std::int16_t* tenthsCelsius) {
  const float celsius = ReadTemperature();
  // No real temperature is this low, so the value counts as a failed reading and the output is
  // left alone.
  if (celsius <= -2730.0f) return E_FAIL;
  // The cast drops the rest: 25.37 degrees becomes 253.
  if (tenthsCelsius) *tenthsCelsius = static_cast<std::int16_t>(celsius * 10.0f);
  return S_OK;
}

void CFpgaCcd::PresetPixelFormat(std::uint8_t highBit) {
  WriteHwReg(kRegHighBit, highBit & 0xFF);
  ReapplySpeed();
}

HRESULT CFpgaCcd::WriteShutter(std::uint32_t lines, std::uint32_t frameLines) {
  const bool inFrame = lines < frameLines;
  // The register takes the lines to wait before exposing: 400 lines in a frame of 1000 give 600 <<
  // 14. At 1000 lines or more the wait is 1 and the frame grows to lines + 1. The difference must
  // stay below 2^18 to fit after the shift.
  const std::uint32_t shutter = (inFrame ? frameLines - lines : 1u) << 14;
  WriteHwReg(kRegShutter, shutter);
  return WriteHwReg(kRegFrameLength, inFrame ? frameLines : lines + 1);
}

std::uint16_t CFpgaCcd::GainCode(std::uint16_t percent, double step) {
  // log10 of 0 has no value: the least gain the code can say is that of 1 %.
  const double g = percent == 0 ? 1.0 : percent;
  // For 100 percent and a step of 1 this is (40 - 5.75) / 0.0358 = 956.7, cut to 956.
  const double code = (20.0 * std::log10(g * step) - 5.75) / 0.0358;
  return static_cast<std::uint16_t>(static_cast<std::int32_t>(code));
}

HRESULT CFpgaCcd::GetFpgaVersion(std::uint32_t* version) {
  std::uint32_t v = 0;
  if (const HRESULT hr = ReadHwReg32(kRegFpgaVersion, &v); FAILED(hr)) return hr;
  if (version) *version = v & 0xFFFF;
  return S_OK;
}

bool CFpgaCcd::HighBit() const { return OwnerFormat != nullptr && HighBitMode(Model, *OwnerFormat); }

HRESULT CFpgaCcd::ReleaseFrames() {
  if (const HRESULT hr = SoftwareTrigger(kReleaseWithoutEnd); FAILED(hr)) return hr;
  platform::SleepMs(800);
  if (const HRESULT hr = SoftwareTrigger(0); FAILED(hr)) return hr;
  // Only video mode runs on freely; the trigger modes stay at 0 until a release is asked for.
  if (TriggerMode() == 0) return SoftwareTrigger(kReleaseWithoutEnd);
  return S_OK;
}

}  // namespace vondra
