// The pseudo-colour group of camera-library cameras (microscope edition): off, a custom
// ramp between two colours, or one of the 26 built-in palettes, rendered by the camera
// library (options 99, 100, 101), with a preview strip of the choice.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <wx/window.h>

#include "camerapane/option_dialog_base.h"
#include "ui/pseudo_palette_names.h"

namespace lumavist::ui {
class CColorButton;
}

namespace lumavist::camerapane {

inline constexpr std::uint32_t kOptionPseudoEnd = 99, kOptionPseudoStart = 100, kOptionPseudoMode = 101;
inline constexpr std::int32_t kPseudoCustom = -1, kPseudoOff = 0,
                             kPseudoPaletteCount = static_cast<std::int32_t>(ui::kPseudoPalettes);
// The palettes, in option order (value 1 is the first).
using ui::kPseudoPaletteNames;
// The text key of a palette: the key prefix and the name with its first letter lower-cased.
std::string PseudoPaletteKey(std::string_view name);
// Colours as the camera library keeps them: red in the low byte.
constexpr std::int32_t ColourValue(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return r | g << 8 | b << 16; }
// List entry of an option-101 value (-1 custom: 1, 0 off: 0, 1..26: n + 1); -1 for any other.
int PseudoEntryOfValue(std::int32_t value);
// Option-101 value of a list entry.
std::int32_t PseudoValueOfEntry(int entry);

// The ramp of built-in palette `value` (1..26) over n entries, red, green and blue bytes per
// entry: the palette's control points spread evenly and interpolated linearly in single
// precision. Empty for any other value.
std::vector<std::uint8_t> PseudoPaletteRamp(std::int32_t value, std::size_t n);
// What the preview strip shows, n red, green, blue byte triples: the custom ramp from `left`
// to `right` through HSL, a built-in palette, or nothing (off, another value, or a strip
// narrower than 4 pixels).
std::vector<std::uint8_t> PseudoStripRamp(std::int32_t value, const wxColour& left, const wxColour& right,
                                          std::size_t n);

// The preview: the custom ramp from the left colour to the right one, a built-in palette's
// colours, nothing for off or an unknown value.
class PseudoColourStrip final : public wxWindow {
 public:
  PseudoColourStrip(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
  void SetPalette(std::int32_t value);
  void SetColours(const wxColour& left, const wxColour& right);
  std::int32_t Palette() const { return palette_; }
  wxColour Left() const { return left_; }
  wxColour Right() const { return right_; }

 private:
  void OnPaint(wxPaintEvent&);
  std::int32_t palette_ = 0;
  wxColour left_, right_;
};

class CCameraPseudoDlg final : public COptionDlgBase {
 public:
  static constexpr int kIdList = 1143, kIdStart = 1397, kIdEnd = 1349, kIdStrip = 1333;
  static inline const wxColour kAutoStart{255, 128, 64}, kAutoEnd{255, 0, 0};
  explicit CCameraPseudoDlg(const CameraPaneContext& c);
  wxString GetTemplateName() const override { return "IDD_PSEUDOCOLOR"; }
  const char* LayoutSuffix() const override { return "PSEUDO"; }
  void PrepareControls() override;
  void OnDialogCreated() override;
  void RefreshFromCamera() override;
  void OnSettingsReloaded(std::uint8_t flag) override;
  void OnColourChosen(int id);
  void OnListChanged();
  ui::CColorButton* StartButton() const { return start_; }
  ui::CColorButton* EndButton() const { return end_; }
  PseudoColourStrip* Strip() const { return strip_; }

 private:
  void ShowColour(ui::CColorButton* button, std::uint32_t option, const wxColour& automatic);
  void EnableButtons(bool on);
  ui::CColorButton* start_ = nullptr;
  ui::CColorButton* end_ = nullptr;
  PseudoColourStrip* strip_ = nullptr;
};

void RegisterPseudoDialog(CameraDialogMakers& makers);

}  // namespace lumavist::camerapane
