/*
 * Builds device descriptors, waits for overlapped reads and passes bus calls on to the backends.
 * Each bus call takes a copy of the backend list under the mutex and talks to the backends with
 * the lock released, so a slow open doesn't block other bus calls.
 */
#include "device/usb_transport.h"

#include <thread>

#include "device/usb_path.h"

namespace vondra {

UsbDeviceDescriptor UsbDeviceDescriptor::Make(std::uint16_t vid, std::uint16_t pid, std::uint16_t bcdDevice,
                                              std::uint16_t bcdUsb) {
  UsbDeviceDescriptor d;
  // Low byte first: 0x0547 at offset 8 is stored as 0x47, 0x05, which Word() joins again.
  auto put = [&](int at, std::uint16_t v) {
    d.bytes[at] = static_cast<std::uint8_t>(v);
    d.bytes[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  d.bytes[0] = 18;  // bLength
  d.bytes[1] = 1;   // DEVICE
  put(2, bcdUsb);
  d.bytes[4] = 0xFF;  // vendor-specific class
  d.bytes[7] = 64;    // bMaxPacketSize0
  put(8, vid);
  put(10, pid);
  put(12, bcdDevice);
  d.bytes[17] = 1;  // bNumConfigurations
  return d;
}

DWORD GetOverlappedResult(UsbOverlapped& ov, std::uint32_t& bytes, bool wait) {
  // The acquire pairs with the release store in Complete(), so `error` and `bytes` are read only
  // once they are final.
  while (!ov.done.load(std::memory_order_acquire)) {
    if (!wait) return ERROR_IO_INCOMPLETE;
    if (ov.event)
      ov.event->Wait(platform::kInfinite);
    else
      std::this_thread::yield();
  }
  bytes = ov.bytes;
  return ov.error;
}

void UsbBus::AddBackend(UsbBackend* backend) {
  std::lock_guard lock(mutex_);
  if (backend) backends_.push_back(backend);
}

std::vector<UsbBackend*> UsbBus::Backends() {
  std::lock_guard lock(mutex_);
  // The flag, not the list's size, selects the override, so an empty override hides every device.
  return overridden_ ? override_ : backends_;
}

std::vector<UsbDeviceInfo> UsbBus::Enumerate() {
  std::vector<UsbDeviceInfo> all;
  for (UsbBackend* b : Backends()) {
    auto list = b->Enumerate();
    all.insert(all.end(), list.begin(), list.end());
  }
  return all;
}

DWORD UsbBus::Open(std::u16string_view path, std::shared_ptr<UsbTransport>& out) {
  out.reset();
  const std::u16string_view bare = StripInterfaceClass(path);
  // The first owner's answer is final: if its open fails, no later backend is tried.
  for (UsbBackend* b : Backends())
    if (b->Owns(bare)) return b->Open(bare, out);
  return ERROR_FILE_NOT_FOUND;
}

void UsbBus::SetHotplugCallback(std::function<void()> onChange) {
  for (UsbBackend* b : Backends()) b->SetHotplugCallback(onChange);
}

std::u16string UsbBus::PathForKernelId(std::uint32_t instance, std::uint16_t productId) {
  std::uint32_t seen = 0;
  for (const UsbDeviceInfo& d : Enumerate()) {
    if (d.productId != productId || !IsCameraVendor(d.vendorId, d.productId)) continue;
    // Only matching cameras are counted: with products A, B, A listed, instance 1 of A is the
    // third device.
    if (seen++ == instance) return d.path;
  }
  return {};
}

UsbBus::ScopedBackends::ScopedBackends(UsbBus& bus, std::vector<UsbBackend*> backends) : bus_(bus) {
  std::lock_guard lock(bus_.mutex_);
  wasOverridden_ = bus_.overridden_;
  // Saving the earlier override lets guards nest, provided they end in reverse order.
  previous_ = bus_.override_;
  bus_.override_ = std::move(backends);
  bus_.overridden_ = true;
}

UsbBus::ScopedBackends::~ScopedBackends() {
  std::lock_guard lock(bus_.mutex_);
  bus_.override_ = previous_;
  bus_.overridden_ = wasOverridden_;
}

}  // namespace vondra
