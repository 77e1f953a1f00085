// The gate of a camera object's waiting calls. A call that may wait for the device or for
// frames (pipe transfers, image waits, synchronous triggers) holds a pass while it runs and
// includes the gate's signal in its waits. Closing shuts the gate: the signal ends those
// waits, later calls are turned away, and the close waits until the last pass is returned
// before the object and its device go away.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/event.h"

namespace vondra {

class CloseGate {
 public:
  class Pass {
   public:
    explicit Pass(CloseGate& gate);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    // False once the gate is shut: the call must not start.
    bool Admitted() const { return gate_ != nullptr; }

   private:
    CloseGate* gate_;
  };

  CloseGate() = default;
  CloseGate(const CloseGate&) = delete;
  CloseGate& operator=(const CloseGate&) = delete;

  // Set once the gate is shut; stays set.
  platform::Event& Signal() { return shut_; }
  // Turns later calls away and ends the waits of the calls inside.
  void Shut();
  // Returns once every pass has been returned.
  void Drain();

 private:
  std::mutex mutex_;
  std::condition_variable left_;
  int inside_ = 0;
  platform::Event shut_{platform::Event::Kind::Manual, false};
};

}  // namespace vondra
