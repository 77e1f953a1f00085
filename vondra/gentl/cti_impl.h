// The device class of a GenTL camera: the Cam operations of the camera object answered
// through GenICam features of the camera's description, read and written through the
// producer's remote device port; the exclusive open and the close; and the acquisition
// engine that announces the camera object's front buffers to the producer, so frames land
// in them without a copy and travel the same pipeline as every other camera's.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "gentl/cti_manager.h"
#include "gentl/tl_device.h"

namespace vondra {

class CtiImpl;

// One running stream: its data stream, the new-buffer event, and the thread that waits
// for filled buffers. Its destructor stops and closes everything.
class CtiEng {
 public:
  CtiEng(CtiImpl& device, std::shared_ptr<CtiCam> camera, FrontBuffer* buffers, std::uint32_t count);
  ~CtiEng();
  CtiEng(const CtiEng&) = delete;
  CtiEng& operator=(const CtiEng&) = delete;

  HRESULT status = S_OK;
  // Queues a buffer the camera object is done with to the producer again.
  HRESULT Queue(FrontBuffer* frame);

 private:
  // What the thread touches: it may outlive the engine when the engine ends on it.
  struct Shared {
    std::atomic<bool> running{true};
    gentl::PEventGetData eventGetData = nullptr;
    gentl::EVENT_HANDLE event = nullptr;
    CtiImpl* device = nullptr;
    std::string id;
  };
  static void loop(std::shared_ptr<Shared> shared);

  CtiModule& producer_;
  std::shared_ptr<CtiCam> camera_;
  gentl::DS_HANDLE stream_ = nullptr;
  gentl::EVENT_HANDLE event_ = nullptr;
  std::unordered_map<FrontBuffer*, gentl::BUFFER_HANDLE> handles_;  // written before the thread starts
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

class CtiImpl : public TLDevice {
 public:
  using TakeFn = std::function<FrontBuffer*(FrontBuffer*)>;
  using ReleaseFn = std::function<void(FrontBuffer*, bool)>;

  CtiImpl(std::shared_ptr<CtiCam> camera, const CameraModel* model, Implcfg* store, const DllCfg& config);
  ~CtiImpl() override;

  // The camera object's frame hooks, stored by the open.
  void SetFrameHooks(TakeFn take, ReleaseFn release);
  // ---- open, close, stream ----
  bool IsOpen() override;
  HRESULT Open(const char16_t* path) override;  // the exclusive open
  HRESULT ConfigureLink() override;
  void Close() override;
  int Stream(FrontBuffer* buffers, std::uint32_t count) override;
  HRESULT Cycle(FrontBuffer* buffers, std::uint32_t count) override;
  void StopCamera();
  void onframe(FrontBuffer* frame);

  std::shared_ptr<CtiCam> Camera() const;
  std::shared_ptr<const TLCamXml> Description() const override;
  // Pixel format, then the grabber's tap geometry or Camera Link configuration where the
  // producer has one.
  HRESULT ApplyPixelFormat() override;
  const std::shared_ptr<CtiEng> Engine() const;
  gentl::DEV_HANDLE DeviceHandle() const { return device_; }
  std::uint32_t FrameCount() const { return frames_.load(); }

 protected:
  PortReadFn ReadPort() override;
  PortWriteFn WritePort() override;
  std::shared_ptr<const TLXml> MirrorDescription() const override;
  PortWriteFn MirrorWritePort() override;
  bool Streaming() const override { return Engine() != nullptr; }

 private:

  CtiModule& producer_;
  mutable std::mutex lock_;  // camera_ and engine_
  std::shared_ptr<CtiCam> camera_;
  std::shared_ptr<CtiEng> engine_;
  bool heldInterface_ = false;
  TakeFn take_;
  ReleaseFn release_;
  gentl::DEV_HANDLE device_ = nullptr;
  gentl::PORT_HANDLE remote_ = nullptr;
  std::atomic<std::uint32_t> frames_{0};
};

class BaseImpl;
class LibrarySettings;
// A camera object for the GenTL camera `id` ("^producer^device") of `manager`, opened
// exclusively (a failed open stays recorded and fails every start), with the configuration
// and defaults of `library`; null when the manager lists no such camera. `new_cticam` does
// this with the process's manager and library.
BaseImpl* OpenCtiCamera(CtiManager& manager, const char16_t* id, const char16_t* params,
                        const LibrarySettings& library);
// The Camera Link tap configuration a frame grabber needs for a camera whose
// DeviceTapGeometry value is `geometry` (taps along each axis in bits 24-27 and 28-31) at
// `bits` per pixel: BASE, MEDIUM, FULL or DECA by the bits per clock, e.g. "BASE_2T8".
std::string ClTapConfigurationName(std::uint32_t geometry, std::uint32_t bits);

}  // namespace vondra
