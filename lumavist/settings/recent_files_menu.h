// The recent-file list shown in a wxMenu: the "&Recent Files" sub-menu of the File menu,
// whose first item is the "No Recent Files" placeholder.
#pragma once

#include <wx/defs.h>

#include "settings/recent_files.h"

class wxMenu;

namespace lumavist::settings {

// wx menus take command ids up to 32767 only, so the class library's block from
// kFirstRecentFileCommand (57616) is wx's own file-history block here.
inline constexpr std::int32_t kWxFirstRecentFileCommand = wxID_FILE1;

class WxRecentFileMenu final : public RecentFileMenu {
 public:
  explicit WxRecentFileMenu(wxMenu* menu) : menu_(menu) {}
  std::optional<wxString> Label(std::int32_t commandId) const override;
  void SetLabel(std::int32_t commandId, const wxString& label) override;
  void Enable(std::int32_t commandId, bool enable) override;
  void Remove(std::int32_t commandId) override;
  void Insert(std::size_t position, std::int32_t commandId, const wxString& label) override;

 private:
  wxMenu* menu_;
};

// Rebuilds the list's items in `menu` from the position of its first recent-file
// command; does nothing when the menu has none. Call it when the menu is about to open.
void UpdateRecentFileMenu(RecentFileList& list, wxMenu* menu,
                          std::int32_t firstCommand = kWxFirstRecentFileCommand);

}  // namespace lumavist::settings
