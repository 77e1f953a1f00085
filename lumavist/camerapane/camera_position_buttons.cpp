/*
 * Runs two groups of position buttons: a filter wheel, opened as a library device of its own, and
 * an objective nosepiece on a serial port. Both share a button row that shows one button per
 * position and marks the current one. The wheel is opened when a library camera attaches and its
 * position is then read once a second, while clicks write it. The nosepiece opens its port shortly
 * after its window is created and queues commands; its reports arrive on a worker thread and are
 * passed to the window's thread. The mark follows what the device reports, not the click.
 */
#include "camerapane/camera_position_buttons.h"

#include <cstring>
#include <string>

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/dialog_templates.h"
#include "camerapane/nose_brands.h"
#include "lorvan/lorvan.h"
#include "ui/error_boxes.h"
#include "ui/message_box.h"
#include "ui/name_dialogs.h"

namespace lumavist::camerapane {
namespace {

// The poll and open timers may share the number 1 because they belong to different dialogs. The
// open and retry timers share one dialog and must differ.
constexpr int kPollTimer = 1, kOpenTimer = 1, kRetryTimer = 2;

// Writes the template of the whole row, each button 20 wide and 24 after the one before: index 2
// starts at 4 + 48 = 52 and is labelled "3". The object name is the decimal control id by which
// the button is looked up later.
std::string Buttons(int top) {
  std::string xrc;
  for (std::size_t i = 0; i < kPositionButtonCount; ++i)
    xrc += "<object class=\"wxButton\" name=\"" + std::to_string(kPositionButtonIds[i]) + "\"><pos>" +
           std::to_string(4 + 24 * static_cast<int>(i)) + "," + std::to_string(top) +
           "</pos><size>20,24</size><label>" + std::to_string(i + 1) + "</label></object>\n";
  return xrc;
}

void LoadTemplates() {
  // The text is put together on the first call and kept, as both dialog constructors call this
  // function.
  static const std::string xrc = R"(
  <object class="wxPanel" name="LAYOUT_IDD_FW_FW">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,88</size>
    )" + Buttons(4) + R"(
    <object class="wxButton" name="1103"><pos>4,32</pos><size>104,24</size><label>Define...</label></object>
    <object class="wxButton" name="1758"><pos>112,32</pos><size>104,24</size><label>Calibrate</label></object>
    <object class="wxCheckBox" name="1059"><pos>6,62</pos><size>102,-1</size><label>Unidirectional</label></object>
    <object class="wxStaticText" name="1141"><pos>112,62</pos><size>104,-1</size><label></label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERANOSE_NOSE">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,62</size>
    )" + Buttons(4) + R"(
    <object class="wxButton" name="1065"><pos>4,32</pos><size>104,26</size><label>Options...</label></object>
    <object class="wxButton" name="1758"><pos>112,32</pos><size>104,26</size><label>Calibrate...</label></object>
  </object>)";
  LoadGroupTemplates("camerapane_positions.xrc", xrc.c_str());
}

// The mark: a small triangle pointing at the button's text; without `visible` the same
// space stays empty (the toolkit keeps a button's image once it has one).
wxBitmap MarkBitmap(int height, bool enabled, bool visible = true) {
  // The triangle is centred on the height: 20 gives mid 10 and the points (1,7), (6,10) and
  // (1,13). The minimum height of 8 keeps those points inside the bitmap.
  const int w = 8;
  wxBitmap bmp(w, std::max(height, 8), 32);
  bmp.UseAlpha();
  wxMemoryDC dc(bmp);
  dc.SetBackground(*wxTRANSPARENT_BRUSH);
  dc.Clear();
  const wxColour c = enabled ? wxColour(0, 120, 0) : wxColour(128, 128, 128);
  dc.SetPen(wxPen(c));
  dc.SetBrush(wxBrush(c));
  const int h = bmp.GetHeight(), mid = h / 2;
  const wxPoint tri[3] = {{1, mid - 3}, {6, mid}, {1, mid + 3}};
  if (visible) dc.DrawPolygon(3, tri);
  // The bitmap must be released from the drawing context before it is handed out for use on a
  // button.
  dc.SelectObject(wxNullBitmap);
  return bmp;
}

// The translated text names the port where it holds "%s" (never used as a format).
wxString OpenComText(const wxString& port) {
  wxString text = lorvan_string("ids_opencom");
  text.Replace("%s", port, false);
  return text;
}

// Holds the replacement for showing the slot dialog, empty by default. ScopedFwDefineHook sets it
// and OnDefine consults it.
FwDefineRunner& DefineRunner() {
  static FwDefineRunner runner;
  return runner;
}

}  // namespace

// Gives the zero-based position, one less than the button's default caption, or nothing for an id
// outside the row.
std::optional<std::size_t> PositionOfButton(int controlId) {
  for (std::size_t i = 0; i < kPositionButtonIds.size(); ++i)
    if (kPositionButtonIds[i] == controlId) return i;
  return std::nullopt;
}

// Spreads n equal buttons with a gap of left before, between and after them. For width 220, left 4
// and n 7 the button width is (220 - 32) / 7 = 26, and button 2 starts at 4 + 2 * 30 = 64. The
// remainder of the division stays at the right edge. n must not be zero, and a narrow dialog gives
// a negative width; Layout takes care of both.
RowSlot PositionButtonSlot(int dialogWidth, int left, int n, int k) {
  const int w = (dialogWidth - (n + 1) * left) / n;
  return {left + k * (w + left), w};
}

// ---- mark row --------------------------------------------------------------------------------

void MarkButtonRow::Bind(wxWindow* dialog) {
  for (std::size_t i = 0; i < kPositionButtonCount; ++i) {
    // A second binding keeps the buttons already bound.
    if (!buttons_[i]) buttons_[i] = dynamic_cast<wxButton*>(dialog->FindWindow(kPositionButtonIds[i]));
  }
  // The first button's template rectangle is kept once, before Layout moves it. Its x serves as
  // the gap, and its y and height apply to the whole row.
  if (buttons_[0] && first_.IsEmpty()) first_ = buttons_[0]->GetRect();
}

void MarkButtonRow::Layout(int n, int dialogWidth) {
  // The lower bound also protects the division in PositionButtonSlot.
  n = std::clamp(n, 1, static_cast<int>(kPositionButtonCount));
  for (int k = 0; k < static_cast<int>(kPositionButtonCount); ++k) {
    wxButton* b = buttons_[static_cast<std::size_t>(k)];
    if (!b) continue;
    // Surplus buttons are hidden, not destroyed, so a larger count can show them again.
    b->Show(k < n);
    if (k >= n) continue;
    const RowSlot s = PositionButtonSlot(dialogWidth, first_.x, n, k);
    // A dialog not yet given its width still gets buttons of a valid size.
    b->SetSize(s.x, first_.y, std::max(s.width, 1), first_.height);
  }
}

// Touches only buttons whose state changes, which keeps the call cheap for the status poll: moving
// the mark from 2 to 4 redraws those two. An index outside the row clears the mark everywhere.
void MarkButtonRow::Mark(int k) {
  for (std::size_t i = 0; i < kPositionButtonCount; ++i) {
    wxButton* b = buttons_[i];
    const bool want = static_cast<int>(i) == k;
    if (!b || marked_[i] == want) continue;
    marked_[i] = want;
    if (want) {
      // The image follows the button's present height less 4, so the row should have been laid out
      // before it is marked.
      const int h = std::max(b->GetClientSize().y - 4, 8);
      b->SetBitmap(MarkBitmap(h, true));
      b->SetBitmapDisabled(MarkBitmap(h, false));
      b->SetBitmapMargins(0, 0);
    } else {
      const int h = std::max(b->GetClientSize().y - 4, 8);
      b->SetBitmap(MarkBitmap(h, true, false));
      b->SetBitmapDisabled(MarkBitmap(h, false, false));
    }
    b->Refresh();
  }
}

// ---- filter wheel ----------------------------------------------------------------------------

CCameraFwDlg::CCameraFwDlg(const CameraPaneContext& c) : COptionDlgBase(c), poll_(this, kPollTimer) {
  LoadTemplates();
  // The other position buttons get no anchor, because the row computes all their places itself in
  // Layout.
  AddAnchor(kPositionButtonIds[0], 0);
  AddAnchor(kIdDefine, kAnchorHalfStretch);
  AddAnchor(kIdUnidirectional, kAnchorHalfStretch);
  AddAnchor(kIdReset, kAnchorHalfRight);
  AddAnchor(kIdStatus, kAnchorHalfRight);
}

CCameraFwDlg::~CCameraFwDlg() {
  poll_.Stop();
  CloseWheel();
}

const settings::Profile* CCameraFwDlg::Profile() const { return pane_ ? pane_->Profile() : nullptr; }

// Without a stored value the wheel has 7 slots and turns in one direction. The row must be bound
// first, since captions and layout reach the buttons through it.
void CCameraFwDlg::OnDialogCreated() {
  const settings::Profile* profile = Profile();
  slots_ = WheelSlotCount(profile ? profile->GetInt("Fw", "Slot", 7) : 7);
  if (wxCheckBox* one = Check(kIdUnidirectional)) one->SetValue(!profile || profile->GetInt("Fw", "Dir", 1) != 0);
  row_.Bind(this);
  SetButtonCaptions();
  row_.Layout(slots_, GetClientSize().x);
  for (std::size_t i = 0; i < kPositionButtonCount; ++i)
    Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { MoveToSlot(i); }, kPositionButtonIds[i]);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefine(); }, kIdDefine);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnResetWheel(); }, kIdReset);
  // Only the profile is written here. The wheel learns of the direction with the next move, when
  // MoveToSlot reads the box.
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    wxCheckBox* one = Check(kIdUnidirectional);
    if (const settings::Profile* p = Profile(); p && one) p->WriteInt("Fw", "Dir", one->GetValue() ? 1 : 0);
  }, kIdUnidirectional);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (wheel_) UpdateWheelStatus();
  }, kPollTimer);
  UpdateWheelButtons();
}

void CCameraFwDlg::Relayout() {
  // The base class goes first, so that the row has the last word on where the buttons stand.
  COptionDlgBase::Relayout();
  row_.Layout(slots_, GetClientSize().x);
}

void CCameraFwDlg::SetButtonCaptions() {
  const settings::Profile* profile = Profile();
  for (std::size_t i = 0; i < kPositionButtonCount; ++i) {
    // Profile keys count from 0 and captions from 1: an unnamed slot 0, key "Name0", shows "1".
    const wxString name = profile ? profile->GetString("Fw", wxString::Format("Name%u", static_cast<unsigned>(i))) : wxString();
    if (wxButton* b = row_.Button(i)) b->SetLabel(name.empty() ? wxString::Format("%u", static_cast<unsigned>(i + 1)) : name);
  }
}

void CCameraFwDlg::UpdateWheelButtons() {
  for (std::size_t i = 0; i < kPositionButtonCount; ++i)
    EnableControl(kPositionButtonIds[i], wheel_ && static_cast<std::int32_t>(i) < slots_);
  EnableControl(kIdDefine, wheel_ != nullptr);
  EnableControl(kIdReset, wheel_ != nullptr);
}

// Runs at each camera change. A library camera makes the dialog look for a wheel again, even when
// one is held; any other state lets the wheel go. The status is refreshed at once instead of at
// the next tick.
void CCameraFwDlg::RefreshFromCamera() {
  if (context_.captureHandle && context_.kind == kKindLibrary) {
    OpenWheel();
  } else if (wheel_) {
    CloseWheel();
  }
  UpdateWheelButtons();
  UpdateWheelStatus();
}

void CCameraFwDlg::OpenWheel() {
  const AccessoryServices* services = pane_ ? &pane_->Environment().accessories : nullptr;
  const EnumDevicesFn enumDevices = pane_ ? pane_->Environment().enumDevices : nullptr;
  // Without these services nothing can be opened, and a wheel already held is left as it is.
  if (!services || !enumDevices || !services->openDevice) return;
  static DeviceEntry entries[VONDRA_MAX_DEVICES];
  const unsigned n = enumDevices(entries);
  const DeviceEntry* found = nullptr;
  // The first listed device with the filter wheel flag is taken. The loop is bounded by the array
  // size as well as by the reported count.
  for (unsigned i = 0; i < n && i < VONDRA_MAX_DEVICES && !found; ++i)
    if (entries[i].model && (entries[i].model->flags & VONDRA_FLAG_FILTER_WHEEL)) found = &entries[i];
  if (!found) return;
  // A wheel already held is closed before the new one replaces it: no wheel without an owner.
  CloseWheel();
  vondra::ICam* wheel = services->openDevice(found->id);
  if (!wheel) return;
  wheel_ = wheel;
  // Kept beside the wheel so that CloseWheel, also called from the destructor, needs nothing from
  // the pane.
  closeWheel_ = services->closeDevice;
  int count = 0;
  // When both reads succeed the wheel's own slot count wins and is stored in the profile.
  // Otherwise the count goes the other way and the wheel is told what the profile holds.
  if (wheel_->get_Option(access::kOptionFilterWheelProbe, nullptr) >= 0 &&
      wheel_->get_Option(kOptionFilterWheelSlots, &count) >= 0) {
    const std::int32_t known = WheelSlotCount(count);
    if (const settings::Profile* p = Profile()) p->WriteInt("Fw", "Slot", static_cast<std::uint32_t>(known));
    if (known != slots_) {
      slots_ = known;
      row_.Layout(slots_, GetClientSize().x);
      Refresh();
    }
  } else {
    wheel_->putAccessoryOption(kOptionFilterWheelSlots, slots_);
  }
  poll_.Start(1000);
}

// Can be called at any time: with no wheel it only stops the poll. Clearing the pointer keeps a
// second call from closing the same device twice.
void CCameraFwDlg::CloseWheel() {
  poll_.Stop();
  if (wheel_ && closeWheel_)
    closeWheel_(wheel_);
  else if (wheel_)
    wheel_->close();
  wheel_ = nullptr;
}

// Only these two results mean the wheel is gone; after any other failure it stays open and the
// next poll tries again. Afterwards wheel_ may be null, so callers must test it before using it
// again.
void CCameraFwDlg::CheckWheelLost(HRESULT hr) {
  if (hr != kWheelGone1 && hr != kWheelGone2) return;
  CloseWheel();
  for (int id : kPositionButtonIds) EnableControl(id, false);
  EnableControl(kIdDefine, false);
  EnableControl(kIdReset, false);
}

void CCameraFwDlg::MoveToSlot(std::size_t slot) {
  if (!wheel_) return;
  wxCheckBox* one = Check(kIdUnidirectional);
  const HRESULT hr = wheel_->putAccessoryOption(kOptionFilterWheelPosition, FilterWheelSlotValue(slot, one && one->GetValue()));
  // The lost check comes before the error box, so the poll is already stopped and the device
  // released while the box is open.
  CheckWheelLost(hr);
  if (hr < 0) ui::ShowSystemError(this, static_cast<std::uint32_t>(hr));
}

void CCameraFwDlg::OnResetWheel() {
  if (!wheel_) return;
  const HRESULT hr = wheel_->putAccessoryOption(kOptionFilterWheelPosition, kWheelReset);
  CheckWheelLost(hr);
  if (hr < 0)
    ui::ShowSystemError(this, static_cast<std::uint32_t>(hr));
  else
    UpdateWheelStatus();
}

// A successful read of -1 means the wheel is turning: the status says so and the mark stays on the
// last slot. A read of 3 means idle and marks the fourth button.
void CCameraFwDlg::UpdateWheelStatus() {
  wxString state;
  if (!wheel_) {
    state = lorvan_string("ids_ioctrlnc");
  } else {
    int position = -1;
    const HRESULT hr = wheel_->get_Option(kOptionFilterWheelPosition, &position);
    CheckWheelLost(hr);
    if (hr < 0) {
      state = lorvan_string("ids_error");
    } else {
      state = lorvan_string(position == -1 ? "ids_motion" : "ids_idle");
      if (position >= 0) row_.Mark(position);
    }
  }
  SetText(kIdStatus, lorvan_string("ids_st") + ": " + state);
}

void CCameraFwDlg::OnDefine() {
  CFwDlg dlg(this, Profile(), slots_);
  std::optional<std::int32_t> chosen;
  if (DefineRunner()) {
    chosen = DefineRunner()(dlg);
  } else if (dlg.ShowModal() == wxID_OK) {
    chosen = dlg.Slots();
  }
  if (!chosen) return;
  // The slot dialog saves names itself, so the captions are refreshed before the count is
  // compared; a mere renaming ends at the next line.
  SetButtonCaptions();
  if (*chosen == slots_) return;
  slots_ = *chosen;
  if (const settings::Profile* p = Profile()) p->WriteInt("Fw", "Slot", static_cast<std::uint32_t>(slots_));
  row_.Layout(slots_, GetClientSize().x);
  Refresh();
  UpdateWheelButtons();
  // The poll goes on while the slot dialog is open and may have closed the wheel meanwhile, so it
  // is tested again here.
  if (wheel_) {
    const HRESULT hr = wheel_->putAccessoryOption(kOptionFilterWheelSlots, slots_);
    CheckWheelLost(hr);
    if (hr < 0) ui::ShowSystemError(this, static_cast<std::uint32_t>(hr));
  }
}

// ---- slot dialog -----------------------------------------------------------------------------

CFwDlg::CFwDlg(wxWindow* parent, const settings::Profile* profile, std::int32_t slots)
    : wxDialog(parent, wxID_ANY, lorvan_string("ids_fw"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      profile_(profile),
      slots_(WheelSlotCount(slots)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  count_ = new wxChoice(this, kIdCount);
  for (const char* n : {"5", "7", "8"}) count_->Append(n);
  row->Add(count_, 1, wxALL, 4);
  rename_ = new wxButton(this, kIdRename, lorvan_string("ids_rename"));
  row->Add(rename_, 0, wxALL, 4);
  top->Add(row, 0, wxEXPAND);
  list_ = new wxListCtrl(this, kIdList, wxDefaultPosition, wxSize(260, 200), wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
  list_->AppendColumn(lorvan_string("ids_index"), wxLIST_FORMAT_LEFT, 80);
  list_->AppendColumn(lorvan_string("ids_name"), wxLIST_FORMAT_CENTRE, 170);
  top->Add(list_, 1, wxEXPAND | wxALL, 4);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_CENTRE | wxALL, 4);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_FW");
  // Items 0, 1 and 2 stand for 5, 7 and 8 slots, with 7 for anything else. The selection has to be
  // set before OnSlotCountChange, which reads it to fill the list.
  count_->SetSelection(slots_ == 5 ? 0 : slots_ == 8 ? 2 : 1);
  rename_->Enable(false);
  OnSlotCountChange();
  count_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSlotCountChange(); });
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { rename_->Enable(list_->GetSelectedItemCount() == 1); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent&) { rename_->Enable(list_->GetSelectedItemCount() == 1); });
  // Shared by the button and by activating a row. The name dialog starts with the row's present
  // text, and cancelling it changes nothing.
  const auto rename = [this] {
    const long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0) return;
    ui::CNameDlg dlg(list_->GetItemText(row, 1), 0, false, this);
    if (dlg.ShowModal() == wxID_OK) RenameSelected(dlg.name);
  };
  rename_->Bind(wxEVT_BUTTON, [rename](wxCommandEvent&) { rename(); });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [rename](wxListEvent&) { rename(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Accept(); }, wxID_OK);
}

void CFwDlg::OnSlotCountChange() {
  const int item = count_->GetSelection();
  // Rows are only added or removed at the end, so edited names of the remaining rows survive.
  // Going from 7 to 5 and back drops the last two rows and then reads their names from the
  // profile, losing unsaved edits.
  slots_ = item == 0 ? 5 : item == 2 ? 8 : 7;
  while (list_->GetItemCount() > slots_) list_->DeleteItem(list_->GetItemCount() - 1);
  while (list_->GetItemCount() < slots_) {
    const long i = list_->GetItemCount();
    list_->InsertItem(i, wxString::Format("%ld", i + 1));
    list_->SetItem(i, 1, profile_ ? profile_->GetString("Fw", wxString::Format("Name%ld", i)) : wxString());
  }
}

void CFwDlg::RenameSelected(const wxString& name) {
  const long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  // Changes the list only. The profile is written in Accept, so cancelling the dialog discards the
  // new name.
  if (row >= 0) list_->SetItem(row, 1, name);
}

void CFwDlg::Accept() {
  OnSlotCountChange();
  // Names of slots beyond the count stay in the profile.
  for (long i = 0; i < slots_ && profile_; ++i)
    profile_->WriteString("Fw", wxString::Format("Name%ld", i), list_->GetItemText(i, 1));
  // EndModal is valid only for a dialog shown modally. A runner that never showed it modally still
  // gets the return code.
  if (IsModal())
    EndModal(wxID_OK);
  else
    SetReturnCode(wxID_OK);
}

// The former runner is kept and put back by the destructor, so nested hooks must end in reverse
// order of their creation.
ScopedFwDefineHook::ScopedFwDefineHook(FwDefineRunner runner) : previous_(std::move(DefineRunner())) {
  DefineRunner() = std::move(runner);
}
ScopedFwDefineHook::~ScopedFwDefineHook() { DefineRunner() = std::move(previous_); }

// ---- nosepiece -------------------------------------------------------------------------------

CCameraNoseDlg::CCameraNoseDlg(const CameraPaneContext& c)
    : COptionDlgBase(c), open_(this, kOpenTimer), retry_(this, kRetryTimer) {
  LoadTemplates();
  AddAnchor(kPositionButtonIds[0], 0);
  AddAnchor(kIdOptions, kAnchorHalfStretch);
  AddAnchor(kIdCalibrate, kAnchorHalfRight);
}

// Both timers stop first so that neither can open the port again. The port's callback captures
// this dialog, so the port has to be closed before the dialog goes away.
CCameraNoseDlg::~CCameraNoseDlg() {
  open_.Stop();
  retry_.Stop();
  ClosePort();
}

// Null covers a missing pane, a list not in use and an empty one, so callers need one test. The
// list is fetched at each call and must not be kept across changes.
const settings::NoseList* CCameraNoseDlg::List() const {
  const settings::NoseList* list = pane_ ? pane_->Environment().accessories.noseList : nullptr;
  return list && list->InUse() && !list->objectives.empty() ? list : nullptr;
}

bool CCameraNoseDlg::SpeaksProtocol() const {
  const settings::NoseList* list = List();
  // An unknown vendor yields an empty optional, which never equals the wanted one. The port may
  // still open for such a list, but no commands are sent and reports are ignored.
  return list && FindNoseProtocol(list->vendor.utf8_string()) == std::optional<std::string>(kNoseSerialVendor);
}

bool CCameraNoseDlg::Calibrating() const {
  const AccessoryServices* services = pane_ ? &pane_->Environment().accessories : nullptr;
  return services && services->editorOpen && services->editorOpen();
}

void CCameraNoseDlg::OnCalibrate() {
  const settings::NoseList* list = List();
  const AccessoryServices* services = pane_ ? &pane_->Environment().accessories : nullptr;
  const bool live = pane_ && pane_->Environment().liveWindowExists && pane_->Environment().liveWindowExists();
  if (!list || !live || !services || !services->calibrateObjective) return;
  // The range is checked while the index is still signed; a negative one would turn into a huge
  // unsigned index in the call below.
  if (list->current < 0 || list->current >= static_cast<std::int32_t>(list->objectives.size())) return;
  services->calibrateObjective(static_cast<std::size_t>(list->current));
}

// Until the dialog is ready, or while an error box is open, the attempt is left to the retry
// timer. Attempts caused by an arrival are silent: the new device may have nothing to do with the
// nosepiece.
void CCameraNoseDlg::OnDeviceArrival() {
  if (!List()) return;
  if (!ready_) {
    retry_.Start(1000);
    return;
  }
  if (!port_.IsOpen()) OpenPort(true);
}

// The new list may name another port, and OpenPort does nothing while one is open, so the old port
// is closed first.
void CCameraNoseDlg::OnListChanged() {
  ClosePort();
  UpdateButtonCaptions();
  UpdateButtons();
  if (List()) OpenPort(false);
}

void CCameraNoseDlg::OnDialogCreated() {
  row_.Bind(this);
  for (std::size_t i = 0; i < kPositionButtonCount; ++i)
    Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { MoveToPosition(i); }, kPositionButtonIds[i]);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (pane_ && pane_->Environment().command) pane_->Environment().command(kOpenEditorCommand);
  }, kIdOptions);
  // With no list in use the timer keeps running, so a list that appears later is picked up at a
  // following tick. OpenPort stops it.
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    ready_ = true;
    if (List()) OpenPort(false);
  }, kOpenTimer);
  // Ticks once a second until the dialog is ready, then makes a single silent attempt.
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (!ready_) return;
    retry_.Stop();
    if (List() && !port_.IsOpen()) OpenPort(true);
  }, kRetryTimer);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCalibrate(); }, kIdCalibrate);
  UpdateButtonCaptions();
  UpdateButtons();
  open_.Start(1000);
}

void CCameraNoseDlg::Relayout() {
  COptionDlgBase::Relayout();
  UpdateButtonCaptions();
}

void CCameraNoseDlg::UpdateButtonCaptions() {
  const settings::NoseList* list = List();
  // Objectives beyond the number of buttons get none. With no list the row keeps its former layout
  // and captions, and UpdateButtons disables it.
  const std::size_t n = list ? std::min(list->objectives.size(), kPositionButtonCount) : 0;
  if (n > 0) row_.Layout(static_cast<int>(n), GetClientSize().x);
  for (std::size_t i = 0; i < n; ++i)
    if (wxButton* b = row_.Button(i)) b->SetLabel(list->objectives[i].name);
  Refresh();
}

void CCameraNoseDlg::UpdateButtons() {
  const settings::NoseList* list = List();
  const std::size_t n = list ? std::min(list->objectives.size(), kPositionButtonCount) : 0;
  for (std::size_t i = 0; i < kPositionButtonCount; ++i) EnableControl(kPositionButtonIds[i], port_.IsOpen() && i < n);
  const bool live = pane_ && pane_->Environment().liveWindowExists && pane_->Environment().liveWindowExists();
  EnableControl(kIdCalibrate, port_.IsOpen() && live && !Calibrating());
}

void CCameraNoseDlg::OpenPort(bool silent) {
  open_.Stop();
  const settings::NoseList* list = List();
  if (!list || port_.IsOpen()) return;
  const wxString name = list->port;
  // The worker only queues the notices; they are handled here, on this thread.
  const int error = port_.Open(name.utf8_string(), [this](int e) {
    if (e == 0)
      CallAfter([this] { OnPortData(); });
    else
      CallAfter([this, e] { OnPortError(e); });
  });
  if (error != 0) {
    if (!silent) {
      // Events still arrive while the box is open. Clearing the flag makes a device arrival wait
      // for the retry timer instead of starting another attempt behind the box.
      ready_ = false;
      ui::ShowMessageBox(this,
                         lorvan_string("ids_noseerr") + "\r\n" + OpenComText(name) +
                             "\r\n" + wxString::FromUTF8(std::strerror(error)),
                         wxOK | wxICON_WARNING);
      ready_ = true;
    }
    return;
  }
  UpdateButtons();
  // Asks for the present position, so the mark can be set before anything is moved.
  if (SpeaksProtocol()) port_.Queue(NosepieceQueryCommand());
}

void CCameraNoseDlg::ClosePort() {
  // Remembered before closing, so the controls are touched only if the state really changed and
  // the window exists.
  const bool wasOpen = port_.IsOpen();
  port_.Close();
  if (wasOpen && IsCreated()) UpdateButtons();
}

// Only sends the command to a motorised nosepiece. The mark and the current objective change when
// its report reaches OnPortData.
void CCameraNoseDlg::MoveToPosition(std::size_t position) {
  const settings::NoseList* list = List();
  if (!list || !list->electric || !port_.IsOpen() || !SpeaksProtocol()) return;
  port_.Queue(NosepieceMoveCommand(position));
}

void CCameraNoseDlg::OnPortData() {
  // The port may have been closed between the worker's notice and this call. A known protocol also
  // implies a pane and a list, which the lines below use without a test.
  if (!SpeaksProtocol() || !port_.IsOpen()) return;
  const AccessoryServices& services = pane_->Environment().accessories;
  settings::NoseList* list = services.noseList;
  bool changed = false;
  port_.WithReceived([&](std::vector<std::uint8_t>& buffer) {
    ParseNoseReports(buffer, [&](int n) {
      // Reports count from 1: a report of 3 sets the current objective to index 2 and marks the
      // third button. Numbers outside the list are ignored.
      if (n < 1 || n > static_cast<int>(list->objectives.size())) return;
      const std::int32_t k = n - 1;
      if (list->current != k) {
        list->current = k;
        changed = true;
      }
      row_.Mark(k);
    });
  });
  // Called once after the whole batch and outside the buffer access, however many reports changed
  // the position.
  if (changed && services.objectiveChanged) services.objectiveChanged();
}

// The port is closed and the buttons disabled before the box opens, so nothing can be sent
// meanwhile. The port is not reopened here; a device arrival or a changed list does that.
void CCameraNoseDlg::OnPortError(int error) {
  ready_ = false;
  ClosePort();
  UpdateButtons();
  wxString text = lorvan_string("ids_noseerr");
  if (error != 0) text += "\r\n" + wxString::FromUTF8(std::strerror(error));
  ui::ShowMessageBox(this, text, wxOK | wxICON_WARNING);
  ready_ = true;
}

void NoseDeviceArrival(CameraPaneWindow& pane) {
  // Nothing happens when the pane gives no nosepiece dialog or its window is not created yet; such
  // a dialog starts its own open timer on creation.
  if (auto* nose = dynamic_cast<CCameraNoseDlg*>(pane.Dialog(DialogClass::Nose)); nose && nose->IsCreated())
    nose->OnDeviceArrival();
}

void NoseListChanged(CameraPaneWindow& pane) {
  if (auto* nose = dynamic_cast<CCameraNoseDlg*>(pane.Dialog(DialogClass::Nose)); nose && nose->IsCreated())
    nose->OnListChanged();
}

// Registers makers instead of dialogs, so neither is constructed until its maker is called with a
// context.
void RegisterPositionDialogs(CameraDialogMakers& makers) {
  makers.Register(DialogClass::Fw, [](const CameraPaneContext& c) { return new CCameraFwDlg(c); });
  makers.Register(DialogClass::Nose, [](const CameraPaneContext& c) { return new CCameraNoseDlg(c); });
}

}  // namespace lumavist::camerapane
