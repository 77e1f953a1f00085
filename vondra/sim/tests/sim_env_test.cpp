// VONDRA_SIMULATE as the process's library object reads it: set before its first use.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "api/library.h"
#include "device/usb_transport.h"
#include "sim/sim_standin_ids.h"

namespace vondra {
namespace {

TEST(SimulateEnvironmentTest, TheVariableDecidesWhichSimulatedDevicesTheBusLists) {
  ASSERT_EQ(setenv("VONDRA_SIMULATE", "usb:2,usb-mono/legacy", 1), 0);
  const auto list = ProcessLibrary().Usb().Enumerate();
  // Only paths containing #sim are counted, so other listed devices do not change the total: usb:2
  // gives two and usb-mono/legacy one, 3 in all.
  std::size_t simulated = 0;
  for (const auto& d : list)
    if (d.path.find(u"#sim") != std::u16string::npos) ++simulated;
  EXPECT_EQ(simulated, 3u);
  std::shared_ptr<UsbTransport> t;
  // Opens with an interface GUID appended to the listed path, so the lookup must accept that
  // longer form too.
  ASSERT_EQ(ProcessLibrary().Usb().Open(list[0].path + u"#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", t), 0u);
  UsbDeviceDescriptor d;
  ASSERT_EQ(t->GetDeviceDescriptor(d), 0u);
  EXPECT_EQ(d.ProductId(), sim::kStandInColourProductId);
}

}  // namespace
}  // namespace vondra
