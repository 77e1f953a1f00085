// The Resolution dialog: an image's resolution typed as pixels per length unit, or taken
// from an entry of the magnification table.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/dialog.h>

#include "measure/measurement.h"

namespace lumavist::settings {
class Profile;
}

class wxChoice;
class wxTextCtrl;

namespace lumavist::view {

enum ResolutionControl : int { kResEdit = 1039, kResUnit = 1143, kResMagnification = 1147 };

class ResolutionDialog final : public wxDialog {
 public:
  // `unitChoice` is the unit combo's starting index (unit 1 is index 0). With a profile, every
  // press of OK stores the unit choice as Settings/ResDlgCombo, also when the typed value is
  // then refused.
  ResolutionDialog(wxWindow* parent, const measure::MeasureState& state, double resolution, int unitChoice,
                   settings::Profile* profile = nullptr);

  double Resolution() const { return resolution_; }
  // The chosen magnification entry, or -1 when the resolution was typed.
  std::int32_t MagnificationIndex() const { return magnification_; }
  int UnitChoice() const;

 private:
  void OnUnit();
  void OnMagnification();
  void OnOk();
  double UnitRatio() const;

  void StoreUnitChoice();

  const measure::MeasureState& state_;
  settings::Profile* profile_ = nullptr;
  double resolution_;
  std::int32_t magnification_ = -1;
  wxTextCtrl* edit_ = nullptr;
  wxChoice* unit_ = nullptr;
  wxChoice* magnifications_ = nullptr;
};

}  // namespace lumavist::view
