// `PlBase`: the device-independent control layer of a camera. It stands between the
// camera object and the device (`Cam`): it keeps the control state (exposure limits and
// current values, auto-exposure limits, pixel format, speed, cooling and sensor
// options), loads it from the per-camera store at the first open and writes it back,
// owns the image pipeline in its 8-bit or 16-bit form and gives it the hooks through
// which it reaches the device and the caller.
//
// Every device class derives from `Cam` and from `PlBase`; the control layer reaches
// the device through `device` and never owns it. One file per concern:
//   pl_base.cpp          construction, first open, stored settings
//   pipeline_owner.cpp   pipeline creation and replacement, pixel formats, stream preparation
//   exposure.cpp         exposure time, gain and auto exposure
//   colour_balance.cpp   white and black balance, colour matrix, statistics rectangles, ISP set-up
//   level_range.cpp      software, hardware and automatic level range
//   device_settings.cpp  the device settings sent at start
//
// Threads: setters run on the caller's thread, the frame hooks and the pipeline's hooks
// on the camera's threads. Whatever the pipeline thread reads of the pipeline is written
// under the pipeline's settings lock; the layer's own members are not locked.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "control/pipeline_bindings.h"
#include "device/cam.h"
#include "device/defect_tables.h"
#include "device/front_buffer.h"
#include "device/roi_rect.h"
#include "models/camera_model.h"
#include "pipeline/library_services.h"
#include "pipeline/pipeline.h"
#include "pipeline/pipeline_model.h"
#include "pipeline/settings_access.h"
#include "platform/wintypes.h"
#include "preset/preset_list.h"

namespace vondra {

class Implcfg;
struct DllCfg;

inline constexpr std::uint8_t kPixelFormatCount = 20;

// Name of a pixel format code ("RAW8" .. "RAW10PACK"), "unknown" beyond 19.
const char* PixelFormatName(std::uint8_t format);
// The HDR formats, 14 to 18.
constexpr bool IsHdrFormat(std::uint8_t format) { return format >= 14 && format <= 18; }

// The focus-motor record the control layer hands the camera object (range and position).
using DeviceEventRecord = VondraFocusMotor;
static_assert(sizeof(DeviceEventRecord) == 28, "the record crosses the interface as 28 bytes");

// Settings taken from a pipeline that is being replaced.
struct PipelineCarry {
  PipelineSettings settings{};
  std::uint16_t blackBalance[3] = {};
};

// The frame trailer of hardware level-range models: offsets after the pixel data.
inline constexpr std::size_t kLevelTrailerLow = 2112;
inline constexpr std::size_t kLevelTrailerHigh = 2120;
inline constexpr std::size_t kLevelTrailerValid = 2129;

// The hardware bin factors chosen for the device.
struct BinFactors {
  std::uint8_t horizontal = 1;
  std::uint8_t vertical = 1;
};

class PlBase {
 public:
  // `device` is the device side of the same camera and `config` the configuration of the
  // library that made it; both must outlive the layer.
  PlBase(const CameraModel* model, Implcfg* store, Cam* device, const DllCfg& config);
  virtual ~PlBase();
  PlBase(const PlBase&) = delete;
  PlBase& operator=(const PlBase&) = delete;

  // ---- virtual operations, in this order ----
  virtual HRESULT OpenUSB();
  virtual HRESULT SetSpeed(std::uint16_t speed, bool force);
  // The device family reads one frame of `width` x `height` into the buffer: 1 a frame,
  // 0 none, negative a failure (the grab results of CUsb::UsbGrabFrame).
  virtual int GrabFrameHook(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop);
  virtual void EnableIspStages();
  virtual bool LoadDefectsAtStart();
  virtual void SetLightFrequency(std::uint8_t mode);
  virtual void OnDefectData(const std::uint8_t* data, std::uint32_t length);
  virtual int GetEventRecord(DeviceEventRecord* record);
  virtual const char* GetSerialText();
  virtual HRESULT CopySerial(char* dest);
  // The static defect table of a resolution for the frame step, or null when there is
  // none; `view` then describes it for as long as the returned handle is held.
  virtual std::shared_ptr<const void> FrameDefectTable(std::uint8_t resolution, bool ispInUse, DefectTable& view);

  // ---- frame hooks of the camera's threads (frame_hooks.cpp) ----
  // Reads one frame through GrabFrameHook and counts it; the hook's result.
  int GrabFrame(FrontBuffer& frame, std::int32_t width, std::int32_t height, platform::Event* stop);
  // Stamps the regions, the cropped flags and the pixel format; clears the frame information.
  void FillFrameRoi(FrontBuffer& frame);
  // Static defect correction of a raw (unpacked) frame.
  void RunPipeline(FrontBuffer& frame);
  // The grab thread's per-frame step: defects, then auto exposure.
  void OnFrame(FrontBuffer& frame);
  // A raw frame as the pipeline thread hands it over: `data` (`bytes` in its block) holds
  // samples of `pixelFormat` (unpacked, binned and cropped to `roi` when one is given).
  struct RawFrameIn {
    std::uint8_t* data = nullptr;
    std::size_t bytes = 0;
    std::uint8_t pixelFormat = 0;
    const RoiRect* roi = nullptr;
    std::uint8_t binFactor = 1;
    bool still = false;
    const VondraFrameInfo* info = nullptr;
  };
  // Where the image of a frame goes: `image` in the pipeline's output kind; `image16`, may
  // be null, an extra 16-bit image of a deep frame whose output kind is 8-bit.
  struct FrameDestination {
    std::uint8_t* image = nullptr;
    std::uint16_t* image16 = nullptr;
  };
  // The one way a frame enters the pipeline, at either sample depth: picks the pipeline by
  // the frame's sample depth and the driver by the model and pixel format, and runs it.
  // E_UNEXPECTED without a frame, an image or a pipeline of the frame's depth; E_NOTIMPL
  // for YUV formats without a conversion.
  HRESULT ProcessFrame(const RawFrameIn& frame, const FrameDestination& destination);
  // The requested region's size when one is set, else the current frame size; both over
  // the software bin factor.
  std::pair<std::int32_t, std::int32_t> GetFrameSize() const;
  bool IsHighBitFormat() const;

  // ---- lifecycle ----
  void PlbFirstOpen1();
  void PlbFirstOpen2();
  void FlushCfg();

  // ---- static defect tables ----
  // Reads the device's defect tables and serial number once (S_FALSE when already
  // loaded, E_FAIL when the device has none or they do not parse).
  HRESULT PlbInitDefect();
  // Drops every table and offset copy and the pipeline's prepared defect lists.
  void DefectClear();
  HRESULT ReapplyModeTime();
  bool LoadModeTimes(bool trigger, std::uint32_t& value);
  void RequestHistogram();

  // ---- pipeline ownership and stream preparation ----
  void PlbNew(const PipelineCarry* carry);
  bool PlbInit(std::uint8_t newFormat, bool prestLoad);
  void PlbSwitchPipeline(std::uint8_t newFormat, bool prestLoad, bool started);
  void EpfPixelFormat(std::uint32_t res);
  void PresetPixelFormat(std::uint8_t oldFormat);
  void PutPixelFormat(std::uint8_t newFormat, bool started);
  void InitPipeLineStep1(std::uint8_t res);
  void InitPipeLineStep2();
  // On a device with its own defect correction: sends the pipeline's defect switch and level.
  void SendHwDefect();
  // Stops the band threads (camera stop).
  void StopPipeline();

  // ---- exposure, gain and auto exposure ----
  HRESULT SetExpoTime(std::uint32_t time);
  HRESULT SetExpoGain(std::uint16_t gain);
  HRESULT SetAutoExpoEnable(std::uint32_t on);
  HRESULT SetAutoExpoTarget(std::uint8_t target);
  HRESULT SetAutoExpoRange(std::uint32_t maxTime, std::uint32_t minTime, std::uint16_t maxGain, std::uint16_t minGain);
  HRESULT SetMaxAutoExpoTimeGain(std::uint32_t maxTime, std::uint16_t maxGain);
  HRESULT SetMinAutoExpoTimeGain(std::uint32_t minTime, std::uint16_t minGain);
  HRESULT SetAePercent(std::uint8_t percent);
  HRESULT SetAntiShutter(std::uint8_t mode);
  HRESULT PlbSetAntiShutter(std::uint8_t mode);
  HRESULT PL_SetLightFrquency(std::uint8_t mode);
  HRESULT ExpoTime(bool force);
  HRESULT ExpoGain(std::uint16_t gain, bool force);
  HRESULT ExpoBoth(std::uint16_t gain);
  HRESULT CallExpoTime();
  HRESULT CallExpoGain();
  HRESULT CallExpoBoth();
  HRESULT PlbSetExpoTime(std::uint32_t time);
  HRESULT PlbSetExpoGain(std::uint16_t gain);
  HRESULT GetExpoTime(std::uint32_t* out);
  std::uint32_t GetExpoTime();
  // The exposure time in force: the pipeline's, rounded to flicker periods, through the
  // device's real-time conversion, clamped to the exposure range.
  std::uint32_t EffectiveExpoTime();
  // Runs one auto-exposure step on a raw frame (the grab thread's frame hook).
  void RunAutoExposure(const void* samples, const RoiRect* roi, const PipelineFrameInfo* info);

  // ---- white balance, black balance, colour matrix, statistics rectangles ----
  HRESULT SetTempTint(std::int32_t temp, std::int32_t tint);
  HRESULT GetTempTint(std::int32_t* temp, std::int32_t* tint);
  HRESULT PutWhiteBalanceGain(const std::int32_t gains[3]);
  HRESULT GetWhiteBalanceGain(std::int32_t gains[3]);
  void InitWBGain();
  void SetColorMatrix();
  static void NormalizeMatrixRows(double matrix[9]);
  void LoadBlackBalance(std::uint16_t out[3], std::uint8_t format);
  void SaveBlackBalance(const std::uint16_t in[3], std::uint8_t format);
  HRESULT PutBlackBalance(const std::uint16_t levels[3]);
  HRESULT SetAuxRectAll(const RoiRect& rect);
  HRESULT SetAEAuxRect(const RoiRect& rect);
  HRESULT SetAWBAuxRect(const RoiRect& rect);
  HRESULT SetABBAuxRect(const RoiRect& rect);
  void PushAERect();
  void PushAWBRect();
  void PushABBRect();
  void PushAuxRects();
  void IspSetup();
  // One-shot balances. The camera object installs a completion hook (called once on the
  // thread that measured, then cleared) and arms the request; the next raw frame is
  // measured. Arming answers E_UNEXPECTED without a pipeline.
  void SetTempTintDone(std::function<void(std::int32_t temp, std::int32_t tint)> done);
  void SetWbGainsDone(std::function<void(const std::int32_t gains[3])> done);
  void SetBlackBalanceDone(std::function<void(const std::uint16_t levels[3])> done);
  HRESULT ArmWhiteBalanceOnce();
  HRESULT ArmBlackBalanceOnce();

  // ---- level range ----
  HRESULT SetLevelRangeV2(std::int16_t mode, const RoiRect* rect, const std::uint16_t* low, const std::uint16_t* high);
  HRESULT GetLevelRangeV2(std::int16_t* mode, RoiRect* rect, std::uint16_t* low, std::uint16_t* high);
  // The software levels (low bytes of each value; a pair not in order means the full
  // range); the level table is rebuilt unless the camera applies the range itself.
  HRESULT PutLevelRange(const std::uint16_t low[4], const std::uint16_t high[4]);
  void LevelRangeAuto();
  static void CalcLevelRangeAuto(const float* hist0, const float* hist1, const float* hist2, const float* hist3,
                                 std::uint8_t low[4], std::uint8_t high[4]);
  // The level range a hardware level-range frame reports in its trailer. `data` holds
  // `bytes` bytes: width x height samples of `sampleBytes` bytes, then the trailer.
  // False when the trailer is missing, too short or not marked valid.
  bool HwLevelRangeFromFrame(const std::uint8_t* data, std::size_t bytes, const RoiRect* rect, std::int32_t width,
                             std::int32_t height, std::uint32_t sampleBytes);
  void SaveLevelRange(const std::uint8_t low[4], const std::uint8_t high[4]);

  // ---- device settings sent at start ----
  HRESULT PlbSetBandwidth(std::uint32_t value, bool precise);
  std::uint32_t GetPreciseMin();
  std::uint32_t GetPreciseMax();
  std::uint32_t FixPrecise(std::uint32_t value);
  HRESULT SetPrecise(std::uint32_t value);
  HRESULT PlbSetDenoise(std::uint8_t level);
  HRESULT SetUSM(std::uint32_t packed, bool force);
  HRESULT SendBlackLevel();
  HRESULT PlbCG(std::uint8_t value);
  // The black level a format takes: the stored one scaled to the format's depth.
  std::uint32_t BlackLevelForFormat() const;

  // ---- presets (presets.cpp) ----
  // Reads the preset list of the store's white-balance mode: 0, -1 (nothing stored) or the
  // reader's negative code.
  int LoadPresetList();
  void DefaultPreset(PresetItem& out);
  void MakePreset(PresetItem& out);
  // Brings every field the layer applies into its range; `res` decides the excluded formats.
  void SanitizePreset(PresetItem& item, std::uint32_t res);
  // Applies preset `index` (-1: the default preset); -1 without a pipeline or for an empty item.
  HRESULT ApplyPreset(int index);
  // The model's default pixel format when supported, else the lowest supported, else 0.
  std::uint8_t DefaultPixelFormat() const;
  PresetList presets;

  // ---- host hooks ----
  // The host's frame and demosaic hooks: kept for every new pipeline and handed to the
  // active one, both under the hook lock, so a hook set on a host thread while another
  // rebuilds the pipeline lands in whichever pipeline ends up active.
  void SetDemosaicHook(DemosaicHook hook, void* context);
  void SetFrameHook(FrameHook hook, void* context);

  // ---- pipeline access ----
  // Runs `f` on the active pipeline (8-bit first); E_UNEXPECTED when none exists.
  template <class F>
  HRESULT WithPipeline(F&& f) {
    if (pipe8) return f(*pipe8);
    if (pipe16) return f(*pipe16);
    return E_UNEXPECTED;
  }
  // Hands `read` a consistent copy of the active pipeline's settings record;
  // E_UNEXPECTED without a pipeline.
  template <class F>
  HRESULT ReadSettings(F&& read) {
    return WithPipeline([&](auto& p) {
      read(static_cast<const PipelineSettings&>(PL_Settings(p)));
      return S_OK;
    });
  }
  bool HasPipeline() const { return pipe8 != nullptr || pipe16 != nullptr; }
  // Frame size a pipeline is built for: the resolution over the bin factors, even.
  std::pair<std::int32_t, std::int32_t> FrameSize() const;
  // Whether the store's ISP mode lets the device's own processor do the work.
  bool IspInUse() const;
  bool StoreLoaded() const;
  bool InTriggerMode() const;
  // The active pipeline turns its images by 90 or 270 degrees (width and height swap).
  bool TurnsQuarter();
  std::uint8_t ModelDepth() const;
  // Takes the exposure limits of a resolution (its own entry, or the model's triple).
  void ExposureLimitsFor(std::uint8_t res);

  // ---- members ----
  // User curve (set through the options): copied into every new pipeline.
  std::uint64_t userCurveValue[2] = {};
  const std::uint8_t* userCurve8 = nullptr;
  const std::uint16_t* userCurve16 = nullptr;
  // The family's own output tone table (256 entries, not owned): the 8-bit pipeline's
  // table while the host has set none.
  const std::uint8_t* defaultTone8 = nullptr;

  const CameraModel* model;
  // The library configuration, read where it applies (never written here).
  const DllCfg& libraryConfig;
  bool tecBusy = false;
  Cam* device;
  Implcfg* store;
  bool hasDefectOffsets = false;

  std::array<bool, kPixelFormatCount> formatSupported{};
  std::uint8_t formatCount = 0;
  std::uint8_t pixelFormat = 0;
  bool aeInTrigger = false;
  bool preciseMode = false;
  bool defectsLoaded = false;
  // The defect tables read from the device, one per resolution, with their offset copies.
  DefectTables defects;
  std::uint8_t highFullwell = 0;
  std::uint8_t globalReset = 0;
  std::uint8_t lowPower = 0;
  std::uint8_t readoutMode = 0;
  std::uint8_t triggerCancelMode = 0;
  // Software zero offset: while on, delivery subtracts the model's zero-offset value from
  // the samples of formats deeper than 8 bits (models whose device cannot do it).
  std::uint8_t zeroOffset = 0;

  char serial[32] = {};
  std::int32_t serialLength = 0;

  std::int32_t wbGainInit[3] = {};
  double colorMatrix[9] = {};

  std::uint32_t expoMin = 0;
  std::uint32_t expoMax = 0;
  std::uint32_t expoDefault = 0;

  // Callback slots set by the camera object.
  std::function<void(std::uint32_t code)> eventSink;
  std::function<void()> exposureChanged;
  std::function<void()> unusedSlot;
  std::function<void()> passThrough[3];

  // One-shot completion callbacks, each called once and then cleared.
  std::function<void(std::int32_t temp, std::int32_t tint)> onTempTintDone;
  std::function<void(const std::int32_t gains[3])> onWbGainsDone;
  std::function<void(const std::uint16_t levels[3])> onBlackBalanceDone;
  HistogramCallback histogramCallback = nullptr;
  void* histogramContext = nullptr;
  std::uint8_t histogramFlag = 0;

  // Frame-rate limit copied into each new pipeline (off byte, rate).
  std::uint8_t frameRateOff = 0;
  std::uint32_t frameRate = 0;

  std::uint32_t rgbBits = 0;
  bool bgrOrder = true;
  bool useModelWbGains = true;
  bool useModelMatrix = true;
  bool flagD = true;
  bool upsideDown = true;
  bool started = false;
  // Set when a stream starts, read by the pipeline thread's colour hooks.
  std::atomic<bool> ispOn{false};

  // Device settings.
  std::uint8_t resolution = 0;
  BinFactors bin;
  // Index of the device's binning method in force (devices with method lists).
  std::uint8_t binMethodIndex = 0;
  std::uint16_t blackLevel = 0;
  std::uint16_t fanSpeed = 0;
  std::uint16_t speed = 0;
  // Written by the caller's setters and by the auto exposure on the pipeline thread:
  // the last writer wins.
  std::atomic<std::uint16_t> gain{0};
  std::uint16_t voltageBias = 0;
  std::uint16_t voltageBiasDefault = 0;
  std::uint8_t denoise = 0;
  std::uint8_t bandwidth = 100;
  std::uint8_t overclock = 0;
  std::uint8_t bitRange = 0;
  std::uint8_t seqTimestampMode = 0;
  std::uint8_t cds = 0;
  std::uint8_t tailLight = 1;
  std::uint8_t lane = 0;
  // Set by the host, read by the camera's threads for every frame.
  std::atomic<std::uint32_t> realTimeMode{0};
  std::uint32_t testPattern = 0;
  std::uint32_t preciseFrameRate = 0;
  std::uint8_t usmRadius = 2;
  std::uint8_t usmThreshold = 0;
  std::uint16_t usmStrength = 0;
  std::uint32_t tecOn = 0;
  std::uint32_t binSkipMode = 0;
  // Software bin factor (bit 7: average): set by the host, read by the pipeline thread.
  std::atomic<std::uint8_t> binning{1};
  std::int32_t tecTarget = 0;
  std::uint16_t heaterLevel = 0;
  std::uint16_t lightSourceLevel = 0;
  std::atomic<std::uint32_t> lastExpoTime{0};
  // Held from reading the values to send until the device has them, so a late auto-exposure
  // step cannot overwrite the device with values the caller has replaced in the meantime.
  std::mutex exposureSendMutex;
  std::uint32_t triggerModeTime = 0;
  std::uint32_t videoModeTime = 0;
  std::uint32_t aeMaxTime = 0;
  std::uint32_t aeMinTime = 0;
  std::uint16_t aeMaxGain = 0;
  std::uint16_t aeMinGain = 0;
  std::int16_t levelRangeMode = 0;
  std::int16_t levelRangeSaveCount = 0;
  RoiRect hwLevelRect;
  std::uint16_t hdrKDefault = 0, hdrBDefault = 0, hdrThresholdDefault = 0;
  std::uint16_t hdrK = 0, hdrB = 0, hdrThreshold = 0;
  std::uint32_t lowPowerTime = 0;

  // Sequencer tables.
  std::vector<std::uint32_t> seqExpoTimes;
  std::vector<std::uint16_t> seqGains;

  std::uint32_t grabCount = 0;

  // At most one exists at a time.
  PipelinePtr<std::uint8_t> pipe8;
  PipelinePtr<std::uint16_t> pipe16;

 protected:
  // The store as the pipeline sees it (null without a store).
  std::unique_ptr<ImplcfgSettingsStore> pipelineStore_;
  // Exposure limits handed to the pipeline (minimum, maximum, default).
  std::uint32_t expoRange_[3] = {};
  // Library services handed to each new pipeline; the layer's own over its library
  // configuration unless a test sets others.
  LibraryServices* services_ = nullptr;
  mutable ProcessLibraryServices ownServices_;

 public:
  // Tests give the layer their own services (log capture, processor count).
  void SetLibraryServices(LibraryServices* services) { services_ = services; }
  LibraryServices& Services() const;

 private:
  PipelineParams BuildParams(const PipelineCarry* carry, PipelineModel& model) const;
  void InstallHooks(PipelineHooks& hooks);
  std::uint32_t OutputKind() const;
  bool UsbModel() const;
  void LoadStoredSettings();
  void SendNetworkSettings();
  template <class T>
  void TakeCarry(Pipeline<T>& p, PipelineCarry& carry, std::uint8_t newFormat, bool prestLoad);
  template <class T>
  void SetPipelineLevels(Pipeline<T>& p, const std::uint8_t low[4], const std::uint8_t high[4], bool rebuild);
  // Guards the one-shot completion callbacks: set on the caller's thread, taken on the
  // pipeline thread.
  std::mutex oneShotLock_;
  // Drops the active pipeline under the hook lock.
  void DropPipelines();
  struct HostHooks {
    DemosaicHook demosaic = nullptr;
    void* demosaicContext = nullptr;
    FrameHook frame = nullptr;
    void* frameContext = nullptr;
  };
  // Guards hostHooks_ and every change of pipe8/pipe16, so the hook setters may reach the
  // active pipeline from any host thread.
  std::mutex hookLock_;
  HostHooks hostHooks_;
};

// The settings reader for callers whose control layer may be missing: E_UNEXPECTED
// without one.
template <class F>
HRESULT ReadSettings(PlBase* pl, F&& read) {
  return pl ? pl->ReadSettings(std::forward<F>(read)) : E_UNEXPECTED;
}

}  // namespace vondra
