// The profile's writers over a temporary store.
#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using ProfileWrites = settings_test::ProfileTest;

// Several integers of one section in one write: each reads back as an integer, other values
// of the section stay, a value written before is replaced, and an empty list changes nothing.
TEST_F(ProfileWrites, SeveralIntegersAtOnce) {
  ASSERT_TRUE(profile_.WriteString("CameraPane", "Note", "kept"));
  ASSERT_TRUE(profile_.WriteInt("CameraPane", "IsCool", 9));
  ASSERT_TRUE(profile_.WriteInts("CameraPane", {{"DeviceType", 13}, {"IsCool", 1}, {"Big", 0xFFFFFFFFu}}));
  EXPECT_EQ(profile_.GetInt("CameraPane", "DeviceType", -1), 13);
  EXPECT_EQ(profile_.GetInt("CameraPane", "IsCool", -1), 1);
  EXPECT_EQ(profile_.GetUInt("CameraPane", "Big", 0), 0xFFFFFFFFu);
  EXPECT_EQ(profile_.GetString("CameraPane", "Note"), "kept");
  ASSERT_TRUE(profile_.WriteInts("Fresh", {}));
  EXPECT_EQ(profile_.GetInt("CameraPane", "DeviceType", -1), 13);
}

}  // namespace
