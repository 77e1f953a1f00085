// The grid preset manager ("Management"): a list of the presets with Rename, Remove, Up,
// Down, Import and Export on a working copy; OK hands the copy to the program's list,
// which is then written to its file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include <wx/dialog.h>

#include "view/grid_preset_manager.h"

class wxListCtrl;

namespace lumavist::view {

// Control ids of the dialog.
inline constexpr int kPresetListId = 1136, kPresetRenameId = 1340, kPresetRemoveId = 1343, kPresetUpId = 1346,
                     kPresetDownId = 1350, kPresetImportId = 1334, kPresetExportId = 1329;

class GridPresetDialog final : public wxDialog {
 public:
  // Asks a file name for Import (save false) or Export (save true); empty on Cancel.
  using AskPath = std::function<std::filesystem::path(wxWindow*, bool save)>;
  // Asks the new name of a preset; none on Cancel. The check's refusal keeps it open.
  using AskName =
      std::function<std::optional<std::wstring>(wxWindow*, const std::wstring& current,
                                                const std::function<std::string(const std::wstring&)>& check)>;
  GridPresetDialog(wxWindow* parent, std::vector<GridPreset> presets, AskPath askPath = {}, AskName askName = {});

  const GridPresetWorkingCopy& Copy() const { return copy_; }
  std::vector<GridPreset> TakePresets() { return copy_.Take(); }
  std::optional<std::size_t> Selection() const;
  void Select(std::optional<std::size_t> row);
  wxListCtrl* List() const { return list_; }

  // The button handlers (also driven by tests).
  void Rename();
  void Remove();
  void Move(bool up);
  void Import();
  void Export();

 private:
  void Fill(std::optional<std::size_t> select);
  void UpdateButtons();

  GridPresetWorkingCopy copy_;
  AskPath askPath_;
  AskName askName_;
  wxListCtrl* list_ = nullptr;
};

// Opens the manager on a copy of the program's presets; on OK the copy replaces them and
// they are written to their file.
void RunGridPresetManager(wxWindow* parent, GridPresets& presets);

}  // namespace lumavist::view
