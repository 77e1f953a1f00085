/*
 * Holds at most one guide camera and forwards pulses and busy queries to it under one lock, with
 * an adapter that makes a USB camera object usable as such a link.
 */
#include "device/guide_port.h"

#include <utility>

#include "device/cusb.h"

namespace vondra {
namespace {

class UsbGuideLink final : public GuideLink {
 public:
  explicit UsbGuideLink(std::unique_ptr<CUsb> device) : device_(std::move(device)) {}
  // The destructor body runs before members are destroyed, so the handle is released while the
  // device object still exists.
  ~UsbGuideLink() override { device_->DelHandle(); }
  UsbGuideLink(const UsbGuideLink&) = delete;
  UsbGuideLink& operator=(const UsbGuideLink&) = delete;

  HRESULT Pulse(std::uint32_t direction, std::uint32_t durationMs) override {
    return device_->ST4PlusGuide(direction, durationMs);
  }
  bool Busy() override { return device_->ST4PlusGuideState() != 0; }

 private:
  std::unique_ptr<CUsb> device_;
};

}  // namespace

std::unique_ptr<GuideLink> MakeUsbGuideLink(std::unique_ptr<CUsb> device) {
  if (!device) return nullptr;
  return std::make_unique<UsbGuideLink>(std::move(device));
}

GuidePort::GuidePort(Opener opener) : opener_(std::move(opener)) {}

bool GuidePort::Connect() {
  std::lock_guard lock(mutex_);
  // Opening under the lock keeps two simultaneous connects from opening two cameras. After a null
  // result the next Connect tries again.
  if (!link_ && opener_) link_ = opener_();
  return link_ != nullptr;
}

void GuidePort::Disconnect() {
  // Released under the lock: a pulse never reaches a camera being closed.
  std::lock_guard lock(mutex_);
  link_.reset();
}

bool GuidePort::Connected() const {
  std::lock_guard lock(mutex_);
  return link_ != nullptr;
}

HRESULT GuidePort::Pulse(std::uint32_t direction, std::uint32_t durationMs) {
  std::lock_guard lock(mutex_);
  return link_ ? link_->Pulse(direction, durationMs) : 0;
}

bool GuidePort::Busy() {
  std::lock_guard lock(mutex_);
  return link_ && link_->Busy();
}

}  // namespace vondra
