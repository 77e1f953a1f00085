// The grids page: the grid's line style, width and colour, the astronomy edition's reticule
// colour (Ruler/clrGrid, GridStyle, GridPixel, clrReticule), and the way to the preset manager.
#pragma once

#include <cstdint>
#include <functional>

#include <wx/panel.h>

#include "preferences/preference_page.h"
#include "settings/profile.h"

class wxChoice;

namespace lumavist::ui {
class CColorButton;
}

namespace lumavist::preferences {

inline constexpr int kIdGridStyle = 1143, kIdGridWidth = 1147, kIdGridColour = 1092, kIdReticuleColour = 1101,
                     kIdPresetManagement = 1131, kIdGridGroup = 1141, kIdReticuleGroup = 1177,
                     kIdReticuleLabel = 1182;
// Both colour buttons' automatic colour: red (COLORREF).
inline constexpr std::uint32_t kGridAutomaticColour = 0x0000FF;

struct GridPageValues {
  std::uint32_t gridColour = kGridAutomaticColour;  // COLORREF
  std::int32_t style = 0;                            // 0 solid, 1 dash, 2 dot, 3 dash-dot
  std::int32_t pixel = 0;                            // pen width; 0 the thinnest
  std::uint32_t reticuleColour = kGridAutomaticColour;
};

// The width list holds "1", "2", "3": width 0 and 1 show item 0; item 0 stores 0, the
// others their width (2, 3).
int GridWidthItem(std::int32_t pixel);
std::int32_t GridPixelOfItem(int item);

GridPageValues ReadGridPage(const settings::Profile& profile, bool astronomy);
// Writes the three grid values, and the reticule colour in the astronomy edition.
void WriteGridPage(const settings::Profile& profile, const GridPageValues& values, bool astronomy);

struct GridPageSetup {
  const settings::Profile* profile = nullptr;  // required
  bool astronomy = false;
  // The values the windows draw with (the program's settings); updated on apply.
  std::function<void(const GridPageValues&)> applied;
  // "Preset Management...": the preset manager at once.
  std::function<void(wxWindow* parent)> manager;
};

class CGridPage final : public wxPanel, public PreferencePage {
 public:
  CGridPage(wxWindow* parent, GridPageSetup setup);

  bool ApplyPage() override;
  bool IsModified() const override { return modified_; }
  GridPageValues Shown() const;

 private:
  GridPageSetup setup_;
  wxChoice* style_ = nullptr;
  wxChoice* width_ = nullptr;
  ui::CColorButton* grid_ = nullptr;
  ui::CColorButton* reticule_ = nullptr;
  bool modified_ = false;
};

}  // namespace lumavist::preferences
