// The USB transport seam: what the USB device class needs of an opened device
// (descriptor, vendor control requests, overlapped bulk reads, bulk writes, pipe
// abort and reset), and the backends that list and open devices (libusb-1.0 for real
// cameras, the in-process simulated camera; the library composes them).
//
// Results are Win32 error numbers (0 = success), so the device class maps them to
// HRESULTs exactly as it does on Windows:
//   time-out 121, stall / I/O failure / device gone 31, busy or access denied 5,
//   not found 2, cancelled 995, pending 997, unsupported 1.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event.h"
#include "platform/wintypes.h"

namespace vondra {

// bmRequestType of the vendor requests.
constexpr std::uint8_t kUsbVendorIn = 0xC0;
constexpr std::uint8_t kUsbVendorOut = 0x40;

struct UsbSetupPacket {
  std::uint8_t requestType = 0;  // kUsbVendorIn or kUsbVendorOut
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  std::uint16_t length = 0;  // bytes of the data stage
  bool IsIn() const { return (requestType & 0x80) != 0; }
};

// The 18-byte standard device descriptor, little-endian as on the wire.
struct UsbDeviceDescriptor {
  std::uint8_t bytes[18] = {};
  std::uint16_t Word(int at) const { return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8)); }
  std::uint16_t VendorId() const { return Word(8); }
  std::uint16_t ProductId() const { return Word(10); }
  std::uint16_t BcdDevice() const { return Word(12); }
  static UsbDeviceDescriptor Make(std::uint16_t vid, std::uint16_t pid, std::uint16_t bcdDevice,
                                  std::uint16_t bcdUsb = 0x0200);
};

// One overlapped bulk read. The caller owns it and keeps it (and the buffer) alive
// until it has completed; completion stores the result, then sets `event`.
struct UsbOverlapped {
  platform::Event* event = nullptr;  // set on completion; the caller resets it before submitting
  std::atomic<bool> done{false};
  DWORD error = 0;
  std::uint32_t bytes = 0;

  void Complete(DWORD err, std::uint32_t count) {
    error = err;
    bytes = count;
    done.store(true, std::memory_order_release);
    if (event) event->Set();
  }
};

// An opened USB device. Every operation may be called from several threads at once
// (control requests from caller threads while the grab thread has reads in flight).
class UsbTransport {
 public:
  virtual ~UsbTransport() = default;

  virtual DWORD GetDeviceDescriptor(UsbDeviceDescriptor& out) = 0;
  // Time-out of every later control request (the control pipe's transfer time-out).
  virtual void SetControlTimeout(std::uint32_t ms) = 0;
  // Synchronous control transfer; `data` holds setup.length bytes. `transferred`
  // receives the bytes moved by the data stage.
  virtual DWORD ControlTransfer(const UsbSetupPacket& setup, std::uint8_t* data, std::uint32_t& transferred) = 0;
  // Starts a bulk IN read on `endpoint` (address with bit 7). Returns ERROR_IO_PENDING,
  // or 0 / an error when it completed at once (the result is then in `ov` as well).
  virtual DWORD SubmitRead(std::uint8_t endpoint, std::uint8_t* buffer, std::uint32_t size, UsbOverlapped& ov) = 0;
  // Completes every read in flight on `endpoint` with ERROR_OPERATION_ABORTED.
  virtual DWORD AbortPipe(std::uint8_t endpoint) = 0;
  // Clears a halt on `endpoint`.
  virtual DWORD ResetPipe(std::uint8_t endpoint) = 0;
  // Synchronous bulk OUT on `endpoint`.
  virtual DWORD WritePipe(std::uint8_t endpoint, const std::uint8_t* data, std::uint32_t size,
                          std::uint32_t& written) = 0;
  // True once the device has been unplugged (the transport saw it vanish).
  virtual bool IsGone() const = 0;
};

// Waits for an overlapped read: 0 with `bytes` set, the read's error, or
// ERROR_IO_INCOMPLETE when `wait` is false and it has not completed.
DWORD GetOverlappedResult(UsbOverlapped& ov, std::uint32_t& bytes, bool wait);

// A device as listed by a backend.
struct UsbDeviceInfo {
  std::u16string path;  // "\\?\usb#vid_xxxx&pid_xxxx#<instance>", without an interface-class suffix
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};

// A source of USB devices.
class UsbBackend {
 public:
  virtual ~UsbBackend() = default;
  virtual const char* Name() const = 0;
  virtual std::vector<UsbDeviceInfo> Enumerate() = 0;
  // True when `path` (without suffix) names a device of this backend, present or not.
  virtual bool Owns(std::u16string_view path) const = 0;
  // Opens the device; 0 and a transport, or a Win32 error (2 when absent).
  virtual DWORD Open(std::u16string_view path, std::shared_ptr<UsbTransport>& out) = 0;
  // Called (on a backend thread) whenever a device of interest arrives or leaves;
  // an empty function stops the notifications.
  virtual void SetHotplugCallback(std::function<void()> onChange) = 0;
};

// The USB devices of one library: the backends that list and open them, asked in the
// order they were added; the path decides which one opens a device.
class UsbBus {
 public:
  UsbBus() = default;
  UsbBus(const UsbBus&) = delete;
  UsbBus& operator=(const UsbBus&) = delete;

  // Backends stay owned by the caller and must outlive the bus.
  void AddBackend(UsbBackend* backend);

  // Every backend's devices, in backend order.
  std::vector<UsbDeviceInfo> Enumerate();
  // `path` may carry an interface-class suffix ("#{...}"); it is cut off first.
  DWORD Open(std::u16string_view path, std::shared_ptr<UsbTransport>& out);
  void SetHotplugCallback(std::function<void()> onChange);
  // The device that a kernel-driver id "<n>-<pid>" stands for: the n-th listed camera
  // device (from 0) with that product id; empty when there is none.
  std::u16string PathForKernelId(std::uint32_t instance, std::uint16_t productId);

  // Tests put their own backends in place of the bus's (the previous list is restored
  // by the guard).
  class ScopedBackends {
   public:
    ScopedBackends(UsbBus& bus, std::vector<UsbBackend*> backends);
    ~ScopedBackends();
    ScopedBackends(const ScopedBackends&) = delete;
    ScopedBackends& operator=(const ScopedBackends&) = delete;

   private:
    UsbBus& bus_;
    std::vector<UsbBackend*> previous_;
    bool wasOverridden_ = false;
  };

 private:
  std::vector<UsbBackend*> Backends();
  std::mutex mutex_;
  std::vector<UsbBackend*> backends_;
  std::vector<UsbBackend*> override_;
  bool overridden_ = false;
};

}  // namespace vondra
