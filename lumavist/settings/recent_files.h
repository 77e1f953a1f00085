// The recent-file list of the File menu: the last opened paths, newest first, kept in
// the profile section "Recent File List" as File1..File8, with a user-set maximum of
// entries shown (Settings/MaxRecentFiles).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <wx/string.h>

#include "settings/profile.h"

namespace lumavist::settings {

// Command of the first entry; the menu's "No Recent Files" placeholder has it too.
inline constexpr std::int32_t kFirstRecentFileCommand = 57616;

// The menu the list edits, by command id and position.
class RecentFileMenu {
 public:
  virtual ~RecentFileMenu() = default;
  virtual std::optional<wxString> Label(std::int32_t commandId) const = 0;
  virtual void SetLabel(std::int32_t commandId, const wxString& label) = 0;
  virtual void Enable(std::int32_t commandId, bool enable) = 0;
  // Removes the item with that command, when there is one.
  virtual void Remove(std::int32_t commandId) = 0;
  // Inserts an enabled item.
  virtual void Insert(std::size_t position, std::int32_t commandId, const wxString& label) = 0;
};

// The command-update record of the recent-file command block.
struct RecentFileMenuUpdate {
  RecentFileMenu* menu = nullptr;     // the menu holding the update's item
  RecentFileMenu* subMenu = nullptr;  // the item's sub-menu, when it opens one
  std::int32_t id = kFirstRecentFileCommand;  // running command id
  std::size_t index = 0;                      // running position
  bool enableChanged = false;
};

class RecentFileList {
 public:
  struct Options {
    wxString section = "Recent File List";
    wxString entryFormat = "File%d";  // numbered from 1
    std::size_t size = 8;
    std::int32_t start = 0;               // first number offset
    std::size_t maxDisplayLength = 30;
  };

  explicit RecentFileList(const Profile& profile);
  RecentFileList(const Profile& profile, Options options);

  // Reads the entries from the profile; WriteList replaces the section with the
  // entries that are not empty.
  void ReadList();
  void WriteList() const;

  // Sets the maximum; the entries from position `count` on are emptied, in memory and
  // in the profile, at once.
  void SetMaxCount(std::int32_t count);
  std::int32_t GetMaxCount() const { return maxCount_; }

  // Puts a path (made absolute) at the front; an equal entry moves there. Nothing
  // happens while the maximum is 0 or less. False when the path is refused (empty, or
  // 260 characters or more).
  bool Add(const wxString& path);
  void Remove(std::size_t index);

  std::size_t size() const { return names_.size(); }
  const wxString& operator[](std::size_t index) const { return names_[index]; }

  // The menu text of an entry: the file name when it lies in `currentDir`, else the
  // path abbreviated to the display length ("/home/.../dir/file"). False for an empty
  // entry.
  bool GetDisplayName(wxString& out, std::size_t index, const wxString& currentDir, bool atLeastName = true) const;

  // Rebuilds the entries' menu items, or shows the disabled placeholder when the list
  // is empty. The first overload reads the current folder.
  void UpdateMenu(RecentFileMenuUpdate& update);
  void UpdateMenu(RecentFileMenuUpdate& update, const wxString& currentDir);

 private:
  wxString EntryKey(std::size_t index) const;

  Profile profile_;
  Options options_;
  std::vector<wxString> names_;
  std::int32_t maxCount_;
  wxString placeholder_;  // the menu's own "No Recent Files" text, once read
};

// Preferences: writes Settings/MaxRecentFiles, then applies the count when it differs
// from the list's maximum.
void SetMaxRecentFiles(RecentFileList& list, const Profile& profile, std::uint32_t count);
std::int32_t GetMaxRecentFiles(const RecentFileList& list);
// Exit: with Settings/ClearRecentFiles set the list is emptied before it is written back.
void ApplyClearRecentFiles(RecentFileList& list, const Profile& profile);

// Numbered menu text of an entry: "&1 " .. "&9 ", "1&0 ", then "11 " ..; '&' in the name doubled.
wxString RecentFileMenuText(std::int32_t number, const wxString& displayName);

}  // namespace lumavist::settings
