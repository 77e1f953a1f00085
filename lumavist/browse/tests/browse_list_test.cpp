// The browse list: which files are listed, sort orders, the change check and the status texts.
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "browse/browse_list.h"
#include "testsupport/temp_dir.h"

namespace lumavist::browse {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Matches the case exactly, so b.JPG is listed only if the scan hands over the extension as it is
// written in the name.
bool Pictures(std::string_view ext) { return ext == "png" || ext == "tif" || ext == "JPG"; }

std::vector<std::string> Names(const std::vector<BrowseEntry>& entries) {
  std::vector<std::string> names;
  for (const BrowseEntry& e : entries) names.push_back(e.path.filename().string());
  return names;
}

BrowseEntry Entry(const std::string& path, std::int32_t w = 0, std::int32_t h = 0) {
  static std::uint64_t serial = 1000;
  BrowseEntry e;
  e.path = path;
  e.thumbs.imageWidth = w;
  e.thumbs.imageHeight = h;
  e.flags = kEntryDone;
  // The counter is static, so serials stay distinct across all entries the tests make.
  e.serial = ++serial;
  return e;
}

TEST(BrowseList, ScanListsPicturesAndLinksToThem) {
  TempDir dir("browse-scan");
  testsupport::WriteFile(dir / "a.png", "x");
  testsupport::WriteFile(dir / "b.JPG", "x");
  testsupport::WriteFile(dir / "notes.txt", "x");
  testsupport::WriteFile(dir / "noext", "x");
  // A control character and a byte that is not valid UTF-8: the name must come through the scan
  // byte for byte.
  testsupport::WriteFile(dir / std::string("odd\x01\xff name.tif"), "x");
  testsupport::WriteFile(dir / "other" / "far.png", "x");
  fs::create_directory(dir / "sub.png");  // a folder, whatever its name
  // A link is judged by its target's extension, not its own: this one is listed although lnk is no
  // picture type, and text.png below is not. The target lies in a subfolder, which the scan does
  // not list by itself.
  fs::create_symlink(dir / "other" / "far.png", dir / "link.lnk");
  fs::create_symlink(dir / "notes.txt", dir / "text.png");  // its target is no picture
  // Two links that name each other, so neither resolves to a file; the scan must leave both out
  // and still report no error.
  fs::create_symlink(dir / "loop1.png", dir / "loop2.png");
  fs::create_symlink(dir / "loop2.png", dir / "loop1.png");
  fs::create_symlink(dir / "missing.png", dir / "dangling.png");

  std::error_code ec;
  std::vector<BrowseEntry> entries = ScanFolder(dir.path(), Pictures, ec);
  EXPECT_FALSE(ec);
  // A directory is read in no fixed order, so the list is sorted before it is compared.
  SortEntries(entries, SortKey::Name, 0, nullptr);
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"a.png", "b.JPG", "link.lnk", "odd\x01\xff name.tif"}));
  EXPECT_EQ(entries[2].Source(), dir / "other" / "far.png");
  EXPECT_TRUE(entries[0].target.empty());

  // New files are appended at the end, once.
  testsupport::WriteFile(dir / "0new.png", "x");
  EXPECT_TRUE(ScanFolderForNewFiles(entries, dir.path(), Pictures));
  EXPECT_FALSE(ScanFolderForNewFiles(entries, dir.path(), Pictures));
  EXPECT_EQ(Names(entries).back(), "0new.png");

  EXPECT_TRUE(ScanFolder(dir / "nowhere", Pictures, ec).empty());
  EXPECT_TRUE(ec);
  // Root reads folders whatever their permission bits, so the refusal can only be seen as another
  // user.
  if (::geteuid() != 0) {
    fs::permissions(dir / "other", fs::perms::none);
    EXPECT_TRUE(ScanFolder(dir / "other", Pictures, ec).empty());
    EXPECT_TRUE(ec);
    // Gives the access back, as a folder without it cannot be emptied.
    fs::permissions(dir / "other", fs::perms::owner_all);
  }
}

TEST(BrowseList, ChangeCheckSeesGoneTouchedAndRetargetedFiles) {
  TempDir dir("browse-change");
  testsupport::WriteFile(dir / "a.png", "x");
  testsupport::WriteFile(dir / "b.png", "x");
  testsupport::WriteFile(dir / "c.png", "x");
  fs::create_symlink(dir / "b.png", dir / "l.png");
  std::error_code ec;
  std::vector<BrowseEntry> entries = ScanFolder(dir.path(), Pictures, ec);
  SortEntries(entries, SortKey::Name, 0, nullptr);
  ASSERT_EQ(Names(entries), (std::vector<std::string>{"a.png", "b.png", "c.png", "l.png"}));
  for (BrowseEntry& e : entries) {
    e.flags |= kEntryDone;
    e.thumbs.large = {1, 1, {1, 2, 3, 0}};
  }
  // No write time has been recorded yet, so there is nothing to compare with and the entry counts
  // as unchanged.
  EXPECT_EQ(CheckEntryChanged(entries[0]), EntryChange::Unchanged);  // never looked at yet
  for (BrowseEntry& e : entries) e.writeNs = WriteTimeNs(e.Source(), ec);

  fs::remove(dir / "a.png");
  // A time far from the present differs from the recorded one however coarse the file system's
  // clock is; a second write could fall on the same tick.
  const utimbuf later{2000000000, 2000000000};
  ::utime((dir / "b.png").c_str(), &later);
  fs::remove(dir / "l.png");
  fs::create_symlink(dir / "c.png", dir / "l.png");

  EXPECT_EQ(CheckEntryChanged(entries[0]), EntryChange::Gone);
  EXPECT_EQ(CheckEntryChanged(entries[1]), EntryChange::Changed);
  // A changed entry loses its done flag and its pixels, so that the thumbnail is made anew.
  EXPECT_FALSE(entries[1].Done());
  EXPECT_TRUE(entries[1].thumbs.large.empty());
  EXPECT_EQ(CheckEntryChanged(entries[2]), EntryChange::Unchanged);
  EXPECT_TRUE(entries[2].Done());
  EXPECT_EQ(CheckEntryChanged(entries[3]), EntryChange::Changed);
  // The check also takes over the new target, so Source() then names c.png.
  EXPECT_EQ(entries[3].target, dir / "c.png");
}

TEST(BrowseList, SortOrders) {
  // An extension without a type gets -1 and so sorts before tif and png, which puts c.xyz first in
  // the Type case.
  const auto rank = [](std::string_view ext) { return ext == "tif" ? 0 : ext == "png" ? 1 : -1; };
  struct Case {
    SortKey key;
    std::vector<std::string> want;
  };
  // 100 x 100 twice (ties go by path), 50 x 200 (10,000 pixels too, but narrower), 40 x 300.
  const Case cases[] = {
      {SortKey::Name, {"/f/Z.png", "/f/a.tif", "/f/b.png", "/f/c.xyz"}},
      {SortKey::Type, {"/f/c.xyz", "/f/a.tif", "/f/Z.png", "/f/b.png"}},
      {SortKey::Size, {"/f/c.xyz", "/f/a.tif", "/f/b.png", "/f/Z.png"}},
      {SortKey::Width, {"/f/Z.png", "/f/c.xyz", "/f/a.tif", "/f/b.png"}},
      {SortKey::Height, {"/f/a.tif", "/f/b.png", "/f/c.xyz", "/f/Z.png"}},
  };
  // The Name case puts Z.png before a.tif, so capitals come first, as in byte order. In the Size
  // case Z.png comes last with 40 x 300 = 12,000 pixels against 10,000 for the others.
  for (const Case& c : cases) {
    std::vector<BrowseEntry> entries = {Entry("/f/b.png", 100, 100), Entry("/f/a.tif", 100, 100),
                                        Entry("/f/c.xyz", 50, 200), Entry("/f/Z.png", 40, 300)};
    SortEntries(entries, c.key, 0, rank);
    std::vector<std::string> got;
    for (const BrowseEntry& e : entries) got.push_back(e.path.string());
    std::vector<std::string> want = c.want;
    EXPECT_EQ(got, want) << static_cast<int>(c.key);
    // Descending is the exact reverse.
    EXPECT_TRUE(SortEntries(entries, c.key, 1, rank));
    got.clear();
    for (const BrowseEntry& e : entries) got.push_back(e.path.string());
    std::reverse(want.begin(), want.end());
    EXPECT_EQ(got, want) << "descending " << static_cast<int>(c.key);
    // The return value tells whether the order changed: the same sort a second time moves nothing.
    EXPECT_FALSE(SortEntries(entries, c.key, 1, rank));
  }
}

TEST(BrowseList, RefreshPeriodAndStatusTexts) {
  // The four results fit twice the argument, held between 2000 and 4000: 1500 gives 3000, while
  // 500 and 2500 meet the limits.
  EXPECT_EQ(RefreshPeriodMs(500), 2000);
  EXPECT_EQ(RefreshPeriodMs(1500), 3000);
  EXPECT_EQ(RefreshPeriodMs(2500), 4000);
  EXPECT_EQ(RefreshPeriodMs(100000), 4000);

  std::vector<BrowseEntry> e = {Entry("/f/a.png", 640, 480), Entry("/f/b.png", 640, 480), Entry("/f/c.png", 10, 10)};
  std::uint32_t counter = 0;
  EXPECT_EQ(CountText(e), "0, 3");
  EXPECT_EQ(SizeText(e, "x"), "");
  SetSelected(e[1], true, counter);
  // With exactly one picture selected the text is its place in the list, counted from 1, and a
  // slash. With none or several it is the number selected, a comma and the total.
  EXPECT_EQ(CountText(e), "2/3");
  EXPECT_EQ(NameText(e), "b.png");
  EXPECT_EQ(SizeText(e, "x"), "640 x 480");
  SetSelected(e[0], true, counter);
  EXPECT_EQ(e[1].selectOrder, 1u);
  EXPECT_EQ(e[0].selectOrder, 2u);
  EXPECT_EQ(CountText(e), "2, 3");
  EXPECT_EQ(NameText(e), "");
  EXPECT_EQ(SizeText(e, "x"), "640 x 480");
  SetSelected(e[2], true, counter);
  EXPECT_EQ(SizeText(e, "x"), "");
  // Sizes that differ gave an empty text just before; one selected entry still unread takes
  // precedence over that.
  e[0].flags &= ~kEntryDone;
  EXPECT_EQ(SizeText(e, "x"), "Waiting...");

  std::vector<BrowseEntry> links = {Entry("/f/l.png"), Entry("/f/m.png")};
  links[0].target = "/f/t.png";
  links[1].target = "/g/t.png";
  SetSelected(links[0], true, counter);
  // A target in the link's own folder is shown by its file name, one in another folder by its full
  // path.
  EXPECT_EQ(NameText(links), "l.png --> t.png");
  SetSelected(links[0], false, counter);
  SetSelected(links[1], true, counter);
  EXPECT_EQ(NameText(links), "m.png --> /g/t.png");
}

// The colour composite wants a selection of read pictures of one size, each of a depth the
// composite takes; its files come in display order with their selection numbers.
TEST(BrowseList, CompositeSelectionRule) {
  struct Pic {
    std::int32_t w, h, bits;
    std::uint16_t grey;
    bool done;
  };
  struct Case {
    const char* what;
    std::vector<Pic> selected;
    bool ready;
  };
  // The grey flag decides for the shallow depths: 8 bits pass with flag 2 and fail with 0. The
  // deeper 24, 30 and 48 bits pass without it, but 32 does not.
  const Case cases[] = {
      {"nothing selected", {}, false},
      {"one 24-bit picture", {{8, 4, 24, 0, true}}, true},
      {"deep and grey of one size", {{8, 4, 48, 0, true}, {8, 4, 8, 2, true}, {8, 4, 30, 0, true}}, true},
      {"grey of fewer bits", {{8, 4, 1, 2, true}}, true},
      {"a colour palette", {{8, 4, 24, 0, true}, {8, 4, 8, 0, true}}, false},
      {"32 bits", {{8, 4, 32, 0, true}}, false},
      {"sizes differ", {{8, 4, 24, 0, true}, {8, 5, 24, 0, true}}, false},
      {"one not read yet", {{8, 4, 24, 0, true}, {8, 4, 24, 0, false}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<BrowseEntry> entries;
    entries.push_back(Entry("/f/unselected.png", 3, 3));  // another size, 0 bits: never counts
    std::uint32_t counter = 0;
    for (std::size_t i = 0; i < c.selected.size(); ++i) {
      const Pic& p = c.selected[i];
      BrowseEntry e = Entry("/f/" + std::to_string(i) + ".png", p.w, p.h);
      e.thumbs.bitCount = p.bits;
      e.thumbs.greyFlag = p.grey;
      if (!p.done) e.flags &= ~kEntryDone;
      SetSelected(e, true, counter);
      entries.push_back(std::move(e));
    }
    EXPECT_EQ(CompositeSelectionReady(entries), c.ready);
    // A selection that is not ready yields no files at all, not just the fitting ones.
    EXPECT_EQ(CompositeFiles(entries).size(), c.ready ? c.selected.size() : 0u);
  }

  // C, A and B selected in that order; a link goes by its picture.
  std::vector<BrowseEntry> entries{Entry("/f/a.png", 6, 2), Entry("/f/b.png", 6, 2), Entry("/f/c.png", 6, 2)};
  entries[1].target = "/g/b.tif";
  for (BrowseEntry& e : entries) e.thumbs.bitCount = 24;
  std::uint32_t counter = 0;
  // The counter gives c 1, a 2 and b 3, while the files below come back as a, b, c: position and
  // selectOrder are independent.
  for (std::size_t i : {2u, 0u, 1u}) SetSelected(entries[i], true, counter);
  const std::vector<CompositeFile> files = CompositeFiles(entries);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].path, "/f/a.png");
  EXPECT_EQ(files[1].path, "/g/b.tif");
  EXPECT_EQ(files[2].path, "/f/c.png");
  EXPECT_LT(files[2].selectOrder, files[0].selectOrder);
  EXPECT_LT(files[0].selectOrder, files[1].selectOrder);
}

}  // namespace
}  // namespace lumavist::browse
