/*
 * Programs two sensor families through short register tables, with the window, the line timing and
 * the exposure tied together. Writing a window or mode records HorizontalBlanking and WindowWidth,
 * and ExposureAt derives the line time from them, so the window has to be set before the exposure
 * is computed. CurrentResolution selects the scaling, the timing and the PLL column, and is
 * therefore stored first in ModelStart and ModelStill. Stills run at speed level 0 without
 * changing the stored speed, and switchFrames_ is told of each switch so that ModelGrabFrame can
 * account for it.
 */
#include "sensors/cmos_cam15_16.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <utility>

#include "control/pl_base.h"
#include "models/camera_model.h"
#include "platform/clock.h"

namespace vondra {

namespace {

using Pair = std::pair<std::uint16_t, std::uint16_t>;
// Marks a table entry as a pause whose value is in milliseconds; no table can write a register at
// this address.
constexpr std::uint16_t kSleep = 0xFFFF;
constexpr std::uint8_t kBulkEndpoint = 2;
constexpr std::uint32_t kQueueDepth = 4;
constexpr std::uint16_t kRegLines = 0x09;
constexpr std::uint16_t kRegReset = 0x0D;
constexpr std::uint16_t kRegRestart = 0x0B;
constexpr std::uint16_t kRegBlanking = 0x05;

constexpr std::uint8_t kTone15[256] = {
#include "sensors/tone_cmos15.inc"
};
constexpr std::uint8_t kTone16[256] = {
#include "sensors/tone_cmos16.inc"
};

// A start table: stops at the first failed write and answers it.
HRESULT WriteStartTable(CCmos& device, std::span<const Pair> table) {
  for (const auto& [reg, value] : table) {
    if (reg == kSleep) {
      platform::SleepMs(value);
      continue;
    }
    if (const HRESULT hr = device.WriteReg(reg, value); FAILED(hr)) return hr;
  }
  return S_OK;
}
// A window or mode table: stops silently at a failed write (the next rewrite repeats it).
void WriteWindowTable(CCmos& device, std::span<const Pair> table) { WriteStartTable(device, table); }

std::uint16_t U16(std::int64_t v) { return static_cast<std::uint16_t>(v); }

// A missing model or an index outside the table gives a size of 0 by 0, which AlignToSteps takes
// as "width unknown" and then does not limit the right edge.
std::pair<std::int32_t, std::int32_t> SizeOf(const CameraModel* model, std::uint8_t resolution) {
  if (model == nullptr || resolution >= kMaxResolutions) return {0, 0};
  return {static_cast<std::int32_t>(model->resolutions[resolution].width),
          static_cast<std::int32_t>(model->resolutions[resolution].height)};
}

// Rows to even lines; columns to the column step, inside the resolution's width.
RoiRect AlignToSteps(const RoiRect& r, std::int32_t step, std::int32_t width) {
  // Edges move outward so the result covers the request: with step 6, columns 100 to 201 become 96
  // to 204, and rows 51 to 99 become 50 to 100.
  RoiRect out{r.left - r.left % step, r.top & ~1, r.right, r.bottom + (r.bottom & 1)};
  if (out.right % step) out.right += step - out.right % step;
  // Rounding up can pass the edge, so the right side falls back to the last whole step: with step
  // 6 and width 680, 679 rounds to 684 and is then set to 678.
  if (width > 0 && out.right > width) out.right = width - width % step;  // not past the sensor's edge
  return out;
}

// An all-zero rectangle stands for the full area of the resolution, so both WriteRoi methods get a
// real width and height from it when the model is known.
RoiRect FullWhenZero(const RoiRect& rect, const CameraModel* model, std::uint8_t resolution) {
  if (!rect.IsZero()) return rect;
  const auto [w, h] = SizeOf(model, resolution);
  return RoiRect{0, 0, w, h};
}

HRESULT ReapplyExposure(PlBase* control) { return control ? control->CallExpoTime() : S_OK; }

// The current exposure of the layer's pipeline, if it has one.
std::optional<std::uint32_t> PipelineExposure(PlBase* control) {
  // An empty result tells the still code to leave the exposure registers alone, rather than write
  // a time that does not exist.
  if (control == nullptr || !control->HasPipeline()) return std::nullopt;
  return control->GetExpoTime();
}

}  // namespace

// ---- family 15 ------------------------------------------------------------------------------

namespace cmos15 {

// The low bits of the divider word must agree with the factor in LineClocks: 0x8002 goes with 4
// (level 0), 0x8001 with 2 (levels 1 and 2) and 0x8000 with 1. Change one without the other and
// exposures come out wrong by that factor. Every resolution but 0 shares the reduced row.
Timing TimingOf(std::uint16_t level, std::uint8_t resolution) {
  static constexpr Timing kFull[6] = {{899, 100, 0x8002},  {1299, 150, 0x8001}, {899, 100, 0x8001},
                                      {1299, 200, 0x8000}, {1099, 150, 0x8000}, {899, 100, 0x8000}};
  static constexpr Timing kReduced[6] = {{349, 150, 0x8002}, {449, 200, 0x8001}, {349, 150, 0x8001},
                                         {549, 250, 0x8000}, {449, 200, 0x8000}, {349, 150, 0x8000}};
  const std::uint16_t l = std::min<std::uint16_t>(level, 5);  // the models' range ends at 5
  return resolution == 0 ? kFull[l] : kReduced[l];
}

std::uint32_t LineClocks(std::uint16_t level, std::uint8_t resolution, std::uint32_t hb, std::uint32_t width) {
  const std::uint32_t base = resolution == 0 ? 369 : resolution == 1 ? 695 : 1013;
  const std::uint32_t minimum = resolution == 0 ? 647 : resolution == 1 ? 1305 : 1947;
  // A narrower window shortens the line only down to the minimum. At resolution 1 with blanking
  // 349, width 1024 gives 2068 clocks, but width 200 gives 1244 and is raised to 1305. The level
  // then multiplies the result, so a full 2048-wide line with blanking 899 is 3316 clocks at level
  // 5 and 13264 at level 0.
  const std::uint32_t f = std::max(minimum, hb + base + width);
  return f * (level == 0 ? 4 : level <= 2 ? 2 : 1);
}

std::uint16_t GainCode(std::uint32_t gainPercent) {
  // Gain counts in fifteenths: 100 percent gives 15, code 271. From 64 to 127 the count is halved
  // and 64 added, so 500 percent goes from 75 to 101, code 357. Counts of 0 or above 127 (under 7
  // or from 854 percent) take the code of 100 percent; they are not clamped to the nearest end.
  std::uint32_t y = gainPercent * 15 / 100;
  if (y >= 64 && y <= 127) y = 64 + y / 2;
  else if (y < 1 || y > 127) y = 15;
  return static_cast<std::uint16_t>(y + 256);
}

std::span<const std::uint8_t, 256> ToneTable() { return kTone15; }

}  // namespace cmos15

CCmosCam15::CCmosCam15(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : CCmos(usb, nullptr, kBulkEndpoint, model, store, path, kQueueDepth, 0) {
  SetDefaultTone(kTone15);
}

HRESULT CCmosCam15::ModelOpen() { return bOpenUSB(true, true); }

// Without a control layer the level is 0, the slowest timing.
std::uint16_t CCmosCam15::Speed() const { return Control() ? Control()->speed : 0; }

HRESULT CCmosCam15::ModelStart(const ModelStartRequest& start) {
  static constexpr Pair kStart[] = {{0x000A, 0x8000}, {0x000D, 0x0001}, {kSleep, 10},     {0x000D, 0x0000},
                                    {kSleep, 10},     {0x0001, 0x0015}, {0x0002, 0x0021}, {0x0020, 0x0000},
                                    {0x001E, 0x8040}, {0x004E, 0x0030}, {0x0049, 0x0000}};
  // Must precede UpdateRoi, because WriteRoi and ExposureAt choose their scaling and line timing
  // by this field.
  CurrentResolution = start.resolution;
  if (const HRESULT hr = WriteStartTable(*this, kStart); FAILED(hr)) return hr;
  UpdateRoi(0, 0);  // the window, and with it the speed level's timing and the exposure
  return S_OK;
}

// Leaves the reset bit set. The start table of the next ModelStart writes 1 again, waits 10 ms and
// then clears it.
void CCmosCam15::ModelStop() { WriteReg(kRegReset, 1); }

int CCmosCam15::ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                               std::uint32_t timeoutMs) {
  return switchFrames_.Next([&] { return ReadFamilyFrame(*this, frame, width, height, stop, timeoutMs, 0); });
}

HRESULT CCmosCam15::ModelSetSpeed(PlBase& control, std::uint16_t speed, bool force) {
  if (!force && speed == control.speed) return S_FALSE;
  // No register is written here. WriteRoi later reads the stored level through Speed(), sends its
  // divider and blanking and then redoes the exposure for the new line time; without the pending
  // mark the level would be stored but not applied.
  control.speed = speed;
  MarkRegionPending();
  return S_OK;
}

HRESULT CCmosCam15::ExposureAt(std::uint32_t microseconds, std::uint16_t level) {
  // LineClocks never returns less than 647, so the division is valid even before a window was
  // written. For 10000 us at level 5 with the full 2048-wide window, 480000 clocks over 3316 round
  // to 145 lines. The 64-bit product matters above about 89 s, where 32 bits would overflow.
  const std::uint32_t f = cmos15::LineClocks(level, CurrentResolution, HorizontalBlanking, WindowWidth);
  const std::uint64_t n = (std::uint64_t{microseconds} * 48 + f / 2) / f;
  // The line count register holds 16 bits: a longer time saturates instead of wrapping.
  return WriteReg(kRegLines, static_cast<std::uint16_t>(std::min<std::uint64_t>(n, 0xFFFF)));
}

HRESULT CCmosCam15::SetExpoTime(std::uint32_t microseconds) { return ExposureAt(microseconds, Speed()); }

HRESULT CCmosCam15::SetExpoGain(std::uint16_t gainPercent) {
  const std::uint16_t code = cmos15::GainCode(gainPercent);
  for (const std::uint16_t reg : {0x2B, 0x2C, 0x2D, 0x2E})
    if (const HRESULT hr = WriteReg(reg, code); FAILED(hr)) return hr;
  return S_OK;
}

RoiRect CCmosCam15::AlignRoi(const RoiRect& requested) {
  const std::uint8_t r = Owner ? *Owner : CurrentResolution;
  return AlignToSteps(requested, r == 1 ? 2 : r == 2 ? 6 : 1, SizeOf(Model, r).first);
}

// The rectangle is in output pixels and is scaled to sensor pixels by 1, 2 or 3, with sizes stored
// minus one. At resolution 2, a 600 by 400 window at x 6, y 10 writes row 52, column 54, height
// 1199 and width 1799.
void CCmosCam15::WriteRoi(const RoiRect& requested) {
  const std::uint8_t r = CurrentResolution;
  const RoiRect rect = FullWhenZero(requested, Model, r);
  const std::int32_t w = rect.Width(), h = rect.Height(), x = rect.left, y = rect.top;
  if (r == 0) {
    const Pair t[] = {{0x01, U16(y + 20)}, {0x02, U16(x + 32)}, {0x03, U16(h - 1)},
                      {0x04, U16(w - 1)},  {0x22, 0x0000},      {0x23, 0x0000}};
    WriteWindowTable(*this, t);
  } else if (r == 1) {
    const Pair t[] = {{0x01, U16(2 * y + 20)}, {0x02, U16(2 * x + 32)}, {0x03, U16(2 * h - 1)},
                      {0x04, U16(2 * w - 1)},  {0x22, 0x0011},          {0x23, 0x0011}};
    WriteWindowTable(*this, t);
  } else if (r == 2) {
    const Pair t[] = {{0x01, U16(3 * y + 22)}, {0x02, U16(3 * x + 36)}, {0x03, U16(3 * h - 1)},
                      {0x04, U16(3 * w - 1)},  {0x22, 0x0022},          {0x23, 0x0022}};
    WriteWindowTable(*this, t);
  }
  const cmos15::Timing timing = cmos15::TimingOf(Speed(), r);
  WriteReg(0x0A, timing.divider);
  WriteReg(kRegBlanking, timing.hb);
  WriteReg(0x06, timing.vb);
  // Both fields must be current before the exposure is reapplied, since LineClocks uses them. The
  // width is kept in output pixels, not in the scaled sensor pixels.
  WindowWidth = static_cast<std::uint16_t>(w);
  HorizontalBlanking = timing.hb;
  ReapplyExposure(Control());
}

// Blanking and divider equal level 0 of TimingOf, so an exposure written after this has to be
// computed for level 0 as well. The window sizes match the scaling in WriteRoi: 0x07F7 is 2039,
// which is 3 times 680 less one.
void CCmosCam15::DefaultMode(std::uint8_t r) {
  static constexpr Pair kFull[] = {{0x01, 0x0014}, {0x02, 0x0020}, {0x03, 0x05FF}, {0x04, 0x07FF},
                                   {0x22, 0x0000}, {0x23, 0x0000}, {0x0A, 0x8002}};
  static constexpr Pair kHalf[] = {{0x01, 0x0014}, {0x02, 0x0020}, {0x03, 0x05FF}, {0x04, 0x07FF},
                                   {0x22, 0x0011}, {0x23, 0x0011}, {0x0A, 0x8002}};
  static constexpr Pair kThird[] = {{0x01, 0x0016}, {0x02, 0x0024}, {0x03, 0x05F9}, {0x04, 0x07F7},
                                    {0x22, 0x0022}, {0x23, 0x0022}, {0x0A, 0x8002}};
  std::uint16_t hb = 0, vb = 0, width = 0;
  if (r == 0) {
    WriteWindowTable(*this, kFull);
    hb = 899, vb = 100, width = 2048;
  } else if (r == 1 || r == 2) {
    WriteWindowTable(*this, r == 1 ? std::span<const Pair>(kHalf) : std::span<const Pair>(kThird));
    hb = 349, vb = 150, width = r == 1 ? 1024 : 680;
  }
  WriteReg(kRegBlanking, hb);
  WriteReg(0x06, vb);
  HorizontalBlanking = hb;
  WindowWidth = width;
}

void CCmosCam15::ModelStill(std::uint8_t resolution, bool enter, bool /*raw*/) {
  CurrentResolution = resolution;
  platform::SleepMs(10);
  if (enter) {
    DefaultMode(resolution);
    platform::SleepMs(5);
    // Level 0 is passed explicitly because DefaultMode has just set the slowest divider, whatever
    // the live speed is. For 10 ms at resolution 0 that is 36 lines; the 145 lines of level 5
    // would last about 40 ms on this slower line.
    if (const auto t = PipelineExposure(Control())) ExposureAt(*t, 0);
    WriteReg(kRegRestart, 1);
  } else {
    MarkRegionPending();  // the streaming window and timing come back with the next frame
  }
  platform::SleepMs(20);
  switchFrames_.Switched();
}

// ---- family 16 ------------------------------------------------------------------------------

namespace cmos16 {

namespace {
struct Pll {
  std::uint16_t m[3];  // at resolution 1, 2, others
  std::uint16_t p;
};
constexpr Pll kPll[8] = {{{28, 28, 24}, 24}, {{30, 30, 28}, 24}, {{20, 22, 16}, 12}, {{22, 24, 18}, 12},
                         {{24, 26, 21}, 12}, {{28, 30, 24}, 12}, {{28, 30, 20}, 8},  {{16, 16, 16}, 4}};
// Resolution 0, like any value other than 1 and 2, uses the last column of kPll.
std::size_t Column(std::uint8_t resolution) { return resolution == 1 ? 0 : resolution == 2 ? 1 : 2; }
}  // namespace

std::uint32_t PixelClock(std::uint16_t level, std::uint8_t resolution) {
  const Pll& pll = kPll[std::min<std::uint16_t>(level, 6)];  // the models' range ends at 6
  // The division is exact for levels 0 to 6: level 0 gives 14 MHz at resolution 1 and 12 at
  // resolution 0, level 6 gives 42 and 30. A new row that does not divide evenly would be cut to
  // whole megahertz and skew the line count in ExposureAt.
  return 24u * pll.m[Column(resolution)] / (2u * pll.p);
}

std::uint16_t GainCode(std::uint32_t gainPercent) {
  // Gain counts in twelfths: 100 percent gives 12, code 268, and 600 percent gives 72, which
  // becomes 64 + 36 = 100, code 356. Counts under 8 or over 119 take the code of 100 percent.
  std::uint32_t y = gainPercent * 12 / 100;
  if (y >= 64 && y <= 119) y = 64 + y / 2;
  else if (y < 8 || y > 119) y = 12;
  return static_cast<std::uint16_t>(y + 256);
}

std::span<const std::uint8_t, 256> ToneTable() { return kTone16; }

}  // namespace cmos16

namespace {
// The colour matrix of the 0x6510 product, row by row.
constexpr double kMatrix6510[9] = {2.05365, -1.15287, 0.0992214, -0.420908, 1.83723,
                                   -0.41632, -0.180996, -1.2638, 2.4448};
constexpr std::uint16_t kMatrixProduct = 0x6510;
}  // namespace

CCmosCam16::CCmosCam16(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : CCmos(usb, nullptr, kBulkEndpoint, model, store, path, kQueueDepth, 0) {
  SetDefaultTone(kTone16);
}

HRESULT CCmosCam16::ModelOpen() { return bOpenUSB(true, true); }

std::uint16_t CCmosCam16::Speed() const { return Control() ? Control()->speed : 0; }

// The live setting of the control layer wins; the model's default serves only while there is no
// control.
bool CCmosCam16::Skipping() const {
  if (Control()) return Control()->binSkipMode != 0;
  return Model != nullptr && Model->binSkipDefault;
}

// Called for resolutions 1 and 2 only; anything but 1 gets the values of 2. Binning needs much
// longer blanking than skipping, and the blanking counts twice in the line time, so the exposure
// depends on this choice.
std::pair<std::uint16_t, std::uint32_t> CCmosCam16::ReadMode(std::uint8_t r, bool skipping) const {
  using Mode = std::pair<std::uint16_t, std::uint32_t>;
  if (r == 1) return skipping ? Mode{0x01, 640} : Mode{0x11, 1860};
  return skipping ? Mode{0x03, 500} : Mode{0x33, 1680};
}

HRESULT CCmosCam16::ModelStart(const ModelStartRequest& start) {
  // The PLL values here are m = 16 (0x1001 is 16 * 256 + 1) and p = 4 (stored as 3), the last row
  // of kPll. They hold until the speed is applied again below.
  static constexpr Pair kStart[] = {{0x000D, 0x0001}, {kSleep, 30}, {0x000D, 0x0000}, {kSleep, 30},
                                    {0x0010, 0x0051}, {0x0011, 0x1001}, {0x0012, 0x0003}, {kSleep, 30},
                                    {0x0010, 0x0053}, {kSleep, 10},     {0x0049, 0x0000}};
  CurrentResolution = start.resolution;
  if (const HRESULT hr = WriteStartTable(*this, kStart); FAILED(hr)) return hr;
  ModeStep(start.resolution);
  ReapplySpeed();
  if (ProductId == kMatrixProduct) {
    if (PlBase* control = Control()) {
      // Each row of the matrix sums to about 1, so neutral grey keeps its level and stays grey.
      std::copy(std::begin(kMatrix6510), std::end(kMatrix6510), control->colorMatrix);
      control->SetColorMatrix();
      if (control->useModelWbGains) {
        // Cleared before the call, so a later start does not run InitWBGain again unless something
        // sets the flag anew.
        control->useModelWbGains = false;
        control->InitWBGain();
      }
    }
  }
  return S_OK;
}

// Writes the same registers as WriteRoi with the origin at 0, 0: the offsets 54 and 16, or 66 and
// 32, appear here in hex. It records the blanking and width but does not redo the exposure, so a
// caller that changes the mode has to see to that. An unknown resolution changes nothing.
void CCmosCam16::ModeStep(std::uint8_t r) {
  const auto [w, h] = SizeOf(Model, r);
  if (r == 0) {
    HorizontalBlanking = 468;
    const Pair t[] = {{0x01, 0x0036}, {0x02, 0x0010}, {0x03, U16(h - 1)}, {0x04, U16(w - 1)},
                      {0x22, 0x0000}, {0x23, 0x0000}, {kRegBlanking, 468}};
    WriteWindowTable(*this, t);
  } else if (r == 1 || r == 2) {
    const std::int32_t m = r == 1 ? 2 : 4;
    const auto [a, hb] = ReadMode(r, Skipping());
    HorizontalBlanking = hb;
    const Pair t[] = {{0x01, 0x0042}, {0x02, 0x0020}, {0x03, U16(m * h - 1)}, {0x04, U16(m * w - 1)},
                      {0x22, a},      {0x23, a},      {kRegBlanking, U16(hb)}};
    WriteWindowTable(*this, t);
  } else {
    return;
  }
  WindowWidth = static_cast<std::uint32_t>(w);
}

HRESULT CCmosCam16::SetBinSkipMode(std::int32_t mode) {
  const std::uint8_t r = CurrentResolution;
  std::uint16_t a = 0;
  if (r == 1 || r == 2) {
    // Takes the mode from the argument, not from Skipping(). At resolution 0 there is no read mode
    // to choose, so 0 goes to both registers and the blanking is rewritten unchanged. The new
    // blanking changes the line time, hence the exposure at the end.
    const auto [readMode, hb] = ReadMode(r, mode != 0);
    a = readMode;
    HorizontalBlanking = hb;
  }
  WriteReg(0x22, a);
  WriteReg(0x23, a);
  WriteReg(kRegBlanking, U16(HorizontalBlanking));
  return ReapplyExposure(Control());
}

void CCmosCam16::ModelStop() {
  // Pulses the reset and releases it, unlike family 15, which stays in reset after a stop.
  static constexpr Pair kStop[] = {{0x000D, 0x0001}, {kSleep, 10}, {0x000D, 0x0000}};
  WriteWindowTable(*this, kStop);
}

int CCmosCam16::ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                               std::uint32_t timeoutMs) {
  return switchFrames_.Next([&] { return ReadFamilyFrame(*this, frame, width, height, stop, timeoutMs, 0); });
}

HRESULT CCmosCam16::ExposureAt(std::uint32_t microseconds, std::uint16_t level) {
  if (const HRESULT hr = WriteReg(0x08, 0); FAILED(hr)) return hr;
  // A line is twice the blanking plus the window width, in pixel clocks. With blanking 468 and
  // width 3264 that is 4200; 10000 us at 12 MHz is 120000 clocks, which round to 29 lines. The
  // zero test covers a call made before any window or mode was written.
  const std::uint64_t d = 2ull * HorizontalBlanking + WindowWidth;
  const std::uint64_t n = d == 0 ? 0 : (std::uint64_t{microseconds} * cmos16::PixelClock(level, CurrentResolution) + d / 2) / d;
  return WriteReg(kRegLines, static_cast<std::uint16_t>(std::min<std::uint64_t>(n, 0xFFFF)));
}

HRESULT CCmosCam16::SetExpoTime(std::uint32_t microseconds) { return ExposureAt(microseconds, Speed()); }

HRESULT CCmosCam16::SetExpoGain(std::uint16_t gainPercent) {
  const std::uint32_t g = gainPercent;
  // The middle two registers get about 1.41 and 1.42 times the gain: 100 percent gives counts of
  // 12, 16, 17 and 12. The 32-bit copy keeps these products from overflowing.
  const Pair t[] = {{0x2B, cmos16::GainCode(g)},
                    {0x2C, cmos16::GainCode(g * 141 / 100)},
                    {0x2D, cmos16::GainCode(g * 71 / 50)},
                    {0x2E, cmos16::GainCode(g)}};
  return WriteStartTable(*this, t);
}

HRESULT CCmosCam16::SetStreamSpeed(std::uint32_t speed) {
  const auto& pll = cmos16::kPll[std::min<std::uint32_t>(speed, 7)];
  const std::uint16_t m = pll.m[cmos16::Column(CurrentResolution)];
  // Multiplier and divider are sent while 0x10 holds 0x51, and 0x53 follows only after 30 ms.
  // Level 0 at resolution 1 writes 28 * 256 + 1 = 0x1C01 and 23. The multiplier depends on
  // CurrentResolution, so a change of resolution calls for this again.
  const Pair t[] = {{0x10, 0x0051}, {0x11, U16(m * 256 + 1)}, {0x12, U16(pll.p - 1)}, {kSleep, 30}, {0x10, 0x0053}};
  return WriteStartTable(*this, t);
}

RoiRect CCmosCam16::AlignRoi(const RoiRect& requested) {
  const std::uint8_t r = Owner ? *Owner : CurrentResolution;
  return AlignToSteps(requested, r == 1 ? 4 : r == 2 ? 8 : 2, SizeOf(Model, r).first);
}

// Scales output pixels by 2 or 4 at the reduced resolutions. At resolution 2, a 640 by 480 window
// at x 8, y 10 writes row 106, column 64, height 1919 and width 2559. The exposure comes last
// because it uses the blanking and width recorded here.
void CCmosCam16::WriteRoi(const RoiRect& requested) {
  const std::uint8_t r = CurrentResolution;
  const RoiRect rect = FullWhenZero(requested, Model, r);
  const std::int32_t w = rect.Width(), h = rect.Height(), x = rect.left, y = rect.top;
  if (r == 1 || r == 2) {
    const std::int32_t m = r == 1 ? 2 : 4;
    const auto [a, hb] = ReadMode(r, Skipping());
    HorizontalBlanking = hb;
    const Pair t[] = {{0x01, U16(m * y + 66)}, {0x02, U16(m * x + 32)}, {0x03, U16(m * h - 1)},
                      {0x04, U16(m * w - 1)},  {0x22, a},               {0x23, a},
                      {kRegBlanking, U16(hb)}};
    WriteWindowTable(*this, t);
  } else {
    HorizontalBlanking = 468;
    const Pair t[] = {{0x01, U16(y + 54)}, {0x02, U16(x + 16)}, {0x03, U16(h - 1)},     {0x04, U16(w - 1)},
                      {0x22, 0x0000},      {0x23, 0x0000},      {kRegBlanking, 0x01D4}};
    WriteWindowTable(*this, t);
  }
  WindowWidth = static_cast<std::uint32_t>(w);
  ReapplyExposure(Control());
}

void CCmosCam16::ModelStill(std::uint8_t resolution, bool enter, bool /*raw*/) {
  CurrentResolution = resolution;
  platform::SleepMs(10);
  // Comes before the exposure, which needs the blanking and width of the new mode. On entry the
  // PLL and the exposure both use level 0 so that they agree; the live speed stays stored in the
  // control and is applied again on leaving.
  ModeStep(resolution);
  if (enter) {
    SetStreamSpeed(0);
    if (const auto t = PipelineExposure(Control())) ExposureAt(*t, 0);
  } else {
    ReapplySpeed();
  }
  WriteReg(kRegRestart, 1);
  switchFrames_.Switched();
}

}  // namespace vondra
