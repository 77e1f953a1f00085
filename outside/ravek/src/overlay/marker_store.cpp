/*
 * Holds the overlay settings in memory and mirrors them in the current user's profile. Open reads
 * the records from the key built out of the two names; until it has succeeded, the Get and Set
 * calls answer E_UNEXPECTED and CaptureAfter answers false. A setter checks its argument, writes
 * the profile and then updates the copy in memory. One mutex guards the key, the records and the
 * open flag.
 */
#include "overlay/marker_store.h"

#include <bit>
#include <cstring>
#include <vector>

#include "overlay/overlay.h"
#include "platform/registry.h"
#include "platform/utf16.h"

namespace ravek {
namespace {

// The records go to the profile byte for byte, as the Windows build writes them.
static_assert(std::endian::native == std::endian::little);

using platform::RegistryStore;
using platform::RegRoot;

template <typename Record>
Record Load(const std::string& key, const char* name, Record fallback) {
  const auto bytes = RegistryStore::GetBinary(RegRoot::CurrentUser, key, name);
  // The size must match exactly, because the bytes are copied straight over the record; a missing
  // or differently sized value gives the fallback.
  if (!bytes || bytes->size() != sizeof(Record)) return fallback;
  Record r;
  std::memcpy(&r, bytes->data(), sizeof r);
  return IsValid(r) ? r : fallback;
}

template <typename Record>
HRESULT Save(const std::string& key, const char* name, const Record& r) {
  std::vector<std::uint8_t> bytes(sizeof r);
  std::memcpy(bytes.data(), &r, sizeof r);
  const auto status = RegistryStore::SetValue(RegRoot::CurrentUser, key, name, platform::RegValue::Binary(bytes));
  return status == 0 ? S_OK : HRESULT_FROM_WIN32(status);
}

// A backslash would add another level to the key path that Open joins together.
bool UsableName(const std::u16string& name) { return !name.empty() && name.find(u'\\') == std::u16string::npos; }

}  // namespace

HRESULT MarkerStore::Open(std::uint64_t root, const std::u16string& company, const std::u16string& application) {
  if (root != RAVEK_HKEY_CURRENT_USER || !UsableName(company) || !UsableName(application)) return E_INVALIDARG;
  const std::string key =
      "Software\\" + platform::Utf16ToUtf8(company) + "\\" + platform::Utf16ToUtf8(application) + "\\Marker";
  // Everything is read into locals before the lock is taken, so other threads never see a
  // half-loaded set.
  const MarkerGeo geo = Load(key, kGeoValue, DefaultMarkerGeo());
  const MarkerText text = Load(key, kTextValue, DefaultMarkerText());
  const bool after = RegistryStore::GetDword(RegRoot::CurrentUser, key, kCaptureAfterValue).value_or(0) != 0;
  std::lock_guard lock(mutex_);
  key_ = key;
  geo_ = geo;
  text_ = text;
  captureAfter_ = after;
  open_ = true;
  return S_OK;
}

void MarkerStore::Close() {
  std::lock_guard lock(mutex_);
  // Key and records stay in memory: Key() still answers the last path, and the next Open replaces
  // them all.
  open_ = false;
}

bool MarkerStore::IsOpen() const {
  std::lock_guard lock(mutex_);
  return open_;
}

std::string MarkerStore::Key() const {
  std::lock_guard lock(mutex_);
  return key_;
}

HRESULT MarkerStore::GetGeo(MarkerGeo* geo) const {
  if (!geo) return E_POINTER;
  std::lock_guard lock(mutex_);
  if (!open_) return E_UNEXPECTED;
  *geo = geo_;
  return S_OK;
}

HRESULT MarkerStore::SetGeo(const MarkerGeo& geo) {
  if (!IsValid(geo)) return E_INVALIDARG;
  std::lock_guard lock(mutex_);
  if (!open_) return E_UNEXPECTED;
  const HRESULT hr = Save(key_, kGeoValue, geo);
  // A failed write leaves the old record in force, so memory and profile do not drift apart.
  if (SUCCEEDED(hr)) geo_ = geo;
  return hr;
}

HRESULT MarkerStore::GetText(MarkerText* text) const {
  if (!text) return E_POINTER;
  std::lock_guard lock(mutex_);
  if (!open_) return E_UNEXPECTED;
  *text = text_;
  return S_OK;
}

HRESULT MarkerStore::SetText(const MarkerText& text) {
  if (!IsValid(text)) return E_INVALIDARG;
  std::lock_guard lock(mutex_);
  if (!open_) return E_UNEXPECTED;
  const HRESULT hr = Save(key_, kTextValue, text);
  if (SUCCEEDED(hr)) text_ = text;
  return hr;
}

bool MarkerStore::CaptureAfter() const {
  std::lock_guard lock(mutex_);
  // There is no error to return here, so a closed store reads as off, whatever was loaded before.
  return open_ && captureAfter_;
}

HRESULT MarkerStore::SetCaptureAfter(bool on) {
  std::lock_guard lock(mutex_);
  if (!open_) return E_UNEXPECTED;
  const auto status =
      RegistryStore::SetValue(platform::RegRoot::CurrentUser, key_, kCaptureAfterValue, platform::RegValue::Dword(on ? 1 : 0));
  if (status != 0) return HRESULT_FROM_WIN32(status);
  captureAfter_ = on;
  return S_OK;
}

MarkerStore& TheMarkerStore() {
  // Built on the first call; C++ guarantees one construction even when several threads arrive
  // together.
  static MarkerStore store;
  return store;
}

}  // namespace ravek
