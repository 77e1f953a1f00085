// Utilities over the device object: binned sizes, the multi-region state and the probes
// of the device's per-resolution lists.
#include <gtest/gtest.h>

#include "camera/device_utilities.h"
#include "device/device_ops.h"
#include "camera/tests/camera_test_support.h"
#include "models/model_table.h"

namespace vondra {
namespace {

TEST(DeviceUtilitiesTest, BinnedSizesRoundDownToEven) {
  CameraModel m{};
  m.previewCount = 2;
  m.resolutions[0] = {1281, 961};
  m.resolutions[1] = {1280, 960};
  EXPECT_EQ(BinnedWidth(m, 0, 2), 640u);
  EXPECT_EQ(BinnedWidth(m, 0, 1), 1281u);
  EXPECT_EQ(BinnedHeight(m, 0, 3), 320u);
  EXPECT_EQ(BinnedHeight(m, 1, 4), 240u);
  EXPECT_EQ(BinnedWidth(m, 2, 1), 0u);  // past the preview count
}

TEST(DeviceUtilitiesTest, RegionListKeepsItsStateAndReportsChanges) {
  test::ScriptedDevice dev;
  bool active = false;
  dev.RequestedRoi = RoiRect{1, 2, 3, 4};
  EXPECT_FALSE(SetRoiList(dev, active, RoiRect{0, 0, 8, 8}, nullptr, 0));  // empty on empty
  EXPECT_EQ(dev.RequestedRoi, (RoiRect{1, 2, 3, 4}));
  EXPECT_FALSE(active);

  const RoiRect two[2] = {{0, 0, 8, 8}, {16, 0, 24, 8}};
  const RoiRect bound{0, 0, 24, 8};
  EXPECT_TRUE(SetRoiList(dev, active, bound, two, 2));
  EXPECT_TRUE(active);
  EXPECT_EQ(dev.RequestedRoi, bound);
  EXPECT_EQ(dev.CurrentRoi, bound);
  EXPECT_EQ(dev.RoiList.size(), 2u);
  EXPECT_FALSE(SetRoiList(dev, active, bound, two, 2));  // same bytes
  const RoiRect other[2] = {{0, 0, 8, 8}, {16, 0, 26, 8}};
  EXPECT_TRUE(SetRoiList(dev, active, bound, other, 2));
  EXPECT_TRUE(SetRoiList(dev, active, RoiRect{}, nullptr, 0));  // clearing a list is a change

  dev.RoiColumns.push_back(RoiRect{});
  ResetRoiList(dev, active);
  EXPECT_FALSE(active);
  EXPECT_TRUE(dev.RequestedRoi.IsZero() && dev.CurrentRoi.IsZero());
  EXPECT_TRUE(dev.RoiList.empty() && dev.RoiColumns.empty() && dev.RoiRows.empty());
}

TEST(DeviceUtilitiesTest, ExcludedFormatsPerResolution) {
  test::ScriptedDevice dev;
  std::uint8_t current = 1;
  dev.Owner = &current;
  const CameraModel& m = *ModelTable().FindByProductId(0x6130);  // three previews
  EXPECT_FALSE(AnyResolutionFlag(dev, m));
  EXPECT_EQ(checkepf(dev, 2, 0), 1);  // an empty list excludes nothing
  dev.excluded = {{}, {}, {2, 4}};
  EXPECT_TRUE(AnyResolutionFlag(dev, m));
  EXPECT_EQ(checkepf(dev, 2, 2), 0);
  EXPECT_EQ(checkepf(dev, 3, 2), 1);
  EXPECT_EQ(checkepf(dev, 2, 1), 1);
  EXPECT_EQ(dev.Owner, &current);  // the probe leaves the device's resolution alone
}

TEST(DeviceUtilitiesTest, IspOffsetAndSmallDefaults) {
  test::ScriptedDevice dev;
  EXPECT_FALSE(HasIspOffset(dev));
  dev.biasList = {1, 2};
  EXPECT_TRUE(HasIspOffset(dev));
  dev.biasList.assign(0x8000, 0);  // only the low 15 bits of the count are looked at
  EXPECT_FALSE(HasIspOffset(dev));

  std::atomic<std::int32_t> inUse{2};
  std::atomic<std::int32_t>* p = &inUse;
  AtomicDec(&p);
  EXPECT_EQ(inUse.load(), 1);
  AtomicDec(nullptr);
  Noop(nullptr);
}

}  // namespace
}  // namespace vondra
