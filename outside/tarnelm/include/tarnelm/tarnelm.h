// tarnelm: the network-camera library (RTSP/RTP cameras and video files). The program
// never links it: it loads libtarnelm.so by name at start-up, asks `DllPrefix` for the
// export prefix and takes each function as "<prefix>_<name>". Functions that a build of
// the library lacks stay unbound, and the features that need them stay off.
//
// Cameras:
// - network cameras at an RTSP or HTTP address ("rtsp://host[:port]/path",
//   "http://host[:port]/path"). Pictures come through FFmpeg; parameters through the
//   camera's parameter channel: RTSP GET_PARAMETER and SET_PARAMETER on the stream address,
//   or HTTP GET and PUT of /para on the camera's host, with bodies of "<id>: <value>" lines
//   (a listing line is "<id>: <value> <min> <max> <default>", plus "flags: <n>"). A camera
//   without a parameter channel streams with every parameter marked missing. While it
//   streams, the library asks for the parameters a few times a second and reports every
//   value the camera changed by itself (auto exposure, a focus run) as a parameter notice.
// - the simulated network camera, opened by an address "sim:<name>", which has a webcam's
//   parameters (exposure, gain, colour, flips and so on) and streams nothing.
// Every function that takes a camera handle refuses a null one (E_POINTER) and one it did
// not hand out or that is stopped (E_INVALIDARG).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

extern "C" {

// One parameter of the camera record (16 bytes).
struct TarnelmParameter {
  std::int32_t unsupported;  // non-zero: the camera lacks the parameter
  std::int32_t minimum;
  std::int32_t maximum;
  std::int32_t defaultValue;
};

// The camera record (1,672 bytes).
struct TarnelmDeviceInfo {
  char16_t name[160];     // zero-terminated
  char16_t address[160];
  std::uint32_t version;  // of the record: 1
  std::uint32_t flags;    // TARNELM_FLAG_*
  TarnelmParameter parameters[64];  // by parameter id
};
#define TARNELM_FLAG_STILL_CAPTURE 0x8u  // the program takes its stills through Tarnelm_Capture
#define TARNELM_FLAG_CHECK_WHITE_BALANCE 0x10u
#define TARNELM_FLAG_NETWORK_UVC 0x20u
#define TARNELM_FLAG_GAIN_WHITE_BALANCE 0x40u
#define TARNELM_FLAG_AUTO_FOCUS 0x100u
#define TARNELM_FLAG_HIS_TYPE 0x800u
#define TARNELM_FLAG_FLICKER_REENABLES_AE 0x4000u
#define TARNELM_FLAG_DUAL_MODE_FOCUS 0x8000u
#define TARNELM_FLAG_WORKING_DISTANCE 0x10000u

// Parameter ids the camera dialogs use.
#define TARNELM_PARA_EXPOSURE 1       // microseconds
#define TARNELM_PARA_GAIN 2
#define TARNELM_PARA_AE_TARGET 3
#define TARNELM_PARA_TEMPERATURE 4
#define TARNELM_PARA_TINT 5
#define TARNELM_PARA_CONTRAST 6
#define TARNELM_PARA_HUE 7
#define TARNELM_PARA_SATURATION 8
#define TARNELM_PARA_BRIGHTNESS 9
#define TARNELM_PARA_GAMMA 10
#define TARNELM_PARA_AUTO_EXPOSURE 11
#define TARNELM_PARA_WHITE_BALANCE 12
#define TARNELM_PARA_SAMPLING 13
#define TARNELM_PARA_ANTI_FLICKER 14  // 0 60 Hz, 1 50 Hz, 2 DC
#define TARNELM_PARA_SHARPNESS 18
#define TARNELM_PARA_DENOISE 22
#define TARNELM_PARA_CODEC 24     // index into the camera's codec list (get_Codec)
#define TARNELM_PARA_VFLIP 36
#define TARNELM_PARA_HFLIP 37
#define TARNELM_PARA_GREY 38
// 128..131: grey, vertical flip, horizontal flip, negative applied to a captured still.
#define TARNELM_PARA_STILL_FIRST 128
#define TARNELM_PARA_STILL_LAST 131

// Pictures of a streaming camera: rows top-down of blue, green, red bytes, valid during
// the call only. Called on the library's stream thread.
typedef void (*TarnelmFrameCallback)(void* context, const std::uint8_t* bgr, std::int32_t width, std::int32_t height,
                                     std::int32_t stride, std::uint64_t timestampUs);
// Parameter notices (id, new value) and the end of the stream (TARNELM_EVENT_ENDED, the
// result code why: 0x80072743 when the connection was lost). Called on library threads.
typedef void (*TarnelmEventCallback)(void* context, std::int32_t id, std::int32_t value);
#define TARNELM_EVENT_ENDED (-1)
#define TARNELM_E_UNREACHABLE ((HRESULT)0x80072743u)

// A still asked for with Tarnelm_Capture: the picture's bytes (`length` of them) and its
// 40-byte bitmap header (compression 0: bottom-up rows of blue, green, red bytes padded to
// 4 bytes), both valid during the call only, and the caller's purpose. Called once, on a
// library thread; its result is not used.
typedef std::int32_t (*TarnelmStillCallback)(void* context, const void* data, std::uint64_t length,
                                             const void* header, std::int32_t purpose);

// The export prefix, "Tarnelm".
const char* DllPrefix(void);

// Opens a network camera by its address; null when it cannot be opened.
void* Tarnelm_Open(const char16_t* address);
// The library's private flag word: becomes value | (word & ~mask); returns the new word.
std::uint32_t Tarnelm_PriFlag(std::uint32_t value, std::uint32_t mask);
// Stops the camera and lets it go: the handle is not valid afterwards.
HRESULT Tarnelm_Stop(void* camera);
// E_NOTIMPL for a parameter the camera lacks (its record says so), E_INVALIDARG for an
// unknown id or a value outside the parameter's range; nothing changes then.
HRESULT Tarnelm_get_Para(void* camera, std::uint32_t id, std::int32_t* value);
HRESULT Tarnelm_put_Para(void* camera, std::uint32_t id, std::int32_t value);
// Fills `info` (a TarnelmDeviceInfo record of kTarnelmDeviceInfoSize bytes) and returns
// it; null when the handle is not a camera.
void* Tarnelm_get_Device(void* info, void* camera);
// Flips (the parameters 37 and 36), negative, and colour (0) or grey (1).
HRESULT Tarnelm_get_HFlip(void* camera, std::int32_t* on);
HRESULT Tarnelm_put_HFlip(void* camera, std::int32_t on);
HRESULT Tarnelm_get_VFlip(void* camera, std::int32_t* on);
HRESULT Tarnelm_put_VFlip(void* camera, std::int32_t on);
HRESULT Tarnelm_get_Negative(void* camera, std::int32_t* on);
HRESULT Tarnelm_put_Negative(void* camera, std::int32_t on);
HRESULT Tarnelm_get_Chrome(void* camera, std::int32_t* grey);
HRESULT Tarnelm_put_Chrome(void* camera, std::int32_t grey);
// The size of the pictures the camera captures; E_PENDING for a network camera that has not
// streamed a picture yet.
HRESULT Tarnelm_get_CapSize(void* camera, std::int32_t* width, std::int32_t* height);
// The size the camera streams at (the capture size when it lists none), the sizes it can
// stream at by index 0, 1, ... (E_INVALIDARG past the last), and the choice of one: a
// streaming camera stops and goes on streaming at the new size, to the same callbacks.
HRESULT Tarnelm_get_Size(void* camera, std::int32_t* width, std::int32_t* height);
HRESULT Tarnelm_get_Size_ById(void* camera, std::int32_t index, std::int32_t* width, std::int32_t* height);
HRESULT Tarnelm_put_Size(void* camera, std::int32_t index);
// Starts the stream: pictures and notices go to the callbacks until Tarnelm_StopStream or
// Tarnelm_Stop returns. TARNELM_E_UNREACHABLE when the stream cannot be opened, E_NOTIMPL
// for a camera that streams nothing, E_UNEXPECTED when it streams already.
HRESULT Tarnelm_StartStream(void* camera, TarnelmFrameCallback frame, TarnelmEventCallback event, void* context);
// Stops the stream; no callback runs once it returned.
HRESULT Tarnelm_StopStream(void* camera);
// Asks a streaming camera for a still: the next picture it streams goes to `callback`
// with `context` and `purpose`. E_UNEXPECTED when it does not stream, E_PENDING while an
// earlier still is outstanding, E_NOTIMPL for a camera that streams nothing, E_POINTER
// without a callback. A still outstanding when the stream stops is dropped: no callback
// runs once Tarnelm_StopStream or Tarnelm_Stop returned.
HRESULT Tarnelm_Capture(void* camera, void* context, TarnelmStillCallback callback, std::int32_t purpose);
// The streams the camera of a record (from Tarnelm_get_Device; found by its address among
// the cameras open now) can send: up to kTarnelmMaxCodecs four-character codes (first
// character in the low byte) into `codes`; returns how many. Parameter 24 indexes this
// list. 0 for a camera without a choice, a record of no open camera, or a null argument.
std::int32_t Tarnelm_get_Codec(const void* info, std::uint32_t* codes);

}  // extern "C"

inline constexpr const char* kTarnelmPrefix = "Tarnelm";
inline constexpr std::uint32_t kTarnelmDeviceInfoSize = 1672;
inline constexpr std::size_t kTarnelmMaxCodecs = 64;
// Private flag bit of factory mode (set by the developer dialog).
inline constexpr std::uint32_t kTarnelmFactoryModeFlag = 0x20;

static_assert(sizeof(TarnelmParameter) == 16);
static_assert(sizeof(TarnelmDeviceInfo) == kTarnelmDeviceInfoSize);
static_assert(offsetof(TarnelmDeviceInfo, flags) == 644);
static_assert(offsetof(TarnelmDeviceInfo, parameters) == 648);
