// The application-wide measurement settings: the default appearance of each family of
// measurement kinds (one style group per value-name prefix), the scale bar and text
// styles, and the global options (labels, names, cursor, statistic rows). Each setting
// carries the name of its value in the settings key; one table of fields drives both
// reading (with each value's rule) and writing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "measure/column_layout.h"
#include "platform/registry.h"

namespace lumavist::measure {

class SettingsKey;
class MeasureState;

struct Pen {
  std::uint32_t color = 0;  // 0x00BBGGRR
  std::int32_t style = 0;   // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot
  std::int32_t width = 0;   // 0..8 pixels, 0 the thinnest
  bool operator==(const Pen&) const = default;
};

enum StyleGroupId : std::int32_t {
  kStylePoint, kStyleAngle, kStyleAngle4p, kStyleArc, kStyleAnnulus, kStyleTwoCircle, kStyleProfileDegree,
  kStyleFlatnessRatio, kStyleCircleHollowness, kStylePolyHollowness, kStyleNcr, kStyleParallel, kStyleParallel4,
  kStyleParallel3, kStyleParallelAny, kStyleVertical, kStyleVerticalAny, kStyleRectangle, kStyleEllipse,
  kStyleCircle, kStyleLine, kStyleLine3p, kStyleArrow, kStylePoly, kStylePoly2, kStyleCurve1, kStyleCurve2,
  kStyleLineMulti, kStyleGroupCount
};

// One group; only the fields its layout names are read and written.
struct StyleGroup {
  Pen pen;
  bool auxPenOn = true;  // "blogpenx"
  Pen auxPen{0, 2, 0};
  bool brushOn = false;
  std::uint32_t brushColor = 0xC0C0C0;
  bool cross = false;
  std::uint64_t labelMix = 0;
  std::uint8_t labelPos = 0;
  std::int32_t arrow1 = 0;  // "_arrow" and "_arrow1"
  std::int32_t arrow2 = 0;
  std::uint32_t marker = 0;
  std::uint32_t pointSize = 8;  // "POINT_len"
  std::uint32_t midpoint = 0;
  std::uint32_t auxiliary = 0;
  bool connectionPoints = false;
  bool diameter = true;      // "CIRCLE_bDiameter"
  bool centreCross = false;  // "CIRCLE_bCenterCross"
  std::uint32_t cumulative = 0;
  std::int32_t randomConnection = 4;  // "POLY_Random_Connection", 3..10 pixels
  bool operator==(const StyleGroup&) const = default;
};

struct ScaleBarStyle {
  std::int32_t widthPercent = 100;
  std::uint32_t color = 0x0000FF;
  std::uint32_t fontSizePercent = 100;
  std::uint32_t textColor = 0x0000FF;
  std::uint32_t background = 0xFFFFFF;
  std::uint32_t transparent = 1;
  std::uint32_t showCalibration = 0;
  std::int32_t tickStyle = 1;  // 0 none, 2 half, other full
  std::uint32_t weight = 0;    // 0 normal, 1 bold, 2 heavy
  std::int32_t rotate = 0;     // 0..3
  bool operator==(const ScaleBarStyle&) const = default;
};

struct TextStyle {
  bool frame = false;  // "TEXT_bPen"
  Pen pen{0x800000, 0, 0};
  bool brushOn = false;
  std::uint32_t brushColor = 0xC0C0C0;
  std::int32_t height = -16;  // negative: character height
  std::int32_t weight = 400;
  std::uint8_t italic = 0;
  std::string face;  // at most 31 characters
  std::uint32_t color = 0x0000FF;
  std::int32_t format = 1;  // 0 left, 1 centre, 2 right
  bool operator==(const TextStyle&) const = default;
};

// The system's menu font and screen resolution, which some defaults follow.
struct ScreenMetrics {
  std::int32_t dpiX = 96;
  std::int32_t dpiY = 96;
  std::int32_t menuFontHeight = -12;  // logical units; negative: character height
  std::string menuFace = "Sans";
};

// The statistic rows of the measurement list, in the order of their values.
inline constexpr std::array<std::string_view, 6> kStatisticValueNames = {"StaCount", "StaMean", "StaPopulation",
                                                                         "StaMax",   "StaMin",  "StaSample"};
inline constexpr std::int32_t kMinLabelFontSize = 4;
inline constexpr std::int32_t kMaxLabelFontSize = 144;
inline constexpr std::int32_t kMinRandomConnection = 3;
inline constexpr std::int32_t kMaxRandomConnection = 10;
inline constexpr std::uint32_t kDefaultLabelColor = 0x0000FF;

struct StyleDefaults {
  std::array<StyleGroup, kStyleGroupCount> groups = {};
  ScaleBarStyle scaleBar;
  TextStyle text;
  std::string defaultFace = "Sans";  // the menu face, for the text style and the label fonts
  bool showAllAngle = false;
  bool drawSizeUnit = true;
  bool drawSizeSpace = false;
  std::int32_t labelFontSize = 11;
  bool autoName = true;
  bool hideMoving = false;
  std::array<bool, 6> statistics{};
  ColumnLayout columns;
  bool operator==(const StyleDefaults&) const = default;
};

// The value-name prefix and geometry category (-1: no label mask) of each group.
std::string_view StyleGroupName(std::int32_t group);
std::int32_t StyleGroupCategory(std::int32_t group);

// The built-in label masks and flags (what a fresh program holds before any reading).
StyleDefaults InitialStyleDefaults();

// Pens, brushes, the freehand spacing, the scale bar's width, the text font, the label
// font size and the column layout back to their defaults (masks and flags untouched).
void ResetStyleDefaults(StyleDefaults& styles, const ScreenMetrics& screen);

// One stored setting: its value name, how it is read and where it lives. A field's
// target points into a `StyleDefaults` or into the measurement state.
struct SettingField {
  enum class Rule {
    Any,          // any DWORD
    Flag,         // non-zero is on
    Range,        // taken when lo..hi (unsigned); otherwise `fallback` (or kept when fallback < 0)
    Clamp,        // signed clamp to lo..hi
    ClampUnsigned,  // unsigned clamp to lo..hi
    LowByteMax,   // the low byte, then at most hi
    LowByte,      // the low byte; absent gives 0
    LabelPos,     // the low byte; 2 or more gives 0; absent keeps
    LabelMix,     // QWORD, migrated and masked by `category`
    PenStyle,     // 0..4 replaces; otherwise the field's default
    PenWidth,     // 0..8 replaces; otherwise 0
    FontHeight,   // magnitude clamped to 4..144, a clamped value becomes negative
    FontWeight,   // 400 or 700
    Face,         // text of up to 31 characters; empty or absent gives the default face
    TickStyle,    // "SCALEBAR_hstyle" with the older "SCALEBAR_nohstyle"
  };
  std::string name;
  Rule rule = Rule::Any;
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  std::int64_t fallback = -1;
  std::int32_t category = -1;
  std::variant<std::uint32_t*, std::int32_t*, std::uint8_t*, bool*, std::uint64_t*, std::string*> target;
};

// Every style group, the scale bar and the text style, in writing order.
std::vector<SettingField> StyleGroupFields(StyleDefaults& styles);
// The global settings in reading order (the three "written at once" flags first, the
// rest last); `state` supplies "Decimal", "Cursor", "Label_Color" and "ShowSubobj".
std::vector<SettingField> LeadingGlobalFields(StyleDefaults& styles, MeasureState& state);
std::vector<SettingField> TrailingGlobalFields(StyleDefaults& styles, MeasureState& state);

// Reads one field by its rule; the default face comes from `styles`.
void ReadSettingField(const SettingsKey& key, const SettingField& field, const std::string& defaultFace);

// Reads every group and global setting (`rebuildFonts` runs right after the label font size).
void LoadStyleDefaults(const SettingsKey& key, StyleDefaults& styles, MeasureState& state,
                       const std::function<void()>& rebuildFonts);
// The values `SaveStyleDefaults` writes, in order: the groups, the globals kept until exit
// and the column layout.
std::vector<std::pair<std::string, platform::RegValue>> StyleDefaultValues(StyleDefaults& styles, MeasureState& state,
                                                                           const UserColumnList& userColumns);
// Writes them in one replacement of the store; nothing when there is no key.
bool SaveStyleDefaults(const SettingsKey* key, StyleDefaults& styles, MeasureState& state,
                       const UserColumnList& userColumns);

// The four print formats of the "Decimal" setting (0..6): a value, "(x, y)", "x, y" and "value, ".
std::array<std::string, 4> DecimalFormats(std::int32_t decimals);

}  // namespace lumavist::measure
