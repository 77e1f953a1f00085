// The dark-field, flat-field and fixed-pattern-noise groups: capture a correction from a
// number of averaged frames, switch it, follow a running capture, import and export it.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "camerapane/camera_access.h"
#include "camerapane/camera_pane_window.h"
#include "camerapane/correction_rules.h"
#include "camerapane/group_messages.h"
#include "lorvan/lorvan.h"
#include "platform/utf16.h"
#include "ravek/ravek.h"
#include "ui/message_box.h"
#include "vondra/icam.h"

namespace lumavist::camerapane {

namespace {

constexpr int kIdCount = 1039, kIdSpin = 1149, kIdProgress = 1141, kIdInstructions = 1104,
              kIdImport = 1101, kIdExport = 1131;

// Empty unless a ScopedCorrectionFileHook is alive; while set, it answers in place of the file
// dialog.
CorrectionFileChooser& FileChooser() {
  static CorrectionFileChooser chooser;
  return chooser;
}


// One class serves the three corrections; info_ supplies the control ids, camera option, profile
// section and file filters of its kind. Each action goes to the camera library if the camera
// belongs to it, else to the capture engine where that offers the correction. OnCapture only
// starts a capture: its course comes back through camera events and device notices, which lead to
// UpdateState, or through ShowEngineProgress.
class CCameraCorrectionDlg final : public CCameraBaseDlg,
                                   public CameraMessageTarget,
                                   public CameraEventTarget,
                                   public EngineCorrectionProgress {
 public:
  CCameraCorrectionDlg(const CameraPaneContext& c, CorrectionKind kind)
      : CCameraBaseDlg(c), kind_(kind), info_(Correction(kind)) {
    // The check box takes the left half of its row and the button the right half, as
    // Import and Export do: both stretching from where they stand would run the box's
    // (clickable) area over the button in a wide pane.
    AddAnchor(info_.enableId, kAnchorHalfStretch);
    AddAnchor(info_.captureId, kAnchorHalfRight);
    // The label stays at the left: the toolkit's up-down control is too wide for the row to
    // follow the middle.
    AddAnchor(kIdCount, kAnchorRight);
    AddAnchor(kIdSpin, kAnchorRight);
    AddAnchor(kIdProgress, kAnchorHalfRight);
    // The fixed-pattern group gets no anchor for instructions.
    if (kind != CorrectionKind::FixedPattern) AddAnchor(kIdInstructions, kAnchorStretch);
    AddAnchor(kIdImport, kAnchorHalfStretch);
    AddAnchor(kIdExport, kAnchorHalfRight);
  }
  wxString GetTemplateName() const override { return wxString(info_.templateName.data(), info_.templateName.size()); }

  void OnDialogCreated() override {
    enable_ = dynamic_cast<wxCheckBox*>(FindWindow(info_.enableId));
    count_ = dynamic_cast<wxTextCtrl*>(FindWindow(kIdCount));
    spin_ = dynamic_cast<wxSpinButton*>(FindWindow(kIdSpin));
    progress_ = FindWindow(kIdProgress);
    if (count_) {
      // Two digits match the spin button's upper limit of 99.
      count_->SetMaxLength(2);
      wxTextValidator digits(wxFILTER_DIGITS);
      count_->SetValidator(digits);
    }
    if (spin_) spin_->SetRange(1, 99);
    const settings::Profile* profile = pane_ ? pane_->Profile() : nullptr;
    const std::int32_t stored =
        profile ? profile->GetInt(Section(), "Num", kDefaultCorrectionCount) : kDefaultCorrectionCount;
    // The stored count may come from an edited profile, so it is clamped before it is shown.
    ShowCount(ClampStoredCorrectionCount(stored));
    SetProgress({});
    // The spin button writes to the field at once, but a typed count reaches the spin button only
    // when OnCapture calls ShowCount.
    if (spin_)
      spin_->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) { ShowCount(ClampStoredCorrectionCount(e.GetPosition())); });
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnEnable(); }, info_.enableId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCapture(); }, info_.captureId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnImport(); }, kIdImport);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExport(); }, kIdExport);
  }

  // Enables the controls by what can serve this kind: dark field needs a capture handle, flat
  // field a library camera or the quib or his family, fixed pattern a library camera. If a state
  // can be read, UpdateState sets the check box, Export and the progress text; otherwise they are
  // set here.
  void RefreshFromCamera() override {
    switch (kind_) {
      case CorrectionKind::Dark: {
        EnableIds({kIdCount, kIdSpin, info_.captureId, kIdImport}, Handle() != nullptr);
        if (Library()) {
          UpdateState();
        } else {
          // The engine's dark field has no state word here: whether a correction exists and
          // whether it is on are asked separately.
          const bool has = Handle() && ravek_has_dfc(Handle());
          if (enable_) enable_->SetValue(Handle() && ravek_is_dfc(Handle()));
          EnableIds({info_.enableId, kIdExport}, has);
          SetProgress({});
        }
        break;
      }
      case CorrectionKind::Flat: {
        const bool usable = Library() || Quib() || His();
        EnableIds({info_.captureId, kIdCount, kIdSpin, kIdImport}, usable);
        if (usable) {
          UpdateState();
        } else {
          SetProgress({});
          EnableIds({info_.enableId, kIdExport}, false);
        }
        break;
      }
      case CorrectionKind::FixedPattern: {
        if (Library()) {
          EnableIds({kIdCount, kIdSpin, info_.captureId, kIdImport}, Handle() != nullptr);
          UpdateState();
        } else {
          EnableIds({kIdCount, kIdSpin, info_.captureId, kIdImport, info_.enableId, kIdExport}, false);
          SetProgress({});
        }
        break;
      }
    }
  }
  void OnStateMask(bool, std::uint32_t bits) override {
    // A new image size refreshes all three kinds; the closing of the property page concerns the
    // dark field only.
    if ((bits & kStateSizeChanged) || (kind_ == CorrectionKind::Dark && (bits & kStatePropertyPage2Closed)))
      RefreshFromCamera();
  }
  void OnSettingsReloaded(std::uint8_t reset) override {
    RefreshFromCamera();
    // The default count is only shown here; the profile is written when a capture is started.
    if (reset) ShowCount(kDefaultCorrectionCount);
  }
  void OnDeviceNotice(std::uint32_t bit) override {
    if (kind_ == CorrectionKind::Flat && (bit & 0x2)) UpdateState();
  }
  void OnCameraMessage(unsigned msg, std::intptr_t) override {
    if (msg == kMsgFormatChanged) RefreshFromCamera();
  }
  void OnCameraEvent(std::intptr_t) override { UpdateState(); }
  // A count other than zero is shown as, say, "3 / 10". Zero ends the display, and the engine is
  // then asked whether a correction now exists to be switched on or exported.
  void ShowEngineProgress(std::uint32_t done, std::uint32_t total) override {
    if (done != 0) {
      SetProgress(wxString::Format("%u / %u", done, total));
      return;
    }
    SetProgress({});
    // Only the dark and flat groups are sent engine progress, so the second branch means flat
    // field.
    const bool has = Handle() && (kind_ == CorrectionKind::Dark ? ravek_has_dfc(Handle()) : ravek_has_ffc(Handle()));
    EnableIds({info_.enableId, kIdExport}, has);
  }

  // Reads the correction's state word from the camera library or the quib family and shows it in
  // the check box, Export and the progress text. A flat field without a readable word leaves the
  // controls alone, except in the his family, which is asked directly. The other kinds treat a
  // failed read as a word of 0.
  void UpdateState() {
    std::int32_t word = 0;
    bool read = false;
    if (vondra::ICam* cam = Library()) {
      read = cam->get_Option(info_.option, &word) >= 0;
    } else if (kind_ == CorrectionKind::Flat && Quib()) {
      read = SUCCEEDED(ravek_get_quib(Handle(), access::quib::kFfcState, &word));
    }
    if (kind_ == CorrectionKind::Flat && !read) {
      // The engine's flat field of the his family has no state word.
      if (His()) {
        if (enable_) enable_->SetValue(ravek_is_ffc(Handle()) != 0);
        EnableIds({info_.enableId, kIdExport}, ravek_has_ffc(Handle()) != 0);
      }
      return;
    }
    if (!read) word = 0;
    const CorrectionState s = DecodeCorrectionWord(static_cast<std::uint32_t>(word));
    // For some states there may be no answer; the check box and Export then stay as they are.
    if (const auto shown = EnableForState(s.state)) {
      if (enable_) enable_->SetValue(shown->checked);
      EnableIds({info_.enableId, kIdExport}, shown->enabled);
    }
    SetProgress(CorrectionProgressText(s));
    // A refreshed dark field leaves the mechanical shutter open (the shutter dialog follows).
    if (kind_ == CorrectionKind::Dark && s.total == 0 && HasShutter()) {
      // Takes back the 1 that OnCapture writes. The test is made at every state update with a
      // total of 0, not just at the end of a capture, so a refresh also writes the option.
      Library()->putAccessoryOption(VONDRA_OPTION_MECHANICAL_SHUTTER, 0);
      if (pane_) PostCameraMessage(pane_->Dialog(DialogClass::Shutter), kMsgShutterState);
    }
  }

 private:
  wxString Section() const { return wxString(info_.profileSection.data(), info_.profileSection.size()); }
  vondra::ICam* Library() const {
    return context_.kind == kKindLibrary ? static_cast<vondra::ICam*>(context_.camera) : nullptr;
  }
  RavekCapture* Handle() const { return context_.captureHandle; }
  // This and His() include the test for a capture handle, so code behind either may use Handle()
  // without another check.
  bool Quib() const {
    return context_.kind == kKindUvc && (context_.familyFlags & access::kFamilyQuib) && Handle();
  }
  bool His() const { return context_.kind == kKindUvc && (context_.familyFlags & access::kFamilyHis) && Handle(); }
  // Asks for the option without a place for its value, only to learn whether it exists. Any result
  // but E_NOTIMPL, other failures included, counts as having a shutter.
  bool HasShutter() const {
    vondra::ICam* cam = Library();
    return cam && cam->get_Option(VONDRA_OPTION_MECHANICAL_SHUTTER, nullptr) != E_NOTIMPL;
  }
  void EnableIds(std::initializer_list<int> ids, bool on) {
    // Ids without a control in the dialog are passed over.
    for (int id : ids)
      if (wxWindow* w = FindWindow(id)) w->Enable(on);
  }
  void SetProgress(const wxString& text) {
    // The label is set only when its text changes, so repeated state updates do not redraw it.
    if (progress_ && progress_->GetLabel() != text) progress_->SetLabel(text);
  }
  void ShowCount(std::int32_t n) {
    if (count_) count_->ChangeValue(wxString::Format("%d", static_cast<int>(n)));
    if (spin_) spin_->SetValue(n);
  }

  // For library cameras the switch goes to the same option that OnCapture uses for the frame
  // count, as a plain 0 or 1.
  void OnEnable() {
    const int value = enable_ && enable_->GetValue() ? 1 : 0;
    if (vondra::ICam* cam = Library()) {
      cam->putAccessoryOption(info_.option, value);
      return;
    }
    if (kind_ == CorrectionKind::Dark && Handle()) ravek_dfc_enable(Handle(), value);
    else if (kind_ == CorrectionKind::Flat && Quib()) ravek_put_quib(Handle(), access::quib::kFfcState, value);
    else if (kind_ == CorrectionKind::Flat && His()) ravek_ffc_enable(Handle(), value);
  }

  // Clamps the typed count, shows and stores the result, then hands it to the camera and starts
  // the capture. The count must arrive before the start: if the library or the quib family refuses
  // it, nothing is started, though the count stays stored.
  void OnCapture() {
    if (kind_ == CorrectionKind::Flat && !(Library() || Quib() || His())) return;
    const std::int32_t n = ClampCorrectionCount(count_ ? count_->GetValue() : wxString());
    ShowCount(n);
    if (const settings::Profile* profile = pane_ ? pane_->Profile() : nullptr)
      profile->WriteInt(Section(), "Num", static_cast<std::uint32_t>(n));
    // The mark sets a count apart from the switch, which shares the option: a bare count of 1
    // would read as "on".
    const auto countWord = static_cast<int>(static_cast<std::uint32_t>(n) | kCorrectionCountMark);
    vondra::ICam* cam = Library();
    switch (kind_) {
      case CorrectionKind::Dark:
        if (cam) {
          if (cam->putAccessoryOption(info_.option, countWord) < 0) return;
          cam->DfcOnce();
          // Dark frames need the light kept out, so a mechanical shutter is put to 1 for the
          // capture; UpdateState puts it back to 0. The shutter group gets a message each time so
          // that it can follow.
          if (HasShutter()) {
            cam->putAccessoryOption(VONDRA_OPTION_MECHANICAL_SHUTTER, 1);
            if (pane_) PostCameraMessage(pane_->Dialog(DialogClass::Shutter), kMsgShutterState);
          }
        } else if (Handle()) {
          // The engine's call takes the bare count, without the mark.
          ravek_dfc_once(Handle(), n);
        }
        break;
      case CorrectionKind::Flat:
        if (cam) {
          if (cam->putAccessoryOption(info_.option, countWord) < 0) return;
          cam->FfcOnce();
        } else if (Quib()) {
          if (FAILED(ravek_put_quib(Handle(), access::quib::kFfcState, countWord))) return;
          // In this family the start is a property of its own, written after the count. The state
          // is read at once to show the capture.
          ravek_put_quib(Handle(), access::quib::kFfcStart, 1);
          UpdateState();
        } else if (His()) {
          ravek_ffc_once(Handle(), n);
        }
        break;
      case CorrectionKind::FixedPattern:
        if (cam) {
          if (cam->putAccessoryOption(info_.option, countWord) < 0) return;
          cam->FpncOnce();
        }
        break;
    }
  }

  // The engine serves this dialog's files (not the camera library).
  bool EngineFiles() const { return !Library(); }
  // The wildcard is a list of description and pattern pairs separated by bars, so the filter from
  // info_ has to be a complete pair itself before the "all files" pair is added.
  CorrectionFileRequest FileRequest(bool save) const {
    const bool engine = EngineFiles();
    const std::string_view filter = engine ? info_.engineFilter : info_.libraryFilter;
    const std::string_view ext = engine ? info_.engineExtension : info_.libraryExtension;
    CorrectionFileRequest r;
    r.save = save;
    r.wildcard = wxString::FromUTF8(filter.data(), filter.size()) + "|" + lorvan_string("ids_allfiles") + "|*.*";
    r.extension = wxString::FromUTF8(ext.data(), ext.size());
    return r;
  }

  // Asks for a file only when something can take it: fixed pattern needs a library camera, the
  // others a library camera or a capture handle. A cancelled dialog ends the import without a
  // message.
  void OnImport() {
    vondra::ICam* cam = Library();
    if (kind_ == CorrectionKind::FixedPattern && !cam) return;
    if (!cam && !Handle()) return;
    const auto path = ChooseCorrectionFile(this, FileRequest(false));
    if (!path) return;
    const std::u16string p = platform::Utf8ToUtf16(path->utf8_string());
    HRESULT hr = E_FAIL;
    if (cam) {
      hr = kind_ == CorrectionKind::Dark ? cam->DfcImport(p.c_str())
           : kind_ == CorrectionKind::Flat ? cam->FfcImport(p.c_str())
                                           : cam->FpncImport(p.c_str());
    } else if (kind_ == CorrectionKind::Dark) {
      hr = ravek_dfc_import(Handle(), p.c_str());
      // Asked again after a failure too, so the check box and Export follow what the engine really
      // holds.
      EnableIds({info_.enableId, kIdExport}, ravek_has_dfc(Handle()) != 0);
    } else {
      hr = ravek_ffc_import(Handle(), p.c_str());
      if (SUCCEEDED(hr) && context_.kind == kKindUvc) UpdateState();
    }
    // ImportFailureKey picks the message by result code; without a key nothing is shown.
    if (const auto key = ImportFailureKey(hr))
      ui::ShowMessageBox(this, lorvan_string(*key), wxOK | wxICON_ERROR);
  }

  // Mirrors OnImport in its conditions and its choice of backend, but answers every failure with
  // the same message.
  void OnExport() {
    vondra::ICam* cam = Library();
    if (kind_ == CorrectionKind::FixedPattern && !cam) return;
    if (!cam && !Handle()) return;
    const auto path = ChooseCorrectionFile(this, FileRequest(true));
    if (!path) return;
    const std::u16string p = platform::Utf8ToUtf16(path->utf8_string());
    HRESULT hr = E_FAIL;
    if (cam) {
      hr = kind_ == CorrectionKind::Dark ? cam->DfcExport(p.c_str())
           : kind_ == CorrectionKind::Flat ? cam->FfcExport(p.c_str())
                                           : cam->FpncExport(p.c_str());
    } else if (kind_ == CorrectionKind::Dark) {
      hr = ravek_dfc_export(Handle(), p.c_str());
    } else {
      hr = ravek_ffc_export(Handle(), p.c_str());
      if (SUCCEEDED(hr) && context_.kind == kKindUvc) UpdateState();
    }
    if (FAILED(hr)) ui::ShowMessageBox(this, lorvan_string("ids_dfcexportfail"), wxOK | wxICON_ERROR);
  }

  CorrectionKind kind_;
  // A reference, so the entry returned by Correction has to outlive the dialog.
  const CorrectionInfo& info_;
  wxCheckBox* enable_ = nullptr;
  wxTextCtrl* count_ = nullptr;
  wxSpinButton* spin_ = nullptr;
  wxWindow* progress_ = nullptr;
};

}  // namespace

// Returns nothing when the user cancels. Opening demands an existing file, and saving asks before
// overwriting one.
std::optional<wxString> ChooseCorrectionFile(wxWindow* parent, const CorrectionFileRequest& request) {
  if (FileChooser()) return FileChooser()(request);
  const long style = request.save ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  wxFileDialog dialog(parent, wxString(), wxString(), wxString(), request.wildcard, style);
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  wxString path = dialog.GetPath();
  // The path is lowered for the comparison, so the extension is expected in lower case and with
  // its dot. With ".abc", "dark" becomes "dark.abc", while "dark.ABC" and "dark.txt" stay as
  // typed.
  if (request.save && !path.Lower().EndsWith(request.extension)) {
    // The default extension goes onto a name typed without one.
    if (wxFileName(path).GetExt().empty()) path += request.extension;
  }
  return path;
}

// The former chooser is saved before the new one is set and comes back in the destructor. Nested
// hooks must therefore end in reverse order.
ScopedCorrectionFileHook::ScopedCorrectionFileHook(CorrectionFileChooser chooser)
    : previous_(std::move(FileChooser())) {
  FileChooser() = std::move(chooser);
}
ScopedCorrectionFileHook::~ScopedCorrectionFileHook() { FileChooser() = std::move(previous_); }

// Passes a camera event to the one group it concerns and ignores other codes. A group that does
// not exist or takes no events is skipped, since dynamic_cast then yields null.
void RouteGroupCameraEvent(CameraPaneWindow& pane, std::intptr_t code) {
  DialogClass target;
  switch (code) {
    case VONDRA_EVENT_FFC: target = DialogClass::Ffc; break;
    case VONDRA_EVENT_DFC: target = DialogClass::Dfc; break;
    case VONDRA_EVENT_FPNC: target = DialogClass::Fpnc; break;
    case VONDRA_EVENT_LEVELRANGE: target = DialogClass::Histogram; break;
    default: return;
  }
  if (auto* d = dynamic_cast<CameraEventTarget*>(pane.Dialog(target))) d->OnCameraEvent(code);
}

// The engine reports progress for two kinds only, so a flag is enough to choose the group.
void ShowEngineCorrectionProgress(CameraPaneWindow& pane, bool dark, std::uint32_t done, std::uint32_t total) {
  if (auto* d = dynamic_cast<EngineCorrectionProgress*>(pane.Dialog(dark ? DialogClass::Dfc : DialogClass::Ffc)))
    d->ShowEngineProgress(done, total);
}

void RegisterCorrectionDialogs(CameraDialogMakers& makers) {
  const std::pair<DialogClass, CorrectionKind> kinds[] = {{DialogClass::Dfc, CorrectionKind::Dark},
                                                          {DialogClass::Ffc, CorrectionKind::Flat},
                                                          {DialogClass::Fpnc, CorrectionKind::FixedPattern}};
  // The kind is copied into each maker, because the table is local and gone when a maker is
  // called.
  for (const auto& [c, k] : kinds)
    makers.Register(c, [kind = k](const CameraPaneContext& context) -> CCameraBaseDlg* {
      LoadSettingsDialogTemplates();
      return new CCameraCorrectionDlg(context, kind);
    });
}

}  // namespace lumavist::camerapane
