// The first open of a camera through the stand-in device classes on the simulated bus,
// a busy device, and close.
#include <gtest/gtest.h>

#include <algorithm>

#include "api/camera_open.h"
#include "api/enumeration.h"
#include "api/library.h"
#include "base/log.h"
#include "base/tests/test_support.h"
#include "camera/base_impl.h"
#include "device/tests/usb_test_support.h"
#include "device/usb_handle_table.h"
#include "device/standin/standin_family.h"
#include "platform/utf16.h"

namespace vondra {
namespace {

using test::Req;
using test::Requests;

// True when `want` occurs in `log` in this order (other requests may come between).
bool InOrder(const std::vector<Req>& log, const std::vector<Req>& want) {
  // Each search starts just past the last match, so one entry in the log cannot satisfy two in
  // `want`. With log {A, B}, wanting {B, A} fails: B matches last and nothing is left to search
  // for A. An empty `want` is true.
  auto it = log.begin();
  for (const Req& w : want) {
    it = std::find(it, log.end(), w);
    if (it == log.end()) return false;
    ++it;
  }
  return true;
}

class FirstOpenTest : public test::UsbSimTest {
 protected:
  static HRESULT OpenResultOf(ICam* cam) {
    // Option 59 hands back the HRESULT of the open as its value, while the call's own result only
    // says that the option could be read. A camera whose open failed therefore still answers S_OK
    // here. EXPECT is used because ASSERT cannot appear in a function that returns a value.
    int value = 0;
    EXPECT_EQ(cam->get_Option(59, &value), S_OK);
    return value;
  }
};

TEST_F(FirstOpenTest, OpenSendsTheHandshakeAndTheStandInInitThenCloseReleasesTheDevice) {
  // The flags outlive a single test and other tests here change them, so set them before the open,
  // which depends on them.
  TraceFlags.store(0);
  auto dev = Attach("usb");
  ICam* cam = OpenCamera(dev->Path().c_str());
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(OpenResultOf(cam), S_OK);
  EXPECT_TRUE(dev->IsOpen());
  const std::vector<Req> log = Requests(dev->Log());
  EXPECT_TRUE(InOrder(log, {
                               {0x16, true, dev->LinkWord(), 0},
                               {0x87, false, 0, 0},
                               {0x10, true, 0, 0},
                               {0x0A, true, 0, standin::kRegChipId},
                               {0x0B, false, 0, standin::kRegHighBit},
                               {0x0B, false, 1, standin::kRegStandby},
                           }));
  EXPECT_EQ(ProcessLibrary().UsbHandles().Size(), 1u);

  // The open's requests are dropped so that the 0x88 found below can only come from the close.
  dev->ClearLog();
  CloseCamera(cam);
  EXPECT_FALSE(dev->IsOpen());
  EXPECT_TRUE(InOrder(Requests(dev->Log()), {{0x88, false, 0, 0}}));
  EXPECT_EQ(ProcessLibrary().UsbHandles().Size(), 0u);
}

TEST_F(FirstOpenTest, EveryFamilyOpensThroughItsStandIn) {
  TraceFlags.store(0);
  // Every 2630-bridge family has a device class of its own: no bridge camera is left on a stand-in.
  for (const char* persona : {"usb", "usb-mono-heat", "usb-isp", "usb-mono-shutter", "usb-binskip"}) {
    auto dev = Attach(persona);
    BaseImpl* cam = OpenInternal(dev->Path().c_str());
    ASSERT_NE(cam, nullptr) << persona;
    EXPECT_EQ(cam->OpenResult(), S_OK) << persona;
    // The open result alone would not show that the init reached the device, so the register is
    // read back from the simulated side.
    EXPECT_EQ(dev->Register16(standin::kRegStandby), 1) << persona;
    cam->close();
    EXPECT_FALSE(dev->IsOpen()) << persona;
  }
  EXPECT_EQ(ProcessLibrary().UsbHandles().Size(), 0u);
}

TEST_F(FirstOpenTest, ABusyCameraStillGivesAnObjectThatReportsBusy) {
  auto dev = Attach("usb");
  ICam* first = OpenCamera(dev->Path().c_str());
  ASSERT_NE(first, nullptr);
  ICam* second = OpenCamera(dev->Path().c_str());
  ASSERT_NE(second, nullptr);
  // 0x800700AA is the HRESULT form of the Win32 error 170 (0xAA), ERROR_BUSY. The literal is
  // unsigned, hence the cast to the signed HRESULT.
  EXPECT_EQ(OpenResultOf(second), static_cast<HRESULT>(0x800700AA));
  // The failed object is closed while the first is still open, to show that its close does not
  // release a device it never got.
  CloseCamera(second);
  EXPECT_TRUE(dev->IsOpen());  // the first holder keeps the device
  EXPECT_EQ(OpenResultOf(first), S_OK);
  CloseCamera(first);
  EXPECT_FALSE(dev->IsOpen());
}

TEST_F(FirstOpenTest, ARecognisedIdWithoutADeviceGivesAnObjectWithTheFailure) {
  // Nothing is attached in this test. The id names a known product, so an object is still made,
  // carrying 0x80070002 (Win32 error 2, not found), and it has to be closed like any other.
  ICam* cam = OpenCamera(u"0-6130");
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(OpenResultOf(cam), static_cast<HRESULT>(0x80070002));
  CloseCamera(cam);
  EXPECT_EQ(OpenCamera(u"0-beef"), nullptr);  // no record holds the product
}

TEST_F(FirstOpenTest, TheEepromSourceReadsTheBlockHeaderInTheUserWindow) {
  auto dev = Attach("usb");
  // Parameters follow the device path after a semicolon.
  const std::u16string id = dev->Path() + u";eeprom=256";
  BaseImpl* cam = OpenInternal(id.c_str());
  ASSERT_NE(cam, nullptr);
  const auto reads = dev->Log(0xEF);
  ASSERT_FALSE(reads.empty());
  // The offset from the id is added to the window's start at 192, so 256 is read at 448. Only the
  // first read is checked, the 12-byte header.
  EXPECT_EQ(reads[0].plainValue, 192 + 256);
  EXPECT_EQ(reads[0].length, 12);
  cam->close();
}

TEST_F(FirstOpenTest, StoredSettingsAreLoadedUnlessTheSkipFlagIsSet) {
  test::TempDir dir;
  const std::string ini = dir / "cam.ini";
  test::WriteText(ini, "PreviewSize=2\n");
  auto dev = Attach("usb");
  const std::u16string id = dev->Path() + u";ini=" + platform::Utf8ToUtf16(ini);
  // Both passes share one file and one device, so only the flag can explain a different index.
  for (const bool skip : {false, true}) {
    TraceFlags.store(skip ? kTraceSkipChecks : 0);
    BaseImpl* cam = OpenInternal(id.c_str());
    ASSERT_NE(cam, nullptr);
    // 99 is neither expected result, so an index that was never written shows up.
    unsigned index = 99;
    ASSERT_EQ(cam->get_eSize(&index), S_OK);
    EXPECT_EQ(index, skip ? 0u : 2u) << "skip " << skip;
    // Without this close the second pass would find the device busy.
    cam->close();
  }
}

TEST_F(FirstOpenTest, TheOpenDescriptionIsWrittenWithDebugTracing) {
  test::TempDir dir;
  const std::string path = dir / "open.log";
  // The log file and the debug flag must both be in place before the open, which writes the
  // description.
  ASSERT_EQ(ProcessLog().SetFile(platform::Utf8ToUtf16(path).c_str()), S_OK);
  TraceFlags.store(kTraceDebug);
  auto dev = Attach("usb");
  BaseImpl* cam = OpenInternal(dev->Path().c_str());
  ASSERT_NE(cam, nullptr);
  cam->close();
  TraceFlags.store(0);
  // The log is closed before its file is read back.
  ProcessLog().CloseForTests();
  const std::vector<std::string> lines = test::LogTexts(path);
  // Each line is looked for on its own, so their order is not checked. The opened id carries no
  // parameters, so the `param` text shows values the open supplied itself.
  for (const std::string& want : std::vector<std::string>{"FirstOpen: hropen = 0x00000000", "log: sensor = color", "log: preview = 3, still = 0",
                           "log: trigger = na", "log: frame speed = [0, 1]", "log: roi = software",
                           "log: reload = false", "log: bit range = false", "log: 2630 = false", "log: USB2.0",
                           "OpenInternal: camId = " + platform::Utf16ToUtf8(dev->Path()) +
                               ", param = wb=temptint;ae=true"})
    EXPECT_TRUE(test::Contains(lines, want)) << want;
}

}  // namespace
}  // namespace vondra
