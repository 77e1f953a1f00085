// The colour-mode, bit-depth, pixel-format and conversion-gain groups.
#include <vector>

#include <wx/choice.h>
#include <wx/radiobut.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/format_rules.h"
#include "camerapane/group_messages.h"
#include "lorvan/lorvan.h"
#include "ravek/ravek.h"
#include "vondra/icam.h"

namespace lumavist::camerapane {

namespace {

constexpr int kIdColour = 1016, kIdGrey = 1018, kIdNegative = 1023;
// kIdLow and kIdHigh serve both the bit-depth dialog and the three-choice pixel-format dialog, and
// kIdHdr serves the latter and the HDR conversion-gain dialog. Each dialog looks its ids up among
// its own children, so the sharing causes no clash.
constexpr int kIdLow = 1442, kIdHigh = 1443, kIdHdr = 1594, kIdFormatList = 1143;
constexpr int kIdHcg = 1562, kIdLcg = 1564, kIdMcg = 2006;

// The kind is tested before the cast because the context holds the camera as an untyped pointer
// for more than one kind. Null therefore means either another kind of device or no camera, and
// callers treat both alike.
vondra::ICam* LibraryCamera(const CameraPaneContext& c) {
  return c.kind == kKindLibrary ? static_cast<vondra::ICam*>(c.camera) : nullptr;
}

// An empty `bits` has two effects: BitsText falls back to the bare number, and the dialogs keep
// the radio labels of their template when they are created.
FormatTexts CurrentFormatTexts() {
  const wxString& bits = lorvan_string("ids_bits");
  // Without a text of its own the key comes back; the plain number stands in then.
  return {bits == "ids_bits" ? wxString() : bits, lorvan_string("ids_packed")};
}

wxRadioButton* Radio(wxWindow* dialog, int id) { return dynamic_cast<wxRadioButton*>(dialog->FindWindow(id)); }

// A radio the template lacks is skipped. SetValue sends no wxEVT_RADIOBUTTON, so showing the
// camera's state never runs the handlers that write to the camera.
void SetRadio(wxWindow* dialog, int id, bool on) {
  if (wxRadioButton* r = Radio(dialog, id)) r->SetValue(on);
}

void EnableIds(wxWindow* dialog, const std::vector<int>& ids, bool on) {
  for (int id : ids)
    if (wxWindow* w = dialog->FindWindow(id)) w->Enable(on);
}

// What a change of bit depth or pixel format tells the rest of the pane.
void AnnounceFormatChange(CameraPaneWindow* pane, bool pixelFormat, bool classChanged) {
  // Without a pane there are no sibling dialogs to tell and no capture formats to refresh.
  if (!pane) return;
  std::vector<DialogClass> targets = {DialogClass::BlackLevel, DialogClass::AbbRgb, DialogClass::AbbMono,
                                      DialogClass::Ffc,        DialogClass::Dfc,    DialogClass::Fpnc};
  // The conversion-gain choices depend on whether an HDR pixel format is active, so only a
  // pixel-format change concerns them. CgHdr is not in the list because CgLocksUnderHdr is false
  // for that kind.
  if (pixelFormat) {
    targets.push_back(DialogClass::Cg);
    targets.push_back(DialogClass::CgHml);
  }
  for (DialogClass c : targets) PostCameraMessage(pane->Dialog(c), kMsgFormatChanged);
  // This picks the frame-rate dialog the same way ListBuilder::SdkCamera does: Precise with
  // bandwidth support, Framerate without. A camera without kPrecise has the Speed dialog instead,
  // which gets no message.
  const CapabilityFlags& caps = pane->Context().capabilities;
  if (caps.Has(kPrecise))
    PostCameraMessage(pane->Dialog(caps.Has(kSupportBandwidth) ? DialogClass::Precise : DialogClass::Framerate),
                      kMsgFrameRateFormat);
  // A bit-depth change refreshes the capture formats each time, a pixel-format change only when
  // the class differs. RAW10 to RAW12 stays in class 7 and skips the refresh; RAW8 to RAW10 goes
  // from 3 to 7 and needs it.
  if (!pixelFormat || classChanged) pane->RefreshCaptureFormats(true);
}

// ---- colour or grey ----------------------------------------------------------------------------

class CCameraModeDlg final : public CCameraBaseDlg {
 public:
  using CCameraBaseDlg::Show;  // the window's own beside the private Show(value)
  explicit CCameraModeDlg(const CameraPaneContext& c) : CCameraBaseDlg(c) {}
  wxString GetTemplateName() const override { return "IDD_CAMERAMODE"; }
  wxString LayoutName() const override { return DialogTemplateName(DialogClass::Mode); }
  void OnDialogCreated() override {
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Write(0); }, kIdColour);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Write(1); }, kIdGrey);
  }
  // Reads the mode by the route that fits the device kind. A library or network camera without a
  // colour sensor shows grey with both radios disabled, and a read that fails leaves `value` at 0,
  // which shows colour.
  void RefreshFromCamera() override {
    const bool colourSensor = context_.capabilities.Has(kColorMode);
    const bool objectKind = context_.kind == kKindLibrary || context_.kind == kKindNetwork;
    // A UVC device counts as usable whatever its colour capability says, even before it has a
    // capture handle; Write tests the handle itself and drops the click.
    const bool usable = (context_.camera && colourSensor && objectKind) || context_.kind == kKindUvc;
    EnableIds(this, {kIdColour, kIdGrey}, usable);
    std::int32_t value = 0;
    if (vondra::ICam* cam = LibraryCamera(context_)) {
      int v = 0;
      if (!colourSensor) value = 1;
      else if (cam->get_Chrome(&v) >= 0) value = v;
    } else if (context_.kind == kKindNetwork && context_.camera) {
      std::int32_t v = 0;
      const NetworkCameraCalls& net = Net();
      // Network libraries without the dedicated chrome calls are served through the general
      // parameter call. Write makes the same choice, so reading and writing use the same setting.
      if (!colourSensor) value = 1;
      else if ((net.HasChrome() ? net.Get(net.getChrome, context_.camera, &v) : net.GetPara(context_.camera, TARNELM_PARA_GREY, &v)) >= 0)
        value = v;
    } else if (context_.kind == kKindUvc && context_.captureHandle) {
      value = ReadFamily();
    }
    if (context_.kind != kKindNone) Show(value);
  }
  void OnSettingsReloaded(std::uint8_t) override { RefreshFromCamera(); }
  // After a size change the mode is read again, but only for UVC devices outside the Vreld family
  // and only with an open handle. The enabled state of the radios is left alone.
  void OnStateMask(bool, std::uint32_t bits) override {
    if (context_.kind != kKindUvc || (context_.familyFlags & access::kFamilyVreld) || !(bits & kStateSizeChanged))
      return;
    if (context_.captureHandle) Show(ReadFamily());
  }

 private:
  // Tests the families in the same order as Write. Vreld devices answer a plain 0 here, since
  // their mode has three values and is read by CCameraModeVreldDlg through its own extension call.
  std::int32_t ReadFamily() const {
    if (context_.familyFlags & access::kFamilyHisAbove10) {
      std::int32_t v = 0;
      ravek_get_his(context_.captureHandle, access::his::kGrey, &v);
      return v;
    }
    if (context_.familyFlags & access::kFamilyVreld) return 0;
    return ravek_get_chrome(context_.captureHandle);
  }
  // Overload resolution separates this from the window's own Show by argument type: an int32 lands
  // here, a bool shows or hides the dialog. Keep `value` an integer at the call sites. Any nonzero
  // value counts as grey.
  void Show(std::int32_t value) {
    SetRadio(this, kIdGrey, value != 0);
    SetRadio(this, kIdColour, value == 0);
  }
  // Without a pane there is no environment to take the calls from, so an empty table stands in. It
  // is static because the function returns a reference, which has to outlive the call.
  const NetworkCameraCalls& Net() const {
    static const NetworkCameraCalls kNone;
    return pane_ ? pane_->Environment().network : kNone;
  }
  // Sends 0 for colour or 1 for grey by the first route that matches the device kind, then
  // returns, so a click never reaches two kinds of interface. Cameras without the colour
  // capability are skipped on the library and network routes.
  void Write(std::int32_t value) {
    if (vondra::ICam* cam = LibraryCamera(context_)) {
      if (context_.capabilities.Has(kColorMode)) cam->put_Chrome(value);
      return;
    }
    if (context_.kind == kKindNetwork && context_.camera) {
      if (!context_.capabilities.Has(kColorMode)) return;
      const NetworkCameraCalls& net = Net();
      if (net.HasChrome())
        net.Put(net.putChrome, context_.camera, value);
      else
        net.PutPara(context_.camera, TARNELM_PARA_GREY, value);
      return;
    }
    if (context_.kind != kKindUvc || !context_.captureHandle) return;
    // These devices get the value twice, through the family extension and through the common
    // chrome call, while ReadFamily asks only the extension.
    if (context_.familyFlags & access::kFamilyHisAbove10) {
      ravek_put_his(context_.captureHandle, access::his::kGrey, value);
      ravek_put_chrome(context_.captureHandle, value);
    } else if (!(context_.familyFlags & access::kFamilyVreld)) {
      ravek_put_chrome(context_.captureHandle, value);
      // Only the Quib family tells the histogram dialog, which matches DirectShowFamily: of its
      // device types only Quib gets a histogram group.
      if ((context_.familyFlags & access::kFamilyQuib) && pane_)
        PostCameraMessage(pane_->Dialog(DialogClass::Histogram), kMsgColourModeChanged);
    }
  }
};

// The Vreld family's mode has a third choice, negative, so it has a dialog of its own. It shares
// the template with CCameraModeDlg but takes its layout name from its own class, which gives
// "IDD_CAMERAMODEVRELD".
class CCameraModeVreldDlg final : public CCameraBaseDlg {
 public:
  explicit CCameraModeVreldDlg(const CameraPaneContext& c) : CCameraBaseDlg(c) {}
  wxString GetTemplateName() const override { return "IDD_CAMERAMODE"; }
  wxString LayoutName() const override { return DialogTemplateName(DialogClass::ModeVreld); }
  void OnDialogCreated() override {
    // The position in this array is the value written to the device: 0 colour, 1 grey, 2 negative.
    // RefreshFromCamera compares against the same numbers, so reordering the ids would make a
    // click set one mode and the refresh show another.
    const int ids[] = {kIdColour, kIdGrey, kIdNegative};
    // The index is captured by value because the handlers run long after the loop has ended.
    for (int i = 0; i < 3; ++i)
      Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) {
        if (Usable()) ravek_put_vreld(context_.captureHandle, access::vreld::kColourMode, i);
      }, ids[i]);
  }
  void RefreshFromCamera() override {
    const bool usable = Usable();
    EnableIds(this, {kIdColour, kIdGrey, kIdNegative}, usable);
    // An unusable device keeps whatever radio was last set, only disabled, because there is
    // nothing to read it from.
    if (!usable) return;
    std::int32_t v = 0;
    ravek_get_vreld(context_.captureHandle, access::vreld::kColourMode, &v);
    SetRadio(this, kIdColour, v == 0);
    SetRadio(this, kIdGrey, v == 1);
    SetRadio(this, kIdNegative, v == 2);
  }

 private:
  // Tested again at each click and refresh, since the extension calls need the Vreld family flag
  // and an open handle at the moment they are made.
  bool Usable() const {
    return context_.kind == kKindUvc && (context_.familyFlags & access::kFamilyVreld) && context_.captureHandle;
  }
};

// ---- bit depth ---------------------------------------------------------------------------------

class CCameraBitDepthDlg final : public CCameraBaseDlg {
 public:
  explicit CCameraBitDepthDlg(const CameraPaneContext& c) : CCameraBaseDlg(c) {}
  wxString GetTemplateName() const override { return "IDD_CAMERABITDEPTH"; }
  void OnDialogCreated() override {
    // With no translated text the template's labels stay. The 16 is a starting value:
    // RefreshFromCamera replaces it with the model's own depth, for instance 12 when RAW12 is the
    // first flag that applies.
    const FormatTexts t = CurrentFormatTexts();
    if (!t.bits.empty()) {
      if (wxRadioButton* r = Radio(this, kIdLow)) r->SetLabel(BitsText(t, 8));
      if (wxRadioButton* r = Radio(this, kIdHigh)) r->SetLabel(BitsText(t, 16));
    }
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Write(0); }, kIdLow);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Write(1); }, kIdHigh);
  }
  void RefreshFromCamera() override {
    vondra::ICam* cam = LibraryCamera(context_);
    EnableIds(this, {kIdLow, kIdHigh}, cam != nullptr);
    if (!cam) return;
    // GMCY12 counts here, so a model whose only high-depth flag is GMCY12 is labelled 12 rather
    // than the default 16.
    if (wxRadioButton* r = Radio(this, kIdHigh))
      r->SetLabel(BitDepthRadioText(CurrentFormatTexts(), HighBitDepthLabel(context_.ModelFlags(), true)));
    FitTextsToTheirPlaces(this);  // the camera's own bit depth may be a longer text
    int v = 0;
    // `v` starts at 0, so a read that leaves it untouched shows the low depth. The option is a
    // switch and not a number of bits: any nonzero value selects the high radio.
    cam->get_Option(VONDRA_OPTION_BITDEPTH, &v);
    SetRadio(this, kIdLow, v == 0);
    SetRadio(this, kIdHigh, v != 0);
  }
  void OnSettingsReloaded(std::uint8_t) override { RefreshFromCamera(); }

 private:
  // The option is written before the announcement so that the dialogs which react find the new
  // depth in the camera. With pixelFormat false the conversion-gain dialogs are not told, and the
  // capture formats are refreshed whatever the last argument says.
  void Write(int v) {
    vondra::ICam* cam = LibraryCamera(context_);
    if (!cam) return;
    cam->putAccessoryOption(VONDRA_OPTION_BITDEPTH, v);
    AnnounceFormatChange(pane_, false, true);
  }
};

// ---- pixel format ------------------------------------------------------------------------------

std::int32_t CurrentPixelFormat(vondra::ICam* cam) {
  // If the call leaves `v` untouched the result is 0, which is the code of RAW8.
  int v = 0;
  cam->get_Option(VONDRA_OPTION_PIXEL_FORMAT, &v);
  return v;
}

// `old` has to be read by the caller beforehand, because the first statement overwrites it in the
// camera. The two classes then decide about the capture formats: RAW8 to YUV444 goes from 3 to 1
// and refreshes them.
void ChangePixelFormat(vondra::ICam* cam, CameraPaneWindow* pane, std::int32_t old, std::int32_t now) {
  cam->putAccessoryOption(VONDRA_OPTION_PIXEL_FORMAT, now);
  AnnounceFormatChange(pane, true, PixelFormatClass(old) != PixelFormatClass(now));
}

// Offers the pixel formats as a drop-down list. entries_ runs parallel to the items of list_:
// FillPixelFormatList rebuilds both together and OnSelect turns the chosen index back into a code,
// so neither may change without the other.
class CCameraPixelFormatDlg final : public CCameraBaseDlg {
 public:
  explicit CCameraPixelFormatDlg(const CameraPaneContext& c) : CCameraBaseDlg(c) { AddAnchor(kIdFormatList, 1); }
  wxString GetTemplateName() const override { return "IDD_CAMERAPIXELFORMAT"; }
  void OnDialogCreated() override {
    // The result is null when the template has no such control or one of another type, which is
    // why each later use tests list_.
    list_ = dynamic_cast<wxChoice*>(FindWindow(kIdFormatList));
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelect(); }, kIdFormatList);
  }
  void RefreshFromCamera() override {
    const bool usable = Camera() != nullptr;
    if (list_) list_->Enable(usable);
    if (usable) FillPixelFormatList();
  }
  void OnSettingsReloaded(std::uint8_t) override { RefreshFromCamera(); }
  void OnStateMask(bool, std::uint32_t bits) override {
    // Which formats are allowed depends on the resolution, so a camera that answers 1 to "isepf"
    // gets its list rebuilt when the size changes.
    vondra::ICam* cam = Camera();
    if (cam && (bits & kStateSizeChanged) && cam->query_Value("isepf") == 1) FillPixelFormatList();
  }

  void FillPixelFormatList() {
    vondra::ICam* cam = Camera();
    if (!cam || !list_) return;
    std::vector<std::int32_t> own;
    std::uint32_t count = 0;
    // Index -1 asks for the number of the camera's own formats, and indices from 0 fetch their
    // codes. The index travels as a signed char, so the loop ends at 126 at the latest; a larger
    // one could wrap to a negative value and clash with the count query.
    if (cam->get_DeviceListValue(-1, &count) >= 0) {
      for (std::uint32_t i = 0; i < count && i < 127; ++i) {
        std::uint32_t code = 0;
        if (cam->get_DeviceListValue(static_cast<signed char>(i), &code) >= 0) own.push_back(static_cast<std::int32_t>(code));
      }
    }
    // Runs before the control is cleared. Each candidate code is put to the camera through
    // "checkepf", and a zero answer drops it from the list.
    entries_ = BuildPixelFormatList(context_.ModelFlags(), CurrentFormatTexts(), own, [cam](std::int32_t code) {
      return cam->query_Name("checkepf", nullptr, code) != 0;
    });
    // Clearing also drops the selection, so it is set anew while filling. When the current format
    // is not among the entries nothing is selected, and OnSelect ignores the index -1 that
    // results.
    list_->Clear();
    const std::int32_t current = CurrentPixelFormat(cam);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      list_->Append(entries_[i].label);
      if (entries_[i].code == current) list_->SetSelection(static_cast<int>(i));
    }
  }

 private:
  // Null unless the context's format type asks for the pixel-format list, so the dialog stays
  // disabled for cameras that use one of the other two format groups.
  vondra::ICam* Camera() const {
    return context_.formatType == kFormatPixel ? LibraryCamera(context_) : nullptr;
  }
  void OnSelect() {
    vondra::ICam* cam = Camera();
    const int i = list_ ? list_->GetSelection() : -1;
    if (!cam || i < 0 || static_cast<std::size_t>(i) >= entries_.size()) return;
    // The current format is read while the arguments are evaluated, before ChangePixelFormat
    // writes the new one.
    ChangePixelFormat(cam, pane_, CurrentPixelFormat(cam), entries_[static_cast<std::size_t>(i)].code);
  }
  wxChoice* list_ = nullptr;
  std::vector<PixelFormatEntry> entries_;
};

// Offers three fixed choices in place of a list: RAW8, the model's high-depth raw format, and the
// first format from the camera's own device list. It shares the template of CCameraPixelFormatDlg
// but has its own layout name.
class CCameraPixelFormat3Dlg final : public CCameraBaseDlg {
 public:
  explicit CCameraPixelFormat3Dlg(const CameraPaneContext& c) : CCameraBaseDlg(c) {}
  wxString GetTemplateName() const override { return "IDD_CAMERAPIXELFORMAT"; }
  wxString LayoutName() const override { return DialogTemplateName(DialogClass::PixelFormat3); }
  void OnDialogCreated() override {
    const FormatTexts t = CurrentFormatTexts();
    if (!t.bits.empty()) {
      if (wxRadioButton* r = Radio(this, kIdLow)) r->SetLabel(BitsText(t, 8));
      if (wxRadioButton* r = Radio(this, kIdHigh)) r->SetLabel(BitsText(t, 16));
    }
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Choose(access::kPixelRaw8); }, kIdLow);
    // The code is looked up at the click from the model flags. A model without a high-depth raw
    // flag gives no code, and the click then writes nothing.
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
      if (const auto f = HighBitDepthFormat(context_.ModelFlags())) Choose(*f);
    }, kIdHigh);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
      if (const auto f = OwnFormat()) Choose(*f);
    }, kIdHdr);
  }
  void RefreshFromCamera() override {
    vondra::ICam* cam = Camera();
    EnableIds(this, {kIdLow, kIdHigh, kIdHdr}, cam != nullptr);
    if (!cam) return;
    const FormatTexts t = CurrentFormatTexts();
    // GMCY12 is not counted here, unlike in the bit-depth dialog, because this radio writes the
    // code from HighBitDepthFormat, which takes no account of that flag.
    if (wxRadioButton* r = Radio(this, kIdHigh))
      r->SetLabel(BitDepthRadioText(t, HighBitDepthLabel(context_.ModelFlags(), false)));
    if (const auto own = OwnFormat())
      if (wxRadioButton* r = Radio(this, kIdHdr)) r->SetLabel(ThreeChoiceOwnFormatText(t, *own));
    FitTextsToTheirPlaces(this);  // the camera's own formats may be longer texts
    // One read drives all three radios, so exactly one case applies. Code 0 is low, the HDR codes
    // 14 to 18 are HDR, and any other is high: 2 selects the high radio, 15 the HDR one.
    const std::int32_t p = CurrentPixelFormat(cam);
    SetRadio(this, kIdLow, p == 0);
    SetRadio(this, kIdHigh, p != 0 && !IsHdrPixelFormat(p));
    SetRadio(this, kIdHdr, IsHdrPixelFormat(p));
  }
  void OnSettingsReloaded(std::uint8_t) override { RefreshFromCamera(); }

 private:
  vondra::ICam* Camera() const { return context_.formatType == kFormatThree ? LibraryCamera(context_) : nullptr; }
  // Entry 0 of the device list is the own format. There is no value when the camera is not of the
  // three-choice type or the read fails; the label then stays as it was and a click does nothing.
  std::optional<std::int32_t> OwnFormat() const {
    vondra::ICam* cam = Camera();
    std::uint32_t code = 0;
    if (!cam || cam->get_DeviceListValue(0, &code) < 0) return std::nullopt;
    return static_cast<std::int32_t>(code);
  }
  void Choose(std::int32_t now) {
    if (vondra::ICam* cam = Camera()) ChangePixelFormat(cam, pane_, CurrentPixelFormat(cam), now);
  }
};

// ---- conversion gain ---------------------------------------------------------------------------

class CCameraCgDlg final : public CCameraBaseDlg, public CameraMessageTarget {
 public:
  // One class serves the three conversion-gain groups; `kind` decides the layout name, the radios
  // in use and which model flags make them available.
  CCameraCgDlg(const CameraPaneContext& c, CgKind kind) : CCameraBaseDlg(c), kind_(kind) {}
  wxString GetTemplateName() const override { return "IDD_CAMERACG"; }
  wxString LayoutName() const override {
    return DialogTemplateName(kind_ == CgKind::TwoLevel ? DialogClass::Cg
                              : kind_ == CgKind::Hdr    ? DialogClass::CgHdr
                                                        : DialogClass::CgHml);
  }
  void OnDialogCreated() override {
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Write(1); }, kIdHcg);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Write(0); }, kIdLcg);
    // The option value 2 is the third choice, shown as HDR or as the middle gain depending on the
    // kind. The numbers written here match those compared in RefreshFromCamera: 0 low, 1 high, 2
    // third.
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { Write(2); }, kind_ == CgKind::Hdr ? kIdHdr : kIdMcg);
  }
  void RefreshFromCamera() override {
    vondra::ICam* cam = Camera();
    EnableIds(this, Ids(), cam != nullptr);
    if (!cam) return;
    int v = 0;
    cam->get_Option(VONDRA_OPTION_CG, &v);
    SetRadio(this, kIdLcg, v == 0);
    SetRadio(this, kIdHcg, v == 1);
    SetRadio(this, kind_ == CgKind::Hdr ? kIdHdr : kIdMcg, v == 2);
    // EnableIds above has just enabled the choices, so the HDR lock has to be applied after it or
    // it would be undone.
    if (kind_ == CgKind::TwoLevel) FollowPixelFormat();
  }
  void OnSettingsReloaded(std::uint8_t) override { RefreshFromCamera(); }
  // AnnounceFormatChange posts this message after a pixel-format change, and the handler asks the
  // camera for the format itself, so the message's argument is not needed.
  void OnCameraMessage(unsigned msg, std::intptr_t) override {
    if (msg == kMsgFormatChanged) FollowPixelFormat();
  }

 private:
  std::vector<int> Ids() const {
    if (kind_ == CgKind::TwoLevel) return {kIdHcg, kIdLcg};
    if (kind_ == CgKind::Hdr) return {kIdHcg, kIdLcg, kIdHdr};
    return {kIdHcg, kIdMcg, kIdLcg};
  }
  // Null also when the model does not offer this kind of conversion gain. Through this one test
  // the radios are disabled, Write does nothing and no lock is considered.
  vondra::ICam* Camera() const {
    vondra::ICam* cam = LibraryCamera(context_);
    return cam && IsCgAvailable(kind_, context_.ModelFlags()) ? cam : nullptr;
  }
  // The choices are locked while an HDR pixel format is active; a read that fails keeps the lock.
  void FollowPixelFormat() {
    vondra::ICam* cam = Camera();
    if (!cam || !CgLocksUnderHdr(kind_, context_.ModelFlags())) return;
    int p = 0;
    if (cam->get_Option(VONDRA_OPTION_PIXEL_FORMAT, &p) < 0) return;
    EnableIds(this, Ids(), !IsHdrPixelFormat(p));
  }
  void Write(int v) {
    if (vondra::ICam* cam = Camera()) cam->putAccessoryOption(VONDRA_OPTION_CG, v);
  }
  CgKind kind_;
};

}  // namespace

void RegisterFormatDialogs(CameraDialogMakers& makers) {
  // Wraps each maker so that the dialog templates are loaded before the dialog is constructed. The
  // result is a raw pointer to an object made with new, handed to whoever calls the maker.
  const auto make = [](auto maker) {
    return [maker](const CameraPaneContext& c) -> CCameraBaseDlg* {
      LoadSettingsDialogTemplates();
      return maker(c);
    };
  };
  makers.Register(DialogClass::Mode, make([](const CameraPaneContext& c) { return new CCameraModeDlg(c); }));
  makers.Register(DialogClass::ModeVreld, make([](const CameraPaneContext& c) { return new CCameraModeVreldDlg(c); }));
  makers.Register(DialogClass::BitDepth, make([](const CameraPaneContext& c) { return new CCameraBitDepthDlg(c); }));
  makers.Register(DialogClass::PixelFormat,
                  make([](const CameraPaneContext& c) { return new CCameraPixelFormatDlg(c); }));
  makers.Register(DialogClass::PixelFormat3,
                  make([](const CameraPaneContext& c) { return new CCameraPixelFormat3Dlg(c); }));
  // Cg, CgHdr and CgHml all create the same class and differ only in the kind passed.
  makers.Register(DialogClass::Cg, make([](const CameraPaneContext& c) { return new CCameraCgDlg(c, CgKind::TwoLevel); }));
  makers.Register(DialogClass::CgHdr, make([](const CameraPaneContext& c) { return new CCameraCgDlg(c, CgKind::Hdr); }));
  makers.Register(DialogClass::CgHml,
                  make([](const CameraPaneContext& c) { return new CCameraCgDlg(c, CgKind::ThreeLevel); }));
}

}  // namespace lumavist::camerapane
