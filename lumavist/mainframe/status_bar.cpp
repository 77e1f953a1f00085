/*
 * Shows the frame's status panes and passes clicks on them to others. A layout installs the panes,
 * after which callers address them by id; texts, icons and progress are stored by id and turned
 * into field indexes when used. Changes that affect the room a pane needs lead to a new width
 * calculation, and painting reads the same stored state when the base class asks for a field.
 * Mouse clicks are resolved to a pane id and posted, not handled here.
 */
#include "mainframe/status_bar.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "shell_message.h"
#include "ui/dpi.h"

namespace lumavist::mainframe {

CMFCStatusBarMoreClick::CMFCStatusBarMoreClick(wxWindow* parent, wxWindowID id)
    : wxStatusBar(parent, id, wxSTB_DEFAULT_STYLE & ~wxSTB_SHOW_TIPS) {
  SetMinHeight(ui::ScaleY(16) + 6);
  Bind(wxEVT_LEFT_DCLICK, &CMFCStatusBarMoreClick::OnLeftDoubleClick, this);
  Bind(wxEVT_RIGHT_UP, &CMFCStatusBarMoreClick::OnRightUp, this);
  // The stretching pane depends on the client width, so a resize recomputes the widths; Skip lets
  // the base class do its own size handling as well.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    ApplyWidths();
    event.Skip();
  });
}

// The 4 extra pixels are the 2 before the icon, where it is drawn, and 2 after it: a 16 pixel icon
// takes 20. Layout, drawing and the text rectangle share this value, so they agree.
int CMFCStatusBarMoreClick::IconRoom(int id) const {
  const auto it = icons_.find(id);
  return it == icons_.end() ? 0 : it->second.GetBitmapFor(this).GetLogicalWidth() + 4;
}

int CMFCStatusBarMoreClick::NeededWidth(int index) const {
  const int id = panes_[static_cast<std::size_t>(index)].id;
  // The text 2 pixels in with as much room after it, inside the field's borders; a pane
  // without a text keeps some room, so it stays in sight for a click.
  const int text = GetStatusText(index).empty() ? std::min(panes_[static_cast<std::size_t>(index)].width, FromDIP(48))
                                                : TextWidth(GetStatusText(index)) + 4;
  int need = IconRoom(id) + 2 * GetBorderX() + text;
  // The size grip covers the end of the last field, so that pane needs the grip's width on top.
  if (index + 1 == static_cast<int>(panes_.size()) && ShowsSizeGrip()) need += GetSizeGripRect().width;
  return need;
}

void CMFCStatusBarMoreClick::ApplyWidths() {
  if (panes_.empty()) return;
  const int count = static_cast<int>(panes_.size());
  std::vector<int> widths(panes_.size()), needs(panes_.size());
  int fixed = 0;
  for (int i = 0; i < count; ++i) {
    needs[i] = NeededWidth(i);
    widths[i] = std::max(panes_[i].width, needs[i]);
    if (!panes_[i].stretch) fixed += widths[i];
  }
  const int room = GetClientSize().x - 2 * GetBorderX();
  int total = 0;
  for (int i = 0; i < count; ++i) {
    if (panes_[i].stretch) widths[i] = std::max(widths[i], room - fixed);
    total += widths[i];
  }
  std::vector<int> order;
  for (int i = 0; i < count; ++i)
    if (panes_[i].stretch) order.push_back(i);
  for (int i = count - 1; i >= 0; --i)
    if (!panes_[i].stretch) order.push_back(i);
  // Example: A (width 100, need 60), a stretching S (200, need 80) and B (50, need 70) start at
  // 100, 200 and 70. With room 300 the excess is 70, and S gives it all, ending at 130. With room
  // 200 the excess is 170: S gives 120, B has nothing to spare, A gives 40, and the last 10 pixels
  // stay over the edge because no pane goes below its need.
  for (int i : order) {
    const int give = std::min(total - room, widths[i] - needs[i]);
    if (give <= 0) continue;
    widths[i] -= give;
    total -= give;
  }
  SetStatusWidths(count, widths.data());
}

wxRect CMFCStatusBarMoreClick::PaneTextRect(int id) const {
  wxRect field;
  const int i = PaneIndex(id);
  if (i < 0 || !GetFieldRect(i, field)) return {};
  const int icon = IconRoom(id);
  field.x += icon;
  field.width -= icon;
  if (i + 1 == static_cast<int>(panes_.size()) && ShowsSizeGrip()) field.width -= GetSizeGripRect().width;
  return field;
}

void CMFCStatusBarMoreClick::SetPanes(const std::vector<StatusPaneSpec>& panes,
                                      const std::function<wxString(const char*)>& translate) {
  panes_ = panes;
  // Icons and progress belong to the old layout and must be set again; texts_ survives, so a pane
  // that returns shows its last text.
  icons_.clear();
  progress_.clear();
  std::vector<int> styles;
  for (const StatusPaneSpec& p : panes_) {
    styles.push_back(wxSB_RAISED);
    if (p.clearText) texts_[p.id].clear();
    // Runs after the clearing, so a layout text wins when a pane has both.
    if (p.textKey) texts_[p.id] = translate ? translate(p.textKey) : wxString(p.textKey);
  }
  const int count = static_cast<int>(panes_.size());
  // The field count has to match before styles, widths and texts are set by index.
  SetFieldsCount(count);
  if (count) SetStatusStyles(count, styles.data());
  ApplyWidths();
  for (int i = 0; i < count; ++i) SetStatusText(texts_[panes_[i].id], i);
  // Needed widths are measured from the texts the fields show, so they are computed again now that
  // the new ones are in.
  ApplyWidths();
  Refresh();
}

int CMFCStatusBarMoreClick::PaneIndex(int id) const {
  for (std::size_t i = 0; i < panes_.size(); ++i)
    if (panes_[i].id == id) return static_cast<int>(i);
  return -1;
}

void CMFCStatusBarMoreClick::SetPaneText(int id, const wxString& text) {
  // Stored even when the layout lacks the pane, so a later SetPanes can show it.
  texts_[id] = text;
  const int i = PaneIndex(id);
  if (i < 0 || GetStatusText(i) == text) return;
  SetStatusText(text, i);
  // A text longer than its pane widens it (a shorter one leaves the widths alone until the
  // next layout or resize, so the bar does not jump).
  if (TextWidth(text) + 2 > PaneTextRect(id).width) ApplyWidths();
}

wxString CMFCStatusBarMoreClick::PaneText(int id) const {
  const int i = PaneIndex(id);
  return i >= 0 ? GetStatusText(i) : wxString();
}

void CMFCStatusBarMoreClick::SetPaneIcon(int id, const wxBitmapBundle& icon) {
  if (icon.IsOk())
    icons_[id] = icon;
  else
    icons_.erase(id);
  // The icon's room is part of the needed width, so adding or removing one can move the other
  // panes.
  ApplyWidths();
  RefreshPane(id);
}

bool CMFCStatusBarMoreClick::HasPaneIcon(int id) const { return icons_.count(id) != 0; }

void CMFCStatusBarMoreClick::SetPaneProgress(int id, const ProgressPane& progress) {
  progress_[id] = progress;
  SetPaneText(id, progress.text);
  // SetPaneText returns early when the text is unchanged, so a bar that only moved needs this
  // repaint.
  RefreshPane(id);
}

// The pointer refers into the map and is valid until SetPanes clears it.
const ProgressPane* CMFCStatusBarMoreClick::PaneProgress(int id) const {
  const auto it = progress_.find(id);
  return it == progress_.end() ? nullptr : &it->second;
}

int CMFCStatusBarMoreClick::PaneIdAt(const wxPoint& point) const {
  for (std::size_t i = 0; i < panes_.size(); ++i) {
    wxRect rect;
    if (GetFieldRect(static_cast<int>(i), rect) && rect.Contains(point)) return panes_[i].id;
  }
  // 0 means no pane, and both click handlers ignore it, so a pane that should react needs a
  // nonzero id.
  return 0;
}

int CMFCStatusBarMoreClick::TextWidth(const wxString& text) const { return GetTextExtent(text).x; }

void CMFCStatusBarMoreClick::RefreshPane(int id) {
  wxRect rect;
  if (const int i = PaneIndex(id); i >= 0 && GetFieldRect(i, rect)) RefreshRect(rect);
}

void CMFCStatusBarMoreClick::DrawFieldText(wxDC& dc, const wxRect& rect, int i, int textHeight) {
  if (i < 0 || i >= static_cast<int>(panes_.size()) || rect.IsEmpty()) return;
  const int id = panes_[i].id;
  wxRect textRect = rect;
  if (const auto it = icons_.find(id); it != icons_.end()) {
    const wxBitmap bitmap = it->second.GetBitmapFor(this);
    dc.DrawBitmap(bitmap, rect.x + 2, rect.y + (rect.height - bitmap.GetLogicalHeight()) / 2, true);
    const int shift = IconRoom(id);
    textRect.x += shift;
    textRect.width -= shift;
  }
  const wxString text = GetStatusText(i);
  const auto bar = progress_.find(id);
  // A range of 0 or less falls through to the plain text, which also avoids dividing by zero. The
  // position is clamped to the range: 30 of 120 in a 200 pixel pane fills 50 pixels, and 150 of
  // 120 fills all 200.
  if (bar != progress_.end() && bar->second.on && bar->second.range > 0) {
    // The bar fills the pane; the text goes over it, centred.
    const int filled =
        textRect.width * std::clamp(bar->second.position, 0, bar->second.range) / bar->second.range;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
    dc.DrawRectangle(textRect.x, textRect.y, filled, textRect.height);
    if (!text.empty()) {
      dc.SetTextForeground(GetForegroundColour().IsOk() ? GetForegroundColour()
                                                        : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT));
      dc.DrawLabel(text, textRect, wxALIGN_CENTER);
    }
    return;
  }
  if (text.empty()) return;
  // Cuts a text that is too long at the pane's edge, so it can't run into the next field.
  wxDCClipper clip(dc, textRect);
  dc.DrawText(text, textRect.x + 2, textRect.y + (textRect.height - textHeight) / 2);
}

void CMFCStatusBarMoreClick::OnLeftDoubleClick(wxMouseEvent& event) {
  const int id = PaneIdAt(event.GetPosition());
  if (id == 0 || !GetParent()) return;
  // The pane's own id as a command to the frame, which maps it to the command it runs.
  auto* command = new wxCommandEvent(wxEVT_MENU, id);
  command->SetEventObject(this);
  // QueueEvent takes ownership of the event and returns at once; the command runs after this click
  // has been handled.
  GetParent()->GetEventHandler()->QueueEvent(command);
}

void CMFCStatusBarMoreClick::OnRightUp(wxMouseEvent& event) {
  const int id = PaneIdAt(event.GetPosition());
  if (id == 0 || !owner_) return;
  shell::PostShellMessage(owner_, kMsgStatusPaneMenu, static_cast<WPARAM>(id),
                          PackPanePoint(event.GetPosition().x, event.GetPosition().y));
}

}  // namespace lumavist::mainframe
