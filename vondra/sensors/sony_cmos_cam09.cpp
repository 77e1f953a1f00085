/*
 * Drives two camera families that put a Sony sensor behind a bridge chip. The free functions in
 * cmos09 are plain arithmetic that turns an index, bit depth, window or exposure into register
 * values, and the classes send the results. Resolution() and HighBit() select most table entries,
 * so still_ and the owner's format must be settled before a mode, window or speed is written.
 * Control then runs from mode through window to line length, with exposure last: SetExpoTime works
 * from the stored LineLength and, in family 10, from the stored window height.
 */
#include "sensors/sony_cmos_cam09.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/log.h"
#include "control/pl_base.h"
#include "platform/clock.h"

namespace vondra {

using namespace cmos09;

namespace cmos09 {
namespace {

// The first entry is also the fallback for an index out of range. 4640 is the one width here that
// is not a multiple of 24, which AlignWindow10 has to allow for.
constexpr Size kSizes10[kResolutions10] = {{4640, 3506}, {3840, 2160}, {2304, 1750}, {1920, 1080}, {1536, 1168}};

// [level][usb3 ? 0 : 1] -> {r = 0, r = 1, r >= 2}.
constexpr std::uint32_t kLines09[3][2][3] = {
    {{7800, 2830, 1930}, {25950, 7150, 4720}},
    {{3900, 2280, 1500}, {12960, 4720, 3120}},
    {{2600, 1900, 1280}, {7760, 3520, 2350}},
};

// [level][usb3 ? 0 : 1] -> {r 0/1 8-bit, r 0/1 high bit, r 2/3 8-bit, r 2/3 high bit, r >= 4}.
constexpr std::uint32_t kLines10[4][2][5] = {
    {{7800, 6440, 2832, 2832, 1932}, {25950, 22200, 14460, 14460, 4800}},
    {{2640, 3220, 1380, 1380, 1260}, {12960, 11100, 7200, 7200, 3840}},
    {{1020, 2150, 900, 900, 960}, {9720, 8340, 4800, 4800, 3120}},
    {{640, 1440, 600, 810, 700}, {7764, 6600, 3600, 3600, 2580}},
};

}  // namespace

Size ResolutionSize10(std::uint8_t index) { return index < kResolutions10 ? kSizes10[index] : kSizes10[0]; }

std::optional<Pair> ModeRegisters09(std::uint8_t index) {
  if (index > 2) return std::nullopt;
  return Pair{index, static_cast<std::uint16_t>(index + 1)};
}

// Indexes 0 and 1 share a pair, as do 2 and 3, because a crop differs from its full readout by
// window offsets alone. Depth changes the pair just for 0 and 1, which is why PresetPixelFormat
// rewrites kRegReadout for those two only.
std::optional<Pair> ModeRegisters10(std::uint8_t index, bool highBit) {
  if (index <= 1) return Pair{0, static_cast<std::uint16_t>(highBit ? 4 : 1)};
  if (index <= 3) return Pair{1, 2};
  if (index == 4) return Pair{2, 3};
  return std::nullopt;
}

std::uint32_t FrameLength09(std::uint8_t index) { return index == 2 ? 1540 : index == 1 ? 2051 : 3710; }

std::uint32_t FrameLength10(std::uint8_t index, bool highBit, std::uint32_t windowHeight) {
  if (index == 2 || index == 3) return 2051;
  if (index == 4) return 1540;
  // At 8 bits the frame shrinks with the window: 3506 rows give 3607 lines, 240 rows give 341.
  // WindowHeight must therefore be current before an exposure is computed.
  return highBit ? 3710 : windowHeight + 101;
}

ExposureProgram Exposure(std::uint32_t microseconds, double clocksPerUs, std::uint32_t lineLength,
                         std::uint32_t frameLength) {
  std::uint64_t n = 0;
  if (lineLength != 0) {
    const double lines = microseconds * clocksPerUs / lineLength + 0.5;
    // Converting a double beyond the integer's range is undefined, hence the bound before the
    // cast. The line lengths in the tables keep the quotient well below it.
    n = lines < 4294967296.0 ? static_cast<std::uint64_t>(lines) : 0;
  }
  n = std::max<std::uint64_t>(n, 1);
  ExposureProgram p;
  p.lines = static_cast<std::uint32_t>(n);
  if (n + kMinShutter < frameLength) {
    p.frame = frameLength;
    p.shutter = static_cast<std::uint32_t>(frameLength - n);
  } else {
    p.shutter = kMinShutter;
    // From 0xFFFFFFF5 on, adding the 10 lines would reach or pass the 32-bit maximum, so the frame
    // length saturates instead of wrapping to a short one.
    p.frame = n >= 0xFFFFFFF5u ? 0xFFFFFFFFu : static_cast<std::uint32_t>(n + kMinShutter);
  }
  return p;
}

std::uint16_t GainCode(std::uint16_t percent, double offsetDb) {
  // Below the least code the sensor has, not a wrapped 16-bit value: gain 0 (log of 0 is
  // minus infinity) and tiny gains end at the bottom of the range.
  const double db = 20.0 * std::log10(percent / 100.0) + offsetDb;
  // Worked through at 200 % without offset: 6.02 dB is 64.2 steps, so the code is 320.
  const double code = std::trunc(db / kGainStepDb + 256.0);
  return static_cast<std::uint16_t>(std::clamp(code, double{kMinGainCode}, double{kMaxGainCode}));
}

// The two offsets are 12 dB, or 128 codes, apart: 100 % gives code 288 with the first and 160, the
// lowest code, with the second. A change of depth or readout can thus make the programmed gain
// stale.
double GainOffset10(std::uint8_t index, bool highBit) { return index <= 1 && highBit ? 3.0 : -9.0; }

std::uint32_t LineLength09(std::uint32_t level, bool usb3, std::uint8_t index) {
  if (level >= 3) return kInitialLineLength09;
  return kLines09[level][usb3 ? 0 : 1][std::min<std::uint8_t>(index, 2)];
}

std::uint32_t LineLength10(std::uint32_t level, bool usb3, std::uint8_t index, bool highBit) {
  if (level >= 4) return kInitialLineLength10;
  // Unlike family 09, the row has separate columns for high bit depth. SetStreamSpeed still
  // doubles the value on USB 2, on top of this choice.
  const std::uint32_t* row = kLines10[level][usb3 ? 0 : 1];
  if (index <= 1) return row[highBit ? 1 : 0];
  if (index <= 3) return row[highBit ? 3 : 2];
  return row[4];
}

std::vector<Pair> WindowSensorRows10(std::uint8_t index, bool highBit, std::uint32_t h, std::uint32_t y) {
  // With no sensor rows to write, the vertical offset goes to the bridge's kRegRow instead;
  // WindowBridgeRows10 makes the matching choice from the same index and depth.
  if (highBit || index > 1) return {};
  // Index 1 starts 672 rows further down than index 0, which puts the 2160-row crop in the middle
  // of 3506 rows. The end row and the bridge's 691 against 19 carry the same shift, so these
  // numbers change together.
  const std::uint32_t start = index == 0 ? 35 : 707;
  const std::uint32_t end = index == 0 ? 50 : 722;
  const auto v = [](std::uint32_t x) { return static_cast<std::uint16_t>(x); };
  return {{0x0218, v(h + 28)},        {0x021C, v(h + 29)}, {0x021E, v(h + 28)}, {0x02DC, v(y + start)},
          {0x02DD, v(h + y + end)}, {0x0209, v(h + 80)}, {kSleep, 20}};
}

std::vector<Pair> WindowBridgeRows10(std::uint8_t index, bool highBit, std::uint32_t w, std::uint32_t h,
                                     std::uint32_t x, std::uint32_t y) {
  const auto v = [](std::uint32_t x) { return static_cast<std::uint16_t>(x); };
  switch (index) {
    case 0:
      // Columns count in units of 8 pixels for indexes 0 and 1 and in units of 6 for the rest. The
      // row stays at 19 at 8 bits because the sensor rows already hold y.
      return {{kRegWidth, v(w / 8)},
              {kRegHeight, v(h)},
              {kRegColumn, v(x / 8 + 10)},
              {kRegRow, v(highBit ? y + 19 : 19)}};
    case 1:
      // The crop's 400 columns are half of 4640 - 3840; index 3 adds 192, half of 2304 - 1920, in
      // the same way.
      return {{kRegWidth, v((w / 8) & 0x1FFF)},
              {kRegHeight, v(h)},
              {kRegColumn, v((x + 400) / 8 + 10)},
              {kRegRow, v(highBit ? y + 691 : 19)}};
    case 2:
      return {{kRegWidth, v(w / 6)}, {kRegHeight, v(h)}, {kRegColumn, v(x / 6 + 12)}, {kRegRow, v(y + 12)}};
    case 3:
      return {{kRegWidth, v(w / 6)}, {kRegHeight, v(h)}, {kRegColumn, v((x + 192) / 6 + 12)}, {kRegRow, v(y + 346)}};
    case 4:
      return {{kRegWidth, v(w / 6)}, {kRegHeight, v(h)}, {kRegColumn, v(x / 6 + 12)}, {kRegRow, v(y + 8)}};
    default:
      return {};
  }
}

RoiRect AlignWindow10(const RoiRect& in, std::uint8_t index) {
  const Size full = ResolutionSize10(index);
  const auto fw = static_cast<std::int32_t>(full.width);
  const auto fh = static_cast<std::int32_t>(full.height);
  if (index == 0 && in.IsZero()) return RoiRect{0, 0, fw, fh};
  // Left and top round down, right and bottom round up, so the result encloses the request:
  // columns 100 to 400 become 96 to 408. 24 is the least multiple of both 8 and 6, the bridge's
  // column units.
  RoiRect r{in.left / 24 * 24, in.top / 2 * 2, (in.right + 23) / 24 * 24, (in.bottom + 1) / 2 * 2};
  // The full width is not a multiple of 24: its last columns are reached without going past it.
  if (in.right <= fw) r.right = std::min(r.right, fw);
  // An empty rectangle passes through here still empty for the other readouts, and WriteRoi
  // expands it to the full size.
  if (index != 0) return r;
  constexpr auto kMin = static_cast<std::int32_t>(kMinRoi10);
  // The edge with less room beside it stays put: 480 to 600 becomes 480 to 720, while 4560 to 4640
  // becomes 4400 to 4640. The side that grows has over 2200 free columns, so the window stays on
  // the sensor.
  if (r.Width() < kMin || (r.left == 0 && r.right == 0)) {
    if (r.left < fw - r.right)
      r.right = r.left + kMin;
    else
      r.left = r.right - kMin;
  }
  if (r.Height() < kMin || (r.top == 0 && r.bottom == 0)) {
    if (r.top < fh - r.bottom)
      r.bottom = r.top + kMin;
    else
      r.top = r.bottom - kMin;
  }
  return r;
}

}  // namespace cmos09

namespace {
constexpr std::uint8_t kBulkEndpoint = 1;
constexpr std::uint32_t kQueueDepth = 4;
constexpr std::uint8_t kWriteRequest = 0x0B;
constexpr std::uint8_t kResetRequest = 0x25;
constexpr std::uint16_t kRegFpgaVersion = 0xFEFF;
constexpr std::uint8_t kLegacyStop = 0;
constexpr std::uint8_t kLegacyStream = 3;
}  // namespace

// ---------------------------------------------------------------- shared

CSonyCmosBridge0910::CSonyCmosBridge0910(UsbHost& usb, const CameraModel* model, Implcfg* store,
                                         const char16_t* path, std::uint32_t lineLength)
    : CSonyCmos(usb, nullptr, kBulkEndpoint, model, store, path, kQueueDepth, 0), LineLength(lineLength) {}

// Register and value are masked with the same word, so it is fetched once per write.
HRESULT CSonyCmosBridge0910::WriteBridge(std::uint16_t reg, std::uint16_t value) {
  const std::uint16_t w = ScramblerWord();
  return VenCmd(kWriteRequest, static_cast<std::uint16_t>(reg ^ w), static_cast<std::uint16_t>(value ^ w));
}

HRESULT CSonyCmosBridge0910::WriteSensorTable(const std::vector<Pair>& table) {
  for (const auto& [reg, value] : table) {
    // A table row with this register number is a pause in milliseconds and is not sent to the
    // sensor.
    if (reg == kSleep) {
      platform::SleepMs(value);
      continue;
    }
    if (const HRESULT hr = WriteSonyReg(reg, value); FAILED(hr)) return hr;
  }
  return S_OK;
}

bool CSonyCmosBridge0910::HighBit() const { return OwnerFormat != nullptr && HighBitMode(Model, *OwnerFormat); }

HRESULT CSonyCmosBridge0910::OpenAndCheckChip(bool sleepBefore, std::uint32_t intervalMs) {
  if (const HRESULT hr = bOpenUSB(true, false); FAILED(hr)) return hr;
  ChipIdPoll poll;
  poll.step = "OpenUSB";
  poll.intervalMs = intervalMs;
  poll.timeoutMs = 1999;
  poll.sleepBefore = sleepBefore;
  poll.expected = kChipId;
  // A failed read leaves v at 0, which cannot pass for the expected id.
  return PollChipId(poll, [this](std::uint32_t* id) {
    std::uint16_t v = 0;
    const HRESULT r = VenReadReg(kRegChipId, &v);
    *id = v;
    return r;
  });
}

int CSonyCmosBridge0910::ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height,
                                        platform::Event* stop, std::uint32_t timeoutMs) {
  return ReadFamilyFrame(*this, frame, width, height, stop, timeoutMs, kTrailerBytes);
}

void CSonyCmosBridge0910::ModelStop() {
  WriteBridge(kRegGate, 0);
  WriteSonyReg(0x00, 0);
}

HRESULT CSonyCmosBridge0910::GetFpgaVersion(std::uint32_t* version) {
  std::uint16_t v = 0;
  if (const HRESULT hr = VenReadReg(kRegFpgaVersion, &v); FAILED(hr)) return hr;
  if (version) *version = v;
  return S_OK;
}

HRESULT CSonyCmosBridge0910::SetExpoTime(std::uint32_t microseconds) {
  // The stored LineLength must match what the bridge runs with, or the line count would stand for
  // a different time. A speed or window change therefore calls for a new exposure.
  const ExposureProgram p = Exposure(microseconds, ClocksPerUs(), LineLength, FrameLength());
  WriteSonyReg(kSensorShutterMode, 0);
  WriteSonyReg(kSensorShutter, static_cast<std::uint16_t>(p.shutter & 0x1FFF));
  WriteBridge(kRegFrameHigh, static_cast<std::uint16_t>(p.frame >> 16));
  return WriteBridge(kRegFrameLow, static_cast<std::uint16_t>(p.frame & 0xFFFF));
}

HRESULT CSonyCmosBridge0910::SetStreamSpeed(std::uint32_t speed) {
  const bool usb3 = UsbSpeedClass(Model);
  std::uint32_t line = SpeedLineLength(speed, usb3);
  // A USB 2 link carries twice the bytes of a line at more than 8 bits: the line takes twice as long.
  if (!usb3 && HighBit()) line *= 2;
  // The largest product, 25950 doubled to 51900, still fits the 16-bit register.
  LineLength = line;
  return WriteBridge(kRegLineLength, static_cast<std::uint16_t>(line));
}

// ---------------------------------------------------------------- family 09

CSonyCmosCam09::CSonyCmosCam09(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : CSonyCmosBridge0910(usb, model, store, path, kInitialLineLength09) {}

void CSonyCmosCam09::ModeStep() {
  if (const auto mode = ModeRegisters09(Resolution())) {
    WriteBridge(kRegMode, mode->first);
    WriteBridge(kRegReadout, mode->second);
  }
  platform::SleepMs(50);
}

HRESULT CSonyCmosCam09::ModelStart(const ModelStartRequest& /*start*/) {
  // Resolution() prefers a still's index, so a leftover one would start the stream in the wrong
  // readout.
  still_.reset();
  if (const HRESULT hr = WriteSonyReg(0x11, 0x3C40); FAILED(hr)) return hr;
  platform::SleepMs(100);
  WriteSonyReg(0x11, 0x3C43);
  ModeStep();
  WriteSonyReg(0x54, 0x100);
  WriteBridge(kRegHighBit, HighBit() ? 1 : 0);
  platform::SleepMs(20);
  ReapplySpeed();
  WriteSonyReg(0x2D, 0x1041);
  platform::SleepMs(20);
  return WriteBridge(kRegGate, kGateOpen);
}

void CSonyCmosCam09::ModelStill(std::uint8_t resolution, bool enter, bool /*raw*/) {
  if (enter)
    still_ = resolution;
  else
    still_.reset();
  // The gate stays closed while mode and line length disagree. The speed follows the mode because
  // the line length is looked up by readout.
  WriteBridge(kRegGate, 0);
  ModeStep();
  ReapplySpeed();
  WriteBridge(kRegGate, kGateOpen);
  platform::SleepMs(100);
}

HRESULT CSonyCmosCam09::SetExpoGain(std::uint16_t gainPercent) {
  return WriteSonyReg(kSensorGain, GainCode(gainPercent, 0.0) & 0x3FF);
}

void CSonyCmosCam09::PresetPixelFormat(std::uint8_t high) {
  WriteBridge(kRegHighBit, high ? 1 : 0);
  ReapplySpeed();
}

// ---------------------------------------------------------------- family 10

CSonyCmosCam10::CSonyCmosCam10(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : CSonyCmosBridge0910(usb, model, store, path, kInitialLineLength10) {}

HRESULT CSonyCmosCam10::SetWindow(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y) {
  // These are stored before the rows go out: the frame length is computed from WindowHeight, and
  // PresetPixelFormat sends the same window again.
  WindowWidth = w & 0xFFFF;
  WindowHeight = h & 0xFFFF;
  WindowX = x & 0xFFFF;
  WindowY = y & 0xFFFF;
  const std::uint8_t index = Resolution();
  const bool high = HighBit();
  // A failed window row leaves the rest to the next window write.
  WriteSensorTable(WindowSensorRows10(index, high, WindowHeight, WindowY));
  for (const auto& [reg, value] : WindowBridgeRows10(index, high, WindowWidth, WindowHeight, WindowX, WindowY))
    WriteBridge(reg, value);
  return ReapplySpeed();
}

void CSonyCmosCam10::ModeStep() {
  const std::uint8_t index = Resolution();
  if (const auto mode = ModeRegisters10(index, HighBit())) {
    WriteBridge(kRegMode, mode->first);
    WriteBridge(kRegReadout, mode->second);
  }
  platform::SleepMs(50);
  const Size size = ResolutionSize10(index);
  // A mode change drops any earlier region of interest and goes back to the whole readout.
  SetWindow(size.width, size.height, 0, 0);
}

HRESULT CSonyCmosCam10::StreamRestart() {
  WriteSonyReg(0x0A, 1);
  WriteBridge(kRegGate, 0);
  return WriteBridge(kRegGate, kGateOpen);
}

HRESULT CSonyCmosCam10::SensorStart() {
  if (const HRESULT hr = WriteSensorTable({{kSleep, 100}, {0x0011, 0x3C40}, {kSleep, 100}, {0x0011, 0x3C43}});
      FAILED(hr))
    return hr;
  ModeStep();
  if (const HRESULT hr = WriteSensorTable({{0x002D, 0x1041}, {0x01CC, 5}, {0x02CC, 5}}); FAILED(hr)) return hr;
  WriteBridge(kRegHighBit, HighBit() ? 1 : 0);
  platform::SleepMs(20);
  return StreamRestart();
}

HRESULT CSonyCmosCam10::ModelStart(const ModelStartRequest& /*start*/) {
  still_.reset();
  return SensorStart();
}

void CSonyCmosCam10::ModelStill(std::uint8_t resolution, bool enter, bool /*raw*/) {
  if (enter)
    still_ = resolution;
  else
    still_.reset();
  // still_ is already set here, so SensorStart programs the new readout. Exposure and gain follow
  // the start, since they depend on the window, line length and gain offset it brings, and the
  // stream resumes last.
  bLegacyInit(kLegacyStop);
  VONDRA_LOG_DEBUG("%s", "ResetHW");
  VenReq({0, kResetRequest, 0, 0}, nullptr, 0);
  platform::SleepMs(20);
  SensorStart();
  if (PlBase* control = Control()) control->CallExpoGain();
  VenReset();
  platform::SleepMs(100);
  bLegacyInit(kLegacyStream);
}

HRESULT CSonyCmosCam10::SetExpoGain(std::uint16_t gainPercent) {
  const std::uint16_t code = GainCode(gainPercent, GainOffset10(Resolution(), HighBit()));
  WriteSonyReg(kSensorGain, code & 0x3FF);
  return WriteSonyReg(0x54, 0x100);
}

void CSonyCmosCam10::PresetPixelFormat(std::uint8_t high) {
  bLegacyInit(kLegacyStop);
  if (Resolution() <= 1) {
    WriteBridge(kRegReadout, high ? 4 : 1);
    WriteSensorTable({{kSleep, 50}, {0x002D, 0x1041}, {0x01CC, 0}, {0x02CC, 0}, {kSleep, 10}});
    // The vertical offset moves between sensor rows and the bridge's row register with the depth,
    // so the window has to be sent again, and the gain after it for its new offset.
    SetWindow(WindowWidth, WindowHeight, WindowX, WindowY);
    if (PlBase* control = Control()) control->CallExpoGain();
    StreamRestart();
  }
  WriteBridge(kRegHighBit, high ? 1 : 0);
  ReapplySpeed();
  bLegacyInit(kLegacyStream);
}

RoiRect CSonyCmosCam10::AlignRoi(const RoiRect& requested) { return AlignWindow10(requested, Resolution()); }

void CSonyCmosCam10::WriteRoi(const RoiRect& rect) {
  RoiRect r = rect;
  if (r.IsZero()) {
    const Size size = ResolutionSize10(Resolution());
    r = RoiRect{0, 0, static_cast<std::int32_t>(size.width), static_cast<std::int32_t>(size.height)};
  }
  SetWindow(static_cast<std::uint32_t>(r.Width()), static_cast<std::uint32_t>(r.Height()),
            static_cast<std::uint32_t>(r.left), static_cast<std::uint32_t>(r.top));
}

}  // namespace vondra
