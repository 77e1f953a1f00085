// Keyboard shortcuts without a display: the menu's own keys, assigning and removing, the
// stored form and the profile value that is kept only while it differs from the menu's.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <wx/accel.h>
#include <wx/defs.h>

#include "shell/command_ids.h"
#include "mainframe/keyboard_shortcuts.h"
#include "mainframe/menu_resource.h"
#include "mainframe/windows_dialog.h"
#include "settings/profile.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

namespace lumavist::mainframe {
namespace {

ShortcutKey Key(const char* text) {
  const auto key = ShortcutKey::Parse(text);
  EXPECT_TRUE(key.has_value()) << text;
  return key.value_or(ShortcutKey{});
}

std::size_t ItemsWithKeys(const std::vector<MenuNode>& nodes) {
  std::size_t n = 0;
  for (const MenuNode& node : nodes)
    n += node.kind == MenuNode::Kind::Item && node.text.Find('\t') != wxNOT_FOUND ? 1 : ItemsWithKeys(node.children);
  return n;
}

TEST(Shortcuts, TheMenusOwnKeysPerEdition) {
  for (const bool astronomy : {false, true}) {
    SCOPED_TRACE(astronomy);
    const ShortcutTable table = ShortcutTable::FromMenu(MainMenuResource(astronomy));
    EXPECT_EQ(table.CommandOf(Key("Ctrl+O")), kCmdFileOpen);
    EXPECT_EQ(table.CommandOf(Key("Ctrl+S")), kCmdFileSave);
    EXPECT_EQ(table.CommandOf(Key("Ctrl+Z")), kCmdEditUndo);
    EXPECT_EQ(table.KeysOf(kCmdFileOpen), std::vector<ShortcutKey>{Key("Ctrl+O")});
    // A key is one command's only: no key is listed twice.
    std::size_t keys = 0;
    for (const auto& [command, list] : table.Entries()) {
      keys += list.size();
      for (const ShortcutKey& k : list) EXPECT_EQ(table.CommandOf(k), command);
    }
    // Every key the menu names is understood.
    EXPECT_EQ(keys, ItemsWithKeys(MainMenuResource(astronomy)));
  }
  // Items without a key part have none.
  const ShortcutTable table = ShortcutTable::FromMenu(MainMenuResource(false));
  EXPECT_TRUE(table.KeysOf(kCmdWindowsDialog).empty());
}

TEST(Shortcuts, AssignMovesTheKeyAndRemoveTakesItAway) {
  ShortcutTable table = ShortcutTable::FromMenu(MainMenuResource(false));
  const ShortcutTable defaults = table;
  // A new key is added after the command's own.
  table.Assign(kCmdFileOpen, Key("Ctrl+Shift+K"));
  EXPECT_EQ(table.KeysOf(kCmdFileOpen), (std::vector<ShortcutKey>{Key("Ctrl+O"), Key("Ctrl+Shift+K")}));
  // A key another command had moves: that command loses it.
  table.Assign(kCmdWindowsDialog, Key("Ctrl+S"));
  EXPECT_EQ(table.CommandOf(Key("Ctrl+S")), kCmdWindowsDialog);
  EXPECT_TRUE(table.KeysOf(kCmdFileSave).empty());
  // Assigning a command its own key again changes nothing.
  table.Assign(kCmdWindowsDialog, Key("Ctrl+S"));
  EXPECT_EQ(table.KeysOf(kCmdWindowsDialog).size(), 1u);
  EXPECT_TRUE(table.Remove(kCmdFileOpen, Key("Ctrl+O")));
  EXPECT_FALSE(table.Remove(kCmdFileOpen, Key("Ctrl+O")));
  EXPECT_FALSE(table.CommandOf(Key("Ctrl+O")).has_value());
  EXPECT_NE(table, defaults);
}

TEST(Shortcuts, KeyPresses) {
  const struct {
    int code, modifiers;
    std::optional<ShortcutKey> key;
  } cases[] = {
      {'k', wxMOD_CONTROL | wxMOD_SHIFT, ShortcutKey{wxACCEL_CTRL | wxACCEL_SHIFT, 'K'}},
      {'K', wxMOD_ALT, ShortcutKey{wxACCEL_ALT, 'K'}},
      {WXK_F5, wxMOD_NONE, ShortcutKey{0, WXK_F5}},
      {WXK_DELETE, wxMOD_SHIFT, ShortcutKey{wxACCEL_SHIFT, WXK_DELETE}},
      // A plain character would stop it being typed anywhere; a lone modifier is no key.
      {'K', wxMOD_NONE, std::nullopt},
      {'7', wxMOD_SHIFT, std::nullopt},
      {WXK_SPACE, wxMOD_NONE, std::nullopt},
      {WXK_CONTROL, wxMOD_CONTROL, std::nullopt},
      {WXK_SHIFT, wxMOD_SHIFT, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ShortcutKey::FromKeyPress(c.code, c.modifiers), c.key);
  }
  EXPECT_EQ(ShortcutKey::Parse("Ctrl+Shift+K"), (ShortcutKey{wxACCEL_CTRL | wxACCEL_SHIFT, 'K'}));
  EXPECT_FALSE(ShortcutKey::Parse("").has_value());
  EXPECT_FALSE(ShortcutKey::Parse("Ctrl+").has_value());
}

TEST(Shortcuts, StoredFormAndBadLines) {
  ShortcutTable table;
  table.Assign(30234, Key("Ctrl+Shift+K"));
  table.Assign(57601, Key("Ctrl+O"));
  table.Assign(57601, Key("F9"));
  // Untranslated key names, one key a line, commands ascending.
  EXPECT_EQ(table.Serialize(), "30234\tCtrl+Shift+K\n57601\tCtrl+O\n57601\tF9\n");
  EXPECT_EQ(ShortcutTable::Parse(table.Serialize()), table);
  // Lines without a command or a key are skipped; a key named twice goes to the later one.
  const ShortcutTable parsed =
      ShortcutTable::Parse("x\tCtrl+A\n0\tCtrl+B\n70000\tCtrl+C\n100\t\n100 Ctrl+D\n100\tBogus+Q\n200\tCtrl+E\n300\tCtrl+E\n");
  ASSERT_EQ(parsed.Entries().size(), 1u);
  EXPECT_EQ(parsed.CommandOf(Key("Ctrl+E")), 300);
}

TEST(Shortcuts, KeptInTheProfileOnlyWhileChanged) {
  testsupport::TempDir dir("shortcuts-profile");
  testsupport::ScopedEnv hkcu("VONDRA_HKCU_DIR", (dir.path() / "hkcu").string());
  settings::Profile profile("Software\\Varnoth\\ShortcutTest\\ShortcutTest");
  const ShortcutTable defaults = ShortcutTable::FromMenu(MainMenuResource(false));
  EXPECT_FALSE(LoadShortcuts(profile, kMainMenuMicroscope).has_value());
  ShortcutTable table = defaults;
  table.Assign(kCmdWindowsDialog, Key("Ctrl+Shift+W"));
  SaveShortcuts(profile, kMainMenuMicroscope, table, defaults);
  EXPECT_EQ(ShortcutSection(kMainMenuMicroscope), "Workspace\\Keyboard-128");
  EXPECT_EQ(LoadShortcuts(profile, kMainMenuMicroscope), table);
  // The other edition's menu keeps its own.
  EXPECT_FALSE(LoadShortcuts(profile, kMainMenuAstronomy).has_value());
  // Back to the menu's own keys: nothing is stored.
  SaveShortcuts(profile, kMainMenuMicroscope, defaults, defaults);
  EXPECT_FALSE(LoadShortcuts(profile, kMainMenuMicroscope).has_value());
  EXPECT_EQ(profile.GetString(ShortcutSection(kMainMenuMicroscope), "Accelerators"), "");
}

TEST(Shortcuts, CategoriesFollowTheMenu) {
  const MenuResource menu = MainMenuResource(false);
  const std::vector<ShortcutCategory> categories = ShortcutCategories(menu);
  ASSERT_FALSE(categories.empty());
  EXPECT_EQ(categories.front().name, "File");
  ASSERT_FALSE(categories.front().commands.empty());
  const ShortcutCommand& open = categories.front().commands.front();
  EXPECT_EQ(open.command, kCmdFileOpen);
  EXPECT_EQ(open.text, "Open Image...");
  for (const ShortcutCategory& c : categories)
    for (const ShortcutCommand& command : c.commands) {
      EXPECT_EQ(command.text.Find('\t'), wxNOT_FOUND);
      EXPECT_NE(command.command, 0);
      EXPECT_NE(command.command, kCmdFirstRecentFile);  // the recent files' placeholder
    }
}

}  // namespace
}  // namespace lumavist::mainframe
