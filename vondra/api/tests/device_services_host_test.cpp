// Operations the simulated cameras can serve, as a host drives them through a loaded copy of
// the built library: the EEPROM space for a stored configuration, the device's own serial
// port, capability queries, preset lists of any size a host names, presets that bring back
// the HDR parameters and the device's defect switch, the stored pixel format of cameras that
// keep one per resolution, settings kept from one load of the library to the next, the GigE
// switch without a GigE back end, and what a host is told when the system refuses to switch a
// camera off and on.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "library_copy.h"
#include "platform/utf16.h"
#include "testsupport/temp_dir.h"
#include "vondra/icam.h"
#include "vondra/options.h"
#include "vondra/vondra.h"

namespace vondra {
namespace {

namespace fs = std::filesystem;
using Library = test::LibraryCopy;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPresetBytes = 520;

IPreset* Presets(HVondra h) {
  void* p = nullptr;
  return h->QueryInterface(IID_IPreset, &p) >= 0 ? static_cast<IPreset*>(p) : nullptr;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of `key` in ini text, or nothing when no line sets it.
std::optional<std::string> IniValue(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return std::nullopt;
}

// A 16-bit register of the simulated device's block, read as a host reads it.
int DeviceRegister(const Library& lib, HVondra h, std::uint16_t reg) {
  std::uint8_t bytes[2] = {};
  std::uint32_t got = 0;
  const HRESULT hr = lib.Bind<decltype(&DllVenReq)>("DllVenReq")(h, 1, 0x0A, 1, reg, 0, bytes, 2, &got);
  if (hr < 0 || got != 2) return -1;
  return bytes[0] << 8 | bytes[1];  // big-endian
}

// ---- device data ---------------------------------------------------------------------------------

// The simulated camera's EEPROM holds 32768 bytes (option 0x5B answers the chip); a stored
// configuration may use what lies above the first 192, which hold the camera's own records.
TEST(DeviceServices, EepromSpaceForAConfigurationIsTheChipAboveTheReservedBytes) {
  Library lib("usb");
  ASSERT_TRUE(lib.Loaded());
  HVondra h = lib.Open(lib.FirstCameraId());
  ASSERT_NE(h, nullptr);
  int unused = 0;
  EXPECT_EQ(lib.Bind<decltype(&Vondra_get_Option)>("Vondra_get_Option")(h, VONDRA_OPTION_EEPROM_SIZE, &unused), 32768);
  EXPECT_EQ(h->get_DeviceCount(), 32768 - 192);
  lib.Close(h);
}

// A camera without I/O lines has its serial port in the device: with a loopback plug what
// the host writes comes back. A transfer longer than the request's 16-bit length field is
// refused, not cut short.
TEST(DeviceServices, ACameraWithoutIoLinesSendsAndReceivesOnItsOwnSerialPort) {
  Library lib("usb/loopback");
  ASSERT_TRUE(lib.Loaded());
  HVondra h = lib.Open(lib.FirstCameraId());
  ASSERT_NE(h, nullptr);
  const auto write = lib.Bind<decltype(&Vondra_write_UART)>("Vondra_write_UART");
  const auto read = lib.Bind<decltype(&Vondra_read_UART)>("Vondra_read_UART");
  const std::uint8_t sent[5] = {'h', 'e', 'l', 'l', 'o'};
  EXPECT_EQ(write(h, sent, sizeof sent), 5);
  std::uint8_t got[16] = {};
  EXPECT_EQ(read(h, got, sizeof got), 5);
  EXPECT_EQ(std::memcmp(got, sent, sizeof sent), 0);
  EXPECT_EQ(read(h, got, sizeof got), 0);  // nothing more waits
  std::vector<std::uint8_t> big(0x10000, 0x55);
  EXPECT_EQ(write(h, big.data(), static_cast<unsigned>(big.size())), VONDRA_E_INVALIDARG);
  EXPECT_EQ(read(h, big.data(), static_cast<unsigned>(big.size())), VONDRA_E_INVALIDARG);
  EXPECT_EQ(write(h, nullptr, 1), VONDRA_E_POINTER);
  lib.Close(h);
}

// Default queries the camera pane asks by name answer the model's defaults (the simulated
// models have the low-noise and anti-shutter modes off); an unknown name is refused.
TEST(DeviceServices, CapabilityQueriesAnswerTheModelsDefaults) {
  Library lib("usb");
  ASSERT_TRUE(lib.Loaded());
  HVondra h = lib.Open(lib.FirstCameraId());
  ASSERT_NE(h, nullptr);
  struct Query {
    const char* name;
    HRESULT answer;
  };
  for (const Query& q : {Query{"deflownoise", 0}, Query{"defAntiShutter", 0}, Query{"deflowpower", 0},
                         Query{"defCDS", 0}, Query{"defpixelformat", 0}, Query{"isepf", 0},
                         Query{"defantishutter", VONDRA_E_INVALIDARG}, Query{"nosuchdefault", VONDRA_E_INVALIDARG}})
    EXPECT_EQ(h->query_Value(q.name), q.answer) << q.name;
  lib.Close(h);
}

// ---- presets -------------------------------------------------------------------------------------

// A count no preset list holds is refused before anything is taken: once it cost the host
// an allocation of terabytes, whose failure ended the host. The list is left as it was.
TEST(DeviceServices, APresetListOfAbsurdSizeIsRefusedBeforeAnythingIsTaken) {
  Library lib("usb");
  ASSERT_TRUE(lib.Loaded());
  HVondra h = lib.Open(lib.FirstCameraId() + u";ini=" + platform::Utf8ToUtf16((lib.Dir() / "absurd.ini").string()));
  ASSERT_NE(h, nullptr);
  IPreset* presets = Presets(h);
  ASSERT_NE(presets, nullptr);
  ASSERT_EQ(presets->preset_Save(u"kept", 0, 0), 0);
  std::vector<std::uint8_t> two(2 * kPresetBytes);
  ASSERT_EQ(presets->preset_Get(0, two.data()), VONDRA_S_OK);
  std::memcpy(two.data() + kPresetBytes, two.data(), kPresetBytes);
  const auto begin = Clock::now();
  for (const std::uint32_t count : {0xFFFFFFFFu, 0x80000000u, 0x00800000u, 4097u})
    EXPECT_EQ(presets->preset_SetAll(two.data(), count), VONDRA_E_INVALIDARG) << count;
  EXPECT_LT(Clock::now() - begin, std::chrono::seconds(1));
  EXPECT_EQ(presets->preset_Count(), 1);
  EXPECT_EQ(presets->preset_SetAll(two.data(), 2), 0);
  EXPECT_EQ(presets->preset_Count(), 2);
  lib.Close(h);
}

// A preset brings back the HDR k, b and threshold and the defect switch, in the camera and
// in its device (the simulated HDR camera corrects defect pixels itself).
TEST(DeviceServices, LoadingAPresetRestoresTheHdrParametersAndTheDeviceDefectSwitch) {
  Library lib("usb-hdr");
  ASSERT_TRUE(lib.Loaded());
  HVondra h = lib.Open(lib.FirstCameraId() + u";ini=" + platform::Utf8ToUtf16((lib.Dir() / "hdr.ini").string()));
  ASSERT_NE(h, nullptr);
  const auto put = lib.Bind<decltype(&Vondra_put_Option)>("Vondra_put_Option");
  const auto get = lib.Bind<decltype(&Vondra_get_Option)>("Vondra_get_Option");
  IPreset* presets = Presets(h);
  ASSERT_NE(presets, nullptr);
  struct Setting {
    const char16_t* name;
    int k, b, threshold, defect;
  };
  const Setting settings[] = {{u"bright", 100, 5, 2000, 1}, {u"dark", 2500, 300, 900, 0}};
  for (const Setting& s : settings) {
    ASSERT_EQ(put(h, VONDRA_OPTION_HDR_KB, s.k << 16 | s.b), VONDRA_S_OK);
    ASSERT_EQ(put(h, VONDRA_OPTION_HDR_THRESHOLD, s.threshold), VONDRA_S_OK);
    ASSERT_EQ(put(h, VONDRA_OPTION_DEFECT_PIXEL, s.defect), VONDRA_S_OK);
    ASSERT_EQ(presets->preset_Save(s.name, 0, 0), 0);
  }
  constexpr std::uint16_t kHdrK = 0x1F0C, kHdrB = 0x1F0D, kHdrThreshold = 0x1F0E, kDefectSwitch = 0x012C;
  for (int index : {0, 1, 0}) {
    const Setting& s = settings[index];
    SCOPED_TRACE(::testing::Message() << "preset " << index);
    ASSERT_EQ(presets->preset_Load(index), VONDRA_S_OK);
    int v = 0;
    EXPECT_EQ(get(h, VONDRA_OPTION_HDR_KB, &v), VONDRA_S_OK);
    EXPECT_EQ(v, s.k << 16 | s.b);
    EXPECT_EQ(get(h, VONDRA_OPTION_HDR_THRESHOLD, &v), VONDRA_S_OK);
    EXPECT_EQ(v, s.threshold);
    EXPECT_EQ(get(h, VONDRA_OPTION_DEFECT_PIXEL, &v), VONDRA_S_OK);
    EXPECT_EQ(v, s.defect);
    // The device takes k scaled by 1.28 and b as they stand.
    EXPECT_EQ(DeviceRegister(lib, h, kHdrK), static_cast<int>(std::trunc(s.k * 1.28)));
    EXPECT_EQ(DeviceRegister(lib, h, kHdrB), s.b);
    EXPECT_EQ(DeviceRegister(lib, h, kHdrThreshold), s.threshold);
    EXPECT_EQ(DeviceRegister(lib, h, kDefectSwitch) & 1, s.defect);
  }
  lib.Close(h);
}

// ---- settings kept between loads -------------------------------------------------------------------

// What a camera stores is there when the next load of the library opens it, in each store a
// camera id can name: the per-user registry (created at first use) and files of both forms.
// The camera was never started, so no stop wrote it back: the close does.
TEST(DeviceServices, APresetSavedInOneLoadIsThereInTheNext) {
  testsupport::TempDir dir("vondra-kept");
  const fs::path profile = dir.path() / "profile";  // not there yet
  struct Store {
    const char* name;
    std::u16string params;
  };
  const Store stores[] = {
      {"registry", u";registry"},
      {"ini", u";ini=" + platform::Utf8ToUtf16((dir.path() / "cam.ini").string())},
      {"json", u";json=" + platform::Utf8ToUtf16((dir.path() / "cam.json").string())},
  };
  for (const Store& store : stores) {
    SCOPED_TRACE(store.name);
    {
      Library first("usb", profile);
      ASSERT_TRUE(first.Loaded());
      HVondra h = first.Open(first.FirstCameraId() + store.params);
      ASSERT_NE(h, nullptr);
      IPreset* presets = Presets(h);
      ASSERT_NE(presets, nullptr);
      ASSERT_EQ(presets->preset_Count(), 0);
      ASSERT_EQ(presets->preset_Save(platform::Utf8ToUtf16(store.name).c_str(), 0, 0), 0);
      first.Close(h);
    }
    Library next("usb", profile);
    ASSERT_TRUE(next.Loaded());
    HVondra h = next.Open(next.FirstCameraId() + store.params);
    ASSERT_NE(h, nullptr);
    IPreset* presets = Presets(h);
    ASSERT_NE(presets, nullptr);
    ASSERT_EQ(presets->preset_Count(), 1);
    std::vector<std::uint8_t> record(kPresetBytes);
    ASSERT_EQ(presets->preset_Get(0, record.data()), VONDRA_S_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(record.data())),
              platform::Utf8ToUtf16(store.name));
    ASSERT_EQ(presets->preset_SetAll(nullptr, 0), 0);  // the next store starts empty
    next.Close(h);
  }
  EXPECT_TRUE(fs::exists(profile));
}

// A camera whose device keeps a pixel format per resolution (some resolution excludes some
// format; the simulated HDR camera gives no RAW12 binned) stores and reads its format under
// the resolution's key, also at a resolution that itself excludes nothing.
TEST(DeviceServices, APerResolutionFormatIsKeptUnderTheResolutionsKey) {
  testsupport::TempDir dir("vondra-epf");
  const fs::path ini = dir.path() / "hdr.ini";
  const std::u16string params = u";ini=" + platform::Utf8ToUtf16(ini.string());
  constexpr int kRaw8 = 0, kRaw12 = 2;
  {
    Library lib("usb-hdr");
    ASSERT_TRUE(lib.Loaded());
    HVondra h = lib.Open(lib.FirstCameraId() + params);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->query_Value("isepf"), 1);
    ASSERT_EQ(lib.Bind<decltype(&Vondra_put_Option)>("Vondra_put_Option")(h, VONDRA_OPTION_PIXEL_FORMAT, kRaw12),
              VONDRA_S_OK);
    lib.Close(h);
  }
  const std::string text = ReadText(ini);
  EXPECT_EQ(IniValue(text, "PixelFormat0"), std::to_string(kRaw12)) << text;
  EXPECT_EQ(IniValue(text, "PixelFormat"), std::nullopt) << text;

  // A file that holds both keys: the resolution's one is read.
  std::ofstream(ini, std::ios::trunc) << "PixelFormat=" << kRaw8 << "\nPixelFormat0=" << kRaw12 << "\n";
  Library lib("usb-hdr");
  ASSERT_TRUE(lib.Loaded());
  HVondra h = lib.Open(lib.FirstCameraId() + params);
  ASSERT_NE(h, nullptr);
  int format = -1;
  EXPECT_EQ(lib.Bind<decltype(&Vondra_get_Option)>("Vondra_get_Option")(h, VONDRA_OPTION_PIXEL_FORMAT, &format), VONDRA_S_OK);
  EXPECT_EQ(format, kRaw12);
  lib.Close(h);
}

// ---- back ends and the device tree --------------------------------------------------------------

// The first switch starts the GigE back end; a later one installs a callback when none is
// installed yet, and any other answers 1.
TEST(DeviceServices, TheGigeSwitchStartsTheBackEnd) {
  Library lib("usb");
  ASSERT_TRUE(lib.Loaded());
  const auto enable = lib.Bind<decltype(&Vondra_GigeEnable)>("Vondra_GigeEnable");
  EXPECT_EQ(enable(nullptr, nullptr), 0);
  EXPECT_EQ(enable([](void*) {}, nullptr), 0);
  EXPECT_EQ(lib.Bind<decltype(&DllGigeEnable)>("DllGigeEnable")(nullptr, nullptr), 1);
}

// Without the udev rule the system refuses to switch the camera off and on: each operation
// that switches it says which device node was refused and what to install.
TEST(DeviceServices, ARefusedSwitchNamesTheNodeAndTheRuleToInstall) {
  Library lib("usb/fault=denied");
  ASSERT_TRUE(lib.Loaded());
  const std::u16string id = lib.FirstCameraId();
  ASSERT_FALSE(id.empty());
  const fs::path log = lib.Dir() / "denied.log";
  ASSERT_EQ(lib.Bind<decltype(&Vondra_log_Level)>("Vondra_log_Level")(1), VONDRA_S_OK);
  ASSERT_EQ(lib.Bind<decltype(&Vondra_log_File)>("Vondra_log_File")(platform::Utf8ToUtf16(log.string()).c_str()), VONDRA_S_OK);
  const auto enable = lib.Bind<decltype(&Vondra_Enable)>("Vondra_Enable");
  const auto replug = lib.Bind<decltype(&Vondra_Replug)>("Vondra_Replug");
  struct Switch {
    const char* operation;
    int result;
  };
  for (const Switch& s : {Switch{"UsbEnable", enable(id.c_str(), 0)}, Switch{"UsbEnable", enable(id.c_str(), 1)},
                          Switch{"UsbReplug", replug(id.c_str())}}) {
    SCOPED_TRACE(s.operation);
    EXPECT_LE(s.result, 0);  // nothing was switched
  }
  const std::string text = ReadText(log);
  std::size_t lines = 0;
  for (std::size_t at = text.find("access denied to simulated device node USB\\VID_0547&PID_6172\\");
       at != std::string::npos; at = text.find("access denied to simulated device node", at + 1)) {
    const std::string line = text.substr(at, text.find('\n', at) - at);
    EXPECT_NE(line.find("70-vondra.rules"), std::string::npos) << line;
    EXPECT_NE(line.find("/etc/udev/rules.d"), std::string::npos) << line;
    ++lines;
  }
  EXPECT_EQ(lines, 3u) << text;
}

}  // namespace
}  // namespace vondra
