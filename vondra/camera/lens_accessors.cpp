// The camera object's lens port: the controller made at the first open of a model with a
// lens port, stopped at close, fed with the camera's lens messages, and the host's AF
// operations on it (E_NOTIMPL without a controller).
#include <cstring>

#include "base/log.h"
#include "camera/base_impl.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/cam.h"
#include "lens/lens_controller.h"
#include "models/camera_model.h"

namespace vondra {

namespace {

namespace mf = model_flag;

constexpr std::uint16_t kLensMotionEvent = 0xF001;
constexpr std::uint16_t kLensSampleEvent = 0xF002;
constexpr std::uint32_t kHardwareEventOption = 0x4000000;
constexpr std::uint32_t kRoiMinimum = 8;

// The lens registers through the camera's own register operations.
class CameraLensPort final : public LensPort {
 public:
  // Keeps a reference, so the device must outlive the port.
  explicit CameraLensPort(Cam& device) : device_(device) {}
  HRESULT WriteReg(std::uint16_t reg, std::uint16_t value) override { return device_.WriteReg(reg, value); }
  HRESULT ReadReg(std::uint16_t reg, std::uint16_t* value) override { return device_.ReadReg(reg, value); }

 private:
  Cam& device_;
};

}  // namespace

// Makes the port and the controller only for a model with autofocus whose store does not disable
// it. The results of the event requests are dropped, so a camera that refuses them still gets its
// controller.
void BaseImpl::StartLens() {
  if ((model_->flags & mf::kAutoFocus) == 0 || (store_ && store_->disableAf)) return;
  Cam* device = Device();
  if (device == nullptr) return;
  if (model_->flags & mf::kEvents) {
    if (!IsAccessory()) (void)putOption(kHardwareEventOption, 1);
    (void)device->SetHwEvent(kLensMotionEvent, 1);
    (void)device->SetHwEvent(kLensSampleEvent, 1);
  }
  // The port comes first because the controller is built on a reference to it.
  lensPort_ = std::make_shared<CameraLensPort>(*device);
  lens_ = std::make_shared<LensAfController>(*lensPort_, (model_->flags & mf::kGige) != 0);
}

void BaseImpl::StopLens() {
  if (!lens_) return;
  // Stop comes before the release, and the controller goes before the port it was built on.
  lens_->Stop();
  lens_.reset();
  lensPort_.reset();
}

// True means the controller took the message. A first byte of 3 or 4 marks a lens message; the
// length is tested first so that an empty message is not read.
bool BaseImpl::LensMessage(const std::uint8_t* message, std::size_t length) {
  if (!lens_ || length == 0 || (message[0] != 3 && message[0] != 4)) return false;
  lens_->OnLensMessage(message, length);
  return true;
}

HRESULT BaseImpl::put_AFMode(std::uint32_t mode, int fixwd, std::uint32_t nearEnd, std::uint32_t farEnd) {
  if (!lens_) return E_NOTIMPL;
  return lens_->SetMode(mode, fixwd != 0, nearEnd, farEnd);
}

HRESULT BaseImpl::put_AFRoi(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  if (!lens_) return E_NOTIMPL;
  // Zero for x, y and width selects state 1 without touching the registers, whatever the height.
  // This must precede the minimum-size test, which would refuse it.
  if (x == 0 && y == 0 && width == 0) {
    lens_->SetRoiState(1);
    return S_OK;
  }
  const std::uint32_t w = BinnedWidth();
  const std::uint32_t h = BinnedHeight();
  if (width < kRoiMinimum || height < kRoiMinimum || x >= w || x + width > w || y >= h || y + height > h)
    return E_INVALIDARG;
  // The controller and the registers count rows from the bottom: in a 1000-row image, y = 100 with
  // height 200 gives 700.
  const std::uint32_t fromBottom = h - y - height;
  // From the low end, 16 bits each: width, height, x and the distance from the bottom. get_AFRoi
  // unpacks the same layout.
  lens_->SetRoi(static_cast<std::uint64_t>(width & 0xFFFF) | (static_cast<std::uint64_t>(height & 0xFFFF) << 16) |
                (static_cast<std::uint64_t>(x & 0xFFFF) << 32) | (static_cast<std::uint64_t>(fromBottom & 0xFFFF) << 48));
  // The registers take x and width in units of 4 columns, rounded down, but rows undivided: x = 10
  // is sent as 2.
  const auto rx = static_cast<std::uint16_t>(x / 4), ry = static_cast<std::uint16_t>(fromBottom),
             rw = static_cast<std::uint16_t>(width / 4), rh = static_cast<std::uint16_t>(height);
  VONDRA_LOG_DEBUG("%s: %hu, %hu, %hu, %hu", "CL_Set_AF_ROI", rx, ry, rw, rh);
  Cam* device = Device();
  if (device) {
    (void)device->WriteReg(lens_reg::kRoiFollows, 1);
    (void)device->WriteReg(lens_reg::kRoiX, rx);
    (void)device->WriteReg(lens_reg::kRoiY, ry);
    (void)device->WriteReg(lens_reg::kRoiWidth, rw);
    (void)device->WriteReg(lens_reg::kRoiHeight, rh);
  }
  lens_->SetRoiState(0);
  return S_OK;
}

HRESULT BaseImpl::get_AFRoi(std::uint32_t* x, std::uint32_t* y, std::uint32_t* width, std::uint32_t* height) {
  if (!lens_) return E_NOTIMPL;
  const std::uint64_t packed = lens_->Roi();
  const auto w = static_cast<std::uint32_t>(packed & 0xFFFF);
  const auto h = static_cast<std::uint32_t>((packed >> 16) & 0xFFFF);
  if (x) *x = static_cast<std::uint32_t>((packed >> 32) & 0xFFFF);
  // Undoes the flip of put_AFRoi: 1000 - 700 - 200 gives back y = 100, provided the binned height
  // is still the one the region was set with.
  if (y) *y = BinnedHeight() - static_cast<std::uint32_t>(packed >> 48) - h;
  if (width) *width = w;
  if (height) *height = h;
  return S_OK;
}

HRESULT BaseImpl::put_AFAperture(int index) {
  if (!lens_) return E_NOTIMPL;
  VONDRA_LOG_DEBUG("%s: %u", "AF_Set_Aperture", static_cast<unsigned>(index));
  lens_->SetApertureIndex(static_cast<std::uint8_t>(index & 0xFF));
  return S_OK;
}

HRESULT BaseImpl::put_AFFMPos(int position) {
  if (!lens_) return E_NOTIMPL;
  VONDRA_LOG_DEBUG("%s: %d", "AF_Set_FMPos", position);
  lens_->SetTargetPosition(position);
  return S_OK;
}

HRESULT BaseImpl::get_AFState(VondraAfState* state) {
  if (!lens_) return E_NOTIMPL;
  if (state == nullptr) return E_POINTER;
  const AfStateRecord s = lens_->State();
  state->mode = static_cast<std::uint32_t>(s.mode);
  state->result = s.result;
  state->ready = s.ready ? 1 : 0;
  return S_OK;
}

HRESULT BaseImpl::get_LensInfo(VondraLensInfo* info) {
  if (!lens_) return E_NOTIMPL;
  if (info == nullptr) return E_POINTER;
  const LensInfoRecord record = lens_->Info();
  // The record is copied out byte for byte, so a size that no longer matches must stop the build.
  static_assert(sizeof record == sizeof info->bytes);
  std::memcpy(info->bytes, &record, sizeof record);
  return S_OK;
}

}  // namespace vondra
