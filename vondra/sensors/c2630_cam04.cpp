/*
 * Programs an image sensor and the USB bridge in front of it from fixed register tables plus
 * values computed per window, exposure and speed. A sensor start and a region write take the same
 * path: bridge format and table, chip id, sensor tables, binning mode, window, then streaming on.
 * `CurrentResolution`, `W`, `H` and `LineLength` carry state between the steps: the resolution
 * picks scale and offsets, the width feeds the line length, and height and line length feed the
 * exposure. The window therefore has to be set before speed, and speed before exposure.
 */
#include "sensors/c2630_cam04.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "base/log.h"
#include "control/pl_base.h"
#include "models/camera_model.h"

namespace vondra {

using namespace smia2630;

namespace smia2630 {
namespace {

// The bridge table; the row of 0x275A differs between the USB 3 and USB 2 records.
constexpr std::size_t kBridgeRows = 70;
// Zero-based position of the link row: ten source lines of six pairs come before it.
constexpr std::size_t kLinkRow = 60;
// Builds the table at compile time, with parameters for the three rows that vary. Row order
// matters and repeated registers are deliberate steps: 0x2660 and 0x276C are each written 1 and
// then 0, so sorting the rows or merging duplicates would lose those pulses.
constexpr std::array<Pair, kBridgeRows> BridgeRows(std::uint8_t link, std::uint8_t clock = 0xA3,
                                                   std::uint8_t lanes = 0x00) {
  // The row count must match `kBridgeRows` exactly. One row too many fails to compile, but one too
  // few compiles and leaves a zero pair at the end, which would go out as a write to register
  // 0x0000.
  return {{{0x2708, 0xF1}, {0x2709, 0xFF}, {0x270A, 0x02}, {0x2705, 0x00}, {0x2706, 0x03}, {0x276A, 0x00},
           {0x2780, 0x00}, {0x2781, 0x00}, {0x2782, 0x00}, {0x2784, 0x00}, {0x2785, 0x08}, {0x2786, 0x00},
           {0x2790, 0xB0}, {0x27B4, 0x11}, {0x20B1, 0xF0}, {0x2758, 0x00}, {0x275B, 0x00}, {0x275E, 0x05},
           {0x2700, 0x00}, {0x2740, 0x00}, {0x27D1, 0x02}, {0x2600, 0x34}, {0x2003, 0xBF}, {0x2725, 0x0A},
           {0x260F, 0x10}, {0x2728, 0x01}, {0x2729, 0x00}, {0x2660, 0x01}, {0x2660, 0x00}, {0x276C, 0x01},
           {0x276C, 0x00}, {0x27D0, clock}, {0x27D1, 0x02}, {0x2707, 0x0C}, {0x27D2, 0x0C}, {0x27D3, 0xB8},
           {0x27D4, 0x00}, {0x27D5, 0x00}, {0x27D6, 0x00}, {0x27D7, 0x00}, {0x27D8, 0x00}, {0x27D9, 0x2B},
           {0x27DA, 0x00}, {0x27DB, 0x00}, {0x27DC, 0x00}, {0x27DD, 0x01}, {0x27DE, 0x00}, {0x27DF, 0x0B},
           {0x27E3, 0xC6}, {0x27E4, 0x0C}, {0x27E5, 0xAD}, {0x27E6, 0x07}, {0x20F0, 0x03}, {0x2008, 0x07},
           {0x27EF, 0x00}, {0x27ED, 0xC9}, {0x27EE, 0xD2}, {0x27F5, lanes}, {0x2704, 0x01}, {0x2702, 0x00},
           {0x275A, link},  {0x2759, 0x00}, {0x2604, 0x03}, {0x2007, 0x09}, {0x20F0, 0x03}, {0x27EF, 0x00},
           {0x276C, 0x01}, {0x276C, 0x00}, {0x376C, 0x01}, {0x376C, 0x00}}};
}
constexpr auto kBridgeUsb3 = BridgeRows(0x03);
constexpr auto kBridgeUsb2 = BridgeRows(0x09);
constexpr auto kBridgeNewer = BridgeRows(0x03, 0x23, 0x20);
// Checking one table covers all three, since they come from the same function and differ in
// values, not in register order.
static_assert(kBridgeUsb3[kLinkRow].first == 0x275A);

constexpr Pair kClock[] = {{0x0136, 0x18}, {0x0137, 0x00}, {0x0301, 0x05}, {0x0303, 0x02}, {0x0305, 0x04},
                           {0x0306, 0x01}, {0x0307, 0x5E}, {0x0309, 0x0A}, {0x030B, 0x02}, {0x030D, 0x04},
                           {0x030E, 0x00}, {0x030F, 0xEC}, {0x0310, 0x01}, {0x0820, 0x0B}, {0x0821, 0x10},
                           {0x0822, 0x00}, {0x0823, 0x00}};
// The array takes its size from its rows, so this catches a row lost or added while editing.
static_assert(std::size(kClock) == 17);

// The sensor maker's settings: the rows this sensor line is known to need (black-level
// and defect tuning first, analogue tuning last).
constexpr Pair kSettings[] = {{0x3C7E, 0x02}, {0x3C7F, 0x02}, {0x38A8, 0x1F}, {0x38A9, 0xFF}, {0x38AA, 0x1F},
                              {0x38AB, 0xFF}, {0x5078, 0x01}, {0x55D4, 0x00}, {0x3C22, 0x3F}, {0x3C23, 0x0A},
                              {0x3E35, 0x01}, {0x3F4A, 0x03}, {0x3F4B, 0xBF}, {0x3F26, 0x00}};

constexpr Pair kInterface[] = {{0x3030, 0x01}, {0x3032, 0x00}, {0x3033, 0x00}, {0x0112, 0x0A}, {0x0113, 0x0A},
                               {0x0114, 0x03}, {0x00E3, 0x00}, {0x00E4, 0x00}, {0x00E5, 0x01}, {0x00FC, 0x0A},
                               {0x00FD, 0x0A}, {0x00FE, 0x0A}, {0x00FF, 0x0A}, {0xE013, 0x00}, {0x0220, 0x00},
                               {0x0221, 0x11}, {0x3140, 0x02}, {0x3241, 0x11}, {0x3E10, 0x00}, {0x3E11, 0x00},
                               {0x3F0D, 0x00}, {0x3E20, 0x01}, {0x3E37, 0x00}, {0x3F50, 0x00}};
static_assert(std::size(kInterface) == 24);

// Three of the ten rows vary with the mode: 0x0900, 0x0901 and 0x0387. The rest are written again
// each time, so changing modes leaves nothing behind from the previous one.
constexpr std::array<Pair, 10> ModeRows(std::uint8_t binning, std::uint8_t mode, std::uint8_t rowSkip) {
  return {{{0x0900, binning}, {0x0901, mode}, {0x0902, 0x00}, {0x3250, 0x00}, {0x3F42, 0x00}, {0x3F43, 0x00},
           {0x0381, 0x01}, {0x0383, 0x01}, {0x0385, 0x01}, {0x0387, rowSkip}}};
}
constexpr auto kMode0 = ModeRows(0x00, 0x11, 0x01);
constexpr auto kMode1 = ModeRows(0x01, 0x22, 0x01);
constexpr auto kMode2 = ModeRows(0x01, 0x42, 0x03);

}  // namespace

// The spans handed out here and below point at constants that live as long as the program, so
// callers may keep them.
std::span<const Pair> BridgeTable(bool usb3) { return usb3 ? std::span<const Pair>(kBridgeUsb3) : kBridgeUsb2; }
std::span<const Pair> NewerSensorBridgeTable() { return kBridgeNewer; }
std::span<const Pair> ClockTable() { return kClock; }
std::span<const Pair> SettingsTable() { return kSettings; }
std::span<const Pair> InterfaceTable() { return kInterface; }
// An index other than 1 or 2, negative ones included, gets the full-resolution table.
std::span<const Pair> ModeTable(int index) {
  if (index == 1) return kMode1;
  if (index == 2) return kMode2;
  return kMode0;
}

}  // namespace smia2630

namespace {

constexpr std::uint8_t kBulkEndpoint = 1;
constexpr std::uint32_t kQueueDepth = 14;
constexpr std::uint8_t kBridgeMode = 1;
constexpr std::uint8_t kDirIn = 1;
constexpr std::uint8_t kDirOut = 0;

// Keeps bits 8 to 15 and drops what lies above: 0x12345 gives 0x23 here and 0x45 from `Low`.
// Values meant for a register pair must therefore fit in 16 bits.
std::uint8_t High(std::uint32_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t Low(std::uint32_t v) { return static_cast<std::uint8_t>(v); }

}  // namespace

HRESULT WriteSensorTable(CCmos& cam, std::span<const Pair> table) {
  for (const auto& [reg, value] : table)
    if (const HRESULT hr = cam.WriteReg(reg, value); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT WriteSensorTable(CCmos& cam, std::span<const Pair16> table) {
  for (const auto& [reg, value] : table)
    if (const HRESULT hr = cam.WriteReg(reg, value); FAILED(hr)) return hr;
  return S_OK;
}

// ---------------------------------------------------------------- what the bridge cameras share

C2630BridgeCam::C2630BridgeCam(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path,
                               std::uint16_t startLineLength, std::uint16_t width, std::uint16_t height)
    : C2630(usb, nullptr, kBulkEndpoint, model, store, path, kQueueDepth, kBridgeMode),
      LineLength(startLineLength),
      W(width),
      H(height) {}

HRESULT C2630BridgeCam::ModelOpen() { return bOpenUSB(false, false); }

int C2630BridgeCam::ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop,
                                 std::uint32_t timeoutMs) {
  return ReadFamilyFrame(*this, frame, width, height, stop, timeoutMs, 0);
}

// Without a model record, or with a resolution outside its table, the answer is the window last
// set in `W` and `H`.
std::pair<std::int32_t, std::int32_t> C2630BridgeCam::FullSize(int resolution) const {
  if (Model == nullptr || resolution < 0 || resolution >= static_cast<int>(kMaxResolutions)) return {W, H};
  const Resolution& r = Model->resolutions[resolution];
  return {static_cast<std::int32_t>(r.width), static_cast<std::int32_t>(r.height)};
}

// Value and register both travel in the request itself, so there is no data buffer. The register
// goes out plain, unlike in `ReadSensor16`.
HRESULT C2630BridgeCam::WriteBridge(std::uint16_t reg, std::uint8_t value) {
  return VenReq({kDirOut, kBridgeWriteRequest, value, reg}, nullptr, 0);
}

// The 16-bit read puts the first answered byte on top, so the shift takes that byte back out: an
// answer of 05 77 becomes 0x0577 and yields 0x05. On failure `*value` is left as it was, and a
// null `value` is accepted.
HRESULT C2630BridgeCam::ReadSensor(std::uint16_t reg, std::uint8_t* value) {
  std::uint16_t both = 0;
  const HRESULT hr = ReadSensor16(reg, &both);
  if (SUCCEEDED(hr) && value) *value = static_cast<std::uint8_t>(both >> 8);
  return hr;
}

HRESULT C2630BridgeCam::ReadSensor16(std::uint16_t reg, std::uint16_t* value) {
  // Fetched once because both request fields need the same word: one carries it, the other the
  // register XORed with it. For register 0x0016 and word 0x1234 the second field is 0x1222, and
  // XOR with 0x1234 gives 0x0016 back.
  const std::uint16_t w = ScramblerWord();
  std::uint8_t answer[3] = {0, 0, 0};
  std::uint32_t got = 0;
  const HRESULT hr = VenReq({kDirIn, ReadRequestCode(), w, static_cast<std::uint16_t>(reg ^ w)}, answer, 3, &got);
  if (FAILED(hr)) return hr;
  // One byte is enough to succeed, which suits the 8-bit read. The low byte of the 16-bit result
  // is then 0 from the initialised buffer.
  if (got < 1) return E_FAIL;
  if (value) *value = static_cast<std::uint16_t>(answer[0] << 8 | answer[1]);
  return S_OK;
}

HRESULT C2630BridgeCam::WriteBridgeTable(std::span<const Pair> table) {
  for (const auto& [reg, value] : table)
    if (const HRESULT hr = WriteBridge(reg, value); FAILED(hr)) return hr;
  return S_OK;
}

void C2630BridgeCam::WriteBridgeWindow(std::uint16_t offsetX, std::uint16_t offsetY, std::uint16_t w,
                                       std::uint16_t h) {
  // The bridge takes the low byte at the lower address, the reverse of the sensor's window
  // registers, which take the high byte first.
  const Pair pairs[] = {{0x2710, 0x73},     {0x2720, Low(offsetX)}, {0x2721, High(offsetX)}, {0x2722, Low(offsetY)},
                        {0x2723, High(offsetY)}, {0x2724, Low(w)},   {0x2725, High(w)},       {0x2726, Low(h)},
                        {0x2727, High(h)}};
  for (const auto& [reg, value] : pairs)
    if (FAILED(WriteBridge(reg, value))) break;
}

// The owner's resolution comes before `CurrentResolution` because `SensorStart` also changes the
// latter for a still.
RoiRect C2630BridgeCam::WindowOf(const RoiRect& rect) const {
  if (!rect.IsZero()) return rect;
  const auto [fullW, fullH] = FullSize(Owner ? *Owner : CurrentResolution);
  return RoiRect{0, 0, fullW, fullH};
}

void C2630BridgeCam::StillSwitch(std::uint8_t resolution, bool enter,
                                 const std::function<HRESULT(std::uint8_t)>& sensorStart) {
  // On leaving, the `resolution` argument is ignored: the owner's resolution is used, or 0 when
  // there is no owner.
  const std::uint8_t r = enter ? resolution : (Owner ? *Owner : std::uint8_t{0});
  bLegacyInit(kHalt);
  sensorStart(r);
  // Has to follow the sensor start, whose tables would overwrite it, and comes before the restart
  // so that frames resume with the gain in place.
  if (PlBase* control = Control()) control->CallExpoGain();
  bLegacyInit(kRestart);
}

RoiRect C2630BridgeCam::AlignBridgeRoi(const RoiRect& requested) const {
  RoiRect r = requested;
  // Edges move outward only, so the aligned region still covers the requested one: left 101 and
  // right 509 become 96 and 512.
  if (r.top & 1) --r.top;
  if (r.bottom & 1) ++r.bottom;
  r.left = r.left / 8 * 8;
  r.right = (r.right + 7) / 8 * 8;
  const auto [fullW, fullH] = FullSize(Owner ? *Owner : 0);
  // Must come before the minimum-size step, which would turn an all-zero request into a 320 x 32
  // region instead of the full frame.
  if (requested.IsZero()) return RoiRect{0, 0, fullW, fullH};
  // Room on the left is compared with room on the right of the full frame. With a full width of
  // 3664, columns 96 to 200 grow right to 416, while 3200 to 3400 grow left to 3080. As 320 is a
  // multiple of 8, the new edge stays aligned.
  if ((r.left == 0 && r.right == 0) || r.Width() < kMinRoiWidth) {
    if (r.left < fullW - r.right)
      r.right = r.left + kMinRoiWidth;
    else
      r.left = r.right - kMinRoiWidth;
  }
  // The same rule for rows; 32 is even, so the edges stay on even rows.
  if (r.Height() < kMinRoiHeight) {
    if (r.top < fullH - r.bottom)
      r.bottom = r.top + kMinRoiHeight;
    else
      r.top = r.bottom - kMinRoiHeight;
  }
  return r;
}

// ---------------------------------------------------------------- the SMIA-style families

CSmia2630Cam::CSmia2630Cam(const Layout& layout, UsbHost& usb, const CameraModel* model, Implcfg* store,
                           const char16_t* path)
    : C2630BridgeCam(usb, model, store, path, kStartLineLength, layout.width, layout.height), layout_(layout) {}

// A layout with a single binned resolution sends resolution 2 to column 0, as it does any value
// other than 1.
int CSmia2630Cam::ModeIndex(int resolution) const {
  if (resolution == 1) return 1;
  if (resolution == 2 && layout_.binnedResolutions >= 2) return 2;
  return 0;
}

HRESULT CSmia2630Cam::CheckChip(bool quiet) {
  ChipIdPoll poll;
  poll.step = "InitSensor";
  poll.intervalMs = 100;
  poll.timeoutMs = 1999;  // fails once 2,000 ms have passed
  poll.sleepBefore = true;
  poll.logMismatch = !quiet;
  poll.expected = kChipId;
  // The id is put together from two 8-bit reads: 0x05 and 0x77 make the expected 0x0577. A failed
  // read is handed to the poll as its error.
  return PollChipId(poll, [this](std::uint32_t* id) {
    std::uint8_t high = 0, low = 0;
    if (const HRESULT hr = ReadSensor(kRegChipHigh, &high); FAILED(hr)) return hr;
    if (const HRESULT hr = ReadSensor(kRegChipLow, &low); FAILED(hr)) return hr;
    *id = static_cast<std::uint32_t>(high) << 8 | low;
    return S_OK;
  });
}

HRESULT CSmia2630Cam::WriteModeTable(int resolution) {
  return WriteSensorTable(*this, ModeTable(ModeIndex(resolution)));
}

HRESULT CSmia2630Cam::SensorStart(std::uint8_t resolution) {
  // Set first because `WindowStep` takes its scale and offsets from it.
  CurrentResolution = resolution;
  const auto [width, height] = FullSize(resolution);
  const auto w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);
  if (const HRESULT hr = Set2630Format(w, h); FAILED(hr)) return hr;
  if (const HRESULT hr = bLegacyInit(kPrepare); FAILED(hr)) return hr;
  if (const HRESULT hr = WriteBridgeTable(BridgeTable(UsbSpeedClass(Model) && !layout_.linkRowAlways09)); FAILED(hr))
    return hr;
  // Sits between the bridge table and the sensor tables: the sensor is reached through the bridge,
  // and a wrong or silent chip ends the start before its tables are written.
  if (const HRESULT hr = CheckChip(false); FAILED(hr)) return hr;
  for (const auto table : {ClockTable(), SettingsTable(), InterfaceTable()})
    if (const HRESULT hr = WriteSensorTable(*this, table); FAILED(hr)) return hr;
  WriteModeTable(resolution);
  if (const HRESULT hr = WindowStep(w, h, 0, 0); FAILED(hr)) return hr;
  // Streaming goes on last, once tables, mode and window are all in the sensor.
  return WriteReg(kRegModeSelect, 1);
}

HRESULT CSmia2630Cam::ModelStart(const ModelStartRequest& start) { return SensorStart(start.resolution); }

void CSmia2630Cam::ModelStill(std::uint8_t resolution, bool enter, bool /*raw*/) {
  StillSwitch(resolution, enter, [this](std::uint8_t r) { return SensorStart(r); });
}

// Takes size and origin in output pixels and converts them to sensor pixels. `W` and `H` are
// stored first because `SetStreamSpeed` computes from the width and `WriteExposure` from the
// height.
HRESULT CSmia2630Cam::WindowStep(std::uint16_t w, std::uint16_t h, std::int32_t x, std::int32_t y) {
  W = w;
  H = h;
  const int mode = ModeIndex(CurrentResolution);
  const std::int32_t scale = mode == 0 ? 1 : mode == 1 ? 2 : 4;
  // For family 04 at resolution 1, x = 100 gives 2 * 100 + 192 = 392: the offset is already in
  // sensor pixels and is not scaled.
  const std::int32_t xs = scale * x + (mode == 0 ? layout_.offsetX : layout_.binnedOffsetX);
  const std::int32_t ys = scale * y + (mode == 0 ? layout_.offsetY : layout_.binnedOffsetY);
  // End addresses are inclusive, hence the odd spans. At full resolution w = 3664 gives 3671, or
  // 3672 columns; in the 2x2 mode w = 1832 gives 2 * 1840 - 1 = 3679, or 3680 columns for 1840
  // output pixels.
  const std::int32_t spanX = mode == 0 ? w + 7 : scale * (w + 8) - 1;
  const std::int32_t spanY = mode == 0 ? h + 7 : scale * (h + 8) - 1;
  const std::uint32_t xe = static_cast<std::uint32_t>(xs + spanX), ye = static_cast<std::uint32_t>(ys + spanY);
  // The sensor puts out 8 pixels more each way than the window; the bridge cuts them off below.
  const std::uint32_t ow = w + 8u, oh = h + 8u;
  const auto ux = static_cast<std::uint32_t>(xs), uy = static_cast<std::uint32_t>(ys);
  const Pair sensor[] = {{0x0344, High(ux)}, {0x0345, Low(ux)}, {0x0346, High(uy)}, {0x0347, Low(uy)},
                         {0x0348, High(xe)}, {0x0349, Low(xe)}, {0x034A, High(ye)}, {0x034B, Low(ye)},
                         {0x034C, High(ow)}, {0x034D, Low(ow)}, {0x034E, High(oh)}, {0x034F, Low(oh)},
                         {0x0401, 0x00},     {0x0404, 0x00},    {0x0405, 0x10},     {0x0408, 0x00},
                         {0x0409, 0x00},     {0x040A, 0x00},    {0x040B, 0x00},     {0x040C, High(ow)},
                         {0x040D, Low(ow)},  {0x040E, High(oh)}, {0x040F, Low(oh)}};
  static_assert(std::size(sensor) == 23);
  WriteSensorTable(*this, sensor);
  // Offset 4 with size w x h trims the sensor's margin of 8 evenly, 4 pixels on each side. 0x27E5
  // and 0x27E6 replace the values from the bridge table, so this step must come after that table.
  const Pair bridge[] = {{0x27E5, 0xE9}, {0x27E6, 0x0B}, {0x2710, 0x73}, {0x2720, 0x04}, {0x2721, 0x00},
                         {0x2722, 0x04}, {0x2723, 0x00}, {0x2724, Low(w)}, {0x2725, High(w)}, {0x2726, Low(h)},
                         {0x2727, High(h)}};
  for (const auto& [reg, value] : bridge)
    if (FAILED(WriteBridge(reg, value))) break;
  // The line length depends on the width and the mode, so a new window needs the speed applied
  // again.
  return ReapplySpeed();
}

HRESULT CSmia2630Cam::SetExpoTime(std::uint32_t microseconds) {
  const double k = UsbSpeedClass(Model) ? kClocksUsb3 : kClocksUsb2;
  std::uint64_t lines = 8;
  // Time becomes whole lines, rounded down: 10000 us at 420 clocks and a line length of 5880 is
  // 714 lines. `k` is a double, so the product can't overflow 32 bits. At least 8 lines are
  // written, also when the line length is 0. A later change of line length makes the same count
  // last a different time.
  if (LineLength != 0) lines = std::max<std::uint64_t>(8, static_cast<std::uint64_t>(microseconds * k / LineLength));
  return WriteExposure(lines);
}

HRESULT CSmia2630Cam::WriteExposure(std::uint64_t lines) {
  // The frame must outlast the exposure. With H = 2748, 714 lines keep the shortest frame of 2808,
  // and 4000 lines stretch it to 4022. Both branches meet at H + 38, so there is no jump.
  std::uint64_t frame = lines < H + 38u ? H + 60u : lines + 22;
  std::uint8_t halvings = 0;
  // The registers hold 16 bits, so long exposures are halved and the sensor is told how often.
  // 200000 lines start with a frame of 200022, which becomes 100011 and then 50005, leaving 50000
  // lines and a count of 2. Frame and lines are halved together to keep the exposure inside the
  // frame.
  while (frame > kMaxFrameLines) {
    frame /= 2;
    lines /= 2;
    ++halvings;
  }
  const auto l = static_cast<std::uint32_t>(lines), f = static_cast<std::uint32_t>(frame);
  // The hold makes the sensor take exposure, frame length and halvings as one group; its release
  // has to stay last.
  const Pair writes[] = {{kRegHold, 1},        {0x0202, High(l)},     {0x0203, Low(l)},      {0x0340, High(f)},
                         {0x0341, Low(f)},     {0x3100, halvings},    {0x3210, halvings},    {kRegHold, 0}};
  return WriteSensorTable(*this, writes);
}

HRESULT CSmia2630Cam::SetExpoGain(std::uint16_t gainPercent) {
  // Below 1x the code would go negative: the least gain is 1x.
  const double g = std::max<double>(gainPercent, 100.0);
  // Inverts gain = 1024 / (1024 - code): 100 percent gives 0, 200 gives 512 and 400 gives 768. The
  // largest input, 65535, gives 1022, so the code fits the ten bits written below.
  const auto code = static_cast<std::uint32_t>((1.0 - 100.0 / g) * 1024.0);
  const Pair writes[] = {{kRegHold, 1}, {0x0204, static_cast<std::uint8_t>((code >> 8) & 3)}, {0x0205, Low(code)},
                         {kRegHold, 0}};
  return WriteSensorTable(*this, writes);
}

HRESULT CSmia2630Cam::SetStreamSpeed(std::uint32_t speed) {
  const bool u3 = UsbSpeedClass(Model);
  // Family 06 has no 4x4 column: every binned resolution takes the 2x2 one.
  int mode = ModeIndex(CurrentResolution);
  if (CurrentResolution != 0 && layout_.binnedResolutions < 2) mode = 1;
  const std::uint16_t w = W;
  std::uint16_t value = 0;
  // Narrows to the 16-bit register size. The widest full frame here, 3840, at speed 0 gives 9 *
  // 4000 = 36000, which fits.
  const auto v = [](std::uint32_t x) { return static_cast<std::uint16_t>(x); };
  if (mode == 0) {
    // A higher speed means a shorter line: on USB 3 a width of 3664 gives 34416, 22944 and 17296.
    // Speeds above 2 count as 2.
    value = speed == 0 ? v(9u * (w + 160u)) : speed == 1 ? v(6u * (w + (u3 ? 160u : 600u))) : v(4u * (w + (u3 ? 660u : 900u)));
  } else if (mode == 1) {
    if (speed == 0) value = u3 ? v(6u * w + 680u) : v(2u * w + 2280u);
    else if (speed == 1) value = u3 ? v(4u * (w + 130u)) : v(2u * w + 2280u);
    else value = u3 ? v(2u * w + 2280u) : v(4u * (w + 625u));
  } else {
    if (speed == 0) value = u3 ? v(6u * w + 680u) : v(10u * w + 680u);
    else if (speed == 1) value = u3 ? v(4u * (w + 130u)) : v(6u * w + 680u);
    else value = u3 ? v(2u * w + 2280u) : v(2u * w + 2500u);
  }
  // The floor matters for narrow regions: at full resolution, width 320 at speed 2 on USB 3 gives
  // 4 * 980 = 3920, which is raised to 4600.
  return WriteLineLength(value, mode == 0 ? 4600 : 3000);
}

HRESULT CSmia2630Cam::WriteLineLength(std::uint16_t value, std::uint16_t floor) {
  // Stores the value after the floor is applied, so `SetExpoTime` converts with the line length
  // the sensor is given.
  LineLength = std::max(value, floor);
  const Pair writes[] = {{kRegHold, 1}, {0x0342, High(LineLength)}, {0x0343, Low(LineLength)}, {kRegHold, 0}};
  return WriteSensorTable(*this, writes);
}

// Repeats the sensor start for a region, between a halt and a restart. `CurrentResolution` stays
// as it is, so the region is read in the pixels of the mode in use.
void CSmia2630Cam::WriteRoi(const RoiRect& rect) {
  const RoiRect r = WindowOf(rect);
  const auto w = static_cast<std::uint16_t>(r.Width()), h = static_cast<std::uint16_t>(r.Height());
  bLegacyInit(kHalt);
  Set2630Format(w, h);
  bLegacyInit(kPrepare);
  WriteBridgeTable(BridgeTable(UsbSpeedClass(Model) && !layout_.linkRowAlways09));
  // The stream stays halted when the chip is gone; say so, as the caller hears nothing.
  if (FAILED(CheckChip(true))) return;
  WriteSensorTable(*this, ClockTable());
  WriteSensorTable(*this, SettingsTable());
  WriteSensorTable(*this, InterfaceTable());
  WriteModeTable(CurrentResolution);
  WindowStep(w, h, r.left, r.top);
  // Comes after the window step, which changes the height and line length that the exposure is
  // computed from, and before streaming resumes.
  if (PlBase* control = Control()) control->CallExpoGain();
  WriteReg(kRegModeSelect, 1);
  bLegacyInit(kRestart);
}

}  // namespace vondra
