// The marker store: the overlay settings every live capture starts from, kept in the
// profile for the whole process. Records are validated on the way in and on the way back
// from the profile, so a damaged profile value gives the defaults, never a bad record.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/wintypes.h"
#include "ravek/ravek.h"

namespace ravek {

class MarkerStore {
 public:
  // Loads the records from Software\<company>\<application>\Marker of HKCU. Names that
  // are empty or hold a backslash (they would name another key) are E_INVALIDARG.
  HRESULT Open(std::uint64_t root, const std::u16string& company, const std::u16string& application);
  void Close();
  bool IsOpen() const;

  HRESULT GetGeo(MarkerGeo* geo) const;
  HRESULT SetGeo(const MarkerGeo& geo);
  HRESULT GetText(MarkerText* text) const;
  HRESULT SetText(const MarkerText& text);
  bool CaptureAfter() const;
  HRESULT SetCaptureAfter(bool on);

  // The profile key and value names.
  static constexpr const char* kGeoValue = "Geo";
  static constexpr const char* kTextValue = "Text";
  static constexpr const char* kCaptureAfterValue = "CaptureAfter";
  std::string Key() const;

 private:
  mutable std::mutex mutex_;
  bool open_ = false;
  std::string key_;
  MarkerGeo geo_{};
  MarkerText text_{};
  bool captureAfter_ = false;
};

// The process's store, behind the marker_* functions.
MarkerStore& TheMarkerStore();

}  // namespace ravek
