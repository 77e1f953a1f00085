// The by-id maintenance on device trees: the return-code mapping, finding a camera's
// nodes by path and by index form, re-plug and enable on the simulated bus (through the
// exports), the parent chain line format, and the machine's tree read from a sysfs folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "api/library.h"
#include "devnode/device_manager.h"
#include "device/usb_path.h"
#include "platform/clock.h"
#include "sim/sim_device_manager.h"
#include "sim/sim_personas.h"
#include "sim/sim_usb_bus.h"
#include "testsupport/temp_dir.h"
#include "vondra/vondra.h"

namespace vondra {
namespace {

TEST(DeviceManager, ConfigurationCodesMapToResults) {
  struct Row {
    std::uint32_t code;
    HRESULT hr;
  };
  for (const Row& r : {Row{0, S_OK}, Row{2, E_OUTOFMEMORY}, Row{3, E_POINTER}, Row{13, E_INVALIDARG},
                       Row{30, E_INVALIDARG}, Row{36, E_INVALIDARG}, Row{39, E_ACCESSDENIED}, Row{51, E_ACCESSDENIED},
                       Row{54, static_cast<HRESULT>(0x800700AAu)}, Row{1, E_FAIL}, Row{37, E_FAIL}, Row{999, E_FAIL}})
    EXPECT_EQ(HrFromConfigRet(r.code), r.hr) << r.code;
}

class SimulatedTree : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& bus = ProcessLibrary().SimulatedUsb();
    first_ = bus.Attach(*sim::UsbPersona("usb"));
    second_ = bus.Attach(*sim::UsbPersona("usb"));
    sim::Persona other = *sim::UsbPersona("usb");
    other.productId = 0x61FE;  // a product without a model record
    other_ = bus.Attach(other);
  }
  void TearDown() override { ProcessLibrary().SimulatedUsb().DetachAll(); }
  bool OnBus(const std::u16string& path) const { return ProcessLibrary().SimulatedUsb().Find(path) != nullptr; }

  platform::VirtualClock clock_;
  platform::ScopedClock scoped_{clock_};
  std::shared_ptr<sim::SimUsbDevice> first_, second_, other_;
};

TEST_F(SimulatedTree, PathFormTakesOneNodeIndexFormTakesEveryNodeOfTheProduct) {
  DeviceManager& devices = ProcessLibrary().SimulatedDevices();
  std::vector<DevNode> nodes;
  ASSERT_EQ(GetDevInst(devices, u"7-6172", nodes), S_OK);  // the index is not used
  EXPECT_EQ(nodes.size(), 2u);
  ASSERT_EQ(GetDevInst(devices, second_->Path(), nodes), S_OK);
  EXPECT_EQ(nodes.size(), 1u);
  ASSERT_EQ(GetDevInst(devices, u"0-61FE", nodes), S_OK);
  EXPECT_EQ(nodes.size(), 1u);
  EXPECT_EQ(GetDevInst(devices, u"0-6132", nodes), E_INVALIDARG);
  EXPECT_EQ(GetDevInst(devices, u"sn:1234", nodes), E_INVALIDARG);
}

TEST_F(SimulatedTree, ReplugOfTheIndexFormReplugsEveryNodeAndResetsTheCamera) {
  first_->SetFlash(0, std::vector<std::uint8_t>(16, 0x42));
  EXPECT_EQ(Vondra_Replug(u"0-6172"), 2);
  // Both came back at their paths, with what their flash held; the other product stayed.
  auto& bus = ProcessLibrary().SimulatedUsb();
  const auto again = bus.Find(first_->Path());
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, first_);
  EXPECT_EQ(again->Flash(0)[15], 0x42);
  ASSERT_NE(bus.Find(second_->Path()), nullptr);
  EXPECT_NE(bus.Find(second_->Path()), second_);
  EXPECT_EQ(bus.Find(other_->Path()), other_);
  // Each re-plug ends with a device reset of the camera the id opens: the first listed
  // with the product. After the first re-plug that is the second camera (then re-plugged
  // itself); after the second, the first camera, back on the bus.
  EXPECT_EQ(again->DeviceResetCount(), 1u);
  // The waits of two non-path re-plugs: 200 before, 1200 between, 2000 after.
  EXPECT_GE(clock_.SleptMs(), 2u * 3400u);
}

TEST_F(SimulatedTree, ReplugByPathAndAFailingSwitch) {
  const auto path = second_->Path();
  EXPECT_EQ(DllReplug(path.c_str()), 1);
  EXPECT_EQ(ProcessLibrary().SimulatedUsb().Find(path)->DeviceResetCount(), 1u);
  // A product without a model record comes back but cannot be opened for the reset.
  EXPECT_EQ(Vondra_Replug(other_->Path().c_str()), 0);
  EXPECT_TRUE(OnBus(other_->Path()));
  ProcessLibrary().SimulatedDevices().FailNextSwitch(54);  // device busy
  // The node was found: a count, even when its re-plug failed.
  EXPECT_EQ(Vondra_Replug(path.c_str()), 0);
  EXPECT_TRUE(OnBus(path));
}

TEST_F(SimulatedTree, EnableSwitchesEveryNodeOffAndOn) {
  EXPECT_EQ(Vondra_Enable(u"0-6172", 0), 2);
  EXPECT_FALSE(OnBus(first_->Path()));
  EXPECT_FALSE(OnBus(second_->Path()));
  EXPECT_TRUE(OnBus(other_->Path()));
  // Disabled devices are still nodes: the index form finds them again.
  EXPECT_EQ(Vondra_Enable(u"$0-6172;x=1", 1), 2);
  EXPECT_TRUE(OnBus(first_->Path()));
  EXPECT_TRUE(OnBus(second_->Path()));
  ProcessLibrary().SimulatedDevices().FailNextSwitch(51);
  EXPECT_EQ(Vondra_Enable(other_->Path().c_str(), 0), 0);
  EXPECT_TRUE(OnBus(other_->Path()));
  EXPECT_EQ(Vondra_Enable(u"0-6132", 1), E_INVALIDARG);
}

TEST_F(SimulatedTree, DumpStackWritesTheParentChainUpToThePlatformRoot) {
  std::vector<std::u16string> buffers(5, std::u16string(VONDRA_DUMP_STACK_CHARS, u'?'));
  std::vector<char16_t*> lines;
  for (auto& b : buffers) lines.push_back(b.data());
  lines.push_back(nullptr);
  DllDumpStack(first_->Path().c_str(), lines.data());
  auto text = [&](int i) { return std::u16string(buffers[i].c_str()); };
  EXPECT_EQ(text(0), u"USB Root Hub (USB 3.0)[System;10.0.2;20230611;Standard USB HUBs;USB\\ROOT_HUB30&VID1B21&PID2142]");
  EXPECT_EQ(text(1), u"USB 3.1 eXtensible Host Controller[System;10.0.2;20230611;Generic;PCI\\VEN_1B21&DEV_2142&SUBSYS_00000000]");
  EXPECT_EQ(text(2), u"PCI Express Root Complex[;;Standard system devices;ACPI\\PNP0A08]");
  EXPECT_EQ(buffers[3][0], u'?');  // nothing after the platform root

  // A shorter array ends at its null entry.
  std::u16string only(VONDRA_DUMP_STACK_CHARS, u'?');
  char16_t* one[2] = {only.data(), nullptr};
  DllDumpStack(u"0-61FE", one);
  EXPECT_EQ(only.substr(0, 3), u"USB");
}

// A sysfs folder with one camera under a root hub under a PCI host controller.
class SysfsTree : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto root = dir_.path();
    const auto host = root / "devices/pci0000:00/0000:00:14.0";
    hub_ = host / "usb1";
    camera_ = hub_ / "1-2";
    std::filesystem::create_directories(camera_);
    std::filesystem::create_directories(root / "bus/usb/devices");
    Write(host / "vendor", "0x8086\n");
    Write(host / "device", "0x7ae0\n");
    Write(hub_ / "idVendor", "1d6b\n");
    Write(hub_ / "idProduct", "0003\n");
    Write(hub_ / "product", "xHCI Host Controller\n");
    Write(camera_ / "idVendor", "0547\n");
    Write(camera_ / "idProduct", "6130\n");
    Write(camera_ / "bcdDevice", "0100\n");
    Write(camera_ / "product", "Camera\n");
    Write(camera_ / "authorized", "1\n");
    std::filesystem::create_directory_symlink(camera_, root / "bus/usb/devices/1-2");
    std::filesystem::create_directory_symlink(hub_, root / "bus/usb/devices/usb1");
    manager_ = MakeSysfsDeviceManager(root.string());
  }
  static void Write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }
  static std::string Read(const std::filesystem::path& p) {
    std::string s;
    std::getline(std::ifstream(p), s);
    return s;
  }
  testsupport::TempDir dir_;
  std::filesystem::path hub_, camera_;
  std::unique_ptr<DeviceManager> manager_;
};

TEST_F(SysfsTree, ListsFindsWalksAndSwitchesTheCamera) {
  std::vector<std::u16string> ids;
  ASSERT_EQ(manager_->PresentInstanceIds(ids), 0u);
  EXPECT_NE(std::find(ids.begin(), ids.end(), u"USB\\VID_0547&PID_6130\\1-2"), ids.end());
  std::vector<DevNode> nodes;
  ASSERT_EQ(GetDevInst(*manager_, u"0-6130", nodes), S_OK);
  ASSERT_EQ(nodes.size(), 1u);
  ASSERT_EQ(GetDevInst(*manager_, u"\\\\?\\usb#vid_0547&pid_6130#5&abc&0&2", nodes), S_OK);
  EXPECT_EQ(GetDevInst(*manager_, u"0-1234", nodes), E_INVALIDARG);

  std::vector<std::u16string> lines;
  DumpDevNode(*manager_, nodes[0], lines);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], u"xHCI Host Controller[;USB\\VID_1D6B&PID_0003]");
  EXPECT_EQ(lines[1], u"0000:00:14.0[;PCI\\VEN_8086&DEV_7AE0]");
  EXPECT_EQ(lines[2], u"pci0000:00[;ACPI\\PCI0000:00]");

  // A refused switch is reported with the attribute it writes.
  EXPECT_EQ(manager_->SwitchTarget(nodes[0]), (std::filesystem::canonical(camera_) / "authorized").string());
  EXPECT_EQ(manager_->Disable(nodes[0]), 0u);
  EXPECT_EQ(Read(camera_ / "authorized"), "0");
  EXPECT_EQ(UsbEnable(*manager_, u"0-6130", true), 1);
  EXPECT_EQ(Read(camera_ / "authorized"), "1");
}

// Every USB device the library opens has a line in the udev rule of the source tree that
// gives the seat's user its device node and lets the plugdev group switch it off and on
// (its "authorized" attribute, what re-plug and enable write); other devices have none.
TEST(UdevRule, CoversEveryDeviceTheLibraryOpensAndSwitches) {
  std::ifstream in(VONDRA_UDEV_RULES);
  ASSERT_TRUE(in) << VONDRA_UDEV_RULES;
  std::vector<std::string> rules;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') rules.push_back(line);
  const auto matching = [&](std::uint16_t vid, std::uint16_t pid) -> std::optional<std::string> {
    char vendor[32], product[32];
    std::snprintf(vendor, sizeof vendor, "ATTR{idVendor}==\"%04x\"", vid);
    std::snprintf(product, sizeof product, "ATTR{idProduct}==\"%04x\"", pid);
    for (const std::string& r : rules) {
      if (r.find(vendor) == std::string::npos) continue;
      if (r.find("ATTR{idProduct}") != std::string::npos && r.find(product) == std::string::npos) continue;
      return r;
    }
    return std::nullopt;
  };
  struct Device {
    std::uint16_t vid, pid;
  };
  for (const Device d : {Device{0x0547, 0x6130}, Device{0x0547, 0x11AB}, Device{0x04B4, 0x00E1}, Device{0x10C4, 0x82CD}}) {
    ASSERT_TRUE(IsCameraVendor(d.vid, d.pid) || IsGuideAdapter(d.vid, d.pid));
    const std::optional<std::string> rule = matching(d.vid, d.pid);
    ASSERT_TRUE(rule) << std::hex << d.vid << ":" << d.pid;
    for (const char* grant : {"SUBSYSTEM==\"usb\"", "ENV{DEVTYPE}==\"usb_device\"", "MODE=\"0660\"", "TAG+=\"uaccess\"",
                              "RUN+=\"/bin/chgrp plugdev /sys%p/authorized\"", "RUN+=\"/bin/chmod g+w /sys%p/authorized\""})
      EXPECT_NE(rule->find(grant), std::string::npos) << std::hex << d.vid << ":" << d.pid << " lacks " << grant;
  }
  for (const Device d : {Device{0x04B4, 0x1004}, Device{0x10C4, 0xEA60}}) {
    ASSERT_FALSE(IsCameraVendor(d.vid, d.pid) || IsGuideAdapter(d.vid, d.pid));
    EXPECT_FALSE(matching(d.vid, d.pid)) << std::hex << d.vid << ":" << d.pid;
  }
}

}  // namespace
}  // namespace vondra
