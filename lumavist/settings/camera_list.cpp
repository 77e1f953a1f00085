/*
 * Keeps the program's own copy of the capture devices and tells whether a rescan altered it. A
 * refresh notes the old signatures, copies each engine record, returns the engine's list and
 * compares. Kind, sub-kind and flags are updated but do not count as a change.
 */
#include "settings/camera_list.h"

#include "platform/utf16.h"

namespace lumavist::settings {

namespace {

wxString FromUtf16(const char16_t* text) {
  if (!text) return wxString();
  const std::string utf8 = platform::Utf16ToUtf8(text);
  return wxString::FromUTF8(utf8.data(), utf8.size());
}

// A device's identity for the change test: its id followed directly by its name.
std::vector<wxString> Signatures(const std::vector<CameraEntry>& entries) {
  std::vector<wxString> out;
  out.reserve(entries.size());
  for (const CameraEntry& e : entries) out.push_back(e.id + e.name);
  return out;
}

}  // namespace

bool CameraList::Refresh(DeviceEnumerator& engine, const std::vector<UvcCameraName>& uvcNames) {
  const std::vector<wxString> before = Signatures(entries_);
  entries_.clear();

  const RavekDeviceEntry* list = engine.EnumDevices();
  if (list) {
    for (const RavekDeviceEntry* d = list; d->id; ++d) {
      CameraEntry e;
      e.id = FromUtf16(d->id);
      bool named = false;
      if (d->kind == kDeviceKindUvc) {
        for (const UvcCameraName& pair : uvcNames) {
          // The first matching pair wins; one with an empty name is passed over, so the device can
          // keep the engine's name.
          if (!pair.name.empty() && e.id.find(pair.pidvid) != wxString::npos) {
            e.name = pair.name;
            named = true;
            break;
          }
        }
      }
      if (!named) e.name = FromUtf16(d->name);
      e.kind = d->kind;
      e.subKind = d->subKind;
      e.flags = d->flags;
      entries_.push_back(std::move(e));
    }
  }
  // Returned only after the loop has copied the texts, which belong to the engine.
  engine.FreeDevices(list);
  return Signatures(entries_) != before;
}

}  // namespace lumavist::settings
