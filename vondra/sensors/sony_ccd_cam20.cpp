/*
 * Runs two CCD camera families with one set of methods, the differences held in a constant Family
 * record of tables, timings and speed extras. ModelStart checks the chip, then ApplyResolution
 * loads the readout and its base timing, SetStreamSpeed lengthens the line from that base, and
 * SetExpoTime converts time to lines with the resulting LineLength. That order matters, since a
 * later step uses fields set by an earlier one. Most register writes after the chip check are not
 * tested, so a failed one does not stop the start.
 */
#include "sensors/sony_ccd_cam20.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "base/log.h"
#include "platform/clock.h"

namespace vondra {

using namespace fpga_ccd;

namespace ccd2x {
namespace {

constexpr std::uint32_t kIdle = 0x1FFF;
constexpr std::uint32_t kAll = 0x3FFFFFF;

constexpr HwPair k20Full[] = {
    {0x560, 0x1},  {0x561, 0x100000}, {0x562, 0x940},  {0x563, 0xA000}, {0x564, kAll},  {0x565, kAll},
    {0x566, kAll}, {0x567, 0x5F1},    {0x568, 0x2002}, {0x569, 0x0},    {0x56A, kIdle}, {0x56B, kIdle},
    {0x56C, kIdle}, {0x56D, kIdle},   {0x56E, kIdle},  {0x56F, kIdle},
};
constexpr HwPair k20Binned1[] = {
    {0x51B, 0xF807C},   {0x51C, 0xF807C},   {0x543, 0xD2069}, {0x544, 0xD2069}, {0x560, 0x300801},
    {0x561, 0x1100000}, {0x562, 0x893E},    {0x563, 0xA000},  {0x564, 0x3800D}, {0x565, 0xA5E529},
    {0x566, kAll},      {0x567, 0x9E6000},  {0x568, 0x2002},  {0x569, 0x0},     {0x56A, kIdle},
    {0x56B, kIdle},     {0x56C, kIdle},     {0x56D, kIdle},   {0x56E, kIdle},   {0x56F, kIdle},
};
constexpr HwPair k20Binned2[] = {
    {0x51B, 0x1700B8},  {0x51C, 0x1700B8},  {0x543, 0x60030}, {0x544, 0x60030}, {0x560, 0x300801},
    {0x561, 0x1100000}, {0x562, 0x893E},    {0x563, 0xA000},  {0x564, 0x4600D}, {0x565, 0x9E64EF},
    {0x566, kAll},      {0x567, 0x9E6000},  {0x568, 0x2002},  {0x569, 0x0},     {0x56A, kIdle},
    {0x56B, kIdle},     {0x56C, kIdle},     {0x56D, kIdle},   {0x56E, kIdle},   {0x56F, kIdle},
};
constexpr HwPair k21Full[] = {
    {0x560, 0x1},  {0x561, 0x100000}, {0x562, 0xC70},  {0x563, 0x46000}, {0x564, kAll},  {0x565, kAll},
    {0x566, kAll}, {0x567, 0x8D5},    {0x568, 0x2002}, {0x569, 0x0},     {0x56A, kIdle}, {0x56B, kIdle},
    {0x56C, kIdle}, {0x56D, kIdle},   {0x56E, kIdle},  {0x56F, kIdle},
};
constexpr HwPair k21Binned[] = {
    {0x560, 0x300801}, {0x561, 0x1100000}, {0x562, 0x8C70}, {0x563, 0x4601E}, {0x564, 0xB402B}, {0x565, 0x9CC4D0},
    {0x566, kAll},     {0x567, 0x4BB},     {0x568, 0x2002}, {0x569, 0x0},     {0x56A, kIdle},   {0x56B, kIdle},
    {0x56C, kIdle},    {0x56D, kIdle},     {0x56E, kIdle},  {0x56F, kIdle},
};
static_assert(std::size(k20Full) == 16 && std::size(k20Binned1) == 20 && std::size(k20Binned2) == 20);
static_assert(std::size(k21Full) == 16 && std::size(k21Binned) == 16);

// The Family records hold spans into these arrays, and a camera keeps a reference to its Family,
// so all of them need static storage.
const std::array<std::span<const HwPair>, 3> k20Tables{k20Full, k20Binned1, k20Binned2};
const std::array<std::span<const HwPair>, 2> k21Tables{k21Full, k21Binned};

// Readouts of one family share hStart and hTotal and differ in the vertical values and the size.
// SetStreamSpeed relies on this when it uses the family's bases for 0x1800 and 0x1900 but the
// readout's for 0x1000 and 0x2000.
constexpr BasicTiming k20Timing[] = {
    {397, 2366, 24, 1521, 1938, 1460}, {397, 2366, 105, 1327, 1610, 1212}, {397, 2366, 154, 1267, 1930, 1092}};
constexpr BasicTiming k21Timing[] = {{436, 3184, 61, 2261, 2748, 2200}, {436, 3184, 119, 1211, 2748, 1092}};

constexpr SpeedExtra k20Extras[] = {{1020, 2040, 4080}, {0, 1020, 3060}};
constexpr SpeedExtra k21Extras[] = {{800, 1400, 5000}, {0, 900, 4000}, {0, 0, 0}};

const Family k20{20,         0xFFFE,     0x0674,     0x99280674, 0xA2505,  397,  2366, k20Tables,
                 k20Timing,  k20Extras,  0x2B0000,   0x1A02158,  0x2EE15C, true, 2};
const Family k21{21,         0xFFFB,     0x0694,     0x99280694, 0xA2003,  436,   3184, k21Tables,
                 k21Timing,  k21Extras,  0x2EE000,   0x1A02177,  0x32C17B, false, 0xFF};

}  // namespace

const Family& Family20() { return k20; }
const Family& Family21() { return k21; }

}  // namespace ccd2x

using namespace ccd2x;

CCcdTimingCam::CCcdTimingCam(const Family& family, UsbHost& usb, const CameraModel* model, Implcfg* store,
                             const char16_t* path)
    : CFpgaCcd(usb, model, store, path), HStartBase(family.hStartBase), HTotalBase(family.hTotalBase),
      family_(family) {
  // A nonzero line for both families until SetStreamSpeed computes the real one.
  LineLength = 3184;
}

HRESULT CCcdTimingCam::ModelStart(const ModelStartRequest& /*start*/) {
  if (const HRESULT hr = WriteHwReg(family_.chipRegister, family_.chipKey); FAILED(hr)) return hr;
  ChipIdPoll poll;
  poll.step = "InitSensor";
  poll.intervalMs = 30;
  poll.timeoutMs = 3000;
  poll.honourSkip = false;
  poll.wideId = true;
  poll.expected = family_.chipId;
  const std::uint16_t chip = family_.chipRegister;
  if (const HRESULT hr = PollChipId(poll, [this, chip](std::uint32_t* id) { return ReadHwReg32(chip, id); });
      FAILED(hr))
    return hr;
  // A failed read leaves version 0, which makes SetExpoTime use the 53.846 clock. The version has
  // to be known before the exposure is written below.
  if (family_.number == 21 && FAILED(ReadHwReg32(kRegFpgaVersion, &FpgaVersion))) FpgaVersion = 0;
  WriteHwReg(0x0000, 20);
  WriteHwReg(0x0138, family_.reg138);
  WriteHwReg(kRegHighBit, HighBit() ? 1 : 0);
  ApplyResolution(Resolution());
  ReapplySpeed();
  SetExpoTime(kInitialExposureUs);
  return ReleaseFrames();
}

void CCcdTimingCam::ApplyResolution(std::uint8_t index) {
  // An unknown index leaves the registers and the timing fields as they were.
  if (index >= family_.tables.size() || index >= family_.timing.size()) return;
  for (const auto& [reg, value] : family_.tables[index])
    if (FAILED(WriteHwReg(reg, value))) break;
  // Has to follow the table, which sets the same register to 0x46000.
  if (family_.number == 21 && index == 0 && !UsbSpeedClass(Model)) WriteHwReg(0x0563, 0x46001);
  // The fields take the new readout even if a table write failed, so speed and exposure are then
  // computed for the requested index.
  const BasicTiming& t = family_.timing[index];
  HStartBase = static_cast<std::uint16_t>(t.hStart);
  HTotalBase = static_cast<std::uint16_t>(t.hTotal);
  VStart = t.vStart;
  FrameLines = t.frameLines;
  const HwPair basic[] = {{0x1000, t.hStart},     {0x2000, t.hTotal}, {0x3000, t.vStart},
                          {0x4000, t.frameLines}, {0x1300, t.width},  {0x1400, t.height}};
  for (const auto& [reg, value] : basic)
    if (FAILED(WriteHwReg(reg, value))) break;
}

// Rounds to the nearest line, at least one. With family 21's plain line of 3184 clocks, 10000 us
// gives 169 lines at 53.846 clocks a microsecond and 157 at the fast version's 50.
HRESULT CCcdTimingCam::SetExpoTime(std::uint32_t microseconds) {
  std::uint64_t lines = 0;
  if (family_.number == 21 && FpgaVersion == kFastFpgaVersion) {
    if (LineLength != 0) lines = (std::uint64_t{microseconds} * 50 + LineLength / 2) / LineLength;
  } else {
    const double x = microseconds * kClocksPerMicrosecond / LineLength + 0.5;  // infinite for a zero line
    // The range is tested before the cast, because casting a double that does not fit is
    // undefined. Infinity, and the NaN of zero time over a zero line, fail the test too and end up
    // as one line.
    lines = x < 4294967296.0 ? static_cast<std::uint64_t>(x) : 0;
  }
  if (lines > 0xFFFFFFFFu) lines = 0;
  if (lines < 1) lines = 1;
  return WriteShutter(static_cast<std::uint32_t>(lines), FrameLines);
}

HRESULT CCcdTimingCam::SetExpoGain(std::uint16_t gainPercent) {
  return WriteHwReg(kRegGain, GainCode(gainPercent, kGainStep));
}

HRESULT CCcdTimingCam::SetStreamSpeed(std::uint32_t speed) {
  // Levels past the last row use that row, so family 20 treats level 2 like level 1.
  const SpeedExtra& row = family_.extras[std::min<std::size_t>(speed, family_.extras.size() - 1)];
  const std::uint32_t e = UsbSpeedClass(Model) ? row.usb3 : HighBit() ? row.usb2HighBit : row.usb2;
  // Family 20 at level 0 on a USB 2 record at high bit depth: 2366 + 4080 = 6446 clocks a line.
  // SetExpoTime needs this value, so a speed change has to come before the exposure.
  LineLength = HTotalBase + e;
  const std::uint8_t index = Resolution();
  // Family 20 stops at its last readout, 2; family 21's limit of 0xFF lets every 8-bit index
  // through, and the clamp below then picks the last timing row.
  if (index <= family_.maxSpeedTimingIndex) {
    const BasicTiming& t = family_.timing[std::min<std::size_t>(index, family_.timing.size() - 1)];
    WriteHwReg(0x1800, e + family_.hStartBase);
    WriteHwReg(0x1900, e + family_.hTotalBase);
    WriteHwReg(0x2100, t.vStart);
    WriteHwReg(0x2200, t.frameLines);
  }
  const std::uint32_t l = HTotalBase + e;
  const std::uint32_t a = e * 8192 + family_.edgeA;
  const std::uint32_t b = e + family_.edgeB;
  // 8193 is 8192 + 1, so the extra is added both from bit 13 and from bit 0: an extra of 1020 adds
  // 0x7F83FC. The largest extra, 5000, added to the low 13 bits of edgeC does not carry into bit
  // 13.
  const std::uint32_t c = e * 8193 + family_.edgeC;
  // 0x0532 and 0x055A have to stay the last two pairs: a family without edgeC2 sends 28 of the 32
  // words and so leaves them out.
  const std::uint32_t table[] = {
      0x1000, HStartBase + e, 0x2000, l, 0x04C1, l, 0x04C2, l, 0x04E9, l, 0x04EA, l, 0x0562, l, 0x003A, a,
      0x04D7, a,              0x04D8, b, 0x04FF, a, 0x0500, b, 0x04E2, c, 0x050A, c, 0x0532, c, 0x055A, c,
  };
  return WriteHwRegTable(table, family_.edgeC2 ? 32 : 28);
}

}  // namespace vondra
