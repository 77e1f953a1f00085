// The start-up of the program: the ordered steps that turn a bare process into the
// running program, over an environment that supplies every effect on the system, the
// screen and the libraries. The program runs it with the real environment from its
// wxApp::OnInit; tests run it with a fake one.
//
// Every failure before the main frame exists ends the process (exit code 0); after that,
// failures are reported per file and start-up goes on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "app_names.h"
#include "context/app_context.h"
#include "edition_file.h"
#include "platform/message_sink.h"
#include "capture/camera_library.h"
#include "settings/camera_list.h"
#include "settings/image_formats.h"
#include "settings/profile.h"
#include "settings/recent_files.h"
#include "settings/startup_settings.h"
#include "single_instance.h"
#include "startup_state.h"

namespace lumavist::shell {

// A library as start-up bound it.
struct CameraLibraryBinding {
  bool loaded = false;
  std::string fileName;  // for "%s is missing."
  capture::CameraLibraryEntryPoints entries;
};
struct NetworkLibraryBinding {
  bool loaded = false;
  std::string fileName;
  NetworkLibraryEntryPoints entries;
};

// The start-up steps in the order they run. Some run only in one edition or on a switch.
enum class StartupStep {
  UiThread,
  DiagnosticLevel,
  Locale,
  Edition,
  ServiceSwitches,
  SingleInstance,
  AstronomyDefaults,
  DecimalSeparator,
  ScreenDpi,
  DisplayCopyBudget,
  Splash,
  MarkerStore,
  CameraLibrary,
  NetworkLibrary,
  FirstSettings,
  Updater,
  FocusStacking,
  ProcessingLibrary,
  WindowLayout,
  UiStyle,
  OpenCl,
  Direct2D,
  DpiScaling,
  SecondSettings,
  MetadataAndGrids,
  Cursors,
  ImageFileOptions,
  Measurement,
  ProcessingHooks,
  ProcessingKey,
  RecentFiles,
  EditionData,
  CountingList,
  MainFrame,
  SplashTimer,
  CameraList,
  Panes,
  DeviceNotifications,
  LastSettings,
  ReportTemplates,
  SplashEnd,
  CommandLineFiles,
  Database,
  Complete,
};

// The step's name as the diagnostics write it ("camera library").
const char* StartupStepName(StartupStep step);

class StartupEnvironment {
 public:
  virtual ~StartupEnvironment() = default;

  // Called as each step begins (for diagnostics and tests).
  virtual void EnterStep(StartupStep /*step*/) {}

  // The process.
  virtual std::uint32_t CurrentThreadId() = 0;
  // A REG_DWORD value under HKEY_LOCAL_MACHINE\SYSTEM; nothing for other types.
  virtual std::optional<std::uint32_t> SystemDword(const char* name) = 0;
  virtual void SetDiagnosticLevel(std::uint8_t level) = 0;
  // The user's locale for display (numbers in files stay in the C locale); seeds rand().
  virtual void SetUserLocale() = 0;
  // 1.2 formatted with "%.1f" under the user's locale.
  virtual wxString FormatOnePointTwo() = 0;
  virtual std::uint64_t PhysicalMemoryMiB() = 0;
  // Horizontal and vertical DPI of the screen, read once.
  virtual std::pair<std::int32_t, std::int32_t> ScreenDpi() = 0;
  // The command-line arguments after the program name.
  virtual std::vector<wxString> Arguments() = 0;
  virtual bool FileExists(const wxString& path) = 0;
  virtual std::filesystem::path ExecutablePath() = 0;
  // A translated text by key.
  virtual wxString Text(const char* key) = 0;
  // A fatal error box (error icon); the sequence ends the process after it.
  virtual void ShowFatalError(const wxString& text) = 0;
  virtual void ShowInformation(const wxString& text) = 0;
  // Ends the process with `code`; never returns.
  [[noreturn]] virtual void EndProcess(int code) = 0;

  // The edition file and the names it fixes.
  virtual EditionResult ReadEditionFile() = 0;
  // Shows the fault's text and ends the process; never returns.
  [[noreturn]] virtual void EndWithEditionFault(EditionFault fault) = 0;
  virtual AppNames InitNamesAndTranslation(const EditionSettings& edition) = 0;
  // The code of the translation language in use.
  virtual wxString CurrentLanguage() = 0;

  // Single instance.
  virtual InstanceLock::State AcquireInstanceLock() = 0;
  // Hands `paths` to the first instance and names `skipped` (kinds this start does not
  // hand over) to it and on this process's error output.
  virtual HandOverResult HandOverToFirstInstance(const std::vector<wxString>& paths,
                                                 const std::vector<wxString>& skipped) = 0;
  // Starts taking hand-overs from later instances (the main frame exists).
  virtual void ServeHandOver() = 0;

  // Splash window.
  virtual void ShowSplash() = 0;
  virtual void StartSplashTimer() = 0;
  // Age of the splash window in ms; nothing when there is none.
  virtual std::optional<std::uint32_t> SplashAgeMs() = 0;
  virtual void DestroySplash() = 0;

  // The libraries.
  virtual CameraLibraryBinding BindCameraLibrary(const wxString& configuredName) = 0;
  virtual NetworkLibraryBinding BindNetworkLibrary(const wxString& configuredName) = 0;
  virtual void StartMarkerStore(const AppNames& names) = 0;
  virtual void StartUpdater(const AppNames& names, bool checkNow) = 0;
  virtual void StartFocusStackingEngine() = 0;
  virtual void StartImageProcessingLibrary() = 0;
  virtual bool OpenClAvailable() = 0;
  virtual void SetOpenClDevice(const wxString& device) = 0;
  virtual void SetOpenCl(bool on) = 0;
  virtual bool StartDirect2D() = 0;
  virtual void StopDirect2D() = 0;
  virtual void StartImageFileOptions(const AppNames& names) = 0;
  virtual const settings::ImageFormatLibrary& ImageFormats() = 0;
  virtual settings::DeviceEnumerator& Devices() = 0;

  // The user interface.
  virtual void RegisterClipboardFormat() = 0;
  virtual void SetUiStyle(int style) = 0;
  virtual void LoadCursors() = 0;
  // The menu font and screen resolution the measurement defaults follow, and whether
  // cursors and fonts can be made (a window system is up).
  virtual measure::ScreenMetrics MeasureScreenMetrics() {
    const auto [x, y] = ScreenDpi();
    measure::ScreenMetrics m;
    m.dpiX = x;
    m.dpiY = y;
    return m;
  }
  virtual bool HasDisplay() { return false; }
  // Creates, loads and shows the main frame; false when it cannot be made.
  virtual bool CreateMainFrame(bool astronomy) = 0;
  virtual platform::HWND MainFrameHandle() = 0;
  virtual void PostToMainFrame(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  virtual void RegisterDeviceNotifications() = 0;
  // The open hook: opens a checked command-line path (or web address).
  virtual void OpenPath(const wxString& path) = 0;
};

// Runs the start-up steps in order, filling `context` for the rest of the run. Returns
// true when the program is up; every fatal path ends the process through the
// environment instead.
bool RunStartupSequence(StartupEnvironment& env, AppContext& context);

}  // namespace lumavist::shell
