// The open-path rule over a fake file system and fake views, the local file system's
// link and comparison rules, and the Open Image filter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "opening/open_filter.h"
#include "opening/open_path.h"

namespace lumavist::opening {
namespace {

using frames::FrameKind;

// Decides outcomes without a real disk or window where it can: a test fills the fake's containers,
// calls OpenPath, then compares the returned outcome with what the fake recorded. The fake keeps
// activations, opened windows and message boxes apart, so a wrong side effect shows even when the
// outcome is right. The second part runs LocalFiles against real files, links, pipes and closed
// folders in a temporary directory that the fixture builds and removes around each test. The last
// part builds the dialog's filter string from a small format table, once for each value of the
// edition flag.
class FakeServices : public OpenPathServices {
 public:
  std::set<wxString> files;
  std::map<wxString, wxString> links;  // link -> target ("" when dangling)
  std::set<wxString> shown;            // paths open views show
  bool canCreate = true;

  // Both lists and `opened` keep call order, so comparing a whole vector catches an extra or a
  // missing call as well as a wrong one.
  std::vector<wxString> activated, boxes;
  std::vector<std::pair<FrameKind, wxString>> opened;

  std::map<wxString, wxString> notFiles;  // folders and pipes: path -> reason
  // A dangling link exists here because its own name is a key of `links`. Without that, the rule
  // would take it for a missing file and the dangling row of the table would fail.
  bool Exists(const wxString& path) const override {
    return files.count(path) || links.count(path) || notFiles.count(path);
  }
  // An empty string means nothing speaks against the path being a file, and an unknown path gets
  // the same answer.
  wxString NotAFileReason(const wxString& path) const override {
    const auto it = notFiles.find(path);
    return it == notFiles.end() ? wxString() : it->second;
  }
  // Follows one step. A dangling link and a path that is no link both give nullopt, so the caller
  // goes on with the path it was given.
  std::optional<wxString> ResolveLink(const wxString& path) const override {
    const auto it = links.find(path);
    if (it == links.end() || it->second.empty()) return std::nullopt;
    return it->second;
  }
  // Records successes alone; a refused activation leaves no trace and the rule is free to open a
  // window.
  bool ActivateOpenView(const wxString& path) override {
    if (!shown.count(path)) return false;
    activated.push_back(path);
    return true;
  }
  // With canCreate off nothing is recorded, and the false answer is what OpenPath reports as
  // NoWindow.
  bool OpenInNewWindow(FrameKind kind, const wxString& path) override {
    if (!canCreate) return false;
    opened.emplace_back(kind, path);
    return true;
  }
  void ShowMissingFile(const wxString& text) override { boxes.push_back(text); }
  // The brackets make the key visible in an expected box text: ids_filenofound comes back as
  // <ids_filenofound>.
  wxString Text(const char* key) const override { return wxString("<") + key + ">"; }
};

// Each row runs one path against the same small set of files. For "/d/link-to-shown" the link
// resolves to "/d/shown.png", which is in `shown`, so the outcome is Activated, `activated` holds
// the target rather than the link, and `opened` stays empty.
TEST(OpenPathRule, Cases) {
  struct Case {
    const char* what;
    wxString path;
    OpenOutcome outcome;
    std::optional<FrameKind> kind;  // the window opened
    wxString openedPath;            // the path handed to the view, or the one activated
  } cases[] = {
      {"image file", "/d/a.png", OpenOutcome::Opened, FrameKind::Image, "/d/a.png"},
      {"SER file", "/d/clip.ser", OpenOutcome::Opened, FrameKind::Ser, "/d/clip.ser"},
      {"SER in capitals", "/d/CLIP.SER", OpenOutcome::Opened, FrameKind::Ser, "/d/CLIP.SER"},
      {"the program's own recording plays", "/d/run.avi", OpenOutcome::Opened, FrameKind::Playback, "/d/run.avi"},
      {"an MP4 in capitals plays", "/d/RUN.MP4", OpenOutcome::Opened, FrameKind::Playback, "/d/RUN.MP4"},
      {"web address ending in .mp4", "https://h/x.mp4", OpenOutcome::Opened, FrameKind::Image, "https://h/x.mp4"},
      {"web address ending in .ser", "https://h/x.ser", OpenOutcome::Opened, FrameKind::Image, "https://h/x.ser"},
      {"web address, not looked up", "http://h/missing.png", OpenOutcome::Opened, FrameKind::Image,
       "http://h/missing.png"},
      {"already open", "/d/shown.png", OpenOutcome::Activated, std::nullopt, "/d/shown.png"},
      {"link to an open file activates the target", "/d/link-to-shown", OpenOutcome::Activated, std::nullopt,
       "/d/shown.png"},
      {"link opens its target", "/d/link-to-a", OpenOutcome::Opened, FrameKind::Image, "/d/a.png"},
      {"link to a SER file", "/d/link-to-ser", OpenOutcome::Opened, FrameKind::Ser, "/d/clip.ser"},
      {"dangling link opens as itself", "/d/dangling", OpenOutcome::Opened, FrameKind::Image, "/d/dangling"},
      {"empty path", "", OpenOutcome::Empty, std::nullopt, ""},
      {"a path with shell characters is only a name", "/d/$(rm -rf x);.png", OpenOutcome::Missing, std::nullopt,
       ""},
  };
  for (const Case& c : cases) {
    // A new fake for each row, since records left by one row would break the count of one opened
    // window in the next.
    FakeServices fs;
    // The web addresses of the table are in none of these containers, yet their rows expect
    // Opened: an address has to pass without the existence question.
    fs.files = {"/d/a.png", "/d/clip.ser", "/d/CLIP.SER", "/d/shown.png", "/d/run.avi", "/d/RUN.MP4"};
    fs.links = {{"/d/link-to-shown", "/d/shown.png"}, {"/d/link-to-a", "/d/a.png"},
                {"/d/link-to-ser", "/d/clip.ser"}, {"/d/dangling", ""}};
    fs.shown = {"/d/shown.png"};
    EXPECT_EQ(OpenPath(c.path, fs), c.outcome) << c.what;
    if (c.kind) {
      // Stops the test on a wrong count, because the next two lines index the first element.
      ASSERT_EQ(fs.opened.size(), 1u) << c.what;
      EXPECT_EQ(fs.opened[0].first, *c.kind) << c.what;
      EXPECT_EQ(fs.opened[0].second, c.openedPath) << c.what;
    } else {
      EXPECT_TRUE(fs.opened.empty()) << c.what;
    }
    if (c.outcome == OpenOutcome::Activated) {
      EXPECT_EQ(fs.activated, std::vector<wxString>{c.openedPath}) << c.what;
    }
    // A missing file does show a box; its exact text is compared in the next test.
    if (c.outcome != OpenOutcome::Missing) {
      EXPECT_TRUE(fs.boxes.empty()) << c.what;
    }
  }
}

TEST(OpenPathRule, MissingFileBoxAndNoWindow) {
  FakeServices fs;
  EXPECT_EQ(OpenPath("/d/gone.tif", fs), OpenOutcome::Missing);
  EXPECT_EQ(fs.boxes, std::vector<wxString>{"<ids_filenofound>\n/d/gone.tif"});
  EXPECT_TRUE(fs.opened.empty());

  // The same fake goes on, now with the file present but every window refused, so NoWindow cannot
  // be confused with Missing.
  fs.files = {"/d/a.png"};
  fs.canCreate = false;
  EXPECT_EQ(OpenPath("/d/a.png", fs), OpenOutcome::NoWindow);
}

// A folder named like a picture opens no window and says why; before, its reader threw and
// the program ended.
TEST(OpenPathRule, WhatIsNoFileOpensNoWindowAndSaysWhy) {
  FakeServices fs;
  fs.notFiles = {{"/d/pictures.png", "a folder"}, {"/d/pipe.tft", "a pipe"}};
  fs.links = {{"/d/link.jpg", "/d/pictures.png"}};
  EXPECT_EQ(OpenPath("/d/pictures.png", fs), OpenOutcome::NotAFile);
  EXPECT_EQ(OpenPath("/d/link.jpg", fs), OpenOutcome::NotAFile) << "a link is judged by its target";
  EXPECT_EQ(OpenPath("/d/pipe.tft", fs), OpenOutcome::NotAFile);
  EXPECT_TRUE(fs.opened.empty());
  // Three lines to a box: the text of the key, the reason, the path. The link's box names its
  // target, which is why the first two entries are equal.
  EXPECT_EQ(fs.boxes, (std::vector<wxString>{"<ids_erropenfile>\na folder\n/d/pictures.png",
                                             "<ids_erropenfile>\na folder\n/d/pictures.png",
                                             "<ids_erropenfile>\na pipe\n/d/pipe.tft"}));
}

// Gives each test a directory named after the process id, so test programs running side by side do
// not meet in it.
class LocalFileSystem : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("open-path-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "a.png") << "x";
    // Needs a file system that tells case apart; elsewhere this would overwrite a.png and no
    // second file would exist.
    std::ofstream(dir_ / "A.PNG") << "y";
    // create_symlink throws when the name is taken, so every test relies on TearDown having
    // removed the links of the one before.
    std::filesystem::create_symlink(dir_ / "a.png", dir_ / "link.png");
    // The target is not created, so the link is there while following it finds nothing.
    std::filesystem::create_symlink(dir_ / "nowhere.png", dir_ / "dangling.png");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  wxString P(const char* name) const { return wxString::FromUTF8((dir_ / name).string()); }
  std::filesystem::path dir_;
};

TEST_F(LocalFileSystem, LinksAndComparison) {
  EXPECT_TRUE(LocalFiles::Exists(P("a.png")));
  EXPECT_FALSE(LocalFiles::Exists(P("b.png")));
  EXPECT_EQ(LocalFiles::ResolveLink(P("link.png")), P("a.png"));
  EXPECT_EQ(LocalFiles::ResolveLink(P("dangling.png")), std::nullopt);
  EXPECT_EQ(LocalFiles::ResolveLink(P("a.png")), std::nullopt);
  // Names differing in case are different files here.
  EXPECT_NE(LocalFiles::ComparisonKey(P("a.png")), LocalFiles::ComparisonKey(P("A.PNG")));
  // The key drops a "." step, so two spellings of one path compare equal.
  EXPECT_EQ(LocalFiles::ComparisonKey(wxString::FromUTF8((dir_ / "." / "a.png").string())), P("a.png"));
  // An address comes back unchanged, capitals included. Normalising it as a path would fold its
  // double slash.
  EXPECT_EQ(LocalFiles::ComparisonKey("https://h/A.png"), "https://h/A.png");
}

TEST_F(LocalFileSystem, FoldersAndPipesAreNoFiles) {
  std::filesystem::create_directories(dir_ / "folder.png");
  ASSERT_EQ(::mkfifo((dir_ / "pipe.png").c_str(), 0600), 0);
  EXPECT_EQ(LocalFiles::NotAFileReason(P("a.png")), "");
  EXPECT_EQ(LocalFiles::NotAFileReason(P("link.png")), "");
  EXPECT_EQ(LocalFiles::NotAFileReason(P("b.png")), "") << "a missing file is the existence check's";
  // The reason is wording for the user, so one telling word is looked for and not the whole text.
  EXPECT_NE(LocalFiles::NotAFileReason(P("folder.png")).Find("folder"), wxNOT_FOUND);
  EXPECT_NE(LocalFiles::NotAFileReason(P("pipe.png")).Find("not a regular file"), wxNOT_FOUND);
}

// A file in a folder the program may not search is there, but cannot be looked at: it
// counts as there (its reader says why it cannot be read), never as "does not exist". Only
// a path that certainly names nothing is missing.
TEST_F(LocalFileSystem, OnlyCertainlyMissingPathsAreMissing) {
  std::filesystem::create_directories(dir_ / "closed");
  std::ofstream(dir_ / "closed" / "c.png") << "z";
  std::filesystem::permissions(dir_ / "closed", std::filesystem::perms::none);
  // Permission bits do not stop the superuser, for whom the folder would not be closed and the
  // check would show nothing.
  if (::geteuid() != 0) {
    EXPECT_TRUE(LocalFiles::Exists(P("closed/c.png")));
  }
  // The system reports ENOTDIR here and ENOENT for the next path. Both are certain, unlike the
  // EACCES of the closed folder.
  EXPECT_FALSE(LocalFiles::Exists(P("a.png/inside.png")));  // a file is no folder
  EXPECT_FALSE(LocalFiles::Exists(P("none/b.png")));
  // Access has to come back before TearDown, as remove_all could not list the closed folder and
  // would throw.
  std::filesystem::permissions(dir_ / "closed", std::filesystem::perms::owner_all);
}

// Six extensions over four known formats: tif and tiff share id 1 and must end up in one filter
// entry, while orphan points to id 30, which has no format info and must not appear.
class FakeFormats : public settings::ImageFormatLibrary {
 public:
  std::vector<settings::ExtensionFormat> ExtensionTable() const override {
    return {{"tif", 1}, {"tiff", 1}, {"jpg", 2}, {"png", 3}, {"xyz", 16}, {"orphan", 30}};
  }
  std::optional<settings::FormatInfo> GetFormatInfo(std::uint32_t id) const override {
    switch (id) {
      case 1: return settings::FormatInfo{1, "tif", "TIFF", "Tagged Image", 0};
      case 2: return settings::FormatInfo{2, "jpg", "JPEG", "JPEG Image", 0};
      case 3: return settings::FormatInfo{3, "png", "PNG", "Portable Network Graphics", 0};
      case 16: return settings::FormatInfo{16, "xyz", "XYZ", "Sixteen", 0};
      default: return std::nullopt;
    }
  }
  std::uint32_t FormatForPath(const wxString&) const override { return 0; }
  settings::IoptValue DefaultOptions(std::uint32_t) const override { return {}; }
};

// The flag changes the list in both directions: false keeps XYZ and adds TFT, true drops XYZ and
// adds SER and FITS in its place.
TEST(OpenImageFilter, PerEdition) {
  FakeFormats formats;
  const OpenFilter micro = BuildOpenImageFilter(formats, false, "All supported", "All Files (*.*)");
  EXPECT_EQ(micro.WxFilter(),
            "Tagged Image (*.tif;*.tiff)|*.tif;*.tiff|JPEG Image (*.jpg)|*.jpg|"
            "Portable Network Graphics (*.png)|*.png|Sixteen (*.xyz)|*.xyz|TFT (*.tft)|*.tft|"
            "All supported|*.tif;*.tiff;*.jpg;*.png;*.xyz;*.tft|All Files (*.*)|*.*");
  // Counted from zero: four library formats take 0 to 3, TFT takes 4, so 5 is the "All supported"
  // entry.
  EXPECT_EQ(micro.selected, 5);
  const OpenFilter astro = BuildOpenImageFilter(formats, true, "All supported", "All Files (*.*)");
  EXPECT_EQ(astro.WxFilter(),
            "Tagged Image (*.tif;*.tiff)|*.tif;*.tiff|JPEG Image (*.jpg)|*.jpg|"
            "Portable Network Graphics (*.png)|*.png|SER (*.ser)|*.ser|FITS (*.fit;*.fits)|*.fit;*.fits|"
            "All supported|*.tif;*.tiff;*.jpg;*.png;*.ser;*.fit;*.fits|All Files (*.*)|*.*");
  // Again "All supported", after three library formats (0 to 2), SER (3) and FITS (4).
  EXPECT_EQ(astro.selected, 5);
}

}  // namespace
}  // namespace lumavist::opening
