// The sensor and device settings over a control layer and a device that records what
// it is told: ranges, stored keys, when the device hears of a change, the cooling
// interplay of fan and cooler, black-level limits, self-trigger and lane checks, and
// the pipeline switches.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <map>
#include <string>
#include <thread>

#include "base/dll_config.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "control/settings/sensor_settings.h"
#include "control/tests/control_test_support.h"
#include "device/cam.h"
#include "models/camera_model.h"

namespace vondra {
namespace {

using ::testing::ElementsAre;

// One device call as the tests see it. The arguments are widened to 64-bit integers, so booleans,
// unsigned values and negative temperatures are all held and compared alike; equality needs the
// same name and the same arguments in the same order.
struct Call {
  std::string name;
  std::vector<std::int64_t> args;
  friend bool operator==(const Call&, const Call&) = default;
};
// GoogleTest finds this operator through the argument's namespace and uses it to print calls when
// a match fails, in the form SetHdrKb(200, 7).
std::ostream& operator<<(std::ostream& os, const Call& c) {
  os << c.name << "(";
  for (std::size_t i = 0; i < c.args.size(); ++i) os << (i ? ", " : "") << c.args[i];
  return os << ")";
}

// Answers what the test sets and records every setting call.
class SettingsCam final : public Cam {
 public:
  bool open = true;
  // Zero makes the capability-gated setters answer E_NOTIMPL until a test raises the bits they
  // look for.
  std::uint32_t caps = 0;
  // The values a lane index selects. While the list is empty, the lane calls answer E_NOTIMPL.
  std::vector<std::uint32_t> lanes;
  std::int16_t temperature = 0;
  // Results to hand back by recorded call name. A name without an entry succeeds.
  std::map<std::string, HRESULT> failures;
  std::vector<Call> calls;

  // Keeps the order of the calls. It reads the list without taking the lock, so other threads that
  // may still record have to be joined first.
  std::vector<Call> Named(const std::string& name) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.name == name) out.push_back(c);
    return out;
  }

  bool IsOpen() override { return open; }
  std::uint32_t GetCaps() override { return caps; }
  // From here to SetTestPattern the answers are fixed and nothing is recorded, so such a call
  // cannot upset a test that compares the whole call list.
  HRESULT DeviceReset() override { return S_OK; }
  HRESULT IspEnable(bool) override { return S_OK; }
  std::uint32_t ReadDefectTable(std::vector<std::uint8_t>&) override { return 0; }
  RoiRect AlignRoi(const RoiRect& r) override { return r; }
  HRESULT SetLEDState(std::uint8_t, std::uint8_t, std::uint16_t) override { return S_OK; }
  HRESULT ReadEEPROM(std::uint32_t, std::uint8_t*, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT WriteEEPROM(std::uint32_t, const std::uint8_t*, std::uint32_t) override { return E_NOTIMPL; }
  // The result type is HRESULT but the value is a size: 0 stands for no EEPROM bytes and happens
  // to equal S_OK.
  HRESULT GetEEPROMSize() override { return 0; }
  HRESULT IspSetWB(std::int32_t, std::int32_t, std::int32_t) override { return S_OK; }
  HRESULT IspSetBB(std::uint16_t, std::uint16_t, std::uint16_t) override { return S_OK; }
  HRESULT IspSetMatrix(const double[9]) override { return S_OK; }
  HRESULT IspSetAWBRect(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override { return S_OK; }
  HRESULT IspSetAERect(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override { return S_OK; }
  HRESULT IspSetABBRect(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) override { return S_OK; }
  HRESULT IspSetGamma(const std::uint16_t*, std::uint32_t) override { return S_OK; }
  HRESULT Pause(bool) override { return S_OK; }
  HRESULT Flush() override { return S_OK; }
  HRESULT SetRealtime(std::uint32_t) override { return S_OK; }
  HRESULT SetSequencerNumber(std::uint32_t) override { return S_OK; }
  HRESULT GetHwEvent(std::uint16_t) override { return S_OK; }
  HRESULT SetHwEvent(std::uint16_t, std::uint32_t) override { return S_OK; }
  HRESULT SetTestPattern(std::uint16_t) override { return S_OK; }

  HRESULT SetFan(std::uint32_t v) override { return Rec("SetFan", {v}); }
  // Measures whether two threads are ever inside at once: the counter goes up on entry, the
  // highest value seen is kept, and the counter comes down after the call is recorded.
  HRESULT SetTec(bool v) override {
    const int now = ++tecInFlight;
    // Raises the maximum without a lock. When the exchange fails it loads the current maximum into
    // `seen`, and the loop tests again; with now = 2 and seen = 1 it stores 2, while with seen = 2
    // it ends at once.
    for (int seen = maxTecInFlight.load(); now > seen && !maxTecInFlight.compare_exchange_weak(seen, now);) {
    }
    for (int i = 0; i < 50; ++i) std::this_thread::yield();  // a switch that takes a while
    const HRESULT hr = Rec("SetTec", {v});
    --tecInFlight;
    return hr;
  }
  // Atomic because they are touched before Rec takes its lock, which is where overlapping callers
  // would meet.
  std::atomic<int> tecInFlight{0};
  std::atomic<int> maxTecInFlight{0};
  HRESULT SetTecTarget(std::int16_t v) override { return Rec("SetTecTarget", {v}); }
  HRESULT SetHeat(std::uint32_t v) override { return Rec("SetHeat", {v}); }
  HRESULT SetLightSource(std::uint32_t v) override { return Rec("SetLightSource", {v}); }
  // The temperature is written before the call is recorded, so the caller's variable is filled
  // even when a failure is set for this name. Recording it also lets a test prove that a closed
  // device was not asked.
  HRESULT GetSensorTemperature(std::int16_t* t) override {
    *t = temperature;
    return Rec("GetSensorTemperature", {});
  }
  HRESULT SetBlackLevel(std::uint32_t v) override { return Rec("SetBlackLevel", {v}); }
  HRESULT SetBinSkipMode(std::int32_t v) override { return Rec("SetBinSkipMode", {v}); }
  // Reduces the record to its exposure time at byte 24, enough to tell records apart. The copy
  // goes through memcpy because a byte pointer need not be aligned for a 32-bit read.
  HRESULT SetSelfTrigger(const std::uint8_t* r) override {
    std::uint32_t t = 0;
    std::memcpy(&t, r + 24, 4);
    return Rec("SetSelfTrigger", {t});
  }
  std::vector<std::uint32_t> GetLaneList() override { return lanes; }
  HRESULT SetLane(std::uint32_t v) override { return Rec("SetLane", {v}); }
  HRESULT SetLowNoise(bool v) override { return Rec("SetLowNoise", {v}); }
  HRESULT SetConversionGain(std::uint32_t v) override { return Rec("SetConversionGain", {v}); }
  HRESULT SetGlobalReset(bool v) override { return Rec("SetGlobalReset", {v}); }
  HRESULT SetOverclock(std::uint32_t v) override { return Rec("SetOverclock", {v}); }
  HRESULT SetBitRange(std::uint32_t v) override { return Rec("SetBitRange", {v}); }
  HRESULT SetCDS(std::uint32_t v) override { return Rec("SetCDS", {v}); }
  HRESULT SetVoltageBias(std::uint32_t v) override { return Rec("SetVoltageBias", {v}); }
  HRESULT SetLowPower(bool v) override { return Rec("SetLowPower", {v}); }
  HRESULT SetReadoutMode(std::uint32_t v) override { return Rec("SetReadoutMode", {v}); }
  HRESULT SetTriggerCancelMode(std::uint32_t v) override { return Rec("SetTriggerCancelMode", {v}); }
  // The explicit cast is needed because a braced list does not accept a double for an integer
  // element; any fraction of k is dropped.
  HRESULT SetHdrKb(double k, std::uint16_t b) override { return Rec("SetHdrKb", {static_cast<std::int64_t>(k), b}); }
  HRESULT SetHdrThreshold(std::uint16_t v) override { return Rec("SetHdrThreshold", {v}); }
  HRESULT SetDenoise(std::uint32_t v) override { return Rec("SetDenoise", {v}); }
  // The flag is recorded as a second argument, so a precise request for 100 percent shows as {100,
  // 1}.
  HRESULT SetBandwidth(std::uint32_t v, bool p) override { return Rec("SetBandwidth", {v, p}); }

 private:
  // Protects `calls` while two threads switch the cooler. Without it, a missing lock in the
  // settings would corrupt the vector instead of failing on the in-flight maximum.
  std::mutex callsLock_;
  // Records first and then looks up the result, so a call that is set to fail still appears in the
  // list. Using find leaves the failure map unchanged for names that are not in it.
  HRESULT Rec(const std::string& name, std::vector<std::int64_t> args) {
    std::lock_guard lock(callsLock_);
    calls.push_back({name, std::move(args)});
    const auto it = failures.find(name);
    return it == failures.end() ? S_OK : it->second;
  }
};

// A cooled 12-bit colour camera with every optional setting the tests need.
CameraModel CooledModel() {
  CameraModel m = test::ColourModel();
  m.name = u"SettingsCam";
  m.flags |= model_flag::kFan | model_flag::kTecOnOff | model_flag::kTecTarget | model_flag::kHeater |
             model_flag::kLightSource | model_flag::kBlackLevel | model_flag::kBinSkip |
             model_flag::kConversionGain | model_flag::kLowNoise;
  m.stillCount = 0;
  m.resolutionCount = 3;
  // The top of the fan range: speed 4 is refused, and switching the cooler on with the fan stopped
  // sends 3.
  m.maxFanSpeed = 3;
  // Tenths of a degree, so the target may run from -50.0 to 40.0 degrees Celsius, both ends
  // included.
  m.tecTargetMin = -500;
  m.tecTargetMax = 400;
  m.heaterMax = 10;
  m.lightSourceMax = 200;
  m.wbGain[0] = m.wbGain[1] = m.wbGain[2] = 256;
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(identity, identity + 9, m.colourMatrix);
  return m;
}

// Each test's fixture gets a store of its own, so keys written by one test are not seen by the
// next.
std::unique_ptr<Implcfg> MemoryStore() {
  ImplcfgDefaults d;
  d.cfgEeprom = true;  // a tree kept in memory until written back
  return std::make_unique<Implcfg>(u"SettingsCam", nullptr, d);
}

// Wires a real control layer to the recording device and the in-memory store. The member order
// matters: the layer is given pointers to the model, store and device, and the settings hold a
// reference to the layer, so users are declared after what they use and destroyed before it.
class SettingsTest : public ::testing::Test {
 protected:
  // The members below are already initialised when the constructor body runs, so Build can hand
  // out the store and the device.
  explicit SettingsTest(CameraModel m = CooledModel()) : model_(m) { Build(); }
  void Build() {
    // The layer gets the address of `model_`, not a copy, which is why tests can clear feature
    // flags later and see the setters react without building again.
    layer_ = std::make_unique<PlBase>(&model_, store_.get(), &cam_, config_);
    settings_ = std::make_unique<SensorSettings>(*layer_);
  }
  // The fallback text keeps a key that was not written apart from one stored as "0".
  std::string Stored(const char* key) { return store_->GetText(key, "<absent>"); }

  CameraModel model_;
  std::unique_ptr<Implcfg> store_ = MemoryStore();
  SettingsCam cam_;
  DllCfg config_;  // the built-in library configuration
  std::unique_ptr<PlBase> layer_;
  std::unique_ptr<SensorSettings> settings_;
};

// ---------------------------------------------------------------- cooling

TEST_F(SettingsTest, FanZeroAlsoSwitchesTheCoolerOff) {
  // Set directly on the layer, so the cooler counts as on without a device call entering the list.
  layer_->tecOn = 1;
  ASSERT_EQ(settings_->SetFan(0), S_OK);
  // ElementsAre also checks the order: the cooler goes off before the fan stops, so it is not left
  // running without airflow.
  EXPECT_THAT(cam_.calls, ElementsAre(Call{"SetTec", {0}}, Call{"SetFan", {0}}));
  EXPECT_EQ(layer_->tecOn, 0u);
  EXPECT_EQ(Stored("Fan"), "0");
  EXPECT_EQ(Stored("TEC"), "0");
  // 4 is above the model's maximum of 3. The range check comes before anything is stored, so the
  // speed stays at the 0 set above.
  EXPECT_EQ(settings_->SetFan(4), E_INVALIDARG);
  EXPECT_EQ(layer_->fanSpeed, 0);
}

TEST_F(SettingsTest, CoolerOnWithTheFanStoppedStartsTheFanAtItsMaximumFirst) {
  layer_->fanSpeed = 0;
  ASSERT_EQ(settings_->SetTec(true), S_OK);
  EXPECT_THAT(cam_.calls, ElementsAre(Call{"SetFan", {3}}, Call{"SetTec", {1}}));
  // The speed used to start the fan is kept in the layer. The second SetTec(true) therefore finds
  // the fan running and sends just the cooler call, even though the cooler is already on.
  EXPECT_EQ(layer_->fanSpeed, 3);
  EXPECT_EQ(Stored("TEC"), "1");
  cam_.calls.clear();
  ASSERT_EQ(settings_->SetTec(true), S_OK);  // the fan runs: only the cooler
  EXPECT_THAT(cam_.calls, ElementsAre(Call{"SetTec", {1}}));
}

TEST_F(SettingsTest, ClosedDevicesKeepTheSettingForLater) {
  cam_.open = false;
  EXPECT_EQ(settings_->SetFan(2), S_FALSE);
  EXPECT_EQ(settings_->SetHeat(5), S_FALSE);
  EXPECT_EQ(settings_->SetLightSource(100), S_FALSE);
  EXPECT_EQ(settings_->SetTECTarget(-100), S_FALSE);
  std::int16_t t = 0;
  EXPECT_EQ(settings_->GetTemperature(&t), S_FALSE);
  // Covers the temperature query as well, since the device double would have recorded it.
  EXPECT_TRUE(cam_.calls.empty());
  EXPECT_EQ(layer_->fanSpeed, 2);
  EXPECT_EQ(layer_->heaterLevel, 5);
  EXPECT_EQ(Stored("Heat"), "5");
  EXPECT_EQ(Stored("TECTarget"), "-100");
  cam_.open = true;
  // -15.3 degrees; a negative reading has to come through with its sign.
  cam_.temperature = -153;
  EXPECT_EQ(settings_->GetTemperature(&t), S_OK);
  EXPECT_EQ(t, -153);
}

TEST_F(SettingsTest, CoolingRangesAndMissingFeatures) {
  EXPECT_EQ(settings_->SetTECTarget(-501), E_INVALIDARG);
  EXPECT_EQ(settings_->SetTECTarget(401), E_INVALIDARG);
  EXPECT_EQ(settings_->SetTECTarget(400), S_OK);
  EXPECT_THAT(cam_.Named("SetTecTarget"), ElementsAre(Call{"SetTecTarget", {400}}));
  EXPECT_EQ(settings_->SetHeat(11), E_INVALIDARG);
  EXPECT_EQ(settings_->SetLightSource(201), E_INVALIDARG);

  // kTecOnOff is left set, yet SetTec(true) below answers E_NOTIMPL, so switching the cooler on
  // depends on more than that one flag.
  model_.flags &= ~(model_flag::kFan | model_flag::kTecTarget | model_flag::kHeater | model_flag::kLightSource);
  EXPECT_EQ(settings_->SetFan(1), E_NOTIMPL);
  EXPECT_EQ(settings_->SetTec(true), E_NOTIMPL);
  EXPECT_EQ(settings_->SetTECTarget(0), E_NOTIMPL);
  EXPECT_EQ(settings_->SetHeat(1), E_NOTIMPL);
  EXPECT_EQ(settings_->SetLightSource(1), E_NOTIMPL);
}

TEST_F(SettingsTest, CoolerSwitchesFromTwoThreadsOneAtATime) {
  // With the fan already running, switching on does not add a fan start to the sequence.
  layer_->fanSpeed = 1;
  auto toggle = [&] {
    // Each thread makes 200 calls, alternating on and off, which gives the 400 expected below.
    // Repeated values count too, because SetTec does not skip an unchanged state.
    for (int i = 0; i < 200; ++i) settings_->SetTec(i % 2 == 0);
  };
  std::thread a(toggle);
  toggle();
  // The join has to come before the results are read, since Named does not lock.
  a.join();
  EXPECT_EQ(cam_.Named("SetTec").size(), 400u);
  // A maximum of 1 means no two calls overlapped in the device; the yields in the double's SetTec
  // make an overlap likely if the lock were missing.
  EXPECT_EQ(cam_.maxTecInFlight.load(), 1);
}

// ---------------------------------------------------------------- black level

struct BlackCase {
  std::uint64_t flags;
  // The expected limits follow 31 shifted left by the depth minus 8: 31 for 8 bits, 31 << 2 = 124
  // for 10, 31 << 4 = 496 for 12 and 31 << 8 = 7936 for 16.
  std::uint16_t limit;
};

class BlackLevelLimitTest : public ::testing::TestWithParam<BlackCase> {};

TEST_P(BlackLevelLimitTest, TheDeepestFormatSetsTheLimit) {
  EXPECT_EQ(SensorSettings::BlackLevelLimit(GetParam().flags), GetParam().limit);
}

// Packed formats share the limit of their unpacked depth. The last two cases combine flags to show
// that the deepest one decides: 10 and 12 bits together give 496, not 124.
INSTANTIATE_TEST_SUITE_P(
    Depths, BlackLevelLimitTest,
    ::testing::Values(BlackCase{model_flag::kRaw8, 31}, BlackCase{model_flag::kRaw10, 124},
                      BlackCase{model_flag::kRaw10Pack, 124}, BlackCase{model_flag::kRaw11, 248},
                      BlackCase{model_flag::kRaw12, 496}, BlackCase{model_flag::kGmcy12, 496},
                      BlackCase{model_flag::kRaw12Pack, 496}, BlackCase{model_flag::kRaw14, 1984},
                      BlackCase{model_flag::kRaw16, 7936},
                      BlackCase{model_flag::kRaw10 | model_flag::kRaw12 | model_flag::kRaw16, 7936},
                      BlackCase{model_flag::kRaw10 | model_flag::kRaw12, 496}));

TEST_F(SettingsTest, BlackLevelIsStoredAtFullDepthAndSentScaledToTheFormat) {
  // The model's deepest format has 12 bits, so 496 is the last accepted value and 497 the first
  // refused.
  EXPECT_EQ(settings_->SetBlackLevel(497), E_INVALIDARG);
  EXPECT_EQ(settings_->SetBlackLevel(496), S_FALSE);  // not started: kept for the start
  EXPECT_EQ(Stored("BlackLevel"), "496");
  layer_->started = true;
  layer_->pixelFormat = 0;  // RAW8 on a 12-bit model: 496 >> 4
  ASSERT_EQ(settings_->SetBlackLevel(480), S_OK);
  // Going from 12 to 8 bits shifts right by 4, so the stored 480 reaches the device as 30.
  EXPECT_THAT(cam_.Named("SetBlackLevel"), ElementsAre(Call{"SetBlackLevel", {30}}));
  std::uint16_t v = 0;
  ASSERT_EQ(settings_->GetBlackLevel(&v), S_OK);
  EXPECT_EQ(v, 30);
  // Changing just the format changes the answer from 30 to 480, so the scaling happens on reading
  // and the stored value keeps its full depth.
  layer_->pixelFormat = 2;  // RAW12: as stored
  ASSERT_EQ(settings_->GetBlackLevel(&v), S_OK);
  EXPECT_EQ(v, 480);
  model_.flags &= ~model_flag::kBlackLevel;
  EXPECT_EQ(settings_->SetBlackLevel(1), E_NOTIMPL);
}

// ---------------------------------------------------------------- small switches

TEST_F(SettingsTest, SimpleSettingsStoreTheirKeysAndReachTheDeviceWhenStarted) {
  EXPECT_EQ(settings_->SetOverclock(3), S_FALSE);
  EXPECT_EQ(settings_->SetCDS(40), S_FALSE);
  // Both calls answer S_FALSE because the layer is not started, so here that result says nothing
  // about whether the value changed.
  EXPECT_EQ(settings_->SetGlobalReset(true), S_FALSE);
  EXPECT_EQ(settings_->SetGlobalReset(true), S_FALSE);
  EXPECT_TRUE(cam_.calls.empty());
  // The HDR parameters and the voltage bias go out whether started or not.
  EXPECT_EQ(settings_->PlbSetHdrKb(200, 7), S_OK);
  EXPECT_EQ(settings_->PlbSetHdrThreshold(1000), S_OK);
  EXPECT_EQ(settings_->SetVoltageBias(12), S_OK);
  EXPECT_THAT(cam_.calls, ElementsAre(Call{"SetHdrKb", {200, 7}}, Call{"SetHdrThreshold", {1000}},
                                      Call{"SetVoltageBias", {12}}));
  EXPECT_EQ(Stored("Overclock"), "3");
  EXPECT_EQ(Stored("CDS"), "40");
  EXPECT_EQ(Stored("GlobalResetMode"), "1");
  EXPECT_EQ(Stored("HdrK"), "200");
  EXPECT_EQ(Stored("HdrThreshold"), "1000");
  EXPECT_EQ(Stored("VoltageBias"), "12");

  cam_.calls.clear();
  layer_->started = true;
  EXPECT_EQ(settings_->SetBitRange(12), S_OK);
  EXPECT_EQ(settings_->SetGlobalReset(false), S_OK);
  EXPECT_EQ(settings_->SetDenoise(7), S_OK);
  // On a started layer S_FALSE means the value was unchanged; the list below holds one SetDenoise,
  // so the repeat was not sent.
  EXPECT_EQ(settings_->SetDenoise(7), S_FALSE);
  EXPECT_THAT(cam_.calls, ElementsAre(Call{"SetBitRange", {12}}, Call{"SetGlobalReset", {0}}, Call{"SetDenoise", {7}}));
  // A device failure comes back, with the new value kept.
  cam_.failures["SetCDS"] = E_DEVICENOTANSWERING;
  EXPECT_EQ(settings_->SetCDS(9), E_DEVICENOTANSWERING);
  EXPECT_EQ(layer_->cds, 9);
}

TEST_F(SettingsTest, CapabilityGatedSettings) {
  layer_->started = true;
  EXPECT_EQ(settings_->SetLowPower(true), E_NOTIMPL);
  EXPECT_EQ(settings_->SetReadoutMode(1), E_NOTIMPL);
  EXPECT_EQ(settings_->SetTriggerCancelMode(1), E_NOTIMPL);
  // Turns on all three capabilities at once. The settings see them without being rebuilt, so the
  // capabilities are read when a setter is called.
  cam_.caps = 0x1000 | 0x2000 | 0x1000000;
  EXPECT_EQ(settings_->SetLowPower(true), S_OK);
  EXPECT_EQ(settings_->SetReadoutMode(2), S_OK);
  EXPECT_EQ(settings_->SetTriggerCancelMode(1), S_OK);
  EXPECT_THAT(cam_.calls, ElementsAre(Call{"SetLowPower", {1}}, Call{"SetReadoutMode", {2}},
                                      Call{"SetTriggerCancelMode", {1}}));
  // A model with a low-power exposure switches by exposure time instead.
  model_.lowPowerExposure = 500;
  // S_FALSE although the layer is started and the capability is present; the stored switch still
  // takes the new value.
  EXPECT_EQ(settings_->SetLowPower(false), S_FALSE);
  EXPECT_EQ(layer_->lowPower, 0);
}

TEST_F(SettingsTest, BandwidthIsClampedAndStoredWhenTheDeviceTookIt) {
  // Passing the current value is the unchanged case, whatever default the layer starts with.
  EXPECT_EQ(settings_->SetBandwidthLoose(layer_->bandwidth), S_FALSE);
  // Out-of-range values are clamped, not refused: 0 becomes 1 and 250 becomes 100.
  EXPECT_EQ(settings_->SetBandwidthLoose(0), S_OK);
  EXPECT_EQ(layer_->bandwidth, 1);
  EXPECT_EQ(settings_->SetBandwidthLoose(250), S_OK);
  EXPECT_THAT(cam_.calls, ElementsAre(Call{"SetBandwidth", {1, 1}}, Call{"SetBandwidth", {100, 1}}));
  EXPECT_EQ(Stored("Bandwidth"), "100");
  cam_.failures["SetBandwidth"] = E_FAIL;
  // Plants a value that no call here has sent. If it is still there after the failure, the key was
  // not rewritten; this setter stores its key after the device call, unlike the ones that store
  // first.
  store_->PutUChar("Bandwidth", 55);
  EXPECT_EQ(settings_->SetBandwidthLoose(50), E_FAIL);
  EXPECT_EQ(Stored("Bandwidth"), "55");
}

TEST_F(SettingsTest, BinSkipModeChangesAsABooleanAndSkipsTheFirstResolution) {
  // Picks a number with the same truth value as the current mode. 5 counts as the same as any
  // other non-zero mode, so nothing changes.
  EXPECT_EQ(settings_->SetBinSkipMode(layer_->binSkipMode ? 5 : 0), S_FALSE);
  layer_->started = true;
  // At resolution 0 the change is stored and answered with S_OK, but the device is not told; at
  // resolution 1 below the same kind of change is sent.
  layer_->resolution = 0;
  layer_->binSkipMode = 0;
  EXPECT_EQ(settings_->SetBinSkipMode(1), S_OK);
  EXPECT_TRUE(cam_.calls.empty());
  EXPECT_EQ(Stored("Skip"), "1");
  layer_->resolution = 1;
  EXPECT_EQ(settings_->SetBinSkipMode(0), S_OK);
  EXPECT_THAT(cam_.calls, ElementsAre(Call{"SetBinSkipMode", {0}}));
  model_.flags &= ~model_flag::kBinSkip;
  EXPECT_EQ(settings_->SetBinSkipMode(1), E_NOTIMPL);
}

// ---------------------------------------------------------------- self trigger and lanes

std::array<std::uint8_t, kSelfTriggerBytes> Trigger(std::uint32_t x, std::uint32_t y, std::uint32_t w,
                                                    std::uint32_t h, std::uint32_t time, std::uint16_t gain,
                                                    std::uint16_t count0, std::uint16_t count1) {
  // Starts zeroed, so the reserved bytes 34 and 35 stay 0.
  std::array<std::uint8_t, kSelfTriggerBytes> r{};
  // Seven 32-bit words fill bytes 0 to 27: the rectangle, the two thresholds 10 and 20, and the
  // exposure time at 24. The 16-bit fields follow from byte 28.
  const std::uint32_t words[] = {x, y, w, h, 10, 20, time};
  std::memcpy(r.data(), words, sizeof(words));
  std::memcpy(r.data() + 28, &gain, 2);
  std::memcpy(r.data() + 30, &count0, 2);
  std::memcpy(r.data() + 32, &count1, 2);
  return r;
}

TEST_F(SettingsTest, SelfTriggerRecordsAreCheckedThenSentOnce) {
  // Sits on the limits: the rectangle covers the full 1280-pixel width from offset 0, and the
  // second count is the largest allowed, 1000.
  const auto good = Trigger(0, 0, 1280, 960, 50000, 200, 1, 1000);
  // The layer has not been started here, so an open device is enough for the record to be sent.
  ASSERT_EQ(settings_->SetSelfTrigger(good.data()), S_OK);
  EXPECT_EQ(settings_->SetSelfTrigger(good.data()), S_FALSE);
  EXPECT_EQ(cam_.Named("SetSelfTrigger").size(), 1u);
  struct Bad {
    const char* what;
    std::array<std::uint8_t, kSelfTriggerBytes> record;
  };
  // Each record breaks one rule and keeps the rest valid, so a refusal points at that rule. In the
  // wrapping case 0xFFFFFFFF + 2 is 1 in 32-bit arithmetic, which would look as if it lay inside
  // the frame; the bounds check must not add offset and width that way.
  for (const Bad& b : {Bad{"wider than the frame", Trigger(1, 0, 1280, 960, 50000, 200, 1, 1)},
                       Bad{"an offset that wraps past 2^32", Trigger(0xFFFFFFFFu, 0, 2, 2, 50000, 200, 1, 1)},
                       Bad{"exposure above the maximum", Trigger(0, 0, 8, 8, 2000001, 200, 1, 1)},
                       Bad{"exposure below the minimum", Trigger(0, 0, 8, 8, 99, 200, 1, 1)},
                       Bad{"gain outside the model", Trigger(0, 0, 8, 8, 50000, 1601, 1, 1)},
                       Bad{"count 0", Trigger(0, 0, 8, 8, 50000, 200, 0, 1)},
                       Bad{"count above 1000", Trigger(0, 0, 8, 8, 50000, 200, 1, 1001)}})
    EXPECT_EQ(settings_->SetSelfTrigger(b.record.data()), E_INVALIDARG) << b.what;
  // Still the single call from the accepted record, so none of the refused ones reached the
  // device.
  EXPECT_EQ(cam_.Named("SetSelfTrigger").size(), 1u);
  EXPECT_EQ(settings_->SetSelfTrigger(nullptr), E_POINTER);
}

TEST_F(SettingsTest, LanesAreChosenByIndexAndQueriedByCode) {
  // No lanes are listed yet, which counts as a missing feature and not as a bad index.
  EXPECT_EQ(settings_->SetLane(0), E_NOTIMPL);
  std::uint32_t q = 0;
  EXPECT_EQ(settings_->GetLane(&q), E_NOTIMPL);
  cam_.lanes = {1, 2, 4};
  EXPECT_EQ(settings_->SetLane(3), E_INVALIDARG);  // the count itself is no index
  EXPECT_EQ(settings_->SetLane(-1), E_INVALIDARG);
  ASSERT_EQ(settings_->SetLane(2), S_OK);
  // The device receives the lane's value, lanes[2] = 4, while the store keeps the index 2.
  EXPECT_THAT(cam_.Named("SetLane"), ElementsAre(Call{"SetLane", {4}}));
  EXPECT_EQ(Stored("Lane"), "2");
  q = 0xFF000000u;
  EXPECT_EQ(settings_->GetLane(&q), S_OK);
  EXPECT_EQ(q, 3u);
  // The lower 24 bits are ignored in this range; the answer is the current index 2, not the lane
  // value 4.
  q = 0xFE123456u;
  EXPECT_EQ(settings_->GetLane(&q), S_OK);
  EXPECT_EQ(q, 2u);
  // 0x101 & 0xFF is 1, and lanes[1] is 2.
  q = 0x101;  // the low byte is the index
  EXPECT_EQ(settings_->GetLane(&q), S_OK);
  EXPECT_EQ(q, 2u);
  // An index past the end answers E_NOTIMPL here, whereas SetLane refuses the same index with
  // E_INVALIDARG.
  q = 3;
  EXPECT_EQ(settings_->GetLane(&q), E_NOTIMPL);
  EXPECT_EQ(settings_->GetLane(nullptr), E_POINTER);
  // A device listing more than eight lanes is taken at its first eight.
  cam_.lanes.assign(12, 9);
  // Index 8 is refused although twelve lanes are listed: the usable indices end at 7.
  EXPECT_EQ(settings_->SetLane(8), E_INVALIDARG);
}

// ---------------------------------------------------------------- pipeline switches

TEST_F(SettingsTest, PipelineSwitchesNeedAPipeline) {
  EXPECT_EQ(settings_->PL_SetRotate(90), E_UNEXPECTED);
  // The queries have no error result, so without a pipeline they answer false or 0.
  EXPECT_FALSE(settings_->GetRotation());
  EXPECT_EQ(settings_->PL_SetCurve(1), E_UNEXPECTED);
  EXPECT_EQ(settings_->GetCurve(), 0u);
  EXPECT_EQ(settings_->PL_SetLowNoise(true), E_UNEXPECTED);
  EXPECT_EQ(settings_->SetVignetEnable(true), E_UNEXPECTED);
  EXPECT_EQ(settings_->OnceFfc(), E_UNEXPECTED);
  // Conversion gain without a pipeline reaches only the device (when started).
  layer_->started = true;
  EXPECT_EQ(settings_->PL_SetCG(2), S_OK);
  EXPECT_THAT(cam_.Named("SetConversionGain"), ElementsAre(Call{"SetConversionGain", {2}}));
}

TEST_F(SettingsTest, PipelineSwitchesSetTheirBits) {
  // Gives the layer the pipeline that the rest of the test needs; the assertion ends the test here
  // if there is none.
  layer_->PlbNew(nullptr);
  ASSERT_TRUE(layer_->HasPipeline());
  // Reads the flag word afresh on each call, through the layer's own access to the pipeline. The
  // callback has to return an HRESULT, hence the S_OK.
  auto flags = [&] {
    std::uint32_t f = 0;
    layer_->WithPipeline([&](auto& p) {
      f = PL_Settings(p).flags;
      return S_OK;
    });
    return f;
  };
  EXPECT_EQ(settings_->PL_SetRotate(270), S_OK);
  EXPECT_EQ(flags() & settings_flags::kRotateMask, settings_flags::kRotate270);
  EXPECT_TRUE(settings_->GetRotation());
  EXPECT_EQ(settings_->PL_SetRotate(270), S_FALSE);
  // 180 degrees is a rotation but keeps width and height, so GetRotation answers false.
  EXPECT_EQ(settings_->PL_SetRotate(180), S_OK);
  EXPECT_FALSE(settings_->GetRotation());
  // An angle that is not supported clears the rotation bits. The answer is S_OK and not S_FALSE
  // because the 180-degree setting was still in place.
  EXPECT_EQ(settings_->PL_SetRotate(45), S_OK);  // no rotation
  EXPECT_EQ(flags() & settings_flags::kRotateMask, 0u);

  layer_->started = true;
  EXPECT_EQ(settings_->PL_SetCG(3), S_OK);
  EXPECT_EQ(flags() & (settings_flags::kConversionGainLow | settings_flags::kConversionGainHigh),
            settings_flags::kConversionGainLow | settings_flags::kConversionGainHigh);
  EXPECT_EQ(settings_->GetCG(), 3u);
  // Going from 3 to 2 has to clear bit 0 as well as keep bit 1; if the bits were merely added,
  // GetCG would still answer 3.
  EXPECT_EQ(settings_->PL_SetCG(2), S_OK);
  EXPECT_EQ(settings_->GetCG(), 2u);

  EXPECT_EQ(settings_->PL_SetLowNoise(true), S_OK);
  EXPECT_TRUE(flags() & settings_flags::kLowNoise);
  EXPECT_EQ(settings_->PL_SetLowNoise(false), S_OK);
  EXPECT_THAT(cam_.Named("SetLowNoise"), ElementsAre(Call{"SetLowNoise", {1}}, Call{"SetLowNoise", {0}}));

  ASSERT_EQ(settings_->SetVignetEnable(true), S_OK);
  layer_->WithPipeline([&](auto& p) {
    // Enabling the correction fills a radius table with one entry per pixel. The cast widens the
    // product before the multiplication, so a large frame cannot overflow it.
    EXPECT_EQ(p.vignetRadius.size(), static_cast<std::size_t>(p.width) * p.height);
    EXPECT_EQ(PL_Settings(p).vignetEnable, 1);
    return S_OK;
  });
  EXPECT_EQ(settings_->OnceFfc(), S_OK);

  // The pipeline still carries the conversion gain bits set above, yet GetCG answers 0, so the
  // getter checks the model's feature before it reads them.
  model_.flags &= ~(model_flag::kConversionGain | model_flag::kLowNoise);
  EXPECT_EQ(settings_->PL_SetCG(1), E_NOTIMPL);
  EXPECT_EQ(settings_->GetCG(), 0u);
  EXPECT_EQ(settings_->PL_SetLowNoise(true), E_NOTIMPL);
}

TEST_F(SettingsTest, HdrFormatsAreFourteenToEighteen) {
  EXPECT_FALSE(settings_->HasHdrFormat());
  // One supported format inside the range is enough for the answer to turn true.
  layer_->formatSupported[16] = true;
  EXPECT_TRUE(settings_->HasHdrFormat());
}

}  // namespace
}  // namespace vondra
