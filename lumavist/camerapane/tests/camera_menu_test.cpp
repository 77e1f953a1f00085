// The pane menu's rules: which items appear, the test-pattern values, the EEPROM address
// text, the temperature-log line, the camera-name rules and the network address record.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/camera_accessories.h"
#include "camerapane/camera_menu.h"
#include "lorvan/lorvan.h"
#include "testsupport/file_size_limit.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "vondra/options.h"

namespace lumavist::camerapane {
namespace {

using Kind = CameraMenuItem::Kind;

// The command ids of the items, with separators as 0 and sub-menu starts/ends as -1/-2.
std::vector<int> Shape(const std::vector<CameraMenuItem>& items) {
  // Only kind, order and command id survive in this list; the text and the enabled and checked
  // states are dropped, so those need checks of their own.
  std::vector<int> ids;
  for (const CameraMenuItem& i : items)
    ids.push_back(i.kind == Kind::Command ? i.command : i.kind == Kind::Separator ? 0 : i.kind == Kind::SubMenuStart ? -1 : -2);
  return ids;
}
// The pointer leads into the caller's vector and holds only while that vector lives unchanged. It
// is null when no command item carries the id; separators and sub-menu marks are passed over
// whatever id they hold.
const CameraMenuItem* Find(const std::vector<CameraMenuItem>& items, int id) {
  for (const CameraMenuItem& i : items)
    if (i.kind == Kind::Command && i.command == id) return &i;
  return nullptr;
}

TEST(CameraMenuTest, ItemsFollowTheCameraItsModelFlagsEepromAndTestPattern) {
  struct Case {
    const char* name;
    CameraMenuInputs in;
    std::vector<int> shape;
  };
  // In the table below, bit 51 adds the rename item 31679, bit 45 adds both 31679 and 31684, and
  // the temperature flag adds 31231.
  const std::uint64_t gige = 1ull << 45, usb3Name = 1ull << 51, temperature = VONDRA_FLAG_SENSOR_TEMPERATURE;
  // Without a camera only the last separator, 30241 and 30240 remain. With one, a sub-menu opens
  // with 31673 and a nested sub-menu of 31674 and 31582. Further items go between the nested end
  // and the outer end, each block behind its own separator, so a rename turns "-2, -2" into "-2,
  // 0, 31679, -2". The pattern sub-menu appears only when the input holds a pattern value.
  const std::vector<Case> cases = {
      {"no camera, network or DirectShow camera", {}, {0, 30241, 30240}},
      {"plain camera-library camera",
       {true, 0, true, false, false, std::nullopt},
       {0, -1, 31673, -1, 31674, 31582, -2, -2, 0, 30241, 30240}},
      {"renamable by a model bit",
       {true, usb3Name, true, false, false, std::nullopt},
       {0, -1, 31673, -1, 31674, 31582, -2, 0, 31679, -2, 0, 30241, 30240}},
      {"renamable because the engine enumerates by name",
       {true, 0, true, true, false, std::nullopt},
       {0, -1, 31673, -1, 31674, 31582, -2, 0, 31679, -2, 0, 30241, 30240}},
      {"GigE camera: rename and address",
       {true, gige, true, false, false, std::nullopt},
       {0, -1, 31673, -1, 31674, 31582, -2, 0, 31679, 31684, -2, 0, 30241, 30240}},
      {"temperature sensor and test pattern",
       {true, temperature, true, false, true, 5},
       {0, -1, 31673, -1, 31674, 31582, -2, 0, 31231, 0, -1, 30710, 30711, 30712, 30713, 30714, -2, -2, 0, 30241,
        30240}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shape(BuildCameraMenuItems(c.in)), c.shape);
  }
}

TEST(CameraMenuTest, EepromItemsGreyWithoutSpaceTemperatureWithoutLogAndTheCurrentPatternIsChecked) {
  // Lack of space or of a log greys an item but must not remove it: the lookups below expect every
  // id to be present.
  CameraMenuInputs in{true, VONDRA_FLAG_SENSOR_TEMPERATURE, false, false, false, 7};
  const auto items = BuildCameraMenuItems(in);
  EXPECT_FALSE(Find(items, kCmdExportCfgEeprom)->enabled);
  EXPECT_FALSE(Find(items, kCmdExportCfgAddress)->enabled);
  EXPECT_TRUE(Find(items, kCmdExportCfgFile)->enabled);
  EXPECT_FALSE(Find(items, kCmdExportTemperature)->enabled);
  // Running over the whole table also proves that the other patterns stay unchecked; with value 7
  // the mark belongs to 30713.
  for (const TestPatternItem& t : kTestPatterns) EXPECT_EQ(Find(items, t.command)->checked, t.value == 7) << t.command;
  EXPECT_EQ(Find(items, kCmdTestPatternNone)->text, lorvan_string("ids_none"));
  EXPECT_EQ(Find(items, kCmdTestPatternChromaDiagonal)->text, "&Chromatic Diagonal Stripes");
  // The items built above are a snapshot, so the changed inputs show only after a second build.
  in.eepromSpace = in.temperatureLog = true;
  const auto enabled = BuildCameraMenuItems(in);
  EXPECT_TRUE(Find(enabled, kCmdExportCfgEeprom)->enabled);
  EXPECT_TRUE(Find(enabled, kCmdExportTemperature)->enabled);
}

TEST(CameraMenuTest, TestPatternValuesOfTheCommands) {
  const std::pair<int, std::int32_t> expected[] = {{30710, 0}, {30711, 3}, {30712, 5}, {30713, 7}, {30714, 9}};
  for (auto [id, value] : expected) EXPECT_EQ(TestPatternValue(id), value) << id;
  // The ids just outside the range give no value rather than 0, because 0 is the real value of
  // 30710.
  EXPECT_EQ(TestPatternValue(30715), std::nullopt);
  EXPECT_EQ(TestPatternValue(30709), std::nullopt);
}

TEST(CameraMenuTest, EepromAddressTexts) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> address;
  };
  // A 0x prefix in either case selects hexadecimal, so 0X1F is 16 + 15 = 31; otherwise the text is
  // decimal. Outer blanks are allowed, but the rest must be used up entirely, so 31a is refused
  // and not read as 31. One above 4294967295 is refused and does not wrap to 0.
  const Case cases[] = {
      {"0X1F", 31u},      {"31", 31u},          {"  0x1f  ", 31u},  {"0x0", 0u},        {"0", 0u},
      {"0xFFFFFFFF", 0xFFFFFFFFu}, {"4294967295", 0xFFFFFFFFu}, {"0x1G", std::nullopt}, {"31a", std::nullopt},
      {"0x", std::nullopt}, {"", std::nullopt},   {"0x100000000", std::nullopt}, {"4294967296", std::nullopt},
      {"-1", std::nullopt}, {"1 2", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseEepromAddress(c.text), c.address) << c.text;
  // The text is padded to eight lower-case hexadecimal digits.
  EXPECT_EQ(EepromAddressText(31), "0x0000001f");
  EXPECT_EQ(EepromAddressText(0xABCDEF01u), "0xabcdef01");
}

TEST(CameraMenuTest, TemperatureLine) {
  std::tm t{};
  // The year field counts from 1900 and the month from 0, so month 0 must be printed as 01.
  t.tm_year = 2026 - 1900, t.tm_mon = 0, t.tm_mday = 5, t.tm_hour = 9, t.tm_min = 7, t.tm_sec = 3;
  // The reading is in tenths of a degree: 234 becomes 23.4, and a negative one carries its sign
  // once, in front.
  EXPECT_EQ(TemperatureCsvLine(t, 234), "\"20260105T09:07:03\", 23.4\n");
  EXPECT_EQ(TemperatureCsvLine(t, -55), "\"20260105T09:07:03\", -5.5\n");
}

TEST(CameraMenuTest, TemperatureFileHoldsEveryRecordInLocalTime) {
  testsupport::ScopedEnv tz("TZ", "UTC");
  // The C library may keep the zone it read earlier, and localtime_r need not look again, so the
  // new TZ has to be read in here for the hour to come out as 09.
  tzset();
  testsupport::TempDir dir("camerapane-csv");
  const std::string path = (dir.path() / "t.csv").string();
  // 2026-01-05 09:07:03 UTC and one second later.
  ASSERT_TRUE(WriteTemperatureCsv(path, {{1767604023, 234}, {1767604024, 240}}));
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "\"20260105T09:07:03\", 23.4\n\"20260105T09:07:04\", 24.0\n");
  // A missing parent directory is not created; the write reports failure.
  EXPECT_FALSE(WriteTemperatureCsv((dir.path() / "missing" / "t.csv").string(), {{0, 1}}));
}

// The objective list and a temperature file written over older ones on a disk that fills
// up: the writes fail and the older files stay as they were.
TEST(CameraMenuTest, FilesThatCannotBeWrittenLeaveTheOlderOnesWhole) {
  testsupport::TempDir dir("camerapane-full");
  settings::NoseList list;
  list.port = "ttyS1";
  list.vendor = "corvalune";
  list.objectives = {{0, "4x", ""}, {0, "10x", ""}, {0, "40x", ""}};
  // The older files have to exist before the limit starts, since it would hinder writing them too.
  testsupport::WriteFile(dir / "lumavist.jnose", "older");
  testsupport::WriteFile(dir / "t.csv", "older");
  {
    testsupport::ScopedFileSizeLimit full(3);
    EXPECT_FALSE(settings::SaveNoseList(list, dir / "lumavist.jnose"));
    EXPECT_FALSE(WriteTemperatureCsv((dir / "t.csv").string(), {{1767604023, 234}, {1767604024, 240}}));
  }
  // Exactly two files may remain: a temporary file left behind by a failed write would raise the
  // count.
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++files;
    EXPECT_EQ("older", testsupport::ReadFile(entry.path())) << entry.path();
  }
  EXPECT_EQ(2u, files);
}

TEST(CameraMenuTest, CameraNames) {
  EXPECT_TRUE(IsCameraNameAllowed("Microscope 2"));
  // The limit of 64 characters is inclusive.
  EXPECT_TRUE(IsCameraNameAllowed(wxString(wxUniChar('a'), 64)));
  EXPECT_FALSE(IsCameraNameAllowed(wxString(wxUniChar('a'), 65)));
  for (const char* bad : {"a<b", "a>b", "a:b", "a\"b", "a/b", "a\\b", "a|b", "a?b", "a*b"})
    EXPECT_FALSE(IsCameraNameAllowed(bad)) << bad;
  const auto bytes = CameraNameBytes(wxString::FromUTF8("K\xC3\xA4mera"));
  EXPECT_STREQ(bytes.data(), "K\xC3\xA4mera");
  EXPECT_EQ(bytes[255], 0);
  // A long name is cut on a character boundary with room for the terminator.
  const auto cut = CameraNameBytes(wxString(wxUniChar(0xE4), 200));
  // U+00E4 takes two bytes in UTF-8. Of 256 bytes one is kept for the terminator, and the other
  // 255 hold 127 whole characters, which makes 254 bytes.
  EXPECT_EQ(std::string(cut.data()).size(), 254u);
}

TEST(CameraMenuTest, GigeRecordLayout) {
  static_assert(sizeof(GigeAddressRecord{}.bytes) == 49);
  GigeAddressRecord r;
  r.SetMode(GigeAddressRecord::kModeManual);
  r.SetAddress(0xC0A8010Au);  // 192.168.1.10
  r.SetMask(0xFFFFFF00u);
  // Starting from zeros makes the comparison cover the bytes between and after the fields as well,
  // so a stray write fails it.
  std::array<std::uint8_t, 49> expected{};
  expected[0] = 2;
  expected[1] = 0x0A, expected[2] = 0x01, expected[3] = 0xA8, expected[4] = 0xC0;
  expected[33] = 0x00, expected[34] = 0xFF, expected[35] = 0xFF, expected[36] = 0xFF;
  EXPECT_EQ(r.bytes, expected);
  EXPECT_EQ(r.Address(), 0xC0A8010Au);
  EXPECT_EQ(r.Mask(), 0xFFFFFF00u);
}

TEST(CameraMenuTest, DottedQuads) {
  // The first number lands in the highest byte: 192 is 0xC0 and 168 is 0xA8.
  EXPECT_EQ(ParseDottedQuad("192.168.1.10"), 0xC0A8010Au);
  EXPECT_EQ(ParseDottedQuad(" 0.0.0.0 "), 0u);
  EXPECT_EQ(ParseDottedQuad("255.255.255.0"), 0xFFFFFF00u);
  // Exactly four numbers from 0 to 255 are required, with no empty part and nothing after the last
  // one.
  for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "a.b.c.d", "1.2.3.4x", "1234.1.1.1"})
    EXPECT_EQ(ParseDottedQuad(bad), std::nullopt) << bad;
  EXPECT_EQ(DottedQuadText(0xC0A8010Au), "192.168.1.10");
}

}  // namespace
}  // namespace lumavist::camerapane
