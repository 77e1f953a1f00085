// The undo pane: the shown history as a list with a check box on the current entry, and a
// tool bar with back, forward, open as a new image and remove. Lines can be dragged out as
// bitmaps. The histories drive the list through the UndoPane seam.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ui/panes.h"
#include "undo/undo_history.h"

#include <wx/gdicmn.h>

class wxListCtrl;
class wxListEvent;
class wxToolBar;

namespace lumavist::undo {

// Command ids of the pane's tool bar.
inline constexpr std::int32_t kCmdUndoBackward = 30913, kCmdUndoForward = 30912, kCmdUndoOpenCopy = 30247,
                              kCmdUndoRemove = 30246;

// A packed image as a BMP file: the 14-byte file header, then the block unchanged.
std::vector<std::uint8_t> BmpFileOfBlock(const image::PackedDib& block);

class UndoPaneWindow final : public ui::CDockablePaneEx, public UndoPane {
 public:
  using ui::CDockablePaneEx::Show;  // the window's own beside the history's Show
  UndoPaneWindow(wxWindow* parent, wxWindowID id, UndoHistories& histories);
  ~UndoPaneWindow() override;

  wxListCtrl* List() const { return list_; }
  wxToolBar* Tools() const { return tools_; }
  std::vector<std::int32_t> SelectedLines() const;
  // Whether a tool-bar command may run now.
  bool CommandEnabled(std::int32_t id) const;
  void RunCommand(std::int32_t id);

  // UndoPane.
  void Show(const UndoHistory* history) override;
  void InsertLine(std::int32_t index, const wxString& number, const wxString& name) override;
  void RemoveLine(std::int32_t index) override;
  void CheckOnly(std::int32_t index) override;
  void SetSegmentationMode(bool segmentation) override;

  // A right click on a line's check box makes that entry current, as a left click does
  // (the toolkit itself only toggles on a left click). `point` is in the coordinates of
  // the list's item area. True when it landed on a check box.
  bool RightClickAt(const wxPoint& point);
  // The window of the list that shows the lines and takes their clicks.
  wxWindow* LineArea() const;
  // Where line `line` has its check box, in the coordinates of `LineArea`.
  std::optional<wxRect> CheckBoxCell(long line) const;
  static constexpr int kCheckBoxMargin = 5;

 private:
  void OnChecked(wxListEvent& event);
  void OnBeginDrag(wxListEvent& event);
  void SizeColumns();

  UndoHistories& histories_;
  wxToolBar* tools_ = nullptr;
  wxListCtrl* list_ = nullptr;
  // Set while the pane changes check marks itself (the toolkit reports those too).
  bool updating_ = false;
};

}  // namespace lumavist::undo
