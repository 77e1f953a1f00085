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
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/cam.h"
#include "device/cusb.h"
#include "models/camera_model.h"

namespace vondra {

namespace {

namespace mf = model_flag;

constexpr std::int32_t kMinTimeoutMs = 500;
constexpr std::int32_t kMaxFrameRateLimit = 63;
constexpr std::uint32_t kCapReload = 1u << 0;

// Network tuning values the device keeps by name, with their ranges.
struct NetworkValue {
  std::uint32_t code;
  const char* name;
  std::int32_t min;
  std::int32_t max;
};
constexpr NetworkValue kNetworkValues[] = {
    {113, "gvcptimeout", 3, 75},        {114, "gvcpretry", 2, 8},       {115, "gvspwaitpercent", 0, 100},
    {0x1007, "gvsplost", 0, 10000},     {0x1008, "gvcplost", 0, 10000},
};

const NetworkValue* FindNetworkValue(std::uint32_t code) {
  for (const NetworkValue& v : kNetworkValues) {
    if (v.code == code) return &v;
  }
  return nullptr;
}

// Log words of the trace line of each settable code; the read-only values write none.
const char* PutWords(std::uint32_t code) {
  switch (code) {
    case 1: return "noframe timeout";
    case 2: return "thread priority";
    case 4: return "raw";
    case 5: return "histogram";
    case 17: return "framerate";
    case 22: return "multithread";
    case 31: return "factory";
    case 43: return "nopacket timeout";
    case 47: return "reload";
    case 48: return "callback thread";
    case 49: return "frontend deque length";
    case 61: return "flush";
    case 63: return "dump cfg";
    case 65: return "backend deque length";
    case 90: return "gige timeout";
    case 113: return "gvcp timeout";
    case 114: return "gvcp retry";
    case 115: return "gvsp wait percent";
    case 120: return "zero padding";
    default: return nullptr;
  }
}

bool InRange(int value, std::int32_t min, std::int32_t max) { return value >= min && value <= max; }

HRESULT WriteValue(int* out, int value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

}  // namespace

std::optional<HRESULT> BaseImpl::PutStreamOption(std::uint32_t code, int value) {
  if (const char* words = PutWords(code)) {
    VONDRA_LOG_DEBUG("%s: %s = %d", "putOption", words, value);
  } else if (code == 34) {
    VONDRA_LOG_DEBUG("%s: device reset", "putOption");
  }
  const bool network = (model_->flags & mf::kGige) != 0;
  switch (code) {
    case 1:  // no-frame time-out: 0 off, 1 automatic, else at least 500 ms
      if (value < 0 || (value > 1 && value < kMinTimeoutMs)) return E_INVALIDARG;
      if (value == engine_.noFrameTimeout) return S_FALSE;
      engine_.noFrameTimeout = value;
      return S_OK;

    case 2:  // worker thread priority: running workers at once, new ones as they start
      if (!InRange(value, 0, 3)) return E_INVALIDARG;
      if (value == engine_.threadPriority) return S_FALSE;
      engine_.threadPriority = value;
      engine_.Threads().ApplyPriority();
      return S_OK;

    case 4: {  // raw output: 0 off, 1 raw, -1 the second raw form
      if (!store_) return E_UNEXPECTED;
      int mode = std::clamp(value, -1, 1);
      if (mode > 0 && LibraryConfig().raw2) mode = -1;
      const int current = RawMode();
      if (mode == current) return S_FALSE;
      // Raw on or off changes what start builds; the two raw forms differ only per frame.
      if ((mode != 0) != (current != 0) && started_) {
        VONDRA_LOG_DEBUG("%s: raw, started", "putOption");
        return E_UNEXPECTED;
      }
      store_->rawOn = mode != 0;
      store_->raw2 = mode < 0;
      return S_OK;
    }

    case 5:
      continuousHistogram_ = value != 0;
      return S_OK;

    case 17:  // software frame-rate limit, frames per second, 0 off
      if (!InRange(value, 0, kMaxFrameRateLimit)) return E_INVALIDARG;
      engine_.FrontBuffers().Limiter().SetRate(static_cast<std::uint32_t>(value));
      return S_OK;

    case 22: {  // multi-threaded pipelines, read when start creates them
      if (!control_) return E_UNEXPECTED;
      const bool on = value != 0;
      if (on == control_->flagD) return S_FALSE;
      if (started_) return E_UNEXPECTED;
      control_->flagD = on;
      return S_OK;
    }

    case 31: {  // factory settings
      if (value != 0) return E_INVALIDARG;
      if (const HRESULT hr = CheckWrongThread(); FAILED(hr)) return hr;
      return preset_Load(-1);
    }

    case 34: {
      if (!device_) return E_UNEXPECTED;
      if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
      return device_->DeviceReset();
    }

    case 43:  // the device's no-packet time-out, ms
      if (!device_) return E_UNEXPECTED;
      if (value < kMinTimeoutMs) return E_INVALIDARG;
      if (static_cast<std::uint32_t>(value) == device_->NoPacketTimeout) return S_FALSE;
      device_->NoPacketTimeout = static_cast<std::uint32_t>(value);
      return S_OK;

    case 47:  // reload the last triggered frame
      if (!device_ || !control_ || (device_->GetCaps() & kCapReload) == 0) return E_NOTIMPL;
      if (!control_->InTriggerMode()) return E_UNEXPECTED;
      return device_->Reload();

    case 48: {  // callback thread of pull mode, made by start
      const bool on = value != 0;
      if (on == engine_.callbackThreadWanted) return S_FALSE;
      if (started_) return E_UNEXPECTED;
      engine_.callbackThreadWanted = on;
      return S_OK;
    }

    case 49:  // front buffers made by the next start
    case 65: {  // back buffers made by the next start
      if (!InRange(value, kMinQueueLength, kMaxFrontBuffers)) return E_INVALIDARG;
      std::int32_t& length = code == 49 ? engine_.FrontBuffers().frontQueueLength : engine_.FrontBuffers().backQueueLength;
      if (value == length) return S_FALSE;
      if (started_) return E_UNEXPECTED;
      length = value;
      return S_OK;
    }

    case 61:  // the value is the flush mode (bit 0 frame memory, bit 1 queues)
      return engine_.flush(static_cast<std::uint32_t>(value), false);

    case 63: {  // save the configuration at stop; -1 saves now
      if (!store_ || store_->source() == Implcfg::kNone) return E_NOTIMPL;
      if (value == -1) {
        SaveSizeKeys();
        return store_->dump(&eeprom_);
      }
      if (value != 0 && value != 1) return E_INVALIDARG;
      if ((value != 0) == dumpConfigOnStop) return S_FALSE;
      dumpConfigOnStop = value != 0;
      return S_OK;
    }

    case 90:  // heartbeat of network cameras: 0 automatic, 1 off, 2 on
      if (!network) return E_NOTIMPL;
      if (!InRange(value, 0, 2)) return E_INVALIDARG;
      heartbeatMode = value;
      return ApplyHeartbeat();

    case 113:
    case 114:
    case 115:
    case 0x1007:
    case 0x1008: {
      if (!network) return E_NOTIMPL;
      const NetworkValue* v = FindNetworkValue(code);
      if (!InRange(value, v->min, v->max)) return E_INVALIDARG;
      if (!device_) return E_UNEXPECTED;
      return device_->PutByName(v->name, nullptr, static_cast<std::uint32_t>(value));
    }

    case 120:
      engine_.zeroPadding = value != 0;
      return S_OK;

    // Read-only values, and the filter-wheel codes on a camera.
    case 69:
    case 70:
    case 71:
    case 72:
    case 73:
      return E_NOTIMPL;
    case 59:
    case 62:
    case 91:
    case 121:
    case 132:
    case 133:
    case 0x1002:
      return E_INVALIDARG;

    default:
      return std::nullopt;
  }
}

std::optional<HRESULT> BaseImpl::GetStreamOption(std::uint32_t code, int* value) {
  const bool network = (model_->flags & mf::kGige) != 0;
  switch (code) {
    case 1:
      return WriteValue(value, engine_.noFrameTimeout);
    case 2:
      return WriteValue(value, engine_.threadPriority);
    case 4:
      return WriteValue(value, RawMode());
    case 5:
      return WriteValue(value, continuousHistogram_ ? 1 : 0);
    case 17:
      return WriteValue(value, static_cast<int>(engine_.FrontBuffers().Limiter().Rate()));
    case 22:
      if (!value) return E_POINTER;
      if (!control_) return E_UNEXPECTED;
      *value = control_->flagD ? 1 : 0;
      return S_OK;
    case 43:
      if (!value) return E_POINTER;
      if (!device_) return E_UNEXPECTED;
      *value = static_cast<int>(device_->NoPacketTimeout);
      return S_OK;
    case 47:
      // Write-only: the answer tells whether the device can reload.
      return device_ && (device_->GetCaps() & kCapReload) ? S_OK : E_NOTIMPL;
    case 48:
      return WriteValue(value, engine_.callbackThreadWanted ? 1 : 0);
    case 49:
      return WriteValue(value, engine_.FrontBuffers().frontQueueLength);
    case 65:
      return WriteValue(value, engine_.FrontBuffers().backQueueLength);

    case 62: {  // frames the rate limit held back since start
      if (!value) return E_POINTER;
      FrameRateLimiter& limiter = engine_.FrontBuffers().Limiter();
      std::lock_guard<std::mutex> lock(limiter.Lock());
      const auto held = static_cast<std::int32_t>(limiter.Offered() - limiter.Passed());
      *value = std::max(held, 0);
      return S_OK;
    }
    case 63:
      if (!store_ || store_->source() == Implcfg::kNone) return E_NOTIMPL;
      return WriteValue(value, dumpConfigOnStop ? 1 : 0);
    case 69:  // free front buffers
      return WriteValue(value, static_cast<int>(engine_.FrontBuffers().FreeCount()));
    case 70: {  // processed frames waiting for a pull
      if (!value) return E_POINTER;
      *value = static_cast<int>(engine_.ReadyImages());
      return S_OK;
    }
    case 71:  // data blocks received by the USB grab
      if (!usb_) return E_NOTIMPL;
      return WriteValue(value, static_cast<int>(usb_->PacketCount));

    case 90:
      if (!network) return E_NOTIMPL;
      return WriteValue(value, heartbeatMode);
    case 113:
    case 114:
    case 115:
    case 0x1007:
    case 0x1008:
      if (!network) return E_NOTIMPL;
      if (!value) return E_POINTER;
      if (!device_) return E_UNEXPECTED;
      return device_->QueryByName(FindNetworkValue(code)->name, value);

    case 120:
      return WriteValue(value, engine_.zeroPadding ? 1 : 0);
    case 132:
      return WriteValue(value, static_cast<int>(engine_.Counters().frontOverflow.load()));
    case 133:
      return WriteValue(value, static_cast<int>(engine_.Counters().backOverflow.load()));

    // Write-only codes, and the filter-wheel codes on a camera.
    case 31:
    case 34:
    case 61:
    case 72:
    case 73:
      return E_INVALIDARG;

    default:
      return std::nullopt;
  }
}

}  // namespace vondra
