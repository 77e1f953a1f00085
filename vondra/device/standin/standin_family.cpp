/*
 * Runs a camera through a small register block on top of a sensor family base. Opening ends with
 * the sensor in standby, a start writes the whole setup and releases standby last, and a stop sets
 * it again. The start also saves the preview's resolution and window; a region change updates the
 * saved window, and leaving a still writes both back. Register writes go through WriteBlock, and
 * sequences that return a result stop at the first failure.
 */
#include "device/standin/standin_family.h"

#include "base/log.h"
#include "device/usb_grab.h"
#include "pipeline/pipeline_types.h"

namespace vondra::standin {
namespace {

constexpr std::uint8_t kDeviceToHost = 1;

}  // namespace

template <class Family>
StandInCam<Family>::StandInCam(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
    : Family(usb, nullptr, kBulkEndpoint, model, store, path, kSlotCount, 0) {}

template <class Family>
HRESULT StandInCam<Family>::WriteBlock(std::uint16_t reg, std::uint16_t value) {
  // The plain masked register write, whatever request the family uses for its sensor.
  return this->CUsb::WriteReg(reg, value);
}

template <class Family>
HRESULT StandInCam<Family>::ModelOpen() {
  HRESULT hr = this->bOpenUSB(true, true);
  if (FAILED(hr)) {
    this->OpenState = hr;
    return hr;
  }
  std::uint8_t level = 0;
  std::uint32_t got = 0;
  hr = this->VenReq({kDeviceToHost, 0x10, 0, 0}, &level, 1, &got);
  if (FAILED(hr)) {
    this->OpenState = hr;
    return hr;
  }
  // An answer with no bytes is no failure; the level then keeps the value it had.
  if (got >= 1) this->FirmwareLevel = level;
  hr = this->VenReadReg(kRegChipId, &chipId_);
  if (FAILED(hr)) {
    VONDRA_LOG_ERROR("%s: chipid, hr = 0x%08x", "OpenUSB", static_cast<unsigned>(hr));
    this->OpenState = hr;
    return hr;
  }
  VONDRA_LOG_DEBUG("%s: fw = %hhu, chipid = 0x%04hx", "OpenUSB", this->FirmwareLevel, chipId_);
  // At open the model's depth alone decides; WriteFormat later replaces this with a value that
  // also depends on the pixel format.
  const bool highBit = this->Model && this->Model->maxBitDepth > 8;
  if (FAILED(hr = WriteBlock(kRegHighBit, highBit ? 1 : 0))) return this->OpenState = hr;
  if (FAILED(hr = WriteBlock(kRegStandby, 1))) return this->OpenState = hr;
  // Set last, so the device does not count as open until the idle state is written.
  this->OpenState = S_OK;
  return S_OK;
}

template <class Family>
HRESULT StandInCam<Family>::WriteWindow(const RoiRect& rect) {
  // The registers take a position and a size, not the exclusive right and bottom: 100, 50, 740,
  // 530 is written as 100, 50, 640, 480.
  HRESULT hr = WriteBlock(kRegWindowLeft, static_cast<std::uint16_t>(rect.left));
  if (SUCCEEDED(hr)) hr = WriteBlock(kRegWindowTop, static_cast<std::uint16_t>(rect.top));
  if (SUCCEEDED(hr)) hr = WriteBlock(kRegWindowWidth, static_cast<std::uint16_t>(rect.Width()));
  if (SUCCEEDED(hr)) hr = WriteBlock(kRegWindowHeight, static_cast<std::uint16_t>(rect.Height()));
  return hr;
}

template <class Family>
HRESULT StandInCam<Family>::WriteFormat() {
  // With no format to follow there is nothing to write, and S_OK lets a start carry on.
  if (this->OwnerFormat == nullptr) return S_OK;
  const std::uint8_t format = *this->OwnerFormat;
  // Both must exceed 8 bits: a 12-bit camera delivering an 8-bit format gets 0.
  const bool deep = this->Model && this->Model->maxBitDepth > 8 && PixelFormatSampleDepth(format) > 8;
  const HRESULT hr = WriteBlock(kRegHighBit, deep ? 1 : 0);
  return FAILED(hr) ? hr : WriteBlock(kRegPixelFormat, format);
}

template <class Family>
void StandInCam<Family>::PresetPixelFormat(std::uint8_t /*highDepth*/) {
  WriteFormat();
}

template <class Family>
void StandInCam<Family>::PutPixelFormat(std::uint8_t /*previousFormat*/, bool /*started*/) {
  WriteFormat();
}

template <class Family>
HRESULT StandInCam<Family>::ModelStart(const ModelStartRequest& start) {
  previewResolution_ = start.resolution;
  HRESULT hr = WriteBlock(kRegResolution, previewResolution_);
  if (FAILED(hr)) return hr;
  // Kept apart from the window in use, so that WriteRoi can return to the whole frame when the
  // region is cleared during streaming.
  fullWindow_ = RoiRect{0, 0, start.width, start.height};
  RoiRect window = this->Region().current;
  if (window.IsZero()) window = fullWindow_;
  previewWindow_ = window;
  if (FAILED(hr = WriteWindow(window))) return hr;
  if (FAILED(hr = WriteFormat())) return hr;
  if (FAILED(hr = WriteBlock(kRegTriggerMode, this->TriggerModeFlag() ? 1 : 0))) return hr;
  if (FAILED(hr = SetExpoBoth(start.expoTime, start.gain))) return hr;
  // Last on purpose: the sensor leaves standby with window, format, trigger mode and exposure in
  // place, and stays there if one of those writes failed.
  return WriteBlock(kRegStandby, 0);
}

template <class Family>
void StandInCam<Family>::ModelStop() {
  WriteBlock(kRegStandby, 1);
}

template <class Family>
void StandInCam<Family>::ModelStill(std::uint8_t resolution, bool enter, bool /*raw*/) {
  if (!enter) {
    // Back to the stream, whatever resolution the caller names: the preview is what it left.
    WriteWindow(previewWindow_);
    WriteBlock(kRegResolution, previewResolution_);
    WriteBlock(kRegStillCapture, 0);
    return;
  }
  // Without a usable size the registers stay on the preview. The method returns nothing, so the
  // caller is not told.
  if (!this->Model || resolution >= kMaxResolutions) return;
  const Resolution& size = this->Model->resolutions[resolution];
  if (size.width == 0 || size.height == 0) return;
  WriteWindow(RoiRect{0, 0, static_cast<std::int32_t>(size.width), static_cast<std::int32_t>(size.height)});
  WriteBlock(kRegResolution, resolution);
  WriteBlock(kRegStillCapture, 1);
}

template <class Family>
int StandInCam<Family>::ModelGrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height,
                                       platform::Event* stop, std::uint32_t timeoutMs) {
  return ReadFamilyFrame(*this, frame, width, height, stop, timeoutMs, TrailerBytes());
}

template <class Family>
HRESULT StandInCam<Family>::SetExpoTime(std::uint32_t microseconds) {
  // The time spans two 16-bit registers, high word first: 100000 is 0x186A0, so 0x0001 and then
  // 0x86A0.
  const HRESULT hr = WriteBlock(kRegExpoHigh, static_cast<std::uint16_t>(microseconds >> 16));
  return FAILED(hr) ? hr : WriteBlock(kRegExpoLow, static_cast<std::uint16_t>(microseconds));
}

template <class Family>
HRESULT StandInCam<Family>::SetExpoGain(std::uint16_t gainPercent) {
  return WriteBlock(kRegGain, gainPercent);
}

template <class Family>
HRESULT StandInCam<Family>::SetExpoBoth(std::uint32_t microseconds, std::uint16_t gainPercent) {
  const HRESULT hr = SetExpoTime(microseconds);
  return FAILED(hr) ? hr : SetExpoGain(gainPercent);
}

template <class Family>
HRESULT StandInCam<Family>::SoftwareTrigger(std::uint16_t count) {
  return WriteBlock(kRegTriggerCount, count);
}

template <class Family>
void StandInCam<Family>::SetTriggerMode(std::uint8_t /*previousMode*/) {
  WriteBlock(kRegTriggerMode, this->TriggerModeFlag() ? 1 : 0);
}

template <class Family>
void StandInCam<Family>::WriteRoi(const RoiRect& rect) {
  // No region means the whole frame, never an empty window.
  previewWindow_ = rect.IsZero() ? fullWindow_ : rect;
  // The window is saved before it is written, so leaving a later still restores this region and
  // not the one from the start.
  WriteWindow(previewWindow_);
}

// The member templates are defined in this source file and the header declares these instances
// extern, so a further family needs a line in both places or it will not link.
template class StandInCam<CSonyCcd>;
template class StandInCam<CSonyCmos>;
template class StandInCam<CCmos>;

}  // namespace vondra::standin
