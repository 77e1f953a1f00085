// Stream, threading, connection and bookkeeping options of the camera object.
//
// The values live where the stream reads them: the camera object's own fields (read by
// start and by the camera threads as plain values), the front-buffer queue lengths, the
// frame-rate limiter, the control layer's pipeline parameters and the device object.
// Settings read only when the stream is built are refused while the camera runs.
#include <algorithm>
#include <cstdint>
#include <mutex>

#include "base/dll_config.h"
#include "base/log.h"
#include "camera/base_impl.h"
#include "camera/option_table.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/device_ops.h"
#include "device/device_caps.h"
#include "models/camera_model.h"
#include "vondra/options.h"

namespace vondra {

namespace {

namespace mf = model_flag;

constexpr std::int32_t kMinTimeoutMs = 500;
constexpr std::int32_t kMaxFrameRateLimit = 63;

// Network tuning values the device keeps by name.
const char* NetworkName(std::uint32_t code) {
  switch (code) {
    case VONDRA_OPTION_GVCP_TIMEOUT:
      return "gvcptimeout";
    case VONDRA_OPTION_GVCP_RETRY:
      return "gvcpretry";
    case VONDRA_OPTION_GVSP_WAIT_PERCENT:
      return "gvspwaitpercent";
    case VONDRA_OPTION_GVSP_LOST:
      return "gvsplost";
    default:
      return "gvcplost";
  }
}

constexpr OptionGate kNetwork = ModelFlagGate(mf::kGige);

}  // namespace

const OptionFamily& BaseImpl::StreamOptions() {
  using C = BaseImpl;
  using U = std::uint32_t;
  // The network values go to the device by name.
  constexpr OptionPut kPutNetwork = [](C& c, U code, int v) -> HRESULT {
    if (!c.device_) return E_UNEXPECTED;
    return c.device_->PutByName(NetworkName(code), nullptr, static_cast<std::uint32_t>(v));
  };
  constexpr OptionGet kGetNetwork = [](C& c, U code, int* v) -> HRESULT {
    if (!v) return E_POINTER;
    if (!c.device_) return E_UNEXPECTED;
    return c.device_->QueryByName(NetworkName(code), v);
  };
  // Front and back buffers are made by the next start.
  constexpr OptionPut kPutQueueLength = [](C& c, U code, int v) -> HRESULT {
    std::int32_t& length = code == VONDRA_OPTION_FRONTEND_DEQUE_LENGTH ? c.engine_.FrontBuffers().frontQueueLength
                                                                        : c.engine_.FrontBuffers().backQueueLength;
    if (v == length) return S_FALSE;
    if (c.started_) return E_UNEXPECTED;
    length = v;
    return S_OK;
  };
  static constexpr OptionRow kRows[] = {
      // 0 off, 1 automatic, else at least 500 ms
      {VONDRA_OPTION_NOFRAME_TIMEOUT, "noframe timeout", {}, {},
       [](C& c, U, int v) -> HRESULT {
         if (v < 0 || (v > 1 && v < kMinTimeoutMs)) return E_INVALIDARG;
         if (v == c.engine_.noFrameTimeout) return S_FALSE;
         c.engine_.noFrameTimeout = v;
         return S_OK;
       },
       [](C& c, U, int* v) { return WriteOption(v, c.engine_.noFrameTimeout); }},
      // Running workers take it at once, new ones as they start.
      {VONDRA_OPTION_THREAD_PRIORITY, "thread priority", {}, Range(0, 3),
       [](C& c, U, int v) -> HRESULT {
         if (v == c.engine_.threadPriority) return S_FALSE;
         c.engine_.threadPriority = v;
         c.engine_.Threads().ApplyPriority();
         return S_OK;
       },
       [](C& c, U, int* v) { return WriteOption(v, c.engine_.threadPriority); }},
      // 0 off, 1 raw, -1 the second raw form
      {VONDRA_OPTION_RAW, "raw", {}, {},
       [](C& c, U, int v) -> HRESULT {
         if (!c.store_) return E_UNEXPECTED;
         int mode = std::clamp(v, -1, 1);
         if (mode > 0 && c.LibraryConfig().raw2) mode = -1;
         const int current = c.RawMode();
         if (mode == current) return S_FALSE;
         // Raw on or off changes what start builds; the two raw forms differ only per frame.
         if ((mode != 0) != (current != 0) && c.started_) {
           VONDRA_LOG_DEBUG("%s: raw, started", "putOption");
           return E_UNEXPECTED;
         }
         c.store_->rawOn = mode != 0;
         c.store_->raw2 = mode < 0;
         return S_OK;
       },
       [](C& c, U, int* v) { return WriteOption(v, c.RawMode()); }},
      {VONDRA_OPTION_HISTOGRAM, "histogram", {}, {},
       [](C& c, U, int v) -> HRESULT {
         c.continuousHistogram_ = v != 0;
         return S_OK;
       },
       [](C& c, U, int* v) { return WriteOption(v, c.continuousHistogram_ ? 1 : 0); }},
      // Software frame-rate limit, frames per second, 0 off.
      {VONDRA_OPTION_FRAMERATE, "framerate", {}, Range(0, kMaxFrameRateLimit),
       [](C& c, U, int v) -> HRESULT {
         c.engine_.FrontBuffers().Limiter().SetRate(static_cast<std::uint32_t>(v));
         return S_OK;
       },
       [](C& c, U, int* v) { return WriteOption(v, c.engine_.FrontBuffers().Limiter().Rate()); }},
      // Multi-threaded pipelines, read when start creates them.
      {VONDRA_OPTION_MULTITHREAD, "multithread", {}, {},
       [](C& c, U, int v) -> HRESULT {
         if (!c.control_) return E_UNEXPECTED;
         const bool on = v != 0;
         if (on == c.control_->flagD) return S_FALSE;
         if (c.started_) return E_UNEXPECTED;
         c.control_->flagD = on;
         return S_OK;
       },
       [](C& c, U, int* v) -> HRESULT {
         if (!v) return E_POINTER;
         if (!c.control_) return E_UNEXPECTED;
         *v = c.control_->flagD ? 1 : 0;
         return S_OK;
       }},
      {VONDRA_OPTION_FACTORY, "factory", {}, Range(0, 0),
       [](C& c, U, int) -> HRESULT {
         if (const HRESULT hr = c.CheckWrongThread(); FAILED(hr)) return hr;
         return c.preset_Load(-1);
       },
       GetAnswer<E_INVALIDARG>},
      {VONDRA_OPTION_DEVICE_RESET, nullptr, {}, {},
       [](C& c, U, int) -> HRESULT {
         VONDRA_LOG_DEBUG("%s: device reset", "putOption");
         if (!c.device_) return E_UNEXPECTED;
         if (const HRESULT open = c.CheckOpen(); FAILED(open)) return open;
         return c.device_->DeviceReset();
       },
       GetAnswer<E_INVALIDARG>},
      // The device's no-packet time-out, ms.
      {VONDRA_OPTION_NOPACKET_TIMEOUT, "nopacket timeout", {}, {},
       [](C& c, U, int v) -> HRESULT {
         if (!c.device_) return E_UNEXPECTED;
         if (v < kMinTimeoutMs) return E_INVALIDARG;
         if (static_cast<std::uint32_t>(v) == c.device_->Read(DeviceSetting::kNoPacketTimeout)) return S_FALSE;
         c.device_->Put(DeviceSetting::kNoPacketTimeout, static_cast<std::uint32_t>(v));
         return S_OK;
       },
       [](C& c, U, int* v) -> HRESULT {
         if (!v) return E_POINTER;
         if (!c.device_) return E_UNEXPECTED;
         *v = static_cast<int>(c.device_->Read(DeviceSetting::kNoPacketTimeout));
         return S_OK;
       }},
      // Reloads the last triggered frame; get is write-only and tells whether the device can.
      {VONDRA_OPTION_RELOAD, "reload", CapabilityGate(device_cap::kReload), {},
       [](C& c, U, int) -> HRESULT {
         if (!c.control_) return E_NOTIMPL;
         if (!c.control_->InTriggerMode()) return E_UNEXPECTED;
         return c.device_->Reload();
       },
       GetAnswer<S_OK>},
      // The callback thread of pull mode, made by start.
      {VONDRA_OPTION_CALLBACK_THREAD, "callback thread", {}, {},
       [](C& c, U, int v) -> HRESULT {
         const bool on = v != 0;
         if (on == c.engine_.callbackThreadWanted) return S_FALSE;
         if (c.started_) return E_UNEXPECTED;
         c.engine_.callbackThreadWanted = on;
         return S_OK;
       },
       [](C& c, U, int* v) { return WriteOption(v, c.engine_.callbackThreadWanted ? 1 : 0); }},
      {VONDRA_OPTION_FRONTEND_DEQUE_LENGTH, "frontend deque length", {}, Range(kMinQueueLength, kMaxFrontBuffers),
       kPutQueueLength,
       [](C& c, U, int* v) { return WriteOption(v, c.engine_.FrontBuffers().frontQueueLength); }},
      {VONDRA_OPTION_BACKEND_DEQUE_LENGTH, "backend deque length", {}, Range(kMinQueueLength, kMaxFrontBuffers),
       kPutQueueLength,
       [](C& c, U, int* v) { return WriteOption(v, c.engine_.FrontBuffers().backQueueLength); }},
      // The value is the flush mode (bit 0 frame memory, bit 1 queues).
      {VONDRA_OPTION_FLUSH, "flush", {}, {},
       [](C& c, U, int v) { return c.engine_.flush(static_cast<std::uint32_t>(v), false); },
       GetAnswer<E_INVALIDARG>},
      // Frames the rate limit held back since start.
      {VONDRA_OPTION_FRAMES_HELD_BACK, nullptr, {}, {},
       PutAnswer<E_INVALIDARG>,
       [](C& c, U, int* v) -> HRESULT {
         if (!v) return E_POINTER;
         FrameRateLimiter& limiter = c.engine_.FrontBuffers().Limiter();
         std::lock_guard<std::mutex> lock(limiter.Lock());
         const auto held = static_cast<std::int32_t>(limiter.Offered() - limiter.Passed());
         *v = std::max(held, 0);
         return S_OK;
       }},
      // Saves the configuration at stop; -1 saves now.
      {VONDRA_OPTION_DUMP_CFG, "dump cfg", {}, {},
       [](C& c, U, int v) -> HRESULT {
         if (!c.store_ || c.store_->source() == Implcfg::kNone) return E_NOTIMPL;
         if (v == -1) {
           c.SaveSizeKeys();
           return c.store_->dump(&c.eeprom_);
         }
         if (v != 0 && v != 1) return E_INVALIDARG;
         if ((v != 0) == c.dumpConfigOnStop) return S_FALSE;
         c.dumpConfigOnStop = v != 0;
         return S_OK;
       },
       [](C& c, U, int* v) -> HRESULT {
         if (!c.store_ || c.store_->source() == Implcfg::kNone) return E_NOTIMPL;
         return WriteOption(v, c.dumpConfigOnStop ? 1 : 0);
       }},
      {VONDRA_OPTION_FREE_FRONT_BUFFERS, nullptr, {}, {},
       PutAnswer<E_NOTIMPL>,
       [](C& c, U, int* v) { return WriteOption(v, static_cast<int>(c.engine_.FrontBuffers().FreeCount())); }},
      // Processed frames waiting for a pull.
      {VONDRA_OPTION_QUEUED_BACK_BUFFERS, nullptr, {}, {},
       PutAnswer<E_NOTIMPL>,
       [](C& c, U, int* v) -> HRESULT {
         if (!v) return E_POINTER;
         *v = static_cast<int>(c.engine_.ReadyImages());
         return S_OK;
       }},
      // Data blocks received by the USB grab.
      {VONDRA_OPTION_PACKET_COUNT, nullptr, {}, {},
       PutAnswer<E_NOTIMPL>,
       [](C& c, U, int* v) -> HRESULT {
         if (!c.usbTransport_) return E_NOTIMPL;
         return WriteOption(v, static_cast<int>(c.device_->Counters().packets));
       }},
      // The filter-wheel codes on a camera.
      {VONDRA_OPTION_FILTERWHEEL_SLOT, nullptr, {}, {}, PutAnswer<E_NOTIMPL>, GetAnswer<E_INVALIDARG>},
      {VONDRA_OPTION_FILTERWHEEL_POSITION, nullptr, {}, {}, PutAnswer<E_NOTIMPL>, GetAnswer<E_INVALIDARG>},
      // Heartbeat of network cameras: 0 automatic, 1 off, 2 on.
      {VONDRA_OPTION_GIGE_TIMEOUT, "gige timeout", kNetwork, Range(0, 2),
       [](C& c, U, int v) -> HRESULT {
         c.heartbeatMode = v;
         return c.ApplyHeartbeat();
       },
       [](C& c, U, int* v) { return WriteOption(v, c.heartbeatMode); }},
      {VONDRA_OPTION_GVCP_TIMEOUT, "gvcp timeout", kNetwork, Range(3, 75), kPutNetwork, kGetNetwork},
      {VONDRA_OPTION_GVCP_RETRY, "gvcp retry", kNetwork, Range(2, 8), kPutNetwork, kGetNetwork},
      {VONDRA_OPTION_GVSP_WAIT_PERCENT, "gvsp wait percent", kNetwork, Range(0, 100), kPutNetwork, kGetNetwork},
      {VONDRA_OPTION_GVSP_LOST, nullptr, kNetwork, Range(0, 10000), kPutNetwork, kGetNetwork},
      {VONDRA_OPTION_GVCP_LOST, nullptr, kNetwork, Range(0, 10000), kPutNetwork, kGetNetwork},
      {VONDRA_OPTION_ZERO_PADDING, "zero padding", {}, {},
       [](C& c, U, int v) -> HRESULT {
         c.engine_.zeroPadding = v != 0;
         return S_OK;
       },
       [](C& c, U, int* v) { return WriteOption(v, c.engine_.zeroPadding ? 1 : 0); }},
      {VONDRA_OPTION_FRONT_OVERFLOW_COUNT, nullptr, {}, {},
       PutAnswer<E_INVALIDARG>,
       [](C& c, U, int* v) { return WriteOption(v, static_cast<int>(c.engine_.Counters().frontOverflow.load())); }},
      {VONDRA_OPTION_BACK_OVERFLOW_COUNT, nullptr, {}, {},
       PutAnswer<E_INVALIDARG>,
       [](C& c, U, int* v) { return WriteOption(v, static_cast<int>(c.engine_.Counters().backOverflow.load())); }},
      // Answered by get_Option before the switch; put refuses them.
      {VONDRA_OPTION_OPEN_RESULT, nullptr, {}, {}, PutAnswer<E_INVALIDARG>, GetAnswer<E_INVALIDARG>},
      {VONDRA_OPTION_EEPROM_SIZE, nullptr, {}, {}, PutAnswer<E_INVALIDARG>, GetAnswer<E_INVALIDARG>},
      {VONDRA_OPTION_UPTIME, nullptr, {}, {}, PutAnswer<E_INVALIDARG>, GetAnswer<E_INVALIDARG>},
      {VONDRA_OPTION_RESERVED_QUERY, nullptr, {}, {}, PutAnswer<E_INVALIDARG>, GetAnswer<E_INVALIDARG>},
  };
  static constexpr OptionFamily kFamily{"stream", kRows};
  return kFamily;
}

std::optional<HRESULT> BaseImpl::PutStreamOption(std::uint32_t code, int value) {
  const OptionRow* row = StreamOptions().Find(code);
  if (!row) return std::nullopt;
  if (row->words) VONDRA_LOG_DEBUG("%s: %s = %d", "putOption", row->words, value);
  return RunPut(*row, code, value);
}

std::optional<HRESULT> BaseImpl::GetStreamOption(std::uint32_t code, int* value) {
  const OptionRow* row = StreamOptions().Find(code);
  if (!row) return std::nullopt;
  return RunGet(*row, code, value);
}

}  // namespace vondra
