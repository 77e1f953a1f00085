/*
 * Turns readout, window, exposure, gain and speed settings into lists of register and value pairs,
 * and sends them to a sensor and to the USB bridge in front of it. The cmos07 functions only
 * compute: they hold the tables and the arithmetic, while the class methods feed them the current
 * state and write what they return. Window width, readout and bit depth decide the line length,
 * and line length with window height decides how an exposure is counted in lines. A change of mode
 * therefore stores the new window first and reapplies the speed after it. The open comes before
 * the start, and a still changes the mode only while sensor streaming is off.
 */
#include "sensors/sony_cmos_cam07.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "control/pl_base.h"
#include "platform/clock.h"

namespace vondra {

using namespace cmos07;

namespace cmos07 {
namespace {

// Each side is a multiple of 4 in all three sizes, so AlignWindow can round an edge inside the
// readout up to 4 without passing its border.
constexpr Size kSizes[] = {{4048, 3040}, {2024, 1520}, {1012, 760}};

constexpr Pair kClocks[] = {{0x0136, 0x18}, {0x0137, 0x00}, {0x0301, 0x05}, {0x0303, 0x02}, {0x0305, 0x03},
                            {0x0306, 0x00}, {0x0307, 0x96}, {0x0309, 0x0C}, {0x030B, 0x01}, {0x030D, 0x03},
                            {0x030E, 0x00}, {0x030F, 0x96}, {0x0310, 0x00}, {0x0820, 0x12}, {0x0821, 0xC0},
                            {0x0822, 0x00}, {0x0823, 0x00}};

// ModeTable patches rows 0, 1 and 9 by position, so the order here must stay as it is or those
// edits land on other registers.
constexpr Pair kMode0[] = {{0x0900, 0x00}, {0x0901, 0x11}, {0x0902, 0x00}, {0x3250, 0x00}, {0x3F42, 0x00},
                           {0x3F43, 0x00}, {0x0381, 0x01}, {0x0383, 0x01}, {0x0385, 0x01}, {0x0387, 0x01}};

// `count` registers spread evenly from `first` to `last`, both included, each with the
// data `data(i)`.
template <typename Data>
void Spread(std::vector<Pair>& rows, std::uint16_t first, std::uint16_t last, std::size_t count, Data data) {
  for (std::size_t i = 0; i < count; ++i) {
    // Integer division rounds each step down, so gaps can differ by one: 57 registers from 0x55D4
    // to 0x5F5C span 2440 over 56 steps, which puts the second at 0x55D4 + 43 = 0x55FF. A count of
    // 1 takes `first` alone and avoids dividing by zero.
    const std::uint32_t at = first + (count == 1 ? 0 : static_cast<std::uint32_t>((last - first) * i / (count - 1)));
    rows.push_back({static_cast<std::uint16_t>(at), data(i)});
  }
}

// The high byte, then the low byte of a 16-bit sensor value in two registers.
void Split(std::vector<Pair>& rows, std::uint16_t reg, std::uint32_t value) {
  // Bits above the low 16 are dropped, so callers must bring a value into range first; Exposure
  // does it by halving and LineLength by its cap.
  rows.push_back({reg, static_cast<std::uint16_t>((value >> 8) & 0xFF)});
  rows.push_back({static_cast<std::uint16_t>(reg + 1), static_cast<std::uint16_t>(value & 0xFF)});
}

}  // namespace

Size ResolutionSize(std::uint8_t index) { return kSizes[std::min<std::size_t>(index, std::size(kSizes) - 1)]; }

std::vector<Pair> ClockTable() { return {std::begin(kClocks), std::end(kClocks)}; }

std::vector<Pair> SensorTable() {
  std::vector<Pair> rows = {{0x3C7E, 0x01}, {0x3C7F, 0x02}, {0x38A8, 0x1F},
                            {0x38A9, 0xFF}, {0x38AA, 0x1F}, {0x38AB, 0xFF}};
  const auto cleared = [](std::size_t) -> std::uint16_t { return 0x00; };
  // The analogue tuning banks.
  Spread(rows, 0x55D4, 0x5F5C, 57, cleared);
  // A count of last - first + 1 makes the step exactly 1, so this clears every register of the
  // range, where the bank above is sampled at intervals.
  Spread(rows, 0x9214, 0x9247, 0x9247 - 0x9214 + 1, cleared);
  Spread(rows, 0x9380, 0x938D, 0x938D - 0x9380 + 1, cleared);
  // RAW12 data on four lanes.
  rows.insert(rows.end(), {{0x0112, 0x0C}, {0x0113, 0x0C}, {0x0114, 0x03}, {0x0220, 0x00}, {0x0221, 0x11}});
  Spread(rows, 0x3C0A, 0x3C23, 0x3C23 - 0x3C0A + 1, cleared);
  rows.insert(rows.end(), {{0x3F26, 0x00}, {0x3030, 0x01}, {0x3032, 0x00}, {0x3033, 0x00}});
  return rows;
}

std::vector<Pair> ImageQualityTable() {
  std::vector<Pair> rows;
  // The counter is captured by reference and runs on through all five ranges, so reordering the
  // calls or changing a count shifts every later value. It gives 1, 8, 15 up to 57 and starts
  // again at the tenth register; the second range begins at n = 14 with 98 % 63 + 1 = 36.
  std::size_t n = 0;
  const auto level = [&n](std::size_t) { return static_cast<std::uint16_t>(0x01 + (n++ * 7) % 0x3F); };
  Spread(rows, 0x9827, 0x994F, 14, level);
  Spread(rows, 0x9A48, 0x9A67, 16, level);
  Spread(rows, 0xA2C9, 0xA2CD, 5, level);
  Spread(rows, 0xB249, 0xB2FB, 15, level);
  Spread(rows, 0xB759, 0xB7F9, 14, level);
  return rows;
}

std::vector<Pair> ModeTable(std::uint8_t index) {
  std::vector<Pair> rows(std::begin(kMode0), std::end(kMode0));
  if (index == 0) return rows;
  rows[0].second = 0x01;
  rows[1].second = index == 1 ? 0x22 : 0x42;
  if (index != 1) rows[9].second = 0x03;
  return rows;
}

// Maps a window in readout pixels to sensor coordinates, scaled by the binning factor. The last
// column and row are inclusive, and the crop holds 8 more output columns and rows than the window,
// matching the width + 8 and height + 8 of WindowPairs. The whole 2x2 readout, 2024 x 1520, gives
// columns 0 to 4063, which is 2 x 2032, and rows 0 to 3055.
Window SensorWindow(std::uint8_t index, std::uint32_t width, std::uint32_t height, std::uint32_t left,
                    std::uint32_t top) {
  Window w;
  switch (index) {
    case 0:
      w = {left, top, left + width + 7, top + height + 7};
      break;
    case 1:
      // The start moves 8 sensor columns left, and the test keeps the unsigned subtraction from
      // wrapping at left = 0. A left edge of 8 starts at column 8, one of 100 at 192.
      w.x0 = left <= 4 ? 0 : 2 * left - 8;
      w.y0 = 2 * top;
      w.x1 = w.x0 + 2 * (width + 8) - 1;
      w.y1 = 2 * (top + height) + 15;
      break;
    case 2:
      w.x0 = left <= 8 ? 0 : 4 * left - 32;  // edges are multiples of 4: 0 and 4 start at the sensor's edge
      w.y0 = 4 * top;
      w.x1 = w.x0 + 4 * (width + 8) - 1;
      w.y1 = 4 * (top + height) + 31;
      break;
    default:
      break;
  }
  return w;
}

std::vector<Pair> WindowPairs(const Window& window, std::uint32_t width, std::uint32_t height) {
  std::vector<Pair> rows;
  Split(rows, 0x0344, window.x0);
  Split(rows, 0x0346, window.y0);
  Split(rows, 0x0348, window.x1);
  Split(rows, 0x034A, window.y1);
  // The output size carries the same 8 extra columns and rows as the crop; OutputPairs gives the
  // bridge the size without them.
  Split(rows, 0x034C, width + 8);
  Split(rows, 0x034E, height + 8);
  rows.insert(rows.end(), {{0x0401, 0x00},
                           {0x0404, 0x00},
                           {0x0405, 0x10},
                           {0x0408, 0x00},
                           {0x0409, 0x00},
                           {0x040A, 0x00},
                           {0x040B, 0x00}});
  Split(rows, 0x040C, width + 8);
  Split(rows, 0x040E, height + 8);
  return rows;
}

std::vector<Pair> OutputPairs(std::uint32_t width, std::uint32_t height) {
  // The bridge counts width in units of 4 pixels, 1012 for 4048, so a width that is not a multiple
  // of 4 would lose its remainder here.
  return {{kRegWidth, static_cast<std::uint16_t>(width / 4)},
          {kRegHeight, static_cast<std::uint16_t>(height)},
          {0xA600, 0},
          {0xA800, 2}};
}

ExposureProgram Exposure(std::uint32_t microseconds, std::uint32_t lineLength, std::uint32_t windowHeight) {
  std::int64_t lines = 0;
  // Time is counted at 480 clocks a microsecond less a fixed 1936. With 5944 clocks a line, 10,000
  // us gives 4,798,064 / 5944 = 807 lines. The 64-bit product is needed because 32 bits overflow
  // just below 9 seconds, and the signed type lets times of 4 us or less go negative for the clamp
  // below. A line length of 0 also ends at that clamp.
  if (lineLength != 0) lines = (std::int64_t{microseconds} * 480 - 1936) / std::int64_t{lineLength};
  // The shortest exposures come out negative: they take the sensor's least, 8 lines.
  lines = std::max<std::int64_t>(lines, 8);
  // The frame keeps at least 22 lines more than the exposure. Short exposures share a fixed
  // length, 3130 lines for a height of 3040; from 3108 lines on the frame grows with the exposure,
  // and both branches meet at 3130.
  std::uint64_t frame = static_cast<std::uint64_t>(lines) < std::uint64_t{windowHeight} + 68
                            ? std::uint64_t{windowHeight} + 90
                            : static_cast<std::uint64_t>(lines) + 22;
  auto l = static_cast<std::uint64_t>(lines);
  ExposureProgram p;
  // Lines and frame are halved together, so their ratio holds and the count of halvings tells the
  // sensor how far to scale back. One second at 5944 clocks a line is 80,753 lines in a frame of
  // 80,775, sent as 40,376 in 40,387 with one halving.
  while (frame > kMaxFrameLines) {
    frame >>= 1;
    l >>= 1;
    ++p.halvings;
  }
  p.lines = static_cast<std::uint32_t>(l);
  p.frame = static_cast<std::uint32_t>(frame);
  return p;
}

std::vector<Pair> ExposurePairs(const ExposureProgram& p) {
  // The hold is set first and released last so that the sensor takes lines, frame length and shift
  // as one change; new registers belong between the two.
  std::vector<Pair> rows = {{kSensorHold, 0x01}};
  Split(rows, kSensorLines, p.lines);
  Split(rows, kSensorFrame, p.frame);
  rows.push_back({kSensorLongShift, static_cast<std::uint16_t>(p.halvings)});
  rows.push_back({kSensorLongShift2, static_cast<std::uint16_t>(p.halvings)});
  rows.push_back({kSensorHold, 0x00});
  return rows;
}

std::uint16_t GainCode(std::uint16_t percent) {
  // Below 1x the code would be negative: 1x is the least the sensor has.
  const double g = std::max<std::uint16_t>(percent, 100);
  // The result is cut down to a whole code: 150 percent gives 341.33, so 341. Even the largest
  // 16-bit percentage stays below 1024, so the code fits the 10 bits GainPairs sends, two in the
  // high register and eight in the low.
  return static_cast<std::uint16_t>((1.0 - 100.0 / g) * 1024.0);
}

std::vector<Pair> GainPairs(std::uint16_t code) {
  return {{kSensorHold, 0x01},
          {kSensorGain, static_cast<std::uint16_t>((code >> 8) & 0x03)},
          {static_cast<std::uint16_t>(kSensorGain + 1), static_cast<std::uint16_t>(code & 0xFF)},
          {kSensorHold, 0x00}};
}

std::uint32_t LineLength(std::uint32_t level, std::uint8_t index, bool usb3, bool highBit, std::uint16_t width) {
  // The table's values are 16-bit: offsets below zero wrap, as the sensor counts them.
  const auto w = static_cast<std::uint16_t>(width);
  const auto ten = static_cast<std::uint16_t>(10u * w);
  const std::uint8_t r = std::min<std::uint8_t>(index, 2);
  // Levels above 2 keep this value, which is below both floors even when doubled, so they run at
  // the readout's shortest line.
  std::uint16_t value = 880;
  if (level <= 2) {
    // [level][index] -> {USB 3 offset (high bit), USB 3 offset, USB 2 offset}.
    struct Row {
      std::uint16_t usb3High, usb3, usb2;
    };
    static constexpr Row kRows[3][3] = {
        {{19664, 7808, 12544}, {9864, 9864, static_cast<std::uint16_t>(-32432)},
         {10852, 10852, static_cast<std::uint16_t>(-22552)}},
        {{13736, 4044, static_cast<std::uint16_t>(-25096)}, {5900, 5900, static_cast<std::uint16_t>(-6536)},
         {6920, 6920, 3664}},
        {{7808, 1880, 18800}, {3920, 3920, static_cast<std::uint16_t>(-26336)},
         {4920, 4920, static_cast<std::uint16_t>(-16336)}},
    };
    const Row& row = kRows[level][r];
    // At full width over USB 3, level 0 gives 4048 + 7808 = 11,856 clocks, or 4048 + 19,664 =
    // 23,712 in high bit depth. Level 2 gives 5928 in the low depth, which the floor at the end
    // lifts to 5944.
    value = usb3 ? static_cast<std::uint16_t>(w + (highBit ? row.usb3High : row.usb3))
                 : static_cast<std::uint16_t>(ten + row.usb2);
  }
  std::uint32_t length = value;
  // Twice a value above 32,767 does not fit the line-length registers: the longest they
  // hold instead of a wrapped, far too short line.
  if (!usb3 && highBit) length = std::min<std::uint32_t>(2u * length, 0xFFFF);
  const std::uint32_t floor = r == 0 && highBit ? 11856 : 5944;
  return std::max(length, floor);
}

std::vector<Pair> SpeedPairs(std::uint32_t lineLength) {
  std::vector<Pair> rows = {{kSensorHold, 0x01}};
  Split(rows, kSensorLineLength, lineLength);
  rows.push_back({kSensorHold, 0x00});
  return rows;
}

RoiRect AlignWindow(const RoiRect& in, Size full, std::uint8_t index) {
  const auto fw = static_cast<std::int32_t>(full.width);
  const auto fh = static_cast<std::int32_t>(full.height);
  if (in.IsZero()) return RoiRect{0, 0, fw, fh};
  // Left and top round down and right and bottom round up, so the aligned window still covers the
  // requested one: columns 10 to 101 become 8 to 104.
  RoiRect r{in.left / 4 * 4, in.top / 4 * 4, (in.right + 3) / 4 * 4, (in.bottom + 3) / 4 * 4};
  // A narrow window grows on the side with more room, and to the left when both are equal: 8 to
  // 104 becomes 8 to 264. The minimum sizes are multiples of 4, so the moved edge stays aligned.
  if (r.Width() < 256) {
    if (r.left < fw - r.right)
      r.right = r.left + 256;
    else
      r.left = r.right - 256;
  }
  const std::int32_t least = index == 0 ? 1840 : 376;
  if (r.Height() < least) {
    if (r.top < fh - r.bottom)
      r.bottom = r.top + least;
    else
      r.top = r.bottom - least;
  }
  return r;
}

}  // namespace cmos07

namespace {
constexpr std::uint8_t kBulkEndpoint = 1;
constexpr std::uint32_t kQueueDepth = 4;
constexpr std::uint8_t kWriteRequest = 0x0B;
constexpr std::uint8_t kSensorWriteRequest = 0x26;
constexpr std::uint8_t kBayerRggb = 4;
constexpr std::uint8_t kDemosaic = 4;
}  // namespace

CSonyCmosCam07::CSonyCmosCam07(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : CSonyCmos(usb, nullptr, kBulkEndpoint, model, store, path, kQueueDepth, 0) {}

HRESULT CSonyCmosCam07::WriteBridge(std::uint16_t reg, std::uint16_t value) {
  // The mask word is fetched once per write, because register and value must be masked with the
  // same word.
  const std::uint16_t w = ScramblerWord();
  return VenCmd(kWriteRequest, static_cast<std::uint16_t>(reg ^ w), static_cast<std::uint16_t>(value ^ w));
}

HRESULT CSonyCmosCam07::WriteSensor(std::uint16_t reg, std::uint8_t value) {
  const std::uint16_t w = ScramblerWord();
  return VenCmd(kSensorWriteRequest, static_cast<std::uint16_t>(reg ^ w), static_cast<std::uint16_t>(value ^ w));
}

HRESULT CSonyCmosCam07::WriteBulk(const std::vector<Pair>& pairs) {
  std::vector<std::uint16_t> words;
  words.reserve(pairs.size() * 2);
  for (const auto& [reg, value] : pairs) {
    words.push_back(reg);
    words.push_back(value);
  }
  // The length is in bytes, not words: each pair is two 16-bit words, so 4 bytes. Unlike the
  // single writes, the words go out unmasked.
  return bWriteRegBulk(static_cast<std::uint32_t>(words.size() * 2), words.data());
}

HRESULT CSonyCmosCam07::WriteSensorBulk(const std::vector<Pair>& pairs) {
  std::vector<std::uint16_t> words;
  words.reserve(pairs.size() * 2);
  for (const auto& [reg, value] : pairs) {
    words.push_back(reg);
    words.push_back(value);
  }
  return bWriteSonyI2CBulk(static_cast<std::uint32_t>(words.size() * 2), words.data());
}

// Without an owner format the answer is the low bit depth.
bool CSonyCmosCam07::HighBit() const { return OwnerFormat != nullptr && HighBitMode(Model, *OwnerFormat); }

HRESULT CSonyCmosCam07::ModelOpen() {
  if (const HRESULT hr = bOpenUSB(true, false); FAILED(hr)) return hr;
  ChipIdPoll poll;
  poll.step = "OpenUSB";
  poll.intervalMs = 100;
  poll.timeoutMs = 1999;
  poll.sleepBefore = true;
  poll.expected = kChipId;
  const HRESULT hr = PollChipId(poll, [this](std::uint32_t* id) {
    std::uint16_t v = 0;
    const HRESULT r = VenReadReg(kRegChipId, &v);
    *id = v;
    return r;
  });
  if (FAILED(hr)) return hr;
  std::uint8_t level = 0;
  std::uint32_t got = 0;
  // The capability byte is optional: if the request fails or returns nothing, FirmwareLevel keeps
  // its value and the open goes on. A failed read of the FPGA version, in contrast, fails the
  // open.
  if (SUCCEEDED(VenReq({1, 0x10, 0, 0}, &level, 1, &got)) && got >= 1) FirmwareLevel = level;
  return VenReadReg(kRegFpgaVersion, &fpgaVersion_);
}

HRESULT CSonyCmosCam07::ModelStart(const ModelStartRequest& /*start*/) {
  // A still override left from an earlier run would otherwise make Resolution() pick the still's
  // readout for this start.
  still_.reset();
  // The reset comes before all sensor tables, since it would undo what they set, and the sensor
  // gets 10 ms before the next write.
  WriteSensor(kSensorReset, 1);
  platform::SleepMs(10);
  WriteBridge(kRegHighBit, HighBit() ? 1 : 0);
  if (const HRESULT hr = WriteSensorBulk(ClockTable()); FAILED(hr)) return hr;
  if (const HRESULT hr = WriteSensorBulk(SensorTable()); FAILED(hr)) return hr;
  WriteSensorBulk(ImageQualityTable());  // the picture's tuning: the sensor streams without it
  ApplyMode();
  WriteSensor(kSensorStreaming, 1);
  if (const HRESULT hr = IspInit(kBayerRggb, kDemosaic); FAILED(hr)) return hr;
  // The bridge is started last, once the sensor has its mode and window and the ISP is set up; a
  // failed IspInit returns before this write.
  return WriteBridge(kRegStart, 1);
}

void CSonyCmosCam07::ApplyMode() {
  const std::uint8_t index = Resolution();
  // Limited to 2 in the same way as ResolutionSize and ModeTable, so bridge and sensor agree on
  // the readout for a larger index.
  WriteBridge(kRegMode, std::min<std::uint8_t>(index, 2));
  WriteSensorBulk(ModeTable(index));
  const Size size = ResolutionSize(index);
  // A mode change always opens the whole readout, so a smaller window set before it has to be
  // written again afterwards.
  SetWindow(static_cast<std::uint16_t>(size.width), static_cast<std::uint16_t>(size.height), 0, 0);
}

HRESULT CSonyCmosCam07::SetWindow(std::uint16_t w, std::uint16_t h, std::uint16_t x, std::uint16_t y) {
  // Both sizes are stored before anything is sent, because SetStreamSpeed computes the line length
  // from WindowWidth and SetExpoTime the frame length from WindowHeight.
  WindowWidth = w;
  WindowHeight = h;
  WriteSensorBulk(WindowPairs(SensorWindow(Resolution(), w, h, x, y), w, h));
  WriteBulk(OutputPairs(w, h));
  return ReapplySpeed();
}

void CSonyCmosCam07::ModelStop() {
  // Results are ignored throughout the stop, so one failed write does not keep the later ones from
  // going out.
  WriteBridge(kRegGate, 0);
  platform::SleepMs(10);
  WriteBridge(kRegGate, 0);
  WriteBridge(kRegSensorState, 3);
}

void CSonyCmosCam07::ModelStill(std::uint8_t resolution, bool enter, bool /*raw*/) {
  // The override must change before ApplyMode, which reads the readout through Resolution(). On
  // leaving, `resolution` is not used: clearing the override brings back the owner's readout.
  if (enter)
    still_ = resolution;
  else
    still_.reset();
  WriteSensor(kSensorStreaming, 0);
  platform::SleepMs(20);
  ApplyMode();
  platform::SleepMs(25);
  WriteSensor(kSensorStreaming, 1);
}

int CSonyCmosCam07::ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height,
                                   platform::Event* stop, std::uint32_t timeoutMs) {
  return ReadTrailedFrame(*this, frame, width, height, stop, timeoutMs, kTrailer);
}

HRESULT CSonyCmosCam07::SetExpoTime(std::uint32_t microseconds) {
  // The line count holds only for the line length at the time of the call: 807 lines last about 10
  // ms at 5944 clocks but about 20 ms at 11,856, so after a speed change the exposure has to be
  // computed anew.
  return WriteSensorBulk(ExposurePairs(Exposure(microseconds, LineLength, WindowHeight)));
}

HRESULT CSonyCmosCam07::SetExpoGain(std::uint16_t gainPercent) {
  return WriteSensorBulk(GainPairs(GainCode(gainPercent)));
}

HRESULT CSonyCmosCam07::SetStreamSpeed(std::uint32_t speed) {
  // The namespace is spelled out because the member LineLength hides the function of the same
  // name.
  LineLength = cmos07::LineLength(speed, Resolution(), UsbSpeedClass(Model), HighBit(), WindowWidth);
  return WriteSensorBulk(SpeedPairs(LineLength));
}

void CSonyCmosCam07::PresetPixelFormat(std::uint8_t /*oldFormat*/) {
  // HighBit() reads the owner's format, so the new format must already be in place when this is
  // called. The speed follows because the line length depends on the bit depth.
  WriteBridge(kRegHighBit, HighBit() ? 1 : 0);
  ReapplySpeed();
}

RoiRect CSonyCmosCam07::AlignRoi(const RoiRect& requested) {
  return AlignWindow(requested, ResolutionSize(Resolution()), Resolution());
}

void CSonyCmosCam07::WriteRoi(const RoiRect& rect) {
  const Size full = ResolutionSize(Resolution());
  const RoiRect r = rect.IsZero()
                        ? RoiRect{0, 0, static_cast<std::int32_t>(full.width), static_cast<std::int32_t>(full.height)}
                        : rect;
  // The rectangle is taken as it comes, without alignment or minimum size, so callers pass it
  // through AlignRoi first.
  SetWindow(static_cast<std::uint16_t>(r.Width()), static_cast<std::uint16_t>(r.Height()),
            static_cast<std::uint16_t>(r.left), static_cast<std::uint16_t>(r.top));
}

HRESULT CSonyCmosCam07::GetSensorTemperature(std::int16_t* tenthsCelsius) {
  const float celsius = ReadTemperature();
  if (celsius <= -2730.0f) return E_FAIL;  // no reading
  // The conversion cuts toward zero: 41.25 degrees is returned as 412. A null pointer still makes
  // the call report whether a reading exists.
  if (tenthsCelsius) *tenthsCelsius = static_cast<std::int16_t>(static_cast<double>(celsius) * 10.0);
  return S_OK;
}

HRESULT CSonyCmosCam07::GetFpgaVersion(std::uint32_t* version) {
  // Answers from the value ModelOpen read, without USB traffic; before a successful read it is 0.
  if (version) *version = fpgaVersion_;
  return S_OK;
}

}  // namespace vondra
