#include "app/startup_sequence.h"

#include "database/database.h"
#include "library_binding.h"
#include "lorvan/lorvan.h"
#include "measure/definition_files.h"
#include "measure/lua/lua_measures.h"
#include "measure/magnification_file.h"
#include "measure/mobj.h"
#include "measure/measurement.h"
#include "settings/global_objects.h"
#include "platform/registry.h"
#include "settings/mul_div.h"
#include "settings/user_folders.h"
#include "program_files.h"
#include "shell_message.h"

namespace lumavist::shell {
namespace {

// Settings-changed message of the main frame; wParam tells what changed.
constexpr std::uint32_t kMsgSettingsChanged = 1230;
constexpr std::uint32_t kMsgDecimalsChanged = 1231;
constexpr WPARAM kMeasurementPaneId = 535;

settings::StartupContext MakeSettingsContext(const EditionSettings& edition) {
  settings::StartupContext c;
  c.astronomy = edition.switches.ascom;
  c.editionQuickSave = edition.oem.quicksave;
  c.editionUiStyle = edition.oem.uistyle;
  c.userTerritory = settings::UserTerritoryFromEnvironment();
  return c;
}

}  // namespace

const char* StartupStepName(StartupStep step) {
  switch (step) {
    case StartupStep::UiThread: return "user-interface thread";
    case StartupStep::DiagnosticLevel: return "diagnostic level";
    case StartupStep::Locale: return "locale";
    case StartupStep::Edition: return "edition";
    case StartupStep::ServiceSwitches: return "service switches";
    case StartupStep::SingleInstance: return "single instance";
    case StartupStep::AstronomyDefaults: return "astronomy defaults";
    case StartupStep::DecimalSeparator: return "decimal separator";
    case StartupStep::ScreenDpi: return "screen dpi";
    case StartupStep::DisplayCopyBudget: return "display copy budget";
    case StartupStep::Splash: return "splash";
    case StartupStep::MarkerStore: return "marker store";
    case StartupStep::CameraLibrary: return "camera library";
    case StartupStep::NetworkLibrary: return "network-camera library";
    case StartupStep::FirstSettings: return "first settings";
    case StartupStep::Updater: return "updater";
    case StartupStep::FocusStacking: return "focus stacking";
    case StartupStep::ProcessingLibrary: return "image-processing library";
    case StartupStep::WindowLayout: return "window layout";
    case StartupStep::UiStyle: return "ui style";
    case StartupStep::OpenCl: return "opencl";
    case StartupStep::Direct2D: return "direct2d";
    case StartupStep::DpiScaling: return "dpi scaling";
    case StartupStep::SecondSettings: return "second settings";
    case StartupStep::MetadataAndGrids: return "metadata and grids";
    case StartupStep::Cursors: return "cursors";
    case StartupStep::ImageFileOptions: return "image-file options";
    case StartupStep::Measurement: return "measurement";
    case StartupStep::ProcessingHooks: return "processing hooks";
    case StartupStep::ProcessingKey: return "processing key";
    case StartupStep::RecentFiles: return "recent files";
    case StartupStep::EditionData: return "edition data";
    case StartupStep::CountingList: return "counting list";
    case StartupStep::MainFrame: return "main frame";
    case StartupStep::SplashTimer: return "splash timer";
    case StartupStep::CameraList: return "camera list";
    case StartupStep::Panes: return "panes";
    case StartupStep::DeviceNotifications: return "device notifications";
    case StartupStep::LastSettings: return "last settings";
    case StartupStep::ReportTemplates: return "report templates";
    case StartupStep::SplashEnd: return "splash end";
    case StartupStep::CommandLineFiles: return "command-line files";
    case StartupStep::Database: return "database";
    case StartupStep::Complete: return "complete";
  }
  return "unknown";
}

bool RunStartupSequence(StartupEnvironment& env, AppContext& ctx) {
  StartupState& state = ctx.startup;

  // The user-interface thread.
  env.EnterStep(StartupStep::UiThread);
  state.uiThreadId = env.CurrentThreadId();

  // Diagnostic level.
  env.EnterStep(StartupStep::DiagnosticLevel);
  state.diagnosticLevel = DiagnosticLevelFrom(env.SystemDword("AppLogLevel"));
  env.SetDiagnosticLevel(state.diagnosticLevel);

  // Locale and random seed. Common controls, COM and OLE need no start here.
  env.EnterStep(StartupStep::Locale);
  env.SetUserLocale();

  // Edition file, then names and translation.
  env.EnterStep(StartupStep::Edition);
  EditionResult edition = env.ReadEditionFile();
  if (!edition.ok()) env.EndWithEditionFault(edition.fault);
  ctx.edition = std::move(edition.settings);
  ctx.names = env.InitNamesAndTranslation(ctx.edition);
  ctx.profile = std::make_unique<settings::Profile>(ctx.names.ProfileKey());
  settings::Profile& profile = *ctx.profile;
  const bool astronomy = ctx.edition.switches.ascom;
  state.gigeSupport = ctx.edition.switches.gige;
  state.uvcSupport = ctx.edition.switches.uvc;
  state.networkSupport = ctx.edition.switches.tarnelm;
  state.rtpOverRtspSupport = ctx.edition.switches.rtpoverrtsp;
  state.uiStyleDefault = ctx.edition.oem.uistyle;

  // Service switches.
  env.EnterStep(StartupStep::ServiceSwitches);
  state.serviceMode = env.SystemDword("Magic") == kServiceValue;
  ctx.capture.serviceMode = state.serviceMode;
  const auto triggerRetry = env.SystemDword("TriggerRetry");
  state.triggerRetryEnabled = !((triggerRetry && *triggerRetry == 0) || state.serviceMode);

  // Single instance (microscope edition).
  if (!astronomy && !state.serviceMode && ctx.names.company != kMultiInstanceCompany) {
    env.EnterStep(StartupStep::SingleInstance);
    switch (env.AcquireInstanceLock()) {
      case InstanceLock::State::Acquired:
        state.singleInstanceHeld = true;
        break;
      case InstanceLock::State::Unavailable:
        break;  // no safe place for the lock: this instance runs on its own
      case InstanceLock::State::HeldByOther: {
        std::vector<wxString> paths;
        std::vector<wxString> skipped;  // kinds this edition opens only through its menus
        for (const wxString& argument : env.Arguments()) {
          if (AcceptsFile(argument, false, env.ImageFormats()))
            paths.push_back(HandOverPath(argument));
          else if (!argument.empty())
            skipped.push_back(HandOverPath(argument));
        }
        env.HandOverToFirstInstance(paths, skipped);  // delivered or nobody listening: either way this one ends
        env.EndProcess(skipped.empty() ? 0 : kExitNotAllHandedOver);
      }
    }
  }

  // The astronomy edition's own defaults.
  if (astronomy) {
    env.EnterStep(StartupStep::AstronomyDefaults);
    state.uiStyleDefault = kAstronomyUiStyle;
    state.rtpOverRtspSupport = false;
    state.uvcSupport = false;
    state.networkSupport = false;
    state.gigeSupport = false;
  }

  // Decimal separator of the user's locale.
  env.EnterStep(StartupStep::DecimalSeparator);
  state.decimalSeparator = DecimalSeparatorFrom(env.FormatOnePointTwo());

  // DPI, read once.
  env.EnterStep(StartupStep::ScreenDpi);
  const auto [dpiX, dpiY] = env.ScreenDpi();
  state.dpiX = dpiX > 0 ? dpiX : 96;
  state.dpiY = dpiY > 0 ? dpiY : 96;
  state.pointMarkerHalfSize = settings::MulDiv(kPointMarkerHalfSizeBase, state.dpiX, 96);

  // Budget for display copies.
  env.EnterStep(StartupStep::DisplayCopyBudget);
  state.displayCopyBudget = DisplayCopyBudgetFor(env.PhysicalMemoryMiB());

  // Splash.
  env.EnterStep(StartupStep::Splash);
  settings::ReadSplashSetting(profile, ctx.settings);
  if (ctx.settings.splashWnd && !env.SplashAgeMs()) env.ShowSplash();

  // The capture engine's marker store.
  env.EnterStep(StartupStep::MarkerStore);
  env.StartMarkerStore(ctx.names);

  // Camera library.
  env.EnterStep(StartupStep::CameraLibrary);
  CameraLibraryBinding camera = env.BindCameraLibrary(ctx.names.cameraLibrary);
  if (!camera.loaded) {
    env.ShowFatalError(LibraryMissingText(camera.fileName));
    env.EndProcess(0);
  }
  state.camera = camera.entries;
  const CameraLibraryDefaults defaults = QueryCameraLibraryDefaults(state.camera);
  state.defaultAeTarget = defaults.aeTarget;
  state.afStep = defaults.afStep;

  // Network-camera library.
  env.EnterStep(StartupStep::NetworkLibrary);
  NetworkLibraryBinding network = env.BindNetworkLibrary(ctx.names.networkLibrary);
  if (!network.loaded) {
    env.ShowFatalError(LibraryMissingText(network.fileName));
    env.EndProcess(0);
  }
  state.network = network.entries;

  // Settings, first block; the private clipboard format.
  env.EnterStep(StartupStep::FirstSettings);
  const settings::StartupContext settingsContext = MakeSettingsContext(ctx.edition);
  settings::ReadSettingsBlock1(profile, settingsContext, ctx.settings);
  env.RegisterClipboardFormat();

  // Update component.
  env.EnterStep(StartupStep::Updater);
  env.StartUpdater(ctx.names, ctx.edition.switches.vnupdate);

  // Focus-stacking engine.
  env.EnterStep(StartupStep::FocusStacking);
  env.StartFocusStackingEngine();

  // Image-processing library.
  env.EnterStep(StartupStep::ProcessingLibrary);
  env.StartImageProcessingLibrary();

  // Window layout.
  env.EnterStep(StartupStep::WindowLayout);
  CheckWindowLayout(profile, env.CurrentLanguage());

  // UI style.
  env.EnterStep(StartupStep::UiStyle);
  env.SetUiStyle(ctx.settings.uiStyle);

  // OpenCL.
  if (env.OpenClAvailable()) {
    env.EnterStep(StartupStep::OpenCl);
    if (!ctx.settings.openclDevice.empty()) env.SetOpenClDevice(ctx.settings.openclDevice);
    env.SetOpenCl(ctx.settings.opencl);
  }

  // Direct2D on the service switch.
  if (env.SystemDword("TPDX") == kServiceValue) {
    env.EnterStep(StartupStep::Direct2D);
    state.direct2D = env.StartDirect2D();
    if (!state.direct2D) env.StopDirect2D();
  }

  // DPI scaling of the view and thumbnail metrics (vertical DPI).
  env.EnterStep(StartupStep::DpiScaling);
  ctx.view.metrics.ScaleForDpi(state.dpiY);
  ctx.shared.thumbnails.ScaleForDpi(state.dpiY);

  // Settings, second block, and the file-type table.
  env.EnterStep(StartupStep::SecondSettings);
  settings::ReadSettingsBlock2(profile, settingsContext, env.ImageFormats(), ctx.settings);

  // User metadata fields; grid presets.
  env.EnterStep(StartupStep::MetadataAndGrids);
  const std::filesystem::path executable = env.ExecutablePath();
  ctx.capture.metadata = capture::LoadMetadataModel(profile, astronomy);
  ctx.view.gridPresets.SetFile(
      settings::SettingsFilePath(ctx.names.company, ctx.names.application, executable, ".grid"));
  ctx.view.gridPresets.Load();
  ctx.compose.dyeTableUser = settings::SettingsFilePath(ctx.names.company, ctx.names.application, executable, ".dye");
  shell::GetProgramFilePath(ctx.compose.dyeTableDefault, ".dye", executable);

  // Cursors.
  env.EnterStep(StartupStep::Cursors);
  env.LoadCursors();

  // Image-file option store; thumbnail cache and browser settings.
  env.EnterStep(StartupStep::ImageFileOptions);
  env.StartImageFileOptions(ctx.names);
  ctx.browser = browse::BrowserInit(profile, ctx.names.company);

  // Measurement settings and the measurement hook: unit changes reach the main frame.
  if (!astronomy) {
    env.EnterStep(StartupStep::Measurement);
    ctx.measure.unitFile = settings::SettingsFilePath(ctx.names.company, ctx.names.application, executable, ".unit");
    measure::MeasureStartup ms;
    ms.screen = env.MeasureScreenMetrics();
    ms.lookup = [](std::string_view key) {
      // A key without a text counts as missing, so a symbol stands in for its abbreviation.
      const wxString& text = lorvan_string(key);
      return text == wxString::FromUTF8(key.data(), key.size()) ? wxString() : text;
    };
    ms.settingsKeyPath =
        measure::MeasureSettingsKeyPath(ctx.names.company.utf8_string(), ctx.names.application.utf8_string());
    ms.registerClipboardFormat = [](std::string_view name) { return settings::RegisterMessageName(name); };
    ms.loadCursors = env.HasDisplay();
    // The user definitions: six files beside the unit file; read once here.
    measure::DefinitionFiles definitionFiles(
        [&ctx, &executable](std::string_view extension) {
          return settings::SettingsFilePath(ctx.names.company, ctx.names.application, executable,
                                            wxString::FromUTF8(extension.data(), extension.size()));
        },
        &ctx.measure.styles.statistics, [](std::string_view key) { return lorvan_string(key).utf8_string(); });
    ms.definitionReaders = &definitionFiles;
    measure::LoadMeasurementSettings(ctx.measure, ms);
    // User columns, group columns and statistic rows get their values from their scripts.
    measure::ConnectLuaMeasures(ctx.measure);
    // The options sheet writes the label defaults and object types back on OK.
    ctx.measure.saveDefinitionFile = [&ctx, files = measure::DefinitionFiles(
                                                [&ctx, executable](std::string_view extension) {
                                                  return settings::SettingsFilePath(
                                                      ctx.names.company, ctx.names.application, executable,
                                                      wxString::FromUTF8(extension.data(), extension.size()));
                                                },
                                                &ctx.measure.styles.statistics,
                                                [](std::string_view key) { return lorvan_string(key).utf8_string(); })](
                                          measure::DefinitionFile file) { files.Write(file, ctx.measure.definitions); };
    ctx.measure.session.hook = [&env, &ctx](std::int32_t event, measure::ViewHandle* view,
                                            const measure::EventPayload&) {
      if (event == measure::kEventUnitTable || event == measure::kEventCurrentUnit)
        env.PostToMainFrame(kMsgSettingsChanged, static_cast<WPARAM>(event), 0);
      if (event == measure::kEventDecimals) env.PostToMainFrame(kMsgDecimalsChanged, 0, 0);
      // Every other event goes back to the view of the set (sets live only with their views).
      if (view && event != measure::kEventUnitTable && event != measure::kEventCurrentUnit &&
          event != measure::kEventDecimals)
        view->OnMeasurementEvent(event);
      // New objects or a selection bring the measurement pane up when the user asked for that.
      if ((event == measure::kEventObjectsAdded || event == measure::kEventSelectionNotEmpty) &&
          ctx.settings.autoMeasurePane != 0)
        env.PostToMainFrame(kMsgShowPane, kMeasurementPaneId, 0);
    };
    ctx.measure.session.translate = [](std::string_view key) {
      return measure::Utf16FromUtf8(lorvan_string(key).utf8_string());
    };
  }
  // Measurement sets announce nothing in the astronomy edition.
  ctx.measure.session.astronomyEdition = astronomy;

  // Hooks of the image-processing dialogs.
  env.EnterStep(StartupStep::ProcessingHooks);
  ctx.processing.imageHooks = {
      {},  // opening an image copy comes with the image windows
      [](view::ScopeView* view, const wxString& name) { view::AddUndoEntryHook(view, name); },
      [](view::ScopeView* view) { view::RestoreUndoImage(view); },
      [](view::ScopeView* view) { view::DropNewestUndoEntry(view); },
  };

  // The image-processing dialogs' own key.
  env.EnterStep(StartupStep::ProcessingKey);
  if (settings::IsPlainName(ctx.names.company) && settings::IsPlainName(ctx.names.application)) {
    platform::RegistryStore::CreateKey(
        platform::RegRoot::CurrentUser,
        "SOFTWARE\\" + ctx.names.company.utf8_string() + "\\" + ctx.names.application.utf8_string() + "\\pddll");
  }

  // Recent files and the third block of settings.
  env.EnterStep(StartupStep::RecentFiles);
  settings::ReadSettingsBlock3(profile, settingsContext, ctx.settings);
  ctx.recentFiles = std::make_unique<settings::RecentFileList>(profile);
  ctx.recentFiles->ReadList();
  ctx.recentFiles->SetMaxCount(ctx.settings.maxRecentFiles);

  // Edition data: the astronomy targets, or the nosepiece, magnifications and counting.
  env.EnterStep(StartupStep::EditionData);
  if (astronomy) {
    state.targets.clear();
    const auto file = settings::SettingsFilePath(ctx.names.company, ctx.names.application, executable, ".tgt");
    if (!capture::ReadTargetList(file, state.targets)) state.targets = DefaultAstronomyTargets();
  } else {
    settings::LoadNoseList(
        profile, settings::SettingsFilePath(ctx.names.company, ctx.names.application, executable, ".jnose"), ctx.noseList);
    ctx.measure.magnificationFile =
        settings::SettingsFilePath(ctx.names.company, ctx.names.application, executable, ".magn");
    measure::ReadMagnificationTable(ctx.measure.magnifications, ctx.measure.magnificationFile);
    ctx.count.defaults = ctx.settings.count;
  }

  // The views' counting list.
  env.EnterStep(StartupStep::CountingList);
  if (!ctx.view.countingList) ctx.view.countingList.emplace();

  // Main frame.
  env.EnterStep(StartupStep::MainFrame);
  state.mainFrameInCreation = true;
  if (!env.CreateMainFrame(astronomy)) env.EndProcess(0);
  state.mainFrameInCreation = false;
  if (state.singleInstanceHeld) env.ServeHandOver();

  // Splash timer.
  env.EnterStep(StartupStep::SplashTimer);
  if (env.SplashAgeMs()) env.StartSplashTimer();

  // Camera list.
  env.EnterStep(StartupStep::CameraList);
  std::vector<settings::UvcCameraName> uvcNames;
  if (!astronomy) {
    for (const auto& n : ctx.edition.uvcNames) uvcNames.push_back({n.pidvid, n.name});
  }
  ctx.cameras.Refresh(env.Devices(), uvcNames);
  env.PostToMainFrame(kMsgRebuildCameraList, 0, 1);

  // Panes.
  env.EnterStep(StartupStep::Panes);
  if (ctx.settings.startupCameraPane != 0) env.PostToMainFrame(kMsgShowPane, 407, 0);
  env.PostToMainFrame(kMsgShowPane, kShowAllPanes, 0);

  // Device notifications.
  env.EnterStep(StartupStep::DeviceNotifications);
  env.RegisterDeviceNotifications();

  // Automatic names and RAW settings.
  env.EnterStep(StartupStep::LastSettings);
  settings::ReadSettingsLastGroup(profile, settingsContext, ctx.settings);

  // Print mosaic target; default report templates.
  ctx.reportDefaults = database::ReportTemplateSourceFolder(executable);
  if (!astronomy) {
    env.EnterStep(StartupStep::ReportTemplates);
    ctx.compose.mosaicTarget = {env.MainFrameHandle(), kMsgMosaicNotice};
    const std::filesystem::path userFolder = settings::UserDataFolderPath(ctx.names.company, ctx.names.application);
    std::vector<wxString> templates;
    ListAppDataFiles(templates, userFolder, "*.docx");
    ListAppDataFiles(templates, userFolder, "*.xlsx");
    if (templates.empty()) {
      database::CopyDefaultReportTemplates("*.docx", ctx.reportDefaults, userFolder);
      database::CopyDefaultReportTemplates("*.xlsx", ctx.reportDefaults, userFolder);
    }
  }

  // A splash that has stood long enough goes now.
  env.EnterStep(StartupStep::SplashEnd);
  if (const auto age = env.SplashAgeMs(); age && *age > 1999) env.DestroySplash();

  // Files named on the command line.
  env.EnterStep(StartupStep::CommandLineFiles);
  for (const wxString& argument : env.Arguments()) {
    if (!AcceptsFile(argument, astronomy, env.ImageFormats())) {
      // A kind this edition opens only through its menus (videos, measurements, presets) is
      // named, not dropped without a word.
      if (!argument.empty())
        env.ShowInformation(wxString::Format("%s\n%s", env.Text("ids_cmdlinekind"), HandOverPath(argument)));
      continue;
    }
    const wxString path = HandOverPath(argument);
    if (!IsUrl(path) && !env.FileExists(path)) {
      env.ShowInformation(wxString::Format("%s\n%s", env.Text("ids_filenofound"), path));
      continue;
    }
    state.commandLineOpened.push_back(path);
    env.OpenPath(path);
  }

  // Database connection.
  if (!astronomy && ctx.settings.dbAutoConnect) {
    env.EnterStep(StartupStep::Database);
    env.PostToMainFrame(kMsgConnectDatabase, 0, 0);
  }

  // Done.
  env.EnterStep(StartupStep::Complete);
  DiagnosticLine(1, "start-up complete");
  return true;
}

}  // namespace lumavist::shell
