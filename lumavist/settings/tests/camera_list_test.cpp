// The camera list rebuilt from the capture engine's device list.
#include "settings/camera_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace lumavist::settings;

struct Device {
  std::u16string id;
  std::u16string name;
  std::int32_t kind = 1;
  std::int32_t subKind = 0;
  std::uint64_t flags = 0;
};

// Hands out its devices as the engine does: a record array ended by a null id, or null
// for no device; checks that every list comes back.
class FakeEngine : public DeviceEnumerator {
 public:
  std::vector<Device> devices;
  bool nullWhenEmpty = true;
  int outstanding = 0;
  int frees = 0;

  const RavekDeviceEntry* EnumDevices() override {
    if (devices.empty() && nullWhenEmpty) {
      ++outstanding;
      return nullptr;
    }
    records_.clear();
    for (const Device& d : devices)
      records_.push_back({d.id.c_str(), d.name.empty() ? nullptr : d.name.c_str(), d.kind, d.subKind, d.flags});
    records_.push_back({});
    ++outstanding;
    return records_.data();
  }
  void FreeDevices(const RavekDeviceEntry* list) override {
    EXPECT_TRUE(list == nullptr || list == records_.data());
    --outstanding;
    ++frees;
  }

 private:
  std::vector<RavekDeviceEntry> records_;
};

TEST(CameraListRefresh, ReportsWhetherTheListChanged) {
  FakeEngine engine;
  CameraList list;
  EXPECT_FALSE(list.Refresh(engine, {}));  // empty after empty
  engine.nullWhenEmpty = false;
  EXPECT_FALSE(list.Refresh(engine, {}));  // an empty array is no device too

  engine.devices = {{u"cam-1", u"Alpha", 1, 2, 0x400}, {u"cam-2", u"Beta"}};
  EXPECT_TRUE(list.Refresh(engine, {}));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (CameraEntry{"cam-1", "Alpha", 1, 2, 0x400}));
  EXPECT_FALSE(list.Refresh(engine, {}));  // identical

  std::swap(engine.devices[0], engine.devices[1]);
  EXPECT_TRUE(list.Refresh(engine, {}));  // reordered
  EXPECT_EQ(list[0].id, "cam-2");

  engine.devices[0].name = u"Beta 2";
  EXPECT_TRUE(list.Refresh(engine, {}));  // renamed

  engine.devices[1].flags = 7;
  EXPECT_FALSE(list.Refresh(engine, {}));  // only id and name count
  EXPECT_EQ(list[1].flags, 7u);

  engine.devices.pop_back();
  EXPECT_TRUE(list.Refresh(engine, {}));  // one gone
  engine.devices.clear();
  engine.nullWhenEmpty = true;
  EXPECT_TRUE(list.Refresh(engine, {}));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(engine.outstanding, 0);
  EXPECT_EQ(engine.frees, 9);
}

TEST(CameraListRefresh, IdAndNameTogetherMakeTheSignature) {
  FakeEngine engine;
  CameraList list;
  engine.devices = {{u"ab", u"c"}};
  list.Refresh(engine, {});
  engine.devices = {{u"a", u"bc"}};
  EXPECT_FALSE(list.Refresh(engine, {}));  // "abc" both times
  EXPECT_EQ(list[0].id, "a");
}

TEST(CameraListRefresh, UvcCamerasTakeTheEditionsNames) {
  FakeEngine engine;
  engine.devices = {
      {u"\\\\?\\usb#vid_1234&pid_5678#7&1a2b", u"USB Camera", kDeviceKindUvc, 3},
      {u"\\\\?\\usb#vid_1234&pid_9999#7&1a2c", u"USB Camera", kDeviceKindUvc},
      {u"vid_1234&pid_5678 on another bus", u"Own", 1},
      {u"\\\\?\\usb#VID_ABCD&PID_0001", u"Upper", kDeviceKindUvc},
      {u"\\\\?\\usb#vid_abcd", u"", kDeviceKindUvc},
  };
  const std::vector<UvcCameraName> names = {
      {"pid_5678", ""},            // no name: skipped
      {"pid_5678", "Scope A"},     // first match wins
      {"vid_1234", "Scope B"},
      {"vid_abcd", "Lower"},
  };
  CameraList list;
  EXPECT_TRUE(list.Refresh(engine, names));
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].name, "Scope A");
  EXPECT_EQ(list[0].subKind, 3);
  EXPECT_EQ(list[1].name, "Scope B");
  EXPECT_EQ(list[2].name, "Own");     // not a UVC camera
  EXPECT_EQ(list[3].name, "Upper");   // the search is case-sensitive
  EXPECT_EQ(list[4].name, "Lower");   // a missing own name is replaced too
}

}  // namespace
