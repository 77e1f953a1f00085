/*
 * Drives three small panels for cameras outside the camera library: sharpness, denoise and
 * Negative for UVC and network cameras, the same two sliders for the vreld family, and two buttons
 * that pass on device commands. A refresh picks the access path from the camera's kind and family
 * flags and stores availability and defaults; moves and Defaults later rely on those stored
 * values. Network cameras also report changes themselves, so drag flags hold such notices back
 * while the user moves a slider. The panels share one set of templates but no state.
 */
#include "camerapane/camera_misc_uvc_dialogs.h"

#include <tuple>

#include <wx/button.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/dialog_templates.h"
#include "ravek/ravek.h"
#include "ui/svg_picture.h"

namespace lumavist::camerapane {
namespace {

// The UVCNET and VRELD panels use the same control ids, but VRELD has no Negative box (1351). The
// sliders start with an empty range of 0 to 0; the dialogs set the real one.
constexpr const char* kTemplates = R"(
  <object class="wxPanel" name="LAYOUT_IDD_CAMERAMISC_UVCNET">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,132</size>
    <object class="wxStaticText" name="1444"><pos>8,11</pos><label>Sharpness:</label></object>
    <object class="wxSlider" name="1233"><pos>86,2</pos><size>94,-1</size><min>0</min><max>0</max></object>
    <object class="wxStaticText" name="1235"><pos>184,11</pos><size>32,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1331"><pos>8,47</pos><label>Denoise:</label></object>
    <object class="wxSlider" name="1238"><pos>86,38</pos><size>94,-1</size><min>0</min><max>0</max></object>
    <object class="wxStaticText" name="1241"><pos>184,47</pos><size>32,-1</size><label>0</label></object>
    <object class="wxCheckBox" name="1351"><pos>8,76</pos><size>204,-1</size><label>Negative</label></object>
    <object class="wxButton" name="1352"><pos>60,100</pos><size>100,26</size><label>Defaults</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERAMISC_VRELD">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,110</size>
    <object class="wxStaticText" name="1444"><pos>8,11</pos><label>Sharpness:</label></object>
    <object class="wxSlider" name="1233"><pos>86,2</pos><size>94,-1</size><min>0</min><max>0</max></object>
    <object class="wxStaticText" name="1235"><pos>184,11</pos><size>32,-1</size><label>0</label></object>
    <object class="wxStaticText" name="1331"><pos>8,47</pos><label>Denoise:</label></object>
    <object class="wxSlider" name="1238"><pos>86,38</pos><size>94,-1</size><min>0</min><max>0</max></object>
    <object class="wxStaticText" name="1241"><pos>184,47</pos><size>32,-1</size><label>0</label></object>
    <object class="wxButton" name="1352"><pos>60,78</pos><size>100,26</size><label>Defaults</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERAFORMAT_FORMAT">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,36</size>
    <object class="wxButton" name="1092"><pos>8,6</pos><size>100,26</size><label>Properties</label></object>
    <object class="wxButton" name="1101"><pos>112,6</pos><size>100,26</size><label>Format</label></object>
  </object>)";

// Each of the three constructors calls this, so it does not matter which dialog is made first.
void LoadTemplates() { LoadGroupTemplates("camerapane_misc_uvc.xrc", kTemplates); }
const NetworkCameraCalls kNoNetwork{};
constexpr std::uint32_t kFamilyFlags = access::kFamilyVreld | access::kFamilyNxp | access::kFamilyQuib;

}  // namespace

// Plain means that none of the three family bits is set. The His bit is not part of the mask and
// does not by itself make a camera special here.
bool IsPlainUvc(const CameraPaneContext& c) { return c.kind == kKindUvc && !(c.familyFlags & kFamilyFlags); }

// ---- UVC and network -------------------------------------------------------------------------

CCameraMiscUvcNetDlg::CCameraMiscUvcNetDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadTemplates();
  AddAnchor(kIdSharpness, kAnchorStretch);
  AddAnchor(kIdSharpnessText, kAnchorRight);
  AddAnchor(kIdDenoise, kAnchorStretch);
  AddAnchor(kIdDenoiseText, kAnchorRight);
  AddAnchor(kIdDefaults, kAnchorCentre);
}

const NetworkCameraCalls& CCameraMiscUvcNetDlg::Net() const {
  return pane_ ? pane_->Environment().network : kNoNetwork;
}

void CCameraMiscUvcNetDlg::OnDialogCreated() {
  // Both sliders start disabled at 0 until a refresh has found out what the camera offers.
  ShowSlider(kIdSharpness, kIdSharpnessText, 0, 0, false, 0);
  ShowSlider(kIdDenoise, kIdDenoiseText, 0, 0, false, 0);
  for (int id : {kIdSharpness, kIdDenoise}) {
    OnScroll(id, [this, id] { OnMoved(id); });
    Bind(wxEVT_SCROLL_THUMBRELEASE, [this, id](wxScrollEvent& e) {
      // Skipping lets the other handlers of the same release event run, among them the one below
      // that marks the move as settled.
      e.Skip();
      OnReleased(id);
    }, id);
    // Keys, the wheel, a page click and the end of a drag come with one of these before the
    // move itself: that move is a settled value, not a drag still going on.
    for (const wxEventTypeTag<wxScrollEvent>& t : {wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
                                wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM,
                                wxEVT_SCROLL_CHANGED, wxEVT_SCROLL_THUMBRELEASE})
      Bind(t, [this, id](wxScrollEvent& e) {
        // Without Skip the event would end here and the slider's further handling of it would be
        // lost. The flag set next is consumed by the following OnMoved.
        e.Skip();
        (id == kIdSharpness ? sharpSettled_ : denoiseSettled_) = true;
      }, id);
  }
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnNegative(); }, kIdNegative);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kIdDefaults);
}

// Forgets the previous camera. A drag flag left set would make OnNetworkParam ignore the new
// camera's notices, and an old default could be written to the wrong camera.
void CCameraMiscUvcNetDlg::Reset() {
  sharpDrag_ = denoiseDrag_ = sharpAvail_ = denoiseAvail_ = false;
  sharpSettled_ = denoiseSettled_ = false;
  sharpDefault_ = denoiseDefault_ = denoiseValue_ = 0;
}

// Puts range, value, text and enabled state in one step so that they stay consistent. An
// unavailable property is shown as 0 in an empty range, whatever the caller passed.
void CCameraMiscUvcNetDlg::ShowSlider(int id, int textId, int lo, int hi, bool available, int value) {
  wxSlider* s = Slider(id);
  if (!s) return;
  if (!available) lo = hi = value = 0;
  // The range goes first because a slider's value is limited by it. A reversed range collapses to
  // one point: 5 to 3 becomes 5 to 5.
  s->SetRange(lo, std::max(lo, hi));
  s->SetValue(value);
  SetText(textId, wxString::Format("%d", value));
  s->Enable(available);
}

// Asks the IVideoProcAmp interface first and falls back to IAMVideoProcAmp when the first is
// absent or its range call fails. The caller must have checked the capture handle. The step is
// fetched because the calls require it, but it is not passed on.
bool CCameraMiscUvcNetDlg::ProcAmpRange(int* lo, int* hi, int* def, int* caps) {
  std::int32_t step = 1;
  *lo = 100, *hi = 100, *caps = 2;
  if (auto* amp = static_cast<ravek::IVideoProcAmp*>(ravek_get_interface(context_.captureHandle, &RAVEK_IID_IVideoProcAmp))) {
    const HRESULT hr = amp->getRange_Sharpness(lo, hi, &step, def, caps);
    // The interface is released before the result is tested, so both the success and the failure
    // path give the reference back.
    amp->Release();
    if (hr >= 0) return true;
  }
  if (auto* amp = static_cast<ravek::IAMVideoProcAmp*>(ravek_get_interface(context_.captureHandle, &RAVEK_IID_IAMVideoProcAmp))) {
    const HRESULT hr = amp->GetRange(4, lo, hi, &step, def, caps);
    amp->Release();
    return hr >= 0;
  }
  return false;
}

// The first interface that exists decides: if its read fails, the second is not tried. The flags
// are fetched with the value and dropped.
bool CCameraMiscUvcNetDlg::ProcAmpGet(int* v) {
  std::int32_t flags = 0;
  if (auto* amp = static_cast<ravek::IVideoProcAmp*>(ravek_get_interface(context_.captureHandle, &RAVEK_IID_IVideoProcAmp))) {
    const HRESULT hr = amp->get_Sharpness(v, &flags);
    amp->Release();
    return hr >= 0;
  }
  if (auto* amp = static_cast<ravek::IAMVideoProcAmp*>(ravek_get_interface(context_.captureHandle, &RAVEK_IID_IAMVideoProcAmp))) {
    const HRESULT hr = amp->Get(4, v, &flags);
    amp->Release();
    return hr >= 0;
  }
  return false;
}

// Tries the interfaces in the same order as the read, so both normally address the same one. The
// value is sent as a manual setting and a failure is not reported.
void CCameraMiscUvcNetDlg::ProcAmpPut(int v) {
  if (auto* amp = static_cast<ravek::IVideoProcAmp*>(ravek_get_interface(context_.captureHandle, &RAVEK_IID_IVideoProcAmp))) {
    amp->put_Sharpness(v, access::kRangeManual);
    amp->Release();
  } else if (auto* amp2 = static_cast<ravek::IAMVideoProcAmp*>(ravek_get_interface(context_.captureHandle, &RAVEK_IID_IAMVideoProcAmp))) {
    amp2->Set(4, v, access::kRangeManual);
    amp2->Release();
  }
}

void CCameraMiscUvcNetDlg::ReadUvcSharpness() {
  int lo = 0, hi = 0, caps = 0, v = 0;
  // The handle is tested first, so nothing is asked without one. The capability value must equal
  // kRangeManual exactly; a property that reports more than that counts as unavailable. The range
  // call also fills sharpDefault_ for OnDefaults.
  sharpAvail_ = context_.captureHandle && ProcAmpRange(&lo, &hi, &sharpDefault_, &caps) && caps == access::kRangeManual;
  const bool read = sharpAvail_ && ProcAmpGet(&v);
  // If the range is known but the value cannot be read, the slider stands at its minimum.
  ShowSlider(kIdSharpness, kIdSharpnessText, lo, hi, sharpAvail_, read ? v : lo);
}

// The branches go from plain UVC through the Nxp and Quib families to network cameras. What
// remains, including a vreld camera without those two bits, gets disabled sliders. Reset has to
// come first because the branches set just the fields that apply to them.
void CCameraMiscUvcNetDlg::RefreshFromCamera() {
  Reset();
  const bool handle = context_.captureHandle != nullptr;
  bool defaults = false;
  if (IsPlainUvc(context_)) {
    ReadUvcSharpness();
    ShowSlider(kIdDenoise, kIdDenoiseText, 0, 0, false, 0);
    defaults = handle;
  } else if (context_.kind == kKindUvc && (context_.familyFlags & (access::kFamilyNxp | access::kFamilyQuib))) {
    defaults = handle;
    if (context_.familyFlags & access::kFamilyHis) {
      int lo = 0, hi = 0, v = 0;
      // With the His bit, sharpness is taken as present without a capability check and is read by
      // property id instead of through the interfaces.
      sharpAvail_ = true;
      ravek_range_his(context_.captureHandle, access::his::kSharpness, &lo, &hi, &sharpDefault_);
      ravek_get_his(context_.captureHandle, access::his::kSharpness, &v);
      ShowSlider(kIdSharpness, kIdSharpnessText, lo, hi, true, v);
    } else {
      ReadUvcSharpness();
    }
    int lo = 0, hi = 0;
    // A successful read is the test for denoise support, and it needs the Nxp bit; a Quib camera
    // without that bit gets a disabled slider. The value stays in denoiseValue_ because OnReleased
    // writes it again.
    denoiseAvail_ = (context_.familyFlags & access::kFamilyNxp) &&
                    ravek_get_his(context_.captureHandle, access::his::kDenoise, &denoiseValue_) >= 0;
    if (denoiseAvail_) ravek_range_his(context_.captureHandle, access::his::kDenoise, &lo, &hi, &denoiseDefault_);
    ShowSlider(kIdDenoise, kIdDenoiseText, lo, hi, denoiseAvail_, denoiseValue_);
  } else if (context_.kind == kKindNetwork && context_.camera) {
    // Range, default and support come from the parameter table already held in the context, so the
    // camera is asked for just the current values. A value that is not written by the read shows
    // as 0.
    const auto& p = context_.netInfo.parameters;
    sharpAvail_ = p[TARNELM_PARA_SHARPNESS].unsupported == 0;
    denoiseAvail_ = p[TARNELM_PARA_DENOISE].unsupported == 0;
    sharpDefault_ = p[TARNELM_PARA_SHARPNESS].defaultValue;
    denoiseDefault_ = p[TARNELM_PARA_DENOISE].defaultValue;
    std::int32_t s = 0, d = 0;
    if (sharpAvail_) Net().GetPara(context_.camera, TARNELM_PARA_SHARPNESS, &s);
    if (denoiseAvail_) Net().GetPara(context_.camera, TARNELM_PARA_DENOISE, &d);
    ShowSlider(kIdSharpness, kIdSharpnessText, p[TARNELM_PARA_SHARPNESS].minimum, p[TARNELM_PARA_SHARPNESS].maximum,
               sharpAvail_, s);
    ShowSlider(kIdDenoise, kIdDenoiseText, p[TARNELM_PARA_DENOISE].minimum, p[TARNELM_PARA_DENOISE].maximum,
               denoiseAvail_, d);
    defaults = handle;
  } else {
    EnableControl(kIdSharpness, false);
    EnableControl(kIdDenoise, false);
  }
  EnableControl(kIdDefaults, defaults);
  if (wxCheckBox* neg = Check(kIdNegative)) {
    const bool vreld = context_.kind == kKindUvc && (context_.familyFlags & access::kFamilyVreld);
    // Negative needs a capture handle and a network or UVC camera outside the vreld family.
    const bool on = handle && (context_.kind == kKindNetwork || (context_.kind == kKindUvc && !vreld));
    // Comparing with > 0 shows a negative error result as unticked. When the box is off, the
    // engine is not asked at all.
    neg->SetValue(on && ravek_get_negative(context_.captureHandle) > 0);
    neg->Enable(on);
  }
}

void CCameraMiscUvcNetDlg::OnSettingsReloaded(std::uint8_t) {
  // A His camera gets a complete refresh, availability and defaults included, and not merely new
  // slider positions.
  if (context_.kind == kKindUvc && (context_.familyFlags & access::kFamilyHis)) RefreshFromCamera();
}

void CCameraMiscUvcNetDlg::OnStateMask(bool, std::uint32_t bits) {
  if (context_.kind != kKindUvc || (context_.familyFlags & access::kFamilyVreld)) return;
  // A changed size or a closed property page may have altered the values behind the dialog's back,
  // so they are read again. Vreld cameras were turned away above.
  if (bits & (kStateSizeChanged | kStatePropertyPage1Closed)) RefreshFromCamera();
}

// A notice is dropped while its own slider is being dragged; otherwise the thumb would jump away
// under the user's hand. OnReleased later reads the value that was missed. The other slider still
// follows.
void CCameraMiscUvcNetDlg::OnNetworkParam(std::int64_t parameter, std::int64_t value) {
  const int v = static_cast<int>(value);
  if (parameter == TARNELM_PARA_SHARPNESS && !sharpDrag_) {
    if (wxSlider* s = Slider(kIdSharpness)) s->SetValue(v);
    SetText(kIdSharpnessText, wxString::Format("%d", v));
  } else if (parameter == TARNELM_PARA_DENOISE && !denoiseDrag_) {
    if (wxSlider* s = Slider(kIdDenoise)) s->SetValue(v);
    SetText(kIdDenoiseText, wxString::Format("%d", v));
  }
}

// Runs for a drag as well as for keys and the wheel. The text is updated first and for every kind
// of camera; the write then takes the path that RefreshFromCamera used for reading.
void CCameraMiscUvcNetDlg::OnMoved(int id) {
  wxSlider* s = Slider(id);
  if (!s) return;
  const int p = s->GetValue();
  const bool sharp = id == kIdSharpness;
  SetText(sharp ? kIdSharpnessText : kIdDenoiseText, wxString::Format("%d", p));
  if (IsPlainUvc(context_)) {
    if (sharp && sharpAvail_) ProcAmpPut(p);
  } else if (context_.kind == kKindUvc && (context_.familyFlags & (access::kFamilyNxp | access::kFamilyQuib))) {
    if (sharp && sharpAvail_) {
      if (context_.familyFlags & access::kFamilyHis) ravek_put_his(context_.captureHandle, access::his::kSharpness, p);
      else ProcAmpPut(p);
    } else if (!sharp && (context_.familyFlags & access::kFamilyNxp)) {
      // Kept so that OnReleased can write the last position once more when the drag ends.
      denoiseValue_ = p;
      ravek_put_his(context_.captureHandle, access::his::kDenoise, p);
    }
  } else if (context_.kind == kKindNetwork && context_.camera) {
    // Example: an arrow key first raises a line event, which sets the settled flag, so this move
    // counts as finished. A dragged thumb raises no such event, so dragging becomes true and
    // notices are held back until the release.
    bool& settled = sharp ? sharpSettled_ : denoiseSettled_;
    const bool dragging = !settled;
    // The flag is good for one move; left set, it would make the next drag look settled.
    settled = false;
    (sharp ? sharpDrag_ : denoiseDrag_) = dragging;
    // The drag flag is already set at this point, so a notice caused by this write does not move
    // the slider during a drag.
    Net().PutPara(context_.camera, sharp ? TARNELM_PARA_SHARPNESS : TARNELM_PARA_DENOISE, p);
    // No release follows a settled move: show what the camera made of it at once, and let
    // its notices move the slider again.
    if (!dragging) OnReleased(id);
  }
}

// Ends the drag and, for a network camera, shows the value the camera really took, which may
// differ from the one sent. OnMoved also calls this directly for settled moves.
void CCameraMiscUvcNetDlg::OnReleased(int id) {
  const bool sharp = id == kIdSharpness;
  (sharp ? sharpDrag_ : denoiseDrag_) = false;
  if (context_.kind == kKindNetwork && context_.camera) {
    std::int32_t v = 0;
    // The drag flag is tested again after the read: if a new drag has begun meanwhile, the older
    // value must not pull the thumb back.
    if (Net().GetPara(context_.camera, sharp ? TARNELM_PARA_SHARPNESS : TARNELM_PARA_DENOISE, &v) >= 0 &&
        !(sharp ? sharpDrag_ : denoiseDrag_)) {
      if (wxSlider* s = Slider(id)) s->SetValue(v);
      SetText(sharp ? kIdSharpnessText : kIdDenoiseText, wxString::Format("%d", v));
    }
  } else if (!sharp && context_.kind == kKindUvc && (context_.familyFlags & access::kFamilyNxp)) {
    // Denoise of the Nxp family is written once more at the end of a drag, from the position that
    // OnMoved stored.
    ravek_put_his(context_.captureHandle, access::his::kDenoise, denoiseValue_);
  }
}

// A network camera takes the value through the network call table, a UVC camera through the
// capture engine. Vreld cameras are left out, as in RefreshFromCamera, which disables the box for
// them.
void CCameraMiscUvcNetDlg::OnNegative() {
  wxCheckBox* neg = Check(kIdNegative);
  if (!neg || !context_.captureHandle) return;
  const int on = neg->GetValue() ? 1 : 0;
  if (context_.kind == kKindNetwork) Net().Put(Net().putNegative, context_.camera, on);
  else if (context_.kind == kKindUvc && !(context_.familyFlags & access::kFamilyVreld))
    ravek_put_negative(context_.captureHandle, on);
}

// Works from the defaults that the last refresh stored; the camera is not asked again. An
// unavailable sharpness is shown as 0 and not written.
void CCameraMiscUvcNetDlg::OnDefaults() {
  // Changes just the slider and its text; the write to the camera is a separate step in each
  // branch.
  const auto show = [this](int id, int textId, int v) {
    if (wxSlider* s = Slider(id)) s->SetValue(v);
    SetText(textId, wxString::Format("%d", v));
  };
  if (context_.kind == kKindUvc && (context_.familyFlags & (access::kFamilyNxp | access::kFamilyQuib))) {
    if (sharpAvail_) {
      show(kIdSharpness, kIdSharpnessText, sharpDefault_);
      if (context_.familyFlags & access::kFamilyHis)
        ravek_put_his(context_.captureHandle, access::his::kSharpness, sharpDefault_);
      else
        ProcAmpPut(sharpDefault_);
    } else {
      show(kIdSharpness, kIdSharpnessText, 0);
    }
    if (denoiseAvail_) {
      // The stored value has to follow, or a later release would write the old denoise value back
      // over the default.
      denoiseValue_ = denoiseDefault_;
      show(kIdDenoise, kIdDenoiseText, denoiseValue_);
      ravek_put_his(context_.captureHandle, access::his::kDenoise, denoiseValue_);
    }
  } else if (IsPlainUvc(context_)) {
    if (sharpAvail_) ProcAmpPut(sharpDefault_);
    show(kIdSharpness, kIdSharpnessText, sharpAvail_ ? sharpDefault_ : 0);
  } else if (context_.kind == kKindNetwork && context_.camera) {
    if (sharpAvail_) Net().PutPara(context_.camera, TARNELM_PARA_SHARPNESS, sharpDefault_);
    show(kIdSharpness, kIdSharpnessText, sharpAvail_ ? sharpDefault_ : 0);
    if (denoiseAvail_) Net().PutPara(context_.camera, TARNELM_PARA_DENOISE, denoiseDefault_);
    show(kIdDenoise, kIdDenoiseText, denoiseAvail_ ? denoiseDefault_ : 0);
  }
  // The box is cleared even without a capture handle; the camera is written to only after the
  // handle test that follows.
  if (wxCheckBox* neg = Check(kIdNegative)) neg->SetValue(false);
  if (!context_.captureHandle) return;
  if (context_.kind == kKindNetwork) Net().Put(Net().putNegative, context_.camera, 0);
  else ravek_put_negative(context_.captureHandle, 0);
}

// ---- vreld -----------------------------------------------------------------------------------

CCameraMiscVreldDlg::CCameraMiscVreldDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadTemplates();
  AddAnchor(kIdSharpness, kAnchorStretch);
  AddAnchor(kIdSharpnessText, kAnchorRight);
  AddAnchor(kIdDenoise, kAnchorStretch);
  AddAnchor(kIdDenoiseText, kAnchorRight);
  AddAnchor(kIdDefaults, kAnchorCentre);
}

// Guards the calls that use the capture handle below, because this dialog can exist while another
// kind of camera, or none, is attached.
bool CCameraMiscVreldDlg::Vreld() const {
  return context_.kind == kKindUvc && (context_.familyFlags & access::kFamilyVreld);
}

void CCameraMiscVreldDlg::OnDialogCreated() {
  // The range is fixed at 0 to kVreldMax, not asked from the camera. The default positions are
  // what the user sees until a refresh has read the real values.
  for (auto [id, text, v] : {std::tuple{kIdSharpness, kIdSharpnessText, kVreldSharpnessDefault},
                             std::tuple{kIdDenoise, kIdDenoiseText, kVreldDenoiseDefault}}) {
    if (wxSlider* s = Slider(id)) {
      s->SetRange(0, kVreldMax);
      s->SetValue(v);
    }
    SetText(text, wxString::Format("%d", v));
    // The capture id = id gives the lambda its own copy, which outlives this step of the loop.
    OnScroll(id, [this, id = id] { OnMoved(id); });
  }
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kIdDefaults);
}

void CCameraMiscVreldDlg::RefreshFromCamera() {
  const bool on = Vreld();
  // For another camera the controls are disabled and keep their last values, since the method
  // returns before reading.
  for (int id : {kIdSharpness, kIdDenoise, kIdDefaults}) EnableControl(id, on);
  if (!on) return;
  for (auto [id, text, property] : {std::tuple{kIdSharpness, kIdSharpnessText, access::vreld::kSharpness},
                                    std::tuple{kIdDenoise, kIdDenoiseText, access::vreld::kDenoise}}) {
    std::int32_t v = 0;
    // A failed read leaves the slider as it was.
    if (ravek_get_vreld(context_.captureHandle, property, &v) < 0) continue;
    if (wxSlider* s = Slider(id)) s->SetValue(v);
    SetText(text, wxString::Format("%d", v));
  }
}

void CCameraMiscVreldDlg::OnStateMask(bool, std::uint32_t bits) {
  // The same two state bits as in the UVC dialog, limited here to vreld cameras.
  if (Vreld() && (bits & (kStateSizeChanged | kStatePropertyPage1Closed))) RefreshFromCamera();
}

void CCameraMiscVreldDlg::OnMoved(int id) {
  wxSlider* s = Slider(id);
  if (!s) return;
  const bool sharp = id == kIdSharpness;
  // The text follows the slider even when no vreld camera is attached; just the write is guarded.
  SetText(sharp ? kIdSharpnessText : kIdDenoiseText, wxString::Format("%d", s->GetValue()));
  if (Vreld())
    ravek_put_vreld(context_.captureHandle, sharp ? access::vreld::kSharpness : access::vreld::kDenoise, s->GetValue());
}

// The defaults are constants here, so both controls can be set without a camera. Slider and text
// change first and the write follows for a vreld camera; its result is not checked.
void CCameraMiscVreldDlg::OnDefaults() {
  for (auto [id, text, property, v] :
       {std::tuple{kIdSharpness, kIdSharpnessText, access::vreld::kSharpness, kVreldSharpnessDefault},
        std::tuple{kIdDenoise, kIdDenoiseText, access::vreld::kDenoise, kVreldDenoiseDefault}}) {
    if (wxSlider* s = Slider(id)) s->SetValue(v);
    SetText(text, wxString::Format("%d", v));
    if (Vreld()) ravek_put_vreld(context_.captureHandle, property, v);
  }
}

// ---- format ----------------------------------------------------------------------------------

CCameraFormatDlg::CCameraFormatDlg(const CameraPaneContext& c) : COptionDlgBase(c) {
  LoadTemplates();
  // The two buttons share one row, so they are anchored by halves and divide the extra width when
  // the pane grows.
  AddAnchor(kIdProperties, kAnchorHalfStretch);
  AddAnchor(kIdFormat, kAnchorHalfRight);
}

void CCameraFormatDlg::OnDialogCreated() {
  // The picture size follows the display scale: 16 becomes 24 at 150 percent.
  const int size = FromDIP(16);
  for (auto [id, icon] : {std::pair{kIdProperties, 542}, std::pair{kIdFormat, 543}})
    if (auto* b = dynamic_cast<wxButton*>(FindWindow(id))) {
      const wxBitmap bmp = ui::LoadSvgBitmap(icon, size, size);
      // A picture that cannot be loaded leaves the button with its text alone.
      if (bmp.IsOk()) b->SetBitmap(bmp);
      // Disabled until RefreshFromCamera finds a plain UVC camera with a capture handle.
      b->Enable(false);
    }
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnButton(kCmdDeviceProperties); }, kIdProperties);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnButton(kCmdDeviceFormat); }, kIdFormat);
}

void CCameraFormatDlg::RefreshFromCamera() {
  const bool on = IsPlainUvc(context_) && context_.captureHandle;
  EnableControl(kIdProperties, on);
  EnableControl(kIdFormat, on);
}

// Runs nothing itself but hands the command id to the pane's environment. The conditions are
// tested again at the click because the pane or its command handler may be unset, and calling an
// empty handler would fail.
void CCameraFormatDlg::OnButton(int command) {
  if (!IsPlainUvc(context_) || !pane_ || !pane_->Environment().command) return;
  pane_->Environment().command(command);
}

// No dialog is created here: each entry stores a function that makes its dialog later, for the
// context it is given.
void RegisterMiscUvcDialogs(CameraDialogMakers& makers) {
  makers.Register(DialogClass::MiscUvcNet, [](const CameraPaneContext& c) { return new CCameraMiscUvcNetDlg(c); });
  makers.Register(DialogClass::MiscVreld, [](const CameraPaneContext& c) { return new CCameraMiscVreldDlg(c); });
  makers.Register(DialogClass::Format, [](const CameraPaneContext& c) { return new CCameraFormatDlg(c); });
}

}  // namespace lumavist::camerapane
