// Cameras of the camera library. The library is loaded by the file name of the start
// record on first use and bound by name; frames come through its push callback.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/source.h"

namespace ravek::camlib {

struct Camera {
  std::u16string id;
  std::u16string name;
  const void* model = nullptr;  // the library's model record
};

// The library's cameras now; empty when the library cannot be loaded.
std::vector<Camera> ListCameras();
// A source for a camera id that the library lists now; null otherwise.
std::unique_ptr<Source> OpenCamera(const std::u16string& id);
// Drops the engine's reference to the library (sessions keep theirs).
void ReleaseLibrary();

}  // namespace ravek::camlib
