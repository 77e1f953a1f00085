// A camera object for the export tests: records every operation the exports call, with
// the arguments that matter, and answers what the test sets. It is one of the process
// library's open cameras for its lifetime, as a camera the open exports gave out.
#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "api/library.h"
#include "vondra/icam.h"

namespace vondra::test {

// Test doubles for the camera, still-image and flash interfaces let a test script the answers and
// then inspect what arrived. FakeCam joins the process library's cameras when constructed and
// leaves them when destroyed, so it has to outlive the export calls made on it. Its operations go
// through Record, which logs the call, throws if the test asked for that, and otherwise returns
// the common answer; the three pulls pass through Pull first, which notes their arguments and may
// fill the frame record. A test sets the public fields before the call and reads the log and the
// captured arguments after it. The still and flash objects belong to the test and are reached
// through FakeCam's QueryInterface.
struct CamCall {
  std::string op;
  // Widened to 64 bits so signed and unsigned arguments both keep their value: a temperature of
  // -50 stays -50 and 0xFFFFFFFF stays 4294967295. Empty also for operations that have arguments
  // but do not log them.
  std::vector<std::int64_t> args;
};

// Pulls: what the camera received and what it writes.
struct PullRecordSeen {
  std::uint32_t waitMs = 0;
  // Kept for comparing addresses only; the fake neither reads nor writes through it.
  const void* buffer = nullptr;
  int bits = 0;
  int rowPitch = 0;
  // The address the camera was given, which tells a test whether the caller's own record or
  // another one reached it.
  const void* info = nullptr;
  // Judged before the pull writes anything. It stays false when there was no record at all, so
  // check info first.
  bool infoWasZero = false;
};

// The members stand in the order of start()'s parameters, because start() fills them by position.
// Several are plain void pointers, so swapping two of those here would still compile and silently
// mix up the contexts and the window.
struct StartArgs {
  VondraDataCallbackV1 v1 = nullptr;
  VondraDataCallbackV2 v2 = nullptr;
  VondraDataCallbackV4 v4 = nullptr;
  VondraDataCallbackExt ext = nullptr;
  VondraBufferProvider provider = nullptr;
  void* dataCtx = nullptr;
  VondraEventCallback event = nullptr;
  VondraEventCallbackExt eventExt = nullptr;
  void* eventCtx = nullptr;
  void* window = nullptr;
  std::uint32_t message = 0;
};

// Offers three still resolutions and nothing else that works; the size setters and getters answer
// E_NOTIMPL.
class FakeStillImage final : public IStillImage {
 public:
  // No further interface can be reached from here. The out pointer is cleared before failing, so a
  // caller does not keep a stale one.
  HRESULT QueryInterface(const GUID&, void** o) override {
    if (o) *o = nullptr;
    return E_NOINTERFACE;
  }
  // The count is a constant: references are not tracked and Release never destroys the object,
  // whose lifetime is the test's alone.
  std::uint32_t AddRef() override { return 2; }
  std::uint32_t Release() override { return 2; }
  HRESULT put_StillSize(int, int) override { return E_NOTIMPL; }
  HRESULT get_StillSize(int*, int*) override { return E_NOTIMPL; }
  HRESULT put_eStillSize(unsigned) override { return E_NOTIMPL; }
  HRESULT get_eStillSize(unsigned*) override { return E_NOTIMPL; }
  // The number travels in the HRESULT itself and must agree with the bound in get_StillResolution.
  HRESULT get_StillResolutionNumber() override { return 3; }
  // Each step halves the size: index 0 gives 1000 x 800, 1 gives 500 x 400 and 2 gives 250 x 200.
  HRESULT get_StillResolution(unsigned index, int* width, int* height) override {
    // Being unsigned, the index needs only this upper bound; a failed call leaves both outputs
    // untouched.
    if (index >= 3) return E_INVALIDARG;
    *width = 1000 >> index;
    *height = 800 >> index;
    return S_OK;
  }
};

// A flash of 64 KiB with a scripted busy count and optional read-back corruption.
class FakeFlash final : public IUpdate {
 public:
  // Starts as 0xFF, the erased state of flash. The parentheses select the count-and-value
  // constructor; braces would mean a list of two elements.
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(65536, 0xFF);
  // With 2, the polls after a write answer E_PENDING, E_PENDING, then S_OK.
  int busyAnswers = 0;      // FlashBusy answers E_PENDING this many times per write
  int corruptReads = 0;     // this many read-backs come back with a flipped byte
  // Overrides the count without using it up, for the case where a wait has to give up; clearing it
  // resumes the count where it stood.
  bool busyForever = false;
  // Calls are counted whatever they answer, so a busy poll and a corrupted read count too.
  int writes = 0, reads = 0, busyPolls = 0;
  // Holds the latest block only, while memory accumulates all the writes.
  std::vector<std::uint8_t> lastWritten;

  HRESULT QueryInterface(const GUID&, void** o) override {
    if (o) *o = nullptr;
    return E_NOINTERFACE;
  }
  std::uint32_t AddRef() override { return 2; }
  std::uint32_t Release() override { return 2; }
  // The bytes are copied, so the caller's buffer may go away afterwards. Old contents are simply
  // replaced, with no erase needed first. The range must fit the 65536 bytes: 256 bytes at offset
  // 65280 end exactly at the limit.
  HRESULT FlashWrite(std::uint8_t, const void* data, std::uint32_t length, std::uint32_t offset) override {
    ++writes;
    lastWritten.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + length);
    std::memcpy(memory.data() + offset, data, length);
    // Each write restarts the count; polls left over from an earlier write are not added to it.
    pendingBusy_ = busyAnswers;
    return S_OK;
  }
  // Reports the state of the latest write and uses up one scripted busy answer per poll. Before
  // the first write it answers S_OK at once, unless busyForever is set.
  HRESULT FlashBusy(std::uint8_t) override {
    ++busyPolls;
    if (busyForever) return E_PENDING;
    if (pendingBusy_ > 0) {
      --pendingBusy_;
      return E_PENDING;
    }
    return S_OK;
  }
  // Selecting, resetting and reloading are not simulated: they answer E_NOTIMPL, count nothing and
  // leave memory alone.
  HRESULT FlashSelect(std::uint8_t) override { return E_NOTIMPL; }
  HRESULT FlashResetDevice() override { return E_NOTIMPL; }
  HRESULT FlashReloadFpga() override { return E_NOTIMPL; }
  // Reads under the same range rule as FlashWrite, and needs at least one byte while corruptReads
  // is above zero.
  HRESULT FlashRead(std::uint8_t, void* buffer, std::uint32_t length, std::uint32_t offset) override {
    ++reads;
    std::memcpy(buffer, memory.data() + offset, length);
    // Only the caller's copy is damaged, never memory, so a second read of the same block can
    // succeed. With corruptReads at 1, the first comparison fails and the next one matches.
    if (corruptReads > 0) {
      --corruptReads;
      // Inverting all eight bits guarantees a different byte whatever was stored: 0x5A becomes
      // 0xA5.
      static_cast<std::uint8_t*>(buffer)[0] ^= 0xFF;
    }
    // Success is the byte count, not S_OK, so a caller has to test for a negative result: reading
    // 256 bytes answers 256.
    return static_cast<HRESULT>(length);
  }
  // Erasing is not simulated, so memory goes back to 0xFF only if the test refills it.
  HRESULT FlashErase(std::uint8_t, std::uint32_t) override { return E_NOTIMPL; }
  HRESULT bFWWrite(std::uint32_t, const void*) override { return E_NOTIMPL; }
  HRESULT bFWRead(std::uint32_t, void*) override { return E_NOTIMPL; }
  HRESULT FlashProgramSpi(std::uint32_t, const void*, VondraProgressCallback, void*) override { return E_NOTIMPL; }

 private:
  // Busy answers still due for the latest write.
  int pendingBusy_ = 0;
};

class FakeCam final : public ICam {
 public:
  // Default member values are in place before this body runs, so the object is complete when its
  // address is handed over.
  FakeCam() { ProcessLibrary().Cameras().Add(this); }
  // The body runs before the members are destroyed, so a call that comes back into this object
  // while it is being closed can still be logged.
  ~FakeCam() { ProcessLibrary().Cameras().Close(this, {}); }
  // Registration is by address: a copy would not have been added, yet its destructor would close
  // it. Deleting the copies also rules out moves.
  FakeCam(const FakeCam&) = delete;
  FakeCam& operator=(const FakeCam&) = delete;
  // In call order and never cleared here; a test with several phases clears it or compares counts.
  std::vector<CamCall> calls;
  // The pulls and QueryInterface choose their own result. Where an operation returns a number in
  // its HRESULT, this is that number: set to 3, get_ResolutionNumber answers 3.
  HRESULT answer = S_OK;           // what every HRESULT operation answers
  // Stays set until the test clears it, and applies to the void and pointer-returning operations
  // as well. The reference counting calls never throw.
  std::exception_ptr raise;        // when set, every operation throws it instead
  // Borrowed, like update below: the test owns the object and keeps it alive while the camera may
  // hand it out.
  IStillImage* stillImage = nullptr;  // handed out for IID_IStillImage when set
  IUpdate* update = nullptr;          // handed out for IID_IUpdate when set

  // Separate from answer, so a test can fail the pull alone while the other operations succeed.
  HRESULT pullAnswer = S_OK;
  VondraFrameInfo pullInfo{};  // what a successful pull writes into the record
  // Overwritten by each pull, so it describes the latest one only.
  PullRecordSeen seen;
  // Filled by the latest start(). The fake never invokes these callbacks; a test that wants a
  // frame or an event calls them itself.
  StartArgs started;
  // Returned as it stands by query_Model, including the null default.
  const VondraModel* model = nullptr;

  // Each comparison adds 0 or 1. The text must equal the name passed to Record exactly; a misspelt
  // name gives 0, which would let a check for no calls pass unnoticed.
  std::size_t Count(const std::string& op) const {
    std::size_t n = 0;
    for (const auto& c : calls) n += c.op == op;
    return n;
  }
  // Searches backwards for the newest match and gives null if there is none. The pointer refers
  // into calls and may dangle once another operation is recorded, so use it before the next export
  // call.
  const CamCall* Last(const std::string& op) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->op == op) return &*it;
    }
    return nullptr;
  }

  HRESULT QueryInterface(const GUID& iid, void** o) override {
    // Logged ahead of the null check, so a call with a null out pointer counts too. The requested
    // id is not logged.
    Record("QueryInterface");
    if (!o) return E_POINTER;
    *o = nullptr;
    // An interface the test did not supply leaves the pointer null, which the last line turns into
    // E_NOINTERFACE. No reference is taken, since the objects handed out do not count them.
    if (iid == IID_IStillImage && stillImage) *o = stillImage;
    if (iid == IID_IUpdate && update) *o = update;
    return *o ? S_OK : E_NOINTERFACE;
  }
  std::uint32_t AddRef() override { return 2; }
  std::uint32_t Release() override { return 2; }

  // ---- operations whose arguments the tests look at ----
  HRESULT put_ExpoTime(std::uint32_t time) override { return Record("put_ExpoTime", {time}); }
  // The method's own name is the log key, so renaming an operation means changing both the string
  // here and the tests that look it up.
  HRESULT put_ExpoAGain(std::uint16_t gain) override { return Record("put_ExpoAGain", {gain}); }
  HRESULT put_Speed(std::uint16_t speed) override { return Record("put_Speed", {speed}); }
  HRESULT put_Temperature(std::int16_t t) override { return Record("put_Temperature", {t}); }
  HRESULT put_AutoExpoEnable(int enable) override { return Record("put_AutoExpoEnable", {enable}); }
  // All four values are logged in parameter order, so a test that passes four different numbers
  // detects any swap.
  HRESULT put_AutoExpoRange(std::uint32_t a, std::uint32_t b, std::uint16_t c, std::uint16_t d) override {
    return Record("put_AutoExpoRange", {a, b, c, d});
  }
  HRESULT put_LEDState(std::uint16_t led, std::uint16_t state, std::uint16_t period) override {
    return Record("put_LEDState", {led, state, period});
  }
  // The data pointer is not logged and nothing is copied through it; only the request itself can
  // be checked.
  HRESULT rwc_Flash(std::uint32_t action, std::uint32_t address, std::uint32_t length, void*) override {
    return Record("rwc_Flash", {action, address, length});
  }
  HRESULT pause(int p) override { return Record("pause", {p}); }
  // The context becomes 0 or 1, as a pointer does not convert to the integer list: snap(1, 2, 0,
  // &x) logs 1, 2, 0, 1.
  HRESULT snap(std::uint32_t resolution, std::uint32_t count, int raw, void* ctx) override {
    return Record("snap", {resolution, count, raw, ctx != nullptr});
  }
  HRESULT trigger(std::uint16_t count) override { return Record("trigger", {count}); }
  HRESULT start(VondraDataCallbackV1 v1, VondraDataCallbackV2 v2, VondraDataCallbackV4 v4, VondraDataCallbackExt ext,
                VondraBufferProvider provider, void* dataCtx, VondraEventCallback event,
                VondraEventCallbackExt eventExt, void* eventCtx, void* window, std::uint32_t message) override {
    // Captured before Record, so the arguments can be read even when the call is set to throw or
    // to fail.
    started = {v1, v2, v4, ext, provider, dataCtx, event, eventExt, eventCtx, window, message};
    return Record("start");
  }
  // With no result to return, answer has no effect here; only raise can make it fail.
  void stop() override { Record("stop"); }
  // Logs only: the object is neither destroyed nor taken off the library's list, which is left to
  // the destructor.
  void close() override { Record("close"); }
  HRESULT putAccessoryOption(std::uint32_t code, int value) override {
    return Record("putAccessoryOption", {code, value});
  }
  // The value is written before Record runs, so the caller receives it even when answer is a
  // failure or raise is set.
  HRESULT get_Option(std::uint32_t code, int* value) override {
    if (value) *value = optionValue;
    return Record("get_Option", {code});
  }
  // The same value for every option code; the log shows which code was asked for.
  int optionValue = 0;
  // The name is copied because the caller's text may not outlive the call, and null is stored as
  // an empty string since std::string cannot be built from a null pointer. The buffer is only
  // remembered, not filled.
  HRESULT query_Name(const char* name, void* buffer, int value) override {
    lastName = name ? name : "";
    lastNameData = buffer;
    return Record("query_Name", {value});
  }
  // Shares lastName and lastNameData with query_Name, so the later of the two calls wins; the log
  // tells which one it was.
  HRESULT set_Name(const char* name, const void* data, int value) override {
    lastName = name ? name : "";
    lastNameData = data;
    return Record("set_Name", {value});
  }
  std::string lastName;
  const void* lastNameData = nullptr;
  // The callback is neither kept nor invoked, here and in the other operations below that take
  // one, so a test sees only that the request arrived.
  HRESULT AwbOnce(VondraTempTintCallback, void*) override { return Record("AwbOnce"); }
  HRESULT AbbOnce(VondraBlackBalanceCallback, void*) override { return Record("AbbOnce"); }
  HRESULT put_Demosaic(VondraDemosaicCallback, void*) override { return Record("put_Demosaic"); }
  HRESULT put_Process(VondraProcessCallback, void*) override { return Record("put_Process"); }
  // answer plays no part, as the result is a pointer, but raise still applies.
  const VondraModel* query_Model() override {
    Record("query_Model");
    return model;
  }
  // The three pulls differ only in the name they log. Their log entries carry no arguments; those
  // are in seen.
  HRESULT pull_image_wait(std::uint32_t waitMs, void* buffer, int bits, int rowPitch, VondraFrameInfo* info) override {
    return Pull("pull_image_wait", waitMs, buffer, bits, rowPitch, info);
  }
  HRESULT pull_still_wait(std::uint32_t waitMs, void* buffer, int bits, int rowPitch, VondraFrameInfo* info) override {
    return Pull("pull_still_wait", waitMs, buffer, bits, rowPitch, info);
  }
  HRESULT triggersync(std::uint32_t waitMs, void* buffer, int bits, int rowPitch, VondraFrameInfo* info) override {
    return Pull("triggersync", waitMs, buffer, bits, rowPitch, info);
  }

  // ---- every other operation: recorded, answering `answer` ----
  HRESULT put_Size(int, int) override { return Record("put_Size"); }
  // Getters from here on leave their out parameters untouched even when they answer S_OK, so the
  // caller's variables keep their earlier values and should be initialised by the test.
  HRESULT get_Size(int*, int*) override { return Record("get_Size"); }
  HRESULT put_eSize(unsigned) override { return Record("put_eSize"); }
  HRESULT get_eSize(unsigned*) override { return Record("get_eSize"); }
  HRESULT LevelRangeAuto() override { return Record("LevelRangeAuto"); }
  HRESULT GetHistogram(VondraHistogramCallback, void*) override { return Record("GetHistogram"); }
  HRESULT put_ExpoCallback(VondraExposureCallback, void*) override { return Record("put_ExpoCallback"); }
  HRESULT get_AutoExpoEnable(int*) override { return Record("get_AutoExpoEnable"); }
  HRESULT get_AutoExpoTarget(std::uint16_t*) override { return Record("get_AutoExpoTarget"); }
  HRESULT put_AutoExpoTarget(std::uint16_t) override { return Record("put_AutoExpoTarget"); }
  HRESULT AwbInit(VondraWhiteBalanceCallback, void*) override { return Record("AwbInit"); }
  HRESULT put_AuxRectAll(const VondraRect*) override { return Record("put_AuxRectAll"); }
  HRESULT get_AuxRectAll(VondraRect*) override { return Record("get_AuxRectAll"); }
  HRESULT put_PipelineFlag(int) override { return Record("put_PipelineFlag"); }
  HRESULT get_PipelineFlag(int*) override { return Record("get_PipelineFlag"); }
  HRESULT put_VignetEnable(int) override { return Record("put_VignetEnable"); }
  HRESULT get_VignetEnable(int*) override { return Record("get_VignetEnable"); }
  HRESULT put_VignetAmount(double) override { return Record("put_VignetAmount"); }
  HRESULT get_VignetAmount(double*) override { return Record("get_VignetAmount"); }
  HRESULT put_VignetMidPoint(double) override { return Record("put_VignetMidPoint"); }
  HRESULT get_VignetMidPoint(double*) override { return Record("get_VignetMidPoint"); }
  HRESULT put_WhiteBalanceGain(const int [3]) override { return Record("put_WhiteBalanceGain"); }
  HRESULT get_WhiteBalanceGain(int [3]) override { return Record("get_WhiteBalanceGain"); }
  HRESULT put_Hue(int) override { return Record("put_Hue"); }
  HRESULT get_Hue(int*) override { return Record("get_Hue"); }
  HRESULT put_Saturation(int) override { return Record("put_Saturation"); }
  HRESULT get_Saturation(int*) override { return Record("get_Saturation"); }
  HRESULT put_Brightness(int) override { return Record("put_Brightness"); }
  HRESULT get_Brightness(int*) override { return Record("get_Brightness"); }
  HRESULT get_ExpoTime(std::uint32_t*) override { return Record("get_ExpoTime"); }
  HRESULT get_ExpoAGain(std::uint16_t*) override { return Record("get_ExpoAGain"); }
  HRESULT put_LevelRange(const std::uint16_t [4], const std::uint16_t [4]) override { return Record("put_LevelRange"); }
  HRESULT get_LevelRange(std::uint16_t [4], std::uint16_t [4]) override { return Record("get_LevelRange"); }
  HRESULT get_Contrast(int*) override { return Record("get_Contrast"); }
  HRESULT put_Contrast(int) override { return Record("put_Contrast"); }
  HRESULT get_Gamma(int*) override { return Record("get_Gamma"); }
  HRESULT put_Gamma(int) override { return Record("put_Gamma"); }
  HRESULT get_Chrome(int*) override { return Record("get_Chrome"); }
  HRESULT put_Chrome(int) override { return Record("put_Chrome"); }
  HRESULT get_VFlip(int*) override { return Record("get_VFlip"); }
  HRESULT put_VFlip(int) override { return Record("put_VFlip"); }
  HRESULT get_HFlip(int*) override { return Record("get_HFlip"); }
  HRESULT put_HFlip(int) override { return Record("put_HFlip"); }
  HRESULT get_Speed(std::uint16_t*) override { return Record("get_Speed"); }
  // Without an out parameter, the result is the HRESULT itself: an answer of 4 reads as 4.
  HRESULT get_MaxSpeed() override { return Record("get_MaxSpeed"); }
  HRESULT put_HZ(int) override { return Record("put_HZ"); }
  HRESULT get_HZ(int*) override { return Record("get_HZ"); }
  HRESULT put_Mode(int) override { return Record("put_Mode"); }
  HRESULT get_Mode(int*) override { return Record("get_Mode"); }
  HRESULT put_ChromeCallback(VondraChromeCallback, void*) override { return Record("put_ChromeCallback"); }
  HRESULT get_ExpTimeRange(std::uint32_t*, std::uint32_t*, std::uint32_t*) override { return Record("get_ExpTimeRange"); }
  HRESULT get_ExpoAGainRange(std::uint16_t*, std::uint16_t*, std::uint16_t*) override { return Record("get_ExpoAGainRange"); }
  HRESULT get_ResolutionNumber() override { return Record("get_ResolutionNumber"); }
  HRESULT get_Resolution(unsigned, int*, int*) override { return Record("get_Resolution"); }
  HRESULT put_TempTint(int, int) override { return Record("put_TempTint"); }
  HRESULT get_TempTint(int*, int*) override { return Record("get_TempTint"); }
  HRESULT put_VignetAmountInt(int) override { return Record("put_VignetAmountInt"); }
  HRESULT get_VignetAmountInt(int*) override { return Record("get_VignetAmountInt"); }
  HRESULT put_VignetMidPointInt(int) override { return Record("put_VignetMidPointInt"); }
  HRESULT get_VignetMidPointInt(int*) override { return Record("get_VignetMidPointInt"); }
  HRESULT put_AWBAuxRect(const VondraRect*) override { return Record("put_AWBAuxRect"); }
  HRESULT get_AWBAuxRect(VondraRect*) override { return Record("get_AWBAuxRect"); }
  HRESULT put_AEAuxRect(const VondraRect*) override { return Record("put_AEAuxRect"); }
  HRESULT get_AEAuxRect(VondraRect*) override { return Record("get_AEAuxRect"); }
  HRESULT get_MonoMode() override { return Record("get_MonoMode"); }
  HRESULT put_MaxAutoExpoTimeAGain(std::uint32_t, std::uint16_t) override { return Record("put_MaxAutoExpoTimeAGain"); }
  HRESULT get_RealExpoTime(std::uint32_t*) override { return Record("get_RealExpoTime"); }
  HRESULT get_MaxBitDepth() override { return Record("get_MaxBitDepth"); }
  HRESULT get_HighBitDepth(int*) override { return Record("get_HighBitDepth"); }
  HRESULT put_BitDepthFlag(int) override { return Record("put_BitDepthFlag"); }
  HRESULT get_Temperature(std::int16_t*) override { return Record("get_Temperature"); }
  HRESULT put_Roi(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override { return Record("put_Roi"); }
  HRESULT get_Roi(std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*) override { return Record("get_Roi"); }
  HRESULT get_Fan(int*) override { return Record("get_Fan"); }
  HRESULT put_Fan(int) override { return Record("put_Fan"); }
  HRESULT get_Tec(int*) override { return Record("get_Tec"); }
  HRESULT put_Tec(int) override { return Record("put_Tec"); }
  HRESULT get_ResolutionRatio(unsigned, int*, int*) override { return Record("get_ResolutionRatio"); }
  HRESULT get_TecTarget(int*) override { return Record("get_TecTarget"); }
  HRESULT put_TECTarget(int) override { return Record("put_TECTarget"); }
  HRESULT get_Field() override { return Record("get_Field"); }
  HRESULT get_PixelSize(unsigned, float*, float*) override { return Record("get_PixelSize"); }
  HRESULT get_FanMaxSpeed() override { return Record("get_FanMaxSpeed"); }
  HRESULT get_FrameRate(std::uint32_t*, std::uint32_t*, std::uint32_t*) override { return Record("get_FrameRate"); }
  HRESULT put_Linear(const std::uint8_t*, const std::uint16_t*) override { return Record("put_Linear"); }
  HRESULT put_Curve(const std::uint8_t*, const std::uint16_t*) override { return Record("put_Curve"); }
  HRESULT put_ColorMatrix(const double [9]) override { return Record("put_ColorMatrix"); }
  HRESULT put_InitWBGain(const std::uint16_t [3]) override { return Record("put_InitWBGain"); }
  HRESULT put_BlackBalance(const std::uint16_t [3]) override { return Record("put_BlackBalance"); }
  HRESULT get_BlackBalance(std::uint16_t [3]) override { return Record("get_BlackBalance"); }
  HRESULT put_ABBAuxRect(const VondraRect*) override { return Record("put_ABBAuxRect"); }
  HRESULT get_ABBAuxRect(VondraRect*) override { return Record("get_ABBAuxRect"); }
  HRESULT get_PixelFormat(int*) override { return Record("get_PixelFormat"); }
  HRESULT put_PixelFormat(int) override { return Record("put_PixelFormat"); }
  HRESULT FfcOnce() override { return Record("FfcOnce"); }
  HRESULT get_FfcStatus(int*) override { return Record("get_FfcStatus"); }
  HRESULT put_FfcStatus(int) override { return Record("put_FfcStatus"); }
  HRESULT IoControl(unsigned, unsigned, int, int*) override { return Record("IoControl"); }
  HRESULT DfcOnce() override { return Record("DfcOnce"); }
  HRESULT get_DfcStatus(int*) override { return Record("get_DfcStatus"); }
  HRESULT put_DfcStatus(int) override { return Record("put_DfcStatus"); }
  HRESULT put_RealTime(int) override { return Record("put_RealTime"); }
  HRESULT get_RealTime(int*) override { return Record("get_RealTime"); }
  HRESULT Flush() override { return Record("Flush"); }
  HRESULT put_Negative(int) override { return Record("put_Negative"); }
  HRESULT get_Negative(int*) override { return Record("get_Negative"); }
  // The buffer is not filled on a read and not inspected on a write, which holds for the UART and
  // pipe operations as well.
  HRESULT read_EEPROM(int, std::uint8_t*, std::uint32_t) override { return Record("read_EEPROM"); }
  HRESULT write_EEPROM(int, const std::uint8_t*, std::uint32_t) override { return Record("write_EEPROM"); }
  HRESULT read_UART(std::uint8_t*, std::uint32_t) override { return Record("read_UART"); }
  HRESULT write_UART(const std::uint8_t*, std::uint32_t) override { return Record("write_UART"); }
  // The path is dropped, so a test can confirm the export or import call but not which file it
  // named.
  HRESULT DfcExport(const vondra_char16*) override { return Record("DfcExport"); }
  HRESULT DfcImport(const vondra_char16*) override { return Record("DfcImport"); }
  HRESULT FfcExport(const vondra_char16*) override { return Record("FfcExport"); }
  HRESULT FfcImport(const vondra_char16*) override { return Record("FfcImport"); }
  HRESULT read_Pipe(std::uint32_t, void*, std::uint32_t) override { return Record("read_Pipe"); }
  HRESULT write_Pipe(std::uint32_t, const void*, std::uint32_t) override { return Record("write_Pipe"); }
  HRESULT feed_Pipe(std::uint32_t) override { return Record("feed_Pipe"); }
  HRESULT get_MaxAutoExpoTimeAGain(std::uint32_t*, std::uint16_t*) override { return Record("get_MaxAutoExpoTimeAGain"); }
  HRESULT put_MinAutoExpoTimeAGain(std::uint32_t, std::uint16_t) override { return Record("put_MinAutoExpoTimeAGain"); }
  HRESULT get_MinAutoExpoTimeAGain(std::uint32_t*, std::uint16_t*) override { return Record("get_MinAutoExpoTimeAGain"); }
  HRESULT get_FocusMotor(VondraFocusMotor*) override { return Record("get_FocusMotor"); }
  HRESULT get_FinalSize(int*, int*) override { return Record("get_FinalSize"); }
  HRESULT put_LevelRangeV2(std::uint16_t, const VondraRect*, const std::uint16_t [4], const std::uint16_t [4]) override { return Record("put_LevelRangeV2"); }
  HRESULT get_LevelRangeV2(std::uint16_t*, VondraRect*, std::uint16_t [4], std::uint16_t [4]) override { return Record("get_LevelRangeV2"); }
  HRESULT get_RawFormat(std::uint32_t*, std::uint32_t*) override { return Record("get_RawFormat"); }
  HRESULT get_ModelFlags(std::uint64_t*) override { return Record("get_ModelFlags"); }
  HRESULT put_RoiN(const std::uint32_t*, const std::uint32_t*, const std::uint32_t*, const std::uint32_t*, std::uint32_t) override { return Record("put_RoiN"); }
  HRESULT get_AutoExpoRange(std::uint32_t*, std::uint32_t*, std::uint16_t*, std::uint16_t*) override { return Record("get_AutoExpoRange"); }
  HRESULT get_DeviceCount() override { return Record("get_DeviceCount"); }
  HRESULT put_SelfTrigger(const VondraSelfTrigger*) override { return Record("put_SelfTrigger"); }
  HRESULT get_SelfTrigger(VondraSelfTrigger*) override { return Record("get_SelfTrigger"); }
  HRESULT get_PixelFormatSupport(signed char, int*) override { return Record("get_PixelFormatSupport"); }
  HRESULT put_XY(int, int) override { return Record("put_XY"); }
  HRESULT FpncOnce() override { return Record("FpncOnce"); }
  HRESULT get_FpncStatus(int*) override { return Record("get_FpncStatus"); }
  HRESULT put_FpncStatus(int) override { return Record("put_FpncStatus"); }
  HRESULT FpncExport(const vondra_char16*) override { return Record("FpncExport"); }
  HRESULT FpncImport(const vondra_char16*) override { return Record("FpncImport"); }
  HRESULT get_BinningNumber() override { return Record("get_BinningNumber"); }
  // The string pointer is not set, so the caller must not print or compare it unless it was
  // initialised first.
  HRESULT get_BinningValue(unsigned, const char**) override { return Record("get_BinningValue"); }
  HRESULT get_BinningMethod(unsigned, const char**) override { return Record("get_BinningMethod"); }
  HRESULT get_Binning(const char**, const char**) override { return Record("get_Binning"); }
  HRESULT put_Binning(const char*, const char*) override { return Record("put_Binning"); }
  HRESULT put_RoiMode(int, std::uint32_t, std::uint32_t) override { return Record("put_RoiMode"); }
  HRESULT get_RoiMode(int*, std::uint32_t*, std::uint32_t*) override { return Record("get_RoiMode"); }
  HRESULT put_PrivateCallback(VondraRawFrameHook, void*) override { return Record("put_PrivateCallback"); }
  HRESULT GetHistogramV2(VondraHistogramCallbackV2, void*) override { return Record("GetHistogramV2"); }
  HRESULT VenReq(int, std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t, void*, std::uint32_t, std::uint32_t*) override { return Record("VenReq"); }
  HRESULT get_FrameStats(std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*) override { return Record("get_FrameStats"); }
  HRESULT export_Cfg(const char*) override { return Record("export_Cfg"); }
  HRESULT ResetDefect() override { return Record("ResetDefect"); }
  HRESULT AAF(int, int, int*) override { return Record("AAF"); }
  HRESULT get_DeviceListValue(signed char, std::uint32_t*) override { return Record("get_DeviceListValue"); }
  // Logged under its own name, apart from read_EEPROM, so Count can tell which of the two routes a
  // call took.
  HRESULT RdEEPROM(std::uint32_t, std::uint8_t*, std::uint32_t) override { return Record("RdEEPROM"); }
  HRESULT WrEEPROM(std::uint32_t, const std::uint8_t*, std::uint32_t) override { return Record("WrEEPROM"); }
  HRESULT get_LensInfo(VondraLensInfo*) override { return Record("get_LensInfo"); }
  HRESULT get_AFState(VondraAfState*) override { return Record("get_AFState"); }
  HRESULT put_AFMode(std::uint32_t, int, std::uint32_t, std::uint32_t) override { return Record("put_AFMode"); }
  HRESULT put_AFRoi(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override { return Record("put_AFRoi"); }
  HRESULT put_AFAperture(int) override { return Record("put_AFAperture"); }
  HRESULT put_AFFMPos(int) override { return Record("put_AFFMPos"); }
  HRESULT SetHwEvent(std::uint16_t, std::uint32_t, std::uint32_t) override { return Record("SetHwEvent"); }
  HRESULT get_AFRoi(std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*) override { return Record("get_AFRoi"); }
  HRESULT query_Value(const char*) override { return Record("query_Value"); }
  // Returns null whatever answer holds, and frees nothing.
  void* Destroy(std::uint32_t) override { Record("Destroy"); return {}; }
  // The HRESULT passed in is not echoed; the result is answer as elsewhere.
  HRESULT StartCamera(std::uint8_t, HRESULT) override { return Record("StartCamera"); }
  void StopCamera() override { Record("StopCamera"); }
  void StillCapture(std::uint8_t, int, int) override { Record("StillCapture"); }
  // Returns null, not the result record passed in, and leaves that record and the event untouched.
  VondraStillResult* GrabStill(VondraStillResult*, void*, void*, int, int, platform::Event*, std::uint8_t) override { Record("GrabStill"); return {}; }
 private:
  // The order is deliberate for tests: the call is logged first, so it can be found even when it
  // ends in an exception, and answer is returned only if raise is empty.
  HRESULT Record(const char* op, std::vector<std::int64_t> args = {}) {
    calls.push_back({op, std::move(args)});
    if (raise) std::rethrow_exception(raise);
    return answer;
  }
  // Notes the arguments, inspects the record, logs the call and then answers pullAnswer. The image
  // buffer is never written, so only its address and format can be checked.
  HRESULT Pull(const char* op, std::uint32_t waitMs, void* buffer, int bits, int rowPitch, VondraFrameInfo* info) {
    // Assigned in the member order of PullRecordSeen, with the zero flag cleared until the record
    // has been looked at.
    seen = {waitMs, buffer, bits, rowPitch, info, false};
    if (info) {
      const VondraFrameInfo zero{};
      // The whole record is compared, so one leftover byte makes it false. This has to come before
      // pullInfo is copied in, or it would judge the fake's own data.
      seen.infoWasZero = std::memcmp(info, &zero, sizeof zero) == 0;
    }
    // The returned answer is ignored, but a set raise leaves from here, so the record is then
    // unwritten while seen is already filled.
    Record(op);
    // Like the camera, a failed pull leaves the record as it found it.
    if (pullAnswer >= 0 && info) *info = pullInfo;
    // Any non-negative result counts as success: S_FALSE, which is 1, fills the record, while
    // E_PENDING is negative and does not.
    return pullAnswer;
  }
};

}  // namespace vondra::test
