/*
 * Makes the program's dockable panes by id and passes the rest to the base factory. For most panes
 * CreatePane returns only a lazy dock, and the matching maker function builds the content when the
 * dock first needs it. The makers and the colour setter share the stored pane pointers and
 * colours, so a pane looks the same whether it was built before or after the colours were set. The
 * pane accessors can force the content into being, but only once CreatePane has made the dock.
 */
#include "mainframe/program_panes.h"

#include "browse/browser_windows.h"
#include "camerapane/camera_pane_window.h"
#include "processing/histogram_pane.h"
#include "measure/dialogs/options_sheet.h"
#include "measure/layers/layer_pane.h"
#include "measure/measurement.h"
#include "measure/measurement_set.h"
#include "measure/unit_suffixes.h"
#include "settings/profile.h"
#include "measure/panes/measure_panes.h"
#include "ui/ui_text.h"
#include "ui/panes.h"
#include "undo/undo_pane_window.h"
#include "ui/colorref.h"

namespace lumavist::mainframe {
namespace {

constexpr int kListSettingsPage = 3;

// Goes through UTF-16LE bytes, so the buffer length is in bytes and is halved: "abc" gives 6 bytes
// and 3 units. A character outside the basic plane takes two units. The cast reads the bytes in
// native order, which relies on a little-endian machine.
std::u16string U16(const wxString& s) {
  const wxScopedCharBuffer b = s.mb_str(wxMBConvUTF16LE());
  return std::u16string(reinterpret_cast<const char16_t*>(b.data()), b.length() / 2);
}

// The texts of the measurement list's exports from the measurement state as it is now.
measure::ListExportTexts ExportTexts(const measure::MeasureState& state) {
  measure::ListExportTexts texts;
  texts.translate = [](std::string_view key) { return U16(ui::UiText(key)); };
  texts.unitsInHeader = state.session.drawSizeUnit;
  measure::AppendLengthUnit(texts.lengthSuffix, state, true);
  measure::AppendAreaUnit(texts.areaSuffix, state, true);
  texts.angleUnit = state.angleUnit;
  const measure::MeasurementSet* set = state.session.CurrentSet();
  // Without a current set, or with an uncalibrated one, the name comes from unit 0 whatever the
  // user has chosen: with current = 2 and no calibration, entry 0 is used. An index outside the
  // table leaves the name empty.
  const std::int32_t unit = set && set->IsCalibrated() ? state.units.current : 0;
  if (unit >= 0 && unit < static_cast<std::int32_t>(state.units.units.size()))
    texts.lengthUnitName = U16(state.units.units[static_cast<std::size_t>(unit)].name);
  return texts;
}

}  // namespace

// Each branch also tests the object its pane works on. If that is still null, the id falls through
// to the base factory, so these members must be set before the panes are created.
wxWindow* ProgramPanes::CreatePane(int id, wxWindow* parent) {
  if (id == kPaneCamera) return new camerapane::CameraPaneWindow(parent, id);
  if (id == kPaneUndoRedo && histories) {
    undo::UndoHistories* undo = histories;
    return new ui::CLazyDockablePane(parent, id,
                                     [undo](wxWindow* p) { return new undo::UndoPaneWindow(p, wxID_ANY, *undo); });
  }
  if (id == kPaneHistogram && processing) {
    // Built at once rather than lazily, because the processing side is given a pointer to the pane
    // itself.
    auto* pane = new processing::HistogramPaneWindow(parent, id, profile);
    processing->histogramPane = pane;
    return pane;
  }
  if (id == kPaneLayer && measurement) {
    // The maker captures this factory, which must therefore still exist when the content is first
    // built.
    auto* pane = new ui::CLazyDockablePane(parent, id, [this](wxWindow* p) { return MakeLayerPane(p); });
    layerDock_ = pane;
    return pane;
  }
  if (id == kPaneMeasurementSheet && measureState) {
    auto* pane = new ui::CLazyDockablePane(parent, id, [this](wxWindow* p) { return MakeMeasurementPane(p); });
    measurementDock_ = pane;
    return pane;
  }
  if (id == kPaneProperty && measureState) {
    auto* pane = new ui::CLazyDockablePane(parent, id, [this](wxWindow* p) { return MakePropertyPane(p); });
    propertyDock_ = pane;
    return pane;
  }
  if (id == kPaneFolders && browser) {
    // Its tree (reading the disk) waits until the pane is shown or a folder is asked of it.
    browse::Browser* folders = browser;
    auto* pane = new ui::CLazyDockablePane(parent, id,
                                           [folders](wxWindow* p) { return browse::CreateFoldersPane(p, *folders); });
    folders->makePane = [pane] { pane->Content(); };
    pane->Bind(wxEVT_DESTROY, [folders, pane](wxWindowDestroyEvent& e) {
      e.Skip();
      // Destroy events of child windows propagate up to this handler too, so only the pane's own
      // event may clear the callback. Left set, it would call into a deleted pane.
      if (e.GetWindow() == pane) folders->makePane = nullptr;
    });
    return pane;
  }
  if (id == kPaneObjectCount && countResults) return new ui::CLazyDockablePane(parent, id, countResults);
  return PaneFactory::CreatePane(id, parent);
}

wxWindow* ProgramPanes::MakeLayerPane(wxWindow* parent) {
  auto* layers = new measure::LayerPane(parent, *measurement, tips);
  if (colors_) layers->SetColors(colors_->text, colors_->background);
  layerPane_ = layers;
  layers->Bind(wxEVT_DESTROY, [this, layers](wxWindowDestroyEvent& e) {
    e.Skip();
    // The second test keeps a newer pane's pointer intact when an older pane is destroyed after
    // it.
    if (e.GetWindow() == layers && layerPane_ == layers) layerPane_ = nullptr;
  });
  return layers;
}

wxWindow* ProgramPanes::MakeMeasurementPane(wxWindow* parent) {
  measure::MeasureListSource source;
  measure::MeasureState* state = measureState;
  // The written return type keeps this a reference to the live layout; without it the lambda would
  // return a copy.
  source.columns = [state]() -> const measure::ColumnLayout& { return state->styles.columns; };
  source.statistics = [state] { return state->definitions.rowTypes; };
  // Read once here, whereas the callbacks around it look at the state each time they are called.
  source.dpiX = state->screen.dpiX;
  source.exportTexts = [state] { return ExportTexts(*state); };
  const settings::Profile* profile = this->profile;
  source.editColumns = [state] { return &state->styles.columns; };
  source.definitions = [state] { return &state->definitions; };
  source.savePresets = [state] {
    if (state->saveDefinitionFile) state->saveDefinitionFile(measure::DefinitionFile::ColumnPresets);
  };
  source.titleText = [](std::string_view key) { return ui::UiText(key).utf8_string(); };
  // Looked up at each call; with no profile or no stored value the answer is false.
  source.csvUtf8 = [profile] { return profile && profile->GetUInt("Settings", "CSVUTF8", 0) != 0; };
  auto* list = new measure::MeasurementPane(parent, state->session, std::move(source), tips);
  // Set after construction because the callback needs the finished list as its parent window.
  list->openListSettings = [list, state] { measure::ShowMeasurementOptions(list, *state, kListSettingsPage); };
  if (colors_) list->SetColors(colors_->text, colors_->background);
  measurementPane_ = list;
  list->Bind(wxEVT_DESTROY, [this, list](wxWindowDestroyEvent& e) {
    e.Skip();
    if (e.GetWindow() == list && measurementPane_ == list) measurementPane_ = nullptr;
  });
  return list;
}

wxWindow* ProgramPanes::MakePropertyPane(wxWindow* parent) {
  measure::MeasureState* state = measureState;
  auto text = [](std::string_view key) { return U16(ui::UiText(key)); };
  auto labelText = [state](std::int32_t item) {
    // An index outside the names gives an empty text: with 3 names, both -1 and 3 do.
    return item >= 0 && item < static_cast<std::int32_t>(state->labelItemNames.size())
               ? U16(state->labelItemNames[static_cast<std::size_t>(item)])
               : std::u16string();
  };
  auto* grid = new measure::PropertyPane(parent, state->session, text, labelText);
  if (colors_) ApplyPropertyColors(*grid, *colors_);
  propertyPane_ = grid;
  grid->Bind(wxEVT_DESTROY, [this, grid](wxWindowDestroyEvent& e) {
    e.Skip();
    if (e.GetWindow() == grid && propertyPane_ == grid) propertyPane_ = nullptr;
  });
  return grid;
}

// Used both when the grid is made and when the colours change later, so both paths treat the flag
// alike.
void ProgramPanes::ApplyPropertyColors(measure::PropertyPane& grid, const PaneColors& colors) {
  // The group background as a colour reference (black in the dark style), or -1: the grid's own.
  grid.SetColors(colors.text, colors.background,
                 colors.darkFlag == 0xFFFFFFFFu ? wxNullColour : ui::ToWxColour(colors.darkFlag));
}

measure::LayerPane* ProgramPanes::LayerPane() {
  // Content() runs MakeLayerPane, which sets layerPane_ as a side effect; that is why the member
  // is read again below. The result is null if no dock was created.
  if (!layerPane_ && layerDock_) layerDock_->Content();
  return layerPane_;
}

measure::MeasurementPane* ProgramPanes::MeasurementPane() {
  if (!measurementPane_ && measurementDock_) measurementDock_->Content();
  return measurementPane_;
}

measure::PropertyPane* ProgramPanes::PropertyPane() {
  if (!propertyPane_ && propertyDock_) propertyDock_->Content();
  return propertyPane_;
}

void ProgramPanes::SetMeasurementPaneColors(const wxColour& text, const wxColour& background, std::uint32_t darkFlag) {
  // Kept for the panes made later.
  colors_ = PaneColors{text, background, darkFlag};
  // Goes through the stored pointers, not the accessors, so a colour change does not force
  // unopened panes to be built.
  if (layerPane_) layerPane_->SetColors(text, background);
  if (measurementPane_) measurementPane_->SetColors(text, background);
  if (propertyPane_) ApplyPropertyColors(*propertyPane_, *colors_);
}

}  // namespace lumavist::mainframe
