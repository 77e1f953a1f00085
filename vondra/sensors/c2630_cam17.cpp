/*
 * Drives a sensor with 16-bit register values behind a bridge chip, from chip check and register
 * tables to window, line length, exposure and gain. SensorStart and WriteWindow both reset the
 * sensor and load tables A and B before WindowStep sets the region and streaming goes on.
 * WindowStep chooses BaseLineLength, SetStreamSpeed scales it into LineLength, and SetExpoTime
 * counts the exposure in lines of that length. A change of window therefore has to be followed by
 * the speed and then by the exposure.
 */
#include "sensors/c2630_cam17.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "base/log.h"
#include "control/pl_base.h"
#include "platform/clock.h"

namespace vondra {

using smia2630::Pair16;

namespace cam17 {
namespace {

// The clock: dividers and multipliers of the pixel and output clocks.
constexpr Pair16 kTableA[] = {{0x0300, 0x0005}, {0x0302, 0x0001}, {0x0304, 0x0303},
                              {0x0306, 0x785D}, {0x0308, 0x000A}, {0x030A, 0x0001}};

// The first part of table B. Its registers do not run in ascending order, and 0x301A, 0x30EE,
// 0x3120 and 0x3F2C are written again in the last part, so the parts must keep their places.
constexpr Pair16 kTableBHead[] = {
    {0x301A, 0x0210}, {0x3042, 0x0000}, {0x3044, 0x4580}, {0x30EE, 0x1136}, {0x3120, 0x0001}, {0x3F2C, 0x442E},
    {0x30D2, 0x0000}, {0x30D4, 0x0000}, {0x30D6, 0x2FFF}, {0x30DA, 0x0FFF}, {0x30DC, 0x0FFF}, {0x30DE, 0x0000},
    {0x31E0, 0x0000}, {0x3180, 0x9434}, {0x3172, 0x0206}, {0x3F00, 0x0017}, {0x3F02, 0x02DD}, {0x3F04, 0x0020},
    {0x3F08, 0x0070}, {0x3F0A, 0x0101}, {0x3F0C, 0x0302}, {0x3F1E, 0x0022}, {0x3F1A, 0x01FF}, {0x3F14, 0x0505},
    {0x3F44, 0x0707}, {0x3F18, 0x01FF}, {0x3F12, 0x0505}, {0x3F42, 0x1511}, {0x3F16, 0x01FF}, {0x3F10, 0x0505},
    {0x3F40, 0x1511}};
// The sequencer: every second register from 0x3D00.
constexpr std::uint16_t kSequencerFirst = 0x3D00;
// Holds values without addresses: the word at index i goes to 0x3D00 + 2 * i, so the last one,
// index 156, lands in 0x3E38. A word added or dropped in the middle moves all later ones to the
// wrong register.
constexpr std::uint16_t kSequencer[] = {
    0x043E, 0x4760, 0xFFFF, 0xFFFF, 0x8000, 0x0510, 0xAF08, 0x0252, 0x486F, 0x5D5D, 0x8056, 0x8313, 0x0087,
    0x6A48, 0x6982, 0x0280, 0x8359, 0x8D02, 0x8020, 0x4882, 0x4269, 0x6A95, 0x5988, 0x5A83, 0x5885, 0x6280,
    0x6289, 0x6097, 0x5782, 0x605C, 0xBF18, 0x0961, 0x5080, 0x2090, 0x4390, 0x4382, 0x5F8A, 0x5D5D, 0x9C63,
    0x8063, 0xA960, 0x9757, 0x8260, 0x5CFF, 0xBF10, 0x1681, 0x0802, 0x8000, 0x141C, 0x6000, 0x6022, 0x4D80,
    0x5C97, 0x6A69, 0xAC6F, 0x4645, 0x4400, 0x0513, 0x8069, 0x6AC6, 0x5F95, 0x5F70, 0x8040, 0x4A81, 0x0300,
    0xE703, 0x0088, 0x4A83, 0x40FF, 0xFFFF, 0xFD70, 0x8040, 0x4A85, 0x4FA8, 0x4F8C, 0x0070, 0xBE47, 0x8847,
    0xBC78, 0x6B89, 0x6A80, 0x6986, 0x6B8E, 0x6B80, 0x6980, 0x6A88, 0x7C9F, 0x866B, 0x8765, 0x46FF, 0xE365,
    0xA679, 0x4A40, 0x4580, 0x44BC, 0x7000, 0x8040, 0x0802, 0x10EF, 0x0104, 0x3860, 0x5D5D, 0x5682, 0x1300,
    0x8648, 0x8202, 0x8082, 0x598A, 0x0280, 0x2048, 0x3060, 0x8042, 0x9259, 0x865A, 0x8258, 0x8562, 0x8062,
    0x8560, 0x9257, 0x8221, 0x10FF, 0xB757, 0x9361, 0x1019, 0x8020, 0x9043, 0x8E43, 0x845F, 0x835D, 0x805D,
    0x8163, 0x8063, 0xA060, 0x9157, 0x8260, 0x5CFF, 0xFFFF, 0xFFE5, 0x1016, 0x2048, 0x0802, 0x1C60, 0x0014,
    0x0060, 0x2205, 0x8120, 0x908F, 0x6A80, 0x6982, 0x5F9F, 0x6F46, 0x4544, 0x0005, 0x8013, 0x8069, 0x6A80, 0x7000};
// The registers after the sequencer up to 0x3EB4 are cleared.
constexpr std::uint16_t kClearedFirst = 0x3E3A;
// 62 registers from 0x3E3A end at 0x3EB4, right before 0x3EB6, where the last part begins.
constexpr std::size_t kClearedCount = 62;
// The repeats near the end are a sequence, not duplicates: 0x301A goes from 0x0210 to 0x0218
// twice, with a new value for 0x301E in between, and 0x301E ends at 0x001A. The later write of
// kStreamOn, 0x021C, adds bit 2 to the value left here.
constexpr Pair16 kTableBTail[] = {
    {0x3EB6, 0x004C}, {0x3EBA, 0xAAAD}, {0x3EBC, 0x0086}, {0x3EC0, 0x1E00}, {0x3EC2, 0x100A}, {0x3EC4, 0x3300},
    {0x3EC6, 0xEA44}, {0x3EC8, 0x6F6F}, {0x3ECA, 0x2F4A}, {0x3ECC, 0x0506}, {0x3ECE, 0x203B}, {0x3ED0, 0x13F0},
    {0x3ED2, 0xA53D}, {0x3ED4, 0x862F}, {0x3ED6, 0x4081}, {0x3ED8, 0x8003}, {0x3EDA, 0xA580}, {0x3EDC, 0xC000},
    {0x3EDE, 0xC403}, {0x31B0, 0x0052}, {0x31B2, 0x0029}, {0x31B4, 0x2352}, {0x31B6, 0x1389}, {0x31B8, 0x2012},
    {0x31BA, 0x1863}, {0x31BC, 0x858A}, {0x3220, 0x002B}, {0x0110, 0x0000}, {0x0112, 0x0A0A}, {0x31AE, 0x0202},
    {0x3016, 0x0101}, {0x317A, 0x416E}, {0x3F3C, 0x0003}, {0x301A, 0x0210}, {0x301E, 0x00A8}, {0x301A, 0x0218},
    {0x30EE, 0x1136}, {0x3F2C, 0x442E}, {0x301A, 0x0210}, {0x301E, 0x001A}, {0x301A, 0x0218}, {0x3120, 0x0005}};
static_assert(std::size(kTableBHead) == 31 && std::size(kSequencer) == 157 && std::size(kTableBTail) == 42);
// 0x3D00 + 2 * 157 = 0x3E3A: the cleared block must start right where the sequencer ends, or
// registers would be skipped or overwritten.
static_assert(kSequencerFirst + 2 * std::size(kSequencer) == kClearedFirst);

constexpr std::size_t kTableBSize =
    std::size(kTableBHead) + std::size(kSequencer) + kClearedCount + std::size(kTableBTail);
// Joins the four parts in writing order at compile time. Since the result is constexpr, a part
// that outgrew kTableBSize would stop the build instead of writing past the array.
constexpr std::array<Pair16, kTableBSize> MakeTableB() {
  std::array<Pair16, kTableBSize> t{};
  std::size_t n = 0;
  for (const Pair16& p : kTableBHead) t[n++] = p;
  for (std::size_t i = 0; i < std::size(kSequencer); ++i)
    t[n++] = {static_cast<std::uint16_t>(kSequencerFirst + 2 * i), kSequencer[i]};
  for (std::size_t i = 0; i < kClearedCount; ++i) t[n++] = {static_cast<std::uint16_t>(kClearedFirst + 2 * i), 0};
  for (const Pair16& p : kTableBTail) t[n++] = p;
  return t;
}
constexpr auto kTableB = MakeTableB();
static_assert(kTableB.size() == 292);

}  // namespace

std::span<const Pair16> TableA() { return kTableA; }
std::span<const Pair16> TableB() { return kTableB; }

Exposure ExposureFor(std::uint32_t microseconds, std::uint16_t lineLength) {
  Exposure e;
  e.lineLength = lineLength;
  if (lineLength == 0) return e;  // no line length: no lines
  const double lines = microseconds * kClocksPerUs / lineLength;
  std::uint64_t c = static_cast<std::uint64_t>(std::min(lines, 4294967295.0));
  // Past 16 bits the line doubles until the count fits; a line length that would pass 16
  // bits stops doubling and the count takes its largest value instead of wrapping.
  std::uint32_t l = lineLength;
  // Halving the count while doubling the line keeps the exposure about the same. 10 s at 5,880
  // clocks is 325,382 lines; three doublings give 40,672 lines of 47,040 clocks. Each halving
  // drops a remainder, so a long exposure may come out slightly short.
  while (c > 0xFFFF && l * 2 <= 0xFFFF) {
    c /= 2;
    l *= 2;
  }
  e.lines = static_cast<std::uint16_t>(std::min<std::uint64_t>(c, 0xFFFF));
  e.lineLength = static_cast<std::uint16_t>(l);
  return e;
}

std::uint16_t GainFor(std::uint16_t gainPercent) {
  // Up to 200 % the coarse steps in the low bits do the work, above that the digital field does.
  // 150 % gives coarse 8 and digital 64, code 0x2008; 410 % gives coarse 16 and digital 131, code
  // 0x4190. The digital cap of 0x1FF keeps the largest code at 0xFF90, within 16 bits.
  const float x = static_cast<float>(gainPercent) * 0.01f;
  std::int32_t coarse = 16, digital = 64;
  if (gainPercent < 200)
    coarse = std::max(static_cast<std::int32_t>((x - 1.0f) * 16.666666f), 0);  // the least gain is 1x
  else if (gainPercent > 200)
    digital = std::min(static_cast<std::int32_t>(x * 32.0f), 0x1FF);  // the digital field's 9 bits
  return static_cast<std::uint16_t>(coarse + digital * 128);
}

}  // namespace cam17

using namespace cam17;

C2630Cam17::C2630Cam17(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : C2630BridgeCam(usb, model, store, path, kStartLineLength, 2592, 1944) {}

HRESULT C2630Cam17::ModelStart(const ModelStartRequest& start) { return SensorStart(start.resolution); }

void C2630Cam17::ModelStill(std::uint8_t resolution, bool enter, bool /*raw*/) {
  StillSwitch(resolution, enter, [this](std::uint8_t r) { return SensorStart(r); });
}

HRESULT C2630Cam17::CheckChip() {
  ChipIdPoll poll;
  poll.step = "InitSensor";
  poll.intervalMs = 100;
  poll.timeoutMs = 2000;
  poll.sleepBefore = true;
  poll.honourSkip = false;
  poll.logMismatch = false;
  poll.logExpected = false;
  poll.expected = kChipId;
  return PollChipId(poll, [this](std::uint32_t* id) {
    // Starts at zero so that a failed read still hands back a defined id along with its error.
    std::uint16_t value = 0;
    const HRESULT hr = ReadSensor16(kRegChipId, &value);
    *id = value;
    return hr;
  });
}

HRESULT C2630Cam17::SensorStart(std::uint8_t resolution) {
  CurrentResolution = resolution;
  const auto [width, height] = FullSize(resolution);
  const auto w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);
  if (const HRESULT hr = Set2630Format(w, h); FAILED(hr)) return hr;
  if (const HRESULT hr = bLegacyInit(kPrepare); FAILED(hr)) return hr;
  if (const HRESULT hr = WriteBridgeTable(smia2630::NewerSensorBridgeTable()); FAILED(hr)) return hr;
  if (const HRESULT hr = CheckChip(); FAILED(hr)) return hr;
  // The reset precedes the tables because it would undo them, and the sensor gets 100 ms before
  // the first table write.
  if (const HRESULT hr = WriteReg(kRegReset, 1); FAILED(hr)) return hr;
  platform::SleepMs(100);
  if (const HRESULT hr = WriteSensorTable(*this, TableA()); FAILED(hr)) return hr;
  if (const HRESULT hr = WriteSensorTable(*this, TableB()); FAILED(hr)) return hr;
  WindowStep(w, h, 0, 0);
  return WriteReg(kRegResetControl, kStreamOn);
}

HRESULT C2630Cam17::WriteWindow(const RoiRect& rect) {
  const RoiRect r = WindowOf(rect);
  // Owner's resolution, when there is an owner, gives the full width that the column is mirrored
  // against. In a frame 2,592 wide, a region from column 100 to 740 starts at 2,592 - 740 = 1,852
  // for the sensor; rows are passed on as they are.
  const auto [fullW, fullH] = FullSize(Owner ? *Owner : CurrentResolution);
  const auto w = static_cast<std::uint16_t>(r.Width()), h = static_cast<std::uint16_t>(r.Height());
  bLegacyInit(kHalt);
  Set2630Format(w, h);
  bLegacyInit(kPrepare);
  WriteBridgeTable(smia2630::NewerSensorBridgeTable());
  if (const HRESULT hr = CheckChip(); FAILED(hr)) {
    VONDRA_LOG_ERROR("%s: the sensor does not answer, the stream stays halted; reconnect the camera",
                     "WriteWindow");
    return hr;
  }
  WriteReg(kRegReset, 1);
  platform::SleepMs(100);
  WriteSensorTable(*this, TableA());
  WriteSensorTable(*this, TableB());
  // The sensor's columns count from the right edge.
  WindowStep(w, h, static_cast<std::uint32_t>(fullW - r.right), static_cast<std::uint32_t>(r.top));
  WriteReg(kRegResetControl, kStreamOn);
  // The reset above cleared the gain along with the other settings, so it is sent again before the
  // restart.
  if (PlBase* control = Control()) control->CallExpoGain();
  return bLegacyInit(kRestart);
}

void C2630Cam17::WindowStep(std::uint16_t w, std::uint16_t h, std::uint32_t x, std::uint32_t y) {
  W = w;
  H = h;
  // Resolutions other than 1 and 2 are handled as the full-size mode.
  const int mode = CurrentResolution == 1 ? 1 : CurrentResolution == 2 ? 2 : 0;
  // Bin/skip mode 0 bins the reduced resolutions; 1 skips.
  const bool binning = Control() == nullptr || Control()->binSkipMode == 0;
  const std::uint16_t binFlag = mode != 0 && binning ? 0x0800 : 0;
  std::uint32_t xs = 0, xe = 0, ys = 0, ye = 0, ow = w + 4u, oh = h + 4u, frame = 0;
  std::uint16_t readMode = 0, offset = 2;
  if (mode == 0) {
    // End coordinates are inclusive: xe - xs + 1 = w + 8, the same as ow. The extra columns and
    // rows are split evenly, and the bridge offset of 4 cuts off the leading ones; the reduced
    // modes send 4 extra and use an offset of 2.
    xs = x + 4;
    xe = x + w + 11;
    ys = y + 4;
    ye = y + h + 11;
    ow = w + 8u;
    oh = h + 8u;
    readMode = 0x4041;
    frame = h + 148u;
    // For the full width this is 2,592 + 3,288 = 5,880, the value of kStartLineLength. A narrower
    // region gets a shorter line.
    BaseLineLength = static_cast<std::uint16_t>(w + 3288u);
    offset = 4;
  } else if (mode == 1) {
    xs = 2 * (x + 2);
    xe = 2 * x + 2 * w + 9;
    ys = 2 * (y + 2);
    ye = 2 * y + 2 * h + 9;
    readMode = static_cast<std::uint16_t>(0x40C3 | binFlag);
    frame = h + 74u;
    BaseLineLength = 3000;
  } else {
    xs = 4 * (x + 1);
    xe = 4 * x + 4 * w + 13;
    ys = 4 * (y + 1);
    ye = 4 * y + 4 * h + 13;
    readMode = static_cast<std::uint16_t>(0x41C7 | binFlag);
    frame = h + 44u;
    BaseLineLength = 1636;
  }
  const auto v = [](std::uint32_t n) { return static_cast<std::uint16_t>(n); };
  // The two writes to 0x0104 hold the registers between them, so the sensor takes the new window
  // as a whole and not piece by piece.
  const Pair16 sensor[] = {{0x0104, 0x0100}, {0x0344, v(xs)}, {0x0348, v(xe)},      {0x0346, v(ys)},
                           {0x034A, v(ye)},  {0x034C, v(ow)}, {0x034E, v(oh)},      {0x3040, readMode},
                           {0x300A, v(frame)}, {0x0104, 0x0000}};
  WriteSensorTable(*this, sensor);
  WriteBridgeWindow(offset, offset, w, h);
  // Comes last because the line length of a speed level is worked out from the BaseLineLength set
  // above.
  ReapplySpeed();
}

HRESULT C2630Cam17::SetStreamSpeed(std::uint32_t speed) {
  // The factor is in tenths, and multiplying before dividing keeps the fraction: 5,880 * 44 / 10 =
  // 25,872 clocks at level 0. Working from the base and not from LineLength also ends any doubling
  // left by a long exposure.
  const std::uint32_t factor = speed == 0 ? 44 : speed == 1 ? 28 : 22;
  LineLength = static_cast<std::uint16_t>(BaseLineLength * factor / 10);
  return WriteReg(kRegLineLength, LineLength);
}

HRESULT C2630Cam17::SetExpoTime(std::uint32_t microseconds) {
  // Starts from the LineLength in force, which may already be doubled. Short exposures then move
  // in coarser steps: at 47,040 clocks one line lasts about 246 us.
  const Exposure e = ExposureFor(microseconds, LineLength);
  if (e.lineLength != LineLength) {
    // Stays in force until the next speed or window change.
    LineLength = e.lineLength;
    WriteReg(kRegLineLength, LineLength);
  }
  return WriteReg(kRegLines, e.lines);
}

HRESULT C2630Cam17::SetExpoGain(std::uint16_t gainPercent) { return WriteReg(kRegGain, GainFor(gainPercent)); }

HRESULT C2630Cam17::SetBinSkipMode(std::int32_t /*mode*/) {
  // The argument is not needed here, as WindowStep reads the mode from the control's binSkipMode
  // when it next runs.
  MarkRegionPending();
  return S_OK;
}

}  // namespace vondra
