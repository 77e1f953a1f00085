/*
 * Applies the preset manager's edits to a list of its own and reports failures as text ids, with
 * an empty string for success. Rename relies on CheckRename; the moves return the row where the
 * preset ends up, so that the caller can select it.
 */
#include "view/grid_preset_manager.h"

#include <utility>

#include "viewstate/grid_preset_file.h"

namespace lumavist::view {

GridPresetWorkingCopy::RenameCheck GridPresetWorkingCopy::CheckRename(std::size_t row, const std::wstring& text,
                                                                      const std::wstring& reservedName) const {
  RenameCheck check{TrimPresetName(text), {}};
  if (row >= presets_.size() || check.name.empty()) {
    check.error = "ids_inputv";
  } else if (check.name == reservedName) {
    check.error = "ids_errsamename";
  } else if (presets_[row].name.empty() || check.name != presets_[row].name) {
    for (const GridPreset& p : presets_)
      if (p.name == check.name) check.error = "ids_errsamename";
  }
  return check;
}

bool GridPresetWorkingCopy::Rename(std::size_t row, const std::wstring& text, const std::wstring& reservedName) {
  RenameCheck check = CheckRename(row, text, reservedName);
  if (!check.error.empty()) return false;
  presets_[row].name = std::move(check.name);
  return true;
}

void GridPresetWorkingCopy::Remove(std::size_t row) {
  if (row < presets_.size()) presets_.erase(presets_.begin() + static_cast<std::ptrdiff_t>(row));
}

std::size_t GridPresetWorkingCopy::MoveUp(std::size_t row) {
  if (row == 0 || row >= presets_.size()) return row;
  std::swap(presets_[row], presets_[row - 1]);
  return row - 1;
}

std::size_t GridPresetWorkingCopy::MoveDown(std::size_t row) {
  // Written as row + 1 because size() - 1 would wrap round on an empty list.
  if (row + 1 >= presets_.size()) return row;
  std::swap(presets_[row], presets_[row + 1]);
  return row + 1;
}

std::string GridPresetWorkingCopy::Import(const std::filesystem::path& file) {
  // Read into a local list first, so a failed import leaves the presets untouched; a successful
  // one replaces them all.
  std::vector<GridPreset> read;
  switch (LoadGridPresets(file, read)) {
    case kGridFileOk:
      presets_ = std::move(read);
      return {};
    case kGridFileBadFormat: return "ids_errfileformat";
    case kGridFileCannotOpen: return "ids_erropenfile";
    default: return "ids_errgeneric";
  }
}

std::string GridPresetWorkingCopy::Export(const std::filesystem::path& file) const {
  switch (WriteGridPresets(file, presets_)) {
    case kGridFileOk: return {};
    case kGridFileCannotOpen: return "ids_erropenfile";
    default: return "ids_errgeneric";
  }
}

}  // namespace lumavist::view
