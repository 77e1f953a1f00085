/*
 * Checks how typed names, format choices and folder settings become the file names, format ids and
 * directories used for captures. The text and format functions run from tables of cases and touch
 * no disk. The folder checks do create directories, so they work below a temporary directory. The
 * profile tests store values first and then read them back through the settings functions, which
 * shows defaults, clamping and the folders made along the way. Dates come from a fixed LocalTime,
 * so expected paths do not depend on the clock.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "settings/naming_rules.h"
#include "test_support.h"

namespace lumavist::settings {
namespace {

using settings_test::FakeFormats;
using settings_test::ProfileTest;
using settings_test::TempDir;

// Accepts just ids 1 and 2, which are tif and jpg, so the list tests can tell the formats that
// carry Exif from the rest.
class ExifFormats : public FakeFormats {
 public:
  bool SupportsExif(std::uint32_t id) const override { return id == 1 || id == 2; }
};

TEST(NamingText, ValidFileNameParts) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"sample_01", true}, {"", true},     {"a b.c", true},  {"a<b", false}, {"a>b", false}, {"a:b", false},
      {"a\"b", false},     {"a/b", false}, {"a\\b", false},  {"a|b", false}, {"a?b", false}, {"a*b", false},
      {"a\tb", false},     {"a\nb", false}, {"\x7f", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidFileNamePart(c.text), c.valid) << c.text;
}

// Separators and control characters are dropped and the rest is joined into one name, so
// "../../etc/passwd" becomes "....etcpasswd". The refusal has to look at what is left after that:
// "/" leaves nothing, while "./.." leaves "...", which is accepted.
TEST(NamingText, FileNamesNeverLeaveTheirFolder) {
  const std::filesystem::path folder = "/data/captures";
  const struct {
    const char* name;
    const char* file;  // nullptr: refused
  } cases[] = {
      {"plain.png", "/data/captures/plain.png"},   {"../../etc/passwd", "/data/captures/....etcpasswd"},
      {"/etc/passwd", "/data/captures/etcpasswd"}, {"a\\b", "/data/captures/ab"},
      {"x\ny\rz\t.tif", "/data/captures/xyz.tif"}, {"..", nullptr},
      {".", nullptr},                              {"/", nullptr},
      {"  ", nullptr},                             {"\x01\x02", nullptr},
      {"./..", "/data/captures/..."},  // three dots are an ordinary name
  };
  for (const auto& c : cases) {
    const auto got = FileInFolder(folder, c.name);
    if (!c.file) {
      EXPECT_FALSE(got) << c.name;
      continue;
    }
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->string(), c.file);
    // The parent must be the folder itself; a name that added a level of its own would fail here.
    EXPECT_EQ(got->parent_path(), folder) << c.name;
  }
}

// The extension is the text before the first blank, without a leading dot and in any case. Some
// ids depend on the edition: raw gives 66 only outside astronomy, and fit gives 65 only inside it.
// 0 stands for no format, as for an empty item, a lone dot or an unknown extension.
TEST(NamingFormats, ItemsAndIds) {
  const FakeFormats formats;
  const struct {
    const char* item;
    bool astronomy;
    std::uint32_t id;
  } cases[] = {
      {"raw (RAW)", false, 66}, {"raw (RAW)", true, 0},  {".fits", true, 65},   {"fit (FITS)", true, 65},
      {"fit", false, 0},        {"JPG (JPEG)", false, 2}, {".tiff", false, 1},  {"", false, 0},
      {".", false, 0},          {"png", true, 3},         {"webp", true, 5},    {"xyz (X)", false, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatIdFromSelection(c.item, c.astronomy, formats), c.id) << c.item;
  EXPECT_EQ(ExtensionFromFormatItem("jpg (JPEG)"), "jpg");
  EXPECT_EQ(ExtensionFromFormatItem("jpg"), "jpg");
  // A blank in first place does not end the extension, so the item comes back whole instead of as
  // an empty text.
  EXPECT_EQ(ExtensionFromFormatItem(" jpg (JPEG)"), " jpg (JPEG)");
}

// With the first flag set the list is the full one, fit included. Without it the two formats that
// ExifFormats accepts remain, and the second flag adds bmp to them.
TEST(NamingFormats, ListsPerEdition) {
  const ExifFormats formats;
  EXPECT_EQ(CaptureFormatList(formats, true, false),
            (std::vector<wxString>{"tif (TIFF)", "jpg (JPEG)", "png (PNG)", "bmp (BMP)", "fit (FITS)"}));
  EXPECT_EQ(CaptureFormatList(formats, false, false), (std::vector<wxString>{"tif (TIFF)", "jpg (JPEG)"}));
  EXPECT_EQ(CaptureFormatList(formats, false, true),
            (std::vector<wxString>{"tif (TIFF)", "jpg (JPEG)", "bmp (BMP)"}));
  EXPECT_EQ(RawFormatList(true), (std::vector<wxString>{"fit (FITS)"}));
  EXPECT_EQ(RawFormatList(false), (std::vector<wxString>{"dng (DNG)", "raw (RAW)"}));
  const std::vector<wxString> items = {"tif (TIFF)", "jpg (JPEG)", "jpg2 (X)", "png (PNG)"};
  // Both "jpg (JPEG)" and "jpg2 (X)" match "jpg", and the later one, index 2, is selected. An
  // extension without a match selects index 0, so the result is an index into the list even then.
  EXPECT_EQ(SelectFormatItem(items, "jpg"), 2u);
  EXPECT_EQ(SelectFormatItem(items, "png"), 3u);
  EXPECT_EQ(SelectFormatItem(items, "gif"), 0u);
}

// nameFormat picks the file name: 6 is the prefix with a four-digit counter, the others used here
// write the time in different forms. The counter uses sequenceStart only when ticked, so 17 gives
// 0017 or else 0001. subfolderMode depends on astronomyPattern: mode 1 is a date folder without it
// and a target folder with it. A target of "NA" adds no level, so mode 1 then leaves the file
// directly in /cap.
TEST(NamingSample, NamesPerFormatAndFolderMode) {
  // The last field is milliseconds; 45 has to appear as 045 in the name with nameFormat 4.
  const LocalTime t{2025, 3, 3, 14, 7, 9, 45};
  const struct {
    const char* label;
    SampleRequest r;
    const char* expected;
  } cases[] = {
      {"counter ticked", {.folder = "/cap", .prefix = "run", .nameFormat = 6, .sequenceTicked = true,
                          .sequenceStart = 17, .extension = "tif", .time = t},
       "/cap/run0017.tif"},
      {"counter unticked", {.folder = "/cap", .prefix = "run", .nameFormat = 6, .sequenceStart = 17,
                            .extension = "tif", .time = t},
       "/cap/run0001.tif"},
      {"time, no prefix", {.folder = "/cap", .nameFormat = 3, .extension = "png", .time = t},
       "/cap/2025-03-03-14-07-09.png"},
      {"microscope mode 2", {.folder = "/cap", .subfolderMode = 2, .nameFormat = 0, .extension = "jpg", .time = t},
       "/cap/2025/03/03/250303140709.jpg"},
      {"microscope mode 1", {.folder = "/cap", .subfolderMode = 1, .nameFormat = 4, .extension = "jpg", .time = t},
       "/cap/20250303/20250303140709045.jpg"},
      {"astronomy mode 5 target", {.folder = "/cap", .subfolderMode = 5, .astronomyPattern = true, .target = "M42",
                                   .nameFormat = 1, .extension = "fit", .time = t},
       "/cap/M42/2025/03/03/20250303140709.fit"},
      {"astronomy mode 5 NA", {.folder = "/cap", .subfolderMode = 5, .astronomyPattern = true, .target = "NA",
                               .nameFormat = 1, .extension = "fit", .time = t},
       "/cap/2025/03/03/20250303140709.fit"},
      {"astronomy mode 1 NA", {.folder = "/cap", .subfolderMode = 1, .astronomyPattern = true, .target = "NA",
                               .nameFormat = 1, .extension = "fit", .time = t},
       "/cap/20250303140709.fit"},
      {"blanks in folder removed", {.folder = " /my cap ", .prefix = " a ", .nameFormat = 6, .extension = "png",
                                    .time = t},
       "/mycap/a0001.png"},
  };
  for (const auto& c : cases) {
    const auto got = SampleName(c.r);
    ASSERT_TRUE(got) << c.label;
    EXPECT_EQ(*got, c.expected) << c.label;
  }
  // A prefix with a forbidden character gives no name at all. It is not repaired, unlike the
  // blanks in the table above, which are removed.
  for (const char* prefix : {"a<b", "x/y", "tab\there"}) {
    SampleRequest bad{.folder = "/cap", .prefix = prefix, .nameFormat = 6, .extension = "png", .time = t};
    EXPECT_FALSE(SampleName(bad)) << prefix;
  }
}

// Checking an entry also creates its directory, with missing parents. A relative entry goes below
// the section's folder, an absolute one stands by itself, and blanks around the entry are dropped.
TEST(NamingFolders, FolderEntryChecks) {
  TempDir dir;
  const std::filesystem::path section = dir.path() / "Auto";
  const auto series = ValidateFolderEntry("series", section);
  ASSERT_EQ(series.result, FolderCheck::Result::Ok);
  EXPECT_EQ(series.folder, section / "series");
  EXPECT_TRUE(std::filesystem::is_directory(section / "series"));
  const auto absolute = ValidateFolderEntry(wxString::FromUTF8(" " + (dir.path() / "a/b").string() + " "), section);
  EXPECT_EQ(absolute.result, FolderCheck::Result::Ok);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a/b"));
  // Nothing is left of a blank entry, and a relative one has no base when the section folder is
  // empty; both are refused as invalid.
  EXPECT_EQ(ValidateFolderEntry("   ", section).result, FolderCheck::Result::InvalidFolder);
  EXPECT_EQ(ValidateFolderEntry("rel", "").result, FolderCheck::Result::InvalidFolder);
  EXPECT_STREQ(FolderCheckMessage(FolderCheck::Result::InvalidFolder), "ids_invaliddir");
  EXPECT_STREQ(FolderCheckMessage(FolderCheck::Result::NotWritable), "ids_writabledir");
  // A file where a folder level should be: the system's own error.
  settings_test::Touch(dir.path() / "file");
  // "file" is a regular file, so no directory can be made below it. This must come back as a
  // system error with its code set, apart from the missing-permission result.
  const auto blocked = ValidateFolderEntry(wxString::FromUTF8((dir.path() / "file/sub").string()), section);
  EXPECT_EQ(blocked.result, FolderCheck::Result::SystemError);
  EXPECT_TRUE(blocked.error);
  if (geteuid() != 0) {  // root writes anywhere
    const auto locked = dir.path() / "locked";
    std::filesystem::create_directory(locked);
    // Mode 0500 allows reading and entering but not writing. An existing folder fails for lack of
    // write access, and a new one below it because it cannot be created; both must give the same
    // result.
    chmod(locked.c_str(), 0500);
    EXPECT_EQ(ValidateFolderEntry(wxString::FromUTF8(locked.string()), section).result,
              FolderCheck::Result::NotWritable);
    EXPECT_EQ(ValidateFolderEntry(wxString::FromUTF8((locked / "new").string()), section).result,
              FolderCheck::Result::NotWritable);
    chmod(locked.c_str(), 0700);
  }
}

// Adds nothing to the base; it gives the tests that need profile_ a suite name of their own.
class NamingProfile : public ProfileTest {};

// Record has a stored path and mode 5, so the target and the date levels go below that path.
// Autoastro has no stored path and falls back to Documents/Lumavist, where mode 1 adds only the
// target.
TEST_F(NamingProfile, RecordAndAstronomyFoldersAreMade) {
  TempDir dir;
  ShellSettings s;
  s.currentTarget = "M42";
  s.record.subdir = 5;
  s.autoastro.subdir = 1;
  const LocalTime t{2025, 3, 3, 0, 0, 0, 0};
  ASSERT_TRUE(profile_.WriteString("Record", "Path", wxString::FromUTF8((dir.path() / "rec").string())));
  const wxString record = GetRecordFolder(profile_, s, "Lumavist", dir.path() / "Documents", t);
  EXPECT_EQ(record, wxString::FromUTF8((dir.path() / "rec/M42/2025/03/03").string()));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "rec/M42/2025/03/03"));
  const wxString astro = GetAutoastroFolder(profile_, s, "Lumavist", dir.path() / "Documents", t);
  EXPECT_EQ(astro, wxString::FromUTF8((dir.path() / "Documents/Lumavist/M42").string()));
  // The target becomes a folder name, so its separators are dropped: "../../escape" turns into the
  // single level "....escape".
  s.currentTarget = "../../escape";
  const wxString contained = GetAutoastroFolder(profile_, s, "Lumavist", dir.path() / "Documents", t);
  EXPECT_EQ(contained, wxString::FromUTF8((dir.path() / "Documents/Lumavist/....escape").string()));
}

// With nothing stored both values are 10. Number is kept within 2 to 10000 and the interval within
// 0 to 36000. Number is read as signed, so -5 rises to 2, while the interval is unsigned, so
// 0xFFFFFFFF falls to 36000.
TEST_F(NamingProfile, BatchRecordValuesAreClamped) {
  EXPECT_EQ(ReadBatchRecordSettings(profile_).number, 10);
  EXPECT_EQ(ReadBatchRecordSettings(profile_).interval, 10u);
  const struct {
    std::int32_t number;
    std::uint32_t interval;
    std::int32_t number2;
    std::uint32_t interval2;
  } cases[] = {{1, 0, 2, 0}, {10001, 36001, 10000, 36000}, {-5, 0xFFFFFFFF, 2, 36000}, {500, 60, 500, 60}};
  for (const auto& c : cases) {
    ASSERT_TRUE(profile_.WriteInt("BatchRecord", "Number", static_cast<std::uint32_t>(c.number)));
    // The reader looks for exactly this spelling of the key. With another one it would not find
    // the value and the clamping cases would fail.
    ASSERT_TRUE(profile_.WriteInt("BatchRecord", "Inteval", c.interval));
    const BatchRecordSettings b = ReadBatchRecordSettings(profile_);
    EXPECT_EQ(b.number, c.number2);
    EXPECT_EQ(b.interval, c.interval2);
  }
}

}  // namespace
}  // namespace lumavist::settings
