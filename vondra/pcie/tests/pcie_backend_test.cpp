// The PCIe back end as the library uses it: started once, its simulated boards' cameras in
// the library's enumeration, opened by their id, stopped at the library's end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "api/pcie_backend.h"
#include "camera/base_impl.h"
#include "testsupport/wait.h"
#include "vondra/vondra.h"

namespace vondra {
namespace {

std::vector<std::u16string> PcieIds() {
  std::vector<DeviceEntry> entries(VONDRA_MAX_DEVICES);
  const unsigned n = Vondra_EnumV2(entries.data());
  std::vector<std::u16string> ids;
  for (unsigned i = 0; i < n && i < VONDRA_MAX_DEVICES; ++i)
    if (entries[i].id[0] == u'|') ids.emplace_back(entries[i].id);
  return ids;
}

TEST(PcieBackend, StartsOnceListsTheSimulatedBoardsCamerasAndOpensThem) {
  ::setenv("VONDRA_SIMULATE", "pcie:2", 1);
  int hotPlugs = 0;
  EXPECT_EQ(PciEnable([&hotPlugs] { ++hotPlugs; }), 0);
  EXPECT_EQ(PciEnable([] {}), 1);
  EXPECT_EQ(PciEnable({}), 1);
  EXPECT_TRUE(PciStarted());
  std::vector<std::u16string> ids;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    ids = PcieIds();
    return ids.size() == 2;
  }));
  EXPECT_GE(hotPlugs, 1);
  EXPECT_EQ(ids[0], u"|10ee&9038&00071172&00#4&1a2b3c00&0&0000");

  HVondra h = Vondra_Open(ids[1].c_str());
  ASSERT_NE(h, nullptr);
  Vondra_Close(h);
  EXPECT_EQ(new_pcicam(u"|no-such-board", u""), nullptr);
  BaseImpl* bySerial = new_pcicam(u"sn:PX0001", u"");
  EXPECT_NE(bySerial, nullptr);
  if (bySerial) bySerial->close();

  pcicam_fini();
  EXPECT_FALSE(PciStarted());
  EXPECT_TRUE(PcieIds().empty());
}

}  // namespace
}  // namespace vondra
