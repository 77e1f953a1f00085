// The device class of a camera behind a PCIe frame grabber: the exclusive use of the board
// from open to close, the link configuration, the camera's features through GenCP on the
// board's register file (TLDevice), and the stream engine whose thread reads one frame per
// call from the board's stream file straight into the camera object's front buffers.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "gentl/tl_device.h"
#include "pcie/pci_manager.h"

namespace vondra {

class BaseImpl;
class LibrarySettings;

namespace pcie {

class PciImpl;

// Bits per pixel of the library's pixel formats, as the board's mode frame carries them.
std::uint8_t PixelFormatBits(std::uint8_t format);
// The 12-byte body of the mode frame: link kind 4, Camera Link configuration, bits per
// pixel, tap geometry (big-endian).
void ModeFrameBody(std::uint32_t tapGeometry, std::uint8_t clConfiguration, std::uint8_t bits,
                   std::uint8_t (&body)[12]);

// One running stream. Its constructor opens the stream file, sends the mode frame and the
// start command and starts the thread; its destructor ends the thread (cancelling a read
// that waits), sends the stop command and closes the file.
class PciEng {
 public:
  PciEng(PciImpl& owner, std::shared_ptr<PciCam> camera);
  ~PciEng();
  PciEng(const PciEng&) = delete;
  PciEng& operator=(const PciEng&) = delete;

  HRESULT status = S_OK;  // non-negative: running
  // The driver's flush on the stream file; its result.
  HRESULT Flush();

 private:
  // What the thread touches: it may outlive the engine when the engine ends on it.
  struct Shared {
    std::atomic<bool> running{true};
    PciImpl* owner = nullptr;
    std::unique_ptr<PciFile> stream;
    std::string id;
  };
  static void loop(std::shared_ptr<Shared> shared);

  std::shared_ptr<PciCam> camera_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

class PciImpl : public TLDevice {
 public:
  using TakeFn = std::function<FrontBuffer*(FrontBuffer*)>;
  using ReleaseFn = std::function<void(FrontBuffer*, bool)>;

  PciImpl(std::shared_ptr<PciCam> camera, const CameraModel* model, Implcfg* store, const DllCfg& config);
  ~PciImpl() override;

  void SetFrameHooks(TakeFn take, ReleaseFn release);

  // ---- open, close, stream ----
  bool IsOpen() override { return held_; }
  // Takes the board for this object, waiting up to 3 s: S_OK, E_DEVICEBUSY or E_UNEXPECTED.
  HRESULT Open(const char16_t* path) override;
  HRESULT ConfigureLink() override;
  // Gives the board back (only when Open took it) and lets the camera go.
  void Close() override;
  int Stream(FrontBuffer* buffers, std::uint32_t count) override;
  void StopCamera();
  HRESULT Flush() override;

  std::shared_ptr<PciCam> Camera() const;
  std::shared_ptr<PciEng> Engine() const;
  std::shared_ptr<const TLCamXml> Description() const override;

  // The engine's thread: a free front buffer (null when none), and one handed back.
  FrontBuffer* TakeFront();
  void GiveFront(FrontBuffer* frame, bool filled);
  std::uint32_t FrameCount() const { return frames_.load(); }
  std::uint32_t MissedCount() const { return missed_.load(); }
  void CountMissed();
  // Room for the largest frame the camera sends (the spill of frames without a buffer).
  std::size_t LargestFrameBytes() const;

 protected:
  PortReadFn ReadPort() override;
  PortWriteFn WritePort() override;
  bool Streaming() const override { return Engine() != nullptr; }

 private:
  mutable std::mutex lock_;  // camera_ and engine_
  std::shared_ptr<PciCam> camera_;
  std::shared_ptr<PciEng> engine_;
  std::atomic<bool> held_{false};
  TakeFn take_;
  ReleaseFn release_;
  std::atomic<std::uint32_t> frames_{0};
  std::atomic<std::uint32_t> missed_{0};  // frames read while no front buffer was free
};

// A camera object for `id` ("|board", "sn:serial", "name:user name") of `manager`, with the
// configuration and defaults of `library`; null when the manager has no such camera or it
// has no model. The open's result stays recorded (a busy board fails every start).
BaseImpl* OpenPciCamera(PciManager& manager, const char16_t* id, const char16_t* params,
                        const LibrarySettings& library);

}  // namespace pcie
}  // namespace vondra
