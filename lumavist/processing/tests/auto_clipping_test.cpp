// The clipping fractions of Auto Level and Auto Contrast and the Auto Correction dialog
// on a real display (run under Xvfb).
#include <gtest/gtest.h>

#include <vector>

#include "platform/registry.h"
#include "processing/auto_clipping_dialog.h"
#include "processing/image_commands.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"
#include "testsupport/wx_session.h"
#include "ui/message_box.h"
#include "ui/num_edit_model.h"
#include "ui/ui_text.h"

namespace lumavist::processing {
namespace {

class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(testsupport::StartWx("auto_clipping_test")); }
  void TearDown() override { testsupport::StopWx(); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

class AutoClipping : public ::testing::Test {
 protected:
  std::optional<std::uint32_t> Stored(const char* name) const {
    return platform::RegistryStore::GetDword(platform::RegRoot::CurrentUser, key_ + "\\Adjust", name);
  }
  testsupport::TempDir dir_{"auto-clipping"};
  testsupport::ScopedEnv registry_{"VONDRA_HKCU_DIR", dir_.path().string()};
  const std::string key_ = ProcessingKey("Varnoth", "Lumavist");
  std::vector<wxString> boxes_;
  ui::ScopedMessageBoxHook hook_{[this](const ui::MessageBoxRequest& r) {
    boxes_.push_back(r.text);
    return wxOK;
  }};
};

TEST(ClippingUnits, TimesTenThousandCutTowardZeroKeepingTypedDigits) {
  struct Row {
    double fraction;
    std::uint32_t units;
  };
  // 0.0003, 0.0006 and 0.0029 come out one lower when the product is cut bare.
  const Row rows[] = {{0, 0},          {0.005, 50},     {0.0003, 3},   {0.0006, 6},   {0.0029, 29},
                      {0.0999, 999},   {0.00056, 5},    {0.01234, 123}, {-0.001, 0}};
  for (const Row& r : rows) EXPECT_EQ(ClippingUnits(r.fraction), r.units) << r.fraction;
}

TEST_F(AutoClipping, DefaultsShowAndOkWaitsForAChange) {
  CAutoClippingDlg dialog(nullptr, key_);
  EXPECT_EQ(dialog.GetTitle(), "Auto Range");
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(dialog.ValueText(i), "0.005") << i;
  EXPECT_FALSE(dialog.OkEnabled());
  dialog.TypeValue(2, "0.0003");
  EXPECT_TRUE(dialog.OkEnabled());
  // Nothing is written before OK.
  EXPECT_FALSE(Stored("low_contrast"));
}

TEST_F(AutoClipping, OkWritesAllFourAndTheCommandsReadThem) {
  platform::RegistryStore::CreateKey(platform::RegRoot::CurrentUser, key_ + "\\Adjust");
  platform::RegistryStore::SetValue(platform::RegRoot::CurrentUser, key_ + "\\Adjust", "high_level",
                                    platform::RegValue::Dword(120));
  CAutoClippingDlg dialog(nullptr, key_);
  EXPECT_EQ(dialog.ValueText(1), "0.012");
  dialog.TypeValue(0, "0.0003");
  dialog.TypeValue(3, "0.0999");
  ASSERT_TRUE(dialog.TakeValues());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Stored("low_level"), 3u);
  EXPECT_EQ(Stored("high_level"), 120u);
  EXPECT_EQ(Stored("low_contrast"), 50u);
  EXPECT_EQ(Stored("high_contrast"), 999u);
  const AutoFractions level = ReadAutoFractions(key_, false);
  EXPECT_DOUBLE_EQ(level.low, 0.0003);
  EXPECT_DOUBLE_EQ(level.high, 1 - 0.012);
}

TEST_F(AutoClipping, AFaultyFieldKeepsTheDialogAndWritesNothing) {
  struct Row {
    std::size_t field;
    const char* text;
    wxString message;
  };
  const Row rows[] = {{0, "0.1", ui::UiText("ids_outofrange")},
                      {3, "-0.0001", ui::UiText("ids_outofrange")},
                      {1, "abc", ui::kNumNotANumberText},
                      {2, "", ui::kNumNotANumberText}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    boxes_.clear();
    CAutoClippingDlg dialog(nullptr, key_);
    dialog.TypeValue(r.field, r.text);
    EXPECT_FALSE(dialog.TakeValues());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], r.message);
    for (const char* name : kClippingValueNames) EXPECT_FALSE(Stored(name)) << name;
  }
}

}  // namespace
}  // namespace lumavist::processing
