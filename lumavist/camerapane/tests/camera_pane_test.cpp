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

class TempDir : public testsupport::TempDir {
 public:
  TempDir() : testsupport::TempDir("camerapane-test") {}
};
using testsupport::ScopedEnv;

TEST(CameraPane, DeviceTypeRule) {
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
    EXPECT_EQ(DeviceTypeFromProfile(c.stored, 5, c.astronomy), c.expected)
        << (c.stored ? static_cast<long long>(*c.stored) : -1) << " astronomy " << c.astronomy;
  }
}

TEST(CameraPane, GroupsShownByProfileWithEditionDefaults) {
  TempDir dir;
  ScopedEnv hkcu("VONDRA_HKCU_DIR", dir.path().string());
  const lumavist::settings::Profile profile("Software\\Varnoth\\Lumavist\\Lumavist");
  const int hidden[] = {4, 7};
  EXPECT_TRUE(IsCameraGroupShown(profile, 1, hidden));
  EXPECT_FALSE(IsCameraGroupShown(profile, 4, hidden));
  EXPECT_FALSE(IsCameraGroupShown(profile, 0, hidden));
  EXPECT_FALSE(IsCameraGroupShown(profile, 45, hidden));
  ASSERT_TRUE(profile.WriteInt("CameraSidebar", "4", 1));
  ASSERT_TRUE(profile.WriteInt("CameraSidebar", "2", 0));
  EXPECT_TRUE(IsCameraGroupShown(profile, 4, hidden));
  EXPECT_FALSE(IsCameraGroupShown(profile, 2, hidden));
}

TEST(CameraPane, DeviceListShowsNoDeviceText) {
  lumavist::settings::CameraList empty;
  const auto items = DeviceListItems(empty, "No device");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].command, 0);
  EXPECT_EQ(items[0].label, "No device");
}

}  // namespace
