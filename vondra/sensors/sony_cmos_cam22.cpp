/*
 * Drives a Sony sensor behind an FPGA, including its trigger, cooler, fan and heater. The
 * functions in cmos22 compute register pairs without touching the device; the class sends them as
 * tables, bulk writes or single FPGA writes. ApplyMode is the centre of a readout change: it
 * writes the mode table, then SetWindow, which sets the transfer size and reapplies the speed.
 * Exposure depends on the WindowHeight and LineLength stored on that path, so it has to be
 * programmed again afterwards, as ModelStill does.
 */
#include "sensors/sony_cmos_cam22.h"

#include <algorithm>
#include <iterator>

#include "base/log.h"
#include "control/pl_base.h"
#include "control/settings/sensor_settings.h"
#include "platform/clock.h"

namespace vondra {

using namespace cmos22;

namespace cmos22 {
namespace {

constexpr Size kSizes[] = {{6224, 4168}, {3104, 2084}, {2064, 1386}};

// Ports of the readout set-up rows (all but the sensor port carry sensor addresses of
// their own bank).
constexpr std::uint16_t kSetupPorts[] = {0x1002, 0x1004, 0x1005, 0x1007};
constexpr std::uint16_t kPortBank6 = 0x1006;
constexpr std::uint16_t kPortBankA = 0x100A;
constexpr std::uint8_t kLowNoiseBankA[] = {0x2F, 0x30, 0x31, 0x32, 0x36, 0x37};
constexpr std::size_t kDepthRows = 47;    // besides the depth row itself
constexpr std::size_t kClosingRows = 7;  // bank A 0x75 to 0x7B

// Packs address and data into one word: port 0x100A, address 0x75 and data 0 become {0x100A,
// 0x7500}.
constexpr Pair Port(std::uint16_t port, std::uint8_t address, std::uint8_t data) {
  return {port, static_cast<std::uint16_t>(address << 8 | data)};
}

// Readout set-up rows: the ports in turn, ascending addresses, zero data.
void AppendSetup(std::vector<Pair>& rows, std::size_t count) {
  // Each address is used once per port before it advances, so row 5 goes to port 0x1004 at address
  // 0x41. The divisor 4 has to match the number of set-up ports.
  for (std::size_t i = 0; i < count; ++i)
    rows.push_back(Port(kSetupPorts[i % std::size(kSetupPorts)], static_cast<std::uint8_t>(0x40 + i / 4), 0));
}

void AppendClosing(std::vector<Pair>& rows) {
  for (std::uint8_t a = 0x75; a <= 0x7B; ++a) rows.push_back(Port(kPortBankA, a, 0));
}

// [level][usb3 ? 0 : 1] -> {index 0 8-bit, index 0 high bit, index 0 high bit low noise,
// index 1 8-bit, index 1 high bit, index 2 8-bit, index 2 high bit}.
struct LineRow {
  std::uint32_t i0, i0High, i0HighLowNoise, i1, i1High, i2, i2High;
};
// On USB 2 the high-bit lengths are exactly twice the 8-bit ones, and low noise costs nothing
// extra; on USB 3 low noise doubles the high-bit length. Every entry fits the 16-bit line length
// register.
constexpr LineRow kLines[3][2] = {
    {{2400, 5000, 10000, 1812, 4800, 908, 1580}, {29500, 59000, 59000, 9600, 19200, 6250, 12500}},
    {{1606, 3346, 6692, 1212, 1606, 608, 1058}, {19000, 38000, 38000, 6400, 12800, 4150, 8300}},
    {{1200, 2500, 5000, 906, 1200, 454, 790}, {14400, 28800, 28800, 4712, 9424, 2952, 5904}},
};

}  // namespace

Size ResolutionSize(std::uint8_t index) { return index < std::size(kSizes) ? kSizes[index] : kSizes[0]; }

// Bit depth and low noise alter the table for index 0 alone; the tables of 1 and 2 depend on
// nothing but the index. PresetPixelFormat and SetLowNoise rely on this when they skip the binned
// readouts.
std::vector<Pair> ModeTable(std::uint8_t index, bool highBit, bool lowNoise) {
  std::vector<Pair> rows;
  if (index == 1 || index == 2) {
    if (index == 2) rows.push_back({kRegMode, 2});
    rows.push_back(Sensor(0x01, index == 1 ? 0x05 : 0x07));
    rows.push_back(Sensor(0x02, 0x54));
    // The filler count is whatever remains of a fixed total of 125 rows, or 126 with the extra
    // mode row, so indexes 1 and 2 both get 116. The subtraction is unsigned: more fixed rows than
    // the total allows would wrap to a huge count.
    AppendSetup(rows, (index == 2 ? 126u : 125u) - rows.size() - kClosingRows);
    AppendClosing(rows);
    return rows;
  }
  rows.push_back(Sensor(0x01, lowNoise ? 0x01 : 0x00));
  rows.push_back(Sensor(0x02, highBit ? 0x80 : 0x54));
  // The AD converter's depth set-up: 12-bit conversion at high bit depth, 10-bit else.
  for (std::size_t i = 0; i < kDepthRows; ++i)
    rows.push_back(Port(kPortBankA, static_cast<std::uint8_t>(0x80 + i), highBit ? 0x0C : 0x0A));
  // The low-noise readout: the slower column amplifiers.
  rows.push_back(Port(0x1002, 0xD3, lowNoise ? 0x01 : 0x00));
  rows.push_back(Port(kPortBank6, 0x77, lowNoise ? 0x01 : 0x00));
  for (const std::uint8_t a : kLowNoiseBankA) rows.push_back(Port(kPortBankA, a, lowNoise ? 0x01 : 0x00));
  // 57 rows precede this point, which leaves 61 for the filler. A row added above shortens the
  // filler and keeps the total.
  AppendSetup(rows, 125 - rows.size() - kClosingRows);
  AppendClosing(rows);
  return rows;
}

std::uint32_t LineLength(std::uint32_t level, bool usb3, std::uint8_t index, bool highBit, bool lowNoise) {
  // Levels above 2 use the fastest row, so no level reads past the table.
  const LineRow& r = kLines[std::min<std::uint32_t>(level, 2)][usb3 ? 0 : 1];
  if (index == 1) return highBit ? r.i1High : r.i1;
  if (index >= 2) return highBit ? r.i2High : r.i2;
  if (!highBit) return r.i0;
  return lowNoise ? r.i0HighLowNoise : r.i0High;
}

// Tells Exposure which unit the shutter register counts in: single lines when true, pairs of lines
// when false.
bool FineShutter(std::uint8_t index, bool lowNoise) { return index == 1 || (index == 0 && lowNoise); }

ExposureProgram Exposure(std::uint32_t microseconds, std::uint32_t lineLength, std::uint32_t windowHeight, bool fine) {
  std::uint64_t lines = 0;
  if (lineLength != 0) {
    // Adding half a line length before the division rounds to the nearest line. The product is
    // formed in 64 bits because long exposures overflow 32.
    lines = (std::uint64_t{microseconds} * kClocksPerMicrosecond + lineLength / 2) / lineLength;
    if (lines > 0xFFFFFFFFu) lines = 0;
  }
  const std::uint64_t h = windowHeight;
  std::uint64_t frame = h + 56;
  std::uint64_t shutter = 1;
  bool stretched = false;
  if (fine) {
    lines = std::max<std::uint64_t>(lines, 1);
    // For 4168 rows the frame is 4224 lines, so 100 lines give shutter 4124. From 4223 lines on,
    // the shutter stays at 1 and the frame grows to lines + 1.
    stretched = lines >= h + 55;
    if (!stretched)
      shutter = frame - lines;
    else
      frame = lines + 1;
  } else {
    lines = std::max<std::uint64_t>(lines, 2);
    stretched = lines >= h + 54;
    // The shutter counts in twos here: with a 4224-line frame, 100 lines give 2062. An odd count
    // of 101 gives 2061, which exposes 102 lines. Stretched frames keep shutter 1 and so need
    // lines + 2.
    if (!stretched)
      shutter = (frame - lines) / 2;
    else
      frame = lines + 2;
  }
  // At the top of the range lines + 1 or lines + 2 could pass 32 bits, so the frame length is held
  // at a fixed ceiling.
  if (lines >= 0xFFFFFFFDu) frame = 0xFFFFFFFDu;
  ExposureProgram p;
  p.lines = static_cast<std::uint32_t>(lines);
  p.frame = static_cast<std::uint32_t>(frame);
  p.shutter = static_cast<std::uint32_t>(shutter);
  p.stretched = stretched;
  p.period = static_cast<std::int64_t>(std::uint64_t{lineLength} * frame) - kPeriodOffset;
  return p;
}

// The shutter is split into a low byte and seven high bits: 4124 is 0x101C and goes out as 0x1C
// and 0x10. The frame length takes two words, and the low 48 bits of the period take three.
std::vector<Pair> ExposurePairs(const ExposureProgram& p) {
  const auto period = static_cast<std::uint64_t>(p.period);
  return {Sensor(0x18, static_cast<std::uint8_t>(p.shutter & 0xFF)),
          Sensor(0x19, static_cast<std::uint8_t>((p.shutter >> 8) & 0x7F)),
          {kRegFrameHigh, static_cast<std::uint16_t>(p.frame >> 16)},
          {kRegFrameLow, static_cast<std::uint16_t>(p.frame & 0xFFFF)},
          {kRegPeriod47, static_cast<std::uint16_t>(period >> 32)},
          {kRegPeriod31, static_cast<std::uint16_t>(period >> 16)},
          {kRegPeriod15, static_cast<std::uint16_t>(period)}};
}

std::uint16_t GainCode(std::uint16_t percent) {
  // Below 1x the code would wrap to a large gain: 1x is the least the sensor has.
  const std::uint32_t g = std::max<std::uint16_t>(percent, 100);
  // The code approaches 4095 as gain rises: 100 % gives 0, 200 % gives 2048 and 400 % gives 3072.
  // Even 65535 % gives 4089, so the result fits 12 bits.
  return static_cast<std::uint16_t>(4095 - 409500 / g);
}

std::uint8_t GainRange(std::uint16_t code) {
  if (code >= kGainRangeHigh) return 0x04;
  if (code >= kGainRangeMid) return 0x02;
  return 0x00;
}

// Bit 4 follows the same threshold as the top range in GainRange, so registers 0x2F and 0x4F must
// be derived from the same code.
std::uint8_t GainMode(std::uint16_t code, bool conversionGain) {
  return static_cast<std::uint8_t>((conversionGain ? 1 : 0) | (code >= kGainRangeHigh ? 0x10 : 0));
}

std::vector<Pair> GainPairs(std::uint16_t code, bool conversionGain) {
  const auto low = static_cast<std::uint8_t>(code & 0xFF);
  const auto high = static_cast<std::uint8_t>((code >> 8) & 0x0F);
  return {Sensor(0x30, low), Sensor(0x31, high), Sensor(0x32, low), Sensor(0x33, high),
          Sensor(0x2F, GainMode(code, conversionGain)), Sensor(0x4F, GainRange(code))};
}

// Describes a line as whole 1024-byte blocks plus a rest in 16-byte units. At 6224 bytes that is 6
// blocks and a rest of 5, so the shape is 1286; the partial block counts as a full one, and 4168
// rows make 7 x 4168 = 29176 blocks.
std::vector<Pair> TransferPairs(std::uint32_t width, std::uint32_t height, bool highBit) {
  const std::uint32_t b = highBit ? 2 * width : width;
  const std::uint32_t rest = (b >> 4) & 0x3F;
  const std::uint32_t blocks = (b >> 10) + (rest != 0 ? 1 : 0);
  const std::uint32_t total = blocks * height;
  return {{kRegTransferShape, static_cast<std::uint16_t>(rest * 256 + (b >> 10))},
          {kRegTransferBlocksLow, static_cast<std::uint16_t>(total & 0xFFFF)},
          {kRegTransferBlocksHigh, static_cast<std::uint16_t>(total >> 16)}};
}

RoiRect AlignWindow(const RoiRect& in, Size full) {
  const auto fw = static_cast<std::int32_t>(full.width);
  const auto fh = static_cast<std::int32_t>(full.height);
  if (in.IsZero()) return RoiRect{0, 0, fw, fh};
  // The edges round outwards, so the request stays inside the window. Columns in multiples of 16
  // leave no remainder in the 16-byte transfer units or the width register's units of 4.
  RoiRect r{in.left / 16 * 16, in.top / 4 * 4, (in.right + 15) / 16 * 16, (in.bottom + 3) / 4 * 4};
  // The minimum sizes 96 and 32 are themselves multiples of 16 and 4, so growing keeps the
  // alignment. Columns 100 to 150 first round to 96 to 160, then the right edge moves to 192.
  if (r.Width() < 96 || (r.left == 0 && r.right == 0)) {
    if (r.left < fw - r.right)
      r.right = r.left + 96;
    else
      r.left = r.right - 96;
  }
  if (r.Height() < 32) {
    if (r.top < fh - r.bottom)
      r.bottom = r.top + 32;
    else
      r.top = r.bottom - 32;
  }
  return r;
}

}  // namespace cmos22

namespace {
constexpr std::uint8_t kBulkEndpoint = 1;
constexpr std::uint32_t kQueueDepth = 4;
constexpr std::uint8_t kWriteRequest = 0x0B;
}  // namespace

CSonyCmosCam22::CSonyCmosCam22(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : CSonyCmos(usb, nullptr, kBulkEndpoint, model, store, path, kQueueDepth, 0) {}

HRESULT CSonyCmosCam22::WriteFpga(std::uint16_t reg, std::uint16_t value) {
  const std::uint16_t w = ScramblerWord();
  return VenCmd(kWriteRequest, static_cast<std::uint16_t>(reg ^ w), static_cast<std::uint16_t>(value ^ w));
}

HRESULT CSonyCmosCam22::WriteTable(const std::vector<Pair>& pairs) {
  std::vector<std::uint16_t> words;
  words.reserve(pairs.size() * 2);
  for (const auto& [reg, value] : pairs) {
    words.push_back(reg);
    words.push_back(value);
  }
  // The length passed here counts 16-bit words, whereas bWriteRegBulk in WriteBulk takes bytes,
  // and takes them first. Tables holding kSleep rows go this way; the pairs given to WriteBulk
  // have none.
  return WriteRegTable(words.data(), static_cast<std::uint32_t>(words.size()));
}

HRESULT CSonyCmosCam22::WriteBulk(const std::vector<Pair>& pairs) {
  std::vector<std::uint16_t> words;
  words.reserve(pairs.size() * 2);
  for (const auto& [reg, value] : pairs) {
    words.push_back(reg);
    words.push_back(value);
  }
  return bWriteRegBulk(static_cast<std::uint32_t>(words.size() * 2), words.data());
}

bool CSonyCmosCam22::HighBit() const { return OwnerFormat != nullptr && HighBitMode(Model, *OwnerFormat); }

HRESULT CSonyCmosCam22::ModelOpen() {
  if (const HRESULT hr = bOpenUSB(true, false); FAILED(hr)) return hr;
  ChipIdPoll poll;
  poll.step = "OpenUSB";
  poll.intervalMs = 30;
  poll.timeoutMs = 2000;
  poll.logMismatch = false;
  poll.expected = kFpgaId;
  const HRESULT hr = PollChipId(poll, [this](std::uint32_t* id) {
    platform::SleepMs(100);  // the FPGA answers only after its configuration settled
    std::uint16_t v = 0;
    const HRESULT r = VenReadReg(kRegFpgaId, &v);
    *id = v;
    return r;
  });
  if (FAILED(hr)) return hr;
  WriteFpga(kRegEnable, 1);
  platform::SleepMs(100);
  return S_OK;
}

HRESULT CSonyCmosCam22::InitSensor() {
  const std::vector<Pair> initial = {
      {kSleep, 100},       Sensor(0x42, 0),    Sensor(0x43, 0),    Sensor(0x44, 0),
      Sensor(0x45, 0),     {kPortAux, 0xEE01}, Sensor(0x00, 0x04), Sensor(0x03, 0x10),
      Sensor(0x07, 0x01),  Sensor(0x51, 0x08), {kPortAux, 0x1300}, {0xBF00, 0xEE},
  };
  // The first two writes and the final start are the ones whose failure reaches the caller; the
  // mode and window steps between them report nothing.
  if (const HRESULT hr = WriteTable(initial); FAILED(hr)) return hr;
  if (const HRESULT hr = WriteFpga(kRegHighBit, HighBit() ? 1 : 0); FAILED(hr)) return hr;
  ApplyMode();
  platform::SleepMs(10);
  // In the trigger modes the frame counter is left alone here, and SoftwareTrigger sets it when
  // frames are wanted.
  if (TriggerMode() == 0) WriteFpga(kRegFrameCounter, 0xFFFF);
  return WriteFpga(kRegStart, 1);
}

HRESULT CSonyCmosCam22::ModelStart(const ModelStartRequest& /*start*/) {
  still_.reset();
  return InitSensor();
}

void CSonyCmosCam22::ApplyMode() {
  const std::uint8_t index = Resolution();
  const bool high = HighBit();
  if (index == 1 || index == 2) {
    WriteFpga(kRegMode, index);
  } else {
    WriteFpga(kRegMode, 0);
    WriteFpga(kRegHighBitMode, high ? 3 : 1);
  }
  WriteTable(ModeTable(index, high, LowNoise()));
  const Size size = ResolutionSize(index);
  // Any earlier region of interest is lost at this point, since the new readout starts with its
  // full window.
  SetWindow(size.width, size.height, 0, 0);
}

HRESULT CSonyCmosCam22::SetWindow(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y) {
  SetTransferSize(w, h);
  // Exposure derives the frame length from this height, and PresetPixelFormat uses both values to
  // recompute the transfer size.
  WindowWidth = w;
  WindowHeight = h;
  const std::uint8_t index = Resolution();
  // y counts rows of the output image, so it is scaled back to sensor rows: by 2 for index 1 and
  // by 3 for index 2. Row 100 at index 1 becomes 225.
  const std::uint32_t v = index == 1 ? 2 * y + 25 : index == 2 ? 3 * y + 27 : y + 25;
  const std::uint32_t hc = index == 1 ? (x + 32) / 4 : (x + 24) / 4;
  // SetLowNoise writes the same 43 or 45 without passing through here, so the two places must
  // agree.
  const std::uint32_t readout = index == 1 || index == 2 ? 23 : LowNoise() ? 43 : 45;
  const std::uint32_t rows = h + 40;
  WriteTable({Sensor(0x08, static_cast<std::uint8_t>(v & 0xFF)),
              Sensor(0x09, static_cast<std::uint8_t>((v >> 8) & 0x3F)),
              Sensor(0x0A, static_cast<std::uint8_t>(rows & 0xFF)),
              Sensor(0x0B, static_cast<std::uint8_t>((rows >> 8) & 0x3F)),
              {kRegWidth, static_cast<std::uint16_t>(w / 4)},
              {kRegHeight, static_cast<std::uint16_t>(h)},
              {kRegColumn, static_cast<std::uint16_t>(hc)},
              {kRegReadout, static_cast<std::uint16_t>(readout)}});
  return ReapplySpeed();
}

HRESULT CSonyCmosCam22::SetTransferSize(std::uint32_t w, std::uint32_t h) {
  return WriteTable(TransferPairs(w, h, HighBit()));
}

void CSonyCmosCam22::ModelStop() {
  WriteFpga(kRegFrameCounter, 0);
  WriteTable({Sensor(0x00, 0x01)});
  platform::SleepMs(20);
  CoolingOff();
}

void CSonyCmosCam22::CoolingOff() {
  // WriteRegSettled takes the value first and the register second, the reverse of WriteFpga.
  WriteRegSettled(0, kRegTecState);
  WriteTable({{kSleep, 20}, {0xE000, 0}, {kSleep, 20}, {0xF000, 0}});
}

void CSonyCmosCam22::ModelStill(std::uint8_t resolution, bool enter, bool /*raw*/) {
  if (enter)
    still_ = resolution;
  else
    still_.reset();
  // Frames are stopped before the mode changes. Exposure and gain come after ApplyMode because it
  // replaces the window height and line length they build on, and the frame counter is opened
  // last.
  WriteFpga(kRegFrameCounter, 0);
  WriteTable({Sensor(0x00, 0x01)});
  ApplyMode();
  if (PlBase* control = Control()) control->CallExpoGain();
  WriteTable({Sensor(0x00, 0x00), {kSleep, 50}, {kRegFrameCounter, 0xFFFF}});
}

int CSonyCmosCam22::ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height,
                                   platform::Event* stop, std::uint32_t timeoutMs) {
  return ReadTrailedFrame(*this, frame, width, height, stop, timeoutMs, kTrailer);
}

std::uint32_t CSonyCmosCam22::GetCaps() { return CSonyCmos::GetCaps() | device_cap::kReload; }

HRESULT CSonyCmosCam22::SetExpoTime(std::uint32_t microseconds) {
  const ExposureProgram p = Exposure(microseconds, LineLength, WindowHeight, FineShutter(Resolution(), LowNoise()));
  return WriteBulk(ExposurePairs(p));
}

HRESULT CSonyCmosCam22::SetExpoGain(std::uint16_t gainPercent) {
  return WriteBulk(GainPairs(GainCode(gainPercent), ConversionGain()));
}

HRESULT CSonyCmosCam22::SetStreamSpeed(std::uint32_t speed) {
  const bool high = HighBit();
  // The qualifier is needed because the member of the same name hides the function. The member is
  // updated before the write, and SetExpoTime reads it from there.
  LineLength = cmos22::LineLength(speed, UsbSpeedClass(Model), Resolution(), high, LowNoise());
  if (const HRESULT hr = WriteFpga(kRegLineLength, static_cast<std::uint16_t>(LineLength)); FAILED(hr)) return hr;
  return WriteFpga(kRegLineExtra, high ? 2000 : 400);
}

// The argument is ignored: the depth comes from HighBit(), so the owner's format must already be
// the new one when this is called.
void CSonyCmosCam22::PresetPixelFormat(std::uint8_t /*oldFormat*/) {
  if (Resolution() == 0) ApplyMode();
  WriteFpga(kRegHighBit, HighBit() ? 1 : 0);
  // The bytes per line change with the depth even where the mode table does not, so a binned
  // readout keeps its window but needs new block counts.
  SetTransferSize(WindowWidth, WindowHeight);
  ReapplySpeed();
}

void CSonyCmosCam22::SetTriggerMode(std::uint8_t /*previousMode*/) {
  // Mode 0 lets frames run with a count of 0xFFFF and the others wait at 0. Neither count is 1, so
  // this call does not enter the long-exposure sequence.
  SoftwareTrigger(TriggerMode() == 0 ? 0xFFFF : 0);
  platform::SleepMs(20);
  VenReset();
  platform::SleepMs(30);
}

HRESULT CSonyCmosCam22::SoftwareTrigger(std::uint16_t count) {
  PlBase* control = Control();
  const std::uint32_t exposure = control ? control->GetExpoTime() : 0;
  // A single frame with a long exposure has its own arming sequence, split in two by a flush.
  // Without a control object the exposure counts as 0 and the ordinary path is taken.
  if (count == 1 && exposure > kLongExposureUs) {
    if (const HRESULT hr = WriteTable({Sensor(0x03, 0x10), {kRegFrameCounter, 0}, {kRegFrameCounter, 1},
                                       {kSleep, 10}, {kRegFrameCounter, 0}, Sensor(0x03, 0x11), {kRegLongArm, 1},
                                       {kSleep, 1}});
        FAILED(hr))
      return hr;
    if (const HRESULT hr = Flush(); FAILED(hr)) return hr;
    const HRESULT hr = WriteTable(
        {{kSleep, 10}, {kRegFrameCounter, 1}, {kSleep, 5}, {kPortAux, 0xEE05}, {kSleep, 100}, {kRegLongArm, 1}});
    return FAILED(hr) ? hr : S_OK;
  }
  // Disarms the long exposure and puts sensor register 0x03 and the auxiliary port back to their
  // InitSensor values, since an earlier long trigger leaves both changed.
  if (const HRESULT hr =
          WriteTable({{kRegLongArm, 0}, Sensor(0x03, 0x10), {kPortAux, 0xEE01}, {kRegFrameCounter, 0}, {kSleep, 1}});
      FAILED(hr))
    return hr;
  if (const HRESULT hr = Flush(); FAILED(hr)) return hr;
  platform::SleepMs(10);
  return WriteFpga(kRegFrameCounter, count);
}

RoiRect CSonyCmosCam22::AlignRoi(const RoiRect& requested) {
  return AlignWindow(requested, ResolutionSize(Resolution()));
}

void CSonyCmosCam22::WriteRoi(const RoiRect& rect) {
  // A rectangle that is not empty is used as it stands, so it should come from AlignRoi; the
  // divisions in SetWindow and TransferPairs would drop any remainder.
  const RoiRect r = rect.IsZero() ? AlignWindow(rect, ResolutionSize(Resolution())) : rect;
  SetWindow(static_cast<std::uint32_t>(r.Width()), static_cast<std::uint32_t>(r.Height()),
            static_cast<std::uint32_t>(r.left), static_cast<std::uint32_t>(r.top));
}

HRESULT CSonyCmosCam22::SetHeat(std::uint32_t level) {
  if (level == 0) {
    WriteFpga(kRegHeatEnable, 0);
    return S_OK;
  }
  // Level 1 and levels above 4 share the period 350. The period is written before the enable, so
  // the heater does not start on the previous setting.
  const std::uint16_t period = level == 2 ? 250 : level == 3 ? 150 : level == 4 ? 0 : 350;
  if (const HRESULT hr = WriteFpga(kRegHeatPeriod, period); FAILED(hr)) return hr;
  return WriteFpga(kRegHeatEnable, 1);
}

HRESULT CSonyCmosCam22::SetTec(bool on) {
  WriteRegSettled(0, kRegTecState);
  if (!on) {
    platform::SleepMs(20);
    WriteFpga(0xF000, 0);
    return S_OK;
  }
  // The cooler's state is cleared first and set to 1 only after this table. The fan register gets
  // the same 0 that SetFan writes for a running fan.
  WriteTable({{kSleep, 20}, {kRegFan, 0}, {kSleep, 20}, {0xD000, 0}, {kSleep, 20}, {0xA000, 48}, {kSleep, 20}});
  WriteRegSettled(1, kRegTecState);
  return S_OK;
}

HRESULT CSonyCmosCam22::SetTecTarget(std::int16_t target) {
  platform::SleepMs(20);
  // The cast keeps the two's complement bits, so a target of -100 is sent as 0xFF9C.
  return WriteFpga(kRegTecTarget, static_cast<std::uint16_t>(target));
}

HRESULT CSonyCmosCam22::SetFan(std::uint32_t level) {
  platform::SleepMs(20);
  if (level != 0) return WriteFpga(kRegFan, 0);
  // Switching the fan off also switches the cooler off, with the same sequence as CoolingOff.
  // Raising the fan level later does not bring the cooler back; that takes SetTec.
  WriteRegSettled(0, kRegTecState);
  return WriteTable({{kSleep, 20}, {0xE000, 0}, {kSleep, 20}, {0xF000, 0}});
}

HRESULT CSonyCmosCam22::SetConversionGain(std::uint32_t value) {
  PlBase* control = Control();
  // Register 0x2F also carries the high-gain bit, so it is rebuilt from the current gain; writing
  // the conversion bit alone would clear the other. Without a control object 100 % is assumed,
  // which is code 0.
  const std::uint16_t code = GainCode(control ? control->gain.load() : 100);
  return WriteTable({Sensor(0x2F, GainMode(code, value != 0))});
}

HRESULT CSonyCmosCam22::GetSensorTemperature(std::int16_t* tenthsCelsius) {
  if (DirectRead == 0) WriteTable({{kRegTemperature, 0}, {kSleep, 1}, {kRegTemperature, 0}, {kSleep, 1}});
  std::uint16_t raw = 0;
  // This start value lies below the limit tested further down, so a failed read ends in E_FAIL
  // without a flag of its own.
  double celsius = -2732.0;
  if (SUCCEEDED(VenReadReg(kRegTemperature, &raw))) celsius = static_cast<std::int16_t>(raw) * 0.1;
  if (celsius <= -2730.0) return E_FAIL;
  if (tenthsCelsius) *tenthsCelsius = static_cast<std::int16_t>(celsius * 10.0);
  return S_OK;
}

HRESULT CSonyCmosCam22::SetLowNoise(bool on) {
  // The binned readouts have no low-noise variant, so the request succeeds there without a write.
  // At index 0 the table is replaced but the window stays, unlike in ApplyMode.
  if (Resolution() != 0) return S_OK;
  WriteTable(ModeTable(0, HighBit(), on));
  WriteFpga(kRegReadout, on ? 43 : 45);
  ReapplySpeed();
  return S_OK;
}

HRESULT CSonyCmosCam22::Flush() {
  HRESULT first = WriteFpga(kRegFlush, 1);
  platform::SleepMs(1);
  VenReset();
  platform::SleepMs(30);
  // The flush bit is lowered even when raising it failed, so the FPGA is not left flushing. The
  // earlier of the two failures is the one returned.
  const HRESULT hr = WriteFpga(kRegFlush, 0);
  platform::SleepMs(1);
  if (SUCCEEDED(first)) first = hr;
  return FAILED(first) ? first : S_OK;
}

HRESULT CSonyCmosCam22::GetTecVoltage(std::uint32_t* voltage) {
  if (!voltage) return E_POINTER;
  *voltage = ReadSonyReg(kRegTecVoltage);
  // All ones is the value that marks a failed read, and the caller's variable holds it in that
  // case too.
  return *voltage == 0xFFFFFFFFu ? E_DEVICENOTANSWERING : S_OK;
}

HRESULT CSonyCmosCam22::GetFpgaVersion(std::uint32_t* version) {
  std::uint16_t v = 0;
  if (const HRESULT hr = VenReadReg(0xFEFF, &v); FAILED(hr)) return hr;
  if (version) *version = v;
  return S_OK;
}

}  // namespace vondra
