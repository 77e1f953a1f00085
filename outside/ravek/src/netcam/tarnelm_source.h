// Network cameras (kind 2) through the network-camera library: the library is loaded by
// the file name of the start record on first use, the camera opened at its address when
// the session is made, and its pictures and parameter notices handed to the session.
#pragma once

#include <memory>
#include <string>

#include "core/source.h"

namespace ravek::netcam {

// Null when the library cannot be loaded or the camera cannot be opened at `address`.
std::unique_ptr<Source> OpenCamera(const std::u16string& address);
// Drops the engine's reference to the library (sources keep theirs).
void ReleaseLibrary();

}  // namespace ravek::netcam
