// The real start-up environment: the system, the screen, the libraries and the windows
// the start-up sequence works on.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <wx/cursor.h>
#include <wx/dataobj.h>
#include <wx/weakref.h>

#include "library_binding.h"
#include "context/app_context.h"
#include "mainframe/main_frame.h"
#include "mainframe/program_panes.h"
#include "single_instance.h"
#include "app/startup_sequence.h"
#include "ui/ui_style.h"

namespace lumavist::app {

// RunStartupSequence calls these methods in a fixed order, and later ones use what earlier ones
// left: the lock step sets the folder both hand-over methods need, and the style and frame steps
// need the context's profile.
class WxStartupEnvironment final : public shell::StartupEnvironment {
 public:
  // Compares the process's raw words with argv. With raw words a.tif, --opt and an inconvertible
  // name, and only a.tif in argv, a.tif becomes an argument, --opt is dropped as the toolkit's,
  // and the last goes to unreadableNames_.
  WxStartupEnvironment(int argc, wxChar** argv, AppContext& context);
  ~WxStartupEnvironment() override;

  // Exit: stops the hand-over server and the device watcher.
  void Shutdown();
  mainframe::CMainFrame* MainFrame() const { return frame_; }

  void EnterStep(shell::StartupStep step) override;
  std::uint32_t CurrentThreadId() override;
  std::optional<std::uint32_t> SystemDword(const char* name) override;
  void SetDiagnosticLevel(std::uint8_t level) override;
  void SetUserLocale() override;
  // Switches this thread to the user's numeric locale just for the formatting, as the process
  // stays on "C". A German locale gives "1,2"; if none can be loaded the result is "1.2".
  wxString FormatOnePointTwo() override;
  // Pages times page size, shifted down by 20 bits: 2097152 pages of 4096 bytes give 8192. Returns
  // 0 when the system does not tell.
  std::uint64_t PhysicalMemoryMiB() override;
  std::pair<std::int32_t, std::int32_t> ScreenDpi() override;
  std::vector<wxString> Arguments() override { return arguments_; }
  bool FileExists(const wxString& path) override;
  std::filesystem::path ExecutablePath() override;
  wxString Text(const char* key) override;
  void ShowFatalError(const wxString& text) override;
  void ShowInformation(const wxString& text) override;
  // std::exit does not unwind the stack, so Shutdown is called explicitly first.
  [[noreturn]] void EndProcess(int code) override;

  shell::EditionResult ReadEditionFile() override;
  [[noreturn]] void EndWithEditionFault(shell::EditionFault fault) override;
  shell::AppNames InitNamesAndTranslation(const shell::EditionSettings& edition) override;
  wxString CurrentLanguage() override;

  // Reports Unavailable when there is no runtime folder; the start-up then runs on without a lock.
  shell::InstanceLock::State AcquireInstanceLock() override;
  shell::HandOverResult HandOverToFirstInstance(const std::vector<wxString>& paths,
                                                const std::vector<wxString>& skipped) override;
  // Its handlers run on the server's thread and pass their work on with CallAfter, where frame_ is
  // tested again because the window may have gone meanwhile.
  void ServeHandOver() override;

  void ShowSplash() override;
  void StartSplashTimer() override;
  // Empty when no splash stands, which the start-up also uses as its test for one.
  std::optional<std::uint32_t> SplashAgeMs() override;
  void DestroySplash() override;

  // On failure, returns loaded as false with the file name for the message. On success it also
  // creates the device enumerator that Devices hands out.
  shell::CameraLibraryBinding BindCameraLibrary(const wxString& configuredName) override;
  shell::NetworkLibraryBinding BindNetworkLibrary(const wxString& configuredName) override;
  void StartMarkerStore(const shell::AppNames& names) override;
  void StartUpdater(const shell::AppNames& names, bool checkNow) override;
  void StartFocusStackingEngine() override;
  void StartImageProcessingLibrary() override;
  bool OpenClAvailable() override;
  void SetOpenClDevice(const wxString& device) override;
  void SetOpenCl(bool on) override;
  bool StartDirect2D() override;
  void StopDirect2D() override;
  void StartImageFileOptions(const shell::AppNames& names) override;
  const settings::ImageFormatLibrary& ImageFormats() override;
  // Creates an enumerator without a library function if none exists yet, so the reference is
  // valid.
  settings::DeviceEnumerator& Devices() override;

  void RegisterClipboardFormat() override;
  void SetUiStyle(int style) override;
  void LoadCursors() override;
  // The font height is negative, from points and vertical DPI: 9 points at 96 DPI give -12.
  measure::ScreenMetrics MeasureScreenMetrics() override;
  bool HasDisplay() override { return true; }
  bool CreateMainFrame(bool astronomy) override;
  platform::HWND MainFrameHandle() override;
  void PostToMainFrame(UINT message, WPARAM wParam, LPARAM lParam) override;
  void RegisterDeviceNotifications() override;
  void OpenPath(const wxString& path) override;

 private:
  // Shows a box for each command-line name that cannot be opened (see unreadableNames_).
  void TellUnreadableNames();
  std::vector<wxString> arguments_;
  // Command-line names the locale cannot convert, as the user is told of them.
  std::vector<wxString> unreadableNames_;
  shell::StartupState& state_;
  AppContext& context_;
  std::filesystem::path runtimeFolder_;
  shell::InstanceLock lock_;
  shell::HandOverServer handOver_;
  std::vector<std::unique_ptr<platform::DynamicLibrary>> libraries_;  // loaded for the whole run
  // Kept as a member because the style host receives only a bare pointer to it.
  std::unique_ptr<ui::ProfileUiStyleStore> uiStyleStore_;
  std::vector<wxCursor> cursors_;
  // The frame's setup takes the address of this, so it is filled before the frame is created.
  mainframe::ProgramPanes panes_;
  std::shared_ptr<browse::Browser> browser_;
  wxWeakRef<mainframe::CMainFrame> frame_;
};

// The private clipboard format of image views, registered at start-up.
const wxDataFormat& ViewClipboardFormat();

}  // namespace lumavist::app
