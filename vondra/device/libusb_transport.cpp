/*
 * Carries the USB transport over libusb, giving results as Win32 error numbers. The backend lists
 * devices as paths, and opening one finds the device with the same rebuilt path, claims interface
 * 0 and hands the handle to a transport. Control and OUT transfers block the caller, while bulk
 * reads are submitted and finish on the context's event thread, which completes the caller's
 * UsbOverlapped. That thread runs while the context has users, so a transport must drain its reads
 * before it stops being one.
 */
#include "device/libusb_transport.h"

#include <libusb.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/log.h"
#include "base/worker_guard.h"
#include "device/usb_path.h"
#include "platform/utf16.h"

namespace vondra {

DWORD Win32ErrorFromLibusb(int error, bool* gone) {
  if (gone) *gone = false;
  switch (error) {
    case LIBUSB_SUCCESS: return ERROR_SUCCESS;
    case LIBUSB_ERROR_ACCESS:
    case LIBUSB_ERROR_BUSY: return ERROR_ACCESS_DENIED;
    case LIBUSB_ERROR_TIMEOUT: return ERROR_SEM_TIMEOUT;
    // An unplugged device gives the same number as a stall or an I/O error, so only the gone flag
    // tells them apart.
    case LIBUSB_ERROR_NO_DEVICE:
      if (gone) *gone = true;
      return ERROR_GEN_FAILURE;
    case LIBUSB_ERROR_PIPE:
    case LIBUSB_ERROR_IO:
    case LIBUSB_ERROR_OVERFLOW: return ERROR_GEN_FAILURE;
    case LIBUSB_ERROR_NOT_SUPPORTED: return ERROR_INVALID_FUNCTION;
    case LIBUSB_ERROR_NOT_FOUND: return ERROR_FILE_NOT_FOUND;
    case LIBUSB_ERROR_INVALID_PARAM: return ERROR_INVALID_PARAMETER;
    case LIBUSB_ERROR_NO_MEM: return ERROR_NOT_ENOUGH_MEMORY;
    case LIBUSB_ERROR_INTERRUPTED: return ERROR_OPERATION_ABORTED;
    default: return ERROR_GEN_FAILURE;
  }
}

DWORD Win32ErrorFromTransferStatus(int status, bool* gone) {
  if (gone) *gone = false;
  switch (status) {
    case LIBUSB_TRANSFER_COMPLETED: return ERROR_SUCCESS;
    case LIBUSB_TRANSFER_TIMED_OUT: return ERROR_SEM_TIMEOUT;
    case LIBUSB_TRANSFER_CANCELLED: return ERROR_OPERATION_ABORTED;
    case LIBUSB_TRANSFER_NO_DEVICE:
      if (gone) *gone = true;
      return ERROR_GEN_FAILURE;
    default: return ERROR_GEN_FAILURE;  // stall, overflow, error
  }
}

namespace {

// One libusb context per backend, with an event thread that runs while a device is open
// or a hot-plug callback is registered. The backend and every transport it opened share
// it, so it ends (libusb_exit) only after the last of them.
class LibUsbContext {
 public:
  // A failed init leaves the context null; the backend then lists nothing and Open returns
  // ERROR_FILE_NOT_FOUND.
  LibUsbContext() {
    const int r = libusb_init(&ctx_);
    if (r != LIBUSB_SUCCESS) {
      VONDRA_LOG_ERROR("%s: libusb_init = %d", "LibUsb", r);
      ctx_ = nullptr;
    }
  }
  ~LibUsbContext() {
    // Every user has gone, so the event thread has already been joined.
    if (ctx_) libusb_exit(ctx_);
  }
  LibUsbContext(const LibUsbContext&) = delete;
  LibUsbContext& operator=(const LibUsbContext&) = delete;

  libusb_context* Get() const { return ctx_; }

  void AddUser() {
    std::lock_guard lock(mutex_);
    if (users_++ == 0 && ctx_) {
      running_ = true;
      thread_ = std::thread([this] { Run(); });
    }
  }
  // Only the last user stops the thread. The thread object is moved out under the lock and joined
  // after it is released. The event thread itself must not drop the last user, since it would be
  // joining itself.
  void RemoveUser() {
    std::thread done;
    {
      std::lock_guard lock(mutex_);
      if (--users_ != 0 || !thread_.joinable()) return;
      running_ = false;
      done = std::move(thread_);
    }
    // Wakes the event thread from its wait, so the join need not sit out the rest of the 200 ms
    // timeout.
    libusb_interrupt_event_handler(ctx_);
    done.join();
  }

 private:
  void Run() {
    // Exceptions never cross libusb's frames: its callbacks below catch their own.
    while (running_.load()) {
      timeval tv{0, 200000};
      libusb_handle_events_timeout_completed(ctx_, &tv, nullptr);
    }
  }

  libusb_context* ctx_ = nullptr;
  std::mutex mutex_;
  int users_ = 0;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

// Bus 1 with ports 2 and 4 gives "1-2.4". When libusb reports no port numbers or an error, the
// device address stands in, as in "1-a5"; that address can change when the device is plugged in
// again.
std::u16string InstanceText(libusb_device* dev) {
  std::uint8_t ports[8];
  const int n = libusb_get_port_numbers(dev, ports, 8);
  std::string s = std::to_string(libusb_get_bus_number(dev)) + "-";
  if (n <= 0) {
    s += "a" + std::to_string(libusb_get_device_address(dev));
  } else {
    for (int i = 0; i < n; ++i) {
      if (i) s += ".";
      s += std::to_string(ports[i]);
    }
  }
  return platform::Utf8ToUtf16(s);
}

// Owns an opened handle with interface 0 claimed. mutex_ guards the two transfer maps, which
// callers and the event thread both change.
class LibUsbTransport final : public UsbTransport {
 public:
  LibUsbTransport(std::shared_ptr<LibUsbContext> context, libusb_device_handle* h)
      : context_(std::move(context)), handle_(h) {
    context_->AddUser();
  }

  // The order matters: cancelled reads still need the event thread to deliver their completions,
  // so the transport gives up its use of the context last. For the same reason it must not be
  // destroyed on the event thread while reads are pending, as the wait would block the thread it
  // depends on.
  ~LibUsbTransport() override {
    {
      std::unique_lock lock(mutex_);
      for (auto& [t, ep] : inflight_) libusb_cancel_transfer(t);
      // Completions arrive on the event thread; none may outlive the handle.
      idle_.wait(lock, [this] { return inflight_.empty(); });
    }
    libusb_release_interface(handle_, 0);
    libusb_close(handle_);
    context_->RemoveUser();
  }

  DWORD GetDeviceDescriptor(UsbDeviceDescriptor& out) override {
    libusb_device_descriptor d{};
    const int r = libusb_get_device_descriptor(libusb_get_device(handle_), &d);
    if (r != LIBUSB_SUCCESS) return Fail(r);
    out = UsbDeviceDescriptor::Make(d.idVendor, d.idProduct, d.bcdDevice, d.bcdUSB);
    // The indexes are the byte offsets of the standard USB device descriptor.
    out.bytes[4] = d.bDeviceClass;
    out.bytes[5] = d.bDeviceSubClass;
    out.bytes[6] = d.bDeviceProtocol;
    out.bytes[7] = d.bMaxPacketSize0;
    out.bytes[14] = d.iManufacturer;
    out.bytes[15] = d.iProduct;
    out.bytes[16] = d.iSerialNumber;
    out.bytes[17] = d.bNumConfigurations;
    return ERROR_SUCCESS;
  }

  void SetControlTimeout(std::uint32_t ms) override { controlTimeout_ = ms; }

  DWORD ControlTransfer(const UsbSetupPacket& setup, std::uint8_t* data, std::uint32_t& transferred) override {
    transferred = 0;
    // libusb returns a byte count or a negative error, so a short transfer is a success with a
    // smaller count.
    const int r = libusb_control_transfer(handle_, setup.requestType, setup.request, setup.value, setup.index,
                                          setup.length ? data : nullptr, setup.length, controlTimeout_.load());
    if (r < 0) return Fail(r);
    transferred = static_cast<std::uint32_t>(r);
    return ERROR_SUCCESS;
  }

  // Queues a bulk IN read without a timeout, so it ends by data, an error or a cancel. The buffer
  // and ov must stay alive until ov is completed. ERROR_IO_PENDING is the normal result, as with
  // Windows overlapped reads.
  DWORD SubmitRead(std::uint8_t endpoint, std::uint8_t* buffer, std::uint32_t size, UsbOverlapped& ov) override {
    ov.done.store(false);
    libusb_transfer* t = libusb_alloc_transfer(0);
    if (!t) return ERROR_NOT_ENOUGH_MEMORY;
    libusb_fill_bulk_transfer(t, handle_, static_cast<unsigned char>(endpoint | 0x80), buffer,
                              static_cast<int>(size), &LibUsbTransport::OnTransfer, this, 0);
    {
      // The transfer is entered in the maps before it is submitted, because its completion can run
      // on the event thread before libusb_submit_transfer returns and looks up ov there.
      std::lock_guard lock(mutex_);
      overlapped_[t] = &ov;
      inflight_[t] = static_cast<std::uint8_t>(endpoint | 0x80);
    }
    const int r = libusb_submit_transfer(t);
    if (r != LIBUSB_SUCCESS) {
      {
        std::lock_guard lock(mutex_);
        overlapped_.erase(t);
        inflight_.erase(t);
      }
      libusb_free_transfer(t);
      const DWORD err = Fail(r);
      ov.Complete(err, 0);
      return err;
    }
    return ERROR_IO_PENDING;
  }

  // Only asks for the cancel: each read on the endpoint finishes later through OnTransfer,
  // normally with ERROR_OPERATION_ABORTED. Holding the lock keeps a listed transfer from being
  // freed meanwhile, since OnTransfer must remove it from the maps first.
  DWORD AbortPipe(std::uint8_t endpoint) override {
    std::lock_guard lock(mutex_);
    for (auto& [t, ep] : inflight_)
      if (ep == (endpoint | 0x80)) libusb_cancel_transfer(t);
    return ERROR_SUCCESS;
  }

  // The endpoint is passed on as given, so the caller must include the direction bit, such as 0x81
  // for IN endpoint 1.
  DWORD ResetPipe(std::uint8_t endpoint) override {
    const int r = libusb_clear_halt(handle_, endpoint);
    return r == LIBUSB_SUCCESS ? ERROR_SUCCESS : Fail(r);
  }

  DWORD WritePipe(std::uint8_t endpoint, const std::uint8_t* data, std::uint32_t size,
                  std::uint32_t& written) override {
    int done = 0;
    // WinUSB's bulk OUT has no time-out by default; a bounded one keeps a wedged
    // device from blocking the caller for ever.
    const int r = libusb_bulk_transfer(handle_, static_cast<unsigned char>(endpoint & 0x7F),
                                       const_cast<std::uint8_t*>(data), static_cast<int>(size), &done, 5000);
    // Set on failure too: a timeout can come after part of the data has gone out.
    written = static_cast<std::uint32_t>(done);
    return r == LIBUSB_SUCCESS ? ERROR_SUCCESS : Fail(r);
  }

  bool IsGone() const override { return gone_.load(); }

 private:
  DWORD Fail(int libusbError) {
    bool gone = false;
    const DWORD err = Win32ErrorFromLibusb(libusbError, &gone);
    // Once set, the flag is never cleared; a replugged device needs a new transport.
    if (gone) gone_ = true;
    return err;
  }

  // Status and length are copied out before the transfer is freed. ov is completed last and
  // outside the lock, so a thread it wakes does not find mutex_ held by this callback.
  static void LIBUSB_CALL OnTransfer(libusb_transfer* t) {
    auto* self = static_cast<LibUsbTransport*>(t->user_data);
    bool gone = false;
    const DWORD err = Win32ErrorFromTransferStatus(t->status, &gone);
    const auto bytes = static_cast<std::uint32_t>(t->actual_length);
    UsbOverlapped* ov = nullptr;
    {
      std::lock_guard lock(self->mutex_);
      if (gone) self->gone_ = true;
      ov = self->overlapped_[t];
      self->overlapped_.erase(t);
      self->inflight_.erase(t);
      // After this the transport may be destroyed; only `ov` and `t` are touched below.
      self->idle_.notify_all();
    }
    libusb_free_transfer(t);
    if (ov) (void)RunWorker("OnTransfer", [&] { ov->Complete(err, bytes); });
  }

  std::shared_ptr<LibUsbContext> context_;
  libusb_device_handle* handle_;
  std::atomic<std::uint32_t> controlTimeout_{2000};
  std::atomic<bool> gone_{false};
  std::mutex mutex_;
  std::condition_variable idle_;
  // The value is the endpoint address with the IN bit set, as AbortPipe compares it. Both maps
  // gain and lose a transfer together.
  std::map<libusb_transfer*, std::uint8_t> inflight_;
  std::map<libusb_transfer*, UsbOverlapped*> overlapped_;
};

class LibUsbBackendImpl final : public UsbBackend {
 public:
  LibUsbBackendImpl() : context_(std::make_shared<LibUsbContext>()) {}
  ~LibUsbBackendImpl() override {
    // A registered callback would otherwise fire into a destroyed backend.
    SetHotplugCallback(nullptr);
  }

  const char* Name() const override { return "libusb"; }

  std::vector<UsbDeviceInfo> Enumerate() override {
    std::vector<UsbDeviceInfo> out;
    libusb_context* ctx = context_->Get();
    if (!ctx) return out;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(ctx, &list);
    for (ssize_t i = 0; i < n; ++i) {
      libusb_device_descriptor d{};
      if (libusb_get_device_descriptor(list[i], &d) != LIBUSB_SUCCESS) continue;
      if (!IsCameraVendor(d.idVendor, d.idProduct) && !IsGuideAdapter(d.idVendor, d.idProduct)) continue;
      out.push_back({MakeUsbDevicePath(d.idVendor, d.idProduct, InstanceText(list[i])), d.idVendor, d.idProduct});
    }
    if (n >= 0) libusb_free_device_list(list, 1);
    return out;
  }

  // InstanceText starts with a bus number, so an instance beginning with "sim" can never be one of
  // this backend's devices.
  bool Owns(std::u16string_view path) const override {
    return ParseUsbDevicePath(path).has_value() && !InstanceOf(path).starts_with(u"sim");
  }

  // The found device is borrowed from the list, so the list is freed only after libusb_open has
  // taken its own reference. If the claim fails, the handle is closed here and out stays null; an
  // interface held elsewhere yields ERROR_ACCESS_DENIED.
  DWORD Open(std::u16string_view path, std::shared_ptr<UsbTransport>& out) override {
    out.reset();
    libusb_context* ctx = context_->Get();
    const auto ids = ParseUsbDevicePath(path);
    if (!ctx || !ids) return ERROR_FILE_NOT_FOUND;
    // Paths compare case-insensitively in their hex part; rebuild ours in lower case.
    const std::u16string want = MakeUsbDevicePath(ids->vendorId, ids->productId, InstanceOf(path));
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(ctx, &list);
    libusb_device* found = nullptr;
    for (ssize_t i = 0; i < n && !found; ++i) {
      libusb_device_descriptor d{};
      if (libusb_get_device_descriptor(list[i], &d) != LIBUSB_SUCCESS) continue;
      if (d.idVendor == ids->vendorId && d.idProduct == ids->productId &&
          MakeUsbDevicePath(d.idVendor, d.idProduct, InstanceText(list[i])) == want)
        found = list[i];
    }
    DWORD err = ERROR_FILE_NOT_FOUND;
    if (found) {
      libusb_device_handle* h = nullptr;
      int r = libusb_open(found, &h);
      if (r == LIBUSB_SUCCESS) {
        // Must come before the claim: libusb then detaches a kernel driver bound to the interface
        // and reattaches it on release. The result is ignored, since platforms without this
        // feature can still try the claim.
        libusb_set_auto_detach_kernel_driver(h, 1);
        r = libusb_claim_interface(h, 0);
        if (r == LIBUSB_SUCCESS) {
          out = std::make_shared<LibUsbTransport>(context_, h);
          err = ERROR_SUCCESS;
        } else {
          libusb_close(h);
        }
      }
      if (r == LIBUSB_ERROR_ACCESS)
        VONDRA_LOG_ERROR("%s: access denied to /dev/bus/usb/%03u/%03u: %s", "Open", libusb_get_bus_number(found),
                         libusb_get_device_address(found), kUdevRuleAdvice);
      if (r != LIBUSB_SUCCESS) err = Win32ErrorFromLibusb(r);
    }
    if (n >= 0) libusb_free_device_list(list, 1);
    return err;
  }

  // Replaces the callback, or removes it when given null. The context's user count changes only
  // when the registered state does: swapping one callback for another keeps the single use, while
  // going from none to one adds it and starts the event thread if it has no other user.
  void SetHotplugCallback(std::function<void()> onChange) override {
    libusb_context* ctx = context_->Get();
    if (!ctx || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) return;
    bool wasRegistered = false;
    bool nowRegistered = false;
    {
      // The event thread is never joined under this lock: its callback takes it.
      std::lock_guard lock(mutex_);
      wasRegistered = registered_;
      if (registered_) libusb_hotplug_deregister_callback(ctx, hotplug_);
      registered_ = false;
      onChange_ = std::move(onChange);
      if (onChange_) {
        const int r = libusb_hotplug_register_callback(
            ctx,
            static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
            &LibUsbBackendImpl::OnHotplug, this, &hotplug_);
        registered_ = nowRegistered = r == LIBUSB_SUCCESS;
      }
    }
    if (nowRegistered && !wasRegistered) context_->AddUser();
    if (wasRegistered && !nowRegistered) context_->RemoveUser();
  }

 private:
  // Runs on the event thread, where libusb must not be re-entered with blocking
  // calls: the callback only tells its owner that the list changed.
  static int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device* dev, libusb_hotplug_event, void* user) {
    auto* self = static_cast<LibUsbBackendImpl*>(user);
    libusb_device_descriptor d{};
    if (libusb_get_device_descriptor(dev, &d) != LIBUSB_SUCCESS || !IsCameraVendor(d.idVendor, d.idProduct))
      return 0;
    // Called from libusb's C frames on the event thread: nothing may leave it by a throw.
    (void)RunWorker("OnHotplug", [self] {
      // Works on a copy, so the lock is not held while the owner's code runs and replacing the
      // callback cannot destroy the one being called.
      std::function<void()> cb;
      {
        std::lock_guard lock(self->mutex_);
        cb = self->onChange_;
      }
      if (cb) cb();
    });
    // Zero keeps the registration; libusb drops a callback that returns 1.
    return 0;
  }

  std::shared_ptr<LibUsbContext> context_;
  std::mutex mutex_;
  std::function<void()> onChange_;
  libusb_hotplug_callback_handle hotplug_{};
  bool registered_ = false;
};

}  // namespace

std::unique_ptr<UsbBackend> MakeLibUsbBackend() { return std::make_unique<LibUsbBackendImpl>(); }

}  // namespace vondra
