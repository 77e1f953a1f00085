/*
 * Fetches the camera table through the process library, keeping library.h out of the header.
 */
#include "api/camera_export.h"

#include "api/library.h"

namespace vondra {

OpenCameras& ProcessOpenCameras() { return ProcessLibrary().Cameras(); }

}  // namespace vondra
