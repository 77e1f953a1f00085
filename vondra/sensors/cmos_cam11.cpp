/*
 * Takes the sensor and its FPGA from opening through streaming, stills, exposure and gain.
 * ModelOpen must come first, because the FPGA version it caches picks the clocks, window and
 * trailer used afterwards. SensorStart then finds the chip variant, sets the clocks and writes the
 * start table and window before it turns streaming on; live starts and stills both pass through
 * it. The shared state is the resolution, the variant and two line lengths: a speed change sets
 * the line length, and exposure times are converted into lines of it.
 */
#include "sensors/cmos_cam11.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "control/pl_base.h"
#include "models/camera_model.h"
#include "platform/clock.h"

namespace vondra {

using namespace cmos11;

namespace cmos11 {
namespace {

constexpr Pair kStart[] = {{0x0100, 0x0000}, {0x31BE, 0x000B}, {0x31AE, 0x0304}, {0x31C6, 0x8002}, {0x31C0, 0x06DB},
                           {0x0112, 0x0C0C}, {0x3F3C, 0x0001}, {0x3ED2, 0x449D}, {0x31E0, 0x0741}, {0x31E6, 0x1000},
                           {0x3EDE, 0x40E0}, {0x30B4, 0x0001}, {0x30B4, 0x0011}};
static_assert(std::size(kStart) == 13);

constexpr std::uint16_t kSize[3][2] = {{4912, 3684}, {2456, 1842}, {1228, 922}};

// Line lengths by level (rows) and resolution (columns).
constexpr std::uint16_t kOlderSpeed[4][3] = {
    {18000, 9500, 7600}, {15000, 8000, 6600}, {12000, 6500, 5600}, {9000, 5000, 4600}};
constexpr std::uint16_t kNewerSpeed[4][3] = {
    {24000, 14500, 13400}, {20000, 12000, 12000}, {17000, 10000, 10000}, {12500, 8000, 8000}};
constexpr std::uint32_t kNewerSpeedLimit = 30000;
constexpr std::uint16_t kOtherSpeed = 9000;

}  // namespace

bool NewerHardware(std::uint32_t fpgaVersion) { return fpgaVersion >= 0x0501 && fpgaVersion <= 0x0FFF; }

std::span<const Pair> StartTable() { return kStart; }

// Scales the gain to b, then packs a step c into the low seven bits and a multiplier f, in 64ths,
// above them. The larger divisors keep f at 64 or more from b = 200 up. A gain of 100 at
// resolution 0 gives b = 140, f = 89 and the code 89 * 128 + 9 = 11401; at other resolutions b is
// halved to 70, which gives f = 44 and 5641.
std::uint16_t GainCode(std::uint16_t gainPercent, std::uint8_t resolution) {
  auto b = static_cast<std::uint16_t>(std::uint32_t{gainPercent} * 11 / 10 + 30);
  if (resolution != 0) b = static_cast<std::uint16_t>(b / 2);
  std::uint32_t c = 122, f = std::uint32_t{b} * 64 / 400;
  if (b < 200) {
    c = 9;
    f = std::uint32_t{b} * 64 / 100;
  } else if (b < 300) {
    c = 10;
    f = std::uint32_t{b} * 64 / 200;
  } else if (b < 400) {
    c = 14;
    f = std::uint32_t{b} * 64 / 300;
  }
  return static_cast<std::uint16_t>(f * 128 + c);
}

std::uint16_t SpeedLineLength(std::uint32_t level, std::uint8_t r, bool newer, bool usb3, bool variant) {
  if (level > 3 || r > 2) return kOtherSpeed;
  std::uint32_t v = newer ? kNewerSpeed[level][r] : kOlderSpeed[level][r];
  if (!usb3) v = v * (r == 0 ? 32 : r == 1 ? 26 : 14) / 10;
  // The cap has to come before the doubling: 24000 on USB 2 becomes 76800, which is cut to 30000,
  // and twice that still fits 16 bits.
  if (newer) v = std::min(v, kNewerSpeedLimit);
  // Doubles in exactly the cases where ClockFactor doubles, so a line lasts equally long: 18000
  // clocks at 210 and 36000 at 420 both take about 85.7 microseconds. Change the two functions
  // together.
  if (!variant && (newer || usb3)) v *= 2;
  return static_cast<std::uint16_t>(v);
}

std::uint32_t ClockFactor(bool newer, bool usb3, bool variant) {
  if (newer) return variant ? 267 : 534;
  return variant ? 210 : usb3 ? 420 : 210;
}

// A zero line takes the start length, which avoids a division by zero. The loop trades count for
// line length and keeps their product, apart from the remainder of an odd count: 3,000,000 us at
// factor 420 on 18000 clocks is 70000 lines, which becomes 35000 lines of 36000 clocks.
Integration IntegrationFor(std::uint32_t us, std::uint32_t factor, std::uint32_t line) {
  if (line == 0) line = kStartLineLength;
  const double exact = static_cast<double>(us) * factor / line + 0.5;
  std::uint64_t n = exact >= 4294967296.0 ? 0 : static_cast<std::uint64_t>(exact);
  std::uint64_t l = line;
  while (n > 0xFFFF && l * 2 <= 0xFFFF) {
    n /= 2;
    l *= 2;
  }
  return {static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFF)), static_cast<std::uint32_t>(l)};
}

// Truncates toward zero: a raw reading of 363 is 253.49 tenths and returns 253, or 25.3 degrees.
std::int16_t TemperatureTenths(std::uint16_t raw) {
  return static_cast<std::int16_t>(std::trunc((raw - 331.92) * 8.15594160345812));
}

}  // namespace cmos11

namespace {
constexpr std::uint8_t kBulkEndpoint = 1;
constexpr std::uint32_t kQueueDepth = 4;
constexpr std::uint16_t kRegModeSelect = 0x0100;
constexpr std::uint16_t kRegHold = 0x0104;
constexpr std::uint16_t kOn = 0x0100;
constexpr std::uint8_t kDirIn = 1;
constexpr std::uint8_t kDirOut = 0;
}  // namespace

CCmosCam11::CCmosCam11(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : CCmos(usb, nullptr, kBulkEndpoint, model, store, path, kQueueDepth, 0) {}

HRESULT CCmosCam11::WriteTable(std::span<const Pair> table) {
  for (const auto& [reg, value] : table) {
    if (reg == kSleep) {
      platform::SleepMs(value);
      continue;
    }
    if (const HRESULT hr = WriteReg(reg, value); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CCmosCam11::WriteFpga(std::uint16_t index, std::uint16_t value) {
  const std::uint16_t w = ScramblerWord();
  return VenReq({kDirOut, kFpgaRequestWrite, static_cast<std::uint16_t>(value ^ w), static_cast<std::uint16_t>(index ^ w)},
                nullptr, 0);
}

// The value field carries the bare scrambler word, which is zero XORed with it. The answer is high
// byte first, and a null value pointer still performs the read.
HRESULT CCmosCam11::ReadSensor(std::uint16_t reg, std::uint16_t* value) {
  const std::uint16_t w = ScramblerWord();
  std::uint8_t answer[3] = {0, 0, 0};
  std::uint32_t got = 0;
  const HRESULT hr = VenReq({kDirIn, ReadRequestCode(), w, static_cast<std::uint16_t>(reg ^ w)}, answer, 3, &got);
  if (FAILED(hr)) return hr;
  if (got < 2) return E_FAIL;
  if (value) *value = static_cast<std::uint16_t>(answer[0] << 8 | answer[1]);
  return S_OK;
}

HRESULT CCmosCam11::ModelOpen() {
  if (const HRESULT hr = bOpenUSB(false, false); FAILED(hr)) return hr;
  ResetPort();
  platform::SleepMs(50);
  bLegacyInit(3);
  platform::SleepMs(30);
  // Read twice: the first answer after the initialisation may be stale.
  std::uint8_t answer[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    if (i) platform::SleepMs(1);
    std::uint32_t got = 0;
    if (const HRESULT hr = VenReq({kDirIn, kFpgaRequestRead, 0, kFpgaVersionIndex}, answer, 2, &got); FAILED(hr))
      return hr;
    if (got < 2) return E_FAIL;
  }
  FpgaVersion = std::uint32_t{answer[0]} << 8 | answer[1];
  return S_OK;
}

HRESULT CCmosCam11::GetFpgaVersion(std::uint32_t* version) {
  if (FpgaVersion < 1281 || FpgaVersion > 4095) return E_NOTIMPL;
  if (version == nullptr) return E_POINTER;
  *version = FpgaVersion;
  return S_OK;
}

HRESULT CCmosCam11::CheckChip() {
  ChipIdPoll poll;
  poll.step = "InitSensor";
  poll.intervalMs = 50;
  poll.timeoutMs = kChipTimeoutMs;
  poll.honourSkip = false;  // no trace-flag bypass: the sensor must answer
  poll.logMismatch = false;
  poll.logExpected = false;
  poll.expected = kChipId;
  // A failed read is passed on as id 0xFFFF, which can't match 0x0050, and not as an error, so a
  // sensor that doesn't answer yet looks like a mismatch to the poll.
  return PollChipId(poll, [this](std::uint32_t* id) {
    std::uint16_t v = 0;
    *id = SUCCEEDED(ReadSensor(0x0000, &v)) ? v : 0xFFFF;
    return S_OK;
  });
}

std::pair<std::uint16_t, std::uint16_t> CCmosCam11::TableSize(std::uint8_t r) const {
  const std::uint8_t i = r <= 2 ? r : 0;
  return {kSize[i][0], kSize[i][1]};
}

bool CCmosCam11::Binning() const {
  const PlBase* control = Control();
  return control == nullptr || control->binSkipMode == 0;
}

// Only the first write, which stops streaming, can make this fail; the results of the others are
// dropped. ChipVariant must already be known, since the older hardware's divider depends on it.
HRESULT CCmosCam11::ClockSetup() {
  if (const HRESULT hr = WriteReg(kRegModeSelect, 0); FAILED(hr)) return hr;
  WriteReg(kRegHold, kOn);
  if (Newer()) {
    WriteReg(0x0304, 6);
    const Pair table[] = {{0x0306, 0x0064}, {0x0302, 0x0001}, {0x0300, 0x0006}, {0x030A, 0x0001},
                          {0x0308, 0x000C}, {0x0104, 0x0000}, {kSleep, 30}};
    WriteTable(table);
  } else {
    WriteReg(0x0304, 8);
    WriteReg(0x0306, 0x46);
    const std::uint16_t div = (ChipVariant != 0 || UsbSpeedClass(Model)) ? 1 : 2;
    WriteReg(0x0302, div);
    WriteReg(0x030A, div);
    WriteReg(0x0300, 4);
    WriteReg(0x0308, 0x0C);
  }
  WriteReg(kRegHold, 0);
  platform::SleepMs(30);
  return S_OK;
}

void CCmosCam11::NewerWindowStep(std::uint16_t w, std::uint16_t h) {
  const std::uint8_t r = CurrentResolution;
  // SetExpoTime on the newer hardware writes this height plus 100 to 0x0340, so it has to follow
  // each window change.
  WindowHeight = h;
  WriteFpga(0xA200, static_cast<std::uint16_t>(w / 4));
  WriteFpga(0xA400, h);
  WriteFpga(0xA600, 1);
  WriteFpga(0xA800, r <= 1 ? 2 : 0);
  const std::uint32_t xe = r == 0 ? w + 3u : r == 1 ? 2u * w + 5 : 4u * w + 9;
  const std::uint32_t ye = r == 0 ? h + 7u : r == 1 ? 2u * h + 13 : 4u * h + 25;
  const Pair table[] = {{kRegHold, kOn},
                        {0x0344, 0},
                        {0x0348, static_cast<std::uint16_t>(xe)},
                        {0x0346, 0},
                        {0x034A, static_cast<std::uint16_t>(ye)},
                        {0x034C, static_cast<std::uint16_t>(w + 4)},
                        {0x034E, static_cast<std::uint16_t>(h + 8)},
                        {kRegHold, 0}};
  WriteTable(table);  // a window write that fails leaves the rest to the next start
  ReapplySpeed();
}

void CCmosCam11::ModeStep() {
  const std::uint8_t r = CurrentResolution;
  const auto [w, h] = TableSize(r);
  const std::uint16_t k = r == 0 ? 1 : r == 1 ? 3 : 7;
  // 0x41 puts k into bits 0 to 2 and again into bits 6 to 8: k = 3 gives 0x00C3. With binning that
  // becomes 0x28C3, without it 0x20C3.
  std::uint16_t readMode = static_cast<std::uint16_t>(0x41 * k);
  if (r == 1 || r == 2) readMode |= Binning() ? 0x2800 : 0x2000;
  if (Newer()) {
    if (r <= 2) WriteFpga(0x2000, r);
    NewerWindowStep(w, h);
    WriteReg(0x3040, static_cast<std::uint16_t>(0x4000 + readMode));
    return;
  }
  WriteFpga(0x0000, static_cast<std::uint16_t>((w + 4) / 4 - 3));
  WriteFpga(0x0001, h);
  const std::uint32_t xe = r == 0 ? w + 7u : r == 1 ? 2u * w + 5 : 4u * w + 1;
  const std::uint32_t ye = r == 0 ? h + 7u : r == 1 ? 2u * h + 5 : 4u * h + 1;
  // The window starts at 8 in both directions and its end addresses are inclusive: at resolution
  // 0, columns run from 8 to 4923, which is 4916 or w + 4, and rows from 8 to 3693, which is 3686
  // or h + 2.
  constexpr std::uint16_t s = 8;
  const Pair table[] = {{kRegHold, kOn},
                        {0x0344, s},
                        {0x0348, static_cast<std::uint16_t>(xe + 4)},
                        {0x0346, s},
                        {0x034A, static_cast<std::uint16_t>(ye + 2)},
                        {0x0400, 0},
                        {0x0404, 0x0010},
                        {0x034C, static_cast<std::uint16_t>(w + 4)},
                        {0x034E, static_cast<std::uint16_t>(h + 2)},
                        {0x3040, readMode},
                        {0x0340, static_cast<std::uint16_t>(h + 500)},
                        {kRegHold, 0}};
  static_assert(std::size(table) == 12);
  WriteTable(table);
}

HRESULT CCmosCam11::SensorStart() {
  if (const HRESULT hr = CheckChip(); FAILED(hr)) return hr;
  if (Newer()) WriteFpga(0x4000, 1);
  std::uint16_t id = 0;
  // Read before ClockSetup, which needs it for the divider; line lengths and exposure use it
  // later. A failed read counts as no variant bit.
  ChipVariant = SUCCEEDED(ReadSensor(0x3064, &id)) && (id & 0x2000) != 0 ? 1 : 0;
  if (const HRESULT hr = ClockSetup(); FAILED(hr)) return hr;
  if (const HRESULT hr = WriteTable(StartTable()); FAILED(hr)) return hr;
  ModeStep();
  const Pair stream[] = {{0x301A, 0x0010}, {0x301E, 0x0000}, {0x301A, 0x001E}, {kSleep, 30}};
  WriteTable(stream);
  return S_OK;
}

HRESULT CCmosCam11::ModelStart(const ModelStartRequest& start) {
  CurrentResolution = start.resolution;
  if (const HRESULT hr = SensorStart(); FAILED(hr)) return hr;
  ReapplySpeed();
  return S_OK;
}

void CCmosCam11::ModelStop() {
  WriteReg(kRegModeSelect, 0);
  platform::SleepMs(20);
  bLegacyInit(0);
  platform::SleepMs(10);
}

void CCmosCam11::ModelStill(std::uint8_t resolution, bool enter, bool /*raw*/) {
  CurrentResolution = enter ? resolution : (Owner ? *Owner : std::uint8_t{0});
  platform::SleepMs(10);
  WriteReg(0x0103, kOn);
  platform::SleepMs(30);
  SensorStart();
  PlBase* control = Control();
  if (enter) {
    // Must follow SensorStart, whose mode step on newer hardware applies the speed again. Time and
    // gain come after it, because the line length has changed and the gain code depends on the
    // resolution.
    SetStreamSpeed(0);  // the slowest line timing
    if (control) {
      control->CallExpoTime();
      control->CallExpoGain();
    }
  } else if (control) {
    ReapplySpeed();
    control->CallExpoBoth();
  }
  platform::SleepMs(200);
}

int CCmosCam11::ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                               std::uint32_t timeoutMs) {
  return ReadFamilyFrame(*this, frame, width, height, stop, timeoutMs, Newer() ? kNewerTrailer : kOlderTrailer);
}

// Each conversion starts from LineLength, not from the length last written, so a stretch doesn't
// carry over: 18000 doubled to 36000 for a long exposure returns to 18000 with the next short one.
// WrittenLineLength only saves repeated writes to 0x300C.
HRESULT CCmosCam11::SetExpoTime(std::uint32_t microseconds) {
  if (Newer()) WriteReg(0x0340, static_cast<std::uint16_t>(WindowHeight + 100));
  const Integration n =
      IntegrationFor(microseconds, ClockFactor(Newer(), UsbSpeedClass(Model), ChipVariant != 0), LineLength);
  if (n.lineLength != WrittenLineLength) {
    WriteReg(0x300C, static_cast<std::uint16_t>(n.lineLength));
    WrittenLineLength = n.lineLength;
  }
  return WriteReg(0x3012, static_cast<std::uint16_t>(n.lines));
}

HRESULT CCmosCam11::SetExpoGain(std::uint16_t gainPercent) {
  const Pair table[] = {{kRegHold, kOn}, {0x305E, GainCode(gainPercent, CurrentResolution)}, {kRegHold, 0}};
  return WriteTable(table);
}

// Resets both lengths, which drops any stretch, but leaves the line count in 0x3012 alone. The
// exposure therefore changes with the line length until SetExpoTime runs again.
HRESULT CCmosCam11::SetStreamSpeed(std::uint32_t speed) {
  const std::uint16_t l = SpeedLineLength(speed, CurrentResolution, Newer(), UsbSpeedClass(Model), ChipVariant != 0);
  LineLength = l;
  WrittenLineLength = l;
  const Pair table[] = {{kRegHold, kOn}, {0x0342, l}, {kRegHold, 0}};
  return WriteTable(table);
}

// The argument is unused: ModeStep reads the mode from the control object through Binning, so the
// new mode must be stored there before the call.
HRESULT CCmosCam11::SetBinSkipMode(std::int32_t /*mode*/) {
  ModeStep();
  return S_OK;
}

HRESULT CCmosCam11::GetSensorTemperature(std::int16_t* tenthsCelsius) {
  if (tenthsCelsius == nullptr) return E_POINTER;
  if (const HRESULT hr = WriteReg(0x30B4, 0x11); FAILED(hr)) return hr;
  std::uint16_t raw = 0;
  if (const HRESULT hr = ReadSensor(0x30B2, &raw); FAILED(hr)) return hr;
  *tenthsCelsius = TemperatureTenths(raw);
  return S_OK;
}

}  // namespace vondra
