// Dialogs that paint themselves and their controls in the current style: the base of the
// camera dialogs the camera pane stacks (a panel) and of the program's modal dialogs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/weakref.h>

#include "ui/style_apply.h"

class wxListCtrl;
class wxRadioButton;

namespace lumavist::ui {

// The themed look a child control gets.
enum class ThemedControlKind { None, PushButton, CheckBox, RadioButton, GroupBox, SpinButton, ComboBox, Slider };

// Chosen by the control's exact class name (a subclass with class information of its own is
// another class and is left alone) and, for check boxes, its style: three-state boxes keep
// the plain look.
ThemedControlKind ClassifyThemedControl(std::string_view className, long style);

// Size of the check-box and radio-button glyph of the desktop theme.
wxSize ButtonGlyphSize(wxWindow* window);

// Widens a radio button to glyph + text + 4 logical pixels (never below what the toolkit
// needs); position and height unchanged.
void FitRadioToText(wxRadioButton* radio);

// The list header in the style's header colours (Office 2007 styles); default otherwise.
void ApplyHeaderStyle(wxListCtrl* list);

// The themed children of one dialog: each child gets its themed look once, later passes
// only recolour it.
class ControlTheming {
 public:
  explicit ControlTheming(wxWindow* owner) : owner_(owner) {}
  // One child: the slider re-enable pass, push-button colours, themed controls.
  void ThemeChildWindow(wxWindow* child, bool reenable);
  // Every descendant of the owner, and the dialog colours on the owner and all of them.
  void ThemeChildren(bool reenable);
  // The themed look a child was given (None when none).
  ThemedControlKind KindOf(const wxWindow* child) const;
  std::size_t OwnedCount() const;

 private:
  struct Owned {
    wxWeakRef<wxWindow> window;
    ThemedControlKind kind;
  };
  wxWindow* owner_;
  std::vector<Owned> owned_;
};

// Base of the camera dialogs: a panel in the style's background with every child themed.
// The camera pane runs ThemeChildren(false) after creating one; a style change runs
// ApplyUiStyle(true).
class CVisualManagerDialog : public wxPanel, public StyledWindow {
 public:
  CVisualManagerDialog() : theming_(this) {}
  explicit CVisualManagerDialog(wxWindow* parent, wxWindowID id = wxID_ANY, long style = wxTAB_TRAVERSAL);
  bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, long style = wxTAB_TRAVERSAL);
  // Builds the panel from the loaded layout resource `templateName` (XRC panel of that
  // name), then translates it. False when there is no such layout.
  bool CreateFromTemplate(wxWindow* parent, const wxString& templateName);

  void ThemeChildWindow(wxWindow* child, bool reenable) { theming_.ThemeChildWindow(child, reenable); }
  void ThemeChildren(bool reenable) { theming_.ThemeChildren(reenable); }
  void ApplyUiStyle(bool reenable) override;
  const ControlTheming& Theming() const { return theming_; }

 private:
  ControlTheming theming_;
};

// Base of the program's modal dialogs: built from its layout resource (an XRC dialog named
// by its template name) or by the derived class, translated by template name and themed
// when it is first shown, validating every descendant on OK.
class ThemedDialog : public wxDialog, public StyledWindow {
 public:
  ThemedDialog() : theming_(this) {}
  // Loads the layout `templateName` when the resources have it, else an empty dialog with
  // `title` for the derived class to fill.
  ThemedDialog(wxWindow* parent, const wxString& templateName, const wxString& title = wxString(),
               long style = wxDEFAULT_DIALOG_STYLE);
  bool Create(wxWindow* parent, const wxString& templateName, const wxString& title = wxString(),
              long style = wxDEFAULT_DIALOG_STYLE);
  const wxString& TemplateName() const { return template_; }
  bool FromTemplate() const { return fromTemplate_; }
  // Translation and theming, then the usual data transfer.
  void InitDialog() override;
  void ApplyUiStyle(bool reenable) override;
  const ControlTheming& Theming() const { return theming_; }

 private:
  ControlTheming theming_;
  wxString template_;
  bool fromTemplate_ = false;
  bool prepared_ = false;
};

}  // namespace lumavist::ui
