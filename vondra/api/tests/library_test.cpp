// The library object: each one owns its transports, bus, handle table and guide port, so
// two of them in one process share no device and no open handle.
#include "api/library.h"

#include <gtest/gtest.h>

#include <optional>

#include "api/transports.h"
#include "device/usb_path.h"
#include "models/camera_model.h"
#include "models/model_table.h"
#include "sim/sim_models.h"
#include "sim/sim_personas.h"

namespace vondra {
namespace {

// Libraries of simulated devices only, so a real camera on the test machine changes nothing.
LibrarySetup SimulatedOnly(std::string_view simulate = {}) {
  LibrarySetup setup;
  setup.simulate = simulate;
  setup.realUsb = false;
  return setup;
}

std::u16string WithClass(const std::u16string& path) { return path + u"#" + std::u16string(kUsbDeviceClassText); }

TEST(Library, EachCompositionOwnsItsOwnRealBackendOnlyWhenAsked) {
  UsbBus busA;
  UsbBus busB;
  sim::SimUsbBus simulatedA;
  sim::SimUsbBus simulatedB;
  EXPECT_EQ(ComposeUsbTransports(busA, simulatedA, false), nullptr);

  std::unique_ptr<UsbBackend> realA = ComposeUsbTransports(busA, simulatedA, true);
  std::unique_ptr<UsbBackend> realB = ComposeUsbTransports(busB, simulatedB, true);
  ASSERT_NE(realA, nullptr);
  ASSERT_NE(realB, nullptr);
  EXPECT_NE(realA.get(), realB.get());
  EXPECT_STREQ(realA->Name(), "libusb");
  // A backend still registered for hot-plug events ends cleanly: it deregisters and
  // stops its event thread before its context goes.
  realA->SetHotplugCallback([] {});
  realA.reset();
  realB->SetHotplugCallback([] {});
  realB->SetHotplugCallback(nullptr);
}

TEST(Library, ALibraryWithTheRealBusEndsCleanly) {
  LibrarySetup setup;
  setup.realUsb = true;
  std::optional<Library> library(std::in_place, setup);
  library->Usb().SetHotplugCallback([] {});
  library.reset();
}

TEST(Library, TheSimulateSettingAttachesDevicesToThatLibraryAlone) {
  Library listed(SimulatedOnly("usb:2,usb-mono"));
  Library plain(SimulatedOnly());
  EXPECT_EQ(listed.Usb().Enumerate().size(), 3u);
  EXPECT_EQ(listed.SimulatedUsb().Devices().size(), 3u);
  EXPECT_TRUE(plain.Usb().Enumerate().empty());
}

TEST(Library, ADeviceAttachedToOneLibraryIsNeitherListedNorOpenedByAnother) {
  Library a(SimulatedOnly());
  Library b(SimulatedOnly());
  const auto device = a.SimulatedUsb().Attach(*sim::UsbPersona("usb"));
  ASSERT_EQ(a.Usb().Enumerate().size(), 1u);
  EXPECT_TRUE(b.Usb().Enumerate().empty());

  const UsbHandleEntry opened = a.UsbHandles().Acquire(WithClass(device->Path()), false);
  ASSERT_NE(opened.transport, nullptr);
  EXPECT_EQ(a.UsbHandles().Size(), 1u);
  EXPECT_EQ(b.UsbHandles().Size(), 0u);

  // The same path through the other library: its bus has no such device.
  const UsbHandleEntry other = b.UsbHandles().Acquire(WithClass(device->Path()), false);
  EXPECT_EQ(other.transport, nullptr);
  EXPECT_EQ(other.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(b.UsbHandles().Size(), 0u);

  a.UsbHandles().Release(opened.transport.get(), false);
  EXPECT_EQ(a.UsbHandles().Size(), 0u);
}

TEST(Library, EveryLibraryHasItsOwnHandleTableForOnePath) {
  // Each library holds its own devices; an exclusive open in one never makes the other busy.
  Library a(SimulatedOnly("usb"));
  Library b(SimulatedOnly("usb"));
  const std::u16string pathA = a.Usb().Enumerate().at(0).path;
  const std::u16string pathB = b.Usb().Enumerate().at(0).path;
  const UsbHandleEntry inA = a.UsbHandles().Acquire(WithClass(pathA), false);
  const UsbHandleEntry inB = b.UsbHandles().Acquire(WithClass(pathB), false);
  ASSERT_NE(inA.transport, nullptr);
  ASSERT_NE(inB.transport, nullptr);
  EXPECT_NE(inA.transport, inB.transport);
  a.UsbHandles().Release(inA.transport.get(), false);
  b.UsbHandles().Release(inB.transport.get(), false);
}

TEST(Library, TheGuidePortFindsItsCameraOnItsOwnLibraryOnly) {
  const auto persona = sim::GuidePortPersona();
  if (!persona) GTEST_SKIP() << "no model to give an ST4 port";
  Library withCamera(SimulatedOnly());
  Library without(SimulatedOnly());
  const auto device = withCamera.SimulatedUsb().Attach(*persona);

  EXPECT_FALSE(without.Guide().Connect());
  ASSERT_TRUE(withCamera.Guide().Connect());
  EXPECT_TRUE(device->IsOpen());
  EXPECT_EQ(withCamera.UsbHandles().Size(), 1u);  // the guide camera's handle
  EXPECT_EQ(withCamera.Guide().Pulse(2, 300), S_OK);
  EXPECT_EQ(without.Guide().Pulse(2, 300), 0);
  ASSERT_EQ(device->St4Log().size(), 1u);
  EXPECT_EQ(device->St4Log()[0].direction, 2);
  EXPECT_EQ(device->St4Log()[0].durationMs, 300u);

  withCamera.Guide().Disconnect();
  EXPECT_EQ(withCamera.UsbHandles().Size(), 0u);
  EXPECT_FALSE(device->IsOpen());
}

TEST(Library, EndingALibraryReleasesItsGuideCamera) {
  const auto persona = sim::GuidePortPersona();
  if (!persona) GTEST_SKIP() << "no model to give an ST4 port";
  std::shared_ptr<sim::SimUsbDevice> device;
  {
    Library library(SimulatedOnly());
    device = library.SimulatedUsb().Attach(*persona);
    ASSERT_TRUE(library.Guide().Connect());
    ASSERT_TRUE(device->IsOpen());
  }
  EXPECT_FALSE(device->IsOpen());
}

}  // namespace
}  // namespace vondra
