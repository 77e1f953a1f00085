/*
 * Runs the lens from one worker thread, which sends register commands and waits for the lens to
 * answer. Host calls leave a mode, target or aperture index in atomics, and lens messages are
 * copied under messageLock_; the worker picks both up by polling. Focus moves outside calibration
 * go through MoveFocus, which waits for the motion message, updates the position and discards
 * older focus samples. Identify measures the travel and builds the lens data that the manual loop
 * and the searches rely on. The record that Info reports is shared under recordLock_.
 */
#include "lens/lens_controller.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "base/worker_guard.h"
#include "platform/clock.h"

namespace vondra {

namespace {

constexpr std::uint32_t kReadyPollMs = 5;
constexpr int kReadyAttempts = 5;
constexpr std::uint32_t kGigeMoveQuietMs = 100;
constexpr int kCalibrationDrives = 6;
// The search code has its own constant of this value. Its targets near the travel ends match the
// guards set here only while both are equal.
constexpr std::int32_t kGuardInset = 40;
constexpr std::uint8_t kMotionMessage = 3;
constexpr std::uint8_t kSampleMessage = 4;
constexpr std::uint8_t kEndStopBit = 0x10;
constexpr std::uint8_t kLockBit = 0x80;
constexpr std::uint16_t kApertureOpenValue = 0x1380;
constexpr std::uint16_t kApertureCloseValue = 0x137F;

}  // namespace

LensAfController::LensAfController(LensPort& port, bool gige) : port_(port), gige_(gige), persistentWait_(gige) {
  buffer_.reserve(500);
  // A worker that throws leaves the lens where it stands: no further request is taken (each
  // answers the failure) and the state says not ready.
  worker_ = std::thread([this] {
    if (const HRESULT why = RunWorker("lens", [this] { Worker(); }); FAILED(why)) {
      fault_.store(why);
      ready_.store(false);
      mode_.store(af::kManual);
    }
  });
}

LensAfController::~LensAfController() { Stop(); }

// The worker's loops poll running_, so clearing it lets the join finish. The joinable test allows
// a second call, such as the destructor's after an explicit Stop. The worker itself must not call
// this, as it would join itself.
void LensAfController::Stop() {
  VONDRA_LOG_DEBUG("%s: <--", "fini");
  running_.store(false);
  if (worker_.joinable()) worker_.join();
  VONDRA_LOG_DEBUG("%s: -->", "fini");
}

// ---- host side -----------------------------------------------------------------------------------

void LensAfController::OnLensMessage(const std::uint8_t* m, std::size_t length) {
  if (!m || length == 0) return;
  std::lock_guard lock(messageLock_);
  // Only the newest message of each kind is kept; an unread one is overwritten.
  if (m[0] == kMotionMessage && length >= 6) {
    std::memcpy(motion_, m + 1, sizeof motion_);
    motionWaiting_ = true;
  } else if (m[0] == kSampleMessage && length >= 17) {
    std::uint64_t sum = 0;
    std::uint32_t weight = 0;
    std::uint32_t sequence = 0;
    // The fields lie at unaligned offsets 1, 9 and 13, so they are copied and not cast. A sum of
    // 24000000 over weight 12000 gives a focus value of 2000.
    std::memcpy(&sum, m + 1, sizeof sum);
    std::memcpy(&weight, m + 9, sizeof weight);
    std::memcpy(&sequence, m + 13, sizeof sequence);
    // Returning before sequence_ changes also keeps WaitSample waiting for a usable sample.
    if (weight == 0) return;  // no measure over an empty rectangle
    focusValue_ = static_cast<double>(sum) / weight;
    focusWeight_ = weight;
    sequence_ = sequence;
  }
}

HRESULT LensAfController::SetMode(std::uint32_t mode, bool fixedWorkingDistance, std::uint32_t nearEnd,
                                  std::uint32_t farEnd) {
  if (mode > static_cast<std::uint32_t>(af::kReturnManual)) return E_INVALIDARG;
  if (const HRESULT why = fault_.load(); FAILED(why)) return why;
  VONDRA_LOG_DEBUG("%s: mode = %u, fixwd = %d, near = %u, far = %u", "AF_Set_Mode", mode,
                   fixedWorkingDistance ? 1 : 0, nearEnd, farEnd);
  // The search parameters are stored before mode_ and request_, so a worker that sees the new
  // request also sees its range.
  fixedWd_.store(fixedWorkingDistance);
  near_.store(nearEnd);
  far_.store(farEnd);
  mode_.store(static_cast<std::int32_t>(mode));
  request_.store(static_cast<std::int32_t>(mode));
  return S_OK;
}

void LensAfController::SetTargetPosition(std::int32_t relative) {
  std::lock_guard lock(recordLock_);
  // Hosts count from the low end, the worker in lens positions: with lowEnd 12, a request for 300
  // becomes 312. Info does the reverse for highEnd and position.
  target_.store(relative + record_.lowEnd);
}

AfStateRecord LensAfController::State() const { return {mode_.load(), result_.load(), ready_.load()}; }

LensInfoRecord LensAfController::Info() const {
  std::lock_guard lock(recordLock_);
  LensInfoRecord out = record_;
  out.highEnd = static_cast<std::int16_t>(record_.highEnd - record_.lowEnd);
  out.position = static_cast<std::int16_t>(record_.position - record_.lowEnd);
  out.lowEnd = 0;
  out.apertureIndex = apertureIndex_.load();
  out.target = target_.load();
  return out;
}

// ---- worker --------------------------------------------------------------------------------------

void LensAfController::Worker() {
  while (Running()) {
    switch (request_.load()) {
      case af::kIdentify:
        // The follow-up request is stored before the work begins. A SetMode call during the run
        // then overwrites it and is served next; storing it afterwards would lose that call.
        request_.store(af::kReturnManual);
        Identify();
        break;
      case af::kManual:
        ManualLoop();
        break;
      case af::kOneShot:
        request_.store(af::kReturnManual);
        RunAutoFocus();
        // A search ended by a changed rectangle runs again once a rectangle is set; a
        // new mode also ends the wait.
        while (Running() && result_.load() == af::kRoiChanged && mode_.load() == af::kOneShot) {
          Pause(100);
          if (roiState_.load() == 0) RunAutoFocus();
        }
        // Keeps the target at the place where the search left the lens.
        target_.store(Position());
        break;
      case af::kContinuous:
        request_.store(af::kReturnManual);
        RunAutoFocus();
        if (result_.load() != af::kModeChanged) ContinuousMonitor();
        break;
      case af::kReturnManual:
        request_.store(af::kManual);
        mode_.store(af::kManual);
        break;
      default:
        break;
    }
    Pause(100);
  }
}

void LensAfController::Pause(std::uint32_t ms) {
  // Running is checked only before the sleep, so Stop may have to wait for a whole pause, 500 ms
  // at the longest.
  if (Running()) platform::SleepMs(ms);
}

void LensAfController::Write(std::uint16_t reg, std::uint16_t value) { (void)port_.WriteReg(reg, value); }

void LensAfController::Read(std::uint16_t reg, std::uint16_t& out) {
  std::uint16_t v = 0;
  if (SUCCEEDED(port_.ReadReg(reg, &v))) out = v;  // a failed read keeps the previous value
}

// Only successful reads that show "not ready" are counted; failed reads are retried without limit.
// Without persistentWait_ the fifth such read gives up after about 20 ms of sleep, and callers are
// not told. With it, only the ready value or a stop ends the wait.
void LensAfController::WaitReady() {
  int counted = 0;
  while (Running()) {
    std::uint16_t v = 0;
    if (SUCCEEDED(port_.ReadReg(lens_reg::kReady, &v))) {
      if (v == lens_reg::kReadyValue) return;
      if (!persistentWait_ && ++counted >= kReadyAttempts) return;
    }
    platform::SleepMs(kReadyPollMs);
  }
}

void LensAfController::Command(std::uint16_t reg, std::uint16_t value) {
  Write(reg, value);
  WaitReady();
}

std::int32_t LensAfController::Position() const {
  std::lock_guard lock(recordLock_);
  return record_.position;
}

void LensAfController::SetPosition(std::int32_t p) {
  std::lock_guard lock(recordLock_);
  record_.position = static_cast<std::int16_t>(p);
}

void LensAfController::ClearMotion() {
  std::lock_guard lock(messageLock_);
  motionWaiting_ = false;
}

bool LensAfController::WaitMove() {
  std::uint32_t start = platform::GetTickCount();
  while (Running()) {
    {
      std::unique_lock lock(messageLock_);
      if (motionWaiting_) {
        // On GigE a 1 in this byte does not end the wait; it restarts the quiet timer.
        if (gige_ && motion_[2] == 1) {
          motionWaiting_ = false;
          start = platform::GetTickCount();
        } else {
          // The position comes high byte first: 1 and 44 give 300. The message lock is released
          // before SetPosition takes recordLock_, so the two are not nested.
          const std::int32_t p = (motion_[0] << 8) | motion_[1];
          const bool endStop = (motion_[3] & kEndStopBit) != 0;
          motionWaiting_ = false;
          lock.unlock();
          SetPosition(p);
          return endStop;
        }
      } else if (gige_ && platform::GetTickCount() - start > kGigeMoveQuietMs) {
        lock.unlock();
        ReadMotor();
        return endStop_;
      }
    }
    platform::SleepMs(1);
  }
  return endStop_;
}

void LensAfController::ReadMotor() {
  Command(lens_reg::kRequestMotor, 0xC000);
  // The command asks for a fresh value and waits before the register is read. Starting from the
  // known position means a failed read changes nothing.
  std::uint16_t p = static_cast<std::uint16_t>(Position());
  Read(lens_reg::kMotor, p);
  SetPosition(static_cast<std::int16_t>(p));
  VONDRA_LOG_DEBUG("%s: %hu", "CL_Get_Focus_Motor_Cur", p);
}

void LensAfController::ReadApertureRange() {
  Command(lens_reg::kRequestAperture, 0xB000);
  std::lock_guard lock(recordLock_);
  std::uint16_t widest = record_.widest, narrowest = record_.narrowest;
  Read(lens_reg::kWidest, widest);
  Read(lens_reg::kNarrowest, narrowest);
  record_.widest = static_cast<std::uint8_t>(widest);
  record_.narrowest = static_cast<std::uint8_t>(narrowest);
}

void LensAfController::ReadStatus() {
  Command(lens_reg::kRequestStatus, 0x9000);
  std::uint16_t status = 0;
  Read(lens_reg::kStatus, status);
  std::lock_guard lock(recordLock_);
  // The flag is 0 or 0x80, not 1, so test it for non-zero. A failed read clears it, since status
  // starts at 0.
  record_.lockFlag = static_cast<std::uint8_t>(status & kLockBit);
}

void LensAfController::ReadFocal() {
  Command(lens_reg::kRequestFocal, 0xA000);
  std::uint16_t f = focal_;
  Read(lens_reg::kFocal, f);
  focal_ = f;
  std::lock_guard lock(recordLock_);
  record_.focal = f;
}

void LensAfController::OnEndStop() {
  ReadMotor();
  const std::int32_t p = Position();
  // Moving the target to the stop keeps ManualLoop from pushing against it again.
  target_.store(p);
  // The half of the travel tells which end was hit. With ends 0 and 2000, a stop at 1990 sets
  // high_ to 1990 and highGuard_ to 1950.
  if (p > (low_ + high_) / 2) {
    high_ = p;
  } else {
    low_ = p;
  }
  lowGuard_ = low_ + kGuardInset;
  highGuard_ = high_ - kGuardInset;
  std::lock_guard lock(recordLock_);
  record_.lowEnd = static_cast<std::int16_t>(low_);
  record_.highEnd = static_cast<std::int16_t>(high_);
}

// With drive set the lens runs towards an end stop and steps is ignored. Otherwise it moves by
// steps, where direction 1 is up and a downward count is sent in two's complement: 20 down is
// 0xFFEC.
bool LensAfController::MoveFocus(bool drive, int direction, std::int32_t steps) {
  if (drive) {
    if (direction == 1) Write(lens_reg::kDriveHigh, 0x0500);
    else Write(lens_reg::kDriveLow, 0x0600);
  } else {
    Write(lens_reg::kFocusMove, static_cast<std::uint16_t>(direction == 1 ? steps : -steps));
  }
  Pause(5);
  endStop_ = WaitMove();
  // Samples that arrived before the move ended are skipped, so the next WaitSample returns one
  // received afterwards.
  DiscardSamples();
  if (endStop_) OnEndStop();
  return endStop_;
}

void LensAfController::DiscardSamples() {
  std::lock_guard lock(messageLock_);
  consumed_ = sequence_;
}

// Blocks until a sample newer than the last one used arrives, then takes the latest and skips
// those in between. On a stop it returns with the old sample values in place.
void LensAfController::WaitSample() {
  for (;;) {
    {
      std::lock_guard lock(messageLock_);
      if (sequence_ != consumed_) {
        previousWeight_ = sampleWeight_;
        sampleValue_ = focusValue_;
        sampleWeight_ = focusWeight_;
        consumed_ = sequence_;
        break;
      }
    }
    if (!Running()) return;
    platform::SleepMs(1);
  }
  // This is how a changed rectangle reaches a running search: both search loops test for phase 3.
  if (roiState_.load() != 2) phase_ = 3;
}

void LensAfController::OpenAperture() {
  Command(lens_reg::kApertureOpen, kApertureOpenValue);
  std::lock_guard lock(recordLock_);
  record_.aperture = static_cast<std::int8_t>(record_.widest);
}

void LensAfController::Identify() {
  // Read first, because it decides how long each Command below waits for the lens.
  if (!persistentWait_) {
    std::uint16_t mode = 0;
    Read(lens_reg::kWaitMode, mode);
    if (mode == lens_reg::kPersistentWait) persistentWait_ = true;
  }
  Command(lens_reg::kStart1, 0x0900);
  Command(lens_reg::kStart2, 0x0B00);
  Command(lens_reg::kStart4, 0x0D00);
  Command(lens_reg::kStart5, 0x0E00);
  Command(lens_reg::kStart6, 0x0F00);

  Pause(1);
  Command(lens_reg::kRequestId, 0x800A);
  std::uint16_t id = 0, focalMin = 0, focalMax = 0;
  Read(lens_reg::kId, id);
  Read(lens_reg::kFocalMin, focalMin);
  Read(lens_reg::kFocalMax, focalMax);
  VONDRA_LOG_DEBUG("%s: id = %hu, min = %hu, max = %hu", "CL_Get_ID_Focal_Length_Min_Max", id, focalMin, focalMax);
  {
    std::lock_guard lock(recordLock_);
    record_.id = id;
    record_.focalMin = focalMin;
    record_.focalMax = focalMax;
  }
  Pause(1);
  Command(lens_reg::kIdentified, 0x500F);
  Pause(500);

  // Travel: drive to each end stop (a few tries each) and count from the low one.
  ClearMotion();
  for (int i = 0; i < kCalibrationDrives && Running(); ++i) {
    Write(lens_reg::kDriveHigh, 0x0500);
    if (WaitMove()) break;
  }
  const std::int32_t highRaw = Position();
  for (int i = 0; i < kCalibrationDrives && Running(); ++i) {
    Write(lens_reg::kDriveLow, 0x0600);
    if (WaitMove()) break;
  }
  const std::int32_t lowRaw = Position();
  Command(lens_reg::kCalibrated, 0x0C00);
  {
    std::lock_guard lock(recordLock_);
    // Positions are rebased to the low stop: raw stops at 2100 and 100 give a highEnd of 2000 and
    // a current position of 0.
    record_.highEnd = static_cast<std::int16_t>(highRaw - lowRaw);
    record_.position = static_cast<std::int16_t>(record_.position - lowRaw);
    record_.lowEnd = 0;
  }

  Pause(1);
  ReadApertureRange();
  // Needs the range just read, because it records the widest value as the current aperture.
  OpenAperture();
  Pause(50);

  Pause(1);
  ReadFocal();
  Pause(1);
  Command(lens_reg::kRequestValues, 0xC200);
  {
    std::uint16_t a = 0, b = 0;
    Read(lens_reg::kValueA, a);
    Read(lens_reg::kValueB, b);
    std::lock_guard lock(recordLock_);
    record_.valueA = a;
    record_.valueB = b;
  }
  Pause(1);
  ReadStatus();
  Pause(1);
  Command(lens_reg::kIdentifyEnd, 0xF000);
  Pause(1);

  BuildApertureList();

  {
    std::lock_guard lock(recordLock_);
    low_ = record_.lowEnd;
    high_ = record_.highEnd;
    // The target starts at the current position so that no move is pending.
    target_.store(record_.position);
    fNumber_ = FNumberOfCode(record_.aperture);
  }
  lowGuard_ = low_ + kGuardInset;
  highGuard_ = high_ - kGuardInset;
  apertureIndex_.store(0);

  lens_ = FindLens(id);
  {
    std::lock_guard lock(recordLock_);
    record_.lensName = lens_ ? lens_->name : nullptr;
  }
  PickCurve();
}

void LensAfController::PickCurve() {
  hasCurve_ = false;
  curve_ = {};
  if (!lens_) return;
  for (const LensFocusCurve& c : lens_->curves) {
    // Takes the first curve at or above the current focal length, so the table's order matters.
    // With curves for 24, 50 and 70, focal length 35 takes the one for 50 and stamps it 35, which
    // RunAutoFocus compares later. Above the last curve there is none.
    if (c.focalLength >= focal_) {
      curve_ = c;
      curve_.focalLength = focal_;
      hasCurve_ = true;
      return;
    }
  }
}

void LensAfController::BuildApertureList() {
  // The state says not ready while the list, index and names are being replaced.
  ready_.store(false);
  ReadApertureRange();
  std::uint8_t widest = 0, narrowest = 0;
  std::int8_t current = 0;
  {
    std::lock_guard lock(recordLock_);
    widest = record_.widest;
    narrowest = record_.narrowest;
    current = record_.aperture;
  }
  std::size_t first = 0;
  apertures_ = ApertureList(widest, narrowest, &first);
  const auto count = static_cast<std::uint8_t>(apertures_.size());
  // A chosen aperture stays chosen: the entry equal to the current one, or the first above it.
  if (apertureIndex_.load() != 0 && count > 0) {
    std::uint8_t index = static_cast<std::uint8_t>(count - 1);
    for (std::uint8_t i = 0; i < count; ++i) {
      if (apertures_[i] >= static_cast<std::uint8_t>(current)) {
        index = i;
        break;
      }
    }
    apertureIndex_.store(index);
  }
  // A current aperture outside the new range is moved to the nearer limit, and the index follows
  // to the first or last entry.
  if (static_cast<std::uint8_t>(current) < widest) {
    OpenAperture();
    Pause(50);
    apertureIndex_.store(0);
  } else if (static_cast<std::uint8_t>(current) > narrowest) {
    Command(lens_reg::kApertureClose, kApertureCloseValue);
    {
      std::lock_guard lock(recordLock_);
      record_.aperture = static_cast<std::int8_t>(narrowest);
    }
    Pause(50);
    apertureIndex_.store(count ? static_cast<std::uint8_t>(count - 1) : 0);
  }
  {
    std::lock_guard lock(recordLock_);
    record_.apertureCount = count;
    // The names start at the same entry as apertures_, so one index serves both.
    record_.apertureNames = ApertureNames() + first;
  }
  manualWidest_ = widest;
  ready_.store(true);
}

void LensAfController::ManualLoop() {
  ReadMotor();
  ReadApertureRange();
  // Starting from the current position keeps an old target from moving the lens on entry.
  target_.store(Position());
  {
    std::lock_guard lock(recordLock_);
    manualWidest_ = record_.widest;
  }
  while (Running() && mode_.load() == af::kManual) {
    std::uint8_t widest = 0, narrowest = 0, lock = 0;
    std::int32_t current = 0;
    {
      std::lock_guard g(recordLock_);
      widest = record_.widest;
      narrowest = record_.narrowest;
      lock = record_.lockFlag;
      current = static_cast<std::uint8_t>(record_.aperture);
    }
    // Aperture.
    const std::uint8_t index = apertureIndex_.load();
    if (index == 0) {
      // Index 0 stands for the widest aperture. A value between it and the next entry is left
      // alone.
      if (apertures_.size() > 1 && current >= apertures_[1] && !lock) {
        OpenAperture();
        Pause(50);
      }
    } else if (index < apertures_.size() && apertures_[index] != current && !lock) {
      // The lens is sent the difference, not the value: from 22 to 30 is a step of 8.
      const std::int32_t change = apertures_[index] - current;
      Command(lens_reg::kApertureStep, static_cast<std::uint16_t>(change));
      {
        std::lock_guard g(recordLock_);
        record_.aperture = static_cast<std::int8_t>(std::clamp<std::int32_t>(current + change, widest, narrowest));
      }
      Pause(50);
    }
    // Focus.
    const std::int32_t target = target_.load();
    const std::int32_t diff = target - Position();
    // A target at or past an end is reached by driving to the stop, which also lets OnEndStop
    // correct the measured travel.
    if (target >= high_ && diff > 0 && !lock) {
      MoveFocus(true, 1, 0);
    } else if (target <= low_ + 1 && diff < 0 && !lock) {
      MoveFocus(true, 0, 0);
    } else if (diff != 0 && !lock) {
      MoveFocus(false, diff > 0 ? 1 : 0, std::abs(diff));
      ReadMotor();
    } else {
      // A locked lens also ends up here, and this status read is what lets the loop notice that
      // the lock is gone.
      ReadStatus();
      ReadFocal();
      ReadApertureRange();
      ReadMotor();
    }
    Pause(5);
    std::uint8_t nowWidest = 0;
    {
      std::lock_guard g(recordLock_);
      nowWidest = record_.widest;
    }
    // A changed widest aperture makes the list out of date. BuildApertureList stores the new value
    // in manualWidest_, so this runs once per change.
    if (nowWidest != manualWidest_) BuildApertureList();
  }
}

}  // namespace vondra
