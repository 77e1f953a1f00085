// The start-up of the measurement settings: its order, what it reads from the settings
// key, and that nothing after the clipboard format runs when the key cannot be opened.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "measure/measurement.h"
#include "settings_store.h"
#include "testsupport/temp_dir.h"

using namespace lumavist::measure;
using platform::RegValue;

namespace {

class RecordingReaders : public DefinitionFileReaders {
 public:
  void ReadLabelDefaultsFile(MeasureDefinitions& d) override {
    order.push_back("jdw");
    d.labelDefaults = std::vector<LabelSetting>{{"circle", {}, {{"gone", true}}}};
  }
  void ReadObjectTypesFile(MeasureDefinitions&) override { order.push_back("joj"); }
  void ReadColumnTypesFile(MeasureDefinitions& d) override {
    order.push_back("jco");
    d.columns = std::vector<UserColumn>{{"col", "My column", true}};
  }
  void ReadRowTypesFile(MeasureDefinitions&) override { order.push_back("jro"); }
  void ReadLuaMeasuresFile(MeasureDefinitions& d) override {
    order.push_back("jlu");
    d.measures = {UserMeasure{"m", 1, 14, false, {}, 0, {}, {}, {}}};
  }
  void ReadColumnPresetsFile(MeasureDefinitions&) override { order.push_back("jct"); }
  std::vector<std::string> order;
};

MeasureStartup Startup(RecordingReaders* readers, std::vector<std::string>* formats) {
  MeasureStartup s;
  s.screen = ScreenMetrics{120, 120, -15, "Menu"};
  s.lookup = [](std::string_view key) { return wxString::FromUTF8("<" + std::string(key) + ">"); };
  s.settingsKeyPath = measuretest::SettingsStore::kPath;
  s.registerClipboardFormat = [formats](std::string_view name) {
    formats->emplace_back(name);
    return 0xC123u;
  };
  s.definitionReaders = readers;
  s.loadCursors = false;
  return s;
}

}  // namespace

TEST(MeasureStartup, ReadsEverythingInOrder) {
  measuretest::SettingsStore store;
  store.Set("Decimal", RegValue::Dword(4));
  store.Set("NamePrefix1", RegValue::String("Q"));
  store.Set("POLY_labelMix", RegValue::Qword(0x8));  // not an item of its category
  RecordingReaders readers;
  std::vector<std::string> formats;
  MeasureState state;
  ASSERT_TRUE(LoadMeasurementSettings(state, Startup(&readers, &formats)));

  EXPECT_EQ(formats, (std::vector<std::string>{"{B939DD61-0BE0-45aa-8801-4B731FD1F92C}"}));
  EXPECT_EQ(state.clipboardFormat, 0xC123u);
  EXPECT_DOUBLE_EQ(state.hitTolerance, 4.0);  // 3.2 x 120 / 96
  EXPECT_EQ(state.angleArcMargin, 16);        // 13 x 120 / 96, rounded
  EXPECT_EQ(state.labelItemNames[0], "<ids_none>");
  EXPECT_EQ(state.labelItemNames[23], "<ids_ncr>");
  EXPECT_EQ(state.styles.text.face, "Menu");
  EXPECT_EQ(state.lengthDecimals, 4);
  EXPECT_EQ(state.styles.groups[kStylePoly].labelMix, 0x8u);  // 0x8 keeps item 3 (perimeter)
  EXPECT_EQ(state.namePrefixes.GetNamePrefix(1), "Q");
  // The objects' sessions see the settings: prefixes by kind, the angle unit, the label flags.
  MeasureSession& session = state.session;
  ASSERT_TRUE(session.namePrefix && session.angleUnit && session.appendAngleUnit && session.defaultPenColour);
  EXPECT_EQ(session.namePrefix(2), u"Q");
  EXPECT_EQ(session.namePrefix(5), u"L");
  state.angleUnit = 2;
  EXPECT_EQ(session.angleUnit(), 2);
  EXPECT_EQ(session.autoName, state.styles.autoName);
  EXPECT_EQ(session.drawSizeUnit, state.styles.drawSizeUnit);
  EXPECT_DOUBLE_EQ(session.hitTolerance, 4.0);
  EXPECT_EQ(session.defaultPenColour(2), state.styles.groups[kStylePoint].pen.color);
  EXPECT_EQ(readers.order, (std::vector<std::string>{"jdw", "joj", "jco", "jro", "jlu", "jct"}));
  // The upkeep ran after the files: the stale entry went, the new measurement came in.
  const auto& records = *state.definitions.labelDefaults;
  EXPECT_EQ(records.front().entries, (std::vector<LabelEntry>{{"m", true}}));
  EXPECT_EQ(records.size(), 27u);
  // The layout: the shown user column after the built-in ones, titled, 120 dpi widths.
  EXPECT_EQ(state.styles.columns.id[27], (ColumnId{0, "col"}));
  EXPECT_EQ(state.styles.columns.title[27], "My column");
  EXPECT_EQ(state.styles.columns.title[1], "<ids_name>");
  EXPECT_EQ(state.styles.columns.width[1], 120);

  // Exit writes it all back in one go; the next start reads the same layout.
  EXPECT_TRUE(SaveStyleDefaults(state));
  MeasureState next;
  RecordingReaders again;
  ASSERT_TRUE(LoadMeasurementSettings(next, Startup(&again, &formats)));
  EXPECT_EQ(next.styles, state.styles);
}

TEST(MeasureStartup, WithoutAKeyNothingAfterTheClipboardFormat) {
  testsupport::TempDir dir("measure-nokey");
  testsupport::WriteFile(dir / "plain", "x");
  testsupport::ScopedEnv env("VONDRA_HKCU_DIR", (dir / "plain" / "hkcu").string());
  RecordingReaders readers;
  std::vector<std::string> formats;
  MeasureState state;
  state.unitFile = dir / "units.unit";
  EXPECT_FALSE(LoadMeasurementSettings(state, Startup(&readers, &formats)));
  EXPECT_EQ(formats.size(), 1u);
  EXPECT_EQ(state.styles.text.height, -30) << "the defaults were set";
  EXPECT_FALSE(state.settingsKey);
  EXPECT_TRUE(readers.order.empty());
  EXPECT_FALSE(state.definitions.labelDefaults);
  EXPECT_EQ(state.styles.columns.title[1], "") << "no titles";
  EXPECT_FALSE(SaveStyleDefaults(state));
  EXPECT_FALSE(std::filesystem::exists(dir / "units.unit"));
}
