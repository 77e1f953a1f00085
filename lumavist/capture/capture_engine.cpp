#include "capture/capture_engine.h"

#include <algorithm>
#include <array>

#include "platform/utf16.h"

namespace lumavist::capture {

HRESULT MarkerStore::Open(const wxString& company, const wxString& application) {
  if (open_) return S_FALSE;
  const std::u16string c = platform::Utf8ToUtf16(company.utf8_string());
  const std::u16string a = platform::Utf8ToUtf16(application.utf8_string());
  const HRESULT hr = marker_init(RAVEK_HKEY_CURRENT_USER, c.c_str(), a.c_str());
  open_ = SUCCEEDED(hr);
  return hr;
}

void MarkerStore::Close() {
  if (!open_) return;
  marker_fini();
  open_ = false;
}

HRESULT MarkerStore::GetGeo(MarkerGeo* geo) const { return open_ ? marker_get_geo(geo) : E_UNEXPECTED; }
HRESULT MarkerStore::SetGeo(const MarkerGeo& geo) { return open_ ? marker_set_geo(&geo) : E_UNEXPECTED; }
HRESULT MarkerStore::GetText(MarkerText* text) const { return open_ ? marker_get_txt(text) : E_UNEXPECTED; }
HRESULT MarkerStore::SetText(const MarkerText& text) { return open_ ? marker_set_txt(&text) : E_UNEXPECTED; }
bool MarkerStore::CaptureAfter() const { return open_ && marker_get_captureafter() != FALSE; }
HRESULT MarkerStore::SetCaptureAfter(bool on) { return open_ ? marker_set_captureafter(on ? TRUE : FALSE) : E_UNEXPECTED; }

const settings::RavekDeviceEntry* CameraLibraryDevices::EnumDevices() {
  if (!enumV2_) return nullptr;
  std::array<::DeviceEntry, VONDRA_MAX_DEVICES> found{};
  const std::uint32_t reported = enumV2_(found.data());
  const std::size_t count = std::min<std::size_t>(reported, found.size());
  if (count == 0) return nullptr;

  auto list = std::make_unique<List>();
  list->ids.reserve(count);
  list->names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    list->ids.emplace_back(platform::FieldText(found[i].id));
    list->names.emplace_back(platform::FieldText(found[i].displayname));
  }
  for (std::size_t i = 0; i < count; ++i) {
    settings::RavekDeviceEntry e;
    e.id = list->ids[i].c_str();
    e.name = list->names[i].c_str();
    e.kind = kCameraKindLibrary;
    e.flags = found[i].model ? found[i].model->flags : 0;
    list->entries.push_back(e);
  }
  list->entries.push_back({});  // the end: an entry without id
  const settings::RavekDeviceEntry* head = list->entries.data();
  lists_.push_back(std::move(list));
  return head;
}

void CameraLibraryDevices::FreeDevices(const settings::RavekDeviceEntry* list) {
  std::erase_if(lists_, [&](const std::unique_ptr<List>& l) { return l->entries.data() == list; });
}

}  // namespace lumavist::capture
