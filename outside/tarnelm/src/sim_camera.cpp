/*
 * Sets up a camera that needs no device: the constructor builds a display name from the address
 * and defines each row of a fixed table as a parameter, and Describe later reports the name,
 * address and the parameters as they then stand.
 */
#include "sim_camera.h"

#include <algorithm>

namespace tarnelm {
namespace {

// One adjustable parameter; the default must lie within the range, as it is also the starting
// value.
struct Supported {
  std::uint32_t id;
  std::int32_t minimum, maximum, defaultValue;
};
// A webcam without focus drive, codec choice, bit rate or light source.
constexpr Supported kSupported[] = {
    {TARNELM_PARA_EXPOSURE, 100, 1000000, 10000},
    {TARNELM_PARA_GAIN, 100, 1600, 100},
    {TARNELM_PARA_AE_TARGET, 16, 235, 120},
    {TARNELM_PARA_TEMPERATURE, 2000, 15000, 6503},
    {TARNELM_PARA_TINT, 200, 2500, 1000},
    {TARNELM_PARA_CONTRAST, -100, 100, 0},
    {TARNELM_PARA_HUE, -180, 180, 0},
    {TARNELM_PARA_SATURATION, 0, 255, 128},
    {TARNELM_PARA_BRIGHTNESS, -64, 64, 0},
    {TARNELM_PARA_GAMMA, 20, 180, 100},
    {TARNELM_PARA_AUTO_EXPOSURE, 0, 1, 1},
    {TARNELM_PARA_WHITE_BALANCE, 0, 1, 0},
    {TARNELM_PARA_SAMPLING, 0, 1, 0},
    {TARNELM_PARA_ANTI_FLICKER, 0, 2, 1},
    {TARNELM_PARA_SHARPNESS, 0, 500, 0},
    {TARNELM_PARA_DENOISE, 0, 100, 0},
    {32, 0, SimCamera::kWidth, 0},   // white-balance rectangle: left, top, width, height
    {33, 0, SimCamera::kHeight, 0},
    {34, 0, SimCamera::kWidth, SimCamera::kWidth},
    {35, 0, SimCamera::kHeight, SimCamera::kHeight},
    {TARNELM_PARA_VFLIP, 0, 1, 0},
    {TARNELM_PARA_HFLIP, 0, 1, 0},
    {TARNELM_PARA_GREY, 0, 1, 0},
};

}  // namespace

SimCamera::SimCamera(std::u16string address) : address_(std::move(address)) {
  name_ = u"Simulated network camera";
  // Reads address_, since the argument has been moved from. The text after the first colon joins
  // the name: "sim:desk" gives "Simulated network camera desk", while a missing or final colon
  // adds nothing.
  if (const auto colon = address_.find(u':'); colon != std::u16string::npos && colon + 1 < address_.size())
    name_ += u" " + address_.substr(colon + 1);
  for (const Supported& s : kSupported) parameters_.Define(s.id, {0, s.minimum, s.maximum, s.defaultValue}, s.defaultValue);
}

void SimCamera::Describe(TarnelmDeviceInfo* info) const {
  *info = TarnelmDeviceInfo{};
  CopyText(info->name, name_);
  CopyText(info->address, address_);
  info->version = 1;
  info->flags = TARNELM_FLAG_CHECK_WHITE_BALANCE;
  parameters_.Copy(info->parameters);
}

}  // namespace tarnelm
