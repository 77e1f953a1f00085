/*
 * Holds the dyes in two vectors: rows_ has the values, and items_ the names, sorted without regard
 * to case, each with the index of its row. Select copies a row into shown_, where edits happen
 * until StoreShown writes them back or RestoreShown discards them.
 */
#include "compose/dye_list_model.h"

#include <algorithm>

namespace lumavist::compose {
namespace {

// Sorted insertion: after every name that sorts equal, so equal names keep file order.
std::size_t SortedPosition(const std::vector<DyeListModel::Item>& items, const wxString& name) {
  // Needs the items to be sorted already. "FITC" put into "Cy5", "fitc", "TRITC" goes to position
  // 2.
  const auto at = std::upper_bound(items.begin(), items.end(), name, [](const wxString& n, const DyeListModel::Item& i) {
    return n.CmpNoCase(i.name) < 0;
  });
  return static_cast<std::size_t>(at - items.begin());
}

}  // namespace

void DyeListModel::Assign(DyeTable table) {
  header_ = std::move(table.header);
  rows_.clear();
  items_.clear();
  for (DyeRow& row : table.rows) {
    rows_.push_back(row.entry);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(SortedPosition(items_, row.name)),
                  Item{std::move(row.name), rows_.size() - 1});
  }
  // With an empty table this leaves no selection and default values, not the previous table's dye.
  current_ = -1;
  shown_ = DyeEntry{};
  if (!items_.empty()) Select(0);
  modified = false;
}

std::vector<DyeRow> DyeListModel::RowsInListOrder() const {
  std::vector<DyeRow> rows;
  for (const Item& item : items_) rows.push_back({item.name, rows_[item.row]});
  return rows;
}

void DyeListModel::Select(int index) {
  current_ = index >= 0 && static_cast<std::size_t>(index) < items_.size() ? index : -1;
  if (current_ >= 0) shown_ = rows_[items_[static_cast<std::size_t>(current_)].row];
  modified = false;
}

void DyeListModel::StoreShown() {
  if (current_ >= 0) rows_[items_[static_cast<std::size_t>(current_)].row] = shown_;
}

void DyeListModel::RestoreShown() {
  if (current_ >= 0) shown_ = rows_[items_[static_cast<std::size_t>(current_)].row];
}

// Does not look for duplicates; CheckNewName comes first.
void DyeListModel::Add(const wxString& name) {
  rows_.push_back(DyeEntry{});
  const std::size_t at = SortedPosition(items_, name);
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), Item{name, rows_.size() - 1});
  Select(static_cast<int>(at));
}

bool DyeListModel::RemoveCurrent() {
  if (current_ < 0) return false;
  const std::size_t row = items_[static_cast<std::size_t>(current_)].row;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  items_.erase(items_.begin() + current_);
  // Erasing a row moves the later ones down by one: after row 2 goes, an item pointing to row 3
  // must point to 2.
  for (Item& item : items_)
    if (item.row > row) --item.row;
  // The following item takes over, or the new last one: removing index 4 of 5 selects 3.
  const int next = items_.empty() ? -1 : std::min(current_, static_cast<int>(items_.size()) - 1);
  Select(next);
  return true;
}

DyeListModel::NameCheck DyeListModel::CheckNewName(const wxString& name) const {
  if (name.length() > kMaxDyeTableName) return NameCheck::TooLong;
  for (const Item& item : items_)
    if (item.name.CmpNoCase(name) == 0) return NameCheck::Exists;
  return NameCheck::Accepted;
}

}  // namespace lumavist::compose
