/*
 * Drives a CMOS camera through a USB bridge: free functions in cmos02 compute register pairs from
 * plain numbers, and the class methods send them. ApplyMode loads the readout's table and opens
 * its full window; SetWindow stores the window size and reapplies the speed, which derives packet
 * layout and LineLength from it. SetExpoTime uses both LineLength and WindowHeight, so it belongs
 * after a change of mode, window or speed. Tables go out in bulk, single bridge registers through
 * WriteBridge. Stills reuse the same path with another readout index while the gate is closed.
 */
#include "sensors/sony_cmos_cam02.h"

#include <algorithm>
#include <iterator>

#include "control/pl_base.h"
#include "platform/clock.h"

namespace vondra {

using namespace cmos02;

namespace cmos02 {
namespace {

constexpr Size kSizes[] = {{4928, 4928}, {2464, 2464}, {1648, 1648}};

// Many rows repeat a port, with the sub-address in the high byte of the value and the data in the
// low byte, so these are successive writes and not duplicates. The order has to be kept.
constexpr Pair kStart[] = {
    {0x1000, 0x5001}, {0x1002, 0x0188}, {0x1003, 0x8700}, {0x1002, 0x6833}, {0x1002, 0x6900}, {0x1002, 0x6A33},
    {0x1002, 0x6B00}, {0x1002, 0x6C33}, {0x1002, 0x6D00}, {0x1002, 0x0607}, {0x1007, 0x8FFF}, {0x1020, 0x3310},
    {0x1020, 0x3410}, {0x1020, 0x3700}, {0x1020, 0x3800}, {0x1000, 0x0301}, {0x1002, 0x0A2D}, {0x1008, 0x3A8A},
    {0x1008, 0x3B00}, {0x1008, 0x438A}, {0x1008, 0x4400}, {0x1002, 0x1415}, {0x1002, 0x1500}, {0x1002, 0x1A15},
    {0x1002, 0x1B00}, {0x1002, 0x2015}, {0x1002, 0x2100}, {0x1002, 0x2E0C}, {0x1002, 0x2F00}, {0x1002, 0x3411},
    {0x1002, 0x3500}, {0x1002, 0x3A18}, {0x1002, 0x3B00}, {0x1007, 0xB100}, {0x1007, 0xD100}, {0x101A, 0x0B01},
    {0x1007, 0xE101}, {0x1000, 0x0C01},
};

constexpr Pair kStartTail[] = {
    {0x1000, 0x0201}, {0x1019, 0x0001}, {0x101F, 0x0602}, {0x101F, 0x0A00}, {0x1000, 0x0600},
    {0x1000, 0x0100}, {0x1000, 0x1200}, {0x1000, 0x1300}, {0x1000, 0x1400}, {0x1000, 0x1500},
};

// Row positions matter: kMode1 and kMode2 replace rows by number, so adding or removing a row here
// shifts the patches after it.
constexpr Pair kMode0[] = {
    {0x1000, 0x0500}, {0x1002, 0x9614}, {0x1002, 0x9814}, {0x1002, 0x9A14}, {0x1002, 0x9C16}, {0x1002, 0x9E16},
    {0x1002, 0xA016}, {0x1002, 0xA21C}, {0x1002, 0xA41C}, {0x1002, 0xA61C}, {0x1002, 0xFC7F}, {0x1002, 0xFE00},
    {0x1003, 0x0000}, {0x1003, 0x0100}, {0x1003, 0x0500}, {0x1003, 0x0600}, {0x1003, 0x1501}, {0x1003, 0x8603},
    {0x1004, 0x1C01}, {0x1004, 0x4600}, {0x1004, 0x4E00}, {0x1004, 0x4F00}, {0x1006, 0x3C17}, {0x1007, 0x45FF},
    {0x1007, 0x460F}, {0x1007, 0x4700}, {0x1007, 0x8930}, {0x1008, 0x3A8A}, {0x1008, 0x438A}, {0x100A, 0x4108},
    {0x1011, 0x3026}, {0x1011, 0x3200}, {0x1011, 0x3400}, {0x1011, 0x3628}, {0x1011, 0x3803}, {0x1011, 0x3A17},
    {0x1011, 0x3C1D}, {0x1011, 0x3E05}, {0x1011, 0xE078}, {0x1019, 0x0901}, {0x1019, 0x1D01}, {0x101A, 0x0000},
    {0x101A, 0x3200}, {0x101C, 0x0041}, {0x101C, 0x0220}, {0x101C, 0x0305}, {0x101C, 0x04C2}, {0x101C, 0x0501},
    {0x101C, 0x06C2}, {0x101C, 0x0701}, {0x101C, 0x0804}, {0x101C, 0x0901}, {0x101F, 0x0602},
};

// A patch for one kMode0 row. Number 12, for instance, turns {0x1002, 0xFE00} into {0x1002,
// 0xFE01}: port and high byte stay and the low byte changes.
struct Entry {
  std::size_t number;  // from 1
  Pair pair;
};
// The binned readouts differ from the full one in these entries.
constexpr Entry kMode1[] = {
    {1, {0x1000, 0x0506}},  {12, {0x1002, 0xFE01}}, {13, {0x1003, 0x002B}}, {14, {0x1003, 0x0130}},
    {15, {0x1003, 0x0503}}, {16, {0x1003, 0x060F}}, {17, {0x1003, 0x1500}}, {19, {0x1004, 0x1C04}},
    {21, {0x1004, 0x4E1E}}, {22, {0x1004, 0x4F1E}}, {24, {0x1007, 0x4500}}, {25, {0x1007, 0x4600}},
    {26, {0x1007, 0x4714}}, {27, {0x1007, 0x892B}}, {44, {0x101C, 0x0037}}, {45, {0x101C, 0x02A6}},
    {46, {0x101C, 0x0302}}, {47, {0x101C, 0x0440}}, {49, {0x101C, 0x0640}}, {51, {0x101C, 0x08DC}},
    {52, {0x101C, 0x0900}},
};
constexpr Entry kMode2[] = {{1, {0x1000, 0x0509}}, {45, {0x101C, 0x02D8}}, {46, {0x101C, 0x0301}}};

// [level 0..2][index 0..2] -> {USB 3 high bit, USB 3, USB 2 high bit, USB 2}.
struct LineRow {
  std::uint32_t usb3High, usb3, usb2High, usb2;
};
// Values have to fit 16 bits, because SpeedPairs sends them as one word. High bit depth doubles
// the 8-bit line except in the first USB 2 pair, where twice 40000 would not fit and 65530 is
// used.
constexpr LineRow kLines[3][3] = {
    {{9520, 4760, 65530, 40000}, {4896, 2448, 40000, 20000}, {3360, 1680, 28000, 14000}},
    {{6332, 3166, 53200, 26600}, {3256, 1628, 26600, 13300}, {2236, 1118, 18620, 9310}},
    {{4760, 2380, 40000, 20000}, {2448, 1224, 20000, 10000}, {1680, 840, 14000, 7000}},
};

constexpr Pair Page0(std::uint16_t word) { return {kPortSensor, word}; }

}  // namespace

Size ResolutionSize(std::uint8_t index) { return index < std::size(kSizes) ? kSizes[index] : kSizes[0]; }

std::vector<Pair> StartTable() { return {std::begin(kStart), std::end(kStart)}; }
std::vector<Pair> StartTableTail() { return {std::begin(kStartTail), std::end(kStartTail)}; }

// Starts from the full readout and patches it. Index 2 gets the kMode1 patches first and then
// three of its own, which overwrite rows 1, 45 and 46 again, so the two loops cannot be swapped.
// Other indexes return the full readout.
std::vector<Pair> ModeTable(std::uint8_t index) {
  std::vector<Pair> rows(std::begin(kMode0), std::end(kMode0));
  if (index == 1 || index == 2)
    for (const Entry& e : kMode1) rows[e.number - 1] = e.pair;
  if (index == 2)
    for (const Entry& e : kMode2) rows[e.number - 1] = e.pair;
  return rows;
}

// Margin is the distance from the window's right edge to the readout's right edge, not a left
// offset. The full 4928 x 4928 window at index 0 gives s = 128, u = 2600, t = 44 and rows = 2477,
// so the row count goes out as 0x39AD and 0x3A09.
std::vector<Pair> WindowPairs(std::uint8_t index, std::uint16_t width, std::uint16_t height, std::uint16_t margin,
                              std::uint16_t top) {
  std::uint32_t k = 128, x = 272, y = top / 4u, v = 13;
  std::uint16_t z = 0x59, mode = 0x8908;
  if (index == 1) {
    k = 4, y = top / 2u, v = 8, z = 0x36, mode = 0x8904;
  } else if (index == 2) {
    k = 31, x = 120, y = 3u * top / 4u, v = 6, z = 0x2B, mode = 0x8906;
  }
  const std::uint32_t s = margin / 2u + k;
  const std::uint32_t u = (width + x) / 2u;
  const std::uint32_t t = y + 44;
  const std::uint32_t rows = height / 2u + v;
  // The masks at the calls keep the data within the low byte, so the sum cannot spill into the
  // sub-address.
  const auto word = [](std::uint16_t base, std::uint32_t byte) { return static_cast<std::uint16_t>(base + byte); };
  return {Page0(0x3601),
          Page0(0x8601),
          Page0(mode),
          Page0(0x8A00),
          Page0(word(0x8B00, s & 0xFF)),
          Page0(word(0x8C00, (s >> 8) & 0x3F)),
          Page0(word(0x8D00, u & 0xFF)),
          Page0(word(0x8E00, (u >> 8) & 0x7F)),
          Page0(word(0x3700, t & 0xFF)),
          Page0(word(0x3800, (t >> 8) & 0xFF)),
          Page0(word(0x3900, rows & 0xFF)),
          Page0(word(0x3A00, (rows >> 8) & 0xFF)),
          {kRegWidth, static_cast<std::uint16_t>(width / 4u)},
          {kRegHeight, height},
          {0xA600, 0x0004},
          {0xA800, z}};
}

// Splits a row into 512-byte packets plus a remainder in 8-byte words, and counts the packets of
// the whole frame. A 4928-pixel row at 8 bits is 9 packets and 40 words, shape 0x2809, and 4928
// rows make 49280 packets. At high bit depth a row takes 20 packets and the total of 98560 needs
// the high register. AlignWindow's multiples of 16 ensure that the division by 8 loses nothing.
std::vector<Pair> PacketPairs(std::uint32_t width, std::uint32_t height, bool highBit) {
  const std::uint32_t row = highBit ? 2 * width : width;
  const std::uint32_t rest = (row / 8) % 64;  // 8-byte words past the last whole packet
  const std::uint32_t packets = row / 512;
  const std::uint32_t total = (rest > 0 ? packets + 1 : packets) * height;
  return {{kRegPacketShape, static_cast<std::uint16_t>(rest * 256 + packets)},
          {kRegPacketRowsLow, static_cast<std::uint16_t>(total & 0xFFFF)},
          {kRegPacketRowsHigh, static_cast<std::uint16_t>(total >> 16)}};
}

// Exposed lines are total minus shutter until the total reaches its limit. At index 0 with 4928
// rows the base is 2519: 1000 lines give shutter 1519 in a frame of 2519, while 2600 lines no
// longer fit and stretch the frame to 2612 with shutter 12. Longer exposures therefore lower the
// frame rate.
ExposureProgram Exposure(std::uint32_t microseconds, std::uint32_t lineLength, std::uint8_t index,
                         std::uint32_t windowHeight) {
  std::uint64_t lines = 0;
  if (lineLength != 0) {
    lines = (std::uint64_t{microseconds} * kClocksPerMicrosecond + lineLength / 2) / lineLength;
    // A line count beyond 32 bits is dropped to 0 and then raised to one line below, as for a zero
    // line length.
    if (lines > 0xFFFFFFFFu) lines = 0;
  }
  lines = std::max<std::uint64_t>(lines, 1);
  static constexpr std::uint32_t kBase[] = {55, 35, 27};
  static constexpr std::uint32_t kMinShutter[] = {12, 9, 8};
  const std::uint64_t base = index < 3 ? windowHeight / 2 + kBase[index] : windowHeight + 48;
  const std::uint32_t minShutter = index < 3 ? kMinShutter[index] : 12;
  ExposureProgram p;
  p.lines = static_cast<std::uint32_t>(lines);
  if (lines + 9 < base) {
    p.shutter = static_cast<std::uint32_t>(base - lines);
    p.total = static_cast<std::uint32_t>(base);
  } else if (lines < kTotalLimit) {
    p.total = static_cast<std::uint32_t>(lines + 12);
    p.shutter = 12;
  } else {
    // From the limit on, the exposure stops growing, although p.lines still reports the requested
    // count.
    p.total = kTotalLimit;
    p.shutter = minShutter;
  }
  return p;
}

// The shutter goes out twice, under 0x10/0x11 and 0x18/0x19. Shutter 1519 is 0x5EF and becomes
// 0x10EF, 0x1105, 0x18EF and 0x1905.
std::vector<Pair> ExposurePairs(const ExposureProgram& p) {
  const auto low = static_cast<std::uint16_t>(p.shutter & 0xFF);
  const auto high = static_cast<std::uint16_t>((p.shutter >> 8) & 0x7F);
  return {Page0(static_cast<std::uint16_t>(0x1000 + low)), Page0(static_cast<std::uint16_t>(0x1100 + high)),
          Page0(static_cast<std::uint16_t>(0x1800 + low)), Page0(static_cast<std::uint16_t>(0x1900 + high)),
          {kRegTotalHigh, static_cast<std::uint16_t>(p.total >> 16)},
          {kRegTotalLow, static_cast<std::uint16_t>(p.total & 0xFFFF)}};
}

// The gain is 1024 / (1024 - code): 100 percent gives 0, 200 gives 512 and 400 gives 768. The
// largest input, 65535, gives 1023, so the code fits the 12 bits GainPairs sends. The lower limit
// also keeps a zero from reaching the division.
std::uint16_t GainCode(std::uint16_t percent) {
  // Below 1x the code would wrap to a large gain: 1x is the least the sensor has.
  const std::uint32_t g = std::max<std::uint16_t>(percent, 100);
  return static_cast<std::uint16_t>(1024 - 102400 / g);
}

std::vector<Pair> GainPairs(std::uint16_t code) {
  const auto low = static_cast<std::uint16_t>(code & 0xFF);
  const auto high = static_cast<std::uint16_t>((code >> 8) & 0x0F);
  return {{kPortGain, low},
          {kPortGain, static_cast<std::uint16_t>(0x0100 + high)},
          {kPortGain, static_cast<std::uint16_t>(0x0200 + low)},
          {kPortGain, static_cast<std::uint16_t>(0x0300 + high)}};
}

std::uint32_t LineLength(std::uint32_t level, std::uint8_t index, bool usb3, bool highBit) {
  // Levels and indexes above 2 use the last entry.
  const LineRow& r = kLines[std::min<std::uint32_t>(level, 2)][std::min<std::uint8_t>(index, 2)];
  if (usb3) return highBit ? r.usb3High : r.usb3;
  return highBit ? r.usb2High : r.usb2;
}

// The comparisons with 1224 and 840 pick out the fastest 8-bit USB 3 entries of kLines, so a
// change to those entries has to be made here as well.
std::uint16_t SensorLine(std::uint8_t index, bool highBit, std::uint32_t lineLength) {
  switch (std::min<std::uint8_t>(index, 2)) {
    case 0:
      return highBit ? 4000 : 2380;
    case 1:
      return highBit ? 2480 : lineLength == 1224 ? 1224 : 1500;
    default:
      return highBit ? 1600 : lineLength == 840 ? 840 : 900;
  }
}

std::vector<Pair> SpeedPairs(std::uint8_t index, bool highBit, std::uint32_t lineLength) {
  const std::uint16_t p = SensorLine(index, highBit, lineLength);
  return {{kPortLine, static_cast<std::uint16_t>(0x0200 + (p & 0xFF))},
          {kPortLine, static_cast<std::uint16_t>(0x0300 + (p >> 8))},
          {kRegLineClock, 0x1770},
          {kRegLineLength, static_cast<std::uint16_t>(lineLength)}};
}

// Spreads one number over two bytes: four times the level at 8 bits, a quarter of it at high bit
// depth. Level 100 at 8 bits is 400, or 0x190, and goes out as 0x8090 and 0x8101; level 1600 at
// high bit depth gives the same words.
std::vector<Pair> BlackLevelPairs(std::uint32_t level, bool highBit) {
  const std::uint32_t low = highBit ? (level >> 2) & 0xFF : (4 * level) & 0xFF;
  const std::uint32_t high = highBit ? (level >> 10) & 0x3F : (level >> 6) & 0xFF;
  return {Page0(static_cast<std::uint16_t>(0x8000 + low)), Page0(static_cast<std::uint16_t>(0x8100 + high)),
          Page0(static_cast<std::uint16_t>(0x8200 + low)), Page0(static_cast<std::uint16_t>(0x8300 + high))};
}

// Rounds outwards, left and right to 16 and top and bottom to 8, so the result covers the request:
// {100, 50, 300, 210} becomes {96, 48, 304, 216}. A zero rectangle means the full readout.
RoiRect AlignWindow(const RoiRect& in, Size full) {
  const auto fw = static_cast<std::int32_t>(full.width);
  const auto fh = static_cast<std::int32_t>(full.height);
  if (in.IsZero()) return RoiRect{0, 0, fw, fh};
  RoiRect r{in.left / 16 * 16, in.top / 8 * 8, (in.right + 15) / 16 * 16, (in.bottom + 7) / 8 * 8};
  if ((r.left == 0 && r.right == 0) || r.Width() < 32) {
    // A window that is too small grows towards the side with more room. Left 16, right 32 becomes
    // 16 to 48, but 4912 to 4928 at the right edge of the full readout becomes 4896 to 4928.
    if (r.left < fw - r.right)
      r.right = r.left + 32;
    else
      r.left = r.right - 32;
  }
  if (r.Height() < 32) {
    if (r.top < fh - r.bottom)
      r.bottom = r.top + 32;
    else
      r.top = r.bottom - 32;
  }
  return r;
}

// Index 1 counts double: 10000 us in a preview at index 1 becomes 20000 for a still at index 0,
// and the reverse halves it. Indexes 0 and 2 exchange exposures unchanged.
std::uint32_t StillExposure(std::uint32_t microseconds, std::uint8_t from, std::uint8_t to) {
  const auto factor = [](std::uint8_t index) { return index == 0 || index == 2 ? 1.0 : 2.0; };
  return static_cast<std::uint32_t>(static_cast<double>(microseconds) * factor(from) / factor(to));
}

}  // namespace cmos02

namespace {
constexpr std::uint8_t kBulkEndpoint = 1;
constexpr std::uint32_t kQueueDepth = 4;
constexpr std::uint8_t kWriteRequest = 0x0B;
constexpr std::uint8_t kBayerRggb = 4;
constexpr std::uint8_t kDemosaic = 4;
}  // namespace

CSonyCmosCam02::CSonyCmosCam02(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : CSonyCmos(usb, nullptr, kBulkEndpoint, model, store, path, kQueueDepth, 0) {}

// Register and value are both XORed with the same scrambler word.
HRESULT CSonyCmosCam02::WriteBridge(std::uint16_t reg, std::uint16_t value) {
  const std::uint16_t w = ScramblerWord();
  return VenCmd(kWriteRequest, static_cast<std::uint16_t>(reg ^ w), static_cast<std::uint16_t>(value ^ w));
}

HRESULT CSonyCmosCam02::WriteBulk(const std::vector<Pair>& pairs) {
  std::vector<std::uint16_t> words;
  words.reserve(pairs.size() * 2);
  for (const auto& [reg, value] : pairs) {
    words.push_back(reg);
    words.push_back(value);
  }
  // The length is in bytes, four for each pair: the 53 mode rows make 212.
  return bWriteRegBulk(static_cast<std::uint32_t>(words.size() * 2), words.data());
}

// The gate closes for 10 ms before it takes its new state.
HRESULT CSonyCmosCam02::SetGate(std::uint16_t value) {
  WriteBridge(kRegGate, 0);
  platform::SleepMs(10);
  return WriteBridge(kRegGate, value);
}

bool CSonyCmosCam02::HighBit() const { return OwnerFormat != nullptr && HighBitMode(Model, *OwnerFormat); }

HRESULT CSonyCmosCam02::ModelOpen() {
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
  // The firmware level is optional. If the request fails or returns no byte, FirmwareLevel keeps
  // its value and the open still succeeds.
  if (SUCCEEDED(VenReq({1, 0x10, 0, 0}, &level, 1, &got)) && got >= 1) FirmwareLevel = level;
  return S_OK;
}

HRESULT CSonyCmosCam02::ModelStart(const ModelStartRequest& /*start*/) {
  // Forgets a still that was in progress, so that the start uses the preview's readout.
  still_.reset();
  platform::SleepMs(10);
  if (const HRESULT hr = WriteBulk(StartTable()); FAILED(hr)) return hr;
  platform::SleepMs(3);
  WriteBridge(kPortReset, 1);
  platform::SleepMs(3);
  if (const HRESULT hr = WriteBulk(StartTableTail()); FAILED(hr)) return hr;
  // Comes after both start tables and the reset between them, and before the gate opens. Its
  // result is not tested, so a failed mode write does not end the start.
  ApplyMode();
  WriteBridge(kRegHighBit, HighBit() ? 1 : 0);
  if (const HRESULT hr = IspInit(kBayerRggb, kDemosaic); FAILED(hr)) return hr;
  platform::SleepMs(10);
  if (const HRESULT hr = SetGate(0xFFFF); FAILED(hr)) return hr;
  return WriteBridge(kRegStart, 1);
}

HRESULT CSonyCmosCam02::ApplyMode() {
  const std::uint8_t index = Resolution();
  WriteBridge(kRegMode, index == 1 || index == 2 ? index : 0);
  if (const HRESULT hr = WriteBulk(ModeTable(index)); FAILED(hr)) return hr;
  const Size size = ResolutionSize(index);
  // Returns to the full window, so a region set earlier is gone until WriteRoi runs again.
  return SetWindow(static_cast<std::uint16_t>(size.width), static_cast<std::uint16_t>(size.height), 0, 0);
}

HRESULT CSonyCmosCam02::SetWindow(std::uint16_t w, std::uint16_t h, std::uint16_t margin, std::uint16_t top) {
  // Both fields are set before ReapplySpeed, because SetStreamSpeed computes the packet layout
  // from them. They keep the new size even if the write below fails.
  WindowHeight = h;
  WindowWidth = w;
  if (const HRESULT hr = WriteBulk(WindowPairs(Resolution(), w, h, margin, top)); FAILED(hr)) return hr;
  return ReapplySpeed();
}

void CSonyCmosCam02::ModelStop() {
  SetGate(0);
  WriteBridge(kPortSensor, 1);
}

void CSonyCmosCam02::ModelStill(std::uint8_t resolution, bool enter, bool /*raw*/) {
  PlBase* control = Control();
  const std::uint32_t exposure = control ? control->GetExpoTime() : 0;
  // The control layer's exposure is the preview's: a still scales it from the preview's
  // readout to its own, and leaving the still gives the preview its own exposure back.
  const std::uint8_t preview = Owner ? *Owner : 0;
  // still_ has to change before ApplyMode and the exposure, which take their index from
  // Resolution().
  if (enter)
    still_ = resolution;
  else
    still_.reset();
  // Readout, line length, exposure and gain all change while the gate is closed; it opens again
  // last, 50 ms after the 0 below takes back the 1 written to kPortSensor.
  SetGate(0);
  WriteBridge(kPortSensor, 1);
  ApplyMode();
  // Has to follow ApplyMode, which sets the LineLength and WindowHeight that the line count is
  // computed from.
  SetExpoTime(StillExposure(exposure, preview, Resolution()));
  if (control) control->CallExpoGain();
  WriteBridge(kPortSensor, 0);
  platform::SleepMs(50);
  SetGate(0xFFFF);
}

int CSonyCmosCam02::ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height,
                                   platform::Event* stop, std::uint32_t timeoutMs) {
  return ReadTrailedFrame(*this, frame, width, height, stop, timeoutMs, kTrailer);
}

HRESULT CSonyCmosCam02::SetExpoTime(std::uint32_t microseconds) {
  return WriteBulk(ExposurePairs(Exposure(microseconds, LineLength, Resolution(), WindowHeight)));
}

HRESULT CSonyCmosCam02::SetExpoGain(std::uint16_t gainPercent) { return WriteBulk(GainPairs(GainCode(gainPercent))); }

HRESULT CSonyCmosCam02::SetStreamSpeed(std::uint32_t speed) {
  const bool high = HighBit();
  // A failed packet write returns before LineLength changes, so the field still matches the last
  // speed that got past this point.
  for (const auto& [reg, value] : PacketPairs(WindowWidth, WindowHeight, high))
    if (const HRESULT hr = WriteBridge(reg, value); FAILED(hr)) return hr;
  const std::uint8_t index = Resolution();
  // The qualifier is needed because the plain name is the member being assigned.
  LineLength = cmos02::LineLength(speed, index, UsbSpeedClass(Model), high);
  return WriteBulk(SpeedPairs(index, high, LineLength));
}

void CSonyCmosCam02::PresetPixelFormat(std::uint8_t /*oldFormat*/) {
  WriteBridge(kRegHighBit, HighBit() ? 1 : 0);
  // Bytes per row and the line length both depend on the bit depth, so packet layout and speed are
  // computed again.
  ReapplySpeed();
}

RoiRect CSonyCmosCam02::AlignRoi(const RoiRect& requested) {
  return AlignWindow(requested, ResolutionSize(Resolution()));
}

void CSonyCmosCam02::WriteRoi(const RoiRect& rect) {
  const Size full = ResolutionSize(Resolution());
  // A rectangle that is not zero is used as given, so it should already have gone through
  // AlignRoi. Its right edge must not pass the full width, or the margin below would wrap in 16
  // bits. For {96, 48, 304, 216} at index 0 the window is 208 x 168 with margin 4624.
  const RoiRect r = rect.IsZero() ? AlignWindow(rect, full) : rect;
  SetWindow(static_cast<std::uint16_t>(r.Width()), static_cast<std::uint16_t>(r.Height()),
            static_cast<std::uint16_t>(static_cast<std::int32_t>(full.width) - r.right),
            static_cast<std::uint16_t>(r.top));
}

HRESULT CSonyCmosCam02::SetBlackLevel(std::uint32_t value) { return WriteBulk(BlackLevelPairs(value, HighBit())); }

HRESULT CSonyCmosCam02::GetFpgaVersion(std::uint32_t* version) {
  std::uint16_t v = 0;
  if (const HRESULT hr = VenReadReg(kRegFpgaVersion, &v); FAILED(hr)) return hr;
  // A null pointer is accepted and turns the call into a plain read test. On failure the caller's
  // value is left alone.
  if (version) *version = v;
  return S_OK;
}

}  // namespace vondra
