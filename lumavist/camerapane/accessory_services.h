// What the filter-wheel and nosepiece groups need of the program: the camera library's open
// and close of a device by id (the wheel is a device of its own), and the application's
// objective list with what follows a new current objective.
#pragma once

#include <functional>
#include <string>

#include "settings/camera_accessories.h"
#include "vondra/icam.h"

namespace lumavist::camerapane {

struct AccessoryServices {
  std::function<vondra::ICam*(const std::u16string& id)> openDevice;
  std::function<void(vondra::ICam*)> closeDevice;
  settings::NoseList* noseList = nullptr;
  // The turret reported another objective: the magnification box, the unit and the live
  // window's calibration follow.
  std::function<void()> objectiveChanged;
  // The objective list editor is open (the turret's Calibrate waits for it to close).
  std::function<bool()> editorOpen;
  // Calibrates objective `index` of the application's list on the active live view.
  std::function<void(std::size_t index)> calibrateObjective;
};

}  // namespace lumavist::camerapane
