// Start, stop and close of the camera object: the callbacks, the device start and stop
// requests around its stream engine, and the stream entry points of ICam that hand over
// to the engine.
#include <algorithm>

#include "base/cpu_policy.h"
#include "base/dll_config.h"
#include "base/log.h"
#include "camera/base_impl.h"
#include "camera/camera_callbacks.h"
#include "camera/stream_engine.h"
#include "camera/device_utilities.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/device_ops.h"
#include "models/camera_model.h"
#include "platform/clock.h"
#include "platform/dynlib.h"

namespace vondra {
namespace {

namespace mf = model_flag;

const char* TrueFalse(bool v) { return v ? "true" : "false"; }

using PostMessageFn = BOOL (*)(void* hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The host's poster, looked up once per process and never released.
PostMessageFn HostPostMessage() {
  // If the symbol is missing, the null is kept for the life of the process as well, so a library
  // loaded later is not noticed.
  static const PostMessageFn post = reinterpret_cast<PostMessageFn>(platform::ProcessSymbol("PostMessageW"));
  return post;
}

}  // namespace

// Derives one on/off value from three settings: a real-time mode of 1 or -1 forces it on, and
// otherwise it is on only outside trigger mode with auto exposure enabled. Mode 0 in trigger mode
// gives 0, and mode 0 in free run with auto exposure gives 1. Models without the flag answer
// E_NOTIMPL and the device is not touched.
HRESULT BaseImpl::SetDdrRealtime() {
  if (!(model_->flags & mf::kDdr)) return E_NOTIMPL;
  const auto mode = static_cast<std::int32_t>(control_->realTimeMode);
  bool autoExposure = false;
  control_->ReadSettings([&](const PipelineSettings& s) { autoExposure = s.aeEnable != 0; });
  const bool on = mode == 1 || mode == -1 || (!control_->InTriggerMode() && autoExposure);
  VONDRA_LOG_DEBUG("%s: %d", "SetDdrRealtime", on ? 1 : 0);
  return device_->Put(DeviceSetting::kRealtime, on ? 1 : 0);
}

// Puts the current size and binning choices into the store, each only where the model or device
// offers more than one, so a fixed choice leaves no key behind.
void BaseImpl::SaveSizeKeys() {
  if (!store_ || !control_) return;
  if (model_->previewCount > 1) store_->PutUChar("PreviewSize", control_->resolution);
  if (model_->previewCount > 1 && model_->stillCount > 1) store_->PutUInt("StillSize", stillIndex_);
  const std::vector<std::uint32_t> values = device_->GetBinValues();
  if (values.size() > 1) {
    // Entries are compared by their factors: a factor of 0 reads as 1.
    const auto factor = [](std::uint32_t f) { return f ? f : 1u; };
    // A bin value packs the horizontal factor in its low byte and the vertical one in the next:
    // 0x0201 is horizontal 1, vertical 2. Both sides go through the same zero-to-one rule, so
    // 0x0000 matches an unbinned 1 by 1 state.
    const std::uint32_t h = factor(control_->bin.horizontal), v = factor(control_->bin.vertical);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (factor(values[i] & 0xFF) == h && factor((values[i] >> 8) & 0xFF) == v) {
        // The position in the device's list is stored, not the packed value, so the key has
        // meaning only against that list. With no match the key is left as it was.
        store_->PutUInt("BinValue", static_cast<std::uint32_t>(i));
        break;
      }
    }
    if (device_->GetBinMethods().size() > 1) store_->PutUInt("BinMethod", control_->binMethodIndex);
  }
  // Reached even when no key above was due, so other pending settings of the control layer are
  // flushed too.
  control_->FlushCfg();
}

// ---- start ---------------------------------------------------------------------------------

HRESULT BaseImpl::start(VondraDataCallbackV1 dataV1, VondraDataCallbackV2 dataV2, VondraDataCallbackV4 dataV4,
                        VondraDataCallbackExt dataExt, VondraBufferProvider bufferProvider, void* dataCtx,
                        VondraEventCallback event, VondraEventCallbackExt eventExt, void* eventCtx, void* window,
                        std::uint32_t message) {
  VONDRA_LOG_DEBUG("%s", "start");
  // Accessories leave here with a success code that is not S_OK, before any callback or state has
  // changed.
  if (IsAccessory()) return S_FALSE;
  // Checked before the lock: a callback on one of the camera's threads must not wait for
  // a stop that is joining that very thread.
  if (started_) {
    VONDRA_LOG_ERROR("%s: already start", "start");
    return E_UNEXPECTED;
  }
  std::lock_guard<std::mutex> serial(startStopLock_);
  // Asked again under the lock: two host threads can both pass the first check, and the second
  // would otherwise start a running camera.
  if (started_) {
    VONDRA_LOG_ERROR("%s: already start", "start");
    return E_UNEXPECTED;
  }
  if (!device_ || !control_) return E_UNEXPECTED;
  const HRESULT open = OpenResult();
  // E_UNEXPECTED is let through here; startStep asks CheckOpen again and returns whatever failure
  // it finds there. Other failures end the start before any state changes.
  if (FAILED(open) && open != E_UNEXPECTED) {
    VONDRA_LOG_ERROR("%s: hropen = 0x%08x", "start", static_cast<unsigned>(open));
    return open;
  }
  // A pixel format that does not fit the current resolution refuses the start, unless the store's
  // god flag is set; then the control layer is told to settle the format for that resolution and
  // the start goes on.
  if (!checkepf(*device_, control_->pixelFormat, control_->resolution)) {
    if (!store_ || !store_->god) {
      VONDRA_LOG_ERROR("%s: checkepf failed, pixelformat = %s, res = %hhu", "start",
                       PixelFormatName(control_->pixelFormat), control_->resolution);
      return E_NOTIMPL;
    }
    control_->EpfPixelFormat(control_->resolution);
  }

  // Set before any worker exists, so calls that test it work from the first frame on. From this
  // point a failure has to go through StopStream, which clears it again.
  started_ = true;
  deviceLost_ = false;

  callbacks_->dataV1 = dataV1;
  callbacks_->dataV2 = dataV2;
  callbacks_->dataV4 = dataV4;
  callbacks_->dataExt = dataExt;
  callbacks_->bufferProvider = bufferProvider;
  callbacks_->dataCtx = dataCtx;
  // These two slots are emptied at each start, so a callback left from an earlier run does not
  // fire in the new one.
  callbacks_->Set<VondraTempTintCallback>(callbacks_->tempTint, callbacks_->tempTintCtx, nullptr, nullptr);
  callbacks_->Set<VondraWhiteBalanceCallback>(callbacks_->whiteBalance, callbacks_->whiteBalanceCtx, nullptr, nullptr);

  callbacks_->window = nullptr;
  callbacks_->message = 0;
  // An event callback takes precedence over a window: when both are given, the window and message
  // stay cleared and nothing is posted.
  if (event || eventExt) {
    callbacks_->event = event;
    callbacks_->eventExt = eventExt;
    callbacks_->eventCtx = eventCtx;
  } else if (window) {
    callbacks_->event = &HwndCallbackEntry;
    callbacks_->eventExt = nullptr;
    // The entry is called with a plain context pointer, so the camera passes itself; window and
    // message are read back through it when an event comes.
    callbacks_->eventCtx = this;
    callbacks_->window = window;
    callbacks_->message = message;
  } else {
    callbacks_->event = nullptr;
    callbacks_->eventExt = nullptr;
    callbacks_->eventCtx = nullptr;
  }

  // Pull mode empties the exposure and chrome slots too; in push mode they keep what was set
  // before the start.
  if (callbacks_->Pull()) {
    callbacks_->Set<VondraExposureCallback>(callbacks_->exposure, callbacks_->exposureCtx, nullptr, nullptr);
    callbacks_->Set<VondraChromeCallback>(callbacks_->chrome, callbacks_->chromeCtx, nullptr, nullptr);
  }
  engine_.Open();

  // The control layer and the device report back through the camera object.
  control_->exposureChanged = [this] { OnExposure(); };
  control_->passThrough[0] = [this] { OnFfc(); };
  control_->passThrough[1] = [this] { OnDfc(); };
  control_->passThrough[2] = [this] { OnFpnc(); };
  control_->eventSink = [this](std::uint32_t code) { EvtCallback(code); };
  device_->SetEventSink([this](std::uint32_t code) { EvtCallback(code); });

  const HRESULT hr = startStep(true);
  if (FAILED(hr)) {
    // Workers are made held and wait for their release. They must be let go before StopStream
    // joins them, or the join would wait for a thread that never runs.
    engine_.ReleaseThreads();
    StopStream();
    VONDRA_LOG_ERROR("%s: failed, hr = 0x%08x", "start", static_cast<unsigned>(hr));
  } else {
    VONDRA_LOG_DEBUG("%s: ok, hr = 0x%08x", "start", static_cast<unsigned>(hr));
  }
  return hr;
}

// Brings up buffers, then the device, then the workers, and returns at the first failure without
// undoing anything; start does the cleanup through StopStream. With startCamera false the device
// start is skipped, and only the buffers, a pending region and the workers are handled.
HRESULT BaseImpl::startStep(bool startCamera) {
  VONDRA_LOG_DEBUG("%s: startcamera = %s", "startStep", TrueFalse(startCamera));
  if (const HRESULT hr = engine_.PrepareBuffers(); FAILED(hr)) return hr;
  const std::uint8_t res = control_->resolution;

  if (startCamera) {
    CpuPolicyStreaming(true, model_->flags, store_ ? store_->cpuLatency : 0);
    const HRESULT open = CheckOpen();
    if (FAILED(open)) {
      VONDRA_LOG_ERROR("%s: hropen = 0x%08x", "startStep", static_cast<unsigned>(open));
      return open;
    }
    // The success code from CheckOpen is handed on, since it need not be S_OK.
    HRESULT hr = StartCamera(res, open);
    if (FAILED(hr)) {
      VONDRA_LOG_ERROR("%s: startcamera = 0x%08x", "startStep", static_cast<unsigned>(hr));
      return hr;
    }
    // The result is dropped on purpose of flow: a model without this feature answers E_NOTIMPL,
    // which must not fail the start.
    SetDdrRealtime();
    control_->InitPipeLineStep2();
    if (usbTransport_ && !device_->Region().current.IsZero()) {
      WriteDeviceRegion();
      if (model_->flags & mf::kIsp) control_->PushAuxRects();
    }
    // A plain int whose negative values are returned unchanged as the HRESULT; zero and positive
    // values count as success.
    const int prepared = device_->PrepareStream();
    if (prepared < 0) {
      VONDRA_LOG_ERROR("%s: firstpush = 0x%08x", "startStep", static_cast<unsigned>(prepared));
      return prepared;
    }
    hr = device_->BeginStreaming();
    if (FAILED(hr)) {
      VONDRA_LOG_ERROR("%s: start request, hr = 0x%08x", "startStep", static_cast<unsigned>(hr));
      return hr;
    }
  }
  // Outside the block above, so a region changed while stopped is also written when the camera
  // itself is not restarted.
  if (device_->Region().pending) WriteDeviceRegion();

  return engine_.Launch();
}

// ---- stop ----------------------------------------------------------------------------------

void BaseImpl::stopStep() {
  VONDRA_LOG_DEBUG("%s: <--", "stopStep");
  engine_.Halt();
  VONDRA_LOG_DEBUG("%s: -->", "stopStep");
}

// Called with startStopLock_ held, by TryStop and by a failed start. The workers end first, so
// nothing processes frames while settings are saved and the pipeline goes down; the engine closes
// only after the device has stopped. started_ falls last, so a start arriving meanwhile is still
// refused.
void BaseImpl::StopStream() {
  VONDRA_LOG_DEBUG("%s: <--", "stop");
  stopStep();
  CpuPolicyStreaming(false, model_->flags, store_ ? store_->cpuLatency : 0);
  // Has to come before the dump below, or the size and binning keys would miss the configuration
  // written to the device.
  SaveSizeKeys();
  VONDRA_LOG_DEBUG("%s", "Fini");
  control_->started = false;
  if (model_->flags & mf::kIsp) control_->ispOn = false;
  control_->StopPipeline();
  if (dumpConfigOnStop && store_ && store_->source() != Implcfg::kNone) store_->dump(&eeprom_);
  VONDRA_LOG_DEBUG("%s: StopCamera", "stop");
  StopCamera();
  device_->EndStreaming();
  engine_.Close();
  started_ = false;
  VONDRA_LOG_DEBUG("%s: -->", "stop");
}

// Stopping a camera that is not running succeeds, so repeated calls do no harm. That test comes
// before the thread check, so a worker gets RPC_E_WRONG_THREAD only while the stream runs.
HRESULT BaseImpl::TryStop() {
  if (IsAccessory() || !started_) return S_OK;
  // Stopping joins the camera's threads: from one of them it would wait for itself.
  if (FAILED(CheckWrongThread())) return RPC_E_WRONG_THREAD;
  std::lock_guard<std::mutex> serial(startStopLock_);
  // Another caller may have finished the stop while this one waited for the lock.
  if (!started_) return S_OK;
  StopStream();
  return S_OK;
}

// Drops the result: called from one of the camera's own threads it returns with the stream still
// running.
void BaseImpl::stop() { TryStop(); }

// First half of a close: new gated waits are turned away and the stream ends, but the object stays
// alive until close.
void BaseImpl::BeginClose() {
  gate_.Shut();
  stop();
}

void BaseImpl::close() {
  // Closing frees the object: never under one of its own threads.
  if (FAILED(CheckWrongThread())) return;
  VONDRA_LOG_DEBUG("%s: <--", "close");
  // Waits of other host threads end first (those begun while streaming end with the stop);
  // their calls must have left before the device and the object go.
  gate_.Shut();
  if (IsAccessory()) {
    if (usbTransport_) device_->CloseLink();
  } else {
    stop();
    // A camera never started was not written back by a stop: what it stored since it was
    // opened (a preset saved, a mode time) would be lost with it.
    if (dumpConfigOnStop && store_ && store_->source() != Implcfg::kNone && store_->Unsaved()) store_->dump(&eeprom_);
  }
  StopLens();
  // Waits for the calls that hold a gate pass. They use the engine and buffers, so the device
  // release and Destroy must follow it.
  gate_.Drain();
  if (device_) device_->Release();
  VONDRA_LOG_DEBUG("%s: -->", "close");
  // Frees the object, so no member may be touched afterwards.
  Destroy(1);
}

// ---- window messages ------------------------------------------------------------------------

void BaseImpl::HwndCallbackEntry(unsigned code, void* context) {
  auto* self = static_cast<BaseImpl*>(context);
  VONDRA_LOG_DEBUG("%s: 0x%x", "HWND_CALLBACK", code);
  // Codes from 0x1000000 up stay inside the camera and are not posted. A failed HRESULT has its
  // top bit set and so falls in this range, which is how the lost device is noticed here.
  if (code >= 0x1000000u) {
    VONDRA_LOG_DEBUG("%s: 0x%x", "PrivateEvent", code);
    if (static_cast<HRESULT>(code) == E_DEVICENOTANSWERING) self->deviceLost_ = true;
    return;
  }
  if (const PostMessageFn post = HostPostMessage())
    post(self->callbacks_->window, self->callbacks_->message, static_cast<WPARAM>(code), 0);
}

// ---- stream entry points -------------------------------------------------------------------------

HRESULT BaseImpl::Flush() { return engine_.flush(3, true); }

// Models with a software or external trigger flag pass the count to the device; for the others the
// engine keeps the count. Either way the camera must be started and the device in trigger mode.
HRESULT BaseImpl::trigger(std::uint16_t count) {
  VONDRA_LOG_VERBOSE("%s: %hu", "trigger", count);
  if ((model_->flags & mf::kTriggerSingle) && count > 1) {
    VONDRA_LOG_DEBUG("%s: single trigger, num = %hu", "trigger", count);
    return E_INVALIDARG;
  }
  if (!started_ || !device_ || !control_) return E_UNEXPECTED;
  if (device_->TriggerMode() == 0) {
    VONDRA_LOG_ERROR("%s: must trigger mode", "trigger");
    return E_UNEXPECTED;
  }
  if (model_->flags & (mf::kTriggerSoftware | mf::kTriggerExternal)) {
    const HRESULT hr = device_->SoftwareTrigger(count);
    if (FAILED(hr)) VONDRA_LOG_ERROR("%s: failed, hr = 0x%08x", "trigger", static_cast<unsigned>(hr));
    return hr;
  }
  engine_.CountTriggers(count);
  return S_OK;
}

HRESULT BaseImpl::pause(int flag) {
  VONDRA_LOG_DEBUG("%s: %d", "pause", flag);
  if (!started_ || !device_) return E_UNEXPECTED;
  return engine_.Pause(flag != 0);
}

// The pass lasts for the whole call, so close cannot free the object under it, and the gate's
// signal lets a shut gate end the wait early.
HRESULT BaseImpl::triggersync(std::uint32_t waitMs, void* buffer, int bits, int rowPitch, VondraFrameInfo* info) {
  const CloseGate::Pass pass(gate_);
  if (!pass.Admitted()) return E_UNEXPECTED;
  return engine_.TriggerSync(waitMs, buffer, bits, rowPitch, info, &gate_.Signal());
}

// Queues a request and returns; S_OK means accepted, not that an image exists. The resolution is
// resolved first against the current preview and still choices, and if that fails nothing is
// queued.
HRESULT BaseImpl::snap(std::uint32_t resolution, std::uint32_t count, int raw, void* snapCtx) {
  if (count == 0) return E_INVALIDARG;
  if (!started_ || !control_) return E_UNEXPECTED;
  if (control_->InTriggerMode()) {
    VONDRA_LOG_ERROR("%s: cannot snap in trigger mode", "snap");
    return E_UNEXPECTED;
  }
  SnapRequest request;
  const HRESULT hr =
      ResolveSnapResolution(resolution, control_->resolution, stillIndex_, model_->stillCount, &request.resolution);
  if (FAILED(hr)) return hr;
  request.count = count;
  request.raw = raw != 0;
  request.context = reinterpret_cast<std::uintptr_t>(snapCtx);
  engine_.QueueSnap(request);
  return S_OK;
}

// Same gate rule as triggersync; the false selects the ordinary images, where pull_still_wait
// passes true for stills.
HRESULT BaseImpl::pull_image_wait(std::uint32_t waitMs, void* buffer, int bits, int rowPitch, VondraFrameInfo* info) {
  const CloseGate::Pass pass(gate_);
  if (!pass.Admitted()) return E_UNEXPECTED;
  return engine_.PullWait(false, waitMs, buffer, bits, rowPitch, info, &gate_.Signal());
}

HRESULT BaseImpl::pull_still_wait(std::uint32_t waitMs, void* buffer, int bits, int rowPitch, VondraFrameInfo* info) {
  const CloseGate::Pass pass(gate_);
  if (!pass.Admitted()) return E_UNEXPECTED;
  return engine_.PullWait(true, waitMs, buffer, bits, rowPitch, info, &gate_.Signal());
}

HRESULT BaseImpl::get_FrameStats(std::uint32_t* frames, std::uint32_t* milliseconds, std::uint32_t* totalGrabbed,
                                 std::uint32_t* windowDelivered, std::uint32_t* totalDelivered) {
  return engine_.FrameStats(frames, milliseconds, totalGrabbed, windowDelivered, totalDelivered);
}

// A narrower view of get_FrameStats. Single outputs may be null, but a call that asks for nothing
// is refused.
HRESULT BaseImpl::get_FrameRate(std::uint32_t* frames, std::uint32_t* milliseconds, std::uint32_t* total) {
  if (!frames && !milliseconds && !total) return E_POINTER;
  return engine_.FrameStats(frames, milliseconds, total, nullptr, nullptr);
}

}  // namespace vondra
