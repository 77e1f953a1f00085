// Keyboard shortcuts of the main menu: the defaults the menu texts carry, the user's
// assignments kept in the profile, and putting them on the menu bar, whose items the
// toolkit makes act on their keys.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <wx/string.h>

#include "mainframe/menu_resource.h"

class wxMenuBar;
class wxKeyEvent;

namespace lumavist::settings {
class Profile;
}

namespace lumavist::mainframe {

// One key with its modifiers, as the toolkit's accelerators have them (wxACCEL_* flags,
// WXK_* or upper-case character codes).
struct ShortcutKey {
  int flags = 0;
  int code = 0;
  auto operator<=>(const ShortcutKey&) const = default;

  // The key as a menu shows it in the interface language ("Ctrl+Shift+K").
  wxString Text() const;
  // The untranslated form kept in the profile.
  wxString RawText() const;
  // A key from either form; nothing for text that names no key.
  static std::optional<ShortcutKey> Parse(const wxString& text);
  // The key a key press gives; nothing for a lone modifier, and for a printable key
  // without Ctrl or Alt (it would stop that character from being typed anywhere).
  static std::optional<ShortcutKey> FromKeyPress(int keyCode, int modifiers);
};

// Which keys start which command (program command ids). A key starts one command at most.
class ShortcutTable {
 public:
  // The keys written after the tab of each item text of `menu`.
  static ShortcutTable FromMenu(const MenuResource& menu);

  const std::vector<ShortcutKey>& KeysOf(std::int32_t command) const;
  std::optional<std::int32_t> CommandOf(const ShortcutKey& key) const;
  // Gives `key` to `command` as its last key; the command that had it loses it.
  void Assign(std::int32_t command, const ShortcutKey& key);
  // False when the command did not have the key.
  bool Remove(std::int32_t command, const ShortcutKey& key);
  const std::map<std::int32_t, std::vector<ShortcutKey>>& Entries() const { return keys_; }
  bool operator==(const ShortcutTable&) const = default;

  // "command<TAB>key" lines, one per key, commands ascending and keys in their order.
  wxString Serialize() const;
  // Lines that name no command or no key are skipped.
  static ShortcutTable Parse(const wxString& text);

 private:
  std::map<std::int32_t, std::vector<ShortcutKey>> keys_;
};

// Where the table lives: "Workspace\Keyboard-<menu id>", value "Accelerators". Kept only
// while it differs from the defaults; a newer interface version drops it with the rest of
// the workspace.
wxString ShortcutSection(int menuId);
std::optional<ShortcutTable> LoadShortcuts(const settings::Profile& profile, int menuId);
void SaveShortcuts(const settings::Profile& profile, int menuId, const ShortcutTable& table,
                   const ShortcutTable& defaults);

// The menu-bar items get their command's first key after the tab of their text and the
// others as extra keys; an item whose command has none loses its key.
void ApplyShortcutsToMenuBar(wxMenuBar& bar, const ShortcutTable& table);

// The commands of the menu for the keyboard page: per top-level pop-up (its text without
// "&"), each item's command and text (without "&", "..." kept, key part dropped), in menu
// order, each command once per category.
struct ShortcutCommand {
  std::int32_t command = 0;
  wxString text;
};
struct ShortcutCategory {
  wxString name;
  std::vector<ShortcutCommand> commands;
};
std::vector<ShortcutCategory> ShortcutCategories(const MenuResource& menu);

}  // namespace lumavist::mainframe
