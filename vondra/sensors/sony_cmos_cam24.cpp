/*
 * Drives two 4K sensor families, 24 and 25, through a shared base that opens the camera, masks
 * register writes and picks the frame reader by trailer type. The free functions in cmos24 are
 * pure: they turn exposure, gain, speed and window requests into line counts, codes and register
 * rows, which the class methods then send. Starting and still capture both go through ApplyMode,
 * which loads the mode's registers and sets a full window, and SetWindow ends by applying the
 * stream speed again. Line length, window height and resolution index are therefore shared state:
 * exposure is computed from all three, so they must be current before SetExpoTime runs.
 */
#include "sensors/sony_cmos_cam24.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/log.h"
#include "control/pl_base.h"
#include "platform/clock.h"

namespace vondra {

using namespace cmos24;

namespace cmos24 {
namespace {

// In both size lists entry 0 is the full window and entry 1 the half-size mode, in the order
// ResolutionSize and the mode tables index them.
constexpr Size kSizes24[] = {{3840, 2160}, {1920, 1080}};
constexpr Size kSizes25[] = {{4096, 2160}, {2048, 1080}};

// One speed level: index 0 8-bit, index 0 high bit, index 1 on a USB 3 record; index 0 and
// index 1 on a USB 2 record.
struct SpeedRow {
  std::uint32_t i0, i0High, i1, usb2i0, usb2i1;
};
// Rows are stream speed levels, slowest first: a higher level means a shorter line. LineLength24
// chooses between this table and the next by FPGA generation and checks the level against this
// one's size, so both must keep the same number of rows.
constexpr SpeedRow kSpeed24Old[] = {{3000, 6000, 1540, 30000, 12000},
                                    {1500, 3000, 1012, 15000, 6000},
                                    {1012, 2024, 770, 10120, 3000},
                                    {770, 1540, 616, 7700, 2000},
                                    {680, 1384, 500, 6800, 1760}};
constexpr SpeedRow kSpeed24New[] = {{2660, 5320, 1328, 26600, 10608},
                                    {1330, 2660, 884, 13300, 5304},
                                    {890, 1780, 664, 8900, 2652},
                                    {666, 1332, 530, 6660, 1720},
                                    {600, 1200, 442, 6000, 1556}};
constexpr SpeedRow kSpeed25[] = {
    {1280, 2560, 1440, 12800, 6120}, {864, 1728, 960, 8640, 4080}, {640, 1280, 720, 6400, 3200}};
// Used for every level past the end of the table, whatever the USB speed, resolution index or FPGA
// generation.
constexpr std::uint32_t kTopSpeed24 = 500;
constexpr std::uint32_t kTopSpeed25 = 736;

// The bit depth changes the result only on USB 3 at index 0. USB 2 rows have no high-bit column,
// so the callers double the USB 2 value themselves; an index other than 1 reads as 0.
std::uint32_t FromRow(const SpeedRow& r, bool usb3, std::uint8_t index, bool highBit) {
  if (!usb3) return index == 1 ? r.usb2i1 : r.usb2i0;
  if (index == 1) return r.i1;
  return highBit ? r.i0High : r.i0;
}

// The 18 timing rows 0x3D18-0x3D29 of a mode table.
void AppendTiming(std::vector<Pair>& rows, const std::uint8_t (&values)[18]) {
  // The values go to consecutive registers, so their order in the array is their address: element
  // 17 lands on 0x3D29.
  for (std::uint16_t i = 0; i < 18; ++i) rows.push_back({static_cast<std::uint16_t>(0x3D18 + i), values[i]});
}

constexpr std::uint8_t kTimingFull[18] = {0xB7, 0x00, 0x67, 0x00, 0x6F, 0x00, 0xDF, 0x01, 0x6F,
                                          0x00, 0xCF, 0x00, 0x6F, 0x00, 0xB7, 0x00, 0x5F, 0x00};
constexpr std::uint8_t kTimingBinned[18] = {0x9F, 0x00, 0x57, 0x00, 0x57, 0x00, 0x87, 0x01, 0x5F,
                                            0x00, 0xA7, 0x00, 0x5F, 0x00, 0x97, 0x00, 0x4F, 0x00};

// Takes the double before the cast because converting a negative or too large value to 16 bits
// would be undefined. Minus infinity, the logarithm of a zero gain, clamps to 0 as well.
std::uint16_t Clamp16(double v, double high) { return static_cast<std::uint16_t>(std::clamp(v, 0.0, high)); }

}  // namespace

// Never fails: a family other than 24 gets the family 25 sizes, and an index other than 1 gets the
// full size.
Size ResolutionSize(int family, std::uint8_t index) {
  const Size* sizes = family == 24 ? kSizes24 : kSizes25;
  return sizes[index == 1 ? 1 : 0];
}

// The two ranges share the upper bound 0xFFF, so a version that passes NewFpga25 passes this test
// too. A version above 0xFFF passes neither and is handled as an old FPGA.
bool TimestampFpga25(std::uint32_t version) { return version >= 0x202 && version <= 0xFFF; }
bool NewFpga25(std::uint32_t version) { return version >= 0x500 && version <= 0xFFF; }

// Converts a time to whole lines, rounded to nearest, and places them in a frame so that frame
// minus shutter equals the line count. At 10000 us, 60 clocks and line length 666, 600000 / 666
// rounds to 901 lines; a 2160-line window gives frame 2250 and shutter 1349.
ExposureProgram Exposure24(std::uint32_t microseconds, double clocksPerUs, std::uint32_t lineLength,
                           std::uint8_t index, std::uint32_t windowHeight) {
  double lines = 0;
  // A zero line length skips the division and leaves 0 lines, which becomes the one-line minimum
  // below.
  if (lineLength != 0) lines = std::trunc(microseconds * clocksPerUs / lineLength + 0.5);
  // The cast on the next line is undefined for values of 2^32 and more. Line lengths from the
  // speed tables cannot reach that: the longest 32-bit time at 69.518 clocks and 442 per line is
  // about 675 million lines.
  if (lines >= 4294967296.0) lines = 0;
  auto n = static_cast<std::uint32_t>(lines);
  auto l16 = static_cast<std::uint16_t>(lineLength);
  if (n == 0) {
    n = 1;
  } else {
    // Longer lines instead of more of them; a line length that would pass 16 bits stops
    // the doubling and the count stays at what the shutter register holds.
    while (n > kMaxLines24 && l16 <= 0x7FFF) {
      // Halving the count while doubling the length keeps the exposure time, except that an odd
      // count loses one of the old lines. The loop condition on l16 guarantees that the doubling
      // below fits 16 bits.
      n /= 2;
      l16 = static_cast<std::uint16_t>(l16 * 2);
    }
    // Bites only when the line length could not be doubled any further; the exposure is then
    // shorter than requested.
    n = std::min(n, kMaxLines24);
  }
  ExposureProgram p;
  p.lines = n;
  p.lineLength = l16;
  // At index 1 the frame is fixed and the window height has no influence. At index 0 a smaller
  // window gives a shorter frame: 2160 lines make 2250, 372 lines make 462.
  p.frame = index == 1 ? 2250 : windowHeight + 90;
  if (n + 6 < p.frame) {
    p.shutter = p.frame - n;
  } else {
    // The exposure does not fit the frame, so the frame grows to hold it and the shutter stays at
    // its minimum of 6. With a 2250-line frame this starts at 2244 lines.
    p.frame = n + 6;
    p.shutter = 6;
  }
  return p;
}

// Shutter and frame are 20-bit values split low byte first over three registers, and the line
// length takes two. The rows sit between 0x3001 = 1 and 0x3001 = 0, the same bracket GainRows24
// and SetStreamSpeed use; keep new rows inside it.
std::vector<Pair> ExposureRows24(const ExposureProgram& p) {
  const auto b = [](std::uint32_t v) { return static_cast<std::uint16_t>(v); };
  return {{0x3001, 1},
          {0x3050, b(p.shutter & 0xFF)},
          {0x3051, b((p.shutter >> 8) & 0xFF)},
          {0x3052, b((p.shutter >> 16) & 0x0F)},
          {0x3024, b(p.frame & 0xFF)},
          {0x3025, b((p.frame >> 8) & 0xFF)},
          {0x3026, b((p.frame >> 16) & 0x0F)},
          {0x3028, b(p.lineLength & 0xFF)},
          {0x3029, b(p.lineLength >> 8)},
          {0x3001, 0}};
}

// Same scheme as Exposure24 with a fixed clock and a minimum shutter of 20, but the line length is
// never stretched. At 10000 us and line length 640, 494000 / 640 rounds to 772 lines; a 2160-line
// window gives frame 2214 and shutter 1442.
ExposureProgram Exposure25(std::uint32_t microseconds, std::uint32_t lineLength, std::uint8_t index,
                           std::uint32_t windowHeight) {
  double lines = 0;
  if (lineLength != 0) lines = std::trunc(microseconds * 49.4 / lineLength + 0.5);
  if (lines >= 4294967296.0) lines = 0;
  const std::uint32_t n = std::max<std::uint32_t>(static_cast<std::uint32_t>(lines), 1);
  ExposureProgram p;
  p.lines = n;
  p.lineLength = static_cast<std::uint16_t>(lineLength);
  p.frame = index == 1 ? 1134 : windowHeight + 54;
  // The sum is formed in 64 bits because the line count is not capped here, and a 32-bit sum near
  // the top would wrap and look small.
  if (std::uint64_t{n} + 20 < p.frame) {
    p.shutter = p.frame - n;
  } else {
    // 0xFFFFFFEB + 20 is exactly 0xFFFFFFFF; larger counts saturate there instead of wrapping to a
    // tiny frame.
    p.frame = n >= 0xFFFFFFEBu ? 0xFFFFFFFFu : n + 20;
    p.shutter = 20;
  }
  return p;
}

// The sensor's shutter bytes travel as values of one port register, with the byte's index in the
// upper half: shutter 1442 (0x05A2) goes out as 0x8DA2, 0x8E05, 0x8F00. The frame length goes to
// two FPGA registers instead, inside the same 0x0801 / 0x0800 bracket.
std::vector<Pair> ExposureRows25(const ExposureProgram& p) {
  const auto b = [](std::uint32_t v) { return static_cast<std::uint16_t>(v); };
  return {{0x1002, 0x0801},
          {0x1002, b(0x8D00 + (p.shutter & 0xFF))},
          {0x1002, b(0x8E00 + ((p.shutter >> 8) & 0xFF))},
          {0x1002, b(0x8F00 + ((p.shutter >> 16) & 0x0F))},
          {kRegFrameHigh, b(p.frame >> 16)},
          {kRegFrameLow, b(p.frame & 0xFFFF)},
          {0x1002, 0x0800}};
}

// The code is logarithmic: 100 percent gives 0, 200 percent gives 20 and 1000 percent gives 66.
// The largest 16-bit percentage reaches only 187, far below the upper clamp.
std::uint16_t GainCode24(std::uint16_t percent) {
  // Below 1x the code would wrap to a large gain: 1x is the least the sensor has.
  return Clamp16(std::trunc(200.0 / 3.0 * std::log10(percent * 0.01)), 0x7FF);
}

// Three times as fine as family 24: 200 percent gives 60 and 1000 percent gives 200. Here the
// upper clamp matters, since gains above about 359x would pass 9 bits.
std::uint16_t GainCode25(std::uint16_t percent) {
  return Clamp16(std::trunc(200.0 * std::log10(percent * 0.01)), 0x1FF);
}

std::vector<Pair> GainRows24(std::uint16_t code) {
  return {{0x3001, 1},
          {0x3084, static_cast<std::uint16_t>(code & 0xFF)},
          {0x3085, static_cast<std::uint16_t>((code >> 8) & 0x07)},
          {0x3001, 0}};
}

// The 9-bit code is split into a low byte under index 0x04 and one top bit under index 0x05. Code
// 300 (0x12C) becomes 0x042C and 0x0501.
std::vector<Pair> GainRows25(std::uint16_t code) {
  return {{0x1002, 0x0801},
          {0x1004, static_cast<std::uint16_t>(0x0400 + (code & 0xFF))},
          {0x1004, static_cast<std::uint16_t>(0x0500 + ((code >> 8) & 1))},
          {0x1002, 0x0800}};
}

// High bit depth on USB 2 doubles the row value, and the top speed as well: level 0 at index 0 on
// the old FPGA gives 60000, a level past the table gives 1000. 60000 is the largest result, so it
// still fits the 16-bit line length registers.
std::uint32_t LineLength24(std::uint32_t level, bool usb3, std::uint8_t index, bool highBit, bool newFpga) {
  const SpeedRow* rows = newFpga ? kSpeed24New : kSpeed24Old;
  const std::uint32_t l = level < std::size(kSpeed24Old) ? FromRow(rows[level], usb3, index, highBit) : kTopSpeed24;
  return !usb3 && highBit ? 2 * l : l;
}

// Three levels from the table, then the top speed. The USB 2 doubling works as in LineLength24:
// level 0 at index 0 with high bit depth gives 25600.
std::uint32_t LineLength25(std::uint32_t level, bool usb3, std::uint8_t index, bool highBit) {
  const std::uint32_t l = level < std::size(kSpeed25) ? FromRow(kSpeed25[level], usb3, index, highBit) : kTopSpeed25;
  return !usb3 && highBit ? 2 * l : l;
}

// The closing kSleep row is not a register: WriteSensorTable turns it into a 10 ms wait. Several
// of these registers are written again by ModeTable24, so a value changed here must be changed
// there too.
std::vector<Pair> BaseTable24(std::uint8_t index) {
  return {{0x3008, 0x7F}, {0x3009, 0x00}, {0x300A, 0x5B}, {0x300B, 0x50}, {0x3114, 0x02},
          {0x3119, 0x00}, {0x311C, static_cast<std::uint16_t>(index == 0 ? 0xC0 : 0x9B)},
          {0x311D, 0x00}, {0x3804, 0x02}, {0x3807, 0x60}, {0x3D04, 0x48}, {0x3D05, 0x09},
          {0x3D0C, 0x01}, {kSleep, 10}};
}

std::vector<Pair> AnalogueTable24() {
  return {{0x3324, 0x00}, {0x3366, 0x19}, {0x340C, 0x4D}, {0x3416, 0x10}, {0x3417, 0x13}, {0x3432, 0x93},
          {0x34CE, 0x1E}, {0x34CF, 0x1E}, {0x34DC, 0x80}, {0x351C, 0x03}, {0x35A2, 0x9C}, {0x35AC, 0x08},
          {0x35C0, 0xFA}, {0x35C2, 0x4E}, {0x3608, 0x41}, {0x360A, 0x47}, {0x361E, 0x4A}, {0x3630, 0x43},
          {0x3632, 0x47}, {0x363C, 0x41}, {0x363E, 0x4A}, {0x3648, 0x41}, {0x364A, 0x47}, {0x3660, 0x04},
          {0x3676, 0x3F}, {0x367A, 0x3F}, {0x36A4, 0x41}};
}

// An index other than 0 gets the second set. The two sets do not cover the same registers: 0x3020,
// 0x3021 and 0x30D5 appear only in the second, so going back to index 0 leaves them as they were.
std::vector<Pair> ModeTable24(std::uint8_t index) {
  std::vector<Pair> rows = {{0x3008, 0x7F}, {0x3009, 0x00}, {0x300A, 0x5B}, {0x300B, 0x50}};
  if (index == 0) {
    rows.insert(rows.end(), {{0x301C, 0x04}, {0x3022, 0x00}, {0x3030, 0x01}, {0x3031, 0x01}, {0x3032, 0x01},
                             {0x3114, 0x02}, {0x3119, 0x00}, {0x311C, 0xC0}, {0x311D, 0x00}, {0x3804, 0x02},
                             {0x3807, 0x60}, {0x3D01, 0x03}, {0x3D04, 0x48}, {0x3D05, 0x09}, {0x3D0C, 0x01}});
    AppendTiming(rows, kTimingFull);
  } else {
    rows.insert(rows.end(), {{0x301C, 0x00}, {0x3020, 0x01}, {0x3021, 0x01}, {0x3022, 0x01}, {0x3030, 0x01},
                             {0x3031, 0x00}, {0x3032, 0x01}, {0x30D5, 0x02}, {0x3114, 0x02}, {0x3119, 0x00},
                             {0x311C, 0x9B}, {0x311D, 0x00}, {0x3804, 0x02}, {0x3807, 0x60}, {0x3D01, 0x03},
                             {0x3D04, 0x48}, {0x3D05, 0x09}, {0x3D0C, 0x01}});
    AppendTiming(rows, kTimingBinned);
  }
  return rows;
}

// The same register appears many times on purpose: the value's upper byte selects an inner
// register and the lower byte is its content. InitSensor sends 1, 2 and 3 in that order, 3 being
// the default case.
std::vector<Pair> PortTable25(int which) {
  switch (which) {
    case 1:
      return {{0x1002, 0x8916}, {0x1002, 0x8A00}, {0x1002, 0x8B16}, {0x1002, 0x8C00}};
    case 2:
      return {{0x1012, 0x0220}, {0x1012, 0x1703}, {0x1007, 0x1878}, {0x1007, 0x190C}, {0x1012, 0x1E03},
              {0x1004, 0x2603}, {0x1012, 0x3D24}, {0x1012, 0x4009}, {0x1012, 0x416A}, {0x1012, 0x4AC0},
              {0x1003, 0x6540}, {0x1003, 0x6600}, {0x100F, 0x701E}, {0x100F, 0x7100}, {0x100F, 0x7267},
              {0x100F, 0x7301}, {0x100F, 0x741E}, {0x100F, 0x7500}, {0x100F, 0x7667}, {0x100F, 0x7701},
              {0x1002, 0x7980}, {0x1012, 0x9406}};
    default:
      return {{0x1002, 0x0510}, {0x1002, 0x0E01}, {0x1002, 0x1B00}, {0x1002, 0x1C10},
              {0x1002, 0x9E0A}, {0x1002, 0xA008}, {0x1004, 0x1209}, {0x1002, 0x36F0}};
  }
}

// Rounds the left and top edges down and the right and bottom edges up, so the result covers the
// request. For family 24, left 100 and right 500 become 96 and 504.
RoiRect AlignWindow(int family, const RoiRect& in, std::uint8_t index) {
  const std::int32_t column = family == 24 ? 24 : 8;
  RoiRect r{in.left / column * column, in.top / 4 * 4, (in.right + column - 1) / column * column,
            (in.bottom + 3) / 4 * 4};
  // At index 1 only the rounding applies: no minimum size, and a zero rectangle stays zero for
  // WriteRoi to replace with the full size.
  if (index != 0) return r;
  const Size full = ResolutionSize(family, 0);
  const auto fw = static_cast<std::int32_t>(full.width);
  const auto fh = static_cast<std::int32_t>(full.height);
  if (in.IsZero()) return RoiRect{0, 0, fw, fh};
  // The minimums are multiples of the alignment steps (312 = 13 x 24, 372 = 93 x 4), so growing a
  // window keeps it aligned. Keep that when changing them.
  const std::int32_t minWidth = family == 24 ? 312 : 320;
  const std::int32_t minHeight = family == 24 ? 372 : 16;
  if (r.Width() < minWidth) {
    // Grows toward the side with more room so the window stays on the sensor. For family 24, 96 to
    // 120 has more space on the right and becomes 96 to 408.
    if (r.left < fw - r.right)
      r.right = r.left + minWidth;
    else
      r.left = r.right - minWidth;
  }
  if (r.Height() < minHeight) {
    if (r.top < fh - r.bottom)
      r.bottom = r.top + minHeight;
    else
      r.top = r.bottom - minHeight;
  }
  return r;
}

}  // namespace cmos24

namespace {
constexpr std::uint8_t kBulkEndpoint = 1;
constexpr std::uint32_t kQueueDepth = 4;
// Single FPGA writes use this request and family 24's sensor registers use the next one. Family 25
// has no sensor request here: its sensor is reached through FPGA port registers.
constexpr std::uint8_t kWriteRequest = 0x0B;
constexpr std::uint8_t kSensorRequest = 0x26;
constexpr std::uint8_t kCapabilityRequest = 0x10;
constexpr std::uint8_t kDirIn = 1;
}  // namespace

// ---------------------------------------------------------------- shared

CSonyCmos4k::CSonyCmos4k(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path, int family,
                         std::uint32_t lineLength, std::uint32_t windowHeight)
    : CSonyCmos(usb, nullptr, kBulkEndpoint, model, store, path, kQueueDepth, 0),
      LineLength(lineLength),
      WindowHeight(windowHeight),
      family_(family) {}

// Register and value are both XORed with the current scrambler word, which is fetched for each
// write and must be the same for the two.
HRESULT CSonyCmos4k::WriteFpga(std::uint16_t reg, std::uint16_t value) {
  const std::uint16_t w = ScramblerWord();
  return VenCmd(kWriteRequest, static_cast<std::uint16_t>(reg ^ w), static_cast<std::uint16_t>(value ^ w));
}

// Flattens the pairs to register, value, register, value and passes the count in words, twice the
// number of pairs. Unlike WriteFpga, it applies no mask here.
HRESULT CSonyCmos4k::WriteFpgaTable(const std::vector<Pair>& pairs) {
  std::vector<std::uint16_t> words;
  words.reserve(pairs.size() * 2);
  for (const auto& [reg, value] : pairs) {
    words.push_back(reg);
    words.push_back(value);
  }
  return WriteRegTable(words.data(), static_cast<std::uint32_t>(words.size()));
}

// Without an owner format the camera counts as 8-bit.
bool CSonyCmos4k::HighBit() const { return OwnerFormat != nullptr && HighBitMode(Model, *OwnerFormat); }

void CSonyCmos4k::SetStill(std::uint8_t resolution, bool enter) {
  if (enter)
    still_ = resolution;
  else
    still_.reset();
}

// Opens the device, then polls the chip id every 100 ms for up to 2 s, waiting before the first
// read. The FPGA version read at the end is cached and later decides the trailer type and register
// variants, so its failure fails the open.
HRESULT CSonyCmos4k::ModelOpen() {
  if (const HRESULT hr = bOpenUSB(true, false); FAILED(hr)) return hr;
  ChipIdPoll poll;
  poll.step = "OpenUSB";
  poll.intervalMs = 100;
  poll.timeoutMs = 2000;
  poll.sleepBefore = true;
  poll.expected = family_ == 24 ? kChipId24 : kChipId25;
  // Family 24 exists with two chip ids and either is accepted.
  if (family_ == 24) poll.alternative = kChipId24Variant;
  if (const HRESULT hr = PollChipId(poll,
                                    [this](std::uint32_t* id) {
                                      std::uint16_t v = 0;
                                      const HRESULT r = VenReadReg(kRegChipId, &v);
                                      *id = v;
                                      return r;
                                    });
      FAILED(hr))
    return hr;
  std::uint8_t caps = 0;
  std::uint32_t got = 0;
  // Optional: if the request fails or returns no byte, FirmwareLevel keeps its value and the open
  // goes on.
  if (SUCCEEDED(VenReq({kDirIn, kCapabilityRequest, 0, 0}, &caps, 1, &got)) && got == 1) FirmwareLevel = caps;
  return VenReadReg(kRegFpgaVersion, &FpgaVersion);
}

HRESULT CSonyCmos4k::ModelStart(const ModelStartRequest& /*start*/) {
  // Drops a still resolution left from an earlier session so InitSensor programs the preview mode.
  // The start request itself is not used.
  still_.reset();
  return InitSensor();
}

int CSonyCmos4k::ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                                std::uint32_t timeoutMs) {
  if (family_ == 24) return ReadTrailedFrame(*this, frame, width, height, stop, timeoutMs, kTrailer24);
  // The older FPGAs send a shorter trailer without sequence number or time stamp.
  if (!TimestampFpga25(FpgaVersion))
    return ReadFamilyFrame(*this, frame, width, height, stop, timeoutMs, kShortTrailer25);
  return ReadTrailedFrame(*this, frame, width, height, stop, timeoutMs, kTrailer25);
}

HRESULT CSonyCmos4k::GetFpgaVersion(std::uint32_t* version) {
  if (version) *version = FpgaVersion;
  return S_OK;
}

void CSonyCmos4k::PresetPixelFormat(std::uint8_t high) {
  WriteFpga(kRegHighBit, high & 0xFF);
  // The line length depends on the bit depth, so the speed has to be applied again after a format
  // change.
  ReapplySpeed();
}

RoiRect CSonyCmos4k::AlignRoi(const RoiRect& requested) { return AlignWindow(family_, requested, Resolution()); }

// ---------------------------------------------------------------- family 24

CSonyCmosCam24::CSonyCmosCam24(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : CSonyCmos4k(usb, model, store, path, 24, kInitialLineLength24, 3840) {}

HRESULT CSonyCmosCam24::WriteSensor(std::uint16_t address, std::uint16_t value) {
  const std::uint16_t w = ScramblerWord();
  return VenCmd(kSensorRequest, static_cast<std::uint16_t>(address ^ w), static_cast<std::uint16_t>(value ^ w));
}

// Stops at the first failed write, leaving the later rows unsent. Rows marked kSleep pause for
// their value in milliseconds.
HRESULT CSonyCmosCam24::WriteSensorTable(const std::vector<Pair>& table) {
  for (const auto& [reg, value] : table) {
    if (reg == kSleep) {
      platform::SleepMs(value);
      continue;
    }
    if (const HRESULT hr = WriteSensor(reg, value); FAILED(hr)) return hr;
  }
  return S_OK;
}

// Loads the tables while the sensor is held, then releases it with 0x3000 = 0, a 20 ms wait and
// 0x3002 = 0, the reverse of the order in ModelStop. The FPGA start register comes last, after the
// sensor and the image pipeline are set up.
HRESULT CSonyCmosCam24::InitSensor() {
  platform::SleepMs(100);
  if (const HRESULT hr = WriteFpga(kRegMode, 0); FAILED(hr)) return hr;
  platform::SleepMs(10);
  if (const HRESULT hr = WriteSensorTable(BaseTable24(Resolution())); FAILED(hr)) return hr;
  if (const HRESULT hr = WriteSensorTable(AnalogueTable24()); FAILED(hr)) return hr;
  WriteFpga(kRegHighBit, HighBit() ? 1 : 0);
  WriteSensor(0x30DC, 0x04);
  ApplyMode();
  if (const HRESULT hr = WriteSensorTable({{0x3000, 0}, {kSleep, 20}, {0x3002, 0}}); FAILED(hr)) return hr;
  if (const HRESULT hr = IspInit(2, 2); FAILED(hr)) return hr;
  return WriteFpga(kRegStart, 1);
}

// Always ends with the full window of the mode, so a region set earlier is lost and must be
// written again. An index above 1 changes nothing.
void CSonyCmosCam24::ApplyMode() {
  const std::uint8_t index = Resolution();
  if (index > 1) return;
  if (NewFpga()) WriteFpga(kRegMode, index);
  WriteSensorTable(ModeTable24(index));
  const Size size = ResolutionSize(24, index);
  SetWindow(size.width, size.height, 0, 0);
}

// At index 0 the sensor crops, with 48 extra columns and rows, and the FPGA gets fixed offsets. At
// index 1 the sensor registers stay untouched and the FPGA crops by offset. FPGA widths count
// groups of 4 pixels: 3840 is written as 960.
HRESULT CSonyCmosCam24::SetWindow(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y) {
  // Must be set before ReapplySpeed at the end, because on the newer FPGA that call leads to a new
  // exposure, which takes its frame length from this height.
  WindowHeight = h;
  const auto v = [](std::uint32_t n) { return static_cast<std::uint16_t>(n); };
  const std::uint8_t index = Resolution();
  if (index == 0) {
    WriteSensorTable({{0x303C, v(x & 0xFF)},
                      {0x303D, v((x >> 8) & 0x1F)},
                      {0x303E, v((w + 48) & 0xFF)},
                      {0x303F, v(((w + 48) >> 8) & 0x1F)},
                      {0x3044, v(y & 0xFF)},
                      {0x3045, v((y >> 8) & 0x1F)},
                      {0x3046, v((h + 48) & 0xFF)},
                      {0x3047, v(((h + 48) >> 8) & 0x1F)}});
    // Board revisions 0 and 1 need other fixed offsets for the first column and row.
    const bool early = GetRevision() < 2;
    WriteFpga(kRegWidth, v(w / 4));
    WriteFpga(kRegHeight, v(h));
    WriteFpga(kRegColumn, early ? 1 : 8);
    WriteFpga(kRegRow, early ? 12 : 10);
  } else if (index == 1) {
    WriteFpga(kRegWidth, v(w / 4));
    WriteFpga(kRegHeight, v(h));
    WriteFpga(kRegColumn, v((x + 4) / 4));
    WriteFpga(kRegRow, v(y + 4));
  }
  return ReapplySpeed();
}

void CSonyCmosCam24::ModelStop() {
  WriteSensorTable({{0x3002, 1}, {0x3000, 1}});
  platform::SleepMs(20);
}

// Entering and leaving take the same path: switch the resolution first, hold the sensor, load the
// mode, then release it. The waits separate the hold, the new registers and the two release
// writes.
void CSonyCmosCam24::ModelStill(std::uint8_t resolution, bool enter, bool /*raw*/) {
  SetStill(resolution, enter);
  WriteSensorTable({{0x3002, 1}, {0x3000, 1}, {kSleep, 20}});
  ApplyMode();
  WriteSensorTable({{kSleep, 25}, {0x3000, 0}, {kSleep, 20}, {0x3002, 0}});
}

HRESULT CSonyCmosCam24::SetExpoTime(std::uint32_t microseconds) {
  // The two FPGA generations run at different clocks, so the same time gives a different line
  // count: 10000 us at line length 1000 is 600 lines on the newer one and 695 on the older.
  const double clocks = NewFpga() ? 60.0 : 69.518;
  const ExposureProgram p = Exposure24(microseconds, clocks, LineLength, Resolution(), WindowHeight);
  if (const HRESULT hr = WriteSensorTable(ExposureRows24(p)); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT CSonyCmosCam24::SetExpoGain(std::uint16_t gainPercent) {
  if (const HRESULT hr = WriteSensorTable(GainRows24(GainCode24(gainPercent))); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT CSonyCmosCam24::SetStreamSpeed(std::uint32_t speed) {
  // Resolution, bit depth or USB speed changes alter the result for the same level, which is why
  // SetWindow and PresetPixelFormat apply the speed again.
  LineLength = LineLength24(speed, UsbSpeedClass(Model), Resolution(), HighBit(), NewFpga());
  const auto l = static_cast<std::uint16_t>(LineLength);
  if (const HRESULT hr = WriteSensorTable({{0x3001, 1}, {0x3028, static_cast<std::uint16_t>(l & 0xFF)},
                                           {0x3029, static_cast<std::uint16_t>(l >> 8)}, {0x3001, 0}});
      FAILED(hr))
    return hr;
  // The newer FPGA's exposure carries the line length: write it again with the new one.
  if (NewFpga())
    if (PlBase* control = Control()) control->CallExpoGain();
  return S_OK;
}

HRESULT CSonyCmosCam24::SetConversionGain(std::uint32_t value) { return WriteSensor(0x3034, value ? 1 : 0); }

HRESULT CSonyCmosCam24::GetSensorTemperature(std::int16_t* tenthsCelsius) {
  const float celsius = ReadTemperature();
  if (celsius <= -2730.0f) return E_FAIL;
  // Converts to tenths and drops the rest: 36.57 becomes 365. A null pointer is allowed and only
  // skips the store.
  if (tenthsCelsius) *tenthsCelsius = static_cast<std::int16_t>(celsius * 10.0f);
  return S_OK;
}

void CSonyCmosCam24::WriteRoi(const RoiRect& rect) {
  const std::uint8_t index = Resolution();
  RoiRect r = rect;
  if (r.IsZero()) {
    const Size size = ResolutionSize(24, index);
    r = RoiRect{0, 0, static_cast<std::int32_t>(size.width), static_cast<std::int32_t>(size.height)};
  }
  // At index 0 the sensor counts columns from the opposite edge, so x is measured from the right:
  // a window from 96 to 504 starts at 3840 - 504 = 3336. Index 1 is cropped by the FPGA and uses
  // the left edge directly.
  const std::int32_t x = index == 1 ? r.left : static_cast<std::int32_t>(ResolutionSize(24, 0).width) - r.right;
  SetWindow(static_cast<std::uint32_t>(r.Width()), static_cast<std::uint32_t>(r.Height()),
            static_cast<std::uint32_t>(std::max(x, 0)), static_cast<std::uint32_t>(r.top));
}

// ---------------------------------------------------------------- family 25

CSonyCmosCam25::CSonyCmosCam25(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : CSonyCmos4k(usb, model, store, path, 25, kInitialLineLength25, 4096) {}

// The counter is put to 0 and held there for 10 ms before the new count, so a count of 0 simply
// leaves it stopped.
HRESULT CSonyCmosCam25::RestartFrameCounter(std::uint16_t count) {
  WriteFpga(kRegFrameCounter, 0);
  platform::SleepMs(10);
  return WriteFpga(kRegFrameCounter, count);
}

// Port tables come first, then the mode, then 0x1002 = 0 releases the sensor, and 25 ms later the
// frame counter is set free. The start register is written only on FPGAs that send time stamps.
HRESULT CSonyCmosCam25::InitSensor() {
  platform::SleepMs(30);
  if (const HRESULT hr = WriteFpgaTable(PortTable25(1)); FAILED(hr)) return hr;
  if (const HRESULT hr = WriteFpgaTable(PortTable25(2)); FAILED(hr)) return hr;
  WriteFpga(kRegHighBit, HighBit() ? 1 : 0);
  if (const HRESULT hr = WriteFpgaTable(PortTable25(3)); FAILED(hr)) return hr;
  ApplyMode();
  WriteFpga(0x1002, 0x0000);
  platform::SleepMs(25);
  RestartFrameCounter(kFrameCounterFree);
  if (const HRESULT hr = IspInit(4, 2); FAILED(hr)) return hr;
  if (TimestampFpga25(FpgaVersion)) WriteFpga(kRegStart, 1);
  return S_OK;
}

void CSonyCmosCam25::ApplyMode() {
  const std::uint8_t index = Resolution();
  if (index > 1) return;
  if (NewFpga()) WriteFpga(kRegMode, index);
  WriteFpgaTable(index == 0 ? std::vector<Pair>{{0x1002, 0x0D00}, {0x1005, 0x0003}}
                            : std::vector<Pair>{{0x1002, 0x0D11}, {0x1005, 0x0000}});
  const Size size = ResolutionSize(25, index);
  SetWindow(size.width, size.height, 0, 0);
}

// Works like family 24's version with a margin of 16. The newer FPGA counts widths in groups of 4
// pixels and the older in groups of 8, so 4096 is written as 1024 or 512.
HRESULT CSonyCmosCam25::SetWindow(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y) {
  const auto b = [](std::uint32_t n) { return static_cast<std::uint8_t>(n); };
  const auto v = [](std::uint32_t n) { return static_cast<std::uint16_t>(n); };
  const bool newer = NewFpga();
  const std::uint32_t divisor = newer ? 4 : 8;
  const std::uint8_t index = Resolution();
  if (index == 0) {
    // Stored only at index 0, since Exposure25 uses a fixed frame length at index 1; returning to
    // index 0 goes through ApplyMode, which sets it again.
    WindowHeight = h;
    WriteFpgaTable({Port(0x1005, 0x10, b(x & 0xFF)), Port(0x1005, 0x11, b((x >> 8) & 0x1F)),
                    Port(0x1005, 0x12, b(y & 0xFF)), Port(0x1005, 0x13, b((y >> 8) & 0x0F)),
                    Port(0x1005, 0x14, b((w + 16) & 0xFF)), Port(0x1005, 0x15, b(((w + 16) >> 8) & 0x1F)),
                    Port(0x1005, 0x16, b((h + 16) & 0xFF)), Port(0x1005, 0x17, b(((h + 16) >> 8) & 0x0F))});
    WriteFpga(kRegWidth, v(w / divisor));
    WriteFpga(kRegHeight, v(h));
    WriteFpga(kRegColumn, newer ? 2 : 1);
    WriteFpga(kRegRow, 20);
  } else if (index == 1) {
    WriteFpga(kRegWidth, v(w / divisor));
    WriteFpga(kRegHeight, v(h));
    WriteFpga(kRegColumn, v((x + 8) / divisor));
    WriteFpga(kRegRow, v(y + 16));
  }
  return ReapplySpeed();
}

void CSonyCmosCam25::ModelStop() {
  WriteFpga(kRegFrameCounter, 0);
  WriteFpga(0x1002, 0x0001);
}

// Stops the frame counter and the sensor before the mode changes, and restarts them in the order
// InitSensor uses.
void CSonyCmosCam25::ModelStill(std::uint8_t resolution, bool enter, bool /*raw*/) {
  SetStill(resolution, enter);
  RestartFrameCounter(0);
  WriteFpga(0x1002, 0x0001);
  ApplyMode();
  WriteFpga(0x1002, 0x0000);
  platform::SleepMs(25);
  RestartFrameCounter(kFrameCounterFree);
}

HRESULT CSonyCmosCam25::SetExpoTime(std::uint32_t microseconds) {
  return WriteFpgaTable(ExposureRows25(Exposure25(microseconds, LineLength, Resolution(), WindowHeight)));
}

HRESULT CSonyCmosCam25::SetExpoGain(std::uint16_t gainPercent) {
  return WriteFpgaTable(GainRows25(GainCode25(gainPercent)));
}

HRESULT CSonyCmosCam25::SetStreamSpeed(std::uint32_t speed) {
  LineLength = LineLength25(speed, UsbSpeedClass(Model), Resolution(), HighBit());
  return WriteFpga(kRegLineLength, static_cast<std::uint16_t>(LineLength));
}

HRESULT CSonyCmosCam25::SetBlackLevel(std::uint32_t value) {
  // The register works on a 12-bit scale, so an 8-bit level is multiplied by 16: level 10 becomes
  // 160 and goes out as 0x54A0 and 0x5500. Bits above the twelfth are dropped.
  const std::uint32_t v = HighBit() ? value : value * 16;
  WriteFpga(0x1004, static_cast<std::uint16_t>(0x5400 + (v & 0xFF)));
  return WriteFpga(0x1004, static_cast<std::uint16_t>(0x5500 + ((v >> 8) & 0x0F)));
}

HRESULT CSonyCmosCam25::GetSensorTemperature(std::int16_t* tenthsCelsius) {
  return ReadSonyTemperature(tenthsCelsius);
}

void CSonyCmosCam25::WriteRoi(const RoiRect& rect) {
  const std::uint8_t index = Resolution();
  RoiRect r = rect;
  if (r.IsZero()) {
    const Size size = ResolutionSize(25, index);
    r = RoiRect{0, 0, static_cast<std::int32_t>(size.width), static_cast<std::int32_t>(size.height)};
  }
  // Here the rows are mirrored instead of the columns: at index 0 a window from 100 to 500 starts
  // at 2160 - 500 = 1660. A bottom edge past the sensor would make this negative, so it is held at
  // 0 below.
  const std::int32_t y = index == 1 ? r.top : static_cast<std::int32_t>(ResolutionSize(25, 0).height) - r.bottom;
  SetWindow(static_cast<std::uint32_t>(r.Width()), static_cast<std::uint32_t>(r.Height()),
            static_cast<std::uint32_t>(r.left), static_cast<std::uint32_t>(std::max(y, 0)));
}

}  // namespace vondra
