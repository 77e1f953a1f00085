/*
 * Turns a style number into a palette of colours and holds the one palette in force for the whole
 * process. A fixed table maps the number to a drawing family and, for the Office 2007 family, a
 * scheme; the palette is then computed either from the given system colours or from the scheme's
 * own. Startup picks a number from the stored setting or a default, installing it fills the shared
 * state, and the accessors read that state. Until a style is installed they give style 0 over the
 * default system colours.
 */
#include "ui/ui_style.h"

#include <algorithm>
#include <array>

#include "settings/profile.h"
#include "ui/ui_text.h"

namespace lumavist::ui {
namespace {

using VM = VisualManagerKind;
using Scheme = Office2007Scheme;

// Row n must hold style number n, because the lookup indexes the table by the clamped number and
// never searches it. Rows of the Office 2007 family need a real scheme, since it becomes an index
// into the scheme colours.
constexpr std::array<UiStyleEntry, kUiStyleCount> kStyles = {{
    {0, "windows", "Windows (%s)", VM::Windows, Scheme::None},
    {1, "windows7", "Windows 7", VM::Windows7, Scheme::None},
    {2, "vs2008", "Visual Studio 2008", VM::VS2008, Scheme::None},
    {3, "lunablue", "Luna Blue", VM::Office2007, Scheme::LunaBlue},
    {4, "obsidianblack", "Obsidian Black", VM::Office2007, Scheme::ObsidianBlack},
    {5, "aqua", "Aqua", VM::Office2007, Scheme::Aqua},
    {6, "silver", "Silver", VM::Office2007, Scheme::Silver},
    {7, "vs2005", "Visual Studio 2005", VM::VS2005, Scheme::None},
    {8, "office2003", "Office 2003", VM::Office2003, Scheme::None},
    {9, "officexp", "Office XP", VM::OfficeXP, Scheme::None},
    {10, "vs97", "Visual Studio 97", VM::Plain, Scheme::None},
}};

// The colours of the four Office 2007 schemes that the program reads: the bars' light
// gradient colour, the main client area, the menu bar's normal text, the caption colour
// and the inactive tab colour.
struct SchemeColours {
  Colorref barLight, clientArea, menuText, caption, tabInactive;
};
// Rows follow the values of Office2007Scheme: LunaBlue 0, ObsidianBlack 1, Aqua 2, Silver 3.
// Reordering either one alone gives the styles each other's colours.
constexpr std::array<SchemeColours, 4> kSchemes = {{
    {Rgb(227, 239, 255), Rgb(191, 219, 255), Rgb(21, 66, 139), Rgb(169, 199, 240), Rgb(208, 227, 252)},
    {Rgb(83, 83, 83), Rgb(56, 56, 56), Rgb(235, 235, 235), Rgb(40, 40, 40), Rgb(70, 70, 70)},
    {Rgb(232, 241, 249), Rgb(176, 204, 230), Rgb(40, 72, 120), Rgb(160, 195, 226), Rgb(214, 229, 243)},
    {Rgb(241, 242, 245), Rgb(208, 212, 221), Rgb(76, 83, 92), Rgb(196, 201, 211), Rgb(226, 229, 234)},
}};

constexpr Colorref kOfficeDisabledText = Rgb(141, 141, 141);

// Scales the three colour bytes separately in integers, rounding down, and clamps so that none
// spills into its neighbour: a button face of 240 at 80 percent gives 240 * 80 / 100 = 192 in each
// channel.
Colorref Shade(Colorref c, int percent) {
  auto part = [&](int shift) {
    const int v = static_cast<int>((c >> shift) & 0xFF) * percent / 100;
    return static_cast<Colorref>(std::clamp(v, 0, 255)) << shift;
  };
  return part(0) | part(8) | part(16);
}

struct State {
  int style = 0;
  StylePalette palette = MakeStylePalette(0, SystemColours{});
};

State& TheState() {
  static State state;
  return state;
}

}  // namespace

std::span<const UiStyleEntry> UiStyleTable() { return kStyles; }

int ClampUiStyle(int style) { return std::clamp(style, 0, kUiStyleCount - 1); }

const UiStyleEntry& UiStyleInfo(int style) { return kStyles[static_cast<std::size_t>(ClampUiStyle(style))]; }

wxString UiStyleLabel(int style) {
  const UiStyleEntry& e = UiStyleInfo(style);
  if (e.number == 0) return wxString::Format(e.label, UiText("ids_default"));
  return wxString::FromUTF8(e.label);
}

StylePalette MakeStylePalette(int style, const SystemColours& sys) {
  const UiStyleEntry& e = UiStyleInfo(style);
  StylePalette p;
  p.style = e.number;
  p.manager = e.manager;
  p.scheme = e.scheme;
  p.progressBar = kStyleDefaultColour;
  p.imageShadow = false;

  // Every family but Office 2007 is finished in this branch. It must return before the scheme
  // lookup, where None (-1) would become a huge index.
  if (!p.office2007()) {
    p.text = sys.windowText;
    p.background = sys.window;
    p.darkFlag = kStyleDefaultColour;
    // Visual Studio 2005/2008 and Office 2003 draw their bars flat.
    p.flatBars = e.manager == VM::VS2008 || e.manager == VM::VS2005 || e.manager == VM::Office2003;
    p.barFace = sys.buttonFace;
    p.toolText = sys.windowText;
    p.toolDisabledText = sys.grayText;
    p.separator = Shade(sys.buttonFace, 80);
    p.taskBackground = sys.buttonFace;
    p.groupCaption = Shade(sys.buttonFace, 90);
    p.groupCaptionHighlighted = Shade(sys.buttonFace, 80);
    p.groupCaptionText = sys.windowText;
    p.activeCaption = Shade(sys.buttonFace, 85);
    p.inactiveCaption = sys.buttonFace;
    p.captionText = sys.windowText;
    p.inactiveCaptionText = sys.windowText;
    p.headerNormal = sys.buttonFace;
    p.headerPressed = Shade(sys.buttonFace, 85);
    p.headerHighlighted = Shade(sys.buttonFace, 95);
    p.headerText = sys.windowText;
    p.tabActive = sys.window;
    p.tabInactive = sys.buttonFace;
    p.tabText = sys.windowText;
    return p;
  }

  const SchemeColours& s = kSchemes[static_cast<std::size_t>(e.scheme)];
  p.text = s.menuText;
  p.background = s.clientArea;
  p.darkFlag = p.obsidian() ? 0 : kStyleDefaultColour;
  // Bars, tool bars and the menu bar all take the bars' light colour: flat.
  p.flatBars = true;
  p.barFace = s.barLight;
  p.toolText = s.menuText;
  p.toolDisabledText = kOfficeDisabledText;
  p.separator = Shade(s.barLight, 85);
  p.taskBackground = p.background;
  p.groupCaption = s.caption;
  p.groupCaptionHighlighted = Shade(s.caption, 92);
  p.groupCaptionText = s.menuText;
  p.activeCaption = s.caption;
  p.inactiveCaption = s.barLight;
  p.captionText = s.menuText;
  p.inactiveCaptionText = s.menuText;
  p.headerNormal = s.barLight;
  p.headerPressed = s.caption;
  p.headerHighlighted = Shade(s.barLight, 95);
  p.headerText = p.text;
  p.tabActive = s.barLight;
  p.tabInactive = s.tabInactive;
  p.tabText = s.menuText;

  // Runs last because it overrides values set above. What it leaves out keeps the common rule: the
  // bar face stays at the scheme's 83 grey and disabled tool text at 141.
  if (p.obsidian()) {
    // Consistently dark: black captions and group captions, light texts.
    p.toolText = p.text;
    p.separator = p.background;
    p.groupCaption = 0;
    p.groupCaptionHighlighted = kObsidianHighlight;
    p.groupCaptionText = p.text;
    p.activeCaption = kObsidianHighlight;
    p.inactiveCaption = p.background;
    p.captionText = p.text;
    p.inactiveCaptionText = p.text;
    p.headerNormal = p.background;
    p.headerPressed = p.background;
    p.headerHighlighted = kObsidianHighlight;
    p.tabActive = p.background;
    p.tabText = p.text;
    p.progressBar = kObsidianProgressBar;
  }
  return p;
}

// Replaces the palette in place, so a reference from CurrentStylePalette sees the new colours; the
// setting is not stored and no window is redrawn here.
int InstallUiStyle(int style, const SystemColours& system) {
  State& s = TheState();
  s.style = ClampUiStyle(style);
  s.palette = MakeStylePalette(s.style, system);
  return s.style;
}

int UiStyle() { return TheState().style; }

const StylePalette& CurrentStylePalette() { return TheState().palette; }

wxColour StyleTextColor() { return ToWxColour(CurrentStylePalette().text); }

wxColour StyleBackgroundColor() { return ToWxColour(CurrentStylePalette().background); }

std::uint32_t StyleDarkFlag() { return CurrentStylePalette().darkFlag; }

bool ObsidianBlack() { return CurrentStylePalette().obsidian(); }

std::optional<int> ProfileUiStyleStore::ReadUiStyle() const {
  // Two defaults tell a missing value from a stored one.
  const std::int32_t a = profile_.GetInt("Settings", "UIStyle", 0);
  // A non-zero first answer can only be a stored one. For 0 the second read decides: a stored 0
  // comes back as 0, a missing value as the default 1.
  if (a != 0) return a;
  if (profile_.GetInt("Settings", "UIStyle", 1) != 0) return std::nullopt;
  return 0;
}

bool ProfileUiStyleStore::WriteUiStyle(int style) {
  return profile_.WriteInt("Settings", "UIStyle", static_cast<std::uint32_t>(style));
}

// A stored style wins even in the astronomy edition, whose 4 (obsidian black) is only the
// fallback. Clamping comes last and so covers both sources: a stored 15 becomes 10.
int StartupUiStyle(const UiStyleStore& store, int editionStyle, bool astronomyEdition) {
  const int fallback = astronomyEdition ? 4 : editionStyle;
  return ClampUiStyle(store.ReadUiStyle().value_or(fallback));
}

}  // namespace lumavist::ui
