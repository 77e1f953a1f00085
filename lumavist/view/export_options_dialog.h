// The export options asked before measurements or count marks are burnt into a picture:
// the size in percent of a base that follows the picture's height, and the label weight.
#pragma once

#include <optional>

#include <wx/dialog.h>

#include "view/export_options.h"

class wxChoice;
class wxSlider;
class wxStaticText;

namespace lumavist::view {

// Dialog control ids.
inline constexpr int kExportZoomSlider = 1409;
inline constexpr int kExportWeightList = 1156;
inline constexpr int kExportDefaults = 1092;
inline constexpr int kExportBaseText = 1141;  // the manual count shows its size here
inline constexpr int kExportSizeText = 1177;

// The measurements' export options; shows the base and the size in pixels. OK stores the
// choices under `keys`, Cancel stores nothing.
class CExportOptionsDlg : public wxDialog {
 public:
  CExportOptionsDlg(wxWindow* parent, settings::Profile* profile, std::int32_t imageHeight,
                    const ExportChoiceKeys& keys = kMeasurementExportKeys);

  const ExportChoices& Choices() const { return choices_; }
  std::int32_t Base() const { return base_; }
  std::int32_t Size() const { return ExportSizeOf(choices_.zoom, base_); }
  // What moving the slider to `zoom` does.
  void SetZoom(std::int32_t zoom);
  // "Defaults": 100 per cent and bold.
  void Defaults();
  // OK: the choices from the controls, stored.
  void Accept();

 private:
  void ShowSize();
  settings::Profile* profile_;
  ExportChoiceKeys keys_;
  std::int32_t base_;
  ExportChoices choices_;
  wxSlider* zoom_ = nullptr;
  wxChoice* weight_ = nullptr;
  wxStaticText* size_ = nullptr;
};

// The manual count's export options: the mark scale in percent, stored apart.
class CManualCountExportDlg final : public CExportOptionsDlg {
 public:
  CManualCountExportDlg(wxWindow* parent, settings::Profile* profile, std::int32_t imageHeight)
      : CExportOptionsDlg(parent, profile, imageHeight, kManualCountExportKeys) {}
};

// Shows the stored choices for a picture of `imageHeight` rows; on OK stores and returns
// the new ones, else nothing.
std::optional<ExportChoices> AskExportChoices(wxWindow* parent, settings::Profile* profile, std::int32_t imageHeight,
                                              const ExportChoiceKeys& keys = kMeasurementExportKeys);

}  // namespace lumavist::view
