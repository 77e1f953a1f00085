#include "gentl/cti_impl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "api/library.h"
#include "base/identity_text.h"
#include "base/log.h"
#include "camera/base_impl.h"
#include "config/implcfg.h"
#include "control/settings/sensor_settings.h"
#include "gentl/gentl_backend.h"
#include "platform/utf16.h"

namespace vondra {

using namespace gentl;

namespace {

constexpr std::uint32_t kOpenWaitMs = 3000;
constexpr std::uint64_t kEventWaitMs = 100;
constexpr std::uint32_t kEventDisconnected = 0x81;

}  // namespace

// The GenICam name of a library pixel format with a Bayer pattern (4: monochrome); null
// for a combination without one.
const char* PfncPixelFormatName(std::uint8_t format, std::uint8_t bayer) {
  static const char* const kHdr[] = {"HDR8HL", "HDR10HL", "HDR11HL", "HDR12HL", "HDR14HL"};
  if (format >= 14 && format <= 18) return kHdr[format - 14];
  if (format > 19) return nullptr;
  static const char* const kMono[] = {"Mono8", "Mono10", "Mono12", "Mono14", "Mono16"};
  static const char* const kBayer[4][7] = {
      {"BayerGB8", "BayerGB10", "BayerGB12", "BayerGB14", "BayerGB16", "BayerGB12Packed", "BayerGB10Packed"},
      {"BayerRG8", "BayerRG10", "BayerRG12", "BayerRG14", "BayerRG16", "BayerRG12Packed", "BayerRG10Packed"},
      {"BayerBG8", "BayerBG10", "BayerBG12", "BayerBG14", "BayerBG16", "BayerBG12Packed", "BayerBG10Packed"},
      {"BayerGR8", "BayerGR10", "BayerGR12", "BayerGR14", "BayerGR16", "BayerGR12Packed", "BayerGR10Packed"}};
  int column = -1;
  if (format <= 4) column = format;
  else if (format == 12) column = 5;
  else if (format == 19) column = 6;
  if (column < 0) return nullptr;
  if (bayer == 4) {
    if (column <= 4) return kMono[column];
    return column == 5 ? "Mono12Packed" : "Mono10Packed";
  }
  if (bayer > 3) return nullptr;
  return kBayer[bayer][column];
}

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
  if (!node) return nullptr;
  for (std::size_t i = 0; i < node->enumeration.values.size(); ++i)
    if (node->enumeration.values[i] == value) return node->enumeration.names[i].c_str();
  return nullptr;
}
}  // namespace

// ---- the engine ----------------------------------------------------------------------------------

CtiEng::CtiEng(CtiImpl& device, std::shared_ptr<CtiCam> camera, FrontBuffer* buffers, std::uint32_t count)
    : producer_(camera->producer), camera_(std::move(camera)), shared_(std::make_shared<Shared>()) {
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
      const std::size_t offset = f.data && f.base && f.data >= f.base ? static_cast<std::size_t>(f.data - f.base) : 0;
      const std::size_t bytes = f.blockSize > offset ? f.blockSize - offset : 0;
      BUFFER_HANDLE handle = nullptr;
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
    shared_->eventGetData = ep.EventGetData;
    shared_->event = event_;
    shared_->device = &device;
    shared_->id = camera_->id;
    try {
      thread_ = std::thread(&CtiEng::loop, shared_);
    } catch (const std::system_error&) {
      VONDRA_LOG_ERROR("%s: thread, id = %s", "CtiEng", id);
      status = E_OUTOFMEMORY;
    }
  }
}

CtiEng::~CtiEng() {
  VONDRA_LOG_DEBUG("%s: id = %s", "~CtiEng", camera_->id.c_str());
  shared_->running = false;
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
    if (!s->running) break;
    if (e == GC_ERR_TIMEOUT) continue;
    if (e == GC_ERR_SUCCESS) {
      s->device->onframe(static_cast<FrontBuffer*>(data.pUserPointer));
      continue;
    }
    VONDRA_LOG_ERROR("%s: EventGetData, err = %d, id = %s", "loop", e, s->id.c_str());
    s->device->RaiseEvent(kEventDisconnected);
    break;
  }
  VONDRA_LOG_DEBUG("%s: -->", "loop");
}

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
    : PlBase(model, store, this, config), producer_(camera->producer), camera_(std::move(camera)) {
  Cam::Model = model;
  ++producer_.users;
}

CtiImpl::~CtiImpl() {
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
  if (producer_.linkConfig && cam->iface->tlType == "CXP") cam->SetConnectionConfig(remote_);
  return S_OK;
}

void CtiImpl::Close() {
  std::shared_ptr<CtiCam> cam;
  {
    std::lock_guard<std::mutex> g(lock_);
    cam.swap(camera_);
  }
  if (!cam) return;
  if (device_) {
    remote_ = nullptr;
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
    engine.swap(engine_);
  }
  if (engine) VONDRA_LOG_DEBUG("%s: %p", "StopCamera", static_cast<void*>(engine.get()));
  VONDRA_LOG_DEBUG("%s: sfalse", "StopCamera");
  engine.reset();
}

void CtiImpl::onframe(FrontBuffer* frame) {
  const std::uint32_t n = ++frames_;
  if (take_) take_(frame);
  if (n % 100 == 0) VONDRA_LOG_DEBUG("%s: %u", "onframe", n);
  OnFrame(*frame);
  if (release_) release_(frame, true);
}

// ---- feature writers ---------------------------------------------------------------------------------

namespace {
HRESULT WriteWidth(const PortWriteFn& port, const TLNode* node, std::uint64_t value, int bits) {
  switch (bits) {
    case 64: return WriteIntegral64(port, node, value);
    case 16: return WriteIntegral16(port, node, static_cast<std::uint16_t>(value));
    case 8: return WriteIntegral8(port, node, static_cast<std::uint8_t>(value));
    default: return WriteIntegral32(port, node, static_cast<std::uint32_t>(value));
  }
}
}  // namespace

HRESULT CtiImpl::TLWriteIntegral(const char* feature, std::uint64_t value, int widthBits) {
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  const TLNode* node = cam->cameraXml->node(feature);
  if (!node) {
    VONDRA_LOG_DEBUG("%s: notimpl, %s", "TLWriteIntegral", feature);
    return E_NOTIMPL;
  }
  const HRESULT hr = WriteWidth(producer_.WritePort(remote_), node, value, widthBits);
  if (FAILED(hr) || !cam->grabberXml) return hr;
  const char* mirror = cam->grabberXml->match(feature);
  if (!mirror) return hr;
  return WriteWidth(producer_.WritePort(device_), cam->grabberXml->node(mirror), value, widthBits);
}

HRESULT CtiImpl::TLWriteBool(const char* feature, bool on) {
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  const TLNode* node = cam->cameraXml->node(feature);
  if (!node) {
    VONDRA_LOG_DEBUG("%s: notimpl, %s", "TLWriteBool", feature);
    return E_NOTIMPL;
  }
  if (node->kind != TLNodeKind::kBoolean) {
    VONDRA_LOG_DEBUG("%s: invalidarg, %s", "TLWriteBool", feature);
    return E_INVALIDARG;
  }
  return WriteIntegral8(producer_.WritePort(remote_), node, on ? node->boolean.onValue : node->boolean.offValue);
}

namespace {
// The entry `entry` of enumeration `feature` written through `port`.
HRESULT WriteEnumEntry(const TLXml& doc, const char* feature, const char* entry, const PortWriteFn& port) {
  const TLNode* node = doc.node(feature);
  if (!node) {
    VONDRA_LOG_DEBUG("%s: notimpl, %s", "TLWriteEnum", feature);
    return E_NOTIMPL;
  }
  if (node->kind != TLNodeKind::kEnumeration) {
    VONDRA_LOG_DEBUG("%s: invalidarg, %s", "TLWriteEnum", feature);
    return E_INVALIDARG;
  }
  const auto& names = node->enumeration.names;
  const auto it = entry ? std::find(names.begin(), names.end(), entry) : names.end();
  if (it == names.end()) {
    VONDRA_LOG_DEBUG("%s: invalidarg, %s, %s", "TLWriteEnum", feature, entry ? entry : "(null)");
    return E_INVALIDARG;
  }
  return WriteIntegral(port, node, node->enumeration.values[static_cast<std::size_t>(it - names.begin())], 0);
}
}  // namespace

HRESULT CtiImpl::TLWriteEnum(const char* feature, const char* entry) {
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  const HRESULT hr = WriteEnumEntry(*cam->cameraXml, feature, entry, producer_.WritePort(remote_));
  if (FAILED(hr) || !cam->grabberXml) return hr;
  const char* mirror = cam->grabberXml->match(feature);
  if (!mirror) return hr;
  return WriteEnumEntry(*cam->grabberXml, mirror, entry, producer_.WritePort(device_));
}

HRESULT CtiImpl::TLWriteCommand(const char* feature) {
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  const TLNode* node = cam->cameraXml->node(feature);
  if (!node) {
    VONDRA_LOG_DEBUG("%s: notimpl, %s", "TLWriteCommand", feature);
    return E_NOTIMPL;
  }
  if (node->kind != TLNodeKind::kCommand) {
    VONDRA_LOG_DEBUG("%s: invalidarg, %s", "TLWriteCommand", feature);
    return E_INVALIDARG;
  }
  return WriteIntegral(producer_.WritePort(remote_), node, node->commandValue, 0);
}

HRESULT CtiImpl::TLWriteData(const char* feature, const void* bytes, std::uint32_t length) {
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  const TLNode* node = cam->cameraXml->node(feature);
  if (!node) return E_NOTIMPL;
  std::uint64_t moved = length;
  const HRESULT hr = producer_.WritePort(remote_)(node->address, bytes, &moved);
  if (FAILED(hr)) {
    VONDRA_LOG_DEBUG("%s: %s, hr = 0x%08x, length = %u, addr = 0x%llx", "TLWriteData", feature,
                     static_cast<unsigned>(hr), length, static_cast<unsigned long long>(node->address));
    return hr;
  }
  if (moved != length) {
    VONDRA_LOG_DEBUG("%s: %s, outlen = %u, length = %u, addr = 0x%llx", "TLWriteData", feature,
                     static_cast<unsigned>(moved), length, static_cast<unsigned long long>(node->address));
    return E_LENGTHMISMATCH;
  }
  return S_OK;
}

namespace {
void PutU32(std::uint8_t* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
}  // namespace

HRESULT CtiImpl::SetLEDState(std::uint8_t led, std::uint8_t state, std::uint16_t period) {
  std::uint8_t bytes[12];
  PutU32(bytes, led);
  PutU32(bytes + 4, state);
  PutU32(bytes + 8, period);
  return TLWriteData("Led", bytes, sizeof bytes);
}

HRESULT CtiImpl::IspSetWB(std::int32_t red, std::int32_t green, std::int32_t blue) {
  std::uint8_t bytes[12];
  PutU32(bytes, static_cast<std::uint32_t>(red));
  PutU32(bytes + 4, static_cast<std::uint32_t>(green));
  PutU32(bytes + 8, static_cast<std::uint32_t>(blue));
  return TLWriteData("WhiteBalance", bytes, sizeof bytes);
}

HRESULT CtiImpl::IspSetBB(std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
  std::uint8_t bytes[12];
  PutU32(bytes, red);
  PutU32(bytes + 4, green);
  PutU32(bytes + 8, blue);
  return TLWriteData("BlackBalance", bytes, sizeof bytes);
}

HRESULT CtiImpl::IspSetMatrix(const double matrix[9]) {
  std::uint8_t bytes[18];
  for (int i = 0; i < 9; ++i) {
    const double scaled = std::clamp(matrix[i] * 1023.0, -32768.0, 32767.0);
    const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled));
    bytes[2 * i] = static_cast<std::uint8_t>(v);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  return TLWriteData("Matrix", bytes, sizeof bytes);
}

HRESULT CtiImpl::WriteRect(const char* feature, std::uint16_t x, std::uint16_t width, std::uint16_t y,
                           std::uint16_t height) {
  std::uint8_t bytes[16];
  PutU32(bytes, x);
  PutU32(bytes + 4, width);
  PutU32(bytes + 8, y);
  PutU32(bytes + 12, height);
  return TLWriteData(feature, bytes, sizeof bytes);
}

HRESULT CtiImpl::TLWriteIntegralAt(const char* feature, std::uint32_t value, std::uint32_t offset) {
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  const TLNode* node = cam->cameraXml->node(feature);
  if (!node) {
    VONDRA_LOG_DEBUG("%s: notimpl, %s", "TLWriteIntegral", feature);
    return E_NOTIMPL;
  }
  const HRESULT hr = WriteIntegral(producer_.WritePort(remote_), node, value, offset);
  if (FAILED(hr) || !cam->grabberXml) return hr;
  const char* mirror = cam->grabberXml->match(feature);
  if (!mirror) return hr;
  return WriteIntegral(producer_.WritePort(device_), cam->grabberXml->node(mirror), value, offset);
}

HRESULT CtiImpl::WriteDelay(const char* feature, std::uint32_t value) {
  if ((GetCaps() & 0x200) == 0) return E_NOTIMPL;
  return TLWriteIntegral(feature, value, 32);
}

HRESULT CtiImpl::IspSetGamma(const std::uint16_t* table, std::uint32_t bitDepth) {
  const std::uint32_t d = bitDepth % 32;
  const std::uint64_t n = 1ull << d;
  VONDRA_LOG_DEBUG("%s: bitdepth = %u, n = %u", "IspSetGamma", bitDepth, static_cast<unsigned>(n));
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  if (!cam->cameraXml->has("Gamma")) return E_NOTIMPL;
  if (!table) return E_POINTER;
  const std::uint64_t bytes = d < 9 ? n : 2 * n;
  if (bytes > kMaxRegisterBytes) return E_INVALIDARG;
  return TLWriteData("Gamma", table, static_cast<std::uint32_t>(bytes));
}

HRESULT CtiImpl::SetSharpen(std::uint32_t strength, std::uint32_t, std::uint32_t) {
  const std::uint32_t max = Cam::Model ? Cam::Model->sharpenMax : 0;
  return TLWriteIntegral("Sharpen", max * (strength & 0xFFFF) / 500, 32);
}

HRESULT CtiImpl::SetDenoise(std::uint32_t level) {
  const std::uint32_t low = level & 0xFF;
  if (low == 0) return TLWriteBool("DenoiseEnable", false);
  const std::uint32_t max = Cam::Model ? Cam::Model->denoiseMax : 0;
  if (const HRESULT hr = TLWriteIntegral("DenoiseLevel", max * low / 100, 32); FAILED(hr)) return hr;
  return TLWriteBool("DenoiseEnable", true);
}

HRESULT CtiImpl::GetSequencerMode(std::uint32_t* mode) {
  if (!mode) return E_POINTER;
  std::int32_t v = 0;
  if (const HRESULT hr = ReadIntegralSigned("SequencerMode", &v); FAILED(hr)) return hr;
  *mode = v != 0 ? 1 : 0;
  return S_OK;
}

HRESULT CtiImpl::SetSequencerExpoTime(std::uint32_t index, std::uint32_t microseconds) {
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  return TLWriteIntegralAt("SequencerExposureTime", microseconds, index * cam->cameraXml->sequencerInc);
}

HRESULT CtiImpl::SetSequencerExpoGain(std::uint32_t index, std::uint16_t gainPercent) {
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  return TLWriteIntegralAt("SequencerGain", gainPercent, index * cam->cameraXml->sequencerInc);
}

HRESULT CtiImpl::GetHwEvent(std::uint16_t) {
  std::int32_t v = 0;
  if (const HRESULT hr = ReadIntegralSigned("HwEvent", &v); FAILED(hr)) return hr;
  return v == 0 ? 1 : S_OK;
}

HRESULT CtiImpl::SetHwEvent(std::uint16_t event, std::uint32_t on) {
  if (!Cam::Model || (Cam::Model->flags & model_flag::kEvents) == 0) return E_NOTIMPL;
  std::uint8_t bytes[8];
  PutU32(bytes, event);
  PutU32(bytes + 4, on & 0xFF);
  return TLWriteData("HwEvent", bytes, sizeof bytes);
}

HRESULT CtiImpl::GetTecVoltage(std::uint32_t* voltage) {
  if (!voltage) return E_POINTER;
  std::int32_t v = 0;
  *voltage = SUCCEEDED(ReadIntegralSigned("TecVoltage", &v)) && v >= 0 ? static_cast<std::uint32_t>(v) : 0;
  return S_OK;
}

HRESULT CtiImpl::WriteUART(const std::uint8_t* data, std::uint32_t length) {
  if (!Camera()) return E_UNEXPECTED;
  return TLWriteData("UART", data, length & 0xFFFF);
}

HRESULT CtiImpl::ReadUART(std::uint8_t* buffer, std::uint32_t length) {
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  const TLNode* node = cam->cameraXml->node("UART");
  if (!node) return E_NOTIMPL;
  std::uint64_t got = length & 0xFFFF;
  const HRESULT hr = producer_.ReadPort(remote_)(node->address, buffer, &got);
  if (FAILED(hr)) {
    VONDRA_LOG_DEBUG("%s: %s, hr = 0x%08x", "TLReadData", "UART", static_cast<unsigned>(hr));
    return hr;
  }
  return static_cast<HRESULT>(got);
}

HRESULT CtiImpl::SetHdrKb(double k, std::uint16_t b) {
  const auto kk = static_cast<std::uint16_t>(static_cast<std::int64_t>(k));
  if (const HRESULT hr = TLWriteIntegral("HdrK", kk, 16); FAILED(hr)) return hr;
  return TLWriteIntegral("HdrB", b, 16);
}

std::uint32_t CtiImpl::GetOverclockMax() {
  const std::shared_ptr<CtiCam> cam = Camera();
  const TLNode* node = cam ? cam->cameraXml->node("OverClock") : nullptr;
  return node ? (node->integer.max & 0xFF) : 0;
}

HRESULT CtiImpl::ResetDefect() {
  if ((GetCaps() & 0x10000) == 0) return E_NOTIMPL;
  return TLWriteCommand("ResetDefect");
}

HRESULT CtiImpl::SetReadoutMode(std::uint32_t mode) { return TLWriteEnum("ReadoutMode", (mode & 0xFF) ? "ITR" : "IWR"); }

HRESULT CtiImpl::SetConversionGain(std::uint32_t mode) {
  const std::uint64_t flags = Cam::Model ? Cam::Model->flags : 0;
  if ((flags & (model_flag::kConversionGain | model_flag::kConversionGainHdr)) == 0) return E_NOTIMPL;
  const std::uint8_t m = static_cast<std::uint8_t>(mode);
  const char* entry = m == 0 ? "LCG" : m == 1 ? "HCG" : (flags & model_flag::kConversionGainHdr) ? "HDR" : "MCG";
  return TLWriteEnum("ConversionGain", entry);
}

std::uint32_t CtiImpl::RealExpoTime(std::uint32_t microseconds) {
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam || !cam->cameraXml->has("ActualExposureTime")) return microseconds;
  if (FAILED(TLWriteIntegral("ActualExposureTime", microseconds, 32))) return microseconds;
  std::uint32_t actual = 0;
  return SUCCEEDED(ReadIntegral("ActualExposureTime", &actual)) ? actual : microseconds;
}

std::vector<std::uint32_t> CtiImpl::GetLaneList() {
  std::vector<std::uint32_t> out;
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return out;
  LaneList lanes;
  cam->cameraXml->lanes(lanes);
  for (std::uint16_t i = 0; i < lanes.count; ++i) out.push_back(lanes.lanes[i]);
  return out;
}

HRESULT CtiImpl::QueryByName(const char* name, void* out) {
  if (!name) return E_INVALIDARG;
  const std::string_view key(name);
  if (key == "cti") return 1;
  if (key == "revision") return S_OK;
  if (key == "productiondate" || key == "hwversion" || key == "fpgaversion") {
    const std::shared_ptr<CtiCam> cam = Camera();
    if (!cam) return E_UNEXPECTED;
    const TLCamXml& x = *cam->cameraXml;
    return CopyIdentityText(key == "productiondate" ? x.pdate : key == "hwversion" ? x.hardware : x.fpga, out);
  }
  // "ctipath" stays unanswered: a producer path has no bound the bare buffer could promise.
  return E_NOTIMPL;
}

HRESULT CtiImpl::PutByName(const char* name, const void* data, std::uint32_t) {
  if (!name || std::strcmp(name, "name") != 0) return E_NOTIMPL;
  const std::shared_ptr<CtiCam> cam = Camera();
  return TLWriteString(producer_.WritePort(remote_), cam ? cam->cameraXml.get() : nullptr,
                       static_cast<const char*>(data));
}

HRESULT CtiImpl::ReadIntegral(const char* feature, std::uint32_t* value) {
  if (!value) return E_POINTER;
  const std::shared_ptr<CtiCam> cam = Camera();
  return TLReadIntegral(producer_.ReadPort(remote_), cam ? cam->cameraXml.get() : nullptr, feature, value);
}

HRESULT CtiImpl::ReadIntegralSigned(const char* feature, std::int32_t* value) {
  if (!value) return E_POINTER;
  const std::shared_ptr<CtiCam> cam = Camera();
  return TLReadIntegralSigned(producer_.ReadPort(remote_), cam ? cam->cameraXml.get() : nullptr, feature, value, 0);
}

HRESULT CtiImpl::ApplyPixelFormat() {
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  if (cam->cameraXml->rawFormats.size() >= 2) {
    const std::uint8_t bayer = static_cast<std::uint8_t>(Cam::Model ? Cam::Model->bayer : BayerOrder::None);
    const char* name = PfncPixelFormatName(PlBase::pixelFormat, bayer);
    if (!name) return E_INVALIDARG;  // the camera object offers only the described formats
    if (const HRESULT hr = TLWriteEnum("PixelFormat", name); FAILED(hr)) return hr;
  }
  if (!producer_.activeSilicon && !producer_.linkConfig) return S_OK;
  const TLNode* tap = cam->cameraXml->node("DeviceTapGeometry");
  if (!tap) return S_OK;
  std::uint32_t geometry = 0;
  if (tap->enumeration.count() == 1) {
    geometry = tap->enumeration.values[0];
  } else if (const HRESULT hr = ReadIntegral("DeviceTapGeometry", &geometry); FAILED(hr)) {
    return hr;
  }
  if (!cam->grabberXml) return E_UNEXPECTED;
  const char* entry = EntryNameOf(tap, geometry);
  if (producer_.activeSilicon) {
    if (!entry) return E_INVALIDARG;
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

HRESULT CtiImpl::WriteRoi(const RoiRect& rect) {
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  std::vector<RoiRect> columns, rows;
  {
    std::lock_guard<std::mutex> g(RegionLock);
    columns = RoiColumns;
    rows = RoiRows;
  }
  if (!columns.empty() && !rows.empty()) return WriteRegionGrid(*cam, columns, rows);
  const std::int32_t fullW = static_cast<std::int32_t>(Cam::Model ? Cam::Model->resolutions[0].width : 0);
  const std::int32_t fullH = static_cast<std::int32_t>(Cam::Model ? Cam::Model->resolutions[0].height : 0);
  const bool region = !rect.IsZero() && (rect.Width() < fullW || rect.Height() < fullH);
  const std::int32_t left = region ? rect.left : 0, top = region ? rect.top : 0;
  const std::int32_t width = region ? rect.Width() : fullW, height = region ? rect.Height() : fullH;
  VONDRA_LOG_DEBUG("%s: %d, %d, %d, %d", "WriteRoi", left, top, width, height);
  // Offsets go to zero first, so the size always fits the sensor on the way.
  for (const auto& [name, value] : {std::pair<const char*, std::int32_t>{"OffsetX", 0}, {"OffsetY", 0},
                                    {"Width", width}, {"Height", height}, {"OffsetX", left}, {"OffsetY", top}}) {
    const HRESULT hr = TLWriteIntegral(name, static_cast<std::uint32_t>(value), 32);
    if (FAILED(hr) && hr != E_NOTIMPL) return hr;
  }
  if (cam->cameraXml->has("ROIEnable")) return TLWriteCommand("ROIEnable");
  return S_OK;
}

HRESULT CtiImpl::WriteRegionGrid(const CtiCam& cam, const std::vector<RoiRect>& columns,
                                 const std::vector<RoiRect>& rows) {
  VONDRA_LOG_DEBUG("%s: %zu x %zu", "WriteRoi", columns.size(), rows.size());
  if (const HRESULT hr = TLWriteIntegral("HorizontalMultiROINumber", columns.size(), 32); FAILED(hr)) return hr;
  if (const HRESULT hr = TLWriteIntegral("VerticalMultiROINumber", rows.size(), 32); FAILED(hr)) return hr;
  const std::uint32_t step = cam.cameraXml->multiRoiInc;
  // One axis: each span's start and size, `step` apart.
  const auto axis = [&](const std::vector<RoiRect>& spans, const char* offsetName, const char* sizeName,
                        bool across) -> HRESULT {
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const auto at = static_cast<std::uint32_t>(i) * step;
      const RoiRect& r = spans[i];
      const auto start = static_cast<std::uint32_t>(across ? r.left : r.top);
      const auto size = static_cast<std::uint32_t>(across ? r.Width() : r.Height());
      if (const HRESULT hr = TLWriteIntegralAt(offsetName, start, at); FAILED(hr)) return hr;
      if (const HRESULT hr = TLWriteIntegralAt(sizeName, size, at); FAILED(hr)) return hr;
    }
    return S_OK;
  };
  if (const HRESULT hr = axis(columns, "HorizontalMultiROIOffset", "HorizontalMultiROIWidth", true); FAILED(hr))
    return hr;
  if (const HRESULT hr = axis(rows, "VerticalMultiROIOffset", "VerticalMultiROIHeight", false); FAILED(hr)) return hr;
  return S_OK;
}

// ---- Cam operations --------------------------------------------------------------------------------

std::uint32_t CtiImpl::GetCaps() {
  std::uint32_t caps = (Cam::Model && (Cam::Model->flags & (1ull << 56))) ? 0x10000 : 0;
  const std::shared_ptr<CtiCam> cam = Camera();
  if (cam) caps |= cam->cameraXml->caps();
  return caps;
}

HRESULT CtiImpl::PutRoi(const RoiRect& rect) {
  const HRESULT hr = WriteRoi(rect);
  if (FAILED(hr)) return hr;
  RaiseEvent(11);
  return S_OK;
}

void CtiImpl::RaiseEvent(std::uint32_t code, std::uint32_t length, const void* data) {
  VONDRA_LOG_DEBUG("%s: evt = 0x%x, len = %u", "EvtCallback", code, length);
  if (events_) events_(code, length, data);
}

HRESULT CtiImpl::PutRoiN(const RoiRect*, std::uint32_t, const RoiRect& combined) { return PutRoi(combined); }

RoiRect CtiImpl::AlignRoi(const RoiRect& requested) {
  RoiRect r = requested;
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return r;
  const TLXml& x = *cam->cameraXml;
  const std::int32_t fullW = static_cast<std::int32_t>(Cam::Model ? Cam::Model->resolutions[0].width : 0);
  const std::int32_t fullH = static_cast<std::int32_t>(Cam::Model ? Cam::Model->resolutions[0].height : 0);
  const auto roundDown = [](std::int32_t v, std::int32_t i) { return v / i * i; };
  const auto roundUp = [](std::int32_t v, std::int32_t i) { return (v + i - 1) / i * i; };
  if (const TLNode* n = x.node("OffsetY"); n && n->integer.inc > 1) {
    const auto i = static_cast<std::int32_t>(n->integer.inc);
    r.top = roundDown(r.top, i);
    r.bottom = roundUp(r.bottom, i);
  }
  if (const TLNode* n = x.node("OffsetX"); n && n->integer.inc > 1) {
    const auto i = static_cast<std::int32_t>(n->integer.inc);
    r.left = roundDown(r.left, i);
    r.right = roundUp(r.right, i);
  }
  if (r.IsZero()) return RoiRect{0, 0, fullW, fullH};
  if (const TLNode* n = x.node("Width"); n && n->integer.min && r.Width() < static_cast<std::int32_t>(n->integer.min)) {
    const auto m = static_cast<std::int32_t>(n->integer.min);
    if (r.left < fullW - r.right) r.right = r.left + m;
    else r.left = r.right - m;
  }
  if (const TLNode* n = x.node("Height"); n && n->integer.min && r.Height() < static_cast<std::int32_t>(n->integer.min)) {
    const auto m = static_cast<std::int32_t>(n->integer.min);
    if (r.top < fullH - r.bottom) r.bottom = r.top + m;
    else r.top = r.bottom - m;
  }
  return r;
}

void CtiImpl::PresetPixelFormat(std::uint8_t) {
  if (!Engine()) ApplyPixelFormat();
}

HRESULT CtiImpl::SetExpoTime(std::uint32_t microseconds) { return TLWriteIntegral("ExposureTime", microseconds, 32); }
HRESULT CtiImpl::SetExpoGain(std::uint16_t gainPercent) { return TLWriteIntegral("Gain", gainPercent, 16); }
HRESULT CtiImpl::SetExpoBoth(std::uint32_t microseconds, std::uint16_t gainPercent) {
  if (const HRESULT hr = SetExpoTime(microseconds); FAILED(hr)) return hr;
  return SetExpoGain(gainPercent);
}
HRESULT CtiImpl::SoftwareTrigger(std::uint16_t count) {
  if (const HRESULT hr = TLWriteIntegral("BurstCounter", count, 16); FAILED(hr)) return hr;
  return TLWriteCommand("SoftwareTrigger");
}
void CtiImpl::SetTriggerMode(std::uint8_t) {
  TLWriteBool("TriggerMode", TriggerModeFlag() != 0);
  TLWriteBool("SoftwareTriggerAlwaysEnable", SoftwareTriggerAlways());
}
HRESULT CtiImpl::CombineRoiN(const RoiRect* list, std::uint32_t count, RoiRect& combined) {
  return RoiRect::CombineRoiN(list, count, 1, 1, 1, 1, combined);
}
HRESULT CtiImpl::SetLowNoise(bool) { return TLWriteBool("LowNoise", SensorSettings(*this).GetLowNoise()); }
HRESULT CtiImpl::GetSensorTemperature(std::int16_t* tenthsCelsius) {
  if (!tenthsCelsius) return E_POINTER;
  std::int32_t v = -2732;
  const HRESULT hr = ReadIntegralSigned("SensorTemperature", &v);
  if (FAILED(hr)) return hr;
  // A 2-byte register reads zero-extended; its value is a signed 16-bit one.
  const auto t = static_cast<std::int16_t>(v);
  if (t <= -2730) return E_FAIL;
  *tenthsCelsius = t;
  return S_OK;
}
HRESULT CtiImpl::GetPower(std::uint32_t* milliwatts) {
  if (!milliwatts) return E_POINTER;
  std::int32_t v = 0;
  const HRESULT hr = ReadIntegralSigned("Power", &v);
  if (SUCCEEDED(hr)) *milliwatts = static_cast<std::uint32_t>(v);
  return hr;
}
std::uint32_t CtiImpl::GetPreciseMax() {
  std::uint32_t v = 0;
  return SUCCEEDED(ReadIntegral("MaxFrameRate", &v)) ? v : 0;
}
std::uint32_t CtiImpl::GetPreciseMin() {
  std::uint32_t v = 0;
  return SUCCEEDED(ReadIntegral("MinFrameRate", &v)) ? v : 0;
}
HRESULT CtiImpl::SetPrecise(std::uint32_t value) { return TLWriteIntegral("AcquisitionFrameRate", value, 32); }
HRESULT CtiImpl::DeviceReset() { return TLWriteCommand("DeviceReset"); }
HRESULT CtiImpl::SetSequencerNumber(std::uint32_t count) { return TLWriteIntegral("SequencerNumber", count, 32); }

std::vector<std::uint32_t> CtiImpl::GetBinValues() {
  std::vector<std::uint32_t> out;
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return out;
  for (const char* v : cam->cameraXml->binValues) out.push_back(static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10)));
  return out;
}

HRESULT CtiImpl::SetBinning(std::uint32_t value, std::uint32_t method) {
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  const TLCamXml& x = *cam->cameraXml;
  if (x.binValues.size() < 2) return 1;
  if (value >= x.binValues.size()) return E_INVALIDARG;
  if (const HRESULT hr = TLWriteEnum("Binning", x.binValues[value]); FAILED(hr)) return hr;
  if (x.binMethods.size() > 1) {
    if (method >= x.binMethods.size()) return E_INVALIDARG;
    if (const HRESULT hr = TLWriteEnum("BinningMode", x.binMethods[method]); FAILED(hr)) return hr;
  }
  return S_OK;
}

// ---- I/O lines -------------------------------------------------------------------------------------

namespace {

// The feature behind each I/O code: odd codes read it, even codes write it (0: no such
// code); a global feature sits at offset 0, the others at line x IOInc.
struct IoFeature {
  const char* name;
  unsigned read, write;
  bool global;
};
constexpr IoFeature kIoFeatures[] = {
    {"SupportedMode", 1, 0, false},         {"GPIODir", 3, 4, false},
    {"IOFormat", 5, 6, false},              {"OutputInverter", 7, 8, false},
    {"InputActivation", 9, 10, true},       {"DebouncerTime", 11, 12, false},
    {"TriggerSource", 13, 14, false},       {"TriggerDelay", 15, 16, false},
    {"BurstCounter", 17, 18, true},         {"CounterSource", 19, 20, true},
    {"CounterValue", 21, 22, true},         {"ResetCounter", 0, 24, false},
    {"PWMFreq", 25, 26, false},             {"PWMDutyRatio", 27, 28, false},
    {"PWMSource", 29, 30, true},            {"OutputMode", 31, 32, false},
    {"StrobeDelayMode", 33, 34, false},     {"StrobeDelayTime", 35, 36, false},
    {"StrobeDuration", 37, 38, false},      {"UserValue", 39, 40, false},
    {"UARTEnable", 41, 42, false},          {"UARTBaudrate", 43, 44, false},
    {"UARTLineMode", 45, 46, false},        {"ExpoActiveMode", 47, 48, true},
    {"ExpoStartLine", 49, 50, false},       {"ExpoEndLine", 51, 52, true},
    {"ExpoEvtActiveMode", 53, 54, true},    {"OutputCounterValue", 55, 56, true},
    {"OutputPause", 0, 58, false},          {"InputState", 59, 0, false},
    {"UserPulseHigh", 61, 62, false},       {"UserPulseLow", 63, 64, false},
    {"UserPulseNumber", 65, 66, false},     {"ExternalTriggerNumber", 67, 0, false},
    {"DebouncerTriggerNumber", 69, 0, false}, {"EffectiveTriggerNumber", 71, 0, false},
};

}  // namespace

HRESULT CtiImpl::IoControl(unsigned line, unsigned type, int input, int* out) {
  const bool read = type % 2 != 0;
  const auto f = std::find_if(std::begin(kIoFeatures), std::end(kIoFeatures),
                              [&](const IoFeature& e) { return type != 0 && (read ? e.read : e.write) == type; });
  if (f == std::end(kIoFeatures)) return E_INVALIDARG;
  const std::shared_ptr<CtiCam> cam = Camera();
  if (!cam) return E_UNEXPECTED;
  const TLCamXml& x = *cam->cameraXml;
  const char* name = f->name;
  std::uint32_t offset = f->global ? 0 : line * x.ioInc;
  if ((type == 15 || type == 16) && line == 4) {
    name = "SoftwareTriggerDelay";
    offset = 0;
  }
  const TLNode* node = x.node(name);
  if (!node) return E_NOTIMPL;
  if (read) {
    if (!out) return E_POINTER;
    return TLReadIntegralSigned(producer_.ReadPort(remote_), &x, name, out, offset);
  }
  return WriteIntegralSigned(producer_.WritePort(remote_), node, input, offset);
}

HRESULT CtiImpl::SetLineType(int type) { return IoControl(0, 14, type & 0xFF, nullptr); }

HRESULT CtiImpl::ReadUART(std::uint16_t* out) {
  std::uint8_t bytes[2] = {};
  const HRESULT hr = ReadUART(bytes, 2);
  if (hr > 0 && out) std::memcpy(out, bytes, 2);
  return hr;
}

// ---- the camera object ---------------------------------------------------------------------------

namespace {

class ImplCti final : public BaseImpl, public CtiImpl {
 public:
  ImplCti(std::shared_ptr<CtiCam> camera, const CameraModel* model, std::unique_ptr<Implcfg> store,
          const DllCfg& config)
      : BaseImpl(model, std::move(store), config), CtiImpl(std::move(camera), model, BaseImpl::Store(), config) {
    Cam::Owner = &this->PlBase::resolution;
    Cam::OwnerFormat = &this->PlBase::pixelFormat;
    SetFrameHooks([this](FrontBuffer* f) { return BaseImpl::Stream().get_front(f); },
                  [this](FrontBuffer* f, bool ok) { BaseImpl::Stream().FrontBufferRelease(f, ok); });
    SetEventHook([this](std::uint32_t c, std::uint32_t n, const void* d) { BaseImpl::EvtCallback(c, n, d); });
    BindParts(static_cast<CtiImpl*>(this), static_cast<PlBase*>(this), false);
  }
  ~ImplCti() override { CtiImpl::StopCamera(); }

  HRESULT StartCamera(std::uint8_t resolution, HRESULT openResult) override {
    if (FAILED(openResult)) return openResult;
    PlBase::InitPipeLineStep1(resolution);
    CtiImpl::SetTriggerMode(0);
    return S_OK;
  }
  void StopCamera() override { CtiImpl::StopCamera(); }
};

}  // namespace

BaseImpl* new_cticam(const char16_t* id, const char16_t* params) {
  CtiManager* manager = CtiManagerInstance();
  return manager ? OpenCtiCamera(*manager, id, params) : nullptr;
}

BaseImpl* OpenCtiCamera(CtiManager& manager, const char16_t* id, const char16_t* params) {
  if (!id || id[0] != u'^') return nullptr;
  const std::string narrow = platform::Utf16ToUtf8(id);
  std::shared_ptr<CtiCam> cam = manager.find(narrow);
  if (!cam) return nullptr;
  VONDRA_LOG_DEBUG("%s: sn = %s, model = %s", "new_cticam", cam->cameraXml->deviceid.c_str(),
                   cam->cameraXml->model.c_str());
  BaseImpl* camera = nullptr;
  try {
    Library& library = ProcessLibrary();
    auto store = std::make_unique<Implcfg>(
        cam->model->name, params ? params : u"",
        ImplcfgDefaults::FromLibrary(library.Config(), library.TraceWord(), library.ApplicationName()));
    const CameraModel* model = cam->model;
    auto* impl = new ImplCti(std::move(cam), model, std::move(store), library.Config());
    impl->FirstOpen();
    camera = impl;
  } catch (const std::bad_alloc&) {
    VONDRA_LOG_ERROR("%s: out of memory", "new_cticam");
  }
  VONDRA_LOG_DEBUG("%s: h = %p", "new_cticam", static_cast<void*>(camera));
  return camera;
}

}  // namespace vondra
