// Shared pieces of the control-layer tests: a device that records every call the layer
// makes and answers as configured, hand-made model records, and stores kept in memory.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/dll_config.h"
#include "config/implcfg.h"
#include "control/pl_base.h"
#include "device/cam.h"
#include "models/camera_model.h"
#include "platform/utf16.h"

namespace vondra::test {

// One device call as the layer made it.
struct Call {
  std::string name;
  // All parameter types are widened to one signed type, so flags, gains and coordinates can be
  // compared in the same list.
  std::vector<std::int64_t> args;
  // Two calls are equal when the name and the whole argument list match, order included.
  friend bool operator==(const Call&, const Call&) = default;
};
// Lets a failed matcher print a readable call such as IspSetWB(256, 453, 2316).
inline std::ostream& operator<<(std::ostream& os, const Call& c) {
  os << c.name << "(";
  for (std::size_t i = 0; i < c.args.size(); ++i) os << (i ? ", " : "") << c.args[i];
  return os << ")";
}

// Tests fill in the answers, drive the layer and then look at the recorded calls. Setters that
// matter to the tests go through Rec; the others answer with a fixed value and leave no trace in
// the list.
class RecordingCam final : public Cam {
 public:
  // ---- what the device answers ----
  std::uint32_t caps = 0;
  std::vector<std::uint32_t> pixelFormats;
  std::vector<std::uint32_t> excludedFormats;
  std::vector<std::uint16_t> biasList;
  std::vector<std::uint32_t> binValues;
  std::vector<std::uint32_t> binMethods;
  std::uint32_t preciseMax = 0;
  std::uint32_t preciseMin = 1;
  // Keyed by the method name as recorded, so it affects just the methods that pass through Rec.
  std::map<std::string, HRESULT> failures;  // name -> result instead of S_OK
  // Kept in the order the layer made the calls, which lets a test check sequences as well as
  // arguments.
  std::vector<Call> calls;

  // Returns copies in call order, so a result stays usable after Clear.
  std::vector<Call> Named(const std::string& name) const {
    std::vector<Call> out;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(out), [&](const Call& c) { return c.name == name; });
    return out;
  }
  std::size_t Count(const std::string& name) const { return Named(name).size(); }
  // Drops the arguments, for tests about the order of calls.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.name);
    return out;
  }
  // Empties the call list alone. Configured answers, failures and the last time and gain stay as
  // they were.
  void Clear() { calls.clear(); }

  // ---- Cam ----
  std::uint32_t GetCaps() override { return caps; }
  bool IsOpen() override { return true; }
  HRESULT DeviceReset() override { return Rec("DeviceReset", {}); }
  HRESULT IspEnable(bool on) override { return Rec("IspEnable", {on}); }
  std::uint32_t ReadDefectTable(std::vector<std::uint8_t>&) override { return 0; }
  // No alignment at all, so a rectangle comes back exactly as the test wrote it.
  RoiRect AlignRoi(const RoiRect& r) override { return r; }
  HRESULT SetLEDState(std::uint8_t, std::uint8_t, std::uint16_t) override { return S_OK; }
  // The device has no EEPROM: reads and writes are not implemented and the size is 0.
  HRESULT ReadEEPROM(std::uint32_t, std::uint8_t*, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT WriteEEPROM(std::uint32_t, const std::uint8_t*, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT GetEEPROMSize() override { return 0; }
  HRESULT IspSetWB(std::int32_t r, std::int32_t g, std::int32_t b) override { return Rec("IspSetWB", {r, g, b}); }
  HRESULT IspSetBB(std::uint16_t r, std::uint16_t g, std::uint16_t b) override { return Rec("IspSetBB", {r, g, b}); }
  HRESULT IspSetMatrix(const double m[9]) override {
    std::vector<std::int64_t> a;
    // Stored in thousandths, rounded half away from zero. The cast cuts towards zero, so the half
    // must carry the sign of the value: -0.3 becomes -300.5 and then -300.
    for (int i = 0; i < 9; ++i) a.push_back(static_cast<std::int64_t>(m[i] * 1000.0 + (m[i] < 0 ? -0.5 : 0.5)));
    return Rec("IspSetMatrix", a);
  }
  // The order is x, width, y, height, not the left, top, right, bottom of RoiRect.
  HRESULT IspSetAWBRect(std::uint16_t x, std::uint16_t w, std::uint16_t y, std::uint16_t h) override {
    return Rec("IspSetAWBRect", {x, w, y, h});
  }
  HRESULT IspSetAERect(std::uint16_t x, std::uint16_t w, std::uint16_t y, std::uint16_t h) override {
    return Rec("IspSetAERect", {x, w, y, h});
  }
  HRESULT IspSetABBRect(std::uint16_t x, std::uint16_t w, std::uint16_t y, std::uint16_t h) override {
    return Rec("IspSetABBRect", {x, w, y, h});
  }
  HRESULT IspSetGamma(const std::uint16_t* table, std::uint32_t depth) override {
    // Records the depth and the two ends of the table, which must hold 2^depth entries: for a
    // depth of 12 the last index is 4095. Values in between are not looked at.
    return Rec("IspSetGamma", {depth, table[0], table[(1u << depth) - 1]});
  }
  // This call and the next few succeed without being recorded, so they do not disturb checks on
  // the call list.
  HRESULT Pause(bool) override { return S_OK; }
  HRESULT Flush() override { return S_OK; }
  HRESULT SetRealtime(std::uint32_t) override { return S_OK; }
  HRESULT SetSequencerNumber(std::uint32_t) override { return S_OK; }
  HRESULT GetHwEvent(std::uint16_t) override { return S_OK; }
  HRESULT SetHwEvent(std::uint16_t, std::uint32_t) override { return S_OK; }
  HRESULT SetTestPattern(std::uint16_t v) override { return Rec("SetTestPattern", {v}); }

  HRESULT SetExpoTime(std::uint32_t t) override {
    // Remembered before Rec decides on the result, so the value changes even when a failure is
    // configured for this call.
    lastTime = t;
    return Rec("SetExpoTime", {t});
  }
  HRESULT SetExpoGain(std::uint16_t g) override {
    lastGain = g;
    return Rec("SetExpoGain", {g});
  }
  HRESULT SetExpoBoth(std::uint32_t t, std::uint16_t g) override {
    lastTime = t;
    lastGain = g;
    return Rec("SetExpoBoth", {t, g});
  }
  HRESULT SetSequencerExpoTime(std::uint32_t i, std::uint32_t t) override { return Rec("SetSequencerExpoTime", {i, t}); }
  HRESULT SetSequencerExpoGain(std::uint32_t i, std::uint16_t g) override { return Rec("SetSequencerExpoGain", {i, g}); }
  HRESULT SetStreamSpeed(std::uint32_t s) override { return Rec("SetStreamSpeed", {s}); }
  // There is no result to return here, so an entry in failures has no effect on this call or the
  // next; both are still recorded.
  void PresetPixelFormat(std::uint8_t v) override { Rec("PresetPixelFormat", {v}); }
  void PutPixelFormat(std::uint8_t f, bool started) override { Rec("PutPixelFormat", {f, started}); }
  HRESULT SetHeat(std::uint32_t v) override { return Rec("SetHeat", {v}); }
  HRESULT SetTec(bool v) override { return Rec("SetTec", {v}); }
  HRESULT SetTecTarget(std::int16_t v) override { return Rec("SetTecTarget", {v}); }
  HRESULT SetFan(std::uint32_t v) override { return Rec("SetFan", {v}); }
  HRESULT SetConversionGain(std::uint32_t v) override { return Rec("SetConversionGain", {v}); }
  HRESULT SetBlackLevel(std::uint32_t v) override { return Rec("SetBlackLevel", {v}); }
  std::uint32_t GetPreciseMax() override { return preciseMax; }
  std::uint32_t GetPreciseMin() override { return preciseMin; }
  HRESULT SetPrecise(std::uint32_t v) override { return Rec("SetPrecise", {v}); }
  HRESULT SetBandwidth(std::uint32_t v, bool p) override { return Rec("SetBandwidth", {v, p}); }
  HRESULT SetSharpen(std::uint32_t s, std::uint32_t r, std::uint32_t t) override { return Rec("SetSharpen", {s, r, t}); }
  HRESULT SetDenoise(std::uint32_t v) override { return Rec("SetDenoise", {v}); }
  HRESULT SetHwPercent(std::uint32_t v) override { return Rec("SetHwPercent", {v}); }
  HRESULT SetAntiShutter(std::uint8_t v) override { return Rec("SetAntiShutter", {v}); }
  std::vector<std::uint16_t> GetVoltageBiasList() override { return biasList; }
  HRESULT SetGlobalReset(bool v) override { return Rec("SetGlobalReset", {v}); }
  HRESULT WriteLevelRange(std::int32_t mode, const RoiRect* window, const std::uint16_t* low,
                          const std::uint16_t* high) override {
    // Of the window just its presence is kept, as 1 or 0. Ten numbers follow from one call: the
    // mode, this flag, four low and four high levels.
    std::vector<std::int64_t> a{mode, window != nullptr};
    // A missing array is written as four times -1, a value no 16-bit level can have, so it differs
    // from levels of 0.
    for (int c = 0; c < 4; ++c) a.push_back(low ? low[c] : -1);
    for (int c = 0; c < 4; ++c) a.push_back(high ? high[c] : -1);
    return Rec("WriteLevelRange", a);
  }
  HRESULT SetLightSource(std::uint32_t v) override { return Rec("SetLightSource", {v}); }
  // The factor is cut to a whole number when recorded, so 1.9 appears as 1.
  HRESULT SetHdrKb(double k, std::uint16_t b) override { return Rec("SetHdrKb", {static_cast<std::int64_t>(k), b}); }
  HRESULT SetHdrThreshold(std::uint16_t v) override { return Rec("SetHdrThreshold", {v}); }
  std::vector<std::uint32_t> GetExcludedPixelFormats() override { return excludedFormats; }
  std::vector<std::uint32_t> GetPixelFormats() override { return pixelFormats; }
  HRESULT SetHwDefect(std::uint32_t v) override { return Rec("SetHwDefect", {v}); }
  HRESULT SetReadoutMode(std::uint32_t v) override { return Rec("SetReadoutMode", {v}); }
  HRESULT SetTailLight(bool v) override { return Rec("SetTailLight", {v}); }
  // The device rounds exposure times down to whole lines of 10 us.
  std::uint32_t RealExpoTime(std::uint32_t t) override { return realTimeLines ? t - t % 10 : t; }
  std::vector<std::uint32_t> GetBinValues() override { return binValues; }
  std::vector<std::uint32_t> GetBinMethods() override { return binMethods; }
  HRESULT SetBinning(std::uint32_t v, std::uint32_t m) override { return Rec("SetBinning", {v, m}); }

  // Off by default, so times come back unchanged. When on, 12345 becomes 12345 - 5 = 12340.
  bool realTimeLines = false;
  std::uint32_t lastTime = 0;
  std::uint16_t lastGain = 0;

 private:
  // The call is recorded before the failure is looked up, so a refused call also shows in the
  // list. Without an entry for the name the answer is S_OK.
  HRESULT Rec(const std::string& name, std::vector<std::int64_t> args) {
    calls.push_back({name, std::move(args)});
    const auto it = failures.find(name);
    return it == failures.end() ? S_OK : it->second;
  }
};

// A colour CMOS camera: RAW8 and RAW12, 12 bits, two resolutions, gain 100-1600 %,
// exposure 100 us - 2 s.
inline CameraModel ColourModel() {
  // Starts from a record of zeros, so fields not set below are zero or null, such as the exposure
  // table.
  CameraModel m{};
  m.name = u"TestCam";
  m.flags = model_flag::kCmos | model_flag::kRaw8 | model_flag::kRaw12;
  m.maxSpeed = 3;
  m.previewCount = 2;
  m.stillCount = 2;
  // The first resolution is also the maximum size, and the second is half of it in each direction.
  m.resolutions[0] = {1280, 960};
  m.resolutions[1] = {640, 480};
  m.resolutionCount = 2;
  m.maxWidth = 1280;
  m.maxHeight = 960;
  m.aeStep = 1;
  m.defaultPixelFormat = 0;
  m.bayer = BayerOrder::RGGB;
  m.colour = 1;
  m.maxBitDepth = 12;
  m.gainMin = 100;
  m.gainMax = 1600;
  m.gainDefault = 100;
  m.expoMin = 100;
  m.expoMax = 2000000;
  m.expoDefault = 40000;
  // Red and blue differ from 256 and from each other, so a test can tell these gains from neutral
  // ones and notice swapped channels.
  m.wbGain[0] = 300;
  m.wbGain[1] = 256;
  m.wbGain[2] = 400;
  // Each row sums to 1, so normalising leaves the matrix alone.
  const double matrix[9] = {1.5, -0.3, -0.2, -0.2, 1.4, -0.2, 0.0, -0.5, 1.5};
  std::copy(matrix, matrix + 9, m.colourMatrix);
  m.constant8000 = 8000;
  return m;
}

inline CameraModel MonoModel() {
  // Sizes, raw formats, gain and exposure limits stay those of the colour model, so differences in
  // a test come from the missing colour.
  CameraModel m = ColourModel();
  m.flags |= model_flag::kMono;
  m.colour = 0;
  std::fill(m.colourMatrix, m.colourMatrix + 9, 0.0);
  std::fill(m.wbGain, m.wbGain + 3, 0);
  return m;
}

// A store held in memory (an EEPROM-backed store keeps its tree until written back).
inline std::unique_ptr<Implcfg> MemoryStore(bool tempTint = true) {
  ImplcfgDefaults d;
  d.cfgEeprom = true;
  // Chooses the form of white balance: true for temperature and tint, false for RGB gains.
  d.tempTint = tempTint;
  return std::make_unique<Implcfg>(u"TestCam", nullptr, d);
}

// A store without a source: reads give defaults, writes are dropped.
inline std::unique_ptr<Implcfg> NoStore() {
  ImplcfgDefaults d;
  d.skipSources = true;
  return std::make_unique<Implcfg>(u"TestCam", nullptr, d);
}

// The marker makes a key that was not written differ from one that holds 0.
inline std::string StoredText(Implcfg& store, const char* key) { return store.GetText(key, "<absent>"); }

// A control layer over a recording device; the layer is what the tests drive.
struct Rig {
  // The model is copied, so later changes to the test's own record have no effect; set it up
  // first. The store can be filled beforehand or through the rig before Open.
  explicit Rig(CameraModel m, std::unique_ptr<Implcfg> s = MemoryStore()) : model(m), store(std::move(s)) {
    // The layer is given the addresses of members, so a rig must stay where it was built while the
    // layer lives.
    layer = std::make_unique<PlBase>(&model, store.get(), &cam, config);
  }
  // First open and stream preparation as the camera object does them.
  void Open() {
    // The first step settles the pixel formats from the device; the pipeline exists once both
    // steps have run.
    layer->PlbFirstOpen1();
    layer->PlbFirstOpen2();
  }
  // Comes after Open in the tests, and prepares the stream for the given resolution, the first one
  // by default.
  void Start(std::uint8_t res = 0) {
    layer->InitPipeLineStep1(res);
    layer->InitPipeLineStep2();
  }
  template <class F>
  void OnPipeline(F&& f) {
    // A fatal check ends this helper but not the calling test. The callback itself returns S_OK,
    // so another result comes from WithPipeline and means the checks in f cannot be relied on.
    ASSERT_EQ(layer->WithPipeline([&](auto& p) {
      f(p);
      return S_OK;
    }),
              S_OK);
  }
  CameraModel model;
  std::unique_ptr<Implcfg> store;
  RecordingCam cam;
  DllCfg config;  // the built-in library configuration
  // Declared last and so destroyed first, while the store, device and configuration it was given
  // still exist.
  std::unique_ptr<PlBase> layer;
};

}  // namespace vondra::test
