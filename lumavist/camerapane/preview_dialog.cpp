// The capture-resolution group: live and snap resolution lists, the capture format and the
// Snap and Record buttons.
#include <algorithm>

#include <wx/button.h>
#include <wx/stattext.h>

#include "camerapane/camera_dialogs.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/capture_format_list.h"
#include "camerapane/preview_rules.h"
#include "camerapane/live_messages.h"
#include "lorvan/lorvan.h"
#include "ravek/ravek.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::camerapane {

namespace {

constexpr std::uint64_t kModelFlagIsp = 0x40000;
constexpr int kCmdCaptureImage = 30835, kCmdQuickSave = 30248;

// Rows are searched by this text in AddUnique and SelectText, so rows and lookups must both be
// made here or they stop matching.
wxString SizeText(std::int32_t width, std::int32_t height) {
  return wxString::Format("%d %s %d", width, lorvan_string("ids_mul"), height);
}

// The caller owns the returned reference and must Release it. Null means no camera or a camera
// without the still interface.
vondra::IStillImage* StillOf(vondra::ICam* cam) {
  void* still = nullptr;
  if (!cam || cam->QueryInterface(vondra::IID_IStillImage, &still) < 0) return nullptr;
  return static_cast<vondra::IStillImage*>(still);
}

// Selects the first item whose data equals `value`; none: item 0 and `value` becomes 0.
void SelectComboByItemData(wxChoice* list, const std::vector<std::int32_t>& data, std::int32_t& value) {
  // The data vector runs parallel to the rows, so the position found in it is the row to select.
  const auto it = std::find(data.begin(), data.end(), value);
  if (it == data.end()) {
    value = 0;
    if (list && !data.empty()) list->SetSelection(0);
    return;
  }
  if (list) list->SetSelection(static_cast<int>(it - data.begin()));
}

// Adds an item with its data; false when the list already holds the text.
bool AddUnique(wxChoice* list, std::vector<std::int32_t>& data, const wxString& text, std::int32_t item) {
  // Text and data are added together or not at all, which keeps rows and data in step.
  // Capabilities that differ in something other than size end up as one row.
  if (!list || list->FindString(text, true) != wxNOT_FOUND) return false;
  list->Append(text);
  data.push_back(item);
  return true;
}

// Unlike AddUnique this keeps equal texts: the rows filled through it carry table indexes, and two
// entries of one size are still two entries.
void Add(wxChoice* list, std::vector<std::int32_t>& data, const wxString& text, std::int32_t item) {
  if (!list) return;
  list->Append(text);
  data.push_back(item);
}

}  // namespace

CCameraPreviewDlg::CCameraPreviewDlg(const CameraPaneContext& context) : CCameraBaseDlg(context) {
  LoadCameraDialogTemplates();
  AddAnchor(kIdLive, kAnchorStretch);
  AddAnchor(kIdSnapList, kAnchorStretch);
  AddAnchor(kIdFormat, kAnchorStretch);
  AddAnchor(kIdSnap, kAnchorHalfStretch);
  AddAnchor(kIdRecord, kAnchorHalfRight);
}

// An out-of-range setting goes to the nearest mode: -1 acts as 0 and 5 as 2. The environment is
// asked on each call, so a changed setting counts from the next use.
std::int32_t CCameraPreviewDlg::QuickSaveMode() const {
  return pane_ ? std::clamp(pane_->Environment().quickSaveMode, 0, 2) : kQuickSaveNone;
}

void CCameraPreviewDlg::PrepareControls() {
  // The cast gives null when the control is missing or of another class, which is why the other
  // methods test these pointers before use.
  live_ = dynamic_cast<wxChoice*>(FindWindow(kIdLive));
  snap_ = dynamic_cast<wxChoice*>(FindWindow(kIdSnapList));
  formatList_ = dynamic_cast<wxChoice*>(FindWindow(kIdFormat));
  const settings::Profile* profile = pane_ ? pane_->Profile() : nullptr;
  // Without a profile the stored value is taken as 0. The list itself is filled later, in
  // FillCaptureFormats, which starts from this format.
  format_ = StoredCaptureFormat(profile ? profile->GetInt("CameraPreview", "eCapture", 0) : 0);
  if (live_) live_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnLiveChosen(); });
  if (snap_) snap_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSnapChosen(); });
  if (formatList_) formatList_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnFormatChosen(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressSnap(); }, kIdSnap);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressRecord(); }, kIdRecord);
}

void CCameraPreviewDlg::OnDialogCreated() {
  const std::int32_t mode = QuickSaveMode();
  // At most one button carries the quick-save text; id 0 means neither, and the template's labels
  // stay.
  const int id = mode == kQuickSaveRecord ? kIdRecord : mode == kQuickSaveSnap ? kIdSnap : 0;
  if (wxWindow* w = id ? FindWindow(id) : nullptr) w->SetLabel(lorvan_string("ids_quicksave"));
}

void CCameraPreviewDlg::ResetCamera() {
  latch_ = false;
  // A request left over from the previous camera would otherwise make PressRecord ignore its
  // button.
  recordPending_ = false;
}

void CCameraPreviewDlg::SetButtonImages(bool recording) {
  // The buttons' pictures are their texts here: snap, quick save, record or stop.
  const std::int32_t mode = QuickSaveMode();
  if (wxWindow* snap = FindWindow(kIdSnap))
    snap->SetLabel(lorvan_string(mode == kQuickSaveSnap ? "ids_quicksave" : "ids_snap"));
  if (wxWindow* record = FindWindow(kIdRecord)) {
    // In this mode the button doesn't toggle a recording, so its text ignores the recording
    // argument.
    if (mode == kQuickSaveRecord) record->SetLabel(lorvan_string("ids_quicksave"));
    else record->SetLabel(lorvan_string(recording ? "ids_stoprecord" : "ids_record"));
  }
}

// The order matters: the still flags are worked out first, then the still list, then the live
// list, which reads those flags to decide whether the snap list shows the live sizes as well.
// While filling_ is set the choice handlers return at once, so filling sends no resolution change
// to the live window.
void CCameraPreviewDlg::RefreshFromCamera() {
  filling_ = true;
  duplicateSize_ = false;
  recordPending_ = false;
  const bool handle = context_.captureHandle != nullptr;
  SetButtonImages(false);
  if (wxWindow* snap = FindWindow(kIdSnap)) snap->Enable(handle);
  // A video file can't be recorded, but a quick save from it is allowed, so in that mode the
  // capture handle alone decides.
  if (wxWindow* record = FindWindow(kIdRecord))
    record->Enable(QuickSaveMode() == kQuickSaveRecord ? handle : handle && context_.kind != kKindVideoFile);
  stillFlags_ = 0;
  // With -1 and filledBefore_ false, FillStillList takes the selection afresh and not from the
  // previous camera.
  snapRemembered_ = -1;
  filledBefore_ = false;
  auto* cam = context_.kind == kKindLibrary ? static_cast<vondra::ICam*>(context_.camera) : nullptr;
  if (cam) {
    const int previews = cam->get_ResolutionNumber();
    if (vondra::IStillImage* still = StillOf(cam)) {
      const int stills = still->get_StillResolutionNumber();
      if (stills >= 1) stillFlags_ |= kStillListOwn;
      // One still size beside several preview sizes is the special case FillStillList and
      // OnSnapChosen treat separately.
      if (stills == 1 && previews > 1) stillFlags_ |= kStillListSingle;
      still->Release();
    }
    // Finds out whether two preview entries share a size, for example 1920 by 1080 at both index 0
    // and index 2. Both loops end at the first such pair, and the answer goes into
    // UseStillResolution.
    if (stillFlags_ & kStillListOwn)
      for (int i = 0; i < previews && !duplicateSize_; ++i)
        for (int j = i + 1; j < previews && !duplicateSize_; ++j) {
          int wi = 0, hi = 0, wj = 0, hj = 0;
          if (cam->get_Resolution(i, &wi, &hi) >= 0 && cam->get_Resolution(j, &wj, &hj) >= 0)
            duplicateSize_ = wi == wj && hi == hj;
        }
  }
  FillStillList();
  FillLiveLists();
  // Remembered so that SelectResolution can tell a real change from a repeat of what is already
  // shown.
  shownLive_ = live_ ? live_->GetSelection() : -1;
  if (live_) live_->Enable(!live_->IsEmpty());
  if (snap_) snap_->Enable((stillFlags_ & (kStillListOwn | kStillListNetFixed)) != 0);
  filling_ = false;
  // Runs after the flag is cleared because it sets and restores filling_ itself.
  FillCaptureFormats();
}

void CCameraPreviewDlg::FillStillList() {
  if (!snap_) return;
  snap_->Clear();
  snapData_.clear();
  auto* cam = context_.kind == kKindLibrary ? static_cast<vondra::ICam*>(context_.camera) : nullptr;
  vondra::IStillImage* still = StillOf(cam);
  // The list stays empty here; for a camera without stills FillLiveLists fills it with the live
  // sizes.
  if (!still) return;
  const int stills = still->get_StillResolutionNumber();
  if (stills <= 0) {
    still->Release();
    return;
  }
  const int previews = cam->get_ResolutionNumber();
  // Set again although RefreshFromCamera has done it, because OnSettingsReloaded clears the flags
  // just before calling this method.
  stillFlags_ |= kStillListOwn;
  if (stills == 1 && previews > 1) stillFlags_ |= kStillListSingle;
  const bool single = stillFlags_ & kStillListSingle;
  int vw = 0, vh = 0, sw = 0, sh = 0;
  const bool sizes = cam->get_Size(&vw, &vh) >= 0 && still->get_StillSize(&sw, &sh) >= 0;
  // With a single still size that differs from the live size, the snap list offers the preview
  // sizes. When the two are equal, or either can't be read, it shows the camera's own still entry.
  // The live size therefore decides the content, and OnStateMask refills the list when it changes.
  if (single && sizes && (vw != sw || vh != sh)) {
    for (int i = 0; i < previews; ++i) {
      int w = 0, h = 0;
      if (cam->get_Resolution(i, &w, &h) >= 0) Add(snap_, snapData_, SizeText(w, h), i);
    }
    // A remembered row survives a refill if it still exists: row 3 is kept among 5 rows, but with
    // 2 rows the selection falls back to row 0.
    const bool remembered = filledBefore_ && snapRemembered_ >= 0 && snapRemembered_ < static_cast<int>(snap_->GetCount());
    snap_->SetSelection(remembered ? snapRemembered_ : 0);
  } else {
    for (int i = 0; i < stills; ++i) {
      int w = 0, h = 0;
      if (still->get_StillResolution(i, &w, &h) >= 0) Add(snap_, snapData_, SizeText(w, h), i);
    }
    unsigned index = 0;
    // For the single case the remembered row goes before the camera's own index; otherwise the
    // camera's current still index is shown, if it lies within the list.
    if (single && snapRemembered_ >= 0 && snapRemembered_ < static_cast<int>(snap_->GetCount()))
      snap_->SetSelection(snapRemembered_);
    else if (still->get_eStillSize(&index) >= 0 && index < snap_->GetCount())
      snap_->SetSelection(static_cast<int>(index));
  }
  still->Release();
  // Kept for the next refill. An empty selection is -1, which the tests above treat as nothing
  // remembered.
  snapRemembered_ = snap_->GetSelection();
  filledBefore_ = true;
}

// When no row has this size the present selection stays.
void CCameraPreviewDlg::SelectText(wxChoice* list, std::int32_t width, std::int32_t height) {
  if (!list) return;
  const int i = list->FindString(SizeText(width, height), true);
  if (i != wxNOT_FOUND) list->SetSelection(i);
}

void CCameraPreviewDlg::FillLiveLists() {
  if (!live_) return;
  live_->Clear();
  liveData_.clear();
  // No flag set means the camera has no still list of its own, so both lists get the same rows and
  // can be selected by the same position.
  const bool snapFollows = stillFlags_ == 0;
  if (context_.kind == kKindLibrary && context_.camera) {
    auto* cam = static_cast<vondra::ICam*>(context_.camera);
    const int previews = cam->get_ResolutionNumber();
    for (int i = 0; i < previews; ++i) {
      int w = 0, h = 0;
      if (cam->get_Resolution(i, &w, &h) < 0) continue;
      Add(live_, liveData_, SizeText(w, h), i);
      if (snapFollows) Add(snap_, snapData_, SizeText(w, h), i);
    }
    unsigned index = 0;
    if (cam->get_eSize(&index) >= 0 && index < live_->GetCount()) {
      live_->SetSelection(static_cast<int>(index));
      if (snapFollows && snap_ && index < snap_->GetCount()) snap_->SetSelection(static_cast<int>(index));
    }
  } else if (context_.kind == kKindNetwork && context_.captureHandle) {
    // The network library gives the fixed capture size; its size table is the engine's
    // capability list of the stream.
    std::int32_t cw = 0, ch = 0;
    const NetworkCameraCalls* net = pane_ ? &pane_->Environment().network : nullptr;
    // A valid fixed size takes over the snap list with a single row. The flag has to be set before
    // the loop below, which otherwise would add the stream's sizes to it.
    if (net && net->getCapSize && context_.camera && net->getCapSize(context_.camera, &cw, &ch) >= 0 && cw > 0 &&
        ch > 0 && snap_) {
      stillFlags_ |= kStillListNetFixed;
      snap_->Clear();
      snapData_.clear();
      Add(snap_, snapData_, SizeText(cw, ch), 0);
      snap_->SetSelection(0);
    }
    std::int32_t w = 0, h = 0;
    const bool current = ravek_video_size(context_.captureHandle, &w, &h) != 0;
    int selected = -1;
    RavekCapability* list = nullptr;
    const std::int32_t n = ravek_get_capability(context_.captureHandle, &list);
    for (std::int32_t i = 0; i < n && list; ++i) {
      Add(live_, liveData_, SizeText(list[i].width, list[i].height), i);
      if (!(stillFlags_ & kStillListNetFixed)) Add(snap_, snapData_, SizeText(list[i].width, list[i].height), i);
      // The first capability with the current size wins. Add skips nothing here, so i is both the
      // capability's index and its row.
      if (current && selected < 0 && list[i].width == w && list[i].height == h) selected = i;
    }
    ravek_free_capability(list);
    // When the current size is unknown or not in the table, the first row is shown so that the
    // list isn't blank.
    if (selected < 0 && !live_->IsEmpty()) selected = 0;
    if (selected >= 0) live_->SetSelection(selected);
    if (!(stillFlags_ & kStillListNetFixed) && snap_ && selected >= 0 && selected < static_cast<int>(snap_->GetCount()))
      snap_->SetSelection(selected);
  } else if (context_.kind == kKindUvc && context_.captureHandle) {
    RavekCapture* cap = context_.captureHandle;
    if (ravek_has_still(cap) && snap_) {
      // Set before the live sizes are read, so that they stay out of the snap list further down.
      stillFlags_ |= kStillListOwn;
      RavekCapability* list = nullptr;
      const std::int32_t n = ravek_get_still_capability(cap, &list);
      // The data is the packed size and not the index, because dropping repeated sizes makes rows
      // and capability indexes differ. With sizes A, A, B the list has two rows, and B is row 1
      // although it is capability 2.
      for (std::int32_t i = 0; i < n && list; ++i)
        AddUnique(snap_, snapData_, SizeText(list[i].width, list[i].height), PackSize(list[i].width, list[i].height));
      ravek_free_capability(list);
      std::int32_t w = 0, h = 0;
      if (ravek_still_size(cap, &w, &h)) SelectText(snap_, w, h);
    }
    RavekCapability* list = nullptr;
    const std::int32_t n = ravek_get_capability(cap, &list);
    for (std::int32_t i = 0; i < n && list; ++i) {
      const wxString text = SizeText(list[i].width, list[i].height);
      const std::int32_t packed = PackSize(list[i].width, list[i].height);
      AddUnique(live_, liveData_, text, packed);
      if (!(stillFlags_ & kStillListOwn)) AddUnique(snap_, snapData_, text, packed);
    }
    ravek_free_capability(list);
    std::int32_t w = 0, h = 0;
    // Rows are found by text here, since the engine reports the current size as width and height.
    if (ravek_video_size(cap, &w, &h)) {
      SelectText(live_, w, h);
      if (!(stillFlags_ & kStillListOwn)) SelectText(snap_, w, h);
    }
  }
}

void CCameraPreviewDlg::FillCaptureFormats() {
  if (!formatList_) return;
  // The former value is put back at each exit, so a caller that is itself filling keeps its guard.
  const bool was = filling_;
  filling_ = true;
  formatList_->Clear();
  formatData_.clear();
  if (!context_.captureHandle) {
    formatList_->Enable(false);
    filling_ = was;
    return;
  }
  formatList_->Enable(true);
  auto* cam = context_.kind == kKindLibrary ? static_cast<vondra::ICam*>(context_.camera) : nullptr;
  const settings::Profile* profile = pane_ ? pane_->Profile() : nullptr;
  // The 48-bit choice is offered unless the setting is 0; without a profile it is offered too.
  const bool rgb48 = !profile || profile->GetInt("Settings", "CaptureRGB48", 1) != 0;
  // The helper may answer with another format than the one asked for. The answer goes into format_
  // and on to the engine, so that list, field and engine agree; the profile isn't written here.
  format_ = FillCaptureFormatList(*formatList_, formatData_, cam, format_, rgb48);
  ravek_put_capture(context_.captureHandle, format_);
  CaptureFormatChanged();
  filling_ = was;
}

void CCameraPreviewDlg::ApplyFormat(std::int32_t format, bool store) {
  // Values outside 0 to 2 become 0, so both 3 and -1 give format 0.
  format_ = format > 2 || format < 0 ? 0 : format;
  if (context_.kind == kKindLibrary && context_.captureHandle) ravek_put_capture(context_.captureHandle, format_);
  if (store && pane_ && pane_->Profile()) pane_->Profile()->WriteInt("CameraPreview", "eCapture", format_);
  // Comes last, so a listener that reads the engine or the profile already finds the new format.
  CaptureFormatChanged();
}

void CCameraPreviewDlg::CaptureFormatChanged() {
  if (pane_ && pane_->Environment().captureFormatChanged) pane_->Environment().captureFormatChanged();
}

void CCameraPreviewDlg::OnFormatChosen() {
  if (filling_ || !formatList_) return;
  const int i = formatList_->GetSelection();
  // Covers both no selection (-1) and a row without data.
  if (i < 0 || static_cast<std::size_t>(i) >= formatData_.size()) return;
  ApplyFormat(formatData_[static_cast<std::size_t>(i)], true);
}

// The dialog doesn't switch sizes itself; it asks the live window. The first value is the row's
// data, a table index for library and network cameras and a packed size for UVC ones; the second
// is 0 for the live size and 1 for the still size.
void CCameraPreviewDlg::Post(std::intptr_t wParam, std::intptr_t lParam) {
  if (pane_) pane_->PostToLiveWindow(frames::kMsgLiveResolutionChosen, wParam, lParam);
}

void CCameraPreviewDlg::OnLiveChosen() {
  if (filling_ || !live_) return;
  const int i = live_->GetSelection();
  if (i < 0 || static_cast<std::size_t>(i) >= liveData_.size()) return;
  const std::int32_t data = liveData_[static_cast<std::size_t>(i)];
  // Noted before posting, so that a later SelectResolution with the same index is recognised as no
  // change.
  shownLive_ = i;
  if (context_.kind == kKindLibrary && context_.camera) {
    unsigned current = 0;
    // Choosing the size already in use posts nothing; if the camera can't tell its size, the
    // request is sent to be sure.
    if (static_cast<vondra::ICam*>(context_.camera)->get_eSize(&current) < 0 || static_cast<int>(current) != data)
      Post(data, 0);
    if (!(stillFlags_ & kStillListOwn) && snap_ && i < static_cast<int>(snap_->GetCount())) snap_->SetSelection(i);
  } else if (context_.kind == kKindNetwork && context_.captureHandle) {
    // The table is fetched again because the one used for filling was freed. It may have become
    // shorter since, hence the test of data against n.
    RavekCapability* list = nullptr;
    const std::int32_t n = ravek_get_capability(context_.captureHandle, &list);
    std::int32_t cw = 0, ch = 0;
    const bool current = ravek_video_size(context_.captureHandle, &cw, &ch) != 0;
    if (list && data < n && (!current || list[data].width != cw || list[data].height != ch)) Post(data, 0);
    ravek_free_capability(list);
    if (!(stillFlags_ & kStillListNetFixed) && snap_ && i < static_cast<int>(snap_->GetCount())) snap_->SetSelection(i);
  } else if (context_.kind == kKindUvc) {
    // Posted without comparing. The snap list isn't moved here; OnStateMask does that once the
    // size has changed.
    Post(data, 0);
  }
}

void CCameraPreviewDlg::OnSnapChosen() {
  if (filling_ || !snap_) return;
  const int i = snap_->GetSelection();
  if (i < 0 || static_cast<std::size_t>(i) >= snapData_.size()) return;
  const std::int32_t data = snapData_[static_cast<std::size_t>(i)];
  if (context_.kind == kKindLibrary && context_.camera) {
    // There is no other still size to set on the camera, so the choice is just remembered for the
    // next refill and nothing is posted.
    if (stillFlags_ & kStillListSingle) {
      snapRemembered_ = i;
      filledBefore_ = true;
      return;
    }
    unsigned current = 0;
    vondra::IStillImage* still = StillOf(static_cast<vondra::ICam*>(context_.camera));
    // The index is read before the reference is released. When it can't be read, the request is
    // posted anyway.
    const bool known = still && still->get_eStillSize(&current) >= 0;
    if (still) still->Release();
    if (!known || static_cast<int>(current) != data) Post(data, 1);
  } else if (context_.kind == kKindUvc && context_.captureHandle && ravek_has_still(context_.captureHandle)) {
    Post(data, 1);
  }
}

// True means the index is new to the dialog, whether or not a row could be selected. With 2 shown,
// a call with 2 or -1 gives false and a call with 3 gives true.
bool CCameraPreviewDlg::SelectResolution(std::int32_t index) {
  // A network camera may change its resolution before the list holds it.
  if (index < 0 || index == shownLive_) return false;
  // Stored before the row test, so a second call with an index the list lacks gives false.
  shownLive_ = index;
  if (!live_ || index >= static_cast<std::int32_t>(live_->GetCount())) return true;
  live_->SetSelection(index);
  if (!(stillFlags_ & (kStillListOwn | kStillListNetFixed)) && snap_ && index < static_cast<std::int32_t>(snap_->GetCount()))
    snap_->SetSelection(index);
  return true;
}

// Collects what the rule function needs from the lists, the camera and the engine, and leaves the
// decision to it; nothing is changed here.
bool CCameraPreviewDlg::UseStillResolution() const {
  StillChoice c;
  auto* cam = context_.kind == kKindLibrary ? static_cast<vondra::ICam*>(context_.camera) : nullptr;
  // The ISP option is queried when the raw format is chosen and both the model flag and the
  // camera's own value allow it; a failed query leaves ispRaw false.
  if (cam && format_ == kCaptureRaw && (context_.ModelFlags() & kModelFlagIsp) && cam->query_Value("supportenisp") > 0) {
    int isp = 0;
    c.ispRaw = cam->get_Option(VONDRA_OPTION_ISP, &isp) >= 0 && isp != 0;
  }
  c.singleStill = stillFlags_ & kStillListSingle;
  c.liveSelection = live_ ? live_->GetSelection() : -1;
  c.snapSelection = snap_ ? snap_->GetSelection() : -1;
  c.duplicateSize = duplicateSize_;
  if (context_.captureHandle) {
    ravek_still_size(context_.captureHandle, &c.stillWidth, &c.stillHeight);
    ravek_video_size(context_.captureHandle, &c.videoWidth, &c.videoHeight);
  }
  // The namespace is needed: inside the class the plain name would find this method and not the
  // rule function.
  return camerapane::UseStillResolution(c);
}

void CCameraPreviewDlg::OnStateMask(bool set, std::uint32_t bits) {
  (void)set;
  // Size changes are handled before the mask test below, so the lists follow even when no button
  // is affected.
  if (bits & kStateSizeChanged) {
    if (stillFlags_ & kStillListSingle) {
      filling_ = true;
      // Whether the list holds preview sizes or the single still size depends on the live size, so
      // it is rebuilt and not merely reselected.
      FillStillList();
      filling_ = false;
    } else if (context_.kind == kKindUvc && context_.captureHandle) {
      std::int32_t w = 0, h = 0;
      if ((stillFlags_ & kStillListOwn) && ravek_still_size(context_.captureHandle, &w, &h)) SelectText(snap_, w, h);
      if (ravek_video_size(context_.captureHandle, &w, &h)) {
        SelectText(live_, w, h);
        if (!(stillFlags_ & kStillListOwn)) SelectText(snap_, w, h);
      }
    }
  }
  // Changes in none of these bits leave the enabled states alone.
  if (!(bits & 0xE1D)) return;
  PreviewInputs in;
  // The rules see the whole current state and not just the changed bits, which is why the set
  // argument isn't needed.
  in.mask = context_.stateMask;
  in.kind = context_.kind;
  in.hasCamera = context_.kind != kKindNone;
  in.hasCapture = context_.captureHandle != nullptr;
  in.stillFlags = stillFlags_;
  in.liveHasItems = live_ && !live_->IsEmpty();
  in.useStill = context_.kind == kKindUvc && UseStillResolution();
  in.quickSaveMode = QuickSaveMode();
  const PreviewEnables e = PreviewEnablesFor(in);
  // Without a capture handle the lists keep the state RefreshFromCamera gave them; the two buttons
  // are updated in either case.
  if (in.hasCapture) {
    if (live_) live_->Enable(e.live);
    if (snap_) snap_->Enable(e.snapList);
    if (formatList_) formatList_->Enable(e.format);
  }
  if ((bits & kStateRecording) && in.quickSaveMode != kQuickSaveRecord) {
    // The recording has started or stopped, so the request PressRecord sent is answered and the
    // button may be pressed again.
    recordPending_ = false;
    SetButtonImages((context_.stateMask & kStateRecording) != 0);
  }
  if (wxWindow* snap = FindWindow(kIdSnap)) snap->Enable(e.snap);
  if (wxWindow* record = FindWindow(kIdRecord)) record->Enable(e.record);
}

// Brings the lists back in line with a library camera whose settings were replaced; other kinds
// are left alone. The sizes are read from the camera, while the capture format goes back to its
// default.
void CCameraPreviewDlg::OnSettingsReloaded(std::uint8_t flag) {
  if (!flag || context_.kind != kKindLibrary || !context_.camera) return;
  auto* cam = static_cast<vondra::ICam*>(context_.camera);
  filling_ = true;
  unsigned index = 0;
  if (live_ && cam->get_eSize(&index) >= 0 && index < live_->GetCount()) live_->SetSelection(static_cast<int>(index));
  if (vondra::IStillImage* still = StillOf(cam)) {
    const int stills = still->get_StillResolutionNumber();
    unsigned stillIndex = 0;
    if (stills > 0 && still->get_eStillSize(&stillIndex) >= 0) {
      // With fewer still sizes than preview sizes the list is built anew. The flags and the
      // remembered row are cleared first, so that an old choice doesn't return.
      if (stills < cam->get_ResolutionNumber()) {
        stillFlags_ = 0;
        snapRemembered_ = -1;
        filledBefore_ = false;
        FillStillList();
      }
      // Applied after the refill, so the camera's still index replaces whatever row FillStillList
      // picked, as long as the list has such a row.
      if (snap_ && stillIndex < snap_->GetCount()) snap_->SetSelection(static_cast<int>(stillIndex));
    }
    still->Release();
  }
  // SelectComboByItemData writes to its last argument, so it gets a variable and not the constant.
  std::int32_t rgb24 = kCaptureRgb24;
  SelectComboByItemData(formatList_, formatData_, rgb24);
  format_ = kCaptureRgb24;
  if (context_.captureHandle) ravek_put_capture(context_.captureHandle, 0);
  // Stored as well, or the next start would bring back the format from before the reload.
  if (pane_ && pane_->Profile()) pane_->Profile()->WriteInt("CameraPreview", "eCapture", 0);
  CaptureFormatChanged();
  filling_ = false;
}

void CCameraPreviewDlg::PressSnap() {
  if (!pane_) return;
  const CameraPaneEnvironment& env = pane_->Environment();
  if (!env.liveCommand) return;
  // The live window makes the choice between a separate still and the picture on screen.
  env.liveCommand(QuickSaveMode() == kQuickSaveSnap ? kCmdQuickSave : kCmdCaptureImage);
}

void CCameraPreviewDlg::PressRecord() {
  if (!pane_) return;
  const CameraPaneEnvironment& env = pane_->Environment();
  if (!env.liveWindowExists || !env.liveWindowExists()) return;
  // Quick save leaves before the pending flag is touched, so it can be pressed repeatedly.
  if (QuickSaveMode() == kQuickSaveRecord) {
    if (env.liveCommand) env.liveCommand(kCmdQuickSave);
    return;
  }
  // A second press before the recording state has changed would send the command twice. The flag
  // is cleared by OnStateMask on a recording change, and by ResetCamera and RefreshFromCamera.
  if (recordPending_) return;
  recordPending_ = true;
  if (env.command) env.command(kCmdRecord);
}

}  // namespace lumavist::camerapane
