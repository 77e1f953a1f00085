// The preset management dialog: the presets numbered from 1 with their names, renamed and
// removed on a working copy that OK hands back.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <wx/dialog.h>

#include "measure/measure_definitions.h"

class wxButton;
class wxListCtrl;

namespace lumavist::measure {

inline constexpr int kPresetListId = 1136, kPresetRenameId = 1340, kPresetRemoveId = 1343;

class ColumnPresetDialog final : public wxDialog {
 public:
  ColumnPresetDialog(wxWindow* parent, std::vector<ColumnPreset> presets);
  const std::vector<ColumnPreset>& Presets() const { return presets_; }
  wxListCtrl* List() const { return list_; }

  // Renames the one selected preset (asking through `askName`); a name another preset
  // has is refused with "ids_errsamename" and asked again.
  void RenameSelected();
  void RemoveSelected();
  // The name question: the current name in, the typed text out; nothing on Cancel.
  std::function<std::optional<wxString>(const wxString& current)> askName;

 private:
  void Fill();
  long Selected() const;
  void UpdateButtons();

  std::vector<ColumnPreset> presets_;
  wxListCtrl* list_ = nullptr;
  wxButton* rename_ = nullptr;
  wxButton* remove_ = nullptr;
};

// Asks for a name until it is one no other preset has (spaces at the ends trimmed, cut to
// `units`), the preset's own name accepted when `self` is given; nothing on Cancel.
std::optional<std::string> AskPresetName(wxWindow* parent, const std::vector<ColumnPreset>& presets,
                                         const wxString& initial, std::size_t units, std::optional<std::size_t> self,
                                         const std::function<std::optional<wxString>(const wxString&)>& ask);

}  // namespace lumavist::measure
