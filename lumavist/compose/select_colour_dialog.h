// The colour selection dialog: a colour chosen from seven colour buttons, freely through the
// system colour dialog, or by naming a dye of the dye table, whose colour it then takes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <wx/dialog.h>
#include <wx/string.h>

#include "compose/dye_table.h"

class wxChoice;
class wxPanel;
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

  std::uint32_t Selected() const { return selected_; }
  std::uint32_t Current() const { return current_; }
  int DyeIndex() const { return dyeIndex_; }
  Source LastSource() const { return source_; }
  const std::vector<DyeListItem>& Dyes() const { return dyes_; }
  // The name of the dye the selected colour came from or matches; empty without one.
  wxString DyeName() const;

 private:
  void Sync();
  std::vector<DyeListItem> dyes_;
  std::uint32_t selected_;
  std::uint32_t current_;
  int dyeIndex_ = -1;
  Source source_ = Source::Initial;
};

class SelectColourDialog : public wxDialog {
 public:
  SelectColourDialog(wxWindow* parent, std::vector<DyeListItem> dyes, std::uint32_t colour, const wxString& dyeName);
  const ColourSelection& Selection() const { return selection_; }

  // Used by the buttons and the list; public so that a test can drive them.
  void ChooseDye(int index);
  void ChooseButton(int buttonId);

 private:
  void OnMore();
  void ShowState();
  ColourSelection selection_;
  wxChoice* dyeList_ = nullptr;
  wxPanel* selectedSwatch_ = nullptr;
  wxPanel* currentSwatch_ = nullptr;
  wxStaticText* selectedText_ = nullptr;
  wxStaticText* currentText_ = nullptr;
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
