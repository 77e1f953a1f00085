/*
 * Runs one option panel in two layouts, microscope and astronomy, and moves values between its
 * controls and the attached camera. RefreshFromCamera sets what can be used and fills the debayer
 * list, then calls OnSettingsReloaded, which reads the values; a settings reload enters at that
 * second step alone. User actions write straight to the camera without reading back. Controls
 * missing from a layout are looked up as null, so the handlers test the pointer before use. A
 * network camera goes through the network call table and takes part in Negative and Defaults
 * alone.
 */
#include "camerapane/camera_misc_dialogs.h"

#include "camerapane/camera_pane_window.h"
#include "camerapane/dialog_templates.h"
#include "camerapane/group_messages.h"
#include "lorvan/lorvan.h"
#include "vondra/options.h"

namespace lumavist::camerapane {
namespace {

// The object names end in the two values of LayoutSuffix, and the control names are the numeric
// ids of the class. The astronomy layout has no low-power box (1382) or tone list (1143) and has
// the full-well box (1355) instead, so an id added to one layout must be null-checked in the code.
constexpr const char* kTemplates = R"(
  <object class="wxPanel" name="LAYOUT_IDD_CAMERAMISC_MICRO">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,224</size>
    <object class="wxCheckBox" name="1351"><pos>8,6</pos><size>204,-1</size><label>Negative</label></object>
    <object class="wxCheckBox" name="1354"><pos>8,30</pos><label>Low Noise</label></object>
    <object class="wxCheckBox" name="1382"><pos>8,54</pos><size>204,-1</size><label>Low Power Consumption</label></object>
    <object class="wxStaticText" name="1148"><pos>8,89</pos><label>Debayer:</label></object>
    <object class="wxChoice" name="1147"><pos>116,80</pos><size>96,-1</size></object>
    <object class="wxStaticText" name="1144"><pos>8,125</pos><label>Tone Mapping:</label></object>
    <object class="wxChoice" name="1143"><pos>116,116</pos><size>96,-1</size></object>
    <object class="wxStaticText" name="1153"><pos>8,161</pos><label>Tail Light:</label></object>
    <object class="wxChoice" name="1152"><pos>116,152</pos><size>96,-1</size></object>
    <object class="wxButton" name="1352"><pos>60,192</pos><size>100,26</size><label>Defaults</label></object>
  </object>
  <object class="wxPanel" name="LAYOUT_IDD_CAMERAMISC_ASTRO">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,188</size>
    <object class="wxCheckBox" name="1351"><pos>8,6</pos><size>204,-1</size><label>Negative</label></object>
    <object class="wxCheckBox" name="1354"><pos>8,30</pos><label>Low Noise</label></object>
    <object class="wxCheckBox" name="1355"><pos>8,54</pos><size>204,-1</size><label>High Fullwell Capacity</label></object>
    <object class="wxStaticText" name="1148"><pos>8,89</pos><label>Debayer:</label></object>
    <object class="wxChoice" name="1147"><pos>116,80</pos><size>96,-1</size></object>
    <object class="wxStaticText" name="1153"><pos>8,125</pos><label>Tail Light:</label></object>
    <object class="wxChoice" name="1152"><pos>116,116</pos><size>96,-1</size></object>
    <object class="wxButton" name="1352"><pos>60,156</pos><size>100,26</size><label>Defaults</label></object>
  </object>)";

// Net() returns a reference, so the stand-by table for a dialog without a pane has to outlive the
// call.
const NetworkCameraCalls kNoNetwork{};

}  // namespace

CCameraMiscLibraryDlg::CCameraMiscLibraryDlg(const CameraPaneContext& c, bool astronomy)
    : COptionDlgBase(c), astronomy_(astronomy) {
  LoadGroupTemplates("camerapane_misc.xrc", kTemplates);
  AddAnchor(kIdDebayer, kAnchorStretch);
  // The tone list exists in the microscope layout alone.
  if (!astronomy) AddAnchor(kIdTone, kAnchorStretch);
  AddAnchor(kIdTailLight, kAnchorStretch);
  AddAnchor(kIdDefaults, kAnchorCentre);
}

const NetworkCameraCalls& CCameraMiscLibraryDlg::Net() const {
  return pane_ ? pane_->Environment().network : kNoNetwork;
}

// Fills the lists whose entries are fixed and connects the handlers. The debayer list is left to
// RefreshFromCamera because its entries depend on whether the camera has colour.
void CCameraMiscLibraryDlg::OnDialogCreated() {
  if (wxCheckBox* lowNoise = Check(kIdLowNoise)) {
    lowNoise->SetLabel(lowNoise->GetLabel() + " (" + lorvan_string("ids_lntip") + ")");
    // As wide as the longer text, or its end is cut off.
    lowNoise->SetSize(lowNoise->GetBestSize());
  }
  if (wxChoice* tone = Choice(kIdTone)) {
    // The order must match ToneValueOfEntry: entries 0, 1 and 2 are written as 2, 1 and 0.
    for (const char* key : {"ids_log", "ids_poly", "ids_dis"}) tone->Append(lorvan_string(key));
    tone->SetSelection(0);
  }
  if (wxChoice* tail = Choice(kIdTailLight)) {
    // The entry index is itself the option value, 0 for off and 1 for on, so the handler writes
    // the selection unconverted.
    for (const char* key : {"ids_off", "ids_on"}) tail->Append(lorvan_string(key));
    tail->SetSelection(0);
  }
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnNegative(); }, kIdNegative);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnLowNoise(); }, kIdLowNoise);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    if (wxCheckBox* b = Check(kIdLowPower)) Write(kOptionLowPower, b->GetValue() ? 1 : 0);
  }, kIdLowPower);
  Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
    if (wxCheckBox* b = Check(kIdFullwell)) Write(kOptionHighFullwell, b->GetValue() ? 1 : 0);
  }, kIdFullwell);
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    if (wxChoice* tone = Choice(kIdTone); tone && Cam()) Write(kOptionToneMapping, ToneValueOfEntry(tone->GetSelection()));
  }, kIdTone);
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    wxChoice* d = Choice(kIdDebayer);
    // Without colour the list holds just the "not available" entry, whose index 0 must not be
    // written as a debayer method.
    if (!d || !Colour()) return;
    const int e = d->GetSelection();
    // The index is translated through the table: entry 1 is written as 4, entry 3 as 3. The range
    // test also covers -1, which wxChoice gives for no selection.
    if (e >= 0 && e < static_cast<int>(kDebayerEntries.size())) Write(kOptionDebayer, kDebayerEntries[static_cast<std::size_t>(e)].value);
  }, kIdDebayer);
  Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
    if (wxChoice* tail = Choice(kIdTailLight); tail && Supported(kOptionTailLight))
      Write(kOptionTailLight, tail->GetSelection());
  }, kIdTailLight);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, kIdDefaults);
}

// Tells a missing option from a failed read. E_NOTIMPL, also used when no library camera is
// attached, clears and disables the box; another error leaves it enabled with its previous tick.
void CCameraMiscLibraryDlg::ReadLowPower() {
  wxCheckBox* b = Check(kIdLowPower);
  if (!b) return;
  int v = 0;
  const HRESULT hr = Cam() ? Cam()->get_Option(kOptionLowPower, &v) : E_NOTIMPL;
  if (hr == E_NOTIMPL) {
    b->SetValue(false);
    b->Enable(false);
    return;
  }
  b->Enable(true);
  if (hr >= 0) b->SetValue(v != 0);
}

// Enabling comes first and the values last, because OnSettingsReloaded may disable again a control
// whose option turns out to be unreadable.
void CCameraMiscLibraryDlg::RefreshFromCamera() {
  const bool object = (context_.kind == kKindLibrary || context_.kind == kKindNetwork) && context_.camera;
  EnableControl(kIdNegative, object);
  EnableControl(kIdDefaults, object);
  if (!astronomy_) EnableControl(kIdTone, Supported(kOptionToneMapping));
  EnableControl(kIdLowNoise, Cam() && (context_.ModelFlags() & VONDRA_FLAG_LOW_NOISE));
  if (astronomy_) EnableControl(kIdFullwell, Cam() && (context_.ModelFlags() & VONDRA_FLAG_HIGH_FULLWELL));
  if (wxChoice* d = Choice(kIdDebayer)) {
    d->Enable(Colour());
    // The entry count shows which list is in place: 1 for "not available", 4 for the colour
    // methods. Refilling on a mismatch alone avoids rebuilding the list at each refresh. With no
    // camera object neither branch runs and the disabled list keeps its entries.
    if (object && !Colour() && d->GetCount() != 1) {
      d->Clear();
      d->Append(lorvan_string("ids_na"));
      d->SetSelection(0);
    } else if (Colour() && d->GetCount() != kDebayerEntries.size()) {
      d->Clear();
      for (const DebayerEntry& e : kDebayerEntries) d->Append(lorvan_string(e.key));
      d->SetSelection(0);
    }
  }
  if (!astronomy_) ReadLowPower();
  EnableControl(kIdTailLight, Supported(kOptionTailLight));
  OnSettingsReloaded(0);
}

// Negative is read before the early return below because network cameras have it too; the options
// after that point need a library camera. The flag is not used.
void CCameraMiscLibraryDlg::OnSettingsReloaded(std::uint8_t) {
  if (wxCheckBox* neg = Check(kIdNegative)) {
    std::int32_t v = 0;
    HRESULT hr = E_NOTIMPL;
    if (vondra::ICam* cam = Cam()) {
      int n = 0;
      hr = cam->get_Negative(&n);
      v = n;
    } else if (context_.kind == kKindNetwork && context_.camera) {
      hr = Net().Get(Net().getNegative, context_.camera, &v);
    }
    // A failed read shows as unticked.
    neg->SetValue(hr >= 0 && v != 0);
  }
  if (!Cam()) {
    if (!astronomy_)
      if (wxCheckBox* lowNoise = Check(kIdLowNoise)) {
        lowNoise->SetValue(false);
        lowNoise->Enable(false);
      }
    return;
  }
  // Disables the box after a failed read but does not enable it after a good one; that is left to
  // RefreshFromCamera.
  const auto readCheck = [this](int id, std::uint32_t option) {
    wxCheckBox* b = Check(id);
    int v = 0;
    if (!b) return;
    if (Read(option, v)) {
      b->SetValue(v != 0);
    } else {
      b->SetValue(false);
      b->Enable(false);
    }
  };
  if (!astronomy_) ReadLowPower();
  readCheck(kIdLowNoise, kOptionLowNoise);
  if (astronomy_) readCheck(kIdFullwell, kOptionHighFullwell);
  if (!astronomy_)
    if (wxChoice* tone = Choice(kIdTone)) {
      int v = 0;
      const bool read = Read(kOptionToneMapping, v);
      // A failed read shows entry 2, off, and the list is disabled so that this cannot be taken
      // for a choice.
      tone->SetSelection(read ? ToneEntryOfValue(v) : 2);
      tone->Enable(read);
    }
  if (Colour())
    if (wxChoice* d = Choice(kIdDebayer)) {
      // Entry 0, bilinear, stays selected when the read fails or the value is not in the table.
      int v = 0, entry = 0;
      if (Read(kOptionDebayer, v))
        for (std::size_t i = 0; i < kDebayerEntries.size(); ++i)
          if (kDebayerEntries[i].value == v) entry = static_cast<int>(i);
      d->SetSelection(entry);
    }
  if (wxChoice* tail = Choice(kIdTailLight)) {
    int v = 0;
    // A failed read shows "on", the same state that OnDefaults sets. A value beyond the two
    // entries leaves the selection alone.
    if (!Read(kOptionTailLight, v)) v = 1;
    if (v >= 0 && v < static_cast<int>(tail->GetCount())) tail->SetSelection(v);
  }
}

void CCameraMiscLibraryDlg::OnNegative() {
  wxCheckBox* neg = Check(kIdNegative);
  if (!neg) return;
  const int on = neg->GetValue() ? 1 : 0;
  if (vondra::ICam* cam = Cam()) cam->put_Negative(on);
  else if (context_.kind == kKindNetwork && context_.camera) Net().Put(Net().putNegative, context_.camera, on);
}

void CCameraMiscLibraryDlg::OnLowNoise() {
  wxCheckBox* b = Check(kIdLowNoise);
  if (!b || !Cam()) return;
  Write(kOptionLowNoise, b->GetValue() ? 1 : 0);
  // The frame-rate limits depend on the low-noise mode: the frame-rate dialog reads them again.
  if (!(context_.ModelFlags() & VONDRA_FLAG_PRECISE_FRAMERATE) || !context_.capabilities.Has(kPrecise) || !pane_)
    return;
  // Cameras with bandwidth support have their frame rate in the Precise dialog, the others in
  // Framerate. The message goes to that one dialog, after the new mode has been written.
  const DialogClass target = context_.capabilities.Has(kSupportBandwidth) ? DialogClass::Precise : DialogClass::Framerate;
  PostCameraMessage(pane_->Dialog(target), kMsgFrameRateFormat);
}

// The controls are set here by hand because nothing is read back afterwards. A network camera gets
// Negative cleared and leaves at the test for a library camera.
void CCameraMiscLibraryDlg::OnDefaults() {
  if (vondra::ICam* cam = Cam()) {
    cam->put_Negative(0);
    if (Colour()) {
      if (wxChoice* d = Choice(kIdDebayer)) d->SetSelection(0);
      // 0 is bilinear, which is also entry 0 of the list, so control and camera agree.
      Write(kOptionDebayer, 0);
    }
  } else if (context_.kind == kKindNetwork && context_.camera) {
    Net().Put(Net().putNegative, context_.camera, 0);
  }
  if (wxCheckBox* neg = Check(kIdNegative)) neg->SetValue(false);
  if (!Cam()) return;
  if (!astronomy_) {
    if (Supported(kOptionToneMapping)) {
      // Value 2 is logarithmic and belongs to entry 0, hence the different numbers on the two
      // lines.
      Write(kOptionToneMapping, 2);
      if (wxChoice* tone = Choice(kIdTone)) tone->SetSelection(0);
    }
    if (Supported(kOptionLowNoise)) {
      // This default is looked up by key instead of being fixed in the code, so the box follows
      // whatever value comes back.
      const int v = QueryValue("deflownoise");
      Write(kOptionLowNoise, v);
      if (wxCheckBox* b = Check(kIdLowNoise)) b->SetValue(v != 0);
    }
    if (Supported(kOptionLowPower)) {
      const int v = QueryValue("deflowpower");
      Write(kOptionLowPower, v);
      if (wxCheckBox* b = Check(kIdLowPower)) b->SetValue(v != 0);
    }
  }
  if (Supported(kOptionTailLight)) {
    if (wxChoice* tail = Choice(kIdTailLight)) tail->SetSelection(1);
    Write(kOptionTailLight, 1);
  }
}

// Both dialog classes use the same C++ class; the flag picks the layout and the options that go
// with it.
void RegisterMiscDialogs(CameraDialogMakers& makers) {
  makers.Register(DialogClass::MiscMicro, [](const CameraPaneContext& c) { return new CCameraMiscLibraryDlg(c, false); });
  makers.Register(DialogClass::MiscAstro, [](const CameraPaneContext& c) { return new CCameraMiscLibraryDlg(c, true); });
}

}  // namespace lumavist::camerapane
