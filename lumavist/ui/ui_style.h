// User-interface styles: the eleven style numbers, the colours each one gives the program
// (its palette), the process-wide current style and the accessors every styled dialog,
// pane and list reads. No window code here; style_apply.h puts a palette on the windows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <wx/colour.h>
#include <wx/string.h>

#include "ui/colorref.h"

namespace lumavist::settings {
class Profile;
}

namespace lumavist::ui {


inline constexpr int kUiStyleCount = 11;
inline constexpr std::uint32_t kStyleDefaultColour = 0xFFFFFFFF;  // "the control's own colour"
inline constexpr Colorref kObsidianHighlight = 0x101010;
inline constexpr Colorref kObsidianProgressBar = 0x787878;

// The drawing family a style installs; each has its own look on Windows, here it decides
// which colours the palette takes.
enum class VisualManagerKind { Windows, Windows7, VS2008, Office2007, VS2005, Office2003, OfficeXP, Plain };
enum class Office2007Scheme { None = -1, LunaBlue = 0, ObsidianBlack = 1, Aqua = 2, Silver = 3 };

struct UiStyleEntry {
  int number;
  const char* keyword;  // the edition file's `uistyle` keyword
  const char* label;    // label in the options tree; style 0 takes "ids_default" into "%s"
  VisualManagerKind manager;
  Office2007Scheme scheme;
};

std::span<const UiStyleEntry> UiStyleTable();
int ClampUiStyle(int style);
const UiStyleEntry& UiStyleInfo(int style);  // clamped
// Label of a style in the options tree ("Windows (Default)" for 0).
wxString UiStyleLabel(int style);

// The system colours a palette starts from (read from the desktop theme by the window side;
// tests give their own).
struct SystemColours {
  Colorref windowText = 0x000000;
  Colorref window = 0xFFFFFF;
  Colorref buttonFace = Rgb(240, 240, 240);
  Colorref grayText = Rgb(109, 109, 109);
};

// Everything a style decides about colours. Colour members named after the bar, tool bar,
// task pane, caption and header colours they stand for.
struct StylePalette {
  int style = 0;
  VisualManagerKind manager = VisualManagerKind::Windows;
  Office2007Scheme scheme = Office2007Scheme::None;

  Colorref text = 0;        // StyleTextColor
  Colorref background = 0;  // StyleBackgroundColor
  std::uint32_t darkFlag = kStyleDefaultColour;

  // Bars and tool bars: drawn flat in barFace when flatBars, else with the desktop's own
  // gradients.
  bool flatBars = false;
  Colorref barFace = 0;
  // Tool-bar button text: enabled buttons in the regular state, and disabled ones.
  Colorref toolText = 0;
  Colorref toolDisabledText = 0;
  Colorref separator = 0;
  // Highlighted tool-bar images are never drawn with a shadow.
  bool imageShadow = false;

  // Task pane (the camera pane's groups).
  Colorref taskBackground = 0;
  Colorref groupCaption = 0;
  Colorref groupCaptionHighlighted = 0;
  Colorref groupCaptionText = 0;

  // Pane captions.
  Colorref activeCaption = 0;
  Colorref inactiveCaption = 0;
  Colorref captionText = 0;
  Colorref inactiveCaptionText = 0;

  // List headers.
  Colorref headerNormal = 0;
  Colorref headerPressed = 0;
  Colorref headerHighlighted = 0;
  Colorref headerText = 0;

  // Tabs: MDI document tabs and tabs of tabbed panes.
  Colorref tabActive = 0;
  Colorref tabInactive = 0;
  Colorref tabText = 0;

  // Status-bar progress.
  Colorref progressBar = 0;

  bool office2007() const { return manager == VisualManagerKind::Office2007; }
  bool obsidian() const { return office2007() && scheme == Office2007Scheme::ObsidianBlack; }
};

// The palette of `style` (clamped) over the given system colours.
StylePalette MakeStylePalette(int style, const SystemColours& system);

// The process-wide style (`UiStyle`). Installs the palette of `style` (clamped) and returns
// the style number installed. User-interface thread only.
int InstallUiStyle(int style, const SystemColours& system);
int UiStyle();
const StylePalette& CurrentStylePalette();

wxColour StyleTextColor();
wxColour StyleBackgroundColor();
// 0 in the obsidian-black style, 0xFFFFFFFF otherwise.
std::uint32_t StyleDarkFlag();
bool ObsidianBlack();

// Where Settings/UIStyle lives. The settings layer's profile implements it through
// ProfileUiStyleStore; tests may give their own.
class UiStyleStore {
 public:
  virtual ~UiStyleStore() = default;
  virtual std::optional<int> ReadUiStyle() const = 0;
  virtual bool WriteUiStyle(int style) = 0;
};

// Settings/UIStyle (REG_DWORD) of the program's profile.
class ProfileUiStyleStore final : public UiStyleStore {
 public:
  explicit ProfileUiStyleStore(const settings::Profile& profile) : profile_(profile) {}
  std::optional<int> ReadUiStyle() const override;
  bool WriteUiStyle(int style) override;

 private:
  const settings::Profile& profile_;
};

// The style to start with: the stored one (clamped) when there is one, else the
// edition's default (always obsidian black in the astronomy edition).
int StartupUiStyle(const UiStyleStore& store, int editionStyle, bool astronomyEdition);

}  // namespace lumavist::ui
