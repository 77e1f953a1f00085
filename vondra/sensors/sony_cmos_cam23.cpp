/*
 * Drives a cooled CMOS camera through FPGA registers, borrowing the cmos22 mode tables, exposure
 * arithmetic and window alignment, and adding hardware trigger bursts and frame pacing. Control
 * goes out either as single masked vendor requests or as unmasked bulk lists. ModelOpen must come
 * first, because the FPGA version it reads later selects the register form SetExpoTime uses;
 * ModelStart then loads the mode and the full window, and PrepareStream sets up the trigger and
 * starts the readout. The window size, line length, LongExposure and BurstCount are shared state:
 * a method that changes one of them leaves values derived from it to be written again.
 */
#include "sensors/sony_cmos_cam23.h"

#include <algorithm>

#include "base/log.h"
#include "control/pl_base.h"
#include "control/settings/sensor_settings.h"
#include "platform/clock.h"

namespace vondra {

using namespace cmos23;
using cmos22::kLongExposureUs;
using cmos22::kSleep;
using cmos22::Sensor;

namespace cmos23 {

// Derives the pacing and block registers from the window. A 1000 x 1000 8-bit frame gives
// 1,004,096 bytes and an interval of 512,000,000 / 1,004,096 - 1 = 508.
TransferProgram Transfer(std::uint32_t width, std::uint32_t height, bool highBit, bool realtime) {
  const std::uint32_t pixels = width * height;
  const std::uint32_t bytes = (highBit ? 2 * pixels : pixels) + 4096;
  TransferProgram t;
  t.bytes = bytes;
  t.frameInterval = static_cast<std::uint16_t>(512'000'000u / bytes - 1);
  // The product stays below 512,000,000 because the interval was derived by dividing by the same
  // byte count, so it fits 32 bits.
  const std::uint32_t paced = std::uint32_t{t.frameInterval} * bytes;
  // In realtime mode only the pacing register becomes 0; t.frameInterval keeps the computed value
  // so that pacing can be restored later.
  t.pacing = {{kRegPacing, static_cast<std::uint16_t>(realtime ? 0 : t.frameInterval)},
              {0xB800, static_cast<std::uint16_t>(bytes & 0xFFF8)},
              {0xBA00, static_cast<std::uint16_t>(bytes >> 16)},
              {0xBC00, static_cast<std::uint16_t>(paced & 0xFFFF)},
              {0xBE00, static_cast<std::uint16_t>(paced >> 16)}};
  // Both depths count 1024-byte blocks after adding 64 bytes to the pixel data, and the rest is in
  // 16-byte units. For 1,000,000 pixels, 8-bit gives 976 blocks and rest 40, while 16-bit gives
  // 1953 blocks and rest 12.
  const std::uint32_t blocks = highBit ? (pixels + 32) / 512 : (pixels + 64) / 1024;
  const std::uint32_t rest = highBit ? ((pixels + 32) % 512) / 8 : ((pixels + 64) % 1024) / 16;
  t.geometry = {{cmos22::kRegTransferShape, static_cast<std::uint16_t>(rest)},
                {cmos22::kRegTransferBlocksLow, static_cast<std::uint16_t>(blocks & 0xFFFF)},
                {cmos22::kRegTransferBlocksHigh, static_cast<std::uint16_t>(blocks >> 16)}};
  return t;
}

// A long exposure needs 2n - 1 programmed frames: a burst of 3 becomes 5, and 1 stays 1. The count
// must not be 0, which would wrap around; SetBurstCount rejects it beforehand.
std::uint32_t ProgrammedBurst(std::uint32_t count, bool longExposure) {
  return longExposure ? 2 * count - 1 : count;
}

}  // namespace cmos23

namespace {
constexpr std::uint8_t kBulkEndpoint = 1;
constexpr std::uint32_t kQueueDepth = 4;
constexpr std::uint8_t kWriteRequest = 0x0B;
// Register 0x1F03 is cleared first here and set last in kEnterLong, so the other long-exposure
// settings change only while it is 0.
const std::vector<Pair> kLeaveLong = {{0x1F03, 0}, Sensor(0x03, 0x10), {0xEC69, 0}, {cmos22::kPortAux, 0xEE01}};
const std::vector<Pair> kEnterLong = {Sensor(0x03, 0x11), {0xEC69, 1}, {0x1F03, 1}};
// Writing 0 before the 1 guarantees a rising edge even if the register was left at 1.
const std::vector<Pair> kPulse = {{kRegTriggerPulse, 0}, {kRegTriggerPulse, 1}, {kRegTriggerPulse, 0}};
}  // namespace

CSonyCmosCam23::CSonyCmosCam23(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : CSonyCmos(usb, nullptr, kBulkEndpoint, model, store, path, kQueueDepth, 0) {}

// Register and value are masked with the same word, so it is fetched once and used for both.
HRESULT CSonyCmosCam23::WriteFpga(std::uint16_t reg, std::uint16_t value) {
  const std::uint16_t w = ScramblerWord();
  return VenCmd(kWriteRequest, static_cast<std::uint16_t>(reg ^ w), static_cast<std::uint16_t>(value ^ w));
}

// Each pair becomes three 16-bit words: tag, register, value. The length passed on is in bytes, so
// two pairs make 6 words and 12 bytes. Nothing is masked on this path.
HRESULT CSonyCmosCam23::WriteBulk(const std::vector<Pair>& pairs) {
  std::vector<std::uint16_t> words;
  words.reserve(pairs.size() * 3);
  for (const auto& [reg, value] : pairs) {
    words.push_back(kBulkTag);
    words.push_back(reg);
    words.push_back(value);
  }
  return bWriteHwBulk(static_cast<std::uint32_t>(words.size() * 2), words.data());
}

// Without an owner format the camera counts as 8-bit.
bool CSonyCmosCam23::HighBit() const { return OwnerFormat != nullptr && HighBitMode(Model, *OwnerFormat); }

HRESULT CSonyCmosCam23::CallExpoBoth() {
  PlBase* control = Control();
  return control ? control->CallExpoBoth() : S_OK;
}

// Without a control object the exposure reads as 0, which callers treat as a short one.
std::uint32_t CSonyCmosCam23::CurrentExposure() const {
  PlBase* control = Control();
  return control ? control->GetExpoTime() : 0;
}

HRESULT CSonyCmosCam23::ModelOpen() {
  if (const HRESULT hr = bOpenUSB(true, false); FAILED(hr)) return hr;
  ChipIdPoll poll;
  poll.step = "OpenUSB";
  poll.intervalMs = 30;
  poll.timeoutMs = 2000;
  poll.expected = cmos22::kFpgaId;
  const HRESULT hr = PollChipId(poll, [this](std::uint32_t* id) {
    // The wait sits inside the probe, so it is repeated before each id read, not just the first.
    platform::SleepMs(100);  // the FPGA answers only after its configuration settled
    std::uint16_t v = 0;
    const HRESULT r = VenReadReg(kRegFpgaId, &v);
    *id = v;
    return r;
  });
  if (FAILED(hr)) return hr;
  return VenReadReg(kRegFpgaVersion, &FpgaVersion);
}

HRESULT CSonyCmosCam23::InitSensor() {
  platform::SleepMs(100);
  if (const HRESULT hr = WriteBulk({{cmos22::kPortAux, 0xEE01}, Sensor(0x00, 0x04), Sensor(0x03, 0x10),
                                    Sensor(0x07, 0x01), Sensor(0x51, 0x08), {cmos22::kPortAux, 0x1300},
                                    {0x1F04, 0xEE}});
      FAILED(hr))
    return hr;
  // The bit depth register is set before ApplyMode, which picks its mode table by the same depth.
  if (const HRESULT hr = WriteFpga(cmos22::kRegHighBit, HighBit() ? 1 : 0); FAILED(hr)) return hr;
  ApplyMode();
  platform::SleepMs(10);
  return S_OK;
}

HRESULT CSonyCmosCam23::ModelStart(const ModelStartRequest& /*start*/) {
  // Drops a leftover still readout first, since InitSensor picks its tables through Resolution().
  still_.reset();
  return InitSensor();
}

// Loads the mode table of the readout in force and opens the window to its full size. A caller
// that wants a smaller region has to write it again afterwards, as PresetPixelFormat does.
void CSonyCmosCam23::ApplyMode() {
  const std::uint8_t index = Resolution();
  const bool high = HighBit();
  WriteFpga(kRegMode, index);
  if (index != 1 && index != 2) WriteFpga(0x1F02, high ? 3 : 1);
  WriteBulk(cmos22::ModeTable(index, high, LowNoise()));
  const cmos22::Size size = cmos22::ResolutionSize(index);
  SetWindow(size.width, size.height, 0, 0);
}

HRESULT CSonyCmosCam23::SetWindow(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y) {
  // Stored before anything is sent, because SetStreamSpeed and SetExpoTime compute from these two
  // fields.
  WindowWidth = w;
  WindowHeight = h;
  const std::uint8_t index = Resolution();
  const std::uint32_t rows = h + 40;
  const auto lo = [](std::uint32_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
  const auto hi = [](std::uint32_t v) { return static_cast<std::uint8_t>((v >> 8) & 0x3F); };
  if (index == 1 || index == 2) {
    // Window coordinates are in output pixels, so y is scaled by the binning factor to reach
    // sensor rows. With y = 100, index 1 gives 225 and index 2 gives 327, sent as low byte 0x47
    // and high byte 0x01.
    const std::uint32_t v = index == 1 ? 2 * y + 25 : 3 * y + 27;
    const std::uint32_t hc = index == 1 ? (x + 24) / 4 : (x + 16) / 4;
    WriteBulk({Sensor(0xA7, 0x00), {cmos22::kPortAux, 0xD800}, Sensor(0x08, lo(v)), Sensor(0x09, hi(v)),
               Sensor(0x0A, lo(rows)), Sensor(0x0B, hi(rows)), {0x0800, static_cast<std::uint16_t>(w / 4)},
               {0x0900, static_cast<std::uint16_t>(h)}, {0x0A00, static_cast<std::uint16_t>(hc)}, {kRegReadout, 23}});
  } else {
    // Here x is sent in units of 16 as a nine-bit number, eight bits in 0xA8 and the ninth in
    // 0xA9: x = 4112 gives 257, so 1 and 1. The low four bits of x are lost, hence the need for an
    // aligned left edge.
    const std::uint32_t v = y + 25;
    const std::uint32_t cols = w + 40;
    WriteBulk({Sensor(0xA7, 0x01), {cmos22::kPortAux, 0xD804}, Sensor(0x08, lo(v)), Sensor(0x09, hi(v)),
               Sensor(0x0A, lo(rows)), Sensor(0x0B, hi(rows)), Sensor(0xA8, static_cast<std::uint8_t>((x >> 4) & 0xFF)),
               Sensor(0xA9, static_cast<std::uint8_t>((x >> 12) & 1)),
               {cmos22::kPortAux, static_cast<std::uint16_t>(0xDD00 + (cols & 0xFF))},
               {cmos22::kPortAux, static_cast<std::uint16_t>(0xDE00 + ((cols >> 8) & 0x7F))},
               {0x0800, static_cast<std::uint16_t>(w / 4)}, {0x0900, static_cast<std::uint16_t>(h)}, {0x0A00, 6},
               {kRegReadout, static_cast<std::uint16_t>(LowNoise() ? 43 : 45)}});
  }
  return ReapplySpeed();
}

HRESULT CSonyCmosCam23::SetTransferSize(std::uint32_t w, std::uint32_t h) {
  const TransferProgram t = Transfer(w, h, HighBit(), realtime_);
  // Kept so that SetRealtime can switch pacing back on without recomputing the geometry.
  FrameInterval = t.frameInterval;
  WriteBulk(t.pacing);
  return WriteBulk(t.geometry);
}

// Transfer size comes first, then the line length for the level. Exposure is counted in lines, so
// a new LineLength changes the meaning of the shutter values already sent; this method does not
// resend them itself.
HRESULT CSonyCmosCam23::SetStreamSpeed(std::uint32_t speed) {
  SetTransferSize(WindowWidth, WindowHeight);
  const bool high = HighBit();
  LineLength = cmos22::LineLength(speed, UsbSpeedClass(Model), Resolution(), high, LowNoise());
  if (const HRESULT hr = WriteFpga(kRegLineLength, static_cast<std::uint16_t>(LineLength)); FAILED(hr)) return hr;
  return WriteFpga(kRegLineExtra, high ? 2000 : 400);
}

// Programs shutter, frame length and trigger timing from one exposure in microseconds. In trigger
// mode it also switches the long-exposure state when the 5 s threshold is crossed; exactly
// 5,000,000 counts as long.
HRESULT CSonyCmosCam23::SetExpoTime(std::uint32_t t) {
  const auto clocks = static_cast<std::uint64_t>(t * kExposureClock);
  const std::uint8_t index = Resolution();
  const cmos22::ExposureProgram p =
      cmos22::Exposure(t, LineLength, WindowHeight, cmos22::FineShutter(index, LowNoise()));
  // Lines left between the exposure and the end of the frame; a stretched exposure uses 1 instead
  // of the difference.
  const std::uint64_t d = p.stretched ? 1 : p.frame - p.lines;
  const bool trigger = TriggerMode() != 0;
  if (trigger) {
    if (LongExposure && t < kLongExposureUs) {
      LongExposure = 0;
      ShortExposureSeen = 0;
      if (const HRESULT hr = WriteBulk(kLeaveLong); FAILED(hr)) return hr;
      // The programmed burst depends on LongExposure, so it is sent again after the flag has
      // flipped: a burst of 3 goes from 5 back to 3.
      SetBurstCount(BurstCount);
    } else if (!LongExposure && t >= kLongExposureUs) {
      LongExposure = 1;
      ShortExposureSeen = 1;
      if (const HRESULT hr = WriteBulk(kEnterLong); FAILED(hr)) return hr;
      SetBurstCount(BurstCount);
    }
  }
  // This flag sticks: later longer exposures do not clear it, only leaving the long-exposure state
  // does. Once it is set, the single-frame form below is no longer used.
  if (t <= kShortExposureUs) ShortExposureSeen = 1;

  const Pair shutterLow = Sensor(0x18, static_cast<std::uint8_t>(p.shutter & 0xFF));
  const Pair shutterHigh = Sensor(0x19, static_cast<std::uint8_t>((p.shutter >> 8) & 0x7F));
  const bool singleFrame = trigger && BurstCount == 1 && ShortExposureSeen == 0;
  // FPGA versions below the limit get just the two shutter registers. Newer ones also get a line
  // count in 0x1F0A and 0x1F0B: the exposure plus 8 lines with shutter 1 for a single triggered
  // frame, otherwise the whole frame length.
  if (FpgaVersion < kShortFormBelow) {
    WriteBulk({shutterLow, shutterHigh});
  } else if (singleFrame) {
    const std::uint32_t lines = p.lines + 8;
    WriteBulk({{0x1F0A, static_cast<std::uint16_t>(lines >> 16)}, {0x1F0B, static_cast<std::uint16_t>(lines)},
               Sensor(0x18, 0x01), Sensor(0x19, 0x00)});
  } else {
    WriteBulk({{0x1F0A, static_cast<std::uint16_t>(p.frame >> 16)}, {0x1F0B, static_cast<std::uint16_t>(p.frame)},
               shutterLow, shutterHigh});
  }

  const std::uint32_t line = LineLength;
  // 2,160,000 clocks are 30 ms at 72 MHz, which is 1800 lines at a line length of 1200. A zero
  // line length skips the division.
  const std::uint32_t q = line ? p.frame - 2'160'000u / line : p.frame;
  constexpr double kRatio = 0.6944444444444444;  // 50 / 72
  // Converts lines into 50 MHz ticks: 100 lines of 1200 clocks are 120,000 clocks, or 83,333
  // ticks.
  const auto w = static_cast<std::uint32_t>((singleFrame && FpgaVersion >= kShortFormBelow ? 1 : d) * line * kRatio);
  const auto c = static_cast<std::uint64_t>((std::uint64_t{WindowHeight} + 88) * line * kRatio);
  const std::uint32_t next = p.lines + 1;
  return WriteBulk({{0x0500, static_cast<std::uint16_t>(p.frame >> 16)},
                    {0x0600, static_cast<std::uint16_t>(p.frame)},
                    {0x1F06, static_cast<std::uint16_t>(q >> 16)},
                    {0x1F07, static_cast<std::uint16_t>(q)},
                    {0xEC05, static_cast<std::uint16_t>(clocks >> 32)},
                    {0xEC06, static_cast<std::uint16_t>(clocks >> 16)},
                    {0xEC10, static_cast<std::uint16_t>(clocks)},
                    {0xEC30, static_cast<std::uint16_t>(w >> 16)},
                    {0xEC31, static_cast<std::uint16_t>(w)},
                    {0xEC24, static_cast<std::uint16_t>(c >> 32)},
                    {0xEC0C, static_cast<std::uint16_t>(c >> 16)},
                    {0xEC25, static_cast<std::uint16_t>(c)},
                    {0xEC62, static_cast<std::uint16_t>(next >> 16)},
                    {0xEC63, static_cast<std::uint16_t>(next)},
                    {0xEC66, static_cast<std::uint16_t>(index == 2 ? 1442 : WindowHeight + 56)},
                    {0x1F0C, ShortExposureSeen}});
}

HRESULT CSonyCmosCam23::SetExpoGain(std::uint16_t gainPercent) {
  return WriteBulk(cmos22::GainPairs(cmos22::GainCode(gainPercent), ConversionGain()));
}

// Before MakeIo has run there is no I/O object, so the source register is written directly.
HRESULT CSonyCmosCam23::SelectSoftwareSource() {
  if (io_) return io_->IoControl(0, 14, kSoftwareSource, nullptr);
  return WriteFpga(kRegTriggerSource, kSoftwareSource);
}

// The order differs by direction. Turning the trigger on stops the frame counter before flushing,
// so no new frames follow the flush; turning it off flushes first and then lets frames run. The
// enable register is written last in both cases.
HRESULT CSonyCmosCam23::SetStreamTrigger(bool on) {
  HRESULT hr = S_OK;
  if (on) {
    hr = WriteFpga(kRegFrameCounter, 0);
    if (SUCCEEDED(hr)) hr = Flush();
  } else {
    hr = Flush();
    if (SUCCEEDED(hr)) hr = WriteFpga(kRegFrameCounter, 0xFFFF);
  }
  if (FAILED(hr)) return hr;
  return WriteFpga(kRegTriggerEnable, on ? 1 : 0);
}

int CSonyCmosCam23::PrepareStream() {
  const bool trigger = TriggerMode() != 0;
  // Trigger setup runs with a 50 us exposure in place of a long one; CallExpoBoth then asks the
  // control object for the real settings before the start register is written.
  if (trigger && CurrentExposure() >= kLongExposureUs)
    if (const HRESULT hr = SetExpoTime(50); FAILED(hr)) return hr;
  if (const HRESULT hr = SetStreamTrigger(trigger); FAILED(hr)) return hr;
  if (const HRESULT hr = SelectSoftwareSource(); FAILED(hr)) return hr;
  if (const HRESULT hr = CallExpoBoth(); FAILED(hr)) return hr;
  return WriteFpga(cmos22::kRegStart, 1);
}

// Sends the leave list itself because SetExpoTime only does so in trigger mode, and SetTriggerMode
// calls this when the mode is already 0. The flags are cleared first, so SetExpoTime(50) cannot
// send the list a second time.
HRESULT CSonyCmosCam23::LeaveLongExposure() {
  LongExposure = 0;
  ShortExposureSeen = 0;
  if (const HRESULT hr = WriteBulk(kLeaveLong); FAILED(hr)) return hr;
  SetExpoTime(50);
  return Pulse();
}

HRESULT CSonyCmosCam23::Pulse() { return WriteBulk(kPulse); }

// TriggerMode() already returns the new mode here. Modes other than 0 and 1 get only the pause and
// the flush.
void CSonyCmosCam23::SetTriggerMode(std::uint8_t /*previousMode*/) {
  Pause(true);
  platform::SleepMs(10);
  const std::uint8_t mode = TriggerMode();
  if (mode == 0) {
    if (LongExposure) LeaveLongExposure();
    SetStreamTrigger(false);
    WriteFpga(0xEC29, 0);
    WriteFpga(0xEC50, 0);
    CallExpoBoth();
  } else if (mode == 1) {
    SetStreamTrigger(true);
    SelectSoftwareSource();
  }
  Flush();
  Pause(false);
  platform::SleepMs(10);
}

// 0xFFFF returns to free running, 0 cancels and arms the trigger again, and any other count sets a
// burst of that many frames. The burst is pulsed at once only when the software source is
// selected; otherwise it waits for its own source.
HRESULT CSonyCmosCam23::SoftwareTrigger(std::uint16_t count) {
  if (count == 0xFFFF) {
    if (const HRESULT hr = Flush(); FAILED(hr)) return hr;
    if (const HRESULT hr = WriteFpga(kRegFrameCounter, 0xFFFF); FAILED(hr)) return hr;
    return WriteFpga(kRegTriggerEnable, 0);
  }
  if (count != 0) {
    if (const HRESULT hr = SetBurstCount(count); FAILED(hr)) return hr;
    const std::uint8_t source = io_ ? io_->TriggerSource() : kSoftwareSource;
    if (source == kSoftwareSource) {
      if (const HRESULT hr = Pulse(); FAILED(hr)) return hr;
    }
    return S_OK;
  }
  // Read once up front, so that dropping to 50 us and restoring the exposure later depend on the
  // same decision.
  const bool longExposure = CurrentExposure() >= kLongExposureUs;
  if (const HRESULT hr = Pause(true); FAILED(hr)) return hr;
  platform::SleepMs(10);
  if (const HRESULT hr = Flush(); FAILED(hr)) return hr;
  if (const HRESULT hr = WriteFpga(kRegFrameCounter, 0xFFFF); FAILED(hr)) return hr;
  if (const HRESULT hr = WriteFpga(kRegTriggerEnable, 0); FAILED(hr)) return hr;
  if (longExposure)
    if (const HRESULT hr = SetExpoTime(50); FAILED(hr)) return hr;
  platform::SleepMs(1);
  if (const HRESULT hr = SetStreamTrigger(true); FAILED(hr)) return hr;
  if (longExposure)
    if (const HRESULT hr = CallExpoBoth(); FAILED(hr)) return hr;
  platform::SleepMs(1);
  if (const HRESULT hr = Flush(); FAILED(hr)) return hr;
  if (const HRESULT hr = Pause(false); FAILED(hr)) return hr;
  platform::SleepMs(10);
  return S_OK;
}

HRESULT CSonyCmosCam23::SetBurstCount(std::uint32_t count) {
  if (count == 0) return E_INVALIDARG;
  // Holds the requested count, not the programmed one, so SetExpoTime can encode it again when the
  // long-exposure state changes.
  BurstCount = count;
  const std::uint32_t c = ProgrammedBurst(count, LongExposure != 0);
  WriteFpga(kRegBurstHigh, static_cast<std::uint16_t>(c >> 16));
  return WriteFpga(kRegBurstLow, static_cast<std::uint16_t>(c & 0xFFFF));
}

// The caller owns the returned object; io_ is only a borrowed pointer to it. The burst callback
// captures this camera, so the I/O object must not call it after the camera is gone.
std::unique_ptr<CIo> CSonyCmosCam23::MakeIo(IoRegisterPort port) {
  port.burst = [this](std::uint32_t count) { return SetBurstCount(count); };
  auto io = std::make_unique<CIoUsb>(std::move(port), kExposureClock);
  io_ = io.get();
  return io;
}

void CSonyCmosCam23::PresetPixelFormat(std::uint8_t /*oldFormat*/) {
  // Only readout 0 has mode tables that vary with bit depth. ApplyMode opens the full window, so
  // the current region is written again below.
  if (Resolution() == 0) ApplyMode();
  WriteFpga(cmos22::kRegHighBit, HighBit() ? 1 : 0);
  const RoiRect roi = Region().current;
  const RoiRect r = roi.IsZero() ? cmos22::AlignWindow(roi, cmos22::ResolutionSize(Resolution())) : roi;
  SetWindow(static_cast<std::uint32_t>(r.Width()), static_cast<std::uint32_t>(r.Height()),
            static_cast<std::uint32_t>(r.left), static_cast<std::uint32_t>(r.top));
  ReapplySpeed();
}

RoiRect CSonyCmosCam23::AlignRoi(const RoiRect& requested) {
  return cmos22::AlignWindow(requested, cmos22::ResolutionSize(Resolution()));
}

// An empty rectangle becomes the whole readout; any other is written as given, so it must already
// have been through AlignRoi.
void CSonyCmosCam23::WriteRoi(const RoiRect& rect) {
  const RoiRect r = rect.IsZero() ? cmos22::AlignWindow(rect, cmos22::ResolutionSize(Resolution())) : rect;
  SetWindow(static_cast<std::uint32_t>(r.Width()), static_cast<std::uint32_t>(r.Height()),
            static_cast<std::uint32_t>(r.left), static_cast<std::uint32_t>(r.top));
}

// Frames are stopped before sensor register 0 is set to 1. Cooler, fan and heater registers are
// not touched here.
void CSonyCmosCam23::ModelStop() {
  WriteFpga(kRegFrameCounter, 0);
  WriteFpga(cmos22::kPortSensor, 0x0001);
}

// Changes still_ first, since ApplyMode takes its readout from it. The sensor is held with
// register 0 at 1 while tables, window, exposure and gain change, then released and given 50 ms
// before frames run again.
void CSonyCmosCam23::ModelStill(std::uint8_t resolution, bool enter, bool /*raw*/) {
  if (enter)
    still_ = resolution;
  else
    still_.reset();
  WriteFpga(kRegFrameCounter, 0);
  WriteFpga(cmos22::kPortSensor, 0x0001);
  ApplyMode();
  if (PlBase* control = Control()) control->CallExpoGain();
  WriteFpga(cmos22::kPortSensor, 0x0000);
  platform::SleepMs(50);
  WriteFpga(kRegFrameCounter, 0xFFFF);
}

int CSonyCmosCam23::ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height,
                                   platform::Event* stop, std::uint32_t timeoutMs) {
  return ReadTrailedFrame(*this, frame, width, height, stop, timeoutMs, cmos22::kTrailer);
}

std::uint32_t CSonyCmosCam23::GetCaps() {
  return CSonyCmos::GetCaps() | device_cap::kReload | device_cap::kForceSoftIsp;
}

HRESULT CSonyCmosCam23::SetHeat(std::uint32_t level) {
  if (level == 0) {
    WriteFpga(0x4D00, 0);
    return S_OK;
  }
  // Level 1 and levels above 4 use 350. The period is written before the heater is enabled.
  const std::uint16_t period = level == 2 ? 250 : level == 3 ? 150 : level == 4 ? 0 : 350;
  if (const HRESULT hr = WriteFpga(0x4E00, period); FAILED(hr)) return hr;
  return WriteFpga(0x4D00, 1);
}

// Always switches off first, then on if asked. The value 48 is written only if both preceding
// writes succeed, but the cooler is enabled and S_OK returned either way.
HRESULT CSonyCmosCam23::SetTec(bool on) {
  tecOn_ = false;
  WriteFpga(0x4200, 0);
  if (!on) {
    WriteFpga(0x4500, 0);
    return S_OK;
  }
  if (SUCCEEDED(WriteFpga(0x4900, 0)) && SUCCEEDED(WriteFpga(0x4400, 0))) WriteFpga(0x4800, 48);
  tecOn_ = true;
  WriteFpga(0x4200, 1);
  return S_OK;
}

HRESULT CSonyCmosCam23::SetTecTarget(std::int16_t target) {
  platform::SleepMs(20);
  // The cast keeps the two's complement bits, so -100 is sent as 0xFF9C.
  return WriteFpga(0x4300, static_cast<std::uint16_t>(target));
}

// Level 0 also shuts the cooler down and clears tecOn_. A later nonzero level does not bring the
// cooler back; that takes SetTec(true).
HRESULT CSonyCmosCam23::SetFan(std::uint32_t level) {
  if (level != 0) return WriteFpga(0x4900, 0);
  tecOn_ = false;
  WriteFpga(0x4200, 0);
  WriteFpga(0x4A00, 0);
  return WriteFpga(0x4500, 0);
}

HRESULT CSonyCmosCam23::SetConversionGain(std::uint32_t value) {
  PlBase* control = Control();
  // Register 0x2F holds the gain range next to the conversion bit, so the range is worked out
  // again from the current gain. Without a control object 100 percent is assumed, which is code 0.
  const std::uint16_t code = cmos22::GainCode(control ? control->gain.load() : 100);
  const Pair mode = Sensor(0x2F, cmos22::GainMode(code, value != 0));
  return WriteFpga(mode.first, mode.second);
}

// In high bit depth the level is split over two bytes: 300 gives 0x2C and 0x01. In 8-bit mode its
// low byte moves to the upper register above a fixed 0x80, so 10 becomes 0x0A80. Both register
// pairs receive the same value.
HRESULT CSonyCmosCam23::SetBlackLevel(std::uint32_t level) {
  const auto lo = static_cast<std::uint8_t>(level & 0xFF);
  const auto hi = static_cast<std::uint8_t>((level >> 8) & 0xFF);
  if (HighBit()) return WriteBulk({Sensor(0x42, lo), Sensor(0x43, hi), Sensor(0x44, lo), Sensor(0x45, hi)});
  return WriteBulk({Sensor(0x42, 0x80), Sensor(0x43, lo), Sensor(0x44, 0x80), Sensor(0x45, lo)});
}

HRESULT CSonyCmosCam23::GetSensorTemperature(std::int16_t* tenthsCelsius) {
  // With the cooler off, the register is written twice with pauses before it is read.
  if (!tecOn_) {
    WriteFpga(kRegTemperature, 0);
    platform::SleepMs(1);
    WriteFpga(kRegTemperature, 0);
    platform::SleepMs(1);
  }
  std::uint16_t raw = 0;
  // The start value lies below the rejection limit, so a failed read ends in E_FAIL. A good
  // reading is signed tenths of a degree: 0xFF9C is -100, or -10.0 C.
  double celsius = -2732.0;
  if (SUCCEEDED(VenReadReg(kRegTemperature, &raw))) celsius = static_cast<std::int16_t>(raw) * 0.1;
  if (celsius <= -2730.0) return E_FAIL;
  if (tenthsCelsius) *tenthsCelsius = static_cast<std::int16_t>(celsius * 10.0);
  return S_OK;
}

HRESULT CSonyCmosCam23::SetLowNoise(bool on) {
  if (Resolution() != 0) return S_OK;
  // The new setting is passed in directly instead of being read through LowNoise(), and the
  // readout values 43 and 45 match those SetWindow uses. The binned readouts return early because
  // their tables ignore low noise.
  WriteBulk(cmos22::ModeTable(0, HighBit(), on));
  WriteFpga(kRegReadout, on ? 43 : 45);
  ReapplySpeed();
  return S_OK;
}

// Raises the flush register, resets the USB side, then lowers it again. The lowering write is sent
// even if the first one failed, and the earlier error is the one returned. The sleeps make each
// call take at least 32 ms.
HRESULT CSonyCmosCam23::Flush() {
  HRESULT first = WriteFpga(cmos22::kRegFlush, 1);
  platform::SleepMs(1);
  VenReset();
  platform::SleepMs(30);
  const HRESULT hr = WriteFpga(cmos22::kRegFlush, 0);
  platform::SleepMs(1);
  if (SUCCEEDED(first)) first = hr;
  return FAILED(first) ? first : S_OK;
}

// The flag is remembered because Transfer uses it again at the next window change; FrameInterval
// is the value from the last SetTransferSize.
HRESULT CSonyCmosCam23::SetRealtime(std::uint32_t mode) {
  realtime_ = mode != 0;
  return WriteFpga(kRegPacing, realtime_ ? 0 : FrameInterval);
}

// Returns the version cached by ModelOpen without any USB traffic.
HRESULT CSonyCmosCam23::GetFpgaVersion(std::uint32_t* version) {
  if (version) *version = FpgaVersion;
  return S_OK;
}

}  // namespace vondra
