/*
 * Gives dialogs and their controls the colours of the current style. ThemeChildren colours the
 * owner, then walks its window tree; a visited child gets the dialog colours if it takes them and
 * goes on to ThemeChildWindow, which picks a look from the class name and records the control in
 * owned_. Both dialog classes hold a ControlTheming that points back at them, and a style change
 * repeats the walk through ApplyUiStyle. They differ in timing: the panel is translated as its
 * layout loads and themed by a later call, while ThemedDialog does both in its first InitDialog.
 */
#include "ui/themed_dialog.h"

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/renderer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/xrc/xmlres.h>

#include "lorvan/lorvan.h"
#include "ui/dpi.h"

namespace lumavist::ui {
namespace {

// A subclass without class information of its own reports its base's name and is treated as the
// base. An empty result matches no kind.
std::string ClassName(const wxWindow* w) {
  const wxClassInfo* info = w->GetClassInfo();
  return info ? std::string(wxString(info->GetClassName()).utf8_string()) : std::string();
}

// Controls whose text and background the dialog decides in every style (what a dialog's
// control-colour answer covers); other controls draw their own colours.
bool TakesDialogColours(wxWindow* w) {
  // These casts match subclasses too, unlike the exact names in ClassifyThemedControl.
  if (dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxCheckBox*>(w) || dynamic_cast<wxRadioButton*>(w) ||
      dynamic_cast<wxStaticBox*>(w) || dynamic_cast<wxSlider*>(w) || dynamic_cast<wxTextCtrl*>(w) ||
      dynamic_cast<wxSpinCtrl*>(w) || dynamic_cast<wxListBox*>(w) || dynamic_cast<wxListCtrl*>(w)) {
    return true;
  }
  // Compared by name because a cast would also match classes derived from wxPanel; those with
  // their own class information keep their colours, though their children are still visited.
  return ClassName(w) == "wxPanel";
}

void SetColours(wxWindow* w, const wxColour& fg, const wxColour& bg) {
  w->SetForegroundColour(fg);
  w->SetBackgroundColour(bg);
}

// Works depth first, parent before children. A skipped child takes its whole subtree out of the
// walk.
void ThemeDescendants(ControlTheming& theming, wxWindow* parent, bool reenable) {
  for (wxWindow* child : parent->GetChildren()) {
    // Owned top-level windows and windows that follow the style themselves are not ours.
    if (child->IsTopLevel() || dynamic_cast<StyledWindow*>(child)) continue;
    // Runs before ThemeChildWindow so that a look chosen there has the last word. A three-state
    // check box gets no such look and keeps these colours.
    if (TakesDialogColours(child)) SetColours(child, StyleTextColor(), StyleBackgroundColor());
    if (auto* list = dynamic_cast<wxListCtrl*>(child)) ApplyHeaderStyle(list);
    theming.ThemeChildWindow(child, reenable);
    ThemeDescendants(theming, child, reenable);
  }
}

}  // namespace

ThemedControlKind ClassifyThemedControl(std::string_view cls, long style) {
  if (cls == "wxButton") return ThemedControlKind::PushButton;
  // Style bits mean different things in different classes, so this one is tested only after the
  // name has matched.
  if (cls == "wxCheckBox") return (style & wxCHK_3STATE) ? ThemedControlKind::None : ThemedControlKind::CheckBox;
  if (cls == "wxRadioButton") return ThemedControlKind::RadioButton;
  if (cls == "wxStaticBox") return ThemedControlKind::GroupBox;
  if (cls == "wxSpinButton") return ThemedControlKind::SpinButton;
  if (cls == "wxChoice" || cls == "wxComboBox" || cls == "wxComboCtrl") return ThemedControlKind::ComboBox;
  if (cls == "wxSlider") return ThemedControlKind::Slider;
  return ThemedControlKind::None;
}

wxSize ButtonGlyphSize(wxWindow* window) {
  if (window) {
    const wxSize theme = wxRendererNative::Get().GetCheckBoxSize(window);
    if (theme.x > 0 && theme.y > 0) return theme;
  }
  return wxSize(ScaleX(13), ScaleY(13));
}

void FitRadioToText(wxRadioButton* radio) {
  if (!radio) return;
  wxClientDC dc(radio);
  dc.SetFont(radio->GetFont().IsOk() ? radio->GetFont() : radio->GetParent()->GetFont());
  const wxString text = radio->GetLabel().Left(259);
  // With a 13-pixel glyph, 60 pixels of text and ScaleX(4) giving 4, the width is 77; a best size
  // of 80 would still win below.
  const int width = ButtonGlyphSize(radio).x + dc.GetTextExtent(text).x + ScaleX(4);
  radio->SetSize(std::max(width, radio->GetBestSize().x), radio->GetSize().y);
}

void ApplyHeaderStyle(wxListCtrl* list) {
  if (!list) return;
  // Stays empty in the other styles but is set all the same, which clears colours left by an
  // earlier Office 2007 style.
  wxItemAttr attr;
  const StylePalette& p = CurrentStylePalette();
  if (p.office2007()) {
    attr.SetTextColour(ToWxColour(p.headerText));
    attr.SetBackgroundColour(ToWxColour(p.headerNormal));
  }
  list->SetHeaderAttr(attr);
}

// --- control theming -------------------------------------------------------------------

void ControlTheming::ThemeChildWindow(wxWindow* child, bool reenable) {
  if (!child) return;
  const ThemedControlKind kind = ClassifyThemedControl(ClassName(child), child->GetWindowStyleFlag());
  if (kind == ThemedControlKind::Slider) {
    // Only the re-enable pass touches a slider: toggling it makes it repaint in the new
    // colours, and it ends in the state it had.
    if (reenable) {
      // Reads the slider's own flag, not IsEnabled, which is also false under a disabled parent.
      // With that, an enabled slider in a disabled dialog would end up disabled itself and stay so
      // when the dialog is enabled again.
      const bool enabled = child->IsThisEnabled();
      child->Enable(!enabled);
      child->Enable(enabled);
    }
    return;
  }
  if (kind == ThemedControlKind::None) return;

  // Recorded once, however many passes run. The weak reference turns null when the control is
  // destroyed, so a new control at the same address is not mistaken for the old one.
  if (KindOf(child) == ThemedControlKind::None) owned_.push_back({child, kind});
  const StylePalette& p = CurrentStylePalette();
  switch (kind) {
    case ThemedControlKind::PushButton:
      // wxNullColour hands the control back to the toolkit's default colours, undoing what an
      // earlier style set.
      if (p.office2007()) SetColours(child, StyleTextColor(), StyleBackgroundColor());
      else SetColours(child, wxNullColour, wxNullColour);
      break;
    case ThemedControlKind::SpinButton:
    case ThemedControlKind::ComboBox:
      // Narrower than for push buttons: these kinds leave the default colours only for the
      // obsidian palette.
      if (p.obsidian()) SetColours(child, StyleTextColor(), StyleBackgroundColor());
      else SetColours(child, wxNullColour, wxNullColour);
      break;
    default:  // check boxes, radio buttons, group boxes: dialog colours
      SetColours(child, StyleTextColor(), StyleBackgroundColor());
      break;
  }
  child->Refresh(true);
}

void ControlTheming::ThemeChildren(bool reenable) {
  SetColours(owner_, StyleTextColor(), StyleBackgroundColor());
  ThemeDescendants(*this, owner_, reenable);
  owner_->Refresh(true);
}

ThemedControlKind ControlTheming::KindOf(const wxWindow* child) const {
  for (const Owned& o : owned_) {
    if (o.window.get() == child) return o.kind;
  }
  return ThemedControlKind::None;
}

// Entries of destroyed controls stay in owned_ with a null reference, so its size alone could be
// too high.
std::size_t ControlTheming::OwnedCount() const {
  return static_cast<std::size_t>(
      std::count_if(owned_.begin(), owned_.end(), [](const Owned& o) { return o.window.get() != nullptr; }));
}

// --- dialogs ---------------------------------------------------------------------------

CVisualManagerDialog::CVisualManagerDialog(wxWindow* parent, wxWindowID id, long style) : theming_(this) {
  Create(parent, id, style);
}

bool CVisualManagerDialog::Create(wxWindow* parent, wxWindowID id, long style) {
  if (!wxPanel::Create(parent, id, wxDefaultPosition, wxDefaultSize, style)) return false;
  SetBackgroundColour(StyleBackgroundColor());
  SetForegroundColour(StyleTextColor());
  return true;
}

bool CVisualManagerDialog::CreateFromTemplate(wxWindow* parent, const wxString& templateName) {
  // Fills this existing object, so the panel must be default-constructed and not yet created.
  if (!wxXmlResource::Get()->LoadPanel(this, parent, templateName)) return false;
  lorvan_dialog(this, templateName.utf8_string());
  SetBackgroundColour(StyleBackgroundColor());
  SetForegroundColour(StyleTextColor());
  return true;
}

void CVisualManagerDialog::ApplyUiStyle(bool reenable) { theming_.ThemeChildren(reenable); }

ThemedDialog::ThemedDialog(wxWindow* parent, const wxString& templateName, const wxString& title, long style)
    : theming_(this) {
  Create(parent, templateName, title, style);
}

bool ThemedDialog::Create(wxWindow* parent, const wxString& templateName, const wxString& title, long style) {
  // Kept even when no layout is found: InitDialog passes the name to lorvan_dialog for dialogs
  // built in code too.
  template_ = templateName;
  SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
  wxXmlResource* res = wxXmlResource::Get();
  // Looks for the node first because LoadDialog logs an error for a missing one. If loading fails,
  // the plain dialog below is created instead; title and style count only there.
  fromTemplate_ = !templateName.empty() && res->GetResourceNode(templateName) != nullptr &&
                  res->LoadDialog(this, parent, templateName);
  if (!fromTemplate_ && !wxDialog::Create(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style)) {
    return false;
  }
  SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
  return true;
}

void ThemedDialog::InitDialog() {
  // Waits until now because a derived class adds its controls after the base constructor has run.
  // Later showings skip this step, so controls added after the first are themed only by
  // ApplyUiStyle.
  if (!prepared_) {
    prepared_ = true;
    if (!template_.empty()) lorvan_dialog(this, template_.utf8_string());
    theming_.ThemeChildren(false);
  }
  wxDialog::InitDialog();
}

void ThemedDialog::ApplyUiStyle(bool reenable) { theming_.ThemeChildren(reenable); }

}  // namespace lumavist::ui
