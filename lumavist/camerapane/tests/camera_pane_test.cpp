// The camera pane's rules that need no window: device type, shown groups, device list.
#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "camerapane/camera_pane.h"
#include "settings/profile.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_dir.h"

using namespace lumavist::camerapane;

namespace {

// Fixes the directory prefix, so a test gets its own scratch directory by declaring a plain local;
// it lasts until that local goes out of scope.
class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("camerapane-test") {}
};
using testsupport::ScopedEnv;

TEST(CameraPane, DeviceTypeRule) {
  // An empty stored means the profile holds no device type; the edition's type is 5 throughout, so
  // an expected 5 marks a fallback. Without astronomy 0 to 15 are kept and 16 falls back; with
  // astronomy 3 falls back while 0, 8, 13 and 15 are kept.
  struct Case {
    std::optional<std::uint32_t> stored;
    bool astronomy;
    std::int32_t expected;
  } cases[] = {
      {std::nullopt, false, 5}, {0u, false, 0}, {15u, false, 15}, {16u, false, 5}, {0xFFFFFFFFu, false, 5},
      {3u, false, 3},           {3u, true, 5},  {8u, true, 8},    {13u, true, 13}, {15u, true, 15},
      {0u, true, 0},
  };
  for (const Case& c : cases) {
    // Widening to long long keeps a stored 0xFFFFFFFF apart from the -1 printed for an absent
    // value.
    EXPECT_EQ(DeviceTypeFromProfile(c.stored, 5, c.astronomy), c.expected)
        << (c.stored ? static_cast<long long>(*c.stored) : -1) << " astronomy " << c.astronomy;
  }
}

// The family value of a UVC camera: vreld 1, quib 8; a his camera by its level.
TEST(CameraPane, FamilyFlagsByFamilyAndHisLevel) {
  // For family 2 the level adds bits to 0x2, and some steps replace a bit instead of adding one:
  // level 40 gives 0x72, level 60 swaps 0x40 for 0x80 to give 0xB2, and level 80 swaps 0x80 for
  // 0x200 to give 0x232. Rows sit on both sides of a step, such as 39 and 40. The other families
  // are tried at level 0 only.
  struct Case {
    std::int32_t family, level;
    std::uint32_t flags;
  } cases[] = {
      {1, 0, 0x1},    {3, 0, 0x8},    {0, 0, 0},      {2, 0, 0x2},    {2, 1, 0x2},    {2, 2, 0x6},
      {2, 9, 0x6},    {2, 10, 0x12},  {2, 11, 0x32},  {2, 39, 0x32},  {2, 40, 0x72},  {2, 59, 0x72},
      {2, 60, 0xB2},  {2, 79, 0xB2},  {2, 80, 0x232}, {2, 200, 0x232},
  };
  for (const Case& c : cases) EXPECT_EQ(FamilyFlagsFromEngine(c.family, c.level), c.flags) << c.family << " " << c.level;
  // Without a session the level is unknown: an nxp camera.
  EXPECT_EQ(FamilyFlagsOfSession(nullptr, 2), 0x2u);
  EXPECT_EQ(FamilyFlagsOfSession(nullptr, 1), 0x1u);
}

TEST(CameraPane, GroupsShownByProfileWithEditionDefaults) {
  TempDir dir;
  // Declared after dir and before profile: locals are destroyed in reverse order, so the variable
  // never outlives the directory it names, and the profile is built with it already set.
  ScopedEnv hkcu("VONDRA_HKCU_DIR", dir.path().string());
  const lumavist::settings::Profile profile("Software\\Varnoth\\Lumavist\\Lumavist");
  const int hidden[] = {4, 7};
  EXPECT_TRUE(IsCameraGroupShown(profile, 1, hidden));
  EXPECT_FALSE(IsCameraGroupShown(profile, 4, hidden));
  // Ids 0 and 45 are refused although neither is stored nor listed in hidden.
  EXPECT_FALSE(IsCameraGroupShown(profile, 0, hidden));
  EXPECT_FALSE(IsCameraGroupShown(profile, 45, hidden));
  // The value name is the group id in decimal. A stored value beats the edition's list both ways:
  // 1 shows the listed group 4, 0 hides the unlisted group 2.
  ASSERT_TRUE(profile.WriteInt("CameraSidebar", "4", 1));
  ASSERT_TRUE(profile.WriteInt("CameraSidebar", "2", 0));
  EXPECT_TRUE(IsCameraGroupShown(profile, 4, hidden));
  EXPECT_FALSE(IsCameraGroupShown(profile, 2, hidden));
}

TEST(CameraPane, ExposureGroupAlwaysShown) {
  TempDir dir;
  ScopedEnv hkcu("VONDRA_HKCU_DIR", dir.path().string());
  const lumavist::settings::Profile profile("Software\\Varnoth\\Lumavist\\Lumavist");
  // Both ways of hiding are set against group 1, the stored 0 and the edition's list, and it must
  // still show.
  ASSERT_TRUE(profile.WriteInt("CameraSidebar", "1", 0));
  const int hidden[] = {1, 11};
  EXPECT_TRUE(IsCameraGroupShown(profile, 1, hidden));
  // An edition-hidden group stays hidden until the user shows it.
  EXPECT_FALSE(IsCameraGroupShown(profile, 11, hidden));
  ASSERT_TRUE(profile.WriteInt("CameraSidebar", "11", 1));
  EXPECT_TRUE(IsCameraGroupShown(profile, 11, hidden));
}

TEST(CameraPane, ProfileReadClampsAndDefaults) {
  TempDir dir;
  ScopedEnv hkcu("VONDRA_HKCU_DIR", dir.path().string());
  const lumavist::settings::Profile profile("Software\\Varnoth\\Lumavist\\Lumavist");
  // Nothing stored: the edition's type, FormatType 1, the capability defaults.
  PaneProfileState fresh = ReadPaneProfile(profile, 12, false);
  EXPECT_EQ(fresh.deviceType, 12);
  EXPECT_EQ(fresh.formatType, kFormatBitDepth);
  EXPECT_EQ(fresh.capabilities.values, kCapabilityDefaults);
  // SupportCG is clamped to 0..3. The -5 is written as its unsigned bit pattern, so the read must
  // treat it as signed: clamped as unsigned it would end at 3, not 0.
  struct Case {
    std::int32_t cg;
    std::int32_t expected;
  } cg[] = {{-5, 0}, {0, 0}, {2, 2}, {3, 3}, {4, 3}, {1000, 3}};
  for (const Case& c : cg) {
    ASSERT_TRUE(profile.WriteInt("CameraPane", "SupportCG", static_cast<std::uint32_t>(c.cg)));
    EXPECT_EQ(ReadPaneProfile(profile, 0, false).capabilities[kSupportCG], c.expected) << c.cg;
  }
  // Out-of-range values are not all treated alike: FormatType 9 reads as kFormatPixel and IsCool 7
  // becomes 1, but SupportHardwareBin keeps its 7.
  ASSERT_TRUE(profile.WriteInt("CameraPane", "FormatType", 9));
  ASSERT_TRUE(profile.WriteInt("CameraPane", "IsCool", 7));
  ASSERT_TRUE(profile.WriteInt("CameraPane", "SupportHardwareBin", 7));
  ASSERT_TRUE(profile.WriteInt("CameraPane", "DeviceType", 2));
  const PaneProfileState s = ReadPaneProfile(profile, 0, false);
  EXPECT_EQ(s.formatType, kFormatPixel);
  EXPECT_EQ(s.capabilities[kIsCool], 1);
  EXPECT_EQ(s.capabilities[kSupportHardwareBin], 7);
  EXPECT_EQ(s.deviceType, 2);
  EXPECT_EQ(ReadPaneProfile(profile, 8, true).deviceType, 8);  // astronomy: 2 falls back
}

TEST(CameraPane, ProfileWriteRoundTrip) {
  TempDir dir;
  ScopedEnv hkcu("VONDRA_HKCU_DIR", dir.path().string());
  const lumavist::settings::Profile profile("Software\\Varnoth\\Lumavist\\Lumavist");
  PaneProfileState s;
  // Differs from the default 0 passed to the read below, so a lost device type cannot pass as a
  // match.
  s.deviceType = 13;
  s.formatType = kFormatThree;
  // Even indexes get 0 and odd ones 1, so a mix-up between neighbouring capabilities shows.
  // SupportCG is set after the loop, which would otherwise overwrite its 3.
  for (std::size_t i = 0; i < kCapabilityCount; ++i) s.capabilities.values[i] = static_cast<std::int32_t>(i % 2);
  s.capabilities[kSupportCG] = 3;
  WritePaneProfile(profile, s);
  EXPECT_EQ(ReadPaneProfile(profile, 0, false), s);
  // The default -1 tells a value that was never written from a stored 0, which matters for Fw.
  EXPECT_EQ(profile.GetInt("CameraPane", "SupportCG", -1), 3);
  EXPECT_EQ(profile.GetInt("CameraPane", "Fw", -1), 0);
  EXPECT_EQ(profile.GetInt("CameraPane", "IsSampling", -1), 1);
  // The write order is the profile's order of names.
  EXPECT_EQ(kCapabilityNames[kCapabilityWriteOrder[1]], "IsCool");
  EXPECT_EQ(kCapabilityNames[kCapabilityWriteOrder[20]], "IsBlackLevel");
  EXPECT_EQ(kCapabilityNames[kCapabilityWriteOrder[24]], "Fw");
}

TEST(CameraPane, DeviceListShowsNoDeviceText) {
  // An empty list still yields one entry, carrying the caller's text and command 0.
  lumavist::settings::CameraList empty;
  const auto items = DeviceListItems(empty, "No device");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].command, 0);
  EXPECT_EQ(items[0].label, "No device");
}

}  // namespace
