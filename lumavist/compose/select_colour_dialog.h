// The colour selection dialog: a colour chosen from seven colour buttons, freely from the
// hue slider under the hue strip, or by naming a dye of the dye table, whose colour it then
// takes. With a "Background" box it also marks an image as the unstained background.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <wx/dialog.h>
#include <wx/string.h>

#include "compose/dye_table.h"

class wxCheckBox;
class wxChoice;
class wxSlider;
class wxStaticText;

namespace lumavist::compose {

// The colour a colour button shows and the colour a click selects (red and magenta select a
// slightly different colour than they show).
struct ColourButtonSpec {
  int id;
  std::uint32_t shows;
  std::uint32_t selects;
};
inline constexpr std::array<ColourButtonSpec, 7> kColourButtons{{{1174, 0x0000FF, 0x0300FF},
                                                                  {1642, 0x00FF00, 0x00FF00},
                                                                  {1276, 0xFF0000, 0xFF0000},
                                                                  {1189, 0x00FFFF, 0x00FFFF},
                                                                  {1194, 0xFFFF00, 0xFFFF00},
                                                                  {1199, 0xFF00FF, 0xEF00FF},
                                                                  {1204, 0xFFFFFF, 0xFFFFFF}}};

// The dialog's state without its window: the selected colour and the dye behind it.
class ColourSelection {
 public:
  enum class Source { Initial, Free, Button, DyeList };
  ColourSelection(std::vector<DyeListItem> dyes, std::uint32_t colour, const wxString& dyeName);

  void SelectDye(int index);
  void SelectButton(int buttonId);
  void SelectFree(std::uint32_t colour);
  // The hue slider: the red hue ramp's entry at `position` (0..359).
  void SelectHue(int position);

  std::uint32_t Selected() const { return selected_; }
  std::uint32_t Current() const { return current_; }
  int DyeIndex() const { return dyeIndex_; }
  Source LastSource() const { return source_; }
  // The slider's position: as set by the slider, else the nearest hue of the selected colour.
  int HuePosition() const { return huePosition_; }
  const std::vector<DyeListItem>& Dyes() const { return dyes_; }
  // The name of the dye the selected colour came from or matches; empty without one.
  wxString DyeName() const;

 private:
  void Sync();
  std::vector<DyeListItem> dyes_;
  std::uint32_t selected_;
  std::uint32_t current_;
  int dyeIndex_ = -1;
  int huePosition_ = 0;
  Source source_ = Source::Initial;
};

class CExtraColorButton;

// The "Background" box of the add-image form: offered when allowed, and its initial state.
struct BackgroundChoice {
  bool allowed = false;
  bool checked = false;
};

class SelectColourDialog : public wxDialog {
 public:
  // Control ids.
  static constexpr int kRampId = 1117, kHueSliderId = 1263, kSelectedSwatchId = 1212, kCurrentSwatchId = 1219,
                       kSelectedTextId = 1268, kCurrentTextId = 1271, kDyeSwatchId = 1082, kDyeListId = 1280,
                       kBackgroundId = 1059;
  SelectColourDialog(wxWindow* parent, std::vector<DyeListItem> dyes, std::uint32_t colour, const wxString& dyeName,
                     std::optional<BackgroundChoice> background = std::nullopt);
  const ColourSelection& Selection() const { return selection_; }
  // The add-image form's box; false without one.
  bool Background() const;

  // Used by the buttons, the slider and the list; public so that a test can drive them.
  void ChooseDye(int index);
  void ChooseButton(int buttonId);
  void ChooseHue(int position);
  void SetBackground(bool checked);

 private:
  void ShowState();
  void ApplyBackground();
  ColourSelection selection_;
  std::vector<CExtraColorButton*> colourButtons_;
  wxSlider* hueSlider_ = nullptr;
  wxChoice* dyeList_ = nullptr;
  CExtraColorButton* selectedSwatch_ = nullptr;
  CExtraColorButton* currentSwatch_ = nullptr;
  CExtraColorButton* dyeSwatch_ = nullptr;
  wxStaticText* selectedText_ = nullptr;
  wxStaticText* currentText_ = nullptr;
  wxCheckBox* background_ = nullptr;
};

// The selection with the "Background" box, for adding a channel to a colour composite.
class CDialogAddImage final : public SelectColourDialog {
 public:
  CDialogAddImage(wxWindow* parent, std::vector<DyeListItem> dyes, std::uint32_t colour, const wxString& dyeName,
                  bool backgroundAllowed, bool background)
      : SelectColourDialog(parent, std::move(dyes), colour, dyeName, BackgroundChoice{backgroundAllowed, background}) {}
};

struct ChosenDye {
  std::uint32_t colour;
  wxString name;
};
// Runs the dialog over the dye table (per-user file, else the default); none on Cancel.
std::optional<ChosenDye> ChooseDyeColour(wxWindow* parent, std::uint32_t colour, const wxString& dyeName,
                                         const std::filesystem::path& perUserTable,
                                         const std::filesystem::path& defaultTable);

// "Red: 255, Green: 003, Blue: 000" in the program's language.
wxString ColourComponentsText(std::uint32_t colour);

}  // namespace lumavist::compose
