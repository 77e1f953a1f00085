// `BaseImpl`: the object behind every opened camera and accessory. It implements `ICam`
// and the companion interfaces, owns the per-camera store, and reaches the device (through
// its `DeviceOps`) and the control layer (`PlBase`) through pointers that the concrete
// class sets: those parts are base classes of the same object.
//
// The object is not reference counted; it ends only through `close`. Operations whose
// features are not built yet (options, presets, identity, firmware update, accessories)
// answer E_NOTIMPL from feature_defaults.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "camera/camera_callbacks.h"
#include "camera/camera_eeprom.h"
#include "camera/close_gate.h"
#include "camera/impl_callback.h"
#include "camera/stream_engine.h"
#include "camera/stream_host.h"
#include "device/roi_rect.h"
#include "platform/event.h"
#include "platform/wintypes.h"
#include "preset/preset_blob.h"
#include "vondra/icam.h"

namespace vondra {

class Cam;
class CUsb;
class DeviceOps;
struct DllCfg;
class Implcfg;
class PlBase;
class PresetList;
class CIo;
class SensorSettings;
class LensAfController;
class LensPort;
struct CameraModel;
struct OptionFamily;
struct OptionGate;
struct OptionRow;

// Temperature cache value meaning "none".
inline constexpr std::int16_t kNoCachedTemperature = 1001;

class BaseImpl : public ICam,
                 public IStillImage,
                 public ISerialNumber,
                 public IInternal,
                 public IPreset,
                 public ImplCallback,
                 public IVersion,
                 public IST4,
                 public IUpdate,
                 public IAF,
                 public StreamHost {
 public:
  // `config` is the configuration of the library that made the camera; it outlives it.
  BaseImpl(const CameraModel* model, std::unique_ptr<Implcfg> store, const DllCfg& config);
  virtual ~BaseImpl();
  BaseImpl(const BaseImpl&) = delete;
  BaseImpl& operator=(const BaseImpl&) = delete;

  // ---- IUnknown (one body behind every interface) ----
  HRESULT QueryInterface(const GUID& iid, void** object) override;
  std::uint32_t AddRef() override;
  std::uint32_t Release() override;

  // ---- ICam ----
  HRESULT put_Size(int width, int height) override;
  HRESULT get_Size(int* width, int* height) override;
  HRESULT put_eSize(unsigned index) override;
  HRESULT get_eSize(unsigned* index) override;
  HRESULT LevelRangeAuto() override;
  HRESULT GetHistogram(VondraHistogramCallback callback, void* ctx) override;
  HRESULT put_ExpoCallback(VondraExposureCallback callback, void* ctx) override;
  HRESULT get_AutoExpoEnable(int* enable) override;
  HRESULT put_AutoExpoEnable(int enable) override;
  HRESULT get_AutoExpoTarget(std::uint16_t* target) override;
  HRESULT put_AutoExpoTarget(std::uint16_t target) override;
  HRESULT AwbInit(VondraWhiteBalanceCallback callback, void* ctx) override;
  HRESULT put_AuxRectAll(const VondraRect* rect) override;
  HRESULT get_AuxRectAll(VondraRect* rect) override;
  HRESULT put_PipelineFlag(int flag) override;
  HRESULT get_PipelineFlag(int* flag) override;
  HRESULT put_VignetEnable(int enable) override;
  HRESULT get_VignetEnable(int* enable) override;
  HRESULT put_VignetAmount(double amount) override;
  HRESULT get_VignetAmount(double* amount) override;
  HRESULT put_VignetMidPoint(double midPoint) override;
  HRESULT get_VignetMidPoint(double* midPoint) override;
  HRESULT put_WhiteBalanceGain(const int gains[3]) override;
  HRESULT get_WhiteBalanceGain(int gains[3]) override;
  HRESULT put_Hue(int hue) override;
  HRESULT get_Hue(int* hue) override;
  HRESULT put_Saturation(int saturation) override;
  HRESULT get_Saturation(int* saturation) override;
  HRESULT put_Brightness(int brightness) override;
  HRESULT get_Brightness(int* brightness) override;
  HRESULT get_ExpoTime(std::uint32_t* time) override;
  HRESULT put_ExpoTime(std::uint32_t time) override;
  HRESULT get_ExpoAGain(std::uint16_t* gain) override;
  HRESULT put_ExpoAGain(std::uint16_t gain) override;
  HRESULT put_LevelRange(const std::uint16_t low[4], const std::uint16_t high[4]) override;
  HRESULT get_LevelRange(std::uint16_t low[4], std::uint16_t high[4]) override;
  HRESULT get_Contrast(int* contrast) override;
  HRESULT put_Contrast(int contrast) override;
  HRESULT get_Gamma(int* gamma) override;
  HRESULT put_Gamma(int gamma) override;
  HRESULT get_Chrome(int* mono) override;
  HRESULT put_Chrome(int mono) override;
  HRESULT get_VFlip(int* flip) override;
  HRESULT put_VFlip(int flip) override;
  HRESULT get_HFlip(int* flip) override;
  HRESULT put_HFlip(int flip) override;
  HRESULT put_Speed(std::uint16_t speed) override;
  HRESULT get_Speed(std::uint16_t* speed) override;
  HRESULT get_MaxSpeed() override;
  HRESULT put_HZ(int mode) override;
  HRESULT get_HZ(int* mode) override;
  HRESULT put_Mode(int skip) override;
  HRESULT get_Mode(int* skip) override;
  HRESULT put_ChromeCallback(VondraChromeCallback callback, void* ctx) override;
  HRESULT get_ExpTimeRange(std::uint32_t* minimum, std::uint32_t* maximum, std::uint32_t* standard) override;
  HRESULT get_ExpoAGainRange(std::uint16_t* minimum, std::uint16_t* maximum, std::uint16_t* standard) override;
  HRESULT get_ResolutionNumber() override;
  HRESULT get_Resolution(unsigned index, int* width, int* height) override;
  HRESULT put_TempTint(int temp, int tint) override;
  HRESULT get_TempTint(int* temp, int* tint) override;
  HRESULT put_VignetAmountInt(int amount) override;
  HRESULT get_VignetAmountInt(int* amount) override;
  HRESULT put_VignetMidPointInt(int midPoint) override;
  HRESULT get_VignetMidPointInt(int* midPoint) override;
  HRESULT AwbOnce(VondraTempTintCallback callback, void* ctx) override;
  HRESULT put_AWBAuxRect(const VondraRect* rect) override;
  HRESULT get_AWBAuxRect(VondraRect* rect) override;
  HRESULT put_AEAuxRect(const VondraRect* rect) override;
  HRESULT get_AEAuxRect(VondraRect* rect) override;
  HRESULT get_MonoMode() override;
  HRESULT put_MaxAutoExpoTimeAGain(std::uint32_t maxTime, std::uint16_t maxGain) override;
  HRESULT get_RealExpoTime(std::uint32_t* time) override;
  HRESULT get_MaxBitDepth() override;
  HRESULT get_HighBitDepth(int* high) override;
  HRESULT put_BitDepthFlag(int flag) override;
  HRESULT get_Temperature(std::int16_t* temperature) override;
  HRESULT put_Temperature(std::int16_t temperature) override;
  HRESULT put_Roi(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) override;
  HRESULT get_Roi(std::uint32_t* x, std::uint32_t* y, std::uint32_t* width, std::uint32_t* height) override;
  HRESULT get_Fan(int* speed) override;
  HRESULT put_Fan(int speed) override;
  HRESULT get_Tec(int* on) override;
  HRESULT put_Tec(int on) override;
  HRESULT get_ResolutionRatio(unsigned index, int* numerator, int* denominator) override;
  HRESULT get_TecTarget(int* target) override;
  HRESULT put_TECTarget(int target) override;
  HRESULT get_Field() override;
  HRESULT get_PixelSize(unsigned index, float* x, float* y) override;
  HRESULT get_FanMaxSpeed() override;
  HRESULT get_FrameRate(std::uint32_t* frames, std::uint32_t* milliseconds, std::uint32_t* total) override;
  HRESULT putAccessoryOption(std::uint32_t code, int value) override;
  HRESULT get_Option(std::uint32_t code, int* value) override;
  // The option tables behind the camera-model switch, one per family.
  static const OptionFamily& StreamOptions();
  static const OptionFamily& ImageOptions();
  static const OptionFamily& DeviceOptions();
  HRESULT put_Linear(const std::uint8_t* table8, const std::uint16_t* table16) override;
  HRESULT put_Curve(const std::uint8_t* table8, const std::uint16_t* table16) override;
  HRESULT put_ColorMatrix(const double matrix[9]) override;
  HRESULT put_InitWBGain(const std::uint16_t gains[3]) override;
  HRESULT put_BlackBalance(const std::uint16_t levels[3]) override;
  HRESULT get_BlackBalance(std::uint16_t levels[3]) override;
  HRESULT AbbOnce(VondraBlackBalanceCallback callback, void* ctx) override;
  HRESULT put_ABBAuxRect(const VondraRect* rect) override;
  HRESULT get_ABBAuxRect(VondraRect* rect) override;
  HRESULT get_PixelFormat(int* format) override;
  HRESULT put_PixelFormat(int format) override;
  HRESULT FfcOnce() override;
  HRESULT get_FfcStatus(int* status) override;
  HRESULT put_FfcStatus(int status) override;
  HRESULT IoControl(unsigned line, unsigned type, int value, int* out) override;
  HRESULT DfcOnce() override;
  HRESULT get_DfcStatus(int* status) override;
  HRESULT put_DfcStatus(int status) override;
  HRESULT put_RealTime(int value) override;
  HRESULT get_RealTime(int* value) override;
  HRESULT Flush() override;
  HRESULT put_Negative(int negative) override;
  HRESULT get_Negative(int* negative) override;
  HRESULT put_LEDState(std::uint16_t led, std::uint16_t state, std::uint16_t period) override;
  HRESULT read_EEPROM(int address, std::uint8_t* buffer, std::uint32_t length) override;
  HRESULT write_EEPROM(int address, const std::uint8_t* buffer, std::uint32_t length) override;
  HRESULT read_UART(std::uint8_t* buffer, std::uint32_t length) override;
  HRESULT write_UART(const std::uint8_t* data, std::uint32_t length) override;
  HRESULT DfcExport(const vondra_char16* path) override;
  HRESULT DfcImport(const vondra_char16* path) override;
  HRESULT FfcExport(const vondra_char16* path) override;
  HRESULT FfcImport(const vondra_char16* path) override;
  HRESULT read_Pipe(std::uint32_t pipe, void* buffer, std::uint32_t length) override;
  HRESULT write_Pipe(std::uint32_t pipe, const void* data, std::uint32_t length) override;
  HRESULT feed_Pipe(std::uint32_t pipe) override;
  HRESULT get_MaxAutoExpoTimeAGain(std::uint32_t* maxTime, std::uint16_t* maxGain) override;
  HRESULT put_MinAutoExpoTimeAGain(std::uint32_t minTime, std::uint16_t minGain) override;
  HRESULT get_MinAutoExpoTimeAGain(std::uint32_t* minTime, std::uint16_t* minGain) override;
  HRESULT get_FocusMotor(VondraFocusMotor* record) override;
  HRESULT get_FinalSize(int* width, int* height) override;
  HRESULT put_LevelRangeV2(std::uint16_t mode, const VondraRect* roi, const std::uint16_t low[4], const std::uint16_t high[4]) override;
  HRESULT get_LevelRangeV2(std::uint16_t* mode, VondraRect* roi, std::uint16_t low[4], std::uint16_t high[4]) override;
  HRESULT get_RawFormat(std::uint32_t* fourcc, std::uint32_t* bitDepth) override;
  HRESULT trigger(std::uint16_t count) override;
  HRESULT get_ModelFlags(std::uint64_t* flags) override;
  HRESULT put_RoiN(const std::uint32_t* x, const std::uint32_t* y, const std::uint32_t* width, const std::uint32_t* height, std::uint32_t count) override;
  HRESULT put_AutoExpoRange(std::uint32_t maxTime, std::uint32_t minTime, std::uint16_t maxGain, std::uint16_t minGain) override;
  HRESULT get_AutoExpoRange(std::uint32_t* maxTime, std::uint32_t* minTime, std::uint16_t* maxGain, std::uint16_t* minGain) override;
  HRESULT get_DeviceCount() override;
  HRESULT put_SelfTrigger(const VondraSelfTrigger* record) override;
  HRESULT get_SelfTrigger(VondraSelfTrigger* record) override;
  HRESULT get_PixelFormatSupport(signed char index, int* format) override;
  HRESULT put_XY(int x, int y) override;
  HRESULT FpncOnce() override;
  HRESULT get_FpncStatus(int* status) override;
  HRESULT put_FpncStatus(int status) override;
  HRESULT FpncExport(const vondra_char16* path) override;
  HRESULT FpncImport(const vondra_char16* path) override;
  HRESULT get_BinningNumber() override;
  HRESULT get_BinningValue(unsigned index, const char** value) override;
  HRESULT get_BinningMethod(unsigned index, const char** method) override;
  HRESULT get_Binning(const char** value, const char** method) override;
  HRESULT put_Binning(const char* value, const char* method) override;
  HRESULT start(VondraDataCallbackV1 dataV1, VondraDataCallbackV2 dataV2, VondraDataCallbackV4 dataV4, VondraDataCallbackExt dataExt, VondraBufferProvider bufferProvider, void* dataCtx, VondraEventCallback event, VondraEventCallbackExt eventExt, void* eventCtx, void* window, std::uint32_t message) override;
  void stop() override;
  void close() override;
  // The first half of a close, for a closer that lets other calls leave before `close`:
  // later waiting calls are turned away, the waits inside end and the stream stops.
  void BeginClose();
  // Held around every rebuild of the stream, so that a rebuild never interleaves with the
  // start, stop or close of another caller.
  std::unique_lock<std::mutex> LockStartStop() { return std::unique_lock<std::mutex>(startStopLock_); }
  HRESULT snap(std::uint32_t resolution, std::uint32_t count, int raw, void* snapCtx) override;
  HRESULT pause(int pause) override;
  HRESULT put_RoiMode(int mode, std::uint32_t a, std::uint32_t b) override;
  HRESULT get_RoiMode(int* mode, std::uint32_t* a, std::uint32_t* b) override;
  HRESULT put_PrivateCallback(VondraRawFrameHook hook, void* ctx) override;
  HRESULT GetHistogramV2(VondraHistogramCallbackV2 callback, void* ctx) override;
  HRESULT put_Demosaic(VondraDemosaicCallback callback, void* ctx) override;
  HRESULT VenReq(int scramble, std::uint8_t request, std::uint8_t direction, std::uint16_t index, std::uint16_t value, void* data, std::uint32_t length, std::uint32_t* transferred) override;
  HRESULT get_FrameStats(std::uint32_t* frames, std::uint32_t* milliseconds, std::uint32_t* totalGrabbed, std::uint32_t* windowDelivered, std::uint32_t* totalDelivered) override;
  HRESULT export_Cfg(const char* path) override;
  const VondraModel* query_Model() override;
  HRESULT rwc_Flash(std::uint32_t action, std::uint32_t address, std::uint32_t length, void* buffer) override;
  HRESULT ResetDefect() override;
  HRESULT AAF(int action, int value, int* result) override;
  HRESULT get_DeviceListValue(signed char index, std::uint32_t* value) override;
  HRESULT RdEEPROM(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length) override;
  HRESULT WrEEPROM(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t length) override;
  HRESULT get_LensInfo(VondraLensInfo* info) override;
  HRESULT get_AFState(VondraAfState* state) override;
  HRESULT put_AFMode(std::uint32_t mode, int fixwd, std::uint32_t nearEnd, std::uint32_t farEnd) override;
  HRESULT put_AFRoi(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) override;
  HRESULT put_AFAperture(int index) override;
  HRESULT put_AFFMPos(int position) override;
  HRESULT pull_image_wait(std::uint32_t waitMs, void* buffer, int bits, int rowPitch, VondraFrameInfo* info) override;
  HRESULT pull_still_wait(std::uint32_t waitMs, void* buffer, int bits, int rowPitch, VondraFrameInfo* info) override;
  HRESULT triggersync(std::uint32_t waitMs, void* buffer, int bits, int rowPitch, VondraFrameInfo* info) override;
  HRESULT SetHwEvent(std::uint16_t event, std::uint32_t enable, std::uint32_t value) override;
  HRESULT get_AFRoi(std::uint32_t* x, std::uint32_t* y, std::uint32_t* width, std::uint32_t* height) override;
  HRESULT query_Value(const char* name) override;
  HRESULT query_Name(const char* name, void* buffer, int value) override;
  HRESULT set_Name(const char* name, const void* data, int value) override;
  HRESULT put_Process(VondraProcessCallback callback, void* ctx) override;
  void* Destroy(std::uint32_t flags) override;
  void StillCapture(std::uint8_t resolution, int enter, int raw) override;
  VondraStillResult* GrabStill(VondraStillResult* result, void* image, void* raw, int isp, int bits, platform::Event* stop, std::uint8_t resolution) override;

  // ---- IStillImage ----
  HRESULT put_StillSize(int width, int height) override;
  HRESULT get_StillSize(int* width, int* height) override;
  HRESULT put_eStillSize(unsigned index) override;
  HRESULT get_eStillSize(unsigned* index) override;
  HRESULT get_StillResolutionNumber() override;
  HRESULT get_StillResolution(unsigned index, int* width, int* height) override;

  // ---- ISerialNumber ----
  HRESULT get_SerialNumber(char* buffer) override;
  HRESULT get_ModelName(char* buffer) override;

  // ---- IInternal ----
  HRESULT get_ResolutionValue() override;
  HRESULT get_ResolutionValueAt(unsigned index) override;
  HRESULT put_ModeTime(int trigger, std::uint32_t time) override;
  HRESULT get_ModeTime(int trigger, std::uint32_t* time) override;
  HRESULT GetHistogramMode(VondraHistogramCallback callback, void* ctx, int mode) override;
  HRESULT put_ToneMode(int mode) override;
  HRESULT get_ToneMode(int* mode) override;

  // ---- IPreset ----
  int preset_Count() override;
  HRESULT preset_Name(vondra_char16* name) override;
  HRESULT preset_Get(int index, void* record) override;
  int preset_Save(const vondra_char16* name, double a, double b) override;
  HRESULT preset_Load(int index) override;
  int preset_Modify(int index, double a, double b) override;
  int preset_SetAll(const void* records, std::uint32_t count) override;

  // ---- ImplCallback ----
  void OnExposure() override;
  void OnStartCallback(int temp, int tint) override;
  void OnWhiteBalance(const int gains[3]) override;
  void OnChrome() override;
  void OnBlackBalance(const std::uint16_t levels[3]) override;
  void OnFfc() override;
  void OnDfc() override;
  void OnFpnc() override;

  // ---- IVersion ----
  HRESULT get_FwVersion(char* buffer) override;
  HRESULT get_HwVersion(char* buffer) override;
  HRESULT get_ProductionDate(char* buffer) override;
  HRESULT get_FpgaVersion(char* buffer) override;
  HRESULT get_Revision(std::uint16_t* revision) override;

  // ---- IST4 ----
  HRESULT ST4PlusGuide(std::uint32_t direction, std::uint32_t durationMs) override;
  HRESULT ST4PlusGuideState() override;

  // ---- IUpdate ----
  HRESULT FlashWrite(std::uint8_t area, const void* data, std::uint32_t length, std::uint32_t offset) override;
  HRESULT FlashBusy(std::uint8_t area) override;
  HRESULT FlashSelect(std::uint8_t chip) override;
  HRESULT FlashResetDevice() override;
  HRESULT FlashReloadFpga() override;
  HRESULT FlashRead(std::uint8_t area, void* buffer, std::uint32_t length, std::uint32_t offset) override;
  HRESULT FlashErase(std::uint8_t area, std::uint32_t block) override;
  HRESULT bFWWrite(std::uint32_t length, const void* data) override;
  HRESULT bFWRead(std::uint32_t length, void* buffer) override;
  HRESULT FlashProgramSpi(std::uint32_t action, const void* image, VondraProgressCallback progress, void* ctx) override;
  // The same with the bytes the image may occupy: its own length field must lie inside them.
  HRESULT ProgramFpga(std::uint32_t action, std::span<const std::uint8_t> image, VondraProgressCallback progress,
                      void* ctx);

  // ---- IAF ----
  HRESULT WriteReg(std::uint16_t reg, std::uint16_t value) override;
  HRESULT ReadReg(std::uint16_t reg, std::uint16_t* value) override;
  HRESULT WriteEEPROM(std::uint32_t address, const std::uint8_t* buffer, std::uint32_t length) override;
  HRESULT ReadEEPROM(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length) override;

  // ---- services shared by the operations ----
  // Opens the device if its open was deferred; the open result.
  HRESULT CheckOpen() override;
  // Writes "heartbeattimeout" from the heartbeat mode (network cameras).
  HRESULT ApplyHeartbeat();
  // The first-open sequence every camera constructor runs once.
  HRESULT FirstOpen();
  // The open description in the log.
  void log();
  // Restores the region of interest stored for the current resolution and bin factors.
  void LoadRoi();
  // RPC_E_WRONG_THREAD when called on one of the started camera's own threads.
  HRESULT CheckWrongThread();
  // The complementary-colour conversion of a raw frame of `bytes` bytes, done only for
  // G/M/C/Y models; false when it was not done.
  bool ConvertGmcyFrame(std::uint8_t* data, std::size_t bytes, std::uint32_t width, std::uint32_t height,
                        std::uint8_t pixelFormat) override;
  // Raises a camera event through the event callbacks given at start, on the calling
  // thread (or the callback thread, when one runs).
  void EvtCallback(std::uint32_t code, std::uint32_t length = 0, const void* data = nullptr) override;

  // ---- streaming (stream_start.cpp, stream_loops.cpp, frame_delivery.cpp) ----
  // stop() with its answer: RPC_E_WRONG_THREAD on one of the camera's own threads (a
  // callback), where stopping would wait for the calling thread itself; else S_OK.
  HRESULT TryStop();
  // The inner steps of start and stop, also used alone to rebuild the stream without
  // restarting the sensor.
  HRESULT startStep(bool startCamera);
  void stopStep();
  void SaveSizeKeys();
  HRESULT SetDdrRealtime();
  // The stream machinery: threads, front and back buffers, counters, snaps.
  StreamEngine& Stream() { return engine_; }

  // ---- state other parts read ----
  const CameraModel* Model() const { return model_; }
  Implcfg* Store() const { return store_.get(); }
  const DllCfg& LibraryConfig() const override { return config_; }
  // The device classes behind the operations, for tests that look inside; null when the
  // device is of another class.
  Cam* Device() const;
  CUsb* UsbDevice() const;
  // The lens controller of a model with a lens port, made at the first open (null
  // otherwise); camera/lens_accessors.cpp.
  LensAfController* Lens() const { return lens_.get(); }
  // Hands a lens message (type 3 or 4) to the controller; false when there is none or the
  // message is of another type.
  bool LensMessage(const std::uint8_t* message, std::size_t length) override;
  PlBase* Control() const { return control_; }
  // The sensor and device settings beside the control layer; null without one.
  SensorSettings* Sensor() const { return sensor_.get(); }
  // The device's open result: E_UNEXPECTED until the device has been opened.
  HRESULT OpenResult() const;
  bool Started() const override { return started_; }
  bool IsAccessory() const;
  bool IsUsbModel() const;
  // The control layer's preset list, following the store's white-balance mode; null
  // without a control layer (camera_presets.cpp).
  PresetList* Presets();
  // The factory state beside the default preset: regions, binning, trigger mode; raises
  // the defaults-restored event.
  void ResetDefaults();
  // What loading a preset does to a running stream: a full stop and start of the device,
  // a rebuild of the threads and pipeline only, or nothing.
  enum class PresetInterruption { kNone, kRestart, kFullStop };
  PresetInterruption PresetLoadInterruption(int index, const PresetItem& item);
  // The 56-byte transfer statistics record (device_data.cpp).
  static constexpr std::size_t kStatRecordBytes = 56;
  void GetStat(std::uint8_t* record);
  // The FourCC of the raw format with the mosaic moved to start at column x, row y; 0 when none.
  std::uint32_t RawFourCC(int x, int y) const;
  // The I/O-line object of a model with I/O lines on USB, made at first use; null otherwise.
  CIo* Io();
  // The serial port of a camera without I/O lines: the device's own read or write.
  HRESULT DeviceUart(std::uint8_t* buffer, std::uint32_t length, bool write);
  // Puts back the I/O-line settings the store kept, once at the first open.
  void RestoreIoLines();
  // Frame size in pixels of the current resolution over the hardware bin factors.
  std::uint32_t BinnedWidth() const override;
  std::uint32_t BinnedHeight() const override;

  // Raw output from the per-camera store: 0 off, 1 raw, -1 the second raw form.
  int RawMode() const override;

  // Heartbeat mode of network cameras (option 90): 1 off, 2 on, else on while a
  // debugger is attached.
  int heartbeatMode = 0;
  // A multi-region list is in force on the device.
  bool multiRoiActive = false;
  bool dumpConfigOnStop = true;

 protected:
  // Called by the concrete constructor once its parts exist.
  // `usbTransport`: the device sits on USB (its user EEPROM window starts higher).
  void BindParts(DeviceOps* device, PlBase* control, bool usbTransport);

 private:
  HRESULT CheckAccessoryGate() const;

  // ---- option switch (options_dispatch.cpp) ----
  // The camera-model switch behind putAccessoryOption/get_Option. Each table below answers
  // the codes it lists and nullopt for any other code; a code no table lists is E_INVALIDARG.
  HRESULT putOption(std::uint32_t code, int value);
  HRESULT getOption(std::uint32_t code, int* value);
  // Stream, threading and bookkeeping options (options_stream.cpp).
  std::optional<HRESULT> PutStreamOption(std::uint32_t code, int value);
  std::optional<HRESULT> GetStreamOption(std::uint32_t code, int* value);
  // Image, format and pipeline options, with the raw black level 0x80000015 (options_image.cpp).
  std::optional<HRESULT> PutImageOption(std::uint32_t code, int value);
  std::optional<HRESULT> GetImageOption(std::uint32_t code, int* value);
  // Device and hardware options, with the indexed families (options_device.cpp).
  std::optional<HRESULT> PutDeviceOption(std::uint32_t code, int value);
  std::optional<HRESULT> GetDeviceOption(std::uint32_t code, int* value);
  // A row's gate, then (put) its range, then its operation.
  bool GatePasses(const OptionGate& gate) const;
  HRESULT RunPut(const OptionRow& row, std::uint32_t code, int value);
  HRESULT RunGet(const OptionRow& row, std::uint32_t code, int* value);

  // ---- BEGIN stream option state (owned by options_stream.cpp) ----
  // Option 5: the histogram callback runs for every frame, not once.
  bool continuousHistogram_ = false;
  // ---- END stream option state ----
  // ---- BEGIN image option state (owned by options_image.cpp) ----
  // Trigger mode 2 taken as external plus software (option 11 with 3). The device keeps
  // the mode byte itself; this flag rides beside it.
  bool triggerMix_ = false;
  // Runs `change` between stopStep and startStep when the camera is started (the sensor
  // keeps running), else at once. RPC_E_WRONG_THREAD on one of the camera's threads,
  // with nothing changed; a failed start step stops the camera and is returned.
  template <class F>
  HRESULT RestartAround(F&& change);
  HRESULT PutTriggerOption(int value);
  HRESULT PutBitDepthOption(int value);
  HRESULT PutPixelFormatOption(int value);
  HRESULT PutBinningOption(int value);
  HRESULT PutRotateOption(int value);
  HRESULT PutBlackLevelOption(int value, bool sensorScale);
  HRESULT GetBlackLevelOption(int* value, bool sensorScale);
  // ---- END image option state ----
  // ---- BEGIN device option state (owned by options_device.cpp) ----
  // Frame-memory depth (-1 to 1); 1 keeps the device's real-time mode on.
  std::int32_t ddrDepth_ = 0;
  // Exposure pre and post delay, line pre and post delay, as the device last took them.
  std::uint32_t delays_[4] = {};
  // The cooler's voltage limit the device last took; none yet: the model's default.
  std::optional<std::uint32_t> tecVoltageMax_;
  std::uint8_t mechanicalShutter_ = 0;
  // The zero-offset switch of devices that subtract the offset themselves.
  std::uint8_t deviceZeroOffset_ = 0;
  // Motor positions, one per motor.
  std::vector<std::int32_t> motorPositions_;
  // Timed triggers, nanoseconds since 1970 (UTC): the table's size, and the entries set
  // so far (every other entry is 0), so a large count costs nothing until used.
  struct TimedTriggerEntry {
    std::uint32_t index;
    std::uint64_t ns;
  };
  std::uint32_t timedTriggerCount_ = 0;
  std::vector<TimedTriggerEntry> timedTriggers_;
  // The device's capability word (device/device_caps.h); 0 without a device.
  std::uint32_t DeviceCaps() const;
  std::uint64_t TimedTriggerEntryAt(std::uint32_t index) const;
  void SetTimedTriggerEntry(std::uint32_t index, std::uint64_t ns);
  HRESULT PutPreciseFrameRate(int value);
  HRESULT PutSequencerEntry(bool gain, std::uint32_t index, int value);
  HRESULT GetSequencerEntry(bool gain, std::uint32_t index, int* value);
  HRESULT PutTimedTrigger(bool high, std::uint32_t index, int value);
  HRESULT PutHwEventOption(std::uint32_t type, int value);
  HRESULT GetHwEventOption(std::uint32_t type, int* value);
  HRESULT PutMotorPosition(std::uint32_t index, int value);
  HRESULT PutDdrDepth(int value);
  HRESULT GetTecVoltageOption(int* value);
  HRESULT PutDelay(std::uint32_t code, int value);
  HRESULT GetTimedTrigger(bool high, std::uint32_t index, int* value);
  // HDR k/b and threshold: the HDR conversion gain or an HDR pixel format, and the device bit.
  bool HdrKbGate() const;
  // Bandwidth: precise frame rate, not on the frame-grabber back ends.
  bool BandwidthGate() const;
  // ---- END device option state ----
  // ---- BEGIN property state (owned by properties.cpp) ----
  // The pipeline flag (0/1) of put_PipelineFlag.
  std::int32_t pipelineFlag_ = 0;
  // White balance by temperature and tint, else by RGB gains; fixed when the camera opened.
  bool TempTintMode() const;
  // The largest black-balance level the current format takes.
  std::uint32_t BlackBalanceMaximum() const;
  // ---- END property state ----
  HRESULT ReadTemperature(std::int16_t* value);

  // The simple event callback of window-message delivery (context: the camera object).
  static void HwndCallbackEntry(unsigned code, void* context);
  void StopStream();
  // Writes the device's region (the list, when one is in force) and clears its pending mark.
  void WriteDeviceRegion();
  int CurrentBinValueIndex(const std::vector<std::uint32_t>& values) const;

  const CameraModel* model_;
  const DllCfg& config_;
  std::unique_ptr<Implcfg> store_;
  DeviceOps* device_ = nullptr;
  // The device sits on USB: it takes its region again at start, counts packets, has a
  // bridge revision and may read its cooler's target.
  bool usbTransport_ = false;
  PlBase* control_ = nullptr;
  std::unique_ptr<SensorSettings> sensor_;
  std::unique_ptr<CIo> io_;
  CameraEeprom eeprom_;

  std::atomic<bool> started_{false};
  std::atomic<bool> deviceLost_{false};
  std::uint32_t stillIndex_ = 0;
  // Start, stop and close of one camera never overlap (they join threads).
  std::mutex startStopLock_;
  // The calls that may wait; close shuts it and waits for them before the object goes.
  CloseGate gate_;

  // Temperature cache, tenths of a degree, with the tick of the reading.
  std::int16_t temperatureCache_ = kNoCachedTemperature;
  std::uint32_t temperatureTime_ = 0;
  std::atomic<bool> temperatureBusy_{false};

  std::unique_ptr<CameraCallbacks> callbacks_;

  std::vector<std::uint8_t> conversionBuffer_;

  // The lens port and its controller (shared_ptr: destroyed where the types are known).
  void StartLens();
  void StopLens();
  std::shared_ptr<LensPort> lensPort_;
  std::shared_ptr<LensAfController> lens_;

  // Declared last: its threads end before the parts they use go.
  StreamEngine engine_;
};

}  // namespace vondra
