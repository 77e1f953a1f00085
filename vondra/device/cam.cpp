/*
 * Supplies the fallback answers of a camera device and the bookkeeping that needs no hardware.
 * Settings come in through Put, PutAt, Get and GetAt, which convert a raw integer and forward it
 * to a typed operation; where a device does not provide that operation, the default here answers.
 * Regions are first recorded under RegionLock and reach the device when WriteRegion copies them
 * and calls PutRoi or PutRoiN. RequestRegion and SetRegionGrid raise RoiPending to mark that a
 * write is due, and WriteRegion clears it.
 */
#include "device/cam.h"

#include <algorithm>
#include <utility>

#include "base/log.h"
#include "device/device_caps.h"
#include "models/camera_model.h"

namespace vondra {

Cam::Cam() = default;

Cam::~Cam() { VONDRA_LOG_DEBUG("~Cam"); }

void Cam::EvtCallback(std::uint32_t code) {
  VONDRA_LOG_DEBUG("%s: evt = 0x%x", "EvtCallback", code);
  // An event that arrives while no callback is set is logged and dropped.
  if (EventCallback) EventCallback(code);
}

// Operations a device lacks answer E_NOTIMPL; the rest of the defaults are the
// neutral answers the callers expect from a device without the feature.
HRESULT Cam::PutRoiN(const RoiRect*, std::uint32_t, const RoiRect&) { return E_NOTIMPL; }
HRESULT Cam::PutRoi(const RoiRect&) { return E_NOTIMPL; }
// The base knows of one capability, taken from a model flag. A device without a model reports
// none, so the null test has to come before the flag is read.
std::uint32_t Cam::GetCaps() {
  return Model && (Model->flags & model_flag::kConversionGain3) ? device_cap::kHwDefect : 0;
}
HRESULT Cam::Open(const char16_t*) { return E_NOTIMPL; }
// 0 equals S_OK: a device with no link to configure must not make its caller fail, unlike the
// operations around it that answer E_NOTIMPL.
HRESULT Cam::ConfigureLink() { return 0; }
void Cam::Close() {}
int Cam::Stream(FrontBuffer*, std::uint32_t) { return 1; }
HRESULT Cam::Cycle(FrontBuffer*, std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::InterruptGrab(bool) { return 0; }
HRESULT Cam::SetExpoTime(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetExpoGain(std::uint16_t) { return E_NOTIMPL; }
HRESULT Cam::SetExpoBoth(std::uint32_t, std::uint16_t) { return E_NOTIMPL; }
HRESULT Cam::SetStreamSpeed(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::ReadDefect(std::uint32_t, std::uint8_t*) { return E_NOTIMPL; }
int Cam::PrepareStream() { return 1; }
HRESULT Cam::BeginStreaming() { return S_OK; }
void Cam::EndStreaming() {}
void Cam::Release() { Close(); }

bool Cam::RequestRegion(const RoiRect& requested) {
  // Aligned before the lock is taken, so the lock covers only the comparison and the update of the
  // record.
  const RoiRect aligned = AlignRoi(requested);
  std::lock_guard<std::mutex> lock(RegionLock);
  // The comparison uses the rectangle as requested, not as aligned. A caller that repeats an
  // unaligned rectangle is therefore still recognised as asking for nothing new.
  if (requested == RequestedRoi) return false;
  RequestedRoi = requested;
  CurrentRoi = aligned;
  RoiPending = 1;
  return true;
}

void Cam::WriteRegion() {
  std::vector<RoiRect> list;
  RoiRect current;
  {
    // The flag is cleared in the same locked step that copies the regions. A request that comes in
    // during the device write raises it again and is not lost, which could happen if it were
    // cleared afterwards. The device calls run on the copies with the lock released, so they do
    // not hold up other users of the region state.
    std::lock_guard<std::mutex> lock(RegionLock);
    RoiPending = 0;
    list = RoiList;
    current = CurrentRoi;
  }
  // A region list takes precedence: the single rectangle is written alone only when the list is
  // empty, and otherwise goes along as the last argument.
  if (list.empty()) {
    PutRoi(current);
  } else {
    PutRoiN(list.data(), static_cast<std::uint32_t>(list.size()), current);
  }
}

void Cam::ClearRegions() {
  std::lock_guard<std::mutex> lock(RegionLock);
  // Resetting the request too lets the next RequestRegion for the earlier rectangle count as a
  // change; otherwise it would be answered with false and never recorded.
  RequestedRoi = RoiRect{};
  CurrentRoi = RoiRect{};
  RoiList.clear();
  RoiColumns.clear();
  RoiRows.clear();
}

bool Cam::SetRegionList(const RoiRect& rect, const RoiRect* entries, std::uint32_t count) {
  std::lock_guard<std::mutex> lock(RegionLock);
  // Sizes are compared first because std::equal walks the whole stored list and would read past a
  // shorter array in entries. Only the entries decide: the same list with another rect also
  // returns false and keeps the old rect.
  if (count > 0 && RoiList.size() == count && entries && std::equal(RoiList.begin(), RoiList.end(), entries))
    return false;
  if (count == 0 && RoiList.empty()) return false;
  RequestedRoi = rect;
  CurrentRoi = rect;
  // Null entries make an empty range, so the stored list is emptied whatever count says.
  RoiList.assign(entries, entries + (entries ? count : 0));
  return true;
}

std::vector<std::uint32_t> Cam::ExcludedPixelFormatsAt(std::uint32_t resolution) {
  // The device answers its list for the resolution its owner points at: point it at
  // `resolution` for the duration of the call.
  std::uint8_t index = static_cast<std::uint8_t>(resolution);
  // The saved pointer has to go back before returning, because index lives on this call's stack
  // and Owner would otherwise point at dead storage.
  std::uint8_t* const saved = Owner;
  Owner = &index;
  std::vector<std::uint32_t> excluded = GetExcludedPixelFormats();
  Owner = saved;
  return excluded;
}

HRESULT Cam::Put(DeviceSetting setting, std::uint32_t value) {
  using S = DeviceSetting;
  // A setting with no case here and one whose operation the device lacks both answer E_NOTIMPL, so
  // callers need a single test. Switches treat any nonzero value as on, and the 16-bit settings
  // keep only the low half of the value.
  switch (setting) {
    case S::kTestPattern: return SetTestPattern(static_cast<std::uint16_t>(value));
    case S::kHighFullwell: return SetHighFullwell(value != 0);
    case S::kTailLight: return SetTailLight(value != 0);
    case S::kZeroOffset: return SetZeroOffset(value);
    case S::kMechanicalShutter: return SetMechanicalShutter(value);
    case S::kResetSensor: return ResetSensor();
    case S::kHdrGain:
      // Two gains share one value, the first in the high half: 0x00020001 calls SetHdrGain(2, 1).
      return SetHdrGain(static_cast<std::uint16_t>(value >> 16), static_cast<std::uint16_t>(value & 0xFFFF));
    case S::kHwDefect: return SetHwDefect(value);
    case S::kFpncHw: return SetFpncHw(value);
    case S::kRealtime: return SetRealtime(value);
    case S::kBinningParam: return SetParam65(value);
    case S::kSeqTimestampMode: return SetModeSeqTimestamp(value);
    case S::kResetSeqTimestamp: return ResetSeqTimestamp(value);
    case S::kSequencerMode: return SetSequencerMode(value);
    case S::kSequencerNumber: return SetSequencerNumber(value);
    case S::kTimedTriggerNumber: return SetTimedTriggerNum(value);
    case S::kMotorNumber: return SetMotorNumber(value);
    case S::kHeartbeat: return SetHeartbeat(static_cast<std::uint16_t>(value));
    case S::kLineLength: return SetLineLength(value);
    case S::kScanDirection: return SetScanDirection(value);
    case S::kExposurePreDelay: return SetExposurePreDelay(value);
    case S::kExposurePostDelay: return SetExposurePostDelay(value);
    case S::kLinePreDelay: return SetLinePreDelay(value);
    case S::kLinePostDelay: return SetLinePostDelay(value);
    case S::kDigitalGain: return SetDigitalGain(value);
    case S::kTecVoltageMax: return SetTecVoltageMax(value);
    case S::kFocusPosition: return SetFocusPos(static_cast<std::int32_t>(value));
    case S::kNoPacketTimeout:
      // Kept in the object with no device call, so it succeeds on any device that uses this Put,
      // and Get reads the same field back.
      NoPacketTimeout = value;
      return S_OK;
    default: return E_NOTIMPL;
  }
}

HRESULT Cam::PutAt(DeviceSetting setting, std::uint32_t index, std::uint32_t value) {
  using S = DeviceSetting;
  // Covers the settings that need an index besides the value; Put does not accept them, nor does
  // this accept those of Put.
  switch (setting) {
    case S::kSequencerExpoTime: return SetSequencerExpoTime(index, value);
    case S::kSequencerExpoGain: return SetSequencerExpoGain(index, static_cast<std::uint16_t>(value));
    case S::kMotorPosition: return SetMotorPos(index, static_cast<std::int32_t>(value));
    case S::kHwEvent: return SetHwEvent(static_cast<std::uint16_t>(index), value);
    default: return E_NOTIMPL;
  }
}

namespace {
// A reading the device gives as a narrower integer: the device reads into a copy of
// `*value`, which is written back whatever the answer.
template <class T, class F>
HRESULT ReadNarrow(std::int32_t* value, F&& read) {
  // Widening afterwards keeps the sign of T: an int16_t reading of -55 comes back as -55. If the
  // device writes nothing, the caller's own value returns narrowed, 70000 as 4464 for int16_t, so
  // it means nothing after a failure.
  T reading = static_cast<T>(*value);
  const HRESULT hr = read(&reading);
  *value = reading;
  return hr;
}
// For operations that return their reading directly and cannot report failure. The cast keeps the
// low 32 bits, so an answer of 0xFFFFFFFF reaches the caller as -1.
HRESULT Answer(std::int32_t* value, std::uint64_t reading) {
  *value = static_cast<std::int32_t>(reading);
  return S_OK;
}
}  // namespace

HRESULT Cam::Get(DeviceSetting setting, std::int32_t* value) {
  using S = DeviceSetting;
  // The signed and unsigned forms of one integer type may alias, so the device can fill the
  // caller's variable in place.
  auto* bits = reinterpret_cast<std::uint32_t*>(value);
  switch (setting) {
    case S::kTecVoltage: return GetTecVoltage(bits);
    case S::kSensorTemperature:
      return ReadNarrow<std::int16_t>(value, [&](std::int16_t* t) { return GetSensorTemperature(t); });
    case S::kHeartbeat:
      return ReadNarrow<std::uint16_t>(value, [&](std::uint16_t* b) { return GetHeartbeat(b); });
    case S::kPower: return GetPower(bits);
    case S::kChamberHT: return GetChamberHT(value);
    case S::kEnvHT: return GetEnvHT(value);
    case S::kUptime: return GetUptime(bits);
    case S::kDigitalGain: return GetDigitalGain(bits);
    case S::kScanDirection: return GetScanDirection(bits);
    case S::kSequencerMode: return GetSequencerMode(bits);
    case S::kFocusPosition: return GetFocusPos(value);
    case S::kLineLength: return Answer(value, GetLineLength());
    case S::kOverclockMax: return Answer(value, GetOverclockMax());
    case S::kLevelRangeAlign: return Answer(value, GetLevelRangeAlign());
    case S::kStreamHint: return Answer(value, GetStreamHint());
    // The lists themselves are not passed through here, only their lengths; a device with no list
    // answers 0 with S_OK.
    case S::kLaneCount: return Answer(value, GetLaneList().size());
    case S::kVoltageBiasCount: return Answer(value, GetVoltageBiasList().size());
    case S::kDeviceValue119: return Answer(value, GetOption119());
    case S::kDeviceValue129: return Answer(value, GetOption129());
    case S::kDeviceValue130: return Answer(value, GetOption130());
    case S::kDeviceValue131: return Answer(value, GetOption131());
    case S::kDeviceValue134: return Answer(value, GetOption134());
    case S::kNoPacketTimeout: return Answer(value, NoPacketTimeout.load());
    default: return E_NOTIMPL;
  }
}

HRESULT Cam::GetAt(DeviceSetting setting, std::uint32_t index, std::int32_t* value) {
  if (setting != DeviceSetting::kHwEvent) return E_NOTIMPL;
  // The device answers the event's state in the result itself.
  const HRESULT hr = GetHwEvent(static_cast<std::uint16_t>(index));
  // Failures must leave before the copy, since only a success code carries a state. A device
  // answering S_FALSE gives a value of 1 and S_OK gives 0, while the call itself returns S_OK in
  // both cases.
  if (FAILED(hr)) return hr;
  *value = hr;
  return S_OK;
}

bool Cam::HasRegionList() const {
  std::lock_guard<std::mutex> lock(RegionLock);
  return !RoiList.empty();
}

bool Cam::HasRegionGrid() const {
  std::lock_guard<std::mutex> lock(RegionLock);
  // Columns alone or rows alone are enough to make a grid.
  return !RoiColumns.empty() || !RoiRows.empty();
}

bool Cam::SetRegionGrid(const RoiRect& combined, std::vector<RoiRect> columns, std::vector<RoiRect> rows,
                        const std::vector<RoiRect>& list) {
  std::lock_guard<std::mutex> lock(RegionLock);
  // Only the columns and rows are compared. If both match, combined and list are ignored and no
  // write becomes pending.
  if (columns == RoiColumns && rows == RoiRows) return false;
  RequestedRoi = combined;
  CurrentRoi = combined;
  RoiColumns = std::move(columns);
  RoiRows = std::move(rows);
  RoiList = list;
  // Raised under the same lock as the new regions, so WriteRegion cannot clear the flag while
  // holding a half-updated set.
  RoiPending = 1;
  return true;
}
void Cam::PresetPixelFormat(std::uint8_t) {}
void Cam::PutPixelFormat(std::uint8_t, bool) {}
void Cam::SetTriggerMode(std::uint8_t) {}
HRESULT Cam::SoftwareTrigger(std::uint16_t) { return E_NOTIMPL; }
HRESULT Cam::CombineRoiN(const RoiRect*, std::uint32_t, RoiRect&) { return E_NOTIMPL; }
HRESULT Cam::RwcFlash(std::uint32_t, std::uint32_t, std::uint32_t, std::uint8_t*) { return E_NOTIMPL; }
HRESULT Cam::SetBinSkipMode(std::int32_t) { return E_NOTIMPL; }
HRESULT Cam::SetHeat(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetTec(bool) { return E_NOTIMPL; }
HRESULT Cam::SetTecTarget(std::int16_t) { return E_NOTIMPL; }
HRESULT Cam::SetFan(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetConversionGain(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetBlackLevel(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::GetSensorTemperature(std::int16_t*) { return E_NOTIMPL; }
HRESULT Cam::SetLowNoise(bool) { return E_NOTIMPL; }
HRESULT Cam::SetHighFullwell(bool) { return E_NOTIMPL; }
// The default maximum of 0 lies below the default minimum of 1, so a device without this feature
// reports an empty range.
std::uint32_t Cam::GetPreciseMax() { return 0; }
std::uint32_t Cam::GetPreciseMin() { return 1; }
HRESULT Cam::SetPrecise(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetBandwidth(std::uint32_t, bool) { return E_NOTIMPL; }
HRESULT Cam::SetSharpen(std::uint32_t, std::uint32_t, std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetDenoise(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::Reload() { return E_NOTIMPL; }
HRESULT Cam::SetHwPercent(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetAntiShutter(std::uint8_t) { return E_NOTIMPL; }
HRESULT Cam::SetExposurePostDelay(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetExposurePreDelay(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetLinePostDelay(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetLinePreDelay(std::uint32_t) { return E_NOTIMPL; }
std::vector<std::uint16_t> Cam::GetVoltageBiasList() { return {}; }
HRESULT Cam::GetPower(std::uint32_t*) { return E_NOTIMPL; }
HRESULT Cam::SetGlobalReset(bool) { return E_NOTIMPL; }
HRESULT Cam::GetSequencerMode(std::uint32_t*) { return E_NOTIMPL; }
HRESULT Cam::SetSequencerMode(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetSequencerExpoTime(std::uint32_t, std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetSequencerExpoGain(std::uint32_t, std::uint16_t) { return E_NOTIMPL; }
HRESULT Cam::GetHeartbeat(std::uint16_t*) { return E_NOTIMPL; }
HRESULT Cam::SetHeartbeat(std::uint16_t) { return E_NOTIMPL; }
HRESULT Cam::EnableLevelRange(bool) { return E_NOTIMPL; }
// Leaves the four output words untouched, so the caller has to fill them beforehand if it reads
// them.
void Cam::MapLevelRangeRect(const RoiRect&, std::uint16_t[4]) {}
std::uint32_t Cam::GetLevelRangeAlign() { return 4; }
HRESULT Cam::WriteLevelRange(std::int32_t, const RoiRect*, const std::uint16_t*, const std::uint16_t*) {
  return E_NOTIMPL;
}
HRESULT Cam::GetChamberHT(std::int32_t*) { return E_NOTIMPL; }
HRESULT Cam::GetEnvHT(std::int32_t*) { return E_NOTIMPL; }
HRESULT Cam::GetTecVoltage(std::uint32_t*) { return E_NOTIMPL; }
HRESULT Cam::SetTecVoltageMax(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetLightSource(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::FeedPipe(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::ReadPipe(std::uint8_t, std::uint8_t*, std::uint32_t, platform::Event*) { return E_NOTIMPL; }
HRESULT Cam::WritePipe(std::uint8_t, const std::uint8_t*, std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::WriteUART(const std::uint8_t*, std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::ReadUART(std::uint8_t*, std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::ST4PlusGuide(std::uint32_t, std::uint32_t) { return E_NOTIMPL; }
// The answer is a state and not a refusal: 0 is a success code, so a caller that polls sees no
// error. CheckFocusPos does the same.
HRESULT Cam::ST4PlusGuideState() { return 0; }
HRESULT Cam::SetFocusPos(std::int32_t) { return E_NOTIMPL; }
HRESULT Cam::GetFocusPos(std::int32_t*) { return E_NOTIMPL; }
HRESULT Cam::CheckFocusPos() { return 0; }
HRESULT Cam::GetFocusRange(std::int32_t*, std::int32_t*) { return E_NOTIMPL; }
HRESULT Cam::GetDigitalGain(std::uint32_t*) { return E_NOTIMPL; }
HRESULT Cam::SetDigitalGain(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetHdrKb(double, std::uint16_t) { return E_NOTIMPL; }
HRESULT Cam::SetHdrThreshold(std::uint16_t) { return E_NOTIMPL; }
HRESULT Cam::SetHdrGain(std::uint16_t, std::uint16_t) { return E_NOTIMPL; }
HRESULT Cam::WriteNamedValue(const char*, std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::WriteDefect(std::uint32_t, const std::uint8_t*) { return E_NOTIMPL; }
HRESULT Cam::SetOverclock(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetBitRange(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetModeSeqTimestamp(std::uint32_t) { return E_NOTIMPL; }
std::uint32_t Cam::GetOverclockMax() { return 0; }
HRESULT Cam::ResetSensor() { return E_NOTIMPL; }
HRESULT Cam::ResetSeqTimestamp(std::uint32_t) { return E_NOTIMPL; }
// An empty list means that nothing is excluded; AnyResolutionFlag answers false for a device that
// keeps this default.
std::vector<std::uint32_t> Cam::GetExcludedPixelFormats() { return {}; }
std::vector<std::uint32_t> Cam::GetPixelFormats() { return {}; }
HRESULT Cam::SetMotorNumber(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetMotorPos(std::uint32_t, std::int32_t) { return E_NOTIMPL; }
HRESULT Cam::SetSelfTrigger(const std::uint8_t*) { return E_NOTIMPL; }
HRESULT Cam::SetParam65(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::ResetDefect() { return E_NOTIMPL; }
HRESULT Cam::SetLowPower(bool) { return E_NOTIMPL; }
HRESULT Cam::WriteReg(std::uint16_t, std::uint16_t) { return E_NOTIMPL; }
HRESULT Cam::ReadReg(std::uint16_t, std::uint16_t*) { return E_NOTIMPL; }
HRESULT Cam::SetHwDefect(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetReadoutMode(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetTailLight(bool) { return E_NOTIMPL; }
HRESULT Cam::ReservedA() { return E_NOTIMPL; }
HRESULT Cam::ReservedB() { return E_NOTIMPL; }
HRESULT Cam::SetFpncHw(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::QueryByName(const char*, void*) { return E_NOTIMPL; }
HRESULT Cam::PutByName(const char*, const void*, std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetCDS(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetZeroOffset(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetTriggerCancelMode(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetMechanicalShutter(std::uint32_t) { return E_NOTIMPL; }
std::uint32_t Cam::GetOption119() { return 0; }
// Returns a plain number, so Get answers S_OK with 0 here, while a reading with its own status,
// such as GetUptime, answers E_NOTIMPL.
std::uint32_t Cam::GetLineLength() { return 0; }
HRESULT Cam::SetLineLength(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::GetUptime(std::uint32_t*) { return E_NOTIMPL; }
// Without device timing to account for, the requested exposure counts as the real one: 20000 in
// gives 20000 out.
std::uint32_t Cam::RealExpoTime(std::uint32_t microseconds) { return microseconds; }
std::vector<std::uint32_t> Cam::GetBinValues() { return {}; }
std::vector<std::uint32_t> Cam::GetBinMethods() { return {}; }
HRESULT Cam::SetBinning(std::uint32_t, std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetTimedTriggerNum(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetTimedTrigger(std::uint32_t, const TimedTriggerTime&) { return E_NOTIMPL; }
std::vector<std::uint32_t> Cam::GetLaneList() { return {}; }
HRESULT Cam::SetLane(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::SetVoltageBias(std::uint32_t) { return E_NOTIMPL; }
// All bits set, which Get hands on as -1; this keeps the default apart from a reading of 0.
std::uint32_t Cam::GetOption129() { return 0xFFFFFFFFu; }
std::uint32_t Cam::GetOption130() { return 0xFFFFFFFFu; }
std::uint32_t Cam::GetOption131() { return 0xFFFFFFFFu; }
std::uint32_t Cam::GetOption134() { return 0; }
std::uint32_t Cam::GetStreamHint() { return 0; }
HRESULT Cam::SetScanDirection(std::uint32_t) { return E_NOTIMPL; }
HRESULT Cam::GetScanDirection(std::uint32_t*) { return E_NOTIMPL; }

bool AnyResolutionFlag(DeviceOps& device, const CameraModel& model) {
  // Both limits apply, so a model that lists more previews than kMaxResolutions is checked only up
  // to that bound. The first resolution with an excluded format ends the search, and a model with
  // no previews gives false.
  for (std::uint32_t r = 0; r < model.previewCount && r < kMaxResolutions; ++r) {
    if (!device.ExcludedPixelFormatsAt(r).empty()) return true;
  }
  return false;
}

}  // namespace vondra
