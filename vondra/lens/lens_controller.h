// `LensAfController`: the driver of an EF-mount lens on a camera's lens port. A worker
// thread identifies the lens, keeps its focal length and aperture range current, moves
// focus and aperture to the targets the host sets, and runs one-shot and continuous
// auto-focus by hill-climbing the camera's focus measure (af_search.cpp).
//
// The camera reports lens motion (message type 3) and focus samples over the AF
// rectangle (type 4) from its own thread; the host's AF operations set the mode and the
// targets from theirs. Those fields are atomics or sit behind the message lock; the
// lens record is copied out under the record lock. Every wait checks the running flag,
// so Stop ends all loops within one sleep period.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "lens/lens_port.h"
#include "lens/lens_table.h"
#include "platform/wintypes.h"

namespace vondra {

// Lens registers.
namespace lens_reg {
inline constexpr std::uint16_t kStart1 = 0x3001, kStart2 = 0x3002, kCalibrated = 0x3003, kStart4 = 0x3004,
                               kStart5 = 0x3005, kStart6 = 0x3006, kRequestId = 0x3007, kRequestStatus = 0x300A,
                               kRequestFocal = 0x300B, kRequestAperture = 0x300C, kRequestMotor = 0x300D,
                               kRequestValues = 0x300E, kIdentified = 0x300F, kApertureOpen = 0x3010,
                               kApertureClose = 0x3011, kApertureStep = 0x3012, kDriveLow = 0x3013,
                               kDriveHigh = 0x3014, kFocusMove = 0x3015, kIdentifyEnd = 0x3016, kRoiFollows = 0x3030,
                               kRoiX = 0x3031, kRoiY = 0x3032, kRoiWidth = 0x3033, kRoiHeight = 0x3034,
                               kReady = 0x3100, kId = 0x3108, kFocalMin = 0x3109, kFocalMax = 0x310A,
                               kStatus = 0x310E, kFocal = 0x3110, kWidest = 0x3113, kNarrowest = 0x3114,
                               kMotor = 0x3116, kValueA = 0x3118, kValueB = 0x3119, kWaitMode = 0x311A;
inline constexpr std::uint16_t kReadyValue = 0x91;
inline constexpr std::uint16_t kPersistentWait = 0x6666;
}  // namespace lens_reg

// Modes and result codes as the host sees them.
namespace af {
inline constexpr std::int32_t kIdentify = 0, kManual = 1, kOneShot = 2, kContinuous = 3, kReturnManual = 4, kIdle = 5;
inline constexpr std::int32_t kFocused = 1, kNoPeak = 2, kLowGuard = 3, kHighGuard = 4, kRoiChanged = 5,
                              kModeChanged = 7, kRunning = 8;
}  // namespace af

// The 48-byte lens record as `get_LensInfo` hands it out.
#pragma pack(push, 1)
struct LensInfoRecord {
  std::uint16_t id = 0;
  std::uint8_t reserved = 0;
  std::uint8_t lockFlag = 0;
  std::uint16_t focalMax = 0;
  std::uint16_t focal = 0;
  std::uint16_t focalMin = 0;
  std::int16_t highEnd = 0;
  std::int16_t position = 0;
  std::int16_t lowEnd = 0;
  std::uint16_t valueA = 0;
  std::uint16_t valueB = 0;
  std::int8_t aperture = 0;
  std::uint8_t widest = 0;
  std::uint8_t narrowest = 0;
  std::uint8_t apertureIndex = 0;
  std::int32_t target = 0;
  std::uint32_t apertureCount = 0;
  const char* const* apertureNames = nullptr;
  const char* lensName = nullptr;
};
#pragma pack(pop)
static_assert(sizeof(LensInfoRecord) == 48, "the record crosses the interface as 48 bytes");

struct AfStateRecord {
  std::int32_t mode = 0;
  std::int32_t result = 0;
  bool ready = false;
};

class LensAfController {
 public:
  // Starts the worker. `gige`: the camera reports no motion messages while moving, so
  // moves end by time; it also makes the port wait for readiness without giving up.
  LensAfController(LensPort& port, bool gige);
  ~LensAfController();
  LensAfController(const LensAfController&) = delete;
  LensAfController& operator=(const LensAfController&) = delete;

  // Ends every loop and joins the worker; safe to call twice.
  void Stop();

  // A lens message from the camera (type 3 motion, type 4 focus sample); others ignored.
  void OnLensMessage(const std::uint8_t* message, std::size_t length);

  // ---- host fields ----
  // 0 to 4; E_INVALIDARG above.
  HRESULT SetMode(std::uint32_t mode, bool fixedWorkingDistance, std::uint32_t nearEnd, std::uint32_t farEnd);
  void SetApertureIndex(std::uint8_t index) { apertureIndex_.store(index); }
  // A position relative to the low travel end.
  void SetTargetPosition(std::int32_t relative);
  // 0 a rectangle is set, 1 cleared.
  void SetRoiState(std::int32_t state) { roiState_.store(state); }
  // The AF rectangle packed: width bits 0-15, height 16-31, x 32-47, and the vertical
  // offset counted from the bottom edge in 48-63.
  void SetRoi(std::uint64_t packed) { roi_.store(packed); }
  std::uint64_t Roi() const { return roi_.load(); }
  AfStateRecord State() const;
  // The continuous monitor's state: 1 watching the reference taken after a search, 2 the
  // weight moved, 4 the scene changed, 5 the rectangle changed, 6 zooming.
  std::int32_t MonitorState() const { return subState_.load(); }
  // With the high end and the position relative to the low end, the low end as 0.
  LensInfoRecord Info() const;


 private:
  // ---- worker and lens access (lens_controller.cpp) ----
  void Worker();
  bool Running() const { return running_.load(); }
  void Write(std::uint16_t reg, std::uint16_t value);
  void Read(std::uint16_t reg, std::uint16_t& out);
  void WaitReady();
  void Command(std::uint16_t reg, std::uint16_t value);  // write, then WaitReady
  void Pause(std::uint32_t ms);
  void ClearMotion();
  // The end-stop flag of the motion that ended.
  bool WaitMove();
  void ReadMotor();
  void ReadApertureRange();
  void ReadStatus();
  void ReadFocal();
  bool MoveFocus(bool drive, int direction, std::int32_t steps);
  void OnEndStop();
  void WaitSample();
  void DiscardSamples();
  void Identify();
  void BuildApertureList();
  void ManualLoop();
  void OpenAperture();
  void PickCurve();
  std::int32_t Position() const;
  void SetPosition(std::int32_t p);

  // ---- auto-focus search (af_search.cpp) ----
  struct Sample {
    int direction = 0;
    std::int32_t position = 0;
    double value = 0;
  };
  void InitSearch();
  void RunAutoFocus();
  void CoarseScan(std::int32_t startMode);
  void FineSearch(std::int32_t startMode);
  void RecordSample();
  void StepFine();
  void Reverse();
  void EvaluatePeak();
  static bool FlatMeasure(const std::vector<double>& values);
  void Settle(std::int32_t startMode);
  void ContinuousMonitor();
  void ZoomCheck();
  bool StuckAt(std::int32_t position);
  bool ModeChanged(std::int32_t startMode) const;
  bool SceneChanged(double value) const;
  std::int32_t TravelLeft() const;

  LensPort& port_;
  const bool gige_;
  bool persistentWait_ = false;
  std::atomic<bool> running_{true};
  // The worker's failure once it ended by throwing; S_OK while it runs.
  std::atomic<HRESULT> fault_{S_OK};
  std::thread worker_;

  // Host fields.
  std::atomic<std::int32_t> mode_{af::kIdle};
  std::atomic<std::int32_t> request_{af::kIdle};
  std::atomic<std::int32_t> result_{0};
  std::atomic<bool> ready_{false};
  std::atomic<bool> fixedWd_{false};
  std::atomic<std::uint32_t> near_{0};
  std::atomic<std::uint32_t> far_{0};
  std::atomic<std::uint8_t> apertureIndex_{0};
  std::atomic<std::int32_t> target_{0};
  std::atomic<std::int32_t> roiState_{2};
  std::atomic<std::uint64_t> roi_{0};

  // Messages from the camera.
  mutable std::mutex messageLock_;
  bool motionWaiting_ = false;
  std::uint8_t motion_[5] = {};  // position high, low, moving, flags, reserved
  double focusValue_ = 0;
  double focusWeight_ = 0;
  std::uint32_t sequence_ = 0;

  // The lens record (written by the worker, copied out by the host).
  mutable std::mutex recordLock_;
  LensInfoRecord record_;

  // Worker-only state.
  std::vector<std::uint8_t> apertures_;
  std::uint8_t manualWidest_ = 0;
  bool endStop_ = false;
  std::uint32_t consumed_ = 0;
  double sampleValue_ = 0;
  double sampleWeight_ = 0;
  double previousWeight_ = 0;
  const LensRecord* lens_ = nullptr;
  LensFocusCurve curve_{};
  bool hasCurve_ = false;
  std::uint16_t focal_ = 0;

  // Search state.
  std::int32_t low_ = 0, high_ = 0, lowGuard_ = 0, highGuard_ = 0;
  int direction_ = 1;
  int reversals_ = 0;
  bool reversalAllowed_ = false;
  std::int32_t step_ = 20;
  std::int32_t fineStep_ = 20, fineMax_ = 60, coarseMin_ = 150, coarseMax_ = 1500;
  double fNumber_ = 1;
  std::int32_t phase_ = 0;
  Sample samples_[5];
  std::uint32_t sampleCount_ = 0;
  std::vector<double> buffer_;
  std::size_t maxIndex_ = 0;
  std::int32_t maxPosition_ = 0;
  double maxValue_ = 0;
  int stuck_ = 0;
  std::int32_t lastPosition_ = -1;
  double remembered_ = 0;
  bool lastComparisonFell_ = false;
  std::atomic<std::int32_t> subState_{0};
  double referenceValue_ = 0;
  double referenceWeight_ = 0;
  int zoomCount_ = 0;
  int subCount_ = 0;
  std::uint16_t zoomFocal_ = 0;
};

}  // namespace vondra
