/*
 * Drives the focus, aperture, zoom and focus-motor groups of the camera pane, over a library
 * camera, a network camera or a capture handle as the context's kind says. Each group binds its
 * controls once in OnDialogCreated, and RefreshFromCamera then takes the ranges and state of the
 * current camera, or disables the controls when the camera lacks the feature. User actions write
 * to the camera and update the display at once, while timers and OnCameraParam bring back the
 * changes the camera makes itself. Flags such as active_ and focusFollows_ decide whether such a
 * reading may move a slider the user has just touched. Typed positions, distances and zoom factors
 * pass through one entry dialog, and held plus and minus buttons repeat through CRepeatButton.
 */
#include "camerapane/focus_groups.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <span>

#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/dialog_templates.h"
#include "lorvan/lorvan.h"
#include "ravek/ravek.h"
#include "settings/profile.h"
#include "ui/message_box.h"
#include "vondra/options.h"

namespace lumavist::camerapane {
namespace {

// Four layouts in one resource text, with the controls named by number. The numbers have to agree
// with the kId constants the groups pass to FindWindow. The same number serves different controls
// in different panels (1131 is an aperture, a zoom and a motor button), which works because each
// group looks up ids within its own window.
constexpr const char* kTemplates = R"(
  <object class="wxPanel" name="LAYOUT_IDD_CAMERAAF_EFL">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,240</size>
    <object class="wxStaticText" name="1750"><pos>8,10</pos><label>Lens:</label></object>
    <object class="wxTextCtrl" name="1751"><pos>46,6</pos><size>104,-1</size><style>wxTE_READONLY</style></object>
    <object class="wxButton" name="1758"><pos>154,4</pos><size>60,26</size><label>Calibrate</label></object>
    <object class="wxStaticText" name="1749"><pos>8,40</pos><label>EFL:</label></object>
    <object class="wxTextCtrl" name="1755"><pos>46,36</pos><size>60,-1</size><style>wxTE_READONLY</style></object>
    <object class="wxStaticText" name="1752"><pos>112,40</pos><label>MF/AF:</label></object>
    <object class="wxTextCtrl" name="1753"><pos>160,36</pos><size>54,-1</size><style>wxTE_READONLY</style></object>
    <object class="wxStaticText" name="2001"><pos>8,68</pos><label>F#</label></object>
    <object class="wxStaticText" name="1186"><pos>40,68</pos><size>40,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1336"><pos>100,68</pos><size>40,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1145"><pos>170,68</pos><size>40,-1</size><label>0</label></object>
    <object class="wxButton" name="1063"><pos>8,84</pos><size>30,32</size><label>-</label><style>wxBU_EXACTFIT</style></object>
    <object class="wxSlider" name="1762"><pos>42,84</pos><size>136,32</size><style>wxSL_HORIZONTAL</style></object>
    <object class="wxButton" name="1131"><pos>184,84</pos><size>30,32</size><label>+</label><style>wxBU_EXACTFIT</style></object>
    <object class="wxStaticText" name="1104"><pos>8,122</pos><label>Focus</label></object>
    <object class="wxStaticText" name="1177"><pos>50,122</pos><size>40,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1182"><pos>100,122</pos><size>40,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1141"><pos>170,122</pos><size>40,-1</size><label>0</label></object>
    <object class="wxButton" name="1101"><pos>8,140</pos><size>30,32</size><label>-</label><style>wxBU_EXACTFIT</style></object>
    <object class="wxSlider" name="1585"><pos>42,140</pos><size>136,32</size><style>wxSL_HORIZONTAL</style></object>
    <object class="wxButton" name="1092"><pos>184,140</pos><size>30,32</size><label>+</label><style>wxBU_EXACTFIT</style></object>
    <object class="wxStaticText" name="1748"><pos>8,182</pos><label>Mode</label></object>
    <object class="wxRadioButton" name="1587"><pos>46,180</pos><label>Manual</label><style>wxRB_GROUP</style></object>
    <object class="wxRadioButton" name="1586"><pos>112,180</pos><label>Auto</label></object>
    <object class="wxButton" name="1570"><pos>160,176</pos><size>54,26</size><label>Once</label></object>
    <object class="wxCheckBox" name="1764"><pos>8,212</pos><label>WD(cm)</label></object>
    <object class="wxStaticText" name="1747"><pos>92,214</pos><label>Near</label></object>
    <object class="wxTextCtrl" name="1039"><pos>122,210</pos><size>36,-1</size></object>
    <object class="wxStaticText" name="1746"><pos>162,214</pos><label>Far</label></object>
    <object class="wxTextCtrl" name="1041"><pos>180,210</pos><size>34,-1</size></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERAAF_AF">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,180</size>
    <object class="wxRadioButton" name="1586"><pos>8,8</pos><label>Auto</label><style>wxRB_GROUP</style></object>
    <object class="wxRadioButton" name="1587"><pos>8,32</pos><label>Manual</label></object>
    <object class="wxButton" name="1570"><pos>8,60</pos><size>110,26</size><label>Once</label></object>
    <object class="wxButton" name="1556"><pos>8,92</pos><size>110,26</size><label>Conjugate Calibration</label></object>
    <object class="wxStaticText" name="1584"><pos>8,128</pos><label>C-Mount 0mm</label></object>
    <object class="wxButton" name="1600"><pos>8,148</pos><size>90,24</size><style>wxBU_RIGHT|wxBORDER_NONE</style><label>0</label></object>
    <object class="wxButton" name="1602"><pos>100,148</pos><size>50,24</size><style>wxBU_LEFT|wxBORDER_NONE</style><label>0</label></object>
    <object class="wxStaticText" name="1581"><pos>124,8</pos><label>mm</label></object>
    <object class="wxStaticText" name="1604"><pos>124,26</pos><label>0</label></object>
    <object class="wxSlider" name="1585"><pos>160,6</pos><size>24,140</size><style>wxSL_VERTICAL</style></object>
    <object class="wxStaticText" name="1605"><pos>124,110</pos><label>0</label></object>
    <object class="wxStaticText" name="1582"><pos>124,128</pos><label>mm</label></object>
    <object class="wxButton" name="1092"><pos>188,6</pos><size>26,24</size><label>+</label><style>wxBU_EXACTFIT</style></object>
    <object class="wxButton" name="1101"><pos>188,122</pos><size>26,24</size><label>-</label><style>wxBU_EXACTFIT</style></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERAAF_AFDM">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,200</size>
    <object class="wxStaticText" name="1183"><pos>8,6</pos><label>Zoom</label></object>
    <object class="wxButton" name="1131"><pos>8,24</pos><size>26,24</size><label>+</label><style>wxBU_EXACTFIT</style></object>
    <object class="wxSlider" name="1726"><pos>8,50</pos><size>26,100</size><style>wxSL_VERTICAL</style></object>
    <object class="wxButton" name="1063"><pos>8,152</pos><size>26,24</size><label>-</label><style>wxBU_EXACTFIT</style></object>
    <object class="wxButton" name="1177"><pos>38,152</pos><size>50,24</size><style>wxBORDER_NONE</style><label>0</label></object>
    <object class="wxRadioButton" name="1586"><pos>96,24</pos><label>Auto</label><style>wxRB_GROUP</style></object>
    <object class="wxRadioButton" name="1587"><pos>96,48</pos><label>Manual</label></object>
    <object class="wxButton" name="1570"><pos>96,76</pos><size>70,26</size><label>Once</label></object>
    <object class="wxButton" name="1251"><pos>96,108</pos><size>70,26</size><label>Reset</label></object>
    <object class="wxStaticText" name="1182"><pos>180,6</pos><label>Focus</label></object>
    <object class="wxButton" name="1092"><pos>186,24</pos><size>26,24</size><label>+</label><style>wxBU_EXACTFIT</style></object>
    <object class="wxSlider" name="1585"><pos>186,50</pos><size>26,100</size><style>wxSL_VERTICAL</style></object>
    <object class="wxButton" name="1101"><pos>186,152</pos><size>26,24</size><label>-</label><style>wxBU_EXACTFIT</style></object>
    <object class="wxButton" name="1141"><pos>140,152</pos><size>44,24</size><style>wxBORDER_NONE</style><label>0</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERAMOTOR_MOTOR">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,126</size>
    <object class="wxStaticText" name="1102"><pos>8,14</pos><label>Coarse:</label></object>
    <object class="wxButton" name="1092"><pos>70,8</pos><size>30,26</size><label>+</label><style>wxBU_EXACTFIT</style></object>
    <object class="wxButton" name="1101"><pos>104,8</pos><size>30,26</size><label>-</label><style>wxBU_EXACTFIT</style></object>
    <object class="wxStaticText" name="1103"><pos>8,52</pos><label>Medium:</label></object>
    <object class="wxButton" name="1131"><pos>70,46</pos><size>30,26</size><label>+</label><style>wxBU_EXACTFIT</style></object>
    <object class="wxButton" name="1063"><pos>104,46</pos><size>30,26</size><label>-</label><style>wxBU_EXACTFIT</style></object>
    <object class="wxStaticText" name="1105"><pos>8,90</pos><label>Fine:</label></object>
    <object class="wxButton" name="1097"><pos>70,84</pos><size>30,26</size><label>+</label><style>wxBU_EXACTFIT</style></object>
    <object class="wxButton" name="1111"><pos>104,84</pos><size>30,26</size><label>-</label><style>wxBU_EXACTFIT</style></object>
    <object class="wxSlider" name="1585"><pos>180,6</pos><size>30,110</size><style>wxSL_VERTICAL</style></object>
  </object>)";

// A function-local static, so it exists from the first use whatever the order in which other
// globals are built. It stays empty until SetKeyboardSpeedSource fills it, and ArmRepeat has to
// cope with that.
std::function<std::optional<int>()>& KeyboardSpeedSource() {
  static std::function<std::optional<int>()> source;
  return source;
}

// OnStateMask tests this bit to choose the moment at which the lens group's entries are saved.
constexpr std::uint32_t kStateCameraClosedBit = 0x40;
// The groups' timers: the lens poll and the two settle timers; the auto-focus group's start
// and its his poll.
constexpr int kTimerPoll = 2, kTimerFocusSettle = 3, kTimerApertureSettle = 4, kTimerStart = 2, kTimerHisPoll = 1;
// The lens bit is required for all three camera kinds, while the focus-distance flag counts for
// network cameras and kHisFocus for capture handles.
constexpr std::uint32_t kFamilyLens = access::kFamilyWorkingDistance;
constexpr std::uint32_t kNetFocusDistance = TARNELM_FLAG_AUTO_FOCUS;
constexpr std::uint32_t kHisFocus = access::kFamilyHisAutoFocus;
// Network parameters and his properties of the lens group.
constexpr std::uint32_t kParaLensMode = 42, kParaWd = 48, kParaNear = 49, kParaFar = 50, kParaLensFocus = 25,
                        kParaAperture = 44;
// These mirror the network parameters above one for one, so a setting added for one kind needs its
// number for the other kind too.
constexpr std::int32_t kHisLensMode = 54, kHisWd = 62, kHisNear = 63, kHisFar = 64, kHisLensFocus = 58,
                       kHisAperture = 57;
// The record's focus-distance calibration (parameter 29: distance at the lowest and the highest position).
constexpr std::size_t kNetDistanceEntry = 29;

// The cast makes the argument fit %lld on platforms where std::int64_t is a long.
wxString Number(std::int64_t v) { return wxString::Format("%lld", static_cast<long long>(v)); }

// Writes to an edit or to a labelled control, whichever has the id; a missing id is ignored.
void SetField(wxWindow* dialog, int id, const wxString& text) {
  wxWindow* w = dialog->FindWindow(id);
  // ChangeValue sends no text event, unlike SetValue, so a polled value does not look like typing.
  // A label that already has the text is left alone.
  if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) edit->ChangeValue(text);
  else if (w && w->GetLabel() != text) w->SetLabel(text);
}

}  // namespace

// ---- entry dialogs ------------------------------------------------------------------------------

namespace {

FocusEntryRunner& EntryRunner() {
  static FocusEntryRunner runner;
  return runner;
}

// An installed runner gets the dialog unshown, and its answer counts as OK or Cancel. The dialog's
// value changes in Accept alone, so a runner that wants another value has to go through an
// accepted entry.
bool RunEntry(CFocusEntryDlg& dialog) {
  if (const FocusEntryRunner& runner = EntryRunner()) return runner(dialog);
  return dialog.ShowModal() == wxID_OK;
}

// The position entry of a focus slider reflected about `highest`: the slider moved to the
// accepted position, or nothing when the entry was cancelled or left the position as it was.
std::optional<std::int32_t> EnterSliderPosition(wxWindow* parent, wxSlider& s, std::int32_t lowest,
                                                std::int32_t highest) {
  // The slider runs opposite to the position, because a vertical wxSlider has its minimum at the
  // top. With highest 1000, a slider at 300 means position 700; entering 650 moves the slider to
  // 350.
  const std::int32_t current = highest - s.GetValue();
  CFocusEntryDlg entry(parent, CFocusEntryDlg::Kind::Position, lowest, highest, current);
  if (!RunEntry(entry) || entry.Value() == current) return std::nullopt;
  // SetValue raises no scroll event, so the lens has not been told yet: the caller must write the
  // returned position to the camera.
  s.SetValue(highest - entry.Value());
  return entry.Value();
}

}  // namespace

// Takes the current runner out and puts the new one in for the lifetime of this object; the
// destructor puts the old one back. Hooks may nest as long as they are destroyed in the reverse
// order of their creation.
ScopedFocusEntryHook::ScopedFocusEntryHook(FocusEntryRunner runner) : previous_(std::move(EntryRunner())) {
  EntryRunner() = std::move(runner);
}
ScopedFocusEntryHook::~ScopedFocusEntryHook() { EntryRunner() = std::move(previous_); }

// The value is a whole number whose unit depends on the kind: a position as it stands, a zoom in
// tenths (25 is shown as 2.5), a distance in thousandths of a millimetre. For a distance the
// caller supplies the text to show, and for the other two kinds `text` is replaced.
CFocusEntryDlg::CFocusEntryDlg(wxWindow* parent, Kind kind, std::int32_t minimum, std::int32_t maximum,
                               std::int32_t current, const wxString& text)
    : wxDialog(parent, wxID_ANY, kind == Kind::Zoom ? "Zoom" : "Position"),
      kind_(kind), minimum_(minimum), maximum_(maximum), value_(current) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  wxString shown = text;
  if (kind == Kind::Position) shown = wxString::Format("%u", static_cast<unsigned>(current));
  if (kind == Kind::Zoom) shown = wxString::Format("%.1f", current / 10.0);
  edit_ = new wxTextCtrl(this, kIdEdit, shown);
  // Four characters at most, so 9999 is the largest position that can be typed.
  if (kind == Kind::Position) edit_->SetMaxLength(4);
  row->Add(edit_, 1, wxALL, 6);
  if (kind != Kind::Position) row->Add(new wxStaticText(this, wxID_ANY, kind == Kind::Zoom ? "X" : "mm"), 0,
                                       wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  auto* all = new wxBoxSizer(wxVERTICAL);
  all->Add(row, 0, wxEXPAND);
  all->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
  SetSizerAndFit(all);
  // This handler runs before wxDialog's own treatment of OK and does not skip the event, so a
  // refused entry leaves the dialog open. Cancel keeps the standard behaviour.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (Accept()) EndModal(wxID_OK);
  }, wxID_OK);
}

bool CFocusEntryDlg::Accept() {
  const std::string text = edit_->GetValue().utf8_string();
  const FocusEntry e = kind_ == Kind::Position ? ParsePositionEntry(text, minimum_, maximum_)
                                               : ParseScaledEntry(text, kind_ == Kind::Zoom ? 10 : 1000, minimum_, maximum_);
  // A refusal carries the name of its message. The focus and the selection are set before the box
  // opens, so that typing can replace the bad text as soon as the box is closed.
  if (!e.value) {
    edit_->SetFocus();
    edit_->SelectAll();
    ui::ShowMessageBox(this, lorvan_string(e.refusal), wxOK | wxICON_INFORMATION);
    return false;
  }
  value_ = *e.value;
  // The text is written anew from the parsed value, so the group shows its usual format and not
  // whatever form the user typed.
  if (kind_ == Kind::Distance) text_ = MillimetreText(value_);
  return true;
}

// ---- CRepeatButton ----------------------------------------------------------------------------

CRepeatButton::CRepeatButton() {
  // The timer reports to this object and not to the dialog, so several repeat buttons in one group
  // need no timer ids and cannot be mixed up with the group's own timers.
  timer_.SetOwner(this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Repeat(); });
}

CRepeatButton::~CRepeatButton() {
  timer_.Stop();
  // button_ is null when Attach was given no button, as happens when the layout lacks the control.
  if (!button_) return;
  button_->Unbind(wxEVT_LEFT_DOWN, &CRepeatButton::OnDown, this);
  button_->Unbind(wxEVT_LEFT_UP, &CRepeatButton::OnUp, this);
}

// One source serves all repeat buttons. It is asked again each time a repeat is armed, so a
// changed keyboard setting takes effect without attaching the buttons anew.
void CRepeatButton::SetKeyboardSpeedSource(std::function<std::optional<int>()> source) {
  KeyboardSpeedSource() = std::move(source);
}

// Ties this object to one button for good: a later call changes the delay but keeps the first
// button. `delayMs` is the time from the press to the first repeated click, and also the time
// between repeats unless the click handler calls ArmRepeat.
void CRepeatButton::Attach(wxButton* button, std::uint32_t delayMs) {
  delayMs_ = delayMs;
  if (!button || button_) return;
  button_ = button;
  // The press and release handlers skip their events, so the native button still sees them and
  // produces its normal click.
  button->Bind(wxEVT_LEFT_DOWN, &CRepeatButton::OnDown, this);
  button->Bind(wxEVT_LEFT_UP, &CRepeatButton::OnUp, this);
  // Tracks whether the pointer is on the button. Repeat stays silent while it is off, but the
  // timer runs on, so the repeat resumes when the pointer comes back with the button still held.
  button->Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& e) { over_ = true, e.Skip(); });
  button->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) { over_ = false, e.Skip(); });
  // After a lost capture the release may never arrive, so the press is ended here; otherwise the
  // repeat would go on with no button held.
  button->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { pushed_ = false, timer_.Stop(); });
}

void CRepeatButton::OnDown(wxMouseEvent& e) {
  pushed_ = over_ = true;
  // The press itself sends no click; the first one from here comes after the full delay, so a
  // short press yields just the button's own click.
  timer_.Start(static_cast<int>(delayMs_), wxTIMER_CONTINUOUS);
  e.Skip();
}

void CRepeatButton::OnUp(wxMouseEvent& e) {
  pushed_ = false;
  timer_.Stop();
  e.Skip();
}

// Called from a click handler to go from the long first delay to the faster keyboard rate. It does
// nothing unless the mouse button is down, so a click from the keyboard starts no repeat. Without
// a source, RepeatIntervalMs is given no speed and chooses the interval itself.
void CRepeatButton::ArmRepeat() {
  if (!pushed_) return;
  const auto& source = KeyboardSpeedSource();
  timer_.Start(static_cast<int>(RepeatIntervalMs(source ? source() : std::nullopt)), wxTIMER_CONTINUOUS);
}

// Sends the button a click like a real one; it travels up to the dialog, so a repeated step runs
// through the same handler as a single one. A button that was disabled during the press, for
// example by a mode change, gets no more clicks.
void CRepeatButton::Repeat() {
  if (!pushed_ || !over_ || !button_ || !button_->IsEnabled()) return;
  wxCommandEvent click(wxEVT_BUTTON, button_->GetId());
  click.SetEventObject(button_);
  button_->ProcessWindowEvent(click);
}

// ---- CCameraEflDlg ------------------------------------------------------------------------------

CCameraEflDlg::CCameraEflDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadGroupTemplates("camerapane_focus.xrc", kTemplates);
  for (int id : {kIdLensName, kIdAperture, kIdFocus}) AddAnchor(id, kAnchorStretch);
  for (int id : {kIdFocusUp, kIdApertureUp, kIdCalibrate}) AddAnchor(id, kAnchorRight);
  // The rows that share the growth of the group's width (Relayout).
  for (const auto& row : kSharedRows)
    for (int id : row)
      if (id != 0) AddAnchor(id, 0);
  // Timer ids need to differ only within one window: kTimerPoll and kTimerStart are both 2 but
  // belong to different groups.
  poll_.SetOwner(this, kTimerPoll);
  focusSettle_.SetOwner(this, kTimerFocusSettle);
  apertureSettle_.SetOwner(this, kTimerApertureSettle);
}

CCameraEflDlg::~CCameraEflDlg() {
  poll_.Stop();
  focusSettle_.Stop();
  apertureSettle_.Stop();
}

void CCameraEflDlg::Relayout() {
  COptionDlgBase::Relayout();
  // Runs after the base layout because it redistributes what that has placed. A row is a fixed
  // array padded with zeros, and the search for the first 0 gives its length: {a, b, 0, 0} passes
  // two ids, and a row without a 0 passes all of them.
  for (const auto& row : kSharedRows)
    ShareRowGrowth(std::span<const int>(row, static_cast<std::size_t>(std::find(row, std::end(row), 0) - row)));
  Refresh(true);
}

// Says whether the lens controls may be used at all. For a capture device the kind and the family
// flag suffice here, so the code that reads or writes tests captureHandle again itself.
bool CCameraEflDlg::IsLensAvailable() const {
  if (!(context_.familyFlags & kFamilyLens)) return false;
  if (context_.kind == kKindLibrary || context_.kind == kKindNetwork) return context_.camera != nullptr;
  return context_.kind == kKindUvc;
}

// The toolkit cannot clear every button of a radio group, so the group keeps which of the two
// it shows checked itself.
void CCameraEflDlg::Check(int id, bool on) {
  (id == kIdManual ? manualChecked_ : autoChecked_) = on;
  // Each flag is kept apart: checking Auto does not clear manualChecked_. Callers that switch the
  // mode therefore set both.
  if (auto* r = dynamic_cast<wxRadioButton*>(FindWindow(id)); r && on) r->SetValue(true);
}

bool CCameraEflDlg::Checked(int id) const { return id == kIdManual ? manualChecked_ : autoChecked_; }

// Reads the leading digits: "30cm" gives 30, and an empty or non-numeric field gives 0.
std::int32_t CCameraEflDlg::EditNumber(int id) const {
  auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(id));
  return edit ? static_cast<std::int32_t>(std::strtol(edit->GetValue().utf8_str(), nullptr, 10)) : 0;
}

// Restores the entries saved by OnStateMask, blanks the readings, binds the controls and starts
// the poll. The lens itself is not read here; that is left to Poll.
void CCameraEflDlg::OnDialogCreated() {
  if (const settings::Profile* profile = pane_ ? pane_->Environment().profile : nullptr) {
    // Only whole numbers are loaded back.
    for (auto [id, name] : {std::pair{kIdNear, "Near"}, std::pair{kIdFar, "Far"}}) {
      const std::string text = profile->GetString("CameraAf", name).ToStdString();
      char* end = nullptr;
      if (!text.empty()) (void)std::strtol(text.c_str(), &end, 10);
      if (!text.empty() && end != text.c_str() && *end == '\0')
        if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(id))) edit->ChangeValue(text);
    }
    if (wxCheckBox* wd = COptionDlgBase::Check(kIdWd)) wd->SetValue(profile->GetInt("CameraAf", "WD", 0) != 0);
  }
  // The layout's caption is kept because ApplyModeUi replaces it with the stop text while a
  // one-shot focus runs.
  onceCaption_ = Text(kIdOnce);
  for (int id : {kIdHighest, kIdLowest, kIdPosition, kIdLastF, kIdFirstF, kIdCurrentF}) SetText(id, wxString());
  const auto button = [this](int id) { return dynamic_cast<wxButton*>(FindWindow(id)); };
  // The click handlers of this group do not call ArmRepeat, so these delays are also the repeat
  // rates: a held focus button steps every 250 ms, a held aperture button every 1000 ms.
  focusUp_.Attach(button(kIdFocusUp), 250);
  focusDown_.Attach(button(kIdFocusDown), 250);
  apertureUp_.Attach(button(kIdApertureUp), 1000);
  apertureDown_.Attach(button(kIdApertureDown), 1000);
  if (wxWindow* w = FindWindow(kIdWd)) w->SetToolTip(lorvan_string("ids_workd"));
  for (int id : {1749, kIdEfl})
    if (wxWindow* w = FindWindow(id)) w->SetToolTip(lorvan_string("ids_efl"));

  // Between a refresh and the first successful poll the lens is unknown. A mode click in that time
  // changes the two flags but is not sent, and the first reading then sets the flags from the
  // camera.
  const auto usable = [this] { return IsLensAvailable() && lensRead_; };
  Bind(wxEVT_RADIOBUTTON, [this, usable](wxCommandEvent&) {
    manualChecked_ = true, autoChecked_ = false;
    if (usable()) SetLensMode(kLensManual);
  }, kIdManual);
  Bind(wxEVT_RADIOBUTTON, [this, usable](wxCommandEvent&) {
    manualChecked_ = false, autoChecked_ = true;
    if (usable()) SetLensMode(kLensAuto);
  }, kIdAuto);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOnce(); }, kIdOnce);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (!IsLensAvailable()) return;
    // Calibration may change the travel and the aperture steps, so the next reading Poll accepts
    // is treated as the first one again: it refills the name and the ranges and enables the
    // controls that the calibrate mode disables.
    lensRead_ = false;
    SetLensMode(kLensCalibrate);
  }, kIdCalibrate);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StepFocus(1); }, kIdFocusUp);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StepFocus(-1); }, kIdFocusDown);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StepAperture(1); }, kIdApertureUp);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StepAperture(-1); }, kIdApertureDown);
  OnScroll(kIdFocus, [this] { OnFocusScroll(); });
  OnScroll(kIdAperture, [this] { OnApertureScroll(); });
  // Scrolling writes each position as the slider moves, while this event marks the end of the
  // move. From then the lens has 2 s before its own reading takes over the slider again; without
  // that pause, a poll would pull the slider back to where a lens still under way happens to be.
  if (wxSlider* s = Slider(kIdFocus)) s->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent& e) {
      focusSettle_.StartOnce(2000);
      e.Skip();
    });
  if (wxSlider* s = Slider(kIdAperture)) s->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent& e) {
      apertureSettle_.StartOnce(500);
      e.Skip();
    });
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); }, kTimerPoll);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { FocusSettled(); }, kTimerFocusSettle);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ApertureSettled(); }, kTimerApertureSettle);
  // The poll runs for as long as the group exists and returns early when there is no lens, so a
  // refresh need not start or stop it.
  poll_.Start(500);
}

// Forgets the lens instead of reading it. With lensRead_ false, the next successful Poll fills in
// the name, ranges and mode; until then the lens actions do nothing.
void CCameraEflDlg::RefreshFromCamera() {
  if (!IsLensAvailable()) {
    for (int id : {kIdCalibrate, kIdAuto, kIdManual, kIdOnce, kIdFocus, kIdAperture, kIdWd, kIdNear, kIdFar,
                   kIdFocusUp, kIdFocusDown, kIdApertureUp, kIdApertureDown})
      EnableControl(id, false);
    return;
  }
  focusFollows_ = apertureFollows_ = true;
  // Clearing previous_ makes the comparisons in Poll see a change for any lens with real ranges,
  // even when the same lens is found again.
  current_ = previous_ = {};
  Check(kIdManual, false);
  Check(kIdAuto, false);
  lensRead_ = false;
  // The lens is identified again.
  if (Cam() && (context_.ModelFlags() & VONDRA_FLAG_AUTO_FOCUS)) Cam()->put_AFMode(0, 0, 0, 0);
}

// Reads the lens mode by the way that fits the camera kind. `state` is set only on success, and a
// kind without a usable handle gives E_NOTIMPL, which Poll and OnOnce treat like any failed read.
HRESULT CCameraEflDlg::ReadState(std::int32_t& state) const {
  std::int32_t v = 0;
  HRESULT hr = E_NOTIMPL;
  if (context_.kind == kKindLibrary) {
    VondraAfState s{};
    if (Cam()) hr = Cam()->get_AFState(&s);
    v = static_cast<std::int32_t>(s.mode);
  } else if (context_.kind == kKindNetwork && pane_) {
    hr = pane_->Environment().network.GetPara(context_.camera, kParaLensMode, &v);
  } else if (context_.kind == kKindUvc && context_.captureHandle) {
    hr = ravek_get_his(context_.captureHandle, kHisLensMode, &v);
  }
  if (hr >= 0) state = v;
  return hr;
}

// Fills `out` from one record for a library camera, and value by value for the other two kinds. A
// failure ends the poll before current_ is replaced, so the last good description stays in use.
HRESULT CCameraEflDlg::ReadLens(LensDescription& out) const {
  if (context_.kind == kKindLibrary) {
    VondraLensInfo record{};
    const HRESULT hr = Cam() ? Cam()->get_LensInfo(&record) : E_NOTIMPL;
    if (hr < 0) return hr;
    const LensDescription d = LensFromRecord(record);
    // A record without aperture names or steps cannot feed the aperture slider and its labels, so
    // it counts as no reading.
    if (!d.names || d.steps == 0) return E_INVALIDARG;
    out = d;
    return S_OK;
  }
  // The names come from the pane's environment. Without a pane the function is empty, and a
  // network camera cannot be read at all, since its calls live there too.
  const std::function<const char*(int)> name = pane_ ? pane_->Environment().lensName : nullptr;
  if (context_.kind == kKindNetwork && pane_) {
    const NetworkCameraCalls& net = pane_->Environment().network;
    void* camera = context_.camera;
    return ReadLensDescription(
        kNetworkLensIds,
        [&](std::int32_t id, std::int32_t* v) { return net.GetPara(camera, static_cast<std::uint32_t>(id), v); }, name,
        out);
  }
  if (context_.kind == kKindUvc && context_.captureHandle) {
    RavekCapture* capture = context_.captureHandle;
    return ReadLensDescription(
        kHisLensIds, [&](std::int32_t id, std::int32_t* v) { return ravek_get_his(capture, id, v); }, name, out);
  }
  return E_NOTIMPL;
}

// The horizontal focus slider is not reflected, so its value is the position. The result of the
// write is not looked at; a position the lens did not take shows up in a later poll.
void CCameraEflDlg::WriteFocus(std::int32_t position) const {
  if (context_.kind == kKindLibrary && Cam()) Cam()->put_AFFMPos(position);
  else if (context_.kind == kKindNetwork && pane_) pane_->Environment().network.PutPara(context_.camera, kParaLensFocus, position);
  else if (context_.kind == kKindUvc && context_.captureHandle) ravek_put_his(context_.captureHandle, kHisLensFocus, position);
}

void CCameraEflDlg::WriteAperture(std::int32_t step) const {
  // A library camera takes the step counted from the lens's first aperture; the other two take the
  // index in the whole table. With lowIndex 4, step 3 is sent as 3 to the first and as 7 to the
  // others.
  const std::int32_t index = current_.lowIndex + step;
  if (context_.kind == kKindLibrary && Cam()) Cam()->put_AFAperture(step);
  else if (context_.kind == kKindNetwork && pane_) pane_->Environment().network.PutPara(context_.camera, kParaAperture, index);
  else if (context_.kind == kKindUvc && context_.captureHandle) ravek_put_his(context_.captureHandle, kHisAperture, index);
}

// Sends a mode along with the near and far entries and the WD box. A library camera gets all four
// in one call whatever the mode; the others get the limits separately, and only for the modes that
// search. The controls change at once, without waiting for the camera's answer.
void CCameraEflDlg::SetLensMode(std::int32_t mode) {
  const bool wd = COptionDlgBase::Check(kIdWd) && COptionDlgBase::Check(kIdWd)->GetValue();
  const std::int32_t nearEnd = EditNumber(kIdNear), farEnd = EditNumber(kIdFar);
  if (Cam() && (context_.ModelFlags() & VONDRA_FLAG_AUTO_FOCUS)) {
    Cam()->put_AFMode(static_cast<std::uint32_t>(mode), wd ? 1 : 0, static_cast<std::uint32_t>(nearEnd),
                      static_cast<std::uint32_t>(farEnd));
  } else if (context_.kind == kKindUvc && context_.captureHandle) {
    RavekCapture* c = context_.captureHandle;
    // The limits go out before the mode because the mode starts the search; in the other order it
    // would begin with the old limits.
    if (mode == kLensOnce || mode == kLensAuto) {
      ravek_put_his(c, kHisNear, nearEnd);
      ravek_put_his(c, kHisFar, farEnd);
      ravek_put_his(c, kHisWd, wd ? 1 : 0);
    }
    ravek_put_his(c, kHisLensMode, mode);
  } else if (context_.kind == kKindNetwork && context_.camera && pane_) {
    const NetworkCameraCalls& net = pane_->Environment().network;
    if (mode == kLensOnce || mode == kLensAuto) {
      net.PutPara(context_.camera, kParaNear, nearEnd);
      net.PutPara(context_.camera, kParaFar, farEnd);
      net.PutPara(context_.camera, kParaWd, wd ? 1 : 0);
    }
    net.PutPara(context_.camera, kParaLensMode, mode);
  }
  // Focusing by itself, the lens has a new focus reading for the live view; focused by hand,
  // it has none.
  if (pane_ && (context_.kind == kKindUvc || context_.kind == kKindNetwork)) {
    if (mode == kLensOnce || mode == kLensAuto)
      pane_->PollFocusPosition();
    else
      pane_->SetFocusCache(0);
  }
  ApplyModeUi(mode);
}

// Starts a one-shot focus or stops the one under way. The decision rests on a fresh reading and
// not on the button's caption, since the search may have ended after the last poll.
void CCameraEflDlg::OnOnce() {
  std::int32_t state = 0;
  if (!IsLensAvailable() || !lensRead_ || ReadState(state) < 0) return;
  if (state == kLensOnce) {
    // A one-shot focus is running: Once stops it.
    SetLensMode(kLensManual);
    // SetLensMode leaves the radio flags alone for the manual mode. Setting them here also keeps
    // Poll from treating the next manual reading as the end of a search.
    Check(kIdManual, true);
    Check(kIdAuto, false);
  } else {
    SetLensMode(kLensOnce);
  }
}

// Takes the mode and the lens description every 500 ms and shows what has changed. The first
// reading after a refresh or a calibration fills in everything; later ones compare current_ with
// previous_ and touch only the parts that differ. A failed read or a mode outside the known span
// leaves the display as it is.
void CCameraEflDlg::Poll() {
  if (!IsLensAvailable()) return;
  std::int32_t state = 0;
  if (ReadState(state) < 0 || state < kLensManual || state > kLensAuto) return;
  LensDescription now;
  if (ReadLens(now) < 0) return;
  current_ = now;
  if (lensRead_) {
    // During a one-shot focus neither flag is set, so a manual reading with Manual unchecked means
    // that the search is over, and the controls are released.
    if (state == kLensManual && !Checked(kIdManual)) {
      // A one-shot focus has ended.
      Check(kIdManual, true);
      Check(kIdAuto, false);
      ApplyModeUi(kLensManual);
      EnableControl(kIdManual, true);
      SetText(kIdOnce, onceCaption_);
    }
    const bool moving = state == kLensOnce || state == kLensAuto;
    if (current_.efl != previous_.efl) SetField(this, kIdEfl, wxString::Format("%umm", unsigned{current_.efl}));
    if (current_.SameApertureNames(previous_)) {
      // A changed aperture is shown when the user is not in the middle of a step, or when the lens
      // is focusing by itself and its readings count in any case. The focus below follows the same
      // rule.
      if (current_.aperture != previous_.aperture && (apertureFollows_ || moving)) ShowAperture(current_.aperture);
    } else {
      // Other aperture names mean that the old step numbers no longer apply, so the range, the end
      // labels and the current step are rebuilt together.
      ShowApertureRange();
    }
    if (current_.highest == previous_.highest && current_.lowest == previous_.lowest) {
      if (current_.position != previous_.position && (focusFollows_ || moving)) ShowFocus(current_.position);
    } else {
      ShowFocusRange();
    }
    if (current_.switchFlags != previous_.switchFlags) ShowLensSwitch(state);
    // previous_ moves on even when a change was held back, so later polls no longer see that
    // change. This is why FocusSettled and ApertureSettled show current_ themselves.
    previous_ = current_;
    return;
  }
  // The first reading since the refresh; the next one rebuilds the ranges.
  lensRead_ = true;
  if (current_.name) SetField(this, kIdLensName, wxString(current_.name, wxConvLibc));
  ShowFocusRange();
  ShowApertureRange();
  // ShowLensSwitch asks lensRead_, which therefore has to be set before this call.
  ShowLensSwitch(state);
  SetField(this, kIdEfl, wxString::Format("%umm", unsigned{current_.efl}));
  // With a one-shot focus under way both calls clear their flag, which is what lets a later poll
  // notice its end.
  Check(kIdAuto, state == kLensAuto);
  Check(kIdManual, state == kLensManual);
  EnableModes(true);
  ApplyModeUi(state);
}

// Moving the slider from code raises no scroll event, so a position read from the lens is not
// written back to it.
void CCameraEflDlg::ShowFocus(std::int32_t position) {
  if (wxSlider* s = Slider(kIdFocus)) s->SetValue(position);
  SetText(kIdPosition, Number(position));
}

void CCameraEflDlg::ShowFocusRange() {
  // An upper end below the lower one is raised to it, so the slider gets a valid range of one
  // position even from an odd reading.
  if (wxSlider* s = Slider(kIdFocus)) s->SetRange(current_.lowest, std::max<int>(current_.lowest, current_.highest));
  SetText(kIdHighest, Number(current_.highest));
  SetText(kIdLowest, Number(current_.lowest));
  // While the user is moving the focus, new limits change the range and its labels but not the
  // position shown.
  if (focusFollows_) ShowFocus(current_.position);
}

void CCameraEflDlg::ShowApertureRange() {
  // The slider counts steps from 0, so 8 steps give 0 to 7. The conversion to int comes before the
  // subtraction, so 0 steps give -1, which is raised to 0, and not a huge unsigned number.
  if (wxSlider* s = Slider(kIdAperture)) s->SetRange(0, std::max<int>(0, static_cast<int>(current_.steps) - 1));
  if (const char* last = current_.StepName(static_cast<std::int64_t>(current_.steps) - 1)) SetText(kIdLastF, last);
  if (const char* first = current_.StepName(0)) SetText(kIdFirstF, first);
  ShowAperture(current_.aperture);
}

void CCameraEflDlg::ShowAperture(std::int64_t step) {
  if (wxSlider* s = Slider(kIdAperture)) s->SetValue(static_cast<int>(step));
  if (const char* name = current_.StepName(step)) SetText(kIdCurrentF, name);
}

// With the lens's switch on AF, first all mode controls are enabled and then ApplyModeUi takes
// back what the running mode forbids; the reverse order would undo those limits. On MF, or before
// the first reading, focus, aperture and modes are all disabled.
void CCameraEflDlg::ShowLensSwitch(std::int32_t state) {
  SetField(this, kIdSwitch, current_.ManualFocus() ? "MF" : "AF");
  if (!current_.ManualFocus() && lensRead_) {
    EnableModes(true);
    ApplyModeUi(state);
  } else {
    EnableFocusAndAperture(false);
    EnableModes(false);
  }
}

void CCameraEflDlg::EnableFocusAndAperture(bool on) {
  for (int id : {kIdFocus, kIdAperture, kIdFocusUp, kIdFocusDown, kIdApertureUp, kIdApertureDown}) EnableControl(id, on);
}

void CCameraEflDlg::EnableModes(bool on) {
  for (int id : {kIdCalibrate, kIdManual, kIdAuto, kIdOnce, kIdWd, kIdNear, kIdFar}) EnableControl(id, on);
}

// Sets which controls can be used, and the caption of Once, for a mode. It clears the radio flags
// for calibration and one-shot focus but checks neither button for manual or auto, which is left
// to the caller. An unknown mode changes nothing.
void CCameraEflDlg::ApplyModeUi(std::int32_t mode) {
  switch (mode) {
    case kLensCalibrate:
      Check(kIdManual, false);
      Check(kIdAuto, false);
      EnableFocusAndAperture(false);
      EnableModes(false);
      SetText(kIdOnce, onceCaption_);
      break;
    // Leaves Calibrate, WD and the two limits as they are: EnableModes is what brings those back.
    case kLensManual:
      EnableFocusAndAperture(true);
      for (int id : {kIdManual, kIdAuto, kIdOnce}) EnableControl(id, true);
      SetText(kIdOnce, onceCaption_);
      break;
    case kLensOnce:
      // Once stays enabled: it stops the search.
      EnableFocusAndAperture(false);
      Check(kIdManual, false);
      Check(kIdAuto, false);
      EnableControl(kIdManual, false);
      EnableControl(kIdAuto, false);
      SetText(kIdOnce, lorvan_string("ids_stop"));
      break;
    case kLensAuto:
      EnableFocusAndAperture(false);
      EnableControl(kIdManual, true);
      // Continuous focusing leaves no room for a single run, so Once is off until Manual is
      // chosen.
      EnableControl(kIdOnce, false);
      SetText(kIdOnce, onceCaption_);
      break;
    default:
      break;
  }
}

// Moves the focus by the configured step, or by 5 without a pane: from 100, "+" asks for 105.
void CCameraEflDlg::StepFocus(int direction) {
  if (!IsLensAvailable() || !lensRead_) return;
  wxSlider* s = Slider(kIdFocus);
  if (!s) return;
  const std::int32_t step = pane_ ? pane_->Environment().afStep : 5;
  const std::int32_t target = s->GetValue() + direction * step;
  if (target >= current_.lowest && target <= current_.highest) {
    previous_.position = static_cast<std::int16_t>(target);
    ShowFocus(target);
  }
  // A target beyond the travel goes to the lens all the same; the display waits for its reading.
  focusFollows_ = false;
  // Each step starts the 2 s anew, so a button repeating every 250 ms keeps the lens readings off
  // the slider until it is released.
  focusSettle_.StartOnce(2000);
  WriteFocus(target);
}

// Goes one aperture step up or down. Unlike the focus, it stops at the ends: with 8 steps, "+" at
// step 7 sends nothing, since there is no aperture beyond to ask for.
void CCameraEflDlg::StepAperture(int direction) {
  if (!IsLensAvailable() || !lensRead_) return;
  wxSlider* s = Slider(kIdAperture);
  if (!s) return;
  const std::int32_t at = s->GetValue();
  if (direction > 0 && at + 1 >= static_cast<std::int32_t>(current_.steps)) return;
  if (direction < 0 && at == 0) return;
  const std::int32_t target = at + direction;
  previous_.aperture = static_cast<std::uint8_t>(target);
  ShowAperture(target);
  apertureFollows_ = false;
  // The 500 ms pass before the next repeat at 1000 ms, so the display follows the lens again
  // between two steps of a held button.
  apertureSettle_.StartOnce(500);
  WriteAperture(target);
}

void CCameraEflDlg::OnFocusScroll() {
  wxSlider* s = Slider(kIdFocus);
  if (!s || !IsLensAvailable() || !lensRead_) return;
  // Readings are held off from the first movement. The timer that lets them back in starts when
  // the scrolling ends, in the handler bound in OnDialogCreated.
  focusFollows_ = false;
  SetText(kIdPosition, Number(s->GetValue()));
  WriteFocus(s->GetValue());
}

void CCameraEflDlg::OnApertureScroll() {
  wxSlider* s = Slider(kIdAperture);
  if (!s || !IsLensAvailable() || !lensRead_) return;
  const int v = s->GetValue();
  // The slider may still have its old range while the description has changed, so a value without
  // a matching step is dropped before it can reach the lens.
  if (v < 0 || v >= static_cast<int>(current_.steps)) return;
  apertureFollows_ = false;
  if (const char* name = current_.StepName(v)) SetText(kIdCurrentF, name);
  WriteAperture(v);
}

// Ends the pause after a focus move. It shows the last polled position and not a fresh one; if the
// lens is still moving, the following polls carry the display on.
void CCameraEflDlg::FocusSettled() {
  if (!IsLensAvailable() || focusFollows_) return;
  focusFollows_ = true;
  focusSettle_.Stop();
  previous_.position = current_.position;
  ShowFocus(current_.position);
}

void CCameraEflDlg::ApertureSettled() {
  if (!IsLensAvailable() || apertureFollows_) return;
  apertureFollows_ = true;
  apertureSettle_.Stop();
  previous_.aperture = current_.aperture;
  ShowAperture(current_.aperture);
}

// Saves the near and far texts and the WD box when the mask contains the camera-closed bit,
// whether the bit was set or cleared. The camera context has to be still in place at that moment.
// The texts are stored as typed; whether they are numbers is tested when they are loaded.
void CCameraEflDlg::OnStateMask(bool set, std::uint32_t bits) {
  (void)set;
  if (!(bits & kStateCameraClosedBit) || !IsLensAvailable() || !pane_ || !pane_->Environment().profile) return;
  const settings::Profile& profile = *pane_->Environment().profile;
  const auto text = [this](int id) {
    auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(id));
    return edit ? edit->GetValue() : wxString();
  };
  profile.WriteString("CameraAf", "Near", text(kIdNear));
  profile.WriteString("CameraAf", "Far", text(kIdFar));
  wxCheckBox* wd = COptionDlgBase::Check(kIdWd);
  profile.WriteInt("CameraAf", "WD", wd && wd->GetValue() ? 1 : 0);
}

// ---- CCameraAfDlg -----------------------------------------------------------------------------

CCameraAfDlg::CCameraAfDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadGroupTemplates("camerapane_focus.xrc", kTemplates);
  for (int id : {kIdFarText, kIdNearText, kIdFocus, kIdUp, kIdDown, 1584, kIdDistance, kIdHighestText,
                 kIdLowestText, kIdPosition})
    AddAnchor(id, kAnchorRight);
  for (int id : {kIdOnce, kIdCalibration}) AddAnchor(id, kAnchorHalfStretch);
  start_.SetOwner(this, kTimerStart);
  poll_.SetOwner(this, kTimerHisPoll);
}

CCameraAfDlg::~CCameraAfDlg() {
  start_.Stop();
  poll_.Stop();
}

// Network and His need different kinds, so at most one of them holds. The methods of this group
// branch on the two, and where neither holds no position or mode is written.
bool CCameraAfDlg::Network() const {
  return context_.kind == kKindNetwork && context_.camera && (context_.NetFlags() & kNetFocusDistance);
}

bool CCameraAfDlg::His() const {
  return context_.kind == kKindUvc && context_.captureHandle && (context_.familyFlags & kHisFocus);
}

// A network camera can report the position as unsupported, and the slider, buttons and entries
// then send nothing. Capture devices have no such mark here.
bool CCameraAfDlg::PositionUnlocked() const {
  if (Network()) return context_.netInfo.parameters[kParaPosition].unsupported == 0;
  return His();
}

// Takes the real position, so callers have to undo the reflection of the slider first: position =
// highest_ - slider value.
void CCameraAfDlg::WritePosition(std::int32_t position) const {
  if (Network() && pane_) pane_->Environment().network.PutPara(context_.camera, kParaPosition, position);
  else if (His()) ravek_put_his(context_.captureHandle, kHisPosition, position);
}

void CCameraAfDlg::OnDialogCreated() {
  const auto button = [this](int id) { return dynamic_cast<wxButton*>(FindWindow(id)); };
  up_.Attach(button(kIdUp), 1000);
  down_.Attach(button(kIdDown), 1000);
  SetText(kIdDistance, wxString());
  SetText(kIdPosition, wxString());
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { SetMode(1); }, kIdAuto);
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { SetMode(0); }, kIdManual);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetMode(2); }, kIdOnce);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetMode(3); }, kIdCalibration);
  // The repeat is armed before the step, so the interval changes even when Step returns early at
  // the end of the travel.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { up_.ArmRepeat(), Step(1); }, kIdUp);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { down_.ArmRepeat(), Step(-1); }, kIdDown);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EnterDistance(); }, kIdDistance);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EnterPosition(); }, kIdPosition);
  // Each position the slider comes to (dragged, clicked, keyed or wheeled) goes to the camera.
  OnScroll(kIdFocus, [this] {
    active_ = false;
    PositionFromSlider();
  });
  // The 1 s poll begins half a second after the group is created. It may run for any camera,
  // because PollHis returns unless a capture device is being followed.
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { poll_.Start(1000); }, kTimerStart);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { PollHis(); }, kTimerHisPoll);
  start_.StartOnce(500);
}

// Shows the position and, where the ranges allow, the distance interpolated from it. When
// FocusDistanceUm gives no result the old distance text stays.
void CCameraAfDlg::ShowFocusPosition(std::int32_t position) {
  SetText(kIdPosition, Number(position));
  if (!Network() && !(His() && highest_ > lowest_)) return;
  if (const auto x = FocusDistanceUm(position, lowest_, highest_, nearUm_, farUm_))
    SetText(kIdDistance, MillimetreText(*x));
}

// Once belongs to this set, so it is unavailable while continuous auto focus is on.
void CCameraAfDlg::EnableMotion(bool on) {
  for (int id : {kIdFocus, kIdUp, kIdDown, kIdDistance, kIdPosition, kIdOnce}) EnableControl(id, on);
}

// Loads the ranges, the mode and the position of the current camera into the controls. A network
// camera's ranges come from the parameter table in the context; a capture device is asked for
// them. With neither, the texts are cleared and the group is disabled.
void CCameraAfDlg::RefreshFromCamera() {
  active_ = false;
  const auto check = [this](int id, bool on) {
    if (auto* r = dynamic_cast<wxRadioButton*>(FindWindow(id))) r->SetValue(on);
  };
  std::int32_t mode = 0, position = 0;
  bool positionRead = true;
  if (Network()) {
    const TarnelmParameter& focus = context_.netInfo.parameters[kParaPosition];
    const TarnelmParameter& distance = context_.netInfo.parameters[kNetDistanceEntry];
    lowest_ = focus.minimum, highest_ = focus.maximum, nearUm_ = distance.minimum, farUm_ = distance.maximum;
    mode = context_.netInfo.parameters[kParaMode].defaultValue;
    if (pane_) pane_->Environment().network.GetPara(context_.camera, kParaMode, &mode);
  } else if (His()) {
    std::int32_t def = 0, third = 0;
    // Zeroed first, so that the limits of the camera shown before cannot survive a failed range
    // query.
    lowest_ = highest_ = nearUm_ = farUm_ = 0;
    ravek_range_his(context_.captureHandle, kHisDistance, &nearUm_, &farUm_, &third);
    ravek_range_his(context_.captureHandle, kHisPosition, &lowest_, &highest_, &def);
    ravek_get_his(context_.captureHandle, kHisMode, &mode);
  } else {
    SetText(kIdDistance, wxString());
    SetText(kIdPosition, wxString());
    SetText(kIdFarText, "mm");
    SetText(kIdNearText, "mm");
    SetText(kIdHighestText, "0");
    SetText(kIdLowestText, "0");
    EnableMotion(false);
    for (int id : {kIdCalibration, kIdAuto, kIdManual}) EnableControl(id, false);
    return;
  }
  SetText(kIdLowestText, Number(lowest_));
  SetText(kIdHighestText, Number(highest_));
  SetText(kIdNearText, MillimetreText(nearUm_));
  SetText(kIdFarText, MillimetreText(farUm_));
  if (wxSlider* s = Slider(kIdFocus)) s->SetRange(lowest_, std::max(lowest_, highest_));
  // Only mode 1 shows as Auto; a one-shot or calibration value found in the camera is shown as
  // Manual, with the motion controls enabled.
  const bool autoMode = mode == 1;
  // Capture devices are followed by polling while they focus by themselves. Network cameras report
  // their position through OnCameraParam and do not need the flag.
  if (autoMode && His()) active_ = true;
  EnableMotion(!autoMode);
  check(kIdAuto, autoMode);
  check(kIdManual, !autoMode);
  for (int id : {kIdCalibration, kIdAuto, kIdManual}) EnableControl(id, true);
  if (Network()) {
    if (pane_) pane_->Environment().network.GetPara(context_.camera, kParaPosition, &mode);
    position = mode;
  } else {
    positionRead = ravek_get_his(context_.captureHandle, kHisPosition, &position) >= 0;
  }
  if (!positionRead) return;
  // Reflected as in the entry dialog: with highest 1000, position 250 puts the slider at 750.
  if (wxSlider* s = Slider(kIdFocus)) s->SetValue(highest_ - position);
  ShowFocusPosition(position);
}

// The modes are 0 manual, 1 auto, 2 once and 3 calibration. The camera is written first and the
// controls follow; a camera that does not support the mode parameter, or no camera, leaves both
// unchanged.
void CCameraAfDlg::SetMode(std::int32_t mode) {
  if (Network()) {
    if (context_.netInfo.parameters[kParaMode].unsupported != 0) return;
    if (pane_) pane_->Environment().network.PutPara(context_.camera, kParaMode, mode);
  } else if (His()) {
    // A one-shot focus moves the lens without user input, so polling is turned on to let the
    // slider follow.
    if (mode == 2) active_ = true;
    ravek_put_his(context_.captureHandle, kHisMode, mode);
  } else {
    return;
  }
  const auto check = [this](int id, bool on) {
    if (auto* r = dynamic_cast<wxRadioButton*>(FindWindow(id))) r->SetValue(on);
  };
  // Tells the rest of the program that a focus run has begun, if anyone asked for it; used for
  // auto and once, not for calibration.
  const auto started = [this] {
    if (pane_ && pane_->Environment().autoFocusStarted) pane_->Environment().autoFocusStarted();
  };
  switch (mode) {
    case 1:
      active_ = true;
      EnableMotion(false);
      started();
      break;
    case 0:
      active_ = false;
      EnableMotion(true);
      break;
    case 2:
      started();
      break;
    case 3:
      // Calibration shows Manual and keeps the motion controls usable, while a capture device's
      // position is still followed until the user moves the focus.
      active_ = true;
      check(kIdAuto, false);
      check(kIdManual, true);
      EnableMotion(true);
      break;
    default:
      break;
  }
}

void CCameraAfDlg::Step(int direction) {
  // A manual step takes over from the camera: with the flag cleared, PollHis no longer moves the
  // slider.
  active_ = false;
  wxSlider* s = Slider(kIdFocus);
  if (!s || !PositionUnlocked()) return;
  const int at = s->GetValue();
  // "+" moves the reflected slider up, toward the highest position.
  if (direction > 0 && at <= lowest_) return;
  // Example with highest 1000: at slider 400 the position is 600, and "+" puts the slider at 399
  // and writes 601. At the top end "+" does nothing, at the bottom end "-" does nothing.
  if (direction < 0 && at >= highest_) return;
  const int next = at - direction;
  s->SetValue(next);
  WritePosition(highest_ - next);
  ShowFocusPosition(highest_ - next);
}

void CCameraAfDlg::PositionFromSlider() {
  wxSlider* s = Slider(kIdFocus);
  if (!s || !PositionUnlocked()) return;
  const std::int32_t position = highest_ - s->GetValue();
  WritePosition(position);
  ShowFocusPosition(position);
}

// Lets the user type a distance and turns it into the nearest thing the lens understands, a
// position. The distance offered is worked out from the slider, and the text shown is the one in
// the group.
void CCameraAfDlg::EnterDistance() {
  active_ = false;
  wxSlider* s = Slider(kIdFocus);
  if (!s || !PositionUnlocked()) return;
  const std::int32_t d0 = DistanceOfPosition(highest_ - s->GetValue(), lowest_, highest_, nearUm_, farUm_);
  wxString text = Text(kIdDistance);
  // The dialog has its own "mm" label beside the edit, so the unit is taken out of the text.
  text.Replace("mm", wxString());
  CFocusEntryDlg entry(this, CFocusEntryDlg::Kind::Distance, nearUm_, farUm_, d0, text);
  if (!RunEntry(entry)) return;
  SetText(kIdDistance, entry.ValueText());
  // An unchanged distance is shown in its normal format but moves nothing.
  if (entry.Value() == d0) return;
  const std::int32_t position = PositionOfDistance(entry.Value(), lowest_, highest_, nearUm_, farUm_);
  s->SetValue(highest_ - position);
  WritePosition(position);
  // The position label is set directly. ShowFocusPosition would recompute the distance from the
  // position and could replace the accepted entry by a slightly different value.
  SetText(kIdPosition, Number(position));
}

void CCameraAfDlg::EnterPosition() {
  // Cleared before the dialog opens, because timers go on during a modal dialog and a poll could
  // otherwise move the slider under it.
  active_ = false;
  wxSlider* s = Slider(kIdFocus);
  if (!s || !PositionUnlocked()) return;
  const std::optional<std::int32_t> position = EnterSliderPosition(this, *s, lowest_, highest_);
  if (!position) return;
  WritePosition(*position);
  ShowFocusPosition(*position);
}

// Follows the lens of a capture device while active_ is set. The slider is compared first, so the
// texts are rewritten only when the position has changed.
void CCameraAfDlg::PollHis() {
  if (!His() || !active_) return;
  std::int32_t position = 0;
  if (ravek_get_his(context_.captureHandle, kHisPosition, &position) < 0) return;
  wxSlider* s = Slider(kIdFocus);
  if (s && s->GetValue() != highest_ - position) {
    s->SetValue(highest_ - position);
    ShowFocusPosition(position);
  }
}

// Brings in a position change reported by the camera. For a network camera the event carries the
// position itself; events for other parameters are ignored.
void CCameraAfDlg::OnCameraParam(std::int64_t id, std::int64_t value) {
  std::int32_t maximum = 0, position = 0;
  if (context_.kind == kKindNetwork && context_.camera) {
    if (id != kParaPosition || context_.netInfo.parameters[kParaPosition].unsupported != 0) return;
    maximum = context_.netInfo.parameters[kParaPosition].maximum;
    position = static_cast<std::int32_t>(value);
  } else if (context_.kind == kKindLibrary) {
    if (id != kFocusEvent || !Cam() || !(context_.ModelFlags() & VONDRA_FLAG_FOCUS_MOTOR)) return;
    // The event only says that the position moved: it is read from the camera.
    int read = 0;
    if (Cam()->get_Option(CCameraMotorDlg::kOptionFocusPosition, &read) < 0) return;
    maximum = highest_;
    position = read;
  } else {
    return;
  }
  wxSlider* s = Slider(kIdFocus);
  // When the slider already stands at the reported position, as after a move made here, nothing is
  // redrawn.
  if (!s || maximum - s->GetValue() == position) return;
  s->SetValue(maximum - position);
  ShowFocusPosition(position);
}

// ---- CCameraAfdmDlg ---------------------------------------------------------------------------

namespace {
constexpr std::uint32_t kNetZoom = TARNELM_FLAG_DUAL_MODE_FOCUS;
constexpr std::uint32_t kHisZoomFocus = access::kFamilyHisDualModeFocus;
constexpr int kTimerReset = 1;  // the his poll also watches a reset
}  // namespace

CCameraAfdmDlg::CCameraAfdmDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadGroupTemplates("camerapane_focus.xrc", kTemplates);
  for (int id : {kIdFocus, kIdUp, kIdDown, kIdPosition, 1182, kIdAuto, kIdManual, kIdOnce}) AddAnchor(id, kAnchorRight);
  start_.SetOwner(this, kTimerStart);
  poll_.SetOwner(this, kTimerReset);
}

CCameraAfdmDlg::~CCameraAfdmDlg() {
  start_.Stop();
  poll_.Stop();
}

bool CCameraAfdmDlg::Network() const {
  return context_.kind == kKindNetwork && context_.camera && (context_.NetFlags() & kNetZoom);
}

bool CCameraAfdmDlg::His() const {
  return context_.kind == kKindUvc && context_.captureHandle && (context_.familyFlags & kHisZoomFocus);
}

// Governs the focus alone. The zoom handlers ask just for Network() or His(), so the zoom stays
// usable on a network camera whose focus position is unsupported.
bool CCameraAfdmDlg::FocusMovable() const {
  return (Network() && context_.netInfo.parameters[kParaPosition].unsupported == 0) || His();
}

// Callers pass both numbers of a setting and the camera kind picks one, so the two have to name
// the same setting. Without a usable camera the value is dropped.
void CCameraAfdmDlg::Put(std::uint32_t para, std::int32_t his, std::int32_t value) const {
  if (Network() && pane_) pane_->Environment().network.PutPara(context_.camera, para, value);
  else if (His()) ravek_put_his(context_.captureHandle, his, value);
}

void CCameraAfdmDlg::OnDialogCreated() {
  const auto button = [this](int id) { return dynamic_cast<wxButton*>(FindWindow(id)); };
  up_.Attach(button(kIdUp), 1000);
  down_.Attach(button(kIdDown), 1000);
  zoomUp_.Attach(button(kIdZoomUp), 1000);
  zoomDown_.Attach(button(kIdZoomDown), 1000);
  SetText(kIdPosition, wxString());
  SetText(kIdZoomText, wxString());
  // Captured by value in the handlers below, because they live as long as the group while this
  // local ends with the method.
  const auto started = [this] {
    if (pane_ && pane_->Environment().autoFocusStarted) pane_->Environment().autoFocusStarted();
  };
  Bind(wxEVT_BUTTON, [this, started](wxCommandEvent&) {
    if (!Network() && !His()) return;
    if (His()) active_ = true;
    Put(kParaMode, kHisMode, 2);
    started();
  }, kIdOnce);
  Bind(wxEVT_RADIOBUTTON, [this, started](wxCommandEvent&) {
    if (!Network() && !His()) return;
    Put(kParaMode, kHisMode, 1);
    active_ = true;
    EnableFocus(false);
    started();
  }, kIdAuto);
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
    // A network camera must support the mode parameter before the group unlocks the focus controls
    // and sends manual mode.
    if (!(Network() && context_.netInfo.parameters[kParaMode].unsupported == 0) && !His()) return;
    active_ = false;
    EnableFocus(true);
    Put(kParaMode, kHisMode, 0);
  }, kIdManual);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Reset(); }, kIdReset);
  // Shared by both focus buttons; direction 1 lowers the reflected slider. With highest 800 and
  // the slider at 300, "+" gives slider 299 and position 501.
  const auto stepFocus = [this](CRepeatButton& b, int direction) {
    b.ArmRepeat();
    active_ = false;
    wxSlider* s = Slider(kIdFocus);
    if (!s || !FocusMovable()) return;
    const int at = s->GetValue();
    if ((direction > 0 && at <= lowest_) || (direction < 0 && at >= highest_)) return;
    s->SetValue(at - direction);
    Put(kParaPosition, kHisPosition, highest_ - (at - direction));
    SetText(kIdPosition, Number(highest_ - (at - direction)));
  };
  Bind(wxEVT_BUTTON, [this, stepFocus](wxCommandEvent&) { stepFocus(up_, 1); }, kIdUp);
  Bind(wxEVT_BUTTON, [this, stepFocus](wxCommandEvent&) { stepFocus(down_, -1); }, kIdDown);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { zoomUp_.ArmRepeat(), StepZoom(1); }, kIdZoomUp);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { zoomDown_.ArmRepeat(), StepZoom(-1); }, kIdZoomDown);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EnterPosition(); }, kIdPosition);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EnterZoom(); }, kIdZoomText);
  OnScroll(kIdFocus, [this] {
    wxSlider* s = Slider(kIdFocus);
    if (!s || !(Network() || His())) return;
    active_ = false;
    if (!FocusMovable()) return;
    Put(kParaPosition, kHisPosition, highest_ - s->GetValue());
    SetText(kIdPosition, Number(highest_ - s->GetValue()));
  });
  OnScroll(kIdZoom, [this] {
    // The zoom is reflected about the sum of its limits, which keeps it in range when the lowest
    // zoom is not 0: for 10 to 50, slider 10 means zoom 50 and slider 20 means 40. The same
    // formula turns a zoom back into a slider value.
    if (wxSlider* s = Slider(kIdZoom); s && (Network() || His())) ZoomChanged(zoomLowest_ + zoomHighest_ - s->GetValue());
  });
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { poll_.Start(1000); }, kTimerStart);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { PollHis(); }, kTimerReset);
  start_.StartOnce(500);
}

void CCameraAfdmDlg::ShowZoomFactor(std::int32_t zoom) { SetText(kIdZoomText, ZoomFactorText(zoom)); }

// Zoom controls are left out, so zooming remains possible during auto focus.
void CCameraAfdmDlg::EnableFocus(bool on) {
  for (int id : {kIdFocus, kIdUp, kIdDown, kIdPosition, kIdOnce}) EnableControl(id, on);
}

// Undoes the lock that Reset puts on the group and shows Manual. Together with EnableFocus it has
// to cover each control that Reset disables, or that control would stay locked after a reset.
void CCameraAfdmDlg::EnableMotorControls() {
  EnableControl(kIdZoom, true);
  if (auto* r = dynamic_cast<wxRadioButton*>(FindWindow(kIdManual))) r->SetValue(true);
  EnableFocus(true);
  for (int id : {kIdReset, kIdAuto, kIdManual, kIdZoomUp, kIdZoomDown, kIdZoomText}) EnableControl(id, true);
}

// Loads both travels with their defaults, then the mode and the current values. The defaults are
// kept because Reset shows the default zoom at once, and the default position marks the end of the
// reset.
void CCameraAfdmDlg::RefreshFromCamera() {
  active_ = resetPending_ = false;
  std::int32_t mode = 0, position = 0, zoom = 0;
  if (Network()) {
    const TarnelmParameter& focus = context_.netInfo.parameters[kParaPosition];
    const TarnelmParameter& z = context_.netInfo.parameters[kParaZoom];
    lowest_ = focus.minimum, highest_ = focus.maximum, defaultPosition_ = focus.defaultValue;
    zoomLowest_ = z.minimum, zoomHighest_ = z.maximum, zoomDefault_ = z.defaultValue;
    const NetworkCameraCalls* net = pane_ ? &pane_->Environment().network : nullptr;
    if (net) net->GetPara(context_.camera, kParaMode, &mode);
    // The default is the starting value, shown when there is no pane through which to read the
    // camera.
    position = defaultPosition_;
    if (net) net->GetPara(context_.camera, kParaPosition, &position);
    zoom = zoomDefault_;
    if (net) net->GetPara(context_.camera, kParaZoom, &zoom);
  } else if (His()) {
    lowest_ = highest_ = defaultPosition_ = zoomLowest_ = zoomHighest_ = zoomDefault_ = 0;
    ravek_range_his(context_.captureHandle, kHisPosition, &lowest_, &highest_, &defaultPosition_);
    ravek_range_his(context_.captureHandle, kHisZoom, &zoomLowest_, &zoomHighest_, &zoomDefault_);
    ravek_get_his(context_.captureHandle, kHisMode, &mode);
    position = defaultPosition_;
    ravek_get_his(context_.captureHandle, kHisPosition, &position);
    zoom = zoomDefault_;
    ravek_get_his(context_.captureHandle, kHisZoom, &zoom);
  } else {
    for (int id : {kIdFocus, kIdZoom, kIdUp, kIdDown, kIdZoomUp, kIdZoomDown, kIdOnce, kIdReset, kIdAuto, kIdManual,
                   kIdPosition, kIdZoomText})
      EnableControl(id, false);
    return;
  }
  // The ranges are set before the values, since a value outside the range still in force could be
  // clipped. An upper limit below the lower one is raised to it.
  if (wxSlider* s = Slider(kIdFocus)) s->SetRange(lowest_, std::max(lowest_, highest_));
  if (wxSlider* s = Slider(kIdZoom)) s->SetRange(zoomLowest_, std::max(zoomLowest_, zoomHighest_));
  EnableControl(kIdZoom, true);
  const bool autoMode = mode == 1;
  if (autoMode && His()) active_ = true;
  EnableFocus(!autoMode);
  if (auto* r = dynamic_cast<wxRadioButton*>(FindWindow(autoMode ? kIdAuto : kIdManual))) r->SetValue(true);
  for (int id : {kIdReset, kIdAuto, kIdManual, kIdZoomUp, kIdZoomDown, kIdZoomText}) EnableControl(id, true);
  if (wxSlider* s = Slider(kIdFocus)) s->SetValue(highest_ - position);
  SetText(kIdPosition, Number(position));
  if (wxSlider* s = Slider(kIdZoom)) s->SetValue(zoomLowest_ + zoomHighest_ - zoom);
  ShowZoomFactor(zoom);
}

// Moves the zoom by one unit against the slider's direction: for 10 to 50 with the slider at 30,
// "+" gives slider 29 and zoom 31. At either end nothing is sent.
void CCameraAfdmDlg::StepZoom(int direction) {
  wxSlider* s = Slider(kIdZoom);
  if (!s || !(Network() || His())) return;
  const int at = s->GetValue();
  if ((direction > 0 && at <= zoomLowest_) || (direction < 0 && at >= zoomHighest_)) return;
  s->SetValue(at - direction);
  ZoomChanged(zoomLowest_ + zoomHighest_ - (at - direction));
}

// The common end of the slider, the buttons and the typed zoom: it expects the real zoom, not the
// slider value, and leaves the slider to its callers.
void CCameraAfdmDlg::ZoomChanged(std::int32_t zoom) {
  Put(kParaZoom, kHisZoom, zoom);
  ShowZoomFactor(zoom);
  // Zooming refocuses: the group shows auto focus without writing a mode.
  auto* autoButton = dynamic_cast<wxRadioButton*>(FindWindow(kIdAuto));
  // With Auto already shown, further zoom steps skip this part, so dragging the slider announces
  // one focus start and not one per step.
  if (autoButton && !autoButton->GetValue()) {
    autoButton->SetValue(true);
    active_ = true;
    EnableFocus(false);
    if (pane_ && pane_->Environment().autoFocusStarted) pane_->Environment().autoFocusStarted();
  }
}

void CCameraAfdmDlg::EnterPosition() {
  active_ = false;
  wxSlider* s = Slider(kIdFocus);
  if (!s || !FocusMovable()) return;
  const std::optional<std::int32_t> position = EnterSliderPosition(this, *s, lowest_, highest_);
  if (!position) return;
  Put(kParaPosition, kHisPosition, *position);
  SetText(kIdPosition, Number(*position));
}

void CCameraAfdmDlg::EnterZoom() {
  wxSlider* s = Slider(kIdZoom);
  if (!s || !(Network() || His())) return;
  const std::int32_t current = zoomLowest_ + zoomHighest_ - s->GetValue();
  CFocusEntryDlg entry(this, CFocusEntryDlg::Kind::Zoom, zoomLowest_, zoomHighest_, current);
  // Cancel and an unchanged zoom both stop here, so neither sends a zoom or switches the group to
  // auto focus.
  if (!RunEntry(entry) || entry.Value() == current) return;
  s->SetValue(zoomLowest_ + zoomHighest_ - entry.Value());
  ZoomChanged(entry.Value());
}

// Starts the camera's reset (mode 3 in this group) and locks all controls until the focus is seen
// at its default position. PollHis watches for that on a capture device, OnCameraParam on a
// network camera.
void CCameraAfdmDlg::Reset() {
  if (Network()) {
    if (context_.netInfo.parameters[kParaMode].unsupported != 0) return;
  } else if (!His()) {
    return;
  }
  Put(kParaMode, kHisMode, 3);
  // The camera returns its zoom to the default itself; the slider shows it at once.
  if (wxSlider* s = Slider(kIdZoom)) s->SetValue(zoomLowest_ + zoomHighest_ - zoomDefault_);
  ShowZoomFactor(zoomDefault_);
  for (int id : {kIdAuto, kIdManual, kIdFocus, kIdZoom, kIdUp, kIdDown, kIdZoomUp, kIdZoomDown, kIdPosition,
                 kIdZoomText, kIdReset, kIdOnce})
    EnableControl(id, false);
  // active_ lets PollHis read the position, and resetPending_ makes reaching the default position
  // unlock the group.
  active_ = resetPending_ = true;
  // Started here as well, so that the watch does not depend on the group's initial half-second
  // delay having passed.
  poll_.Start(1000);
}

void CCameraAfdmDlg::PollHis() {
  if (!His() || !active_) return;
  std::int32_t position = 0;
  if (ravek_get_his(context_.captureHandle, kHisPosition, &position) < 0) return;
  if (wxSlider* s = Slider(kIdFocus); s && s->GetValue() != highest_ - position) {
    s->SetValue(highest_ - position);
    SetText(kIdPosition, Number(position));
  }
  // Tested apart from the slider update, so a reset that finds the focus already at its default
  // still ends at the next poll.
  if (resetPending_ && position == defaultPosition_) {
    active_ = resetPending_ = false;
    EnableMotorControls();
  }
}

// The network counterpart of PollHis, for zoom as well as focus. Events that match the sliders,
// such as the echo of a value sent from here, change nothing on display.
void CCameraAfdmDlg::OnCameraParam(std::int64_t id, std::int64_t value) {
  if (!Network()) return;
  const auto v = static_cast<std::int32_t>(value);
  if (id == kParaPosition) {
    const std::int32_t m = context_.netInfo.parameters[kParaPosition].maximum;
    if (wxSlider* s = Slider(kIdFocus); s && m - s->GetValue() != v) {
      s->SetValue(m - v);
      SetText(kIdPosition, Number(v));
    }
    // As in PollHis, this is checked even when the slider did not have to move.
    if (resetPending_ && v == context_.netInfo.parameters[kParaPosition].defaultValue) {
      active_ = resetPending_ = false;
      EnableMotorControls();
    }
  } else if (id == kParaZoom) {
    const TarnelmParameter& z = context_.netInfo.parameters[kParaZoom];
    // The sum of the limits, for the same reflection as in RefreshFromCamera.
    const std::int32_t m = z.minimum + z.maximum;
    if (wxSlider* s = Slider(kIdZoom); s && m - s->GetValue() != v) {
      s->SetValue(m - v);
      ShowZoomFactor(v);
    }
  }
}

// ---- CCameraMotorDlg ----------------------------------------------------------------------------

CCameraMotorDlg::CCameraMotorDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadGroupTemplates("camerapane_focus.xrc", kTemplates);
  AddAnchor(kIdFocus, kAnchorRight);
}

// The motor group serves library cameras with the focus-motor flag; the handlers ask this before
// each write.
bool CCameraMotorDlg::Works() const { return Cam() && (context_.ModelFlags() & VONDRA_FLAG_FOCUS_MOTOR); }

void CCameraMotorDlg::OnDialogCreated() {
  // One index ties a button, its control id in kIds and its step in kSteps together, so the three
  // arrays have to keep the same order.
  for (std::size_t i = 0; i < 6; ++i) {
    buttons_[i].Attach(dynamic_cast<wxButton*>(FindWindow(kIds[i])), 1000);
    Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { StepFocus(i); }, kIds[i]);
  }
  const auto send = [this] {
    // This slider is not reflected: its value is sent as the motor position.
    if (wxSlider* s = Slider(kIdFocus); s && Works()) Write(kOptionFocusPosition, s->GetValue());
  };
  OnScroll(kIdFocus, send);
}

void CCameraMotorDlg::RefreshFromCamera() {
  // Cleared before the test, so a camera without a motor leaves no limits of an earlier one
  // behind.
  lowest_ = highest_ = 0;
  const bool works = Works();
  EnableControl(kIdFocus, works);
  for (int id : kIds) EnableControl(id, works);
  if (!works) return;
  VondraFocusMotor motor{};
  Cam()->get_FocusMotor(&motor);
  highest_ = motor.highest, lowest_ = motor.lowest;
  int position = -1;
  Read(kOptionFocusPosition, position);
  if (wxSlider* s = Slider(kIdFocus)) {
    s->SetRange(lowest_, std::max(lowest_, highest_));
    s->SetValue(position);
  }
}

// Adds the button's step and holds the result within the travel: at 995 of 1000, a step of 10
// gives 1000. A further press leaves the position as it is, and no write is made.
void CCameraMotorDlg::StepFocus(std::size_t button) {
  // Armed first, so a held button keeps its repeat rate even while the position is at its limit.
  buttons_[button].ArmRepeat();
  wxSlider* s = Slider(kIdFocus);
  if (!s || !Works()) return;
  std::int32_t p = s->GetValue() + kSteps[button];
  p = p < lowest_ ? lowest_ : std::min(p, highest_);
  if (p == s->GetValue()) return;
  s->SetValue(p);
  Write(kOptionFocusPosition, p);
}

// Links each dialog class to a maker that builds the matching group for a given context; the
// caller takes over the new object. A new group has to be added here to be created through these
// makers.
void RegisterFocusDialogs(CameraDialogMakers& makers) {
  makers.Register(DialogClass::Efl, [](const CameraPaneContext& c) { return new CCameraEflDlg(c); });
  makers.Register(DialogClass::Af, [](const CameraPaneContext& c) { return new CCameraAfDlg(c); });
  makers.Register(DialogClass::Afdm, [](const CameraPaneContext& c) { return new CCameraAfdmDlg(c); });
  makers.Register(DialogClass::Motor, [](const CameraPaneContext& c) { return new CCameraMotorDlg(c); });
}

}  // namespace lumavist::camerapane
