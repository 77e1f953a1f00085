// The recent-file list: maximum, de-duplication, profile values, display names and the
// menu it builds.
#include "settings/recent_files.h"

#include <unistd.h>

#include "test_support.h"

namespace {

using namespace lumavist::settings;

// A menu as a list of items.
class FakeMenu : public RecentFileMenu {
 public:
  struct Item {
    std::int32_t id;
    wxString label;
    bool enabled;
  };
  std::vector<Item> items;

  // No value means that no item has this id, which differs from an item with an empty label.
  std::optional<wxString> Label(std::int32_t id) const override {
    for (const Item& i : items)
      if (i.id == id) return i.label;
    return std::nullopt;
  }
  void SetLabel(std::int32_t id, const wxString& label) override {
    for (Item& i : items)
      if (i.id == id) i.label = label;
  }
  void Enable(std::int32_t id, bool enable) override {
    for (Item& i : items)
      if (i.id == id) i.enabled = enable;
  }
  // Removes every item with the id, so an id inserted twice would not leave one behind.
  void Remove(std::int32_t id) override {
    std::erase_if(items, [&](const Item& i) { return i.id == id; });
  }
  // A position past the end is cut to the item count and so appends; a new item starts enabled.
  void Insert(std::size_t position, std::int32_t id, const wxString& label) override {
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(position, items.size())), {id, label, true});
  }
  std::vector<wxString> Labels() const {
    std::vector<wxString> out;
    for (const Item& i : items) out.push_back(i.label);
    return out;
  }
};

class RecentFiles : public settings_test::ProfileTest {
 protected:
  wxString File(const char* name) const { return dir_.wx() + "/" + name; }
  // The default "<missing>" tells a value that was never written, or was deleted, from one stored
  // as an empty text.
  wxString Stored(int n) const {
    return profile_.GetString("Recent File List", wxString::Format("File%d", n), "<missing>");
  }
  // Empty or never written: either reads back as no file.
  bool NoEntry(int n) const { return Stored(n) == "" || Stored(n) == "<missing>"; }
  // size() counts the slots, not the files: after three additions the fourth entry exists and is
  // empty.
  std::vector<wxString> Entries(const RecentFileList& list) const {
    std::vector<wxString> out;
    for (std::size_t i = 0; i < list.size(); ++i) out.push_back(list[i]);
    return out;
  }
  // A File menu's "Recent Files" popup, as the resources build it.
  FakeMenu PopupWithPlaceholder() const {
    FakeMenu m;
    m.items = {{kFirstRecentFileCommand, "No Recent Files", true}};
    return m;
  }
  // Each call starts with a fresh update record, so whatever survives from one menu update to the
  // next is kept by the list itself.
  void Update(RecentFileList& list, FakeMenu& menu, const wxString& cwd) {
    RecentFileMenuUpdate u;
    u.menu = &menu;
    list.UpdateMenu(u, cwd);
  }

  settings_test::TempDir dir_;
};

// Adding a, b, c and then b again gives b, c, a: the old entry moves and no slot is lost. Paths
// are compared after "." and ".." are resolved, so "/./sub/../a.tif" finds a.tif.
TEST_F(RecentFiles, AddMovesAnEqualEntryToTheFrontAndDropsTheOldest) {
  RecentFileList list(profile_);
  EXPECT_EQ(list.GetMaxCount(), 8);
  for (const char* n : {"a.tif", "b.tif", "c.tif"}) EXPECT_TRUE(list.Add(File(n)));
  EXPECT_TRUE(list.Add(File("b.tif")));
  EXPECT_EQ(Entries(list)[0], File("b.tif"));
  EXPECT_EQ(Entries(list)[1], File("c.tif"));
  EXPECT_EQ(Entries(list)[2], File("a.tif"));
  EXPECT_TRUE(Entries(list)[3].empty());
  // The same file under another spelling is the same entry.
  EXPECT_TRUE(list.Add(dir_.wx() + "/./sub/../a.tif"));
  EXPECT_EQ(Entries(list)[0], File("a.tif"));
  EXPECT_TRUE(Entries(list)[3].empty());

  // Ten new files pass through eight slots, so f0 and f1 fall off the end along with the earlier
  // entries.
  for (int i = 0; i < 10; ++i) list.Add(File(wxString::Format("f%d.png", i).utf8_str()));
  EXPECT_EQ(list[0], File("f9.png"));
  EXPECT_EQ(list[7], File("f2.png"));
}

// Six additions with a maximum of 4 keep f5 to f2. The slots above the maximum still exist and
// read as empty.
TEST_F(RecentFiles, MaximumCapsTheListAndItsProfileValues) {
  RecentFileList list(profile_);
  list.SetMaxCount(4);
  for (int i = 0; i < 6; ++i) list.Add(File(wxString::Format("f%d.tif", i).utf8_str()));
  const auto entries = Entries(list);
  EXPECT_EQ(entries[0], File("f5.tif"));
  EXPECT_EQ(entries[3], File("f2.tif"));
  for (std::size_t i = 4; i < 8; ++i) EXPECT_TRUE(entries[i].empty()) << i;
  for (int n = 5; n <= 8; ++n) EXPECT_TRUE(NoEntry(n)) << n;

  // From 8 to 2: entries 3 to 8 go at once, in memory and in the profile.
  RecentFileList full(profile_);
  for (int i = 0; i < 8; ++i) full.Add(File(wxString::Format("g%d.tif", i).utf8_str()));
  // The profile must hold all eight names first, or the emptying of File3 to File8 below would
  // show nothing.
  full.WriteList();
  EXPECT_EQ(Stored(8), File("g0.tif"));
  // Lowering the maximum writes to the profile at once, without WriteList. File3 to File8 become
  // empty texts, while File1 and File2 keep their names.
  full.SetMaxCount(2);
  EXPECT_EQ(full[1], File("g6.tif"));
  EXPECT_TRUE(full[2].empty());
  for (int n = 3; n <= 8; ++n) EXPECT_EQ(Stored(n), "") << n;
  EXPECT_EQ(Stored(2), File("g6.tif"));
  // Raising it again brings nothing back.
  full.SetMaxCount(8);
  EXPECT_TRUE(full[2].empty());
}

TEST_F(RecentFiles, MaximumWritesOnlyEntriesItEmpties) {
  // A fresh profile: nothing to empty, nothing written (each write rewrites the settings file).
  RecentFileList fresh(profile_);
  fresh.ReadList();
  fresh.SetMaxCount(4);
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(Stored(n), "<missing>") << n;

  // An entry the list dropped from memory (Remove) but the profile still names is emptied.
  RecentFileList list(profile_);
  // The newest comes first, so the profile gets c, b, a as File1 to File3.
  for (const char* n : {"a.tif", "b.tif", "c.tif"}) list.Add(File(n));
  list.WriteList();
  // Remove changes memory only: the list is now b, a, but File3 still names a.tif. SetMaxCount(2)
  // therefore has to look at the profile too, since the third slot in memory is already empty.
  list.Remove(0);
  EXPECT_EQ(Stored(3), File("a.tif"));
  list.SetMaxCount(2);
  EXPECT_EQ(Stored(3), "");
  RecentFileList reread(profile_);
  reread.ReadList();
  EXPECT_TRUE(reread[2].empty());
}

// Add still reports success when the maximum is zero, though the file is not kept. Its result
// tells whether the path was acceptable, not whether it is listed.
TEST_F(RecentFiles, MaximumZeroListsNothing) {
  RecentFileList list(profile_);
  list.SetMaxCount(0);
  EXPECT_TRUE(list.Add(File("a.tif")));
  EXPECT_TRUE(list[0].empty());
  FakeMenu menu = PopupWithPlaceholder();
  Update(list, menu, dir_.wx());
  ASSERT_EQ(menu.items.size(), 1u);
  EXPECT_EQ(menu.items[0].label, "No Recent Files");
  EXPECT_FALSE(menu.items[0].enabled);
}

// The stored setting is unsigned and the list's maximum signed, so 0xFFFFFFFF arrives as -1. It is
// kept as -1 but works like zero; trimming must not count back to a slot before the first.
TEST_F(RecentFiles, NegativeMaximumNeverTrimsBeforeTheList) {
  RecentFileList list(profile_);
  list.Add(File("a.tif"));
  SetMaxRecentFiles(list, profile_, 0xFFFFFFFFu);  // an unsigned setting that reads as -1
  EXPECT_EQ(profile_.GetUInt("Settings", "MaxRecentFiles", 0), 0xFFFFFFFFu);
  EXPECT_EQ(GetMaxRecentFiles(list), -1);
  EXPECT_TRUE(list[0].empty());
  EXPECT_TRUE(list.Add(File("b.tif")));
  EXPECT_TRUE(list[0].empty());
}

// An empty path and one of 261 characters, the slash plus 260, are refused and leave the list as
// it was.
TEST_F(RecentFiles, RefusedPaths) {
  RecentFileList list(profile_);
  EXPECT_FALSE(list.Add(""));
  EXPECT_FALSE(list.Add("/" + wxString('x', 260)));
  EXPECT_TRUE(list[0].empty());
}

// The path is resolved when it is added, against the folder current at that moment. A later change
// of folder does not alter the entry.
TEST_F(RecentFiles, RelativePathsBecomeAbsolute) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  RecentFileList list(profile_);
  list.Add("rel.tif");
  // The working directory belongs to the whole process, so it is put back before the comparison
  // and later tests are not affected.
  EXPECT_EQ(chdir(old), 0);
  // The temporary path may lead through a symbolic link, while the current directory is reported
  // resolved; canonical makes both sides agree.
  EXPECT_EQ(list[0], wxString::FromUTF8(std::filesystem::canonical(dir_.path()).string()) + "/rel.tif");
}

TEST_F(RecentFiles, ProfileRoundTripAndClearAtExit) {
  {
    RecentFileList list(profile_);
    list.Add(File("a.tif"));
    list.Add(File("b.tif"));
    // A value the list knows nothing of, which WriteList must remove with the rest of the old
    // section.
    profile_.WriteString("Recent File List", "File7", "stale");
    list.WriteList();
  }
  EXPECT_EQ(Stored(1), File("b.tif"));
  EXPECT_EQ(Stored(7), "<missing>");  // the section is replaced
  RecentFileList again(profile_);
  again.ReadList();
  EXPECT_EQ(again[0], File("b.tif"));
  EXPECT_EQ(again[1], File("a.tif"));

  // Without the ClearRecentFiles setting the call changes nothing. Once it is 1 the same call
  // empties the list, and WriteList then carries that to the profile.
  ApplyClearRecentFiles(again, profile_);
  EXPECT_EQ(again[0], File("b.tif"));
  profile_.WriteInt("Settings", "ClearRecentFiles", 1);
  ApplyClearRecentFiles(again, profile_);
  again.WriteList();
  RecentFileList next(profile_);
  next.ReadList();
  EXPECT_TRUE(next[0].empty());
}

// 20 is above the default of 8 and is neither cut in the profile nor in the list.
TEST_F(RecentFiles, SetMaxRecentFilesStoresWithoutClamping) {
  RecentFileList list(profile_);
  SetMaxRecentFiles(list, profile_, 20);
  EXPECT_EQ(profile_.GetUInt("Settings", "MaxRecentFiles", 0), 20u);
  EXPECT_EQ(GetMaxRecentFiles(list), 20);
}

// The mnemonic is the digit of 1 to 9, the 0 of 10, and absent in 12. An ampersand in the name is
// doubled so that the menu does not take it for another mnemonic.
TEST(RecentFileMenuText, NumbersAndAmpersands) {
  EXPECT_EQ(RecentFileMenuText(1, "a.tif"), "&1 a.tif");
  EXPECT_EQ(RecentFileMenuText(9, "a"), "&9 a");
  EXPECT_EQ(RecentFileMenuText(10, "a"), "1&0 a");
  EXPECT_EQ(RecentFileMenuText(12, "R&D.tif"), "12 R&&D.tif");
}

// A display name is relative to the folder passed in, and an empty slot has none.
TEST_F(RecentFiles, DisplayNames) {
  RecentFileList list(profile_);
  const wxString longPath = "/home/someone/pictures/2024/march/cells/slide-07.tif";
  list.Add(longPath);
  list.Add("/data/a.tif");
  wxString name;
  EXPECT_TRUE(list.GetDisplayName(name, 0, "/data"));
  EXPECT_EQ(name, "a.tif");  // in the current folder: the name alone
  EXPECT_TRUE(list.GetDisplayName(name, 0, "/other"));
  EXPECT_EQ(name, "/data/a.tif");  // fits in 30 characters
  // Middle folders give way to "..." while the root folder and the end of the path stay. The
  // result has 28 characters; keeping "march/" as well would make 34, over the limit of 30.
  EXPECT_TRUE(list.GetDisplayName(name, 1, "/"));
  EXPECT_EQ(name, "/home/.../cells/slide-07.tif");
  EXPECT_LE(name.length(), 30u);
  EXPECT_FALSE(list.GetDisplayName(name, 2, "/"));

  RecentFileList longName(profile_);
  // The name alone has 44 characters, so no shortening fits. By default it is shown regardless;
  // with the last argument false the call fails instead.
  longName.Add("/d/" + wxString('n', 40) + ".tif");
  EXPECT_TRUE(longName.GetDisplayName(name, 0, "/"));
  EXPECT_EQ(name, wxString('n', 40) + ".tif");  // at least the name
  EXPECT_FALSE(longName.GetDisplayName(name, 0, "/", false));
}

// The entries take the placeholder's position, so "&Clear" has to stay behind them however many
// there are.
TEST_F(RecentFiles, MenuShowsNumberedEntriesAndThePlaceholderWhenEmpty) {
  RecentFileList list(profile_);
  list.Add(File("R&D.tif"));
  list.Add(File("b.tif"));
  FakeMenu menu = PopupWithPlaceholder();
  menu.items.push_back({100, "&Clear", true});
  Update(list, menu, dir_.wx());
  EXPECT_EQ(menu.Labels(), (std::vector<wxString>{"&1 b.tif", "&2 R&&D.tif", "&Clear"}));
  EXPECT_EQ(menu.items[0].id, kFirstRecentFileCommand);
  EXPECT_EQ(menu.items[1].id, kFirstRecentFileCommand + 1);
  EXPECT_TRUE(menu.items[1].enabled);

  // Rebuilt, not doubled.
  list.Add(File("c.tif"));
  RecentFileMenuUpdate u;
  u.menu = &menu;
  list.UpdateMenu(u, dir_.wx());
  EXPECT_EQ(menu.Labels(), (std::vector<wxString>{"&1 c.tif", "&2 b.tif", "&3 R&&D.tif", "&Clear"}));
  EXPECT_TRUE(u.enableChanged);
  // Both end one past the last entry: three files use offsets 0 to 2, which leaves 3.
  EXPECT_EQ(u.id, kFirstRecentFileCommand + 3);
  EXPECT_EQ(u.index, 3u);

  // Emptied: the placeholder's own text, disabled, and no stale entries.
  list.SetMaxCount(0);
  Update(list, menu, dir_.wx());
  EXPECT_EQ(menu.Labels(), (std::vector<wxString>{"No Recent Files", "&Clear"}));
  EXPECT_FALSE(menu.items[0].enabled);
}

// The start offset is added to the position, so with 8 the first entry is number 9. Four entries
// then cover each form of the number: "&9", "1&0" and the plain 11 and 12.
TEST_F(RecentFiles, MenuNumbersFollowTheStartOffset) {
  RecentFileList::Options options;
  options.start = 8;
  RecentFileList list(profile_, options);
  for (const char* n : {"a", "b", "c", "d"}) list.Add(File(n));
  FakeMenu menu = PopupWithPlaceholder();
  Update(list, menu, dir_.wx());
  EXPECT_EQ(menu.Labels(), (std::vector<wxString>{"&9 d", "1&0 c", "11 b", "12 a"}));
}

// When a submenu is given, the entries go there and the parent menu stays untouched.
TEST_F(RecentFiles, SubMenuIsTheTarget) {
  RecentFileList list(profile_);
  list.Add(File("a.tif"));
  FakeMenu parent;
  FakeMenu popup = PopupWithPlaceholder();
  RecentFileMenuUpdate u;
  u.menu = &parent;
  u.subMenu = &popup;
  list.UpdateMenu(u, dir_.wx());
  EXPECT_TRUE(parent.items.empty());
  EXPECT_EQ(popup.Labels(), (std::vector<wxString>{"&1 a.tif"}));
}

}  // namespace
