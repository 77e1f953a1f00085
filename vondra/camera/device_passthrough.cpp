// Raw device data of the camera object that the device object serves directly: flash,
// pipes, the LED, the ST4 guide port and hardware events. Each runs the device open check
// first and returns the device's answer unchanged.
#include "camera/base_impl.h"
#include "device/cam.h"
#include "models/camera_model.h"

namespace vondra {

namespace {
// Models of the network, PCIe and GenTL back ends.
constexpr std::uint64_t kNoFeedPipe = 0x19E00000000000ull;
}  // namespace

HRESULT BaseImpl::rwc_Flash(std::uint32_t action, std::uint32_t address, std::uint32_t length, void* buffer) {
  const std::uint32_t code = action & 0xFFFFFF;
  if (code > 6) return E_INVALIDARG;
  if ((code == 4 || code == 5) && (buffer == nullptr || length == 0)) return E_INVALIDARG;
  if (code == 6 && length == 0) return E_INVALIDARG;
  Cam* cam = Device();
  if (cam == nullptr) return E_NOTIMPL;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return cam->RwcFlash(action, address, length, static_cast<std::uint8_t*>(buffer));
}

HRESULT BaseImpl::read_Pipe(std::uint32_t pipe, void* buffer, std::uint32_t length) {
  if (buffer == nullptr) return E_POINTER;
  if (length == 0) return E_INVALIDARG;
  if (!device_) return E_UNEXPECTED;
  const CloseGate::Pass pass(gate_);
  if (!pass.Admitted()) return E_UNEXPECTED;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  // A read begun while streaming ends when the camera stops (the signal stays set until
  // the next start, so a stop between this check and the wait still ends it); one begun
  // idle ends when the camera closes, which also stops a stream started meanwhile.
  platform::Event* abort = started_ ? &engine_.StopSignal() : &gate_.Signal();
  return device_->ReadPipe(static_cast<std::uint8_t>(pipe), static_cast<std::uint8_t*>(buffer), length, abort);
}

HRESULT BaseImpl::write_Pipe(std::uint32_t pipe, const void* buffer, std::uint32_t length) {
  if (buffer == nullptr) return E_POINTER;
  if (length == 0 || length > VONDRA_MAX_PIPE_WRITE) return E_INVALIDARG;
  Cam* cam = Device();
  if (cam == nullptr) return E_NOTIMPL;
  const CloseGate::Pass pass(gate_);
  if (!pass.Admitted()) return E_UNEXPECTED;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return cam->WritePipe(static_cast<std::uint8_t>(pipe), static_cast<const std::uint8_t*>(buffer), length);
}

HRESULT BaseImpl::feed_Pipe(std::uint32_t pipe) {
  if (model_->flags & kNoFeedPipe) return E_NOTIMPL;
  Cam* cam = Device();
  if (cam == nullptr) return E_NOTIMPL;
  const CloseGate::Pass pass(gate_);
  if (!pass.Admitted()) return E_UNEXPECTED;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return cam->FeedPipe(pipe);
}

HRESULT BaseImpl::put_LEDState(std::uint16_t led, std::uint16_t state, std::uint16_t period) {
  Cam* cam = Device();
  if (cam == nullptr) return E_NOTIMPL;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return cam->SetLEDState(static_cast<std::uint8_t>(led), static_cast<std::uint8_t>(state), period);
}

HRESULT BaseImpl::ST4PlusGuide(std::uint32_t direction, std::uint32_t duration) {
  if (direction > 4 || (direction < 4 && duration == 0)) return E_INVALIDARG;
  Cam* cam = Device();
  if (cam == nullptr) return E_NOTIMPL;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  return cam->ST4PlusGuide(direction, duration);
}

HRESULT BaseImpl::ST4PlusGuideState() {
  Cam* cam = Device();
  if (cam == nullptr) return E_NOTIMPL;
  const HRESULT hr = cam->ST4PlusGuideState();
  if (FAILED(hr)) return hr;
  return hr != 0 ? S_OK : S_FALSE;
}

HRESULT BaseImpl::SetHwEvent(std::uint16_t event, std::uint32_t enable, std::uint32_t value) {
  Cam* cam = Device();
  if (cam == nullptr) return E_NOTIMPL;
  if (const HRESULT open = CheckOpen(); FAILED(open)) return open;
  // The enable flag travels as 0 or 1 in the low byte, beside the value.
  return cam->SetHwEvent(event, (value & ~0xFFu) | (enable ? 1u : 0u));
}

}  // namespace vondra
