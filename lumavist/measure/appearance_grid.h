// The default-appearance grid of the measurement options: one section per family of
// measurement kinds (pens, fills, arrows, extra marks, default label contents, label
// position, name prefix), the scale bar and text styles, and one section per user object
// type. The grid is filled from the live stores, edited, and written back on Apply; the
// window that shows it lives with the dialogs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumavist::measure {

class MeasureState;

enum class AppearanceItemKind { Label, LabelPosition, Number, Colour, LineStyle, Arrow, Switch, Choice, Font, NamePrefix };

// How an option index read back is brought into its range: signed clamp, unsigned compare
// (so "no option" becomes the highest) or the low byte first.
enum class ChoiceClamp { Signed, Unsigned, LowByte };

struct LabelOption {
  std::string text;
  std::string key;  // empty for a built-in content, else the user measurement's guid
  bool ticked = false;
};

struct FontChoice {
  std::int32_t height = 0;
  std::int32_t weight = 400;
  std::uint8_t italic = 0;
  std::string face;
  bool operator==(const FontChoice&) const = default;
};

struct AppearanceItem {
  AppearanceItemKind kind = AppearanceItemKind::Number;
  std::string caption;
  std::int64_t lo = 0;  // number range; option indexes run 0..hi
  std::int64_t hi = 0;
  ChoiceClamp clamp = ChoiceClamp::Signed;
  std::vector<std::string> options;  // texts of label-position and choice options

  // What the grid shows: a number, a switch (0/1), an option index or a colour (0x00BBGGRR).
  std::int64_t value = 0;
  std::vector<LabelOption> labelOptions;
  FontChoice font;
  std::string text;

  std::int64_t defaultValue = 0;
  std::function<std::int64_t(const MeasureState&)> get;
  std::function<void(MeasureState&, std::int64_t)> set;
};

struct AppearanceSection {
  std::string caption;
  std::int32_t number = 0;         // 1..30 for the kinds, 31 and on for the object types
  std::int32_t styleGroup = -1;    // index into the style groups; -1 for scale bar, text, types
  std::int32_t category = -1;      // geometry category of the label contents
  std::string kindName;            // the label-default record the user measurements come from
  std::uint64_t defaultMask = 0;   // label contents the Defaults button ticks
  std::int32_t prefixSlot = 0;     // 0: no name prefix
  std::int32_t objectType = -1;    // index into the user object types
  std::vector<AppearanceItem> items;
};

using AppearanceGrid = std::vector<AppearanceSection>;
using GridTextLookup = std::function<std::string(std::string_view key)>;

inline constexpr std::int32_t kAppearanceKindSections = 30;
inline constexpr std::int32_t kRebuildGridMessage = 32769;
inline constexpr std::int32_t kAppearanceDefaultsButton = 1092;
inline constexpr std::int32_t kAppearanceGridControl = 1548;

// The translated name of an appearance row type 0..39 ("" for others).
std::string RowTypeName(std::int32_t rowType, const GridTextLookup& text);

// The grid as the stores hold it now.
AppearanceGrid BuildAppearanceGrid(MeasureState& state, const GridTextLookup& text);

// The Defaults button: every item takes its default (the label items their default
// contents and every user measurement of the kind; the text font the menu font).
void ResetAppearanceGrid(AppearanceGrid& grid, const MeasureState& state);

struct AppearanceApplyResult {
  bool ok = true;
  std::string refusalKey;  // "ids_errnullname" or "ids_nametolong" when a prefix was refused
  std::int32_t section = 0;
  bool prefixChanged = false;
};

// Writes the grid into the stores, section by section; a refused name prefix stops at once
// (what came before it stays applied). After the last kind section the object types take
// their label choices, the definition files are written and, when a prefix changed, the
// lists and every view are refreshed.
AppearanceApplyResult ApplyAppearanceGrid(AppearanceGrid& grid, MeasureState& state);

// The built-in and user label options of one section, ticked from a mask and the kind's
// label-default record; the mask read back from ticked options.
std::uint64_t LabelMaskFromOptions(const std::vector<LabelOption>& options, std::int32_t category);

}  // namespace lumavist::measure
