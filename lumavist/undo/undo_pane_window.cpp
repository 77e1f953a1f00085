/*
 * Shows the undo history as a list with check boxes and a tool bar, and turns clicks, commands and
 * drags into calls on the `UndoHistories` object it was given. Control runs in a circle: input
 * goes to the histories, which drive the list back through the `UndoPane` methods, so the pane
 * holds no undo state beyond the text and marks of its lines. `updating_` breaks that circle while
 * the pane changes the list itself. The constructor registers the pane only once the list exists,
 * and the destructor takes the registration back.
 */
#include "undo/undo_pane_window.h"

#include <algorithm>
#include <utility>

#include <wx/artprov.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>
#include <wx/listctrl.h>
#include <wx/renderer.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

#include "ui/ui_text.h"

namespace lumavist::undo {

// An empty result means no file could be made, and `OnBeginDrag` then starts no drag. The size
// test comes before `Header()` is read, so a block too short for an info header is never
// interpreted.
std::vector<std::uint8_t> BmpFileOfBlock(const image::PackedDib& block) {
  if (!block || block.size() < image::kInfoHeaderSize) return {};
  const std::uint32_t bits = block.Header().biBitCount;
  // The pixels follow the file header, the info header and the palette. With a 40-byte info header
  // and a 1024-byte palette this gives 14 + 40 + 1024 = 1078.
  const std::uint32_t offBits = 14 + static_cast<std::uint32_t>(image::kInfoHeaderSize) + image::PaletteBytes(bits);
  const std::uint64_t total = 14 + static_cast<std::uint64_t>(block.size());
  // The file header stores the total in 32 bits; the sum is made in 64 bits so that a block too
  // large is refused instead of wrapping to a small number.
  if (total > 0xFFFFFFFFull) return {};
  // The bytes start as zero, and the reserved ones at 6 to 9 are left that way.
  std::vector<std::uint8_t> out(14);
  // Writes the low byte first, as the BMP format wants, whatever the machine's byte order: 1078
  // (0x436) becomes 36 04 00 00.
  const auto put32 = [&out](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<std::uint32_t>(total));
  put32(10, offBits);
  out.insert(out.end(), block.data(), block.data() + block.size());
  return out;
}

namespace {
const wxSize kToolPictureSize(16, 16);
}  // namespace

UndoPaneWindow::UndoPaneWindow(wxWindow* parent, wxWindowID id, UndoHistories& histories)
    : CDockablePaneEx(parent, id), histories_(histories) {
  tools_ = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT | wxTB_NODIVIDER);
  tools_->SetToolBitmapSize(kToolPictureSize);
  // The theme's vector pictures cost some 25 ms: the program makes this pane when it is first shown.
  const auto art = [](const wxArtID& id) { return wxArtProvider::GetBitmap(id, wxART_TOOLBAR, kToolPictureSize); };
  tools_->AddTool(kCmdUndoBackward, ui::UiText("ids_backward"), art(wxART_GO_BACK), ui::UiText("ids_backward"));
  tools_->AddTool(kCmdUndoForward, ui::UiText("ids_forward"), art(wxART_GO_FORWARD), ui::UiText("ids_forward"));
  tools_->AddSeparator();
  tools_->AddTool(kCmdUndoOpenCopy, ui::UiText("ids_urtoolbarcopy"), art(wxART_COPY), ui::UiText("ids_urtoolbarcopy"));
  tools_->AddTool(kCmdUndoRemove, ui::UiText("ids_remove"), art(wxART_DELETE), ui::UiText("ids_remove"));
  // Has to come after the last `AddTool`, since it lays out the tools added so far.
  tools_->Realize();

  list_ = new wxListCtrl(this, 1, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_HRULES | wxLC_VRULES);
  list_->EnableCheckBoxes(true);
  list_->AppendColumn(ui::UiText("ids_current"), wxLIST_FORMAT_CENTRE);
  list_->AppendColumn(ui::UiText("ids_index"), wxLIST_FORMAT_CENTRE);
  list_->AppendColumn(ui::UiText("ids_urimploperation"), wxLIST_FORMAT_LEFT);

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(tools_, 0, wxEXPAND);
  sizer->Add(list_, 1, wxEXPAND);
  SetSizer(sizer);
  SizeColumns();
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    // Passes the event on, so that the sizer still lays out the tool bar and the list.
    e.Skip();
    SizeColumns();
  });

  for (std::int32_t cmd : {kCmdUndoBackward, kCmdUndoForward, kCmdUndoOpenCopy, kCmdUndoRemove}) {
    // `cmd` is captured by value because the handlers outlive the loop.
    Bind(wxEVT_TOOL, [this, cmd](wxCommandEvent&) { RunCommand(cmd); }, cmd);
    Bind(wxEVT_UPDATE_UI, [this, cmd](wxUpdateUIEvent& e) { e.Enable(CommandEnabled(cmd)); }, cmd);
  }
  list_->Bind(wxEVT_LIST_ITEM_CHECKED, &UndoPaneWindow::OnChecked, this);
  list_->Bind(wxEVT_LIST_ITEM_UNCHECKED, &UndoPaneWindow::OnChecked, this);
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) { histories_.SelectUndoEntry(static_cast<std::int32_t>(e.GetIndex())); });
  list_->Bind(wxEVT_LIST_BEGIN_DRAG, &UndoPaneWindow::OnBeginDrag, this);
  // Which child shows the lines is known once the list has its size: listen on all.
  for (wxWindow* part : list_->GetChildren())
    part->Bind(wxEVT_RIGHT_DOWN, [this, part](wxMouseEvent& e) {
      e.Skip();
      if (part == LineArea()) RightClickAt(e.GetPosition());
    });

  histories_.SetPane(this);
  // The pane can be made after a history is already being shown, so it asks for that one at once
  // to fill its list.
  histories_.ShowUndoHistory(histories_.ShownOwner());
}

// The histories keep a plain pointer to the pane, which must not outlast it.
UndoPaneWindow::~UndoPaneWindow() { histories_.SetPane(nullptr); }

void UndoPaneWindow::SizeColumns() {
  // Columns 0 and 1 fit their titles (at least 24 pixels); the name takes the rest.
  const double scale = GetDPIScaleFactor();
  // The minimum grows with the display scale: 24 becomes 36 at 150 %. The title's width gets 6
  // pixels of padding.
  const int first = std::max(static_cast<int>(24 * scale), list_->GetTextExtent(ui::UiText("ids_current")).x + 6);
  const int second = std::max(static_cast<int>(24 * scale), list_->GetTextExtent(ui::UiText("ids_index")).x + 6);
  const int rest = list_->GetClientSize().x - first - second - 4;
  list_->SetColumnWidth(0, first);
  list_->SetColumnWidth(1, second);
  // Before the list has its real size the remainder can be zero or negative; a fixed width then
  // stands in until the next size event.
  list_->SetColumnWidth(2, rest > 0 ? rest : static_cast<int>(128 * scale));
}

std::vector<std::int32_t> UndoPaneWindow::SelectedLines() const {
  std::vector<std::int32_t> lines;
  for (long i = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i != -1;
       i = list_->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    lines.push_back(static_cast<std::int32_t>(i));
  return lines;
}

bool UndoPaneWindow::CommandEnabled(std::int32_t id) const {
  switch (id) {
    case kCmdUndoBackward: return histories_.CanUndo();
    case kCmdUndoForward: return histories_.CanRedo();
    case kCmdUndoOpenCopy: return histories_.CanOpenCopy();
    case kCmdUndoRemove: return histories_.CanRemoveEntries(SelectedLines().size());
    default: return false;
  }
}

void UndoPaneWindow::RunCommand(std::int32_t id) {
  // Asked again here because the tool bar's enabled state is refreshed only by update events and
  // may lag behind the histories, and because callers can run a command directly.
  if (!CommandEnabled(id)) return;
  switch (id) {
    case kCmdUndoBackward: histories_.UndoStep(); break;
    case kCmdUndoForward: histories_.RedoStep(); break;
    case kCmdUndoOpenCopy: histories_.OpenCopyOfCurrent(); break;
    case kCmdUndoRemove: histories_.RemoveEntries(SelectedLines()); break;
    default: break;
  }
}

// Rebuilds the whole list. With null the lines go and the selection mode stays as it was.
void UndoPaneWindow::Show(const UndoHistory* history) {
  updating_ = true;
  list_->DeleteAllItems();
  if (history) {
    SetSegmentationMode(history->HasSegmentationEntries());
    const auto& entries = history->entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const long row = list_->InsertItem(static_cast<long>(i), wxString());
      list_->SetItem(row, 1, wxString::Format("%d", static_cast<int>(i + 1)));
      list_->SetItem(row, 2, entries[i].name);
    }
  }
  updating_ = false;
  // Called after the flag is cleared: `updating_` is a plain bool that `CheckOnly` sets and resets
  // itself, so a call inside the guarded part would end the guard early.
  if (history) CheckOnly(history->currentIndex());
}

void UndoPaneWindow::InsertLine(std::int32_t index, const wxString& number, const wxString& name) {
  updating_ = true;
  const long row = list_->InsertItem(index, wxString());
  list_->SetItem(row, 1, number);
  list_->SetItem(row, 2, name);
  updating_ = false;
}

void UndoPaneWindow::RemoveLine(std::int32_t index) {
  updating_ = true;
  list_->DeleteItem(index);
  updating_ = false;
}

void UndoPaneWindow::CheckOnly(std::int32_t index) {
  updating_ = true;
  // Each change of a mark raises a checked or unchecked event at once; without the flag
  // `OnChecked` would take it for a user's choice and select that entry.
  for (long i = 0; i < list_->GetItemCount(); ++i) list_->CheckItem(i, i == index);
  updating_ = false;
}

void UndoPaneWindow::SetSegmentationMode(bool segmentation) {
  // While counting only one line can be selected.
  if (list_->HasFlag(wxLC_SINGLE_SEL) != segmentation) list_->SetSingleStyle(wxLC_SINGLE_SEL, segmentation);
}

// Falls back to the list itself when it has no child with an area. A 300 x 24 header (7200) loses
// to a 300 x 400 line window (120000).
wxWindow* UndoPaneWindow::LineArea() const {
  // The generic list keeps its lines in a child window of its own, below the header: the
  // larger of its children.
  wxWindow* area = list_;
  int largest = 0;
  for (wxWindow* child : list_->GetChildren()) {
    const wxSize size = child->GetSize();
    if (size.x * size.y > largest) {
      largest = size.x * size.y;
      area = child;
    }
  }
  return area;
}

// No value for a line outside the list, which includes the -1 of a hit test that found nothing.
std::optional<wxRect> UndoPaneWindow::CheckBoxCell(long line) const {
  wxRect row;
  if (line < 0 || line >= list_->GetItemCount() || !list_->GetItemRect(line, row)) return std::nullopt;
  // The item rectangle counts from the list's top; the lines' window starts below the header.
  wxWindow* area = LineArea();
  if (area != list_) row.y -= area->GetPosition().y;
  // The box sits at the start of the line with a margin on either side.
  const wxSize box = wxRendererNative::Get().GetCheckBoxSize(area);
  // The margins count as part of the box and the cell has the full row height: a 16-pixel box
  // gives a cell 16 + 2 * 5 = 26 pixels wide.
  return wxRect(row.x, row.y, box.x + 2 * kCheckBoxMargin, row.height);
}

bool UndoPaneWindow::RightClickAt(const wxPoint& point) {
  int flags = 0;
  const long line = list_->HitTest(point, flags);
  const std::optional<wxRect> cell = CheckBoxCell(line);
  if (!cell || !cell->Contains(point)) return false;
  histories_.SelectUndoEntry(static_cast<std::int32_t>(line));
  return true;
}

// Checking and unchecking mean the same: the clicked line is to become the current entry.
// Unchecking the current line therefore asks for that same entry again.
void UndoPaneWindow::OnChecked(wxListEvent& event) {
  if (updating_) return;
  histories_.SelectUndoEntry(static_cast<std::int32_t>(event.GetIndex()));
}

void UndoPaneWindow::OnBeginDrag(wxListEvent& event) {
  const image::PackedDib* block = histories_.DragSnapshot(static_cast<std::int32_t>(event.GetIndex()));
  if (!block) return;
  // The block belongs to the history, so its bytes are copied before the drag; `DoDragDrop`
  // returns only when the drag ends, and the pointer is not used during it.
  const std::vector<std::uint8_t> bmp = BmpFileOfBlock(*block);
  if (bmp.empty()) return;
  wxCustomDataObject data(wxDataFormat("image/bmp"));
  data.SetData(bmp.size(), bmp.data());
  wxDropSource source(data, this);
  // Only copying is offered, so a drop target cannot ask for the entry to be moved out of the
  // history.
  source.DoDragDrop(wxDrag_CopyOnly);
}

}  // namespace lumavist::undo
