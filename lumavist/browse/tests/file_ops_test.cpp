// File operations on real files: copies and moves never overwrite or lose anything, failures
// leave the sources as they were, delete goes to the trash; and the folder watch sees
// folders come and go.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "browse/file_ops.h"
#include "browse/folder_watch.h"
#include "testsupport/temp_dir.h"

namespace lumavist::browse {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteFile;

// Runs the file operations on real files in a temporary folder and then reads the folder back to
// see what each call left there. Read gives a file's bytes and Listing the names in a folder, so a
// test can pin both what exists and what it holds. The operations on several files return a report
// whose failed and created lists are checked beside the disk itself. The last tests cover the
// property rows, the text form of copied files, and FolderWatch, whose events are taken after each
// change.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Directory iteration has no fixed order, so the names are sorted to make them comparable with a
// literal list.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileOps, CopyAndMoveTakeFreeNamesAndKeepEveryByte) {
  TempDir dir("file-ops");
  WriteFile(dir / "src" / "a.png", "alpha");
  WriteFile(dir / "src" / "b.tif", std::string(300000, 'b'));
  WriteFile(dir / "dst" / "a.png", "older a");
  // The link sits among the sources to show that a copy makes a link again and not a second copy
  // of b.tif.
  fs::create_symlink(dir / "src" / "b.tif", dir / "src" / "l.tif");

  FileOpReport r = CopyInto({dir / "src" / "a.png", dir / "src" / "b.tif", dir / "src" / "l.tif"}, dir / "dst");
  EXPECT_TRUE(r.failed.empty());
  // A space sorts before a dot, so "a (2).png" comes ahead of "a.png". Only a.png was taken in
  // dst; the other two keep their names.
  EXPECT_EQ(Listing(dir / "dst"), (std::vector<std::string>{"a (2).png", "a.png", "b.tif", "l.tif"}));
  EXPECT_EQ(Read(dir / "dst" / "a.png"), "older a");
  EXPECT_EQ(Read(dir / "dst" / "a (2).png"), "alpha");
  EXPECT_EQ(Read(dir / "dst" / "b.tif"), std::string(300000, 'b'));
  EXPECT_TRUE(fs::is_symlink(dir / "dst" / "l.tif"));
  EXPECT_EQ(Read(dir / "src" / "a.png"), "alpha");

  // Copy into the same folder: a second file beside the first.
  r = CopyInto({dir / "src" / "a.png"}, dir / "src");
  // An assertion that ends the test, because the next line indexes the list.
  ASSERT_EQ(r.created.size(), 1u);
  EXPECT_EQ(r.created[0], dir / "src" / "a (2).png");

  // By now dst holds a.png and "a (2).png", so the moved file becomes "a (3).png". The second
  // source already lies in dst, and moving it there is neither a failure nor a rename.
  r = MoveInto({dir / "src" / "a.png", dir / "dst" / "b.tif"}, dir / "dst");
  EXPECT_TRUE(r.failed.empty());
  EXPECT_FALSE(fs::exists(dir / "src" / "a.png"));
  EXPECT_EQ(Read(dir / "dst" / "a (3).png"), "alpha");
  EXPECT_EQ(Read(dir / "dst" / "b.tif"), std::string(300000, 'b'));  // already there: stays
}

TEST(FileOps, FailuresLeaveEverythingInPlace) {
  TempDir dir("file-ops");
  WriteFile(dir / "src" / "a.png", "alpha");
  fs::create_directories(dir / "src" / "sub");
  // Into a file, into nowhere, a folder as the source, a missing source.
  FileOpReport r = CopyInto({dir / "src" / "a.png"}, dir / "src" / "a.png");
  EXPECT_EQ(r.failed.size(), 1u);
  // Each source is reported by itself: one entry for the folder and one for the missing file.
  r = CopyInto({dir / "src" / "sub", dir / "src" / "missing.png"}, dir / "dst");
  EXPECT_EQ(r.failed.size(), 2u);
  // The target folder does not exist. A move must find that out before it gives up the source,
  // which is read again below.
  r = MoveInto({dir / "src" / "a.png"}, dir / "nowhere");
  ASSERT_EQ(r.failed.size(), 1u);
  EXPECT_FALSE(r.failed[0].reason.empty());
  EXPECT_TRUE(r.created.empty());
  EXPECT_EQ(Read(dir / "src" / "a.png"), "alpha");
  EXPECT_EQ(Listing(dir / "src"), (std::vector<std::string>{"a.png", "sub"}));  // no half copies

  if (::geteuid() == 0) return;  // permissions do not bind root
  fs::create_directories(dir / "locked");
  // Read and search permission without write: the folder can still be listed below, but no entry
  // can be made in it.
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(CopyInto({dir / "src" / "a.png"}, dir / "locked").failed.size(), 1u);
  EXPECT_EQ(MoveInto({dir / "src" / "a.png"}, dir / "locked").failed.size(), 1u);
  EXPECT_EQ(Read(dir / "src" / "a.png"), "alpha");
  EXPECT_TRUE(Listing(dir / "locked").empty());
  // Gives the owner full access again before the temporary folder goes out of scope.
  fs::permissions(dir / "locked", fs::perms::owner_all);
}

TEST(FileOps, RenameRefusesTakenAndBadNames) {
  TempDir dir("file-ops");
  WriteFile(dir / "a.png", "a");
  WriteFile(dir / "b.png", "b");
  // RenameFile answers with the reason for a refusal, and an empty string means success.
  EXPECT_EQ(RenameFile(dir / "a.png", "b.png"), "a file of that name already exists");
  // The last of these would put the file into another folder, as a separator makes it a path and
  // not a name.
  for (const char* bad : {"", ".", "..", "x/y.png"}) EXPECT_FALSE(RenameFile(dir / "a.png", bad).empty()) << bad;
  EXPECT_EQ(Read(dir / "a.png"), "a");
  EXPECT_EQ(Read(dir / "b.png"), "b");
  EXPECT_EQ(RenameFile(dir / "a.png", "c.png"), "");
  EXPECT_EQ(Read(dir / "c.png"), "a");
  EXPECT_FALSE(fs::exists(dir / "a.png"));
}

TEST(FileOps, DeleteGoesToTheTrashAndForGoodRemovesLinksOnly) {
  TempDir dir("file-ops");
  WriteFile(dir / "pics" / "a.png", "alpha");
  // The same file name in a second folder, so that the two collide once both are in the trash.
  WriteFile(dir / "pics" / "again" / "a.png", "second");
  const fs::path trash = dir / "data" / "Trash";
  FileOpReport r = MoveToTrash({dir / "pics" / "a.png", dir / "pics" / "again" / "a.png"}, trash);
  ASSERT_TRUE(r.failed.empty()) << r.failed[0].reason;
  // The trash numbers a taken name after the extension, "a.png.2", unlike the "a (2).png" of
  // copies and moves.
  EXPECT_EQ(Listing(trash / "files"), (std::vector<std::string>{"a.png", "a.png.2"}));
  EXPECT_EQ(Read(trash / "files" / "a.png"), "alpha");
  const std::string info = Read(trash / "info" / "a.png.trashinfo");
  // The closing newline makes the search match the whole line, so a longer path that starts the
  // same way would not pass.
  std::string path = "Path=";
  path.append((dir / "pics" / "a.png").string()).append("\n");
  // Searching backwards from position 0 can match only at the start, so this asks whether the text
  // begins with the header.
  EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
  EXPECT_NE(info.find(path), std::string::npos) << info;
  EXPECT_NE(info.find("DeletionDate="), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "pics" / "a.png"));
  struct stat st {};
  ASSERT_EQ(::stat(trash.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  r = MoveToTrash({dir / "pics" / "gone.png"}, trash);
  EXPECT_EQ(r.failed.size(), 1u);

  WriteFile(dir / "t.png", "target");
  fs::create_symlink(dir / "t.png", dir / "pics" / "l.png");
  EXPECT_TRUE(DeleteForGood({dir / "pics" / "l.png"}).failed.empty());
  // is_symlink looks at the link itself, where exists would follow it to the target.
  EXPECT_FALSE(fs::is_symlink(dir / "pics" / "l.png"));
  EXPECT_EQ(Read(dir / "t.png"), "target");
}

TEST(FileOps, LinksNeverReplaceFilesAndAskAboutLinks) {
  TempDir dir("file-ops");
  WriteFile(dir / "src" / "a.png", "alpha");
  WriteFile(dir / "src" / "b.png", "beta");
  WriteFile(dir / "src" / "c.png", "gamma");
  WriteFile(dir / "dst" / "a.png", "a file of the same name");
  WriteFile(dir / "elsewhere" / "b.png", "other b");
  // Two kinds of taken name: a.png in dst is a regular file, while b.png is a link to another
  // folder. Only the second is a question for the callback.
  fs::create_symlink(dir / "elsewhere" / "b.png", dir / "dst" / "b.png");
  const std::vector<fs::path> sources = {dir / "src" / "a.png", dir / "src" / "b.png", dir / "src" / "c.png"};

  // The answer for the taken link, and what the folder holds after.
  struct Case {
    // The answer the callback gives, the folder b.png links to afterwards, and whether the source
    // after it, c.png, was still linked.
    LinkConflict answer;
    const char* bLinksTo;
    bool cMade;
  } cases[] = {
      {LinkConflict::Replace, "src", true},
      {LinkConflict::Skip, "elsewhere", true},
      {LinkConflict::Stop, "elsewhere", false},
  };
  // Each round starts from the same folder: the links of the round before are removed and b.png
  // points to elsewhere again. Removing a name that is not there, as in the first round, is no
  // error.
  for (const Case& c : cases) {
    fs::remove(dir / "dst" / "a (2).png");
    fs::remove(dir / "dst" / "c.png");
    fs::remove(dir / "dst" / "b.png");
    fs::create_symlink(dir / "elsewhere" / "b.png", dir / "dst" / "b.png");
    std::vector<fs::path> asked;
    // The callback receives the taken path in dst, not the source, and is asked once in each
    // round.
    const FileOpReport r = LinkInto(sources, dir / "dst", [&](const fs::path& p) {
      asked.push_back(p);
      return c.answer;
    });
    EXPECT_TRUE(r.failed.empty());
    EXPECT_EQ(asked, (std::vector<fs::path>{dir / "dst" / "b.png"}));
    // The file of the same name stays; the link takes the next free name.
    EXPECT_EQ(Read(dir / "dst" / "a.png"), "a file of the same name");
    EXPECT_EQ(fs::read_symlink(dir / "dst" / "a (2).png"), dir / "src" / "a.png");
    EXPECT_EQ(fs::read_symlink(dir / "dst" / "b.png"), dir / c.bLinksTo / "b.png");
    // Stop ends the work at b.png, so c.png is not linked. The link made for a.png before it
    // stays, and the report still has no failures.
    EXPECT_EQ(fs::is_symlink(dir / "dst" / "c.png"), c.cMade);
    if (c.cMade) {
      EXPECT_EQ(Read(dir / "dst" / "c.png"), "gamma");
    }
  }
  // A link to a file in its own folder: beside it, never in its place.
  const FileOpReport r = LinkInto({dir / "src" / "c.png"}, dir / "src", nullptr);
  // The taken name is a regular file, so the null callback is not needed and the next free name is
  // used.
  ASSERT_EQ(r.created, (std::vector<fs::path>{dir / "src" / "c (2).png"}));
  EXPECT_EQ(Read(dir / "src" / "c.png"), "gamma");
  EXPECT_EQ(Read(dir / "src" / "c (2).png"), "gamma");
}

TEST(FileOps, DropKindFollowsTheKeysAndDropsKeepEveryFile) {
  // Alt, or Ctrl with Shift, links; Ctrl alone copies; everything else moves. With own set, copy
  // and move turn into None while a link is still made: own with Ctrl gives None, own with Ctrl
  // and Shift gives Link.
  const struct {
    bool own, ctrl, shift, alt;
    DropKind kind;
  } keys[] = {
      {false, false, false, false, DropKind::Move}, {false, true, false, false, DropKind::Copy},
      {false, true, true, false, DropKind::Link},   {false, false, false, true, DropKind::Link},
      {false, false, true, false, DropKind::Move},  {true, false, false, false, DropKind::None},
      {true, true, false, false, DropKind::None},   {true, true, true, false, DropKind::Link},
      {true, false, false, true, DropKind::Link},
  };
  for (const auto& k : keys)
    EXPECT_EQ(DropKindFor(k.own, k.ctrl, k.shift, k.alt), k.kind) << k.own << k.ctrl << k.shift << k.alt;

  TempDir dir("file-ops");
  WriteFile(dir / "src" / "a.png", "alpha");
  WriteFile(dir / "src" / "b.png", "beta");
  WriteFile(dir / "dst" / "a.png", "older a");
  // The copy has to come before the move, since the move takes a.png out of src. The copy becomes
  // "a (2).png" and the move "a (3).png", because "a.png" was taken from the start.
  EXPECT_TRUE(DropInto({dir / "src" / "a.png"}, dir / "dst", DropKind::Copy, nullptr).failed.empty());
  EXPECT_TRUE(DropInto({dir / "src" / "b.png"}, dir / "dst", DropKind::Link, nullptr).failed.empty());
  EXPECT_TRUE(DropInto({dir / "src" / "a.png"}, dir / "dst", DropKind::Move, nullptr).failed.empty());
  EXPECT_TRUE(DropInto({dir / "src" / "b.png"}, dir / "dst", DropKind::None, nullptr).created.empty());
  EXPECT_EQ(Listing(dir / "dst"), (std::vector<std::string>{"a (2).png", "a (3).png", "a.png", "b.png"}));
  EXPECT_EQ(Read(dir / "dst" / "a.png"), "older a");
  EXPECT_EQ(Read(dir / "dst" / "a (2).png"), "alpha");
  EXPECT_EQ(Read(dir / "dst" / "a (3).png"), "alpha");
  EXPECT_TRUE(fs::is_symlink(dir / "dst" / "b.png"));
  // Only the moved file has left src; the linked one stays, and the drop of kind None changed
  // nothing.
  EXPECT_EQ(Listing(dir / "src"), (std::vector<std::string>{"b.png"}));
}

TEST(FileOps, PropertiesListTheFileOnDisk) {
  TempDir dir("file-ops");
  WriteFile(dir / "pics" / "m31.tif", std::string(1234567, 'x'));
  ::chmod((dir / "pics" / "m31.tif").c_str(), 0640);
  fs::create_symlink(dir / "pics" / "m31.tif", dir / "pics" / "link.tif");
  using Rows = std::vector<std::pair<std::string, std::string>>;
  // Width, height and bits per pixel are handed in by the caller; the file holds only x
  // characters, so they cannot come from its content.
  Rows rows = FileProperties(dir / "pics" / "m31.tif", {4000, 3000, 24});
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0], (std::pair<std::string, std::string>{"Name", "m31.tif"}));
  EXPECT_EQ(rows[1].second, (dir / "pics").string());
  EXPECT_EQ(rows[2], (std::pair<std::string, std::string>{"Type", "TIF picture"}));
  EXPECT_EQ(rows[3], (std::pair<std::string, std::string>{"Size", "1,234,567 bytes"}));
  EXPECT_EQ(rows[4].first, "Modified");
  // The time differs from run to run, so only the length of its text is checked.
  EXPECT_EQ(rows[4].second.size(), 19u);
  // Mode 0640 written out: 6 is rw- for the owner, 4 is r-- for the group, 0 is --- for others.
  EXPECT_EQ(rows[5], (std::pair<std::string, std::string>{"Permissions", "rw-r-----"}));
  EXPECT_EQ(rows[6], (std::pair<std::string, std::string>{"Picture", "4000 x 3000 pixels"}));
  EXPECT_EQ(rows[7], (std::pair<std::string, std::string>{"Bits per pixel", "24"}));
  // A link names its target and gives the target's size; no picture facts when unknown.
  rows = FileProperties(dir / "pics" / "link.tif", {});
  // Eight rows, less the two about the picture, plus one for the link target, make seven. The new
  // row stands at index 2, which moves the size from index 3 to 4.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[2], (std::pair<std::string, std::string>{"Link to", (dir / "pics" / "m31.tif").string()}));
  EXPECT_EQ(rows[4].second, "1,234,567 bytes");
  EXPECT_TRUE(FileProperties(dir / "pics" / "gone.tif", {}).empty());
}

TEST(FileOps, CopiedFilesTextRoundTrips) {
  // The second name has a byte that is not valid UTF-8 and a percent sign, so paths must be
  // handled as raw bytes and the escape sign must itself be escaped.
  const std::vector<fs::path> files = {"/p/a b.png", std::string("/p/\xff%.tif")};
  const std::string text = CopiedFilesText(true, files);
  // The first line is the verb and each further line one URI: a space becomes %20, the byte 0xFF
  // becomes %FF and the percent sign %25. Slashes stay as they are.
  EXPECT_EQ(text, "cut\nfile:///p/a%20b.png\nfile:///p/%FF%25.tif");
  bool cut = false;
  EXPECT_EQ(ParseCopiedFiles(text, cut), files);
  EXPECT_TRUE(cut);
  // The closing newline adds no empty path. The flag is true from the call before, so the check
  // below also shows that the parser clears it.
  EXPECT_EQ(ParseCopiedFiles("copy\nfile:///x.png\n", cut), (std::vector<fs::path>{"/x.png"}));
  EXPECT_FALSE(cut);
  // A plain URI list (another program's copy), other hosts and damaged escapes.
  EXPECT_EQ(ParseCopiedFiles("file:///a.png\r\nfile://host/b.png\nhttp://x/c.png\nfile:///d%2.png", cut),
            (std::vector<fs::path>{"/a.png", "/d%2.png"}));
}

TEST(FolderWatch, SeesFoldersCreatedAndDeleted) {
  TempDir dir("folder-watch");
  FolderWatch watch;
  ASSERT_TRUE(watch.Ok());
  ASSERT_TRUE(watch.Watch(dir.path()));
  // A folder that cannot be watched is refused without disturbing the watch already set, which the
  // next events show.
  EXPECT_FALSE(watch.Watch(dir / "missing"));
  fs::create_directory(dir / "new");
  std::vector<FolderEvent> events = watch.Take(2000);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].folder, dir.path());
  EXPECT_EQ(events[0].name, "new");
  EXPECT_TRUE(events[0].isDirectory);
  // Creation and deletion arrive as the same kind of event; gone tells them apart.
  EXPECT_FALSE(events[0].gone);
  fs::remove(dir / "new");
  events = watch.Take(2000);
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(events[0].gone);
  // Events are handed out once, so nothing is left after the two calls above.
  EXPECT_TRUE(watch.Take(0).empty());
}

}  // namespace
}  // namespace lumavist::browse
