/*
 * Lets the user mirror the live picture in either direction and turn it by set angles, through two
 * dialogs of the pane. A flip is read and written along one route, chosen from the camera's kind
 * and family flags, so both ends meet the same setting. The check boxes and radio buttons are
 * refreshed from the camera. A click on a check box writes the flip and may then notify the live
 * window, while a chosen angle is handed to the pane's environment, which is also told after
 * settings are reloaded.
 */
#include "camerapane/camera_flip_dialogs.h"

#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/dialog_templates.h"
#include "lorvan/lorvan.h"
#include "ravek/ravek.h"
#include "vondra/icam.h"
#include "vondra/options.h"

namespace lumavist::camerapane {
namespace {

// The wxRB_GROUP style on the first radio button opens the group and those after it join it, so
// the hidden button 1000 must stay behind it to share the exclusive choice.
constexpr const char* kTemplates = R"(
  <object class="wxPanel" name="IDD_CAMERAFLIP">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,34</size>
    <object class="wxCheckBox" name="1396"><pos>8,8</pos><size>100,-1</size><label>Horizontal</label></object>
    <object class="wxCheckBox" name="1398"><pos>112,8</pos><size>100,-1</size><label>Vertical</label></object>
  </object>
  <object class="wxPanel" name="IDD_CAMERAROTATE">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,34</size>
    <object class="wxRadioButton" name="1197"><pos>4,8</pos><size>44,-1</size><style>wxRB_GROUP</style><label>0</label></object>
    <object class="wxRadioButton" name="1207"><pos>50,8</pos><size>50,-1</size><label>90</label></object>
    <object class="wxRadioButton" name="1206"><pos>102,8</pos><size>56,-1</size><label>180</label></object>
    <object class="wxRadioButton" name="1029"><pos>160,8</pos><size>58,-1</size><label>270</label></object>
    <object class="wxRadioButton" name="1000"><pos>0,0</pos><size>1,1</size><hidden>1</hidden><label></label></object>
  </object>)";

// Both constructors run this, because CreateInPane later finds the panel by name and returns false
// when it is not loaded.
void LoadTemplates() { LoadGroupTemplates("camerapane_flip.xrc", kTemplates); }

// Lives at namespace scope because Net() returns a reference to it when the dialog has no pane.
const NetworkCameraCalls kNoNetwork{};

}  // namespace

// Library and network cameras need a camera object to get a route; the UVC kind gets one without a
// look at its handle. Family flags are tested in order, so the first match wins.
FlipRoute FlipRouteOf(const CameraPaneContext& c, bool vertical) {
  switch (c.kind) {
    case kKindLibrary: return c.camera ? FlipRoute::Library : FlipRoute::None;
    case kKindNetwork:
      if (!c.camera) return FlipRoute::None;
      // Asked per direction, so the horizontal and vertical flips of one camera may take different
      // routes.
      return access::IsParameterUnsupported(c.netInfo, vertical ? TARNELM_PARA_VFLIP : TARNELM_PARA_HFLIP)
                 ? FlipRoute::NetworkFunction
                 : FlipRoute::NetworkParameter;
    case kKindUvc:
      if (c.familyFlags & access::kFamilyVreld) return FlipRoute::Vreld;
      if (c.familyFlags & access::kFamilyNxp) return FlipRoute::His;
      if (c.familyFlags & access::kFamilyQuib) return FlipRoute::Quib;
      return FlipRoute::Engine;
    default: return FlipRoute::None;
  }
}

// Writes `on` only on success and always as 0 or 1; after a failure the caller's value is
// untouched.
HRESULT ReadFlip(const CameraPaneContext& c, const NetworkCameraCalls& net, bool vertical, std::int32_t* on) {
  std::int32_t v = 0;
  HRESULT hr = E_NOTIMPL;
  switch (FlipRouteOf(c, vertical)) {
    case FlipRoute::None: return E_NOTIMPL;
    case FlipRoute::Library: {
      auto* cam = static_cast<vondra::ICam*>(c.camera);
      int flip = 0;
      hr = vertical ? cam->get_VFlip(&flip) : cam->get_HFlip(&flip);
      v = flip;
      break;
    }
    case FlipRoute::NetworkFunction:
      hr = net.Get(vertical ? net.getVFlip : net.getHFlip, c.camera, &v);
      break;
    case FlipRoute::NetworkParameter:
      hr = net.GetPara(c.camera, vertical ? TARNELM_PARA_VFLIP : TARNELM_PARA_HFLIP, &v);
      break;
    case FlipRoute::Vreld:
      hr = ravek_get_vreld(c.captureHandle, vertical ? access::vreld::kVFlip : access::vreld::kHFlip, &v);
      break;
    case FlipRoute::His:
      hr = ravek_get_his(c.captureHandle, vertical ? access::his::kVFlip : access::his::kHFlip, &v);
      break;
    case FlipRoute::Quib:
      hr = ravek_get_quib(c.captureHandle, vertical ? access::quib::kVFlip : access::quib::kHFlip, &v);
      break;
    case FlipRoute::Engine: {
      if (!c.captureHandle) return E_UNEXPECTED;
      const std::int32_t bits = ravek_get_flip(c.captureHandle);
      // A negative result is an error code and must leave before the bits are taken apart. Bit 0
      // is horizontal and bit 1 vertical: 2 reads as vertical on, horizontal off.
      if (bits < 0) return bits;
      v = (bits >> (vertical ? 1 : 0)) & 1;
      hr = S_OK;
      break;
    }
  }
  if (hr >= 0) *on = v != 0 ? 1 : 0;
  return hr;
}

// The result tells whether the live window has to be notified, not whether the camera accepted the
// value: the return codes of the calls are dropped.
bool WriteFlip(const CameraPaneContext& c, const NetworkCameraCalls& net, bool vertical, bool on) {
  const std::int32_t v = on ? 1 : 0;
  switch (FlipRouteOf(c, vertical)) {
    case FlipRoute::None: return false;
    case FlipRoute::Library: {
      auto* cam = static_cast<vondra::ICam*>(c.camera);
      vertical ? cam->put_VFlip(v) : cam->put_HFlip(v);
      return true;
    }
    case FlipRoute::NetworkFunction: net.Put(vertical ? net.putVFlip : net.putHFlip, c.camera, v); return true;
    case FlipRoute::NetworkParameter:
      net.PutPara(c.camera, vertical ? TARNELM_PARA_VFLIP : TARNELM_PARA_HFLIP, v);
      return true;
    case FlipRoute::Vreld:
      ravek_put_vreld(c.captureHandle, vertical ? access::vreld::kVFlip : access::vreld::kHFlip, v);
      return true;
    case FlipRoute::His:
      ravek_put_his(c.captureHandle, vertical ? access::his::kVFlip : access::his::kHFlip, v);
      return true;
    case FlipRoute::Quib:
      ravek_put_quib(c.captureHandle, vertical ? access::quib::kVFlip : access::quib::kHFlip, v);
      return true;
    // The last argument is the bit of the direction being changed: vertical on passes 2 and 2,
    // vertical off 0 and 2, horizontal on 1 and 1.
    case FlipRoute::Engine:
      // The engine mirrors the picture itself: the live window has nothing to follow.
      if (c.captureHandle) ravek_put_flip(c.captureHandle, vertical ? v * 2 : v, vertical ? 2 : 1);
      return false;
  }
  return false;
}

// ---- flip ----------------------------------------------------------------------------------

CCameraFlipDlg::CCameraFlipDlg(const CameraPaneContext& context) : CCameraBaseDlg(context) { LoadTemplates(); }

const NetworkCameraCalls& CCameraFlipDlg::Net() const { return pane_ ? pane_->Environment().network : kNoNetwork; }

void CCameraFlipDlg::OnDialogCreated() {
  h_ = dynamic_cast<wxCheckBox*>(FindWindow(kIdHorizontal));
  v_ = dynamic_cast<wxCheckBox*>(FindWindow(kIdVertical));
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnFlipClicked(false); }, kIdHorizontal);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnFlipClicked(true); }, kIdVertical);
}

// A failed read leaves the box as it was. SetValue sends no check box event, so showing the
// camera's state does not write it back.
void CCameraFlipDlg::ReadInto(bool vertical) {
  std::int32_t on = 0;
  wxCheckBox* box = vertical ? v_ : h_;
  if (box && ReadFlip(context_, Net(), vertical, &on) >= 0) box->SetValue(on != 0);
}

void CCameraFlipDlg::RefreshFromCamera() {
  const bool object = (context_.kind == kKindLibrary || context_.kind == kKindNetwork) && context_.camera;
  const bool enable = object || context_.kind == kKindUvc;
  for (wxCheckBox* b : {h_, v_})
    if (b) b->Enable(enable);
  if (!enable) return;
  ReadInto(true);
  ReadInto(false);
}

// Rereads whether the bit was set or cleared, as the first argument is ignored.
void CCameraFlipDlg::OnStateMask(bool, std::uint32_t bits) {
  if (context_.kind != kKindUvc || !(bits & kStateSizeChanged)) return;
  ReadInto(false);
  ReadInto(true);
}

void CCameraFlipDlg::OnSettingsReloaded(std::uint8_t) {
  RefreshFromCamera();
  // 0 names no single direction, unlike the 1 (horizontal) and 2 (vertical) a click sends.
  if (pane_ && pane_->Environment().liveFlipChanged) pane_->Environment().liveFlipChanged(0);
}

// Only updates the box from the notice; nothing is sent to the camera, and other ids change
// nothing.
void CCameraFlipDlg::OnCameraParam(std::int64_t id, std::int64_t value) {
  wxCheckBox* box = id == TARNELM_PARA_HFLIP ? h_ : id == TARNELM_PARA_VFLIP ? v_ : nullptr;
  if (box) box->SetValue(value != 0);
}

void CCameraFlipDlg::OnFlipClicked(bool vertical) {
  wxCheckBox* box = vertical ? v_ : h_;
  if (!box) return;
  // The flip is written before the live window hears of it, and the notice is skipped when
  // WriteFlip returns false.
  if (WriteFlip(context_, Net(), vertical, box->GetValue()) && pane_ && pane_->Environment().liveFlipChanged)
    pane_->Environment().liveFlipChanged(vertical ? 2 : 1);
}

// ---- rotate --------------------------------------------------------------------------------

CCameraRotateDlg::CCameraRotateDlg(const CameraPaneContext& context) : CCameraBaseDlg(context) { LoadTemplates(); }

// Runs twice during creation, so it must give the same result each time: it finds the buttons
// afresh and builds each label from its angle.
void CCameraRotateDlg::PrepareControls() {
  const wxString degree = lorvan_string("ids_anglesym1");
  for (std::size_t i = 0; i < kIds.size(); ++i) {
    buttons_[i] = dynamic_cast<wxRadioButton*>(FindWindow(kIds[i]));
    if (buttons_[i]) buttons_[i]->SetLabel(wxString::Format("%d%s", kAngles[i], degree));
  }
}

void CCameraRotateDlg::OnDialogCreated() {
  // The translation runs after PrepareControls; the angles keep their own texts, with the
  // room they need.
  PrepareControls();
  // The base fitted the row before these labels were put back, so it has to be measured again.
  FitTextsToTheirPlaces(this);
  for (std::size_t i = 0; i < kIds.size(); ++i)
    Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) { OnAngleChosen(kAngles[i]); }, kIds[i]);
}

// 0 also stands for another camera kind, a missing camera or a failed read.
std::int32_t CCameraRotateDlg::ReadRotation() const {
  int angle = 0;
  if (context_.kind != kKindLibrary || !context_.camera) return 0;
  if (static_cast<vondra::ICam*>(context_.camera)->get_Option(VONDRA_OPTION_ROTATE, &angle) < 0) return 0;
  return angle;
}

void CCameraRotateDlg::RefreshFromCamera() {
  const bool enable = context_.kind == kKindLibrary && context_.camera;
  const std::int32_t angle = ReadRotation();
  for (std::size_t i = 0; i < kIds.size(); ++i) {
    if (!buttons_[i]) continue;
    buttons_[i]->Enable(enable);
    buttons_[i]->SetValue(kAngles[i] == angle);
  }
  // A group always holds a checked button: the hidden one stands for any other angle.
  bool shown = false;
  // An angle of 45, say, matches no entry, so the hidden button takes the check.
  for (std::int32_t a : kAngles) shown |= a == angle;
  if (auto* none = dynamic_cast<wxRadioButton*>(FindWindow(kIdNone)); none && !shown) none->SetValue(true);
}

void CCameraRotateDlg::OnStateMask(bool, std::uint32_t bits) {
  if (context_.kind != kKindLibrary || !(bits & kReevaluateBits)) return;
  // Without a pane or a trigger mode callback the camera counts as running video.
  const bool video = !(pane_ && pane_->Environment().triggerMode) || pane_->Environment().triggerMode() == 0;
  const bool busy = (context_.stateMask & kActivityBits) != 0;
  const std::int32_t angle = ReadRotation();
  const bool upright = angle == 0 || angle == 180;
  for (std::size_t i = 0; i < kIds.size(); ++i) {
    if (!buttons_[i]) continue;
    // A quarter turn swaps width and height, which must not happen during an activity. At 90 while
    // busy, `upright` is false, so 90 and 270 stay enabled and 0 and 180 are disabled.
    const bool keepsSize = (kAngles[i] == 0 || kAngles[i] == 180) == upright;
    buttons_[i]->Enable(video && (!busy || keepsSize));
  }
}

void CCameraRotateDlg::OnSettingsReloaded(std::uint8_t) {
  RefreshFromCamera();
  // Passes on the angle the camera now reports, with true as the second argument; a user's choice
  // passes false.
  if (context_.kind == kKindLibrary && context_.camera && pane_ && pane_->Environment().setLiveRotation)
    pane_->Environment().setLiveRotation(ReadRotation(), true);
}

void CCameraRotateDlg::OnAngleChosen(std::int32_t angle) {
  if (context_.kind != kKindLibrary || !context_.camera) return;
  // Nothing to do when the camera already holds the angle.
  if (ReadRotation() == angle) return;
  if (pane_ && pane_->Environment().setLiveRotation) pane_->Environment().setLiveRotation(angle, false);
}

// The base class keeps a reference to the context, so the context given to a maker must outlive
// the dialog it returns.
void RegisterFlipDialogs(CameraDialogMakers& makers) {
  makers.Register(DialogClass::Flip, [](const CameraPaneContext& c) { return new CCameraFlipDlg(c); });
  makers.Register(DialogClass::Rotate, [](const CameraPaneContext& c) { return new CCameraRotateDlg(c); });
}

}  // namespace lumavist::camerapane
