// The thumbnail grid of the open images: cell geometry, picture fitting, and the list of
// records with its selection (clicks, Ctrl-clicks, rubber bands, selection order). Plain
// logic; the thumbnail window draws it and hands it the mouse.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/string.h>

namespace lumavist::browse {

// Sizes of one cell: a square picture box of side `thumb` with `margin` around it and a
// caption strip of `caption` below the box.
struct OpenThumbMetrics {
  std::int32_t thumb = 128;
  std::int32_t margin = 4;
  std::int32_t caption = 20;
  std::int32_t CellWidth() const { return thumb + 2 * margin; }
  std::int32_t CellHeight() const { return CellWidth() + caption; }
};

// Columns for a client width: as many whole cells as fit, at least one.
std::int32_t OpenThumbColumns(const OpenThumbMetrics& m, std::int32_t clientWidth);
// Cell of record `index` in document coordinates.
wxRect OpenThumbCell(const OpenThumbMetrics& m, std::size_t index, std::int32_t columns);
// The part of a cell that clicks and bands hit: the cell less its margin on every side.
wxRect OpenThumbHitArea(const OpenThumbMetrics& m, std::size_t index, std::int32_t columns);
// The whole grid for `count` records.
wxSize OpenThumbGridSize(const OpenThumbMetrics& m, std::size_t count, std::int32_t columns);
// Where a w x h picture is drawn in `cell`: shrunk to fit the box (never enlarged), centred.
wxRect OpenThumbPictureRect(const OpenThumbMetrics& m, const wxRect& cell, std::int32_t w, std::int32_t h);
// The caption strip of `cell`.
wxRect OpenThumbCaptionRect(const OpenThumbMetrics& m, const wxRect& cell);

// What a drag of open images carries in the program's own format: the process that made it,
// the count, then one id a dragged view (64-bit words in host byte order: the block names
// views of this process only).
std::vector<std::uint8_t> EncodeOpenImagesBlock(std::uint64_t process, const std::vector<std::uint64_t>& ids);
// The ids of a block `process` made; none for another process's block or one too short for
// its head. A count beyond the block's end is cut to the ids present.
std::vector<std::uint64_t> DecodeOpenImagesBlock(std::span<const std::uint8_t> block, std::uint64_t process);

// One listed view. `key` names the view; the list never looks behind it.
struct OpenThumbRecord {
  const void* key = nullptr;
  bool selected = false;
  std::int32_t selectOrder = 0;  // the selection counter when last selected or toggled
};

// The records in display order and their selection. Every operation that changes
// selections returns the indices it changed (to redraw those cells only).
class OpenThumbList {
 public:
  void SetMetrics(const OpenThumbMetrics& m) { metrics_ = m; }
  const OpenThumbMetrics& Metrics() const { return metrics_; }
  void SetColumns(std::int32_t columns) { columns_ = columns < 1 ? 1 : columns; }
  std::int32_t Columns() const { return columns_; }

  // Appends a view not listed yet; false when it is listed already.
  bool Append(const void* key);
  // Removes a view, keeping the order of the others; false when it was not listed.
  bool Remove(const void* key);
  // Moves record `from` to position `to` (both within the list); false otherwise.
  bool Move(std::size_t from, std::size_t to);
  std::size_t Find(const void* key) const;  // npos when not listed
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  const std::vector<OpenThumbRecord>& Records() const { return records_; }

  // The first record whose hit area holds the document point; npos for none.
  std::size_t HitTest(wxPoint doc) const;
  std::size_t SelectedCount() const;
  // The status pane's "selected/all".
  wxString StatusText() const;
  // Selected records' keys in list order, or ordered by when they were selected.
  std::vector<const void*> Selected(bool bySelectOrder = false) const;
  std::vector<const void*> Unselected() const;

  struct Click {
    bool consumed = false;  // Ctrl took a picture out of the selection: no band starts
    std::vector<std::size_t> changed;
  };
  // A left click (and a right click while nothing is selected). A click that hits nothing
  // changes nothing.
  Click ClickSelect(wxPoint doc, bool ctrl);
  // A rubber band between two document points: without Ctrl the band's pictures replace the
  // selection, with Ctrl they are added to it.
  std::vector<std::size_t> Band(wxPoint anchor, wxPoint current, bool ctrl);
  // The button goes up: a band with area acts as Band; an empty one (a click without a
  // drag) clears the selection and selects at the point unless Ctrl is held.
  std::vector<std::size_t> Release(wxPoint anchor, wxPoint current, bool ctrl);
  // A right click: a selected picture under the point keeps the selection; records
  // selected elsewhere give way to the one under the point; with nothing selected it is a click.
  std::vector<std::size_t> RightClick(wxPoint doc);
  std::vector<std::size_t> SelectAll();
  std::vector<std::size_t> SelectNone();

 private:
  void SetSelected(std::size_t i, bool on, std::vector<std::size_t>& changed);
  void DeselectOutsidePoint(wxPoint doc, std::vector<std::size_t>& changed);
  void SelectAtPoint(wxPoint doc, std::vector<std::size_t>& changed);
  bool Touches(std::size_t i, const wxRect& band) const;

  OpenThumbMetrics metrics_;
  std::int32_t columns_ = 1;
  std::int32_t counter_ = 0;
  std::vector<OpenThumbRecord> records_;
};

}  // namespace lumavist::browse
