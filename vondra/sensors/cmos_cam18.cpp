/*
 * Drives a CMOS colour sensor through USB register writes: it starts the chip, programs readout
 * windows, and turns exposure times and gains into register codes. CurrentResolution and
 * LineLength are the state its methods share. ModelStart and ModelStill set the resolution first,
 * WriteRoi and DefaultMode derive the window and line length from it, and SetExpoTime divides by
 * that length, so the exposure has to be sent again after the length changes. Speed and bin/skip
 * changes write no register themselves: they mark the region pending, and WriteRoi reads the new
 * values from the control layer.
 */
#include "sensors/cmos_cam18.h"

#include <algorithm>
#include <span>
#include <utility>

#include "control/pl_base.h"
#include "models/camera_model.h"
#include "platform/clock.h"
#include "sensors/cmos_gain_ladder.h"

namespace vondra {

namespace {

using Pair = std::pair<std::uint16_t, std::uint16_t>;
constexpr std::uint8_t kBulkEndpoint = 2;
constexpr std::uint32_t kQueueDepth = 4;
// Holds back the registers written between 0x0100 and 0 here, so that a window or a set of gains
// takes effect as one group.
constexpr std::uint16_t kRegHold = 0x0104;
constexpr std::uint16_t kRegReset = 0x0103;
constexpr std::uint16_t kRegStream = 0x301A;
constexpr std::uint16_t kStreamOn = 0x10DE;
constexpr std::uint16_t kRegLineLength = 0x300C;
constexpr std::uint16_t kBinningReadMode = 0x0400;
constexpr std::uint8_t kDirIn = 0x80;

// Start tables answer their first failed write; window tables stop silently at it.
HRESULT WriteTable(CCmos& device, std::span<const Pair> table) {
  for (const auto& [reg, value] : table)
    if (const HRESULT hr = device.WriteReg(reg, value); FAILED(hr)) return hr;
  return S_OK;
}

std::uint16_t U16(std::int64_t v) { return static_cast<std::uint16_t>(v); }

// Sensor addresses of the first and last column and row, then the output size and timing. WriteRoi
// reuses only xs, ys and readMode and computes the rest from the window.
struct Mode {
  std::uint16_t xs, xe, ys, ye, readMode, outWidth, outHeight, line, frame;
};
// The line values equal cmos18::LineLength at level 0 and full width: 2 * 3264 + 3000 = 9528 for
// the first row, 2 * 1600 + 2000 = 5200 for the second.
constexpr Mode kModes[3] = {{232, 3495, 158, 2605, 0x0041, 3264, 2448, 9528, 2891},
                            {156, 3353, 104, 2501, 0x00C3, 1600, 1200, 5200, 1600},
                            {96, 3289, 54, 2447, 0x01C7, 800, 600, 2800, 900}};

std::uint16_t SkipMode(std::uint8_t r, bool skipping) { return r == 0 || skipping ? 0x0121 : 0x0222; }

}  // namespace

namespace cmos18 {

// Level 5 at resolution 0 and width 3264 gives 2 * 3264 + 440 = 6968, which is kStartLineLength. A
// higher level shortens the line, so the same exposure time takes more lines.
std::uint16_t LineLength(std::uint8_t r, std::uint16_t level, bool skipping, std::uint32_t width) {
  static constexpr std::uint32_t kExtra[3][6] = {{3000, 2500, 2000, 1500, 1000, 440},
                                                 {2000, 1800, 1500, 1200, 800, 416},
                                                 {1200, 1000, 800, 700, 600, 450}};
  // Levels past the table use the bare width, which is where the floors below matter: resolution
  // 1, width 1600, binning starts at 1600 and is raised to 1600 / 2 + 1632 = 2432.
  std::uint32_t l = level < 6 ? 2 * width + kExtra[std::min<std::uint8_t>(r, 2)][level] : width;
  if (r == 0) {
    l = std::max(l, 1648u);
    l = std::max(l, width / 2 + 1134);
  } else {
    l = std::max(l, skipping ? 1134u : 1132u);
    l = std::max(l, width / 2 + (skipping ? 1648u : 1632u));
  }
  // The register has 16 bits, so a longer line saturates at 0xFFFF instead of wrapping to a short
  // one.
  return static_cast<std::uint16_t>(std::min<std::uint32_t>(l, 0xFFFF));
}

}  // namespace cmos18

CCmosCam18::CCmosCam18(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : CCmos(usb, nullptr, kBulkEndpoint, model, store, path, kQueueDepth, 0) {
  SetDefaultTone(cmos_ladder::ToneTable().data());
}

HRESULT CCmosCam18::ModelOpen() { return bOpenUSB(true, true); }

// Without a control layer the level is 0, the slowest row entry of the line length table.
std::uint16_t CCmosCam18::Speed() const { return Control() ? Control()->speed : 0; }

// The control layer's choice wins over the model's default; with neither present the sensor bins.
bool CCmosCam18::Skipping() const {
  if (Control()) return Control()->binSkipMode != 0;
  return Model != nullptr && Model->binSkipDefault;
}

HRESULT CCmosCam18::ReadSensorByte(std::uint16_t reg, std::uint8_t* value) {
  const std::uint16_t w = ScramblerWord();
  std::uint8_t answer[3] = {0, 0, 0};
  std::uint32_t got = 0;
  // The register address travels XORed with the scrambler word, and the word itself goes in the
  // field before it. Three bytes are asked for, but one is enough for success; on failure *value
  // is left untouched.
  const HRESULT hr = VenReq({kDirIn, ReadRequestCode(), w, static_cast<std::uint16_t>(reg ^ w)}, answer, 3, &got);
  if (FAILED(hr)) return hr;
  if (got < 1) return E_FAIL;
  *value = answer[0];
  return S_OK;
}

HRESULT CCmosCam18::SensorStart(std::uint8_t r) {
  // A sensor that never answers its id ends the start with the common time-out.
  ChipIdPoll poll;
  poll.step = "InitSensor";
  poll.intervalMs = 30;
  poll.timeoutMs = 2000;
  poll.expected = cmos18::kChipId;
  if (const HRESULT hr = PollChipId(poll,
                                    [this](std::uint32_t* id) {
                                      std::uint8_t first = 0;
                                      // A failed read is passed on as such, and PollChipId then
                                      // counts it as a mismatch and tries again.
                                      const HRESULT read = ReadSensorByte(0x0000, &first);
                                      *id = first;
                                      return read;
                                    });
      FAILED(hr))
    return hr;
  if (const HRESULT hr = WriteReg(kRegReset, 0x0100); FAILED(hr)) return hr;
  platform::SleepMs(100);
  static constexpr Pair kClocks[] = {{0x0100, 0x0000}, {kRegHold, 0x0100}, {0x0300, 0x0004}, {0x0302, 0x0001},
                                     {0x0308, 0x0008}, {0x030A, 0x0001},   {0x0304, 0x0004}};
  if (const HRESULT hr = WriteTable(*this, kClocks); FAILED(hr)) return hr;
  // Written apart from the table because it depends on the resolution. 0x28 to 0x20 is 40 to 32,
  // the same 5:4 ratio as the factors 60 and 48 in SetExpoTime, so the two must change together.
  if (const HRESULT hr = WriteReg(0x0306, r == 2 ? 0x28 : 0x20); FAILED(hr)) return hr;
  if (const HRESULT hr = WriteReg(kRegHold, 0); FAILED(hr)) return hr;
  platform::SleepMs(20);
  // Streaming is the last entry: WriteTable stops at the first failed write, so a failure before
  // it leaves this table's stream command unsent.
  static constexpr Pair kStream[] = {{0x31AE, 0x0301}, {0x3064, 0x0805}, {0x3170, 0x0071}, {kRegStream, kStreamOn}};
  return WriteTable(*this, kStream);
}

HRESULT CCmosCam18::ModelStart(const ModelStartRequest& start) {
  // Set before the window update, because WriteRoi picks its scale, offsets and read mode from
  // CurrentResolution.
  CurrentResolution = start.resolution;
  if (const HRESULT hr = SensorStart(start.resolution); FAILED(hr)) return hr;
  UpdateRoi(0, 0);  // the window, and with it the speed level's line length and the exposure
  return S_OK;
}

void CCmosCam18::ModelStop() {
  WriteReg(kRegReset, 0x0100);
  platform::SleepMs(100);
}

int CCmosCam18::ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                               std::uint32_t timeoutMs) {
  // A dropped frame is read over in the same buffer, and each further read gets the whole
  // timeoutMs, so one call can last longer than a single time-out.
  return switchFrames_.Next([&] { return ReadFamilyFrame(*this, frame, width, height, stop, timeoutMs, 0); });
}

HRESULT CCmosCam18::ModelSetSpeed(PlBase& control, std::uint16_t speed, bool force) {
  // S_FALSE tells the caller that nothing changed and no window rewrite was requested; force
  // requests one even at the same level.
  if (!force && speed == control.speed) return S_FALSE;
  control.speed = speed;
  MarkRegionPending();
  return S_OK;
}

// The argument is not used: Skipping() takes the mode from the control layer when the window is
// written.
HRESULT CCmosCam18::SetBinSkipMode(std::int32_t) {
  MarkRegionPending();
  return S_OK;
}

HRESULT CCmosCam18::SetExpoTime(std::uint32_t microseconds) {
  std::uint32_t l = LineLength;
  // Binning reads two sensor lines for each line of the frame.
  if (CurrentResolution != 0 && !Skipping()) l = static_cast<std::uint16_t>(l * 2);
  const std::uint32_t k = CurrentResolution == 2 ? 60 : 48;
  // Adding l / 2 rounds to the nearest line: 10000 us at 48 and a length of 6968 is 68.9, so 69
  // lines. A zero length gives a count of 0 rather than a division by zero.
  const std::uint64_t n = l == 0 ? 0 : (std::uint64_t{microseconds} * k + l / 2) / l;
  // The line count register holds 16 bits: a longer time saturates instead of wrapping.
  return WriteReg(0x3012, static_cast<std::uint16_t>(std::min<std::uint64_t>(n, 0xFFFF)));
}

HRESULT CCmosCam18::SetExpoGain(std::uint16_t gainPercent) {
  const std::uint32_t g = gainPercent;
  // Two channels are scaled by 1.15 and 1.58 against the others. At 100 percent the codes are
  // 0x1069, 0x1078, 0x10D2 and 0x1069.
  const Pair t[] = {{kRegHold, 0x0100},
                    {0x3056, cmos_ladder::GainCode(g)},
                    {0x3058, cmos_ladder::GainCode(g * 115 / 100)},
                    {0x305A, cmos_ladder::GainCode(g * 79 / 50)},
                    {0x305C, cmos_ladder::GainCode(g)},
                    {kRegHold, 0x0000}};
  return WriteTable(*this, t);
}

void CCmosCam18::DefaultMode(std::uint8_t r) {
  // A resolution without a row writes nothing and keeps the previous LineLength.
  if (r >= std::size(kModes)) return;
  const Mode& m = kModes[r];
  const bool binning = r != 0 && !Skipping();
  const std::uint16_t readMode = static_cast<std::uint16_t>(m.readMode | (binning ? kBinningReadMode : 0));
  const Pair first[] = {{kRegHold, 0x0100}, {0x0344, m.xs}, {0x0348, m.xe},
                        {0x0346, m.ys},     {0x034A, m.ye}, {0x3040, readMode}};
  WriteTable(*this, first);
  WriteReg(0x3016, SkipMode(r, !binning));
  const Pair second[] = {{0x0400, 0x0000},         {0x0404, 0x0010},        {0x034C, m.outWidth},
                         {0x034E, m.outHeight},    {kRegLineLength, m.line}, {0x300A, m.frame},
                         {kRegHold, 0x0000}};
  WriteTable(*this, second);
  // Kept in step with the register just written, since the exposure that ModelStill requests next
  // is converted with it.
  LineLength = m.line;
}

void CCmosCam18::WriteRoi(const RoiRect& requested) {
  const std::uint8_t r = CurrentResolution;
  RoiRect rect = requested;
  // A zero rectangle stands for the full area of the current resolution, taken from the model
  // record.
  if (rect.IsZero() && Model != nullptr && r < kMaxResolutions)
    rect = RoiRect{0, 0, static_cast<std::int32_t>(Model->resolutions[r].width),
                   static_cast<std::int32_t>(Model->resolutions[r].height)};
  const std::int32_t w = rect.Width(), h = rect.Height();
  // There is no mode row past index 2, so no register is written; only the line length and the
  // exposure follow the width.
  if (r > 2) {
    LineLength = static_cast<std::uint16_t>(w);
    if (PlBase* control = Control()) control->CallExpoTime();
    return;
  }
  const bool skipping = r == 0 || Skipping();
  // Sensor pixels per output pixel in each direction. At resolution 1 a window from 0 to 1600
  // spans columns 156 to 2 * 1600 + 156 - 3 = 3353, the same as its mode row.
  const std::int32_t m = r == 0 ? 1 : r == 1 ? 2 : 4;
  const Mode& base = kModes[r];
  const std::uint16_t readMode = static_cast<std::uint16_t>(base.readMode | (skipping ? 0 : kBinningReadMode));
  const std::int32_t tail = r == 0 ? 1 : r == 1 ? 3 : 7;  // the last column and row addressed
  const std::int32_t frameExtra = r == 0 ? 143 : r == 1 ? 226 : 216;
  const Pair t[] = {{kRegHold, 0x0100},
                    {0x0344, U16(m * rect.left + base.xs)},
                    {0x0348, U16(m * rect.right + base.xs - tail)},
                    {0x0346, U16(m * rect.top + base.ys)},
                    {0x034A, U16(m * rect.bottom + base.ys - tail)},
                    {0x3040, readMode},
                    {0x3016, SkipMode(r, skipping)},
                    {0x0400, 0x0000},
                    {0x0404, 0x0010},
                    {0x034C, U16(w)},
                    {0x034E, U16(h)},
                    {0x300A, U16(h + frameExtra)}};
  WriteTable(*this, t);
  const std::uint16_t l = cmos18::LineLength(r, Speed(), skipping, static_cast<std::uint32_t>(w));
  // Sent before the hold is released, so the new window and its line length belong to the same
  // group.
  WriteReg(kRegLineLength, l);
  WriteReg(kRegHold, 0);
  LineLength = l;
  // The line count in the sensor was worked out for the old length; it is converted again once
  // LineLength holds the new one.
  if (PlBase* control = Control()) control->CallExpoTime();
}

void CCmosCam18::ModelStill(std::uint8_t resolution, bool enter, bool /*raw*/) {
  CurrentResolution = resolution;
  platform::SleepMs(10);
  if (enter) {
    DefaultMode(resolution);
    platform::SleepMs(5);
    if (PlBase* control = Control()) control->CallExpoTime();
  } else {
    MarkRegionPending();  // the streaming window and line length come back with the next frame
  }
  platform::SleepMs(30);
  WriteReg(kRegStream, kStreamOn);
  // Comes last, so that only frames read after the registers are written use up the drop count.
  switchFrames_.Switched();
}

}  // namespace vondra
