// The last page of the measurement options: the default appearance of every kind, the
// scale bar, the text and the user object types in one property grid. The grid is filled
// from the stores when the page opens and written back only by Apply.
#pragma once

#include <wx/event.h>
#include <wx/panel.h>

#include "measure/appearance_grid.h"

class wxPropertyGrid;
class wxPGProperty;

namespace lumavist::measure {

// Sent to every window of the options sheet after the user definitions were changed from
// it: the page builds its grid again, so new types and measurements show at once.
wxDECLARE_EVENT(EVT_MEASURE_DEFINITIONS_CHANGED, wxCommandEvent);

class AppearancePage final : public wxPanel {
 public:
  AppearancePage(wxWindow* parent, MeasureState& state);

  // Takes every value; false (after the refusal box, with the prefix item selected) when a
  // name prefix is refused. Earlier sections stay applied.
  bool Apply();
  // Every item back to its default, in the grid only.
  void OnDefaults();
  // Empties the grid and fills it again from the stores (edits not applied are lost).
  void RebuildGrid();

  bool IsModified() const { return modified_; }
  wxPropertyGrid* Grid() const { return grid_; }
  // The grid item of sub-item `item` of the section at `sectionIndex` (0-based), or null.
  wxPGProperty* ItemProperty(std::size_t sectionIndex, std::size_t item) const;
  const AppearanceGrid& Model() const { return model_; }

 private:
  void BuildGrid();
  void ReadGrid();
  void ShowModel();

  MeasureState& state_;
  AppearanceGrid model_;
  wxPropertyGrid* grid_ = nullptr;
  bool modified_ = false;
};

}  // namespace lumavist::measure
