// A camera-library camera object for the camera dialogs' tests: options, names and the
// image switches live in maps the test sets and reads; every write is logged in order.
// Every other operation answers E_NOTIMPL.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vondra/icam.h"
#include "vondra/vondra.h"

namespace lumavist::camerapane::testing {

// Stands in for a camera by keeping its state in public fields, which a test fills before handing
// the object to the code under test and reads afterwards. Getters answer from those fields; most
// working setters add a line to the shared log and then change the field, so a test can check both
// the order of writes and the final state. Support is itself data: an option exists when its code
// is in the map, and switches such as cooler or flipsWork turn whole groups of calls on. No frames
// or callbacks are ever delivered.
class OptionCam final : public vondra::ICam {
 public:
  // A code has to be put here before it can be written: a write to an absent code answers
  // E_NOTIMPL and does not add it.
  std::map<std::uint32_t, int> options;       // readable and writable options
  // Looked at only for codes that are also in options, and only when a value is asked for, so a
  // support check with a null pointer still succeeds. Writes ignore it.
  std::set<std::uint32_t> failReads;          // supported, but a read fails (E_FAIL)
  // Takes precedence over the other write rules. The write is logged but the stored value stays as
  // it was, even if the answer given here is S_OK.
  std::map<std::uint32_t, HRESULT> writeAnswers;  // writes that answer this instead
  // A cooler with a fan (off: the calls answer E_NOTIMPL); one whose cooler stops with the fan.
  bool cooler = false, fanStopsTec = false;
  // The values are kept as given; fanMax is only reported and does not limit fan.
  int fan = 0, fanMax = 3, tec = 0;
  // While this is empty, option 126 is an ordinary entry of options. Once filled, it answers for
  // 126 alone, and key 0 is the one that writes change.
  std::map<std::uint32_t, int> lanes;         // option 126 by in-value (choices)
  // The number is returned as the call's result, so a test can place a failure code here as well
  // as a value.
  std::map<std::string, int> values;          // query_Value by name
  // Not every setter writes here: put_Tec changes only its field, and names and export paths go to
  // lists of their own.
  std::vector<std::string> log;               // writes, in order: "option 86 = 3342371", "hflip 1", ...
  int hflip = 0, vflip = 0, negative = 0;
  // A failure code other than E_NOTIMPL reaches get_HZ's caller only; put_HZ then still answers
  // E_NOTIMPL.
  HRESULT hzAnswer = E_NOTIMPL;               // get_HZ's answer; S_OK also makes put_HZ work
  int hz = 2;                                 // anti-flicker code
  // Covers the negative switch too, since all three go through the same two helpers.
  bool flipsWork = true;
  HRESULT deviceCount = 0;                    // EEPROM space for the configuration
  // Both calls are recorded before these are returned, so a failing export or rename still leaves
  // its entry.
  HRESULT exportAnswer = S_OK, setNameAnswer = S_OK;
  std::vector<std::string> exported;          // export_Cfg paths
  std::vector<std::string> names;             // set_Name texts
  // Starts zeroed, so without further setup the camera has no flags and get_MonoMode answers
  // S_FALSE.
  VondraModel model{};
  std::uint32_t expMin = 0, expMax = 0, expDef = 0;  // exposure range (none while expMax is 0)

  // Hands over the lines and leaves the log empty, so the next check sees only the writes made
  // after this one.
  std::vector<std::string> TakeLog() { return std::exchange(log, {}); }

  // Clears the caller's pointer on refusal, as COM asks, so that no stale pointer is used.
  HRESULT QueryInterface(const GUID&, void** o) override {
    if (o) *o = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constant and nothing is ever deleted: the test owns the object, which may
  // therefore live on the stack, and it must outlive the code that uses it.
  std::uint32_t AddRef() override { return 2; }
  std::uint32_t Release() override { return 2; }
  // A null value asks only whether the option is supported. For option 126 with lanes filled,
  // value is both input and output.
  HRESULT get_Option(std::uint32_t code, int* value) override {
    // Comes before the lookup in options, so an entry for 126 there, or in failReads, has no
    // effect while lanes is filled.
    if (code == 126 && lanes.size()) {
      if (!value) return S_OK;
      // The incoming number chooses the lane, so the caller must set it before the call. With
      // lanes {0: 2, 1: 4}, passing 1 gives back 4.
      const auto it = lanes.find(static_cast<std::uint32_t>(*value));
      // The option is supported but this choice is not, hence E_FAIL and not E_NOTIMPL.
      if (it == lanes.end()) return E_FAIL;
      *value = it->second;
      return S_OK;
    }
    const auto it = options.find(code);
    if (it == options.end()) return E_NOTIMPL;
    // Has to come before the failReads check; otherwise an option whose reads fail would look
    // unsupported.
    if (!value) return S_OK;
    if (failReads.count(code)) return E_FAIL;
    *value = it->second;
    return S_OK;
  }
  // Goes through its answers in a fixed order: the log, then a prepared answer, then the lanes,
  // then the plain options. Only the last two change state.
  HRESULT putAccessoryOption(std::uint32_t code, int value) override {
    // Logged before the outcome is known, so refused and unsupported writes appear too and a test
    // can see that they were tried.
    log.push_back("option " + std::to_string(code) + " = " + std::to_string(value));
    if (const auto answer = writeAnswers.find(code); answer != writeAnswers.end()) return answer->second;
    if (code == 126 && lanes.size()) {
      // Writes only key 0, creating it if the test left it out. After a write of 4, a read with 0
      // passed in gives 4, while the other lanes keep their values.
      lanes[0] = value;
      return S_OK;
    }
    const auto it = options.find(code);
    if (it == options.end()) return E_NOTIMPL;
    it->second = value;
    return S_OK;
  }
  HRESULT query_Value(const char* name) override {
    // Building the key from a null pointer would be undefined, so null is looked up as an empty
    // name.
    const auto it = values.find(name ? name : "");
    return it == values.end() ? E_NOTIMPL : it->second;
  }
  HRESULT set_Name(const char* name, const void* data, int) override {
    // The length argument is ignored, so data must be text ending in a zero byte. A name "id" with
    // the text "Cam" is kept as "id=Cam".
    names.push_back(std::string(name) + "=" + static_cast<const char*>(data));
    return setNameAnswer;
  }
  HRESULT export_Cfg(const char* path) override {
    exported.push_back(path);
    return exportAnswer;
  }
  HRESULT get_DeviceCount() override { return deviceCount; }
  HRESULT get_HFlip(int* v) override { return Get(hflip, v); }
  HRESULT put_HFlip(int v) override { return Put("hflip", hflip, v); }
  HRESULT get_VFlip(int* v) override { return Get(vflip, v); }
  HRESULT put_VFlip(int v) override { return Put("vflip", vflip, v); }
  HRESULT get_Negative(int* v) override { return Get(negative, v); }
  HRESULT put_Negative(int v) override { return Put("negative", negative, v); }
  // Points into this object, so changes a test makes to model later show through a pointer the
  // caller already holds.
  const VondraModel* query_Model() override { return &model; }
  // S_FALSE is a success code too (1), so a caller has to compare with S_OK; SUCCEEDED would take
  // every camera for monochrome.
  HRESULT get_MonoMode() override { return (model.flags & 0x10) ? S_OK : S_FALSE; }

 private:
  // Leaves the caller's variable untouched when the switches are off. It writes through the
  // pointer unchecked, so v must not be null otherwise.
  HRESULT Get(int state, int* v) {
    if (!flipsWork) return E_NOTIMPL;
    *v = state;
    return S_OK;
  }
  // The state comes in by reference, so one helper serves the three fields. It logs first: with
  // flipsWork off, a put_HFlip(1) still leaves "hflip 1" in the log while hflip stays 0.
  HRESULT Put(const char* what, int& state, int v) {
    log.push_back(std::string(what) + " " + std::to_string(v));
    if (!flipsWork) return E_NOTIMPL;
    state = v;
    return S_OK;
  }

 public:
  // From here on the plain stubs leave their out-parameters as they were, so callers must look at
  // the result before using them. The working calls among them are those backed by a field or the
  // log.
  HRESULT put_Size(int, int) override { return E_NOTIMPL; }
  HRESULT get_Size(int*, int*) override { return E_NOTIMPL; }
  HRESULT put_eSize(unsigned) override { return E_NOTIMPL; }
  HRESULT get_eSize(unsigned*) override { return E_NOTIMPL; }
  HRESULT LevelRangeAuto() override { return E_NOTIMPL; }
  HRESULT GetHistogram(VondraHistogramCallback, void*) override { return E_NOTIMPL; }
  HRESULT put_ExpoCallback(VondraExposureCallback, void*) override { return E_NOTIMPL; }
  HRESULT get_AutoExpoEnable(int*) override { return E_NOTIMPL; }
  HRESULT put_AutoExpoEnable(int) override { return E_NOTIMPL; }
  HRESULT get_AutoExpoTarget(std::uint16_t*) override { return E_NOTIMPL; }
  HRESULT put_AutoExpoTarget(std::uint16_t) override { return E_NOTIMPL; }
  HRESULT AwbInit(VondraWhiteBalanceCallback, void*) override { return E_NOTIMPL; }
  HRESULT put_AuxRectAll(const VondraRect*) override { return E_NOTIMPL; }
  HRESULT get_AuxRectAll(VondraRect*) override { return E_NOTIMPL; }
  HRESULT put_PipelineFlag(int) override { return E_NOTIMPL; }
  HRESULT get_PipelineFlag(int*) override { return E_NOTIMPL; }
  HRESULT put_VignetEnable(int) override { return E_NOTIMPL; }
  HRESULT get_VignetEnable(int*) override { return E_NOTIMPL; }
  HRESULT put_VignetAmount(double) override { return E_NOTIMPL; }
  HRESULT get_VignetAmount(double*) override { return E_NOTIMPL; }
  HRESULT put_VignetMidPoint(double) override { return E_NOTIMPL; }
  HRESULT get_VignetMidPoint(double*) override { return E_NOTIMPL; }
  HRESULT put_WhiteBalanceGain(const int*) override { return E_NOTIMPL; }
  HRESULT get_WhiteBalanceGain(int*) override { return E_NOTIMPL; }
  HRESULT put_Hue(int) override { return E_NOTIMPL; }
  HRESULT get_Hue(int*) override { return E_NOTIMPL; }
  HRESULT put_Saturation(int) override { return E_NOTIMPL; }
  HRESULT get_Saturation(int*) override { return E_NOTIMPL; }
  HRESULT put_Brightness(int) override { return E_NOTIMPL; }
  HRESULT get_Brightness(int*) override { return E_NOTIMPL; }
  HRESULT get_ExpoTime(std::uint32_t*) override { return E_NOTIMPL; }
  HRESULT put_ExpoTime(std::uint32_t) override { return E_NOTIMPL; }
  HRESULT get_ExpoAGain(std::uint16_t*) override { return E_NOTIMPL; }
  HRESULT put_ExpoAGain(std::uint16_t) override { return E_NOTIMPL; }
  HRESULT put_LevelRange(const std::uint16_t*, const std::uint16_t*) override { return E_NOTIMPL; }
  HRESULT get_LevelRange(std::uint16_t*, std::uint16_t*) override { return E_NOTIMPL; }
  HRESULT get_Contrast(int*) override { return E_NOTIMPL; }
  HRESULT put_Contrast(int) override { return E_NOTIMPL; }
  HRESULT get_Gamma(int*) override { return E_NOTIMPL; }
  HRESULT put_Gamma(int) override { return E_NOTIMPL; }
  HRESULT get_Chrome(int*) override { return E_NOTIMPL; }
  HRESULT put_Chrome(int) override { return E_NOTIMPL; }
  HRESULT put_Speed(std::uint16_t) override { return E_NOTIMPL; }
  HRESULT get_Speed(std::uint16_t*) override { return E_NOTIMPL; }
  HRESULT get_MaxSpeed() override { return E_NOTIMPL; }
  // The attempt is logged even when refused. On success the comma expression stores the code and
  // then yields S_OK.
  HRESULT put_HZ(int v) override {
    log.push_back("hz " + std::to_string(v));
    return hzAnswer == S_OK ? (hz = v, S_OK) : E_NOTIMPL;
  }
  // A null pointer is allowed and asks only for the answer, so a dialog can test for support
  // without reading the code.
  HRESULT get_HZ(int* v) override {
    if (v && hzAnswer == S_OK) *v = hz;
    return hzAnswer;
  }
  HRESULT put_Mode(int) override { return E_NOTIMPL; }
  HRESULT get_Mode(int*) override { return E_NOTIMPL; }
  HRESULT put_ChromeCallback(VondraChromeCallback, void*) override { return E_NOTIMPL; }
  HRESULT get_ExpTimeRange(std::uint32_t* lo, std::uint32_t* hi, std::uint32_t* def) override {
    // expMax alone decides, so setting only expMin or expDef still gives no range. Past this point
    // all three pointers are written and must be valid.
    if (expMax == 0) return E_NOTIMPL;
    *lo = expMin;
    *hi = expMax;
    *def = expDef;
    return S_OK;
  }
  // Stays unsupported even when the exposure range is set, so the two ranges are not available
  // together.
  HRESULT get_ExpoAGainRange(std::uint16_t*, std::uint16_t*, std::uint16_t*) override { return E_NOTIMPL; }
  HRESULT get_ResolutionNumber() override { return E_NOTIMPL; }
  HRESULT get_Resolution(unsigned, int*, int*) override { return E_NOTIMPL; }
  HRESULT put_TempTint(int, int) override { return E_NOTIMPL; }
  HRESULT get_TempTint(int*, int*) override { return E_NOTIMPL; }
  HRESULT put_VignetAmountInt(int) override { return E_NOTIMPL; }
  HRESULT get_VignetAmountInt(int*) override { return E_NOTIMPL; }
  HRESULT put_VignetMidPointInt(int) override { return E_NOTIMPL; }
  HRESULT get_VignetMidPointInt(int*) override { return E_NOTIMPL; }
  HRESULT AwbOnce(VondraTempTintCallback, void*) override { return E_NOTIMPL; }
  HRESULT put_AWBAuxRect(const VondraRect*) override { return E_NOTIMPL; }
  HRESULT get_AWBAuxRect(VondraRect*) override { return E_NOTIMPL; }
  HRESULT put_AEAuxRect(const VondraRect*) override { return E_NOTIMPL; }
  HRESULT get_AEAuxRect(VondraRect*) override { return E_NOTIMPL; }
  // Keeps nothing but the log line, and the matching getter answers E_NOTIMPL, so the log is the
  // only place to check it. A time of 350000 with gain 500 gives "max auto exposure 350000 us,
  // gain 500".
  HRESULT put_MaxAutoExpoTimeAGain(std::uint32_t time, std::uint16_t gain) override {
    log.push_back("max auto exposure " + std::to_string(time) + " us, gain " + std::to_string(gain));
    return S_OK;
  }
  HRESULT get_RealExpoTime(std::uint32_t*) override { return E_NOTIMPL; }
  HRESULT get_MaxBitDepth() override { return E_NOTIMPL; }
  HRESULT get_HighBitDepth(int*) override { return E_NOTIMPL; }
  HRESULT put_BitDepthFlag(int) override { return E_NOTIMPL; }
  // Setting cooler enables the fan and the cooler's switch only; temperature and target stay
  // unsupported.
  HRESULT get_Temperature(std::int16_t*) override { return E_NOTIMPL; }
  HRESULT put_Temperature(std::int16_t) override { return E_NOTIMPL; }
  HRESULT put_Roi(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT get_Roi(std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*) override { return E_NOTIMPL; }
  // Writes through v only when there is a cooler; v must then be valid.
  HRESULT get_Fan(int* v) override { return cooler ? (*v = fan, S_OK) : E_NOTIMPL; }
  HRESULT put_Fan(int v) override {
    // Unlike the option and flip writes, a refused call returns before the log, so a camera
    // without a cooler shows no fan entry.
    if (!cooler) return E_NOTIMPL;
    log.push_back("fan " + std::to_string(v));
    fan = v;
    // Mimics a camera whose cooler cannot run without its fan: with tec at 1, put_Fan(0) leaves
    // tec at 0, and a later put_Fan(2) does not bring it back.
    if (v == 0 && fanStopsTec) tec = 0;
    return S_OK;
  }
  HRESULT get_Tec(int* v) override { return cooler ? (*v = tec, S_OK) : E_NOTIMPL; }
  // Makes no log entry, so a test checks the tec field for the outcome.
  HRESULT put_Tec(int v) override { return cooler ? (tec = v, S_OK) : E_NOTIMPL; }
  HRESULT get_ResolutionRatio(unsigned, int*, int*) override { return E_NOTIMPL; }
  HRESULT get_TecTarget(int*) override { return E_NOTIMPL; }
  HRESULT put_TECTarget(int) override { return E_NOTIMPL; }
  HRESULT get_Field() override { return E_NOTIMPL; }
  HRESULT get_PixelSize(unsigned, float*, float*) override { return E_NOTIMPL; }
  // The speed is the result itself: 3 is positive and so counts as success, while E_NOTIMPL is
  // negative.
  HRESULT get_FanMaxSpeed() override { return cooler ? fanMax : E_NOTIMPL; }
  HRESULT get_FrameRate(std::uint32_t*, std::uint32_t*, std::uint32_t*) override { return E_NOTIMPL; }
  HRESULT put_Linear(const std::uint8_t*, const std::uint16_t*) override { return E_NOTIMPL; }
  HRESULT put_Curve(const std::uint8_t*, const std::uint16_t*) override { return E_NOTIMPL; }
  HRESULT put_ColorMatrix(const double*) override { return E_NOTIMPL; }
  HRESULT put_InitWBGain(const std::uint16_t*) override { return E_NOTIMPL; }
  HRESULT put_BlackBalance(const std::uint16_t*) override { return E_NOTIMPL; }
  HRESULT get_BlackBalance(std::uint16_t*) override { return E_NOTIMPL; }
  HRESULT AbbOnce(VondraBlackBalanceCallback, void*) override { return E_NOTIMPL; }
  HRESULT put_ABBAuxRect(const VondraRect*) override { return E_NOTIMPL; }
  HRESULT get_ABBAuxRect(VondraRect*) override { return E_NOTIMPL; }
  HRESULT get_PixelFormat(int*) override { return E_NOTIMPL; }
  HRESULT put_PixelFormat(int) override { return E_NOTIMPL; }
  HRESULT FfcOnce() override { return E_NOTIMPL; }
  HRESULT get_FfcStatus(int*) override { return E_NOTIMPL; }
  HRESULT put_FfcStatus(int) override { return E_NOTIMPL; }
  HRESULT IoControl(unsigned, unsigned, int, int*) override { return E_NOTIMPL; }
  HRESULT DfcOnce() override { return E_NOTIMPL; }
  HRESULT get_DfcStatus(int*) override { return E_NOTIMPL; }
  HRESULT put_DfcStatus(int) override { return E_NOTIMPL; }
  HRESULT put_RealTime(int) override { return E_NOTIMPL; }
  HRESULT get_RealTime(int*) override { return E_NOTIMPL; }
  HRESULT Flush() override { return E_NOTIMPL; }
  HRESULT put_LEDState(std::uint16_t, std::uint16_t, std::uint16_t) override { return E_NOTIMPL; }
  // EEPROM access stays unsupported whatever deviceCount announces; only the amount of space is
  // simulated.
  HRESULT read_EEPROM(int, std::uint8_t*, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT write_EEPROM(int, const std::uint8_t*, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT read_UART(std::uint8_t*, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT write_UART(const std::uint8_t*, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT DfcExport(const vondra_char16*) override { return E_NOTIMPL; }
  HRESULT DfcImport(const vondra_char16*) override { return E_NOTIMPL; }
  HRESULT FfcExport(const vondra_char16*) override { return E_NOTIMPL; }
  HRESULT FfcImport(const vondra_char16*) override { return E_NOTIMPL; }
  HRESULT read_Pipe(std::uint32_t, void*, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT write_Pipe(std::uint32_t, const void*, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT feed_Pipe(std::uint32_t) override { return E_NOTIMPL; }
  HRESULT get_MaxAutoExpoTimeAGain(std::uint32_t*, std::uint16_t*) override { return E_NOTIMPL; }
  HRESULT put_MinAutoExpoTimeAGain(std::uint32_t, std::uint16_t) override { return E_NOTIMPL; }
  HRESULT get_MinAutoExpoTimeAGain(std::uint32_t*, std::uint16_t*) override { return E_NOTIMPL; }
  HRESULT get_FocusMotor(VondraFocusMotor*) override { return E_NOTIMPL; }
  HRESULT get_FinalSize(int*, int*) override { return E_NOTIMPL; }
  HRESULT put_LevelRangeV2(std::uint16_t, const VondraRect*, const std::uint16_t*, const std::uint16_t*) override { return E_NOTIMPL; }
  HRESULT get_LevelRangeV2(std::uint16_t*, VondraRect*, std::uint16_t*, std::uint16_t*) override { return E_NOTIMPL; }
  HRESULT get_RawFormat(std::uint32_t*, std::uint32_t*) override { return E_NOTIMPL; }
  HRESULT trigger(std::uint16_t) override { return E_NOTIMPL; }
  // The flags in model are reachable through query_Model alone.
  HRESULT get_ModelFlags(std::uint64_t*) override { return E_NOTIMPL; }
  HRESULT put_RoiN(const std::uint32_t*, const std::uint32_t*, const std::uint32_t*, const std::uint32_t*, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT put_AutoExpoRange(std::uint32_t, std::uint32_t, std::uint16_t, std::uint16_t) override { return E_NOTIMPL; }
  HRESULT get_AutoExpoRange(std::uint32_t*, std::uint32_t*, std::uint16_t*, std::uint16_t*) override { return E_NOTIMPL; }
  HRESULT put_SelfTrigger(const VondraSelfTrigger*) override { return E_NOTIMPL; }
  HRESULT get_SelfTrigger(VondraSelfTrigger*) override { return E_NOTIMPL; }
  HRESULT get_PixelFormatSupport(signed char, int*) override { return E_NOTIMPL; }
  HRESULT put_XY(int, int) override { return E_NOTIMPL; }
  HRESULT FpncOnce() override { return E_NOTIMPL; }
  HRESULT get_FpncStatus(int*) override { return E_NOTIMPL; }
  HRESULT put_FpncStatus(int) override { return E_NOTIMPL; }
  HRESULT FpncExport(const vondra_char16*) override { return E_NOTIMPL; }
  HRESULT FpncImport(const vondra_char16*) override { return E_NOTIMPL; }
  HRESULT get_BinningNumber() override { return E_NOTIMPL; }
  HRESULT get_BinningValue(unsigned, const char**) override { return E_NOTIMPL; }
  HRESULT get_BinningMethod(unsigned, const char**) override { return E_NOTIMPL; }
  HRESULT get_Binning(const char**, const char**) override { return E_NOTIMPL; }
  HRESULT put_Binning(const char*, const char*) override { return E_NOTIMPL; }
  // Refuses to start and keeps none of the callbacks, so code under test gets no image or event
  // from this camera.
  HRESULT start(VondraDataCallbackV1, VondraDataCallbackV2, VondraDataCallbackV4, VondraDataCallbackExt, VondraBufferProvider, void*, VondraEventCallback, VondraEventCallbackExt, void*, void*, std::uint32_t) override { return E_NOTIMPL; }
  void stop() override {}
  // Does nothing, so the log and the fields can still be read after the code under test has closed
  // the camera.
  void close() override {}
  HRESULT snap(std::uint32_t, std::uint32_t, int, void*) override { return E_NOTIMPL; }
  HRESULT pause(int) override { return E_NOTIMPL; }
  HRESULT put_RoiMode(int, std::uint32_t, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT get_RoiMode(int*, std::uint32_t*, std::uint32_t*) override { return E_NOTIMPL; }
  HRESULT put_PrivateCallback(VondraRawFrameHook, void*) override { return E_NOTIMPL; }
  HRESULT GetHistogramV2(VondraHistogramCallbackV2, void*) override { return E_NOTIMPL; }
  HRESULT put_Demosaic(VondraDemosaicCallback, void*) override { return E_NOTIMPL; }
  HRESULT VenReq(int, std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t, void*, std::uint32_t, std::uint32_t*) override { return E_NOTIMPL; }
  HRESULT get_FrameStats(std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*) override { return E_NOTIMPL; }
  HRESULT rwc_Flash(std::uint32_t, std::uint32_t, std::uint32_t, void*) override { return E_NOTIMPL; }
  HRESULT ResetDefect() override { return E_NOTIMPL; }
  HRESULT AAF(int, int, int*) override { return E_NOTIMPL; }
  HRESULT get_DeviceListValue(signed char, std::uint32_t*) override { return E_NOTIMPL; }
  HRESULT RdEEPROM(std::uint32_t, std::uint8_t*, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT WrEEPROM(std::uint32_t, const std::uint8_t*, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT get_LensInfo(VondraLensInfo*) override { return E_NOTIMPL; }
  HRESULT get_AFState(VondraAfState*) override { return E_NOTIMPL; }
  HRESULT put_AFMode(std::uint32_t, int, std::uint32_t, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT put_AFRoi(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT put_AFAperture(int) override { return E_NOTIMPL; }
  HRESULT put_AFFMPos(int) override { return E_NOTIMPL; }
  HRESULT pull_image_wait(std::uint32_t, void*, int, int, VondraFrameInfo*) override { return E_NOTIMPL; }
  HRESULT pull_still_wait(std::uint32_t, void*, int, int, VondraFrameInfo*) override { return E_NOTIMPL; }
  HRESULT triggersync(std::uint32_t, void*, int, int, VondraFrameInfo*) override { return E_NOTIMPL; }
  HRESULT SetHwEvent(std::uint16_t, std::uint32_t, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT get_AFRoi(std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*) override { return E_NOTIMPL; }
  // Names given to set_Name cannot be read back through the interface; a test looks in names.
  HRESULT query_Name(const char*, void*, int) override { return E_NOTIMPL; }
  HRESULT put_Process(VondraProcessCallback, void*) override { return E_NOTIMPL; }
  // Frees nothing, in line with the constant reference counts.
  void* Destroy(std::uint32_t) override { return nullptr; }
  HRESULT StartCamera(std::uint8_t, HRESULT) override { return E_NOTIMPL; }
  void StopCamera() override {}
  void StillCapture(std::uint8_t, int, int) override {}
  // Null means that no still was taken; the event and the buffers passed in are not touched.
  VondraStillResult* GrabStill(VondraStillResult*, void*, void*, int, int, platform::Event*, std::uint8_t) override { return nullptr; }
};

}  // namespace lumavist::camerapane::testing
