#include "camerapane/trigger_dialog.h"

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
#include "camerapane/dialog_templates.h"
#include "camerapane/exposure_logic.h"
#include "camerapane/exposure_value_dialogs.h"
#include "camerapane/group_messages.h"
#include "camerapane/preview_rules.h"
#include "camerapane/live_messages.h"
#include "lorvan/lorvan.h"
#include "platform/clock.h"
#include "platform/utf16.h"
#include "ravek/ravek.h"
#include "ui/message_box.h"
#include "ui/num_edit_model.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::camerapane {

using capture::TriggerMode;
using capture::TriggerRun;

namespace {

constexpr std::uint64_t kModelFlagIsp = 0x40000;
constexpr int kCmdCaptureImage = 30835, kCmdQuickSave = 30248;
// The exposure slider ends at 5 s; the dialog and the trigger fields take the whole range.
constexpr std::uint32_t kSliderLimit = 5000000;
constexpr std::uint16_t kTargetDefault = 120;

// ---- templates -------------------------------------------------------------------------------
// One table of controls in dialog units (180 wide); the three templates derive from it.

enum class Kind { Button, Label, RightLabel, CentreLabel, Choice, Radio, RadioFirst, Check, Slider, Value, Edit, Spin };
enum Face : std::uint8_t { kBoth, kVideo, kTrigger };
struct Control {
  int id;
  Kind kind;
  const char* label;
  int x, y, w, h;
  Face face;
  bool gainOnly;
};

// Template 1381 (device type 8). Labels without an id get 0 (an unnamed static). Lists,
// sliders and edit fields are drawn about 34 pixels (21 units) tall, whatever the
// table asks (GTK): the rows leave them that room and labels sit centred beside them. A face's
// rows are measured from its first row: the Auto Exposure box and the Trigger Source label
// share it, the source list 5 units above its label.
constexpr Control kControls[] = {
    {1092, Kind::Button, "Snap", 8, 3, 78, 28, kBoth, false},
    {1101, Kind::Button, "Record", 92, 3, 78, 28, kBoth, false},
    {0, Kind::Label, "Resolution:", 2, 39, 50, 11, kBoth, false},
    {1147, Kind::Choice, "", 52, 33, 123, 12, kBoth, false},
    {0, Kind::Label, "Format:", 2, 62, 50, 11, kBoth, false},
    {1166, Kind::Choice, "", 52, 56, 123, 12, kBoth, false},
    {1162, Kind::RadioFirst, "Video Mode", 6, 79, 74, 10, kBoth, false},
    {1461, Kind::Radio, "Trigger Mode", 100, 79, 76, 10, kBoth, false},
    {1129, Kind::Check, "Auto Exposure", 3, 98, 134, 13, kVideo, false},
    {1465, Kind::Label, "Exposure Target:", 2, 113, 83, 10, kVideo, false},
    {1139, Kind::RightLabel, "0", 122, 113, 53, 8, kVideo, false},
    {1132, Kind::Slider, "", 2, 124, 173, 12, kVideo, false},
    {1466, Kind::Label, "Exposure Time:", 2, 149, 83, 10, kVideo, false},
    {1144, Kind::Value, "0", 112, 146, 63, 16, kVideo, false},
    {1137, Kind::Slider, "", 2, 163, 173, 12, kVideo, false},
    {2000, Kind::Label, "Gain:", 2, 188, 83, 10, kVideo, false},
    {1157, Kind::Value, "0", 112, 185, 63, 16, kVideo, true},
    {1142, Kind::Slider, "", 2, 202, 173, 12, kVideo, true},
    {1063, Kind::Button, "Options...", 9, 225, 76, 15, kVideo, false},
    {1316, Kind::Button, "Defaults", 94, 225, 76, 15, kVideo, false},
    {1104, Kind::Label, "Trigger Source:", 2, 250, 70, 11, kTrigger, false},
    {1496, Kind::Choice, "", 82, 245, 93, 12, kTrigger, false},
    {2001, Kind::Label, "Exposure Time:", 2, 268, 83, 10, kTrigger, false},
    {2002, Kind::RightLabel, "Gain:", 112, 268, 65, 10, kTrigger, true},
    {1486, Kind::CentreLabel, "s", 6, 280, 25, 10, kTrigger, false},
    {1488, Kind::CentreLabel, "ms", 49, 280, 25, 10, kTrigger, false},
    {1490, Kind::CentreLabel, "us", 91, 280, 25, 10, kTrigger, false},
    {1434, Kind::Edit, "", 3, 292, 29, 12, kTrigger, false},
    {1431, Kind::Spin, "", 32, 292, 12, 14, kTrigger, false},
    {1480, Kind::Edit, "", 45, 292, 31, 12, kTrigger, false},
    {1436, Kind::Spin, "", 76, 292, 11, 14, kTrigger, false},
    {1435, Kind::Edit, "", 87, 292, 34, 12, kTrigger, false},
    {1154, Kind::Spin, "", 121, 292, 11, 14, kTrigger, false},
    {1433, Kind::Edit, "", 135, 292, 30, 12, kTrigger, true},
    {1430, Kind::Spin, "", 165, 292, 12, 14, kTrigger, true},
    {1467, Kind::Button, "Single", 3, 314, 70, 18, kTrigger, false},
    {1468, Kind::Button, "Loop", 105, 314, 70, 18, kTrigger, false},
    {1471, Kind::Button, "Multiple", 3, 336, 59, 18, kTrigger, false},
    {1474, Kind::Edit, "", 72, 336, 27, 12, kTrigger, false},
    {1476, Kind::Spin, "", 99, 336, 11, 14, kTrigger, false},
    {1478, Kind::Button, "Options...", 116, 336, 59, 18, kTrigger, false},
};

// Dialog units to the pixels of the pane's groups (270 pixels wide: the labels' texts fit).
int Px(int du) { return du * 3 / 2; }
int Py(int du) { return du * 13 / 8; }

wxString StaticTag(const wxString& name) {
  return name.empty() ? wxString("<object class=\"wxStaticText\">")
                      : "<object class=\"wxStaticText\" name=\"" + name + "\">";
}

wxString ControlXrc(const Control& c, int y, int x, const char* label) {
  // Unnamed labels get no name: the toolkit gives them an id of their own.
  const wxString name = c.id ? wxString::Format("%d", c.id) : wxString();
  const wxString pos = wxString::Format("<pos>%d,%d</pos>", Px(x), Py(y));
  const bool fixedHeight = c.kind == Kind::Button || c.kind == Kind::Value || c.kind == Kind::Spin;
  const wxString size = wxString::Format("<size>%d,%d</size>", Px(c.w), fixedHeight ? Py(c.h) : -1);
  const wxString text = wxString::Format("<label>%s</label>", label);
  switch (c.kind) {
    case Kind::Button: return "<object class=\"wxButton\" name=\"" + name + "\">" + pos + size + text + "</object>";
    case Kind::Label:
      return StaticTag(name) + pos + size + text + "</object>";
    case Kind::RightLabel:
      return StaticTag(name) + pos + size +
             "<style>wxALIGN_RIGHT|wxST_NO_AUTORESIZE</style>" + text + "</object>";
    case Kind::CentreLabel:
      return StaticTag(name) + pos + size +
             "<style>wxALIGN_CENTRE_HORIZONTAL|wxST_NO_AUTORESIZE</style>" + text + "</object>";
    case Kind::Choice: return "<object class=\"wxChoice\" name=\"" + name + "\">" + pos + size + "</object>";
    case Kind::RadioFirst:
      return "<object class=\"wxRadioButton\" name=\"" + name + "\">" + pos + size + "<style>wxRB_GROUP</style>" +
             text + "</object>";
    case Kind::Radio: return "<object class=\"wxRadioButton\" name=\"" + name + "\">" + pos + size + text + "</object>";
    case Kind::Check: return "<object class=\"wxCheckBox\" name=\"" + name + "\">" + pos + size + text + "</object>";
    case Kind::Slider:
      return "<object class=\"wxSlider\" name=\"" + name + "\">" + pos + size + "<min>0</min><max>1</max></object>";
    case Kind::Value: return StaticTag(name) + pos + size + "<label></label></object>";  // a place for the button
    case Kind::Edit: return "<object class=\"wxTextCtrl\" name=\"" + name + "\">" + pos + size + "</object>";
    case Kind::Spin:
      return "<object class=\"wxSpinButton\" name=\"" + name + "\">" + pos + size +
             "<style>wxSP_VERTICAL|wxSP_ARROW_KEYS</style></object>";
  }
  return {};
}

// The three templates: 1381 as the table; 1689 with "Live:" and a "Snap:" list, the rows
// from the format down one list row (23 units) lower; 1743 without the gain row, the
// exposure fields spread over the row, Defaults and the trigger face 40 units higher.
wxString TemplatesXrc() {
  wxString out;
  for (int variant : {1381, 1689, 1743}) {
    const int height = variant == 1381 ? 359 : variant == 1689 ? 382 : 319;
    out += wxString::Format("<object class=\"wxPanel\" name=\"IDD_CAMERATRIGGER_%d\"><style>wxTAB_TRAVERSAL</style>"
                            "<size>%d,%d</size>",
                            variant, Px(180), Py(height));
    for (const Control& c : kControls) {
      if (variant == 1743 && (c.gainOnly || c.id == 1142 || c.id == 2000)) continue;
      int x = c.x, y = c.y;
      const char* label = c.label;
      if (variant == 1689) {
        if (y >= 56) y += 23;
        if (c.id == 0 && y == 39) label = "Live:";
      }
      if (variant == 1743) {
        if (y >= 225) y -= 40;  // Options..., Defaults and the trigger face
        // The exposure row spread over the width.
        static constexpr struct {
          int id, x;
        } spread[] = {{1434, 25}, {1431, 54}, {1480, 69}, {1436, 100}, {1435, 113}, {1154, 147},
                      {1486, 28}, {1488, 73}, {1490, 117}};
        for (const auto& s : spread)
          if (s.id == c.id) x = s.x;
      }
      out += ControlXrc(c, y, x, label);
    }
    if (variant == 1689) {
      out += ControlXrc({0, Kind::Label, "", 2, 0, 50, 11, kBoth, false}, 62, 2, "Snap:");
      out += ControlXrc({1047, Kind::Choice, "", 52, 0, 123, 12, kBoth, false}, 56, 52, "");
    }
    out += "</object>";
  }
  return out;
}

void LoadTriggerTemplates() {
  static const wxString xrc = TemplatesXrc();
  LoadGroupTemplates("camerapane_trigger.xrc", xrc.utf8_str());
}

vondra::IStillImage* StillOf(vondra::ICam* cam) {
  void* still = nullptr;
  if (!cam || cam->QueryInterface(vondra::IID_IStillImage, &still) < 0) return nullptr;
  return static_cast<vondra::IStillImage*>(still);
}

// The up-down buttons and the fields they step.
constexpr std::pair<int, int> kSpinFields[] = {{1431, 1434}, {1436, 1480}, {1154, 1435}, {1430, 1433}, {1476, 1474}};

wxString SizeText(int width, int height) {
  return wxString::Format("%d %s %d", width, lorvan_string("ids_mul"), height);
}

}  // namespace

// ---- construction --------------------------------------------------------------------------------

CCameraTriggerDlg::CCameraTriggerDlg(const CameraPaneContext& context, bool singleResolution, bool gain)
    : CCameraBaseDlg(context), access_(context), single_(singleResolution), gain_(gain), timeout_(this), sequenceDelay_(this) {
  LoadTriggerTemplates();
  static constexpr std::pair<int, int> kGainAnchors[] = {
      {1092, 0x20}, {1063, 0x20}, {1316, 0x40}, {1101, 0x40}, {1147, 1},   {1496, 1},   {1166, 1},
      {1162, 0x20}, {1461, 0x40}, {1139, 2},    {1144, 0x100}, {1157, 0x100}, {1132, 1}, {1137, 1},
      {1142, 1},    {1467, 0x20}, {1468, 0x40}, {2002, 0},    {1433, 0},   {1430, 0},   {1486, 0},
      {1488, 0},    {1490, 0},    {1471, 0},    {1478, 0},    {1474, 0},   {1476, 0},   {1434, 0},
      {1431, 0},    {1480, 0},    {1436, 0},    {1435, 0},    {1154, 0},   {1047, 1}};
  for (const auto& [id, kind] : kGainAnchors) {
    if (!gain_ && (id == 1157 || id == 1142 || id == 2002 || id == 1433 || id == 1430)) continue;
    if (single_ && id == 1047) continue;
    AddAnchor(id, kind);
  }
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimeoutTick(); }, timeout_.GetId());
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnSequenceDelay(); }, sequenceDelay_.GetId());
}

CCameraTriggerDlg::~CCameraTriggerDlg() {
  timeout_.Stop();
  sequenceDelay_.Stop();
  if (noticeContext_) ExposureNoticeRegistry::Unregister(noticeContext_);
  if (internal_) internal_->Release();
}

wxString CCameraTriggerDlg::LayoutName() const {
  return wxString::Format("IDD_CAMERATRIGGER_%d", !gain_ ? 1743 : single_ ? 1381 : 1689);
}

vondra::ICam* CCameraTriggerDlg::Camera() const {
  return context_.kind == kKindLibrary ? static_cast<vondra::ICam*>(context_.camera) : nullptr;
}

const TriggerGroupServices& CCameraTriggerDlg::Services() const {
  static const TriggerGroupServices none;
  return pane_ ? pane_->Environment().trigger : none;
}

std::int32_t CCameraTriggerDlg::QuickSaveMode() const {
  return pane_ ? std::clamp(pane_->Environment().quickSaveMode, 0, 2) : kQuickSaveNone;
}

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

void CCameraTriggerDlg::SetText(int id, const wxString& text) {
  wxWindow* w = FindWindow(id);
  if (auto* edit = dynamic_cast<wxTextCtrl*>(w))
    edit->ChangeValue(text);
  else if (w)
    w->SetLabel(text);
}

wxSlider* CCameraTriggerDlg::Slider(int id) const { return dynamic_cast<wxSlider*>(FindWindow(id)); }

void CCameraTriggerDlg::SetSliderRange(int id, int low, int high) {
  if (wxSlider* s = Slider(id)) s->SetRange(low, std::max(high, low + 1));
}

void CCameraTriggerDlg::SetSlider(int id, int value) {
  if (wxSlider* s = Slider(id)) s->SetValue(value);
}

bool CCameraTriggerDlg::Checked(int id) const {
  const wxWindow* w = FindWindow(id);
  if (const auto* box = dynamic_cast<const wxCheckBox*>(w)) return box->GetValue();
  if (const auto* radio = dynamic_cast<const wxRadioButton*>(w)) return radio->GetValue();
  return false;
}

void CCameraTriggerDlg::SetChecked(int id, bool on) {
  wxWindow* w = FindWindow(id);
  if (auto* box = dynamic_cast<wxCheckBox*>(w)) box->SetValue(on);
  if (auto* radio = dynamic_cast<wxRadioButton*>(w)) radio->SetValue(on);
}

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

bool CCameraTriggerDlg::TriggerFaceShown() const {
  const wxWindow* w = FindWindow(kIdSingle);
  return w && w->IsShown();
}

// ---- creation --------------------------------------------------------------------------------------

void CCameraTriggerDlg::PrepareControls() {
  access_.SetPaneWindow(pane_);
  if (pane_ && pane_->Environment().trigger.state) state_ = pane_->Environment().trigger.state;
  // The value buttons take the places the layout keeps for them.
  for (int id : {kIdExposureButton, kIdGainButton})
    if (wxWindow* place = FindWindow(id)) {
      const wxRect r = place->GetRect();
      place->Destroy();
      new CExposureButton(this, id, r.GetPosition(), r.GetSize());
    }
  resolution_ = dynamic_cast<wxChoice*>(FindWindow(kIdResolution));
  still_ = single_ ? nullptr : dynamic_cast<wxChoice*>(FindWindow(kIdStillResolution));
  format_list_ = dynamic_cast<wxChoice*>(FindWindow(kIdFormat));
  source_ = dynamic_cast<wxChoice*>(FindWindow(kIdSource));
  const settings::Profile* p = Profile();
  format_ = StoredCaptureFormat(p ? p->GetInt("CameraTrigger", "eCapture", 0) : 0);

  // The trigger face takes the video face's place.
  const wxWindow* sourceLabel = FindWindow(kIdSourceLabel);
  const wxWindow* autoBox = FindWindow(kIdAuto);
  if (sourceLabel && autoBox) {
    const int dy = sourceLabel->GetPosition().y - autoBox->GetPosition().y;
    // The group then ends below the lower of the two faces (Defaults, or Multiple where the
    // trigger face is the taller) with the margin the layout leaves under Multiple.
    const wxWindow* multiple = FindWindow(kIdMultiple);
    const wxWindow* defaults = FindWindow(kIdDefaults);
    const wxSize size = GetClientSize();
    const int margin = multiple ? size.y - multiple->GetRect().GetBottom() : 0;
    for (int id : TriggerFace())
      if (wxWindow* w = FindWindow(id)) w->Move(w->GetPosition().x, w->GetPosition().y - dy);
    if (multiple && defaults) {
      const int height = std::max(multiple->GetRect().GetBottom(), defaults->GetRect().GetBottom()) + margin;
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
    field->SetSize(f.x, f.y, std::max(f.GetRight(), b.GetRight()) - f.x + 1, -1);
    spin->Hide();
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
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnAutoExposure(); }, kIdAuto);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAeOptions(); }, kIdOptions);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kIdDefaults);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExposureButton(); }, kIdExposureButton);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnGainButton(); }, kIdGainButton);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSingle(); }, kIdSingle);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnLoop(); }, kIdLoop);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnMultiple(); }, kIdMultiple);
  Bind(wxEVT_SLIDER, [this](wxCommandEvent& e) {
    switch (e.GetId()) {
      case kIdTarget: OnTargetScrolled(e.GetInt()); break;
      case kIdExposure: OnExposureScrolled(e.GetInt()); break;
      case kIdGain: OnGainScrolled(e.GetInt()); break;
      default: e.Skip();
    }
  });
  Bind(wxEVT_SCROLL_THUMBRELEASE, [this](wxScrollEvent& e) {
    e.Skip();
    if (e.GetId() != kIdExposure) return;
    exposureDrag_ = false;
    if (!S().Triggered()) RefreshExposureButton();
  });
  for (int id : {kIdSeconds, kIdMilliseconds, kIdMicroseconds})
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnExposureFieldChange(); }, id);
  Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnGainFieldChange(); }, kIdGainField);
  Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
    if (created_) SetTriggerCount(true);
  }, kIdCount);
  // Enter in a field applies it and never reaches the pane.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    const wxWindow* focus = wxWindow::FindFocus();
    const int id = focus ? focus->GetId() : 0;
    if (e.GetKeyCode() == WXK_UP || e.GetKeyCode() == WXK_DOWN) {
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
      if (const auto g = ReadGainField(true); g && *g > 0 && Camera()) {
        gainEdited_ = false;
        Camera()->put_ExpoAGain(*g);
      }
    } else if (id == kIdSeconds || id == kIdMilliseconds || id == kIdMicroseconds) {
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
  Bind(EVT_EXPOSURE_CHANGED, [this](wxThreadEvent&) { OnExposureChanged(); });
}

bool CCameraTriggerDlg::StepField(int fieldId, int step) {
  for (const auto& [spinId, id] : kSpinFields) {
    if (id != fieldId) continue;
    auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(spinId));
    auto* field = dynamic_cast<wxTextCtrl*>(FindWindow(fieldId));
    if (!spin || !field || !field->IsEnabled()) return false;
    long value = 0;
    if (!field->GetValue().ToLong(&value)) value = spin->GetMin();
    value = std::clamp<long>(value + step, spin->GetMin(), spin->GetMax());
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
  multipleCaption_ = Text(kIdMultiple);
  loopCaption_ = Text(kIdLoop);
  singleCaption_ = Text(kIdSingle);
  SetSliderRange(kIdTarget, 16, 220);
  const settings::Profile* p = Profile();
  if (auto* count = dynamic_cast<wxTextCtrl*>(FindWindow(kIdCount))) {
    count->SetMaxLength(5);
    count->ChangeValue(wxString::Format("%d", p ? p->GetInt("CameraTrigger", "SeqNum", 1) : 1));
  }
  if (auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(kIdCountSpin)))
    spin->SetRange(static_cast<int>(kTriggerCountMin), static_cast<int>(kTriggerCountMax));
  for (int id : {kIdSeconds, kIdMilliseconds, kIdMicroseconds})
    if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(id))) edit->SetMaxLength(6);
  for (int id : {kIdMillisecondsSpin, kIdMicrosecondsSpin})
    if (auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(id))) spin->SetRange(0, 999999);
  SetText(kIdTargetValue, "120");
  SetSlider(kIdTarget, kTargetDefault);
  SetSlider(kIdExposure, 0);
  if (gain_) {
    if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(kIdGainField))) edit->SetMaxLength(5);
    ShowGain(gainDef_);
    SetSlider(kIdGain, gainDef_);
  }
  filling_ = true;
  if (format_list_) {
    format_list_->Clear();
    format_list_->Append("RGB");
    format_list_->Append("RAW");
    format_list_->SetSelection(std::clamp(format_, 0, 1));
  }
  filling_ = false;
  ShowModeControls();
  fieldGuard_ = gainGuard_ = false;
  created_ = true;
}

void CCameraTriggerDlg::ResetCamera() {
  if (vondra::ICam* cam = Camera()) cam->put_ExpoCallback(nullptr, nullptr);
  if (noticeContext_) {
    ExposureNoticeRegistry::Unregister(noticeContext_);
    noticeContext_ = nullptr;
  }
}

// ---- attach ---------------------------------------------------------------------------------------

void CCameraTriggerDlg::RefreshFromCamera() {
  recordPending_ = false;
  if (internal_) {
    internal_->Release();
    internal_ = nullptr;
  }
  vondra::ICam* cam = Camera();
  if (!cam) {
    std::vector<int> all = VideoFace();
    for (int id : TriggerFace()) all.push_back(id);
    for (int id : {kIdVideoMode, kIdTriggerMode, kIdSnap, kIdRecord}) all.push_back(id);
    for (int id : all) Enable(id, false);
    S().received = 0;
    S().count = 0;
    capture::ResetTrigger(S());
    SetText(kIdMultiple, multipleCaption_);
    SetText(kIdLoop, loopCaption_);
    SetText(kIdSingle, singleCaption_);
    filling_ = true;
    if (resolution_) resolution_->Clear();
    if (still_) still_->Clear();
    filling_ = false;
    timeout_.Stop();
    return;
  }
  void* internal = nullptr;
  if (cam->QueryInterface(vondra::IID_IInternal, &internal) >= 0) internal_ = static_cast<vondra::IInternal*>(internal);
  LoadSessionSequence();
  FillTriggerSources();
  std::uint32_t trigger = 0;
  if (!GetModeTime(1, trigger)) {
    std::uint32_t lo = 0, hi = 0, def = 0;
    if (cam->get_ExpTimeRange(&lo, &hi, &def) >= 0) trigger = def;
  }
  ShowExposureInFields(trigger);
  SetChecked(kIdVideoMode, !S().Triggered());
  SetChecked(kIdTriggerMode, S().Triggered());
  EnableIds({kIdVideoMode, kIdTriggerMode, kIdSnap, kIdRecord, kIdAuto}, true);
  if (!S().capabilities.mix || S().mode != TriggerMode::External) S().mix = false;
  ApplyModeFace();
  StatusText();
  if (context_.ModelFlags() & kModelTriggerExternal) SetTriggerCount(false);
  if (!noticeContext_) noticeContext_ = ExposureNoticeRegistry::Register(this);
  cam->put_ExpoCallback(&ExposureNoticeRegistry::Callback, noticeContext_);
  ReadRanges();
  FillResolutions();
  // The exposure button is made wide enough for the camera's longest time (and the gain
  // button beside it as wide).
  if (wxWindow* button = FindWindow(kIdExposureButton)) {
    const int w = button->GetTextExtent(wxString::Format("%us999.999ms", expMax_ / 1000000u)).x;
    if (w > 0) {
      for (int id : {kIdExposureButton, kIdGainButton})
        if (std::optional<AnchorRect> r = AnchorRectOf(id)) {
          r->left = r->right - w - FromDIP(16);
          SetAnchorRect(id, *r);
        }
      Relayout();
    }
  }
  OnCaptureFormatChange();
  timeout_.Start(kTimerTimeoutMs);
  if (S().Triggered()) {
    const std::uint32_t value = ReadExposureFields();
    if (value != 0 && value >= expMin_ && value <= expMax_) {
      PutModeTime(1, value);
      triggerExposure_ = value;
    }
  }
}

void CCameraTriggerDlg::FillTriggerSources() {
  if (!source_) return;
  filling_ = true;
  source_->Clear();
  for (std::string_view key : TriggerSourceKeys(IoLines())) source_->Append(lorvan_string(std::string(key)));
  const settings::Profile* p = Profile();
  const std::string setting(TriggerSourceSetting(IoLines()));
  source_->SetSelection(ClampTriggerSource(p ? p->GetInt("CameraTrigger", setting, 0) : 0, IoLines()));
  source_->Enable((context_.ModelFlags() & kModelTriggerExternal) != 0);
  filling_ = false;
}

void CCameraTriggerDlg::FillResolutions() {
  vondra::ICam* cam = Camera();
  filling_ = true;
  if (resolution_) resolution_->Clear();
  if (still_) still_->Clear();
  if (cam) {
    const int n = cam->get_ResolutionNumber();
    for (int i = 0; i < n; ++i) {
      int w = 0, h = 0;
      if (cam->get_Resolution(static_cast<unsigned>(i), &w, &h) < 0) continue;
      if (resolution_) resolution_->Append(SizeText(w, h));
      if (still_) still_->Append(SizeText(w, h));
    }
    unsigned index = 0;
    if (resolution_ && cam->get_eSize(&index) >= 0 && index < resolution_->GetCount())
      resolution_->SetSelection(static_cast<int>(index));
    if (still_)
      if (vondra::IStillImage* still = StillOf(cam)) {
        unsigned s = 0;
        if (still->get_eStillSize(&s) >= 0 && s < still_->GetCount()) still_->SetSelection(static_cast<int>(s));
        still->Release();
      }
  }
  filling_ = false;
  // Usable when it holds sizes, and not while a run takes frames.
  const bool idle = S().run == TriggerRun::Idle;
  if (resolution_) resolution_->Enable(!resolution_->IsEmpty() && idle);
  if (still_) still_->Enable(!still_->IsEmpty() && idle);
  FillCaptureFormats();
}

void CCameraTriggerDlg::OnResolutionChange(bool still) {
  vondra::ICam* cam = Camera();
  wxChoice* list = still ? still_ : resolution_;
  if (filling_ || !cam || !list) return;
  const int selected = list->GetSelection();
  if (selected < 0) return;
  unsigned current = 0;
  bool known = false;
  if (still) {
    if (vondra::IStillImage* s = StillOf(cam)) {
      known = s->get_eStillSize(&current) >= 0;
      s->Release();
    }
  } else {
    known = cam->get_eSize(&current) >= 0;
  }
  if (known && static_cast<int>(current) == selected) return;
  ReapplyModeTimes();
  if (pane_) pane_->PostToLiveWindow(frames::kMsgLiveResolutionChosen, selected, still ? 1 : 0);
}

void CCameraTriggerDlg::FillCaptureFormats() {
  if (!format_list_) return;
  const bool was = filling_;
  filling_ = true;
  format_list_->Clear();
  formatData_.clear();
  if (!context_.captureHandle) {
    format_list_->Enable(false);
    filling_ = was;
    return;
  }
  format_list_->Enable(true);
  const settings::Profile* p = Profile();
  format_ = FillCaptureFormatList(*format_list_, formatData_, Camera(), format_,
                                  !p || p->GetInt("Settings", "CaptureRGB48", 1) != 0);
  ravek_put_capture(context_.captureHandle, format_);
  if (pane_ && pane_->Environment().captureFormatChanged) pane_->Environment().captureFormatChanged();
  filling_ = was;
}

void CCameraTriggerDlg::OnCaptureFormatChange() {
  if (filling_ || !format_list_) return;
  const int i = format_list_->GetSelection();
  const std::int32_t chosen = i >= 0 && static_cast<std::size_t>(i) < formatData_.size() ? formatData_[i] : 0;
  if (chosen >= 3) {
    format_ = 0;
    return;
  }
  format_ = chosen;
  if (context_.kind == kKindLibrary && context_.captureHandle) ravek_put_capture(context_.captureHandle, format_);
  if (const settings::Profile* p = Profile()) p->WriteInt("CameraTrigger", "eCapture", format_);
  if (pane_ && pane_->Environment().captureFormatChanged) pane_->Environment().captureFormatChanged();
}

bool CCameraTriggerDlg::IsStillGrabNeeded() const {
  vondra::ICam* cam = Camera();
  if (cam && format_ == kCaptureRaw && (context_.ModelFlags() & kModelFlagIsp) && cam->query_Value("supportenisp") > 0 &&
      context_.captureHandle && ravek_en_isp(context_.captureHandle))
    return true;
  if (single_ || state_->Triggered() || !context_.captureHandle) return false;
  std::int32_t sw = 0, sh = 0, vw = 0, vh = 0;
  if (!ravek_still_size(context_.captureHandle, &sw, &sh) || !ravek_video_size(context_.captureHandle, &vw, &vh))
    return false;
  return (sw != 0 || sh != 0) && (sw != vw || sh != vh);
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
  for (const std::vector<int>& face : {VideoFace(), TriggerFace()})
    for (int id : face)
      if (wxWindow* w = FindWindow(id)) w->Show(std::find(shown.begin(), shown.end(), id) != shown.end());
}

void CCameraTriggerDlg::ApplyModeFace() {
  if (Services().serviceMode)
    if (const settings::Profile* p = Profile())
      p->WriteInt("CameraTrigger", "Trigger", static_cast<std::int32_t>(S().mode));
  UpdateMultipleCaption();
  Enable(kIdSnap, true);
  if (QuickSaveMode() == kQuickSaveRecord) Enable(kIdRecord, true);
  if (S().Triggered()) {
    EnableIds({kIdAuto, kIdTarget, kIdExposure, kIdRecord, kIdExposureButton, kIdOptions, kIdDefaults}, false);
    if (gain_) {
      EnableIds({kIdGainButton, kIdGain}, false);
      EnableIds({kIdGainField, kIdGainSpin}, true);
    }
    UpdateTriggerInputs();
  } else {
    std::uint32_t t = 0;
    if (vondra::ICam* cam = Camera(); !cam || cam->get_ExpoTime(&t) < 0) t = expDef_;
    videoExposure_ = t;
    RefreshExposureButton();
    EnableIds({kIdGainField, kIdGainSpin, kIdSeconds, kIdSecondsSpin, kIdMilliseconds, kIdMillisecondsSpin,
               kIdMicroseconds, kIdMicrosecondsSpin, kIdCount, kIdCountSpin, kIdTriggerOptions, kIdSource},
              false);
    UpdateTriggerButtons();
    EnableIds({kIdRecord, kIdAuto, kIdOptions, kIdDefaults}, true);
    UpdateAutoExposureControls();
    if (pane_) pane_->PostAutoExposureState();
    PostExposureChanged(this, 1);
    SetText(kIdLoop, loopCaption_);
    SetText(kIdSingle, singleCaption_);
    if (resolution_) resolution_->Enable(!resolution_->IsEmpty());
    if (still_) still_->Enable(!still_->IsEmpty());
  }
  ShowModeControls();
}

void CCameraTriggerDlg::UpdateTriggerInputs() {
  const std::uint64_t flags = context_.ModelFlags();
  const bool idle = S().run == TriggerRun::Idle;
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
      EnableIds({kIdSeconds, kIdSecondsSpin, kIdMilliseconds, kIdMillisecondsSpin, kIdMicroseconds,
                 kIdMicrosecondsSpin, kIdTriggerOptions},
                true);
      if (gain_) EnableIds({kIdGainField, kIdGainSpin}, true);
      UpdateTriggerButtons();
      const bool single = (flags & kModelTriggerSingle) != 0;
      EnableIds({kIdCount, kIdCountSpin}, !single);
      if (single) SetText(kIdCount, "1");
      if (resolution_) resolution_->Enable(!resolution_->IsEmpty());
    }
  } else if (flags & kModelTriggerSoftware) {
    softwareInputs();
    if (source_) {
      source_->SetSelection(0);
      source_->Enable(false);
    }
  }
  if (!Services().openTriggerSheet) Enable(kIdTriggerOptions, false);
  if (pane_) pane_->BroadcastStateMask(false, kStateTriggerLeft);
  if (Services().settingsChanged) Services().settingsChanged();
}

void CCameraTriggerDlg::UpdateTriggerButtons() {
  UpdateRecordButton();
  if (const auto b = RunButtonsFor(S(), context_.ModelFlags())) {
    Enable(kIdSingle, b->single);
    Enable(kIdLoop, b->loop);
    Enable(kIdMultiple, b->multiple);
  }
}

void CCameraTriggerDlg::UpdateRecordButton() {
  if (QuickSaveMode() == kQuickSaveRecord) return;
  if (!context_.captureHandle) {
    Enable(kIdRecord, false);
    return;
  }
  bool on = true;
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
                                                                                     : multipleCaption_);
}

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
  vondra::ICam* cam = Camera();
  if (cam && (bits & kStateSizeChanged)) {
    ReadRanges();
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
      Trigger(kTriggerStop);
      EndRun(TriggerRun::CaptureOnTrigger);
    }
    if ((bits & kStateRecording) && QuickSaveMode() != kQuickSaveRecord) {
      recordPending_ = false;
      SetText(kIdRecord, lorvan_string((mask & kStateRecording) ? "ids_stoprecord" : "ids_record"));
      UpdateRecordButton();
    }
    if (bits & kStateTimeLapse) {
      Enable(kIdSnap, !(mask & kStateTimeLapse) && handle);
      if (QuickSaveMode() == kQuickSaveRecord) Enable(kIdRecord, !(mask & kStateTimeLapse) && handle);
    }
    EnableIds({kIdVideoMode, kIdTriggerMode}, !(mask & 0xE1D) && handle);
  }
  if (bits & (kStateLiveStitch | kStateLiveFocusStack)) {
    const SuspendRule rule = access_.Suspension();
    const bool wanted = (bits & kStateLiveStitch) ? rule.stitch : rule.edf;
    if (!wanted) return;
    if (SuspensionWanted(mask, rule)) {
      if (Checked(kIdAuto)) {
        SetChecked(kIdAuto, false);
        OnAutoExposure();
        suspended_ = true;
      }
    } else if (!(mask & (kStateLiveStitch | kStateLiveFocusStack)) && suspended_ && !Checked(kIdAuto)) {
      SetChecked(kIdAuto, true);
      OnAutoExposure();
    }
  }
}

void CCameraTriggerDlg::OnSettingsReloaded(std::uint8_t flag) {
  vondra::ICam* cam = Camera();
  if (!cam) return;
  if (!flag) {
    RefreshVideoControls();
    return;
  }
  filling_ = true;
  unsigned index = 0;
  if (resolution_ && cam->get_eSize(&index) >= 0 && index < resolution_->GetCount())
    resolution_->SetSelection(static_cast<int>(index));
  if (still_)
    if (vondra::IStillImage* still = StillOf(cam)) {
      if (still->get_eStillSize(&index) >= 0 && index < still_->GetCount()) still_->SetSelection(static_cast<int>(index));
      still->Release();
    }
  if (format_list_ && !formatData_.empty()) format_list_->SetSelection(0);
  filling_ = false;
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
  GetModeTime(1, triggerExposure_);
  GetModeTime(0, videoExposure_);
  shownExposure_ = 0;
  ApplyModeFace();
  StatusText();
  Countdown(videoExposure_ / 100000, 1);
  RefreshVideoControls();
  ShowExposureInFields(triggerExposure_);
}

void CCameraTriggerDlg::Relayout() {
  CCameraBaseDlg::Relayout();
  // The trigger-face rows: the fields share the width lost (or, without gain, the gained
  // width moves the row right by half); the bottom row divides into three.
  const int lost = InitialRect().Width() - GetClientSize().x;
  const auto place = [this](int id, int dx, int dw) {
    const auto r = AnchorRectOf(id);
    wxWindow* w = FindWindow(id);
    if (!r || !w) return;
    w->SetSize(r->left + dx, w->GetPosition().y, std::max(r->Width() + dw, 1), -1);
  };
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
    place(kIdGainField, dx + q, -q);
    place(kIdGainSpin, dx, 0);
  }
  // Multiple, the count with its spin, and Options... in three equal widths.
  const auto m = AnchorRectOf(kIdMultiple), o = AnchorRectOf(kIdTriggerOptions);
  if (m && o) {
    const int right = o->right - lost, gap = 4;
    const int width = (right - m->left - 2 * gap) / 3;
    if (wxWindow* w = FindWindow(kIdMultiple)) w->SetSize(m->left, w->GetPosition().y, width, -1);
    const auto spin = AnchorRectOf(kIdCountSpin);
    const bool spinShown = std::find(hiddenSpins_.begin(), hiddenSpins_.end(), kIdCountSpin) == hiddenSpins_.end();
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
  return internal_ && internal_->get_ModeTime(which, &time) >= 0;
}

void CCameraTriggerDlg::PutModeTime(int which, std::uint32_t time) {
  if (internal_) internal_->put_ModeTime(which, time);
}

std::uint32_t CCameraTriggerDlg::RealExposure() const {
  std::uint32_t t = 0;
  if (vondra::ICam* cam = Camera(); !cam || cam->get_RealExpoTime(&t) < 0) return 0;
  return t;
}

void CCameraTriggerDlg::ReadRanges() {
  vondra::ICam* cam = Camera();
  if (!cam) return;
  if (gain_ && cam->get_ExpoAGainRange(&gainMin_, &gainMax_, &gainDef_) >= 0) {
    SetSliderRange(kIdGain, gainMin_, gainMax_);
    if (auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(kIdGainSpin))) spin->SetRange(gainMin_, gainMax_);
  }
  if (cam->get_ExpTimeRange(&expMin_, &expMax_, &expDef_) >= 0) {
    sliderMax_ = std::min(expMax_, kSliderLimit);
    const ExposureSliderRange r = ExposureSliderRangeOf(expMin_, sliderMax_);
    SetSliderRange(kIdExposure, static_cast<int>(r.lo), static_cast<int>(r.hi));
    if (auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(kIdSecondsSpin)))
      spin->SetRange(0, static_cast<int>(expMax_ / 1000000));
  }
  std::uint32_t t = 0;
  if (S().Triggered() ? GetModeTime(0, t) : cam->get_ExpoTime(&t) >= 0) videoExposure_ = t;
  RefreshVideoControls();
  if (S().Triggered())
    Countdown(0, 0);
  else
    ShowExposureCountdown(0);
}

void CCameraTriggerDlg::RefreshVideoControls() {
  vondra::ICam* cam = Camera();
  if (!cam) return;
  if (S().run == TriggerRun::Idle || !S().Triggered()) {
    std::uint32_t t = expDef_;
    GetModeTime(1, t);
    ShowExposureInFields(t);
  }
  int on = 1;
  if (cam->get_AutoExpoEnable(&on) >= 0) {
    SetChecked(kIdAuto, on != 0);
    UpdateAutoExposureControls();
    if (pane_) pane_->PostAutoExposureState();
  }
  std::uint16_t target = kTargetDefault;
  if (cam->get_AutoExpoTarget(&target) < 0) target = kTargetDefault;
  SetSlider(kIdTarget, target);
  SetText(kIdTargetValue, wxString::Format("%u", target));
  std::uint32_t t = 0;
  if (!S().Triggered() && GetModeTime(0, t)) PutModeTime(0, t);
  if (S().Triggered() ? GetModeTime(0, t) : cam->get_ExpoTime(&t) >= 0) {
    videoExposure_ = t;
    RefreshExposureButton();
    ShowExposureCountdown(t);
  }
  RefreshGain();
}

void CCameraTriggerDlg::RefreshExposureButton() {
  const std::uint32_t t = RealExposure();
  if (t != shownExposure_) {
    shownExposure_ = t;
    SetText(kIdExposureButton, FormatExposureTime(t));
  }
  if (!exposureDrag_ && sliderMax_ != 0) SetSlider(kIdExposure, static_cast<int>(ExposureTimeToSlider(t, expMin_, sliderMax_)));
}

void CCameraTriggerDlg::RefreshGain() {
  vondra::ICam* cam = Camera();
  std::uint16_t g = 0;
  if (!gain_ || !cam || cam->get_ExpoAGain(&g) < 0) return;
  if (S().Triggered()) {
    gainGuard_ = true;
    SetText(kIdGainField, wxString::Format("%u", g));
    gainGuard_ = false;
    gainEdited_ = false;
  } else {
    SetSlider(kIdGain, g);
    ShowGain(g);
  }
}

void CCameraTriggerDlg::ShowGain(std::uint16_t gain) {
  if (!gain_) return;
  SetText(kIdGainButton, FormatGain(gain, gainMin_, access_.GainShowMode()));
}

void CCameraTriggerDlg::ShowExposureCountdown(std::uint32_t previous) {
  const std::uint32_t t = RealExposure();
  if (t == previous) return;
  Countdown(t / 100000, 1);
}

void CCameraTriggerDlg::OnAutoExposure() {
  suspended_ = false;
  vondra::ICam* cam = Camera();
  if (!cam || S().Triggered()) return;
  cam->put_AutoExpoEnable(Checked(kIdAuto) ? 1 : 0);
  UpdateAutoExposureControls();
  if (pane_) pane_->PostAutoExposureState();
  PostExposureChanged(this, 1);
}

bool CCameraTriggerDlg::AutoExposureOn() const { return Checked(kIdAuto); }

void CCameraTriggerDlg::SetAutoExposure(bool on) {
  if (Checked(kIdAuto) == on) return;
  SetChecked(kIdAuto, on);
  OnAutoExposure();
}

void CCameraTriggerDlg::ApplyExposureAndGain(std::uint32_t time, std::uint16_t gain) {
  vondra::ICam* cam = Camera();
  if (!cam || S().Triggered()) return;
  if (time >= expMin_ && time <= sliderMax_) {
    const std::uint32_t previous = RealExposure();
    videoExposure_ = time;
    PutModeTime(0, time);
    RefreshExposureButton();
    ShowExposureCountdown(previous);
  }
  if (gain_ && gain >= gainMin_ && gain <= gainMax_) {
    SetSlider(kIdGain, gain);
    ShowGain(gain);
    cam->put_ExpoAGain(gain);
  }
}

void CCameraTriggerDlg::OnTargetScrolled(int position) {
  vondra::ICam* cam = Camera();
  if (!cam || S().Triggered()) return;
  const auto target = static_cast<std::uint8_t>(position);
  SetText(kIdTargetValue, wxString::Format("%u", target));
  cam->put_AutoExpoTarget(target);
}

void CCameraTriggerDlg::OnExposureScrolled(int position) {
  if (!Camera() || S().Triggered()) return;
  exposureDrag_ = true;
  const std::uint32_t previous = RealExposure();
  videoExposure_ = SliderToExposureTime(static_cast<std::uint32_t>(position), expMin_, sliderMax_);
  PutModeTime(0, videoExposure_);
  RefreshExposureButton();
  ShowExposureCountdown(previous);
}

void CCameraTriggerDlg::OnGainScrolled(int position) {
  vondra::ICam* cam = Camera();
  if (!gain_ || !cam || S().Triggered()) return;
  ShowGain(static_cast<std::uint16_t>(position));
  cam->put_ExpoAGain(static_cast<std::uint16_t>(position));
}

void CCameraTriggerDlg::OnExposureButton() {
  vondra::ICam* cam = Camera();
  if (!cam || S().Triggered()) return;
  std::uint32_t current = videoExposure_;
  cam->get_ExpoTime(&current);
  auto* dialog = new CExposureTimeDlg();
  dialog->SetLimits(expMin_, sliderMax_, current);
  if (!dialog->Build(this)) {
    delete dialog;
    return;
  }
  const int answer = access_.RunModal(*dialog);
  const std::uint32_t result = dialog->Result();
  dialog->Destroy();
  if (answer != wxID_OK) return;
  const std::uint32_t old = videoExposure_;
  videoExposure_ = result;
  PutModeTime(0, result);
  ShowExposureCountdown(old);
  RefreshExposureButton();
}

void CCameraTriggerDlg::OnGainButton() {
  vondra::ICam* cam = Camera();
  if (!gain_ || !cam) return;
  const wxSlider* slider = Slider(kIdGain);
  const int before = slider ? slider->GetValue() : 0;
  auto* dialog = new CGainDlg();
  dialog->SetLimits(gainMin_, gainMax_, static_cast<std::uint32_t>(before));
  if (!dialog->Build(this)) {
    delete dialog;
    return;
  }
  const int answer = access_.RunModal(*dialog);
  const auto value = static_cast<std::uint16_t>(dialog->Result());
  dialog->Destroy();
  if (answer != wxID_OK || value == before) return;
  SetSlider(kIdGain, value);
  ShowGain(value);
  if (S().mode != TriggerMode::Software) cam->put_ExpoAGain(value);
}

void CCameraTriggerDlg::OnDefaults() {
  vondra::ICam* cam = Camera();
  if (!cam || S().Triggered()) return;
  const std::uint32_t kept = RealExposure();
  cam->put_AutoExpoTarget(kTargetDefault);
  cam->put_ExpoTime(expDef_);
  if (gain_) cam->put_ExpoAGain(gainDef_);
  SetText(kIdTargetValue, "120");
  SetSlider(kIdTarget, kTargetDefault);
  RefreshExposureButton();
  ShowExposureCountdown(kept);
  if (gain_) {
    ShowGain(gainDef_);
    SetSlider(kIdGain, gainDef_);
  }
}

void CCameraTriggerDlg::OnAeOptions() {
  vondra::ICam* cam = Camera();
  if (!cam) return;
  int before = kAePolicyDefault;
  if (cam->get_Option(VONDRA_OPTION_AUTOEXP_POLICY, &before) < 0) before = kAePolicyDefault;
  auto* dialog = new CAeOptionDlg(cam, gain_, access_.Services().defaultMaxAeGain, Profile());
  if (!dialog->Build(this)) {
    delete dialog;
    return;
  }
  const int answer = access_.RunModal(*dialog);
  dialog->Destroy();
  if (answer != wxID_OK || !gain_) return;
  int after = kAePolicyDefault;
  if (cam->get_Option(VONDRA_OPTION_AUTOEXP_POLICY, &after) < 0) after = kAePolicyDefault;
  if (after != before) UpdateAutoExposureControls();
}

void CCameraTriggerDlg::OnExposureChanged() {
  vondra::ICam* cam = Camera();
  if (!cam) return;
  std::uint16_t target = kTargetDefault;
  if (cam->get_AutoExpoTarget(&target) < 0) target = kTargetDefault;
  SetSlider(kIdTarget, target);
  SetText(kIdTargetValue, wxString::Format("%u", target));
  std::uint32_t t = 0;
  if (cam->get_RealExpoTime(&t) >= 0 && t != videoExposure_) {
    videoExposure_ = t;
    ShowExposureCountdown(0);
  }
  RefreshExposureButton();
  RefreshGain();
}

// ---- trigger face ---------------------------------------------------------------------------------

void CCameraTriggerDlg::ShowExposureInFields(std::uint32_t t) {
  const bool was = fieldGuard_;
  fieldGuard_ = true;
  const SplitTime s = SplitExposureTime(t);
  SetText(kIdSeconds, wxString::Format("%u", s.s));
  SetText(kIdMilliseconds, wxString::Format("%u", s.m));
  SetText(kIdMicroseconds, wxString::Format("%u", s.u));
  fieldGuard_ = was;
}

void CCameraTriggerDlg::ShowRealExposureInFields() { ShowExposureInFields(RealExposure()); }

std::uint32_t CCameraTriggerDlg::ReadExposureFields() {
  const wxString s = Text(kIdSeconds), m = Text(kIdMilliseconds), u = Text(kIdMicroseconds);
  // The range test is made here: with an unknown range every value passes.
  const SplitExposureEntry e = ParseExposureSplit(s, m, u, 0, 0xFFFFFFFFu);
  if (e.status == EntryStatus::Invalid) {
    static constexpr int kFields[] = {kIdSeconds, kIdMilliseconds, kIdMicroseconds};
    if (wxWindow* w = FindWindow(kFields[std::clamp(e.invalidField, 0, 2)])) w->SetFocus();
    ui::ShowMessageBox(this, lorvan_string("ids_exptimeinvalid"), wxOK | wxICON_INFORMATION);
    return 0;
  }
  if (e.status == EntryStatus::OutOfRange) return 0;  // beyond 32 bits
  const std::uint32_t value = e.value;
  if (value != 0 && expMin_ != 0 && expMax_ != 0 && (value < expMin_ || value > expMax_)) {
    if (s.empty() || m.empty() || u.empty()) return 0;
    if (ReportExposureOutOfRange(this, expMin_, expMax_, wxICON_INFORMATION | wxCANCEL | wxCANCEL_DEFAULT) == wxOK)
      ShowExposureInFields(value >= expMin_ ? expMax_ : expMin_);
    return 0;
  }
  return value;
}

std::optional<std::uint16_t> CCameraTriggerDlg::ReadGainField(bool messages) {
  const wxString text = wxString(Text(kIdGainField)).Trim(true).Trim(false);
  const std::optional<std::uint32_t> v = text.empty() ? std::nullopt : ParseUnsigned(text, 10, 0xFFFFFFFFu);
  if (v && *v >= gainMin_ && *v <= gainMax_) return static_cast<std::uint16_t>(*v);
  if (!messages) return std::nullopt;
  if (wxWindow* w = FindWindow(kIdGainField)) w->SetFocus();
  if (v)
    ui::ShowMessageBox(this,
                       wxString::Format("%s: %s\r\n[%hu, %hu]", lorvan_string("ids_gain"), lorvan_string("ids_outofrange"),
                                        gainMin_, gainMax_),
                       wxOK | wxICON_INFORMATION);
  else
    ui::ShowMessageBox(this, wxString::Format("%s: %s", lorvan_string("ids_gain"), lorvan_string("ids_inputv")),
                       wxOK | wxICON_ERROR);
  return std::nullopt;
}

void CCameraTriggerDlg::ApplyEditedGain() {
  vondra::ICam* cam = Camera();
  if (!gain_ || !cam || (!gainEdited_ && Sequence().current.steps.empty())) return;
  if (const auto g = ReadGainField(false)) {
    gainEdited_ = false;
    cam->put_ExpoAGain(*g);
  }
}

void CCameraTriggerDlg::ReapplyModeTimes() {
  PutModeTime(0, videoExposure_);
  const std::uint32_t value = ReadExposureFields();
  if (value != 0 && value >= expMin_ && value <= expMax_) {
    triggerExposure_ = value;
    PutModeTime(1, value);
  }
}

void CCameraTriggerDlg::OnExposureFieldChange() {
  if (fieldGuard_ || S().mode != TriggerMode::External || !Camera()) return;
  const std::uint32_t value = ReadExposureFields();
  if (value != 0 && value >= expMin_ && value <= expMax_) {
    PutModeTime(1, value);
    triggerExposure_ = value;
  }
}

void CCameraTriggerDlg::OnGainFieldChange() {
  if (gainGuard_ || !gain_) return;
  gainEdited_ = true;
  if (S().mode != TriggerMode::External || !Camera()) return;
  if (const auto g = ReadGainField(false)) {
    gainEdited_ = false;
    Camera()->put_ExpoAGain(*g);
  }
}

void CCameraTriggerDlg::SetTriggerCount(bool messages) {
  vondra::ICam* cam = Camera();
  if (S().mode != TriggerMode::External || !cam) return;
  const TriggerCountEntry e = ParseTriggerCount(wxString(Text(kIdCount)).Trim(true).Trim(false));
  if (e.status == CountEntry::Ok) {
    S().count = e.count;
    if (const settings::Profile* p = Profile()) p->WriteInt("CameraTrigger", "SeqNum", static_cast<std::int32_t>(e.count));
    int out = 0;
    cam->IoControl(0, kIoTriggerCount, static_cast<int>(e.count), &out);
    return;
  }
  if (!messages || e.status == CountEntry::Empty) return;
  if (wxWindow* w = FindWindow(kIdCount)) w->SetFocus();
  if (e.status == CountEntry::OutOfRange)
    ui::ShowMessageBox(this, ui::RangeMessageText(ui::RangeMessage::MinMax, kTriggerCountMin, kTriggerCountMax), wxOK | wxICON_INFORMATION);
  else
    ui::ShowMessageBox(this, lorvan_string("ids_integerinvalid"), wxOK | wxICON_INFORMATION);
}

void CCameraTriggerDlg::ApplyTriggerModeToCamera() {
  vondra::ICam* cam = Camera();
  if (!cam) return;
  cam->putAccessoryOption(VONDRA_OPTION_TRIGGER, CameraTriggerOption(S().mode, S().capabilities.mix, S().mix));
  const capture::LiveTriggerSequence& seq = Sequence();
  if (S().capabilities.sequencer && S().Triggered())
    cam->putAccessoryOption(VONDRA_OPTION_SEQUENCER_ONOFF, seq.mode == capture::kSequenceHardware ? 1 : 0);
  if (seq.mode == capture::kSequenceHardware) {
    const bool gain = context_.captureHandle && context_.kind == kKindLibrary && cam->query_Value("issupportgain") > 0;
    for (const capture::SequencerOption& o : capture::SequencerProgram(seq.current.steps, gain))
      cam->putAccessoryOption(o.option, o.value);
  }
}

capture::LiveTriggerSequence& CCameraTriggerDlg::Sequence() const {
  return Services().sequence ? *Services().sequence : ownSequence_;
}

void CCameraTriggerDlg::LoadSessionSequence() {
  capture::LiveTriggerSequence& seq = Sequence();
  if (seq.session == context_.captureHandle) return;
  seq = {};
  seq.session = context_.captureHandle;
  const settings::Profile* p = Profile();
  if (!p || !context_.model.name) return;
  if (const auto blob =
          p->GetBinary("Sequencer", wxString::FromUTF8(platform::Utf16ToUtf8(
                                        reinterpret_cast<const char16_t*>(context_.model.name))))) {
    const std::vector<capture::TriggerSequence> list = capture::ReadSequenceBlob(*blob);
    if (!list.empty()) seq.current.steps = list.front().steps;
  }
  // Step 0 is the camera's own exposure and gain when a run starts.
  if (!seq.current.steps.empty()) seq.current.steps[0].exposure = seq.current.steps[0].gain = 0;
}

void CCameraTriggerDlg::TellEngine() {
  if (context_.captureHandle)
    ravek_put_trigger(context_.captureHandle, static_cast<std::int32_t>(S().mode), static_cast<std::int32_t>(S().run));
  if (Services().settingsChanged) Services().settingsChanged();
}

void CCameraTriggerDlg::StatusText() {
  if (Services().statusText) Services().statusText();
}

void CCameraTriggerDlg::Countdown(std::uint32_t tenths, std::int32_t mode) {
  if (Services().exposureProgress) Services().exposureProgress(tenths, mode);
}

bool CCameraTriggerDlg::LoopTriggerSupported() const {
  vondra::ICam* cam = Camera();
  return cam && cam->query_Value("islooptriggersupport") > 0;
}

void CCameraTriggerDlg::Trigger(std::uint16_t count) {
  if (count != kTriggerStop) lastTriggerMs_ = platform::CurrentClock().TickCount64();
  if (vondra::ICam* cam = Camera()) cam->trigger(count);
}

void CCameraTriggerDlg::OnVideoMode() {
  if (!S().Triggered()) return;
  capture::ResetTrigger(S());
  ApplyEditedGain();
  RefreshGain();
  if (pane_) {
    pane_->BroadcastStateMask(false, kStateTriggerLeft);
    pane_->PostAutoExposureState();
  }
  TellEngine();
  PutModeTime(0, videoExposure_);
  ApplyTriggerModeToCamera();
  ApplyModeFace();
  StatusText();
  Countdown(videoExposure_ / 100000, 1);
  PostFrameRateReread();
}

void CCameraTriggerDlg::OnTriggerMode() {
  if (S().Triggered() || !Camera()) return;
  S().run = TriggerRun::Idle;
  PutModeTime(0, videoExposure_);
  const std::uint64_t flags = context_.ModelFlags();
  bool settled = false;
  if (flags & kModelTriggerExternal) {
    const int source = source_ ? source_->GetSelection() : 0;
    S().mode = ModeOfSource(source, IoLines(), flags);
    RefreshGain();
    if (S().mode == TriggerMode::External) {
      OnTriggerSourceChange();
      settled = true;
    } else {
      S().mix = false;
    }
  } else {
    S().mode = TriggerMode::Software;
    S().mix = false;
    RefreshGain();
  }
  if (!settled) {
    const std::uint32_t value = ReadExposureFields();
    if (value != 0 && value >= expMin_ && value <= expMax_) {
      PutModeTime(1, value);
      triggerExposure_ = value;
    }
  }
  if (pane_) {
    pane_->PostAutoExposureState();
    pane_->BroadcastStateMask(false, kStateTriggerLeft);
  }
  TellEngine();
  ApplyTriggerModeToCamera();
  ShowRealExposureInFields();
  ApplyModeFace();
  StatusText();
  Countdown(0, 0);
  PostFrameRateReread();
}

void CCameraTriggerDlg::OnTriggerSourceChange() {
  if (filling_ || !source_ || !Camera()) return;
  const int selection = source_->GetSelection();
  const std::uint64_t flags = context_.ModelFlags();
  if (IoLines() != 0 || (flags & kModelTriggerExternal)) {
    if (const settings::Profile* p = Profile())
      p->WriteInt("CameraTrigger", std::string(TriggerSourceSetting(IoLines())), selection);
    S().mode = ModeOfSource(selection, IoLines(), flags);
  }
  S().run = TriggerRun::Idle;
  if (S().mode == TriggerMode::External) {
    const settings::Profile* p = Profile();
    S().mix = S().capabilities.mix && (p ? p->GetInt("Settings", "TriggerMix", S().mix ? 1 : 0) != 0 : S().mix);
    SetText(kIdLoop, loopCaption_);
    SetText(kIdSingle, singleCaption_);
    if (flags & kModelTriggerSingle) SetText(kIdCount, "1");
  } else {
    S().mix = false;
  }
  UpdateMultipleCaption();
  TellEngine();
  ApplyTriggerModeToCamera();
  if (IoLines() != 0) {
    int out = 0;
    Camera()->IoControl(0, kIoTriggerSource, selection, &out);
  }
  if (S().mode == TriggerMode::External) {
    StartMultiple(false);
  } else {
    UpdateTriggerInputs();
    StatusText();
  }
  if (Services().serviceMode)
    if (const settings::Profile* p = Profile())
      p->WriteInt("CameraTrigger", "Trigger", static_cast<std::int32_t>(S().mode));
}

bool CCameraTriggerDlg::ValidateRun(std::uint32_t& exposure, std::optional<std::uint16_t>& gain) {
  exposure = ReadExposureFields();
  if (exposure == 0 || (expMax_ != 0 && (exposure < expMin_ || exposure > expMax_))) return false;
  if (gain_) {
    gain = ReadGainField(true);
    if (!gain) return false;
  }
  return true;
}

void CCameraTriggerDlg::CommonRunSteps(std::uint32_t exposure, std::optional<std::uint16_t> gain) {
  UpdateTriggerInputs();
  StatusText();
  TellEngine();
  if (gain && Camera()) {
    Camera()->put_ExpoAGain(*gain);
    gainEdited_ = false;
  }
  PutModeTime(1, exposure);
  triggerExposure_ = exposure;
  ShowRealExposureInFields();
  // The camera's sequencer times its own steps: no countdown.
  if (Sequence().mode == capture::kSequenceHardware)
    Countdown(0, 0);
  else
    Countdown(exposure / 100000, 2);
}

void CCameraTriggerDlg::EndRun(TriggerRun run) {
  (void)run;
  S().run = TriggerRun::Idle;
  SetText(kIdSingle, singleCaption_);
  SetText(kIdLoop, loopCaption_);
  UpdateMultipleCaption();
  UpdateTriggerInputs();
  TellEngine();
  StatusText();
  Countdown(0, 0);
}

void CCameraTriggerDlg::OnSingle() {
  if (!Camera() || !(S().mode == TriggerMode::Software || S().mix)) return;
  if (S().run == TriggerRun::Single) {
    Trigger(kTriggerStop);
    EndRun(TriggerRun::Single);
    return;
  }
  if (S().run != TriggerRun::Idle) return;
  std::uint32_t exposure = 0;
  std::optional<std::uint16_t> gain;
  if (!ValidateRun(exposure, gain)) return;
  S().run = TriggerRun::Single;
  SetText(kIdSingle, lorvan_string("ids_stop"));
  CommonRunSteps(exposure, gain);
  Trigger(1);
}

void CCameraTriggerDlg::OnLoop() {
  if (!Camera() || !(S().mode == TriggerMode::Software || S().mix)) return;
  if (S().run == TriggerRun::Loop) {
    Trigger(kTriggerStop);
    EndRun(TriggerRun::Loop);
    return;
  }
  if (S().run != TriggerRun::Idle) return;
  std::uint32_t exposure = 0;
  std::optional<std::uint16_t> gain;
  if (!ValidateRun(exposure, gain)) return;
  S().run = TriggerRun::Loop;
  SetText(kIdLoop, lorvan_string("ids_stop"));
  CommonRunSteps(exposure, gain);
  // The program triggers each next frame itself unless the camera loops on its own.
  Trigger(Sequence().mode != capture::kSequenceProgram && LoopTriggerSupported() ? kTriggerEndless : 1);
}

void CCameraTriggerDlg::OnMultiple() { StartMultiple(true); }

void CCameraTriggerDlg::OnRecord() {
  if (!pane_) return;
  const CameraPaneEnvironment& env = pane_->Environment();
  if (!env.liveWindowExists || !env.liveWindowExists()) return;
  if (QuickSaveMode() == kQuickSaveRecord) {
    if (env.liveCommand) env.liveCommand(kCmdQuickSave);
    return;
  }
  if (S().Triggered()) {
    OnCaptureOnTrigger();
    return;
  }
  if (recordPending_) return;
  recordPending_ = true;
  ReapplyModeTimes();
  if (env.command) env.command(kCmdRecord);
}

void CCameraTriggerDlg::OnCaptureOnTrigger() {
  const TriggerGroupServices& services = Services();
  if (S().run == TriggerRun::CaptureOnTrigger) {
    Trigger(kTriggerStop);
    if (services.stopTriggerRecording) services.stopTriggerRecording();
    EndRun(TriggerRun::CaptureOnTrigger);
  } else {
    if (!Camera() || !(S().mode == TriggerMode::Software || S().mix) || S().run != TriggerRun::Idle) return;
    std::uint32_t exposure = 0;
    std::optional<std::uint16_t> gain;
    if (!ValidateRun(exposure, gain)) return;
    // A recording the engine did not start leaves the run idle and sends no trigger.
    if (!services.startTriggerRecording || !services.startTriggerRecording()) {
      if (pane_) pane_->BroadcastStateMask(false, kStateRecording);
      return;
    }
    S().run = TriggerRun::CaptureOnTrigger;
    CommonRunSteps(exposure, gain);
    // One trigger at a time unless the camera loops on its own.
    Trigger(Sequence().mode == capture::kSequenceNone && LoopTriggerSupported() ? kTriggerEndless : 1);
  }
  const bool recording = S().run == TriggerRun::CaptureOnTrigger;
  if (pane_) pane_->BroadcastStateMask(recording, kStateRecording);
}

void CCameraTriggerDlg::OnTriggerOptions() {
  // Not in video mode, nor while a software run goes (the sheet changes what it runs on).
  if (!S().Triggered() || !Services().openTriggerSheet) return;
  if ((S().mode == TriggerMode::Software || S().mix) && S().run != TriggerRun::Idle) return;
  if (!pane_ || !pane_->Environment().liveWindowExists || !pane_->Environment().liveWindowExists()) return;
  Services().openTriggerSheet();
}

void CCameraTriggerDlg::PostFrameRateReread() {
  if (!pane_ || !context_.capabilities.Has(kPrecise)) return;
  PostCameraMessage(pane_->Dialog(context_.capabilities.Has(kSupportBandwidth) ? DialogClass::Precise
                                                                                 : DialogClass::Framerate),
                    kMsgFrameRateFormat);
}

void CCameraTriggerDlg::StartMultiple(bool start) {
  vondra::ICam* cam = Camera();
  if (!cam || !S().Triggered()) return;
  const bool software = S().mode == TriggerMode::Software || S().mix;
  if (S().run == TriggerRun::Counted && software) {
    sequenceDelay_.Stop();
    Trigger(kTriggerStop);
    EndRun(TriggerRun::Counted);
    return;
  }
  if (!((software && S().run == TriggerRun::Idle) || S().mode == TriggerMode::External)) return;
  std::uint32_t exposure = 0;
  std::optional<std::uint16_t> gain;
  if (!ValidateRun(exposure, gain)) return;
  capture::LiveTriggerSequence& seq = Sequence();
  if (!seq.current.steps.empty()) {
    // Step 0 runs with what the fields say.
    seq.current.steps[0].exposure = exposure;
    seq.current.steps[0].gain = gain.value_or(0);
  }
  const TriggerCountEntry e = ParseTriggerCount(wxString(Text(kIdCount)).Trim(true).Trim(false));
  if (e.status != CountEntry::Ok) {
    if (wxWindow* w = FindWindow(kIdCount)) w->SetFocus();
    if (e.status == CountEntry::OutOfRange)
      ui::ShowMessageBox(this, ui::RangeMessageText(ui::RangeMessage::MinMax, kTriggerCountMin, kTriggerCountMax), wxOK | wxICON_INFORMATION);
    else
      ui::ShowMessageBox(this, lorvan_string("ids_integerinvalid"), wxOK | wxICON_INFORMATION);
    return;
  }
  const std::uint64_t flags = context_.ModelFlags();
  const bool singleModel = (flags & kModelTriggerSingle) != 0;
  if (S().mode == TriggerMode::External) {
    if (e.count > 1 && singleModel) return;
    if (IoLines() != 0) {
      int out = 0;
      cam->IoControl(0, kIoTriggerCount, static_cast<int>(e.count), &out);
    }
  }
  if (const settings::Profile* p = Profile()) p->WriteInt("CameraTrigger", "SeqNum", static_cast<std::int32_t>(e.count));
  if (start && software) {
    S().run = TriggerRun::Counted;
    SetText(kIdMultiple, lorvan_string("ids_stop"));
  }
  S().count = e.count;
  S().received = 0;
  UpdateTriggerInputs();
  TellEngine();
  if (software && seq.mode == capture::kSequenceProgram) {
    if (start) TriggerNext();
    return;
  }
  PutModeTime(1, exposure);
  triggerExposure_ = exposure;
  ShowRealExposureInFields();
  if (gain) {
    gainEdited_ = false;
    cam->put_ExpoAGain(*gain);
  }
  if (start && software && seq.mode != capture::kSequenceHardware) {
    Countdown(exposure / 100000, 2);
  } else {
    Countdown(0, 0);
    if (!start) {
      StatusText();
      return;
    }
  }
  if (!software) return;
  StatusText();
  // A single-trigger model is triggered frame by frame; any other takes the whole count,
  // counted down as one exposure.
  if (!singleModel && seq.mode == capture::kSequenceNone) Countdown(exposure / 100000, 1);
  Trigger(singleModel ? 1 : static_cast<std::uint16_t>(e.count));
}

void CCameraTriggerDlg::TriggerNext() {
  const capture::LiveTriggerSequence& seq = Sequence();
  const bool software = S().mode == TriggerMode::Software || S().mix;
  if (software && seq.mode == capture::kSequenceProgram && !seq.current.steps.empty()) {
    const std::size_t index = S().received % seq.current.steps.size();
    if (const std::uint32_t delay = seq.current.steps[index].delay) {
      sequenceDelay_.StartOnce(static_cast<int>(std::min<std::uint32_t>(delay, 0x7FFFFFFF)));
      Countdown(delay / 100, 3);
    } else {
      ApplySequenceStep(index);
    }
    return;
  }
  if (Services().restartExposureProgress) Services().restartExposureProgress();
  Trigger(1);
}

void CCameraTriggerDlg::ApplySequenceStep(std::size_t index) {
  const std::vector<capture::SequenceStep>& steps = Sequence().current.steps;
  if (index >= steps.size()) return;
  Countdown(capture::SequenceExposureAt(steps, index) / 100000, 2);
  if (steps[index].exposure != 0) PutModeTime(1, steps[index].exposure);
  if (gain_ && steps[index].gain != 0)
    if (vondra::ICam* cam = Camera()) cam->put_ExpoAGain(static_cast<std::uint16_t>(steps[index].gain));
  Trigger(1);
}

void CCameraTriggerDlg::OnSequenceDelay() {
  Countdown(0, 0);
  sequenceDelay_.Stop();
  const capture::LiveTriggerSequence& seq = Sequence();
  const bool software = S().mode == TriggerMode::Software || S().mix;
  if (S().run == TriggerRun::Counted && software && S().received < S().count &&
      seq.mode == capture::kSequenceProgram && !seq.current.steps.empty())
    ApplySequenceStep(S().received % seq.current.steps.size());
}

void CCameraTriggerDlg::ShowSequenceCount(std::uint32_t steps) {
  if (Sequence().mode != capture::kSequenceNone) SetText(kIdCount, wxString::Format("%u", steps));
  UpdateMultipleCaption();
}

void CCameraTriggerDlg::RefreshTriggerMode() {
  UpdateTriggerButtons();
  UpdateMultipleCaption();
  if (S().mode == TriggerMode::External) ApplyTriggerModeToCamera();
}

void CCameraTriggerDlg::OnTriggerFrame(bool arrived) {
  vondra::ICam* cam = Camera();
  const std::uint64_t flags = context_.ModelFlags();
  capture::TriggerState& s = S();
  if (!arrived) {
    if (!Services().retryEnabled || !(s.mode == TriggerMode::Software || s.mix) || !cam || !(flags & kModelTriggerAny))
      return;
    const bool again = s.run == TriggerRun::Single ||
                       ((s.run == TriggerRun::Loop || s.run == TriggerRun::CaptureOnTrigger) &&
                        ShouldRetrigger(s.run, flags, Sequence().mode, LoopTriggerSupported())) ||
                       (s.run == TriggerRun::Counted && s.received < s.count);
    if (!again) return;
    if (Services().restartExposureProgress) Services().restartExposureProgress();
    if (cam) cam->trigger(1);  // the time of the last trigger stays
    return;
  }
  if (s.mode == TriggerMode::External && s.run == TriggerRun::Idle) {
    if (s.count != 0) {
      ++s.received;
      if (s.received == s.count) StatusText();
    }
    return;
  }
  switch (s.run) {
    case TriggerRun::Single:
      EndRun(TriggerRun::Single);
      break;
    case TriggerRun::Loop:
    case TriggerRun::CaptureOnTrigger:
      if (Services().restartExposureProgress) Services().restartExposureProgress();
      if (ShouldRetrigger(s.run, flags, Sequence().mode, LoopTriggerSupported())) Trigger(1);
      break;
    case TriggerRun::Counted:
      ++s.received;
      if (s.received >= s.count) {
        EndRun(TriggerRun::Counted);
        SetTriggerCount(false);
      } else if (ShouldRetrigger(s.run, flags, Sequence().mode, LoopTriggerSupported())) {
        TriggerNext();
      }
      break;
    default:
      break;
  }
}

void CCameraTriggerDlg::OnTimeoutTick() {
  vondra::ICam* cam = Camera();
  const std::uint64_t flags = context_.ModelFlags();
  if (!cam || !(flags & kModelTriggerAny) || !(flags & kModelTriggerSingle)) return;
  if (!(S().mode == TriggerMode::Software || S().mix)) return;
  // Every variant re-sends a lost trigger: the device type 15 group takes the triggers the same way.
  if (pane_ && pane_->DeviceType() != kDeviceTrigger1 && pane_->DeviceType() != kDeviceTrigger2 &&
      pane_->DeviceType() != kDeviceTriggerNoGain)
    return;
  const bool waiting = S().run == TriggerRun::Single || (S().run == TriggerRun::Counted && S().received < S().count &&
                                                         Sequence().mode == capture::kSequenceNone);
  if (!waiting) return;
  TriggerTimeout t;
  struct {
    std::uint32_t percent, base, extra;
  } record{t.percent, t.base, t.extra};
  if (cam->query_Name("triggertimeout", &record, 0) >= 0) t = {record.percent, record.base, record.extra};
  const std::uint64_t now = platform::CurrentClock().TickCount64();
  if (now - lastTriggerMs_ <= TriggerTimeoutMs(triggerExposure_, t)) return;
  if (Services().restartExposureProgress) Services().restartExposureProgress();
  Trigger(1);
}

// ---- makers ----------------------------------------------------------------------------------------

void RegisterTriggerDialogs(CameraDialogMakers& makers) {
  makers.Register(DialogClass::Trigger8, [](const CameraPaneContext& c) { return new CCameraTriggerDlg(c, true, true); });
  makers.Register(DialogClass::Trigger13,
                  [](const CameraPaneContext& c) { return new CCameraTriggerDlg(c, false, true); });
  makers.Register(DialogClass::Trigger15,
                  [](const CameraPaneContext& c) { return new CCameraTriggerDlg(c, true, false); });
}

}  // namespace lumavist::camerapane
