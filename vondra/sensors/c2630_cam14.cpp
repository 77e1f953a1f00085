/*
 * Programs a 1,920 x 1,080 sensor behind a bridge chip and turns exposure times and gain
 * percentages into its register values. SensorStart sets the bridge up, waits for the chip id,
 * resets the sensor, loads its table, sets the window and then switches streaming on; ModelStart
 * and ModelStill both go through it. The functions in cam14 are plain arithmetic, and SetExpoTime
 * and SetExpoGain write what they return. The state they share is LineLength: SetStreamSpeed
 * stores it, and the next SetExpoTime sends it, stretched if the exposure needs that.
 */
#include "sensors/c2630_cam14.h"

#include <algorithm>
#include <iterator>

#include "platform/clock.h"

namespace vondra {

using smia2630::Pair;

namespace cam14 {
namespace {

// Order matters: 0x36E9 and 0x36F9 are set to 0x80 near the top and get their final values in the
// last two entries, so the table must not be sorted or stripped of duplicates. It loads a window
// of 0x0780 x 0x0438, that is 1,920 x 1,080, which WindowStep leaves in place for the cropped
// resolutions.
constexpr Pair kSensor[] = {
    {0x0103, 0x01}, {0x0100, 0x00}, {0x36E9, 0x80}, {0x36F9, 0x80}, {0x301C, 0x78}, {0x3208, 0x07}, {0x3209, 0x80},
    {0x320A, 0x04}, {0x320B, 0x38}, {0x320E, 0x04}, {0x320F, 0x65}, {0x3214, 0x11}, {0x3215, 0x11}, {0x3253, 0x0C},
    {0x3274, 0x09}, {0x3301, 0x05}, {0x3304, 0x68}, {0x3306, 0x40}, {0x330B, 0xCC}, {0x330E, 0x38}, {0x331C, 0x01},
    {0x331E, 0x61}, {0x3333, 0x10}, {0x3364, 0x17}, {0x3391, 0x18}, {0x3392, 0x38}, {0x3393, 0x0A}, {0x3394, 0x10},
    {0x3395, 0x50}, {0x3620, 0x88}, {0x3622, 0x06}, {0x3630, 0xD8}, {0x3634, 0x44}, {0x3637, 0x16}, {0x363A, 0x1F},
    {0x3670, 0x1C}, {0x3677, 0x84}, {0x3678, 0x86}, {0x3679, 0x8B}, {0x367E, 0x18}, {0x367F, 0x38}, {0x3690, 0x53},
    {0x3691, 0x63}, {0x3692, 0x63}, {0x369C, 0x08}, {0x369D, 0x38}, {0x36A4, 0x08}, {0x36A5, 0x18}, {0x36A8, 0x08},
    {0x36A9, 0x28}, {0x36AA, 0x2A}, {0x36EA, 0x1F}, {0x36FC, 0x11}, {0x36FD, 0x34}, {0x391D, 0x0C}, {0x3E01, 0x8C},
    {0x3E03, 0x0B}, {0x3E08, 0x03}, {0x3E09, 0x20}, {0x3E1B, 0x15}, {0x3F03, 0x02}, {0x4509, 0x20}, {0x578A, 0x30},
    {0x578B, 0x30}, {0x5793, 0x18}, {0x5794, 0x10}, {0x36E9, 0x59}, {0x36F9, 0x21}};
static_assert(std::size(kSensor) == 68);

}  // namespace

std::span<const Pair> SensorTable() { return kSensor; }

Exposure ExposureFor(std::uint32_t microseconds, std::uint16_t lineLength) {
  Exposure e;
  const std::uint64_t l = lineLength;
  e.longest = l * kLinesAtLongest * 1'000'000 / kPixelClockHz;
  const auto t = static_cast<std::int64_t>(microseconds);
  const auto longest = static_cast<std::int64_t>(e.longest);
  // A 10 s exposure at line length 2,200: longest is 3,816,651 us, so the step is 6,183,349 /
  // 1,734 + 1 = 3,566 and the line grows to 5,766 clocks, which gives 64,386 lines. An exposure
  // that fits gets a negative step, and the max below then keeps the given length.
  e.step = t > longest ? (t - longest) / kLineLengthStep + 1 : -1 - (longest - t) / kLineLengthStep;
  std::int64_t stretched = std::max<std::int64_t>(static_cast<std::int64_t>(l) + e.step, static_cast<std::int64_t>(l));
  stretched += stretched & 1;
  e.lineLength = static_cast<std::uint32_t>(std::min<std::int64_t>(stretched, kMaxLineLength));
  if (e.lineLength == 0) return e;  // no line length: no lines
  const double lineUs = e.lineLength * 1'000'000.0 / kPixelClockHz;
  e.lines = static_cast<std::uint32_t>(std::min(microseconds / lineUs, 4294967295.0));
  // A count past the frame register's range takes its longest frame rather than wrapping.
  e.frame = static_cast<std::uint16_t>(std::clamp<std::uint32_t>(e.lines, kMinFrameLines, kMaxFrameLines));
  return e;
}

std::pair<std::uint8_t, std::uint8_t> GainFor(std::uint16_t gainPercent) {
  const double g = gainPercent;
  std::uint8_t coarse = 0x03;
  // The fine code starts again at 32 with each coarse step: 150 % gives 50 / 3.1 + 32 = 48 at
  // coarse 0x03, and 200 % gives 32 at coarse 0x07. From 800 % on no coarse step is left, so the
  // fine code runs on and reaches 0xFF at 6,375 %.
  double fine = (g - 100) / 3.1;
  if (gainPercent >= 800) {
    coarse = 0x1F;
    fine = (g - 800) / 25.0;
  } else if (gainPercent >= 400) {
    coarse = 0x0F;
    fine = (g - 400) / 13.0;
  } else if (gainPercent >= 200) {
    coarse = 0x07;
    fine = (g - 200) / 6.3;
  }
  // Past the fine register's range the gain stays at its top instead of wrapping round.
  const auto code = static_cast<std::int32_t>(fine + 32.0);
  return {coarse, static_cast<std::uint8_t>(std::clamp(code, 0, 0xFF))};
}

std::uint16_t LineLengthOf(std::uint32_t level) { return level == 0 ? 5000 : level == 1 ? 3000 : 2200; }

}  // namespace cam14

using namespace cam14;

namespace {
// Takes bits 8 to 15 and drops what lies above, so values must fit 16 bits before they are split.
std::uint8_t High(std::uint32_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t Low(std::uint32_t v) { return static_cast<std::uint8_t>(v); }
constexpr std::uint16_t kRegReset = 0x0103;
constexpr std::uint16_t kRegStream = 0x0100;
}  // namespace

C2630Cam14::C2630Cam14(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : C2630BridgeCam(usb, model, store, path, kStartLineLength, 1920, 1080) {}

HRESULT C2630Cam14::ModelStart(const ModelStartRequest& start) { return SensorStart(start.resolution); }

void C2630Cam14::ModelStill(std::uint8_t resolution, bool enter, bool /*raw*/) {
  StillSwitch(resolution, enter, [this](std::uint8_t r) { return SensorStart(r); });
}

HRESULT C2630Cam14::CheckChip() {
  ChipIdPoll poll;
  poll.step = "InitSensor";
  poll.intervalMs = 100;
  poll.timeoutMs = 1999;  // fails once 2,000 ms have passed
  poll.sleepBefore = true;
  poll.expected = kChipId;
  return PollChipId(poll, [this](std::uint32_t* id) {
    std::uint8_t high = 0, low = 0;
    if (const HRESULT hr = ReadSensor(kRegChipHigh, &high); FAILED(hr)) return hr;
    if (const HRESULT hr = ReadSensor(kRegChipLow, &low); FAILED(hr)) return hr;
    *id = static_cast<std::uint32_t>(high) << 8 | low;
    return S_OK;
  });
}

HRESULT C2630Cam14::SensorStart(std::uint8_t resolution) {
  // Set before WindowStep runs, which chooses between bridge crop and sensor window by it.
  CurrentResolution = resolution;
  const auto [width, height] = FullSize(resolution);
  const auto w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);
  if (const HRESULT hr = Set2630Format(w, h); FAILED(hr)) return hr;
  if (const HRESULT hr = bLegacyInit(kPrepare); FAILED(hr)) return hr;
  if (const HRESULT hr = WriteBridgeTable(smia2630::NewerSensorBridgeTable()); FAILED(hr)) return hr;
  if (const HRESULT hr = CheckChip(); FAILED(hr)) return hr;
  WriteReg(kRegReset, 1);
  platform::SleepMs(30);
  if (const HRESULT hr = WriteSensorTable(*this, SensorTable()); FAILED(hr)) return hr;
  WindowStep(w, h);
  WriteReg(0x3908, 0);
  return WriteReg(kRegStream, 1);
}

void C2630Cam14::WindowStep(std::uint16_t w, std::uint16_t h) {
  W = w;
  H = h;
  // The sensor reads out its whole 1,920 x 1,080; the smaller resolutions are the
  // bridge's centred crops of it.
  if (CurrentResolution == 1 || CurrentResolution == 2) {
    // The offsets centre the crop: column 320 and row 60 leave 1,280 x 960 of the full picture,
    // and row 180 leaves 1,280 x 720.
    WriteBridgeWindow(0x0140, CurrentResolution == 1 ? 0x003C : 0x00B4, w, h);
  } else {
    // The sensor gets four columns and rows more than the image: 1,920 x 1,080 is written as
    // 0x0784 x 0x043C. The bridge window follows if the sensor took all of these writes.
    const std::uint32_t sw = w + 4u, sh = h + 4u;
    const Pair sensor[] = {{0x3213, 0x02}, {0x3212, 0x00}, {0x3209, Low(sw)}, {0x3208, High(sw)},
                           {0x3211, 0x02}, {0x3210, 0x00}, {0x320B, Low(sh)}, {0x320A, High(sh)}};
    if (SUCCEEDED(WriteSensorTable(*this, sensor))) WriteBridgeWindow(0x0000, 0x0002, w, h);
  }
  ReapplySpeed();
}

HRESULT C2630Cam14::SetStreamSpeed(std::uint32_t speed) {
  LineLength = LineLengthOf(speed);
  return S_OK;
}

HRESULT C2630Cam14::SetExpoTime(std::uint32_t microseconds) {
  // The stretched length stays in e and is not stored in LineLength, so a short exposure after a
  // long one goes back to the unstretched line.
  const Exposure e = ExposureFor(microseconds, LineLength);
  const std::uint32_t l = e.lineLength, v = e.frame;
  // The exposure field holds twice the line count in 16 bits: a longer count takes the
  // longest exposure it can hold rather than wrapping round to a short one.
  const std::uint32_t twice = 2 * std::min(e.lines, kMaxExposureLines);
  // 0x320E and 0x320F take the frame length plus 4, which is why kMaxFrameLines is 0xFFFB: the sum
  // just reaches 0xFFFF. The doubled line count is spread over three registers as 4, 8 and 4 bits,
  // the last in the upper half of its byte: 0xFFFE becomes 0x0F, 0xFF, 0xE0.
  const Pair writes[] = {{0x320C, High(l)},
                         {0x320D, Low(l)},
                         {0x322E, High(v)},
                         {0x322F, Low(v)},
                         {0x3230, 0x00},
                         {0x3231, 0x04},
                         {0x320E, High(v + 4)},
                         {0x320F, Low(v + 4)},
                         {0x3E00, static_cast<std::uint8_t>(twice >> 12)},
                         {0x3E01, static_cast<std::uint8_t>(twice >> 4)},
                         {0x3E02, static_cast<std::uint8_t>((twice & 0xF) << 4)}};
  return WriteSensorTable(*this, writes);
}

HRESULT C2630Cam14::SetExpoGain(std::uint16_t gainPercent) {
  const auto [coarse, fine] = GainFor(gainPercent);
  const Pair writes[] = {{0x3E08, coarse}, {0x3E09, fine}};
  return WriteSensorTable(*this, writes);
}

}  // namespace vondra
