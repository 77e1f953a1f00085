/*
 * Connects three radio buttons to the camera's anti-flicker setting. The camera paths have their
 * own number codes, so values pass through FlickerFromCode when read and FlickerCode when written.
 * The base dialog handles the radios and the message to the exposure dialog, while the derived
 * ones reach the camera: CCameraLsDlg through ICam, CCameraLsUvcDlg through the capture handle or
 * the network parameter functions. A refresh reads the value, checks a radio and enables or greys
 * the three. A click writes first and posts to the exposure dialog afterwards, so that its re-read
 * meets the new setting.
 */
#include "camerapane/anti_flicker.h"

#include <algorithm>

#include <wx/arrstr.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/exposure_group.h"
#include "camerapane/uvc_controls.h"
#include "lorvan/lorvan.h"
#include "ravek/ravek.h"
#include "ui/panes.h"
#include "vondra/icam.h"

namespace lumavist::camerapane {

const char* const kAntiFlickerDescription =
    "The anti-flicker function can remove side-effects that caused by the power-frequency of illumination used "
    "during imaging, including the flicker-bar exhibited by rolling shutter sensor, and blinking issue for global "
    "shutter sensor. Exposure time will be limited only to multiples of 10ms for 50HZ, and multiples of (1000/120) "
    "ms for 60HZ.";

namespace {

// Whatever is neither 50 nor 60 Hz maps to the direct current radio.
int RadioOf(Flicker state) {
  return state == Flicker::Ac50 ? kIdFlicker50 : state == Flicker::Ac60 ? kIdFlicker60 : kIdFlickerDc;
}

}  // namespace

CAntiFlickerBaseDlg::CAntiFlickerBaseDlg(const CameraPaneContext& context) : CCameraBaseDlg(context) {
  LoadExposureGroupTemplates();
}

// The lambda takes f by value, so a handler still knows its own frequency after the loop has
// ended.
void CAntiFlickerBaseDlg::PrepareControls() {
  for (Flicker f : {Flicker::Ac50, Flicker::Ac60, Flicker::Dc})
    Bind(wxEVT_RADIOBUTTON, [this, f](wxCommandEvent&) { OnRadio(f); }, RadioOf(f));
}

// Also nullopt while the hidden fourth radio is the checked one, because the search covers the
// three visible ones.
std::optional<Flicker> CAntiFlickerBaseDlg::Checked() const {
  for (Flicker f : {Flicker::Ac50, Flicker::Ac60, Flicker::Dc})
    if (auto* r = dynamic_cast<wxRadioButton*>(FindWindow(RadioOf(f))); r && r->GetValue()) return f;
  return std::nullopt;
}

// One radio answers for the three, since EnableRadios switches them together.
bool CAntiFlickerBaseDlg::RadiosEnabled() const {
  const wxWindow* r = FindWindow(kIdFlicker50);
  return r && r->IsEnabled();
}

void CAntiFlickerBaseDlg::ShowState(std::optional<Flicker> state) {
  // A radio group always has one checked: a state no radio stands for (a camera on its
  // automatic setting) checks the group's hidden fourth radio, which clears the three.
  const int id = state ? RadioOf(*state) : static_cast<int>(XRCID("ID_FLICKER_NONE"));
  // SetValue raises no radio event, so showing a state does not run OnRadio and write it back to
  // the camera.
  if (auto* r = dynamic_cast<wxRadioButton*>(FindWindow(id))) r->SetValue(true);
}

void CAntiFlickerBaseDlg::EnableRadios(bool on) {
  for (int id : {kIdFlicker50, kIdFlicker60, kIdFlickerDc})
    if (wxWindow* w = FindWindow(id)) w->Enable(on);
}

// The exposure dialog's class depends on the device and its capabilities, so the group list is
// rebuilt from the pane and the context to find it. Without a pane, a matching class or an open
// dialog of that class, the message is dropped.
void CAntiFlickerBaseDlg::NotifyExposure(int what, bool libraryGroup) const {
  if (!pane_) return;
  GroupListInputs in;
  in.deviceType = pane_->DeviceType();
  in.formatType = context_.formatType;
  in.capabilities = context_.capabilities;
  const GroupList list = BuildGroupList(in);
  const std::optional<DialogClass> target = libraryGroup ? list.lsExposure : list.lsUvcExposure;
  if (!target) return;
  if (CCameraBaseDlg* d = pane_->Dialog(*target)) PostExposureChanged(d, what);
}

// ---- camera-library cameras ----------------------------------------------------------------------

CCameraLsDlg::CCameraLsDlg(const CameraPaneContext& context) : CAntiFlickerBaseDlg(context) {
  AddAnchor(kIdFlickerText, kAnchorStretch);
}

void CCameraLsDlg::PrepareControls() {
  CAntiFlickerBaseDlg::PrepareControls();
  // Set before translation, so a translated text takes its place.
  if (auto* text = dynamic_cast<wxStaticText*>(FindWindow(kIdFlickerText))) text->SetLabel(kAntiFlickerDescription);
}

void CCameraLsDlg::OnDialogCreated() {
  if (auto* text = dynamic_cast<wxStaticText*>(FindWindow(kIdFlickerText))) description_ = text->GetLabel();
  WrapDescription();
}

// The base class places the control first; wrapping then replaces the height it was given.
void CCameraLsDlg::Relayout() {
  CAntiFlickerBaseDlg::Relayout();
  WrapDescription();
}

// Wraps the description to the dialog's present width and fits the dialog's height to it. A layout
// that runs before OnDialogCreated finds description_ empty and leaves here.
void CCameraLsDlg::WrapDescription() {
  auto* text = dynamic_cast<wxStaticText*>(FindWindow(kIdFlickerText));
  const std::optional<AnchorRect> anchor = AnchorRectOf(kIdFlickerText);
  if (!text || !anchor || description_.empty()) return;
  // The stretch anchor's width at the dialog's width now (the label may have sized itself).
  const int width = anchor->Width() + GetClientSize().x - InitialRect().Width();
  if (width <= 0) return;
  // Start again from the unwrapped text; otherwise the breaks of an earlier, narrower width would
  // remain when the dialog widens.
  text->SetLabel(description_);
  text->Wrap(width);
  // The text is as tall as its wrapped lines, no taller: neither the layout's height nor the
  // toolkit's best size (measured for the narrowest wrap) fits the width it has now, and
  // either leaves blank space under the text.
  int height = 0;
  // The '\0' escape character switches off wxSplit's escaping, so a backslash in a translation
  // survives. An empty line has no extent of its own and is measured as a "W".
  for (const wxString& line : wxSplit(text->GetLabel(), '\n', '\0'))
    height += text->GetTextExtent(line.empty() ? wxString("W") : line).y;
  height = std::max(height, text->GetCharHeight());
  text->SetSize(anchor->left, anchor->top, width, height);
  // Keeps the layout's gap below the text: with an initial height of 100 and the anchor's bottom
  // at 90, a text at top 8 and 60 high gives 8 + 60 + 10 = 78.
  const int bottom = anchor->top + height + (InitialRect().Height() - anchor->bottom);
  // With the height already right there is nothing to announce, which also ends a repeated layout
  // set off by the calls below.
  if (GetMinSize().y == bottom && GetSize().y == bottom) return;
  SetMinSize(wxSize(-1, bottom));
  SetSize(GetSize().x, bottom);
  // The height of this dialog moves its neighbours, so the nearest enclosing tasks pane has to lay
  // them out again.
  for (wxWindow* p = GetParent(); p; p = p->GetParent())
    if (auto* tasks = dynamic_cast<ui::CMFCTasksPaneEx*>(p)) {
      tasks->RecalcLayout();
      break;
    }
}

void CCameraLsDlg::RefreshFromCamera() {
  // The kind must be tested before the cast, as the same pointer field also serves network
  // cameras.
  auto* cam = context_.kind == kKindLibrary ? static_cast<vondra::ICam*>(context_.camera) : nullptr;
  int mode = 2;
  // Any result other than S_OK greys the radios and leaves the last shown state checked.
  if (cam && cam->get_HZ(&mode) == S_OK) {
    ShowState(FlickerFromCode(FlickerPath::Library, mode));
    EnableRadios(true);
  } else {
    EnableRadios(false);
  }
}

void CCameraLsDlg::OnRadio(Flicker state) {
  auto* cam = context_.kind == kKindLibrary ? static_cast<vondra::ICam*>(context_.camera) : nullptr;
  if (!cam) return;
  cam->put_HZ(FlickerCode(FlickerPath::Library, state));
  NotifyExposure(1, true);
}

// ---- UVC, family and network cameras ---------------------------------------------------------------

std::optional<Flicker> CCameraLsUvcDlg::ReadUvc(bool withRange, bool& read) const {
  // `read` is separate from the returned state because nullopt alone cannot tell a missing value
  // from one that no radio stands for.
  read = false;
  RavekCapture* capture = context_.captureHandle;
  if (!capture) return std::nullopt;
  std::int32_t v = 2;
  // The family flags are tested in the same order as in OnRadio, so a value is read back from the
  // property that a click writes. The standard power-line control is the fallback for both.
  if (context_.familyFlags & access::kFamilyVreld) {
    read = true;
    ravek_get_vreld(capture, access::vreld::kAntiFlicker, &v);
    return FlickerFromCode(FlickerPath::Vreld, v);
  }
  if (context_.familyFlags & access::kFamilyHis) {
    read = true;
    ravek_get_his(capture, access::his::kAntiFlicker, &v);
    return FlickerFromCode(FlickerPath::His, v);
  }
  const std::optional<std::int32_t> value = uvc::ReadPowerLine(capture, withRange);
  if (!value) return std::nullopt;
  read = true;
  return FlickerFromCode(FlickerPath::VideoProcAmp, *value);
}

void CCameraLsUvcDlg::RefreshFromCamera() {
  if (context_.kind == kKindNetwork) {
    std::int32_t v = 0;
    // Support is checked before the call; an unsupported parameter, a missing function or a failed
    // read all end with grey radios.
    const bool supported = context_.netInfo.parameters[TARNELM_PARA_ANTI_FLICKER].unsupported == 0;
    const auto& get = pane_ ? pane_->Environment().getNetworkParam : nullptr;
    if (supported && context_.camera && get && get(context_.camera, TARNELM_PARA_ANTI_FLICKER, &v) == S_OK) {
      ShowState(FlickerFromCode(FlickerPath::Network, v));
      EnableRadios(true);
    } else {
      EnableRadios(false);
    }
    return;
  }
  if (context_.kind == kKindUvc) {
    bool read = false;
    const std::optional<Flicker> state = ReadUvc(true, read);
    if (read) ShowState(state);
    EnableRadios(read);
    return;
  }
  EnableRadios(false);
}

// A size change or a closed property page prompts a new read. Unlike RefreshFromCamera, a failed
// read here changes nothing and the radios' enabled state stays as it is.
void CCameraLsUvcDlg::OnStateMask(bool, std::uint32_t bits) {
  if (context_.kind != kKindUvc || !(bits & (kStateSizeChanged | kStatePropertyPage1Closed))) return;
  bool read = false;
  const std::optional<Flicker> state = ReadUvc(false, read);
  if (read) ShowState(state);
}

void CCameraLsUvcDlg::OnSettingsReloaded(std::uint8_t) {
  if (context_.kind == kKindUvc && (context_.familyFlags & access::kFamilyHis)) RefreshFromCamera();
}

void CCameraLsUvcDlg::OnRadio(Flicker state) {
  if (context_.kind == kKindUvc && context_.captureHandle) {
    RavekCapture* capture = context_.captureHandle;
    if (context_.familyFlags & access::kFamilyVreld)
      ravek_put_vreld(capture, access::vreld::kAntiFlicker, FlickerCode(FlickerPath::Vreld, state));
    else if (context_.familyFlags & access::kFamilyHis)
      ravek_put_his(capture, access::his::kAntiFlicker, FlickerCode(FlickerPath::His, state));
    else
      uvc::WritePowerLine(capture, FlickerCode(FlickerPath::VideoProcAmp, state));
    // Within the UVC kind, cameras with this flag are the ones whose exposure dialog is told to
    // re-read.
    if (context_.familyFlags & access::kFamilyHisAbove10) NotifyExposure(1, false);
    return;
  }
  if (context_.kind == kKindNetwork && context_.camera &&
      context_.netInfo.parameters[TARNELM_PARA_ANTI_FLICKER].unsupported == 0) {
    const auto& put = pane_ ? pane_->Environment().exposure.putNetworkParam : nullptr;
    if (put) put(context_.camera, TARNELM_PARA_ANTI_FLICKER, FlickerCode(FlickerPath::Network, state));
    // Choosing direct current posts nothing; 50 or 60 Hz on a camera with this flag posts 2.
    if (state != Flicker::Dc && (context_.netInfo.flags & TARNELM_FLAG_FLICKER_REENABLES_AE)) NotifyExposure(2, false);
  }
}

// A value reported by the camera goes to the radios alone and is not written back.
void CCameraLsUvcDlg::OnFlickerNetworkParam(std::int64_t id, std::int64_t value) {
  if (id != TARNELM_PARA_ANTI_FLICKER || context_.kind != kKindNetwork) return;
  ShowState(FlickerFromCode(FlickerPath::Network, static_cast<std::int32_t>(value)));
}

}  // namespace lumavist::camerapane
