/*
 * Drives a camera dialog that shows either a video face or a trigger face in the same place.
 * PrepareControls reshapes the loaded controls and binds their events, OnDialogCreated then sets
 * first texts and ranges, and RefreshFromCamera fills the dialog from the attached camera or
 * disables it when there is none. Mode and run state are read through S(); ApplyModeFace turns
 * them into enabled and visible controls, with UpdateTriggerInputs and UpdateTriggerButtons doing
 * the trigger side. Later changes come in through OnStateMask and OnSettingsReloaded, which go
 * through the same methods. Video actions are passed to video_, and timers and run endings to
 * runs_.
 */
#include "camerapane/trigger_dialog.h"
#include "camerapane/trigger_templates.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/capture_format_list.h"
#include "camerapane/exposure_logic.h"
#include "camerapane/group_messages.h"
#include "camerapane/preview_rules.h"
#include "lorvan/lorvan.h"
#include "ravek/ravek.h"
#include "ui/message_box.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::camerapane {

using capture::TriggerMode;
using capture::TriggerRun;

namespace {

// The up-down buttons and the fields they step.
constexpr std::pair<int, int> kSpinFields[] = {{1431, 1434}, {1436, 1480}, {1154, 1435}, {1430, 1433}, {1476, 1474}};

}  // namespace

// ---- construction --------------------------------------------------------------------------------

CCameraTriggerDlg::CCameraTriggerDlg(const CameraPaneContext& context, bool singleResolution, bool gain)
    : CCameraBaseDlg(context), access_(context), single_(singleResolution), gain_(gain), timeout_(this) {
  LoadTriggerTemplates();
  static constexpr std::pair<int, int> kGainAnchors[] = {
      {1092, 0x20}, {1063, 0x20}, {1316, 0x40}, {1101, 0x40}, {1147, 1},   {1496, 1},   {1166, 1},
      {1162, 0x20}, {1461, 0x40}, {1139, 2},    {1144, 0x100}, {1157, 0x100}, {1132, 1}, {1137, 1},
      {1142, 1},    {1467, 0x20}, {1468, 0x40}, {2002, 0},    {1433, 0},   {1430, 0},   {1486, 0},
      {1488, 0},    {1490, 0},    {1471, 0},    {1478, 0},    {1474, 0},   {1476, 0},   {1434, 0},
      {1431, 0},    {1480, 0},    {1436, 0},    {1435, 0},    {1154, 0},   {1047, 1}};
  // The five ids skipped without gain are exactly those that VideoFace and TriggerFace add when
  // gain_ is set, so a change to one list has to be made in the others too.
  for (const auto& [id, kind] : kGainAnchors) {
    if (!gain_ && (id == 1157 || id == 1142 || id == 2002 || id == 1433 || id == 1430)) continue;
    if (single_ && id == 1047) continue;
    AddAnchor(id, kind);
  }
  // Both timers raise the same event type, so each binding is limited to its timer's id; without
  // that, either tick would run both handlers.
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { runs_.OnTimeoutTick(); }, timeout_.GetId());
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { runs_.OnSequenceDelay(); }, runs_.SequenceDelayTimerId());
}

// Timers stop first so that no tick reaches a half-destroyed dialog. The notice context was
// registered with this dialog's pointer, so it is unregistered before the object goes. internal_
// holds a reference from QueryInterface and is given back once.
CCameraTriggerDlg::~CCameraTriggerDlg() {
  timeout_.Stop();
  runs_.StopSequenceDelay();
  if (noticeContext_) ExposureNoticeRegistry::Unregister(noticeContext_);
  if (internal_) internal_->Release();
}

// The gain test comes first, so a dialog without gain gets 1743 whatever single_ says. With gain,
// single_ picks 1381 and the two-list form 1689.
wxString CCameraTriggerDlg::LayoutName() const {
  return wxString::Format("IDD_CAMERATRIGGER_%d", !gain_ ? 1743 : single_ ? 1381 : 1689);
}

// Gives null for every kind but kKindLibrary, so the cast is made for that kind alone. Callers
// have to test the result even when the context holds a camera.
vondra::ICam* CCameraTriggerDlg::Camera() const {
  return context_.kind == kKindLibrary ? static_cast<vondra::ICam*>(context_.camera) : nullptr;
}

// Without a pane this returns a shared default object, so callers can test a service before
// calling it and need not check pane_ themselves.
const TriggerGroupServices& CCameraTriggerDlg::Services() const {
  static const TriggerGroupServices none;
  return pane_ ? pane_->Environment().trigger : none;
}

// A setting outside 0 to 2 is pulled to the nearer end, so 7 reads as 2 and -1 as 0.
std::int32_t CCameraTriggerDlg::QuickSaveMode() const {
  return pane_ ? std::clamp(pane_->Environment().quickSaveMode, 0, 2) : kQuickSaveNone;
}

// An id the layout lacks is ignored. The same update code can therefore serve the layouts with and
// without gain or a second resolution list.
void CCameraTriggerDlg::Enable(int id, bool on) {
  if (wxWindow* w = FindWindow(id)) w->Enable(on);
}

void CCameraTriggerDlg::EnableIds(std::initializer_list<int> ids, bool on) {
  for (int id : ids) Enable(id, on);
}

wxString CCameraTriggerDlg::Text(int id) const {
  const wxWindow* w = FindWindow(id);
  if (const auto* edit = dynamic_cast<const wxTextCtrl*>(w)) return edit->GetValue();
  return w ? w->GetLabel() : wxString();
}

// ChangeValue, unlike SetValue, sends no text event, so text written from here does not run the
// field-change handlers bound in PrepareControls.
void CCameraTriggerDlg::SetText(int id, const wxString& text) {
  wxWindow* w = FindWindow(id);
  if (auto* edit = dynamic_cast<wxTextCtrl*>(w))
    edit->ChangeValue(text);
  else if (w)
    w->SetLabel(text);
}

wxSlider* CCameraTriggerDlg::Slider(int id) const { return dynamic_cast<wxSlider*>(FindWindow(id)); }

// The upper end is raised to at least low + 1, so the slider never gets an empty range: 5 to 5
// becomes 5 to 6.
void CCameraTriggerDlg::SetSliderRange(int id, int low, int high) {
  if (wxSlider* s = Slider(id)) s->SetRange(low, std::max(high, low + 1));
}

void CCameraTriggerDlg::SetSlider(int id, int value) {
  if (wxSlider* s = Slider(id)) s->SetValue(value);
}

// A missing control, or one that is neither a check box nor a radio button, counts as unchecked.
bool CCameraTriggerDlg::Checked(int id) const {
  const wxWindow* w = FindWindow(id);
  if (const auto* box = dynamic_cast<const wxCheckBox*>(w)) return box->GetValue();
  if (const auto* radio = dynamic_cast<const wxRadioButton*>(w)) return radio->GetValue();
  return false;
}

// Setting the value from code sends no click event. Callers that need the effect of a click call
// the handler themselves, as OnStateMask does with OnAutoExposure.
void CCameraTriggerDlg::SetChecked(int id, bool on) {
  wxWindow* w = FindWindow(id);
  if (auto* box = dynamic_cast<wxCheckBox*>(w)) box->SetValue(on);
  if (auto* radio = dynamic_cast<wxRadioButton*>(w)) radio->SetValue(on);
}

// The controls that belong to the video face. ShowModeControls changes the visibility of listed
// ids only, so a control missing from both face lists stays as it is in either mode.
std::vector<int> CCameraTriggerDlg::VideoFace() const {
  if (gain_) return {1129, 1465, 1139, 1132, 1466, 1144, 1137, 2000, 1157, 1142, 1063, 1316};
  return {1129, 1465, 1139, 1132, 1466, 1144, 1137, 2000, 1063, 1316};
}

std::vector<int> CCameraTriggerDlg::TriggerFace() const {
  if (gain_)
    return {1104, 1496, 2001, 2002, 1486, 1488, 1490, 1434, 1480, 1435, 1433, 1431,
            1436, 1154, 1430, 1467, 1468, 1471, 1474, 1476, 1478};
  return {1104, 1496, 2001, 1486, 1488, 1490, 1434, 1480, 1435, 1431, 1436, 1154, 1467, 1468, 1471, 1474, 1476, 1478};
}

// The Single button stands for the whole face. IsShown reports the button's own flag, so the
// answer does not depend on whether the dialog itself is on screen.
bool CCameraTriggerDlg::TriggerFaceShown() const {
  const wxWindow* w = FindWindow(kIdSingle);
  return w && w->IsShown();
}

// ---- creation --------------------------------------------------------------------------------------

void CCameraTriggerDlg::PrepareControls() {
  access_.SetPaneWindow(pane_);
  // A trigger state supplied by the pane's environment replaces the one the dialog would otherwise
  // use, so this has to happen before any step that reads the mode.
  if (pane_ && pane_->Environment().trigger.state) state_ = pane_->Environment().trigger.state;
  // The value buttons take the places the layout keeps for them.
  for (int id : {kIdExposureButton, kIdGainButton})
    if (wxWindow* place = FindWindow(id)) {
      // The rectangle is read before Destroy, which deletes a child window at once. The new button
      // reuses the id, so the later lookups and the bindings below find it.
      const wxRect r = place->GetRect();
      place->Destroy();
      new CExposureButton(this, id, r.GetPosition(), r.GetSize());
    }
  resolution_ = dynamic_cast<wxChoice*>(FindWindow(kIdResolution));
  // still_ stays null in the single-resolution form, so each use of it is guarded.
  still_ = single_ ? nullptr : dynamic_cast<wxChoice*>(FindWindow(kIdStillResolution));
  format_list_ = dynamic_cast<wxChoice*>(FindWindow(kIdFormat));
  source_ = dynamic_cast<wxChoice*>(FindWindow(kIdSource));
  const settings::Profile* p = Profile();
  format_ = StoredCaptureFormat(p ? p->GetInt("CameraTrigger", "eCapture", 0) : 0);

  // The trigger face takes the video face's place.
  const wxWindow* sourceLabel = FindWindow(kIdSourceLabel);
  const wxWindow* autoBox = FindWindow(kIdAuto);
  if (sourceLabel && autoBox) {
    // The offset between the first rows of the two faces. With the source label at y 200 and the
    // auto box at y 60, dy is 140, and a trigger control at y 230 moves up to y 90.
    const int dy = sourceLabel->GetPosition().y - autoBox->GetPosition().y;
    // The group then ends below the lower of the two faces (Defaults, or Multiple where the
    // trigger face is the taller) with the margin the layout leaves under Multiple.
    const wxWindow* multiple = FindWindow(kIdMultiple);
    const wxWindow* defaults = FindWindow(kIdDefaults);
    const wxSize size = GetClientSize();
    // Measured before the trigger face moves, while the layout's own spacing is still intact.
    const int margin = multiple ? size.y - multiple->GetRect().GetBottom() : 0;
    for (int id : TriggerFace())
      if (wxWindow* w = FindWindow(id)) w->Move(w->GetPosition().x, w->GetPosition().y - dy);
    if (multiple && defaults) {
      const int height = std::max(multiple->GetRect().GetBottom(), defaults->GetRect().GetBottom()) + margin;
      // The dialog is only ever made shorter here. With a client height of 400, Multiple ending at
      // 389 and dy 140, the margin is 11 and Multiple ends at 249 after the move; if Defaults ends
      // at 230, the new height is 260.
      if (height < size.y) {
        SetClientSize(size.x, height);
        SetMinSize(wxSize(-1, height));
      }
    }
  }

  // Up-down buttons this toolkit cannot draw in the room the layout gives them: their field
  // takes the room and the arrow keys step it within the button's range instead.
  for (const auto& [spinId, fieldId] : kSpinFields) {
    auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(spinId));
    wxWindow* field = FindWindow(fieldId);
    if (!spin || !field || spin->GetBestSize().x <= spin->GetSize().x) continue;
    const wxRect f = field->GetRect(), b = spin->GetRect();
    // GetRight is the last pixel inside the rectangle, hence the + 1. A field from x 10 whose
    // button ends at 61 becomes 52 wide. The max keeps the field from shrinking if the button lies
    // further left.
    field->SetSize(f.x, f.y, std::max(f.GetRight(), b.GetRight()) - f.x + 1, -1);
    spin->Hide();
    // Remembered because FaceControls has to leave these out; otherwise the next ShowModeControls
    // would show the button again on top of the widened field.
    hiddenSpins_.push_back(spinId);
  }
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    if (!pane_ || !pane_->Environment().liveCommand) return;
    pane_->Environment().liveCommand(QuickSaveMode() == kQuickSaveSnap ? kCmdQuickSave : kCmdCaptureImage);
  }, kIdSnap);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRecord(); }, kIdRecord);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnTriggerOptions(); }, kIdTriggerOptions);
  if (resolution_) resolution_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnResolutionChange(false); });
  if (still_) still_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnResolutionChange(true); });
  if (format_list_) format_list_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnCaptureFormatChange(); });
  if (source_) source_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnTriggerSourceChange(); });
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnVideoMode(); }, kIdVideoMode);
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnTriggerMode(); }, kIdTriggerMode);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { video_.OnAutoExposure(); }, kIdAuto);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { video_.OnAeOptions(); }, kIdOptions);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { video_.OnDefaults(); }, kIdDefaults);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { video_.OnExposureButton(); }, kIdExposureButton);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { video_.OnGainButton(); }, kIdGainButton);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSingle(); }, kIdSingle);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLoop(); }, kIdLoop);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMultiple(); }, kIdMultiple);
  // One handler serves the sliders by id. An id it does not know is skipped, so the event goes on
  // to other handlers.
  Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) {
    switch (e.GetId()) {
      case kIdTarget: video_.OnTargetScrolled(e.GetInt()); break;
      case kIdExposure: video_.OnExposureScrolled(e.GetInt()); break;
      case kIdGain: video_.OnGainScrolled(e.GetInt()); break;
      default: e.Skip();
    }
  });
  Bind(wxEVT_SCROLL_THUMBRELEASE, [this](wxScrollEvent& e) {
    // Skipped before the id test, so normal handling of the release goes on for every control. For
    // the exposure slider the release ends the drag, and the button text is refreshed only in
    // video mode.
    e.Skip();
    if (e.GetId() != kIdExposure) return;
    video_.EndDrag();
    if (!S().Triggered()) video_.RefreshExposureButton();
  });
  // These handlers run on typing and on SetValue, but not on ChangeValue. The spin buttons and
  // StepField rely on that by using SetValue.
  for (int id : {kIdSeconds, kIdMilliseconds, kIdMicroseconds})
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnExposureFieldChange(); }, id);
  Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnGainFieldChange(); }, kIdGainField);
  Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    // created_ keeps changes made before OnDialogCreated has finished from being taken as a new
    // trigger count.
    if (created_) SetTriggerCount(true);
  }, kIdCount);
  // Enter in a field applies it and never reaches the pane.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    const wxWindow* focus = wxWindow::FindFocus();
    const int id = focus ? focus->GetId() : 0;
    if (e.GetKeyCode() == WXK_UP || e.GetKeyCode() == WXK_DOWN) {
      // An arrow key is used up only if a field was stepped; otherwise it is skipped, so sliders
      // and lists keep their normal arrow keys.
      if (!StepField(id, e.GetKeyCode() == WXK_UP ? 1 : -1)) e.Skip();
      return;
    }
    if (e.GetKeyCode() != WXK_RETURN && e.GetKeyCode() != WXK_NUMPAD_ENTER) {
      e.Skip();
      return;
    }
    if (id == kIdCount) {
      if (created_) SetTriggerCount(true);
    } else if (id == kIdGainField) {
      // The gain goes to the camera only if the field gives a value above zero and a camera is
      // attached. Otherwise Enter is still swallowed and gainEdited stays as it was.
      if (const auto g = ReadGainField(true); g && *g > 0 && Camera()) {
        values_.gainEdited = false;
        Camera()->put_ExpoAGain(*g);
      }
    } else if (id == kIdSeconds || id == kIdMilliseconds || id == kIdMicroseconds) {
      // The typed time is applied first, then the fields are rewritten with the real exposure, so
      // the user sees what the camera settled on.
      OnExposureFieldChange();
      ShowRealExposureInFields();
    }
  });
  // Spin buttons step their fields.
  for (const auto& [spin, field] : kSpinFields)
    if (auto* s = dynamic_cast<wxSpinButton*>(FindWindow(spin)))
      s->Bind(wxEVT_SPIN, [this, s, field = field](wxSpinEvent&) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(field)))
          edit->SetValue(wxString::Format("%d", s->GetValue()));  // SetValue: the field's own change follows
      });
  // Exposure notices arrive as a wxThreadEvent and are handled in the dialog's event handling,
  // where controls may be touched.
  Bind(EVT_EXPOSURE_CHANGED, [this](wxThreadEvent&) { video_.OnExposureChanged(); });
}

// Steps a field by one within its spin button's range, even when that button is hidden. Text that
// is not a number counts as the minimum: with a range of 0 to 999999, Up on an empty field gives
// 1, and Up on 999999 leaves it there. A false result tells the key handler to pass the key on.
bool CCameraTriggerDlg::StepField(int fieldId, int step) {
  for (const auto& [spinId, id] : kSpinFields) {
    if (id != fieldId) continue;
    auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(spinId));
    auto* field = dynamic_cast<wxTextCtrl*>(FindWindow(fieldId));
    if (!spin || !field || !field->IsEnabled()) return false;
    long value = 0;
    if (!field->GetValue().ToLong(&value)) value = spin->GetMin();
    value = std::clamp<long>(value + step, spin->GetMin(), spin->GetMax());
    // The button is set along with the field, so its next click continues from the new value and
    // not from an old one.
    spin->SetValue(static_cast<int>(value));
    field->SetValue(wxString::Format("%ld", value));  // the field's own change follows
    return true;
  }
  return false;
}

void CCameraTriggerDlg::OnDialogCreated() {
  const std::int32_t mode = QuickSaveMode();
  if (mode == kQuickSaveRecord) SetText(kIdRecord, lorvan_string("ids_quicksave"));
  if (mode == kQuickSaveSnap) SetText(kIdSnap, lorvan_string("ids_quicksave"));
  SetText(kIdUnitUs, lorvan_string("ids_us"));
  // The layout's captions are saved before anything can overwrite them. UpdateMultipleCaption,
  // ApplyModeFace and the branch without a camera in RefreshFromCamera put them back.
  values_.multipleCaption = Text(kIdMultiple);
  values_.loopCaption = Text(kIdLoop);
  values_.singleCaption = Text(kIdSingle);
  SetSliderRange(kIdTarget, 16, 220);
  const settings::Profile* p = Profile();
  if (auto* count = dynamic_cast<wxTextCtrl*>(FindWindow(kIdCount))) {
    count->SetMaxLength(5);
    // The stored count is shown without a change event; with no profile it is 1.
    count->ChangeValue(wxString::Format("%d", p ? p->GetInt("CameraTrigger", "SeqNum", 1) : 1));
  }
  if (auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(kIdCountSpin)))
    spin->SetRange(static_cast<int>(kTriggerCountMin), static_cast<int>(kTriggerCountMax));
  for (int id : {kIdSeconds, kIdMilliseconds, kIdMicroseconds})
    if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(id))) edit->SetMaxLength(6);
  // The upper limit of 999999 matches the six characters the fields accept.
  for (int id : {kIdMillisecondsSpin, kIdMicrosecondsSpin})
    if (auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(id))) spin->SetRange(0, 999999);
  SetText(kIdTargetValue, "120");
  SetSlider(kIdTarget, kTargetDefault);
  SetSlider(kIdExposure, 0);
  if (gain_) {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(kIdGainField))) edit->SetMaxLength(5);
    video_.ShowGain(values_.gainDef);
    SetSlider(kIdGain, values_.gainDef);
  }
  filling_ = true;
  if (format_list_) {
    format_list_->Clear();
    format_list_->Append("RGB");
    format_list_->Append("RAW");
    // The stored format is also the list index, 0 for RGB and 1 for RAW. The clamp keeps an
    // out-of-range value from selecting a missing entry, so 3 would select RAW.
    format_list_->SetSelection(std::clamp(format_, 0, 1));
  }
  filling_ = false;
  ShowModeControls();
  fieldGuard_ = values_.gainGuard = false;
  // Set last, because the count handlers ignore changes until the fields hold their starting
  // values.
  created_ = true;
}

// The camera is told to drop the callback before its context is unregistered, so it is not left
// holding a context that has ended. Clearing noticeContext_ makes the next RefreshFromCamera
// register a new one.
void CCameraTriggerDlg::ResetCamera() {
  if (vondra::ICam* cam = Camera()) cam->put_ExpoCallback(nullptr, nullptr);
  if (noticeContext_) {
    ExposureNoticeRegistry::Unregister(noticeContext_);
    noticeContext_ = nullptr;
  }
}

// ---- attach ---------------------------------------------------------------------------------------

void CCameraTriggerDlg::RefreshFromCamera() {
  values_.recordPending = false;
  // The interface belongs to the camera attached before. It is released and cleared first, so a
  // failed query below leaves null and not a stale pointer.
  if (internal_) {
    internal_->Release();
    internal_ = nullptr;
  }
  vondra::ICam* cam = Camera();
  if (!cam) {
    // With no camera, both faces and the mode, snap and record controls are disabled, the counts,
    // trigger state and captions go back to their starting point, and the lists are emptied. The
    // timeout timer stops too, as there is nothing left to time.
    std::vector<int> all = VideoFace();
    for (int id : TriggerFace()) all.push_back(id);
    for (int id : {kIdVideoMode, kIdTriggerMode, kIdSnap, kIdRecord}) all.push_back(id);
    for (int id : all) Enable(id, false);
    S().received = 0;
    S().count = 0;
    capture::ResetTrigger(S());
    SetText(kIdMultiple, values_.multipleCaption);
    SetText(kIdLoop, values_.loopCaption);
    SetText(kIdSingle, values_.singleCaption);
    filling_ = true;
    if (resolution_) resolution_->Clear();
    if (still_) still_->Clear();
    filling_ = false;
    timeout_.Stop();
    return;
  }
  void* internal = nullptr;
  // A negative result means failure. internal_ then stays null, GetModeTime returns false and
  // PutModeTime does nothing, so the rest of the dialog works without it.
  if (cam->QueryInterface(vondra::IID_IInternal, &internal) >= 0) internal_ = static_cast<vondra::IInternal*>(internal);
  LoadSessionSequence();
  FillTriggerSources();
  std::uint32_t trigger = 0;
  // Index 1 is the trigger mode's exposure. If it cannot be read, the camera's default time is
  // used, and if that fails too the fields are filled from 0.
  if (!GetModeTime(1, trigger)) {
    std::uint32_t lo = 0, hi = 0, def = 0;
    if (cam->get_ExpTimeRange(&lo, &hi, &def) >= 0) trigger = def;
  }
  ShowExposureInFields(trigger);
  SetChecked(kIdVideoMode, !S().Triggered());
  SetChecked(kIdTriggerMode, S().Triggered());
  EnableIds({kIdVideoMode, kIdTriggerMode, kIdSnap, kIdRecord, kIdAuto}, true);
  // mix survives only for a camera that supports it and only in External mode; any other
  // combination clears it before the controls are set from it.
  if (!S().capabilities.mix || S().mode != TriggerMode::External) S().mix = false;
  ApplyModeFace();
  StatusText();
  if (context_.ModelFlags() & kModelTriggerExternal) SetTriggerCount(false);
  // The context is registered once and reused until ResetCamera. The callback is set on every
  // refresh, because the camera may be a different one.
  if (!noticeContext_) noticeContext_ = ExposureNoticeRegistry::Register(this);
  cam->put_ExpoCallback(&ExposureNoticeRegistry::Callback, noticeContext_);
  video_.ReadRanges();
  FillResolutions();
  // The exposure button is made wide enough for the camera's longest time (and the gain
  // button beside it as wide).
  if (wxWindow* button = FindWindow(kIdExposureButton)) {
    // expMax is in microseconds, so dividing by 1000000 gives whole seconds. 15000000 is measured
    // as "15s999.999ms", which leaves room for the full fraction.
    const int w = button->GetTextExtent(wxString::Format("%us999.999ms", values_.expMax / 1000000u)).x;
    if (w > 0) {
      for (int id : {kIdExposureButton, kIdGainButton})
        if (std::optional<AnchorRect> r = AnchorRectOf(id)) {
          // The right edge stays put and the left one moves. With right at 300, a text width of 90
          // and 16 pixels of padding, left becomes 194. The new rectangles take effect only with
          // the Relayout below.
          r->left = r->right - w - FromDIP(16);
          SetAnchorRect(id, *r);
        }
      Relayout();
    }
  }
  OnCaptureFormatChange();
  timeout_.Start(kTimerTimeoutMs);
  // In trigger mode the time shown in the fields is sent to the camera only if it is not zero and
  // lies within expMin and expMax. Otherwise the camera's trigger time is left alone.
  if (S().Triggered()) {
    const std::uint32_t value = ReadExposureFields();
    if (value != 0 && value >= values_.expMin && value <= values_.expMax) {
      PutModeTime(1, value);
      values_.triggerExposure = value;
    }
  }
}

// ---- faces ----------------------------------------------------------------------------------------

std::vector<int> CCameraTriggerDlg::FaceControls(bool trigger) const {
  std::vector<int> ids = trigger ? TriggerFace() : VideoFace();
  std::erase_if(ids, [this](int id) { return std::find(hiddenSpins_.begin(), hiddenSpins_.end(), id) != hiddenSpins_.end(); });
  return ids;
}

void CCameraTriggerDlg::ShowModeControls() {
  const bool trigger = S().Triggered();
  const std::vector<int> shown = FaceControls(trigger);
  // Both lists are walked, so the outgoing face is hidden in the same pass that shows the new one.
  // Hidden spin buttons are in neither result and stay hidden.
  for (const std::vector<int>& face : {VideoFace(), TriggerFace()})
    for (int id : face)
      if (wxWindow* w = FindWindow(id)) w->Show(std::find(shown.begin(), shown.end(), id) != shown.end());
}

void CCameraTriggerDlg::ApplyModeFace() {
  // The mode is written to the profile only when the service mode is on.
  if (Services().serviceMode)
    if (const settings::Profile* p = Profile())
      p->WriteInt("CameraTrigger", "Trigger", static_cast<std::int32_t>(S().mode));
  UpdateMultipleCaption();
  Enable(kIdSnap, true);
  if (QuickSaveMode() == kQuickSaveRecord) Enable(kIdRecord, true);
  if (S().Triggered()) {
    // Record starts out disabled here; UpdateTriggerInputs may enable it again through
    // UpdateRecordButton, so this has to come first.
    EnableIds({kIdAuto, kIdTarget, kIdExposure, kIdRecord, kIdExposureButton, kIdOptions, kIdDefaults}, false);
    if (gain_) {
      EnableIds({kIdGainButton, kIdGain}, false);
      EnableIds({kIdGainField, kIdGainSpin}, true);
    }
    UpdateTriggerInputs();
  } else {
    std::uint32_t t = 0;
    // The default exposure stands in when there is no camera or the read fails, so videoExposure
    // does not end up as 0 for that reason.
    if (vondra::ICam* cam = Camera(); !cam || cam->get_ExpoTime(&t) < 0) t = values_.expDef;
    values_.videoExposure = t;
    video_.RefreshExposureButton();
    EnableIds({kIdGainField, kIdGainSpin, kIdSeconds, kIdSecondsSpin, kIdMilliseconds, kIdMillisecondsSpin,
               kIdMicroseconds, kIdMicrosecondsSpin, kIdCount, kIdCountSpin, kIdTriggerOptions, kIdSource},
              false);
    UpdateTriggerButtons();
    // This comes after UpdateTriggerButtons because that call also sets Record, and in video mode
    // the state set here is the one that counts.
    EnableIds({kIdRecord, kIdAuto, kIdOptions, kIdDefaults}, true);
    UpdateAutoExposureControls();
    if (pane_) pane_->PostAutoExposureState();
    PostExposureChanged(this, 1);
    SetText(kIdLoop, values_.loopCaption);
    SetText(kIdSingle, values_.singleCaption);
    // A list with no entries stays disabled.
    if (resolution_) resolution_->Enable(!resolution_->IsEmpty());
    if (still_) still_->Enable(!still_->IsEmpty());
  }
  // Visibility changes last, once captions and enabled states already fit the new mode.
  ShowModeControls();
}

void CCameraTriggerDlg::UpdateTriggerInputs() {
  const std::uint64_t flags = context_.ModelFlags();
  const bool idle = S().run == TriggerRun::Idle;
  // For runs started by software the inputs are open only while no run is active, so exposure,
  // count, gain and resolution cannot change in the middle of one.
  const auto softwareInputs = [&] {
    EnableIds({kIdSeconds, kIdSecondsSpin, kIdMilliseconds, kIdMillisecondsSpin, kIdMicroseconds, kIdMicrosecondsSpin,
               kIdCount, kIdCountSpin, kIdTriggerOptions},
              idle);
    if (gain_) EnableIds({kIdGainField, kIdGainSpin}, idle);
    UpdateTriggerButtons();
    if (resolution_) resolution_->Enable(!resolution_->IsEmpty() && idle);
    if (still_) still_->Enable(!still_->IsEmpty() && idle);
  };
  if (flags & kModelTriggerExternal) {
    Enable(kIdSource, true);
    if (S().mode == TriggerMode::Software || S().mix) {
      softwareInputs();
    } else {
      // With purely external triggers these inputs stay open whatever the run state, since this
      // branch does not look at idle.
      EnableIds({kIdSeconds, kIdSecondsSpin, kIdMilliseconds, kIdMillisecondsSpin, kIdMicroseconds,
                 kIdMicrosecondsSpin, kIdTriggerOptions},
                true);
      if (gain_) EnableIds({kIdGainField, kIdGainSpin}, true);
      UpdateTriggerButtons();
      const bool single = (flags & kModelTriggerSingle) != 0;
      // A model with the single flag takes one frame per trigger: the count is locked and its text
      // forced to 1.
      EnableIds({kIdCount, kIdCountSpin}, !single);
      if (single) SetText(kIdCount, "1");
      if (resolution_) resolution_->Enable(!resolution_->IsEmpty());
    }
  } else if (flags & kModelTriggerSoftware) {
    softwareInputs();
    if (source_) {
      // A software-only model has no source to choose, so the first entry is selected and the list
      // locked.
      source_->SetSelection(0);
      source_->Enable(false);
    }
  }
  // This follows the branches because they may have enabled the options button; without a sheet to
  // open it has to end up disabled.
  if (!Services().openTriggerSheet) Enable(kIdTriggerOptions, false);
  if (pane_) pane_->BroadcastStateMask(false, kStateTriggerLeft);
  if (Services().settingsChanged) Services().settingsChanged();
}

void CCameraTriggerDlg::UpdateTriggerButtons() {
  UpdateRecordButton();
  // An empty result means no decision, and the three buttons keep their current state.
  if (const auto b = RunButtonsFor(S(), context_.ModelFlags())) {
    Enable(kIdSingle, b->single);
    Enable(kIdLoop, b->loop);
    Enable(kIdMultiple, b->multiple);
  }
}

void CCameraTriggerDlg::UpdateRecordButton() {
  // In this mode the button does quick saves, and ApplyModeFace and OnStateMask set its state
  // instead.
  if (QuickSaveMode() == kQuickSaveRecord) return;
  if (!context_.captureHandle) {
    Enable(kIdRecord, false);
    return;
  }
  bool on = true;
  // While a recording runs the button stays enabled so that it can stop it. Otherwise still
  // capture, time lapse or broadcasting blocks it, and in trigger mode so do purely external
  // triggers and any run other than CaptureOnTrigger.
  if (!(context_.stateMask & kStateRecording)) {
    if (context_.stateMask & (kStateStillCapture | kStateTimeLapse | kStateBroadcasting)) on = false;
    if (S().Triggered()) {
      const std::uint64_t flags = context_.ModelFlags();
      if (!(flags & kModelTriggerAny)) return;
      // External triggers alone record nothing on command; another run owns the triggers.
      if ((flags & kModelTriggerExternal) && S().mode == TriggerMode::External && !S().mix) on = false;
      if (S().run != TriggerRun::Idle && S().run != TriggerRun::CaptureOnTrigger) on = false;
    }
  }
  Enable(kIdRecord, on);
}

void CCameraTriggerDlg::UpdateMultipleCaption() {
  SetText(kIdMultiple, S().Triggered() && Sequence().mode != capture::kSequenceNone ? lorvan_string("ids_squ")
                                                                                     : values_.multipleCaption);
}

// The target matters only while auto exposure is on. With gain, the policy says which value stays
// manual: 2 leaves exposure open, 0 leaves gain open, and any other value locks both. With auto
// exposure off, both are open.
void CCameraTriggerDlg::UpdateAutoExposureControls() {
  const bool on = Checked(kIdAuto);
  Enable(kIdTarget, on);
  if (gain_) {
    int policy = kAePolicyDefault;
    if (vondra::ICam* cam = Camera(); !cam || cam->get_Option(VONDRA_OPTION_AUTOEXP_POLICY, &policy) < 0)
      policy = kAePolicyDefault;
    EnableIds({kIdExposure, kIdExposureButton}, !on || policy == 2);
    EnableIds({kIdGain, kIdGainButton}, !on || policy == 0);
  } else {
    EnableIds({kIdExposure, kIdExposureButton}, !on);
  }
}

// ---- pane notices ------------------------------------------------------------------------------

void CCameraTriggerDlg::OnStateMask(bool set, std::uint32_t bits) {
  (void)set;
  // bits names what changed, while the current state is read from context_.stateMask, which
  // therefore has to be updated before this call.
  vondra::ICam* cam = Camera();
  if (cam && (bits & kStateSizeChanged)) {
    video_.ReadRanges();
    // A size change ends the run as far as the dialog is concerned. In trigger mode the engine and
    // camera are then set up again, before the face is redrawn from that state.
    S().run = TriggerRun::Idle;
    if (S().Triggered()) {
      TellEngine();
      ApplyTriggerModeToCamera();
      ApplyModeFace();
      StatusText();
      if (context_.ModelFlags() & kModelTriggerExternal) SetTriggerCount(false);
    }
  } else if (bits & kStateCameraClosed) {
    capture::ResetTrigger(S());
    ReapplyModeTimes();
  }
  const std::uint32_t mask = context_.stateMask;
  const bool handle = context_.captureHandle != nullptr;
  if (bits & 0xE1D) {
    if (handle) {
      if (resolution_) resolution_->Enable(!(mask & (kStateTimeLapse | 0xE11)));
      if (format_list_) format_list_->Enable(!(mask & kStateTimeLapse));
    }
    // A recording of triggered frames that ended on its own (its limit, a full disk) ends
    // the run: the camera is not triggered on for a recording that no longer takes frames.
    if ((bits & kStateRecording) && !(mask & kStateRecording) && S().run == TriggerRun::CaptureOnTrigger) {
      runs_.Trigger(kTriggerStop);
      runs_.EndRun(TriggerRun::CaptureOnTrigger);
    }
    if ((bits & kStateRecording) && QuickSaveMode() != kQuickSaveRecord) {
      // The recording state has now really changed, so the pending request is over. The caption
      // follows the mask, not the click. Record quick-save mode is left out because its button
      // keeps its own caption.
      values_.recordPending = false;
      SetText(kIdRecord, lorvan_string((mask & kStateRecording) ? "ids_stoprecord" : "ids_record"));
      UpdateRecordButton();
    }
    if (bits & kStateTimeLapse) {
      Enable(kIdSnap, !(mask & kStateTimeLapse) && handle);
      if (QuickSaveMode() == kQuickSaveRecord) Enable(kIdRecord, !(mask & kStateTimeLapse) && handle);
    }
    // The mode can be switched only with a capture handle and while none of the bits that lead
    // into this block is set.
    EnableIds({kIdVideoMode, kIdTriggerMode}, !(mask & 0xE1D) && handle);
  }
  if (bits & (kStateLiveStitch | kStateLiveFocusStack)) {
    const SuspendRule rule = access_.Suspension();
    // The rule is picked by the bit that changed; if both changed at once, the stitch rule is
    // used.
    const bool wanted = (bits & kStateLiveStitch) ? rule.stitch : rule.edf;
    if (!wanted) return;
    if (SuspensionWanted(mask, rule)) {
      if (Checked(kIdAuto)) {
        SetChecked(kIdAuto, false);
        video_.OnAutoExposure();
        // Records that auto exposure was on and was turned off here. Without it, the branch below
        // would also turn it on for a user who had switched it off before stitching or focus
        // stacking began.
        values_.suspended = true;
      }
    } else if (!(mask & (kStateLiveStitch | kStateLiveFocusStack)) && values_.suspended && !Checked(kIdAuto)) {
      SetChecked(kIdAuto, true);
      video_.OnAutoExposure();
    }
  }
}

// A zero flag only refreshes the video controls. Any other value puts the dialog back to video
// mode with capture format 0 and reads everything again from the camera.
void CCameraTriggerDlg::OnSettingsReloaded(std::uint8_t flag) {
  vondra::ICam* cam = Camera();
  if (!cam) return;
  if (!flag) {
    video_.RefreshVideoControls();
    return;
  }
  filling_ = true;
  unsigned index = 0;
  // An index beyond the list is ignored, so the selection stays as it was.
  if (resolution_ && cam->get_eSize(&index) >= 0 && index < resolution_->GetCount())
    resolution_->SetSelection(static_cast<int>(index));
  if (still_)
    if (vondra::IStillImage* still = StillOf(cam)) {
      if (still->get_eStillSize(&index) >= 0 && index < still_->GetCount()) still_->SetSelection(static_cast<int>(index));
      // StillOf hands over a reference, so it is released whether or not the size could be read.
      still->Release();
    }
  if (format_list_ && !formatData_.empty()) format_list_->SetSelection(0);
  filling_ = false;
  // The format is set to 0 in the member, the capture handle and the profile, as well as in the
  // list above, so that they agree.
  format_ = 0;
  if (context_.captureHandle) ravek_put_capture(context_.captureHandle, 0);
  if (const settings::Profile* p = Profile()) p->WriteInt("CameraTrigger", "eCapture", 0);
  capture::ResetTrigger(S());
  SetChecked(kIdVideoMode, true);
  SetChecked(kIdTriggerMode, false);
  if (pane_) {
    pane_->BroadcastStateMask(false, kStateTriggerLeft);
    pane_->PostAutoExposureState();
  }
  TellEngine();
  // Index 1 is the trigger time and 0 the video time. Without internal_ the stored values are left
  // untouched.
  GetModeTime(1, values_.triggerExposure);
  GetModeTime(0, values_.videoExposure);
  video_.ForgetShownExposure();
  ApplyModeFace();
  StatusText();
  // Whole division turns microseconds into tenths of a second: 250000 gives 2, and anything under
  // 100000 gives 0.
  Countdown(values_.videoExposure / 100000, 1);
  video_.RefreshVideoControls();
  ShowExposureInFields(values_.triggerExposure);
}

void CCameraTriggerDlg::Relayout() {
  CCameraBaseDlg::Relayout();
  // The trigger-face rows: the fields share the width lost (or, without gain, the gained
  // width moves the row right by half); the bottom row divides into three.
  const int lost = InitialRect().Width() - GetClientSize().x;
  // Positions start from the recorded anchor rectangle, so repeated calls do not add up. The y
  // value is the window's current one, because PrepareControls moved the trigger face up.
  const auto place = [this](int id, int dx, int dw) {
    const auto r = AnchorRectOf(id);
    wxWindow* w = FindWindow(id);
    if (!r || !w) return;
    w->SetSize(r->left + dx, w->GetPosition().y, std::max(r->Width() + dw, 1), -1);
  };
  // A lost width is shared by three fields, or four with gain. With gain and 40 pixels lost, q is
  // 10: each field narrows by 10 and starts 10 further left than the one before. Without gain, 30
  // pixels won move the row right by 15.
  const int parts = gain_ ? 4 : 3;
  const int q = lost > 0 ? lost / parts : 0;
  const int shift = !gain_ && lost < 0 ? -lost / 2 : 0;
  const int fields[] = {kIdSeconds, kIdMilliseconds, kIdMicroseconds};
  const int spins[] = {kIdSecondsSpin, kIdMillisecondsSpin, kIdMicrosecondsSpin};
  const int units[] = {kIdUnitS, kIdUnitMs, kIdUnitUs};
  for (int i = 0; i < 3; ++i) {
    int dw = -q;
    if (i == 0)
      if (const auto spin = AnchorRectOf(kIdSecondsSpin), f = AnchorRectOf(kIdSeconds); spin && f)
        dw = std::max(dw, spin->Width() - f->Width());
    place(fields[i], shift - i * q, dw);
    place(spins[i], shift - (i + 1) * q, 0);
    place(units[i], shift - i * q - q / 2, 0);
  }
  if (gain_) {
    const int dx = -lost;  // the gain label, field end and spin follow the right edge
    place(kIdGainFieldLabel, dx, 0);
    // The field moves with the right edge but gives up its share at the left. With 40 lost and q
    // at 10 it shifts by -30 and narrows by 10, so its right end moves by the full 40.
    place(kIdGainField, dx + q, -q);
    place(kIdGainSpin, dx, 0);
  }
  // Multiple, the count with its spin, and Options... in three equal widths.
  const auto m = AnchorRectOf(kIdMultiple), o = AnchorRectOf(kIdTriggerOptions);
  if (m && o) {
    const int right = o->right - lost, gap = 4;
    // Two gaps separate three columns. From left 10 to right 310 the width is 292 / 3 = 97, the
    // columns start at 10, 111 and 212, and the leftover pixel stays at the right.
    const int width = (right - m->left - 2 * gap) / 3;
    if (wxWindow* w = FindWindow(kIdMultiple)) w->SetSize(m->left, w->GetPosition().y, width, -1);
    const auto spin = AnchorRectOf(kIdCountSpin);
    const bool spinShown = std::find(hiddenSpins_.begin(), hiddenSpins_.end(), kIdCountSpin) == hiddenSpins_.end();
    // A hidden spin button takes no room, so the count field fills its whole column. With a
    // 16-pixel button the field runs from 111 to 192 and the button from there to 208.
    const int spinW = spin && spinShown ? spin->Width() : 0;
    if (wxWindow* w = FindWindow(kIdCount))
      w->SetSize(m->left + width + gap, w->GetPosition().y, std::max(width - spinW, 1), -1);
    if (wxWindow* w = FindWindow(kIdCountSpin)) w->SetSize(m->left + 2 * width + gap - spinW, w->GetPosition().y, -1, -1);
    if (wxWindow* w = FindWindow(kIdTriggerOptions))
      w->SetSize(m->left + 2 * (width + gap), w->GetPosition().y, width, -1);
  }
  Refresh(true);
}

// ---- video face ------------------------------------------------------------------------------------

bool CCameraTriggerDlg::GetModeTime(int which, std::uint32_t& time) const {
  // Index 0 is the video exposure and 1 the trigger exposure. On false the caller should not count
  // on time having been filled in.
  return internal_ && internal_->get_ModeTime(which, &time) >= 0;
}

void CCameraTriggerDlg::PutModeTime(int which, std::uint32_t time) {
  if (internal_) internal_->put_ModeTime(which, time);
}

// Returns 0 when there is no camera or the read fails, so callers can take 0 as unknown.
std::uint32_t CCameraTriggerDlg::RealExposure() const {
  std::uint32_t t = 0;
  if (vondra::ICam* cam = Camera(); !cam || cam->get_RealExpoTime(&t) < 0) return 0;
  return t;
}

// ---- trigger face ---------------------------------------------------------------------------------

// ---- makers ----------------------------------------------------------------------------------------

void RegisterTriggerDialogs(CameraDialogMakers& makers) {
  // The two flags are singleResolution and gain. They decide the layout in LayoutName: Trigger8
  // gets 1381, Trigger13 gets 1689 and Trigger15 gets 1743.
  makers.Register(DialogClass::Trigger8, [](const CameraPaneContext& c) { return new CCameraTriggerDlg(c, true, true); });
  makers.Register(DialogClass::Trigger13,
                  [](const CameraPaneContext& c) { return new CCameraTriggerDlg(c, false, true); });
  makers.Register(DialogClass::Trigger15,
                  [](const CameraPaneContext& c) { return new CCameraTriggerDlg(c, true, false); });
}

}  // namespace lumavist::camerapane
