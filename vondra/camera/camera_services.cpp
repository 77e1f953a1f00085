// Services of the camera object that several operations share: the deferred device
// open, the first-open sequence with its description in the log, the stored region of
// interest, the own-thread check, the defect reset and the lens accessors.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.h"
#include "camera/base_impl.h"
#include "camera/roi_binning.h"
#include "camera/device_utilities.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/device_ops.h"
#include "device/device_caps.h"
#include "models/camera_model.h"
#include "platform/utf16.h"

namespace vondra {
namespace {

namespace mf = model_flag;

const char* YesNo(bool v) { return v ? "yes" : "no"; }
const char* TrueFalse(bool v) { return v ? "true" : "false"; }

// Whether a debugger (a tracer) is attached to the process, read once.
bool DebuggerAttached() {
  // The static runs the lambda on the first call and keeps its answer for the life of the process,
  // so a debugger attached later goes unnoticed.
  static const bool attached = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
      // The prefix is 10 characters long, so the number is parsed from offset 10, and strtol skips
      // the blank before it. "TracerPid: 0" gives false, a nonzero process id gives true.
      if (line.rfind("TracerPid:", 0) == 0) return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
    }
    // Reached when the status file cannot be opened or has no such line; both count as no
    // debugger.
    return false;
  }();
  return attached;
}

// The capability lines of the open description, in the order they are written.
struct CapabilityName {
  std::uint32_t bit;
  // Passed to LogPrintf as the format itself, with the tag and then "true" or "false". An entry
  // therefore needs exactly two %s.
  const char* format;
};
// Adding a capability to the description takes only a new row, since log() walks the table from
// top to bottom.
constexpr CapabilityName kCapabilityLines[] = {
    {device_cap::kReload, "%s: reload = %s"},          {device_cap::kLoopTrigger, "%s: loop trigger = %s"},
    {device_cap::kSequencer, "%s: sequencer = %s"},      {device_cap::kSequencerPrecise, "%s: sequencer expotime precise = %s"},
    {device_cap::kHwPercent, "%s: hw percent = %s"},      {device_cap::kAntiShutter, "%s: anti shutter = %s"},
    {device_cap::kDelay, "%s: delay = %s"},           {device_cap::kGlobalReset, "%s: global reset = %s"},
    {device_cap::kLowPower, "%s: low power = %s"},      {device_cap::kReadout, "%s: readout = %s"},
    {device_cap::kHdrKb, "%s: hdrkb = %s"},          {device_cap::kHwDefect, "%s: hwdefect = %s"},
    {device_cap::kHwFpnc, "%s: hwfpnc = %s"},         {device_cap::kExpoActiveMode, "%s: expo active mode = %s"},
    {device_cap::kCds, "%s: cds = %s"},            {device_cap::kZeroOffset, "%s: zero offset = %s"},
    {device_cap::kTailLight, "%s: tail light = %s"},      {device_cap::kResetSeqTimestamp, "%s: reset seq timestamp = %s"},
    {device_cap::kTriggerCancel, "%s: trigger cancel mode = %s"}, {device_cap::kMechanicalShutter, "%s: mechanical shutter = %s"},
    {device_cap::kUptime, "%s: uptime = %s"},         {device_cap::kBitRange, "%s: bit range = %s"},
};

// The first flag that matches wins, so the order of the tests decides when several are set. With
// none of them set the answer is USB2.0.
const char* ConnectionText(std::uint64_t flags) {
  if (flags & mf::kUsb32) return "USB3.2";
  if (flags & mf::kUsb32Over30) return "USB3.2 over USB3.0";
  if (flags & mf::kUsb30) return "USB3.0";
  if (flags & mf::kUsb30Over20) return "USB3.0 over USB2.0";
  return "USB2.0";
}

}  // namespace

// ---- device open ----------------------------------------------------------------------------------

HRESULT BaseImpl::CheckOpen() {
  // Two ways to open: transport cameras open the device directly, the others go through the
  // control layer. Both pass the real open as a lambda to OpenOnce.
  if (!device_) return E_UNEXPECTED;
  if (model_->flags & mf::kTransport) {
    // Set inside the lambda, so it tells whether this very call did the opening. The heartbeat is
    // then sent only after a fresh, successful open of a GigE camera and not on later checks.
    bool opened = false;
    const HRESULT hr = device_->OpenOnce([&] {
      opened = true;
      return device_->Open(nullptr);
    });
    if (opened && SUCCEEDED(hr) && (model_->flags & mf::kGige)) ApplyHeartbeat();
    return hr;
  }
  if (!control_) return OpenResult();
  const HRESULT hr = device_->OpenOnce([&] { return control_->OpenUSB(); });
  // The lens is started only after a successful open, and the lens_ test keeps a later call from
  // starting it a second time.
  if (hr >= 0 && !lens_) StartLens();
  return hr;
}

// Mode 1 sends 0 and mode 2 sends 1. Any other mode sends 1 only when the process is being traced,
// so the answer of DebuggerAttached matters in that case alone.
HRESULT BaseImpl::ApplyHeartbeat() {
  std::uint32_t value = 0;
  if (heartbeatMode == 1) {
    value = 0;
  } else if (heartbeatMode == 2) {
    value = 1;
  } else {
    value = DebuggerAttached() ? 1 : 0;
  }
  return device_ ? device_->PutByName("heartbeattimeout", nullptr, value) : E_UNEXPECTED;
}

// Opens the device and then runs the start sequence in a fixed order: first control step, log,
// stored settings, second control step, region, IO lines. The open result is logged and gates that
// sequence, while the value returned comes from ConfigureLink.
HRESULT BaseImpl::FirstOpen() {
  const HRESULT open = CheckOpen();
  VONDRA_LOG_DEBUG("%s: hropen = 0x%08x", "FirstOpen", static_cast<unsigned>(open));
  if ((TraceWord() & kTraceSkipChecks) == 0 && SUCCEEDED(open) && control_) {
    control_->PlbFirstOpen1();
    log();
    if (!IsAccessory()) {
      if (store_ && store_->hasTree()) {
        store_->init_eeprom(eeprom_);
        // With no still sizes stillCount - 1 would wrap to a huge upper bound, and with one there
        // is nothing to choose. The current index serves as the default.
        if (model_->stillCount > 1) {
          stillIndex_ = store_->GetUInt("StillSize", stillIndex_, 0, model_->stillCount - 1);
        }
      }
      control_->PlbFirstOpen2();
      // LoadRoi builds its keys from the resolution and binning held by the control object, so a
      // step that changes either has to run before it.
      LoadRoi();
      RestoreIoLines();
    }
  }
  return device_ ? device_->ConfigureLink() : E_UNEXPECTED;
}

void BaseImpl::log() {
  // Leaves before the first device query when debug tracing is off, so the description costs
  // nothing then. The check also makes device_ valid for the rest of the method.
  if (!TraceDebugOn() || IsAccessory() || !device_) return;
  const char* tag = "log";
  const std::uint64_t flags = model_->flags;
  const std::uint32_t caps = DeviceCaps();
  // Tests against the caps word read once above, so the whole description rests on a single
  // reading.
  auto cap = [&](std::uint32_t bit) { return (caps & bit) != 0; };

  LogPrintf("%s: sensor = %s", tag, (flags & mf::kMono) ? "mono" : "color");
  LogPrintf("%s: preview = %u, still = %u", tag, model_->previewCount, model_->stillCount);
  const int revision = usbTransport_ ? device_->LinkRevision() : query_Name("revision", nullptr, 0);
  LogPrintf("%s: revision = %d", tag, revision);

  if (control_ && control_->GetSerialText()) LogPrintf("%s: sn = %s", tag, control_->GetSerialText());
  char text[64] = {};
  if (SUCCEEDED(query_Name("productiondate", text, 0))) LogPrintf("%s: production date = %s", tag, text);
  struct Version {
    const char* name;
    const char* label;
  };
  for (const Version& v : {Version{"hwversion", "hwver"}, Version{"fwversion", "fwver"}, Version{"fpgaversion", "fpgaver"}}) {
    // The buffer is shared by all the text queries; clearing it keeps the tail of a longer earlier
    // answer out of this line.
    std::memset(text, 0, sizeof text);
    const HRESULT hr = query_Name(v.name, text, 0);
    if (SUCCEEDED(hr)) {
      LogPrintf("%s: %s = %s", tag, v.label, text);
    } else {
      // A version that cannot be read still gets a line, with its error code, unlike the
      // production date, which is left out on failure.
      LogPrintf("%s: %s, hr = 0x%08x", tag, v.label, static_cast<unsigned>(hr));
    }
  }
  // The id is asked for only if the camera announces it; a failure after that is logged as an
  // error code.
  if (cap(device_cap::kOemId)) {
    std::uint32_t oemid = 0;
    const HRESULT hr = device_->QueryByName("oemid", &oemid);
    if (SUCCEEDED(hr)) {
      LogPrintf("%s: oemid = %u", tag, oemid);
    } else {
      LogPrintf("%s: oemid, hr = 0x%08x", tag, static_cast<unsigned>(hr));
    }
  }

  const bool software = (flags & mf::kTriggerSoftware) != 0;
  const bool external = (flags & mf::kTriggerExternal) != 0;
  if (software || external) {
    const char* count = (flags & mf::kTriggerSingle) ? "single" : "multiple";
    if (software && external) {
      LogPrintf("%s: trigger = software, external, %s", tag, count);
    } else if (software) {
      LogPrintf("%s: trigger = software, %s", tag, count);
    } else {
      LogPrintf("%s: trigger = external, %s", tag, count);
    }
    LogPrintf("%s: loop trigger = %s", tag, TrueFalse(cap(device_cap::kLoopTrigger)));
    // The IO line count, trigger mix and UART are described only for cameras with an external
    // trigger; a camera with software trigger alone skips them.
    if (external) {
      LogPrintf("%s: ioctrol = %u", tag, model_->ioLineCount);
      LogPrintf("%s: triggermix = %s", tag, TrueFalse(cap(device_cap::kTriggerMix)));
      LogPrintf("%s: uart = %s", tag, TrueFalse(cap(device_cap::kUart)));
    }
    LogPrintf("%s: ddr = %s", tag, YesNo((flags & mf::kDdr) != 0));
  } else {
    LogPrintf("%s: trigger = na", tag);
  }

  if (flags & mf::kPreciseFrameRate) {
    LogPrintf("%s: precise frame rate", tag);
  } else {
    LogPrintf("%s: frame speed = [0, %u]", tag, model_->maxSpeed);
  }
  LogPrintf("%s: roi = %s", tag, (flags & mf::kRoiHardware) ? "hardware" : "software");
  LogPrintf("%s: max roin = %hu", tag, model_->maxRegionCount);
  LogPrintf("%s: isp = %s", tag, (flags & mf::kIsp) ? "hardware" : "software");
  const std::size_t offsets = device_->Read(DeviceSetting::kVoltageBiasCount);
  LogPrintf("%s: isp offset = %hu", tag, static_cast<unsigned short>(offsets));
  // The lookup table counts as hardware only if the ISP flag is set and the soft ISP is not
  // forced. A camera with both therefore shows "isp = hardware" and "lut = software".
  LogPrintf("%s: lut = %s", tag, ((flags & mf::kIsp) && !cap(device_cap::kForceSoftIsp)) ? "hardware" : "software");
  LogPrintf("%s: usm = %s", tag, cap(device_cap::kDeviceSharpening) ? "hardware" : "software");
  LogPrintf("%s: denoise = %s", tag, cap(device_cap::kDenoise) ? "hardware" : "na");
  for (const CapabilityName& c : kCapabilityLines) LogPrintf(c.format, tag, TrueFalse(cap(c.bit)));

  if (IsUsbModel()) {
    LogPrintf("%s: 2630 = %s", tag, TrueFalse(control_ && control_->LoadDefectsAtStart()));
    LogPrintf("%s: %s", tag, ConnectionText(flags));
  }
}

// ---- region of interest -----------------------------------------------------------------------

void BaseImpl::LoadRoi() {
  if (!store_ || !store_->hasTree() || store_->god || !device_ || !control_) return;
  const unsigned res = control_->resolution;
  std::string roi, x, w, y, h;
  // The key names depend on how many binnings the device offers. With fewer than two, resolution 1
  // uses "roi1"; otherwise the factors are appended, so resolution 1 at 2x2 uses "roi122". put_Roi
  // builds the same names, and the two must change together.
  if (device_->GetBinValues().size() < 2) {
    roi = platform::Format("roi%u", res);
    x = platform::Format("xOffset%u", res);
    w = platform::Format("xWidth%u", res);
    y = platform::Format("yOffset%u", res);
    h = platform::Format("yHeight%u", res);
  } else {
    const unsigned bh = control_->bin.horizontal, bv = control_->bin.vertical;
    roi = platform::Format("roi%u%u%u", res, bh, bv);
    x = platform::Format("xOffset%u%u%u", res, bh, bv);
    w = platform::Format("xWidth%u%u%u", res, bh, bv);
    y = platform::Format("yOffset%u%u%u", res, bh, bv);
    h = platform::Format("yHeight%u%u%u", res, bh, bv);
  }
  // The marker key holds the index of its own resolution when a region is stored. A missing key
  // yields -1 and put_Roi writes 0xFFFFFFFF for the full frame, so neither leads to a load.
  if (store_->GetInt(roi.c_str(), -1) != static_cast<std::int32_t>(res)) return;
  const std::int32_t left = store_->GetInt(x.c_str(), 0);
  const std::int32_t top = store_->GetInt(y.c_str(), 0);
  const std::int32_t width = store_->GetInt(w.c_str(), 0);
  const std::int32_t height = store_->GetInt(h.c_str(), 0);
  // Negative values are dropped here because the casts would turn them into huge unsigned ones.
  // Evenness, minimum size and fit to the frame are left to put_Roi, whose refusal simply leaves
  // the region as it was.
  if (left >= 0 && top >= 0 && width >= 0 && height >= 0)
    put_Roi(static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(width),
            static_cast<std::uint32_t>(height));
}

// Uses device_ without a test, so the caller has to have checked it, as put_Roi does.
void BaseImpl::WriteDeviceRegion() { device_->WriteRegion(); }

// Takes the region in the caller's binned coordinates, checks it, stores it, and hands it to the
// device. All refusals for bad arguments or the wrong thread come before the store or the device
// is touched.
HRESULT BaseImpl::put_Roi(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  VONDRA_LOG_DEBUG("%s: %u, %u, %u, %u", "put_Roi", x, y, w, h);
  if (!device_ || !control_) return E_UNEXPECTED;
  // The OR has its lowest bit set if any of the four values is odd, so one test covers them all.
  if ((x | y | w | h) & 1u) return E_INVALIDARG;
  // Width and height must both be zero or both be nonzero.
  if ((w == 0) != (h == 0)) return E_INVALIDARG;
  const std::uint32_t bw = BinnedWidth();
  const std::uint32_t bh = BinnedHeight();
  // Four zeros ask for the full frame and skip the limits. An offset with zero size does enter the
  // block and fails the minimum of 8.
  if (x != 0 || y != 0 || w != 0) {
    // Compared in 64 bits: a huge offset must not wrap round into range.
    if (w < 8 || h < 8 || x >= bw || y >= bh || w > bw || h > bh || std::uint64_t{x} + w > bw ||
        std::uint64_t{y} + h > bh)
      return E_INVALIDARG;
  }
  if (const HRESULT hr = CheckWrongThread(); FAILED(hr)) return hr;

  // Left untouched for the full frame: get_Roi reads a zero rectangle as the whole binned frame.
  // Asking for exactly bw by bh from the origin is treated the same way.
  RoiRect rect;
  const bool full = (x == 0 && y == 0 && w == 0 && h == 0) || (x == 0 && y == 0 && w == bw && h == bh);
  if (!full) {
    rect.left = static_cast<std::int32_t>(x);
    rect.right = static_cast<std::int32_t>(x + w);
    // An upside-down picture counts its rows from the other end. With bh = 1000, y = 100 and h =
    // 200 the device region runs from row 700 to 900, and get_Roi turns that back into 100 and
    // 200.
    if (control_->upsideDown) {
      rect.top = static_cast<std::int32_t>(bh - y - h);
      rect.bottom = static_cast<std::int32_t>(bh - y);
    } else {
      rect.top = static_cast<std::int32_t>(y);
      rect.bottom = static_cast<std::int32_t>(y + h);
    }
  }

  // The store keeps the caller's x and y, not the flipped rows, because LoadRoi feeds them through
  // put_Roi again and a flipped value would be turned twice.
  if (store_ && store_->source() != Implcfg::kNone) {
    const unsigned res = control_->resolution;
    const bool perBin = device_->GetBinValues().size() >= 2;
    const unsigned bx = control_->bin.horizontal, by = control_->bin.vertical;
    auto key = [&](const char* stem) {
      return perBin ? platform::Format("%s%u%u%u", stem, res, bx, by) : platform::Format("%s%u", stem, res);
    };
    if (full) {
      // Only the marker is overwritten; old offsets and sizes may stay in the store, since LoadRoi
      // ignores them without a matching marker.
      store_->PutUInt(key("roi").c_str(), 0xFFFFFFFFu);
    } else {
      store_->PutUInt(key("roi").c_str(), res);
      store_->PutInt(key("xOffset").c_str(), static_cast<std::int32_t>(x));
      store_->PutInt(key("xWidth").c_str(), static_cast<std::int32_t>(w));
      store_->PutInt(key("yOffset").c_str(), static_cast<std::int32_t>(y));
      store_->PutInt(key("yHeight").c_str(), static_cast<std::int32_t>(h));
    }
  }
  {
    // The grab thread sends the region to the device as soon as it sees the flag.
    if (!device_->RequestRegion(rect)) return S_FALSE;
  }
  // A started camera restarts its stream to take the region. PCIe and GenTL cameras
  // take it now, the others at their next start.
  if (started_) {
    if (const HRESULT hr = RestartStreamForRegion(*this); FAILED(hr)) return hr;
  } else if (model_->flags & mf::kGentlPcie) {
    WriteDeviceRegion();
  }
  VONDRA_LOG_DEBUG("%s: ok", "put_Roi");
  return S_OK;
}

HRESULT BaseImpl::get_Roi(std::uint32_t* x, std::uint32_t* y, std::uint32_t* width, std::uint32_t* height) {
  if (!device_ || !control_) return E_UNEXPECTED;
  const std::int32_t bw = static_cast<std::int32_t>(BinnedWidth());
  const std::int32_t bh = static_cast<std::int32_t>(BinnedHeight());
  // Reports the requested region, not the current one, so a region set while the camera is stopped
  // can be read back before the next start.
  RoiRect r = device_->Region().requested;
  if (r.IsZero()) r = RoiRect{0, 0, bw, bh};
  std::int32_t top = r.top, bottom = r.bottom;
  if (control_->upsideDown) {
    top = bh - r.bottom;
    bottom = bh - r.top;
  }
  // Each output is optional; a null pointer just skips that value.
  if (x) *x = static_cast<std::uint32_t>(r.left);
  if (y) *y = static_cast<std::uint32_t>(top);
  if (width) *width = static_cast<std::uint32_t>(r.right - r.left);
  if (height) *height = static_cast<std::uint32_t>(bottom - top);
  return S_OK;
}

// ---- threads ------------------------------------------------------------------------------------

HRESULT BaseImpl::CheckWrongThread() {
  // Without a running stream there is no stream thread to wait for, so the call passes on
  // whichever thread it comes.
  if (!started_) return S_OK;
  if (engine_.Threads().IsAnyCurrent()) {
    VONDRA_LOG_ERROR("%s: wrong thread", "CheckWrongThread");
    return RPC_E_WRONG_THREAD;
  }
  return S_OK;
}

// ---- defects -----------------------------------------------------------------------------------

HRESULT BaseImpl::ResetDefect() {
  VONDRA_LOG_DEBUG("%s", "ResetDefect");
  if (!device_ || !control_) return E_UNEXPECTED;
  // Cameras that correct defects themselves reset them in the device, without the thread check or
  // a stream restart.
  if (DeviceCaps() & device_cap::kHwDefect) return device_->ResetDefect();
  // The tables are read again from the device; the grab thread must not hold one meanwhile.
  if (const HRESULT hr = CheckWrongThread(); FAILED(hr)) return hr;
  // Taken after the thread check and held to the end, so no other start or stop can slip in
  // between stopStep and startStep.
  const auto serial = LockStartStop();
  const bool wasStarted = started_;
  if (wasStarted) stopStep();
  // The old tables are dropped before PlbInitDefect reads new ones, and the stream starts again
  // only afterwards, so no frame meets a half-replaced table.
  control_->DefectClear();
  control_->OnDefectData(nullptr, 0);
  const HRESULT hr = control_->PlbInitDefect();
  // The stream comes back even if reading the tables failed. The caller gets the result of that
  // reading; a failed restart appears only in the log.
  if (wasStarted) {
    const HRESULT restart = startStep(false);
    if (FAILED(restart)) VONDRA_LOG_ERROR("%s: restart failed, 0x%08x", "ResetDefect", static_cast<unsigned>(restart));
  }
  return hr;
}

}  // namespace vondra
