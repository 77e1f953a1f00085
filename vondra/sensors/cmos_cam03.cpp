/*
 * Runs two related camera families through one class, with the differences held in the functions
 * of cmos0305. ModelStart resets the sensor, loads the start table, sets window and line length,
 * switches streaming on and then applies the speed. An exposure becomes a line count by way of the
 * pixel clock of the speed level and the line length, so both must be settled before Expose runs.
 * Family 03 keeps one line length in LineLength, while family 05 keeps its unstretched length
 * apart in BaseLineLength. ModelGrabFrame adds the bytes that follow the image to what it reads.
 */
#include "sensors/cmos_cam03.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "control/pl_base.h"
#include "models/camera_model.h"
#include "platform/clock.h"

namespace vondra {

using namespace cmos0305;

namespace cmos0305 {
namespace {

constexpr Pair kStart[] = {
    {0x0100, 0x0000}, {0x0104, 0x0100}, {0x0300, 0x0004}, {0x0302, 0x0001}, {0x0308, 0x0008},
    {0x030A, 0x0001}, {0x0304, 0x0004}, {0x0306, 0x0040}, {0x0104, 0x0000}, {0x316C, 0x0429},
    {0x3174, 0x8000}, {0x3E40, 0xDC05}, {0x3E42, 0x6E22}, {0x3E44, 0xDC22}, {0x3E46, 0xFF00},
    {0x3ED4, 0xF998}, {0x3ED6, 0x9789}, {0x3EDE, 0xE424}, {0x3EE0, 0xA43F}, {0x3EE2, 0xA4B7},
    {0x3EEC, 0x1C21}, {0x31AE, 0x0301}, {0x301A, 0x0010}, {0x3064, 0x0805}, {0x301E, 0x00A8},
};
static_assert(std::size(kStart) == 25);

// Clock and multiplier belong together entry by entry, at 1.25 MHz per multiplier step: 50 / 40 up
// to 80 / 64. Changing one list alone would make exposures come out wrong.
constexpr std::uint32_t kClocks[] = {50, 60, 70, 80};
constexpr std::uint16_t kMultipliers[] = {40, 48, 56, 64};

}  // namespace

std::span<const Pair> StartTable() { return kStart; }

std::uint32_t ClockMhz(std::uint32_t level) { return kClocks[std::min<std::uint32_t>(level, 3)]; }
// A level past the list gives 0, which SetStreamSpeed takes as leaving the multiplier alone, while
// ClockMhz falls back to its last entry.
std::uint16_t ClockMultiplier(std::uint32_t level) { return level <= 3 ? kMultipliers[level] : 0; }

// In the listed windows size and end positions are tied by c: width = 2 * (xEnd - xStart + c) / (c
// + 1), and the height likewise. For family 03 at r = 1 that is 2 * (3,581 + 3) / 4 = 1,792.
// Change them together. A resolution not listed gets the fallback size with a frame 160 lines
// longer.
Window WindowFor(Family family, int r, bool usb3, std::uint16_t fallbackW, std::uint16_t fallbackH) {
  if (family == Family::Cam03) {
    if (r == 0) return {72, 3655, 8, 2753, 3584, 2746, 3000, 1};
    if (r == 1) return {72, 3653, 8, 2749, 1792, 1372, 1600, 3};
    if (r == 2) return {72, 3649, 8, 2721, 896, 680, 1000, 7};
  } else {
    // Over USB 2 the windows are taller than over USB 3, by 2 rows here and by 4 at r = 1.
    // FrameBytes counts the same rows.
    if (r == 0) return usb3 ? Window{72, 3399, 8, 2555, 3328, 2548, 2800, 1} : Window{72, 3399, 8, 2557, 3328, 2550, 2800, 1};
    if (r == 1) return usb3 ? Window{72, 3397, 8, 2549, 1664, 1272, 1500, 3} : Window{72, 3397, 8, 2557, 1664, 1276, 1500, 3};
  }
  return {0, fallbackW, 0, fallbackH, fallbackW, fallbackH, static_cast<std::uint16_t>(fallbackH + 160), 1};
}

// Skipping shortens the line over USB 3 at the reduced resolutions listed here; over USB 2 it
// makes no difference.
std::uint32_t LineLengthFor(Family family, int r, bool skip, bool usb3) {
  if (family == Family::Cam03) {
    if (usb3) return r == 1 ? (skip ? 2040 : 3400) : r == 2 ? (skip ? 1200 : 1700) : 3720;
    return r == 1 ? 4200 : r == 2 ? 2100 : 8000;
  }
  if (usb3) return r == 1 ? (skip ? 2040 : 3400) : 3470;
  return r == 1 ? 4000 : 7800;
}

std::uint16_t ReadMode(const Window& w, int r, bool binning) {
  // Multiplying by 65 puts c both at bit 0 and at bit 6: c = 3 gives 0xC3, so the register value
  // is 0x2C3, or 0x6C3 with binning.
  return static_cast<std::uint16_t>(w.c * 65 + 0x200 + ((r == 1 || r == 2) && binning ? 0x400 : 0));
}

Integration IntegrationFor(std::uint32_t us, std::uint32_t clockMhz, std::uint32_t line) {
  if (line == 0) line = kStartLineLength;
  const std::uint64_t clocks = std::uint64_t{us} * clockMhz;
  // Shorter than the overhead: one line, not the wrapped difference.
  std::uint64_t lines = clocks > kIntegrationOverhead ? (clocks - kIntegrationOverhead) / line : 1;
  lines = std::max<std::uint64_t>(lines, 1);
  std::uint64_t l = line;
  // Doubles the line and halves the count until the count fits 16 bits. A line of 8,000 can double
  // three times, to 64,000; after that the count is capped at 0xFFFF.
  while (lines > 0xFFFF && l * 2 <= 0xFFFF) {
    lines /= 2;
    l *= 2;
  }
  return {static_cast<std::uint32_t>(std::min<std::uint64_t>(lines, 0xFFFF)), static_cast<std::uint32_t>(l)};
}

std::uint64_t FrameBytes(Family family, bool usb3, std::uint32_t w, std::uint32_t h, bool revisionByte) {
  std::uint64_t bytes = std::uint64_t{w} * h;
  // The USB 2 records of family 05 send the rows below the image too.
  if (family == Family::Cam05 && !usb3) bytes = w == 1664 ? 1664ull * h + 6656 : std::uint64_t{w} * (h + 2);
  return bytes + (revisionByte ? 1 : 0);
}

}  // namespace cmos0305

namespace {
constexpr std::uint8_t kBulkEndpoint = 1;
constexpr std::uint32_t kQueueDepth = 4;
constexpr std::uint16_t kStreamOn = 0x50DC;
constexpr std::uint16_t kStillOn = 0x10DE;
}  // namespace

CCmosSmiaCam::CCmosSmiaCam(Family family, UsbHost& usb, const CameraModel* model, Implcfg* store,
                           const char16_t* path)
    : CCmos(usb, nullptr, kBulkEndpoint, model, store, path, kQueueDepth, 0), family_(family) {
  SetDefaultTone(ToneCurve().data());
}

HRESULT CCmosSmiaCam::ModelOpen() {
  if (const HRESULT hr = bOpenUSB(false, false); FAILED(hr)) return hr;
  ResetPort();
  platform::SleepMs(50);
  return S_OK;
}

HRESULT CCmosSmiaCam::WriteTable(std::span<const Pair> table) {
  for (const auto& [reg, value] : table)
    if (const HRESULT hr = WriteReg(reg, value); FAILED(hr)) return hr;
  return S_OK;
}

void CCmosSmiaCam::SoftwareReset() {
  WriteReg(kRegReset, kOn);
  platform::SleepMs(30);
}

// Without a control the answer is false, so the reduced resolutions are binned.
bool CCmosSmiaCam::Skip() const {
  const PlBase* control = Control();
  return control != nullptr && control->binSkipMode != 0;
}

std::uint32_t CCmosSmiaCam::GetLineLength() { return family_ == Family::Cam03 ? LineLength : BaseLineLength; }

HRESULT CCmosSmiaCam::WindowStep() {
  // A missing model or a resolution out of range leaves the fallback size at 0 x 0, which matters
  // just for windows that WindowFor does not list.
  std::uint16_t fw = 0, fh = 0;
  if (Model != nullptr && CurrentResolution < kMaxResolutions) {
    fw = static_cast<std::uint16_t>(Model->resolutions[CurrentResolution].width);
    fh = static_cast<std::uint16_t>(Model->resolutions[CurrentResolution].height);
  }
  const Window w = WindowFor(family_, CurrentResolution, UsbSpeedClass(Model), fw, fh);
  const Pair table[] = {{kRegHold, kOn},       {0x0344, w.xStart},  {0x0348, w.xEnd},      {0x0346, w.yStart},
                        {0x034A, w.yEnd},      {0x0400, 0},         {0x0404, 0x0010},      {0x034C, w.width},
                        {0x034E, w.height},    {0x3040, ReadMode(w, CurrentResolution, !Skip())},
                        {0x300A, w.frameLength}, {0x3170, 0x0071},  {kRegHold, 0}};
  static_assert(std::size(table) == 13);
  return WriteTable(table);
}

void CCmosSmiaCam::LineLengthStep() {
  // Depends on the current resolution and on the bin/skip mode, so it has to run again after a
  // change of either.
  const std::uint32_t l = LineLengthFor(family_, CurrentResolution, Skip(), UsbSpeedClass(Model));
  if (family_ == Family::Cam03)
    LineLength = l;
  else
    BaseLineLength = l;
  WriteReg(kRegLineLength, static_cast<std::uint16_t>(l));  // the next exposure writes it again if need be
}

HRESULT CCmosSmiaCam::ModelStart(const ModelStartRequest& start) {
  CurrentResolution = start.resolution;
  SoftwareReset();
  if (const HRESULT hr = WriteTable(StartTable()); FAILED(hr)) return hr;
  WindowStep();  // a window write that fails leaves the rest of the window to the next start
  LineLengthStep();
  if (const HRESULT hr = WriteReg(kRegReset2, kStreamOn); FAILED(hr)) return hr;
  ReapplySpeed();
  // ModelGrabFrame needs this to expect one more byte after each frame.
  RevisionByte = GetRevision() > 2;
  return S_OK;
}

void CCmosSmiaCam::ModelStop() {
  bLegacyInit(0);
  platform::SleepMs(10);
  SoftwareReset();
  platform::SleepMs(20);
}

void CCmosSmiaCam::ModelStill(std::uint8_t resolution, bool enter, bool /*raw*/) {
  // Leaving a still goes back to the owner's resolution, or to 0 without an owner. The steps below
  // all work from this value.
  CurrentResolution = enter ? resolution : (Owner ? *Owner : std::uint8_t{0});
  platform::SleepMs(10);
  // Precedes the exposure, which is counted in lines of this length.
  LineLengthStep();
  PlBase* control = Control();
  if (enter) {
    // A still is read at the slowest clock; its exposure is converted at that clock.
    SetStreamSpeed(0);
    // Level 0 is passed directly because SetExpoTime would convert with the control's own speed,
    // which need not be the clock just set.
    if (control != nullptr && control->HasPipeline()) Expose(control->GetExpoTime(), 0);
  } else {
    ReapplySpeed();
  }
  WindowStep();
  platform::SleepMs(30);
  WriteReg(kRegReset2, kStillOn);
}

int CCmosSmiaCam::ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                                 std::uint32_t timeoutMs) {
  if (width <= 0 || height <= 0) return -1;
  const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  // What follows the image: the rows a USB 2 family-05 camera sends below it, the revision byte.
  const std::uint64_t after = FrameBytes(family_, UsbSpeedClass(Model), w, h, RevisionByte) - std::uint64_t{w} * h;
  return ReadFamilyFrame(*this, frame, width, height, stop, timeoutMs, static_cast<std::uint32_t>(after));
}

HRESULT CCmosSmiaCam::Expose(std::uint32_t microseconds, std::uint32_t level) {
  // For family 05 a short exposure after a long one starts from the base again, differs from the
  // stretched LineLength and so writes the shorter line back. Family 03 stays at the stretched
  // length until LineLengthStep runs.
  const std::uint32_t base = family_ == Family::Cam03 ? LineLength : BaseLineLength;
  const Integration n = IntegrationFor(microseconds, ClockMhz(level), base);
  // Family 03 keeps a stretched line for later exposures; family 05 starts from its base.
  if (n.lineLength != (family_ == Family::Cam03 ? base : LineLength)) {
    LineLength = n.lineLength;
    WriteReg(kRegLineLength, static_cast<std::uint16_t>(n.lineLength));
  }
  return WriteReg(kRegIntegration, static_cast<std::uint16_t>(n.lines));
}

HRESULT CCmosSmiaCam::SetExpoTime(std::uint32_t microseconds) {
  const PlBase* control = Control();
  // The level must be the one the sensor clock runs at, since the conversion multiplies by its
  // MHz.
  return Expose(microseconds, control != nullptr ? control->speed : 0);
}

HRESULT CCmosSmiaCam::SetExpoGain(std::uint16_t gainPercent) {
  // Widened to 32 bits because 158 times a large gain does not fit 16. At 200 % the four codes are
  // worked out from 200, 230, 316 and 200, and the hold around them makes them change together.
  const std::uint32_t g = gainPercent;
  const Pair table[] = {{kRegHold, kOn},
                        {0x3056, GainCode(g)},
                        {0x3058, GainCode(g * 115 / 100)},
                        {0x305A, GainCode(g * 158 / 100)},
                        {0x305C, GainCode(g)},
                        {kRegHold, 0}};
  return WriteTable(table);
}

HRESULT CCmosSmiaCam::SetStreamSpeed(std::uint32_t speed) {
  // The multiplier is changed while the sensor is out of streaming mode, with pauses before and
  // after it starts again. The exposure is not converted here, so the line count in the sensor
  // still belongs to the old clock.
  WriteReg(kRegModeSelect, 0);
  if (const std::uint16_t m = ClockMultiplier(speed); m != 0) WriteReg(kRegMultiplier, m);
  platform::SleepMs(20);
  WriteReg(kRegModeSelect, kOn);
  platform::SleepMs(30);
  return S_OK;
}

HRESULT CCmosSmiaCam::SetBinSkipMode(std::int32_t /*mode*/) {
  // The argument goes unused: WindowStep and LineLengthStep both ask Skip, which reads the mode
  // from the control.
  WriteReg(kRegModeSelect, 0);
  WriteReg(kRegHold, kOn);
  WindowStep();
  LineLengthStep();
  WriteReg(kRegHold, 0);
  WriteReg(kRegModeSelect, kOn);
  PlBase* control = Control();
  // The line length may have changed with the mode, so the exposure is converted and sent again.
  return control != nullptr ? control->CallExpoTime() : S_OK;
}

}  // namespace vondra
