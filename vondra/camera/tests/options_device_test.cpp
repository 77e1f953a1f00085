// The device and hardware options on simulated USB cameras: the gates (model flags and
// device capability bits, tested before the pointer), the ranges at both ends, the rules
// of unchanged values and of values stored until start, the indexed tables (sequencer,
// timed triggers, hardware events, motors), and that values reach the simulated device's
// registers and requests where the USB device has them.
//
// Capability bits come from the per-model device classes; a probe device class over the
// stand-in CMOS camera answers a chosen capability word and records the device calls the
// USB layer leaves to those classes. Models missing from the table (precise frame rate,
// light source, lens port, bias voltage...) are derived from a real record with the flag
// and limits a code needs.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/camera_open.h"
#include "api/library.h"
#include "base/tests/test_support.h"
#include "camera/base_impl.h"
#include "camera/impl_usb.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/cam.h"
#include "device/tests/usb_test_support.h"
#include "models/camera_model.h"
#include "models/model_table.h"
#include "device/standin/standin_family.h"
#include "platform/utf16.h"

namespace vondra {
// Named apart: the tests of one program share a unity batch.
namespace options_device_test {
namespace {

namespace mf = model_flag;

constexpr int kUntouched = 0x5A5A5A5A;

// Capability bits by number.
constexpr std::uint32_t Cap(unsigned bit) { return 1u << bit; }
constexpr std::uint32_t kAllCaps = Cap(4) | Cap(5) | Cap(9) | Cap(10) | Cap(12) | Cap(13) | Cap(14) | Cap(15) |
                                   Cap(20) | Cap(22) | Cap(23) | Cap(24) | Cap(25) | Cap(27) | Cap(28) | Cap(30) |
                                   Cap(31);

// ---- the probe device ----------------------------------------------------------------------------

class ProbeCam : public standin::StandInCam<CCmos> {
 public:
  // The capability word of the next probe made (the first open already reads it).
  static inline std::uint32_t nextCaps = 0;

  ProbeCam(UsbHost& usb, const CameraModel* model, Implcfg* store, const char16_t* path)
      : StandInCam<CCmos>(usb, model, store, path), caps(nextCaps) {}

  std::uint32_t GetCaps() override { return CUsb::GetCaps() | caps; }

  HRESULT SetSequencerMode(std::uint32_t mode) override { return Note("SetSequencerMode", mode); }
  HRESULT SetSequencerExpoTime(std::uint32_t i, std::uint32_t t) override {
    return Note("SetSequencerExpoTime", i, t);
  }
  HRESULT SetSequencerExpoGain(std::uint32_t i, std::uint16_t g) override {
    return Note("SetSequencerExpoGain", i, g);
  }
  HRESULT SetTimedTriggerNum(std::uint32_t n) override { return Note("SetTimedTriggerNum", n); }
  HRESULT SetTimedTrigger(std::uint32_t index, const TimedTriggerTime& time) override {
    timedTriggers.emplace_back(index, time);
    return Note("SetTimedTrigger", index);
  }
  HRESULT SetMotorNumber(std::uint32_t n) override { return Note("SetMotorNumber", n); }
  HRESULT SetMotorPos(std::uint32_t i, std::int32_t p) override { return Note("SetMotorPos", i, p); }
  HRESULT SetExposurePreDelay(std::uint32_t v) override { return Note("SetExposurePreDelay", v); }
  HRESULT SetExposurePostDelay(std::uint32_t v) override { return Note("SetExposurePostDelay", v); }
  HRESULT SetLinePreDelay(std::uint32_t v) override { return Note("SetLinePreDelay", v); }
  HRESULT SetLinePostDelay(std::uint32_t v) override { return Note("SetLinePostDelay", v); }
  HRESULT SetTecVoltageMax(std::uint32_t v) override { return Note("SetTecVoltageMax", v); }
  HRESULT SetHighFullwell(bool on) override { return Note("SetHighFullwell", on); }
  HRESULT SetTailLight(bool on) override { return Note("SetTailLight", on); }
  HRESULT SetMechanicalShutter(std::uint32_t v) override { return Note("SetMechanicalShutter", v); }
  HRESULT SetModeSeqTimestamp(std::uint32_t v) override { return Note("SetModeSeqTimestamp", v); }
  HRESULT SetZeroOffset(std::uint32_t v) override { return Note("SetZeroOffset", v); }
  HRESULT ResetSeqTimestamp(std::uint32_t v) override { return Note("ResetSeqTimestamp", v); }
  HRESULT SetFpncHw(std::uint32_t v) override { return Note("SetFpncHw", v); }
  HRESULT SetHdrGain(std::uint16_t a, std::uint16_t b) override { return Note("SetHdrGain", a, b); }
  HRESULT SetLineLength(std::uint32_t v) override { return Note("SetLineLength", v); }
  std::uint32_t GetLineLength() override { return lineLength; }
  HRESULT SetLowPower(bool on) override { return Note("SetLowPower", on); }
  HRESULT SetCDS(std::uint32_t v) override { return Note("SetCDS", v); }
  HRESULT SetBitRange(std::uint32_t v) override { return Note("SetBitRange", v); }
  HRESULT SetOverclock(std::uint32_t v) override { return Note("SetOverclock", v); }
  std::uint32_t GetOverclockMax() override { return overclockMax; }
  HRESULT SetTriggerCancelMode(std::uint32_t v) override { return Note("SetTriggerCancelMode", v); }
  HRESULT SetGlobalReset(bool on) override { return Note("SetGlobalReset", on); }
  HRESULT SetDenoise(std::uint32_t v) override { return Note("SetDenoise", v); }
  HRESULT SetVoltageBias(std::uint32_t v) override { return Note("SetVoltageBias", v); }
  std::vector<std::uint32_t> GetLaneList() override { return lanes; }
  HRESULT SetLane(std::uint32_t v) override { return Note("SetLane", v); }
  std::uint32_t GetPreciseMin() override { return preciseMin; }
  std::uint32_t GetPreciseMax() override { return preciseMax; }
  HRESULT SetBandwidth(std::uint32_t v, bool precise) override { return Note("SetBandwidth", v, precise); }
  HRESULT SetHeat(std::uint32_t v) override { return Note("SetHeat", v); }
  HRESULT SetLightSource(std::uint32_t v) override { return Note("SetLightSource", v); }
  HRESULT SetFocusPos(std::int32_t v) override { return Note("SetFocusPos", v); }
  std::uint32_t GetOption119() override { return option119; }
  std::uint32_t GetOption129() override { return option129; }
  std::uint32_t GetOption134() override { return option134; }
  HRESULT GetTecVoltage(std::uint32_t* v) override {
    *v = tecVoltage;
    return tecVoltage == 0xFFFFFFFFu ? E_FAIL : S_OK;
  }
  HRESULT GetPower(std::uint32_t* v) override {
    *v = 4321;
    return S_OK;
  }

  // "Name(a,b)" of every recorded call, in order; a name in `fail` answers its failure.
  template <class... A>
  HRESULT Note(const char* name, A... args) {
    std::string text = std::string(name) + "(";
    bool first = true;
    ((text += (first ? "" : ",") + std::to_string(static_cast<long long>(args)), first = false), ...);
    calls.push_back(text + ")");
    const auto it = fail.find(name);
    return it == fail.end() ? S_OK : it->second;
  }
  bool Called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

  std::uint32_t caps;
  std::vector<std::string> calls;
  std::map<std::string, HRESULT> fail;
  std::vector<std::pair<std::uint32_t, TimedTriggerTime>> timedTriggers;
  std::uint32_t lineLength = 0;
  std::uint32_t overclockMax = 0;
  std::vector<std::uint32_t> lanes;
  std::uint32_t preciseMin = 1, preciseMax = 0;
  std::uint32_t option119 = 0, option129 = 0xFFFFFFFFu, option134 = 0;
  std::uint32_t tecVoltage = 1234;
};

using ProbeCamera = ImplUsb<ProbeCam>;

// ---- models --------------------------------------------------------------------------------------

const CameraModel* Model(std::uint16_t pid) {
  if (sim::IsSimulatorProductId(pid)) sim::RegisterSimulatorModels();
  const CameraModel* m = ModelTable().FindByProductId(pid);
  EXPECT_NE(m, nullptr) << std::hex << pid;
  return m;
}

// A record derived from a real one (kept for the whole run: cameras point at it).
const CameraModel* Derived(std::uint16_t pid, std::uint64_t addFlags, void (*adjust)(CameraModel&) = nullptr) {
  static std::deque<CameraModel> records;
  CameraModel m = *Model(pid);
  m.flags |= addFlags;
  if (adjust) adjust(m);
  records.push_back(m);
  return &records.back();
}

constexpr std::uint16_t kPlain = sim::kStandInColourProductId;  // colour CMOS, no cooling, no extras
constexpr std::uint16_t kCcd = 0x101A;     // cooled monochrome CCD ("usb-mono")
constexpr std::uint16_t kEvents = 0x13DE;  // cooled, heater, hardware events, conversion gain, frame memory
constexpr std::uint16_t kIsp = 0x132B;     // camera ISP ("usb-isp")

// Every model flag this table gates on, with limits to match.
const CameraModel* Rich() {
  static const CameraModel* m = Derived(
      kEvents,
      mf::kLightSource | mf::kPreciseFrameRate | mf::kFocusMotor | mf::kAutoFocus | mf::kHighFullWell |
          mf::kConversionGainHdr | mf::kIsp,
      [](CameraModel& r) {
        r.lightSourceMax = 50;
        r.heaterMax = 4;
        r.biasMin = 10;
        r.biasMax = 40;
        r.lowPowerExposure = 1000;
        r.softwareZeroOffset = 1;
        r.tecVoltageRange = (90u << 16) | 20u;
        r.tecVoltageDefault = 70;
        r.cdsDefault = 33;
      });
  return m;
}

// ---- fixture -------------------------------------------------------------------------------------

void NoEvent(unsigned, void*) {}

class DeviceOptionsTest : public test::UsbSimTest {
 protected:
  DeviceOptionsTest() { TraceFlags.store(0); }
  ~DeviceOptionsTest() override {
    if (cam_) cam_->close();
  }

  // A simulated camera with the product id of `model`.
  std::shared_ptr<sim::SimUsbDevice> AttachFor(const CameraModel* model) {
    // A family with its own device class needs its register-level camera.
    const std::uint16_t pid = model->productIds[0];
    sim::Persona p = Persona(pid == kEvents ? "usb-cmos23" : pid == kIsp ? "usb-cmos07" : "usb");
    p.productId = model->productIds[0];
    p.eventEndpoint = 2;  // models with hardware events read their event pipe while started
    dev_ = Attach(p);
    dev_->SetFrameSource({});  // no frames: the tests start streams only to be started
    return dev_;
  }
  // The model's own camera class, opened as the library opens it.
  BaseImpl* Open(const char* persona) {
    dev_ = Attach(persona);
    dev_->SetFrameSource({});
    cam_ = OpenInternal(dev_->Path().c_str());
    EXPECT_NE(cam_, nullptr);
    if (cam_) {
      EXPECT_EQ(cam_->OpenResult(), S_OK);
    }
    return cam_;
  }
  BaseImpl* Open(std::uint16_t pid) {
    AttachFor(Model(pid));
    cam_ = OpenInternal(dev_->Path().c_str());
    EXPECT_NE(cam_, nullptr);
    if (cam_) {
      EXPECT_EQ(cam_->OpenResult(), S_OK);
    }
    return cam_;
  }
  // The probe device class over `model` with the capability word `caps`.
  ProbeCam& OpenProbe(const CameraModel* model, std::uint32_t caps, std::unique_ptr<Implcfg> store = nullptr) {
    AttachFor(model);
    ProbeCam::nextCaps = caps;
    auto* camera = new ProbeCamera(ProcessLibrary().Host(), dev_->Path().c_str(), store ? std::move(store) : Store(), model);
    cam_ = camera;
    EXPECT_EQ(cam_->OpenResult(), S_OK);
    probe_ = camera;
    return *camera;
  }
  PlBase& Layer() { return *cam_->Control(); }
  std::unique_ptr<Implcfg> IniStore() {
    ini_ = dir_ / "cam.ini";
    test::WriteText(ini_, "");
    const std::u16string params = u"ini=" + platform::Utf8ToUtf16(ini_);
    auto store = std::make_unique<Implcfg>(u"cam", params.c_str(), ImplcfgDefaults{});
    EXPECT_TRUE(store->hasTree());
    return store;
  }

  HRESULT Start() {
    return cam_->start(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &NoEvent, nullptr, nullptr, nullptr, 0);
  }
  HRESULT Put(std::uint32_t code, int value) { return cam_->putAccessoryOption(code, value); }
  int Get(std::uint32_t code, HRESULT expected = S_OK) {
    int v = kUntouched;
    EXPECT_EQ(cam_->get_Option(code, &v), expected) << "get 0x" << std::hex << code;
    return v;
  }

  std::shared_ptr<sim::SimUsbDevice> dev_;
  BaseImpl* cam_ = nullptr;
  ProbeCam* probe_ = nullptr;
  test::TempDir dir_;
  std::string ini_;
};

// ---- gates and the answers of one direction -----------------------------------------------------

// Codes whose feature the plain model and a device without capabilities lack: both
// directions answer E_NOTIMPL, get before it looks at the (null) pointer. With the
// feature, get reaches the pointer check.
TEST_F(DeviceOptionsTest, MissingFeaturesAreRefusedBeforeThePointerIsLookedAt) {
  struct Case {
    std::uint32_t code;
    int putValue;       // a value valid where the feature exists
    bool putGated;      // put answers E_NOTIMPL too (else the code is read-only)
  };
  const Case cases[] = {
      {7, 1, true},          {8, 1, true},          {15, 0, true},         {25, 1, true},
      {28, 1, true},         {32, 0, true},         {33, 50, true},        {36, 5, true},
      {45, 100, true},       {46, 50, true},        {51, 1, true},         {52, 2, true},
      {0x01000001, 500, true}, {0x01000000, 500, true}, {0x02000001, 200, true}, {53, 10, true},
      {54, 0, false},        {55, 1, true},         {56, 1, true},         {58, 0, false},
      {66, 0, true},         {67, 5, true},         {68, 500, true},       {0x04000000, 1, true},
      {0x04004000, 1, true}, {78, 10, true},        {79, 10, true},        {82, 10, true},
      {83, 10, true},        {84, 0, false},        {85, 1, true},         {87, 0x00640007, true},
      {88, 100, true},       {92, 0, true},         {93, 1, true},         {95, 1, true},
      {102, 1, true},        {105, 1, true},        {106, 0, true},        {109, 0, false},
      {110, 20, true},       {111, 500, true},      {112, 1, true},        {117, 1, true},
      {118, 1, true},        {119, 0, true},        {122, 4, true},        {123, 1, true},
      {124, 4, true},        {0x20000000, 1, true}, {0x40000000, 1, true}, {126, 1, true},
      {127, 20, true},       {128, 0, true},        {129, 0, true},        {134, 0, false},
      {135, 0, false},       {0x1003, 1, true},     {116, 1, true},        {37, 1, true},
      {39, 0, true},
  };
  OpenProbe(Model(kPlain), 0);
  for (const Case& c : cases) {
    EXPECT_EQ(cam_->get_Option(c.code, nullptr), E_NOTIMPL) << "get 0x" << std::hex << c.code;
    if (c.putGated) {
      EXPECT_EQ(Put(c.code, c.putValue), E_NOTIMPL) << "put 0x" << std::hex << c.code;
    }
  }
  cam_->close();
  cam_ = nullptr;

  // Everything present (the lens codes excepted: no lens controller exists here).
  ProbeCam& dev = OpenProbe(Rich(), kAllCaps);
  dev.overclockMax = 10;
  dev.lanes = {1, 2, 4};
  dev.option119 = 7;
  dev.option129 = 3;
  dev.option134 = 9;
  dev.lineLength = 640;
  Put(124, 4);
  for (const Case& c : cases) {
    if (c.code == 37 || c.code == 39 || c.code == 116 || c.code == 0x1003) continue;
    EXPECT_EQ(cam_->get_Option(c.code, nullptr), E_POINTER) << "get 0x" << std::hex << c.code;
  }
}

TEST_F(DeviceOptionsTest, ReadOnlyAndWriteOnlyCodesAnswerTheOtherDirection) {
  struct Case {
    std::uint32_t code;
    HRESULT put;  // with value 1
    HRESULT get;  // with a valid pointer
  };
  const Case cases[] = {
      {32, E_NOTIMPL, S_OK},          {44, E_NOTIMPL, E_UNEXPECTED}, {50, E_NOTIMPL, E_UNEXPECTED},
      {54, E_INVALIDARG, S_OK},       {57, E_NOTIMPL, S_OK},         {66, E_NOTIMPL, S_OK},
      {84, E_INVALIDARG, S_OK},       {92, E_NOTIMPL, S_OK},         {109, E_INVALIDARG, S_OK},
      {119, E_NOTIMPL, S_OK},         {128, E_NOTIMPL, S_OK},        {129, E_NOTIMPL, S_OK},
      {134, E_INVALIDARG, S_OK},      {94, S_OK, E_INVALIDARG},      {0x1004, S_OK, E_INVALIDARG},
      {116, S_OK, E_INVALIDARG},      {0x1003, S_OK, E_INVALIDARG},  {107, E_NOTIMPL, E_INVALIDARG},
      // Lens-port codes on the controller this lens-port model gets.
      {37, S_OK, S_OK},               {39, E_NOTIMPL, S_OK},
  };
  ProbeCam& dev = OpenProbe(Rich(), kAllCaps);
  dev.overclockMax = 10;
  dev.option119 = 7;
  dev.option129 = 3;
  dev.option134 = 9;
  for (const Case& c : cases) {
    int v = 0;
    // 94 is the sensor reset: this device has none and says so.
    const HRESULT put = Put(c.code, 1);
    if (c.code == 94) {
      EXPECT_EQ(put, E_NOTIMPL);
    } else {
      EXPECT_EQ(put, c.put) << "put " << c.code;
    }
    EXPECT_EQ(cam_->get_Option(c.code, &v), c.get) << "get " << c.code;
  }
  EXPECT_TRUE(dev.Called("SetHdrGain(0,1)"));
  EXPECT_TRUE(dev.Called("ResetSeqTimestamp(1)"));
  EXPECT_TRUE(dev.Called("SetFpncHw(1)"));

  // Values read from the model and the device.
  const CameraModel& m = *Rich();
  EXPECT_EQ(Get(54), m.heaterMax);
  EXPECT_EQ(Get(66), m.lightSourceMax);
  EXPECT_EQ(static_cast<std::uint32_t>(Get(84)), m.tecVoltageRange);
  EXPECT_EQ(Get(109), (400 << 16) | (-500 & 0xFFFF));
  EXPECT_EQ(Get(128), (40 << 16) | 10);
  EXPECT_EQ(Get(92), 10);
  EXPECT_EQ(Get(119), 7);
  EXPECT_EQ(Get(129), 3);
  EXPECT_EQ(Get(134), 9);
  EXPECT_EQ(Get(57), 4321);
  // Device values a device does not have.
  dev.option119 = 0;
  dev.option129 = 0xFFFFFFFFu;
  dev.option134 = 0;
  Get(119, E_NOTIMPL);
  Get(129, E_NOTIMPL);
  Get(134, E_NOTIMPL);
  Get(130, E_NOTIMPL);
  Get(76, E_NOTIMPL);
  Get(135, E_NOTIMPL);
  // The cooler's voltage: a reading of all ones is a failed one.
  EXPECT_EQ(Get(32), 1234);
  dev.tecVoltage = 0xFFFFFFFFu;
  Get(32, E_FAIL);

  // Codes of no table and families nobody answers.
  for (std::uint32_t code : {137u, 0x1009u, 0x08000001u, 0x03000001u}) {
    EXPECT_EQ(Put(code, 1), E_INVALIDARG) << code;
    EXPECT_EQ(cam_->get_Option(code, nullptr), E_INVALIDARG) << code;
  }
}

// ---- ranges --------------------------------------------------------------------------------------

TEST_F(DeviceOptionsTest, RangesAreCheckedAtBothEnds) {
  struct Case {
    std::uint32_t code;
    int lo, hi;
  };
  const Case cases[] = {
      {53, 0, 100},   {55, 0, 4},        {67, 0, 50},    {122, 0, 8},    {93, 0, 10},
      {127, 10, 40},  {33, 20, 90},      {46, 1, 100},   {45, 10, 300},  {52, 1, 255},
      {98, 1, 20},    {25, 0, 2},        {28, -1, 1},    {40, 0, 0xFFFF}, {117, 0, 255},  {118, 0, 255},
      {123, 0, 255},
  };
  ProbeCam& dev = OpenProbe(Rich(), kAllCaps);
  dev.overclockMax = 10;
  dev.preciseMin = 10;
  dev.preciseMax = 300;
  for (const Case& c : cases) {
    EXPECT_EQ(Put(c.code, c.lo - 1), E_INVALIDARG) << c.code << " below";
    EXPECT_EQ(Put(c.code, c.hi + 1), E_INVALIDARG) << c.code << " above";
    EXPECT_TRUE(SUCCEEDED(Put(c.code, c.lo))) << c.code << " lowest";
    EXPECT_EQ(Get(c.code), c.lo) << c.code;
    EXPECT_TRUE(SUCCEEDED(Put(c.code, c.hi))) << c.code << " highest";
    EXPECT_EQ(Get(c.code), c.hi) << c.code;
  }
  // The heartbeat: off, or 100 ms to 10 s.
  for (int bad : {-1, 1, 99, 10001}) EXPECT_EQ(Put(68, bad), E_INVALIDARG) << bad;
  for (int good : {0, 100, 10000}) {
    EXPECT_EQ(Put(68, good), S_OK);
    EXPECT_EQ(dev_->Heartbeat(), good);
    EXPECT_EQ(Get(68), good);
  }
  // CDS and the HDR threshold: -1 takes a default or the stored value.
  EXPECT_EQ(Put(110, 101), E_INVALIDARG);
  EXPECT_EQ(Put(110, -2), E_INVALIDARG);
  EXPECT_EQ(Put(110, 100), S_FALSE);  // stored: the stream is not set up
  EXPECT_EQ(Get(110), 100);
  EXPECT_EQ(Put(88, 4095), E_INVALIDARG);
  EXPECT_EQ(Put(88, -2), E_INVALIDARG);
  EXPECT_EQ(Put(88, 4094), S_OK);
  EXPECT_EQ(Get(88), 4094);
  // HDR: k from 1 to 25,500 in the high half, any b in the low half.
  EXPECT_EQ(Put(87, 0x0000'0007), E_INVALIDARG);
  EXPECT_EQ(Put(87, static_cast<int>((25501u << 16) | 7u)), E_INVALIDARG);
  EXPECT_EQ(Put(87, static_cast<int>((25500u << 16) | 0xFFFFu)), S_OK);
  EXPECT_EQ(static_cast<std::uint32_t>(Get(87)), (25500u << 16) | 0xFFFFu);
  // Conversion gain 2 needs a model with the HDR conversion gain.
  cam_->close();
  cam_ = nullptr;
  OpenProbe(Model(kEvents), kAllCaps);
  EXPECT_EQ(Put(25, 2), E_INVALIDARG);
  EXPECT_EQ(Put(25, 1), S_FALSE);  // stored: the stream is not set up
  EXPECT_EQ(Get(25), 1);
}

// ---- values reaching the simulated device --------------------------------------------------------

TEST_F(DeviceOptionsTest, FanAndCoolerOfTheCcdCameraReachItsRegisters) {
  ASSERT_TRUE(Open("usb-mono"));
  const CameraModel& m = *cam_->Model();
  // Bit 15 (here -1) asks for the model's default speed.
  ASSERT_EQ(Put(7, -1), S_OK);
  EXPECT_EQ(Get(7), static_cast<int>(m.fanSpeedDefault));
  EXPECT_EQ(Put(7, static_cast<int>(m.maxFanSpeed) + 1), E_INVALIDARG);
  // The CCD fan runs at full duty above level 3.
  ASSERT_EQ(Put(7, 4), S_OK);
  EXPECT_EQ(dev_->Register32(0x2300), 100u);
  ASSERT_EQ(Put(8, 1), S_OK);
  EXPECT_EQ(dev_->Register32(0x2700), 1u);
  EXPECT_EQ(Get(8), 1);
  ASSERT_EQ(Put(15, -100), S_OK);
  EXPECT_EQ(static_cast<std::int16_t>(dev_->Register32(0x2600)), -100);
  EXPECT_EQ(Get(15), -100);
  // The TEC drive voltage reading of the device.
  EXPECT_EQ(Get(32), 0x0C80);

  // Started, the speed in force is not sent again.
  ASSERT_EQ(Start(), S_OK);
  dev_->SetRegister32(0x2300, 0xABCD);
  dev_->SetRegister32(0x2700, 0xABCD);
  EXPECT_EQ(Put(7, 4), S_FALSE);
  EXPECT_EQ(Put(8, 1), S_FALSE);
  EXPECT_EQ(dev_->Register32(0x2300), 0xABCDu);
  EXPECT_EQ(dev_->Register32(0x2700), 0xABCDu);
  EXPECT_EQ(Put(7, 2), S_OK);
  EXPECT_EQ(dev_->Register32(0x2300), 30u);
  cam_->stop();
}

TEST_F(DeviceOptionsTest, TestPatternIsStoredUntilTheStreamIsSetUp) {
  ASSERT_TRUE(Open("usb"));
  EXPECT_EQ(Put(40, 5), S_FALSE);
  EXPECT_EQ(dev_->Register16(0x1C00), 0);
  EXPECT_EQ(Get(40), 5);
  EXPECT_EQ(Put(40, 5), S_FALSE);
  // Start sends the stored pattern; a change while streaming goes out at once.
  ASSERT_EQ(Start(), S_OK);
  EXPECT_EQ(dev_->Register16(0x1C00), 5);
  EXPECT_EQ(Put(40, 6), S_OK);
  EXPECT_EQ(dev_->Register16(0x1C00), 6);
  EXPECT_EQ(Put(40, 6), S_FALSE);
  cam_->stop();
}

TEST_F(DeviceOptionsTest, HardwareEventsAndHeartbeatOfAnEventModel) {
  ASSERT_TRUE(Open(kEvents));
  EXPECT_EQ(Put(0x04000000 + 0x4005, 1), E_INVALIDARG);
  EXPECT_EQ(cam_->get_Option(0x04000000 + 0x4005, nullptr), E_INVALIDARG);
  for (std::uint32_t type : {0x4000u, 0x4004u, 0xF001u}) {
    ASSERT_EQ(Put(0x04000000 + type, 1), S_OK) << type;
    EXPECT_EQ(dev_->HwEvent(static_cast<std::uint16_t>(type)), 1) << type;
    EXPECT_EQ(Get(0x04000000 + type), 1) << type;
  }
  ASSERT_EQ(Put(0x04000000 + 0xF001, 7), S_OK);  // a bool: 7 switches it on
  EXPECT_EQ(dev_->HwEvent(0xF001), 1);
  ASSERT_EQ(Put(0x04000000 + 0xF001, 0), S_OK);
  EXPECT_EQ(Get(0x04000000 + 0xF001), 0);

  // Index 0 is the camera's own switch, read at start.
  EXPECT_EQ(Get(0x04000000), 0);
  EXPECT_EQ(Put(0x04000000, 1), S_OK);
  EXPECT_EQ(Get(0x04000000), 1);
  EXPECT_TRUE(cam_->Stream().eventThreadWanted);
  ASSERT_EQ(Start(), S_OK);
  EXPECT_EQ(Put(0x04000000, 0), E_UNEXPECTED);
  EXPECT_EQ(Get(0x04000000), 1);
  cam_->stop();
  EXPECT_EQ(Put(0x04000000, 0), S_OK);
}

TEST_F(DeviceOptionsTest, FrameMemoryDepthKeepsTheRealTimeModeOn) {
  ASSERT_TRUE(Open(kEvents));
  EXPECT_EQ(Put(28, 1), S_FALSE);  // stored: the stream is not running
  EXPECT_EQ(Get(28), 1);
  EXPECT_EQ(Put(28, 1), S_FALSE);
  EXPECT_EQ(Put(28, 0), S_FALSE);
  // Neither the real-time setting nor auto exposure asks for the mode here.
  Layer().realTimeMode = 0;
  ASSERT_TRUE(SUCCEEDED(Layer().SetAutoExpoEnable(0)));
  ASSERT_EQ(Start(), S_OK);
  // The camera paces its frames (0xB600, the frame interval) unless it runs in real time.
  EXPECT_NE(dev_->Register16(0xB600), 0);
  EXPECT_EQ(Put(28, -1), S_OK);
  EXPECT_EQ(Put(28, 0), S_OK);
  EXPECT_NE(dev_->Register16(0xB600), 0);
  EXPECT_EQ(Put(28, 1), S_OK);
  EXPECT_EQ(dev_->Register16(0xB600), 0);
  EXPECT_EQ(Get(28), 1);
  cam_->stop();
}

// ---- the sequencer -------------------------------------------------------------------------------

TEST_F(DeviceOptionsTest, SequencerTablesTakeEntriesWithinTheirCount) {
  ProbeCam& dev = OpenProbe(Model(kEvents), Cap(28));
  dev.calls.clear();
  PlBase& layer = Layer();
  const std::uint32_t t = (layer.expoMin + layer.expoMax) / 2;
  const CameraModel& m = *cam_->Model();

  // Four entries: the camera's own (index 0) and three of the table.
  ASSERT_EQ(Put(52, 4), S_OK);
  EXPECT_EQ(dev_->Register16(0xEC51), 3);
  EXPECT_EQ(Get(52), 4);
  EXPECT_EQ(layer.seqExpoTimes.size(), 3u);
  EXPECT_EQ(Put(0x01000003, static_cast<int>(t)), S_OK);
  EXPECT_EQ(Get(0x01000003), static_cast<int>(t));
  EXPECT_EQ(Put(0x01000004, static_cast<int>(t)), E_INVALIDARG);
  Get(0x01000004, E_INVALIDARG);
  EXPECT_EQ(Put(0x01000100, static_cast<int>(t)), E_INVALIDARG);  // index 256
  Get(0x01000100, E_INVALIDARG);
  EXPECT_EQ(Put(0x01000001, static_cast<int>(layer.expoMax) + 1), E_INVALIDARG);
  EXPECT_EQ(Put(0x01000001, static_cast<int>(layer.expoMin) - 1), E_INVALIDARG);
  EXPECT_EQ(Put(0x02000002, m.gainMax + 1), E_INVALIDARG);
  EXPECT_EQ(Put(0x02000002, m.gainMax), S_OK);
  EXPECT_EQ(Get(0x02000002), m.gainMax);
  // Not streaming: only the table changed.
  EXPECT_TRUE(dev.calls.empty());

  // Index 0 is the camera's exposure time and gain.
  ASSERT_EQ(Put(0x01000000, static_cast<int>(t)), S_OK);
  EXPECT_EQ(Get(0x01000000), static_cast<int>(layer.GetExpoTime()));
  ASSERT_EQ(Put(0x02000000, m.gainMin + 1), S_OK);
  EXPECT_EQ(Get(0x02000000), m.gainMin + 1);
  EXPECT_EQ(layer.gain.load(), m.gainMin + 1);

  // Streaming: the device gets each entry at its own index; a refusal keeps the table.
  ASSERT_EQ(Start(), S_OK);
  dev.calls.clear();
  EXPECT_EQ(Put(0x01000002, static_cast<int>(t) + 1), S_OK);
  EXPECT_TRUE(dev.Called("SetSequencerExpoTime(2," + std::to_string(t + 1) + ")"));
  dev.fail["SetSequencerExpoGain"] = E_FAIL;
  EXPECT_EQ(Put(0x02000002, m.gainMin), E_FAIL);
  EXPECT_EQ(Get(0x02000002), m.gainMax);
  cam_->stop();

  // The sequencer switch, read back from the device's register.
  EXPECT_EQ(Put(51, 5), S_OK);
  EXPECT_TRUE(dev.Called("SetSequencerMode(1)"));
  dev_->SetRegister16(0xEA50, 3);
  EXPECT_EQ(Get(51), 1);

  // Shrinking the count drops the entries beyond it.
  ASSERT_EQ(Put(52, 2), S_OK);
  Get(0x01000002, E_INVALIDARG);
  EXPECT_EQ(Put(52, 256), E_INVALIDARG);
  EXPECT_EQ(Put(52, 0), E_INVALIDARG);
}

TEST_F(DeviceOptionsTest, SequencerGainNeedsAGainRange) {
  const CameraModel* fixedGain = Derived(kEvents, 0, [](CameraModel& r) { r.gainMax = r.gainMin; });
  OpenProbe(fixedGain, Cap(28));
  EXPECT_EQ(Put(0x02000000, 100), E_NOTIMPL);
  EXPECT_EQ(cam_->get_Option(0x02000001, nullptr), E_NOTIMPL);
  EXPECT_EQ(Put(52, 2), S_OK);  // the exposure table is there
}

// ---- timed triggers ------------------------------------------------------------------------------

TEST_F(DeviceOptionsTest, TimedTriggerTimesGoOutAsOneUtcRecord) {
  ProbeCam& dev = OpenProbe(Model(kPlain), Cap(31));
  EXPECT_EQ(Put(0x20000000, 1), E_INVALIDARG);  // no entries yet
  EXPECT_EQ(Put(124, -1), E_INVALIDARG);
  ASSERT_EQ(Put(124, 8), S_OK);
  EXPECT_TRUE(dev.Called("SetTimedTriggerNum(8)"));
  EXPECT_EQ(Get(124), 8);

  // 2024-05-17T10:20:30.123456789Z
  const std::uint64_t ns = 1715941230ull * 1000000000ull + 123456789ull;
  ASSERT_EQ(Put(0x20000005, static_cast<int>(static_cast<std::uint32_t>(ns))), S_OK);
  EXPECT_TRUE(dev.timedTriggers.empty());  // the low half alone sends nothing
  ASSERT_EQ(Put(0x40000005, static_cast<int>(static_cast<std::uint32_t>(ns >> 32))), S_OK);
  ASSERT_EQ(dev.timedTriggers.size(), 1u);
  EXPECT_EQ(dev.timedTriggers[0].first, 5u);
  const std::vector<std::uint16_t> fields(dev.timedTriggers[0].second.fields, dev.timedTriggers[0].second.fields + 9);
  EXPECT_EQ(fields, (std::vector<std::uint16_t>{24, 5, 17, 10, 20, 30, 123, 456, 789}));
  EXPECT_EQ(static_cast<std::uint32_t>(Get(0x20000005)), static_cast<std::uint32_t>(ns));
  EXPECT_EQ(static_cast<std::uint32_t>(Get(0x40000005)), static_cast<std::uint32_t>(ns >> 32));

  // Time 0 sends a record of zeros.
  ASSERT_EQ(Put(0x20000001, 0), S_OK);
  ASSERT_EQ(Put(0x40000001, 0), S_OK);
  ASSERT_EQ(dev.timedTriggers.size(), 2u);
  for (std::uint16_t f : dev.timedTriggers[1].second.fields) EXPECT_EQ(f, 0);

  // A time before 2000 has no form in the record: refused and not sent.
  const std::uint64_t early = 946684799ull * 1000000000ull;  // 1999-12-31T23:59:59Z
  ASSERT_EQ(Put(0x20000002, static_cast<int>(static_cast<std::uint32_t>(early))), S_OK);
  EXPECT_EQ(Put(0x40000002, static_cast<int>(static_cast<std::uint32_t>(early >> 32))), E_INVALIDARG);
  EXPECT_EQ(dev.timedTriggers.size(), 2u);
  EXPECT_EQ(Get(0x40000002), 0);

  EXPECT_EQ(Put(0x20000008, 1), E_INVALIDARG);
  Get(0x40000008, E_INVALIDARG);
  // A smaller table forgets the entries beyond it.
  ASSERT_EQ(Put(124, 2), S_OK);
  ASSERT_EQ(Put(124, 8), S_OK);
  EXPECT_EQ(Get(0x20000005), 0);
  // A huge table costs nothing until its entries are used.
  ASSERT_EQ(Put(124, 0x7FFFFFFF), S_OK);
  EXPECT_EQ(Get(0x20FFFFFF), 0);
}

// ---- motors, delays, precise frame rate ----------------------------------------------------------

TEST_F(DeviceOptionsTest, MotorPositionsNeedAMotorAndAValidPosition) {
  ProbeCam& dev = OpenProbe(Model(kPlain), 0);
  EXPECT_EQ(Get(98), 0);
  EXPECT_EQ(Put(0x10000000, 300), E_INVALIDARG);
  ASSERT_EQ(Put(98, 2), S_OK);
  EXPECT_EQ(Put(0x10000002, 300), E_INVALIDARG);  // only motors 0 and 1
  ASSERT_EQ(Put(98, 3), S_OK);
  EXPECT_EQ(Get(98), 3);
  ASSERT_EQ(Put(0x10000002, 300), S_OK);
  EXPECT_TRUE(dev.Called("SetMotorPos(2,300)"));
  EXPECT_EQ(Get(0x10000002), 300);
  EXPECT_EQ(Put(0x10000002, 703), E_INVALIDARG);
  EXPECT_EQ(Put(0x10000002, 0), E_INVALIDARG);
  EXPECT_EQ(Put(0x10000002, 702), S_OK);
  Get(0x10000003, E_INVALIDARG);
  EXPECT_EQ(Put(98, 21), E_INVALIDARG);
  // A motor that refuses keeps its position; a refused count keeps the table.
  dev.fail["SetMotorPos"] = E_FAIL;
  EXPECT_EQ(Put(0x10000001, 5), E_FAIL);
  EXPECT_EQ(Get(0x10000001), 0);
  dev.fail["SetMotorNumber"] = E_FAIL;
  EXPECT_EQ(Put(98, 5), E_FAIL);
  EXPECT_EQ(Get(98), 3);
}

TEST_F(DeviceOptionsTest, DelaysAreKeptOnlyWhenTheDeviceTookThem) {
  ProbeCam& dev = OpenProbe(Model(kPlain), Cap(9));
  const std::pair<std::uint32_t, const char*> codes[] = {
      {78, "SetExposurePreDelay"}, {79, "SetExposurePostDelay"}, {82, "SetLinePreDelay"}, {83, "SetLinePostDelay"}};
  for (const auto& [code, call] : codes) {
    ASSERT_EQ(Put(code, 1000), S_OK);
    EXPECT_TRUE(dev.Called(std::string(call) + "(1000)"));
    EXPECT_EQ(Get(code), 1000);
    dev.fail[call] = E_FAIL;
    EXPECT_EQ(Put(code, 2000), E_FAIL);
    EXPECT_EQ(Get(code), 1000);
  }
}

TEST_F(DeviceOptionsTest, PreciseFrameRateAndBandwidthSwitchTheSpeedSelector) {
  ProbeCam& dev = OpenProbe(Rich(), 0, IniStore());
  dev.preciseMin = 0;  // read as 1
  dev.preciseMax = 300;
  PlBase& layer = Layer();
  layer.preciseMode = false;
  EXPECT_EQ(Put(45, 0), E_INVALIDARG);
  EXPECT_EQ(Put(45, 301), E_INVALIDARG);
  ASSERT_EQ(Put(45, 150), S_OK);
  EXPECT_TRUE(layer.preciseMode);
  EXPECT_EQ(Get(45), 150);
  EXPECT_EQ(Put(45, 150), S_FALSE);
  EXPECT_EQ(cam_->Store()->GetInt(platform::Format("Precise%hhu%u", layer.pixelFormat, layer.resolution).c_str(), 0),
            150);

  layer.preciseMode = false;
  ASSERT_EQ(Put(46, 40), S_OK);
  EXPECT_TRUE(layer.preciseMode);
  EXPECT_TRUE(dev.Called("SetBandwidth(40,1)"));
  EXPECT_EQ(Get(46), 40);
  EXPECT_EQ(Put(46, 40), S_FALSE);
  EXPECT_EQ(cam_->Store()->GetUChar("Bandwidth", 0, 0, 100), 40);

  // The limits are answered only while streaming.
  Get(44, E_UNEXPECTED);
  Get(50, E_UNEXPECTED);
  ASSERT_EQ(Start(), S_OK);
  EXPECT_EQ(Get(44), 300);
  EXPECT_EQ(Get(50), 1);
  cam_->stop();
}

// ---- sensor switches -----------------------------------------------------------------------------

TEST_F(DeviceOptionsTest, SensorSwitchesRefuseUnchangedValuesAndStoreTheirKeys) {
  ProbeCam& dev = OpenProbe(Rich(), kAllCaps, IniStore());
  PlBase& layer = Layer();

  // Tail light: kept under its key, sent only while streaming.
  ASSERT_EQ(layer.tailLight, 1);
  EXPECT_EQ(Put(106, 5), S_FALSE);  // already on
  EXPECT_EQ(Put(106, 0), S_FALSE);  // stored, the stream is not set up
  EXPECT_EQ(Get(106), 0);
  EXPECT_EQ(cam_->Store()->GetUChar("Taillight", 9, 0, 9), 0);
  ASSERT_EQ(Start(), S_OK);
  dev.calls.clear();
  EXPECT_EQ(Put(106, 1), S_OK);
  EXPECT_TRUE(dev.Called("SetTailLight(1)"));
  EXPECT_EQ(Put(118, 1), S_OK);
  EXPECT_TRUE(dev.Called("SetMechanicalShutter(1)"));
  EXPECT_EQ(Put(123, 2), S_OK);
  EXPECT_TRUE(dev.Called("SetModeSeqTimestamp(2)"));
  EXPECT_EQ(Put(123, 2), S_FALSE);
  EXPECT_EQ(Put(85, 1), S_OK);
  EXPECT_TRUE(dev.Called("SetHighFullwell(1)"));
  EXPECT_EQ(Put(85, 1), S_FALSE);
  // Line length: only while streaming, and not again when the device has it.
  dev.lineLength = 640;
  EXPECT_EQ(Put(135, 640), S_FALSE);
  EXPECT_EQ(Put(135, 700), S_OK);
  EXPECT_TRUE(dev.Called("SetLineLength(700)"));
  // CDS: -1 is the model's default.
  ASSERT_EQ(Put(110, 10), S_OK);
  EXPECT_TRUE(dev.Called("SetCDS(10)"));
  ASSERT_EQ(Put(110, -1), S_OK);
  EXPECT_TRUE(dev.Called("SetCDS(33)"));
  EXPECT_EQ(Get(110), Rich()->cdsDefault);
  EXPECT_EQ(Put(110, -1), S_FALSE);
  cam_->stop();
  EXPECT_EQ(Put(135, 800), E_UNEXPECTED);

  // HDR: -1 re-sends the stored k and b, which the device's registers then hold.
  ASSERT_EQ(Put(87, static_cast<int>((100u << 16) | 7u)), S_OK);
  EXPECT_EQ(dev_->Register16(0x1F0C), 128);  // k x 1.28
  EXPECT_EQ(dev_->Register16(0x1F0D), 7);
  EXPECT_EQ(cam_->Store()->GetUShort("HdrK", 0, 0, 0xFFFF), 100);
  EXPECT_EQ(cam_->Store()->GetUShort("HdrB", 0, 0, 0xFFFF), 7);
  dev_->SetRegister16(0x1F0C, 0);
  dev_->SetRegister16(0x1F0D, 0);
  ASSERT_EQ(Put(87, -1), S_OK);
  EXPECT_EQ(dev_->Register16(0x1F0C), 128);
  EXPECT_EQ(dev_->Register16(0x1F0D), 7);
  ASSERT_EQ(Put(88, 1000), S_OK);
  EXPECT_EQ(dev_->Register16(0x1F0E), 1000);
  EXPECT_EQ(cam_->Store()->GetUShort("HdrThreshold", 0, 0, 0xFFFF), 1000);

  // Readout mode takes the low byte and reaches its register when streaming.
  EXPECT_EQ(Put(105, 0x103), S_FALSE);  // stored
  EXPECT_EQ(Get(105), 3);
  EXPECT_EQ(Put(105, 3), S_FALSE);

  // Denoise, bit range, overclock and lanes: unchanged values are not sent.
  dev.overclockMax = 10;
  dev.lanes = {1, 2, 4};
  EXPECT_EQ(Put(53, layer.denoise), S_FALSE);
  EXPECT_EQ(Put(122, layer.bitRange), S_FALSE);
  EXPECT_EQ(Put(93, layer.overclock), S_FALSE);
  EXPECT_EQ(Put(126, layer.lane), S_FALSE);
  EXPECT_EQ(Put(126, 2), S_OK);
  EXPECT_TRUE(dev.Called("SetLane(4)"));
  int query = static_cast<int>(0xFF000000u);
  ASSERT_EQ(cam_->get_Option(126, &query), S_OK);
  EXPECT_EQ(query, 3);
  query = static_cast<int>(0xFE000000u);
  ASSERT_EQ(cam_->get_Option(126, &query), S_OK);
  EXPECT_EQ(query, 2);
  EXPECT_EQ(Put(126, 3), E_INVALIDARG);

  // Low power and its exposure time.
  EXPECT_EQ(Put(102, layer.lowPower), S_FALSE);
  ASSERT_EQ(Put(111, 2500), S_OK);
  EXPECT_EQ(layer.lowPowerTime, 2500u);
  EXPECT_EQ(Put(111, 2500), S_FALSE);
}

TEST_F(DeviceOptionsTest, ZeroOffsetIsTheDevicesWhenItHasOneElseTheSoftwareSwitch) {
  OpenProbe(Rich(), 0);
  ASSERT_EQ(Put(112, 1), S_OK);
  EXPECT_EQ(Get(112), 1);
  EXPECT_EQ(Layer().zeroOffset, 1);
  cam_->close();
  cam_ = nullptr;

  ProbeCam& dev = OpenProbe(Rich(), Cap(22));
  ASSERT_EQ(Put(112, 3), S_OK);
  EXPECT_TRUE(dev.Called("SetZeroOffset(1)"));
  EXPECT_EQ(Get(112), 1);
  EXPECT_EQ(Layer().zeroOffset, 0);
  dev.fail["SetZeroOffset"] = E_FAIL;
  EXPECT_EQ(Put(112, 0), E_FAIL);
  EXPECT_EQ(Get(112), 1);
}

TEST_F(DeviceOptionsTest, CoolerVoltageLimitAndLightsKeepWhatTheDeviceTook) {
  ProbeCam& dev = OpenProbe(Rich(), 0);
  EXPECT_EQ(Get(33), 70);  // the model's default
  EXPECT_EQ(Put(33, 70), S_FALSE);
  dev.fail["SetTecVoltageMax"] = E_FAIL;
  EXPECT_EQ(Put(33, 80), E_FAIL);
  EXPECT_EQ(Get(33), 70);
  dev.fail.clear();
  ASSERT_EQ(Put(33, 80), S_OK);
  EXPECT_EQ(Get(33), 80);

  ASSERT_EQ(Put(55, 3), S_OK);
  EXPECT_TRUE(dev.Called("SetHeat(3)"));
  EXPECT_EQ(Get(55), 3);
  ASSERT_EQ(Put(67, 25), S_OK);
  EXPECT_TRUE(dev.Called("SetLightSource(25)"));
  ASSERT_EQ(Start(), S_OK);
  dev.calls.clear();
  EXPECT_EQ(Put(55, 3), S_FALSE);
  EXPECT_EQ(Put(67, 25), S_FALSE);
  EXPECT_TRUE(dev.calls.empty());
  cam_->stop();
}

TEST_F(DeviceOptionsTest, IspSettingIsRefusedWhileStreaming) {
  ASSERT_TRUE(Open(kIsp));
  const int initial = cam_->Store()->ispMode;
  const int other = initial == 1 ? 0 : 1;
  EXPECT_EQ(Put(95, initial), S_FALSE);
  ASSERT_EQ(Put(95, other), S_OK);
  EXPECT_EQ(Get(95), other);
  EXPECT_EQ(cam_->Store()->ispMode, other);
  ASSERT_EQ(Put(95, -7), S_OK);  // clamped to -1
  EXPECT_EQ(Get(95), -1);
  ASSERT_EQ(Start(), S_OK);
  EXPECT_EQ(Put(95, 1), E_UNEXPECTED);
  EXPECT_EQ(Get(95), -1);
  cam_->stop();
}

TEST_F(DeviceOptionsTest, FocusAndLensCodesOfLensAndMotorModels) {
  ProbeCam& dev = OpenProbe(Rich(), 0);
  EXPECT_EQ(Put(36, 120), S_OK);
  EXPECT_TRUE(dev.Called("SetFocusPos(120)"));
  // The stand-in device has no focus reading.
  Get(36, E_NOTIMPL);
  // The lens controller of a lens-port model takes the mode; where a lens keeps its
  // saved state is not known, so the lens-state write says so.
  EXPECT_EQ(Put(37, 1), S_OK);
  EXPECT_EQ(Get(37), 1);
  EXPECT_EQ(Put(37, 5), E_INVALIDARG);
  EXPECT_EQ(Put(107, 1), E_NOTIMPL);
  Get(39, S_OK);
}


// Every code through get, on a model without extras and on one with every flag this
// table gates on and every capability bit: the result with a null pointer and with a
// pointer (the value itself is pinned by the tests above). These are the answers the
// option switches gave before the codes became tables; codes not listed answer
// E_INVALIDARG both ways, on both models.
TEST_F(DeviceOptionsTest, EveryCodeOfEveryTableAnswersGetAsBefore) {
  struct Answers {
    HRESULT null;
    HRESULT pointer;
  };
  struct Expected {
    std::uint32_t code;
    Answers plain;
    Answers rich;
  };
  static const Expected kExpected[] = {
      {0x1, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x2, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x4, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x5, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x6, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x7, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x8, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x9, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0xa, {E_NOTIMPL, E_NOTIMPL}, {E_NOTIMPL, E_NOTIMPL}},
      {0xb, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0xc, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0xd, {E_POINTER, S_OK}, {E_NOTIMPL, E_NOTIMPL}},
      {0xe, {E_POINTER, S_OK}, {E_NOTIMPL, E_NOTIMPL}},
      {0xf, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x10, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x11, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x12, {E_POINTER, S_OK}, {E_NOTIMPL, E_NOTIMPL}},
      {0x13, {E_POINTER, S_OK}, {E_NOTIMPL, E_NOTIMPL}},
      {0x14, {E_POINTER, S_OK}, {E_NOTIMPL, E_NOTIMPL}},
      {0x15, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x16, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x17, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x18, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x19, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x1a, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x1b, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x1c, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x1d, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x1e, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x20, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x21, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x23, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x24, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, E_NOTIMPL}},
      {0x25, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x27, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x28, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x29, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x2a, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x2b, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x2c, {E_NOTIMPL, E_NOTIMPL}, {E_UNEXPECTED, E_UNEXPECTED}},
      {0x2d, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x2e, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x2f, {E_NOTIMPL, E_NOTIMPL}, {S_OK, S_OK}},
      {0x30, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x31, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x32, {E_NOTIMPL, E_NOTIMPL}, {E_UNEXPECTED, E_UNEXPECTED}},
      {0x33, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x34, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x35, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x36, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x37, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x38, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x39, {E_POINTER, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x3a, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x3b, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x3e, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x3f, {E_NOTIMPL, E_NOTIMPL}, {E_NOTIMPL, E_NOTIMPL}},
      {0x40, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x41, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x42, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x43, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x44, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x45, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x46, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x47, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x4a, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x4b, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x4c, {E_POINTER, E_NOTIMPL}, {E_POINTER, E_NOTIMPL}},
      {0x4d, {E_POINTER, E_NOTIMPL}, {E_POINTER, E_NOTIMPL}},
      {0x4e, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x4f, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x50, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x51, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x52, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x53, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x54, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x55, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x56, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x57, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x58, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x5a, {E_NOTIMPL, E_NOTIMPL}, {E_NOTIMPL, E_NOTIMPL}},
      {0x5b, {HRESULT{0x8000}, HRESULT{0x8000}}, {HRESULT{0x8000}, HRESULT{0x8000}}},
      {0x5c, {E_NOTIMPL, E_NOTIMPL}, {E_NOTIMPL, E_NOTIMPL}},
      {0x5d, {E_NOTIMPL, E_NOTIMPL}, {E_NOTIMPL, E_NOTIMPL}},
      {0x5f, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x60, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x61, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x62, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x63, {E_POINTER, E_NOTIMPL}, {E_POINTER, E_NOTIMPL}},
      {0x64, {E_POINTER, E_NOTIMPL}, {E_POINTER, E_NOTIMPL}},
      {0x65, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x66, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x67, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x68, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x69, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x6a, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x6c, {E_POINTER, S_OK}, {E_NOTIMPL, E_NOTIMPL}},
      {0x6d, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x6e, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x6f, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x70, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x71, {E_NOTIMPL, E_NOTIMPL}, {E_NOTIMPL, E_NOTIMPL}},
      {0x72, {E_NOTIMPL, E_NOTIMPL}, {E_NOTIMPL, E_NOTIMPL}},
      {0x73, {E_NOTIMPL, E_NOTIMPL}, {E_NOTIMPL, E_NOTIMPL}},
      {0x74, {E_NOTIMPL, E_NOTIMPL}, {E_INVALIDARG, E_INVALIDARG}},
      {0x75, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x76, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x77, {E_NOTIMPL, E_NOTIMPL}, {E_NOTIMPL, E_NOTIMPL}},
      {0x78, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x79, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, E_NOTIMPL}},
      {0x7a, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x7b, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x7c, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x7d, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x7e, {E_NOTIMPL, E_NOTIMPL}, {E_NOTIMPL, E_NOTIMPL}},
      {0x7f, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x80, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x81, {E_NOTIMPL, E_NOTIMPL}, {E_NOTIMPL, E_NOTIMPL}},
      {0x82, {E_NOTIMPL, E_NOTIMPL}, {E_NOTIMPL, E_NOTIMPL}},
      {0x83, {E_NOTIMPL, E_NOTIMPL}, {E_NOTIMPL, E_NOTIMPL}},
      {0x84, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x85, {E_POINTER, S_OK}, {E_POINTER, S_OK}},
      {0x86, {E_NOTIMPL, E_NOTIMPL}, {E_NOTIMPL, E_NOTIMPL}},
      {0x87, {E_NOTIMPL, E_NOTIMPL}, {E_NOTIMPL, E_NOTIMPL}},
      {0x88, {E_POINTER, E_NOTIMPL}, {E_POINTER, E_NOTIMPL}},
      {0x1001, {E_POINTER, E_NOTIMPL}, {E_POINTER, E_NOTIMPL}},
      {0x1002, {E_NOTIMPL, E_NOTIMPL}, {E_NOTIMPL, E_NOTIMPL}},
      {0x1003, {E_NOTIMPL, E_NOTIMPL}, {E_INVALIDARG, E_INVALIDARG}},
      {0x1007, {E_NOTIMPL, E_NOTIMPL}, {E_NOTIMPL, E_NOTIMPL}},
      {0x1008, {E_NOTIMPL, E_NOTIMPL}, {E_NOTIMPL, E_NOTIMPL}},
      {0x1000000, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x1000001, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, E_INVALIDARG}},
      {0x100012c, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, E_INVALIDARG}},
      {0x2000000, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x2000001, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, E_INVALIDARG}},
      {0x200012c, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, E_INVALIDARG}},
      {0x4000000, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
      {0x4000001, {E_NOTIMPL, E_NOTIMPL}, {E_INVALIDARG, E_INVALIDARG}},
      {0x400012c, {E_NOTIMPL, E_NOTIMPL}, {E_INVALIDARG, E_INVALIDARG}},
      {0x20000000, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, E_INVALIDARG}},
      {0x20000001, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, E_INVALIDARG}},
      {0x2000012c, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, E_INVALIDARG}},
      {0x40000000, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, E_INVALIDARG}},
      {0x40000001, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, E_INVALIDARG}},
      {0x4000012c, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, E_INVALIDARG}},
      {0x80000015, {E_NOTIMPL, E_NOTIMPL}, {E_POINTER, S_OK}},
  };
  std::vector<std::uint32_t> codes;
  for (std::uint32_t c = 0; c <= 0x90; ++c) codes.push_back(c);
  for (std::uint32_t c = 0x1000; c <= 0x1010; ++c) codes.push_back(c);
  codes.push_back(0x80000015u);
  codes.push_back(0x80000000u);
  for (std::uint32_t family : {0x01000000u, 0x02000000u, 0x03000000u, 0x04000000u, 0x08000000u, 0x10000000u,
                               0x20000000u, 0x40000000u}) {
    for (std::uint32_t index : {0u, 1u, 300u}) codes.push_back(family | index);
  }
  auto expected = [&](std::uint32_t code, bool rich) {
    for (const Expected& e : kExpected)
      if (e.code == code) return rich ? e.rich : e.plain;
    return Answers{E_INVALIDARG, E_INVALIDARG};
  };
  for (const bool rich : {false, true}) {
    if (rich) {
      cam_->close();
      OpenProbe(Rich(), 0xFFFFFFFFu);
    } else {
      Open(kPlain);
    }
    for (const std::uint32_t code : codes) {
      const Answers want = expected(code, rich);
      int v = kUntouched;
      EXPECT_EQ(cam_->get_Option(code, nullptr), want.null) << (rich ? "rich" : "plain") << " 0x" << std::hex << code;
      EXPECT_EQ(cam_->get_Option(code, &v), want.pointer) << (rich ? "rich" : "plain") << " 0x" << std::hex << code;
    }
  }
}

}  // namespace
}  // namespace options_device_test
}  // namespace vondra
