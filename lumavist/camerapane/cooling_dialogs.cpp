// The cooling and heating groups of camera-library cameras.
#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/cooling_rules.h"
#include "camerapane/group_messages.h"
#include "lorvan/lorvan.h"
#include "ui/message_box.h"
#include "vondra/icam.h"

namespace lumavist::camerapane {

namespace {

// Both dialogs use this table: the heating group finds its level slider under kIdFan too.
constexpr int kIdOn = 1215, kIdOff = 1140, kIdTargetLabel = 1182, kIdTarget = 1039, kIdApply = 1092,
              kIdPower = 1184, kIdFan = 1409;
// The period at which the cooler power text is read again while the group is open.
constexpr int kPowerPeriodMs = 2000;

// The camera pointer is cast only after the kind has been checked, so null means that the pane's
// camera is not driven through the camera library. Callers test for null before each use.
vondra::ICam* LibraryCamera(const CameraPaneContext& c) {
  return c.kind == kKindLibrary ? static_cast<vondra::ICam*>(c.camera) : nullptr;
}

// The cooling group: a switch, a target temperature, a fan slider and a power text.
// RefreshFromCamera sets all of them from the model flags and the camera, the handlers send single
// changes, and a timer keeps the power text current. Two flags carry the state of the target
// field: quiet_ marks changes made by the program, edited_ a typed target not yet applied.
class CCameraCoolDlg final : public CCameraBaseDlg, public TargetTemperatureShower {
 public:
  explicit CCameraCoolDlg(const CameraPaneContext& c) : CCameraBaseDlg(c), timer_(this) {
    for (int id : {1141, kIdTargetLabel, 1177, kIdFan}) AddAnchor(id, kAnchorStretch);
    // On and Off share their row in halves: both stretching, On's (clickable) area would
    // cover Off.
    AddAnchor(kIdOn, kAnchorHalfStretch);
    AddAnchor(kIdOff, kAnchorHalfRight);
    AddAnchor(kIdTarget, kAnchorMiddleRight);
    AddAnchor(kIdPower, kAnchorMiddleRight);
    AddAnchor(kIdApply, kAnchorRight);
    AddAnchor(1190, kAnchorHalfStretch);
    AddAnchor(1314, kAnchorRight);
  }
  ~CCameraCoolDlg() override { timer_.Stop(); }
  wxString GetTemplateName() const override { return "IDD_CAMERACOOL"; }

  void OnDialogCreated() override {
    on_ = dynamic_cast<wxRadioButton*>(FindWindow(kIdOn));
    off_ = dynamic_cast<wxRadioButton*>(FindWindow(kIdOff));
    target_ = dynamic_cast<wxTextCtrl*>(FindWindow(kIdTarget));
    fan_ = dynamic_cast<wxSlider*>(FindWindow(kIdFan));
    // Apply stays disabled until OnTargetEdited sees a change made by the user.
    if (wxWindow* apply = FindWindow(kIdApply)) apply->Enable(false);
    // The template's label is kept untouched, because the unit is inserted anew each time.
    // Starting from the shown text, "Target(C):" would grow to "Target(C)(F):" after a change of
    // unit.
    if (wxWindow* label = FindWindow(kIdTargetLabel)) label_ = label->GetLabel();
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnCooler(true); }, kIdOn);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnCooler(false); }, kIdOff);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnTargetEdited(); }, kIdTarget);
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { ApplyTarget(); }, kIdTarget);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ApplyTarget(); }, kIdApply);
    Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { OnFanMoved(); }, kIdFan);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); });
    ShowTargetTemperature();
    timer_.Start(kPowerPeriodMs);
  }

  // Label and number both follow Celsius(), so they are rebuilt together and cannot name different
  // units.
  void ShowTargetTemperature() override {
    if (auto* label = dynamic_cast<wxStaticText*>(FindWindow(kIdTargetLabel)))
      label->SetLabel(TargetLabelWithUnit(label_, lorvan_string(Celsius() ? "ids_ucelsius" : "ids_ufahrenheit")));
    ShowTarget();
  }

  // The model flags decide between three cases. With target and switch flags the cooler can be
  // switched and its target edited; with the target flag alone it is shown as on but fixed;
  // otherwise it is shown as off. The fan depends on its own flag only. Without a library camera
  // every control is disabled and the target emptied.
  void RefreshFromCamera() override {
    vondra::ICam* cam = LibraryCamera(context_);
    const std::uint64_t f = context_.ModelFlags();
    if (!cam) {
      for (int id : {kIdOn, kIdOff, kIdTarget, kIdApply, kIdFan})
        if (wxWindow* w = FindWindow(id)) w->Enable(false);
      SetCooler(false);
      Quiet([&] { if (target_) target_->Clear(); });
      UpdatePower();
      return;
    }
    if (fan_) {
      if (f & VONDRA_FLAG_FAN) {
        int speed = 0;
        cam->get_Fan(&speed);
        const int maximum = cam->get_FanMaxSpeed();
        // A maximum of zero or below becomes 1, so the slider never gets an empty or reversed
        // range. The range is set before the speed, which has to lie inside it.
        fan_->SetRange(0, maximum > 0 ? maximum : 1);
        fan_->SetValue(speed);
        fan_->Enable(true);
      } else {
        fan_->Enable(false);
      }
    }
    bool on = false, switchable = false;
    if ((f & VONDRA_FLAG_TEC_TARGET) && (f & VONDRA_FLAG_TEC_ONOFF)) {
      int v = 0;
      // A failed read counts as off here, so the target field stays disabled.
      on = cam->get_Tec(&v) >= 0 && v != 0;
      switchable = true;
      ShowTarget();
    } else if (f & VONDRA_FLAG_TEC_TARGET) {
      on = true;
    }
    for (wxWindow* w : {static_cast<wxWindow*>(on_), static_cast<wxWindow*>(off_)})
      if (w) w->Enable(switchable);
    SetCooler(on);
    if (target_) {
      // Clear sends a text event, which without Quiet would be taken for the user's edit.
      if (!switchable) Quiet([&] { target_->Clear(); });
      target_->Enable(switchable && on);
    }
    if (wxWindow* apply = FindWindow(kIdApply)) apply->Enable(false);
    UpdatePower();
  }
  void OnSettingsReloaded(std::uint8_t) override { RefreshFromCamera(); }

  // Reads the switch, the drive maximum and the present drive, each with a note of whether the
  // read succeeded, and leaves the judgement to CoolerPowerText. When that returns no text, the
  // label keeps its last value.
  void UpdatePower() {
    vondra::ICam* cam = LibraryCamera(context_);
    CoolerReadings r;
    if (cam && (context_.ModelFlags() & VONDRA_FLAG_TEC_ONOFF)) {
      r.tecRead = cam->get_Tec(&r.tecOn) >= 0;
      r.maxRead = cam->get_Option(VONDRA_OPTION_TEC_VOLTAGE_MAX, &r.maximum) >= 0;
      r.presentRead = cam->get_Option(VONDRA_OPTION_TEC_VOLTAGE, &r.present) >= 0;
    }
    if (const auto text = CoolerPowerText(cam != nullptr, context_.ModelFlags(), r))
      if (wxWindow* power = FindWindow(kIdPower)) power->SetLabel(*text);
  }

 private:
  // Celsius is the default, both without a profile and without a stored setting.
  bool Celsius() const {
    const settings::Profile* profile = pane_ ? pane_->Profile() : nullptr;
    return !profile || profile->GetInt("Settings", "Centigrade", 1) != 0;
  }
  // Changes the edit without counting as the user's edit.
  template <class F>
  void Quiet(F f) {
    quiet_ = true;
    f();
    quiet_ = false;
  }
  // The camera keeps the target in tenths of a degree Celsius: -100 is shown as -10.0, or as 14.0
  // in Fahrenheit.
  void ShowTarget() {
    vondra::ICam* cam = LibraryCamera(context_);
    if (!cam || !target_) return;
    int tenths = 0;
    cam->get_TecTarget(&tenths);
    Quiet([&] { target_->ChangeValue(wxString::Format("%.1f", TenthsToShown(tenths, Celsius()))); });
  }
  // Setting a radio button from code sends no event, so this does not run OnCooler and write to
  // the camera again.
  void SetCooler(bool on) {
    if (on_) on_->SetValue(on);
    if (off_) off_->SetValue(!on);
  }
  // Sends the switch, then lets the target be edited only while the cooler is on. Apply comes back
  // with it only if a typed target is still waiting. Fan speed and power are read back from the
  // camera after the switch.
  void OnCooler(bool on) {
    vondra::ICam* cam = LibraryCamera(context_);
    if (!cam || !(context_.ModelFlags() & VONDRA_FLAG_TEC_ONOFF)) return;
    cam->put_Tec(on ? 1 : 0);
    if (target_) target_->Enable(on);
    if (wxWindow* apply = FindWindow(kIdApply)) apply->Enable(on && edited_);
    ReadFan(cam);
    UpdatePower();
  }
  void ReadFan(vondra::ICam* cam) {
    if (!fan_ || !(context_.ModelFlags() & VONDRA_FLAG_FAN)) return;
    int speed = 0;
    // A failed read leaves the slider where it is.
    if (cam->get_Fan(&speed) >= 0) fan_->SetValue(speed);
  }
  void OnTargetEdited() {
    if (quiet_) return;
    edited_ = true;
    if (wxWindow* apply = FindWindow(kIdApply)) apply->Enable(on_ && on_->GetValue());
  }
  // Parses the typed target, converts it to tenths of a degree Celsius, checks it against the
  // camera's range and sends it. In Celsius, -12.5 becomes -125. An empty field sends nothing and
  // shows no message; a refused entry puts the focus back into the field. In each of these cases
  // Apply is disabled afterwards until the next edit.
  void ApplyTarget() {
    vondra::ICam* cam = LibraryCamera(context_);
    const std::uint64_t f = context_.ModelFlags();
    if (!cam || !target_ || !(f & (VONDRA_FLAG_TEC_TARGET | VONDRA_FLAG_TEC_ONOFF))) return;
    const TemperatureEntry entry = ParseTemperatureEntry(target_->GetValue());
    const bool celsius = Celsius();
    if (entry.status == EntryStatus::Invalid) {
      target_->SetFocus();
      ui::ShowMessageBox(this, lorvan_string("ids_inputv"), wxOK | wxICON_EXCLAMATION);
    } else if (entry.status == EntryStatus::Ok) {
      const std::int32_t tenths = ShownToTenths(entry.value, celsius);
      int packed = 0;
      const bool read = cam->get_Option(VONDRA_OPTION_TECTARGET_RANGE, &packed) >= 0;
      // If the range cannot be read, UnpackTecRange supplies its fall-back limits. The comparison
      // is done in tenths of a degree Celsius, and only the message converts the limits to the
      // user's unit.
      const TecRange range = UnpackTecRange(read, packed);
      if (!InTecRange(range, tenths)) {
        target_->SetFocus();
        // The translated text is a format of two numbers (its conversions are checked when loaded).
        ui::ShowMessageBox(this,
                           wxString::Format(lorvan_string("ids_tecoutofrange"), TenthsToShown(range.minimum, celsius),
                                            TenthsToShown(range.maximum, celsius)),
                           wxOK | wxICON_EXCLAMATION);
      } else {
        cam->put_TECTarget(tenths);
      }
    }
    if (wxWindow* apply = FindWindow(kIdApply)) apply->Enable(false);
    edited_ = false;
  }
  // Sends the new speed, then reads the cooler switch back and brings the radio buttons and the
  // target field into line with it.
  void OnFanMoved() {
    vondra::ICam* cam = LibraryCamera(context_);
    if (!cam || !fan_) return;
    cam->put_Fan(fan_->GetValue());
    if (context_.ModelFlags() & VONDRA_FLAG_TEC_ONOFF) {
      int v = 1;
      // A failed read counts as on, as it does in CoolerPowerText; v is set again in case the
      // failed call wrote to it.
      if (cam->get_Tec(&v) < 0) v = 1;
      SetCooler(v != 0);
      if (target_) target_->Enable(v != 0);
    }
  }
  // Inside a pane, the camera is polled only while this dialog fills the cooling slot and the
  // group is expanded. Without a pane the poll goes on.
  void OnTimer() {
    if (pane_) {
      const int index = pane_->SlotIndex(GroupSlot::Cool);
      if (index < 0 || pane_->GroupDialog(index) != this || pane_->Tasks()->IsGroupCollapsed(index)) return;
    }
    if (LibraryCamera(context_) && (context_.ModelFlags() & VONDRA_FLAG_TEC_ONOFF)) UpdatePower();
  }

  wxTimer timer_;
  wxString label_;
  wxRadioButton* on_ = nullptr;
  wxRadioButton* off_ = nullptr;
  wxTextCtrl* target_ = nullptr;
  wxSlider* fan_ = nullptr;
  // Set by a user's edit and cleared by ApplyTarget. It survives switching the cooler off, so
  // OnCooler can offer Apply again when it is switched on.
  bool edited_ = false;
  bool quiet_ = false;
};

// The heating group: one slider whose moves go straight to the camera. It shares the cooling
// group's template name, so LayoutName has to tell the two layouts apart.
class CCameraHeatDlg final : public CCameraBaseDlg {
 public:
  explicit CCameraHeatDlg(const CameraPaneContext& c) : CCameraBaseDlg(c) {
    AddAnchor(kIdFan, kAnchorStretch);
    AddAnchor(1314, kAnchorRight);
  }
  wxString GetTemplateName() const override { return "IDD_CAMERACOOL"; }
  wxString LayoutName() const override { return DialogTemplateName(DialogClass::Heat); }
  void OnDialogCreated() override {
    slider_ = dynamic_cast<wxSlider*>(FindWindow(kIdFan));
    Bind(wxEVT_SLIDER, [this](wxCommandEvent&) {
      if (vondra::ICam* cam = Camera(); cam && slider_) cam->putAccessoryOption(VONDRA_OPTION_HEAT, slider_->GetValue());
    }, kIdFan);
  }
  void RefreshFromCamera() override {
    vondra::ICam* cam = Camera();
    if (!slider_) return;
    slider_->Enable(cam != nullptr);
    if (!cam) return;
    int maximum = 0, level = 0;
    cam->get_Option(VONDRA_OPTION_HEATER_MAX, &maximum);
    cam->get_Option(VONDRA_OPTION_HEAT, &level);
    // As with the fan, a maximum below 1 becomes 1, and the range is set before the level.
    slider_->SetRange(0, maximum > 0 ? maximum : 1);
    slider_->SetValue(level);
  }
  void OnSettingsReloaded(std::uint8_t) override { RefreshFromCamera(); }

 private:
  // Null stands for a missing library camera as well as for a model without a heater, so callers
  // need one test only.
  vondra::ICam* Camera() const {
    vondra::ICam* cam = LibraryCamera(context_);
    return cam && (context_.ModelFlags() & VONDRA_FLAG_HEATER) ? cam : nullptr;
  }
  wxSlider* slider_ = nullptr;
};

}  // namespace

void RegisterCoolingDialogs(CameraDialogMakers& makers) {
  // The dialog templates are loaded before the dialog is constructed, each time one is made.
  makers.Register(DialogClass::Cool, [](const CameraPaneContext& c) -> CCameraBaseDlg* {
    LoadSettingsDialogTemplates();
    return new CCameraCoolDlg(c);
  });
  makers.Register(DialogClass::Heat, [](const CameraPaneContext& c) -> CCameraBaseDlg* {
    LoadSettingsDialogTemplates();
    return new CCameraHeatDlg(c);
  });
}

}  // namespace lumavist::camerapane
