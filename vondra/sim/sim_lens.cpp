/*
 * Turns lens register writes into motor and aperture state and reports moves through a message
 * sink. Attach also starts a thread that sends focus samples of the current position through the
 * same sink; SetMessageSink only sets the sink. The mutex guards the state that register calls,
 * the thread and the test controls share. It stays held while the sink runs, so a sink that calls
 * back into a locking method would deadlock.
 */
#include "sim/sim_lens.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "base/worker_guard.h"
#include "lens/lens_controller.h"

namespace vondra::sim {

namespace {

constexpr std::uint8_t kEndStopFlag = 0x10;

}  // namespace

SimLens::SimLens(Config config) : config_(std::move(config)) {
  position_ = std::clamp(config_.startAt, 0, config_.travel);
  aperture_ = config_.narrowest;
  // Sharpness and SendSample call this function without a check, so an empty one gets a flat
  // measure here.
  if (!config_.sharpness) config_.sharpness = [](std::int32_t) { return 1000.0; };
}

// Detaching joins the producer before the members it uses are destroyed; destroying a thread that
// is still joinable would end the program.
SimLens::~SimLens() { Attach(nullptr); }

void SimLens::Attach(LensAfController* controller) {
  std::thread old;
  {
    std::lock_guard lock(mutex_);
    if (controller)
      sink_ = [controller](const std::uint8_t* m, std::size_t n) { controller->OnLensMessage(m, n); };
    else
      sink_ = nullptr;
    stop_ = controller == nullptr;
    // The handle is moved out under the lock but joined after it is released, because Producer
    // needs the lock to see stop_ and leave.
    if (stop_) old = std::move(producer_);
  }
  cv_.notify_all();
  if (old.joinable()) old.join();
  std::lock_guard lock(mutex_);
  // Changing from one controller to another only swaps the sink; the running thread is kept.
  if (controller && !producer_.joinable())
    producer_ = std::thread([this] { (void)RunWorker("SimLens", [this] { Producer(); }); });
}

void SimLens::SetMessageSink(MessageSink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

std::vector<std::uint8_t> SimLens::SampleMessage(double value, std::uint32_t weight, std::uint32_t sequence) {
  std::vector<std::uint8_t> m(17, 0);
  m[0] = 4;
  // The product loses its fraction here. A value of 1000 at weight 25000 is sent as 25,000,000,
  // and dividing by the weight gives the value back.
  const auto sum = static_cast<std::uint64_t>(value * weight);
  std::memcpy(m.data() + 1, &sum, 8);
  std::memcpy(m.data() + 9, &weight, 4);
  std::memcpy(m.data() + 13, &sequence, 4);
  return m;
}

double SimLens::Sharpness() const {
  std::lock_guard lock(mutex_);
  return config_.sharpness(position_);
}

void SimLens::Producer() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    // The wait releases the lock, which lets register accesses in between samples. The predicate
    // keeps a spurious wakeup from sending a sample early.
    cv_.wait_for(lock, std::chrono::milliseconds(config_.sampleEveryMs), [&] { return stop_; });
    if (stop_) break;
    SendSample();
  }
}

// Position 1200 reads as 6200 before calibration with the default rawLow, and as 1200 after it.
std::int32_t SimLens::Counter() const { return calibrated_ ? position_ : position_ + config_.rawLow; }

void SimLens::SendMotion(bool endStop) {
  if (!sink_ || unplugged_) return;
  const auto c = static_cast<std::uint16_t>(Counter());
  // The counter goes out high byte first: 6200 is sent as 0x18, 0x38.
  const std::uint8_t m[6] = {3, static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c), 0,
                             static_cast<std::uint8_t>(endStop ? kEndStopFlag : 0), 0};
  sink_(m, sizeof m);
}

void SimLens::SendSample() {
  if (!sink_ || unplugged_) return;
  auto send = [&](double value, std::uint32_t weight) {
    const std::vector<std::uint8_t> m = SampleMessage(value, weight, ++sequence_);
    sink_(m.data(), m.size());
  };
  if (config_.zeroWeightNoise) {
    std::uint8_t m[17] = {4};
    const std::uint64_t wild = 1ull << 40;
    // The noise borrows the next number without advancing sequence_, so the real sample after it
    // carries the same number.
    const std::uint32_t next = sequence_ + 1;
    std::memcpy(m + 1, &wild, 8);
    std::memcpy(m + 13, &next, 4);  // weight 0
    sink_(m, sizeof m);
  }
  send(config_.sharpness(position_), config_.weight);
}

HRESULT SimLens::WriteReg(std::uint16_t reg, std::uint16_t value) {
  std::lock_guard lock(mutex_);
  // Both fault checks come before the log, so a write that fails does not appear in Writes.
  if (throwing_) throw std::runtime_error("simulated lens fault");
  if (unplugged_) return E_FAIL;
  writes_.emplace_back(reg, value);
  // Counts commands, not travel: a jammed motor or one already at its stop still adds a move. The
  // end stop is judged by the requested target, so +200 from 2900 with a travel of 3000 stops at
  // 3000 and raises the flag.
  auto moved = [&](std::int32_t to) {
    ++moves_;
    const bool endStop = to <= 0 || to >= config_.travel;
    if (!config_.stuckMotor) position_ = std::clamp(to, 0, config_.travel);
    if (config_.unplugAfterMoves && moves_ >= config_.unplugAfterMoves) {
      // The move that reaches the limit still shifts the motor and returns S_OK, but sends no
      // motion message; the next access fails.
      unplugged_ = true;
      return;
    }
    SendMotion(endStop && !config_.stuckMotor);
  };
  switch (reg) {
    case 0x3003:
      calibrated_ = true;  // the counter now counts from the low end stop
      break;
    case 0x3010:
      aperture_ = config_.widest;
      break;
    case 0x3011:
      aperture_ = config_.narrowest;
      break;
    case 0x3012:
      // The value is a signed step, 0xFFF8 being -8, so 88 becomes 80. The sum is made and clamped
      // as int, before it could wrap in eight bits.
      aperture_ = static_cast<std::uint8_t>(
          std::clamp<int>(aperture_ + static_cast<std::int16_t>(value), config_.widest, config_.narrowest));
      break;
    case 0x3013:
      moved(0);
      break;
    case 0x3014:
      moved(config_.travel);
      break;
    case 0x3015:
      // The step is signed too: 0xFF9C is -100 and takes 1200 to 1100.
      moved(position_ + static_cast<std::int16_t>(value));
      break;
    default:
      break;
  }
  return S_OK;
}

HRESULT SimLens::ReadReg(std::uint16_t reg, std::uint16_t* value) {
  std::lock_guard lock(mutex_);
  if (throwing_) throw std::runtime_error("simulated lens fault");
  if (unplugged_) return E_FAIL;
  // An unknown register reads 0 and succeeds, just as a write to one is logged and accepted.
  std::uint16_t v = 0;
  switch (reg) {
    case 0x3100: v = 0x91; break;
    case 0x3108: v = config_.id; break;
    case 0x3109: v = config_.focalMin; break;
    case 0x310A: v = config_.focalMax; break;
    case 0x310E: v = config_.status; break;
    case 0x3110: v = config_.focal; break;
    case 0x3113: v = config_.widest; break;
    case 0x3114: v = config_.narrowest; break;
    case 0x3116: v = static_cast<std::uint16_t>(Counter()); break;
    case 0x3118: v = 0x1234; break;
    case 0x3119: v = 0x5678; break;
    default: break;
  }
  if (value) *value = v;
  return S_OK;
}

void SimLens::Unplug() {
  std::lock_guard lock(mutex_);
  unplugged_ = true;
}

void SimLens::SetSharpness(std::function<double(std::int32_t)> sharpness) {
  std::lock_guard lock(mutex_);
  config_.sharpness = std::move(sharpness);
}

void SimLens::ThrowOnAccess() {
  std::lock_guard lock(mutex_);
  throwing_ = true;
}

void SimLens::Jam() {
  std::lock_guard lock(mutex_);
  config_.stuckMotor = true;
}

bool SimLens::Unplugged() const {
  std::lock_guard lock(mutex_);
  return unplugged_;
}

std::int32_t SimLens::Position() const {
  std::lock_guard lock(mutex_);
  return position_;
}

std::uint8_t SimLens::Aperture() const {
  std::lock_guard lock(mutex_);
  return aperture_;
}

std::vector<std::pair<std::uint16_t, std::uint16_t>> SimLens::Writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::uint32_t SimLens::Moves() const {
  std::lock_guard lock(mutex_);
  return moves_;
}

}  // namespace vondra::sim
