/*
 * Shares one open transport per device path, counting its holders and letting at most one of them
 * be exclusive. Acquire opens the path on first use and afterwards only counts; Release must be
 * told the same kind of holder as Acquire was. One mutex covers the map and the opener call, so
 * two threads cannot open the same path twice.
 */
#include "device/usb_handle_table.h"

#include "base/log.h"

namespace vondra {

UsbHandleTable::UsbHandleTable(Opener opener) : opener_(std::move(opener)) {}

UsbHandleEntry UsbHandleTable::Acquire(std::u16string_view path, bool shared) {
  VONDRA_LOG_VERBOSE("%s: %ls, trivial = %d", "acquire", std::u16string(path).c_str(), shared ? 1 : 0);
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(std::u16string(path)); it != entries_.end()) {
    UsbHandleEntry& e = it->second;
    if (!shared) {
      if (!e.exclusiveFree) {
        VONDRA_LOG_VERBOSE("%s: busy", "acquire");
        return UsbHandleEntry{nullptr, ERROR_BUSY, false, 0};
      }
      e.exclusiveFree = false;
    }
    ++e.refCount;
    VONDRA_LOG_VERBOSE("%s: handle = %p, ref = %hu", "acquire", static_cast<void*>(e.transport.get()), e.refCount);
    return e;
  }
  std::shared_ptr<UsbTransport> transport;
  const DWORD err = opener_(path, transport);
  // A success code without a transport becomes ERROR_GEN_FAILURE, so a failed entry always carries
  // an error. Nothing is stored, and the next Acquire tries again.
  if (err != ERROR_SUCCESS || !transport) {
    const DWORD e = err ? err : ERROR_GEN_FAILURE;
    VONDRA_LOG_VERBOSE("%s: errno = %u, createfile", "acquire", e);
    return UsbHandleEntry{nullptr, e, false, 0};
  }
  VONDRA_LOG_VERBOSE("%s: ok, handle = %p", "acquire", static_cast<void*>(transport.get()));
  // A shared first holder leaves the exclusive place free; an exclusive one takes it.
  UsbHandleEntry entry{std::move(transport), ERROR_SUCCESS, shared, 1};
  entries_.emplace(std::u16string(path), entry);
  return entry;
}

void UsbHandleTable::Release(const UsbTransport* transport, bool sharedHolder) {
  if (!transport) return;
  // The device closes under the lock, so a reopen of its path cannot find it still held.
  std::lock_guard lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    UsbHandleEntry& e = it->second;
    // The map is keyed by path, so the transport is found by scanning; an unknown one changes
    // nothing.
    if (e.transport.get() != transport) continue;
    if (e.refCount < 2) {
      entries_.erase(it);
    } else {
      --e.refCount;
      if (!sharedHolder) e.exclusiveFree = true;
    }
    return;
  }
}

// Returns a copy without counting a holder, so no Release belongs to it.
std::optional<UsbHandleEntry> UsbHandleTable::Lookup(std::u16string_view path) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(std::u16string(path));
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

std::size_t UsbHandleTable::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace vondra
