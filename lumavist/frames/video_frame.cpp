/*
 * Shows a running picture, from a camera, network source, broadcast or video file, in one MDI
 * child window and routes commands, timers and messages to the helpers that own the session,
 * captures, trigger, overlays and timed runs. Engine news comes back as shell messages through two
 * message targets, one for the frame and one for its view, and is handed on by message number.
 * Status texts are cached here, so they can be put up again when the window is activated. The
 * frame publishes itself in the shared live slot once built and must leave that slot before its
 * session ends.
 */
#include "frames/video_frame.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/sizer.h>

#include "context/app_context.h"
#include "count/auto_count_window.h"
#include "count/manual_count_window.h"
#include "camerapane/live_messages.h"
#include "shell/command_ids.h"
#include "platform/utf16.h"
#include "settings/calibration.h"
#include "settings/naming_rules.h"
#include "settings/profile.h"
#include "frames/watermark_dialog.h"
#include "ui/message_box.h"
#include "ui/name_dialogs.h"
#include "ui/ui_text.h"
#include "view/image_frame.h"
#include "view/image_view_window.h"
#include "viewfile/file_commands.h"
#include "saving/view_file_windows.h"
#include "vondra/icam.h"

namespace lumavist::frames {
namespace {

// The length search is bounded at 64 units, the size of the buffers UpdateStatusText passes, so a
// field filled to its end without a terminator is not read past.
wxString FromField(const char16_t* field) {
  return wxString::FromUTF8(platform::Utf16ToUtf8(std::u16string_view(field, platform::Utf16Length(field, 64))));
}

}  // namespace

// The helpers receive the member host_, not the parameter, which has been moved from by then. They
// are handed this frame before page_ is created in the body, so their constructors cannot rely on
// a view being there.
CVideoFrame::CVideoFrame(wxAuiMDIParentFrame* parent, AppContext& context, LiveFrameHost host, bool playback)
    : CChildFrame(parent, playback ? FrameKind::Playback : FrameKind::Live, ui::UiText("ids_video")),
      context_(context),
      host_(std::move(host)),
      session_(*this, context_, host_),
      picture_(*this, session_, context_, host_),
      captures_(*this, session_, context_, host_),
      trigger_(*this, session_, captures_, context_, host_),
      overlays_(*this, session_, context_, host_),
      runs_(*this, session_, captures_, context_, host_) {
  // The page starts with an empty picture and an empty path, which is why the file commands below
  // ask the session's device for a path instead of the view.
  page_ = new view::ImagePage(this, context_, image::PackedDib(), wxString(),
                              playback ? view::ViewKind::Playback : view::ViewKind::Live);
  SetView(page_->View());
  layout_ = new wxBoxSizer(wxVERTICAL);
  layout_->Add(page_, 1, wxEXPAND);
  SetSizer(layout_);

  // Each target turns messages sent to its handle into EVT_SHELL_MESSAGE on its window. Frame
  // messages go to OnFrameMessage, and the view's go to OnViewMessage ahead of the view's own
  // handlers.
  frameTarget_ = std::make_unique<shell::WindowMessageTarget>(this);
  viewTarget_ = std::make_unique<shell::WindowMessageTarget>(page_->View());
  Bind(shell::EVT_SHELL_MESSAGE, &CVideoFrame::OnFrameMessage, this);
  page_->View()->Bind(shell::EVT_SHELL_MESSAGE, &CVideoFrame::OnViewMessage, this);
  Bind(wxEVT_TIMER, &CVideoFrame::OnTimer, this);
  Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
    e.Skip();
    // After the main frame has put up the live panes for this activation.
    if (e.GetActive()) CallAfter([this] { PushStatusPanes(); });
  });
  // Counted before the view paints (handlers bound later run first).
  page_->View()->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
    ++paints_;
    e.Skip();
  });
  BindLiveCommands(playback);
  runs_.BindCommands();
  // Published only after the page, targets and commands are in place, because ActiveLiveFrame
  // hands this pointer to other code that may use the frame at once.
  context_.capture.liveFrame.Set(this);
  // The thumbnail window lists the new live picture.
  context_.view.watchers.Notify(page_->View(), false);
  Layout();
}

// Binds the commands both kinds of window share, then returns early for playback, so whatever
// follows that return exists in live windows alone. Called once, from the constructor, after page_
// exists, since BindViewEvents reads the page's view.
void CVideoFrame::BindLiveCommands(bool playback) {
  // Both ids toggle the same freeze. In a live window the play/pause id is skipped, in the command
  // and in its update handler, so another handler can still answer it.
  for (int id : {kCmdFreeze, kCmdPlayPause}) {
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
      if (e.GetId() == kCmdPlayPause && !IsPlayback()) return e.Skip();
      ToggleFreeze();
    }, id);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
      if (e.GetId() == kCmdPlayPause && !IsPlayback()) return e.Skip();
      // Enabled while streaming and ticked while frozen, so the same entry both freezes and
      // resumes.
      e.Enable(session_.Streaming());
      e.Check(SessionState() == RAVEK_STATE_FROZEN);
    }, id);
  }
  BindFileCommands();
  BindRenderCommands();
  BindEngineCommands();
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { CaptureStill(); }, kCmdCaptureFromView);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(CanCaptureImage()); }, kCmdCaptureFromView);
  if (playback) return;
  overlays_.BindReticle();
  BindViewEvents();
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { CaptureStill(); }, kCmdCaptureImage);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(CanCaptureImage()); }, kCmdCaptureImage);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { QuickSave(); }, mainframe::kCmdQuickSave);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(IsPreviewing()); }, mainframe::kCmdQuickSave);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { OpenInExternalApplication(); }, mainframe::kCmdExternalApplication);
  // Three conditions hold together: a running preview, no still pending, and a program set in the
  // settings.
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    e.Enable(IsPreviewing() && !captures_.StillBusy() && !context_.settings.externalProgram.empty());
  }, mainframe::kCmdExternalApplication);
  // Save and Save As of a live window both ask where the grabbed picture goes.
  for (int id : {static_cast<int>(wxID_SAVE), static_cast<int>(wxID_SAVEAS)}) {
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { SaveAsLive(); }, id);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(IsPreviewing()); }, id);
  }
  picture_.BindCalibrateGate();
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { ToggleGreyCalibration(); }, kCmdGreyCalibration);
  // Stays enabled while the calibration is on even if the stream has stopped, so that it can still
  // be switched off.
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    e.Enable(GreyCalibrationOn() || session_.Streaming());
    e.Check(GreyCalibrationOn());
  }, kCmdGreyCalibration);
}

// A device id is a file path only for the video-file kind. For other sources the answer is empty,
// and the commands in BindFileCommands take empty as "no file" and disable themselves.
wxString LiveFilePath(const LiveDevice& device) {
  return device.kind == RAVEK_KIND_VIDEO_FILE ? device.id : wxString();
}

void CVideoFrame::BindFileCommands() {
  using namespace mainframe;
  // The lambda captures only this, so the copy each Bind takes stays valid after this method
  // returns.
  const auto enable = [this](wxUpdateUIEvent& e) { e.Enable(!LiveFilePath(session_.Device()).empty()); };
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    const wxString path = LiveFilePath(session_.Device());
    // The path is tested again here because a command can arrive without a fresh update event.
    // Once SetData is called the clipboard owns the data object, so it must not be deleted here.
    if (path.empty() || !wxTheClipboard->Open()) return;
    wxTheClipboard->SetData(new wxTextDataObject(path));
    wxTheClipboard->Close();
  }, kCmdCopyFullPath);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (const wxString path = LiveFilePath(session_.Device()); !path.empty()) viewfile::OpenFolder(viewfile::ContainingFolder(path));
  }, kCmdOpenContainingFolder);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (const wxString path = LiveFilePath(session_.Device()); !path.empty()) viewfile::ShowFileProperties(this, path);
  }, kCmdFileProperties);
  for (int id : {kCmdCopyFullPath, kCmdOpenContainingFolder, kCmdFileProperties}) Bind(wxEVT_UPDATE_UI, enable, id);
  // The view's own path is empty, and there is no folders pane: nothing to browse.
  Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(false); }, kCmdBrowseContainingFolder);
}


// Binds the watermark, device page, diagnosis and ST4 commands. The local lambdas are copied into
// the handlers, and each asks the session for its capture when it runs, because the capture can
// change or vanish while the frame lives.
void CVideoFrame::BindEngineCommands() {
  void* mainWindow = GetMDIParentFrame() ? GetMDIParentFrame()->GetHandle() : nullptr;
  const auto water = [this] { return session_.Capture() && ravek_water_can(session_.Capture()); };
  // A move by (0, 0) changes nothing and returns the current offset packed in 64 bits, x in the
  // low half and y in the high half. For x = -5 and y = 3 the low half is 0xFFFFFFFB, which the
  // 32-bit cast turns back into -5, and the shift gives 3. It does not test the capture, so call
  // water() first.
  const auto offset = [this] {
    const std::int64_t packed = ravek_water_move(session_.Capture(), 0, 0);
    return std::pair{static_cast<std::int32_t>(packed & 0xFFFFFFFF), static_cast<std::int32_t>(packed >> 32)};
  };
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (!session_.Capture() || !context_.profile) return;
    CWatermarkDlg dialog(this, session_.Capture(), *context_.profile, LiveImageWidth(Geometry()),
                         LiveImageHeight(Geometry()));
    dialog.ShowModal();
  }, kCmdVideoWatermark);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(session_.Capture() && context_.profile); },
       kCmdVideoWatermark);
  Bind(wxEVT_MENU, [this, mainWindow](wxCommandEvent&) {
    if (session_.Capture()) ravek_water_movedlg(session_.Capture(), mainWindow);
  }, kCmdWaterMoveTo);
  Bind(wxEVT_UPDATE_UI, [water](wxUpdateUIEvent& e) { e.Enable(water()); }, kCmdWaterMoveTo);
  Bind(wxEVT_MENU, [this, water, offset](wxCommandEvent&) {
    if (!water()) return;
    const auto [x, y] = offset();
    // Moves are relative, so the way back to zero is the negated offset: from (40, -12) this moves
    // by (-40, 12).
    ravek_water_move(session_.Capture(), -x, -y);
  }, kCmdWaterMoveZero);
  // The order matters: water() fails first when there is no capture, and then offset() is not
  // evaluated.
  Bind(wxEVT_UPDATE_UI, [water, offset](wxUpdateUIEvent& e) { e.Enable(water() && offset() != std::pair{0, 0}); },
       kCmdWaterMoveZero);
  Bind(wxEVT_MENU, [this, water](wxCommandEvent&) {
    // The inner call rotates by 0 to read the present angle, and the outer one turns back by that
    // amount: an angle of 1500 is undone by -1500.
    if (water()) ravek_water_rotate(session_.Capture(), -ravek_water_rotate(session_.Capture(), 0));
  }, kCmdWaterRotateZero);
  Bind(wxEVT_UPDATE_UI, [this, water](wxUpdateUIEvent& e) { e.Enable(water() && ravek_water_rotate(session_.Capture(), 0) != 0); },
       kCmdWaterRotateZero);
  Bind(wxEVT_MENU, [this, mainWindow](wxCommandEvent&) {
    if (session_.Capture()) ravek_water_rotatedlg(session_.Capture(), mainWindow);
  }, kCmdWaterRotateTo);
  Bind(wxEVT_UPDATE_UI, [water](wxUpdateUIEvent& e) { e.Enable(water()); }, kCmdWaterRotateTo);
  // A camera-library or network camera has its settings in the camera pane instead.
  for (int id : {kCmdDevicePage, kCmdDeviceFormatPage}) {
    Bind(wxEVT_MENU, [this, id](wxCommandEvent&) {
      if (!session_.Capture()) return;
      if (session_.CameraView() || session_.PaneNetworkCamera()) {
        if (host_.showCameraPane) host_.showCameraPane();
        return;
      }
      // The page index is the distance from kCmdDevicePage, so the device page is 0. The two ids
      // must keep the spacing that the engine's page numbers have.
      ravek_dialog(session_.Capture(), id - kCmdDevicePage);
      if (host_.paneState) host_.paneState(false, id == kCmdDevicePage ? kPaneDevicePage : kPaneDeviceFormatPage);
    }, id);
    // Both pages need a source with dialogs of its own, no pending still and no time lapse. The
    // format page is also barred while a recording runs; the device page is not.
    Bind(wxEVT_UPDATE_UI, [this, id](wxUpdateUIEvent& e) {
      e.Enable(session_.Capture() && !session_.CameraView() && !session_.PaneNetworkCamera() && !captures_.StillBusy() && !TimeLapseRunning() &&
               ravek_fdialog(session_.Capture()) && (id == kCmdDevicePage || !ravek_fcapturing(session_.Capture())));
    }, id);
  }
  Bind(wxEVT_MENU, [this, mainWindow](wxCommandEvent&) { ravek_diagnose(session_.Capture(), mainWindow); }, kCmdEngineDiagnose);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { ToggleSt4Dialog(); }, kCmdSt4Test);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(CanTestSt4()); }, kCmdSt4Test);
}

// The kind is tested before the cast because the engine returns an untyped pointer, and treating
// it as an ICam is right only for a camera-library source. A missing interface or model counts as
// no ST4 port.
bool CVideoFrame::CanTestSt4() const {
  if (Kind() != FrameKind::Live || !session_.Capture() || session_.Device().kind != RAVEK_KIND_CAMERA_LIBRARY) return false;
  auto* cam = static_cast<vondra::ICam*>(ravek_get_interface(session_.Capture(), nullptr));
  const VondraModel* model = cam ? cam->query_Model() : nullptr;
  return model && (model->flags & kModelFlagSt4) != 0;
}

// The same command opens and closes the window: with st4_ set it asks the window to end, otherwise
// it makes a new one.
void CVideoFrame::ToggleSt4Dialog() {
  if (st4_) {
    // Not while its message is open: the box would lose its window.
    if (!st4Message_) st4_->End();
    return;
  }
  view::ImageViewWindow* v = LiveView();
  if (!v || !CanTestSt4()) return;
  // The first callback records whether the window has a message box open, which holds back closing
  // here and in OnSessionEnding. The second clears both members, so a finished window is not
  // touched again and the next command can open a new one.
  st4_ = new CSt4Dlg(v, session_.Capture(), context_.profile.get(), [this](bool on) { st4Message_ = on; },
                     [this] {
                       st4_ = nullptr;
                       st4Message_ = false;
                     });
  st4_->Show();
}

// Each handler looks up LiveView() when it runs and does nothing without a view. Most of the work,
// and the decision whether a command is enabled, is left to the view or the counting code.
void CVideoFrame::BindRenderCommands() {
  using namespace mainframe;
  // Manual counting on the live picture: marks in frame pixels over the running stream.
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (view::ImageViewWindow* view = LiveView()) count::ManualCountWindow::Open(*view);
  }, count::kCmdManualCount);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    view::ImageViewWindow* view = LiveView();
    e.Enable(view && count::CanStartManualCount(*view));
  }, count::kCmdManualCount);
  // Dyeing tints the live picture through the engine's hook; the colour composite takes
  // channels from it.
  constexpr int kCmdDyeing = 31663, kCmdColorComposite = 31409;
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (view::ImageViewWindow* view = LiveView()) view->RunDyeCommand();
  }, kCmdDyeing);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    view::ImageViewWindow* view = LiveView();
    e.Enable(view && view->DyeCommandEnabled());
  }, kCmdDyeing);
  // The number 31409 is also the thumbnail window's kCmdThumbColourComposite; changing one
  // constant without the other would split the command in two.
  Bind(wxEVT_MENU, [this](wxCommandEvent&) {
    if (view::ImageViewWindow* view = LiveView()) view->RunCompositeCommand();
  }, kCmdColorComposite);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    view::ImageViewWindow* view = LiveView();
    e.Enable(view && view->CompositeCommandEnabled());
  }, kCmdColorComposite);
  // The automatic count segments still images only.
  Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& e) { e.Enable(false); }, count::kCmdAutoCount);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { DeepCopyFrame(); }, kCmdDeepCopy);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(session_.Capture() && ravek_can_grab(session_.Capture(), 0) != 0); },
       kCmdDeepCopy);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { MergeFrameToImage(); }, kCmdMergeToImage);
  // Merging needs at least one measurement object on the picture and a callback that can open the
  // result in an image window.
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) {
    view::ImageViewWindow* view = LiveView();
    e.Enable(view && view->Measurements().CountObjects() > 0 && context_.view.openImageWindow);
  }, kCmdMergeToImage);
}

CVideoFrame::~CVideoFrame() {
  // No engine hook may reach this frame once it goes: the slot lets go of it first (and
  // waits for a hook still inside), then the session stops.
  if (context_.capture.liveFrame.Get() == this) context_.capture.liveFrame.Set(nullptr);
  // The registered callback captures this frame, so a drag that outlives the window must no longer
  // find it.
  if (dragToken_ != 0) context_.view.dragOut.Forget(dragToken_);
  overlays_.SaveReticleCentre();
  // The ST4 window lets go of this frame while it is whole.
  if (st4_) st4_->End();
  // Set before the session ends, because ending it can call back into this frame; PushStatusPanes,
  // for one, then does nothing.
  destroying_ = true;
  session_.SetDestroying();
  session_.End();
  StopTimers();
  // The targets go after the session has ended and the timers have stopped. From here on
  // FrameHandle and ViewHandle answer null.
  viewTarget_.reset();
  frameTarget_.reset();
}

void* CVideoFrame::FrameHandle() const { return frameTarget_ ? frameTarget_->Handle() : nullptr; }

void* CVideoFrame::ViewHandle() const { return viewTarget_ ? viewTarget_->Handle() : nullptr; }

view::ImageViewWindow* CVideoFrame::LiveView() const { return page_ ? page_->View() : nullptr; }

// Winds down what depends on the session while it still exists: the runs first, then the timers
// that step them, then the view's hold on the capture. The frame itself survives and can start
// another session.
void CVideoFrame::OnSessionEnding() {
  // The ST4 window tests this session's camera: it ends with it (unless its message is open).
  if (st4_ && !st4Message_) st4_->End();
  // A run ends before its session does (the window closes, or the camera went).
  runs_.OnSessionEnding();
  StopTimers();
  captures_.SetStillBusy(false);  // a still asked of the ended session never comes
  if (page_) page_->View()->AttachCapture(nullptr, {});
  keepAwake_.Release();
}

// The cached texts are cleared even when there is no pane callback; otherwise PushStatusPanes
// would bring the old session's values back at the next activation.
void CVideoFrame::ClearLivePanes() {
  statusText_.clear();
  temperatureText_.clear();
  // The live panes show nothing of a session that is gone.
  if (context_.view.setStatusText)
    for (std::int32_t pane : {kPaneLiveName, kPaneLiveStatus, kPanePlayback, kPaneTemperature, kPaneLiveSize})
      context_.view.setStatusText(pane, {});
}

// The text lasts only until UpdateStatusText next rebuilds it, which happens on each status timer
// tick.
void CVideoFrame::ShowLiveStatus(const wxString& text) {
  statusText_ = text;
  if (context_.view.setStatusText) context_.view.setStatusText(kPaneLiveStatus, statusText_);
}

// Sends the size pane and the resolution pane. The resolution facts are gathered afresh on each
// call, so a changed nosepiece, magnification or unit shows at the next tick or activation.
void CVideoFrame::UpdateInfoPanes() {
  if (!context_.view.setStatusText) return;
  context_.view.setStatusText(kPaneLiveSize, LiveSizeText(session_.Geometry(), session_.Capture() != nullptr, ui::UiText("ids_mul")));
  LiveResolutionFacts f;
  f.known = settings::GetCurrentResolution(context_.noseList.View(), context_.measure.magnifications.View(),
                                           f.resolution);
  if (const wxString* name =
          settings::CurrentMagnificationName(context_.noseList.View(), context_.measure.magnifications.View()))
    f.magnification = *name;
  const measure::LengthUnitTable& units = context_.measure.units;
  // Entry 0 of the unit table is the pixel. A current index of 0, or one outside the table, leaves
  // the unit ratio and abbreviation at their defaults, so only the pixel abbreviation is filled
  // in.
  if (!units.units.empty()) f.pixelAbbreviation = units.units[0].abbreviation;
  if (units.current > 0 && units.current < static_cast<std::int32_t>(units.units.size())) {
    const measure::LengthUnit& unit = units.units[static_cast<std::size_t>(units.current)];
    f.unitRatio = unit.ratio;
    f.unitAbbreviation = unit.abbreviation;
  }
  // Clamped before the cast, since a setting of -1 would otherwise become 4294967295 decimals.
  f.decimals = static_cast<std::uint32_t>(std::max(context_.measure.lengthDecimals, 0));
  context_.view.setStatusText(kPaneLiveResolution,
                              LiveResolutionText(f, ui::UiText("ids_pixel"), ui::UiText("ids_na")));
}

namespace {

// Whether the handler has bound an entry of its own for the event's type and id.
bool BindsItself(const wxEvtHandler& handler, const wxEvent& event) {
  // Walks the entries added with Bind, which is how this class attaches its handlers; entries of a
  // static event table would not be seen.
  std::size_t cookie = 0;
  for (const wxDynamicEventTableEntry* e = handler.GetFirstDynamicEntry(cookie); e;
       e = handler.GetNextDynamicEntry(cookie)) {
    if (e->m_eventType != event.GetEventType()) continue;
    // An entry matches as a wildcard, by its exact id or by range: one bound for 100 to 110
    // matches 105. A last id of wxID_ANY means the entry has a single id, so the range test is
    // left out.
    if (e->m_id == wxID_ANY || e->m_id == event.GetId() ||
        (e->m_lastId != wxID_ANY && event.GetId() >= e->m_id && event.GetId() <= e->m_lastId))
      return true;
  }
  return false;
}

}  // namespace

// Runs before the frame's own handlers. Update events are command events too, so the page also
// decides the enabled state of the commands it answers. Binding a command id on this frame takes
// it away from the page, for its update event only if that is bound as well.
bool CVideoFrame::TryBefore(wxEvent& event) {
  // The measurement kinds, layers, edit commands, mouse modes, zoom and grids are the page's
  // commands; the frame's view is the picture inside it, which binds none of them. Where the
  // frame binds a command itself (Crop is Capture here, Save grabs a frame) the frame's wins.
  if (page_ && event.IsCommandEvent() && !BindsItself(*this, event)) {
    bool fromPage = false;  // such an event has passed the page already
    // Climbs from the sender to this frame. A sender that is not a window, such as a menu, makes
    // the cast null, so the loop ends at once and the event is offered to the page.
    for (auto* w = dynamic_cast<wxWindow*>(event.GetEventObject()); w && w != this; w = w->GetParent())
      if (w == page_) {
        fromPage = true;
        break;
      }
    // ProcessEventLocally keeps the event from travelling up to the parents. A full ProcessEvent
    // on the page could bring it back to this frame and into this method again.
    if (!fromPage && page_->GetEventHandler()->ProcessEventLocally(event)) return true;
  }
  return CChildFrame::TryBefore(event);
}

// One timer per id is made on first use and kept. Its owner is this frame, so ticks arrive in
// OnTimer with that id; starting a running timer restarts it with the new interval.
void CVideoFrame::StartTimer(int id, int ms) {
  auto& timer = timers_[id];
  if (!timer) timer = std::make_unique<wxTimer>(this, id);
  timer->Start(ms);
}

// The timers are stopped but not deleted, so a later session can start them again.
void CVideoFrame::StopTimers() {
  for (auto& [id, timer] : timers_)
    if (timer) timer->Stop();
}

// Looks the id up with find, because indexing the map would insert an empty entry and is not
// possible in a const method.
bool CVideoFrame::TimerRunning(int id) const {
  const auto it = timers_.find(id);
  return it != timers_.end() && it->second && it->second->IsRunning();
}

// Shares the timer StartTimer uses for the same id, so the later of the two calls decides whether
// it repeats.
void CVideoFrame::StartTimerOnce(int id, int ms) {
  auto& timer = timers_[id];
  if (!timer) timer = std::make_unique<wxTimer>(this, id);
  timer->StartOnce(ms);
}

void CVideoFrame::StopTimer(int id) {
  if (auto it = timers_.find(id); it != timers_.end() && it->second) it->second->Stop();
}

// The single entry point for the frame's timers; an id without a case is merely passed on.
void CVideoFrame::OnTimer(wxTimerEvent& event) {
  switch (event.GetId()) {
    case kTimerSeekBar:
      OnPlaybackTimer();
      break;
    case kTimerStatus:
      // The trigger is refreshed before the text is built, because UpdateStatusText reads the
      // trigger state.
      RefreshTriggerCapture();
      UpdateStatusText();
      UpdateInfoPanes();
      ShowExposureProgress();
      UpdateCaptureStatus();
      break;
    case kTimerTimeLapse:
      AutoCaptureStep();
      break;
    case kTimerTemperature:
      UpdateTemperature();
      break;
    case kTimerKeepAwake:
      KeepScreenAwake();
      break;
    case kTimerBatch:
      BatchRecordingStep();
      break;
    case kTimerFocusZone:
      RepaintView();
      break;
    default:
      break;
  }
  event.Skip();
}

// Without a capture the text stays empty but is still sent, which wipes the panes. If the engine
// cannot be read, the labels appear with empty values.
void CVideoFrame::UpdateStatusText() {
  statusText_.clear();
  if (session_.Capture()) {
    char16_t frames[64] = {}, rate[64] = {};
    const bool read = SUCCEEDED(ravek_get_property(session_.Capture(), frames, rate));
    const wxString rateText = read ? FromField(rate) : wxString(), frameText = read ? FromField(frames) : wxString();
    const capture::TriggerState& trigger = context_.capture.trigger;
    // During a software trigger run the line also takes the trigger state and the number of frames
    // counted; otherwise it has just the frame rate and the frame count.
    if (trigger.SoftwareRunActive())
      statusText_ = TriggerStatusText(trigger, session_.TriggerFramesCounted(),
                                      {ui::UiText("ids_hw"), ui::UiText("ids_sw"), ui::UiText("ids_framerate"),
                                       ui::UiText("ids_frame")},
                                      rateText, frameText);
    else
      statusText_ = LiveStatusText(ui::UiText("ids_framerate"), rateText, ui::UiText("ids_frame"), frameText);
  }
  if (context_.view.setStatusText) {
    context_.view.setStatusText(kPaneLiveStatus, statusText_);
    context_.view.setStatusText(kPanePlayback, PlaybackText());
  }
}

// The constructor defers this call with CallAfter, so it can run once teardown has begun; hence
// the test of destroying_. Live status and temperature come from the cached texts, and the
// playback text is worked out anew.
void CVideoFrame::PushStatusPanes() {
  if (destroying_ || !context_.view.setStatusText) return;
  context_.view.setStatusText(kPaneLiveName, session_.DisplayName());
  context_.view.setStatusText(kPaneLiveStatus, statusText_);
  context_.view.setStatusText(kPanePlayback, PlaybackText());
  context_.view.setStatusText(kPaneTemperature, temperatureText_);
  UpdateInfoPanes();
}

// For a video file this is the position within the duration, and nothing when the duration is 0.
// For other sources it is the marker and watermark placement, shown only while previewing or
// recording.
wxString CVideoFrame::PlaybackText() const {
  if (!session_.Capture()) return {};
  if (session_.Device().kind != RAVEK_KIND_VIDEO_FILE) {
    // Other sources: where the marker and the watermark sit while pictures come.
    if (!ravek_fpreviewing(session_.Capture()) && !ravek_fcapturing(session_.Capture())) return {};
    // Both moves are by zero and so only read. The results are packed like the watermark offset in
    // BindEngineCommands, and the low half goes through a signed 32-bit cast so that negative x
    // values keep their sign.
    const std::int64_t marker = ravek_markergeo_move(session_.Capture(), 0, 0), water = ravek_water_move(session_.Capture(), 0, 0);
    return wxString::Format(ui::UiText("ids_videomarker"), static_cast<int>(static_cast<std::int32_t>(marker & 0xFFFFFFFF)),
                            static_cast<int>(marker >> 32), static_cast<int>(static_cast<std::int32_t>(water & 0xFFFFFFFF)),
                            static_cast<int>(water >> 32), ravek_water_rotate(session_.Capture(), 0) / 1000.0);
  }
  const std::int64_t duration = ravek_get_seek(session_.Capture());
  return duration ? PlaybackPositionText(ravek_get_pos(session_.Capture()), duration) : wxString();
}

// A value of 1 copies the stored marker geometry to the engine and 2 copies its text; any other
// value only repaints. If the stored marker cannot be read, the engine keeps the one it has.
void CVideoFrame::OnMarkerChanged(WPARAM which) {
  if (!session_.Capture()) return;
  if (which == 1) {
    MarkerGeo geo{};
    if (SUCCEEDED(context_.capture.markers.GetGeo(&geo))) ravek_put_markergeo(session_.Capture(), &geo);
  } else if (which == 2) {
    MarkerText text{};
    if (SUCCEEDED(context_.capture.markers.GetText(&text))) ravek_put_markertxt(session_.Capture(), &text);
  }
  Refresh(false);
  if (LiveView()) LiveView()->Refresh(false);
}

// Handled with or without a session, because several of these messages are what starts one.
// TakePayload hands the payload over to this method, and an open request whose payload is missing
// is dropped.
void CVideoFrame::OnFrameMessage(shell::ShellMessageEvent& event) {
  switch (event.Message()) {
    case shell::kMsgCameraRecord:
      if (auto device = event.TakePayload<LiveDevicePayload>()) OpenDevice(device->value);
      return;
    case shell::kMsgVideoPath:
      if (auto path = event.TakePayload<LivePathPayload>()) OpenVideo(path->value, event.LParam() != 0);
      return;
    case shell::kMsgBroadcastSource:
      if (auto address = event.TakePayload<LivePathPayload>()) session_.OpenBroadcast(address->value);
      return;
    case kMsgStartLiveSession:
      StartLiveSession();
      return;
    case kMsgTimeLapseStop:
    case kMsgTimeLapseFrame:
      runs_.OnTimeLapseMessage(event.Message(), event.WParam());
      return;
    case kMsgLiveResolutionChosen:
      picture_.OnResolutionChanged(event.WParam(), event.LParam());
      return;
    case kMsgLiveBinChosen:
      picture_.OnBinChanged(static_cast<std::int32_t>(event.WParam()), static_cast<std::int32_t>(event.LParam()));
      return;
    case kMsgLivePictureFlipped:
      overlays_.OnFlipChanged();
      return;
    case kMsgLiveMarkerChanged:
      OnMarkerChanged(event.WParam());
      return;
    case kMsgNetworkStill:
      if (auto still = event.TakePayload<shell::ValuePayload<NetworkStill>>())
        HandleNetworkStill(still->value, event.LParam());
      else
        HandleNetworkStill(NetworkStill{}, -1);  // no copy: only the busy state ends
      return;
    // Both corrections share one callback, whose first argument is true for dark field and false
    // for flat field.
    case capture::kMsgEngineDarkFieldProgress:
    case capture::kMsgEngineFlatFieldProgress:
      if (session_.Capture() && host_.correctionProgress)
        host_.correctionProgress(event.Message() == capture::kMsgEngineDarkFieldProgress,
                                 static_cast<std::uint32_t>(event.WParam()), static_cast<std::uint32_t>(event.LParam()));
      return;
    case shell::kMsgMagnificationTable:
      // The calibration, the magnification or its unit changed: new scale for the engine,
      // the rulers and the grid.
      UpdateEngineScale();
      RepaintView();
      return;
    default:
      event.Skip();
  }
}

void CVideoFrame::OnViewMessage(shell::ShellMessageEvent& event) {
  // Messages of a session that has ended may still be queued: only a live session's count;
  // the view's own messages go on to it.
  if (!session_.Capture()) return event.Skip();
  switch (event.Message()) {
    case kMsgEngineFrameShown:
      session_.OnFrameShown(event.WParam(), event.LParam());
      return;
    case kMsgEngineSizeChanged:
      session_.OnLiveSizeChanged(event.WParam(), event.LParam());
      return;
    case kMsgEngineCameraEvent:
      session_.OnCameraEvent(event.WParam(), event.LParam());
      return;
    case kMsgEngineStillReady:
      captures_.OnStillReady(event.LParam());
      return;
    case kMsgEngineDeviceStatus:
      session_.OnDeviceStatus(event.WParam());
      return;
    case capture::kMsgEngineCaptureState:
      OnCaptureState(event.WParam(), event.LParam());
      return;
    default:
      event.Skip();
  }
}

// The pane flags are read back from the engine and not taken from the message, so they show the
// state at this moment. In the failure cases wParam 1 stands for a recording and 0 for a
// broadcast, and lParam carries the HRESULT.
void CVideoFrame::OnCaptureState(WPARAM wParam, LPARAM lParam) {
  if (host_.paneState && session_.Capture()) {
    host_.paneState(ravek_fcapturing(session_.Capture()) != 0, kPaneRecording);
    host_.paneState(ravek_fbroadcasting(session_.Capture()) != 0, kPaneBroadcasting);
  }
  Recording().OnCaptureState(wParam);
  // A recording the file ended (a full disk, a failed write) stops on its own: the user is
  // told why, and that the file keeps what was written. Shown after the handler, so a
  // batch moves on to its pause first.
  const auto why = static_cast<HRESULT>(lParam);
  if (wParam == 1 && FAILED(why)) {
    const wxString text = why == RAVEK_E_DISK_FULL
                              ? ui::UiText("ids_recorddiskfull")
                              : wxString::Format(ui::UiText("ids_recordwritefail"), static_cast<unsigned>(why));
    // Deferred so that no modal box runs inside the message handler. The text is captured by copy
    // because the local is gone by then.
    CallAfter([this, text] { ui::ShowMessageBox(this, text, wxOK | wxICON_EXCLAMATION); });
  } else if (wParam == 0 && FAILED(why)) {
    // A broadcast whose server failed has ended: the pane's bit followed above.
    const wxString text = wxString::Format(ui::UiText("ids_broadcastfail"), static_cast<unsigned>(why));
    CallAfter([this, text] { ui::ShowMessageBox(this, text, wxOK | wxICON_EXCLAMATION); });
  }
}

HRESULT CVideoFrame::BatchRecordingStep() {
  runs_.Recording().OnBatchTimer();
  return S_OK;
}

// Anything but S_OK, including other success codes, leaves the last reading in the pane and
// reports nothing to the host.
void CVideoFrame::UpdateTemperature() {
  std::int16_t tenths = 0;
  if (!session_.LibraryCamera() || session_.LibraryCamera()->get_Temperature(&tenths) != S_OK) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // The host receives the time as whole seconds since the system clock's epoch together with the
  // raw tenths; the centigrade or Fahrenheit choice affects only the pane text.
  if (host_.temperatureRead) host_.temperatureRead(std::chrono::duration_cast<std::chrono::seconds>(now).count(), tenths);
  temperatureText_ = frames::TemperatureText(tenths, context_.settings.centigrade, ui::UiText("ids_ucelsius"),
                                             ui::UiText("ids_ufahrenheit"));
  if (context_.view.setStatusText) context_.view.setStatusText(kPaneTemperature, temperatureText_);
}

// Active means previewing or recording. The ScreenSaver setting defaults to 1, and a missing
// profile counts the same as that default.
void CVideoFrame::KeepScreenAwake() {
  const bool active = session_.Capture() && (ravek_fpreviewing(session_.Capture()) || ravek_fcapturing(session_.Capture()));
  const bool userActivity = !context_.profile || context_.profile->GetInt("Settings", "ScreenSaver", 1) != 0;
  keepAwake_.Tick(active, userActivity);
}

void CVideoFrame::OnFrameReady() {
  // Lowered on every way out: ending a run waits for it.
  const LiveSession::HookGuard inUse = session_.EnterFrameHook();
  // The trigger sees the frame first. If it takes it, the run is not told, so one frame does not
  // serve both.
  if (trigger_.OnFrameReady()) return;
  // A capture-all run steps on the window's thread; one step waits at a time.
  runs_.OnFrameReady();
}

bool CVideoFrame::DrawsThroughDirect2D() const {
  return LiveView() && LiveView()->GetDrawPath() == view::DrawPath::GraphicsContext;
}

void CVideoFrame::RepaintView() {
  if (LiveView()) LiveView()->Refresh(false);
}

// Gives the view its callbacks into this frame. They capture this or the view by pointer, which
// holds because the page and its view are this frame's children.
void CVideoFrame::BindViewEvents() {
  view::ImageViewWindow* v = page_->View();
  v->Events().roiChanged = host_.roiChanged;
  // Dragged out onto the main window, the live picture is captured by this window; the drag
  // names it by a token only this process's registry knows.
  if (dragToken_ == 0) dragToken_ = context_.view.dragOut.Register([this](bool) { CaptureStill(); });
  v->Events().roiChanged = [this] {
    if (host_.roiChanged) host_.roiChanged();
  };
  // The capture facts travel as with a quick save.
  v->Events().grabFrame = [this](image::ImageInfo* info) {
    // Metadata is requested only when the caller wants the capture facts, and copied only when a
    // frame was grabbed, so a failed grab leaves the caller's info untouched.
    capture::CaptureMetadata metadata{};
    image::PackedDib frame = GrabImage(false, kCaptureRgb24, info ? &metadata : nullptr, false);
    if (frame && info) image::CopyCaptureInfo(*info, &metadata);
    return frame;
  };
  v->Events().closeGreyCalibration = [this] { EndGreyCalibration(); };
  v->Events().dragOut = [this, v](bool still) {
    const auto block = view::EncodeDragOutBlock({dragToken_, still});
    // DoDragDrop returns only when the drag is over, so the data object and the drop source can
    // live on the stack.
    wxCustomDataObject data{wxDataFormat(view::kDragOutFormat)};
    data.SetData(block.size(), block.data());
    wxDropSource source(data, v);
    source.DoDragDrop(wxDrag_AllowMove);
  };
}


// Answers null when the slot is empty or holds something other than a CVideoFrame, so callers must
// test the result.
CVideoFrame* ActiveLiveFrame(const AppContext& context) {
  return dynamic_cast<CVideoFrame*>(context.capture.liveFrame.Get());
}

// The name is built on each call, so it follows the source: a display name of Cam 1 gives "Video
// [Cam 1]" where the label reads Video.
wxString LivePictureName(const CVideoFrame& live) {
  return wxString::Format("%s [%s]", ui::UiText("ids_video"), live.DisplayName());
}

}  // namespace lumavist::frames
