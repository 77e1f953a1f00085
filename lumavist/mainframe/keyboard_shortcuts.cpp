/*
 * Moves key assignments between three forms: the text after the tab in a menu item, a
 * ShortcutTable in memory, and lines of text in the profile. Both text forms are read through
 * ShortcutKey::Parse, and ShortcutTable::Assign keeps a key from having two holders. The finished
 * table is written back onto the menu bar, where the first key of a command becomes label text and
 * the rest become extra accelerators.
 */
#include "mainframe/keyboard_shortcuts.h"

#include <algorithm>

#include <wx/accel.h>
#include <wx/defs.h>
#include <wx/menu.h>
#include <wx/tokenzr.h>

#include "shell/command_ids.h"
#include "settings/profile.h"

namespace lumavist::mainframe {
namespace {

wxAcceleratorEntry EntryOf(const ShortcutKey& key) { return wxAcceleratorEntry(key.flags, key.code); }

// Empty when there is no tab, which ShortcutKey::Parse turns into no key.
wxString KeyPartOf(const wxString& text) {
  const int tab = text.Find('\t');
  return tab == wxNOT_FOUND ? wxString() : text.Mid(static_cast<size_t>(tab) + 1);
}

wxString LabelOf(const wxString& text) {
  const int tab = text.Find('\t');
  return tab == wxNOT_FOUND ? text : text.Left(static_cast<size_t>(tab));
}

// Walks depth first in menu order. When two items carry the same key the earlier one keeps it,
// hence the CommandOf check: Assign alone would move the key to the later item.
void CollectDefaults(const std::vector<MenuNode>& nodes, ShortcutTable& table) {
  for (const MenuNode& n : nodes) {
    if (n.kind == MenuNode::Kind::Popup) CollectDefaults(n.children, table);
    if (n.kind != MenuNode::Kind::Item || n.command == 0) continue;
    if (const auto key = ShortcutKey::Parse(KeyPartOf(n.text)))
      if (!table.CommandOf(*key)) table.Assign(n.command, *key);
  }
}

// The recent-file entries change with every file opened: no key belongs to them.
bool IsRecentFileCommand(std::int32_t command) {
  return command >= kCmdFirstRecentFile && command < kCmdFirstRecentFile + kRecentFileCount;
}

// The recursion shares `out`, so a command repeated in a nested pop-up is listed once, with the
// text met first.
void CollectCommands(const std::vector<MenuNode>& nodes, std::vector<ShortcutCommand>& out) {
  for (const MenuNode& n : nodes) {
    if (n.kind == MenuNode::Kind::Popup) CollectCommands(n.children, out);
    if (n.kind != MenuNode::Kind::Item || n.command == 0 || IsRecentFileCommand(n.command)) continue;
    if (std::any_of(out.begin(), out.end(), [&n](const ShortcutCommand& c) { return c.command == n.command; }))
      continue;
    wxString text = LabelOf(n.text);
    // A doubled ampersand stands for a real one. It is parked as \x01 while the mnemonic marks are
    // removed, so "Cut && &Paste" becomes "Cut & Paste".
    text.Replace("&&", "\x01");
    text.Replace("&", "");
    text.Replace("\x01", "&");
    out.push_back({n.command, text});
  }
}

void ApplyToMenu(wxMenu& menu, const ShortcutTable& table) {
  for (wxMenuItem* item : menu.GetMenuItems()) {
    if (wxMenu* sub = item->GetSubMenu()) {
      ApplyToMenu(*sub, table);
      continue;
    }
    if (item->IsSeparator()) continue;
    const std::vector<ShortcutKey>& keys = table.KeysOf(FromWxId(item->GetId()));
    const wxString label = LabelOf(item->GetItemLabel());
    const wxString wanted = keys.empty() ? label : label + "\t" + keys.front().Text();
    // Extra keys of an earlier call are dropped first; otherwise applying a second table would
    // leave old keys working.
    item->ClearExtraAccels();
    if (item->GetItemLabel() != wanted) item->SetItemLabel(wanted);
    // Starts at 1 because the first key is already in the label.
    for (std::size_t i = 1; i < keys.size(); ++i) item->AddExtraAccel(EntryOf(keys[i]));
  }
}

}  // namespace

wxString ShortcutKey::Text() const { return EntryOf(*this).ToString(); }
wxString ShortcutKey::RawText() const { return EntryOf(*this).ToRawString(); }

std::optional<ShortcutKey> ShortcutKey::Parse(const wxString& text) {
  if (text.empty()) return std::nullopt;
  wxAcceleratorEntry entry;
  if (!entry.FromString(text) || entry.GetKeyCode() == 0) return std::nullopt;
  // Only these three modifiers are kept, so that keys compare equal whichever way they were
  // obtained.
  const ShortcutKey key{entry.GetFlags() & (wxACCEL_CTRL | wxACCEL_ALT | wxACCEL_SHIFT), entry.GetKeyCode()};
  // The toolkit skips a modifier it does not know and keeps the rest: "Bogus+Q" would
  // become a plain Q. Only text that names the key it gives is taken.
  if (text.CmpNoCase(key.RawText()) != 0 && text.CmpNoCase(key.Text()) != 0) return std::nullopt;
  return key;
}

// Takes wxMOD_* bits and returns wxACCEL_* flags, the form the tables hold, so the result can be
// looked up with CommandOf directly.
std::optional<ShortcutKey> ShortcutKey::FromKeyPress(int keyCode, int modifiers) {
  switch (keyCode) {
    case WXK_NONE: case WXK_SHIFT: case WXK_CONTROL: case WXK_ALT: case WXK_WINDOWS_LEFT: case WXK_WINDOWS_RIGHT:
    case WXK_WINDOWS_MENU: case WXK_CAPITAL: case WXK_NUMLOCK: case WXK_SCROLL:
      return std::nullopt;
    default: break;
  }
  int flags = 0;
  if (modifiers & wxMOD_CONTROL) flags |= wxACCEL_CTRL;
  if (modifiers & wxMOD_ALT) flags |= wxACCEL_ALT;
  if (modifiers & wxMOD_SHIFT) flags |= wxACCEL_SHIFT;
  // Codes 33 to 126. Function and arrow keys lie above this range and are accepted without a
  // modifier.
  const bool printable = keyCode > WXK_SPACE && keyCode < WXK_DELETE;
  // Shift alone is not enough, since Shift+A still types a character.
  if ((printable || keyCode == WXK_SPACE) && !(flags & (wxACCEL_CTRL | wxACCEL_ALT))) return std::nullopt;
  // Letters are stored in upper case: Ctrl with 'k' (107) gives 'K' (75), matching what Parse
  // yields.
  if (keyCode >= 'a' && keyCode <= 'z') keyCode -= 'a' - 'A';
  return ShortcutKey{flags, keyCode};
}

ShortcutTable ShortcutTable::FromMenu(const MenuResource& menu) {
  ShortcutTable table;
  CollectDefaults(menu, table);
  return table;
}

const std::vector<ShortcutKey>& ShortcutTable::KeysOf(std::int32_t command) const {
  // Gives commands without keys something lasting to refer to. A reference to a real entry must
  // not be kept across Assign or Remove, which may move or erase its keys.
  static const std::vector<ShortcutKey> none;
  const auto it = keys_.find(command);
  return it == keys_.end() ? none : it->second;
}

// Searches all commands; as a key has one holder at most, the first match is the only one.
std::optional<std::int32_t> ShortcutTable::CommandOf(const ShortcutKey& key) const {
  for (const auto& [command, keys] : keys_)
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) return command;
  return std::nullopt;
}

void ShortcutTable::Assign(std::int32_t command, const ShortcutKey& key) {
  if (const auto holder = CommandOf(key)) {
    // A key the command already has stays at its place, so its first key, the one the menu shows,
    // does not change.
    if (*holder == command) return;
    Remove(*holder, key);
  }
  keys_[command].push_back(key);
}

bool ShortcutTable::Remove(std::int32_t command, const ShortcutKey& key) {
  const auto it = keys_.find(command);
  if (it == keys_.end()) return false;
  const auto at = std::find(it->second.begin(), it->second.end(), key);
  if (at == it->second.end()) return false;
  it->second.erase(at);
  // No empty list stays behind. Otherwise a table whose command lost its last key would differ
  // from one where it never had any, and the comparison with the defaults in SaveShortcuts would
  // fail.
  if (it->second.empty()) keys_.erase(it);
  return true;
}

wxString ShortcutTable::Serialize() const {
  wxString text;
  for (const auto& [command, keys] : keys_)
    for (const ShortcutKey& key : keys) text << command << '\t' << key.RawText() << '\n';
  return text;
}

ShortcutTable ShortcutTable::Parse(const wxString& text) {
  ShortcutTable table;
  wxStringTokenizer lines(text, "\n", wxTOKEN_STRTOK);
  while (lines.HasMoreTokens()) {
    const wxString line = lines.GetNextToken();
    const int tab = line.Find('\t');
    if (tab == wxNOT_FOUND) continue;
    long command = 0;
    // The id must be a whole number from 1 to 65535; a bad line is dropped without losing the
    // others.
    if (!line.Left(static_cast<size_t>(tab)).ToLong(&command) || command <= 0 || command > 0xFFFF) continue;
    // Assign settles duplicates in favour of the later line: if 100 and then 200 name Ctrl+K, 200
    // ends up with it.
    if (const auto key = ShortcutKey::Parse(line.Mid(static_cast<size_t>(tab) + 1)))
      table.Assign(static_cast<std::int32_t>(command), *key);
  }
  return table;
}

wxString ShortcutSection(int menuId) { return wxString::Format("Workspace\\Keyboard-%d", menuId); }

std::optional<ShortcutTable> LoadShortcuts(const settings::Profile& profile, int menuId) {
  const wxString text = profile.GetString(ShortcutSection(menuId), "Accelerators");
  if (text.empty()) return std::nullopt;
  return ShortcutTable::Parse(text);
}

void SaveShortcuts(const settings::Profile& profile, int menuId, const ShortcutTable& table,
                   const ShortcutTable& defaults) {
  // The comparison includes the order of a command's keys, since that decides which one the menu
  // shows.
  if (table == defaults) profile.DeleteSection(ShortcutSection(menuId));
  else profile.WriteString(ShortcutSection(menuId), "Accelerators", table.Serialize());
}

void ApplyShortcutsToMenuBar(wxMenuBar& bar, const ShortcutTable& table) {
  for (std::size_t i = 0; i < bar.GetMenuCount(); ++i) ApplyToMenu(*bar.GetMenu(i), table);
}

std::vector<ShortcutCategory> ShortcutCategories(const MenuResource& menu) {
  std::vector<ShortcutCategory> categories;
  for (const MenuNode& n : menu) {
    if (n.kind == MenuNode::Kind::Separator) continue;
    ShortcutCategory category;
    category.name = LabelOf(n.text);
    category.name.Replace("&", "");
    // A plain item at the top level forms a category of its own, passed on as a list of one.
    if (n.kind == MenuNode::Kind::Popup) CollectCommands(n.children, category.commands);
    else CollectCommands({n}, category.commands);
    // A pop-up that yields no commands, such as one holding only recent files, gets no category.
    if (!category.commands.empty()) categories.push_back(std::move(category));
  }
  return categories;
}

}  // namespace lumavist::mainframe
