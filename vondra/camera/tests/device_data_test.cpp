// Identity and device data of a simulated USB camera: the EEPROM windows, the analog-offset
// block, read by name and capability queries, raw format and resolution values, and the
// camera ids by serial number, user name, path and index all reaching the same camera.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "api/camera_open.h"
#include "api/library.h"
#include "camera/ad_offset.h"
#include "camera/base_impl.h"
#include "camera/usb_identity.h"
#include "control/pl_base.h"
#include "device/tests/usb_test_support.h"
#include "platform/utf16.h"
#include "testsupport/temp_dir.h"
#include "vondra/vondra.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace device_data_test {
namespace {

class DeviceData : public test::UsbSimTest {
 protected:
  DeviceData() { TraceFlags.store(0); }
  ~DeviceData() override {
    if (cam_) cam_->close();
  }
  BaseImpl* Open(const char* persona = "usb") {
    dev_ = Attach(persona);
    for (std::uint32_t a = 0; a < 512; ++a) pattern_.push_back(static_cast<std::uint8_t>(a * 7 + 3));
    dev_->SetEeprom(0, pattern_);
    cam_ = OpenInternal(dev_->Path().c_str());
    if (cam_) ProcessLibrary().Cameras().Add(cam_);  // as the open exports give it out
    return cam_;
  }
  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
  std::vector<std::uint8_t> pattern_;
};

TEST_F(DeviceData, EepromWindows) {
  ASSERT_NE(Open(), nullptr);
  std::uint8_t b[32] = {};
  // Bit 31 addresses the EEPROM directly; otherwise the user window starts at 192.
  ASSERT_TRUE(SUCCEEDED(cam_->read_EEPROM(static_cast<int>(0x80000010u), b, 4)));
  EXPECT_EQ(std::vector<std::uint8_t>(b, b + 4), std::vector<std::uint8_t>(pattern_.begin() + 16, pattern_.begin() + 20));
  ASSERT_TRUE(SUCCEEDED(cam_->read_EEPROM(16, b, 4)));
  EXPECT_EQ(std::vector<std::uint8_t>(b, b + 4), std::vector<std::uint8_t>(pattern_.begin() + 208, pattern_.begin() + 212));
  // The raw window covers 72..191.
  EXPECT_EQ(cam_->RdEEPROM(100, b, 30), E_INVALIDARG);
  ASSERT_TRUE(SUCCEEDED(cam_->RdEEPROM(100, b, 20)));
  EXPECT_EQ(std::vector<std::uint8_t>(b, b + 20), std::vector<std::uint8_t>(pattern_.begin() + 172, pattern_.begin() + 192));
  // The lens controller's window starts at 106.
  ASSERT_TRUE(SUCCEEDED(cam_->ReadEEPROM(0, b, 2)));
  EXPECT_EQ(b[0], pattern_[106]);
  EXPECT_EQ(b[1], pattern_[107]);
  // Bad arguments never reach the device.
  EXPECT_EQ(cam_->read_EEPROM(0, nullptr, 4), E_POINTER);
  EXPECT_EQ(cam_->read_EEPROM(0, b, 0), E_INVALIDARG);
  EXPECT_EQ(cam_->RdEEPROM(0, nullptr, 4), E_POINTER);
  EXPECT_EQ(cam_->WrEEPROM(120, b, 1), E_INVALIDARG);

  const std::uint8_t data[3] = {0xA1, 0xB2, 0xC3};
  ASSERT_TRUE(SUCCEEDED(cam_->write_EEPROM(4, data, 3)));
  EXPECT_EQ(dev_->Eeprom()[196], 0xA1);
  EXPECT_EQ(dev_->Eeprom()[198], 0xC3);
  ASSERT_TRUE(SUCCEEDED(cam_->WrEEPROM(0, data, 3)));
  EXPECT_EQ(dev_->Eeprom()[72], 0xA1);
}

TEST_F(DeviceData, AdOffsetBlockLayoutAndRefusals) {
  ASSERT_NE(Open(), nullptr);
  std::uint8_t data[15];
  for (int i = 0; i < 15; ++i) data[i] = static_cast<std::uint8_t>(0x10 + i);
  EXPECT_EQ(cam_->set_Name("adoffset", data, 15), E_INVALIDARG);

  ASSERT_TRUE(SUCCEEDED(cam_->set_Name("adoffset", data, 14)));
  std::vector<std::uint8_t> want = {0x24, 0x31, 0x41};
  want.insert(want.end(), data, data + 14);
  want.insert(want.end(), {0x23, 0x32, 0x44});
  const auto e = dev_->Eeprom();
  EXPECT_EQ(std::vector<std::uint8_t>(e.begin() + 72, e.begin() + 92), want);

  ASSERT_TRUE(SUCCEEDED(cam_->set_Name("adoffset", data, 3)));
  const auto e3 = dev_->Eeprom();
  const std::vector<std::uint8_t> block3 = {0x24, 0x31, 0x41, 0x10, 0x11, 0x12, 0x23, 0x32, 0x44, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(e3.begin() + 72, e3.begin() + 92), block3);

  std::uint8_t back[16] = {};
  EXPECT_EQ(cam_->query_Name("adoffset", back, 2), static_cast<HRESULT>(0x80070017));
  EXPECT_EQ(cam_->query_Name("adoffset", back, 15), static_cast<HRESULT>(0x80070017));
  ASSERT_EQ(cam_->query_Name("adoffset", back, 3), S_OK);
  EXPECT_EQ(back[0], 0x10);
  EXPECT_EQ(back[2], 0x12);
}

TEST_F(DeviceData, ReadByNameAndCapabilityQueries) {
  ASSERT_NE(Open(), nullptr);
  const CameraModel* m = cam_->Model();
  for (const char* name : {"cls", "stat", "colormatrix", "wbgain", "triggertimeout", "fpgaversion", "productiondate"})
    EXPECT_EQ(cam_->query_Name(name, nullptr, 0), E_POINTER) << name;
  char text[128] = {};
  ASSERT_EQ(cam_->query_Name("cls", text, 0), S_OK);
  EXPECT_STREQ(text, m->classCode);
  double matrix[9] = {};
  ASSERT_EQ(cam_->query_Name("colormatrix", matrix, 0), S_OK);
  EXPECT_EQ(std::memcmp(matrix, m->colourMatrix, sizeof matrix), 0);
  std::uint8_t stat[56];
  std::memset(stat, 0xEE, sizeof stat);
  ASSERT_EQ(cam_->query_Name("stat", stat, 0), S_OK);
  for (int i = 24; i < 56; ++i) EXPECT_EQ(stat[i], 0) << i;

  char model[128] = {};
  ASSERT_EQ(cam_->get_ModelName(model), S_OK);
  EXPECT_EQ(platform::Utf8ToUtf16(model), std::u16string(m->name));
  std::uint64_t flags = 0;
  ASSERT_EQ(cam_->get_ModelFlags(&flags), S_OK);
  EXPECT_EQ(flags, m->flags);
  EXPECT_EQ(cam_->get_ModelFlags(nullptr), E_POINTER);

  EXPECT_EQ(cam_->query_Value("defres"), static_cast<HRESULT>(m->defaultResolution));
  EXPECT_EQ(cam_->query_Value("defpixelformat"), static_cast<HRESULT>(m->defaultPixelFormat));
  EXPECT_EQ(cam_->query_Value("issupportgain"), m->gainMax > m->gainMin ? 1 : 0);
  EXPECT_EQ(cam_->query_Value("supportbandwidth") + cam_->query_Value("nosupportbandwidth"), 1);
  EXPECT_EQ(cam_->query_Value("no such name"), E_INVALIDARG);

  // The format lists agree with each other.
  int count = 0;
  ASSERT_EQ(cam_->get_PixelFormatSupport(-1, &count), S_OK);
  ASSERT_GT(count, 0);
  int previous = -1;
  for (int i = 0; i < count; ++i) {
    int code = -1;
    ASSERT_EQ(cam_->get_PixelFormatSupport(static_cast<signed char>(i), &code), S_OK);
    EXPECT_GT(code, previous);
    previous = code;
  }
  int code = 0;
  EXPECT_EQ(cam_->get_PixelFormatSupport(static_cast<signed char>(count), &code), E_INVALIDARG);
  EXPECT_EQ(cam_->get_PixelFormatSupport(0, nullptr), E_POINTER);

  // Resolution values: an index beyond the table takes entry 0; a stored 0 reads as 25.
  const std::uint32_t r0 = m->resolutionTable[0].rate;
  EXPECT_EQ(cam_->get_ResolutionValueAt(200), static_cast<HRESULT>(r0 ? r0 : 25));
  EXPECT_EQ(cam_->get_ResolutionValueAt(0), cam_->get_ResolutionValueAt(200));
}

// The one-word form of the offset block also goes to the sensor by name: the USB
// transport has no such write, so its answer comes back after the block was written.
TEST_F(DeviceData, AdOffsetByNameWritesTheBlockThenTheSensorValue) {
  ASSERT_NE(Open(), nullptr);
  struct Case {
    std::uint32_t length;
    HRESULT expect;
  };
  const std::uint8_t data[4] = {0x5A, 0x01, 0x77, 0x88};
  for (const Case& c : {Case{4, S_OK}, Case{2, E_NOTIMPL}, Case{15, E_INVALIDARG}}) {
    SCOPED_TRACE(c.length);
    dev_->SetEeprom(72, std::vector<std::uint8_t>(20, 0xEE));
    const HRESULT hr = cam_->set_Name("~adoffset", data, static_cast<int>(c.length));
    EXPECT_EQ(SUCCEEDED(hr) ? S_OK : hr, c.expect);
    const auto e = dev_->Eeprom();
    if (c.length > 14) {
      EXPECT_EQ(e[72], 0xEE);  // refused before anything was written
      continue;
    }
    std::vector<std::uint8_t> want = {0x24, 0x31, 0x41};
    want.insert(want.end(), data, data + c.length);
    want.insert(want.end(), {0x23, 0x32, 0x44});
    want.resize(20, 0);
    EXPECT_EQ(std::vector<std::uint8_t>(e.begin() + 72, e.begin() + 92), want);
  }
}

TEST_F(DeviceData, DefectDataAndCountsByName) {
  ASSERT_NE(Open(), nullptr);
  // The raw data port: pieces of 4 KiB, so a length over one piece crosses a boundary.
  std::vector<std::uint8_t> port(5000);
  for (std::size_t i = 0; i < port.size(); ++i) port[i] = static_cast<std::uint8_t>(i * 13 + 1);
  dev_->SetDataPort(0, port);
  std::vector<std::uint8_t> back(5000, 0);
  EXPECT_EQ(cam_->query_Name("defect", back.data(), 5000), 5000);
  EXPECT_EQ(back, port);
  EXPECT_EQ(cam_->query_Name("defect", back.data(), 0), 0);
  EXPECT_EQ(cam_->query_Name("defect", nullptr, 16), E_POINTER);

  std::vector<std::uint8_t> table(4100);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(0xA0 ^ i);
  EXPECT_EQ(cam_->set_Name("defect", table.data(), 4100), 4100);
  const auto written = dev_->DataPort();
  EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.begin() + 4100), table);
  EXPECT_EQ(cam_->set_Name("defect", nullptr, 4), E_POINTER);

  // One 32-bit count per defect table, as many as "defectnum" says, nothing beyond.
  const HRESULT tables = cam_->query_Value("defectnum");
  ASSERT_GT(tables, 0);
  std::vector<std::int32_t> counts(static_cast<std::size_t>(tables) + 2, -7);
  EXPECT_EQ(cam_->query_Name("~defect", counts.data(), 0), S_OK);
  auto* layer = dynamic_cast<PlBase*>(cam_);
  ASSERT_NE(layer, nullptr);
  const std::vector<std::int32_t> want = layer->defects.Counts();
  ASSERT_EQ(want.size(), static_cast<std::size_t>(tables));
  EXPECT_EQ(std::vector<std::int32_t>(counts.begin(), counts.begin() + tables), want);
  // The simulated camera's port held no table at open: every count is zero.
  for (HRESULT i = 0; i < tables; ++i) EXPECT_EQ(counts[static_cast<std::size_t>(i)], 0) << i;
  EXPECT_EQ(counts[static_cast<std::size_t>(tables)], -7);
  EXPECT_EQ(counts[static_cast<std::size_t>(tables) + 1], -7);
  EXPECT_EQ(cam_->query_Name("~defect", nullptr, 0), E_POINTER);
}

TEST_F(DeviceData, TriggerTimeOutsAreTheModelsWidenedTo32Bits) {
  ASSERT_NE(Open(), nullptr);
  const CameraModel* m = cam_->Model();
  std::uint32_t values[4] = {0, 0, 0, 0xDEADBEEF};
  ASSERT_EQ(cam_->query_Name("triggertimeout", values, 0), S_OK);
  // Every record waits 102 % of the exposure plus 4 s, or the exposure plus 8 s.
  EXPECT_EQ(values[0], 102u);
  EXPECT_EQ(values[1], 4000u);
  EXPECT_EQ(values[2], 8000u);
  EXPECT_EQ(values[0], m->triggerWaitK);
  EXPECT_EQ(values[3], 0xDEADBEEFu);
}

TEST_F(DeviceData, FrameRateByNameLetsEveryFrameThroughTheLimiter) {
  ASSERT_NE(Open(), nullptr);
  FrameRateLimiter& limiter = cam_->Stream().FrontBuffers().Limiter();
  limiter.SetRate(1);
  auto passes = [&] {
    std::lock_guard<std::mutex> lock(limiter.Lock());
    return limiter.Check(false, 1020);
  };
  {
    std::lock_guard<std::mutex> lock(limiter.Lock());
    limiter.RecordOffered(1000);
    limiter.Record(1000);
    limiter.RecordOffered(1010);
  }
  // One frame a second and one passed 20 ms ago: the next is held back.
  EXPECT_FALSE(passes());
  EXPECT_EQ(cam_->set_Name("framerate", nullptr, 1), S_OK);
  EXPECT_TRUE(passes());
  EXPECT_EQ(limiter.Offered(), 2u);  // counting goes on
  EXPECT_EQ(cam_->set_Name("framerate", nullptr, 0), S_OK);
  EXPECT_FALSE(passes());
}

// The simulated trigger camera with I/O lines keeps what the host writes to them: every
// setting the trigger sheet's I/O page writes reads back, on the line the read asks (the
// counter and pulse sources are one setting for all lines), and the camera without I/O
// lines has none to write.
TEST_F(DeviceData, IoLinesOfTheSimulatedTriggerCameraKeepWhatIsWritten) {
  ASSERT_NE(Open("usb-trigger-io"), nullptr);
  ASSERT_EQ(cam_->Model()->ioLineCount, 4u);
  int directions = -1;
  ASSERT_EQ(cam_->IoControl(2, 1, 0, &directions), S_OK);
  EXPECT_EQ(directions, 3);  // a GPIO line goes both ways
  ASSERT_EQ(cam_->IoControl(1, 1, 0, &directions), S_OK);
  EXPECT_EQ(directions, 2);  // the isolated output
  int counter = -1;
  ASSERT_EQ(cam_->IoControl(0, 21, 0, &counter), S_OK);
  EXPECT_EQ(counter, 1);  // within the counter value's range from power-on
  struct Case {
    unsigned line, type;
    int value;
    unsigned readLine;
  } cases[] = {
      {2, 4, 1, 2},        // GPIO0 an output
      {3, 4, 0, 3},        // GPIO1 an input
      {1, 8, 1, 1},        // output inverter
      {0, 10, 2, 0},       // input activation: high level
      {0, 12, 500, 0},     // debouncer, us
      {3, 12, 40, 3},
      {0, 16, 1000, 0},    // trigger delay, us
      {2, 20, 2, 0},       // counter source (read on line 0)
      {0, 22, 100, 0},     // counter value
      {2, 30, 1, 0},       // PWM source (read on line 0)
      {1, 32, 2, 1},       // output mode: strobe
      {0, 34, 1, 0},       // strobe delay mode
      {0, 36, 2000, 0},    // strobe delay time, us
      {0, 38, 3000, 0},    // strobe duration, us
      {0, 40, 5, 0},       // user value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "line " << c.line << " type " << c.type);
    ASSERT_EQ(cam_->IoControl(c.line, c.type, c.value, nullptr), S_OK);
    int back = -1;
    ASSERT_EQ(cam_->IoControl(c.readLine, c.type - 1, 0, &back), S_OK);
    EXPECT_EQ(back, c.value);
  }
  // Counter reset: accepted, the counter value stays.
  EXPECT_EQ(cam_->IoControl(0, 24, 0, nullptr), S_OK);
  ASSERT_EQ(cam_->IoControl(0, 21, 0, &counter), S_OK);
  EXPECT_EQ(counter, 100);
  // The library's own range checks: a counter value of 0 and a line past the model's.
  EXPECT_EQ(cam_->IoControl(0, 22, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(cam_->IoControl(4, 10, 1, nullptr), E_INVALIDARG);
  cam_->close();
  cam_ = nullptr;

  ASSERT_NE(Open("usb-trigger"), nullptr);
  EXPECT_EQ(cam_->Model()->ioLineCount, 0u);
  EXPECT_EQ(cam_->IoControl(0, 10, 1, nullptr), E_NOTIMPL);
}

// The simulated camera with the self-trigger feature takes the record and the trigger
// mode that goes with it; the same camera without the feature refuses both. The USB
// device class has no self-trigger command of its own, so the record is kept and checked
// by the camera and the device answers that it cannot take it.
TEST_F(DeviceData, SelfTriggerOnTheSimulatedCameraWithTheFeature) {
  ASSERT_NE(Open("usb-selftrigger"), nullptr);
  ASSERT_NE(cam_->Model()->flags & model_flag::kSelfTrigger, 0u);
  std::uint64_t modelFlags = 0;
  ASSERT_EQ(cam_->get_ModelFlags(&modelFlags), S_OK);
  EXPECT_NE(modelFlags & VONDRA_FLAG_SELF_TRIGGER, 0u);

  VondraSelfTrigger r{};
  r.x = 16, r.y = 8, r.width = 64, r.height = 64;
  r.threshold[0] = 30, r.threshold[1] = 200;
  r.expoTime = 44000;  // the model's default exposure, us
  r.expoGain = cam_->Model()->gainMin;
  r.count[0] = 2, r.count[1] = 10;
  EXPECT_EQ(Vondra_put_SelfTrigger(cam_, nullptr), E_INVALIDARG);
  EXPECT_EQ(cam_->put_SelfTrigger(&r), E_NOTIMPL);  // the device's own answer
  VondraSelfTrigger back{};
  ASSERT_EQ(cam_->get_SelfTrigger(&back), S_OK);
  EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
  VondraSelfTrigger wide = r;
  wide.x = 1280 - 63;  // past the right edge of the 1280-pixel frame
  EXPECT_EQ(cam_->put_SelfTrigger(&wide), E_INVALIDARG);
  ASSERT_EQ(cam_->get_SelfTrigger(&back), S_OK);
  EXPECT_EQ(back.x, r.x);
  EXPECT_EQ(cam_->put_SelfTrigger(&r), S_FALSE);  // unchanged

  // Trigger mode 4 is the self-triggered mode.
  ASSERT_TRUE(SUCCEEDED(cam_->putAccessoryOption(VONDRA_OPTION_TRIGGER, 4)));
  int mode = -1;
  ASSERT_EQ(cam_->get_Option(VONDRA_OPTION_TRIGGER, &mode), S_OK);
  EXPECT_EQ(mode, 4);
  cam_->close();
  cam_ = nullptr;

  ASSERT_NE(Open("usb"), nullptr);
  EXPECT_EQ(cam_->put_SelfTrigger(&r), E_NOTIMPL);
  EXPECT_EQ(cam_->get_SelfTrigger(&back), E_NOTIMPL);
  EXPECT_EQ(cam_->putAccessoryOption(VONDRA_OPTION_TRIGGER, 4), E_INVALIDARG);
}

TEST_F(DeviceData, RawFourCCFollowsTheTileAtTheRegionOrigin) {
  ASSERT_NE(Open(), nullptr);
  std::uint32_t fourcc = 0, bits = 0;
  ASSERT_EQ(cam_->get_RawFormat(&fourcc, &bits), S_OK);
  auto text = [](std::uint32_t c) {
    return std::string{static_cast<char>(c), static_cast<char>(c >> 8), static_cast<char>(c >> 16), static_cast<char>(c >> 24)};
  };
  const std::string origin = text(fourcc);
  ASSERT_EQ(origin.size(), 4u);
  // Moving one column swaps the letters in each row; one row swaps the rows.
  const std::string right = text(cam_->RawFourCC(1, 0));
  const std::string down = text(cam_->RawFourCC(0, 1));
  const std::string swappedColumns{origin[1], origin[0], origin[3], origin[2]};
  const std::string swappedRows{origin[2], origin[3], origin[0], origin[1]};
  const std::string swappedBoth{origin[3], origin[2], origin[1], origin[0]};
  EXPECT_EQ(right, swappedColumns);
  EXPECT_EQ(down, swappedRows);
  EXPECT_EQ(text(cam_->RawFourCC(1, 1)), swappedBoth);
  EXPECT_EQ(text(cam_->RawFourCC(2, 2)), origin);
  EXPECT_EQ(bits, 8u);  // RAW8
  // The value of RGGB as a 32-bit number is fixed.
  for (int x = 0; x < 2; ++x)
    for (int y = 0; y < 2; ++y)
      if (text(cam_->RawFourCC(x, y)) == "RGGB") {
        EXPECT_EQ(cam_->RawFourCC(x, y), 0x42474752u);
      }
}

TEST_F(DeviceData, MonoCameraRawFormatIsLuminance) {
  ASSERT_NE(Open("usb-mono"), nullptr);
  std::uint32_t fourcc = 0;
  ASSERT_EQ(cam_->get_RawFormat(&fourcc, nullptr), S_OK);
  EXPECT_EQ(fourcc, 0x59595959u);
}

TEST_F(DeviceData, EveryIdFormReachesTheSameCamera) {
  ASSERT_NE(Open(), nullptr);
  cam_->close();
  cam_ = nullptr;
  // The serial number record behind an (empty) defect block on the data port.
  std::vector<std::uint8_t> port(64, 0);
  port[0] = 16;
  port[4] = '2';
  std::memcpy(port.data() + 16, "TP240517123", 12);
  dev_->SetDataPort(0, port);
  std::string serialText;
  ASSERT_EQ(ReadUsbSerialNumber(ProcessLibrary().Host(), dev_->Path(), serialText), S_OK);
  ASSERT_FALSE(serialText.empty());
  const char* serial = serialText.c_str();

  const std::u16string path = dev_->Path();
  ASSERT_EQ(Vondra_put_Name(path.c_str(), "bench scope"), S_OK);
  const std::u16string ids[] = {path, u"sn:" + platform::Utf8ToUtf16(serial), u"name:bench scope"};
  for (const std::u16string& id : ids) {
    char name[64] = {};
    EXPECT_EQ(Vondra_get_Name(id.c_str(), name), S_OK) << platform::Utf16ToUtf8(id);
    EXPECT_STREQ(name, "bench scope") << platform::Utf16ToUtf8(id);
  }
  // A rename through the name form is seen by the serial-number form.
  ASSERT_EQ(Vondra_put_Name(u"name:bench scope", "left scope"), S_OK);
  char name[64] = {};
  ASSERT_EQ(Vondra_get_Name((u"sn:" + platform::Utf8ToUtf16(serial)).c_str(), name), S_OK);
  EXPECT_STREQ(name, "left scope");
  // The index form opens the same camera.
  BaseImpl* byIndex = OpenByIndex(0);
  ASSERT_NE(byIndex, nullptr);
  std::memset(name, 0, sizeof name);
  EXPECT_EQ(byIndex->query_Name("name", name, 0), S_OK);
  EXPECT_STREQ(name, "left scope");
  byIndex->close();
}

TEST_F(DeviceData, DeviceDataArgumentChecksAndConfigurationExport) {
  ASSERT_NE(Open(), nullptr);
  std::uint8_t b[8] = {};
  EXPECT_EQ(cam_->rwc_Flash(7, 0, 4, b), E_INVALIDARG);
  EXPECT_EQ(cam_->rwc_Flash(4, 0, 4, nullptr), E_INVALIDARG);
  EXPECT_EQ(cam_->rwc_Flash(5, 0, 0, b), E_INVALIDARG);
  EXPECT_EQ(cam_->rwc_Flash(6, 0, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(cam_->ST4PlusGuide(2, 0), E_INVALIDARG);
  EXPECT_EQ(cam_->ST4PlusGuide(5, 10), E_INVALIDARG);
  EXPECT_EQ(cam_->read_Pipe(0, nullptr, 4), E_POINTER);
  EXPECT_EQ(cam_->write_Pipe(0, b, 0), E_INVALIDARG);
  std::uint16_t revision = 0;
  EXPECT_EQ(cam_->get_Revision(nullptr), E_POINTER);
  EXPECT_EQ(cam_->get_Revision(&revision), S_OK);
  EXPECT_EQ(revision, static_cast<std::uint16_t>(cam_->query_Name("revision", nullptr, 0)));
  // A store without a settings tree has nothing to export.
  EXPECT_EQ(cam_->export_Cfg("/tmp/x.ini"), E_NOTIMPL);
}

// A caller's read on the event pipe waits for a message while the camera streams and
// ends, with the pipe aborted, when the camera stops; before any start it is the device's.
TEST_F(DeviceData, PendingPipeReadEndsWhenTheCameraStops) {
  sim::Persona p = Persona("usb");
  p.eventEndpoint = 2;
  dev_ = Attach(p);
  dev_->SetFrameSource({});
  cam_ = OpenInternal(dev_->Path().c_str());
  ASSERT_NE(cam_, nullptr);
  std::uint8_t buf[256] = {};
  dev_->QueueEvent({9, 1, 2});
  EXPECT_EQ(cam_->read_Pipe(2, buf, sizeof buf), 3);  // not started: a plain read
  EXPECT_EQ(buf[0], 9);

  auto noEvent = [](unsigned, void*) {};
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, noEvent, nullptr, nullptr, nullptr, 0),
            S_OK);
  const std::size_t before = dev_->PendingReads(2);  // the camera's own event reader, if any
  std::atomic<HRESULT> result{S_OK};
  std::atomic<bool> returned{false};
  std::thread reader([&] {
    result = cam_->read_Pipe(2, buf, sizeof buf);
    returned = true;
  });
  while (dev_->PendingReads(2) <= before) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned.load());  // nothing to read yet: it waits
  cam_->stop();
  reader.join();
  EXPECT_EQ(result.load(), E_UNEXPECTED);
  EXPECT_EQ(dev_->PendingReads(2), 0u);

  // Started again, the signal is clear: a queued message is read, not refused.
  ASSERT_EQ(cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, noEvent, nullptr, nullptr, nullptr, 0),
            S_OK);
  ASSERT_EQ(before, 0u) << "this model has no event reader of its own";
  dev_->QueueEvent({7, 7, 7, 7});
  EXPECT_EQ(cam_->read_Pipe(2, buf, sizeof buf), 4);
  cam_->stop();
}

TEST_F(DeviceData, ConfigurationExportTargets) {
  dev_ = Attach("usb");
  testsupport::TempDir dir;
  const std::string ini = (dir.path() / "cam.ini").string();
  cam_ = OpenInternal((dev_->Path() + u";ini=" + platform::Utf8ToUtf16(ini)).c_str());
  ASSERT_NE(cam_, nullptr);
  EXPECT_EQ(cam_->export_Cfg(nullptr), E_POINTER);
  EXPECT_EQ(cam_->export_Cfg(""), E_INVALIDARG);
  ASSERT_EQ(cam_->put_Hue(33), S_OK);
  const std::string json = (dir.path() / "out.json").string();
  ASSERT_EQ(cam_->export_Cfg(json.c_str()), S_OK);
  std::ifstream f(json);
  const std::string text((std::istreambuf_iterator<char>(f)), {});
  EXPECT_EQ(text.front(), '{');
  EXPECT_NE(text.find("Hue"), std::string::npos);
  // A hexadecimal address writes the block there (in the camera's user window, as the
  // EEPROM operations address it); "0x" alone is address 0.
  auto window = [&](int address) {
    std::vector<std::uint8_t> bytes(16);
    EXPECT_TRUE(SUCCEEDED(cam_->read_EEPROM(address, bytes.data(), 16)));
    return bytes;
  };
  const auto before100 = window(0x100);
  const auto before0 = window(0);
  ASSERT_TRUE(SUCCEEDED(cam_->export_Cfg("0x100")));
  const auto block = window(0x100);
  EXPECT_NE(block, before100);
  EXPECT_EQ(window(0), before0);
  ASSERT_TRUE(SUCCEEDED(cam_->export_Cfg("0x")));
  EXPECT_EQ(window(0), block);
}

TEST(AdOffset, BlockOnAnEepromInMemory) {
  std::vector<std::uint8_t> eeprom(256, 0xFF);
  auto write = [&](std::uint32_t a, const std::uint8_t* b, std::uint32_t l) {
    std::memcpy(eeprom.data() + a, b, l);
    return S_OK;
  };
  auto read = [&](std::uint32_t a, std::uint8_t* b, std::uint32_t l) {
    std::memcpy(b, eeprom.data() + a, l);
    return S_OK;
  };
  const std::uint8_t data[4] = {1, 2, 3, 4};
  // Only the low 8 bits of the length count: 0x104 is 4.
  ASSERT_EQ(GWrAdOffset(write, data, 0x104), S_OK);
  std::uint8_t back[4] = {};
  ASSERT_EQ(GRdAdOffset(read, back, 4), S_OK);
  EXPECT_EQ(std::memcmp(back, data, 4), 0);
  EXPECT_EQ(GRdAdOffset(read, back, 3), kAdOffsetBadMarkers);
  EXPECT_EQ(eeprom[71], 0xFF);
  EXPECT_EQ(eeprom[92], 0xFF);
  // An EEPROM that fails passes its failure on.
  auto broken = [](std::uint32_t, std::uint8_t*, std::uint32_t) { return E_FAIL; };
  EXPECT_EQ(GRdAdOffset(broken, back, 4), E_FAIL);
}

}  // namespace
}  // namespace device_data_test
}  // namespace vondra
