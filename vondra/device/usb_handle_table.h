// The table of a library's open USB devices, shared by every device object (cameras,
// accessories and the short-lived devices of name and serial-number queries).
//
// One entry per opened path. A non-shared holder has the device to itself; shared
// holders (accessories, temporary devices) may join any holder. The table's mutex is
// held across the device open, so two opens of one path never race.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "device/usb_transport.h"

namespace vondra {

struct DllCfg;

// A lookup result, by value.
struct UsbHandleEntry {
  std::shared_ptr<UsbTransport> transport;  // null when the open failed or the device is busy
  DWORD error = 0;                          // Win32 error of the open, ERROR_BUSY when held
  bool exclusiveFree = false;               // only shared holders hold it: a non-shared open may join
  std::uint16_t refCount = 0;
};

class UsbHandleTable {
 public:
  using Opener = std::function<DWORD(std::u16string_view path, std::shared_ptr<UsbTransport>& out)>;

  explicit UsbHandleTable(Opener opener);

  // Joins the entry of `path` or opens the device. A non-shared request on an entry
  // that a non-shared holder has gives ERROR_BUSY and no transport.
  UsbHandleEntry Acquire(std::u16string_view path, bool shared);
  // Drops one reference of the entry that holds `transport`; the last one closes it.
  // `sharedHolder` says how the releasing device joined.
  void Release(const UsbTransport* transport, bool sharedHolder);

  std::optional<UsbHandleEntry> Lookup(std::u16string_view path) const;
  std::size_t Size() const;

 private:
  Opener opener_;
  mutable std::mutex mutex_;
  std::map<std::u16string, UsbHandleEntry> entries_;
};

// What a USB device object opens through: the bus that lists and opens devices and the
// table of open ones, with the configuration its grab reads. All belong to the library
// that made the device object.
struct UsbHost {
  UsbBus& bus;
  UsbHandleTable& handles;
  const DllCfg& config;
};

}  // namespace vondra
