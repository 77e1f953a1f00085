// ravek: the capture engine. It owns every live capture: it enumerates devices, opens a
// device or a video file into a capture handle, runs it on its own threads, draws its
// frames into the program's windows, records and grabs stills.
//
// The program starts it once with `ravek_init` and a RavekInitParams record: the window
// that receives its messages and under which numbers, the camera and network library
// files, the kinds of cameras to look for, and four hooks through which the engine calls
// back into the program. The record keeps its Windows layout byte for byte (160 bytes,
// little-endian, wide texts UTF-16), so it is the same on every build.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

extern "C" {

// Called for each new frame of a live capture, on an engine thread.
typedef void (*RavekFrameReadyHook)(void);
// Runs the program's modal wait dialog for `milliseconds`; returns when it closed.
typedef void (*RavekWaitDialogHook)(std::int32_t milliseconds);
// Demosaics one raw frame through the program's image-processing library; the result is
// that library's, unchanged.
typedef std::intptr_t (*RavekDemosaicHook)(std::int32_t first, std::uint32_t second, std::uint32_t third,
                                           void* fourth, void* fifth, std::uint8_t sixth);
// The camera's preview-resolution list as RavekRoiRect records in a block from
// ravek_malloc (the engine frees it), or null when the list is empty.
typedef void* (*RavekResolutionListHook)(void* camera, void* reserved, std::int32_t a, std::int32_t b);

// HKEY_CURRENT_USER as a 64-bit handle value (0x80000001 sign-extended).
#define RAVEK_HKEY_CURRENT_USER 0xFFFFFFFF80000001ull

struct RavekInitParams {
  std::uint64_t profileRoot;           // RAVEK_HKEY_CURRENT_USER
  const char16_t* company;             // zero-terminated
  const char16_t* application;
  const char16_t* version;
  const char16_t* cameraLibrary;       // file name as the edition file gave it
  const char16_t* networkLibrary;
  std::uint32_t msgCameraEvent;        // 1128
  std::uint32_t msgSizeChanged;        // 1131
  std::uint32_t msgCaptureState;       // 1126
  std::uint32_t msgDarkFieldProgress;  // 1127
  std::uint32_t msgFlatFieldProgress;  // 1137
  std::uint32_t msgFrameShown;         // 2124
  std::uint32_t msgStillReady;         // 2125
  std::uint32_t msgDeviceStatus;       // 2138
  std::uint32_t msgDeviceListChanged;  // 1164
  std::uint32_t astronomy;             // 1 in the astronomy edition
  std::uint32_t networkCameras;        // 1: look for network cameras
  std::uint32_t gige;                  // 1: look for GigE cameras
  std::uint32_t reserved;              // 0
  std::uint32_t uvc;                   // 1: look for UVC cameras
  void* mainWindow;                    // receives the device-list message
  std::uint32_t direct2D;              // 1 when the program draws through Direct2D
  std::uint32_t rgbGain;               // 1 when RGB gains are used
  std::uint32_t enumName;              // 1: enumerate with the cameras' own names
  std::uint32_t dorvil;                // the edition's engine value
  RavekFrameReadyHook frameReady;
  RavekWaitDialogHook waitDialog;
  RavekDemosaicHook demosaic;          // may be null
  RavekResolutionListHook resolutionList;
};

// One preview-resolution record of the resolution-list hook; also every rectangle the
// engine takes (left, top, right, bottom; right and bottom exclusive).
struct RavekRoiRect {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};

// Starts the engine from `params`, which need live only for the call: the engine keeps
// its own copies. E_POINTER for a null record; S_FALSE (and nothing changed) when the
// engine is already started.
HRESULT ravek_init(const RavekInitParams* params);
// Shuts the engine down; the hooks are not called any more once it returns.
void ravek_fini(void);
// Memory the engine frees itself (blocks handed back by the hooks); null on failure.
void* ravek_malloc(std::size_t bytes);


// ---- devices and capture sessions ------------------------------------------------------

// Kinds of capture source (the device entry's `kind`).
#define RAVEK_KIND_CAMERA_LIBRARY 1
#define RAVEK_KIND_NETWORK_CAMERA 2
#define RAVEK_KIND_UVC 3
#define RAVEK_KIND_VIDEO_FILE 4
#define RAVEK_KIND_BROADCAST 5
#define RAVEK_KIND_NETWORK_STREAM 6

// Results of ravek_start the program turns into texts.
#define RAVEK_E_DATA_ERROR ((HRESULT)0x80070017u)        // the device answered with bad data
#define RAVEK_E_BUSY ((HRESULT)0x800700AAu)              // the device is in use
#define RAVEK_E_UNREACHABLE ((HRESULT)0x80072743u)       // a network stream cannot be reached
#define RAVEK_E_FILE_NOT_FOUND ((HRESULT)0x80040216u)    // the video file does not exist
#define RAVEK_E_INVALID_FILE_FORMAT ((HRESULT)0x8004022Fu)  // the file is damaged
#define RAVEK_E_UNKNOWN_FILE_TYPE ((HRESULT)0x80040240u) // not a video file the engine reads
#define RAVEK_E_UNSUPPORTED_STREAM ((HRESULT)0x80040265u)   // no video stream it can decode
#define RAVEK_E_DEVICE_GONE ((HRESULT)0x8007001Fu)       // the device stopped answering
#define RAVEK_E_EMPTY_FILE ((HRESULT)0x80040231u)        // the video file holds no picture
// FFmpeg's libraries (video files, recordings, broadcasts, streams, motion-JPEG cameras)
// cannot be loaded; ravek_media_error says which library is missing and what to install.
#define RAVEK_E_MODULE_MISSING ((HRESULT)0x8007007Eu)
// A video file that is there but may not be read gives E_ACCESSDENIED (0x80070005).

// Session states of ravek_get_state.
#define RAVEK_STATE_IDLE 0
#define RAVEK_STATE_RUNNING 1
#define RAVEK_STATE_FROZEN 2
#define RAVEK_STATE_FILE_ENDED 3  // a video file stopped at its end; resumes like frozen

// Wide parameter of the camera-event message when the stream ended by itself.
#define RAVEK_EVENT_STREAM_ENDED (-1)

// Capture formats of stills and grabs.
#define RAVEK_CAPTURE_RGB24 0
#define RAVEK_CAPTURE_RAW 1
#define RAVEK_CAPTURE_RGB48 2

// Bits of the device-status message: the low 16 are the device's own notices (a UVC
// camera's white balance 0x1, flat field 0x2, level range 0x4, capture 0x10, flip 0x20,
// button 0x400), the session's state lies above them.
#define RAVEK_STATUS_DEVICE_MASK 0xFFFFu
#define RAVEK_STATUS_STREAMING 0x10000u
#define RAVEK_STATUS_ENDED 0x20000u
#define RAVEK_STATUS_DEVICE_GONE 0x40000u

// One device of ravek_enum_device (32 bytes); a list ends at an entry with a null id.
// `id` and `name` belong to the list.
struct RavekDeviceEntry {
  const char16_t* id;
  const char16_t* name;
  std::int32_t kind;    // RAVEK_KIND_*
  std::int32_t family;  // UVC family (1 vreld, 2 his, 3 quib), else 0
  union {
    const void* model;    // kind 1: the camera library's model record
    std::uint64_t flags;  // kind 2: the network camera's flags
  };
};

// One size of one pixel format a source offers (80 bytes; width at 4, height at 8, the
// four-character code at 16, as callers read them).
struct RavekCapability {
  std::uint32_t reserved0;
  std::int32_t width;
  std::int32_t height;
  std::int32_t bitCount;  // bits a pixel after conversion (24 or 48 colour, 8 or 16 grey)
  std::uint32_t fourcc;   // pixel format the source delivers at this size (0: RGB)
  std::uint32_t reserved1;
  std::int64_t minFrameInterval;  // 100-ns units; 0 unknown
  std::int64_t maxFrameInterval;
  std::uint8_t reserved[40];
};

// What to draw for ravek_draw_gdi. The source rectangle is in picture pixels with
// bottom-up rows (top = height - bottom of the picture rectangle), as the view computes it.
struct RavekDrawRecord {
  const RavekRoiRect* whole;        // the whole shown picture, in the DC
  const RavekRoiRect* destination;  // where the source part goes, in the DC
  const RavekRoiRect* source;
  std::int32_t width;   // shown picture size the source rectangle refers to
  std::int32_t height;
  std::int32_t zoomNumerator;
  std::int32_t zoomDenominator;
  std::int32_t full;      // 1; 0 for a focus-stacking cell
  std::int32_t reserved;  // 0
};

// The view's overlay record; the engine fills the two fields below at every draw.
struct RavekOverlayRecord {
  std::uint8_t view[44];     // the view's own
  std::uint32_t luminance;   // mean luminance of the shown frame, 0..255
  std::uint64_t focusTotal;  // sum of the absolute neighbour differences of the luminance
};

// Frame facts ravek_grab fills beside the pixels (112 bytes; the caller zero-fills it).
struct RavekGrabInfo {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t flag;  // 0x2 time stamp and sequence valid, 0x4 exposure, 0x8 gain
  std::uint32_t seq;
  std::uint64_t timestamp;  // microseconds since the session started
  std::uint32_t shutterSeq;
  std::uint32_t exposureUs;
  std::uint16_t gain;
  std::uint8_t reserved[78];
};
#define RAVEK_GRAB_TIMESTAMP 0x2u
#define RAVEK_GRAB_EXPOSURE 0x4u
#define RAVEK_GRAB_GAIN 0x8u

// A capture session, from ravek_device or ravek_file until ravek_free.
typedef struct RavekCapture RavekCapture;

// Devices the engine can open now: cameras of the camera library, V4L2 capture devices
// and the simulated UVC devices. The camera library's accessories (filter wheels, focus
// adapters, devices without pictures) are listed only in factory mode: no live session
// can show them. Never null; free with ravek_free_dsvi.
RavekDeviceEntry* ravek_enum_device(void);
// Factory mode (1 on, 0 off; off at start): service staff see every device the camera
// library finds. A new ravek_enum_device shows the change.
HRESULT ravek_factorymode(std::int32_t on);
// The engine's frame-rate value: the pace of video files in percent of the rate they were
// recorded at (100 at start, 1..10000), on top of each session's speed steps. Live
// sources are paced by their device. Setting a value outside the range is E_INVALIDARG
// and keeps the old one.
std::uint32_t ravek_get_framerate(void);
// Why FFmpeg's libraries could not be loaded (valid until the next call); empty while
// they load or before their first use.
const char* ravek_media_error(void);
HRESULT ravek_set_framerate(std::uint32_t percent);
void ravek_free_dsvi(RavekDeviceEntry* list);

// A session for a device entry (kinds 1, 3 and 6; for 6 the id is the stream address) or
// a video file. `frame` and `view` are message targets (frame: progress, view: the
// pictures). Null for an unknown device, an unsupported kind, or before ravek_init.
// Nothing is opened before ravek_start.
RavekCapture* ravek_device(void* frame, void* view, std::int32_t interpolation, const RavekDeviceEntry* entry);
RavekCapture* ravek_file(void* frame, void* view, std::int32_t interpolation, const char16_t* path);
// Opens the source and starts delivering; frontEnd and backEnd are 2..1024 (frontEnd: the
// device's buffer count, at most 32 used). A negative result names the cause.
HRESULT ravek_start(RavekCapture* capture, std::int32_t frontEnd, std::int32_t backEnd, std::int32_t triggerMode);
// Stops delivering; returns once no hook or callback of the session runs any more.
// `code`: 0 when the stream ended, else the camera event that ended it.
void ravek_stop(RavekCapture* capture, std::int32_t code);
// Stops, closes the source and frees the session.
void ravek_free(RavekCapture* capture);
// iid null: the camera library's camera object of a kind-1 session, else null.
void* ravek_get_interface(RavekCapture* capture, const void* iid);

std::int32_t ravek_get_state(RavekCapture* capture);
// 1 resume (also from RAVEK_STATE_FILE_ENDED), 2 freeze or pause.
HRESULT ravek_put_state(RavekCapture* capture, std::int32_t state);
// A video file paused by a step reports state 2; answers the state.
std::int32_t ravek_update_state(RavekCapture* capture, std::int32_t state);
BOOL ravek_fsource(RavekCapture* capture);
BOOL ravek_fpreviewing(RavekCapture* capture);
BOOL ravek_fcapturing(RavekCapture* capture);
// Broadcasting: see "broadcasting" below.
BOOL ravek_fbroadcasting(RavekCapture* capture);
// While on, a video file is paced by the frame-ready hook instead of the clock, so every
// frame reaches it; live sources are paced by their device either way.
HRESULT ravek_control_framerate(RavekCapture* capture, std::int32_t on);

BOOL ravek_video_size(RavekCapture* capture, std::int32_t* width, std::int32_t* height);
BOOL ravek_still_size(RavekCapture* capture, std::int32_t* width, std::int32_t* height);
BOOL ravek_has_still(RavekCapture* capture);
// Count of records in *list (null when 0); free with ravek_free_capability.
std::int32_t ravek_get_capability(RavekCapture* capture, RavekCapability** list);
std::int32_t ravek_get_still_capability(RavekCapture* capture, RavekCapability** list);
void ravek_free_capability(RavekCapability* list);
HRESULT ravek_put_size(RavekCapture* capture, std::int32_t width, std::int32_t height);
HRESULT ravek_put_esize(RavekCapture* capture, std::int32_t index, std::int32_t still);
HRESULT ravek_put_bin(RavekCapture* capture, std::int32_t binX, std::int32_t binY);
HRESULT ravek_get_roi(RavekCapture* capture, std::int32_t* x, std::int32_t* y, std::int32_t* width,
                      std::int32_t* height);
HRESULT ravek_put_roi(RavekCapture* capture, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
// The stream's codec: an index into a network camera's codec list, or the four-character
// code of one of a device's pixel formats (its capability records).
HRESULT ravek_put_codec(RavekCapture* capture, std::int32_t codec);
// The four-character code of the pixel format the stream delivers now (0: RGB, or a source
// without pixel formats).
std::uint32_t ravek_get_fourcc(RavekCapture* capture);
HRESULT ravek_put_capture(RavekCapture* capture, std::int32_t format);
// The program's trigger mode (0 video, 1 software, 2 external) and run state (0 idle,
// 1 single, 2 loop, 3 capture on trigger, 4 counted), told whenever either changes.
HRESULT ravek_put_trigger(RavekCapture* capture, std::int32_t mode, std::int32_t state);
HRESULT ravek_get_trigger(RavekCapture* capture, std::int32_t* mode, std::int32_t* state);
// Non-zero when the camera's still path goes through its image signal processor.
BOOL ravek_en_isp(RavekCapture* capture);

// Video files: duration (0: not seekable) and position in 100-ns units; speed -4..4
// (each step doubles or halves the rate); one frame forward while paused.
std::int64_t ravek_get_seek(RavekCapture* capture);
std::int64_t ravek_get_pos(RavekCapture* capture);
HRESULT ravek_put_pos(RavekCapture* capture, std::int64_t position);
std::int32_t ravek_get_speed(RavekCapture* capture);
HRESULT ravek_put_speed(RavekCapture* capture, std::int32_t speed);
HRESULT ravek_step(RavekCapture* capture);

// Drawing. `dc` is a wxDC, `target` a wxGraphicsContext (both of the calling thread).
// ravek_draw_gdi: 1 when there is no frame to draw, else 0. ravek_draw_dx: 0 when nothing
// was drawn, else 1.
std::int32_t ravek_draw_gdi(RavekCapture* capture, void* dc, const RavekDrawRecord* record,
                            RavekOverlayRecord* overlay);
std::int32_t ravek_draw_dx(RavekCapture* capture, std::int32_t slot, void* target, const RavekRoiRect* destination,
                           std::int32_t width, std::int32_t height, RavekOverlayRecord* overlay);
// Non-zero when the engine draws more than the picture (the caller then buffers).
std::int32_t ravek_draw_buffered(RavekCapture* capture);
// Drawing surfaces by slot (0 view, 1 compare, 2 focus stacking, 3 stitching,
// 4 thumbnails); null where there is none. ravek_fini_dx: one slot, or 5 for all.
HRESULT ravek_init_dx(RavekCapture* capture, void* const* surfaces);
HRESULT ravek_fini_dx(RavekCapture* capture, std::int32_t slot);
void ravek_moti_dx(RavekCapture* capture, std::uintptr_t wParam, std::intptr_t lParam);

// Stills and grabs. ravek_grab_still: non-zero when queued; the still-ready message with
// `purpose` follows. ravek_grab writes a 40-byte BITMAPINFOHEADER and bottom-up rows
// (padded to 4 bytes) into `buffer`, which holds 40 + bufferSize bytes; non-zero on
// success. The crop values are the caller's; the whole picture is returned.
std::int32_t ravek_grab_still(RavekCapture* capture, std::int32_t raw, std::int32_t purpose);
std::int32_t ravek_grab(RavekCapture* capture, void* buffer, RavekGrabInfo* info, std::uint32_t bufferSize,
                        std::int32_t format, std::int32_t still, std::int32_t cropLeft, std::int32_t cropTop,
                        std::int32_t cropRightMargin, std::int32_t cropBottomMargin);
std::int32_t ravek_can_grab(RavekCapture* capture, std::int32_t format);
std::int32_t ravek_can_grab_still(RavekCapture* capture);
// Two status texts of 64 UTF-16 units each: frames shown and dropped, and the rate.
HRESULT ravek_get_property(RavekCapture* capture, char16_t* frameText, char16_t* rateText);

// ---- recording and AVI files ----------------------------------------------------------

// Recording of the live pictures into a file chosen by its extension: ".avi" (motion
// JPEG through FFmpeg), ".mp4" (H.264 or MPEG-4 through FFmpeg), anything else SER. Each
// picture the session shows goes to a queue on the engine thread and is written by the
// recording's own thread, so the camera never waits for the disk. A recording ends by
// ravek_stop_capture, by its time limit (seconds) or frame limit, by ravek_stop, or when a
// write fails; the view then gets the capture-state message with wParam 1 and lParam the
// cause (S_OK, or the failure: a full disk is 0x80070070). The file then holds every
// picture written before the end, with a valid header.
#define RAVEK_E_DISK_FULL ((HRESULT)0x80070070u)
// E_UNEXPECTED when the session does not deliver pictures or already records; E_INVALIDARG
// for a null or empty path; the file's open failure otherwise (nothing records then).
HRESULT ravek_capture_astro(RavekCapture* capture, const char16_t* path, std::int32_t timeLimit,
                            std::int32_t frameLimit);
// A recording named by the engine: in the quick-record folder under the quick-record
// prefix, the date and time and the file type (ravek_record_file_options and
// ravek_record_dir_options). Not `quick`: the record wizard lets the user choose folder,
// name and type first; quick with *showRename set: the rename dialog asks for the name, and
// its "don't show" box clears *showRename. S_FALSE when the user cancelled (nothing
// records); negative on failure.
HRESULT ravek_capture_micro(RavekCapture* capture, std::int32_t quick, std::int32_t* showRename);
// Ends the recording; returns once its file is complete and closed. S_FALSE when none runs.
HRESULT ravek_stop_capture(RavekCapture* capture);
// The state of the recording running now (or of the last one, for the counts).
std::uint32_t ravek_get_capstarttime(RavekCapture* capture);  // start, steady-clock milliseconds
std::int32_t ravek_get_timelimit(RavekCapture* capture);       // seconds, 0 none
std::int32_t ravek_get_framelimit(RavekCapture* capture);      // 0 none
std::int32_t ravek_get_framecount(RavekCapture* capture);      // pictures written
std::int32_t ravek_get_dropcount(RavekCapture* capture);       // pictures the writer could not keep up with
std::uint32_t ravek_filesize(RavekCapture* capture);           // KiB written
// The recording's path into `path` (260 UTF-16 units with the terminating zero); false
// when the session never recorded.
BOOL ravek_filepath(RavekCapture* capture, char16_t* path);
// The folder quick recordings go to (260 units); the user's video folder.
BOOL ravek_record_dir(void* window, char16_t* path);
// The engine's recording option dialogs, modal over `owner` (a wxWindow, or null for the
// program's top window); S_OK when the user stored new values, S_FALSE on Cancel.
// "Option...": the MP4 encoder and its bit rate (used by every MP4 recording).
HRESULT ravek_record_options(void* owner);
// "File Name Options...": the prefix and file type of quick recordings.
HRESULT ravek_record_file_options(void* owner);
// "Directory Options...": the folder of quick recordings (ravek_record_dir answers it).
HRESULT ravek_record_dir_options(void* owner);

// AVI files written picture by picture (time-lapse runs): motion JPEG of `quality`
// 25..100, or -1 for uncompressed pictures; `grey` keeps one grey plane. Frame rate 1..30.
// Null when the file cannot be made.
typedef struct RavekAvi RavekAvi;
RavekAvi* ravek_avi_open(const char16_t* path, std::int32_t width, std::int32_t height, std::int32_t quality,
                         std::int32_t frameRate, std::int32_t grey);
// `pixels`: bottom-up rows of 24 bits padded to 4 bytes, of the size given at open.
HRESULT ravek_avi_write(RavekAvi* avi, const void* pixels);
// Completes and closes the file; the handle is gone afterwards.
HRESULT ravek_avi_close(RavekAvi* avi);

// ---- broadcasting ---------------------------------------------------------------------

// A broadcast serves the session's live pictures to any number of players as an MPEG
// transport stream over HTTP (H.264, or MPEG-4 part 2 where FFmpeg has no H.264 encoder):
// a player opens http://<address>:<port>/ (the path "/live.ts" as well). Each picture the
// session shows is offered; a player that cannot keep up loses pictures, never the camera.
// The stream keeps the size of its first picture (later ones are scaled to it), carries
// what a recording carries (the overlays when the marker store says so), and ends with
// the session, by ravek_stop_broadcast, or when its server fails; the view then gets the
// capture-state message with wParam 0.
#define RAVEK_E_ADDRESS_IN_USE ((HRESULT)0x80072740u)     // the port is taken on that address
#define RAVEK_E_ADDRESS_INVALID ((HRESULT)0x80072741u)    // not an address of this computer, or no address
#define RAVEK_BROADCAST_DEFAULT_PORT 8090
// Serves the session on `address` (a numeric IPv4 or IPv6 address or a host name of this
// computer; empty or null: every interface) and `port` (1..65535). E_INVALIDARG for an
// unknown session or a port out of range; E_UNEXPECTED when the session shows no pictures,
// records or broadcasts already; RAVEK_E_ADDRESS_INVALID, RAVEK_E_ADDRESS_IN_USE or
// E_ACCESSDENIED (a port the user may not take) when the server cannot listen there.
HRESULT ravek_serve_broadcast(RavekCapture* capture, const char16_t* address, std::int32_t port);
// The engine's Start Broadcast dialog, modal over `owner` (a wxWindow, or null for the
// program's top window): the address and port (kept in the engine's profile), then
// ravek_serve_broadcast; a refused start keeps the dialog open and says why. S_OK when
// broadcasting, S_FALSE when cancelled, E_INVALIDARG for an unknown session.
HRESULT ravek_start_broadcast(RavekCapture* capture, void* owner);
// Ends the broadcast; returns once its server is closed. S_FALSE when none runs.
HRESULT ravek_stop_broadcast(RavekCapture* capture);
// The address players open, "http://<address>:<port>/" (the listening address, or this
// computer's loopback address when it listens on every interface), into `text` of
// `capacity` UTF-16 units; FALSE when the session does not broadcast or it does not fit.
BOOL ravek_broadcast_url(RavekCapture* capture, char16_t* text, std::int32_t capacity);
// The engine's Open Broadcast dialog, modal over `owner` (as above): the address of a
// broadcast (ours, or any stream FFmpeg reads over http, https, rtsp, rtp, udp or tcp; never
// a file or another local protocol) goes into `text` of `capacity` UTF-16 units. Non-zero
// when the user chose one. The session of such an address is a device entry of kind
// RAVEK_KIND_BROADCAST with the address as its id (ravek_device answers null for an address
// of another protocol).
std::int32_t ravek_open_broadcat(void* owner, char16_t* text, std::int32_t capacity);

// ---- image controls, corrections, grey calibration --------------------------------------

// Flips: bit 0 horizontal, bit 1 vertical. ravek_put_flip changes the bits of `mask`
// (1, 2 or 3) to those of `value`.
std::int32_t ravek_get_flip(RavekCapture* capture);
HRESULT ravek_put_flip(RavekCapture* capture, std::int32_t value, std::int32_t mask);
// 0 colour, 1 grey.
std::int32_t ravek_get_chrome(RavekCapture* capture);
HRESULT ravek_put_chrome(RavekCapture* capture, std::int32_t grey);
std::int32_t ravek_get_negative(RavekCapture* capture);
HRESULT ravek_put_negative(RavekCapture* capture, std::int32_t on);

// Dark field (dfc, .bmp files) and flat field (ffc, .ffc files). ravek_*_once averages
// the next `frames` frames; the frame window gets the progress message (dark 1127, flat
// 1137 as the init record numbers them) with (done, total), and (0, total) when ready.
// Enabling without a field is E_UNEXPECTED; a file of another format or of another size
// than the pictures now delivered is E_INVALIDARG.
BOOL ravek_is_dfc(RavekCapture* capture);
BOOL ravek_has_dfc(RavekCapture* capture);
HRESULT ravek_dfc_enable(RavekCapture* capture, std::int32_t on);
HRESULT ravek_dfc_once(RavekCapture* capture, std::int32_t frames);
HRESULT ravek_dfc_import(RavekCapture* capture, const char16_t* path);
HRESULT ravek_dfc_export(RavekCapture* capture, const char16_t* path);
BOOL ravek_is_ffc(RavekCapture* capture);
BOOL ravek_has_ffc(RavekCapture* capture);
HRESULT ravek_ffc_enable(RavekCapture* capture, std::int32_t on);
HRESULT ravek_ffc_once(RavekCapture* capture, std::int32_t frames);
HRESULT ravek_ffc_import(RavekCapture* capture, const char16_t* path);
HRESULT ravek_ffc_export(RavekCapture* capture, const char16_t* path);

// Grey calibration: sum, mean and standard deviation of the luminance in a rectangle
// (picture pixels, top-down, right and bottom exclusive; clipped to the picture).
struct RavekGreyCalibration {
  std::uint64_t sum;
  double mean;
  double deviation;
};
// Of the shown live picture.
HRESULT ravek_get_greycalibration(RavekCapture* capture, RavekGreyCalibration* result, const RavekRoiRect* rect);
// Of a still image: bottom-up DIB rows of 8 (with a 256-entry palette), 16, 24, 32 or 48 bits.
HRESULT ravek_greycalibration(RavekGreyCalibration* result, const void* pixels, std::int32_t bitCount,
                              std::int32_t width, std::int32_t height, const RavekRoiRect* rect, const void* palette);

// ---- frame hooks and samples -------------------------------------------------------------

// Called on the engine thread with each picture before it is shown; it may change the
// pixels in place. Rows are top-down, packed, 24-bit BGR, 8 bits a sample (grey pictures
// are not handed to the hook).
typedef void (*RavekFramePreHook)(void* context, std::uint8_t* rows, std::int32_t width, std::int32_t height,
                                  std::int32_t bitsPerSample);
// install 1 sets the hook (replacing one set before), 0 removes it; once a removal
// returns the hook is not running and is not called again.
HRESULT ravek_frame_pre(RavekCapture* capture, std::int32_t install, RavekFramePreHook hook, void* context);

// A preview-frame consumer that hands pictures back for display (a live stacker). The hook
// gets each picture after the frame_pre hook, read-only: top-down packed 24-bit BGR rows
// (3 x width bytes a row), width and height; grey pictures are handed over as colour.
typedef void (*RavekFrameInHook)(void* context, const std::uint8_t* rows, std::int32_t width, std::int32_t height);
// Where the consumer hands a picture back (any thread): the sink's context, the picture's
// width and height, a count the consumer reports with it (frames stacked), and its rows in
// the hook's form. From then on each shown picture is this one, until another comes or the
// hook is removed; while its size differs from the live picture's, the live one is shown.
typedef void (*RavekFrameOutFn)(void* sinkContext, std::int32_t width, std::int32_t height, std::int32_t count,
                                const std::uint8_t* rows);
struct RavekFrameSink {
  RavekFrameOutFn function;
  void* context;
};
// A non-null hook is set (replacing one set before) and `sink` filled; a null hook removes
// it and any picture handed back, and once that returns the hook is not called again. The
// sink stays safe to call after the removal or the capture's end: it then does nothing.
HRESULT ravek_frame_inout(RavekCapture* capture, RavekFrameInHook hook, void* context, RavekFrameSink* sink);

// Four arrays of 256 counts (luminance, red, green, blue) of each shown picture.
typedef void (*RavekHistogramHook)(const float* luminance, const float* red, const float* green, const float* blue,
                                   void* context);
// A null hook stops the feed; once that call returns the hook is not called again.
HRESULT ravek_hist_quib(RavekCapture* capture, RavekHistogramHook hook, void* context);

struct RavekPoint {
  std::int32_t x;
  std::int32_t y;
};
// Samples of the live picture at `points` (picture pixels, top-down): red, green, blue
// 16-bit values for each point inside the picture, in the order of the points. Writes the
// largest possible sample value (255, or 65535 for deep pictures) and returns the count of
// points sampled; negative without a picture. `extra` is not used.
std::int32_t ravek_get_pixel(RavekCapture* capture, const RavekPoint* points, std::int32_t count,
                             std::uint16_t* samples, std::uint16_t* maximum, void* extra);

// ---- camera families and device dialogs ------------------------------------------------

// Properties of the UVC camera families by id: his (also nxp), vreld and quib. A session
// whose camera is not of the family answers E_NOTIMPL; an unknown id or a value out of
// range E_INVALIDARG, a read-only property E_ACCESSDENIED; nothing changes then.
HRESULT ravek_get_his(RavekCapture* capture, std::int32_t id, std::int32_t* value);
HRESULT ravek_put_his(RavekCapture* capture, std::int32_t id, std::int32_t value);
HRESULT ravek_range_his(RavekCapture* capture, std::int32_t id, std::int32_t* minimum, std::int32_t* maximum,
                        std::int32_t* defaultValue);
HRESULT ravek_get_vreld(RavekCapture* capture, std::int32_t id, std::int32_t* value);
HRESULT ravek_put_vreld(RavekCapture* capture, std::int32_t id, std::int32_t value);
HRESULT ravek_get_quib(RavekCapture* capture, std::int32_t id, std::int32_t* value);
HRESULT ravek_put_quib(RavekCapture* capture, std::int32_t id, std::int32_t value);
HRESULT ravek_range_quib(RavekCapture* capture, std::int32_t id, std::int32_t* minimum, std::int32_t* maximum,
                         std::int32_t* defaultValue);

// ---- markers, watermark and scale bar ----------------------------------------------------

// The geometric marker (40 bytes). Sizes are per cent of the picture (widths of its
// width, heights of its height, radii of half its smaller side); offsets move the centre
// by per cent of the picture's width and height.
struct MarkerGeo {
  std::int32_t shape;     // RAVEK_MARKER_*
  std::uint32_t colour;   // COLORREF 0x00BBGGRR
  std::uint32_t flags;    // RAVEK_MARKER_GRADUATED
  std::int32_t size1;     // cross width, rectangle width or circle radius (1..100)
  std::int32_t size2;     // cross or rectangle height (1..100)
  std::int32_t size3;     // rectangle width of shape 4, radius of shape 5 (1..100)
  std::int32_t size4;     // rectangle height of shape 4 (1..100)
  std::int32_t offsetX;   // -50..50
  std::int32_t offsetY;   // -50..50
  std::int32_t rotation;  // thousandths of a degree, 0..360000
};
#define RAVEK_MARKER_NONE 0
#define RAVEK_MARKER_CROSS 1
#define RAVEK_MARKER_RECTANGLE 2
#define RAVEK_MARKER_CIRCLE 3
#define RAVEK_MARKER_CROSS_RECTANGLE 4
#define RAVEK_MARKER_CROSS_CIRCLE 5
#define RAVEK_MARKER_GRADUATED 0x1u  // ticks along the cross, a tick length apart

// The text overlay (48 bytes).
struct MarkerText {
  std::int32_t position;            // 1 left top, 2 right top, 3 left bottom, 4 right bottom
  std::int32_t fontSize;            // 0..6, smallest to largest
  std::int32_t fontWeight;          // 0 normal, 1 bold, 2 heavy
  std::int32_t background;          // 0 transparent, 1 black, 2 white
  std::int32_t scaleSize;           // 0..6
  std::int32_t scaleShown;          // 0/1
  std::int32_t magnificationShown;  // 0/1
  std::uint32_t scaleColour;        // COLORREF
  std::int32_t dateType;            // 0 none, 1 short date and time, 2 long date and time,
                                    // 3 numeric date and time, 4 short date, 5 long date
  std::uint32_t dateColour;
  std::int32_t clarityShown;        // 0/1
  std::uint32_t clarityColour;
};

// The marker store: the overlay settings of the whole process, kept in the profile under
// Software\<company>\<application>\Marker. Only HKEY_CURRENT_USER is a root it takes.
// Before marker_init (and after marker_fini) every call answers E_UNEXPECTED (FALSE).
// A record with a field out of its range is E_INVALIDARG and changes nothing.
HRESULT marker_init(std::uint64_t root, const char16_t* company, const char16_t* application);
void marker_fini(void);
HRESULT marker_get_geo(MarkerGeo* geo);
HRESULT marker_set_geo(const MarkerGeo* geo);
HRESULT marker_get_txt(MarkerText* text);
HRESULT marker_set_txt(const MarkerText* text);
// Whether captured stills get the marker and the watermark drawn into them.
BOOL marker_get_captureafter(void);
HRESULT marker_set_captureafter(BOOL on);

// The session's copies of the records; shape 0 removes the marker. The keyboard offsets
// below are kept.
HRESULT ravek_put_markergeo(RavekCapture* capture, const MarkerGeo* geo);
HRESULT ravek_put_markertxt(RavekCapture* capture, const MarkerText* text);
BOOL ravek_markergeo_can(RavekCapture* capture);
// Moves the marker by (dx, dy) picture pixels and answers its offset packed, x in the low
// and y in the high 32 bits; (0, 0) only reads it. Offsets stay within ±32767.
std::int64_t ravek_markergeo_move(RavekCapture* capture, std::int32_t dx, std::int32_t dy);

// A watermark: a drawing file or a 32-bit picture (a 40-byte BITMAPINFOHEADER, then
// bottom-up rows of blue, green, red and alpha, the colours multiplied by the alpha).
// Both null removes it.
struct RavekWatermarkSource {
  const char16_t* drawing;
  const void* picture;
};
// `liveWidth` × `liveHeight` is the live picture the watermark was made for (it is scaled
// with pictures of another size); `resolution` is the length a picture pixel stands for.
// E_INVALIDARG for a picture the engine cannot use; drawing files are E_NOTIMPL.
HRESULT ravek_set_water(RavekCapture* capture, const RavekWatermarkSource* source, std::int32_t liveWidth,
                        std::int32_t liveHeight, double resolution);
BOOL ravek_water_can(RavekCapture* capture);
// As ravek_markergeo_move, for the watermark's centre.
std::int64_t ravek_water_move(RavekCapture* capture, std::int32_t dx, std::int32_t dy);
// Turns the watermark by `delta` thousandths of a degree and answers its angle, kept in
// -179999..180000; 0 only reads it.
std::int32_t ravek_water_rotate(RavekCapture* capture, std::int32_t delta);
// Modal dialogs that move or turn the watermark to entered values; S_FALSE when
// cancelled, E_UNEXPECTED without a watermark.
HRESULT ravek_water_movedlg(RavekCapture* capture, void* mainWindow);
HRESULT ravek_water_rotatedlg(RavekCapture* capture, void* mainWindow);

// The live scale: length a picture pixel stands for and its text, the same for the still
// resolution, and the magnification's name (each text may be null).
HRESULT ravek_set_scale(RavekCapture* capture, double lengthPerPixel, const char16_t* scaleText,
                        double stillLengthPerPixel, const char16_t* stillScaleText,
                        const char16_t* magnificationName);
// Length of the scale bar in screen pixels of the live view; the marker's graduation has
// ten ticks to it. 0 removes the bar.
HRESULT ravek_set_tick(RavekCapture* capture, double tickLength);

// A V4L2 control of the session's device (V4L2 control ids, the device's own units: the
// absolute exposure in 100 us). E_NOTIMPL when the device has no such control, or no
// controls at all (every kind but UVC); E_INVALIDARG for an unknown session; E_POINTER
// without `value`.
HRESULT ravek_get_control(RavekCapture* capture, std::uint32_t id, std::int32_t* value);

// Non-zero when the engine lists cameras by their own names (the init record's choice).
std::int32_t ravek_enum_name(void);
// Whether the session's device has a property page (controls) or a format page (sizes).
BOOL ravek_fdialog(RavekCapture* capture);
// Modal device pages: 0 the properties (changes apply at once), 1 the format (applied
// with OK; the size-changed message follows with the next picture). E_NOTIMPL when the
// device has no such page; S_FALSE when the format page is cancelled.
HRESULT ravek_dialog(RavekCapture* capture, std::int32_t page);
// The diagnostic dialog: the engine's start, its devices and, with a handle, the
// session's state and counters (a text the user can copy).
HRESULT ravek_diagnose(RavekCapture* capture, void* mainWindow);

}  // extern "C"

static_assert(sizeof(RavekGreyCalibration) == 24);
static_assert(sizeof(MarkerGeo) == 40);
static_assert(offsetof(MarkerGeo, size1) == 12);
static_assert(offsetof(MarkerGeo, offsetX) == 28);
static_assert(offsetof(MarkerGeo, rotation) == 36);
static_assert(sizeof(MarkerText) == 48);
static_assert(offsetof(MarkerText, scaleColour) == 28);
static_assert(offsetof(MarkerText, dateType) == 32);
static_assert(offsetof(MarkerText, clarityColour) == 44);
static_assert(sizeof(RavekWatermarkSource) == 16);

static_assert(sizeof(RavekInitParams) == 160, "RavekInitParams keeps its 160-byte layout");
static_assert(offsetof(RavekInitParams, company) == 8);
static_assert(offsetof(RavekInitParams, application) == 16);
static_assert(offsetof(RavekInitParams, version) == 24);
static_assert(offsetof(RavekInitParams, cameraLibrary) == 32);
static_assert(offsetof(RavekInitParams, networkLibrary) == 40);
static_assert(offsetof(RavekInitParams, msgCameraEvent) == 48);
static_assert(offsetof(RavekInitParams, msgDeviceListChanged) == 80);
static_assert(offsetof(RavekInitParams, astronomy) == 84);
static_assert(offsetof(RavekInitParams, uvc) == 100);
static_assert(offsetof(RavekInitParams, mainWindow) == 104);
static_assert(offsetof(RavekInitParams, direct2D) == 112);
static_assert(offsetof(RavekInitParams, dorvil) == 124);
static_assert(offsetof(RavekInitParams, frameReady) == 128);
static_assert(offsetof(RavekInitParams, waitDialog) == 136);
static_assert(offsetof(RavekInitParams, demosaic) == 144);
static_assert(offsetof(RavekInitParams, resolutionList) == 152);
static_assert(sizeof(RavekRoiRect) == 16);
static_assert(sizeof(RavekDeviceEntry) == 32);
static_assert(offsetof(RavekDeviceEntry, name) == 8);
static_assert(offsetof(RavekDeviceEntry, kind) == 16);
static_assert(offsetof(RavekDeviceEntry, family) == 20);
static_assert(offsetof(RavekDeviceEntry, model) == 24);
static_assert(sizeof(RavekCapability) == 80);
static_assert(offsetof(RavekCapability, width) == 4);
static_assert(offsetof(RavekCapability, height) == 8);
static_assert(offsetof(RavekCapability, fourcc) == 16);
static_assert(sizeof(RavekDrawRecord) == 48);
static_assert(offsetof(RavekDrawRecord, width) == 24);
static_assert(offsetof(RavekDrawRecord, full) == 40);
static_assert(sizeof(RavekOverlayRecord) == 56);
static_assert(offsetof(RavekOverlayRecord, luminance) == 44);
static_assert(offsetof(RavekOverlayRecord, focusTotal) == 48);
static_assert(sizeof(RavekGrabInfo) == 112);
static_assert(offsetof(RavekGrabInfo, flag) == 8);
static_assert(offsetof(RavekGrabInfo, seq) == 12);
static_assert(offsetof(RavekGrabInfo, timestamp) == 16);
static_assert(offsetof(RavekGrabInfo, exposureUs) == 28);
static_assert(offsetof(RavekGrabInfo, gain) == 32);
