// The grid preset manager's working copy: rename, remove, reorder, import and export,
// without windows. OK hands the copy back to the program's list.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "viewstate/grid.h"

namespace lumavist::view {

class GridPresetWorkingCopy {
 public:
  explicit GridPresetWorkingCopy(std::vector<GridPreset> presets) : presets_(std::move(presets)) {}
  const std::vector<GridPreset>& Presets() const { return presets_; }
  std::vector<GridPreset> Take() { return std::move(presets_); }

  // Which buttons a selection (none, or a row) enables.
  bool CanRename(std::optional<std::size_t> row) const { return row && *row < presets_.size(); }
  bool CanRemove(std::optional<std::size_t> row) const { return CanRename(row); }
  bool CanMove(std::optional<std::size_t> row) const { return CanRename(row) && presets_.size() > 1; }

  // The new name for preset `row` (trimmed, cut to 255 characters), or the key of the
  // refusal: a name equal to `reservedName` or to another preset's name. Its own name
  // is accepted. An empty name is refused with "ids_inputv".
  struct RenameCheck {
    std::wstring name;
    std::string error;
  };
  RenameCheck CheckRename(std::size_t row, const std::wstring& text, const std::wstring& reservedName) const;
  // Renames after the check; false when it refused.
  bool Rename(std::size_t row, const std::wstring& text, const std::wstring& reservedName);

  void Remove(std::size_t row);
  // The row selected afterwards: moved with the preset, or the same when it could not move.
  std::size_t MoveUp(std::size_t row);
  std::size_t MoveDown(std::size_t row);

  // Replaces the copy with a file's presets; on failure the key of the warning
  // ("ids_errfileformat", "ids_erropenfile" or "ids_errgeneric") and the copy unchanged.
  std::string Import(const std::filesystem::path& file);
  // Writes the copy; on failure the key of the warning.
  std::string Export(const std::filesystem::path& file) const;

 private:
  std::vector<GridPreset> presets_;
};

}  // namespace lumavist::view
