// Colour pickers: the colour button, its pop-up colour bar (which program code can also
// open with a listener of its own) and the colour dialog, with translated texts.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <wx/button.h>
#include <wx/colordlg.h>
#include <wx/popupwin.h>

namespace lumavist::ui {

// Told what happens in a colour bar opened by program code. The opener owns it; the bar
// holds it weakly, so a listener that goes away first is simply not called.
class IColorBarListener {
 public:
  virtual ~IColorBarListener() = default;
  virtual void OnColorChosen(const wxColour& colour) = 0;
  virtual void OnColorBarDestroyed() = 0;
  // True before the colour dialog opens, false after it closed.
  virtual void OnColorDialogShown(bool shown) = 0;
};

// The 40 colours of the palette, row by row.
const std::vector<wxColour>& StandardColourPalette();

struct ColorBarOptions {
  std::vector<wxColour> colours = StandardColourPalette();
  int columns = 10;
  bool automatic = false;  // an "automatic" (default colour) entry on top
  wxString automaticText;
  wxColour automaticColour = *wxBLACK;
  bool other = false;      // an "other colours" entry at the bottom, opening the colour dialog
  wxString otherText;
  bool standardDialog = false;  // the toolkit's plain colour dialog instead of ours
  wxColour current;             // marked in the grid
};

// The colour dialog: the toolkit's colour chooser, titled in the interface language.
class CMFCColorDialogEx : public wxColourDialog {
 public:
  CMFCColorDialogEx(wxWindow* parent, const wxColour& initial);
};

// Runs the colour dialog; the chosen colour, or nullopt when cancelled.
std::optional<wxColour> ChooseColour(wxWindow* parent, const wxColour& initial, bool standardDialog);

class CMFCColorPopupMenuEx;

// The grid of colours inside a pop-up.
class CMFCColorBarEx : public wxWindow {
 public:
  CMFCColorBarEx(CMFCColorPopupMenuEx* popup, const ColorBarOptions& options,
                 std::weak_ptr<IColorBarListener> listener);
  ~CMFCColorBarEx() override;

  // The item under a point: a colour index, kAutomatic, kOther or kNone.
  static constexpr int kNone = -1, kAutomatic = -2, kOther = -3;
  int HitTest(const wxPoint& point) const;
  wxRect ItemRect(int item) const;
  // Chooses an item as a click does.
  void ChooseItem(int item);
  const ColorBarOptions& Options() const { return options_; }

 private:
  void OnPaint(wxPaintEvent&);
  void Measure();
  CMFCColorPopupMenuEx* popup_;
  ColorBarOptions options_;
  std::weak_ptr<IColorBarListener> listener_;
  wxSize cell_;
  int hover_ = kNone;
  int rowHeight_ = 0;
};

// The pop-up holding a colour bar. It closes on a choice, on Escape and on a click outside
// it; `onChosen` receives a chosen colour once.
class CMFCColorPopupMenuEx : public wxPopupTransientWindow {
 public:
  CMFCColorPopupMenuEx(wxWindow* parent, const ColorBarOptions& options, std::weak_ptr<IColorBarListener> listener,
                       std::function<void(const wxColour&, bool automatic)> onChosen = {});
  CMFCColorBarEx* GetMenuBar() const { return bar_; }
  // Shows the pop-up with its top-left corner at a screen point.
  void ShowAt(const wxPoint& screen);
  void Choose(const wxColour& colour, bool automatic = false);
  bool IsClosing() const { return closing_; }
  // The bar is hidden (not closed) while the colour dialog runs.
  void SetInDialog(bool inDialog) { inDialog_ = inDialog; }
  // Closes the pop-up and destroys it once the toolkit is done with it.
  void Close();
  wxWindow* OwnerWindow() const { return GetParent(); }
  void SetDismissHandler(std::function<void()> handler) { onDismiss_ = std::move(handler); }

 protected:
  void OnDismiss() override;

 private:
  CMFCColorBarEx* bar_ = nullptr;
  std::function<void(const wxColour&, bool)> onChosen_;
  std::function<void()> onDismiss_;
  bool closing_ = false;
  bool inDialog_ = false;
  bool destroying_ = false;
};

// Opens a colour pop-up for program code at a screen point; the listener hears of the choice.
CMFCColorPopupMenuEx* ShowColorPopup(wxWindow* parent, const wxPoint& screen, const ColorBarOptions& options,
                                     std::weak_ptr<IColorBarListener> listener);

// A button showing a colour; a click opens the colour bar under it ("Default" automatic
// entry and "other colours" entry, 10 columns). A choice sends wxEVT_COLOURPICKER_CHANGED.
class CColorButton : public wxButton {
 public:
  CColorButton() = default;
  CColorButton(wxWindow* parent, wxWindowID id, const wxColour& automatic = *wxBLACK,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
  bool Create(wxWindow* parent, wxWindowID id, const wxColour& automatic = *wxBLACK,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

  void SetColor(const wxColour& colour);
  // The colour shown; the automatic colour when "Default" was chosen.
  wxColour GetColor() const { return colour_; }
  bool IsAutomatic() const { return automatic_; }
  wxColour GetAutomaticColor() const { return options_.automaticColour; }
  CMFCColorPopupMenuEx* Popup() const { return popup_; }
  // What a click does: opens the pop-up, or closes it when it is open.
  void TogglePopup();

 private:
  void UpdateSwatch();
  void OnChosen(const wxColour& colour, bool automatic);
  ColorBarOptions options_;
  wxColour colour_ = *wxBLACK;
  bool automatic_ = true;
  CMFCColorPopupMenuEx* popup_ = nullptr;
  bool swallowClick_ = false;
  wxDECLARE_DYNAMIC_CLASS(CColorButton);
};

}  // namespace lumavist::ui
