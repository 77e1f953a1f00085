// Binds the four USB accessories' camera objects as their model families' factories.
#pragma once

namespace vondra {

class CameraModelTable;

void BindAccessoryFactories(CameraModelTable& table);

}  // namespace vondra
