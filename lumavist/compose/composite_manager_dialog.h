// The colour composite's small dialogs: the preset name prompt, the preset management
// (rename, remove, import and export of ".ccp" files) and the order of the source images.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <wx/dialog.h>

#include "compose/composite_presets.h"

class wxListBox;
class wxListCtrl;

namespace lumavist::compose {

// The preset name prompt: at most 64 characters typed, 63 kept; a name another preset has
// is refused with "ids_errsamename" and the prompt stays. None on Cancel.
std::optional<wxString> AskCompositePresetName(wxWindow* parent, const wxString& initial,
                                               const CompositePresets& presets);

class CCompositeManDlg final : public wxDialog {
 public:
  static constexpr int kListId = 1136, kRenameId = 1340, kRemoveId = 1343, kImportId = 1334, kExportId = 1329;
  CCompositeManDlg(wxWindow* parent, CompositePresets presets);
  const CompositePresets& Presets() const { return presets_; }

  // The file prompts and the name prompt; tests replace them.
  std::function<wxString()> askExportPath;
  std::function<wxString()> askImportPath;
  std::function<std::optional<wxString>(const wxString& initial)> askName;

  void Select(long row);
  void OnRename();
  void OnRemove();
  void OnExport();
  void OnImport();

 private:
  void Fill();
  void UpdateButtons();
  long SelectedRow() const;
  CompositePresets presets_;
  wxListCtrl* list_ = nullptr;
};

// "Source Images": the composite's channels in order; Remove, Up and Down on the selection.
class CCompositeAvaDlg final : public wxDialog {
 public:
  static constexpr int kListId = 1136, kRemoveId = 1343, kUpId = 1346, kDownId = 1350;
  CCompositeAvaDlg(wxWindow* parent, const std::vector<wxString>& names);
  // The original positions in their new order.
  const std::vector<std::size_t>& Order() const { return order_; }

  void SetSelection(const std::vector<int>& rows);
  void OnRemove();
  void OnMove(bool up);

 private:
  void Fill(const std::vector<int>& selected);
  void UpdateButtons();
  std::vector<int> SelectedRows() const;
  std::vector<wxString> names_;
  std::vector<std::size_t> order_;
  wxListBox* list_ = nullptr;
};

}  // namespace lumavist::compose
