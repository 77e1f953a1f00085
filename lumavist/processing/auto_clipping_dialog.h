// The clipping fractions of Auto Level and Auto Contrast and the dialog that edits them:
// four fractions of the pixels ignored at the dark and the bright end, kept under
// <processing key>\Adjust as the fraction times 10,000. The dialog changes no image.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <wx/dialog.h>

namespace lumavist::ui {
class CNumEdit;
class CNumSpinCtrl;
}  // namespace lumavist::ui

namespace lumavist::processing {

// In the order of the dialog: Auto Level low, high; Auto Contrast low, high.
inline constexpr std::array<const char*, 4> kClippingValueNames = {"low_level", "high_level", "low_contrast",
                                                                   "high_contrast"};
// The largest fraction the dialog accepts.
inline constexpr double kClippingMaximum = 0.0999;

using ClippingFractions = std::array<double, 4>;

// The four fractions; a missing or malformed value counts as 50 (0.005).
ClippingFractions ReadClippingFractions(std::string_view pddllKey);
// The stored number of a fraction: times 10,000, truncated toward zero. A fraction typed
// with four decimals keeps its last digit (0.0003 is 3, not 2).
std::uint32_t ClippingUnits(double fraction);
void WriteClippingFractions(std::string_view pddllKey, const ClippingFractions& fractions);
// A typed text as a fraction the dialog accepts; nothing when it is no number.
std::optional<double> ParseClippingText(const wxString& text);

// "&Auto Correction..." (command 30904).
class CAutoClippingDlg : public wxDialog {
 public:
  CAutoClippingDlg(wxWindow* parent, std::string pddllKey);

  // As a user would: type into field `index` (0..3, the order above).
  void TypeValue(std::size_t index, const wxString& text);
  wxString ValueText(std::size_t index) const;
  bool OkEnabled() const;
  // OK: every field is checked in order; the first that is no number or out of range gets
  // the focus and a box, and nothing is written. True when the values were written.
  bool TakeValues();

 private:
  std::string key_;
  ClippingFractions fractions_{};
  std::array<ui::CNumEdit*, 4> edits_{};
  std::array<ui::CNumSpinCtrl*, 4> spins_{};
};

}  // namespace lumavist::processing
