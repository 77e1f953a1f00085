// A simulated EF-mount lens on a camera's lens port: the lens registers, a focus motor
// between two end stops, an aperture, and the camera's lens messages (motion after every
// move, and a focus sample of the current position every `sampleEveryMs` of real time).
// The focus measure is a function of the motor position counted from the low end stop,
// so a test knows where the sharpest position lies.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "lens/lens_port.h"

namespace vondra {
class LensAfController;
}

namespace vondra::sim {

class SimLens final : public LensPort {
 public:
  struct Config {
    std::uint16_t id = 50;
    std::uint16_t focalMin = 18, focalMax = 200, focal = 50;
    std::int32_t travel = 3000;   // motor steps from the low to the high end stop
    std::int32_t rawLow = 5000;   // the motor counter at the low end stop before calibration
    std::int32_t startAt = 1200;  // where the motor stands at first, from the low end
    std::uint8_t widest = 29, narrowest = 88;
    std::uint16_t status = 0;
    std::uint32_t weight = 25000;
    // Focus measure at a position counted from the low end stop.
    std::function<double(std::int32_t)> sharpness;
    bool stuckMotor = false;          // moves report no change of position
    bool zeroWeightNoise = false;     // a sample of weight 0 with a wild value between the real ones
    std::uint32_t unplugAfterMoves = 0;  // 0: never
    std::uint32_t sampleEveryMs = 1;
  };

  explicit SimLens(Config config);
  ~SimLens() override;
  SimLens(const SimLens&) = delete;
  SimLens& operator=(const SimLens&) = delete;

  // Where the lens messages go; null detaches. Starts and stops the sample producer.
  void Attach(LensAfController* controller);
  // A camera that carries the lens: its motion messages go to `sink` (called with the
  // lens's lock held), and the camera makes the focus samples itself (SampleMessage).
  using MessageSink = std::function<void(const std::uint8_t*, std::size_t)>;
  void SetMessageSink(MessageSink sink);
  // The 17-byte focus sample message: a sum of `value` x `weight`, the weight, the number.
  static std::vector<std::uint8_t> SampleMessage(double value, std::uint32_t weight, std::uint32_t sequence);
  // The focus measure at the current position.
  double Sharpness() const;

  HRESULT WriteReg(std::uint16_t reg, std::uint16_t value) override;
  HRESULT ReadReg(std::uint16_t reg, std::uint16_t* value) override;

  // From now on every register access fails and no message comes.
  void Unplug();
  // From now on moves report no change of position.
  void Jam();
  // From now on every register access throws (a fault in the device layer's own code).
  void ThrowOnAccess();
  // The scene changes: a new focus measure from the next sample on.
  void SetSharpness(std::function<double(std::int32_t)> sharpness);
  bool Unplugged() const;
  // The motor position from the low end stop.
  std::int32_t Position() const;
  std::uint8_t Aperture() const;
  // Register writes in order.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> Writes() const;
  std::uint32_t Moves() const;

 private:
  void Producer();
  void SendMotion(bool endStop);  // lock held
  void SendSample();              // lock held
  std::int32_t Counter() const;   // lock held: the motor counter as the lens reports it

  Config config_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  MessageSink sink_;
  bool stop_ = false;
  std::thread producer_;
  bool unplugged_ = false;
  bool throwing_ = false;
  bool calibrated_ = false;
  std::int32_t position_ = 0;  // from the low end
  std::uint8_t aperture_ = 0;
  std::uint32_t sequence_ = 0;
  std::uint32_t moves_ = 0;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> writes_;
};

}  // namespace vondra::sim
