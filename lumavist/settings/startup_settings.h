// The settings the program loads from its profile at start-up, with their defaults and
// clamps, and the file-type table. They are read in blocks, in the order the start-up
// sequence needs them; where a value is written back (shutdown, preferences) the same
// section and value name are used.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "settings/image_formats.h"
#include "settings/profile.h"

namespace lumavist::settings {

// What start-up knows before the settings are read: the edition and its defaults.
struct StartupContext {
  bool astronomy = false;       // the edition file's `ascom` switch
  int editionQuickSave = 0;     // `oem` quicksave: default of CameraSidebar/button
  int editionUiStyle = 0;       // `oem` uistyle: default of Settings/UIStyle (microscope)
  wxString userTerritory;       // ISO 3166 code of the user's country ("CN", ...)
};

// The user's country from the locale environment (LC_ALL, LC_MESSAGES, LANG):
// "zh_CN.UTF-8" gives "CN"; empty when none is set.
wxString UserTerritoryFromEnvironment();

// One entry of the file-type table.
struct FileTypeEntry {
  wxString extension;  // without dot
  wxString description;
  wxString name;
  std::int32_t enabled = 1;  // filefmt/<extension>
};
// The table holds at most 128 entries, the last one without extension.
inline constexpr std::size_t kFileTypeTableCapacity = 128;

// The RAW file header layout: six (field kind, size) pairs.
using RawHeaderLayout = std::array<std::uint8_t, 12>;
inline constexpr RawHeaderLayout kDefaultRawHeaderLayout = {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0};

// Automatic file names of quick saves and captures.
struct AutoNamingSettings {
  wxString prefix;                   // titleext/title
  std::int32_t fileNameFormat = 0;   // Auto/filenameFormat 0..6
  std::uint32_t subfolderMode = 0;   // Auto/Subdir 0..2
};

struct RecordSettings {  // astronomy Record section
  wxString title;
  std::int32_t ext = 0;      // 0..2
  std::int32_t format = 4;   // 0..4
  bool limitTimeOn = false;  // bLimitTime
  bool limitFrameOn = false; // bLimitFrame
  std::int32_t limitTime = 60;
  std::int32_t limitFrame = 1000;
  std::uint32_t subdir = 6;  // 0..7
};

struct AutoastroSettings {  // astronomy Autoastro section
  bool all = false;          // AutoastroAll
  bool timesOn = true;       // bAutoastroTimes
  std::uint32_t times = 100;     // AutoastroTimes 1..99,999
  std::uint32_t interval = 6;    // AutoastroInteval 1..86,400 seconds
  std::uint32_t subdir = 6;      // 0..7
};

struct CountDefaults {  // CountGlobal section, the shared counting record
  std::int32_t scene = 0;
  std::int32_t os = 1;
  std::int32_t withholes = 0;
  std::int32_t border = 0;
  std::int32_t label = 0;
  std::int32_t labeltype = 0;
};

struct ShellSettings {
  // Read first, before the splash is shown (ReadSplashSetting).
  bool splashWnd = true;  // Settings/SplashWnd

  // Read before the libraries start (ReadSettingsBlock1); the UI style and OpenCL
  // values are applied later in start-up.
  wxString externalProgram;             // Settings/External: ExternalProgramPath
  bool ctrlZoom = true;
  std::int32_t imageInterp = -1;        // -1..4
  std::int32_t videoInterp = -1;        // -1..4
  std::int32_t cameraSidebarButton = 0; // CameraSidebar/button 0..2
  bool quickSaveRenameDlg = false;      // QuickSave/ShowRenameDlg
  std::uint32_t endPoint = 0;           // Settings/EndPoint 0..1
  std::int32_t dblclickFolders = 1;
  std::int32_t autoMeasurePane = 1;
  std::int32_t autoFoldersPane = 1;
  std::int32_t startupCameraPane = 1;
  std::int32_t frontEnd = 4;            // 2..1024
  std::int32_t backEnd = 3;             // 2..1024
  bool centigrade = true;
  bool rgbGain = false;                 // always on in the astronomy edition
  std::int32_t greyCalibration = 0;
  std::int32_t uiStyle = 0;             // Settings/UIStyle 0..10
  wxString openclDevice;                // Settings/OpenclDev
  bool opencl = false;

  // Read once the image-file library can list its formats (ReadSettingsBlock2).
  bool triggerSeqNew = false;
  std::uint8_t seqMode = 0;             // Auto/seqmode 0..2
  std::int32_t seqStart = 1;            // Sequence/SeqStart
  bool seqEnable = false;               // Sequence/SeqEnable
  std::vector<FileTypeEntry> fileTypes; // without the closing empty entry
  bool recordRenameDlg = false;         // Record/ShowRenameDlg
  RecordSettings record;                // astronomy
  AutoastroSettings autoastro;          // astronomy
  bool quickRecord = false;             // microscope Record/QuickRecord
  std::int32_t dbDecimal = 2;           // microscope Db/Decimal 0..6
  wxString dbNumberFormat = "%.2f";     // built from dbDecimal
  std::uint32_t dbDateFormat = 0;       // microscope Db/DateFormat 0..8

  // Read with the recent files and the edition data (ReadSettingsBlock3).
  std::int32_t maxRecentFiles = 4;      // 0..16
  std::int32_t previewPages = 0;
  wxString currentTarget = "NA";        // astronomy Settings/Target
  CountDefaults count;                  // microscope
  std::uint32_t gridColour = 255;       // Ruler/clrGrid (COLORREF)
  std::int32_t gridStyle = 0;           // 0..3
  std::int32_t gridPixel = 0;           // 0..3
  std::int32_t crossHair = -1;          // imgMouse/hv -1..5
  std::uint32_t reticuleColour = 255;   // astronomy Ruler/clrReticule
  bool stitchScrollMode = true;
  std::int32_t stitchBackground = 0;    // 0..2
  std::int32_t stitchThreshold = 2;     // 0..4
  std::int32_t stitchPrecision = 2;     // 0..4

  // Last group (ReadSettingsLastGroup), once the main frame exists; dbAutoConnect decides
  // whether start-up connects the database.
  AutoNamingSettings naming;
  wxString imageExtension;              // titleext/ext, without dot ("tif" or "png" once read)
  wxString rawExtension;                // microscope titleext/raw ("dng" once read)
  std::int32_t rawByteOrder = 0;        // 0..1
  std::int32_t rawStretch = 1;          // 0..1
  RawHeaderLayout rawHeaderLayout = kDefaultRawHeaderLayout;
  bool dbAutoConnect = false;           // microscope Db/AutoConnect
};

// Each reader fills its part of `s`; a value the profile does not hold takes its default.
void ReadSplashSetting(const Profile& profile, ShellSettings& s);
void ReadSettingsBlock1(const Profile& profile, const StartupContext& ctx, ShellSettings& s);
// Needs the image-file library for the file-type table.
void ReadSettingsBlock2(const Profile& profile, const StartupContext& ctx, const ImageFormatLibrary& formats,
                        ShellSettings& s);
void ReadSettingsBlock3(const Profile& profile, const StartupContext& ctx, ShellSettings& s);
void ReadSettingsLastGroup(const Profile& profile, const StartupContext& ctx, ShellSettings& s);
// All of the above in start-up order.
ShellSettings ReadStartupSettings(const Profile& profile, const StartupContext& ctx,
                                  const ImageFormatLibrary& formats);

// The file-type table: the edition's own types first, then every extension the library
// lists whose format information exists, in the library's order; each enabled flag from
// filefmt/<extension> (default 1). At most kFileTypeTableCapacity - 1 entries.
std::vector<FileTypeEntry> BuildFileTypeTable(const Profile& profile, bool astronomy,
                                              const ImageFormatLibrary& formats);
// The enabled flag of the first entry whose extension equals `extension` without regard
// to case; false when none does.
bool IsFileTypeEnabled(const std::vector<FileTypeEntry>& table, const wxString& extension);

// Write-back at exit: titleext/title, titleext/ext and titleext/raw when not empty,
// Auto/filenameFormat and filefmt/<extension> of every table entry.
void WriteShutdownSettings(const Profile& profile, const ShellSettings& s);

// The preferences turned BMP off: an automatic extension "bmp" becomes "tif" unless
// Auto/BMP is non-zero.
void ResetBmpCaptureFormat(const Profile& profile, ShellSettings& s);

}  // namespace lumavist::settings
