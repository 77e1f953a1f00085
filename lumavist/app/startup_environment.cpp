#include "startup_environment.h"
#include "app/program_browser.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <locale.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/dcscreen.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>

#include "compose/stitch_commands.h"
#include "browse/browser_windows.h"
#include "frames/browse_frame.h"
#include "mainframe/dock_state.h"
#include "shell/shell_message.h"
#include "count/count_result_pane.h"
#include "count/segmentation_engine.h"
#include "core/ostrel_log.h"
#include "lorvan/lorvan.h"
#include "platform/debug_output.h"
#include "platform/dynlib.h"
#include "platform/regular_file.h"
#include "platform/utf16.h"
#include "ravek/ravek.h"
#include "mainframe/main_frame.h"
#include "mainframe/program_panes.h"
#include "opening/open_path.h"
#include "image/dib_files.h"
#include "image/quessel_files.h"
#include "image/ser_file.h"
#include "saving/fits_file.h"
#include "settings/startup_settings.h"
#include "ui/dpi.h"
#include "settings/user_folders.h"
#include "settings/auto_naming.h"
#include "settings/mul_div.h"
#include "shell_message.h"
#include "splash_picture.h"
#include "splash_window.h"
#include "ui/style_apply.h"
#include "ui/ui_text.h"
#include "update/ui/install_confirm.h"
#include "update/vnupdate.h"

#ifndef LUMAVIST_UPDATE_MANIFEST_URL
#define LUMAVIST_UPDATE_MANIFEST_URL ""
#endif

namespace lumavist::app {
namespace {

// The update component's product name.
constexpr const char* kUpdateProductName = "Lumavist";

void ErrorLine(const wxString& text) { std::fprintf(stderr, "lumavist: %s\n", text.utf8_str().data()); }

}  // namespace

const wxDataFormat& ViewClipboardFormat() {
  static const wxDataFormat format("{C78DE6ED-FB98-41ee-B8B9-6B88E12B65FD}");
  return format;
}

namespace {

// The command line's words as the kernel holds them. The toolkit's own argv went through the
// locale's conversion, which gives nothing for a name that is not valid in it (a Latin-1
// "caf\xE9" on a UTF-8 system); empty when the words cannot be read.
// Begins a handed-over word that is no path but a name the sender could not open. The
// hand-over takes absolute paths only: the mark is one that no file of the root folder has.
const wxString kUnreadableNameMark = wxString::FromUTF8("/\x01name not in the character set:");

std::vector<std::string> RawArguments() {
  std::vector<std::uint8_t> bytes;
  if (platform::ReadRegularFile("/proc/self/cmdline", std::size_t{1} << 22, bytes) != 0) return {};
  std::vector<std::string> words;
  std::string word;
  for (const std::uint8_t b : bytes) {
    if (b != 0) {
      word += static_cast<char>(b);
    } else {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  return words;
}

}  // namespace

WxStartupEnvironment::WxStartupEnvironment(int argc, wxChar** argv, AppContext& context)
    : state_(context.startup), context_(context) {
  const std::vector<std::string> raw = RawArguments();
  if (raw.empty()) {
    for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
    return;
  }
  // The toolkit's argv lacks the words it took for itself (its own options) and those the
  // locale cannot convert, which it drops; the second kind are names of files, taken here
  // with the file-name conversion, which keeps bytes that are not text so that the name
  // converts back to the same file.
  int next = 1;
  for (std::size_t i = 1; i < raw.size(); ++i) {
    const std::string& word = raw[i];
    if (next < argc && wxString(argv[next]) == wxString(word.c_str(), wxConvLocal)) {
      arguments_.emplace_back(argv[next++]);
      continue;
    }
    if (wxConvLocal.cMB2WC(word.c_str())) continue;  // an option of the toolkit's
    // The program's readers take names as text: such a name cannot reach them. It is named
    // to the user (its bytes read as Latin-1, as the systems that write such names do).
    unreadableNames_.push_back(wxString::From8BitData(word.data(), word.size()));
  }
}

void WxStartupEnvironment::TellUnreadableNames() {
  for (const wxString& name : unreadableNames_) {
    shell::DiagnosticLine(2, "name not in the character set: " + name);
    ShowInformation("This file cannot be opened: its name is not written in this system's character set "
                    "(UTF-8).\n" + name + "\nRename the file, then open it again.");
  }
  unreadableNames_.clear();
}

WxStartupEnvironment::~WxStartupEnvironment() {
  Shutdown();
  // The libraries stay loaded until the process ends: objects they made may still be in use.
  for (auto& library : libraries_) library->Leak();
}

void WxStartupEnvironment::Shutdown() {
  handOver_.Stop();
  frame_ = nullptr;
}

void WxStartupEnvironment::EnterStep(shell::StartupStep step) {
  shell::DiagnosticLine(2, wxString::Format("start-up: %s", shell::StartupStepName(step)));
  if (step == shell::StartupStep::CommandLineFiles) TellUnreadableNames();
}

std::uint32_t WxStartupEnvironment::CurrentThreadId() { return static_cast<std::uint32_t>(gettid()); }

std::optional<std::uint32_t> WxStartupEnvironment::SystemDword(const char* name) {
  return shell::ReadSystemSwitch(name);
}

void WxStartupEnvironment::SetDiagnosticLevel(std::uint8_t level) {
  shell::SetDiagnosticLineLevel(level);
  if (level > 0) platform::SetDebugOutputEnabled(true);
}

void WxStartupEnvironment::SetUserLocale() {
  // Texts and dates follow the user; numbers written to files and read from them never
  // do, so the numeric category stays "C" for the whole process.
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}

wxString WxStartupEnvironment::FormatOnePointTwo() {
  char buffer[32] = "1.2";
  if (locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
    const locale_t previous = uselocale(user);
    std::snprintf(buffer, sizeof buffer, "%.1f", 1.2);
    uselocale(previous);
    freelocale(user);
  }
  return wxString::FromUTF8(buffer);
}

std::uint64_t WxStartupEnvironment::PhysicalMemoryMiB() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return (static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)) >> 20;
}

std::pair<std::int32_t, std::int32_t> WxStartupEnvironment::ScreenDpi() {
  const wxSize ppi = wxScreenDC().GetPPI();
  return {ppi.x, ppi.y};
}

bool WxStartupEnvironment::FileExists(const wxString& path) { return opening::LocalFiles::Exists(path); }

std::filesystem::path WxStartupEnvironment::ExecutablePath() { return platform::ExecutablePath(); }

wxString WxStartupEnvironment::Text(const char* key) { return ui::UiText(key); }

void WxStartupEnvironment::ShowFatalError(const wxString& text) {
  ErrorLine(text);
  wxMessageBox(text, wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR);
}

void WxStartupEnvironment::ShowInformation(const wxString& text) {
  wxMessageBox(text, wxTheApp->GetAppDisplayName(), wxOK | wxICON_INFORMATION, frame_);
}

void WxStartupEnvironment::EndProcess(int code) {
  Shutdown();
  std::fflush(nullptr);
  std::exit(code);
}

shell::EditionResult WxStartupEnvironment::ReadEditionFile() { return shell::ReadEditionFile(); }

void WxStartupEnvironment::EndWithEditionFault(shell::EditionFault fault) {
  ErrorLine(wxString::FromUTF8(shell::EditionFaultMessage(fault)));
  shell::EndWithEditionFault(fault);
}

shell::AppNames WxStartupEnvironment::InitNamesAndTranslation(const shell::EditionSettings& edition) {
  return shell::InitNamesAndTranslation(edition);
}

wxString WxStartupEnvironment::CurrentLanguage() { return lorvan_current(); }

shell::InstanceLock::State WxStartupEnvironment::AcquireInstanceLock() {
  runtimeFolder_ = shell::RuntimeFolder();
  if (runtimeFolder_.empty()) return shell::InstanceLock::State::Unavailable;
  lock_ = shell::InstanceLock(shell::InstanceLockPath(runtimeFolder_));
  return lock_.state();
}

shell::HandOverResult WxStartupEnvironment::HandOverToFirstInstance(const std::vector<wxString>& paths,
                                                                     const std::vector<wxString>& skipped) {
  // Named here too: this start ends without a window, and no box may wait for keys here.
  for (const wxString& path : skipped) ErrorLine(wxString::Format("%s %s", Text("ids_cmdlinekind"), path));
  // Names that cannot be opened are said by the running instance, where the user looks; a
  // mark no path begins with tells them apart.
  std::vector<wxString> all = paths;
  for (const wxString& name : unreadableNames_) all.push_back(kUnreadableNameMark + name);
  const auto result = shell::SendToFirstInstance(shell::HandOverSocketPath(runtimeFolder_), all, nullptr, skipped);
  shell::DiagnosticLine(2, result == shell::HandOverResult::Delivered
                               ? wxString::Format("handed %zu file(s) to the running instance", paths.size())
                               : wxString("another instance runs without a window"));
  if (result != shell::HandOverResult::Delivered) TellUnreadableNames();
  return result;
}

void WxStartupEnvironment::ServeHandOver() {
  // The handlers run on the server's thread: the work goes to the user-interface thread.
  const bool started = handOver_.Start(
      shell::HandOverSocketPath(runtimeFolder_),
      [this](const wxString& path) {
        wxTheApp->CallAfter([this, path] {
          wxString name;
          if (path.StartsWith(kUnreadableNameMark, &name)) {
            unreadableNames_.push_back(name);
            TellUnreadableNames();
            return;
          }
          shell::DiagnosticLine(2, "hand-over: " + path);
          if (frame_) frame_->OpenDocument(path);
        });
      },
      [this] {
        wxTheApp->CallAfter([this] {
          if (frame_) frame_->RaiseToUser();
        });
      },
      [this](const wxString& path) {
        // Named without a box: a box here would hold the user's work behind it.
        wxTheApp->CallAfter([this, path] {
          const wxString text = wxString::Format("%s %s", Text("ids_cmdlinekind"), path);
          shell::DiagnosticLine(1, "not handed over: " + path);
          if (frame_) frame_->SetStatusText(text);
        });
      });
  if (!started) shell::DiagnosticLine(1, "the hand-over socket cannot be served");
}

void WxStartupEnvironment::ShowSplash() {
  if (auto picture = shell::LoadSplashPicture()) shell::CSplashWnd::Create(std::move(*picture));
}

void WxStartupEnvironment::StartSplashTimer() {
  if (auto* splash = shell::CSplashWnd::Current()) splash->StartTimer();
}

std::optional<std::uint32_t> WxStartupEnvironment::SplashAgeMs() {
  if (auto* splash = shell::CSplashWnd::Current()) return splash->AgeMs();
  return std::nullopt;
}

void WxStartupEnvironment::DestroySplash() {
  if (auto* splash = shell::CSplashWnd::Current()) splash->DestroySplash();
}

shell::CameraLibraryBinding WxStartupEnvironment::BindCameraLibrary(const wxString& configuredName) {
  shell::LoadedLibrary loaded = shell::LoadProgramLibrary(configuredName);
  shell::CameraLibraryBinding binding;
  binding.fileName = loaded.fileName;
  if (!loaded.ok()) {
    ErrorLine(wxString::FromUTF8(loaded.fileName + ": " + loaded.error));
    return binding;
  }
  binding.loaded = true;
  binding.entries = shell::BindCameraLibrary(shell::LookupIn(*loaded.library));
  shell::DiagnosticLine(1, wxString::FromUTF8("camera library: " + loaded.library->Path()));
  context_.capture.devices = std::make_unique<capture::EngineDevices>(binding.entries.enumV2);
  context_.capture.awbOnce = reinterpret_cast<decltype(context_.capture.awbOnce)>(binding.entries.awbOnce);
  libraries_.push_back(std::move(loaded.library));
  return binding;
}

shell::NetworkLibraryBinding WxStartupEnvironment::BindNetworkLibrary(const wxString& configuredName) {
  shell::LoadedLibrary loaded = shell::LoadProgramLibrary(configuredName);
  shell::NetworkLibraryBinding binding;
  binding.fileName = loaded.fileName;
  if (!loaded.ok()) {
    ErrorLine(wxString::FromUTF8(loaded.fileName + ": " + loaded.error));
    return binding;
  }
  binding.loaded = true;
  binding.entries = shell::BindNetworkLibrary(shell::LookupIn(*loaded.library));
  shell::DiagnosticLine(1, wxString::FromUTF8("network-camera library: " + loaded.library->Path()));
  libraries_.push_back(std::move(loaded.library));
  return binding;
}

void WxStartupEnvironment::StartMarkerStore(const shell::AppNames& names) {
  context_.capture.markers.Open(names.company, names.application);
}

void WxStartupEnvironment::StartUpdater(const shell::AppNames& names, bool checkNow) {
  update::UpdateEnvironment environment = update::DefaultUpdateEnvironment();
  // Nothing is installed unless the user says yes.
  environment.confirm_install = update::InstallConfirmation(nullptr);
  const std::filesystem::path documents = environment.documents_folder;
  update::vnupdate_component().set_environment(std::move(environment));
  update::vnupdate_init(kUpdateProductName, shell::BuiltInVersionText().utf8_string());
  if (!documents.empty() && settings::IsPlainName(names.application)) {
    core::ostrel_log_open(documents / names.application.utf8_string() / "ostrel.log");
  }
  const char* manifest = LUMAVIST_UPDATE_MANIFEST_URL;
  if (checkNow && *manifest) update::vnupdate_update(manifest);
}

void WxStartupEnvironment::StartFocusStackingEngine() { context_.compose.edf.Start(); }
void WxStartupEnvironment::StartImageProcessingLibrary() { context_.processing.library.Start(&processing::QuexAlloc); }
bool WxStartupEnvironment::OpenClAvailable() { return context_.processing.library.HasOpenCl(); }
void WxStartupEnvironment::SetOpenClDevice(const wxString& device) {
  context_.processing.library.SetOpenClDevice(device);
}
void WxStartupEnvironment::SetOpenCl(bool on) { context_.processing.library.SetOpenCl(on); }
bool WxStartupEnvironment::StartDirect2D() { return view::D2DStartup(); }
void WxStartupEnvironment::StopDirect2D() { view::D2DShutdown(); }

void WxStartupEnvironment::StartImageFileOptions(const shell::AppNames& names) {
  context_.imageFiles.options.Open(names.company, names.application);
  if (context_.profile) image::ApplyPictureSizeLimit(image::MaxPictureMegapixels(*context_.profile));
}

const settings::ImageFormatLibrary& WxStartupEnvironment::ImageFormats() { return context_.imageFiles.formats; }

settings::DeviceEnumerator& WxStartupEnvironment::Devices() {
  if (!context_.capture.devices) context_.capture.devices = std::make_unique<capture::EngineDevices>(nullptr);
  return *context_.capture.devices;
}

void WxStartupEnvironment::RegisterClipboardFormat() { (void)ViewClipboardFormat(); }

void WxStartupEnvironment::SetUiStyle(int style) {
  uiStyleStore_ = std::make_unique<ui::ProfileUiStyleStore>(*context_.profile);
  ui::UiStyleHost host;
  host.store = uiStyleStore_.get();
  host.microscopeEdition = !context_.edition.switches.ascom;
  ui::SetUiStyle(style, host);
}

void WxStartupEnvironment::LoadCursors() {
  for (const wxStockCursor id : {wxCURSOR_ARROW, wxCURSOR_SIZING, wxCURSOR_SIZENESW, wxCURSOR_SIZENS,
                                 wxCURSOR_SIZENWSE, wxCURSOR_SIZEWE, wxCURSOR_CROSS}) {
    cursors_.emplace_back(id);
  }
}

measure::ScreenMetrics WxStartupEnvironment::MeasureScreenMetrics() {
  measure::ScreenMetrics m;
  const auto [x, y] = ScreenDpi();
  m.dpiX = x;
  m.dpiY = y;
  // The interface font stands in for the menu font; a negative height is a character height.
  const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  if (font.IsOk()) {
    m.menuFontHeight = -settings::MulDiv(font.GetPointSize(), y, 72);
    if (!font.GetFaceName().empty()) m.menuFace = font.GetFaceName().utf8_string();
  }
  return m;
}

bool WxStartupEnvironment::CreateMainFrame(bool astronomy) {
  mainframe::MainFrameSetup setup;
  setup.context = &context_;
  setup.astronomy = astronomy;
  setup.edition = context_.edition;
  setup.company = context_.names.company;
  setup.application = context_.names.application;
  setup.version = context_.names.version;
  setup.cameraLibrary = context_.names.cameraLibrary;
  setup.networkLibrary = context_.names.networkLibrary;
  setup.language = CurrentLanguage();
  setup.executable = ExecutablePath();
  setup.networkCameras = state_.networkSupport;
  setup.gige = state_.gigeSupport;
  setup.uvc = state_.uvcSupport;
  setup.rtpOverRtsp = state_.rtpOverRtspSupport;
  setup.direct2D = state_.direct2D;
  if (void* priFlag = state_.network.Get("PriFlag")) {
    using PriFlagFn = std::uint32_t (*)(std::uint32_t, std::uint32_t);
    setup.networkPriFlag = reinterpret_cast<PriFlagFn>(priFlag);
  }
  if (void* getDevice = state_.network.Get("get_Device"))
    setup.networkGetDevice = reinterpret_cast<void* (*)(void*, void*)>(getDevice);
  if (void* getPara = state_.network.Get("get_Para"))
    setup.networkGetPara = reinterpret_cast<HRESULT (*)(void*, std::uint32_t, std::int32_t*)>(getPara);
  if (void* getCapSize = state_.network.Get("get_CapSize"))
    setup.networkGetCapSize = reinterpret_cast<HRESULT (*)(void*, std::int32_t*, std::int32_t*)>(getCapSize);
  setup.networkEntry = [this](const char* name) { return state_.network.Get(name); };
  setup.gigeReadId = state_.camera.gigeReadId;
  setup.gigeWriteId = state_.camera.gigeWriteId;
  if (void* putPara = state_.network.Get("put_Para"))
    setup.networkPutPara = reinterpret_cast<HRESULT (*)(void*, std::uint32_t, std::int32_t)>(putPara);
  panes_.histories = &context_.undo;
  panes_.processing = &context_.processing;
  if (!astronomy) {
    panes_.measurement = &context_.measure.session;
    panes_.measureState = &context_.measure;
    // Counting belongs to the microscope edition.
    context_.count.start = count::StartSegmentationEngine;
    panes_.countResults = [this](wxWindow* parent) { return new count::CountResultPane(parent, context_); };
  }
  panes_.tips = &context_.shared.toolTips;
  panes_.profile = context_.profile.get();
  browser_ = MakeProgramBrowser(context_, [this] { return frame_.get(); }, astronomy);
  panes_.browser = browser_.get();
  setup.paneFactory = &panes_;
  frame_ = mainframe::CreateMainFrame(std::move(setup));
  if (!frame_) return false;
  AttachProgramBrowser(*frame_, context_, browser_);
  wxTheApp->SetTopWindow(frame_);
  // At its stored placement, maximised without one.
  frame_->ShowRestored();
  frame_->Update();
  return true;
}

platform::HWND WxStartupEnvironment::MainFrameHandle() { return frame_ ? frame_->MessageHandle() : nullptr; }

void WxStartupEnvironment::PostToMainFrame(UINT message, WPARAM wParam, LPARAM lParam) {
  shell::PostShellMessage(MainFrameHandle(), message, wParam, lParam);
}

void WxStartupEnvironment::RegisterDeviceNotifications() {
  // The capture engine is the one watch on devices (started with the main frame): its
  // device-list messages carry the change and drive the frame's re-enumeration timers. A
  // second watch here would enumerate every plug twice.
  shell::DiagnosticLine(1, "device notifications: through the capture engine");
}

void WxStartupEnvironment::OpenPath(const wxString& path) {
  if (frame_) frame_->OpenDocument(path);
}

}  // namespace lumavist::app
