/*
 * Draws a column of tasks, plain texts and separators in one window, without child controls, and
 * reports clicks on tasks. SetRows replaces the rows; painting, hit testing and the best size all
 * add up RowHeight from the top, so they agree on where a row lies. Mouse movement sets hot_,
 * which paints that task underlined, and releasing the left button passes the row to Activate,
 * which calls onCommand_.
 */
#include "camerapane/camera_task_list.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "ui/ui_style.h"

namespace lumavist::camerapane {
namespace {

// A small camera: body, lens and viewfinder bump.
constexpr const char* kCameraIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<path d="M5 3.5h6l1 1.5h2a1 1 0 0 1 1 1v6.5a1 1 0 0 1-1 1H2a1 1 0 0 1-1-1V6a1 1 0 0 1 1-1h2z" fill="#4a6c8c"/>
<circle cx="8" cy="9" r="3" fill="#ffffff"/><circle cx="8" cy="9" r="1.8" fill="#2d4a66"/>
<rect x="2.5" y="6.2" width="2" height="1.2" fill="#c8d6e4"/></svg>)";

// Sizes in device-independent pixels, passed through FromDIP at each use so that they follow the
// display's scale.
constexpr int kSeparatorHeight = 7;
constexpr int kMargin = 6;
constexpr int kIconGap = 6;

}  // namespace

CameraTaskList::CameraTaskList(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS) {
  // wxAutoBufferedPaintDC requires this style: the paint handler fills the whole area itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  icon_ = wxBitmapBundle::FromSVG(kCameraIcon, FromDIP(wxSize(16, 16)));
  Bind(wxEVT_PAINT, &CameraTaskList::OnPaint, this);
  Bind(wxEVT_MOTION, &CameraTaskList::OnMotion, this);
  Bind(wxEVT_LEAVE_WINDOW, &CameraTaskList::OnLeave, this);
  Bind(wxEVT_LEFT_UP, &CameraTaskList::OnLeftUp, this);
}

void CameraTaskList::SetRows(std::vector<CameraListRow> rows) {
  rows_ = std::move(rows);
  // The old index may lie beyond the new rows or point at another task.
  hot_ = -1;
  InvalidateBestSize();
  // The height is pinned to the sum of the rows, while -1 leaves the width to the layout.
  SetMinSize(wxSize(-1, DoGetBestClientSize().y));
  Refresh();
}

// The caller must pass a valid row. With a 15-pixel font at normal scale a text row is max(15, 16)
// + 6 = 22 pixels high and a separator 7.
int CameraTaskList::RowHeight(int row) const {
  if (rows_[static_cast<std::size_t>(row)].kind == CameraListRow::Kind::Separator) return FromDIP(kSeparatorHeight);
  return std::max(GetCharHeight(), FromDIP(16)) + FromDIP(6);
}

wxRect CameraTaskList::RowRect(int row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return {};
  int y = 0;
  for (int i = 0; i < row; ++i) y += RowHeight(i);
  return {0, y, GetClientSize().x, RowHeight(row)};
}

// Only y counts. A row owns its top edge but not its bottom one: with heights 22, 7 and 22, y = 22
// is row 1, y = 29 is row 2 and y = 51 gives -1.
int CameraTaskList::RowAt(const wxPoint& point) const {
  int y = 0;
  for (int i = 0; static_cast<std::size_t>(i) < rows_.size(); ++i) {
    const int h = RowHeight(i);
    if (point.y >= y && point.y < y + h) return i;
    y += h;
  }
  return -1;
}

wxSize CameraTaskList::DoGetBestClientSize() const {
  int h = 0;
  for (int i = 0; static_cast<std::size_t>(i) < rows_.size(); ++i) h += RowHeight(i);
  return {FromDIP(120), h};
}

// Returns true only if the command was passed on; a -1 from RowAt, another kind of row, command 0
// or an unset callback does nothing.
bool CameraTaskList::Activate(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return false;
  const CameraListRow& r = rows_[static_cast<std::size_t>(row)];
  if (r.kind != CameraListRow::Kind::Task || r.command == 0 || !onCommand_) return false;
  onCommand_(r.command);
  return true;
}

void CameraTaskList::SetHot(int row) {
  if (row >= 0 && rows_[static_cast<std::size_t>(row)].kind != CameraListRow::Kind::Task) row = -1;
  // Mouse movement arrives constantly, so the cursor and the painting are touched only when the
  // hot row changes.
  if (row == hot_) return;
  hot_ = row;
  SetCursor(row >= 0 ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
  Refresh();
}

void CameraTaskList::OnMotion(wxMouseEvent& event) { SetHot(RowAt(event.GetPosition())); }
void CameraTaskList::OnLeave(wxMouseEvent&) { SetHot(-1); }
void CameraTaskList::OnLeftUp(wxMouseEvent& event) {
  event.Skip();
  Activate(RowAt(event.GetPosition()));
}

void CameraTaskList::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const ui::StylePalette& palette = ui::CurrentStylePalette();
  const wxColour background = ui::ToWxColour(palette.taskBackground);
  // The style may give no valid task background; the parent's colour then takes its place.
  dc.SetBackground(wxBrush(background.IsOk() ? background : GetParent()->GetBackgroundColour()));
  dc.Clear();
  // One text colour for every task, normal and hot: the link colour, or on a dark style its text colour.
  wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_HOTLIGHT);
  if (background.IsOk() && background.GetLuminance() < 0.5) text = ui::ToWxColour(palette.text);
  const wxColour separator = wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW);
  const wxBitmap icon = icon_.GetBitmapFor(this);
  const int width = GetClientSize().x;
  int y = 0;
  for (int i = 0; static_cast<std::size_t>(i) < rows_.size(); ++i) {
    const CameraListRow& row = rows_[static_cast<std::size_t>(i)];
    const int h = RowHeight(i);
    if (row.kind == CameraListRow::Kind::Separator) {
      dc.SetPen(wxPen(separator));
      dc.DrawLine(FromDIP(kMargin), y + h / 2, width - FromDIP(kMargin), y + h / 2);
    } else {
      int x = FromDIP(kMargin);
      // A fresh copy for each row, so the underline of the hot task doesn't carry over to the
      // next.
      wxFont font = GetFont();
      if (row.kind == CameraListRow::Kind::Task) {
        if (icon.IsOk()) dc.DrawBitmap(icon, x, y + (h - icon.GetLogicalHeight()) / 2, true);
        x += FromDIP(16) + FromDIP(kIconGap);
        if (i == hot_) font.SetUnderlined(true);
        dc.SetTextForeground(text);
      } else {
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
      }
      dc.SetFont(font);
      // Cuts long labels at the right margin; the max keeps the width from going negative in a
      // very narrow window. The region must be removed after the text, since wxWidgets intersects
      // a new one with the one in force.
      dc.SetClippingRegion(x, y, std::max(width - x - FromDIP(kMargin), 0), h);
      dc.DrawText(row.label, x, y + (h - dc.GetCharHeight()) / 2);
      dc.DestroyClippingRegion();
    }
    y += h;
  }
}

}  // namespace lumavist::camerapane
