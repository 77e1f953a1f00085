/*
 * Runs one GenTL camera: takes its interface, opens the device exclusively, sends feature access
 * to the right port and streams frames into the caller's buffers. Stream builds a CtiEng, which
 * announces and queues the buffers and starts a thread. A filled buffer comes back through its
 * user pointer to onframe, and Cycle queues it again by the handle stored for its address. Host
 * calls and that thread share camera_ and engine_, so both are copied or swapped under lock_ and
 * used outside it. Open must precede ConfigureLink and Stream, and Close is final.
 */
#include "gentl/cti_impl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/identity_text.h"
#include "base/log.h"
#include "base/worker_guard.h"
#include "camera/base_impl.h"
#include "config/implcfg.h"
#include "control/settings/sensor_settings.h"
#include "gentl/tl_camera_object.h"
#include "platform/utf16.h"
#include "vondra/vondra.h"

namespace vondra {

using namespace gentl;

namespace {

// Open waits rather than failing at once because a scan holds the same semaphore while it looks
// for devices on the interface.
constexpr std::uint32_t kOpenWaitMs = 3000;
// Bounds one wait for a buffer, and so how long the thread takes to notice that running went false
// while no frames arrive.
constexpr std::uint64_t kEventWaitMs = 100;
constexpr std::uint32_t kEventDisconnected = 0x81;

}  // namespace

// The limits are inclusive: with 8 and 1 in the two tap fields, 8 bits give 64 bits per clock and
// "FULL_8T8", while 10 bits give 80 and "DECA_8T10".
std::string ClTapConfigurationName(std::uint32_t geometry, std::uint32_t bits) {
  const std::uint32_t taps = ((geometry >> 24) & 0xF) * (geometry >> 28);
  const std::uint32_t perClock = bits * taps;
  const char* kind = perClock > 64 ? "DECA" : perClock > 48 ? "FULL" : perClock > 24 ? "MEDIUM" : "BASE";
  char name[64];
  std::snprintf(name, sizeof name, "%s_%uT%u", kind, taps, bits);
  return name;
}

namespace {
// Bits per pixel of the library's pixel formats 0..19.
constexpr std::uint8_t kFormatBits[20] = {8, 10, 12, 14, 16, 8, 8, 8, 8, 8, 12, 8, 12, 11, 16, 16, 16, 16, 16, 10};

// The name of the entry of `node` whose value is `value`, or null.
const char* EntryNameOf(const TLNode* node, std::uint32_t value) {
  // The text belongs to the node, so it is valid only while the description lives. If two entries
  // share a value, the first one wins.
  if (!node) return nullptr;
  for (std::size_t i = 0; i < node->enumeration.values.size(); ++i)
    if (node->enumeration.values[i] == value) return node->enumeration.names[i].c_str();
  return nullptr;
}
}  // namespace

// ---- the engine ----------------------------------------------------------------------------------

CtiEng::CtiEng(CtiImpl& device, std::shared_ptr<CtiCam> camera, FrontBuffer* buffers, std::uint32_t count)
    : producer_(camera->producer), camera_(std::move(camera)), shared_(std::make_shared<Shared>()) {
  // Each step runs only if the one before it succeeded, and e carries the first failure down to
  // status. The constructor doesn't throw for a GenTL error, so the caller has to check status.
  const CtiEntryPoints& ep = producer_.ep;
  const char* id = camera_->id.c_str();
  VONDRA_LOG_DEBUG("%s: id = %s", "CtiEng", id);
  char streamId[256] = {};
  std::size_t size = sizeof streamId;
  GC_ERROR e = ep.DevGetDataStreamID(device.DeviceHandle(), 0, streamId, &size);
  streamId[sizeof streamId - 1] = '\0';
  if (e < 0) {
    VONDRA_LOG_ERROR("%s: DevGetDataStreamID, err = %d, id = %s", "CtiEng", e, id);
  } else if ((e = ep.DevOpenDataStream(device.DeviceHandle(), streamId, &stream_)) < 0) {
    stream_ = nullptr;
    VONDRA_LOG_ERROR("%s: DevOpenDataStream, err = %d, id = %s", "CtiEng", e, id);
  } else if ((e = ep.GCRegisterEvent(stream_, EVENT_NEW_BUFFER, &event_)) < 0) {
    event_ = nullptr;
    VONDRA_LOG_ERROR("%s: GCRegisterEvent, err = %d, id = %s", "CtiEng", e, id);
  } else {
    for (std::uint32_t i = 0; i < count; ++i) {
      FrontBuffer& f = buffers[i];
      // The usable size is the block less the offset of data in it: a block of 4096 bytes with
      // data 64 bytes after base announces 4032. An offset at or beyond the block size gives 0
      // instead of wrapping around.
      const std::size_t offset = f.data && f.base && f.data >= f.base ? static_cast<std::size_t>(f.data - f.base) : 0;
      const std::size_t bytes = f.blockSize > offset ? f.blockSize - offset : 0;
      BUFFER_HANDLE handle = nullptr;
      // The address of the FrontBuffer goes along as the user pointer, which is how loop gets from
      // an event back to the buffer. The array must therefore stay in place as long as the stream.
      e = ep.DSAnnounceBuffer(stream_, f.data, bytes, &f, &handle);
      if (e < 0) {
        VONDRA_LOG_ERROR("%s: DSAnnounceBuffer, err = %d, id = %s", "CtiEng", e, id);
        break;
      }
      ep.DSQueueBuffer(stream_, handle);
      handles_[&f] = handle;
    }
    if (e >= 0 && (e = ep.DSStartAcquisition(stream_, ACQ_START_FLAGS_DEFAULT, GENTL_INFINITE)) < 0)
      VONDRA_LOG_ERROR("%s: DSStartAcquisition, err = %d, id = %s", "CtiEng", e, id);
  }
  status = e < 0 ? GenTLToHResult(e) : S_OK;
  if (status >= 0) {
    // Filled in before the thread starts, since loop reads these fields without a lock.
    shared_->eventGetData = ep.EventGetData;
    shared_->event = event_;
    shared_->device = &device;
    shared_->id = camera_->id;
    try {
      // The thread holds its own reference to Shared and not the engine, so it can still test
      // running after the engine is gone.
      thread_ = std::thread([shared = shared_] {
        // A throw ends the stream as a failed grab does: the host hears the error event.
        if (FAILED(RunWorker("loop", [&] { loop(shared); }))) shared->device->RaiseEvent(VONDRA_EVENT_ERROR);
      });
    } catch (const std::system_error&) {
      VONDRA_LOG_ERROR("%s: thread, id = %s", "CtiEng", id);
      status = E_OUTOFMEMORY;
    }
  }
}

// Also runs for an engine whose start failed, which is why each handle is tested. running goes
// false first, so that the thread leaves its loop before the event and stream it waits on are
// closed.
CtiEng::~CtiEng() {
  VONDRA_LOG_DEBUG("%s: id = %s", "~CtiEng", camera_->id.c_str());
  shared_->running = false;
  // The engine can end on its own thread, for instance when a frame callback drops the last
  // reference. Joining there would wait for itself, so the thread is detached and leaves at its
  // next test of running.
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
  }
  const CtiEntryPoints& ep = producer_.ep;
  if (event_) ep.GCUnregisterEvent(stream_, EVENT_NEW_BUFFER);
  if (stream_) {
    ep.DSStopAcquisition(stream_, ACQ_STOP_FLAGS_KILL);
    ep.DSClose(stream_);
  }
}

void CtiEng::loop(std::shared_ptr<Shared> s) {
  VONDRA_LOG_DEBUG("%s: <--", "loop");
  while (s->running) {
    EVENT_NEW_BUFFER_DATA data{};
    std::size_t size = sizeof data;
    const GC_ERROR e = s->eventGetData(s->event, &data, &size, kEventWaitMs);
    // Tested again after the wait, so a buffer that arrives during a stop isn't delivered.
    if (!s->running) break;
    // A timeout only means that no frame came within the wait; it isn't an error.
    if (e == GC_ERR_TIMEOUT) continue;
    if (e == GC_ERR_SUCCESS) {
      s->device->onframe(static_cast<FrontBuffer*>(data.pUserPointer));
      continue;
    }
    VONDRA_LOG_ERROR("%s: EventGetData, err = %d, id = %s", "loop", e, s->id.c_str());
    // Other results end the loop after one event. The engine stays in place until StopCamera, so
    // Stream doesn't start a new one by itself.
    s->device->RaiseEvent(kEventDisconnected);
    break;
  }
  VONDRA_LOG_DEBUG("%s: -->", "loop");
}

// The lookup is by address: the caller must pass the same FrontBuffer objects it gave to Stream,
// not copies of them.
HRESULT CtiEng::Queue(FrontBuffer* frame) {
  const auto it = handles_.find(frame);
  if (it == handles_.end()) return E_INVALIDARG;  // never announced
  const GC_ERROR e = producer_.ep.DSQueueBuffer(stream_, it->second);
  if (e < 0) {
    VONDRA_LOG_DEBUG("%s: DSQueueBuffer, err = %d, id = %s", "cycle", e, camera_->id.c_str());
    return GenTLToHResult(e);
  }
  return S_OK;
}

// ---- the device class ------------------------------------------------------------------------------

CtiImpl::CtiImpl(std::shared_ptr<CtiCam> camera, const CameraModel* model, Implcfg* store, const DllCfg& config)
    : TLDevice(model, store, config), producer_(camera->producer), camera_(std::move(camera)) {
  // Counts this object as a user of the producer until its destructor has closed the device;
  // ~CtiManager keeps a producer with users loaded.
  ++producer_.users;
}

CtiImpl::~CtiImpl() {
  // The stream has to end first: StopCamera still needs camera_ and the open device, and Close
  // gives up both.
  StopCamera();
  Close();
  --producer_.users;
}

void CtiImpl::SetFrameHooks(TakeFn take, ReleaseFn release) {
  take_ = std::move(take);
  release_ = std::move(release);
}

std::shared_ptr<CtiCam> CtiImpl::Camera() const {
  std::lock_guard<std::mutex> g(lock_);
  return camera_;
}

const std::shared_ptr<CtiEng> CtiImpl::Engine() const {
  std::lock_guard<std::mutex> g(lock_);
  return engine_;
}

bool CtiImpl::IsOpen() { return device_ != nullptr; }

HRESULT CtiImpl::Open(const char16_t*) {
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  const bool taken = cam->iface->open.TakeFor(kOpenWaitMs);
  VONDRA_LOG_DEBUG("%s: %s, id = %s", "acquire", taken ? "ok" : "busy", cam->id.c_str());
  if (!taken) {
    VONDRA_LOG_ERROR("GenTL camera %s is busy: another camera of its interface is open", cam->id.c_str());
    return E_DEVICEBUSY;
  }
  // Set before the device is opened, so that Close gives the interface back even when a later step
  // of Open fails.
  heldInterface_ = true;
  const std::string deviceId = cam->DeviceId();
  DEV_HANDLE handle = nullptr;
  GC_ERROR e = producer_.ep.IFOpenDevice(cam->iface->handle, deviceId.c_str(), DEVICE_ACCESS_EXCLUSIVE, &handle);
  if (e < 0 || !handle) {
    VONDRA_LOG_ERROR("%s: IFOpenDevice, err = %d, id = %s", "OpenCam", e, cam->id.c_str());
    return e < 0 ? GenTLToHResult(e) : E_FAIL;
  }
  device_ = handle;
  if ((e = producer_.ep.DevGetPort(device_, &remote_)) < 0) {
    remote_ = nullptr;
    VONDRA_LOG_ERROR("%s: DevGetPort, err = %d, id = %s", "OpenCam", e, cam->id.c_str());
    return GenTLToHResult(e);
  }
  // newcam leaves this step out for linkConfig producers, so it is done here, on the camera's
  // remote port.
  if (producer_.linkConfig && cam->iface->tlType == "CXP") cam->SetConnectionConfig(remote_);
  return S_OK;
}

void CtiImpl::Close() {
  std::shared_ptr<CtiCam> cam;
  {
    std::lock_guard<std::mutex> g(lock_);
    // Taking camera_ out makes a second Close do nothing and a later Open return E_UNEXPECTED.
    cam.swap(camera_);
  }
  if (!cam) return;
  if (device_) {
    remote_ = nullptr;
    // The device is closed before release, because release lets a scan or another open use the
    // interface at once.
    producer_.ep.DevClose(device_);
    device_ = nullptr;
  }
  if (heldInterface_) {
    heldInterface_ = false;
    producer_.release(cam->id);
  }
}

HRESULT CtiImpl::ConfigureLink() {
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  if (producer_.linkConfig) {
    if (!cam->grabberXml) return E_UNEXPECTED;
    const TLNode* node = cam->grabberXml->node("CLCameraType");
    if (!node) return E_NOTIMPL;
    const auto& names = node->enumeration.names;
    // names and values run in parallel, so the position of the name picks the value to write.
    const auto it = std::find(names.begin(), names.end(), "AreaScan");
    if (it == names.end()) return E_INVALIDARG;
    const HRESULT hr = WriteIntegral(producer_.WritePort(device_), node,
                                     node->enumeration.values[static_cast<std::size_t>(it - names.begin())], 0);
    if (FAILED(hr)) return hr;
  }
  if (const HRESULT hr = ApplyPixelFormat(); FAILED(hr)) return hr;
  if (const HRESULT hr = SetBinning(0, 0); FAILED(hr)) return hr;
  return WriteRoi(Region().current);
}

// Returns 0 after a stop, 1 while streaming, or a negative HRESULT. If an engine exists, the
// buffers passed in are ignored and its status is reported again, a failed one included; a restart
// needs count 0 first.
int CtiImpl::Stream(FrontBuffer* buffers, std::uint32_t count) {
  if (count == 0) {
    StopCamera();
    return 0;
  }
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  std::shared_ptr<CtiEng> engine = Engine();
  if (!engine) {
    if (cam->iface->tlType == "CXP") {
      if (const HRESULT hr = TLWriteCommand("AcquisitionStart"); FAILED(hr)) return hr;
    }
    engine = std::make_shared<CtiEng>(*this, cam, buffers, count);
    std::lock_guard<std::mutex> g(lock_);
    engine_ = engine;
  }
  VONDRA_LOG_DEBUG("%s: hr = 0x%08x", "bEng", static_cast<unsigned>(engine->status));
  return engine->status < 0 ? engine->status : 1;
}

// Stops at the first buffer that can't be queued; those before it are already back with the
// producer.
HRESULT CtiImpl::Cycle(FrontBuffer* buffers, std::uint32_t count) {
  const std::shared_ptr<CtiEng> engine = Engine();
  if (!engine) return E_UNEXPECTED;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (const HRESULT hr = engine->Queue(&buffers[i]); FAILED(hr)) return hr;
  }
  return S_OK;
}

void CtiImpl::StopCamera() {
  const std::shared_ptr<CtiCam> cam = Camera();
  if (cam && cam->iface->tlType == "CXP") TLWriteCommand("AcquisitionStop");
  std::shared_ptr<CtiEng> engine;
  {
    std::lock_guard<std::mutex> g(lock_);
    // Swapped out under the lock but destroyed after it: the destructor joins the thread, and a
    // frame callback there may be waiting for lock_ in Engine().
    engine.swap(engine_);
  }
  if (engine) VONDRA_LOG_DEBUG("%s: %p", "StopCamera", static_cast<void*>(engine.get()));
  VONDRA_LOG_DEBUG("%s: sfalse", "StopCamera");
  engine.reset();
}

void CtiImpl::onframe(FrontBuffer* frame) {
  // The count isn't reset between streams.
  const std::uint32_t n = ++frames_;
  if (take_) take_(frame);
  if (n % 100 == 0) VONDRA_LOG_DEBUG("%s: %u", "onframe", n);
  OnFrame(*frame);
  if (release_) release_(frame, true);
}

std::shared_ptr<const TLCamXml> CtiImpl::Description() const {
  std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return nullptr;
  const TLCamXml* xml = cam->cameraXml.get();
  // Shares ownership of the whole camera while pointing at its description, so the description
  // outlives a Close or a scan that drops the camera.
  return std::shared_ptr<const TLCamXml>(std::move(cam), xml);
}

std::shared_ptr<const TLXml> CtiImpl::MirrorDescription() const {
  std::shared_ptr<CtiCam> cam = Camera();
  if (!cam || !cam->grabberXml) return nullptr;
  const TLXml* xml = cam->grabberXml.get();
  return std::shared_ptr<const TLXml>(std::move(cam), xml);
}

// The returned function keeps the handle of this moment, so it has to be asked for after Open and
// not used past Close.
PortReadFn CtiImpl::ReadPort() { return producer_.ReadPort(remote_); }
PortWriteFn CtiImpl::WritePort() { return producer_.WritePort(remote_); }
// Uses the device handle itself as the port, which reaches the grabber's features, whereas remote_
// reaches the camera's.
PortWriteFn CtiImpl::MirrorWritePort() { return producer_.WritePort(device_); }

HRESULT CtiImpl::ApplyPixelFormat() {
  if (const HRESULT hr = TLDevice::ApplyPixelFormat(); FAILED(hr)) return hr;
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  if (!producer_.activeSilicon && !producer_.linkConfig) return S_OK;
  const TLNode* tap = cam->cameraXml->node("DeviceTapGeometry");
  if (!tap) return S_OK;
  std::uint32_t geometry = 0;
  // With a single choice the value is already known from the description and no camera read is
  // needed.
  if (tap->enumeration.count() == 1) {
    geometry = tap->enumeration.values[0];
  } else if (const HRESULT hr = ReadIntegral("DeviceTapGeometry", &geometry); FAILED(hr)) {
    return hr;
  }
  if (!cam->grabberXml) return E_UNEXPECTED;
  const char* entry = EntryNameOf(tap, geometry);
  if (producer_.activeSilicon) {
    if (!entry) return E_INVALIDARG;
    // Both sides are matched by entry name, since the grabber's value for the same geometry may
    // differ from the camera's.
    const HRESULT hr = WriteEnumEntry(*cam->grabberXml, "DeviceTapGeometry", entry, producer_.WritePort(device_));
    return hr < 0 ? hr : S_OK;
  }
  const std::uint8_t format = PlBase::pixelFormat;
  const std::string config = ClTapConfigurationName(geometry, format < 20 ? kFormatBits[format] : 8);
  if (const HRESULT hr = WriteEnumEntry(*cam->grabberXml, "CLTapConfiguration", config.c_str(),
                                        producer_.WritePort(device_));
      FAILED(hr))
    return hr;
  // "Geometry_1X2_1Y" selects the area geometry "1X2_1Y".
  const char* underscore = entry ? std::strchr(entry, '_') : nullptr;
  if (!underscore) return E_INVALIDARG;
  const HRESULT hr = WriteEnumEntry(*cam->grabberXml, "SelectAreaGeometry", underscore + 1, producer_.WritePort(device_));
  return hr < 0 ? hr : S_OK;
}


// ---- the camera object ---------------------------------------------------------------------------

BaseImpl* OpenCtiCamera(CtiManager& manager, const char16_t* id, const char16_t* params,
                        const LibrarySettings& library) {
  if (!id || id[0] != u'^') return nullptr;
  const std::string narrow = platform::Utf16ToUtf8(id);
  std::shared_ptr<CtiCam> cam = manager.find(narrow);
  if (!cam) return nullptr;
  VONDRA_LOG_DEBUG("%s: sn = %s, model = %s", "new_cticam", cam->cameraXml->deviceid.c_str(),
                   cam->cameraXml->model.c_str());
  // Read before the call below, because cam is moved from in its argument list.
  const CameraModel* model = cam->model;
  return NewTLCameraObject<CtiImpl>(std::move(cam), model, params, "new_cticam", library);
}

}  // namespace vondra
