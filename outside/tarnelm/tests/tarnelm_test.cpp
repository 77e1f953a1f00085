// The network-camera library as the program loads it: by file name, each function by
// its prefixed name. The simulated network camera's parameters, its record and the
// refusals of handles and values it does not take.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dynlib.h"
#include "tarnelm/tarnelm.h"

namespace {

class TarnelmTest : public ::testing::Test {
 protected:
  template <typename Fn>
  Fn Bind(const char* name) {
    auto fn = lib_.Function<Fn>((std::string(prefix_) + "_" + name).c_str());
    EXPECT_NE(nullptr, fn) << name;
    return fn;
  }
  void SetUp() override {
    ASSERT_TRUE(lib_.IsLoaded()) << lib_.Error();
    auto prefix = lib_.Function<const char* (*)()>("DllPrefix");
    ASSERT_NE(nullptr, prefix);
    prefix_ = prefix();
    open_ = Bind<decltype(&Tarnelm_Open)>("Open");
    stop_ = Bind<decltype(&Tarnelm_Stop)>("Stop");
    get_ = Bind<decltype(&Tarnelm_get_Para)>("get_Para");
    put_ = Bind<decltype(&Tarnelm_put_Para)>("put_Para");
    device_ = Bind<decltype(&Tarnelm_get_Device)>("get_Device");
  }
  platform::DynamicLibrary lib_{TARNELM_LIBRARY};
  const char* prefix_ = "";
  decltype(&Tarnelm_Open) open_ = nullptr;
  decltype(&Tarnelm_Stop) stop_ = nullptr;
  decltype(&Tarnelm_get_Para) get_ = nullptr;
  decltype(&Tarnelm_put_Para) put_ = nullptr;
  decltype(&Tarnelm_get_Device) device_ = nullptr;
};

TEST_F(TarnelmTest, SimulatedAddressesOpenOthersOnlyWhereACameraAnswers) {
  EXPECT_STREQ("Tarnelm", prefix_);
  EXPECT_EQ(nullptr, open_(nullptr));
  EXPECT_EQ(nullptr, open_(u""));
  EXPECT_EQ(nullptr, open_(u"rtsp://127.0.0.1:1/live"));  // nothing answers there
  EXPECT_EQ(nullptr, open_(u"file:///etc/hostname"));
  EXPECT_EQ(nullptr, open_(u"si"));
  void* camera = open_(u"SIM:bench");
  ASSERT_NE(nullptr, camera);
  EXPECT_EQ(S_OK, stop_(camera));
  // A stopped camera's handle is refused, not followed.
  std::int32_t v = 7;
  EXPECT_EQ(E_INVALIDARG, get_(camera, TARNELM_PARA_GAIN, &v));
  EXPECT_EQ(0, v);
  EXPECT_EQ(E_INVALIDARG, stop_(camera));
  EXPECT_EQ(E_POINTER, stop_(nullptr));
  TarnelmDeviceInfo info;
  EXPECT_EQ(nullptr, device_(&info, camera));
}

TEST_F(TarnelmTest, TheRecordDescribesEveryParameterAtItsOffset) {
  void* camera = open_(u"sim:bench");
  ASSERT_NE(nullptr, camera);
  std::vector<std::uint8_t> bytes(kTarnelmDeviceInfoSize, 0xEE);
  ASSERT_EQ(bytes.data(), device_(bytes.data(), camera));
  auto at = [&](std::size_t offset) {
    std::int32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
  };
  // Exposure (id 1) at 664: supported, 100 µs to 1 s, 10 ms by default; gain (id 2) at 680.
  EXPECT_EQ(0, at(664));
  EXPECT_EQ(100, at(668));
  EXPECT_EQ(1000000, at(672));
  EXPECT_EQ(10000, at(676));
  EXPECT_EQ(0, at(680));
  EXPECT_EQ(1600, at(688));
  // Bit rate (15), codec (24) and light source (40) are not supported; nor is id 0.
  for (int id : {0, 15, 17, 24, 25, 27, 40, 63}) EXPECT_NE(0, at(648 + 16 * static_cast<std::size_t>(id))) << id;
  EXPECT_EQ(static_cast<std::int32_t>(TARNELM_FLAG_CHECK_WHITE_BALANCE), at(644));
  const auto* info = reinterpret_cast<const TarnelmDeviceInfo*>(bytes.data());
  EXPECT_EQ(std::u16string(u"sim:bench"), std::u16string(info->address));
  EXPECT_EQ(std::u16string(u"Simulated network camera bench"), std::u16string(info->name));
  stop_(camera);
}

TEST_F(TarnelmTest, ParametersKeepTheirRangesAndUnsupportedOnesAnswerNotImplemented) {
  void* camera = open_(u"sim:bench");
  ASSERT_NE(nullptr, camera);
  struct Case {
    std::uint32_t id;
    std::int32_t value;
    HRESULT put;
  } cases[] = {
      {TARNELM_PARA_EXPOSURE, 20000, S_OK},      {TARNELM_PARA_EXPOSURE, 99, E_INVALIDARG},
      {TARNELM_PARA_EXPOSURE, 1000001, E_INVALIDARG}, {TARNELM_PARA_ANTI_FLICKER, 2, S_OK},
      {TARNELM_PARA_ANTI_FLICKER, 3, E_INVALIDARG}, {15, 1000, E_NOTIMPL},
      {24, 0, E_NOTIMPL},                          {64, 0, E_INVALIDARG},
      {129, 1, S_OK},                              {129, 2, E_INVALIDARG},
      {4098, 0, E_INVALIDARG},
  };
  for (const auto& c : cases) {
    std::int32_t before = 0;
    const HRESULT readable = get_(camera, c.id, &before);
    EXPECT_EQ(c.put, put_(camera, c.id, c.value)) << c.id << " " << c.value;
    std::int32_t after = 0;
    EXPECT_EQ(readable, get_(camera, c.id, &after)) << c.id;
    EXPECT_EQ(c.put == S_OK ? c.value : before, after) << c.id << " " << c.value;
  }
  EXPECT_EQ(E_POINTER, get_(camera, TARNELM_PARA_GAIN, nullptr));
  stop_(camera);
}

TEST_F(TarnelmTest, FlipsAreTheirParametersNegativeAndChromeTheirOwn) {
  auto hflip = Bind<decltype(&Tarnelm_put_HFlip)>("put_HFlip");
  auto vflip = Bind<decltype(&Tarnelm_put_VFlip)>("put_VFlip");
  auto getNegative = Bind<decltype(&Tarnelm_get_Negative)>("get_Negative");
  auto putNegative = Bind<decltype(&Tarnelm_put_Negative)>("put_Negative");
  auto putChrome = Bind<decltype(&Tarnelm_put_Chrome)>("put_Chrome");
  auto capSize = Bind<decltype(&Tarnelm_get_CapSize)>("get_CapSize");
  void* camera = open_(u"sim:bench");
  ASSERT_NE(nullptr, camera);
  ASSERT_EQ(S_OK, hflip(camera, 1));
  ASSERT_EQ(S_OK, vflip(camera, 0));
  std::int32_t v = -1;
  ASSERT_EQ(S_OK, get_(camera, TARNELM_PARA_HFLIP, &v));
  EXPECT_EQ(1, v);
  ASSERT_EQ(S_OK, get_(camera, TARNELM_PARA_VFLIP, &v));
  EXPECT_EQ(0, v);
  EXPECT_EQ(E_INVALIDARG, hflip(camera, 2));
  ASSERT_EQ(S_OK, putChrome(camera, 1));
  ASSERT_EQ(S_OK, get_(camera, TARNELM_PARA_GREY, &v));
  EXPECT_EQ(1, v);
  ASSERT_EQ(S_OK, putNegative(camera, 1));
  ASSERT_EQ(S_OK, getNegative(camera, &v));
  EXPECT_EQ(1, v);
  EXPECT_EQ(E_INVALIDARG, putNegative(camera, 5));
  std::int32_t w = 0, h = 0;
  ASSERT_EQ(S_OK, capSize(camera, &w, &h));
  EXPECT_EQ(1920, w);
  EXPECT_EQ(1080, h);
  EXPECT_EQ(E_POINTER, capSize(nullptr, &w, &h));
  stop_(camera);
}

}  // namespace
