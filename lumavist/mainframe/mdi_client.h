// The MDI client area of the main frame: its background in the style's colours, the tab
// groups' automatic tab colours that turn grey in the dark style, and the translated tool
// tips of each group's scroll and close buttons.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <wx/defs.h>
#include <wx/aui/auibook.h>
#include <wx/aui/tabmdi.h>

#include "ui/style_apply.h"
#include "ui/ui_style.h"

class wxAuiTabCtrl;

namespace lumavist::mainframe {

// The tab colours of the groups in the dark style, in order.
inline constexpr std::array<ui::Colorref, 4> kDarkTabColors = {0x303030, 0x505050, 0x404040, 0x606060};
// The automatic tab colours a group starts with (and gets back when its colours are emptied).
inline constexpr std::array<ui::Colorref, 8> kDefaultTabColors = {
    ui::Rgb(148, 175, 255), ui::Rgb(255, 213, 112), ui::Rgb(178, 217, 132), ui::Rgb(255, 167, 152),
    ui::Rgb(194, 165, 230), ui::Rgb(128, 214, 214), ui::Rgb(240, 176, 214), ui::Rgb(214, 204, 160)};

// What a group's automatic colours become when the style is (not) dark: a colour is grey
// when its three bytes are equal. All grey and not dark: emptied (the defaults return);
// some not grey and dark: the four dark colours; otherwise they stay.
enum class TabColorChange { Keep, Defaults, Dark };
TabColorChange DecideTabGroupColors(const std::vector<ui::Colorref>& colors, bool dark);

// The tab art of the document tabs: each tab's face in its group's automatic colour, by the
// tab's place in the group.
class TabGroupArt final : public ui::StyleTabArt {
 public:
  explicit TabGroupArt(const ui::StylePalette& palette);
  wxAuiTabArt* Clone() override;
  const std::vector<ui::Colorref>& AutoColors() const { return colors_; }
  // An empty list brings the default colours back.
  void SetAutoColors(std::vector<ui::Colorref> colors);

 protected:
  std::optional<wxColour> TabFace(const wxAuiNotebookPage& page, wxWindow* wnd) const override;

 private:
  std::vector<ui::Colorref> colors_;
};

// The colour the empty client area shows: the style's own where it paints the area (the
// Office styles), else the desktop's application-workspace colour.
wxColour MdiClientBackground(const ui::StylePalette& palette);

// Applies the decision above to one tab group.
void ApplyTabGroupColors(wxAuiTabCtrl* group);

class MdiClientWindow final : public wxAuiMDIClientWindow, public ui::StyledWindow {
 public:
  explicit MdiClientWindow(wxAuiMDIParentFrame* parent);

  // The client's tab groups (one per group of tabs).
  std::vector<wxAuiTabCtrl*> TabGroups() const;
  // Every group's scroll and close buttons get the translated tips.
  void TranslateTabGroupButtons();
  // The tip a group's button shows; empty for a point on no button of that group.
  wxString ButtonTipAt(wxAuiTabCtrl* group, const wxPoint& point) const;
  // After the groups changed (a window came, a group was made, a tab moved): colours and tips.
  void RefreshTabGroups();

  void ApplyUiStyle(bool reenable) override;

 private:
  void PaintBackground();
  struct Tips {
    wxString left, right, close;
  };
  // Shared with the groups' handlers, which may outlive the client's members while the
  // toolkit destroys the groups.
  std::shared_ptr<std::map<wxAuiTabCtrl*, Tips>> tips_ = std::make_shared<std::map<wxAuiTabCtrl*, Tips>>();
};

}  // namespace lumavist::mainframe
