#include "capture/capture_engine.h"

#include <algorithm>
#include <array>

#include "platform/utf16.h"

namespace lumavist::capture {
void MarkerStore::Open(const wxString&, const wxString&) { open_ = true; }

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
