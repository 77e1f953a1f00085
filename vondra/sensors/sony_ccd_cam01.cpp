/*
 * Starts an FPGA-timed CCD camera and turns exposure, gain and speed level into 32-bit FPGA
 * register writes. ModelStart identifies the chip variant, loads its table and the basic timing,
 * then applies speed and exposure in that order, because SetStreamSpeed sets LineLength and
 * WriteExposure divides by it. BaseLineLength holds the line without a surcharge, LineLength the
 * line in force.
 */
#include "sensors/sony_ccd_cam01.h"

#include <iterator>
#include <vector>

#include "base/log.h"
#include "platform/clock.h"

namespace vondra {

using namespace fpga_ccd;
using namespace ccd01;

namespace ccd01 {
namespace {

// Both variant tables set 0x0562 to 0x6FE, the plain 1790-clock line. SetStreamSpeed writes the
// current line over it, so a table loaded after the speed would undo a surcharge.
constexpr HwPair kVariant1[] = {
    {0x4E2, 0x5000F}, {0x50A, 0x5000F}, {0x4E3, 0x33C010}, {0x560, 0x401},     {0x561, 0},
    {0x562, 0x6FE},   {0x563, 0xE001},  {0x564, 8},        {0x565, 0x3FFFFFF}, {0x566, 0x3FFFFFF},
    {0x567, 0x83E000}, {0x568, 0x2007}, {0x569, 0},        {0x56A, 0x1FFF},    {0x56B, 0x1FFF},
    {0x56C, 0x1FFF},  {0x56D, 0x1FFF},  {0x56E, 0x1FFF},   {0x56F, 0x1FFF},
};

constexpr HwPair kVariant0[] = {
    {0x1C, 0xFF8000},   {0x138, 0xA2A03},   {0x4C0, 3},         {0x4C3, 0},         {0x4C4, 0x6FE},
    {0x4C5, 0},         {0x4C6, 0xB68009},  {0x4C7, 0},         {0x4C8, 0},         {0x4C9, 0},
    {0x4CA, 0xDFC000},  {0x4CB, 0x2001},    {0x4CC, 0x2001},    {0x4CD, 0x1FFF},    {0x4CE, 0},
    {0x4CF, 0x1FFF},    {0x4D0, 0},         {0x4D1, 0x1FFF},    {0x4D2, 0},         {0x4D3, 0x3FFFFFF},
    {0x4D4, 0x3FFFFFF}, {0x4D5, 0x3FFFFFF}, {0x4D6, 0x3FFFFFF}, {0x4D9, 0x3FFFFFF}, {0x4DA, 0x3FFFFFF},
    {0x4DB, 0x3FFFFFF}, {0x4DC, 0x3FFFFFF}, {0x4DD, 0x3FFFFFF}, {0x4DE, 0x3FFFFFF}, {0x4DF, 0},
    {0x4E0, 0},         {0x4E1, 0},         {0x4E2, 0x5000F},   {0x50A, 0x5000F},   {0x4E3, 0x33C010},
    {0x4E4, 0},         {0x4E5, 0},         {0x4E6, 0},         {0x4E7, 0},         {0x560, 0x20},
    {0x561, 0},         {0x562, 0x6FE},     {0x563, 0xA000},    {0x564, 0x3FFE006}, {0x565, 0x3FFFFFF},
    {0x566, 0x3FFFFFF}, {0x567, 0x83DFFF},  {0x568, 0xA005},    {0x569, 0xF9FFFF},  {0x56A, 0x1FFF},
    {0x56B, 0x1FFF},    {0x56C, 0x1FFF},    {0x56D, 0x1FFF},    {0x56E, 0x1FFF},    {0x56F, 0x1FFF},
};
static_assert(std::size(kVariant1) == 19);
static_assert(std::size(kVariant0) == 55);

constexpr std::uint32_t kSleepRegister = 0xFFFF;

}  // namespace

std::span<const HwPair> Variant1Table() { return kVariant1; }
std::span<const HwPair> Variant0Table() { return kVariant0; }

}  // namespace ccd01

namespace {

// Writes the pairs in order (0xFFFF sleeps its value in ms); a failed write ends the table.
void WriteTableUntilFailure(CUsb& usb, std::span<const HwPair> table) {
  for (const auto& [reg, value] : table) {
    if (reg == kSleepRegister) {
      platform::SleepMs(value);
      continue;
    }
    // The failure is not reported: ModelStart carries on with its next step even when a table
    // stopped halfway.
    if (FAILED(usb.WriteHwReg(reg, value))) return;
  }
}

}  // namespace

CSonyCcdCam01::CSonyCcdCam01(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : CFpgaCcd(usb, model, store, path) {
  LineLength = kLineLength;
}

HRESULT CSonyCcdCam01::ModelStart(const ModelStartRequest& /*start*/) {
  // The key goes to the register the id is then read from, so it has to precede the poll.
  if (const HRESULT hr = WriteHwReg(kRegChipId, kChipKey); FAILED(hr)) return hr;
  // The sensor check has no skip: a camera whose chip does not answer cannot stream.
  ChipIdPoll poll;
  poll.step = "InitSensor";
  poll.intervalMs = 30;
  poll.timeoutMs = 3000;
  poll.honourSkip = false;
  poll.wideId = true;
  poll.expected = kChipIdVariant1;
  poll.alternative = kChipIdVariant0;
  std::uint32_t id = 0;
  if (const HRESULT hr = PollChipId(poll, [this](std::uint32_t* out) { return ReadHwReg32(kRegChipId, out); }, &id);
      FAILED(hr))
    return hr;
  // An accepted id other than kChipIdVariant1 selects variant 0 and with it the longer table.
  ChipVariant = id == kChipIdVariant1 ? 1 : 0;
  if (const HRESULT hr = WriteHwReg(0x0000, 20); FAILED(hr)) return hr;
  if (const HRESULT hr = WriteHwReg(kRegHighBit, HighBit() ? 1 : 0); FAILED(hr)) return hr;
  WriteTableUntilFailure(*this, ChipVariant ? Variant1Table() : Variant0Table());
  TimingOffset = kTimingOffset;
  BaseLineLength = kLineLength;
  Fixed30 = 30;
  FrameLength = kFrameLength;
  static constexpr HwPair kBasicTiming[] = {{0x1000, kTimingOffset}, {0x2000, kLineLength}, {0x3000, 30},
                                            {0x4000, kFrameLength},  {0x1300, 1360},        {0x1400, 1024}};
  WriteTableUntilFailure(*this, kBasicTiming);
  ReapplySpeed();
  WriteExposure(kInitialExposureUs);
  return ReleaseFrames();
}

// Converts microseconds to whole lines, rounded to nearest, with a minimum of one. At 1790 clocks
// a line, 10000 us is 300000 clocks and gives 168 lines; with the 900-clock surcharge the line is
// 2690 clocks and the same time gives 112. A new line length therefore needs the exposure written
// again to keep its time.
HRESULT CSonyCcdCam01::WriteExposure(std::uint32_t microseconds) {
  std::uint64_t lines = 1;
  if (LineLength != 0) {
    const std::uint64_t l = LineLength;
    lines = (std::uint64_t{microseconds} * kPixelClockMHz + l / 2) / l;
    // The quotient can pass 32 bits only for a line shorter than 30 clocks; such a result falls
    // back to one line, as does an exposure that rounds to zero.
    if (lines > 0xFFFFFFFFu || lines == 0) lines = 1;
  }
  return WriteShutter(static_cast<std::uint32_t>(lines), FrameLength);
}

HRESULT CSonyCcdCam01::SetExpoTime(std::uint32_t microseconds) { return WriteExposure(microseconds); }

HRESULT CSonyCcdCam01::SetExpoGain(std::uint16_t gainPercent) {
  return WriteHwReg(kRegGain, GainCode(gainPercent, kGainStep));
}

HRESULT CSonyCcdCam01::SetStreamSpeed(std::uint32_t speed) {
  std::uint32_t c = 0;
  if (speed == 0 || (speed == 1 && !UsbSpeedClass(Model) && HighBit())) c = kSpeedSurcharge;
  LineLength = c + BaseLineLength;
  const std::uint32_t l = LineLength;
  // Multiplying by 8192 adds the surcharge from bit 13 upwards and leaves the low 13 bits alone,
  // while b takes it in the low bits. For c = 900, a becomes 0xA1A038.
  const std::uint32_t a = c * 8192 + 0x312038;
  const std::uint32_t b = c + 0x1402151;
  const std::uint32_t table[] = {
      0x1800, c + 430, 0x1900, c + 1790, 0x2100, 30,    0x2200, 1055,  0x1000, c + TimingOffset, 0x2000, l,
      0x4C1,  l,       0x4C2,  l,        0x4E9,  l,     0x4EA,  l,     0x562,  l,                0x003A, a,
      0x4D7,  a,       0x4D8,  b,        0x4FF,  a,     0x500,  b,     0x54F,  a,                0x550,  b,
  };
  static_assert(std::size(table) == 36);
  return WriteHwRegTable(table, std::size(table));
}

}  // namespace vondra
