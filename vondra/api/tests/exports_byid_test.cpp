// The exports that name a camera by its id: the user-given name stored in the camera
// (through the simulated USB camera), the refusals of the maintenance and GigE identity
// exports, the firmware update's argument checks, and the private ST4 guide port.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/enumeration.h"
#include "api/library.h"
#include "device/cusb.h"
#include "models/model_table.h"
#include "platform/utf16.h"
#include "sim/sim_models.h"
#include "sim/sim_personas.h"
#include "sim/sim_usb_bus.h"
#include "vondra/vondra.h"

namespace vondra {
namespace {

// Runs the exports that take a camera id, and the handle-free guide port calls, inside the test
// process against simulated USB cameras. Attach plugs a persona into the bus owned by
// ProcessLibrary and keeps both the device object and its path. A test passes the path to an
// export as the id and reads the device object to see what reached the hardware side. The bus is
// shared by the whole process, so TearDown unplugs everything before the next test. The argument
// tests use the plain TEST macro and attach no camera.
class SimulatedCamera : public ::testing::Test {
 protected:
  void SetUp() override { Attach(*sim::UsbPersona("usb")); }
  void TearDown() override { ProcessLibrary().SimulatedUsb().DetachAll(); }
  void Attach(const sim::Persona& persona) {
    device_ = ProcessLibrary().SimulatedUsb().Attach(persona);
    ASSERT_NE(device_, nullptr);
    id_ = device_->Path();
  }
  // The n must not exceed the EEPROM's size, since the end iterator is formed without a check.
  std::string EepromText(std::size_t n) const {
    const auto bytes = device_->Eeprom();
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
  }

  // Keeps the device within reach of the test, so EEPROM bytes and guide pulses can be checked
  // directly and not only through the exports' answers.
  std::shared_ptr<sim::SimUsbDevice> device_;
  std::u16string id_;
};

TEST_F(SimulatedCamera, TheUserNameIsStoredInTheCameraAndReadBackByAnyFormOfItsId) {
  ASSERT_EQ(Vondra_put_Name(id_.c_str(), "Left scope"), S_OK);
  // The marker is exactly 8 characters long, so this compares the very start of the EEPROM and
  // nothing of the name itself.
  EXPECT_EQ(EepromText(8), "$NAMEV1$");
  char name[64] = {};
  EXPECT_EQ(Vondra_get_Name(id_.c_str(), name), S_OK);
  EXPECT_STREQ(name, "Left scope");
  // Without the clearing, the name left by the first read would satisfy the second comparison even
  // if DllgetName wrote nothing.
  std::memset(name, 0, sizeof name);
  // Both the leading prefix and the options after the semicolon have to be ignored when the camera
  // is looked up.
  const std::u16string decorated = u"$" + id_ + u";eeprom;ae=false";
  EXPECT_EQ(DllgetName(decorated.c_str(), name), S_OK);
  EXPECT_STREQ(name, "Left scope");

  // Enumeration by name shows it instead of the model's display name.
  std::vector<DeviceEntry> entries(VONDRA_MAX_DEVICES);
  ASSERT_EQ(Vondra_EnumWithName(entries.data()), 1u);
  EXPECT_EQ(platform::Utf16ToUtf8(EntryName(entries[0])), "Left scope");
  ASSERT_EQ(Vondra_EnumV2(entries.data()), 1u);
  EXPECT_NE(platform::Utf16ToUtf8(EntryName(entries[0])), "Left scope");

  EXPECT_EQ(DllputName(id_.c_str(), ""), S_OK);
  // S_FALSE is not negative, which sets an emptied name apart from an EEPROM that never had a
  // record, where the call answers below zero.
  EXPECT_EQ(Vondra_get_Name(id_.c_str(), name), S_FALSE);  // stored, but empty
}

TEST_F(SimulatedCamera, NameRefusalsWriteNothing) {
  const auto before = device_->Eeprom();
  // With its terminator this name takes 65 bytes, one more than the 64-byte buffers these tests
  // hand to Vondra_get_Name.
  const std::string tooLong(64, 'n');
  EXPECT_EQ(Vondra_put_Name(id_.c_str(), tooLong.c_str()), E_INVALIDARG);
  EXPECT_EQ(Vondra_put_Name(id_.c_str(), nullptr), E_POINTER);
  EXPECT_EQ(Vondra_put_Name(nullptr, "x"), E_INVALIDARG);
  EXPECT_EQ(Vondra_put_Name(u"", "x"), E_INVALIDARG);
  EXPECT_EQ(Vondra_put_Name(u"$", "x"), E_INVALIDARG);  // nothing left after the prefix
  EXPECT_EQ(Vondra_put_Name(u"@;eeprom", "x"), E_INVALIDARG);
  // Comparing the whole EEPROM also catches a partial write made before a refusal.
  EXPECT_EQ(device_->Eeprom(), before);

  char name[64];
  EXPECT_EQ(Vondra_get_Name(id_.c_str(), nullptr), E_POINTER);
  EXPECT_EQ(Vondra_get_Name(nullptr, name), E_INVALIDARG);
  // A fresh EEPROM holds no name record.
  EXPECT_LT(Vondra_get_Name(id_.c_str(), name), 0);
}

TEST(ExportsById, MaintenanceRefusesWhatItCannotName) {
  struct Row {
    const char16_t* id;
    int expected;
  };
  // Only a null or empty id is an invalid argument here. A bare prefix such as "$" answers
  // E_NOTIMPL, unlike in Vondra_put_Name, which refuses the same id with E_INVALIDARG.
  for (const Row& r : {Row{nullptr, E_INVALIDARG}, Row{u"", E_INVALIDARG}, Row{u"$", E_NOTIMPL},
                       Row{u"!;x=1", E_NOTIMPL}, Row{u"ip:10.0.0.2", E_NOTIMPL}, Row{u"~0a1b", E_NOTIMPL},
                       Row{u"@mac:00-11-22-33-44-55", E_NOTIMPL}}) {
    EXPECT_EQ(Vondra_Replug(r.id), r.expected);
    EXPECT_EQ(DllReplug(r.id), r.expected);
    EXPECT_EQ(Vondra_Enable(r.id, 1), r.expected);
    EXPECT_EQ(Vondra_Enable(r.id, 0), r.expected);
  }
  // The buffer starts with known text because the test ignores any result of DllDumpStack;
  // unchanged text is the evidence that neither call wrote to it.
  char16_t line[64] = u"untouched";
  char16_t* lines[1] = {line};
  DllDumpStack(u"0-6172", lines);
  DllDumpStack(nullptr, lines);
  EXPECT_EQ(std::u16string(line), u"untouched");
}

TEST(ExportsById, GigeIdentityChecks) {
  std::uint8_t data[64] = {};
  EXPECT_EQ(DllGigeWriteId(nullptr, "mac", 6, data), E_INVALIDARG);
  EXPECT_EQ(DllGigeReadId(u"", "mac", 6, data), E_INVALIDARG);
  EXPECT_EQ(DllGigeWriteId(u"ip:10.0.0.2", "mac", 5, data), E_INVALIDARG);  // exactly 6 to write
  EXPECT_EQ(DllGigeWriteId(u"ip:10.0.0.2", "ip", 50, data), E_INVALIDARG);
  EXPECT_EQ(DllGigeWriteId(u"ip:10.0.0.2", "mac", 6, nullptr), E_POINTER);
  EXPECT_EQ(DllGigeReadId(u"ip:10.0.0.2", "ip", 48, data), E_INVALIDARG);  // at least 49 to read
  EXPECT_EQ(DllGigeReadId(u"ip:10.0.0.2", "serial", 64, data), E_INVALIDARG);
  // No GigE camera answers to the id.
  EXPECT_EQ(DllGigeReadId(u"ip:10.0.0.2", "mac", 64, data), E_INVALIDARG);
}

TEST(ExportsById, FirmwareUpdateArguments) {
  EXPECT_EQ(Vondra_Update(nullptr, u"/tmp/p.fw", nullptr, nullptr), E_POINTER);
  EXPECT_EQ(Vondra_Update(u"0-6172", nullptr, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(Vondra_Update(u"", u"/tmp/p.fw", nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(Vondra_Update(u"0-6172", u"", nullptr, nullptr), E_INVALIDARG);
  // Once the prefix and the option are taken away no id remains, so this counts as empty although
  // the string is not.
  EXPECT_EQ(Vondra_Update(u"$;updatefw", u"/tmp/p.fw", nullptr, nullptr), E_INVALIDARG);
}

// ---- the private ST4 guide port ----

class GuidePort : public SimulatedCamera {
 protected:
  // Left empty so that the base class attaches no camera: each test picks its own persona, and the
  // first one needs a moment with none.
  void SetUp() override {}
  void TearDown() override {
    // The guide connection is not tied to a handle and would outlast the test, so it is dropped
    // first, while the device is still on the bus.
    DllST4Connect(0);
    SimulatedCamera::TearDown();
  }
};

TEST_F(GuidePort, ConnectPulseAndDisconnect) {
  const auto persona = sim::GuidePortPersona();
  if (!persona) GTEST_SKIP() << "no model with an ST4 port";
  // S_OK is 0 too, so this answer alone cannot tell a sent pulse from one that had no device. The
  // pulse log checked further down can.
  EXPECT_EQ(DllST4PlusGuide(0, 100), 0);  // no guide device yet
  EXPECT_EQ(DllST4PlusGuideState(), 0);
  Attach(*persona);

  EXPECT_EQ(DllST4Connect(1), 1);
  EXPECT_EQ(DllST4Connect(1), 1);  // already connected
  EXPECT_EQ(DllST4PlusGuide(1, 300), S_OK);
  EXPECT_EQ(DllST4PlusGuide(4, 0), S_OK);  // stop
  const auto pulses = device_->St4Log();
  // Stops the test here if a pulse is missing, because the lines below index both entries.
  ASSERT_EQ(pulses.size(), 2u);
  EXPECT_EQ(pulses[0].direction, 1);
  EXPECT_EQ(pulses[0].durationMs, 300u);
  EXPECT_EQ(pulses[1].direction, 4);
  EXPECT_EQ(DllST4PlusGuide(5, 100), E_INVALIDARG);  // no such direction

  EXPECT_EQ(DllST4Connect(0), 1);
  EXPECT_EQ(DllST4PlusGuide(1, 300), 0);
  EXPECT_EQ(DllST4Connect(0), 1);  // nothing to disconnect
  // Still two entries: neither the refused direction 5 nor the pulse after the disconnect reached
  // the camera.
  EXPECT_EQ(device_->St4Log().size(), 2u);
}

TEST_F(GuidePort, NoGuideCameraNoConnection) {
  Attach(*sim::UsbPersona("usb"));  // a camera without an ST4 port
  EXPECT_EQ(DllST4Connect(1), 0);
  EXPECT_EQ(DllST4PlusGuideState(), 0);
}

}  // namespace
}  // namespace vondra
