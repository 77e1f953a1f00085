// Automatic file names: time stamps, numbering, folders, extensions by format and layer
// size, the format's default options, and uniqueness against files and queued names.
#include "settings/auto_naming.h"

#include <chrono>
#include <ctime>

#include "platform/clock.h"
#include "test_support.h"

namespace {

using namespace lumavist::settings;
using namespace std::chrono;
using settings_test::FakeFormats;
using settings_test::TempDir;
using settings_test::Touch;

// 5 March 2024, 14:07:09.123 UTC.
const system_clock::time_point kWhen = sys_days{year{2024} / March / 5} + hours{14} + minutes{7} + seconds{9} +
                                       milliseconds{123};

// Pins the process to UTC for the life of the object, so that kWhen, given in UTC, reads 14:07:09
// from ToLocalTime on a machine in any zone. TZ belongs to the whole process, so two overlapping
// objects must end in reverse order to leave the first value behind.
class UtcZone {
 public:
  UtcZone() {
    // The value is copied before setenv, which may invalidate the pointer getenv returned. An
    // unset TZ leaves saved_ empty, which the destructor tells apart from a TZ that is set but
    // blank.
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~UtcZone() {
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    // The C library keeps its own zone data; tzset makes it take up the restored variable.
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// Patterns 0 to 5 have their own layout. Numbers outside the range, here 9 and -1, come out like
// pattern 5, the longest form.
TEST(TimeStamp, PatternsOfTheNameFormats) {
  UtcZone utc;
  const LocalTime t = ToLocalTime(kWhen);
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.millisecond, 123);
  const std::pair<int, const char*> cases[] = {
      {0, "240305140709"},          {1, "20240305140709"},          {2, "24-03-05-14-07-09"},
      {3, "2024-03-05-14-07-09"},   {4, "20240305140709123"},       {5, "2024-03-05-14-07-09-123"},
      {9, "2024-03-05-14-07-09-123"}, {-1, "2024-03-05-14-07-09-123"},
  };
  for (const auto& [pattern, text] : cases) EXPECT_EQ(FormatTimeStamp(pattern, t), text) << pattern;

  // Without a time argument FormatTimeStamp reads the platform clock, so a virtual one is put in
  // its place. Advance counts milliseconds: 1000 turns 09.123 into 10.123, which pattern 4 writes
  // as the ending 10123.
  platform::VirtualClock clock(0, kWhen);
  platform::ScopedClock use(clock);
  EXPECT_EQ(FormatTimeStamp(3), "2024-03-05-14-07-09");
  clock.Advance(1000);
  EXPECT_EQ(FormatTimeStamp(4), "20240305140710123");
}

TEST(NumberedName, GoesBeforeTheLastDotOfTheFileName) {
  EXPECT_EQ(MakeNumberedName("/d/a.jpg", 1), "/d/a(1).jpg");
  EXPECT_EQ(MakeNumberedName("/d/a.b.tif", 12), "/d/a.b(12).tif");
  EXPECT_EQ(MakeNumberedName("/d/a", 2), "/d/a(2)");
  EXPECT_EQ(MakeNumberedName("/d.x/a", 3), "/d.x/a(3)");  // a dot of a folder is no extension
}

// The JPEG limit is inclusive: 65000 bytes still fit and 65001 do not. TIFF takes a far larger
// blob, and the extension is matched without regard to case.
TEST(LayerCapability, FollowsTheFormatFlagAndTheJpegLimit) {
  FakeFormats f;
  EXPECT_TRUE(FormatCanHoldLayerBlob(f, "a.jpg", 65000));
  EXPECT_FALSE(FormatCanHoldLayerBlob(f, "a.jpg", 65001));
  EXPECT_TRUE(FormatCanHoldLayerBlob(f, "a.TIF", 1000000));
  EXPECT_FALSE(FormatCanHoldLayerBlob(f, "a.bmp", 10));   // no flag
  EXPECT_FALSE(FormatCanHoldLayerBlob(f, "a.webp", 10));  // no information record
  EXPECT_FALSE(FormatCanHoldLayerBlob(f, "a", 10));
  EXPECT_FALSE(FormatCanHoldLayerBlob(f, "a.tft", 10));
  // Holding layers and holding a layer blob are separate questions: tft passes this one even at
  // 10000000 bytes, but fails the blob check above at 10.
  EXPECT_TRUE(FormatCanHoldLayers(f, "a.TFT", 10000000));
  EXPECT_EQ(LayerCapableExtension(f, false, "tif", 70000), ".tif");
  // At 70000 bytes a jpg is over its limit, so the replacement is chosen: png when the flag is
  // true, jpg when it is false. The argument has no dot, the result has one.
  EXPECT_EQ(LayerCapableExtension(f, true, "jpg", 70000), ".png");
  EXPECT_EQ(LayerCapableExtension(f, false, "bmp", 1), ".jpg");
}

TEST(Subfolders, DatePatternsAndTargets) {
  const LocalTime t{2024, 3, 5, 14, 7, 9, 123};
  EXPECT_EQ(AppendDateSubfolder("/s", 0, t), "/s");
  EXPECT_EQ(AppendDateSubfolder("/s", 1, t), "/s/20240305");
  EXPECT_EQ(AppendDateSubfolder("/s", 2, t), "/s/2024/03/05");
  // Modes 2 and 3 use the date alone, 4 and 5 put the target above the date, 6 and 7 below it; the
  // even mode of a pair takes the one-level date, the odd one year/month/day. The target "NA"
  // stands for none and adds no level.
  const std::tuple<std::uint32_t, const char*, const char*> cases[] = {
      {0, "M31", "/s"},
      {1, "M31", "/s/M31"},
      {1, "NA", "/s"},
      {2, "M31", "/s/20240305"},
      {3, "M31", "/s/2024/03/05"},
      {4, "M31", "/s/M31/20240305"},
      {5, "M31", "/s/M31/2024/03/05"},
      {6, "M31", "/s/20240305/M31"},
      {7, "M31", "/s/2024/03/05/M31"},
      {7, "NA", "/s/2024/03/05"},
      {4, "../../etc", "/s/....etc/20240305"},  // a target names one level only
      {1, "..", "/s"},
  };
  for (const auto& [mode, target, expected] : cases)
    EXPECT_EQ(AppendSubfolderPattern("/s", mode, target, t), expected) << mode << " " << target;
}

// Runs the namer against a fake format library, a clock that moves when told to, and two temporary
// folders: dir_ for requests that name a folder, docs_ for the documents folder. The tests change
// settings_ or the profile first and then build a namer.
class AutoSavePathTest : public settings_test::ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    settings_.naming.fileNameFormat = 3;
    settings_.imageExtension = "tif";
    settings_.rawExtension = "dng";
    // The default of 6 would put a date folder into the astronomy results; 0 keeps the expected
    // paths flat unless a test asks for folders.
    settings_.autoastro.subdir = 0;
  }
  // Builds a new namer at every call, so its running number starts afresh. The environment points
  // into the fixture, so a namer must not be used after the test has ended.
  AutoSaveNamer Namer(bool astronomy = false) {
    NamingEnvironment env;
    env.astronomy = astronomy;
    env.settings = &settings_;
    env.profile = &profile_;
    env.formats = &formats_;
    env.applicationName = "Lumavist";
    env.documentsFolder = docs_.path();
    return AutoSaveNamer(env);
  }
  AutoSaveRequest InFolder() const {
    AutoSaveRequest r;
    r.folder = dir_.wx();
    return r;
  }
  wxString In(const char* name) const { return dir_.wx() + "/" + name; }

  UtcZone utc_;
  platform::VirtualClock clock_{0, kWhen};
  // Members are built in order of declaration and destroyed in reverse, so clock_ has to stand
  // above the guard that refers to it.
  platform::ScopedClock useClock_{clock_};
  TempDir dir_;
  TempDir docs_;
  ShellSettings settings_;
  FakeFormats formats_;
  std::array<std::uint8_t, 32> options_{};
};

TEST_F(AutoSavePathTest, NamesOverATableOfSettings) {
  // Designated initializers must follow the order of declaration, so moving a field here means
  // reordering the rows below. The defaults describe a plain microscope save as tif with a time
  // stamp.
  struct Case {
    const char* label;
    bool astronomy = false;
    std::int32_t format = 3;
    const char* prefix = "";
    const char* ext = "tif";
    std::uint32_t subdir = 0;
    std::uint32_t blob = 0;
    bool raw = false;
    bool deep = false;
    const char* name = "";
    std::uint32_t bmpOption = 0;
    // Relative to dir_, including subfolders.
    const char* expected = "";
    // 0 means that no format belongs to the extension, as for dng and xyz; the path is still
    // returned.
    std::uint32_t id = 0;
  };
  const Case cases[] = {
      {.label = "time stamp", .expected = "2024-03-05-14-07-09.tif", .id = 1},
      {.label = "prefix", .format = 0, .prefix = "cell_", .expected = "cell_240305140709.tif", .id = 1},
      {.label = "milliseconds", .format = 5, .ext = "png", .expected = "2024-03-05-14-07-09-123.png", .id = 3},
      {.label = "given name", .prefix = "p", .name = "slide", .expected = "pslide.tif", .id = 1},
      {.label = "no path in a name", .name = "../a/b\\c", .expected = "..abc.tif", .id = 1},
      {.label = "date folder", .subdir = 1, .expected = "20240305/2024-03-05-14-07-09.tif", .id = 1},
      {.label = "date folders", .subdir = 2, .expected = "2024/03/05/2024-03-05-14-07-09.tif", .id = 1},
      {.label = "jpeg blob fits", .ext = "jpg", .blob = 65000, .expected = "2024-03-05-14-07-09.jpg", .id = 2},
      {.label = "jpeg blob too big, microscope", .ext = "jpg", .blob = 70000,
       .expected = "2024-03-05-14-07-09.jpg", .id = 2},
      {.label = "jpeg blob too big, astronomy", .astronomy = true, .ext = "jpg", .blob = 70000,
       .expected = "2024-03-05-14-07-09.png", .id = 3},
      {.label = "bmp cannot hold layers", .ext = "bmp", .blob = 10, .expected = "2024-03-05-14-07-09.jpg", .id = 2},
      {.label = "bmp kept when offered", .ext = "bmp", .blob = 10, .bmpOption = 1,
       .expected = "2024-03-05-14-07-09.bmp", .id = 4},
      {.label = "deep jpg", .ext = "jpg", .deep = true, .expected = "2024-03-05-14-07-09.tif", .id = 1},
      {.label = "deep png", .ext = "png", .deep = true, .expected = "2024-03-05-14-07-09.png", .id = 3},
      {.label = "deep PNG", .ext = "PNG", .deep = true, .expected = "2024-03-05-14-07-09.tif", .id = 1},
      {.label = "deep fits, astronomy", .astronomy = true, .ext = "fits", .deep = true,
       .expected = "2024-03-05-14-07-09.fits", .id = 65},
      {.label = "deep fits, microscope", .ext = "fits", .deep = true, .expected = "2024-03-05-14-07-09.tif", .id = 1},
      {.label = "raw", .raw = true, .expected = "2024-03-05-14-07-09.dng", .id = 0},
      {.label = "raw, astronomy", .astronomy = true, .raw = true, .expected = "2024-03-05-14-07-09.fit", .id = 65},
      {.label = "unknown extension", .ext = "xyz", .expected = "2024-03-05-14-07-09.xyz", .id = 0},
      {.label = "upper-case extension", .ext = "TIFF", .expected = "2024-03-05-14-07-09.TIFF", .id = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    settings_.naming.fileNameFormat = c.format;
    settings_.naming.prefix = c.prefix;
    settings_.naming.subfolderMode = c.subdir;
    settings_.imageExtension = c.ext;
    // Written for every row, zero included, because the profile outlasts the row; otherwise the 1
    // of "bmp kept when offered" would carry over into the rows after it.
    profile_.WriteInt("Auto", "BMP", c.bmpOption);
    AutoSaveRequest r = InFolder();
    r.layerBlobSize = c.blob;
    r.raw = c.raw;
    r.deep = c.deep;
    r.name = c.name;
    // The path is returned but no file is written, so several rows can expect the same time-stamp
    // name without a number being added.
    const auto got = Namer(c.astronomy).MakeAutoSavePath(r, options_);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->path, In(c.expected));
    EXPECT_EQ(got->formatId, c.id);
    EXPECT_EQ(options_[0], c.id);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(got->path.utf8_string()).parent_path()));
  }
}

// Unlike dng, which yields id 0 in the table above, the extension raw has a format id of its own.
TEST_F(AutoSavePathTest, RawExtensionRawIsTheProgramsOwnWriter) {
  settings_.rawExtension = "raw";
  AutoSaveRequest r = InFolder();
  r.raw = true;
  const auto got = Namer().MakeAutoSavePath(r, options_);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->path, In("2024-03-05-14-07-09.raw"));
  EXPECT_EQ(got->formatId, kFormatRaw);
}

TEST_F(AutoSavePathTest, GivenTimeIsUsedForTheNameAndNowForTheDateFolder) {
  settings_.naming.subfolderMode = 1;
  AutoSaveRequest r = InFolder();
  // Lies in another year than the clock, so the result shows which source each part used:
  // 2023-12-31 in the name, 20240305 in the folder.
  r.time = LocalTime{2023, 12, 31, 23, 59, 58, 7};
  const auto got = Namer().MakeAutoSavePath(r, options_);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->path, In("20240305/2023-12-31-23-59-58.tif"));
}

// Format 6 pads the number to four digits. The count is kept in the namer, so the two calls on one
// object give 0001 and 0002, while the new namer at the end gives 0001 again.
TEST_F(AutoSavePathTest, RunningNumberStartsAtOneEveryRun) {
  settings_.naming.fileNameFormat = 6;
  AutoSaveNamer namer = Namer();
  EXPECT_EQ(namer.MakeAutoSavePath(InFolder(), options_)->path, In("0001.tif"));
  EXPECT_EQ(namer.MakeAutoSavePath(InFolder(), options_)->path, In("0002.tif"));
  AutoSaveRequest numbered = InFolder();
  numbered.number = 17;
  EXPECT_EQ(namer.MakeAutoSavePath(numbered, options_)->path, In("0017.tif"));
  EXPECT_EQ(namer.RunningCounter(), 2u);  // a caller's number leaves the counter alone
  EXPECT_EQ(Namer().MakeAutoSavePath(InFolder(), options_)->path, In("0001.tif"));
}

TEST_F(AutoSavePathTest, ExistingFilesGetTheNextFreeNumber) {
  AutoSaveRequest r = InFolder();
  r.name = "a";
  settings_.imageExtension = "jpg";
  Touch(dir_.path() / "a.jpg");
  Touch(dir_.path() / "a(1).jpg");
  AutoSaveNamer namer = Namer();
  EXPECT_EQ(namer.MakeAutoSavePath(r, options_)->path, In("a(2).jpg"));
  // Not queued: nothing is remembered, the same name comes again until it is written.
  EXPECT_EQ(namer.MakeAutoSavePath(r, options_)->path, In("a(2).jpg"));
}

// None of the returned files is written, so looking at the disk alone would give the same name
// twice. With queued set the namer also remembers what it handed out, and the clock stands still
// between the Advance calls to force the clash.
TEST_F(AutoSavePathTest, QueuedSavesInOneSecondGetDistinctNamesBeforeTheyAreWritten) {
  AutoSaveNamer namer = Namer();
  AutoSaveRequest r = InFolder();
  r.queued = true;
  EXPECT_EQ(namer.MakeAutoSavePath(r, options_)->path, In("2024-03-05-14-07-09.tif"));
  EXPECT_EQ(namer.MakeAutoSavePath(r, options_)->path, In("2024-03-05-14-07-09(1).tif"));
  // A numbered name that exists by now is skipped.
  Touch(dir_.path() / "2024-03-05-14-07-09(2).tif");
  EXPECT_EQ(namer.MakeAutoSavePath(r, options_)->path, In("2024-03-05-14-07-09(3).tif"));
  // The next second is a new base name.
  clock_.Advance(1000);
  EXPECT_EQ(namer.MakeAutoSavePath(r, options_)->path, In("2024-03-05-14-07-10.tif"));
  // A base name that exists already starts numbering at 1.
  Touch(dir_.path() / "2024-03-05-14-07-11.tif");
  clock_.Advance(1000);
  // Number 1 comes from the file on disk, number 2 on the next call from the remembered name.
  EXPECT_EQ(namer.MakeAutoSavePath(r, options_)->path, In("2024-03-05-14-07-11(1).tif"));
  EXPECT_EQ(namer.MakeAutoSavePath(r, options_)->path, In("2024-03-05-14-07-11(2).tif"));
}

TEST_F(AutoSavePathTest, FormatDefaultOptionsGoToTheirOffsets) {
  // The fill value marks bytes the namer does not touch. In the expected record the id takes bytes
  // 0 to 3, options follow from byte 4, and bytes 10 and 15 are gaps that keep 0xEE.
  options_.fill(0xEE);
  settings_.imageExtension = "png";
  ASSERT_TRUE(Namer().MakeAutoSavePath(InFolder(), options_));
  // png is id 3: its option bytes are 0x30..0x3B.
  const std::array<std::uint8_t, 16> expected = {3,    0,    0,    0,    0x30, 0x31, 0x32, 0x33,
                                                 0x34, 0x35, 0xEE, 0x36, 0x37, 0x38, 0x39, 0xEE};
  // Compares the first 16 of the 32 bytes.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), options_.begin()));

  options_.fill(0xEE);
  settings_.imageExtension = "xyz";
  ASSERT_TRUE(Namer().MakeAutoSavePath(InFolder(), options_));
  EXPECT_EQ(options_[0], 0);
  EXPECT_EQ(options_[3], 0);
  EXPECT_EQ(options_[4], 0xEE);  // no format: its options are left alone

  // A record too small for the options is not written.
  std::array<std::uint8_t, 8> small{};
  small.fill(0xEE);
  // The path is still returned; with 8 bytes not even the id is stored.
  ASSERT_TRUE(Namer().MakeAutoSavePath(InFolder(), small));
  EXPECT_EQ(small[0], 0xEE);
}

TEST_F(AutoSavePathTest, SectionFolderIsTheDefaultFolder) {
  // An empty request names no folder, and the profile has no Auto/Path yet, so the application
  // name under the documents folder is used and created.
  const auto auto1 = Namer().MakeAutoSavePath({}, options_);
  ASSERT_TRUE(auto1);
  EXPECT_EQ(auto1->path, docs_.wx() + "/Lumavist/2024-03-05-14-07-09.tif");
  EXPECT_TRUE(std::filesystem::is_directory(docs_.path() / "Lumavist"));

  // Blanks around the stored path and its closing slash must not reach the result.
  profile_.WriteString("Auto", "Path", "  " + (dir_.wx() + "/auto/") + " ");
  EXPECT_EQ(Namer().MakeAutoSavePath({}, options_)->path, In("auto/2024-03-05-14-07-09.tif"));
  profile_.WriteString("Autoastro", "Path", dir_.wx() + "/astro");
  settings_.currentTarget = "M42";
  settings_.autoastro.subdir = 1;
  // The astronomy namer takes its folder from the Autoastro section, although Auto/Path is still
  // set, and subdir 1 adds the target M42.
  EXPECT_EQ(Namer(true).MakeAutoSavePath({}, options_)->path, In("astro/M42/2024-03-05-14-07-09.tif"));
}

TEST_F(AutoSavePathTest, OverLongPathsAreRefusedNotCut) {
  AutoSaveRequest r = InFolder();
  r.name = wxString('n', kMaxAutoSavePathLength);
  EXPECT_FALSE(Namer().MakeAutoSavePath(r, options_));

  AutoSaveRequest deep = InFolder();
  // Here the folder alone is over the limit. The length has to be checked before folders are
  // created, or a refused save would leave directories behind.
  deep.folder += "/" + wxString('d', kMaxAutoSavePathLength);
  EXPECT_FALSE(Namer().MakeAutoSavePath(deep, options_));
  std::error_code ec;
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path(), ec));  // no folder made for it

  // Just fitting.
  AutoSaveRequest fits = InFolder();
  // Takes off 1 for the slash and 4 for ".tif", so the whole path is exactly as long as the limit,
  // which is still accepted.
  fits.name = wxString('n', kMaxAutoSavePathLength - dir_.wx().length() - 1 - 4);
  const auto got = Namer().MakeAutoSavePath(fits, options_);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->path.length(), kMaxAutoSavePathLength);
}

}  // namespace
