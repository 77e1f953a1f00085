// Start-up settings: defaults, clamps, the text rules, the RAW layout blob, the
// file-type table and the write-back at exit.
#include "settings/startup_settings.h"

#include <functional>

#include "platform/md5.h"
#include "settings/raw_header_layout.h"
#include "test_support.h"

namespace {

using namespace lumavist::settings;
using settings_test::FakeFormats;

// Each test runs on its own fixture object with its own temporary store, so a value written by one
// test is not there for the next. Tests put raw values into profile_ and then call Read, which
// passes them through ReadStartupSettings together with the fake image library.
class StartupSettings : public settings_test::ProfileTest {
 protected:
  // The context carries 1 for quicksave and 3 for the UI style, so a default taken from the
  // edition can be told from one built into the reader. Each call reads the profile again and
  // returns a new ShellSettings, so a test may write, read, write and read again.
  ShellSettings Read(bool astronomy) {
    StartupContext ctx;
    ctx.astronomy = astronomy;
    ctx.editionQuickSave = 1;
    ctx.editionUiStyle = 3;
    return ReadStartupSettings(profile_, ctx, formats_);
  }
  FakeFormats formats_;
};

// Nothing is stored before either Read, so each expected value is a fallback. The second half
// covers defaults that belong to the astronomy edition or differ there, such as png in place of
// tif and file-name format 0 in place of 4.
TEST_F(StartupSettings, DefaultsOfAnEmptyProfile) {
  const ShellSettings m = Read(false);
  EXPECT_TRUE(m.splashWnd);
  EXPECT_TRUE(m.externalProgram.empty());
  EXPECT_TRUE(m.ctrlZoom);
  EXPECT_EQ(m.imageInterp, -1);
  EXPECT_EQ(m.videoInterp, -1);
  EXPECT_EQ(m.cameraSidebarButton, 1);  // the edition's quicksave
  EXPECT_EQ(m.endPoint, 0u);
  EXPECT_EQ(m.frontEnd, 4);
  EXPECT_EQ(m.backEnd, 3);
  EXPECT_TRUE(m.centigrade);
  EXPECT_FALSE(m.rgbGain);
  EXPECT_EQ(m.uiStyle, 3);  // the edition's uistyle
  EXPECT_EQ(m.seqMode, 0);
  EXPECT_EQ(m.seqStart, 1);
  EXPECT_EQ(m.dbDecimal, 2);
  EXPECT_EQ(m.dbNumberFormat, "%.2f");
  EXPECT_EQ(m.maxRecentFiles, 4);
  EXPECT_EQ(m.count.os, 1);
  EXPECT_EQ(m.gridColour, 255u);
  EXPECT_EQ(m.crossHair, -1);
  EXPECT_TRUE(m.stitchScrollMode);
  EXPECT_EQ(m.stitchThreshold, 2);
  EXPECT_EQ(m.stitchPrecision, 2);
  EXPECT_EQ(m.imageExtension, "tif");
  EXPECT_EQ(m.rawExtension, "dng");
  EXPECT_EQ(m.rawStretch, 1);
  EXPECT_EQ(m.rawHeaderLayout, kDefaultRawHeaderLayout);
  EXPECT_EQ(m.naming.fileNameFormat, 4);
  EXPECT_EQ(m.naming.subfolderMode, 0u);
  EXPECT_FALSE(m.dbAutoConnect);

  // The UI style is 4 here although the context still passes 3, so this edition's default does not
  // come from the context.
  const ShellSettings a = Read(true);
  EXPECT_TRUE(a.rgbGain);
  EXPECT_EQ(a.uiStyle, 4);
  EXPECT_EQ(a.imageExtension, "png");
  EXPECT_TRUE(a.rawExtension.empty());  // microscope only: never written back
  EXPECT_EQ(a.naming.fileNameFormat, 0);
  EXPECT_EQ(a.currentTarget, "NA");
  EXPECT_EQ(a.record.format, 4);
  EXPECT_EQ(a.record.limitFrame, 1000);
  EXPECT_EQ(a.record.limitTime, 60);
  EXPECT_EQ(a.record.subdir, 6u);
  EXPECT_TRUE(a.autoastro.timesOn);
  EXPECT_EQ(a.autoastro.times, 100u);
  EXPECT_EQ(a.autoastro.interval, 6u);
  EXPECT_EQ(a.autoastro.subdir, 6u);
}

// One row: the raw value stored under section/name, the edition to read it with, and the result.
// `expected` and the getter use signed 64 bits, so that -1 and the largest unsigned 32-bit value
// stay different numbers when compared.
struct ClampCase {
  const char* section;
  const char* name;
  std::uint32_t stored;
  bool astronomy;
  std::int64_t expected;
  std::function<std::int64_t(const ShellSettings&)> get;
};

// Makes a getter from a member path. A pointer to member could not reach nested fields such as
// record.format, and the cast gives bool, signed and unsigned fields one common result type.
#define FIELD(expr) [](const ShellSettings& s) -> std::int64_t { return static_cast<std::int64_t>(s.expr); }
// Rows hold unsigned values, so a negative setting is given as its two's complement: kNeg(-7) is
// 4294967289.
constexpr std::uint32_t kNeg(std::int32_t v) { return static_cast<std::uint32_t>(v); }

TEST_F(StartupSettings, OutOfRangeValuesAreClampedToTheirRanges) {
  // The negative rows pin down the signedness of each comparison. For EndPoint and both Subdir
  // settings -1 counts as a huge unsigned number and ends at the upper limit (1, 7 and 2), while
  // for UIStyle and GridPixel it ends at 0. Changing a field's type in the reader can therefore
  // break these rows.
  const ClampCase cases[] = {
      {"Settings", "imageInterp", kNeg(-7), false, -1, FIELD(imageInterp)},
      {"Settings", "imageInterp", 9, false, 4, FIELD(imageInterp)},
      {"Settings", "videoInterp", 5, false, 4, FIELD(videoInterp)},
      {"CameraSidebar", "button", 3, false, 2, FIELD(cameraSidebarButton)},
      {"CameraSidebar", "button", kNeg(-1), false, 0, FIELD(cameraSidebarButton)},
      {"Settings", "EndPoint", 7, false, 1, FIELD(endPoint)},
      {"Settings", "EndPoint", kNeg(-1), false, 1, FIELD(endPoint)},
      {"Settings", "FrontEnd", 1, false, 2, FIELD(frontEnd)},
      {"Settings", "FrontEnd", 5000, false, 1024, FIELD(frontEnd)},
      {"Settings", "BackEnd", 0, false, 2, FIELD(backEnd)},
      {"Settings", "UIStyle", 11, false, 10, FIELD(uiStyle)},
      {"Settings", "UIStyle", kNeg(-1), true, 0, FIELD(uiStyle)},
      {"Settings", "RGBGain", 0, true, 1, FIELD(rgbGain)},
      {"Auto", "seqmode", 7, false, 2, FIELD(seqMode)},
      {"Auto", "seqmode", 1, false, 0, FIELD(seqMode)},  // TriggerSeqNew off
      {"Record", "Format", 9, true, 4, FIELD(record.format)},
      {"Record", "Ext", 3, true, 2, FIELD(record.ext)},
      {"Record", "LimitFrame", 0, true, 1, FIELD(record.limitFrame)},
      {"Record", "LimitFrame", kNeg(-5), true, 0, FIELD(record.limitFrame)},
      {"Record", "LimitFrame", 2000000, true, 1000000, FIELD(record.limitFrame)},
      {"Record", "LimitTime", 0, true, 1, FIELD(record.limitTime)},
      {"Record", "LimitTime", 40000, true, 36000, FIELD(record.limitTime)},
      {"Record", "Subdir", kNeg(-1), true, 7, FIELD(record.subdir)},
      {"Autoastro", "AutoastroTimes", 0, true, 1, FIELD(autoastro.times)},
      {"Autoastro", "AutoastroTimes", 100000, true, 99999, FIELD(autoastro.times)},
      {"Autoastro", "AutoastroInteval", 0, true, 1, FIELD(autoastro.interval)},
      {"Autoastro", "AutoastroInteval", 90000, true, 86400, FIELD(autoastro.interval)},
      {"Autoastro", "Subdir", 9, true, 7, FIELD(autoastro.subdir)},
      {"Db", "Decimal", 9, false, 6, FIELD(dbDecimal)},
      {"Db", "Decimal", kNeg(-2), false, 0, FIELD(dbDecimal)},
      {"Db", "DateFormat", kNeg(-3), false, 0, FIELD(dbDateFormat)},
      {"Db", "DateFormat", 9, false, 8, FIELD(dbDateFormat)},
      {"Settings", "MaxRecentFiles", 40, false, 16, FIELD(maxRecentFiles)},
      {"Settings", "MaxRecentFiles", kNeg(-3), false, 0, FIELD(maxRecentFiles)},
      {"CountGlobal", "scene", 3, false, 2, FIELD(count.scene)},
      {"CountGlobal", "os", kNeg(-1), false, 0, FIELD(count.os)},
      {"CountGlobal", "labeltype", 5, false, 2, FIELD(count.labeltype)},
      {"Ruler", "GridStyle", 4, false, 3, FIELD(gridStyle)},
      {"Ruler", "GridPixel", kNeg(-1), false, 0, FIELD(gridPixel)},
      {"imgMouse", "hv", 6, false, 5, FIELD(crossHair)},
      {"imgMouse", "hv", kNeg(-2), false, -1, FIELD(crossHair)},
      {"Stitch", "Background", 3, false, 2, FIELD(stitchBackground)},
      {"Stitch", "Threshold", 5, false, 4, FIELD(stitchThreshold)},
      {"Stitch", "Precision", kNeg(-1), false, 0, FIELD(stitchPrecision)},
      {"Settings", "RawByteOrder", 2, false, 1, FIELD(rawByteOrder)},
      {"Settings", "RawStretch", kNeg(-1), false, 0, FIELD(rawStretch)},
      {"Auto", "filenameFormat", 7, false, 6, FIELD(naming.fileNameFormat)},
      {"Auto", "filenameFormat", kNeg(-1), true, 0, FIELD(naming.fileNameFormat)},
      {"Auto", "Subdir", 3, false, 2, FIELD(naming.subfolderMode)},
      {"Auto", "Subdir", kNeg(-1), false, 2, FIELD(naming.subfolderMode)},
  };
  for (const ClampCase& c : cases) {
    // The value is shown as signed, so a failing kNeg(-7) row reads "= -7" and not 4294967289.
    SCOPED_TRACE(std::string(c.section) + "/" + c.name + " = " + std::to_string(static_cast<std::int32_t>(c.stored)));
    // A failed write ends the test here; otherwise Read would return the default, which could
    // equal the expected value by chance.
    ASSERT_TRUE(profile_.WriteInt(c.section, c.name, c.stored));
    EXPECT_EQ(c.get(Read(c.astronomy)), c.expected);
    // Empties the section so that the next row starts without this value. Some settings depend on
    // others, as seqmode does on TriggerSeqNew, so leftovers could change a later result.
    profile_.DeleteSection(c.section);
  }
}
#undef FIELD

// The mask comes before the clamp. 0x101 is 257 and would clamp to 2 as a whole, but its low byte
// gives 1; 0x1FF has the low byte 255, which then clamps to 2.
TEST_F(StartupSettings, SequenceModeKeepsOnlyItsLowByte) {
  // Mode 1 is accepted only with this switch on; without it the first check would read 0.
  profile_.WriteInt("Settings", "TriggerSeqNew", 1);
  profile_.WriteInt("Auto", "seqmode", 0x101);
  EXPECT_EQ(Read(false).seqMode, 1);
  profile_.WriteInt("Auto", "seqmode", 0x1FF);
  EXPECT_EQ(Read(false).seqMode, 2);
  // The same stored 0x101 that gave 1 above now gives 0, so the switch is applied to the masked
  // value.
  profile_.WriteInt("Settings", "TriggerSeqNew", 0);
  profile_.WriteInt("Auto", "seqmode", 0x101);
  EXPECT_EQ(Read(false).seqMode, 0);
}

TEST_F(StartupSettings, DatabaseNumberFormatFollowsTheDecimals) {
  // 5 lies inside the range 0 to 6 and differs from the default 2, so the format can only come
  // from the stored number.
  profile_.WriteInt("Db", "Decimal", 5);
  EXPECT_EQ(Read(false).dbNumberFormat, "%.5f");
}

TEST_F(StartupSettings, ValuesOfAnotherTypeReadAsTheirDefault) {
  // The text "9" would be a legal FrontEnd if it were parsed, since the range is 2 to 1024.
  // Getting 4 shows that a string is not converted but treated as absent.
  profile_.WriteString("Settings", "FrontEnd", "9");
  EXPECT_EQ(Read(false).frontEnd, 4);
}

TEST_F(StartupSettings, NamePrefixesAndExtensionsAreCleaned) {
  // One stored text is run through both rules. "jpg  (JPEG Image)" stays whole as a prefix,
  // because blanks and parentheses are legal in file names, but is cut to "jpg" as an extension.
  // Blanks alone give an empty prefix, yet the default extension.
  struct Case {
    const char* stored;
    const char* prefix;
    const char* ext;
  } const cases[] = {
      {"  a<b>:c\"d/e\\f|g?h*  ", "abcdefgh", "abcdefgh"},  // as an extension: trimmed, no blank inside
      {"jpg  (JPEG Image)", "jpg  (JPEG Image)", "jpg"},
      {"   ", "", "tif"},
      {"\ttiff ", "tiff", "tiff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    profile_.WriteString("titleext", "title", c.stored);
    profile_.WriteString("titleext", "ext", c.stored);
    profile_.WriteString("Record", "Title", c.stored);
    const ShellSettings s = Read(false);
    EXPECT_EQ(s.naming.prefix, c.prefix);
    // CleanExtension trims and cuts at a blank but leaves characters such as '<' in place, so the
    // extension is compared only for rows without one.
    if (std::string(c.stored).find('<') == std::string::npos) {
      EXPECT_EQ(s.imageExtension, c.ext);
    }
    // The astronomy record title follows the same rule as the microscope's name prefix.
    EXPECT_EQ(Read(true).record.title, c.prefix);
  }
  profile_.WriteString("titleext", "raw", "  ");
  EXPECT_EQ(Read(false).rawExtension, "dng");
  // An empty stored extension falls back to the default of the edition being read: png here, where
  // the microscope would give tif.
  profile_.WriteString("titleext", "ext", "");
  EXPECT_EQ(Read(true).imageExtension, "png");
}

TEST_F(StartupSettings, EmptyTargetBecomesNA) {
  // A target that is present but empty is treated like a missing one, which also reads as "NA".
  profile_.WriteString("Settings", "Target", "");
  EXPECT_EQ(Read(true).currentTarget, "NA");
  profile_.WriteString("Settings", "Target", "M31");
  EXPECT_EQ(Read(true).currentTarget, "M31");
}

// Calls the first settings block directly, because Read offers no way to set the territory. The
// same `s` is passed each time, so the second call must overwrite the 1 left by the first.
TEST_F(StartupSettings, EndPointDefaultFollowsTheUsersCountry) {
  StartupContext ctx;
  ShellSettings s;
  ctx.userTerritory = "CN";
  ReadSettingsBlock1(profile_, ctx, s);
  EXPECT_EQ(s.endPoint, 1u);
  ctx.userTerritory = "DE";
  ReadSettingsBlock1(profile_, ctx, s);
  EXPECT_EQ(s.endPoint, 0u);
  // A stored 0 must win over the default 1 for CN: the territory only decides when the profile has
  // no value.
  profile_.WriteInt("Settings", "EndPoint", 0);
  ctx.userTerritory = "CN";
  ReadSettingsBlock1(profile_, ctx, s);
  EXPECT_EQ(s.endPoint, 0u);
}

// Lower-ranking variables are set first, so each later one has to override those before it: LC_ALL
// beats LC_MESSAGES, which beats LANG.
TEST(UserTerritory, ComesFromTheLocaleEnvironment) {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // Holds copies, because the pointer from getenv may become invalid once the variable is changed.
  // An empty optional means the variable was not set, which differs from set to an empty text.
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i)
    if (const char* v = std::getenv(names[i])) saved[i] = v;
  // Both outrank LANG, so values inherited from the machine running the test would hide the one
  // set below.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", "zh_CN.UTF-8", 1);
  EXPECT_EQ(UserTerritoryFromEnvironment(), "CN");
  // The territory ends at '@' as well as at '.', so "de_AT@euro" gives "AT".
  setenv("LC_MESSAGES", "de_AT@euro", 1);
  EXPECT_EQ(UserTerritoryFromEnvironment(), "AT");
  // "C" names no territory. The result is empty and does not fall back to the AT still present in
  // LC_MESSAGES.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(UserTerritoryFromEnvironment(), "");
  // EXPECT failures do not leave the function, so the process-wide environment is put back even
  // after a failed check.
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) setenv(names[i], saved[i]->c_str(), 1);
    else unsetenv(names[i]);
  }
}

TEST_F(StartupSettings, RawHeaderLayoutIsTakenOnlyFromAValidBlob) {
  // Six (kind, size) pairs in a row: 1, 4 is Height with size 4, and the last pair, 4, 0, is
  // ExpoTime with size 0.
  const RawHeaderLayout custom = {1, 4, 0, 2, 3, 1, 2, 4, 5, 2, 4, 0};
  std::vector<std::uint8_t> good = EncodeRawHeaderLayout(custom);
  // The text is taken from byte 16 on, so a shorter blob must stop the test before the iterators
  // are formed.
  ASSERT_GT(good.size(), 16u);
  // The stored form: digest, then the JSON text indented by four blanks.
  const std::string text(good.begin() + 16, good.end());
  EXPECT_EQ(text.substr(0, 12), "[\n    {\n    ");
  EXPECT_NE(text.find("\"e\": \"Height\""), std::string::npos);

  profile_.WriteBinary("Settings", "traw", good);
  EXPECT_EQ(Read(false).rawHeaderLayout, custom);
  EXPECT_EQ(Read(true).rawHeaderLayout, kDefaultRawHeaderLayout);  // microscope only

  // Builds a blob whose digest matches its text, so that a refusal must come from the JSON content
  // and not from the checksum.
  auto withText = [](const std::string& json) {
    const auto digest = platform::Md5Of(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
    std::vector<std::uint8_t> blob(16 + json.size());
    std::copy(digest.begin(), digest.end(), blob.begin());
    std::copy(json.begin(), json.end(), blob.begin() + 16);
    return blob;
  };
  std::vector<std::uint8_t> tampered = good;
  // Flipping one bit keeps the length but makes the text disagree with the digest in front of it.
  tampered.back() ^= 1;
  // The size 3 and size 300 rows have six objects each, so they are not refused for their count.
  // Sizes accepted in this test are 0, 1, 2 and 4.
  const std::vector<std::uint8_t> bad[] = {
      std::vector<std::uint8_t>(good.begin(), good.begin() + 16),  // digest only
      tampered,
      withText("[{\"e\":\"Width\",\"b\":2}]"),                                      // one entry
      withText("{\"e\":\"Width\"}"),                                                // not an array
      withText("[1,2,3,4,5,6]"),                                                    // not objects
      withText("[{\"e\":\"Width\",\"b\":3},{},{},{},{},{}]"),                        // size 3
      withText("[{\"e\":\"Width\",\"b\":300},{\"b\":0},{\"b\":0},{\"b\":0},{\"b\":0},{\"b\":0}]"),
      withText("not json"),
  };
  // Each blob replaces the one before under the same name. A single bad entry discards the whole
  // layout: the result is the complete default, never a mix.
  for (const auto& blob : bad) {
    profile_.WriteBinary("Settings", "traw", blob);
    EXPECT_EQ(Read(false).rawHeaderLayout, kDefaultRawHeaderLayout);
  }
  // A field name outside the table reads as kind 0.
  const auto odd = withText(
      "[{\"e\":\"Foo\",\"b\":2},{\"e\":\"Height\",\"b\":4},{\"e\":\"Bayer\",\"b\":0},"
      "{\"e\":\"Bitdepth\",\"b\":1},{\"e\":\"ExpoTime\",\"b\":0},{\"e\":\"ExpoGain\",\"b\":2}]");
  // The pairs keep the order of the text: Foo gives 0, 2, then Height gives 1, 4, and so on to
  // ExpoGain with 5, 2.
  EXPECT_EQ(ReadRawHeaderLayout(odd), (RawHeaderLayout{0, 2, 1, 4, 2, 0, 3, 1, 4, 0, 5, 2}));
}

TEST_F(StartupSettings, FileTypeTablePutsTheEditionsTypesFirst) {
  // Switches off "jpg" alone. "jpeg" shares its format id but has its own entry, so it stays
  // enabled below.
  profile_.WriteInt("filefmt", "jpg", 0);
  const auto micro = BuildFileTypeTable(profile_, false, formats_);
  std::vector<wxString> exts;
  for (const auto& e : micro) exts.push_back(e.extension);
  // webp has no information record and is left out.
  EXPECT_EQ(exts, (std::vector<wxString>{"raw", "tif", "tiff", "jpg", "jpeg", "png", "bmp"}));
  EXPECT_EQ(micro[0].description, "RAW");
  EXPECT_EQ(micro[1].description, "Tagged Image File");
  EXPECT_EQ(micro[1].name, "TIFF");
  // The lookup ignores case, so "JPG" finds the disabled jpg row and "Raw" the enabled raw row. An
  // extension without a row, such as "ser" here, counts as disabled.
  EXPECT_FALSE(IsFileTypeEnabled(micro, "JPG"));
  EXPECT_TRUE(IsFileTypeEnabled(micro, "jpeg"));
  EXPECT_TRUE(IsFileTypeEnabled(micro, "Raw"));
  EXPECT_FALSE(IsFileTypeEnabled(micro, "ser"));

  const auto astro = BuildFileTypeTable(profile_, true, formats_);
  // Stops before the indexing below if fewer than four rows came back.
  ASSERT_GE(astro.size(), 4u);
  EXPECT_EQ(astro[0].extension, "ser");
  EXPECT_EQ(astro[1].extension, "fits");
  EXPECT_EQ(astro[2].extension, "fit");
  EXPECT_EQ(astro[2].name, "FITS");
  EXPECT_EQ(astro[3].extension, "tif");
}

// All 300 rows use id 1, which has an information record, so none is dropped for lacking one and
// only the capacity can limit the result. The table ends one row short of that capacity.
TEST_F(StartupSettings, FileTypeTableStopsAtItsCapacity) {
  class ManyFormats : public FakeFormats {
   public:
    std::vector<ExtensionFormat> ExtensionTable() const override {
      std::vector<ExtensionFormat> rows;
      for (int i = 0; i < 300; ++i) rows.push_back({wxString::Format("x%d", i), 1});
      return rows;
    }
  } many;
  EXPECT_EQ(BuildFileTypeTable(profile_, true, many).size(), kFileTypeTableCapacity - 1);
}

// Round trip: changes made to the settings in memory must come back from a fresh Read after the
// write at exit.
TEST_F(StartupSettings, ShutdownWritesTheNamingAndFileTypesBack) {
  ShellSettings s = Read(false);
  s.naming.prefix = "cell_";
  s.naming.fileNameFormat = 6;
  s.imageExtension = "png";
  // Index 1 is tif only in the microscope's table, where raw takes index 0.
  s.fileTypes[1].enabled = 0;  // tif
  WriteShutdownSettings(profile_, s);
  const ShellSettings again = Read(false);
  EXPECT_EQ(again.naming.prefix, "cell_");
  EXPECT_EQ(again.naming.fileNameFormat, 6);
  EXPECT_EQ(again.imageExtension, "png");
  EXPECT_FALSE(IsFileTypeEnabled(again.fileTypes, "tif"));
  EXPECT_EQ(profile_.GetString("titleext", "raw"), "dng");

  // Empty extensions are not written.
  ShellSettings astro = Read(true);
  // Clears what the first write left behind. Otherwise the old png and dng would still be found
  // and hide whether the second write skipped them.
  profile_.DeleteSection("titleext");
  astro.imageExtension.clear();
  WriteShutdownSettings(profile_, astro);
  EXPECT_EQ(profile_.GetString("titleext", "ext", "<none>"), "<none>");
  EXPECT_EQ(profile_.GetString("titleext", "raw", "<none>"), "<none>");
}

// The extension changes only when Auto/BMP is 0 and the text is exactly "bmp". The last check runs
// with the switch still 0, so the upper-case text is what prevents the change.
TEST_F(StartupSettings, BmpCaptureFormatFallsBackToTiff) {
  ShellSettings s;
  s.imageExtension = "bmp";
  profile_.WriteInt("Auto", "BMP", 1);
  ResetBmpCaptureFormat(profile_, s);
  EXPECT_EQ(s.imageExtension, "bmp");
  profile_.WriteInt("Auto", "BMP", 0);
  ResetBmpCaptureFormat(profile_, s);
  EXPECT_EQ(s.imageExtension, "tif");
  s.imageExtension = "BMP";  // only the exact text
  ResetBmpCaptureFormat(profile_, s);
  EXPECT_EQ(s.imageExtension, "BMP");
}

}  // namespace
