/*
 * Runs the camera dock pane: a column of collapsible groups, each showing one settings dialog,
 * chosen to suit the current camera. Configure stores the program's services in env_ and builds a
 * first list from the saved profile; AttachCamera then derives the device type, format and
 * capabilities and rebuilds the list only when one of them changed. Dialog objects live in
 * dialogs_, one per class, and outlast rebuilds, while their windows are made when first needed.
 * tasks_, groupIds_ and groupDialogs_ share one group index, which slots_ also stores, so they
 * must change together. Camera notices and state changes go in through this class to the dialogs,
 * and group openings go out as overlay messages.
 */
#include "camerapane/camera_pane_window.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include <wx/control.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>
#include <wx/wupdlock.h>
#include <wx/xrc/xmlres.h>

#include "camerapane/camera_access.h"
#include "camerapane/trigger_services.h"
#include "camerapane/live_messages.h"
#include "lorvan/lorvan.h"
#include "ravek/ravek.h"
#include "ui/svg_picture.h"
#include "vondra/icam.h"

namespace lumavist::camerapane {
namespace {

constexpr int kFocusTimerId = 1;
// In milliseconds, so PollFocusPosition runs about once a second for as long as the pane exists,
// whether or not a camera is attached; the method itself decides if there is anything to read.
constexpr int kFocusTimerMs = 1000;
constexpr const char* kSection = "CameraPane";
// The main frame's "&Capture Image" command, and the flip dialog's check boxes.
constexpr int kCmdCaptureImage = 30835;
constexpr int kIdFlipHorizontal = 1396, kIdFlipVertical = 1398;
// Turns a slot into the index used by both slots_ and collapsedCache_. GroupSlot::None has no
// place of its own there, which is why RebuildGroups tests for it before storing an index.
constexpr std::size_t Slot(GroupSlot s) { return static_cast<std::size_t>(s); }

// What kind 3 asks of the capture engine for one session.
class EngineFamilyProbe final : public FamilyCameraProbe {
 public:
  // Keeps a reference to the environment rather than a copy, so a probe must not outlive the
  // pane's env_. AttachCamera makes it on the stack for a single derivation.
  EngineFamilyProbe(RavekCapture* capture, const CameraPaneEnvironment& env) : capture_(capture), env_(env) {}
  HRESULT RangeHis(std::int32_t id, std::int32_t* lo, std::int32_t* hi) override {
    std::int32_t def = 0;
    return ravek_range_his(capture_, id, lo, hi, &def);
  }
  HRESULT RangeQuib(std::int32_t id, std::int32_t* lo, std::int32_t* hi) override {
    std::int32_t def = 0;
    return ravek_range_quib(capture_, id, lo, hi, &def);
  }
  bool WhiteBalanceCaps(std::int32_t* caps) override {
    // Asks the engine's own interface first and the DirectShow one only when the first does not
    // exist. A first interface that is there but fails gives false at once, without trying the
    // second. Each interface obtained is released before returning; the range values are needed
    // only to make the call, and caps alone goes back.
    std::int32_t lo = 0, hi = 0, step = 0, def = 0;
    if (auto* amp = static_cast<ravek::IVideoProcAmp*>(ravek_get_interface(capture_, &RAVEK_IID_IVideoProcAmp))) {
      const HRESULT hr = amp->getRange_WhiteBalance(&lo, &hi, &step, &def, caps);
      amp->Release();
      return hr >= 0;
    }
    if (auto* amp = static_cast<ravek::IAMVideoProcAmp*>(ravek_get_interface(capture_, &RAVEK_IID_IAMVideoProcAmp))) {
      const HRESULT hr = amp->GetRange(access::kProcAmpWhiteBalance, &lo, &hi, &step, &def, caps);
      amp->Release();
      return hr >= 0;
    }
    return false;
  }
  std::int32_t CodecCount() override { return env_.codecCount ? env_.codecCount() : 0; }
  wxString DevicePath() override { return env_.devicePath ? env_.devicePath() : wxString(); }

 private:
  RavekCapture* capture_;
  const CameraPaneEnvironment& env_;
};


}  // namespace

CameraPaneWindow::CameraPaneWindow(wxWindow* parent, int id)
    : ui::CDockablePaneEx(parent, id), focusTimer_(this, kFocusTimerId) {
  // A slot of -1 means that the current list has no group for it. The collapsed cache starts as
  // all true to match: an absent group counts as collapsed in SlotCollapsed.
  slots_.fill(-1);
  collapsedCache_.fill(true);
  SetLabel(lorvan_string("ids_camera"));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  tasks_ = new ui::CMFCTasksPaneEx(this);
  sizer->Add(tasks_, 1, wxEXPAND);
  // The hidden parent for dialogs that have a window but no group at the moment. It lets them
  // survive a rebuild of the list and be created before any group shows them.
  parking_ = new wxWindow(this, wxID_ANY);
  parking_->Hide();
  SetSizer(sizer);

  tasks_->AddGroup(lorvan_string("ids_cameralist"));
  // Index 0 is the device list, which has a row list instead of a dialog, hence the null entry.
  // The loops over groupDialogs_ that address dialogs therefore start at 1.
  groupIds_ = {kGroupCaptureResolution};
  groupDialogs_ = {nullptr};
  devices_ = new CameraTaskList(tasks_->GroupContent(0));
  devices_->SetRows(CameraListRows({{0, lorvan_string("ids_nodevice")}}));
  tasks_->SetGroupWindow(0, devices_);
  // A device's task opens it as its camera-menu item does.
  devices_->SetOnCommand([this](int command) {
    if (env_.command) {
      env_.command(command);
      return;
    }
    // Queued rather than handled on the spot, so the click in the list has returned before the top
    // window's menu handler runs and perhaps changes that list.
    wxCommandEvent event(wxEVT_MENU, command);
    if (wxWindow* top = wxGetTopLevelParent(this)) top->GetEventHandler()->AddPendingEvent(event);
  });
  tasks_->Bind(ui::EVT_TASK_GROUP_TOGGLED, [this](wxCommandEvent& e) {
    // Skipping lets other handlers of the toggle see it too.
    e.Skip();
    // A collapsed group keeps no hidden focus.
    if (e.GetExtraLong() != 0)
      if (wxWindow* w = tasks_->GetGroupWindow(e.GetInt())) DropFocusInside(w);
    UpdateGroupStates();
  });
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { ExpandAll(true); }, kCmdExpandAllGroups);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { ExpandAll(false); }, kCmdCollapseAllGroups);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { PollFocusPosition(); }, kFocusTimerId);
  Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) { ShowContextMenu(); });
  focusTimer_.Start(kFocusTimerMs);
}

CameraPaneWindow::~CameraPaneWindow() {
  // Dialogs with a window are children in the window tree and are destroyed by wxWidgets along
  // with the pane. Deleting them here as well would free them twice, so the loop takes only those
  // whose window was never created.
  focusTimer_.Stop();
  // A dialog never built has no window to own it.
  for (CCameraBaseDlg* d : dialogs_)
    if (d && !d->IsCreated()) delete d;
}

// The order matters: the profile supplies the device type, format and capabilities that
// RebuildGroups works from, and RebuildGroups sets its own default collapse states, so the saved
// ones can only be applied afterwards. Without a profile the groups come from the values already
// held.
void CameraPaneWindow::Configure(CameraPaneEnvironment environment) {
  env_ = std::move(environment);
  if (env_.profile) {
    previous_ = ReadPaneProfile(*env_.profile, env_.editionDeviceType, env_.astronomy);
    deviceType_ = previous_.deviceType;
    context_.formatType = previous_.formatType;
    context_.capabilities = previous_.capabilities;
  }
  RebuildGroups();
  RestoreGroupStates();
}

void CameraPaneWindow::ShowDevices(const settings::CameraList& cameras, const wxString& noDeviceText) {
  devices_->SetRows(CameraListRows(DeviceListItems(cameras, noDeviceText)));
  // The number of rows may have changed, and with it the height the group needs.
  tasks_->RecalcLayout();
}

// ---- attachment ------------------------------------------------------------------------------

void CameraPaneWindow::AttachCamera(RavekCapture* capture, void* camera, std::int32_t kind, std::uint32_t family,
                                    const VondraModel* model, const TarnelmDeviceInfo* netInfo) {
  // -1 marks the focus position as not read yet, so GetLiveFocusValue cannot return the last
  // camera's position for this one.
  focusCache_ = -1;
  std::memset(&context_.netInfo, 0, sizeof context_.netInfo);
  temperatureLog_.clear();
  if (model)
    std::memcpy(&context_.model, model, access::kModelCopySize);
  else
    std::memset(&context_.model, 0, sizeof context_.model);
  // Taken before anything is derived, because StoreCapabilities later compares the new values with
  // this snapshot to decide whether the list has to be rebuilt.
  previous_ = {deviceType_, context_.formatType, context_.capabilities};
  DerivedCamera derived{deviceType_, context_.formatType, context_.capabilities, family};
  if (capture) derived.capabilities = AttachBaseline();
  context_.stateMask = 0;
  context_.familyFlags = family;

  // A network camera's record comes from the network library when the caller has none.
  TarnelmDeviceInfo fetched{};
  if (kind == kKindNetwork && camera && !netInfo && env_.getNetworkDevice && env_.getNetworkDevice(camera, fetched))
    netInfo = &fetched;
  // A camera object is needed for kinds 1 and 2; without it the camera counts as a file.
  const bool camera13 = (kind == kKindLibrary && camera) || (kind == kKindNetwork && camera && netInfo) ||
                        (kind == kKindUvc && capture);
  // In the other branch the device type, format and capabilities stay as they are, so letting a
  // camera go leaves its groups in the pane. Attaching the same sort of camera again then needs no
  // rebuild.
  if (camera13) {
    if (kind == kKindLibrary) {
      DeriveLibraryCamera(*static_cast<vondra::ICam*>(camera), env_.enumDevices, derived);
      // An auto-focus lens: its group works.
      if (context_.model.flags & VONDRA_FLAG_AUTO_FOCUS) context_.familyFlags |= access::kFamilyWorkingDistance;
    } else if (kind == kKindNetwork) {
      context_.netInfo = *netInfo;
      DeriveNetworkCamera(*netInfo, derived);
      if (netInfo->flags & TARNELM_FLAG_WORKING_DISTANCE) context_.familyFlags |= access::kFamilyWorkingDistance;
    } else {
      EngineFamilyProbe probe(capture, env_);
      DeriveFamilyCamera(family, probe, derived);
      context_.familyFlags = derived.familyFlags;
    }
    deviceType_ = derived.deviceType;
    context_.formatType = derived.formatType;
    context_.capabilities = derived.capabilities;
    // The rebuild reads the three values stored just above. UpdateGroupStates waits until kind,
    // handle and camera are stored as well, since its focus poll and its white-balance message
    // depend on them.
    const bool rebuilt = StoreCapabilities();
    context_.kind = kind;
    context_.captureHandle = capture;
    context_.camera = camera;
    if (rebuilt) UpdateGroupStates();
  } else {
    context_.kind = kind;
    context_.captureHandle = capture;
    context_.camera = camera;
  }
  ResetAndRefreshDialogs();
  PostOverlayStatesAfterAttach();
  if (env_.diagnostic) {
    wxString groups;
    for (int i = 0; i < tasks_->GetGroupCount(); ++i) groups += (i ? " | " : "") + tasks_->GetGroupCaption(i);
    env_.diagnostic(2, wxString(capture ? "camera pane: attached; groups: " : "camera pane: let go; groups: ") + groups);
  }
}

// Returns true when the list was rebuilt. The profile is written only on a change or a forced
// rebuild, and forceRebuild_ is used up by one pass, so the next equal attachment leaves the list
// alone.
bool CameraPaneWindow::StoreCapabilities() {
  const PaneProfileState now{deviceType_, context_.formatType, context_.capabilities};
  if (!forceRebuild_ && now.deviceType == previous_.deviceType && now.formatType == previous_.formatType &&
      now.capabilities.SameAs(previous_.capabilities))
    return false;
  if (env_.profile) WritePaneProfile(*env_.profile, now);
  forceRebuild_ = false;
  RebuildGroups();
  return true;
}

void CameraPaneWindow::ResetAndRefreshDialogs() {
  // The groups the camera needs from the start: the lens follows its lens at once, and live
  // stitching and focus stacking suspend the exposure group's auto exposure.
  if (context_.camera || context_.captureHandle)
    for (GroupSlot s : {GroupSlot::Exposure, GroupSlot::Efl, GroupSlot::Af, GroupSlot::Afdm}) BuildSlot(s);
  // Two separate passes: every built dialog has dropped its old camera state before the first one
  // reads the new camera. Groups without a window are skipped; they read the camera in BuildDialog
  // when they are opened.
  for (std::size_t i = 1; i < groupDialogs_.size(); ++i)
    if (CCameraBaseDlg* d = BuiltGroupDialog(static_cast<int>(i))) d->ResetCamera();
  for (std::size_t i = 1; i < groupDialogs_.size(); ++i)
    if (CCameraBaseDlg* d = BuiltGroupDialog(static_cast<int>(i))) d->RefreshFromCamera();
}

// Sends only "show" messages and ignores collapsedCache_, unlike UpdateGroupStates, which reports
// changes. After an attachment the receiver has to hear about groups that were open already.
// Because SlotCollapsed is true for an absent group, "expanded" here means both present and open.
void CameraPaneWindow::PostOverlayStatesAfterAttach() {
  const auto expanded = [this](GroupSlot s) { return !SlotCollapsed(s); };
  const CapabilityFlags& caps = context_.capabilities;
  if (context_.kind == kKindLibrary) {
    if (expanded(GroupSlot::Efl) && caps.Has(kSupportAF)) Overlay(true, kOverlayFocus);
    if (expanded(GroupSlot::WhiteBalance) && caps.Has(kColorMode)) Overlay(true, kOverlayWhiteBalance);
    if (expanded(GroupSlot::Roi)) Overlay(true, kOverlayRoi);
    if ((caps.Has(kColorMode) && expanded(GroupSlot::AbbRgb)) || expanded(GroupSlot::AbbMono))
      Overlay(true, kOverlayBlackBalance);
    if (expanded(GroupSlot::Exposure) && AutoExposureChecked()) Overlay(true, kOverlayExposure);
  } else if (context_.kind == kKindUvc &&
             (context_.familyFlags & (access::kFamilyVreld | access::kFamilyNxp | access::kFamilyQuib))) {
    if (expanded(GroupSlot::WhiteBalance) && WhiteBalanceRegionChecked()) Overlay(true, kOverlayWhiteBalance);
    if (context_.familyFlags & access::kFamilyQuib) PostDirectShowAutoExposureState();
    if ((context_.familyFlags & (access::kFamilyNxp | access::kFamilyQuib)) && expanded(GroupSlot::Roi))
      Overlay(true, kOverlayRoi);
  } else if (context_.kind == kKindNetwork && (context_.NetFlags() & TARNELM_FLAG_HIS_TYPE)) {
    if (expanded(GroupSlot::WhiteBalance) && WhiteBalanceRegionChecked()) Overlay(true, kOverlayWhiteBalance);
  }
}

// ---- groups ----------------------------------------------------------------------------------

CCameraBaseDlg* CameraPaneWindow::DialogOf(DialogClass c) {
  // A reference into dialogs_, so the assignment at the end fills the entry. A failure leaves it
  // null, and the next rebuild that wants this class tries again; the unique_ptr deletes an object
  // whose layout could not be found.
  CCameraBaseDlg*& d = dialogs_[static_cast<std::size_t>(c)];
  if (d) return d;
  // The constructor loads the layout resources; the window waits for the group to open.
  std::unique_ptr<CCameraBaseDlg> made(env_.dialogs.Make(c, context_));
  if (!made || !wxXmlResource::Get()->GetResourceNode(made->LayoutName())) {
    // The group is left out of the pane rather than shown empty.
    if (env_.diagnostic)
      env_.diagnostic(1, "camera pane: the group of " + wxString(DialogTemplateName(c)) +
                             (made ? " lacks its layout " + made->LayoutName() : wxString(" has no dialog")));
    return nullptr;
  }
  made->SetPane(this);
  d = made.release();
  return d;
}

namespace {

// While it lives the pane's context shows no camera, as at start: a dialog's first setup
// puts its defaults to the camera it sees, which must not happen to a camera in use.
class NoCameraWhileMade {
 public:
  // Copies the whole context but blanks and later restores just six fields. The format type,
  // capabilities and state mask stay visible to the dialog during its setup, and changes made to
  // those three in that time are kept.
  explicit NoCameraWhileMade(CameraPaneContext& context) : context_(context), saved_(context) {
    context_.kind = kKindNone;
    context_.captureHandle = nullptr;
    context_.camera = nullptr;
    std::memset(&context_.netInfo, 0, sizeof context_.netInfo);
    std::memset(&context_.model, 0, sizeof context_.model);
    context_.familyFlags = 0;
  }
  // Being a destructor, this also runs when BuildDialog returns early because the window could not
  // be created, so the pane never stays without its camera.
  ~NoCameraWhileMade() {
    context_.kind = saved_.kind;
    context_.captureHandle = saved_.captureHandle;
    context_.camera = saved_.camera;
    context_.netInfo = saved_.netInfo;
    context_.model = saved_.model;
    context_.familyFlags = saved_.familyFlags;
  }
  NoCameraWhileMade(const NoCameraWhileMade&) = delete;
  NoCameraWhileMade& operator=(const NoCameraWhileMade&) = delete;
  bool HadCamera() const { return saved_.kind != kKindNone || saved_.camera || saved_.captureHandle; }

 private:
  CameraPaneContext& context_;
  const CameraPaneContext saved_;
};

}  // namespace

// Creates the window of a dialog object that DialogOf has already made. It gives null for a class
// no group list has asked for yet, and also when creation fails; a dialog that has its window is
// returned unchanged, so repeated calls are cheap.
CCameraBaseDlg* CameraPaneWindow::BuildDialog(DialogClass c) {
  CCameraBaseDlg* d = dialogs_[static_cast<std::size_t>(c)];
  if (!d || d->IsCreated()) return d;
  bool readCamera = false;
  {
    // The inner block ends the camera-less state before RefreshFromCamera below. If the guard
    // lived longer, the dialog would read a context with no camera. HadCamera answers from the
    // saved copy, as the live context is blank by then.
    NoCameraWhileMade noCamera(context_);
    if (!d->CreateInPane(parking_)) return nullptr;
    readCamera = noCamera.HadCamera();
  }
  // Then as an attachment: the camera's values, and the activities under way.
  if (readCamera) d->RefreshFromCamera();
  if (context_.stateMask) d->OnStateMask(true, context_.stateMask);
  // The window may be wanted for a notice rather than because its group was opened. Its group, if
  // the list has one that is still unbuilt, receives the window here; otherwise the dialog remains
  // hidden under parking_.
  for (std::size_t i = 1; i < groupDialogs_.size(); ++i) {
    const int index = static_cast<int>(i);
    if (groupDialogs_[i] != d || tasks_->IsGroupBuilt(index)) continue;
    tasks_->SetGroupWindow(index, d);
    d->Show();
    d->Refresh();
  }
  return d;
}

// Does nothing for a slot without a group, so callers can name slots that the current camera may
// lack.
void CameraPaneWindow::BuildSlot(GroupSlot slot) {
  if (slots_[Slot(slot)] >= 0) GroupDialog(slots_[Slot(slot)]);
}

void CameraPaneWindow::BuildAllGroups() {
  // Holds the layout until the function ends, so that building many dialogs does not lay out the
  // pane after each one.
  ui::CMFCTasksPaneEx::LayoutHold hold(*tasks_);
  for (std::size_t i = 1; i < groupDialogs_.size(); ++i) GroupDialog(static_cast<int>(i));
}

// May create the window, as a caller that has something to tell the dialog needs. BuiltDialog
// below only looks and is the one to use where creating a dialog would be an unwanted side effect.
CCameraBaseDlg* CameraPaneWindow::Dialog(DialogClass c) { return BuildDialog(c); }

CCameraBaseDlg* CameraPaneWindow::BuiltDialog(DialogClass c) const {
  CCameraBaseDlg* d = dialogs_[static_cast<std::size_t>(c)];
  return d && d->IsCreated() ? d : nullptr;
}

bool CameraPaneWindow::IsGroupShownHere(int groupId) const {
  if (groupId == kGroupCaptureResolution) return true;
  if (!env_.profile) return true;
  return IsCameraGroupShown(*env_.profile, groupId, env_.editionHiddenGroups);
}

// Returns the new group's index in tasks_, or -1 when the group is hidden by the settings or has
// no usable dialog. The exposure group is exempt from the hiding test, so a setting cannot remove
// it.
int CameraPaneWindow::AddCameraGroup(const GroupEntry& entry) {
  if (entry.groupId != kGroupExposure && !IsGroupShownHere(entry.groupId)) return -1;
  CCameraBaseDlg* dialog = DialogOf(entry.dialog);
  if (!dialog) return -1;
  // The group's icon resource at the small-icon size, when the program has it.
  std::optional<wxBitmapBundle>& icon = icons_[static_cast<std::size_t>(entry.groupId)];
  // Icons are cached by group id across rebuilds. A failed load is cached too, as an empty bundle,
  // so a missing icon is looked up only once.
  if (!icon) {
    const int size = FromDIP(16);
    const wxBitmap bitmap = ui::LoadSvgBitmap(kGroupTable[entry.groupId].icon, size, size);
    icon = bitmap.IsOk() ? wxBitmapBundle(bitmap) : wxBitmapBundle();
  }
  // Titles are shown as plain text: "&&" is one ampersand, a single one marks nothing.
  const int index = tasks_->AddGroup(wxControl::RemoveMnemonics(lorvan_string(std::string(entry.titleKey))), *icon);
  // A dialog kept from an earlier list is simply moved into its new group. One without a window
  // gets a maker instead, which captures the class and not a pointer, and goes through BuildDialog
  // when tasks_ calls for the window.
  if (dialog->IsCreated()) {
    tasks_->SetGroupWindow(index, dialog);
    dialog->Show();
  } else {
    const DialogClass c = entry.dialog;
    tasks_->SetGroupWindowMaker(index, [this, c](int) -> wxWindow* { return BuildDialog(c); });
  }
  // Both vectors grow only after AddGroup has succeeded, so their positions stay equal to the
  // index it returned.
  groupIds_.push_back(entry.groupId);
  groupDialogs_.push_back(dialog);
  return index;
}

void CameraPaneWindow::RemoveCameraGroups() {
  // The dialogs stay: hidden and parked until a list shows them again.
  for (std::size_t i = 0; i < groupDialogs_.size(); ++i) {
    wxWindow* w = i == 0 ? static_cast<wxWindow*>(devices_) : BuiltGroupDialog(static_cast<int>(i));
    if (!w) continue;
    w->Hide();
    w->Reparent(parking_);
  }
  // By now the device list and every built dialog have been moved to parking_, so none of them is
  // still a child of a group that is being removed. The device list then goes straight back as
  // group 0.
  tasks_->RemoveAllGroups();
  groupIds_.clear();
  groupDialogs_.clear();
  tasks_->AddGroup(lorvan_string("ids_cameralist"));
  tasks_->SetGroupWindow(0, devices_);
  devices_->Show();
  groupIds_.push_back(kGroupCaptureResolution);
  groupDialogs_.push_back(nullptr);
}

// Clears the slot indices first, as they point into the list about to be removed. Of the two
// guards the layout hold is declared last and so ends first: the layout is settled while the pane
// is still frozen, and painting resumes after that.
void CameraPaneWindow::RebuildGroups() {
  ++rebuilds_;
  slots_.fill(-1);
  wxWindowUpdateLocker noUpdates(tasks_);
  ui::CMFCTasksPaneEx::LayoutHold once(*tasks_);
  RemoveCameraGroups();
  GroupListInputs in;
  in.deviceType = deviceType_;
  in.formatType = context_.formatType;
  in.capabilities = context_.capabilities;
  in.astronomy = env_.astronomy;
  in.rgbGain = env_.rgbGain;
  in.language = lorvan_current();
  in.nosepiece = env_.nosepiece;
  const GroupList list = BuildGroupList(in);
  // An entry may be refused, so later groups can get lower indices than their place in the list.
  // Only the index AddCameraGroup returns is stored, and a refused entry keeps its slot at -1.
  for (const GroupEntry& e : list.entries) {
    const int index = AddCameraGroup(e);
    if (index >= 0 && e.slot != GroupSlot::None) slots_[Slot(e.slot)] = index;
  }
  // Every group after the capture-resolution group starts collapsed.
  const int firstCollapsed = env_.nosepiece ? 3 : 2;
  // The groups that stay open have their controls; with a camera the exposure group too, as
  // live stitching and focus stacking suspend its auto exposure (without one it waits).
  for (int i = 1; i < std::min(firstCollapsed, tasks_->GetGroupCount()); ++i) GroupDialog(i);
  if (context_.camera || context_.captureHandle) BuildSlot(GroupSlot::Exposure);
  // With firstCollapsed at 2, groups 0 and 1 stay open and 2 onwards close; with a nosepiece it is
  // 3, so groups 0 to 2 stay open. RestoreGroupStates may change this afterwards, but only when
  // Configure runs.
  for (int i = firstCollapsed; i < tasks_->GetGroupCount(); ++i) tasks_->CollapseGroup(i, true);
  // Brings the cache in line with the fresh list without sending any overlay message. For trigger
  // devices the exposure slot is entered as open.
  collapsedCache_.fill(true);
  if (IsTriggerDevice(deviceType_)) collapsedCache_[Slot(GroupSlot::Exposure)] = false;
  tasks_->RecalcLayout();
  for (std::size_t i = 1; i < groupDialogs_.size(); ++i)
    if (CCameraBaseDlg* d = BuiltGroupDialog(static_cast<int>(i))) d->Refresh();
}

// Unlike BuiltGroupDialog this creates a missing window. The class BuildDialog needs is found by
// searching dialogs_ for the same pointer. Index 0 and anything out of range give null.
CCameraBaseDlg* CameraPaneWindow::GroupDialog(int index) {
  if (index < 1 || static_cast<std::size_t>(index) >= groupDialogs_.size()) return nullptr;
  CCameraBaseDlg* d = groupDialogs_[static_cast<std::size_t>(index)];
  if (d && !d->IsCreated()) {
    for (std::size_t c = 0; c < kDialogClassCount; ++c)
      if (dialogs_[c] == d) return BuildDialog(static_cast<DialogClass>(c));
  }
  return d;
}

CCameraBaseDlg* CameraPaneWindow::BuiltGroupDialog(int index) const {
  if (index < 1 || static_cast<std::size_t>(index) >= groupDialogs_.size()) return nullptr;
  CCameraBaseDlg* d = groupDialogs_[static_cast<std::size_t>(index)];
  return d && d->IsCreated() ? d : nullptr;
}

// An absent group counts as collapsed, so callers can test a slot without first asking whether it
// exists.
bool CameraPaneWindow::SlotCollapsed(GroupSlot slot) const {
  const int index = slots_[Slot(slot)];
  return index < 0 || tasks_->IsGroupCollapsed(index);
}

void CameraPaneWindow::Overlay(bool show, std::int32_t kind) const {
  if (env_.overlay) env_.overlay(show, kind);
}

bool CameraPaneWindow::AutoExposureChecked() const {
  // A trigger camera's box counts only while it streams video: in trigger mode no auto
  // exposure runs, whatever the box says.
  if (IsTriggerDevice(deviceType_) && env_.triggerMode && env_.triggerMode() != 0) return false;
  // The exposure dialogs' auto-exposure box (1129) belongs to their own work; until it
  // exists no auto exposure is reported on.
  const int index = slots_[Slot(GroupSlot::Exposure)];
  if (index < 0) return false;
  CCameraBaseDlg* d = BuiltGroupDialog(index);
  auto* box = d ? dynamic_cast<wxCheckBox*>(d->FindWindow(1129)) : nullptr;
  return box && box->GetValue();
}

void CameraPaneWindow::PostAutoExposureState() {
  Overlay(!SlotCollapsed(GroupSlot::Exposure) && AutoExposureChecked(), kOverlayExposure);
}

// The slot may be -1; BuiltGroupDialog answers null for that, and the result is then false. The
// same holds for a group that was never opened, so asking creates no window.
bool CameraPaneWindow::WhiteBalanceRegionChecked() const {
  // The region mode (1463) of the white-balance dialog the group shows.
  CCameraBaseDlg* d = BuiltGroupDialog(slots_[Slot(GroupSlot::WhiteBalance)]);
  wxWindow* w = d ? d->FindWindow(1463) : nullptr;
  // The family groups make it a radio button, other groups a check box.
  if (auto* radio = dynamic_cast<wxRadioButton*>(w)) return radio->GetValue();
  auto* box = dynamic_cast<wxCheckBox*>(w);
  return box && box->GetValue();
}

void CameraPaneWindow::PostDirectShowAutoExposureState() {
  Overlay(!SlotCollapsed(GroupSlot::Exposure) && AutoExposureChecked(), kOverlayExposure);
}

void CameraPaneWindow::PostWhiteBalanceState() {
  // The mask 0xB accepts bits 0, 1 and 3 of the family flags. Cameras that are neither of such a
  // family nor network cameras with the type flag get no message at all, not even one that hides
  // the region.
  const bool family = context_.kind == kKindUvc && (context_.familyFlags & 0xBu);
  const bool netHis = context_.kind == kKindNetwork && (context_.NetFlags() & TARNELM_FLAG_HIS_TYPE);
  if (!family && !netHis) return;
  Overlay(!SlotCollapsed(GroupSlot::WhiteBalance) && WhiteBalanceRegionChecked(), kOverlayWhiteBalance);
}

// Turns group toggles into overlay messages. "changed" compares a slot with the cache and updates
// it, so each change is reported once: opening the Roi group finds true in the cache and false
// now, stores false and sends show; a second call finds them equal and sends nothing.
void CameraPaneWindow::UpdateGroupStates() {
  const auto changed = [this](GroupSlot s) {
    const bool now = SlotCollapsed(s);
    if (collapsedCache_[Slot(s)] == now) return false;
    collapsedCache_[Slot(s)] = now;
    return true;
  };
  if (IsLibraryDevice(deviceType_)) {
    // The slot test comes first on purpose: when it fails, "changed" is not evaluated and the
    // cache entry stays untouched. Opening the group shows the region only in colour mode, while
    // closing it sends hide in either case.
    if (slots_[Slot(GroupSlot::WhiteBalance)] >= 0 && changed(GroupSlot::WhiteBalance))
      Overlay(!collapsedCache_[Slot(GroupSlot::WhiteBalance)] && context_.capabilities.Has(kColorMode),
              kOverlayWhiteBalance);
    if (slots_[Slot(GroupSlot::Efl)] >= 0 && changed(GroupSlot::Efl))
      Overlay(!collapsedCache_[Slot(GroupSlot::Efl)], kOverlayFocus);
    if (changed(GroupSlot::Exposure)) PostAutoExposureState();
    if (changed(GroupSlot::Histogram))
      if (CCameraBaseDlg* d = BuiltGroupDialog(slots_[Slot(GroupSlot::Histogram)])) d->OnPeriodicUpdate();
    if (changed(GroupSlot::Roi)) Overlay(!collapsedCache_[Slot(GroupSlot::Roi)], kOverlayRoi);
    // Colour and mono cameras use different black-balance groups but share one overlay, so only
    // the slot that fits the current mode is watched.
    const GroupSlot bb = context_.capabilities.Has(kColorMode) ? GroupSlot::AbbRgb : GroupSlot::AbbMono;
    if (changed(bb)) Overlay(!collapsedCache_[Slot(bb)], kOverlayBlackBalance);
  } else if (IsFamilyOrHisDevice(deviceType_)) {
    if ((context_.familyFlags & (access::kFamilyQuib | access::kFamilyNxp)) && changed(GroupSlot::Roi))
      Overlay(!collapsedCache_[Slot(GroupSlot::Roi)], kOverlayRoi);
    // Opening a focus group should show a current position, so the value is read now and not at
    // the next timer tick.
    PollFocusPosition();
    if (changed(GroupSlot::WhiteBalance)) PostWhiteBalanceState();
    if (deviceType_ == kDeviceQuib) {
      if (changed(GroupSlot::Exposure)) PostDirectShowAutoExposureState();
      if (changed(GroupSlot::Histogram))
        if (CCameraBaseDlg* d = BuiltGroupDialog(slots_[Slot(GroupSlot::Histogram)])) d->OnPeriodicUpdate();
    }
  }
  // Runs on every call, whether or not a group changed, and reaches collapsed groups as well if
  // their window exists.
  for (std::size_t i = 1; i < groupDialogs_.size(); ++i)
    if (CCameraBaseDlg* d = BuiltGroupDialog(static_cast<int>(i))) d->OnPeriodicUpdate();
}

// Includes the device list at index 0. The single UpdateGroupStates call afterwards compares the
// final states with the cache and reports all differences together.
void CameraPaneWindow::ExpandAll(bool expand) {
  ui::CMFCTasksPaneEx::LayoutHold once(*tasks_);
  for (int i = 0; i < tasks_->GetGroupCount(); ++i) tasks_->CollapseGroup(i, !expand);
  UpdateGroupStates();
}

void CameraPaneWindow::SaveState() {
  if (!env_.profile) return;
  for (std::size_t i = 2; i < groupDialogs_.size(); ++i) {
    if (!groupDialogs_[i]) continue;
    // The key uses the group's id and not its position, so a state survives a change in the order
    // of the list: a group with id 7 is stored as "Collapse7" wherever it stands. Groups 0 and 1
    // are not stored.
    env_.profile->WriteInt(kSection, wxString::Format("Collapse%u", static_cast<unsigned>(groupIds_[i])),
                           tasks_->IsGroupCollapsed(static_cast<int>(i)) ? 1 : 0);
  }
}

// A group with no stored value gets the default 1 and stays collapsed. The loop starts at 2 to
// match SaveState.
void CameraPaneWindow::RestoreGroupStates() {
  if (env_.profile) {
    for (std::size_t i = 2; i < groupDialogs_.size(); ++i) {
      if (!groupDialogs_[i]) continue;
      const std::int32_t v =
          env_.profile->GetInt(kSection, wxString::Format("Collapse%u", static_cast<unsigned>(groupIds_[i])), 1);
      tasks_->CollapseGroup(static_cast<int>(i), v != 0);
    }
  }
  // Copies the restored states into the cache without sending messages, so that a later
  // UpdateGroupStates reports only what changes from here on.
  if (IsLibraryDevice(deviceType_)) {
    for (GroupSlot s : {GroupSlot::WhiteBalance, GroupSlot::Efl, GroupSlot::Exposure, GroupSlot::Histogram,
                        GroupSlot::Roi})
      collapsedCache_[Slot(s)] = SlotCollapsed(s);
    const GroupSlot bb = context_.capabilities.Has(kColorMode) ? GroupSlot::AbbRgb : GroupSlot::AbbMono;
    collapsedCache_[Slot(bb)] = SlotCollapsed(bb);
  } else if (IsFamilyOrHisDevice(deviceType_)) {
    collapsedCache_[Slot(GroupSlot::WhiteBalance)] = SlotCollapsed(GroupSlot::WhiteBalance);
  }
}

// The first of the three slots that has a group decides, in this order. With none of them present
// the answer is 0, meaning not collapsed, which differs from SlotCollapsed.
std::int32_t CameraPaneWindow::IsAfGroupCollapsed() const {
  for (GroupSlot s : {GroupSlot::Afdm, GroupSlot::Efl, GroupSlot::Af})
    if (slots_[Slot(s)] >= 0) return tasks_->IsGroupCollapsed(slots_[Slot(s)]) ? 1 : 0;
  return 0;
}

// ---- state and notices -------------------------------------------------------------------

void CameraPaneWindow::BroadcastStateMask(bool set, std::uint32_t bits) {
  // The mask is kept in the context as well as sent out, because a dialog whose window is made
  // later picks it up in BuildDialog. For example, clearing 0x1 from a mask of 0x5 leaves 0x4, and
  // a later dialog is told of 0x4 alone.
  if (set)
    context_.stateMask |= bits;
  else
    context_.stateMask &= ~bits;
  for (std::size_t i = 1; i < groupDialogs_.size(); ++i)
    if (CCameraBaseDlg* d = BuiltGroupDialog(static_cast<int>(i))) d->OnStateMask(set, bits);
}

void CameraPaneWindow::BroadcastSettingsReloaded(std::uint8_t flag) {
  // Loaded settings reach every group: some pass them on (the binning group to the live view).
  BuildAllGroups();
  for (std::size_t i = 1; i < groupDialogs_.size(); ++i)
    if (CCameraBaseDlg* d = BuiltGroupDialog(static_cast<int>(i))) d->OnSettingsReloaded(flag);
}

// Maps a parameter change to the dialog class that shows it, then passes it on through Dialog,
// which creates the window if necessary. When no such dialog is available the change is dropped
// there, but a network camera's flip is still posted to the live window.
void CameraPaneWindow::OnCameraParamChanged(std::int64_t id, std::int64_t value) {
  const ParamRoute route = RouteCameraParam(context_.kind, context_.netInfo, id, !env_.astronomy);
  DialogClass target;
  switch (route) {
    case ParamRoute::None: return;
    case ParamRoute::ExposureUvc: target = DialogClass::ExposureUvc; break;
    case ParamRoute::ExposureNet: target = DialogClass::ExposureNet; break;
    case ParamRoute::WbUvcSlider: target = DialogClass::WbUvc; break;
    case ParamRoute::WbCheck: target = DialogClass::NetCheckWb; break;
    case ParamRoute::WbOnce: target = DialogClass::NetOnceWb; break;
    case ParamRoute::HsbUvc: target = DialogClass::HsbUvc; break;
    case ParamRoute::Hsb: target = DialogClass::Hsb; break;
    case ParamRoute::Sampling: target = DialogClass::Sample; break;
    case ParamRoute::AntiFlicker: target = DialogClass::LsUvc; break;
    case ParamRoute::BitRate: target = DialogClass::Bps; break;
    case ParamRoute::MiscUvcNet: target = DialogClass::MiscUvcNet; break;
    case ParamRoute::GainWbCheck: target = DialogClass::NetCheckGainWb; break;
    case ParamRoute::GainWbHis: target = DialogClass::NetHisWb; break;
    case ParamRoute::GainWbOnce: target = DialogClass::NetOnceGainWb; break;
    case ParamRoute::Codec: target = DialogClass::Codec; break;
    case ParamRoute::FocusDualMode: target = DialogClass::Afdm; break;
    case ParamRoute::FocusAuto: target = DialogClass::Af; break;
    case ParamRoute::FlipVertical:
    case ParamRoute::FlipHorizontal: target = DialogClass::Flip; break;
    case ParamRoute::ColourGrey: target = DialogClass::Mode; break;
    case ParamRoute::Resolution: target = DialogClass::Preview; break;
    case ParamRoute::LightSource: target = DialogClass::LightSource; break;
    default: return;
  }
  // A dialog without a window takes no notice.
  CCameraBaseDlg* d = Dialog(target);
  if (d) d->OnCameraParam(id, value);
  if (context_.kind != kKindNetwork) return;
  // The network camera flipped or resized its picture itself: the live window follows.
  if (route == ParamRoute::FlipVertical || route == ParamRoute::FlipHorizontal) {
    PostToLiveWindow(frames::kMsgLivePictureFlipped, route == ParamRoute::FlipVertical ? 2 : 1, 0);
  } else if (route == ParamRoute::Resolution && context_.camera) {
    // The live window is told only if the preview dialog accepts the resolution value. A null d
    // makes the cast null too, so nothing is posted in that case.
    auto* preview = dynamic_cast<CCameraPreviewDlg*>(d);
    if (preview && preview->SelectResolution(static_cast<std::int32_t>(value)))
      PostToLiveWindow(frames::kMsgLiveResolutionChosen, static_cast<std::intptr_t>(value), 0);
  }
}

// The bits are independent and one call may carry several: 0x12 is 0x10 plus 0x2, so the Ffc
// dialog gets its notice first and the capture command follows. The steps run in the order
// written, not by priority.
void CameraPaneWindow::OnDeviceStatus(std::uint32_t bits) {
  const bool quib = context_.kind == kKindUvc && (context_.familyFlags & access::kFamilyQuib);
  if (bits & 0x1)
    if (CCameraBaseDlg* d = Dialog(DialogClass::WbQuib)) d->OnDeviceNotice(0x1);
  if (bits & 0x2)
    if (CCameraBaseDlg* d = Dialog(DialogClass::Ffc)) d->OnDeviceNotice(0x2);
  if ((bits & 0x4) && quib)
    if (CCameraBaseDlg* d = Dialog(DialogClass::Histogram)) d->OnDeviceNotice(0x4);
  if ((bits & 0x10) && env_.command) env_.command(kCmdCaptureImage);
  if ((bits & 0x20) && (context_.familyFlags & access::kFamilyQuib) && context_.captureHandle)
    if (CCameraBaseDlg* flip = Dialog(DialogClass::Flip)) {
      // The camera flipped itself: its check boxes follow (horizontal 22, vertical 21).
      const auto follow = [&](std::int32_t property, int checkId) {
        // If the read fails, the box keeps its old state. SetValue raises no check-box event in
        // wxWidgets, so following the camera does not send the flip back to it.
        std::int32_t v = 0;
        auto* box = dynamic_cast<wxCheckBox*>(flip->FindWindow(checkId));
        if (box && SUCCEEDED(ravek_get_quib(context_.captureHandle, property, &v))) box->SetValue(v != 0);
      };
      follow(access::quib::kHFlip, kIdFlipHorizontal);
      follow(access::quib::kVFlip, kIdFlipVertical);
    }
  // The camera's button records once until the latch is released; without a way to record
  // it latches nothing.
  if ((bits & 0x400) && env_.startStopRecording) {
    auto* preview = dynamic_cast<CCameraPreviewDlg*>(Dialog(DialogClass::Preview));
    // The latch is set before recording starts or stops, so further notices do nothing until it is
    // released. Without a preview dialog there is no latch to set, and each notice toggles
    // recording.
    if (!env_.quickSaveButton && !(preview && preview->ButtonLatch())) {
      if (preview) preview->SetButtonLatch(true);
      env_.startStopRecording();
    }
  }
}

// Gathers which focus groups exist and which are open, and lets LiveFocusSource pick where to
// read. Indices are tested against 1 because 0 is always the device list. A failed read or an
// unknown source gives 0.
std::int32_t CameraPaneWindow::GetLiveFocusValue() {
  FocusGroupsState g;
  g.efl = slots_[Slot(GroupSlot::Efl)] >= 1;
  g.afdm = slots_[Slot(GroupSlot::Afdm)] >= 1;
  g.af = slots_[Slot(GroupSlot::Af)] >= 1;
  g.eflExpanded = !SlotCollapsed(GroupSlot::Efl);
  g.afdmExpanded = !SlotCollapsed(GroupSlot::Afdm);
  g.afExpanded = !SlotCollapsed(GroupSlot::Af);
  switch (LiveFocusSource(context_.kind, context_.familyFlags, context_.NetFlags(), g)) {
    case FocusSource::NetworkParameter: {
      std::int32_t v = 0;
      if (env_.getNetworkParam && context_.camera &&
          env_.getNetworkParam(context_.camera, access::kParaFocusState, &v) >= 0)
        return v;
      return 0;
    }
    case FocusSource::LensOption: {
      int v = 0;
      auto* cam = static_cast<vondra::ICam*>(context_.camera);
      return cam && cam->get_Option(VONDRA_OPTION_AFPOSITION, &v) >= 0 ? v : 0;
    }
    case FocusSource::HisProperty:
      // Reads the camera only while the cache is empty; after that the timer's poll keeps the
      // value fresh, so frequent callers cause no extra camera traffic. A failed read leaves -1 in
      // place and the next call tries again.
      if (focusCache_ == -1 && context_.captureHandle) {
        std::int32_t v = 0;
        if (ravek_get_his(context_.captureHandle, access::his::kFocusState, &v) >= 0) focusCache_ = v;
      }
      return focusCache_ == -1 ? 0 : focusCache_;
    default: return 0;
  }
}

void CameraPaneWindow::PollFocusPosition() {
  if (context_.kind == kKindUvc && (context_.familyFlags & 0x2C0u) && context_.captureHandle) {
    bool poll = true;
    // As in IsAfGroupCollapsed, the first group present decides: the camera is polled while that
    // group is open and left alone while it is collapsed. With no focus group at all, polling goes
    // on.
    for (GroupSlot s : {GroupSlot::Afdm, GroupSlot::Efl, GroupSlot::Af}) {
      if (slots_[Slot(s)] >= 0) {
        poll = !tasks_->IsGroupCollapsed(slots_[Slot(s)]);
        break;
      }
    }
    std::int32_t v = 0;
    // A failed read keeps the last good position instead of clearing it.
    if (poll && ravek_get_his(context_.captureHandle, access::his::kFocusState, &v) >= 0) focusCache_ = v;
  } else if (context_.kind == kKindNetwork && (context_.familyFlags & access::kFamilyWorkingDistance) &&
             env_.getNetworkParam && context_.camera) {
    std::int32_t v = 0;
    if (env_.getNetworkParam(context_.camera, access::kParaFocusState, &v) >= 0) focusCache_ = v;
  }
}

// Returns true when a dialog took the request and false when the device type has no exposure
// dialog or its dialog lacks the setter interface.
bool CameraPaneWindow::ApplyExposure(std::uint32_t time, std::uint16_t gain, std::int32_t autoExposure) {
  // The exposure dialog the current group list shows.
  std::optional<DialogClass> target;
  switch (deviceType_) {
    case kDeviceTrigger1: target = DialogClass::Trigger8; break;
    case kDeviceTrigger2: target = DialogClass::Trigger13; break;
    case kDeviceTriggerNoGain: target = DialogClass::Trigger15; break;
    case kDeviceLibrary: target = DialogClass::Exposure; break;
    case kDeviceNet: case kDeviceNetCheck: case kDeviceNetGain: case kDeviceNetCheckGain: case kDeviceNetHis:
      target = DialogClass::ExposureNet; break;
    case kDeviceVreld: case kDeviceNxp: case kDeviceQuib: case kDeviceHis: target = DialogClass::ExposureFamily; break;
    default: break;
  }
  auto* setter = target ? dynamic_cast<ExposureSetter*>(Dialog(*target)) : nullptr;
  // A dialog without the setter takes no external exposure.
  if (!setter) return false;
  // Switching auto exposure on ends the call, so the time and gain passed along are not applied.
  // The same call repeated while it is already on skips this branch and does apply them.
  if (autoExposure != 0 && !setter->AutoExposureOn()) {
    setter->SetAutoExposure(true);
    return true;
  }
  // Auto exposure goes off before the values are set, so that it is no longer running to override
  // them.
  if (autoExposure == 0 && setter->AutoExposureOn()) setter->SetAutoExposure(false);
  setter->ApplyExposureAndGain(time, gain);
  return true;
}

// Only looks up built dialogs, so the const queries that use it create nothing. Other device types
// give null, which IsStillGrabNeeded reports as false and GetCaptureFormat as 0.
CaptureFormatSource* CameraPaneWindow::CaptureFormatDialog() const {
  DialogClass c = DialogClass::Preview;
  if (deviceType_ == kDeviceTrigger1) c = DialogClass::Trigger8;
  else if (deviceType_ == kDeviceTrigger2) c = DialogClass::Trigger13;
  else if (deviceType_ == kDeviceTriggerNoGain) c = DialogClass::Trigger15;
  else if (deviceType_ != kDeviceLibrary) return nullptr;
  // The group at the top, always open and built.
  return dynamic_cast<CaptureFormatSource*>(BuiltDialog(c));
}

// False tells the caller that no trigger dialog took the frame, either because the device is not a
// trigger camera or because its dialog is not available.
bool CameraPaneWindow::OnTriggerFrame(bool arrived) {
  DialogClass c;
  switch (deviceType_) {
    case kDeviceTrigger1: c = DialogClass::Trigger8; break;
    case kDeviceTrigger2: c = DialogClass::Trigger13; break;
    case kDeviceTriggerNoGain: c = DialogClass::Trigger15; break;
    default: return false;
  }
  auto* group = dynamic_cast<TriggerFrameTaker*>(Dialog(c));
  if (!group) return false;
  group->OnTriggerFrame(arrived);
  return true;
}

bool CameraPaneWindow::IsStillGrabNeeded() const {
  const CaptureFormatSource* d = CaptureFormatDialog();
  return d && d->IsStillGrabNeeded();
}

std::int32_t CameraPaneWindow::GetCaptureFormat() const {
  const CaptureFormatSource* d = CaptureFormatDialog();
  return d ? d->CaptureFormat() : 0;
}

void CameraPaneWindow::RefreshCaptureFormats(bool refill) {
  if (!refill) return;
  if (CaptureFormatSource* d = CaptureFormatDialog()) d->FillCaptureFormats();
}

void CameraPaneWindow::RefreshTemperatureUnit() {
  if (auto* cool = dynamic_cast<TargetTemperatureShower*>(Dialog(DialogClass::Cool))) cool->ShowTargetTemperature();
}

void CameraPaneWindow::RefreshGainUnit() {
  // Only a camera-library camera has the gain these dialogs show.
  auto* cam = context_.kind == kKindLibrary ? static_cast<vondra::ICam*>(context_.camera) : nullptr;
  if (!cam) return;
  // Reads the gain from the camera again for each dialog instead of converting the displayed text.
  // If the read fails, the dialog keeps what it shows.
  const auto reshow = [cam](GainShower* d) {
    std::uint16_t gain = 0;
    if (d && SUCCEEDED(cam->get_ExpoAGain(&gain))) d->ShowGain(gain);
  };
  // Only dialogs with a window are updated. The two trigger dialogs are also asked whether they
  // show a gain at all; the exposure dialog is not.
  for (DialogClass c : {DialogClass::Trigger8, DialogClass::Trigger13})
    if (auto* d = dynamic_cast<GainShower*>(BuiltDialog(c)); d && d->ShowsGain()) reshow(d);
  reshow(dynamic_cast<GainShower*>(BuiltDialog(DialogClass::Exposure)));
}

void CameraPaneWindow::UpdateNoseCalibrateButton() {
  CCameraBaseDlg* dialog = Dialog(DialogClass::Nose);
  auto* nose = dynamic_cast<NoseCalibration*>(dialog);
  wxWindow* button = dialog ? dialog->FindWindow(NoseCalibration::kIdCalibrate) : nullptr;
  // Works the state out afresh from its three conditions, so it can be called after any of them
  // changes: the port is open, a live window exists and no calibration is running.
  if (!nose || !button) return;
  const bool live = env_.liveWindowExists && env_.liveWindowExists();
  button->Enable(nose->PortOpen() && live && !nose->Calibrating());
}

}  // namespace lumavist::camerapane
