// What the batch save and the time-lapse's naming step store on OK: the sequence only for
// counter names, the section's folder and sub-folder, and the automatic naming.
#include "autocapture/naming_choice.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace lumavist::autocapture {
namespace {

class NamingChoiceProfile : public settings_test::ProfileTest {};

NamingChoice Choice(std::int32_t nameFormat, bool ticked, const char* start) {
  NamingChoice c;
  c.folder = "/data/out";
  c.subfolderMode = 1;
  c.prefix = "cell-";
  c.nameFormat = nameFormat;
  c.sequenceTicked = ticked;
  c.sequenceText = start;
  c.formatItem = "png (PNG)";
  c.formatId = 3;
  return c;
}

TEST_F(NamingChoiceProfile, OnlyACounterNameFormatReadsTheSequenceBox) {
  profile_.WriteInt("Auto", "SeqEnable", 1);
  profile_.WriteInt("Auto", "SeqStart", 40);
  // Name format 0 with the box ticked: the box is ignored, the stored values stay.
  SequenceChoice s = StoreSequence(Choice(0, true, "5"), profile_, {});
  EXPECT_FALSE(s.on);
  EXPECT_EQ(s.start, 1u);
  EXPECT_EQ(profile_.GetInt("Auto", "SeqEnable", -1), 1);
  EXPECT_EQ(profile_.GetInt("Auto", "SeqStart", -1), 40);
  // Counter names, ticked, 17: stored and given back.
  s = StoreSequence(Choice(kCounterNameFormat, true, "17"), profile_, {});
  EXPECT_TRUE(s.on);
  EXPECT_EQ(s.start, 17u);
  EXPECT_EQ(profile_.GetInt("Auto", "SeqStart", -1), 17);
  EXPECT_EQ(profile_.GetInt("Auto", "SeqEnable", -1), 1);
  // Counter names, not ticked: the switch goes off, the start stays as it was.
  s = StoreSequence(Choice(kCounterNameFormat, false, "99"), profile_, {});
  EXPECT_FALSE(s.on);
  EXPECT_EQ(profile_.GetInt("Auto", "SeqEnable", -1), 0);
  EXPECT_EQ(profile_.GetInt("Auto", "SeqStart", -1), 17);
}

TEST(NamingChoice, TheStartIsTakenAsTyped) {
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"5", 5}, {" 12 ", 12}, {"0", 0}, {"", 0}, {"abc", 0}, {"42abc", 42}, {"-3", 0}, {"99999999999", 0xFFFFFFFFu},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(TypedUnsigned(text), value) << '"' << text << '"';
}

TEST(NamingChoice, TheFormatIdChoosesWhichExtensionIsSet) {
  struct Case {
    std::uint32_t id;
    const char* image;
    const char* raw;
  };
  const Case cases[] = {{17, "tif", "new"}, {66, "tif", "new"}, {3, "new", "dng"}, {65, "new", "dng"}, {0, "tif", "dng"}};
  for (const Case& c : cases) {
    settings::AutoNamingSettings naming;
    wxString image = "tif", raw = "dng";
    SetAutoCaptureNaming(naming, image, raw, c.id, 6, "new", "p-");
    EXPECT_EQ(image, c.image) << c.id;
    EXPECT_EQ(raw, c.raw) << c.id;
    EXPECT_EQ(naming.prefix, "p-");
    EXPECT_EQ(naming.fileNameFormat, 6);
  }
}

TEST_F(NamingChoiceProfile, BatchSaveStoresInTheEditionsSection) {
  for (const bool astronomy : {false, true}) {
    settings::ShellSettings s;
    s.imageExtension = "tif";
    const SequenceChoice seq = StoreBatchSaveNaming(Choice(kCounterNameFormat, true, "5"), astronomy, profile_, s);
    EXPECT_TRUE(seq.on);
    EXPECT_EQ(seq.start, 5u);
    const char* section = astronomy ? "Autoastro" : "Auto";
    const char* other = astronomy ? "Auto" : "Autoastro";
    EXPECT_EQ(profile_.GetString(section, "Path"), "/data/out") << section;
    EXPECT_EQ(profile_.GetInt(section, "Subdir", -1), 1) << section;
    EXPECT_EQ(profile_.GetInt(other, "Subdir", -1), astronomy ? 1 : -1) << other;
    // The extension of the item is cut at its first blank.
    EXPECT_EQ(s.imageExtension, "png");
    EXPECT_EQ(s.naming.prefix, "cell-");
    EXPECT_EQ(s.naming.fileNameFormat, kCounterNameFormat);
    EXPECT_EQ(astronomy ? s.autoastro.subdir : s.naming.subfolderMode, 1u);
    // The sequence always lives in "Auto".
    EXPECT_EQ(profile_.GetInt("Auto", "SeqStart", -1), 5);
  }
}

}  // namespace
}  // namespace lumavist::autocapture
