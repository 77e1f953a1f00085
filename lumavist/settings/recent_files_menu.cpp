/*
 * Lets RecentFileList edit a real wxMenu through the RecentFileMenu interface.
 * UpdateRecentFileMenu finds the position of the first recent-file command, wraps the menu in an
 * adapter that lives only for that call, and lets the list rebuild its items from there.
 */
#include "settings/recent_files_menu.h"

#include <algorithm>

#include <wx/menu.h>

namespace lumavist::settings {

std::optional<wxString> WxRecentFileMenu::Label(std::int32_t commandId) const {
  const wxMenuItem* item = menu_->FindItem(commandId);
  if (!item) return std::nullopt;
  return item->GetItemLabel();
}

void WxRecentFileMenu::SetLabel(std::int32_t commandId, const wxString& label) {
  if (menu_->FindItem(commandId)) menu_->SetLabel(commandId, label);
}

void WxRecentFileMenu::Enable(std::int32_t commandId, bool enable) {
  if (menu_->FindItem(commandId)) menu_->Enable(commandId, enable);
}

void WxRecentFileMenu::Remove(std::int32_t commandId) {
  // Destroy also deletes the item, where wxMenu's Remove would only detach it and leave it to the
  // caller.
  if (menu_->FindItem(commandId)) menu_->Destroy(commandId);
}

void WxRecentFileMenu::Insert(std::size_t position, std::int32_t commandId, const wxString& label) {
  // The position is capped at the item count, which means appending.
  menu_->Insert(std::min(position, menu_->GetMenuItemCount()), commandId, label);
}

void UpdateRecentFileMenu(RecentFileList& list, wxMenu* menu, std::int32_t firstCommand) {
  if (!menu) return;
  const wxMenuItemList& items = menu->GetMenuItems();
  std::size_t position = 0;
  for (const wxMenuItem* item : items) {
    if (item->GetId() == firstCommand) break;
    ++position;
  }
  // Running off the end means that no item has the command, so there is no place to insert at.
  if (position == items.size()) return;
  WxRecentFileMenu adapter(menu);
  RecentFileMenuUpdate update;
  update.menu = &adapter;
  update.id = firstCommand;
  update.index = position;
  list.UpdateMenu(update);
}

}  // namespace lumavist::settings
