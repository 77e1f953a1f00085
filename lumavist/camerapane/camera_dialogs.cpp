#include "camerapane/camera_dialogs.h"

#include <algorithm>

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
    <size>220,146</size>
    <object class="wxStaticText" name="1142"><pos>8,15</pos><label>Live:</label></object>
    <object class="wxChoice" name="1143"><pos>64,6</pos><size>148,-1</size></object>
    <object class="wxStaticText" name="1146"><pos>8,51</pos><label>Snap:</label></object>
    <object class="wxChoice" name="1147"><pos>64,42</pos><size>148,-1</size></object>
    <object class="wxStaticText" name="1151"><pos>8,87</pos><label>Format:</label></object>
    <object class="wxChoice" name="1152"><pos>64,78</pos><size>148,-1</size></object>
    <object class="wxButton" name="1092"><pos>8,114</pos><size>100,26</size><label>Snap</label></object>
    <object class="wxButton" name="1101"><pos>112,114</pos><size>100,26</size><label>Record</label></object>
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
      // A pane narrower than the template would give stretched controls a negative width,
      // which the toolkit refuses with a warning: they shrink to nothing instead.
      w->SetSize(placed->left, placed->top, std::max(placed->Width(), 0), std::max(placed->Height(), 0));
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

}  // namespace lumavist::camerapane
