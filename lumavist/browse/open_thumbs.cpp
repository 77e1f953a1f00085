/*
 * Places the thumbnails of the open images in a grid, keeps which of them are selected, and packs
 * dragged ids into a byte block and back. Picture, caption and hit positions all start from a
 * cell's rectangle, worked out afresh from the metrics and the column count, so both must match
 * what is drawn before a mouse point is passed in. Clicks, bands and the select-all operations
 * change the selected flag through SetSelected, which reports the indices to redraw. An index is a
 * position in the list, so it goes stale after Remove or Move.
 */
#include "browse/open_thumbs.h"

#include <algorithm>
#include <cstring>

#include "browse/thumb_scale.h"

namespace lumavist::browse {

std::vector<std::uint8_t> EncodeOpenImagesBlock(std::uint64_t process, const std::vector<std::uint64_t>& ids) {
  std::vector<std::uint8_t> block((2 + ids.size()) * sizeof(std::uint64_t));
  const std::uint64_t head[2] = {process, ids.size()};
  std::memcpy(block.data(), head, sizeof head);
  if (!ids.empty()) std::memcpy(block.data() + sizeof head, ids.data(), ids.size() * sizeof(std::uint64_t));
  return block;
}

std::vector<std::uint64_t> DecodeOpenImagesBlock(std::span<const std::uint8_t> block, std::uint64_t process) {
  std::uint64_t head[2] = {};
  if (block.size() < sizeof head) return {};
  std::memcpy(head, block.data(), sizeof head);
  if (head[0] != process) return {};
  // Whole ids behind the 16-byte head; a trailing part of a word is dropped, so a 36-byte block
  // holds 2. The smaller of this and the stated count sizes the vector, so a huge count cannot ask
  // for more memory than the block accounts for.
  const std::size_t present = (block.size() - sizeof head) / sizeof(std::uint64_t);
  std::vector<std::uint64_t> ids(static_cast<std::size_t>(std::min<std::uint64_t>(head[1], present)));
  if (!ids.empty()) std::memcpy(ids.data(), block.data() + sizeof head, ids.size() * sizeof(std::uint64_t));
  return ids;
}

std::int32_t OpenThumbColumns(const OpenThumbMetrics& m, std::int32_t clientWidth) {
  const std::int32_t w = m.CellWidth();
  // The test keeps a cell width of zero out of the division. With the default 136-pixel cells a
  // client width of 400 gives 2 columns, and 100 still gives 1.
  return w <= 0 ? 1 : std::max(1, clientWidth / w);
}

wxRect OpenThumbCell(const OpenThumbMetrics& m, std::size_t index, std::int32_t columns) {
  const auto c = static_cast<std::size_t>(std::max(1, columns));
  // With the default metrics and 3 columns, index 5 is column 2 of row 1, at x 272 and y 156.
  return {static_cast<int>(index % c) * m.CellWidth(), static_cast<int>(index / c) * m.CellHeight(), m.CellWidth(),
          m.CellHeight()};
}

wxRect OpenThumbHitArea(const OpenThumbMetrics& m, std::size_t index, std::int32_t columns) {
  return OpenThumbCell(m, index, columns).Deflate(m.margin);
}

wxSize OpenThumbGridSize(const OpenThumbMetrics& m, std::size_t count, std::int32_t columns) {
  const auto c = static_cast<std::size_t>(std::max(1, columns));
  // Rounds up so that a part-filled last row counts: 7 records in 3 columns give (7 + 2) / 3 = 3
  // rows, and no records give 0.
  const auto rows = static_cast<int>((count + c - 1) / c);
  return {static_cast<int>(c) * m.CellWidth(), rows * m.CellHeight()};
}

wxRect OpenThumbPictureRect(const OpenThumbMetrics& m, const wxRect& cell, std::int32_t w, std::int32_t h) {
  if (w <= 0 || h <= 0) return {};
  const Size2 fit = ThumbTargetSize(w, h, m.thumb);
  return {cell.x + m.margin + (m.thumb - fit.width) / 2, cell.y + m.margin + (m.thumb - fit.height) / 2, fit.width,
          fit.height};
}

wxRect OpenThumbCaptionRect(const OpenThumbMetrics& m, const wxRect& cell) {
  return {cell.x + m.margin, cell.y + m.margin + m.thumb, cell.width - 2 * m.margin, m.caption};
}

bool OpenThumbList::Append(const void* key) {
  if (Find(key) != npos) return false;
  records_.push_back({key, false, 0});
  return true;
}

bool OpenThumbList::Remove(const void* key) {
  const std::size_t i = Find(key);
  if (i == npos) return false;
  records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
  return true;
}

bool OpenThumbList::Move(std::size_t from, std::size_t to) {
  if (from >= records_.size() || to >= records_.size()) return false;
  const OpenThumbRecord r = records_[from];
  records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(from));
  // The position counts after the erase, so `to` is where the record ends up: moving 0 to 2 in A B
  // C D gives B C A D. The last index is then the end of the shortened list, which insert accepts.
  records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(to), r);
  return true;
}

std::size_t OpenThumbList::Find(const void* key) const {
  for (std::size_t i = 0; i < records_.size(); ++i)
    if (records_[i].key == key) return i;
  return npos;
}

std::size_t OpenThumbList::HitTest(wxPoint doc) const {
  for (std::size_t i = 0; i < records_.size(); ++i)
    if (OpenThumbHitArea(metrics_, i, columns_).Contains(doc)) return i;
  return npos;
}

std::size_t OpenThumbList::SelectedCount() const {
  return static_cast<std::size_t>(
      std::count_if(records_.begin(), records_.end(), [](const OpenThumbRecord& r) { return r.selected; }));
}

wxString OpenThumbList::StatusText() const {
  return wxString::Format("%u/%u", static_cast<unsigned>(SelectedCount()), static_cast<unsigned>(records_.size()));
}

std::vector<const void*> OpenThumbList::Selected(bool bySelectOrder) const {
  std::vector<OpenThumbRecord> chosen;
  for (const OpenThumbRecord& r : records_)
    if (r.selected) chosen.push_back(r);
  if (bySelectOrder)
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const OpenThumbRecord& a, const OpenThumbRecord& b) { return a.selectOrder < b.selectOrder; });
  std::vector<const void*> keys;
  for (const OpenThumbRecord& r : chosen) keys.push_back(r.key);
  return keys;
}

std::vector<const void*> OpenThumbList::Unselected() const {
  std::vector<const void*> keys;
  for (const OpenThumbRecord& r : records_)
    if (!r.selected) keys.push_back(r.key);
  return keys;
}

void OpenThumbList::SetSelected(std::size_t i, bool on, std::vector<std::size_t>& changed) {
  // A record already in the wanted state is not reported and keeps its order number. Deselecting
  // leaves the old number behind, which Selected never reads. The index is not checked here.
  if (records_[i].selected == on) return;
  records_[i].selected = on;
  if (on) records_[i].selectOrder = ++counter_;
  changed.push_back(i);
}

void OpenThumbList::DeselectOutsidePoint(wxPoint doc, std::vector<std::size_t>& changed) {
  for (std::size_t i = 0; i < records_.size(); ++i)
    if (records_[i].selected && !OpenThumbHitArea(metrics_, i, columns_).Contains(doc)) SetSelected(i, false, changed);
}

void OpenThumbList::SelectAtPoint(wxPoint doc, std::vector<std::size_t>& changed) {
  if (const std::size_t i = HitTest(doc); i != npos) SetSelected(i, true, changed);
}

bool OpenThumbList::Touches(std::size_t i, const wxRect& band) const {
  const wxRect hit = OpenThumbHitArea(metrics_, i, columns_);
  // A rectangle without area intersects nothing, so a band of zero width or height is tested by
  // its top left point instead.
  return band.IsEmpty() ? hit.Contains(band.GetTopLeft()) : hit.Intersects(band);
}

OpenThumbList::Click OpenThumbList::ClickSelect(wxPoint doc, bool ctrl) {
  Click click;
  const std::size_t hit = HitTest(doc);
  if (hit == npos) return click;
  if (!ctrl) {
    // The picture under the point is left alone here, so if it was selected already it keeps its
    // selectOrder and is not redrawn.
    DeselectOutsidePoint(doc, click.changed);
    SelectAtPoint(doc, click.changed);
  } else if (records_[hit].selected) {
    SetSelected(hit, false, click.changed);
    // Taking a picture out counts as a selection step too.
    records_[hit].selectOrder = ++counter_;
    click.consumed = true;
  } else {
    SelectAtPoint(doc, click.changed);
  }
  return click;
}

namespace {
// The band between two points, normalised; zero width or height for a click.
wxRect BandRect(wxPoint a, wxPoint b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
}
}  // namespace

std::vector<std::size_t> OpenThumbList::Band(wxPoint anchor, wxPoint current, bool ctrl) {
  const wxRect band = BandRect(anchor, current);
  std::vector<std::size_t> changed;
  // Pictures the band has left go first, then those it reaches are added. Pictures that stay
  // inside are in neither step, so over repeated calls the order numbers follow the order in which
  // the band reached them.
  if (!ctrl)
    for (std::size_t i = 0; i < records_.size(); ++i)
      if (records_[i].selected && !Touches(i, band)) SetSelected(i, false, changed);
  for (std::size_t i = 0; i < records_.size(); ++i)
    if (!records_[i].selected && Touches(i, band)) SetSelected(i, true, changed);
  return changed;
}

std::vector<std::size_t> OpenThumbList::Release(wxPoint anchor, wxPoint current, bool ctrl) {
  const wxRect band = BandRect(anchor, current);
  if (!band.IsEmpty()) return Band(anchor, current, ctrl);
  // A Ctrl-click has done its work in ClickSelect; clearing here would lose the selection being
  // built up.
  if (ctrl) return {};
  // A record cleared and selected again is listed twice: it is redrawn once more, no harm.
  std::vector<std::size_t> changed = SelectNone();
  SelectAtPoint(band.GetTopLeft(), changed);
  return changed;
}

std::vector<std::size_t> OpenThumbList::RightClick(wxPoint doc) {
  const std::size_t hit = HitTest(doc);
  if (SelectedCount() == 0) return ClickSelect(doc, false).changed;
  if (hit != npos && records_[hit].selected) return {};
  std::vector<std::size_t> changed;
  // When the point hits nothing this clears the whole selection and the next step adds nothing.
  DeselectOutsidePoint(doc, changed);
  SelectAtPoint(doc, changed);
  return changed;
}

std::vector<std::size_t> OpenThumbList::SelectAll() {
  std::vector<std::size_t> changed;
  // Records selected before keep their order numbers; the others are numbered after them in list
  // order.
  for (std::size_t i = 0; i < records_.size(); ++i) SetSelected(i, true, changed);
  return changed;
}

std::vector<std::size_t> OpenThumbList::SelectNone() {
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < records_.size(); ++i) SetSelected(i, false, changed);
  return changed;
}

}  // namespace lumavist::browse
