// The PCIe back end before it is built in: the enable counter works, nothing starts.
#include <gtest/gtest.h>

#include "pcie/pcie_backend.h"

namespace vondra {
namespace {

TEST(PcieBackend, EnableAnswersZeroOnceThenOne) {
  EXPECT_EQ(PciEnable({}), 0);
  EXPECT_EQ(PciEnable([] {}), 1);
  EXPECT_EQ(PciEnable({}), 1);
  EXPECT_FALSE(PciStarted());
  EXPECT_EQ(new_pcicam(u"|dev0", u""), nullptr);
  pcicam_fini();
}

}  // namespace
}  // namespace vondra
