// Start, stop and close of the camera object: the delivery mode, the buffers, the
// device start and stop requests and the camera threads. The loops themselves are in
// stream_loops.cpp, frame delivery and pulls in frame_delivery.cpp.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "api/cpu_policy.h"
#include "api/dll_config.h"
#include "api/log.h"
#include "camera/base_impl.h"
#include "camera/base_impl_callbacks.h"
#include "camera/device_utilities.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/cam.h"
#include "device/cusb.h"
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
  static const PostMessageFn post = reinterpret_cast<PostMessageFn>(platform::ProcessSymbol("PostMessageW"));
  return post;
}

// Best effort: raising a thread above normal needs privileges the process may lack.
void SetWorkerPriority(std::int32_t priority, long tid) {
  if (tid <= 0) return;
  int nice = 0;
  switch (priority) {
    case 0: nice = 0; break;
    case 1: nice = -2; break;
    case 2: nice = -5; break;
    case 3: nice = -10; break;
    default: return;
  }
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

std::uint32_t ImageBytes(std::uint32_t width, std::uint32_t height, std::uint32_t bits) {
  return static_cast<std::uint32_t>((std::uint64_t{width} * bits + 31) / 32 * 4 * height);
}

std::uint8_t* AlignedBlock(std::size_t bytes) {
  return static_cast<std::uint8_t*>(std::aligned_alloc(256, (bytes + 255) / 256 * 256 + (bytes ? 0 : 256)));
}

}  // namespace

// ---- helpers of the stream ------------------------------------------------------------------

bool BaseImpl::PushMode() const {
  return callbacks_->dataV1 || callbacks_->dataV2 || callbacks_->dataV4 || callbacks_->dataExt;
}

bool BaseImpl::PullMode() const { return !PushMode() && (callbacks_->event || callbacks_->eventExt); }

bool BaseImpl::RealTimeDrops() const {
  return control_ && control_->realTimeMode != 0 && !control_->InTriggerMode();
}

std::uint8_t BaseImpl::BinByte() const { return control_ ? control_->binning.load() : std::uint8_t{1}; }

std::uint8_t BaseImpl::OutputKindValue() const {
  std::uint32_t kind = (model_->flags & mf::kMono) ? kOutputGrey8 : kOutputRgb24;
  if (control_) {
    control_->WithPipeline([&](auto& p) {
      kind = p.outputKind;
      return S_OK;
    });
  }
  return static_cast<std::uint8_t>(kind);
}

std::uint32_t BaseImpl::OutputBits() const {
  switch (OutputKindValue()) {
    case kOutputRgb48: return 48;
    case kOutputRgb32: return 32;
    case kOutputGrey8: return 8;
    case kOutputGrey16: return 16;
    case kOutputRgb64: return 64;
    default: return 24;
  }
}

int BaseImpl::StreamRawMode() const {
  if (!rawStream_) return 0;
  return RawMode() < 0 ? -1 : 1;
}

bool BaseImpl::BuildBackPool() {
  const std::uint32_t w = BinnedWidth(), h = BinnedHeight(), bits = OutputBits();
  // Raw items hold the front buffer of their frame instead of an image block.
  backBlockBytes_ = rawStream_ ? 0 : std::max(ImageBytes(w, h, bits), ImageBytes(h, w, bits));
  std::lock_guard<std::mutex> lock(backLock_);
  for (std::int32_t i = 0; i < front_.backQueueLength; ++i) {
    BackBuffer item;
    item.kind = 'B';
    // An item without a block (outside raw mode) reads as "nothing ready" to a pull.
    if (!rawStream_) item.image = AlignedBlock(backBlockBytes_);
    freeBack_.push_back(item);
  }
  VONDRA_LOG_DEBUG("%s: free = %u, backend = %d, size = %u", "start", static_cast<unsigned>(freeBack_.size()),
                   front_.backQueueLength, backBlockBytes_);
  return true;
}

std::uint8_t* BaseImpl::EnsureOutputBuffer() {
  if (outputBuffer_) return outputBuffer_;
  // Large enough for the image turned by 90 degrees too (rows are padded).
  const std::uint32_t w = BinnedWidth(), h = BinnedHeight(), bits = OutputBits();
  outputBytes_ = std::max(ImageBytes(w, h, bits), ImageBytes(h, w, bits));
  const std::size_t bytes = (std::size_t{outputBytes_} + 255) / 256 * 256;
  outputBuffer_ = static_cast<std::uint8_t*>(std::aligned_alloc(256, bytes ? bytes : 256));
  if (outputBuffer_) {
    std::memset(outputBuffer_, 0, bytes ? bytes : 256);
  } else {
    outputBytes_ = 0;
  }
  return outputBuffer_;
}

void BaseImpl::FreeBackPool() {
  std::free(outputBuffer_);
  outputBuffer_ = nullptr;
  outputBytes_ = 0;
  std::lock_guard<std::mutex> lock(backLock_);
  VONDRA_LOG_DEBUG("%s: still front buffer, %u", "stop", static_cast<unsigned>(stillPool_.size()));
  for (std::uint8_t* block : stillPool_) std::free(block);
  stillPool_.clear();
  VONDRA_LOG_DEBUG("%s: free back buffer, %u", "stop", static_cast<unsigned>(freeBack_.size()));
  for (BackBuffer& item : freeBack_) std::free(item.image);
  freeBack_.clear();
  VONDRA_LOG_DEBUG("%s: used back buffer, %u", "stop", static_cast<unsigned>(readyImages_.size()));
  for (BackBuffer& item : readyImages_) std::free(item.image);
  readyImages_.clear();
  VONDRA_LOG_DEBUG("%s: still back buffer, %u", "stop", static_cast<unsigned>(stillImages_.size()));
  for (BackBuffer& item : stillImages_)
    if (item.kind != 'N') std::free(item.image);
  stillImages_.clear();
}

HRESULT BaseImpl::SetDdrRealtime() {
  if (!(model_->flags & mf::kDdr)) return E_NOTIMPL;
  const auto mode = static_cast<std::int32_t>(control_->realTimeMode);
  bool autoExposure = false;
  control_->WithPipelineLocked([&](auto& p) {
    autoExposure = p.settings.aeEnable != 0;
    return S_OK;
  });
  const bool on = mode == 1 || mode == -1 || (!control_->InTriggerMode() && autoExposure);
  VONDRA_LOG_DEBUG("%s: %d", "SetDdrRealtime", on ? 1 : 0);
  return device_->SetRealtime(on ? 1 : 0);
}

void BaseImpl::SaveSizeKeys() {
  if (!store_ || !control_) return;
  if (model_->previewCount > 1) store_->PutUChar("PreviewSize", control_->resolution);
  if (model_->previewCount > 1 && model_->stillCount > 1) store_->PutUInt("StillSize", stillIndex_);
  const std::vector<std::uint32_t> values = device_->GetBinValues();
  if (values.size() > 1) {
    // Entries are compared by their factors: a factor of 0 reads as 1.
    const auto factor = [](std::uint32_t f) { return f ? f : 1u; };
    const std::uint32_t h = factor(control_->bin.horizontal), v = factor(control_->bin.vertical);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (factor(values[i] & 0xFF) == h && factor((values[i] >> 8) & 0xFF) == v) {
        store_->PutUInt("BinValue", static_cast<std::uint32_t>(i));
        break;
      }
    }
    if (device_->GetBinMethods().size() > 1) store_->PutUInt("BinMethod", control_->binMethodIndex);
  }
  control_->FlushCfg();
}

// ---- start ---------------------------------------------------------------------------------

HRESULT BaseImpl::start(VondraDataCallbackV1 dataV1, VondraDataCallbackV2 dataV2, VondraDataCallbackV4 dataV4,
                        VondraDataCallbackExt dataExt, VondraBufferProvider bufferProvider, void* dataCtx,
                        VondraEventCallback event, VondraEventCallbackExt eventExt, void* eventCtx, void* window,
                        std::uint32_t message) {
  VONDRA_LOG_DEBUG("%s", "start");
  if (IsAccessory()) return S_FALSE;
  // Checked before the lock: a callback on one of the camera's threads must not wait for
  // a stop that is joining that very thread.
  if (started_) {
    VONDRA_LOG_ERROR("%s: already start", "start");
    return E_UNEXPECTED;
  }
  std::lock_guard<std::mutex> serial(startStopLock_);
  if (started_) {
    VONDRA_LOG_ERROR("%s: already start", "start");
    return E_UNEXPECTED;
  }
  if (!device_ || !control_) return E_UNEXPECTED;
  const HRESULT open = OpenResult();
  if (FAILED(open) && open != E_UNEXPECTED) {
    VONDRA_LOG_ERROR("%s: hropen = 0x%08x", "start", static_cast<unsigned>(open));
    return open;
  }
  if (!checkepf(*device_, control_->pixelFormat, control_->resolution)) {
    if (!store_ || !store_->god) {
      VONDRA_LOG_ERROR("%s: checkepf failed, pixelformat = %s, res = %hhu", "start",
                       PixelFormatName(control_->pixelFormat), control_->resolution);
      return E_NOTIMPL;
    }
    control_->EpfPixelFormat(control_->resolution);
  }

  front_.Limiter().Reset();
  counters_.Reset();
  lastSequence_ = -1;
  started_ = true;
  deviceLost_ = false;
  pullsInProgress_ = 0;

  callbacks_->dataV1 = dataV1;
  callbacks_->dataV2 = dataV2;
  callbacks_->dataV4 = dataV4;
  callbacks_->dataExt = dataExt;
  callbacks_->bufferProvider = bufferProvider;
  callbacks_->dataCtx = dataCtx;
  callbacks_->tempTint = nullptr;
  callbacks_->tempTintCtx = nullptr;
  callbacks_->whiteBalance = nullptr;
  callbacks_->whiteBalanceCtx = nullptr;

  callbacks_->window = nullptr;
  callbacks_->message = 0;
  if (event || eventExt) {
    callbacks_->event = event;
    callbacks_->eventExt = eventExt;
    callbacks_->eventCtx = eventCtx;
  } else if (window) {
    callbacks_->event = &HwndCallbackEntry;
    callbacks_->eventExt = nullptr;
    callbacks_->eventCtx = this;
    callbacks_->window = window;
    callbacks_->message = message;
  } else {
    callbacks_->event = nullptr;
    callbacks_->eventExt = nullptr;
    callbacks_->eventCtx = nullptr;
  }

  // Raw on or off holds until stop; only its form may change meanwhile.
  rawStream_ = RawMode() != 0;
  if (PullMode()) {
    callbacks_->exposure = nullptr;
    callbacks_->exposureCtx = nullptr;
    callbacks_->chrome = nullptr;
    callbacks_->chromeCtx = nullptr;
    BuildBackPool();
  }

  // The control layer and the device report back through the camera object.
  control_->exposureChanged = [this] { OnExposure(); };
  control_->passThrough[0] = [this] { OnFfc(); };
  control_->passThrough[1] = [this] { OnDfc(); };
  control_->passThrough[2] = [this] { OnFpnc(); };
  control_->eventSink = [this](std::uint32_t code) { EvtCallback(code); };
  device_->EventCallback = [this](std::uint32_t code) { EvtCallback(code); };

  const HRESULT hr = startStep(true);
  if (FAILED(hr)) {
    resumeEvent_.Set();
    StopStream();
    VONDRA_LOG_ERROR("%s: failed, hr = 0x%08x", "start", static_cast<unsigned>(hr));
  } else {
    VONDRA_LOG_DEBUG("%s: ok, hr = 0x%08x", "start", static_cast<unsigned>(hr));
  }
  return hr;
}

HRESULT BaseImpl::startStep(bool startCamera) {
  VONDRA_LOG_DEBUG("%s: startcamera = %s", "startStep", TrueFalse(startCamera));
  softwareTriggerCount_ = 0;
  ClearSnaps();
  lastAttemptMs_ = lastFrameMs_ = 0;
  counters_.frontOverflow = 0;
  counters_.backOverflow = 0;
  counters_.pulled = 0;
  pipelineFrames_ = 0;
  pipelineTimeMs_ = 0;
  resumeEvent_.Reset();

  // Front buffers for the frames of this resolution and format.
  const std::uint8_t res = control_->resolution;
  const std::uint8_t format = control_->pixelFormat;
  const std::uint32_t bytes =
      FrontBufferBytes(*model_, res, format, control_->bin.horizontal, control_->bin.vertical);
  VONDRA_LOG_DEBUG("%s: esize = %u, eformat = %hhu(%s), bin = %hhux%hhu, extra = %u", "init_frontbuffer", res,
                   format, PixelFormatName(format), control_->bin.horizontal, control_->bin.vertical,
                   device_->GetStreamHint());
  const std::int32_t count =
      FrontBufferCount(front_.frontQueueLength, device_->GetStreamHint(), front_.backQueueLength, rawStream_);
  const std::int32_t made = front_.Init(bytes, count, BinByte());
  VONDRA_LOG_DEBUG("%s: num = %d, size = %u", "init_frontbuffer", made, bytes);
  if (made <= 0) return E_OUTOFMEMORY;

  front_.freeEvent.Set();
  front_.readyEvent.Reset();
  if (simulatedTriggerEvent_) simulatedTriggerEvent_->Reset();
  eventQueueEvent_.Reset();
  grabInterruptEvent_->Reset();
  eventThreadWakeEvent_->Reset();

  if (startCamera) {
    CpuPolicyStreaming(true, model_->flags, store_ ? store_->cpuLatency : 0);
    const HRESULT open = CheckOpen();
    if (FAILED(open)) {
      VONDRA_LOG_ERROR("%s: hropen = 0x%08x", "startStep", static_cast<unsigned>(open));
      return open;
    }
    HRESULT hr = StartCamera(res, open);
    if (FAILED(hr)) {
      VONDRA_LOG_ERROR("%s: startcamera = 0x%08x", "startStep", static_cast<unsigned>(hr));
      return hr;
    }
    SetDdrRealtime();
    control_->InitPipeLineStep2();
    if (usb_ && !device_->Region().current.IsZero()) {
      WriteDeviceRegion();
      if (model_->flags & mf::kIsp) control_->PushAuxRects();
    }
    const int prepared = device_->PrepareStream();
    if (prepared < 0) {
      VONDRA_LOG_ERROR("%s: firstpush = 0x%08x", "startStep", static_cast<unsigned>(prepared));
      return prepared;
    }
    if (usb_) {
      if (usb_->IsNewProtocol()) {
        VONDRA_LOG_DEBUG("%s", "bNewStart");
        hr = usb_->VenReq(VendorSetup{0, 0x8A, 0, 0}, nullptr, 0);
      } else {
        hr = usb_->bLegacyInit(3);
      }
      if (FAILED(hr)) {
        VONDRA_LOG_ERROR("%s: start request, hr = 0x%08x", "startStep", static_cast<unsigned>(hr));
        return hr;
      }
    }
  }
  if (device_->Region().pending) WriteDeviceRegion();

  running_ = true;
  streaming_ = true;
  grabStatus_ = 1;

  // The threads wait for resumeEvent_ before their first step.
  auto make = [this](std::thread& thread, std::atomic<std::thread::id>& id, void (BaseImpl::*body)(), int which) {
    if (failThreadCreation_ == which) {
      failThreadCreation_ = 0;
      return false;
    }
    try {
      thread = std::thread([this, body] {
        resumeEvent_.Wait();
        (this->*body)();
      });
    } catch (const std::system_error&) {
      return false;
    }
    id = thread.get_id();
    return true;
  };
  HRESULT hr = S_OK;
  const bool network = (model_->flags & mf::kTransport) != 0;
  if (!network) {
    grabLoopState_ = kLoopRun;
    if (!make(grabThread_, grabThreadId_, &BaseImpl::thread_grab, 1)) hr = E_FAIL;
  }
  pipelineLoopState_ = kLoopRun;
  const bool anyCallback = PushMode() || callbacks_->event || callbacks_->eventExt;
  if (SUCCEEDED(hr) && anyCallback) {
    if (!make(pipelineThread_, pipelineThreadId_, &BaseImpl::thread_pipeline, 2)) hr = E_FAIL;
  }
  if (SUCCEEDED(hr) && callbackThreadWanted && callbacks_->event && !callbacks_->eventExt) {
    make(callbackThread_, callbackThreadId_, &BaseImpl::thread_callback, 3);  // a failure is not fatal
  }
  if (SUCCEEDED(hr) && eventThreadWanted && !network) {
    make(eventThread_, eventThreadId_, &BaseImpl::thread_event, 4);  // a failure is not fatal
  }
  if (FAILED(hr)) {
    VONDRA_LOG_ERROR("%s: thread, hr = 0x%08x", "startStep", static_cast<unsigned>(hr));
    return hr;
  }

  resumeEvent_.Set();
  const int cycles = device_->Stream(front_.Records(), static_cast<std::uint32_t>(front_.Count()));
  if (network) {
    front_.cyclingDevice = cycles == 1 ? device_ : nullptr;
    VONDRA_LOG_DEBUG("%s: cycl = %s", "startStep", TrueFalse(cycles == 1));
  }
  VONDRA_LOG_DEBUG("%s: hr = 0x%08x", "startStep", static_cast<unsigned>(hr));
  return S_OK;
}

// ---- stop ----------------------------------------------------------------------------------

void BaseImpl::stopThread() {
  VONDRA_LOG_DEBUG("%s", "stopThread");
  running_ = false;
  streaming_ = false;
  pipelineLoopState_ = kLoopStop;
  grabLoopState_ = kLoopStop;
  softwareTriggerCount_ = 0;
  front_.freeEvent.Set();
  front_.readyEvent.Set();
  if (simulatedTriggerEvent_) simulatedTriggerEvent_->Set();
  {
    // Under the lock, so a waiter between its check and its wait cannot miss the wake.
    std::lock_guard<std::mutex> lock(backLock_);
    backCv_.notify_all();
  }
  eventQueueEvent_.Set();
  grabInterruptEvent_->Set();
  eventThreadWakeEvent_->Set();
}

void BaseImpl::JoinThreads() {
  VONDRA_LOG_VERBOSE("%s: begin to join thread: %u", "stopStep", static_cast<unsigned>(grabThread_.joinable()) +
                                                                   pipelineThread_.joinable() +
                                                                   callbackThread_.joinable() +
                                                                   eventThread_.joinable());
  for (std::thread* t : {&grabThread_, &pipelineThread_, &callbackThread_, &eventThread_})
    if (t->joinable()) t->join();
  grabThreadId_ = std::thread::id();
  pipelineThreadId_ = std::thread::id();
  grabTid_ = 0;
  pipelineTid_ = 0;
  callbackThreadId_ = std::thread::id();
  eventThreadId_ = std::thread::id();
  VONDRA_LOG_DEBUG("%s: finish to join thread", "stopStep");
}

void BaseImpl::stopStep() {
  VONDRA_LOG_DEBUG("%s: <--", "stopStep");
  device_->Stream(nullptr, 0);
  stopThread();
  JoinThreads();
  front_.cyclingDevice = nullptr;
  if (PullMode()) {
    VONDRA_LOG_DEBUG("%s: begin to wait pull, %d", "stopStep", pullsInProgress_.load());
    while (pullsInProgress_.load() > 0) platform::SleepMs(1);
    VONDRA_LOG_DEBUG("%s: fini to wait pull, %d", "stopStep", pullsInProgress_.load());
    pullsInProgress_ = 0;
  }
  reset_backbuffer();
  ClearSnaps();
  counters_.flushed += front_.Fini();
  const StreamStats s = counters_.Snapshot();
  VONDRA_LOG_DEBUG(
      "%s: evt image = %u, pull image ok = %u, evt still = %u, pull still ok = %u, pipeline = %u, "
      "front(grab) overflow = %u, back(pipeline) overflow = %u",
      "stopStep", imageEvents_.load(), static_cast<unsigned>(s.pulled), stillEvents_.load(), 0u, pipelineFrames_,
      s.frontOverflow, s.backOverflow);
  if (!(model_->flags & mf::kTransport)) {
    VONDRA_LOG_DEBUG("%s: grab ok = %u, retry = %u, err = %u, sequencegap = %u, directretry = %u, badpacket = %u",
                     "stopStep", s.grabOk, s.grabRetry, s.grabError, s.sequenceGap, usb_ ? usb_->RetryCount.load() : 0u,
                     usb_ ? usb_->BadPacketCount.load() : 0u);
  }
  VONDRA_LOG_DEBUG("%s: grabbed = %llu, delivered = %llu, realtime = %llu, limiter = %llu, nooutput = %llu, "
                   "flushed = %llu",
                   "stopStep", static_cast<unsigned long long>(s.grabbed), static_cast<unsigned long long>(s.delivered),
                   static_cast<unsigned long long>(s.droppedRealTime), static_cast<unsigned long long>(s.droppedLimiter),
                   static_cast<unsigned long long>(s.droppedNoOutput), static_cast<unsigned long long>(s.flushed));
  std::free(scratch_);
  scratch_ = nullptr;
  // The push image is made again for the next frame size.
  std::free(outputBuffer_);
  outputBuffer_ = nullptr;
  outputBytes_ = 0;
  VONDRA_LOG_DEBUG("%s: -->", "stopStep");
}

void BaseImpl::StopStream() {
  VONDRA_LOG_DEBUG("%s: <--", "stop");
  stopStep();
  CpuPolicyStreaming(false, model_->flags, store_ ? store_->cpuLatency : 0);
  SaveSizeKeys();
  VONDRA_LOG_DEBUG("%s", "Fini");
  control_->started = false;
  if (model_->flags & mf::kIsp) control_->ispOn = false;
  control_->StopPipeline();
  if (dumpConfigOnStop && store_ && store_->source() != Implcfg::kNone) store_->dump(&eeprom_);
  VONDRA_LOG_DEBUG("%s: StopCamera", "stop");
  StopCamera();
  if (usb_ && usb_->Handle) {
    if (usb_->IsNewProtocol()) {
      VONDRA_LOG_DEBUG("%s", "bNewStop");
      usb_->VenReq(VendorSetup{0, 0x8B, 0, 0}, nullptr, 0);
    } else {
      if (model_->flags & mf::kFan) device_->SetFan(0);
      if (model_->flags & mf::kTecOnOff) device_->SetTec(false);
      usb_->CloseUSB();
    }
  }
  FreeBackPool();
  rawStream_ = false;
  started_ = false;
  VONDRA_LOG_DEBUG("%s: -->", "stop");
}

HRESULT BaseImpl::TryStop() {
  if (IsAccessory() || !started_) return S_OK;
  // Stopping joins the camera's threads: from one of them it would wait for itself.
  if (FAILED(CheckWrongThread())) return RPC_E_WRONG_THREAD;
  std::lock_guard<std::mutex> serial(startStopLock_);
  if (!started_) return S_OK;
  StopStream();
  return S_OK;
}

void BaseImpl::stop() { TryStop(); }

void BaseImpl::close() {
  // Closing frees the object: never under one of its own threads.
  if (FAILED(CheckWrongThread())) return;
  VONDRA_LOG_DEBUG("%s: <--", "close");
  if (IsAccessory()) {
    if (usb_) usb_->CloseUSB();
  } else {
    stop();
  }
  if (usb_) {
    if (usb_->IsNewProtocol() || (TraceWord() & kTraceSkipChecks) != 0) usb_->CloseUSB();
    usb_->DelHandle();
  } else if (device_) {
    device_->Close();
  }
  VONDRA_LOG_DEBUG("%s: -->", "close");
  Destroy(1);
}

// ---- window messages ------------------------------------------------------------------------

void BaseImpl::HwndCallbackEntry(unsigned code, void* context) {
  auto* self = static_cast<BaseImpl*>(context);
  VONDRA_LOG_DEBUG("%s: 0x%x", "HWND_CALLBACK", code);
  if (code >= 0x1000000u) {
    VONDRA_LOG_DEBUG("%s: 0x%x", "PrivateEvent", code);
    if (static_cast<HRESULT>(code) == E_DEVICENOTANSWERING) self->deviceLost_ = true;
    return;
  }
  if (const PostMessageFn post = HostPostMessage())
    post(self->callbacks_->window, self->callbacks_->message, static_cast<WPARAM>(code), 0);
}

// ---- thread priority -----------------------------------------------------------------------------

void BaseImpl::ApplyThreadPriority() {
  const long tid = ::syscall(SYS_gettid);
  const std::thread::id me = std::this_thread::get_id();
  if (me == grabThreadId_.load()) grabTid_ = tid;
  if (me == pipelineThreadId_.load()) pipelineTid_ = tid;
  SetWorkerPriority(threadPriority, tid);
}

void BaseImpl::ApplyThreadPriorityToWorkers() {
  SetWorkerPriority(threadPriority, grabTid_);
  SetWorkerPriority(threadPriority, pipelineTid_);
}

}  // namespace vondra
