// The dye editor's state without its window: the table's header and rows in file order, the
// names in sorted list order (each naming its row), the selected entry and the values shown
// for it, which become the row's only when stored.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "compose/dye_table.h"

namespace lumavist::compose {

class DyeListModel {
 public:
  struct Item {
    wxString name;
    std::size_t row;
  };
  enum class NameCheck { Accepted, TooLong, Exists };

  // Replaces everything with `table`; the first name in sorted order becomes current.
  void Assign(DyeTable table);
  // The header and the rows in list order (sorted by name), as saving writes them.
  std::vector<DyeRow> RowsInListOrder() const;
  const std::string& Header() const { return header_; }
  const std::vector<Item>& Items() const { return items_; }
  const std::vector<DyeEntry>& Rows() const { return rows_; }

  int Current() const { return current_; }
  // Selects list position `index` (or -1) and shows its row's values; modified cleared.
  void Select(int index);
  DyeEntry& Shown() { return shown_; }
  const DyeEntry& Shown() const { return shown_; }
  bool modified = false;

  // The shown values into the current row; the current row's values back to the shown ones.
  void StoreShown();
  void RestoreShown();
  // A new dye (546, 647 nm, red) under `name`, selected.
  void Add(const wxString& name);
  // Removes the current entry (later rows move up); the same list position, or the last,
  // becomes current. False without a current entry.
  bool RemoveCurrent();
  NameCheck CheckNewName(const wxString& name) const;

 private:
  std::string header_;
  std::vector<DyeEntry> rows_;
  std::vector<Item> items_;  // sorted by name, letter case ignored
  int current_ = -1;
  DyeEntry shown_;
};

}  // namespace lumavist::compose
