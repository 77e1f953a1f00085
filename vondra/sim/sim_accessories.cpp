/*
 * Builds the personas of the simulated accessories and gives the two motorised ones a register
 * model. The models run no timer: they note when a move began or will end and work out progress
 * from `ctx.nowMs` when a register is accessed. Motor state lives in the model object, and the
 * registers are refreshed from it for the host to read.
 */
#include "sim/sim_accessories.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vondra::sim {

namespace {

// The common base of all the accessories: they deliver no frames, so frame size and bulk endpoint
// are 0.
Persona Accessory(const char* name, std::uint16_t pid, std::map<std::uint16_t, std::uint16_t> regs) {
  Persona p;
  p.name = name;
  p.productId = pid;
  p.frameBytes = 0;
  p.bulkEndpoint = 0;
  p.hwHighWordAlone = true;
  p.eepromSize = 4096;
  p.registers16 = std::move(regs);
  return p;
}

// Keeps the start of a move and derives the position from the time elapsed; Settle brings position
// and registers up to date before they are read or a new command acts.
class FocusAdapterMotor final : public RegisterModel {
 public:
  void Written(RegisterContext& ctx, std::uint16_t reg, std::uint16_t value) override {
    switch (reg) {
      case 0x10:  // the reverse flag shares its number with the thermistor count
        reverse_ = (value & 1) != 0;
        // The flag is kept in `reverse_`, and the count is put back so that later reads of 0x10 do
        // not see the flag.
        ctx.regs[0x10] = kAafThermistorCount;
        break;
      case 0xFF00:
        moving_ = false;
        position_ = value;
        ctx.regs[1] = value;
        ctx.regs[2] = 0;
        break;
      case 2:
        // Settled first, so that a stop holds the place reached so far and a new move starts from
        // there.
        Settle(ctx);
        if (value == 0) {
          moving_ = false;
          break;
        }
        moving_ = true;
        from_ = position_;
        // Steps and direction are taken at this moment, so registers 3 and 4 must be written
        // before register 2.
        steps_ = ctx.regs[3];
        down_ = ((ctx.regs[4] & 1) != 0) != reverse_;
        start_ = ctx.nowMs;
        ctx.regs[2] = 1;
        break;
      default:
        break;
    }
  }
  void Reading(RegisterContext& ctx, std::uint16_t reg) override {
    if (reg == 1 || reg == 2) Settle(ctx);
  }

 private:
  void Settle(RegisterContext& ctx) {
    if (moving_) {
      // Counted from the start, not from the last call, so frequent reads add no rounding error. A
      // move of 500 steps stands at 200 after 20 ms and ends at 50 ms.
      const std::uint64_t done = std::min<std::uint64_t>((ctx.nowMs - start_) * kAafStepsPerMs, steps_);
      const std::int64_t p = down_ ? from_ - static_cast<std::int64_t>(done) : from_ + static_cast<std::int64_t>(done);
      // The position stops at 0 or 65,535, but the move still lasts for all its steps.
      position_ = static_cast<std::uint16_t>(std::clamp<std::int64_t>(p, 0, 0xFFFF));
      if (done >= steps_) moving_ = false;
    }
    ctx.regs[1] = position_;
    ctx.regs[2] = moving_ ? 1 : 0;
  }

  bool reverse_ = false;
  bool moving_ = false;
  bool down_ = false;
  std::uint16_t position_ = 0;
  std::int64_t from_ = 0;
  std::uint32_t steps_ = 0;
  std::uint64_t start_ = 0;
};

// Arrival is noticed on a read of register 1: until then `slot_` keeps the slot the wheel left.
class FilterWheelMotor final : public RegisterModel {
 public:
  void Written(RegisterContext& ctx, std::uint16_t reg, std::uint16_t value) override {
    if (reg == 1 && value == 1) {
      MoveTo(ctx, 0);
    } else if (reg == 2) {
      MoveTo(ctx, value & 0xFF);
    }
  }
  void Reading(RegisterContext& ctx, std::uint16_t reg) override {
    if (reg != 1) return;
    if (moving_ && ctx.nowMs >= until_) {
      moving_ = false;
      slot_ = target_;
    }
    ctx.regs[1] = moving_ ? 0xFFFF : static_cast<std::uint16_t>(slot_ << 8);
  }

 private:
  void MoveTo(RegisterContext& ctx, int slot) {
    // Distance is the plain difference of slot numbers, with no short way round: 0 to 3 takes 900
    // ms, and a move to the same slot still takes 300 ms.
    const int passed = std::max(1, std::abs(slot - slot_));
    target_ = slot;
    moving_ = true;
    until_ = ctx.nowMs + static_cast<std::uint64_t>(passed) * kWheelMsPerSlot;
    ctx.regs[1] = 0xFFFF;
  }

  int slot_ = 0;
  int target_ = 0;
  bool moving_ = false;
  std::uint64_t until_ = 0;
};

}  // namespace

Persona LedPersona() { return Accessory("usb-led", 0x14D4, {{0xFFFF, 0x326A}, {0xFEFF, 0x0102}}); }

Persona FwUpdaterPersona() { return Accessory("usb-fwupdater", 0x158E, {{0xFF00, 0x331B}, {0xFE00, 0x0103}}); }

Persona BootLoaderPersona() {
  Persona boot = Accessory("usb-bootloader", 0x00E1, {});
  boot.vendorId = 0x04B4;
  return boot;
}

Persona FocusAdapterPersona() {
  Persona p = Accessory("usb-aaf", 0x14AD, {{0, 1}, {9, kAafDigitalReading}, {0x10, kAafThermistorCount}});
  // Each call makes its own motor, so separately built personas share no position.
  p.registerModel = std::make_shared<FocusAdapterMotor>();
  return p;
}

Persona FilterWheelPersona() {
  Persona p = Accessory("usb-filterwheel", 0xBF10, {});
  p.registerModel = std::make_shared<FilterWheelMotor>();
  return p;
}

}  // namespace vondra::sim
