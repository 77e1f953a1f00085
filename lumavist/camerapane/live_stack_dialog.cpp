/*
 * Runs live stacking for the attached capture and ties its controls to the stored options.
 * Enabling creates a stacker, starts it and hooks the capture; from then on OnPreviewFrame feeds
 * each frame to the stacker, and OnStackEvent sends the result back through the sink the engine
 * filled in. The callbacks share only atomics and the locked sink with the window, and a status
 * change reaches the window as a posted message. Stopping goes the other way round: unhook, clear
 * the sink, then stop and delete the stacker.
 */
#include "camerapane/live_stack_dialog.h"

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "camerapane/camera_pane_window.h"
#include "camerapane/dialog_templates.h"
#include "lorvan/lorvan.h"
#include "pixoran/livestack.h"
#include "pixoran/pixoran.h"
#include "settings/profile.h"
#include "ui/message_box.h"
#include "ui/num_edit.h"
#include "ui/num_edit_model.h"

namespace lumavist::camerapane {

namespace {

constexpr const char* kLiveStackSection = "LiveStack";
constexpr std::int32_t kLiveStackMinNumber = 1, kLiveStackMaxNumber = kLiveStackMaxFrames;  // of the number edit

// The object names are the numbers of the kId constants, by which the code finds the controls.
// Each wxRB_GROUP starts a new radio group, so Mode and Type are chosen independently.
constexpr const char* kLiveStackTemplate = R"(
  <object class="wxPanel" name="IDD_CAMERALIVESTACK">
    <style>wxTAB_TRAVERSAL</style><size>220,196</size>
    <object class="wxCheckBox" name="1059"><pos>8,8</pos><size>100,-1</size><label>Enable</label></object>
    <object class="wxCheckBox" name="1066"><pos>112,8</pos><size>104,-1</size><label>Align Frames</label></object>
    <object class="wxStaticText" name="1177"><pos>8,40</pos><size>60,-1</size><label>Number:</label></object>
    <object class="wxTextCtrl" name="1039"><pos>70,34</pos><size>40,-1</size><style>wxTE_PROCESS_ENTER</style></object>
    <object class="wxSpinButton" name="1149"><pos>114,34</pos></object>
    <object class="wxStaticBox" name="1178"><pos>4,66</pos><size>104,62</size><label>Mode</label></object>
    <object class="wxRadioButton" name="1197"><pos>12,84</pos><label>Additive</label><style>wxRB_GROUP</style></object>
    <object class="wxRadioButton" name="1207"><pos>12,104</pos><label>Average</label></object>
    <object class="wxStaticBox" name="1179"><pos>112,66</pos><size>104,62</size><label>Type</label></object>
    <object class="wxRadioButton" name="1206"><pos>120,84</pos><label>Planet</label><style>wxRB_GROUP</style></object>
    <object class="wxRadioButton" name="1029"><pos>120,104</pos><label>DeepSky</label></object>
    <object class="wxStaticText" name="1180"><pos>8,136</pos><size>56,-1</size><label>Input:</label></object>
    <object class="wxStaticText" name="1138"><pos>66,136</pos><size>146,-1</size><label></label></object>
    <object class="wxStaticText" name="1181"><pos>8,156</pos><size>56,-1</size><label>Output:</label></object>
    <object class="wxStaticText" name="1336"><pos>66,156</pos><size>146,-1</size><label></label></object>
    <object class="wxStaticText" name="1182"><pos>8,176</pos><size>56,-1</size><label>Status:</label></object>
    <object class="wxStaticText" name="1141"><pos>66,176</pos><size>146,-1</size><label></label></object>
  </object>)";

// The status texts of the stacker's codes 0..3.
constexpr const char* kLiveStackStatusKeys[] = {"ids_livestacknormal", "ids_livestackvalfail", "ids_livestacknostars",
                                       "ids_livestacknomatches"};

}  // namespace

// Without a profile the defaults of LiveStackOptions stand. A stored number outside the range is
// pulled to its nearest end, so 0 becomes 1; for the other options any value but zero counts as
// on.
LiveStackOptions ReadLiveStackOptions(const settings::Profile* profile) {
  LiveStackOptions o;
  if (!profile) return o;
  o.number = std::clamp(profile->GetInt(kLiveStackSection, "Number", 10), kLiveStackMinNumber, kLiveStackMaxNumber);
  o.average = profile->GetInt(kLiveStackSection, "Mode", 0) != 0;
  o.deepSky = profile->GetInt(kLiveStackSection, "Type", 0) != 0;
  o.align = profile->GetInt(kLiveStackSection, "Align", 1) != 0;
  return o;
}

CCameraLiveStackDlg::CCameraLiveStackDlg(const CameraPaneContext& context) : CCameraBaseDlg(context) {}

CCameraLiveStackDlg::~CCameraLiveStackDlg() {
  // Stopped first, so no tick calls ShowCounters while the rest is taken down.
  timer_.Stop();
  // The pane may be gone: only what this dialog registered is undone, hook before stacker.
  if (hookedCapture_) ravek_frame_inout(hookedCapture_, nullptr, nullptr, nullptr);
  {
    // Waits for a result that OnStackEvent is just passing on; later ones find the sink empty and
    // are not forwarded.
    std::lock_guard lock(sinkMutex_);
    sink_ = {nullptr, nullptr};
  }
  if (PixoranLiveStack* stack = stack_.exchange(nullptr)) {
    pixoran_livestack_stop(stack);
    pixoran_livestack_delete(stack);
  }
}

const settings::Profile* CCameraLiveStackDlg::Profile() const { return pane_ ? pane_->Profile() : nullptr; }

// Works for check boxes and radio buttons alike; a missing control or one of another kind counts
// as not checked.
bool CCameraLiveStackDlg::Checked(int id) const {
  if (auto* c = dynamic_cast<wxCheckBox*>(FindWindow(id))) return c->GetValue();
  if (auto* r = dynamic_cast<wxRadioButton*>(FindWindow(id))) return r->GetValue();
  return false;
}

// Without a pane or profile the value is dropped silently, and the control still works for this
// session.
void CCameraLiveStackDlg::Store(const char* key, std::uint32_t value) const {
  if (const settings::Profile* p = Profile()) p->WriteInt(kLiveStackSection, key, value);
}

void CCameraLiveStackDlg::PrepareControls() {
  // The template's edit becomes one that reports a finished entry, in the same place.
  if (wxWindow* placeholder = FindWindow(kIdNumber)) {
    // Place and neighbour must be read before Destroy, after which the placeholder can't be asked.
    const wxRect r = placeholder->GetRect();
    wxWindow* before = placeholder->GetPrevSibling();
    placeholder->Destroy();
    number_ = new ui::CFocusEdit(this, kIdNumber, wxString(), r.GetPosition(), r.GetSize(), wxTE_PROCESS_ENTER);
    // A new window joins the end of the tab order; without this step Tab would reach the number
    // after all the other controls.
    if (before) number_->MoveAfterInTabOrder(before);
  }
}

// Fills the controls from the profile before binding the handlers, then starts the counter timer,
// which runs for the dialog's life and does nothing while no stacker exists.
void CCameraLiveStackDlg::OnDialogCreated() {
  const LiveStackOptions o = ReadLiveStackOptions(Profile());
  if (number_) {
    // Two digits are enough for the largest number, 99.
    number_->SetMaxLength(2);
    // ChangeValue sends no text event, unlike SetValue, so filling the edit does not look like
    // typing.
    number_->ChangeValue(wxString::Format("%d", o.number));
  }
  if (auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(kIdSpin))) {
    spin->SetRange(kLiveStackMinNumber, kLiveStackMaxNumber);
    spin->SetValue(o.number);
    spin->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) {
      // The edit gets the new position first because ApplyNumber reads its value from there, not
      // from the spin button.
      if (number_) number_->ChangeValue(wxString::Format("%d", e.GetPosition()));
      ApplyNumber();
    });
  }
  if (auto* r = dynamic_cast<wxRadioButton*>(FindWindow(o.average ? kIdAverage : kIdAdditive))) r->SetValue(true);
  if (auto* r = dynamic_cast<wxRadioButton*>(FindWindow(o.deepSky ? kIdDeepSky : kIdPlanet))) r->SetValue(true);
  if (auto* c = dynamic_cast<wxCheckBox*>(FindWindow(kIdAlign))) c->SetValue(o.align);

  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnEnable(); }, kIdEnable);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) {
    Store("Align", e.IsChecked() ? 1 : 0);
    // Alignment can change in the middle of a run, so it goes to the stacker at once as well as to
    // the profile.
    if (PixoranLiveStack* stack = stack_.load()) pixoran_livestack_setalign(stack, e.IsChecked() ? 1 : 0);
  }, kIdAlign);
  // Mode and Type are only stored here; OnEnable reads the radio buttons when it creates the next
  // stacker, and they are disabled during a run.
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Store("Mode", 0); }, kIdAdditive);
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Store("Mode", 1); }, kIdAverage);
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Store("Type", 0); }, kIdPlanet);
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Store("Type", 1); }, kIdDeepSky);
  Bind(ui::EVT_FOCUS_EDIT_DONE, [this](wxCommandEvent&) { ApplyNumber(); }, kIdNumber);
  timer_.SetOwner(this, kTimerId);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShowCounters(); }, kTimerId);
  UpdateControls();
  timer_.Start(1000);
}

// Brings the group in line with the current camera. A stacker hooked to a capture that has been
// replaced would get no frames from the new one, so the run ends and the box is cleared; the user
// must enable it again.
void CCameraLiveStackDlg::RefreshFromCamera() {
  // Gone, or another capture than the one hooked: stacking ends.
  if (!HasCamera() || (Running() && context_.captureHandle != hookedCapture_)) {
    SwitchOff();
    if (auto* c = dynamic_cast<wxCheckBox*>(FindWindow(kIdEnable))) c->SetValue(false);
  }
  if (wxWindow* w = FindWindow(kIdEnable)) w->Enable(HasCamera());
  UpdateControls();
}

void CCameraLiveStackDlg::OnEnable() {
  // The direction follows from whether a stacker exists, not from the box, so calling this
  // directly has the same effect as a click.
  if (Running()) {
    SwitchOff();
    if (pane_) pane_->BroadcastStateMask(false, kStateLiveStack);
    UpdateControls();
    return;
  }
  auto* enable = dynamic_cast<wxCheckBox*>(FindWindow(kIdEnable));
  // The counters and the status start anew before callbacks of the new stacker can touch them;
  // with the key at null, even a normal first status counts as a change.
  fed_ = 0;
  stacked_ = 0;
  statusKey_ = nullptr;
  PixoranLiveStack* stack =
      HasCamera() ? pixoran_livestack_new(Checked(kIdAdditive) ? kLiveStackAdditive : kLiveStackAverage,
                                          Checked(kIdPlanet) ? kLiveStackPlanet : kLiveStackDeepSky,
                                          &CCameraLiveStackDlg::OnStackEvent, this)
                  : nullptr;
  bool started = stack != nullptr;
  if (started) {
    pixoran_livestack_setalign(stack, Checked(kIdAlign) ? 1 : 0);
    // Published before ApplyNumber, which takes the stacker from stack_ and would return without
    // doing anything if it were null.
    stack_ = stack;
    // Hands the edit's number to the stacker before it starts and stores it. An entry out of range
    // is reported and not passed on.
    ApplyNumber();
    started = pixoran_livestack_start(stack) == kQuexOk;
  }
  // The sink is in place before the first frame can reach the stacker.
  if (started && context_.captureHandle) {
    // Held while the engine fills the sink, so OnStackEvent on the stacker's thread can't read it
    // half written.
    std::lock_guard lock(sinkMutex_);
    started = ravek_frame_inout(context_.captureHandle, &CCameraLiveStackDlg::OnPreviewFrame, this, &sink_) >= 0;
  } else {
    started = false;
  }
  if (!started) {
    // Without a stacker or a capture to hook there is nothing running: the box says so.
    stack_ = nullptr;
    if (stack) pixoran_livestack_delete(stack);
    if (enable) enable->SetValue(false);
    UpdateControls();
    return;
  }
  // Set only after the hook succeeded; SwitchOff and the destructor take a non-null value to mean
  // that there is a hook to remove.
  hookedCapture_ = context_.captureHandle;
  if (pane_) pane_->BroadcastStateMask(true, kStateLiveStack);
  UpdateControls();
}

// Can be called when nothing runs: each step then finds null and does nothing. The controls and
// the pane's state are left to the caller.
void CCameraLiveStackDlg::SwitchOff() {
  fed_ = 0;
  // The hook goes first so that the source of frames is cut before the stacker it feeds is
  // deleted.
  if (hookedCapture_) ravek_frame_inout(hookedCapture_, nullptr, nullptr, nullptr);
  hookedCapture_ = nullptr;
  {
    std::lock_guard lock(sinkMutex_);
    sink_ = {nullptr, nullptr};
  }
  // The exchange takes the pointer out and leaves null in one step, so the stacker is deleted once
  // and OnPreviewFrame finds none from here on.
  if (PixoranLiveStack* stack = stack_.exchange(nullptr)) {
    pixoran_livestack_stop(stack);
    pixoran_livestack_delete(stack);
  }
}

void CCameraLiveStackDlg::ApplyNumber() {
  PixoranLiveStack* stack = stack_.load();
  // While stopped, an entry is neither checked nor stored; OnEnable calls this again when a run
  // begins.
  if (!stack || !number_) return;
  const std::optional<std::uint32_t> n = ui::ParseUnsigned(number_->GetValue().utf8_string());
  // The limits are cast to unsigned to match the parsed value, and a text that is no number fails
  // here too and gets the same range message.
  if (n && *n >= static_cast<std::uint32_t>(kLiveStackMinNumber) && *n <= static_cast<std::uint32_t>(kLiveStackMaxNumber)) {
    Store("Number", *n);
    pixoran_livestack_setnum(stack, static_cast<std::int32_t>(*n));
    // Keeps the spin button level with a typed number, so its next step starts from there.
    if (auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(kIdSpin))) spin->SetValue(static_cast<int>(*n));
    return;
  }
  ui::ReportFieldFault(number_, ui::RangeMessageText(ui::RangeMessage::MinMax, kLiveStackMinNumber, kLiveStackMaxNumber),
                       wxOK | wxICON_EXCLAMATION);
}

void CCameraLiveStackDlg::ShowCounters() {
  if (!Running()) return;
  if (auto* t = dynamic_cast<wxStaticText*>(FindWindow(kIdInput))) t->SetLabel(wxString::Format("%d", fed_.load()));
  if (auto* t = dynamic_cast<wxStaticText*>(FindWindow(kIdOutput)))
    t->SetLabel(wxString::Format("%d", stacked_.load()));
}

// Runs in the window after OnStackEvent has posted, so the label is never touched from the
// stacker's thread. The message carries no text; the newest key is read here, and several quick
// changes may show only the last.
void CCameraLiveStackDlg::OnCameraMessage(unsigned msg, std::intptr_t) {
  if (msg != kMsgStatusChanged) return;
  const char* key = statusKey_.load();
  // A message still queued when the run ended finds the key cleared by UpdateControls and leaves
  // the label empty.
  if (!key) return;
  if (auto* t = dynamic_cast<wxStaticText*>(FindWindow(kIdStatus))) t->SetLabel(lorvan_string(key));
}

void CCameraLiveStackDlg::UpdateControls() {
  const bool camera = HasCamera(), running = Running();
  // Mode and Type are given to the stacker only at its creation, so they are locked during a run.
  for (int id : {kIdAdditive, kIdAverage, kIdPlanet, kIdDeepSky})
    if (wxWindow* w = FindWindow(id)) w->Enable(camera && !running);
  // The number and the alignment may change while stacking.
  for (int id : {kIdNumber, kIdSpin, kIdAlign})
    if (wxWindow* w = FindWindow(id)) w->Enable(camera);
  if (!running) {
    // The labels are emptied when no run is active, so figures of the last one don't linger.
    for (int id : {kIdInput, kIdOutput, kIdStatus})
      if (auto* t = dynamic_cast<wxStaticText*>(FindWindow(id))) t->SetLabel(wxString());
    statusKey_ = nullptr;
  }
}

void CCameraLiveStackDlg::OnPreviewFrame(void* context, const std::uint8_t* rows, std::int32_t width,
                                         std::int32_t height) {
  auto* self = static_cast<CCameraLiveStackDlg*>(context);
  // Loaded once into a local, so the test and the call use the same pointer even if the window
  // clears stack_ in between. A frame that arrives with no stacker is not counted.
  if (PixoranLiveStack* stack = self->stack_.load()) {
    self->fed_.fetch_add(1);
    pixoran_livestack_add(stack, rows, width, height);
  }
}

void CCameraLiveStackDlg::OnStackEvent(void* context, std::int32_t width, std::int32_t height, std::int32_t frames,
                                       std::int32_t status, const std::uint8_t* stacked) {
  auto* self = static_cast<CCameraLiveStackDlg*>(context);
  // Guards the lookup in kLiveStackStatusKeys, which has four texts for codes 0 to 3.
  if (status < 0 || status > 3) return;
  if (status == kLiveStackNormal) {
    if (!stacked) return;
    // Counted before the sink is looked at, so the output figure covers results that had nowhere
    // to go.
    self->stacked_.fetch_add(1);
    std::lock_guard lock(self->sinkMutex_);
    if (self->sink_.function && self->sink_.context)
      self->sink_.function(self->sink_.context, width, height, frames, stacked);
  }
  const char* key = kLiveStackStatusKeys[status];
  // Posts only when the key differs from the last one: statuses 0, 0, 1, 1, 0 make three messages,
  // not five. Comparing pointers is enough, as the keys come from the one table.
  if (self->statusKey_.exchange(key) != key) PostCameraMessage(self, kMsgStatusChanged);
}

void RegisterLiveStackDialog(CameraDialogMakers& makers) {
  makers.Register(DialogClass::LiveStack, [](const CameraPaneContext& c) -> CCameraBaseDlg* {
    // The template has to be loaded before the dialog is made, as GetTemplateName refers to the
    // panel it defines.
    LoadGroupTemplates("camera_live_stack", kLiveStackTemplate);
    return new CCameraLiveStackDlg(c);
  });
}

}  // namespace lumavist::camerapane
