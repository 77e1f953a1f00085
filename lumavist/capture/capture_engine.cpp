/*
 * Passes marker reads and writes to the engine while this holder's open is held, and copies the
 * engine's device array into lists with their own texts. EnumDevices keeps each list it builds
 * until the caller hands the same head pointer to FreeDevices, which finds the list by that
 * address.
 */
#include "capture/capture_engine.h"

#include <algorithm>

#include "platform/utf16.h"

namespace lumavist::capture {

HRESULT MarkerStore::Open(const wxString& company, const wxString& application) {
  // A second open changes nothing, even with other names, so one marker_fini in Close still
  // matches one marker_init.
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

const settings::RavekDeviceEntry* EngineDevices::EnumDevices() {
  RavekDeviceEntry* found = calls_.enumerate ? calls_.enumerate() : nullptr;
  auto list = std::make_unique<List>();
  for (const RavekDeviceEntry* d = found; d && d->id; ++d) {
    settings::RavekDeviceEntry e;
    // A deque does not move its elements when it grows at the end, so the c_str pointers kept in
    // the entries stay valid.
    e.id = list->texts.emplace_back(d->id).c_str();
    e.name = list->texts.emplace_back(d->name ? d->name : u"").c_str();
    e.kind = d->kind;
    e.subKind = d->family;
    if (d->kind == RAVEK_KIND_CAMERA_LIBRARY) {
      e.flags = d->model ? static_cast<const VondraModel*>(d->model)->flags : 0;
    } else if (d->kind == RAVEK_KIND_NETWORK_CAMERA) {
      e.flags = d->flags;
    }
    list->entries.push_back(e);
  }
  // Freed only after the loop, which reads texts and model flags from the engine's memory.
  if (found && calls_.free) calls_.free(found);
  if (list->entries.empty()) return nullptr;
  list->entries.push_back({});  // the end: an entry without id
  const settings::RavekDeviceEntry* head = list->entries.data();
  // Moving the unique_ptr leaves the List itself in place, so head stays valid.
  lists_.push_back(std::move(list));
  return head;
}

void EngineDevices::FreeDevices(const settings::RavekDeviceEntry* list) {
  std::erase_if(lists_, [&](const std::unique_ptr<List>& l) { return l->entries.data() == list; });
}

}  // namespace lumavist::capture
