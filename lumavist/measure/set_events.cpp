/*
 * Tracks which measurement set belongs to which view and which one is current, and carries changes
 * to the layer list, the measurement list, the property grid and the hook. Set events pass through
 * one dispatcher, which drops them for silent sets. Commands that switch the unit, toggle
 * sub-objects or clear layers refresh the panes directly and then call the hook. Panes and hook
 * are optional, so each is tested before use. The session also keeps one creator per object class
 * and looks up translated texts.
 */
#include "measure/set_events.h"

#include <algorithm>

#include "measure/measurement_set.h"

namespace lumavist::measure {

MeasurementSet* MeasureSession::FindMeasurementSet(const ViewHandle* view) {
  if (!view) return nullptr;
  if (view == memoView_) return memoSet_;
  // The old memo goes before the scan, so a view without a set leaves it empty and is searched for
  // again next time.
  memoView_ = nullptr;
  memoSet_ = nullptr;
  for (MeasurementSet* set : sets_) {
    if (set->View() == view) {
      memoView_ = view;
      memoSet_ = set;
      return set;
    }
  }
  return nullptr;
}

// Drops every pointer the session holds to the set, so neither the memo nor the current set can
// dangle afterwards.
void MeasureSession::RemoveSet(MeasurementSet* set) {
  std::erase(sets_, set);
  if (memoSet_ == set) {
    memoSet_ = nullptr;
    memoView_ = nullptr;
  }
  if (current_ == set) current_ = nullptr;
}

bool MeasureSession::Silent(const MeasurementSet* set) const {
  if (loading_ || astronomyEdition) return true;
  // A null set is not silent by itself, so events without a set still go out.
  return set && !set->Selection().View();
}

void MeasureSession::NotifyMeasurementPanes(MeasurementSet* set, std::int32_t event, const EventPayload& payload) {
  if (Silent(set)) return;
  // Set before the panes are called, so a pane that asks for the current set already gets the
  // loaded one.
  if (event == kEventLoaded) current_ = set;
  if (layerList) layerList->OnSetEvent(set, event, payload);
  if (measureList) measureList->OnSetEvent(set, event, payload);
  if (PropertyGridPane* grid = propertyGrid) {
    switch (event) {
      // These whole-set events rebuild the grid even while it is hidden; the events below reach it
      // only when visible.
      case 0: case 1: case 2: case 30:
        grid->Rebuild();
        break;
      default:
        if (!grid->IsVisible()) break;
        switch (event) {
          case 3: case 17: case 18: case 19: case 20:
            grid->RefreshUnits();
            break;
          case 5: case 6: case 8: case 10: case 11: case 14: case 27:
            grid->Rebuild();
            break;
          case 12:
            // Without a change record the grid gets 1; with one, the record's flag decides, so
            // flag 0 arrives as 0.
            if (const auto* record = std::get_if<ChangeRecord>(&payload)) {
              grid->UpdateGeometry(record->flag);
            } else {
              grid->UpdateGeometry(1);
            }
            break;
          case 24: case 25:
            grid->UpdateGeometry(1);
            break;
          case 13: case 16:
            grid->RefreshAppearance();
            break;
          case 21:
            grid->ForgetShown();
            grid->Rebuild();
            break;
          case 22:
            grid->RefreshUnits();
            grid->UpdateMeasurements();
            break;
          default:
            break;
        }
    }
  }
  if (hook) hook(event, set ? set->View() : nullptr, payload);
}

// A null or unknown view yields no set, which then becomes current, and the panes refresh to that
// state.
void MeasureSession::RefreshMeasurementPanes(const ViewHandle* view) {
  MeasurementSet* set = FindMeasurementSet(view);
  if (set == current_) return;
  current_ = set;
  if (astronomyEdition) return;
  if (layerList) layerList->Populate();
  if (measureList) measureList->Rebuild();
  if (propertyGrid && propertyGrid->IsVisible()) propertyGrid->Rebuild();
}

void MeasureSession::ToggleLayerVisibility(std::int32_t index) {
  MeasurementSet* set = current_;
  if (!set) return;
  const auto count = static_cast<std::int32_t>(set->Layers().size());
  if (index == set->CurrentIndex() || index < 0 || index >= count) return;
  CLayer& layer = *set->Layers()[static_cast<std::size_t>(index)];
  layer.visible = !layer.visible;
  set->Repaint();
  set->RunChangeCallback();
  set->Announce(kEventLayerVisibility, index);
}

void MeasureSession::ClearCurrentSetLayers(bool objectsOnly) {
  MeasurementSet* set = current_;
  if (!set) return;
  // Without a prompt the answer counts as no and nothing is cleared.
  if (!prompt || !prompt->AskYesNo(objectsOnly ? "ids_layerclearobj" : "ids_layerclear")) return;
  set->ClearLayers(objectsOnly);
  set->RunChangeCallback();
  if (!Silent(set)) {
    if (layerList) layerList->Populate();
    if (measureList) measureList->Rebuild();
    if (propertyGrid) propertyGrid->Rebuild();
    if (hook) hook(kEventLayersCleared, set->View(), {});
  }
  if (set->View()) set->View()->Invalidate(true);
}

double MeasureSession::CurrentUnitRatio() const { return units ? units->UnitRatio(units->CurrentUnit()) : -1; }

void MeasureSession::SetCurrentUnit(std::int32_t index) {
  const std::int32_t count = units ? units->UnitCount() : 1;
  if (!units || index < 0 || index >= count || index == units->CurrentUnit()) return;
  // The unit changes even while loading or in the astronomy edition; only the refresh and the hook
  // are skipped.
  units->MakeUnitCurrent(index);
  if (loading_ || astronomyEdition) return;
  if (measureList) measureList->RedrawAllRows();
  if (propertyGrid && propertyGrid->IsVisible()) propertyGrid->RefreshUnits();
  if (hook) hook(kEventCurrentUnit, nullptr, {});
}

void MeasureSession::OnShowSubobjects() {
  showSubobj = !showSubobj;
  if (storeShowSubobj) storeShowSubobj(showSubobj);
  if (loading_ || astronomyEdition) return;
  if (measureList) measureList->Rebuild();
  if (hook) hook(kEventShowSubobj, nullptr, {});
}

// Registering a class again replaces its creator, so each class has at most one entry.
void MeasureSession::RegisterKind(KindClass kind, KindCreator creator) {
  for (auto& [k, c] : kinds_) {
    if (k == kind) {
      c = std::move(creator);
      return;
    }
  }
  kinds_.emplace_back(kind, std::move(creator));
}

std::u16string MeasureSession::Translate(std::string_view key) const {
  if (translate) return translate(key);
  // Widens the key char by char, which gives the right text for ASCII keys.
  return std::u16string(key.begin(), key.end());
}

const std::u16string& MeasureSession::LayerBackgroundText() {
  // The first call fixes the text for the session's lifetime, so `translate` must be set before
  // it; a later change has no effect here.
  std::call_once(backgroundOnce_, [this] { background_ = Translate("ids_layerbackground"); });
  return background_;
}

const RowType* FindRowTypeByName(const MeasureSession& session, std::string_view name) {
  for (const RowType& t : session.rowTypes) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

// The pointer refers into `kinds_`, so registering a further class can invalidate it.
const KindCreator* MeasureSession::FindKind(KindClass kind) const {
  for (const auto& [k, c] : kinds_) {
    if (k == kind) return &c;
  }
  return nullptr;
}

}  // namespace lumavist::measure
