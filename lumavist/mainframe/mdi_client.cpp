/*
 * Keeps the document tab area in step with the current UI style and language. RefreshTabGroups is
 * the common path: construction, a page change, the end of a tab drag and a style switch all run
 * it to recolour each group and renew its button tips. A group's colours live in its own
 * TabGroupArt, while the tips live in a map keyed by group pointer that the groups' event handlers
 * share. The art must therefore be a TabGroupArt before a refresh can recolour anything.
 */
#include "mainframe/mdi_client.h"

#include <algorithm>

#include <wx/aui/auibook.h>
#include <wx/aui/framemanager.h>
#include <wx/settings.h>

#include "ui/ui_text.h"

namespace lumavist::mainframe {
namespace {

bool IsGrey(ui::Colorref c) {
  // Red is in the lowest byte: 0x505050 is grey, while Rgb(148, 175, 255) is not.
  const unsigned r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return r == g && g == b;
}

}  // namespace

TabColorChange DecideTabGroupColors(const std::vector<ui::Colorref>& colors, bool dark) {
  // An empty list counts as all grey. The dark colours are grey themselves, so repeating the
  // decision in the dark style gives Keep, and leaving that style gives Defaults.
  const bool allGrey = std::all_of(colors.begin(), colors.end(), IsGrey);
  if (allGrey) return dark ? TabColorChange::Keep : TabColorChange::Defaults;
  return dark ? TabColorChange::Dark : TabColorChange::Keep;
}

TabGroupArt::TabGroupArt(const ui::StylePalette& palette)
    : StyleTabArt(palette), colors_(kDefaultTabColors.begin(), kDefaultTabColors.end()) {}

// The copy takes colors_ along, so a group given a clone starts with the colours of the art it
// came from.
wxAuiTabArt* TabGroupArt::Clone() { return new TabGroupArt(*this); }

void TabGroupArt::SetAutoColors(std::vector<ui::Colorref> colors) {
  // Keeps colors_ from becoming empty, since TabFace divides by its size.
  if (colors.empty()) colors.assign(kDefaultTabColors.begin(), kDefaultTabColors.end());
  colors_ = std::move(colors);
}

std::optional<wxColour> TabGroupArt::TabFace(const wxAuiNotebookPage& page, wxWindow* wnd) const {
  auto* group = dynamic_cast<wxAuiTabCtrl*>(wnd);
  const int index = group ? group->GetIdxFromWindow(page.window) : wxNOT_FOUND;
  if (colors_.empty() || index == wxNOT_FOUND) return StyleTabArt::TabFace(page, wnd);
  // Colours repeat by position: with the eight defaults, the tab at index 9 gets colour 9 % 8 = 1.
  // Moving a tab can therefore change its colour.
  const wxColour colour = ui::ToWxColour(colors_[static_cast<std::size_t>(index) % colors_.size()]);
  // The tabs behind the active one a shade darker.
  return page.active ? colour : colour.ChangeLightness(88);
}

wxColour MdiClientBackground(const ui::StylePalette& palette) {
  if (palette.office2007()) return ui::ToWxColour(palette.barFace);
  return wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE);
}

void ApplyTabGroupColors(wxAuiTabCtrl* group) {
  auto* art = group ? dynamic_cast<TabGroupArt*>(group->GetArtProvider()) : nullptr;
  if (!art) return;
  switch (DecideTabGroupColors(art->AutoColors(), ui::ObsidianBlack())) {
    // Returning here also skips the repaint, so frequent refreshes cost little.
    case TabColorChange::Keep: return;
    case TabColorChange::Defaults: art->SetAutoColors({}); break;
    case TabColorChange::Dark: art->SetAutoColors({kDarkTabColors.begin(), kDarkTabColors.end()}); break;
  }
  group->Refresh();
}

MdiClientWindow::MdiClientWindow(wxAuiMDIParentFrame* parent) : wxAuiMDIClientWindow(parent) {
  SetArtProvider(new TabGroupArt(ui::CurrentStylePalette()));
  PaintBackground();
  // A tab dragged into another group, or into a new one.
  Bind(wxEVT_AUINOTEBOOK_END_DRAG, [this](wxAuiNotebookEvent& event) {
    event.Skip();
    // This handler runs before the notebook's own, which Skip lets through to move the tab; the
    // refresh waits until that is done and a new group exists.
    CallAfter([this] { RefreshTabGroups(); });
  });
  Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, [this](wxAuiNotebookEvent& event) {
    event.Skip();
    RefreshTabGroups();
  });
  RefreshTabGroups();
}

std::vector<wxAuiTabCtrl*> MdiClientWindow::TabGroups() const {
  std::vector<wxAuiTabCtrl*> groups;
  for (wxWindow* child : GetChildren())
    if (auto* group = dynamic_cast<wxAuiTabCtrl*>(child); group && !child->IsBeingDeleted()) groups.push_back(group);
  return groups;
}

void MdiClientWindow::TranslateTabGroupButtons() {
  const Tips texts{ui::UiText("ids_scrleft"), ui::UiText("ids_scrright"), ui::UiText("ids_close")};
  const std::vector<wxAuiTabCtrl*> groups = TabGroups();
  // Stale keys must go: a new group created at an old address would pass for known and get no
  // handlers.
  std::erase_if(*tips_, [&groups](const auto& entry) {
    return std::find(groups.begin(), groups.end(), entry.first) == groups.end();
  });
  for (wxAuiTabCtrl* group : groups) {
    // Read before the assignment below creates the entry; the texts are renewed on each call, the
    // handlers bound once.
    const bool known = tips_->contains(group);
    (*tips_)[group] = texts;
    if (known) continue;
    // The group's own motion handler sets the tabs' tips (or none) first; a button's tip
    // goes on after it.
    group->Bind(wxEVT_MOTION, [this, group](wxMouseEvent& event) {
      event.Skip();
      const wxPoint point = event.GetPosition();
      CallAfter([this, group, point] {
        // The group may have been destroyed before this deferred call runs.
        if (!tips_->contains(group)) return;
        const wxString tip = ButtonTipAt(group, point);
        if (!tip.empty() && group->GetToolTipText() != tip) group->SetToolTip(tip);
      });
    });
    // Captures the shared map, not the client. Destroy events of child windows can propagate here,
    // hence the window check.
    group->Bind(wxEVT_DESTROY, [tips = tips_, group](wxWindowDestroyEvent& event) {
      event.Skip();
      if (event.GetWindow() == group) tips->erase(group);
    });
  }
}

wxString MdiClientWindow::ButtonTipAt(wxAuiTabCtrl* group, const wxPoint& point) const {
  const auto it = tips_->find(group);
  wxAuiTabContainerButton* button = nullptr;
  if (it == tips_->end() || !group->ButtonHitTest(point.x, point.y, &button) || !button) return wxString();
  switch (button->id) {
    case wxAUI_BUTTON_LEFT: return it->second.left;
    case wxAUI_BUTTON_RIGHT: return it->second.right;
    case wxAUI_BUTTON_CLOSE: return it->second.close;
    default: return wxString();
  }
}

void MdiClientWindow::RefreshTabGroups() {
  for (wxAuiTabCtrl* group : TabGroups()) ApplyTabGroupColors(group);
  TranslateTabGroupButtons();
}

void MdiClientWindow::PaintBackground() {
  // The empty area is the notebook's own layout background.
  const wxColour colour = MdiClientBackground(ui::CurrentStylePalette());
  SetBackgroundColour(colour);
  if (wxAuiManager* layout = wxAuiManager::GetManager(this)) {
    layout->GetArtProvider()->SetColour(wxAUI_DOCKART_BACKGROUND_COLOUR, colour);
    layout->Update();
  }
  Refresh();
}

void MdiClientWindow::ApplyUiStyle(bool) {
  // Each group keeps its colours across the new art; then the dark rule applies to them.
  std::map<wxAuiTabCtrl*, std::vector<ui::Colorref>> kept;
  // Colours are saved by value because the new art replaces the groups' old art objects.
  // Afterwards each group's art is fetched again, as a pointer kept from before would dangle.
  for (wxAuiTabCtrl* group : TabGroups())
    if (auto* art = dynamic_cast<TabGroupArt*>(group->GetArtProvider())) kept[group] = art->AutoColors();
  SetArtProvider(new TabGroupArt(ui::CurrentStylePalette()));
  for (const auto& [group, colors] : kept)
    if (auto* art = dynamic_cast<TabGroupArt*>(group->GetArtProvider())) art->SetAutoColors(colors);
  RefreshTabGroups();
  PaintBackground();
}

}  // namespace lumavist::mainframe
