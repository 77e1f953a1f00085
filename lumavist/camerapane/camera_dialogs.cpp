#include "camerapane/camera_dialogs.h"

#include <memory>

#include <wx/sstream.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "camerapane/camera_pane_window.h"
#include "frames/live_messages.h"
#include "lorvan/lorvan.h"
#include "ravek/ravek.h"
#include "vondra/icam.h"

namespace lumavist::camerapane {

// ---- templates -----------------------------------------------------------------------------

namespace {

// Control names are the control ids, so the translation tables and the code share them.
constexpr const char* kPreviewTemplate = R"(
  <object class="wxPanel" name="IDD_CAMERAPREVIEW">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,120</size>
    <object class="wxStaticText" name="1549"><pos>8,10</pos><label>Resolution:</label></object>
    <object class="wxChoice" name="1548"><pos>120,6</pos><size>92,-1</size></object>
    <object class="wxStaticText" name="1547"><pos>8,38</pos><label>Capture format:</label></object>
    <object class="wxChoice" name="1545"><pos>120,34</pos><size>92,-1</size></object>
    <object class="wxCheckBox" name="1546"><pos>8,66</pos><size>204,-1</size><label>Use still resolution</label></object>
    <object class="wxButton" name="1123"><pos>8,90</pos><size>100,26</size><label>Snap</label></object>
    <object class="wxButton" name="1124"><pos>112,90</pos><size>100,26</size><label>Record</label></object>
  </object>)";

// The disabled stand-in of the groups whose dialogs are not built yet.
constexpr const char* kNotBuiltTemplate = R"(
  <object class="wxPanel" name="IDD_CAMERANOTBUILT">
    <style>wxTAB_TRAVERSAL</style>
    <size>220,40</size>
    <object class="wxStaticText" name="1000"><pos>8,6</pos><size>204,30</size>
      <label>The settings of this group are not available in this version.</label></object>
  </object>)";

}  // namespace

void LoadCameraDialogTemplates() {
  static bool loaded = false;
  if (loaded) return;
  wxString xrc = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">)";
  xrc += kPreviewTemplate;
  xrc += kNotBuiltTemplate;
  xrc += "\n</resource>\n";
  wxStringInputStream in(xrc);
  auto doc = std::make_unique<wxXmlDocument>(in);
  if (!doc->IsOk()) return;
  wxXmlResource::Get()->InitAllHandlers();
  loaded = wxXmlResource::Get()->LoadDocument(doc.release(), "camerapane_dialogs.xrc");
}

// ---- base ----------------------------------------------------------------------------------

AnchorRect CCameraBaseDlg::ClientRect() const {
  const wxSize s = GetClientSize();
  return {0, 0, s.x, s.y};
}

bool CCameraBaseDlg::CreateInPane(wxWindow* parent) {
  if (created_) return true;
  LoadCameraDialogTemplates();
  if (!wxXmlResource::Get()->LoadPanel(this, parent, LayoutName())) return false;
  PrepareControls();
  ThemeChildren(false);
  lorvan_dialog(this, GetTemplateName().utf8_string());
  initial_ = ClientRect();
  width_ = initial_.Width();
  for (Anchor& a : anchors_) {
    if (wxWindow* w = FindWindow(a.id)) {
      const wxRect r = w->GetRect();
      a.rect = {r.x, r.y, r.GetRight() + 1, r.GetBottom() + 1};
    }
  }
  // An embedded dialog never ends: Enter and Escape stay with its controls.
  Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE) return;
    e.Skip();
  });
  Bind(wxEVT_SIZE, &CCameraBaseDlg::OnSize, this);
  Bind(wxEVT_SHOW, &CCameraBaseDlg::OnShow, this);
  created_ = true;
  OnDialogCreated();
  RefreshFromCamera();
  return true;
}

void CCameraBaseDlg::OnSize(wxSizeEvent& event) {
  event.Skip();
  if (!created_) return;
  const AnchorRect r = ClientRect();
  if (r.Width() == width_) return;
  width_ = r.Width();
  Relayout();
}

void CCameraBaseDlg::Relayout() {
  ++relayouts_;
  const AnchorRect cur = ClientRect();
  for (const Anchor& a : anchors_) {
    wxWindow* w = FindWindow(a.id);
    if (!w) continue;
    if (const auto placed = PlaceAnchor(a.kind, a.rect, cur, initial_))
      w->SetSize(placed->left, placed->top, placed->Width(), placed->Height());
  }
  Refresh(true);
}

std::optional<AnchorRect> CCameraBaseDlg::AnchorRectOf(int controlId) const {
  for (const Anchor& a : anchors_)
    if (a.id == controlId) return a.rect;
  return std::nullopt;
}

void CCameraBaseDlg::SetAnchorRect(int controlId, const AnchorRect& rect) {
  for (Anchor& a : anchors_)
    if (a.id == controlId) a.rect = rect;
}

bool DropFocusInside(wxWindow* window) {
  for (wxWindow* f = wxWindow::FindFocus(); f; f = f->GetParent()) {
    if (f != window) continue;
    if (wxWindow* top = wxGetTopLevelParent(window)) top->SetFocus();
    return true;
  }
  return false;
}

void CCameraBaseDlg::OnShow(wxShowEvent& event) {
  event.Skip();
  // A hidden dialog keeps no focus.
  if (!event.IsShown()) DropFocusInside(this);
}

void CCameraGroupShellDlg::OnDialogCreated() {
  if (auto* text = dynamic_cast<wxStaticText*>(FindWindow(1000))) {
    text->SetLabel(lorvan_string("ids_groupnotbuilt"));
    text->Wrap(text->GetSize().x);
    // The styling gave the text its own colour; a disabled dialog shows it greyed.
    text->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  }
  Enable(false);
}

// ---- capture resolution ----------------------------------------------------------------------

CCameraPreviewDlg::CCameraPreviewDlg(const CameraPaneContext& context) : CCameraBaseDlg(context) {
  AddAnchor(kIdFormat, kAnchorStretch);
  AddAnchor(kIdResolution, kAnchorStretch);
  AddAnchor(kIdStillResolution, kAnchorStretch);
  AddAnchor(kIdRecord, kAnchorHalfRight);
  AddAnchor(kIdSnap, kAnchorHalfStretch);
}

void CCameraPreviewDlg::PrepareControls() {
  format_ = dynamic_cast<wxChoice*>(FindWindow(kIdFormat));
  still_ = dynamic_cast<wxCheckBox*>(FindWindow(kIdStillResolution));
  resolutions_ = dynamic_cast<wxChoice*>(FindWindow(kIdResolution));
  if (auto* label = dynamic_cast<wxStaticText*>(FindWindow(kIdResolutionLabel)))
    label->SetLabel(lorvan_string("ids_res") + ":");
  if (resolutions_)
    resolutions_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
      const int index = resolutions_->GetSelection();
      if (index < 0 || index == resolution_) return;
      resolution_ = index;
      if (pane_) pane_->PostToLiveWindow(frames::kMsgLiveResolutionChosen, index, 0);
    });
}

void CCameraPreviewDlg::ResetCamera() {
  latch_ = false;
  resolution_ = -1;
}

void CCameraPreviewDlg::RefreshFromCamera() {
  FillCaptureFormats();
  FillResolutions();
  const bool hasStill = context_.kind == kKindLibrary && context_.camera && context_.model.still > 0;
  if (still_) {
    still_->Enable(hasStill);
    if (!hasStill) still_->SetValue(false);
  }
  for (int id : {kIdSnap, kIdRecord})
    if (wxWindow* w = FindWindow(id)) w->Enable(context_.captureHandle != nullptr);
}

void CCameraPreviewDlg::FillCaptureFormats() {
  if (!format_) return;
  const std::int32_t previous = CaptureFormat();
  formats_ = {0};
  if (context_.kind == kKindLibrary && context_.camera) {
    auto* cam = static_cast<vondra::ICam*>(context_.camera);
    std::uint32_t fourcc = 0, bits = 0;
    if (cam->get_RawFormat(&fourcc, &bits) >= 0) formats_.push_back(1);
    if (cam->get_MaxBitDepth() > 8) formats_.push_back(2);
  }
  static const char* const kKeys[] = {"ids_rgb24", "ids_raw", "ids_rgb48"};
  format_->Clear();
  int selection = 0;
  for (std::size_t i = 0; i < formats_.size(); ++i) {
    format_->Append(lorvan_string(kKeys[formats_[i]]));
    if (formats_[i] == previous) selection = static_cast<int>(i);
  }
  format_->SetSelection(selection);
}

std::int32_t CCameraPreviewDlg::CaptureFormat() const {
  if (!format_) return 0;
  const int i = format_->GetSelection();
  return i >= 0 && static_cast<std::size_t>(i) < formats_.size() ? formats_[i] : 0;
}

void CCameraPreviewDlg::FillResolutions() {
  std::vector<wxString> names;
  std::int32_t shown = -1;
  if (context_.kind == kKindLibrary && context_.camera) {
    auto* cam = static_cast<vondra::ICam*>(context_.camera);
    if (const VondraModel* model = cam->query_Model())
      for (std::uint32_t i = 0; i < model->preview && i < 16; ++i)
        names.push_back(wxString::Format("%u x %u", model->res[i].width, model->res[i].height));
    unsigned index = 0;
    if (SUCCEEDED(cam->get_eSize(&index))) shown = static_cast<std::int32_t>(index);
  } else if ((context_.kind == kKindNetwork || context_.kind == kKindUvc) && context_.captureHandle) {
    RavekCapability* list = nullptr;
    const std::int32_t count = ravek_get_capability(context_.captureHandle, &list);
    std::int32_t w = 0, h = 0;
    const bool size = ravek_video_size(context_.captureHandle, &w, &h);
    for (std::int32_t i = 0; i < count && list; ++i) {
      names.push_back(wxString::Format("%d x %d", list[i].width, list[i].height));
      if (size && shown < 0 && list[i].width == w && list[i].height == h) shown = i;
    }
    ravek_free_capability(list);
  }
  resolution_ = shown;
  if (!resolutions_) return;
  resolutions_->Clear();
  for (const wxString& n : names) resolutions_->Append(n);
  if (shown >= 0 && shown < static_cast<std::int32_t>(names.size())) resolutions_->SetSelection(shown);
  resolutions_->Enable(names.size() > 1);
}

bool CCameraPreviewDlg::SelectResolution(std::int32_t index) {
  if (index < 0 || index == resolution_) return false;
  resolution_ = index;
  if (resolutions_ && index < static_cast<std::int32_t>(resolutions_->GetCount())) resolutions_->SetSelection(index);
  return true;
}

bool CCameraPreviewDlg::UseStillResolution() const { return still_ && still_->IsEnabled() && still_->GetValue(); }

}  // namespace lumavist::camerapane
