// `StreamHost`: what the stream engine asks of the camera that owns it. The engine runs
// the threads and buffers; the camera knows its frame size, its raw mode, the deferred
// open, the still capture of its device class and whom to tell about events.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/event.h"
#include "platform/wintypes.h"
#include "vondra/icam.h"

namespace vondra {

struct DllCfg;

class StreamHost {
 public:
  virtual bool Started() const = 0;
  // The library configuration the camera was made with (queue lengths, padding).
  virtual const DllCfg& LibraryConfig() const = 0;
  // Opens the device if its open was deferred; the open result.
  virtual HRESULT CheckOpen() = 0;
  // Frame size in pixels of the current resolution over the hardware bin factors.
  virtual std::uint32_t BinnedWidth() const = 0;
  virtual std::uint32_t BinnedHeight() const = 0;
  // Raw output: 0 off, 1 raw, -1 the second raw form.
  virtual int RawMode() const = 0;
  // Raises a camera event through the event callbacks given at start.
  virtual void EvtCallback(std::uint32_t code, std::uint32_t length = 0, const void* data = nullptr) = 0;
  // The complementary-colour conversion of a raw frame; false when it was not done.
  virtual bool ConvertGmcyFrame(std::uint8_t* data, std::size_t bytes, std::uint32_t width, std::uint32_t height,
                                std::uint8_t pixelFormat) = 0;
  // The device class's still mode (enter or leave) and one still frame.
  virtual void StillCapture(std::uint8_t resolution, int enter, int raw) = 0;
  // Hands a lens message to the camera's lens controller; false when it took none.
  virtual bool LensMessage(const std::uint8_t* message, std::size_t length) = 0;
  virtual VondraStillResult* GrabStill(VondraStillResult* result, void* image, void* raw, int isp, int bits,
                                       platform::Event* stop, std::uint8_t resolution) = 0;

 protected:
  ~StreamHost() = default;
};

}  // namespace vondra
