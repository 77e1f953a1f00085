// What the start-up sequence works out for the run (part of the application context), and
// the small rules it computes it with. Every value here has one writer, the start-up
// sequence on the user-interface thread; the windows read it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <wx/string.h>

#include "capture/camera_library.h"
#include "settings/image_formats.h"
#include "settings/profile.h"

namespace lumavist::shell {

// HKEY_LOCAL_MACHINE\SYSTEM value that turns service mode (and the Direct2D switch) on.
inline constexpr std::uint32_t kServiceValue = 0x3A5C71;
// The company name that lets several instances run.
inline constexpr const char* kMultiInstanceCompany = "Melquoid";
// Default style of the astronomy edition (obsidian black).
inline constexpr int kAstronomyUiStyle = 4;
inline constexpr std::int32_t kPointMarkerHalfSizeBase = 3;

// The network-camera library's entry points, taken by "<prefix>_<name>" in this order.
inline constexpr const char* kNetworkLibraryNames[] = {
    "Open",       "PriFlag",  "StartPushMode", "Stop",     "get_Chrome",  "get_Duration", "get_HFlip",    "get_Device",
    "get_Negative", "get_Para", "get_Size",    "get_CapSize", "get_VFlip", "put_Chrome",  "put_VFlip",    "put_HFlip",
    "put_Negative", "put_Para", "get_Pos",     "Capture",   "get_Codec",  "Dfc",          "Step",         "get_Size_ById"};
inline constexpr std::size_t kNetworkEntryPointCount = std::size(kNetworkLibraryNames);

struct NetworkLibraryEntryPoints {
  const char* prefix = nullptr;
  void* entries[kNetworkEntryPointCount] = {};
  // The entry point of `name` (one of kNetworkLibraryNames), null when unbound.
  void* Get(std::string_view name) const;
};

struct StartupState {
  std::uint32_t uiThreadId = 0;
  std::uint8_t diagnosticLevel = 0;  // 0..2

  // The edition's support switches (the astronomy edition turns them off); the edition
  // itself is the edition file's `ascom` switch.
  bool gigeSupport = true;
  bool uvcSupport = true;
  bool networkSupport = true;
  bool rtpOverRtspSupport = false;

  bool serviceMode = false;
  bool triggerRetryEnabled = true;
  bool singleInstanceHeld = false;  // this process owns the single-instance lock

  wxUniChar decimalSeparator = '.';
  std::uint64_t displayCopyBudget = 2048;
  std::int32_t pointMarkerHalfSize = kPointMarkerHalfSizeBase;
  std::int32_t dpiX = 96;
  std::int32_t dpiY = 96;

  int uiStyleDefault = 0;  // 4 in the astronomy edition, else the edition's `uistyle`
  bool direct2D = false;

  capture::CameraLibraryEntryPoints camera;
  std::uint16_t defaultAeTarget = capture::kDefaultAutoExposureTarget;
  std::int32_t afStep = capture::kDefaultAutoFocusStep;
  NetworkLibraryEntryPoints network;

  std::vector<wxString> targets;       // astronomy
  bool mainFrameInCreation = false;
  std::vector<wxString> commandLineOpened;  // arguments handed to the open hook, in order
};

// A service switch: the REG_DWORD value `name` under HKEY_LOCAL_MACHINE\SYSTEM; nothing
// when it is missing or of another type.
std::optional<std::uint32_t> ReadSystemSwitch(const char* name);

// AppLogLevel: taken only as a REG_DWORD; above 2 it is 2.
std::uint8_t DiagnosticLevelFrom(std::optional<std::uint32_t> appLogLevel);

// Bytes of display copies the image views may keep, by physical memory in MiB.
std::uint64_t DisplayCopyBudgetFor(std::uint64_t physicalMiB);

// The separator of "%.1f" of 1.2 under the user's locale: its second character when the
// third is '2', else '.'.
wxUniChar DecimalSeparatorFrom(const wxString& formattedOnePointTwo);

// The ten astronomy targets used when no target list file can be read.
std::vector<wxString> DefaultAstronomyTargets();

// The video files a playback window plays, as an open dialog's pattern list.
inline constexpr const char* kVideoFilePatterns =
    "*.wmv;*.asf;*.avi;*.mp4;*.m4v;*.3gp;*.3g2;*.3gp2;*.3gpp;*.mov;*.mkv;*.flv;*.rm;*.rmvb;*.264;*.h264;*.265;*.h265";
// Whether `path` names a video file by its extension (any case); never a web address.
bool IsVideoFile(const wxString& path);

// The command-line filter: the image-file library knows the extension, the name matches
// "*.tft" (microscope) or "*.ser", "*.fit", "*.fits" (astronomy), or it names a video
// file (played in a playback window), without regard to case.
bool AcceptsFile(const wxString& argument, bool astronomy, const settings::ImageFormatLibrary& formats);

// Exit status of a second start that handed its files over but named some it could not
// (kinds the command line does not open).
inline constexpr int kExitNotAllHandedOver = 2;

// Whether `argument` names a web address rather than a file ("scheme://...").
bool IsUrl(const wxString& argument);

// The window layout check: true when Ui/UiVersion is 24, Ui/ResetLayout is not
// 0x12345678 and Ui/UiLangName is `languageName`; a pending reset is cleared first
// (and gives false). When current, the tool-bar customisation keys under Workspace are
// deleted; when not, the version and language are written and Workspace is deleted.
inline constexpr std::uint32_t kUiVersion = 24;
inline constexpr std::uint32_t kResetLayoutMark = 0x12345678;
bool CheckWindowLayout(const settings::Profile& profile, const wxString& languageName);

// Names (not paths) of the files in `folder` that match `pattern` and are neither
// folders nor hidden, appended to `names`; the folder is created when missing. False
// when the folder cannot be made.
bool ListAppDataFiles(std::vector<wxString>& names, const std::filesystem::path& folder, const wxString& pattern);

// The diagnostics line sink: "#:" lines on stderr when the diagnostic level reaches
// `level` (1 periodic, 2 every event). At most 1,022 characters a line. The level belongs
// to the process, like the debug output the lines go to; start-up sets it once.
void SetDiagnosticLineLevel(std::uint8_t level);
void DiagnosticLine(std::uint8_t level, const wxString& text);

}  // namespace lumavist::shell
