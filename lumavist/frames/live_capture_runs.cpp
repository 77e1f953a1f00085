/*
 * Drives the live window's repeated captures: time-lapse runs, single and batch recordings, the
 * status text about them and the folder a double click opens. BindCommands must run before the
 * time-lapse commands, because it creates the controller they dereference. A step enters at
 * AutoCaptureStep, goes through the controller into a sink made for that step, and ends as a
 * picture queued at the outlet or as a still request that SaveTimeLapseStill completes later. The
 * recording control is built on first use and reaches the engine, timers and settings through
 * callbacks into this object. The time-lapse options and the cached free space outlive single
 * calls, so the status and folder methods can read them.
 */
#include "frames/live_capture_runs.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include <wx/filename.h>

#include "autocapture/time_lapse_wizard.h"
#include "context/app_context.h"
#include "frames/live_capture_commands.h"
#include "frames/live_session.h"
#include "frames/live_window.h"
#include "frames/still_grab.h"
#include "platform/utf16.h"
#include "measure/measurement_blob.h"
#include "measure/measurement_set.h"
#include "settings/auto_naming.h"
#include "settings/calibration.h"
#include "settings/naming_rules.h"
#include "ui/message_box.h"
#include "ui/name_dialogs.h"
#include "ui/ui_text.h"
#include "viewfile/file_commands.h"
#include "vondra/icam.h"

namespace lumavist::frames {

namespace {

// Commands a double click on the capture pane may give: the main window's Diagnose, and
// the UVC camera's own command of the live window.
constexpr int kCmdDiagnose = 31055, kCmdUvcCamera = 30801;

// Timer 3 of the window.
class WindowStepTimer final : public autocapture::StepTimer {
 public:
  // The owner window gets the ticks under the id kTimerTimeLapse; this class only starts and stops
  // them.
  explicit WindowStepTimer(wxEvtHandler* owner) : timer_(owner, kTimerTimeLapse) {}
  void Start(std::chrono::milliseconds period) override { timer_.Start(static_cast<int>(period.count())); }
  void Stop() override { timer_.Stop(); }

 private:
  wxTimer timer_;
};

// A format that is neither RAW nor RGB48 counts as RGB24, so an unknown value still gives a valid
// save format.
saving::CaptureFormat SaveFormat(std::int32_t format) {
  return format == kCaptureRaw ? saving::CaptureFormat::Raw
                               : format == kCaptureRgb48 ? saving::CaptureFormat::Rgb48 : saving::CaptureFormat::Rgb24;
}

// Free bytes of the drive of `folder` in GiB; 0 when it cannot be read.
double FreeGiB(const std::filesystem::path& folder) {
  // The error_code overload keeps an unplugged drive or a missing folder from throwing into the
  // status update.
  std::error_code ec;
  const std::filesystem::space_info space = std::filesystem::space(folder, ec);
  return ec ? 0.0 : static_cast<double>(space.available) / (1024.0 * 1024.0 * 1024.0);
}

// Free bytes of the drive of `folder` in MiB; 0 when it cannot be read.
std::uint32_t FreeMiB(const std::filesystem::path& folder) {
  std::error_code ec;
  const std::filesystem::space_info space = std::filesystem::space(folder, ec);
  // The shift by 20 turns bytes into MiB: 5368709120 bytes give 5120. The cap stops one short of
  // UINT32_MAX because freeSpaceMiB_ uses that value to mean "not read yet".
  return ec ? 0u : static_cast<std::uint32_t>(std::min<std::uintmax_t>(space.available >> 20, UINT32_MAX - 1));
}

// Milliseconds of the steady clock, as the engine gives a recording's start.
std::uint32_t SteadyMs() {
  // The cast keeps the low 32 bits, so the value wraps after about 49.7 days. Unsigned differences
  // stay right across the wrap: start 4294967000 and now 704 give 1000 ms.
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// A file whose size cannot be read gives nothing, which the status can tell from an existing file
// of 0 MiB.
std::optional<double> FileMiB(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return std::nullopt;
  return static_cast<double>(size) / (1024.0 * 1024.0);
}

}  // namespace

// The window's pictures for a step: grabbed here, handed to the outlet.
class LiveTimeLapseSink final : public autocapture::TimeLapseSink {
 public:
  // Holds borrowed references and a raw outlet pointer that may be null, so a sink must not
  // outlive the step it was made for.
  LiveTimeLapseSink(LiveCaptureRuns& runs, LiveSession& session, LiveCaptureCommands& captures,
                    autocapture::CaptureOutlet* outlet)
      : runs_(runs), session_(session), captures_(captures), outlet_(outlet) {}
  bool CanQueue(bool avi) override { return outlet_ && outlet_->CanQueue(avi); }
  bool GrabAndQueue(bool avi, std::uint32_t sequence) override {
    RavekCapture* capture = session_.Capture();
    // False means nothing was queued. Both are tested before any grab, since the lines below use
    // them directly.
    if (!outlet_ || !capture) return false;
    if (avi) {
      // An AVI frame is RGB24 whatever the pane's capture format is, so the engine is asked about
      // that format and not the chosen one.
      if (!ravek_can_grab(capture, kCaptureRgb24)) return false;
      // AVI frames are cropped and carry no capture facts; the single pictures further down are
      // grabbed uncropped, with their facts.
      image::PackedDib picture = captures_.GrabImage(false, kCaptureRgb24, nullptr, true);
      return picture && outlet_->QueueAviFrame(std::move(picture));
    }
    // In the RAW case with stills only, true means just that the still was asked for. Its picture
    // is saved later by SaveTimeLapseStill, under the same sequence number.
    const std::int32_t format = captures_.CaptureFormat();
    // The session keeps a camera-library camera's mosaic with its stills only.
    if (format == kCaptureRaw && captures_.MosaicOnlyWithStills()) return runs_.RequestTimeLapseStill(sequence);
    if (!ravek_can_grab(capture, format)) return false;
    saving::CaptureToSave c;
    // The grab fills the picture and its capture facts together, so both describe the same frame
    // when the record is handed over.
    c.picture = captures_.GrabImage(false, format, &c.metadata, false);
    if (!c.picture) return false;
    c.format = SaveFormat(format);
    c.sequence = sequence;
    c.blob = captures_.CalibrationBlobOfCapture();
    return outlet_->SaveCapture(std::move(c));
  }

 private:
  LiveCaptureRuns& runs_;
  LiveSession& session_;
  LiveCaptureCommands& captures_;
  autocapture::CaptureOutlet* outlet_;
};

LiveCaptureRuns::LiveCaptureRuns(LiveWindow& window, LiveSession& session, LiveCaptureCommands& captures,
                                 AppContext& context, const LiveFrameHost& host)
    : window_(window), session_(session), captures_(captures), context_(context), host_(host) {}

LiveCaptureRuns::~LiveCaptureRuns() = default;

void LiveCaptureRuns::BindCommands() {
  wxAuiMDIChildFrame& window = window_.Window();
  // The hooks keep a raw pointer to this timer, so it is made before the controller and must stay
  // alive as long as the controller can use it.
  timeLapseTimer_ = std::make_unique<WindowStepTimer>(&window);
  autocapture::TimeLapseHooks hooks;
  hooks.timer = timeLapseTimer_.get();
  // The flag is set even without a session; OnFrameReady reads it to decide whether each new frame
  // asks for a step. The engine's frame rate control is switched along with it.
  hooks.perFrameSteps = [this](bool on) {
    captureAllSteps_ = on;
    if (session_.Capture()) ravek_control_framerate(session_.Capture(), on ? 1 : 0);
  };
  // Without an outlet this answers false, so the controller learns that no AVI file could be
  // opened.
  hooks.openAvi = [this](const autocapture::AviOpenRequest& r) {
    return host_.captureOutlet && host_.captureOutlet->OpenAvi(r);
  };
  hooks.endAvi = [this] {
    if (host_.captureOutlet) host_.captureOutlet->EndAvi();
  };
  hooks.runningBit = [this](bool on) {
    if (host_.stateMask) host_.stateMask(on, kStateTimeLapse);
  };
  // The hooks capture this object's address, so it must stay in place while the controller exists.
  timeLapse_ = std::make_unique<autocapture::TimeLapseController>(std::move(hooks));
  window.Bind(wxEVT_MENU, [this](wxCommandEvent&) { StartStopAutoCapture(); }, kCmdTimeLapse);
  window.Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    const bool running = timeLapse_->Run().Running();
    const bool astronomy = context_.edition.switches.ascom;
    const std::int32_t format = captures_.CaptureFormat();
    const bool canGrab =
        ravek_can_grab(session_.Capture(), format) || (format == kCaptureRaw && captures_.MosaicOnlyWithStills());
    // A running time-lapse keeps the item enabled whatever the grab test says, because the same
    // command is the way to stop it.
    e.Enable(running || (CanStartAutoCapture() && canGrab));
    e.Check(running);
    const char* key = running ? (astronomy ? "ids_stopacapture" : "ids_videostoptimelapse")
                              : (astronomy ? "ids_startacapture" : "ids_videostarttimelapse");
    // Only menu items get the new text; a toolbar button with the same id keeps its own label.
    if (e.GetEventObject() && e.GetEventObject()->IsKindOf(wxCLASSINFO(wxMenu))) e.SetText(ui::UiText(key));
  }, kCmdTimeLapse);
  window.Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnOpenCaptureFolder(); }, kPaneLiveName);
  // Recording from the menu while this window is active; the main frame gives the items
  // their state and takes the commands while another window is active.
  window.Bind(wxEVT_MENU, [this](wxCommandEvent&) { Recording().StartStopRecording(false); }, kCmdRecord);
  window.Bind(wxEVT_MENU, [this](wxCommandEvent&) { Recording().StartStopBatchRecord(); }, kCmdBatchRecord);
  // Their state while this window is active: the same start conditions the commands test.
  window.Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    // A recording in progress keeps the item enabled, since the start conditions may no longer
    // hold while the user still needs to stop it.
    const bool recording = session_.Capture() && ravek_fcapturing(session_.Capture());
    e.Enable(recording || CanStartRecording());
    if (e.GetEventObject() && e.GetEventObject()->IsKindOf(wxCLASSINFO(wxMenu)))
      e.SetText(ui::UiText(recording ? "ids_videostoprecord" : "ids_videostartrecord"));
  }, kCmdRecord);
  // The batch item stays enabled while a batch is on so that it can be ended. Starting one also
  // needs a camera-library device and no recording in progress.
  window.Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    const bool recording = session_.Capture() && ravek_fcapturing(session_.Capture());
    e.Check(BatchOn());
    e.Enable(BatchOn() || (CanStartRecording() && !recording && session_.Device().kind == RAVEK_KIND_CAMERA_LIBRARY));
  }, kCmdBatchRecord);
}

bool LiveCaptureRuns::CanStartAutoCapture() const {
  autocapture::TimeLapseStartFacts f;
  f.running = timeLapse_->Run().Running();
  f.stillPending = captures_.StillBusy();
  f.batchRecording = BatchOn();
  // A writer can stay open after its run has ended, while it finishes the file, so this is passed
  // separately from the running state.
  f.aviWriterOpen = host_.captureOutlet && host_.captureOutlet->AviOpen();
  return session_.Capture() && host_.captureOutlet && autocapture::CanStartTimeLapse(f);
}

void LiveCaptureRuns::StartStopAutoCapture() {
  // One command both starts and stops, so the running test comes first; the start conditions below
  // are not consulted for a stop.
  if (timeLapse_->Run().Running()) {
    timeLapse_->Stop();
    return;
  }
  // Tested again here because callers can reach this method without going through the enabled
  // state of the menu item.
  if (!CanStartAutoCapture()) return;
  autocapture::TimeLapsePlan plan;
  if (context_.edition.switches.ascom) {
    plan = autocapture::AstronomyPlan(context_.settings.autoastro, timeLapseOptions_);
  } else {
    // The options are read into the member and not a local: the wizard edits them, and the status,
    // folder and error texts later use the path left there.
    if (context_.profile) timeLapseOptions_ = autocapture::ReadTimeLapseOptions(*context_.profile);
    bool finished = false;
    // A wizard callback, when set, replaces the dialog; both work on the same options and report
    // whether the user finished.
    if (wizard_) {
      finished = wizard_(timeLapseOptions_);
    } else {
      autocapture::WizardEnvironment env{context_.profile.get(), &context_.settings, &context_.imageFiles.formats,
                                         context_.names.application, settings::DefaultDocumentsFolder(), false};
      autocapture::CAutoSheet sheet(&window_.Window(), env, captures_.CaptureFormat(), timeLapseOptions_);
      finished = sheet.Run();
    }
    // The wizard ran modally: the session may have gone meanwhile.
    if (!finished || !session_.Capture()) return;
    // The camera facts are gathered after the wizard, so the plan is built from the geometry the
    // session has now and not from what it had when the dialog opened.
    autocapture::LiveCameraFacts camera;
    camera.cameraLibrary = session_.Device().kind == RAVEK_KIND_CAMERA_LIBRARY;
    // The engine returns an untyped interface pointer, so the cast to ICam is made only for a
    // camera-library device. Only S_OK counts as mono; another success code such as S_FALSE does
    // not.
    if (camera.cameraLibrary)
      if (auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(session_.Capture(), nullptr)))
        camera.mono = cam->get_MonoMode() == S_OK;
    camera.width = LiveImageWidth(session_.Geometry());
    camera.height = LiveImageHeight(session_.Geometry());
    plan = autocapture::MicroscopePlan(timeLapseOptions_, camera);
  }
  // Only a failed AVI start shows a message here; for other plans a refused start changes nothing
  // on screen but the status.
  if (!timeLapse_->Start(plan, timeLapseOptions_) && plan.avi) {
    // An AVI run writing nowhere would look fine and save nothing: it does not start.
    ui::ShowMessageBox(&window_.Window(), wxString::Format(ui::UiText("ids_aviopenfail"), timeLapseOptions_.path),
                       wxOK | wxICON_EXCLAMATION);
  }
  UpdateCaptureStatus();
}

// Only an AVI run is stopped, so a late failure of an earlier file leaves a picture run going. The
// status and the message follow in either case.
void LiveCaptureRuns::AviWriteFailed() {
  // Stopping queues the end marker: the writer closes the file with what it holds.
  if (timeLapse_->Run().Running() && timeLapse_->Run().Avi()) timeLapse_->Stop();
  UpdateCaptureStatus();
  ui::ShowMessageBox(&window_.Window(), wxString::Format(ui::UiText("ids_aviwritefail"), timeLapseOptions_.path),
                     wxOK | wxICON_EXCLAMATION);
}

void LiveCaptureRuns::EndAutoCapture() {
  timeLapse_->EndRun();
  UpdateCaptureStatus();
}

bool LiveCaptureRuns::RequestTimeLapseStill(std::uint32_t sequence) {
  if (!session_.Capture() || captures_.StillBusy() || !host_.captureOutlet) return false;
  // The engine answers with the still message; the pending step tells it from a snap.
  if (!ravek_grab_still(session_.Capture(), 1, static_cast<std::int32_t>(kStillToWindow))) return false;
  // The step and the busy flag are set only after the engine accepted the request; a refusal thus
  // leaves no pending step and does not block other stills.
  timeLapseStill_ = sequence;
  captures_.SetStillBusy(true);
  if (host_.paneState) host_.paneState(true, kPaneStillBusy);
  return true;
}

void LiveCaptureRuns::SaveTimeLapseStill() {
  // The caller must have checked that a step is pending: reading an empty optional is undefined
  // behaviour.
  const std::uint32_t sequence = *timeLapseStill_;
  // Cleared before the grab, so no way out of this method, including the message box with its own
  // event loop, leaves the step pending a second time.
  timeLapseStill_.reset();
  autocapture::CaptureOutlet* outlet = host_.captureOutlet.get();
  saving::CaptureToSave c;
  // RAW is fixed here because only the RAW path asks for a time-lapse still. Without an outlet the
  // picture stays empty and the code falls through to the failure below.
  if (outlet) c.picture = captures_.GrabImage(true, kCaptureRaw, &c.metadata, false);
  if (c.picture) {
    c.format = saving::CaptureFormat::Raw;
    c.sequence = sequence;
    c.blob = captures_.CalibrationBlobOfCapture();
    if (outlet->SaveCapture(std::move(c))) return;
  }
  // The step was counted for a picture that did not come: the run ends as after a failed grab.
  if (timeLapse_->Run().Running()) timeLapse_->Stop();
  ui::ShowMessageBox(&window_.Window(), ui::UiText("ids_videoautofail"), wxOK | wxICON_INFORMATION);
}

autocapture::StepOutcome LiveCaptureRuns::AutoCaptureStep() {
  // A fresh sink for each step picks up the outlet as it is now, even if the host has changed it
  // since the run began.
  LiveTimeLapseSink sink(*this, session_, captures_, host_.captureOutlet.get());
  // The controller owns the step logic and is told whether a still is pending. Of its outcomes
  // only Failed is shown to the user; the caller gets them all.
  const autocapture::StepOutcome outcome = timeLapse_->Step(sink, captures_.StillBusy());
  if (outcome == autocapture::StepOutcome::Failed)
    ui::ShowMessageBox(&window_.Window(), ui::UiText("ids_videoautofail"), wxOK | wxICON_INFORMATION);
  return outcome;
}

void LiveCaptureRuns::OnTimeLapseMessage(UINT message, WPARAM wParam) {
  if (message == kMsgTimeLapseFrame) {
    // Cleared before the step, so a frame that arrives while the step runs can post the next
    // message. Clearing it afterwards would lose that frame's request.
    frameStepPending_ = false;
    // Tested again because the mode may have been switched off between posting the message and
    // handling it.
    if (captureAllSteps_) AutoCaptureStep();
    return;
  }
  // 1326: a step off this thread ended the run; 1 also tells the user why.
  if (wParam == 1) ui::ShowMessageBox(&window_.Window(), ui::UiText("ids_videoautofail"), wxOK | wxICON_INFORMATION);
  else if (timeLapse_->Run().Running()) StartStopAutoCapture();
}

void LiveCaptureRuns::UpdateCaptureStatus() {
  autocapture::CaptureStatusFacts f;
  f.astronomy = context_.edition.switches.ascom;
  autocapture::CaptureOutlet* outlet = host_.captureOutlet.get();
  f.pendingSaves = outlet ? static_cast<std::uint32_t>(outlet->Pending()) : 0;
  const autocapture::TimeLapseRun& run = timeLapse_->Run();
  const bool aviOpen = outlet && outlet->AviOpen();
  const std::filesystem::path aviPath(timeLapseOptions_.path.utf8_string());
  if (run.Running()) {
    autocapture::TimeLapseFacts t;
    t.count = run.Count();
    t.remaining = run.Remaining();
    t.dropped = run.Dropped();
    t.avi = run.Avi();
    t.pathSet = !timeLapseOptions_.path.empty();
    t.aviWriterOpen = aviOpen;
    // The file size and free space are read from disk only while the writer has the file open;
    // otherwise both keep their defaults.
    if (t.avi && t.pathSet && aviOpen) {
      t.fileMiB = FileMiB(aviPath);
      t.freeGiB = FreeGiB(aviPath.parent_path());
    }
    f.timeLapse = t;
  } else if (timeLapseOptions_.avi && !timeLapseOptions_.path.empty() && aviOpen) {
    f.aviFinishing = autocapture::AviFinishingFacts{FileMiB(aviPath), FreeGiB(aviPath.parent_path())};
  }
  // Recording facts are gathered only when no time-lapse runs, so the two never compete for the
  // status text.
  if (!run.Running()) FeedRecordingStatus(f);
  f.quickSaveText = captures_.QuickSaveStatus();
  // The age is capped before it is narrowed to 32 bits. The tick starts at 0, which makes the age
  // the whole time since 1970 in milliseconds; cut to 32 bits, that could pass for a recent quick
  // save.
  f.quickSaveAgeMs = static_cast<std::uint32_t>(std::min<wxLongLong_t>(
      (wxGetLocalTimeMillis() - captures_.QuickSaveTick()).GetValue(), autocapture::kQuickSaveShownMs));
  f.deviceName = session_.DisplayName();
  const autocapture::CaptureStatus status =
      autocapture::ComposeCaptureStatus(f, autocapture::CaptureStatusWordsFromTranslation());
  // With "keep" set, both the stored status and the text on screen stay as they were.
  if (status.keep) return;
  captureStatus_ = status;
  if (context_.view.setStatusText) context_.view.setStatusText(kPaneLiveName, status.text);
}

void LiveCaptureRuns::FeedRecordingStatus(autocapture::CaptureStatusFacts& f) {
  const bool recording = session_.Capture() && ravek_fcapturing(session_.Capture());
  // Reads the member directly and not through Recording(), so showing the status does not build
  // the recording control. The pointer is null when there is no control or its batch is off.
  const BatchRecording* batch = recording_ && recording_->batch().on ? &recording_->batch() : nullptr;
  // The free space is read when not read yet and on every other tick.
  const bool refresh = freeSpaceMiB_ == UINT32_MAX || (freeSpaceTicks_++ & 1) != 0;
  if (f.astronomy && batch) {
    // The first call refreshes because of the "not read yet" value and does not advance the
    // counter. After that, counts 0, 1, 2, 3 give skip, read, skip, read, which halves the disk
    // queries.
    if (refresh && context_.profile) {
      // Between two recordings of a batch the engine may have no file to ask about, so the drive
      // is found from the configured record folder.
      const settings::SectionFolder base = settings::GetSectionFolder(
          *context_.profile, "Record", true, context_.names.application, settings::DefaultDocumentsFolder());
      freeSpaceMiB_ = FreeMiB(std::filesystem::path(base.path.utf8_string()));
    }
    autocapture::BatchRecordFacts b;
    b.index = batch->done;
    b.count = batch->total;
    b.recording = recording;
    b.pause = batch->intervalSeconds;
    // Whole seconds since the pause began; the unsigned subtraction stays right when the 32-bit
    // clock wraps in between.
    b.sincePause = (SteadyMs() - recording_->pauseStartMs()) / 1000;
    b.freeGiB = freeSpaceMiB_ == UINT32_MAX ? 0.0 : freeSpaceMiB_ / 1024.0;
    f.batch = b;
  }
  // Leaves the recording facts unset, while the batch facts filled above still describe a pause
  // between recordings.
  if (!recording) return;
  autocapture::RecordingFacts r;
  const std::uint32_t sizeKiB = ravek_filesize(session_.Capture());
  // A size of 0, as at the start of a recording, forces a read, because the file may lie on
  // another drive than the cached value came from.
  if (refresh || sizeKiB == 0) {
    char16_t path[260] = {};
    if (ravek_filepath(session_.Capture(), path))
      freeSpaceMiB_ = FreeMiB(std::filesystem::path(platform::Utf16ToUtf8(path)).parent_path());
  }
  r.elapsed = (SteadyMs() - ravek_get_capstarttime(session_.Capture())) / 1000;
  // Negative answers from the engine become 0 before the cast; without that, -1 would turn into
  // 4294967295.
  r.timeLimit = static_cast<std::uint32_t>(std::max(0, ravek_get_timelimit(session_.Capture())));
  r.frameLimit = static_cast<std::uint32_t>(std::max(0, ravek_get_framelimit(session_.Capture())));
  r.frames = static_cast<std::uint32_t>(std::max(0, ravek_get_framecount(session_.Capture())));
  // The engine's size is in KiB: 1536 gives 1.5 MiB.
  r.fileMiB = sizeKiB / 1024.0;
  r.freeGiB = freeSpaceMiB_ == UINT32_MAX ? 0.0 : freeSpaceMiB_ / 1024.0;
  f.recording = r;
}

autocapture::CaptureFolderChoice LiveCaptureRuns::CaptureFolder() const {
  // This method only collects facts; ChooseCaptureFolder ranks them and picks the action.
  autocapture::CaptureFolderFacts f;
  f.astronomy = context_.edition.switches.ascom;
  f.timeLapseRunning = timeLapse_->Run().Running();
  f.timeLapseAvi = timeLapseOptions_.avi;
  f.timeLapsePath = timeLapseOptions_.path;
  // The date subfolder applies only to picture runs, where the path is a folder. For an AVI run
  // the path names the file itself.
  if (!f.timeLapseAvi && !f.timeLapsePath.empty())
    f.dateSubfolder = settings::AppendDateSubfolder(f.timeLapsePath, context_.settings.naming.subfolderMode,
                                                    settings::LocalNow());
  f.recording = session_.Capture() && ravek_fcapturing(session_.Capture());
  f.batchRecording = BatchOn();
  // Filled for the whole batch, so a folder is known even during a pause, when no recording file
  // exists.
  if (f.batchRecording && context_.profile)
    f.recordFolder = settings::GetRecordFolder(*context_.profile, context_.settings, context_.names.application,
                                               settings::DefaultDocumentsFolder(), settings::LocalNow());
  if (f.recording) {
    char16_t path[260] = {};
    if (ravek_filepath(session_.Capture(), path)) f.recordingFile = wxString::FromUTF8(platform::Utf16ToUtf8(path));
  }
  f.quickSaveText = captures_.QuickSaveStatus();
  f.quickSaveFolder = captures_.QuickSaveFolder();
  f.quickSaveAgeMs = static_cast<std::uint32_t>(std::min<wxLongLong_t>(
      (wxGetLocalTimeMillis() - captures_.QuickSaveTick()).GetValue(), autocapture::kQuickSaveShownMs));
  f.cameraKind = session_.Device().kind;
  f.videoFile = LiveFilePath(session_.Device());
  return autocapture::ChooseCaptureFolder(f);
}

void LiveCaptureRuns::OnOpenCaptureFolder() {
  const autocapture::CaptureFolderChoice choice = CaptureFolder();
  switch (choice.action) {
    case autocapture::CaptureFolderChoice::Action::OpenFolder:
      viewfile::OpenFolder(choice.folder);
      break;
    case autocapture::CaptureFolderChoice::Action::Diagnose:
      if (wxWindow* main = window_.Window().GetMDIParentFrame()) {
        // QueueEvent takes ownership of the event, so it is not deleted here. The command runs
        // from the event loop after this handler has returned.
        auto* command = new wxCommandEvent(wxEVT_MENU, kCmdDiagnose);
        main->GetEventHandler()->QueueEvent(command);
      }
      break;
    case autocapture::CaptureFolderChoice::Action::CameraCommand: {
      auto* command = new wxCommandEvent(wxEVT_MENU, kCmdUvcCamera);
      // Sent to this window and not to the main frame, because the camera command belongs to the
      // live window.
      window_.Window().GetEventHandler()->QueueEvent(command);
      break;
    }
    case autocapture::CaptureFolderChoice::Action::Nothing:
      break;
  }
}

// A held time-lapse counts as running too, which also blocks recording through CanStartRecording.
// The pointer test makes the call valid before BindCommands.
bool LiveCaptureRuns::TimeLapseRunning() const {
  return timeLapseHeld_ || (timeLapse_ && timeLapse_->Run().Running());
}

// Goes through the start/stop toggle, so the running test is essential: without it the call would
// start a run when none is active.
void LiveCaptureRuns::StopTimeLapseRun() {
  if (timeLapse_->Run().Running()) StartStopAutoCapture();
}

// A session can end before the commands are bound, hence the pointer test. The pending step is
// dropped so that a still of a later session is not taken for this run's.
void LiveCaptureRuns::OnSessionEnding() {
  if (timeLapse_) timeLapse_->Stop();
  timeLapseStill_.reset();
}

// The exchange lets at most one message wait: three frames arriving before the window handles the
// first give one step, not three. The mode is tested first, so the flag is not set when no message
// would follow.
void LiveCaptureRuns::OnFrameReady() {
  if (captureAllSteps_ && !frameStepPending_.exchange(true))
    shell::PostShellMessage(window_.FrameHandle(), kMsgTimeLapseFrame, 0, 0);
}

// Stops whatever the engine is recording directly, without asking the recording control.
void LiveCaptureRuns::StopTriggerRecording() {
  if (session_.Capture()) ravek_stop_capture(session_.Capture());
}

// Shared by the menu state and the recording control's own start test, so a condition added here
// applies to both.
bool LiveCaptureRuns::CanStartRecording() const {
  return session_.Capture() && !window_.IsPlayback() && session_.IsPreviewing() && !captures_.StillBusy() &&
         !TimeLapseRunning() && !ravek_fbroadcasting(session_.Capture());
}

// The callbacks capture this object and read the session at the time of each call, so the control
// stays usable when the session is replaced or gone. Only the edition flag is copied once.
RecordingControl& LiveCaptureRuns::Recording() {
  if (recording_) return *recording_;
  RecordingHost h;
  h.astronomy = context_.edition.switches.ascom;
  h.engineRecording = [this] { return session_.Capture() && ravek_fcapturing(session_.Capture()); };
  h.stopEngine = [this] {
    if (session_.Capture()) ravek_stop_capture(session_.Capture());
  };
  h.captureAstro = [this](const capture::NextRecord& next) {
    const std::u16string path = platform::Utf8ToUtf16(next.path.string());
    // Without a session the start reports E_UNEXPECTED, a failure code, so the control does not
    // take it for a started recording.
    return session_.Capture() ? ravek_capture_astro(session_.Capture(), path.c_str(), next.timeLimit, next.frameLimit) : E_UNEXPECTED;
  };
  h.captureMicro = [this](bool quick, std::int32_t* showRename) {
    return session_.Capture() ? ravek_capture_micro(session_.Capture(), quick ? 1 : 0, showRename) : E_UNEXPECTED;
  };
  // A live camera that previews, no still pending, no time-lapse, no broadcast.
  h.canStart = [this] { return CanStartRecording(); };
  h.cameraKind = [this] { return session_.Device().kind; };
  h.nextPath = [this](bool ask) -> std::optional<capture::NextRecord> {
    capture::RecordPathRequest r;
    const settings::LocalTime now = settings::LocalNow();
    if (context_.profile)
      r.folder = settings::GetRecordFolder(*context_.profile, context_.settings, context_.names.application,
                                           settings::DefaultDocumentsFolder(), now)
                     .utf8_string();
    // A record folder that cannot be made gives no path: a bare name would record into the
    // program's working folder.
    if (r.folder.empty()) return std::nullopt;
    r.record = context_.settings.record;
    r.renameSwitch = context_.settings.recordRenameDlg;
    r.ask = ask;
    r.now = now;
    // The counter is a member passed along on each call, so numbering can continue from one
    // recording to the next. Cancelling the rename dialog returns nothing instead of the proposed
    // name.
    return capture::GetNextRecordPath(r, recordCounter_, [this](const wxString& proposed) -> std::optional<wxString> {
      ui::CRecordRenameDlg dialog(&window_.Window());
      dialog.name = proposed;
      if (dialog.ShowModal() != wxID_OK) return std::nullopt;
      return dialog.name;
    });
  };
  h.recordingBit = [this](bool on) {
    if (host_.recordingState) host_.recordingState(on);
  };
  // A pause of 0 is raised to 1 ms, so the next batch step still comes through the timer.
  h.startBatchTimer = [this](std::uint32_t ms) {
    window_.StartTimer(kTimerBatch, static_cast<int>(std::max<std::uint32_t>(ms, 1)));
  };
  h.killBatchTimer = [this] { window_.StopTimer(kTimerBatch); };
  // Same clock and same 32 bits as SteadyMs, so tick values from either can be subtracted from
  // each other.
  h.tickMs = [] {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  };
  h.batchSettings = [this] {
    return context_.profile ? settings::ReadBatchRecordSettings(*context_.profile) : settings::BatchRecordSettings{};
  };
  h.renameSwitch = [this] { return context_.settings.recordRenameDlg; };
  // Changed in memory and in the profile together, so the next recording and the next program
  // start see the same choice. Without a profile it lasts for this run only.
  h.writeRenameSwitch = [this](bool on) {
    context_.settings.recordRenameDlg = on;
    if (context_.profile) context_.profile->WriteInt("Record", "ShowRenameDlg", on ? 1 : 0);
  };
  h.quickRecord = [this] { return context_.settings.quickRecord; };
  // Setting the "not read yet" value makes the next status update read the drive at once; the
  // counter restarts with it to keep the alternation in step.
  h.resetFreeSpace = [this] {
    freeSpaceMiB_ = UINT32_MAX;
    freeSpaceTicks_ = 0;
  };
  recording_ = std::make_unique<RecordingControl>(std::move(h));
  return *recording_;
}

}  // namespace lumavist::frames
