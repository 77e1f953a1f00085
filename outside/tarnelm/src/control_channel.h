// The parameter channel to a network camera: each request on a connection of its own to
// the camera's host and port, with a time limit. RTSP cameras take GET_PARAMETER and
// SET_PARAMETER on their stream address; HTTP cameras GET and PUT of /para on their host.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "param_text.h"
#include "platform/wintypes.h"

namespace tarnelm {

// What the library takes as a camera address: rtsp:// or http:// with a host (a name or
// an IPv4 address), an optional port and a path. User names in the address are left to the
// stream; the channel does not send them.
struct CameraAddress {
  bool rtsp = false;
  std::string host;
  std::uint16_t port = 0;
  std::string path;  // from the first '/', at least "/"
  std::string url;   // as given
};
std::optional<CameraAddress> ParseCameraAddress(std::string_view url);

// The camera cannot be reached (no answer, connection refused or cut).
inline constexpr HRESULT kUnreachable = static_cast<HRESULT>(0x80072743u);

class ControlChannel {
 public:
  explicit ControlChannel(CameraAddress address, std::chrono::milliseconds timeout = std::chrono::milliseconds(2000))
      : address_(std::move(address)), timeout_(timeout) {}

  // The camera's parameter list. E_NOTIMPL when the camera has no parameter channel,
  // kUnreachable when it does not answer, E_FAIL for an answer that cannot be read.
  HRESULT List(ParamList* out);
  // One change. E_NOTIMPL: the camera lacks it; E_INVALIDARG: refused as out of range.
  HRESULT Change(std::uint32_t id, std::int32_t value);
  // Chooses the size of the camera's list by its index.
  HRESULT ChangeSize(std::int32_t index);

 private:
  HRESULT Exchange(std::string_view method, std::string_view body, Reply* reply);

  CameraAddress address_;
  std::chrono::milliseconds timeout_;
  std::uint32_t cseq_ = 0;
};

}  // namespace tarnelm
