#include "camerapane/camera_dialogs.h"

#include <algorithm>

#include <memory>
#include <vector>

#include <wx/radiobut.h>
#include <wx/sstream.h>
#include <wx/stattext.h>
#include <wx/textwrapper.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "camerapane/live_messages.h"
#include "lorvan/lorvan.h"
#include "ui/panes.h"
#include "ravek/ravek.h"
#include "vondra/icam.h"
#include "ui/xrc_handlers.h"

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

}  // namespace

void LoadCameraDialogTemplates() {
  // Asked of the resources themselves: they go when the toolkit shuts down.
  if (wxXmlResource::Get()->GetResourceNode("IDD_CAMERAPREVIEW")) return;
  wxString xrc = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">)";
  xrc += kPreviewTemplate;
  xrc += "\n</resource>\n";
  wxStringInputStream in(xrc);
  auto doc = std::make_unique<wxXmlDocument>(in);
  if (!doc->IsOk()) return;
  ui::EnsureXrcHandlers();
  wxXmlResource::Get()->LoadDocument(doc.release(), "camerapane_dialogs.xrc");
}

namespace {

// A static text laid out for more than one line: it wraps.
bool IsParagraph(const wxStaticText& text) { return text.GetSize().y >= 2 * text.GetCharHeight(); }

// The width a one-line control needs for its text (with its check mark or dot); 0 for a
// control that shows no text of its own.
int NeededWidth(const wxWindow& control) {
  if (dynamic_cast<const wxCheckBox*>(&control) || dynamic_cast<const wxRadioButton*>(&control))
    return control.GetBestSize().x;
  if (dynamic_cast<const wxStaticText*>(&control))
    return control.GetTextExtent(wxControl::RemoveMnemonics(control.GetLabel())).x;
  return 0;
}

}  // namespace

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
  for (wxWindow* c : GetChildren()) {
    if (c->IsTopLevel()) continue;
    layout_.push_back({c, c->GetRect()});
    if (auto* text = dynamic_cast<wxStaticText*>(c); text && !WrapsOwnTexts() && IsParagraph(*text))
      paragraphs_.push_back(text);
  }
  FitTextsToTheirPlaces(this);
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
  // Another width may give a row of labels the room it lacked, and wraps texts anew.
  FitTextsToTheirPlaces(this);
  FitParagraphs();
  Refresh(true);
}

void CCameraBaseDlg::FitParagraphs() {
  if (paragraphs_.empty()) return;
  // From the layout as created: each paragraph's growth moves what lies below it.
  std::vector<std::pair<const Placed*, int>> growths;
  for (const Placed& p : layout_) {
    if (std::find(paragraphs_.begin(), paragraphs_.end(), p.window) == paragraphs_.end()) continue;
    const int width = p.window->GetSize().x;
    const int needed = WrappedTextHeight(*p.window, wxControl::RemoveMnemonics(p.window->GetLabel()), width);
    growths.push_back({&p, std::max(needed - p.rect.height, 0)});
  }
  int total = 0;
  for (const Placed& p : layout_) {
    int above = 0;
    for (const auto& [paragraph, growth] : growths)
      if (p.rect.y >= paragraph->rect.GetBottom()) above += growth;
    const wxRect now = p.window->GetRect();
    int height = now.height;
    for (const auto& [paragraph, growth] : growths)
      if (paragraph == &p) height = p.rect.height + growth;
    if (now.y != p.rect.y + above || now.height != height) p.window->SetSize(now.x, p.rect.y + above, now.width, height);
  }
  for (const auto& growth : growths) total += growth.second;
  const int wanted = initial_.Height() + total;
  if (GetClientSize().y == wanted) return;
  SetMinSize(wxSize(GetMinSize().x, wanted));
  SetClientSize(GetClientSize().x, wanted);
  for (wxWindow* p = GetParent(); p; p = p->GetParent())
    if (auto* tasks = dynamic_cast<ui::CMFCTasksPaneEx*>(p)) {
      tasks->RecalcLayout();
      break;
    }
}

std::optional<AnchorRect> CCameraBaseDlg::AnchorRectOf(int controlId) const {
  for (const Anchor& a : anchors_)
    if (a.id == controlId) return a.rect;
  return std::nullopt;
}

void CCameraBaseDlg::ShareRowGrowth(std::span<const int> row) {
  if (row.empty()) return;
  const int share = (CurrentWidth() - InitialRect().Width()) / static_cast<int>(row.size());
  int column = 0;
  for (int id : row) {
    wxWindow* w = FindWindow(id);
    const std::optional<AnchorRect> r = AnchorRectOf(id);
    if (w && r) w->SetSize(r->left + column * share, r->top, std::max(r->Width() + share, 0), r->Height());
    ++column;
  }
}

void CCameraBaseDlg::SetAnchorRect(int controlId, const AnchorRect& rect) {
  for (Anchor& a : anchors_)
    if (a.id == controlId) a.rect = rect;
}


int WrappedTextHeight(const wxWindow& window, const wxString& text, int width) {
  // Counts the lines the toolkit's own word wrap gives the text in that width.
  class Lines final : public wxTextWrapper {
   public:
    int count = 0;

   protected:
    void OnOutputLine(const wxString&) override { ++count; }
  } lines;
  lines.Wrap(const_cast<wxWindow*>(&window), text, std::max(width, 1));
  return std::max(lines.count, 1) * window.GetTextExtent("Wg").y;
}

void FitTextsToTheirPlaces(wxWindow* dialog) {
  if (!dialog) return;
  std::vector<wxWindow*> controls;
  for (wxWindow* c : dialog->GetChildren())
    if (!c->IsTopLevel()) controls.push_back(c);
  std::sort(controls.begin(), controls.end(), [](const wxWindow* a, const wxWindow* b) {
    const wxPoint pa = a->GetPosition(), pb = b->GetPosition();
    return pa.y != pb.y ? pa.y < pb.y : pa.x < pb.x;
  });
  // The dialog fills its group's width in the pane: that is the room a row may take.
  const wxWindow* group = dialog->GetParent();
  const int width = std::max(dialog->GetClientSize().x, group ? group->GetClientSize().x : 0);
  const int right = width - dialog->FromDIP(4), gap = dialog->FromDIP(2);
  for (wxWindow* c : controls) {
    if (auto* text = dynamic_cast<wxStaticText*>(c); text && IsParagraph(*text)) continue;
    const wxRect r = c->GetRect();
    const int needed = NeededWidth(*c);
    if (needed <= r.width) continue;
    // The controls after it on its row make room when the row still fits the width.
    std::vector<wxWindow*> row;
    for (wxWindow* o : controls) {
      const wxRect ro = o->GetRect();
      if (o != c && o->IsShown() && ro.x >= r.GetRight() && ro.y < r.GetBottom() && ro.GetBottom() > r.y)
        row.push_back(o);
    }
    std::sort(row.begin(), row.end(),
              [](const wxWindow* a, const wxWindow* b) { return a->GetPosition().x < b->GetPosition().x; });
    const int free = (row.empty() ? right : row.front()->GetPosition().x - gap) - r.GetRight() - 1;
    int shift = std::max(needed - r.width - free, 0);
    int rowEnd = r.x + needed;
    for (const wxWindow* o : row) rowEnd = std::max(rowEnd, o->GetRect().GetRight() + 1 + shift);
    if (rowEnd > right) shift = 0;
    for (wxWindow* o : row) o->Move(o->GetPosition().x + shift, o->GetPosition().y);
    const int limit = row.empty() ? right : row.front()->GetPosition().x - gap;
    const int fitted = std::min(needed, limit - r.x);
    if (fitted > r.width) c->SetSize(r.x, r.y, fitted, r.height);
  }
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

}  // namespace lumavist::camerapane
