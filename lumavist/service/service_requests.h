// The service requests behind the hidden developer commands: the fields of a raw USB
// vendor request and its result texts, the camera's A/D offset, and the gate that lets
// the commands run only with the space bar held down.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/camera_object.h"
#include "platform/wintypes.h"

namespace lumavist::service {

// The hidden commands (Ctrl+Alt+Shift with S, V and A while the space bar is held).
inline constexpr int kCmdDeveloperSettings = 31585;
inline constexpr int kCmdVendorRequest = 31586;
inline constexpr int kCmdAdOffset = 31678;

// The camera library's private flag bits the developer settings switch.
inline constexpr std::uint32_t kPrivateFlagIpp = 0x2000;
inline constexpr std::uint32_t kPrivateFlagSimd = 0x4000;
// The network-camera library's private flag for factory mode.
inline constexpr std::uint32_t kNetworkFactoryFlag = 0x20;

// The camera-name entry that writes the A/D offset to the camera's memory.
inline constexpr const char* kAdOffsetName = "~adoffset";
inline constexpr std::int16_t kAdOffsetNone = -32768;  // 0x8000: the camera's own value
inline constexpr int kAdOffsetLimit = 255;

// Whether a developer command runs: the space bar is down; the vendor request and the
// A/D offset also need a live window showing a camera of the camera library (kind 1).
bool DeveloperCommandRuns(int command, bool spaceHeld, std::int32_t liveCameraKind);

// A hexadecimal 16-bit field (trimmed; an optional "0x"; empty is 0). Nothing when text
// is left over or the number does not fit 16 bits.
std::optional<std::uint16_t> ParseHexField(const std::string& text);

// The OUT buffer of `length` bytes from the buffer text: characters 2k and 2k+1 give the
// high and low half of byte k; characters that are not hexadecimal digits leave their half
// 0; text beyond twice the length is ignored.
std::vector<std::uint8_t> OutBufferFromText(const std::string& text, std::uint32_t length);

// The first `transferred` bytes (never more than `length`) as lower-case hex pairs.
std::string InBufferText(const std::vector<std::uint8_t>& buffer, std::uint32_t transferred);

// "HRESULT: OK", "HRESULT: FAIL" (E_FAIL) or "HRESULT: 0x%08x".
std::string ResultText(HRESULT result);

// The vendor request as its dialog holds it.
struct VendorRequestFields {
  bool obscure = false;
  bool directionIn = false;
  std::string request, value, index, length, buffer;
};

// Which field stopped a send.
enum class VendorField { None, Request, Value, Index, Length };

struct VendorRequestOutcome {
  VendorField badField = VendorField::None;  // a malformed field: nothing was sent
  std::string result{};                      // the result line
  std::optional<std::string> lengthText{};   // a new length field (IN, S_OK)
  std::optional<std::string> bufferText{};   // a new buffer field (IN)
};

// Reads the fields, sends the request to `camera` and tells what the dialog shows.
VendorRequestOutcome SendVendorRequest(capture::CameraObject& camera, const VendorRequestFields& fields);

// The A/D offset field's value.
enum class AdOffsetError { None, NotANumber, OutOfRange };
struct AdOffsetEntry {
  AdOffsetError error = AdOffsetError::None;
  std::int16_t send = 0;  // what goes to the camera
  bool store = false;     // whether "Settings"/"AdOffset" takes it
};
AdOffsetEntry ParseAdOffset(const std::string& text);

// A stored "Settings"/"AdOffset" as the field shows it: taken as 16-bit signed, clamped
// into -255..255.
int ShownAdOffset(std::int32_t stored);

// Sends the value through the camera-name entry; negative results are failures.
HRESULT ApplyAdOffset(capture::CameraObject& camera, std::int16_t value);

}  // namespace lumavist::service
