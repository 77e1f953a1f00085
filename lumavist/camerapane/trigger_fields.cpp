// The trigger face's fields of the trigger group: the exposure typed as seconds, milliseconds
// and microseconds, the gain as a number and the count of a Multiple run, read with their
// range messages and handed to the camera.
#include <algorithm>

#include "camerapane/exposure_logic.h"
#include "camerapane/exposure_value_dialogs.h"
#include "camerapane/trigger_dialog.h"
#include "lorvan/lorvan.h"
#include "settings/profile.h"
#include "ui/message_box.h"
#include "ui/num_edit_model.h"
#include "vondra/icam.h"

namespace lumavist::camerapane {

using capture::TriggerMode;

// fieldGuard_ is up while the three fields are written, so OnExposureFieldChange returns at once
// and no half-written time goes to the camera. The earlier value is put back instead of false,
// which keeps the guard up for a caller that had already raised it.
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

// Shows its own messages and moves the focus, so callers only test the result. They repeat the
// range test because a value read while the range is unknown comes back unchecked: with expMax
// still 0, any non-zero value fails their test and is not applied.
std::uint32_t CCameraTriggerDlg::ReadExposureFields() {
  const wxString s = Text(kIdSeconds), m = Text(kIdMilliseconds), u = Text(kIdMicroseconds);
  // The range test is made here: with an unknown range every value passes.
  const SplitExposureEntry e = ParseExposureSplit(s, m, u, 0, 0xFFFFFFFFu);
  if (e.status == EntryStatus::Invalid) {
    // The order must match the parser's field index: 0 seconds, 1 milliseconds, 2 microseconds.
    // The clamp keeps any other index inside the array.
    static constexpr int kFields[] = {kIdSeconds, kIdMilliseconds, kIdMicroseconds};
    if (wxWindow* w = FindWindow(kFields[std::clamp(e.invalidField, 0, 2)])) w->SetFocus();
    ui::ShowMessageBox(this, lorvan_string("ids_exptimeinvalid"), wxOK | wxICON_INFORMATION);
    return 0;
  }
  if (e.status == EntryStatus::OutOfRange) return 0;  // beyond 32 bits
  const std::uint32_t value = e.value;
  if (value != 0 && values_.expMin != 0 && values_.expMax != 0 && (value < values_.expMin || value > values_.expMax)) {
    // An empty part means the time is probably still being typed, so an out-of-range value gets no
    // message here.
    if (s.empty() || m.empty() || u.empty()) return 0;
    // OK puts the nearer limit into the fields: with a range of 100 to 5000, 7000 becomes 5000 and
    // 40 becomes 100. The result is 0 even then, so the caller applies nothing from this call.
    if (ReportExposureOutOfRange(this, values_.expMin, values_.expMax, wxICON_INFORMATION | wxCANCEL | wxCANCEL_DEFAULT) == wxOK)
      ShowExposureInFields(value >= values_.expMin ? values_.expMax : values_.expMin);
    return 0;
  }
  return value;
}

// Empty, unreadable and out-of-range text all give nullopt; `messages` only decides whether the
// user is told. The cast loses nothing, since an accepted value is at most gainMax, itself 16 bits
// wide.
std::optional<std::uint16_t> CCameraTriggerDlg::ReadGainField(bool messages) {
  const wxString text = wxString(Text(kIdGainField)).Trim(true).Trim(false);
  // Parsed against the 32-bit limit, not gainMax, so that 70000 still counts as a number and gets
  // the range message, while letters get the request for a value.
  const std::optional<std::uint32_t> v = text.empty() ? std::nullopt : ParseUnsigned(text, 10, 0xFFFFFFFFu);
  if (v && *v >= values_.gainMin && *v <= values_.gainMax) return static_cast<std::uint16_t>(*v);
  if (!messages) return std::nullopt;
  if (wxWindow* w = FindWindow(kIdGainField)) w->SetFocus();
  if (v)
    ui::ShowMessageBox(this,
                       wxString::Format("%s: %s\r\n[%hu, %hu]", lorvan_string("ids_gain"), lorvan_string("ids_outofrange"),
                                        values_.gainMin, values_.gainMax),
                       wxOK | wxICON_INFORMATION);
  else
    ui::ShowMessageBox(this, wxString::Format("%s: %s", lorvan_string("ids_gain"), lorvan_string("ids_inputv")),
                       wxOK | wxICON_ERROR);
  return std::nullopt;
}

// Sends the gain if it was typed but not yet sent, or if the current sequence has steps.
// gainEdited is cleared only after a successful read, so unreadable text stays pending.
void CCameraTriggerDlg::ApplyEditedGain() {
  vondra::ICam* cam = Camera();
  if (!gain_ || !cam || (!values_.gainEdited && Sequence().current.steps.empty())) return;
  if (const auto g = ReadGainField(false)) {
    values_.gainEdited = false;
    cam->put_ExpoAGain(*g);
  }
}

// Slot 0 of PutModeTime is the video exposure, slot 1 the trigger exposure. The trigger one is
// replaced only by a field value within the range; otherwise the last applied value stays.
void CCameraTriggerDlg::ReapplyModeTimes() {
  PutModeTime(0, values_.videoExposure);
  const std::uint32_t value = ReadExposureFields();
  if (value != 0 && value >= values_.expMin && value <= values_.expMax) {
    values_.triggerExposure = value;
    PutModeTime(1, value);
  }
}

void CCameraTriggerDlg::OnExposureFieldChange() {
  if (fieldGuard_ || S().mode != TriggerMode::External || !Camera()) return;
  const std::uint32_t value = ReadExposureFields();
  if (value != 0 && value >= values_.expMin && value <= values_.expMax) {
    PutModeTime(1, value);
    values_.triggerExposure = value;
  }
}

void CCameraTriggerDlg::OnGainFieldChange() {
  if (values_.gainGuard || !gain_) return;
  // Set before the mode test, so a gain typed outside external-trigger mode is remembered for
  // ApplyEditedGain.
  values_.gainEdited = true;
  if (S().mode != TriggerMode::External || !Camera()) return;
  if (const auto g = ReadGainField(false)) {
    values_.gainEdited = false;
    Camera()->put_ExpoAGain(*g);
  }
}

// Only a valid count reaches the trigger state, the profile and the camera, in that order; any
// other entry leaves all three as they were.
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
  // An empty field is passed over even when messages are wanted.
  if (!messages || e.status == CountEntry::Empty) return;
  if (wxWindow* w = FindWindow(kIdCount)) w->SetFocus();
  if (e.status == CountEntry::OutOfRange)
    ui::ShowMessageBox(this, ui::RangeMessageText(ui::RangeMessage::MinMax, kTriggerCountMin, kTriggerCountMax), wxOK | wxICON_INFORMATION);
  else
    ui::ShowMessageBox(this, lorvan_string("ids_integerinvalid"), wxOK | wxICON_INFORMATION);
}

}  // namespace lumavist::camerapane
