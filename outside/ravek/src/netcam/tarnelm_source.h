// Network cameras (kind 2) through the network-camera library: the library is loaded by
// the file name of the start record on first use, the camera opened at its address when
// the session is made, and its pictures and parameter notices handed to the session.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/source.h"

namespace ravek::netcam {

// A network camera the engine lists: its name and its RTSP or HTTP address.
struct ListedCamera {
  std::u16string name;
  std::u16string address;
};
// The network cameras of `text` ("name=address" entries separated by ';'): entries without a
// name or without an RTSP or HTTP address are skipped.
std::vector<ListedCamera> ParseCameraList(std::string_view text);
// The network cameras named by the environment's RAVEK_NETWORK_CAMERAS, when the start record
// asks for network cameras and the network library can be loaded; none otherwise.
std::vector<ListedCamera> ListCameras();
// Whether `address` is one a network camera is reached at (rtsp:// or http:// and more).
bool IsCameraAddress(const std::u16string& address);

// Null when the library cannot be loaded or the camera cannot be opened at `address`.
std::unique_ptr<Source> OpenCamera(const std::u16string& address);
// Drops the engine's reference to the library (sources keep theirs).
void ReleaseLibrary();

}  // namespace ravek::netcam
