/*
 * Describes each setting as a field, made of a value name, a reading rule and a pointer to the
 * variable, and uses these fields for both loading and saving. AddGroup expands the layout strings
 * of kGroups into fields, while the scale bar, text and global fields are listed by hand.
 * LoadStyleDefaults passes each field to ReadSettingField; StyleDefaultValues turns fields back
 * into registry values for SaveStyleDefaults. The fields point into the caller's StyleDefaults and
 * MeasureState, so both must outlive them. Many rules keep the present value when nothing is
 * stored, so defaults have to be in place before a load.
 */
#include "measure/style_defaults.h"

#include <algorithm>
#include <cstdlib>
#include <type_traits>

#include "measure/measurement.h"
#include "measure/settings_key.h"
#include "settings/mul_div.h"

namespace lumavist::measure {

using platform::RegType;
using platform::RegValue;

using Rule = SettingField::Rule;

namespace {

// How a group's values follow each other in the key. Tokens: "pen" colour, style, width;
// "Pen" style, width, colour; "pen2" the second pen; "brush" bBrush and lbColor; the
// rest name one value each.
struct GroupSpec {
  // Joined with "_" to start the name of each value in the group; changing it orphans what users
  // have already stored.
  std::string_view name;
  // Handed to the label mask field, where it selects the migration and the permitted items. ARROW
  // has -1 and no "mix" token, so its category reaches no reader.
  std::int32_t category;
  std::uint32_t color;
  // The label mask a fresh StyleDefaults starts with; ResetStyleDefaults does not restore it.
  std::uint64_t mask;
  // Token order is field order, and so the order of reading and writing.
  std::string_view layout;
};

// Indexed by StyleGroupId, so rows and enumerators must stay in the same order. A missing row
// would still compile, leaving a zero-filled spec at the end. Colours are 0x00BBGGRR: 0x0000FF is
// red.
constexpr GroupSpec kGroups[kStyleGroupCount] = {
    {"POINT", 0, 0xFF3E00, 0x2, "color len mix"},
    {"ANGLE", 1, 0x00FFFF, 0x100, "pen mix marker"},
    {"ANGLE4P", 1, 0x00FFFF, 0x100, "pen mix arrow4p marker"},
    {"ARC", 11, 0x00FFD2, 0x4, "pen mix"},
    {"ANNULUS", 12, 0x00C0C0, 0x80, "pen brush mix"},
    {"TWOCIRCLE", 13, 0x00C026, 0x10, "pen brush mix"},
    {"PROFILEDEGREE", 20, 0x605078, 0x10000, "pen mix"},
    {"FLATNESSRATIO", 23, 0x60C060, 0x40000, "pen mix"},
    {"CIRCLEHOLLOWNESS", 21, 0x6078FF, 0x20000, "pen mix"},
    {"POLYHOLLOWNESS", 21, 0x5050C0, 0x20000, "pen mix"},
    {"NCR", 29, 0xFFFF80, 0x800000, "pen mix"},
    {"PARALLEL", 8, 0xC000FF, 0x10, "pen2 pen mix"},
    {"PARALLEL4", 8, 0x800080, 0x10, "pen2 pen mix"},
    {"PARALLEL3", 8, 0x8000FF, 0x10, "pen mix"},
    {"PARALLELANY", 25, 0x800080, 0x300000, "cumulative pen2 pen mix"},
    {"VERTICAL", 9, 0x008000, 0x4, "pen2 pen mix"},
    {"VERTICALANY", 28, 0x008000, 0x300004, "pen2 pen mix"},
    {"RECTANGLE", 3, 0x805000, 0x200, "Pen bBrush bCross lbColor mix"},
    {"ELLIPSE", 5, 0x0042FF, 0x20, "Pen bBrush bCross lbColor mix"},
    {"CIRCLE", 10, 0x00C0C0, 0x80, "Pen brush mix diameter centre pos"},
    {"LINE", 2, 0x0000FF, 0x4, "Pen arrow1 arrow2 mix pos midpoint auxiliary"},
    {"LINE3P", 2, 0x0000FF, 0x4, "Pen arrow3p mix"},
    {"ARROW", -1, 0x0000FF, 0, "width color arrow"},
    {"POLY", 6, 0x508000, 0x200, "random Pen brush mix connection"},
    {"POLY2", 26, 0x508000, 0x200, "Pen mix"},
    {"CURVE1", 16, 0x508000, 0x4, "Pen mix connection"},
    {"CURVE2", 17, 0x508000, 0x4000, "Pen mix pos connection"},
    {"LINEMULTI", 19, 0x508000, 0x2000, "Pen mix pos"},
};

// Compares whole tokens and respects case, so searching "pen2 mix" for "pen" finds nothing, as
// does searching "Pen mix".
bool HasToken(std::string_view layout, std::string_view token) {
  std::size_t pos = 0;
  while (pos < layout.size()) {
    // After the last token find gives npos, which min turns into the layout's length. The token
    // then ends with the string, and the step past it ends the loop.
    const std::size_t end = std::min(layout.find(' ', pos), layout.size());
    if (layout.substr(pos, end - pos) == token) return true;
    pos = end + 1;
  }
  return false;
}

// The default fallback of -1 tells the Range rule to keep the present value when the stored one is
// out of range.
SettingField Field(std::string name, Rule rule, decltype(SettingField::target) target, std::int64_t lo = 0,
                   std::int64_t hi = 0, std::int64_t fallback = -1) {
  SettingField f;
  f.name = std::move(name);
  f.rule = rule;
  f.lo = lo;
  f.hi = hi;
  f.fallback = fallback;
  f.target = target;
  return f;
}

// The flag changes just the order of the three fields, not their names or rules. The style default
// travels in the field's fallback; the width needs none, because its reader falls back to 0 by
// itself.
void AddPen(std::vector<SettingField>& out, const std::string& prefix, Pen& pen, std::int32_t styleDefault,
            bool colourFirst) {
  SettingField color = Field(prefix + ".lopnColor", Rule::Any, &pen.color);
  SettingField style = Field(prefix + ".lopnStyle", Rule::PenStyle, &pen.style);
  style.fallback = styleDefault;
  SettingField width = Field(prefix + ".lopnWidth.x", Rule::PenWidth, &pen.width);
  if (colourFirst) out.push_back(color);
  out.push_back(style);
  out.push_back(width);
  if (!colourFirst) out.push_back(color);
}

// Walks the layout and appends the fields of each token, pointing into g. For POINT, "color len
// mix" yields POINT_logpen.lopnColor, POINT_len and POINT_labelMix. A token without a branch here
// is skipped silently, so a new one needs its own branch.
void AddGroup(std::vector<SettingField>& out, std::int32_t index, StyleGroup& g) {
  const GroupSpec& spec = kGroups[index];
  const std::string p = std::string(spec.name) + "_";
  std::string_view layout = spec.layout;
  std::size_t pos = 0;
  while (pos < layout.size()) {
    const std::size_t end = std::min(layout.find(' ', pos), layout.size());
    const std::string_view t = layout.substr(pos, end - pos);
    pos = end + 1;
    // The capital letter is significant: "pen" puts the colour first, "Pen" puts it last.
    if (t == "pen" || t == "Pen") {
      AddPen(out, p + "logpen", g.pen, 0, t == "pen");
    } else if (t == "pen2") {
      out.push_back(Field(p + "blogpenx", Rule::Flag, &g.auxPenOn));
      // An absent or invalid style falls back to 2, dotted, the same value ResetStyleDefaults
      // gives the second pen.
      AddPen(out, p + "logpenx", g.auxPen, 2, true);
    } else if (t == "brush") {
      out.push_back(Field(p + "bBrush", Rule::Flag, &g.brushOn));
      out.push_back(Field(p + "logbrush.lbColor", Rule::Any, &g.brushColor));
    } else if (t == "bBrush") {
      out.push_back(Field(p + "bBrush", Rule::Flag, &g.brushOn));
    } else if (t == "bCross") {
      out.push_back(Field(p + "bCross", Rule::Flag, &g.cross));
    } else if (t == "lbColor") {
      out.push_back(Field(p + "logbrush.lbColor", Rule::Any, &g.brushColor));
    } else if (t == "mix") {
      SettingField f = Field(p + "labelMix", Rule::LabelMix, &g.labelMix);
      // RegReadLabelMix depends on the category, and Field does not set it; left at -1, the mask
      // would be read without its migration.
      f.category = spec.category;
      out.push_back(f);
    } else if (t == "color") {
      out.push_back(Field(p + "logpen.lopnColor", Rule::Any, &g.pen.color));
    } else if (t == "width") {
      out.push_back(Field(p + "logpen.lopnWidth.x", Rule::PenWidth, &g.pen.width));
    } else if (t == "len") {
      out.push_back(Field(p + "len", Rule::Any, &g.pointSize));
    } else if (t == "marker") {
      out.push_back(Field(p + "Marker", Rule::Any, &g.marker));
    } else if (t == "arrow4p") {
      // The tokens "arrow4p", "arrow3p" and "arrow" share the value name ending and the arrow1
      // member, but differ in limit and rule. Here the low byte is capped at 2, so 0x105 gives 2.
      out.push_back(Field(p + "arrow", Rule::LowByteMax, &g.arrow1, 0, 2));
    } else if (t == "arrow1" || t == "arrow2") {
      // The token doubles as the end of the value name, so renaming it in kGroups would also
      // rename the stored value.
      out.push_back(Field(p + std::string(t), Rule::Clamp, t == "arrow1" ? &g.arrow1 : &g.arrow2, 0, 5));
    } else if (t == "arrow3p") {
      out.push_back(Field(p + "arrow", Rule::Clamp, &g.arrow1, 0, 2));
    } else if (t == "arrow") {
      out.push_back(Field(p + "arrow", Rule::Clamp, &g.arrow1, 0, 1));
    } else if (t == "cumulative") {
      out.push_back(Field(p + "cumulative", Rule::Any, &g.cumulative));
    } else if (t == "diameter") {
      out.push_back(Field(p + "bDiameter", Rule::Flag, &g.diameter));
    } else if (t == "centre") {
      out.push_back(Field(p + "bCenterCross", Rule::Flag, &g.centreCross));
    } else if (t == "pos") {
      out.push_back(Field(p + "labelpos", Rule::LabelPos, &g.labelPos));
    } else if (t == "midpoint") {
      out.push_back(Field(p + "midpoint", Rule::Any, &g.midpoint));
    } else if (t == "auxiliary") {
      out.push_back(Field(p + "auxiliary", Rule::Any, &g.auxiliary));
    } else if (t == "random") {
      out.push_back(Field(p + "Random_Connection", Rule::Clamp, &g.randomConnection, kMinRandomConnection,
                          kMaxRandomConnection));
    } else if (t == "connection") {
      out.push_back(Field(p + "bConnectionPoint", Rule::Flag, &g.connectionPoints));
    }
  }
}

// Widens to 64 bits so that both readings of a DWORD fit one type. 0xFFFFFFFF becomes -1 when
// signed and 4294967295 otherwise, which a clamp to 0..3 would turn into 0 and 3.
std::int64_t Stored(std::uint32_t v, bool isSigned) {
  return isSigned ? static_cast<std::int64_t>(static_cast<std::int32_t>(v)) : static_cast<std::int64_t>(v);
}

// Converts the number to whatever type the target has. A string target is left untouched, since
// text is handled by the Face rule alone.
void Assign(const decltype(SettingField::target)& target, std::int64_t v) {
  std::visit(
      [&](auto* p) {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, bool>) {
          *p = v != 0;
        } else if constexpr (!std::is_same_v<T, std::string>) {
          *p = static_cast<T>(v);
        }
      },
      target);
}

}  // namespace

std::string_view StyleGroupName(std::int32_t group) {
  return group >= 0 && group < kStyleGroupCount ? kGroups[group].name : std::string_view{};
}
// An index out of range gives -1, the same answer as for ARROW.
std::int32_t StyleGroupCategory(std::int32_t group) {
  return group >= 0 && group < kStyleGroupCount ? kGroups[group].category : -1;
}

StyleDefaults InitialStyleDefaults() {
  StyleDefaults s;
  for (std::int32_t i = 0; i < kStyleGroupCount; ++i) {
    StyleGroup& g = s.groups[static_cast<std::size_t>(i)];
    g.labelMix = kGroups[i].mask;
    g.pen.color = g.auxPen.color = kGroups[i].color;
    // Only the two curve groups start with connection points on. POLY also stores this flag but
    // starts with it off.
    g.connectionPoints = i == kStyleCurve1 || i == kStyleCurve2;
  }
  // No screen metrics are available here, so the columns assume 96 dpi until a reset supplies the
  // real resolution.
  s.columns = DefaultColumnLayout(96);
  return s;
}

// Needs the real screen metrics, since the fonts and columns are derived from them. Members not
// assigned here, such as label masks, arrows and flags, keep their values.
void ResetStyleDefaults(StyleDefaults& styles, const ScreenMetrics& screen) {
  styles.defaultFace = screen.menuFace;
  for (std::int32_t i = 0; i < kStyleGroupCount; ++i) {
    StyleGroup& g = styles.groups[static_cast<std::size_t>(i)];
    // Groups that store a second pen get it dotted; in the others auxPen is set solid.
    const bool dottedAux = HasToken(kGroups[i].layout, "pen2");
    g.pen = Pen{kGroups[i].color, 0, 0};
    g.auxPen = Pen{kGroups[i].color, dottedAux ? 2 : 0, 0};
    g.brushColor = 0xC0C0C0;
    g.randomConnection = 4;
  }
  styles.scaleBar.widthPercent = 100;
  styles.text.pen = Pen{0x800000, 0, 0};
  styles.text.brushColor = 0xC0C0C0;
  // Doubles the menu font height and keeps its sign: -12 becomes -24, still a character height.
  styles.text.height = settings::MulDiv(screen.menuFontHeight, 200, 100);
  styles.text.weight = 400;
  styles.text.italic = 0;
  styles.text.face = screen.menuFace.substr(0, 31);
  // Converts the height to points, dropping the sign, then adds a quarter. A height of -12 at 96
  // dpi is 9 points, and 125 percent of that rounds to 11, the initial labelFontSize.
  const std::int32_t points = std::abs(settings::MulDiv(screen.menuFontHeight, 72, screen.dpiY));
  styles.labelFontSize = settings::MulDiv(points, 125, 100);
  styles.columns = DefaultColumnLayout(screen.dpiX);
}

// Builds a new list on each call, with pointers into styles. Loading and saving both use it, so a
// field added here is both read and written.
std::vector<SettingField> StyleGroupFields(StyleDefaults& styles) {
  std::vector<SettingField> out;
  for (std::int32_t i = 0; i < kStyleGroupCount; ++i) AddGroup(out, i, styles.groups[static_cast<std::size_t>(i)]);
  ScaleBarStyle& b = styles.scaleBar;
  // Out of range gives 100 here, whereas the font size percentage below is clamped: a stored 500
  // yields 100 for the width but 400 for the font.
  out.push_back(Field("SCALEBAR_logpen.lopnWidth.x.Percent", Rule::Range, &b.widthPercent, 25, 400, 100));
  out.push_back(Field("SCALEBAR_logpen.lopnColor", Rule::Any, &b.color));
  out.push_back(Field("SCALEBAR_fontsizePercent", Rule::ClampUnsigned, &b.fontSizePercent, 25, 400));
  out.push_back(Field("SCALEBAR_color", Rule::Any, &b.textColor));
  out.push_back(Field("SCALEBAR_bkcolor", Rule::Any, &b.background));
  out.push_back(Field("SCALEBAR_bkmode", Rule::Any, &b.transparent));
  out.push_back(Field("SCALEBAR_mag", Rule::Any, &b.showCalibration));
  out.push_back(Field("SCALEBAR_hstyle", Rule::TickStyle, &b.tickStyle));
  out.push_back(Field("SCALEBAR_fnWeight", Rule::ClampUnsigned, &b.weight, 0, 2));
  out.push_back(Field("SCALEBAR_rotate", Rule::Clamp, &b.rotate, 0, 3));
  TextStyle& t = styles.text;
  out.push_back(Field("TEXT_bPen", Rule::Flag, &t.frame));
  AddPen(out, "TEXT_logpen", t.pen, 0, false);
  out.push_back(Field("TEXT_bBrush", Rule::Flag, &t.brushOn));
  out.push_back(Field("TEXT_logbrush.lbColor", Rule::Any, &t.brushColor));
  out.push_back(Field("TEXT_logfont.lfHeight", Rule::FontHeight, &t.height));
  out.push_back(Field("TEXT_logfont.lfWeight", Rule::FontWeight, &t.weight));
  out.push_back(Field("TEXT_logfont.lfItalic", Rule::LowByte, &t.italic));
  out.push_back(Field("TEXT_logfont.lfFaceName", Rule::Face, &t.face));
  out.push_back(Field("TEXT_color", Rule::Any, &t.color));
  // Without a fallback, a stored 3 is ignored and the present alignment stays.
  out.push_back(Field("TEXT_format", Rule::Range, &t.format, 0, 2));
  return out;
}

std::vector<SettingField> LeadingGlobalFields(StyleDefaults& styles, MeasureState& state) {
  std::vector<SettingField> out;
  out.push_back(Field("HideMoving", Rule::Flag, &styles.hideMoving));
  out.push_back(Field("ShowSubobj", Rule::Flag, &state.session.showSubobj));
  // The names and styles.statistics are matched by index, so their order must agree.
  for (std::size_t i = 0; i < kStatisticValueNames.size(); ++i)
    out.push_back(Field(std::string(kStatisticValueNames[i]), Rule::Flag, &styles.statistics[i]));
  return out;
}

// This is the reading order; StyleDefaultValues picks the same fields by name to write them in
// another order.
std::vector<SettingField> TrailingGlobalFields(StyleDefaults& styles, MeasureState& state) {
  return {Field("Decimal", Rule::Clamp, &state.lengthDecimals, 0, 6),
          Field("DrawSize_Unit", Rule::Flag, &styles.drawSizeUnit),
          Field("DrawSize_Space", Rule::Flag, &styles.drawSizeSpace),
          Field("ShowAllAngle", Rule::Flag, &styles.showAllAngle),
          Field("Label_FontSize", Rule::Clamp, &styles.labelFontSize, kMinLabelFontSize, kMaxLabelFontSize),
          Field("Label_Color", Rule::Any, &state.session.labelColor),
          Field("Auto_Name", Rule::Flag, &styles.autoName),
          Field("Cursor", Rule::Clamp, &state.CursorStyle(), 0, 3)};
}

// Works in two stages. The first switch takes the rules that have their own reader or their own
// answer for an absent value. The rest share one DWORD read and leave the target alone when it is
// absent. The std::get calls throw if a field's rule does not match its target type.
void ReadSettingField(const SettingsKey& key, const SettingField& f, const std::string& defaultFace) {
  const auto& target = f.target;
  switch (f.rule) {
    case Rule::LabelMix:
      RegReadLabelMix(key, f.name, *std::get<std::uint64_t*>(target), f.category);
      return;
    case Rule::LabelPos:
      RegReadLabelPos(key, f.name, *std::get<std::uint8_t*>(target));
      return;
    case Rule::Face: {
      std::string& face = *std::get<std::string*>(target);
      const auto v = key.Read(f.name);
      // The cut to 31 applies to the stored text only; defaultFace is used at full length.
      face = (v && v->type == RegType::String && !v->text.empty()) ? v->text.substr(0, 31) : defaultFace;
      return;
    }
    case Rule::TickStyle: {
      const auto v = key.ReadDword(f.name);
      if (v) {
        Assign(target, Stored(*v, true));
      } else if (const auto older = key.ReadDword("SCALEBAR_nohstyle")) {
        Assign(target, *older == 0 ? 1 : 0);
      }
      return;
    }
    case Rule::PenStyle: {
      // The reader needs an int32_t, while the target may have another type, so the result passes
      // through a local and Assign.
      std::int32_t out = 0;
      RegReadPenStyle(key, f.name, out, static_cast<std::int32_t>(f.fallback));
      Assign(target, out);
      return;
    }
    case Rule::PenWidth: {
      std::int32_t out = 0;
      RegReadPenWidth(key, f.name, out);
      Assign(target, out);
      return;
    }
    case Rule::LowByte: {
      std::uint8_t out = 0;
      RegReadByte(key, f.name, out);
      Assign(target, out);
      return;
    }
    default:
      break;
  }
  const auto v = key.ReadDword(f.name);
  if (!v) return;
  switch (f.rule) {
    case Rule::Any:
      Assign(target, *v);
      return;
    case Rule::Flag:
      Assign(target, *v != 0);
      return;
    case Rule::Range:
      // The stored value is widened as unsigned, so a negative number written as a DWORD lies far
      // above hi and counts as out of range.
      if (*v >= f.lo && *v <= f.hi)
        Assign(target, *v);
      else if (f.fallback >= 0)
        Assign(target, f.fallback);
      return;
    case Rule::Clamp:
      Assign(target, std::clamp<std::int64_t>(Stored(*v, true), f.lo, f.hi));
      return;
    case Rule::ClampUnsigned:
      Assign(target, std::clamp<std::int64_t>(Stored(*v, false), f.lo, f.hi));
      return;
    case Rule::LowByteMax:
      Assign(target, std::min<std::int64_t>(*v & 0xFF, f.hi));
      return;
    case Rule::FontHeight: {
      const std::int64_t h = Stored(*v, true);
      const std::int64_t m = h < 0 ? -h : h;
      // A height within limits keeps its sign, so 12 stays 12. Clamped ones turn negative: 2 and 0
      // give -4, and 200 gives -144.
      Assign(target, m < 4 ? -4 : m > 144 ? -144 : h);
      return;
    }
    case Rule::FontWeight:
      // Any other weight leaves the target as it was.
      if (*v == 400 || *v == 700) Assign(target, *v);
      return;
    default:
      return;
  }
}

// No field targets defaultFace, so the fallback face stays the same throughout the load.
void LoadStyleDefaults(const SettingsKey& key, StyleDefaults& styles, MeasureState& state,
                       const std::function<void()>& rebuildFonts) {
  for (const SettingField& f : LeadingGlobalFields(styles, state)) ReadSettingField(key, f, styles.defaultFace);
  for (const SettingField& f : StyleGroupFields(styles)) ReadSettingField(key, f, styles.defaultFace);
  for (const SettingField& f : TrailingGlobalFields(styles, state)) {
    ReadSettingField(key, f, styles.defaultFace);
    // Matched by name, so renaming the field would stop the call without an error. It runs even
    // when no size is stored, and before the label colour is read. An empty function is skipped.
    if (f.name == "Label_FontSize" && rebuildFonts) rebuildFonts();
  }
}

namespace {
// Chooses the registry type from the target's type, which must agree with what the readers accept:
// a mask is taken only as QWORD and a face only as String. A negative int32_t keeps its bits, so
// -16 is restored by the signed reading in Stored.
RegValue ValueOf(const SettingField& f) {
  return std::visit(
      [](auto* p) -> RegValue {
        using T = std::remove_pointer_t<decltype(p)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return RegValue::String(*p);
        } else if constexpr (std::is_same_v<T, std::uint64_t>) {
          return RegValue::Qword(*p);
        } else if constexpr (std::is_same_v<T, bool>) {
          return RegValue::Dword(*p ? 1 : 0);
        } else {
          return RegValue::Dword(static_cast<std::uint32_t>(*p));
        }
      },
      f.target);
}
}  // namespace

// Takes non-const references because the fields hold writable pointers, though the values are only
// read here. The fields of LeadingGlobalFields are not included, so a save through this list does
// not store them.
std::vector<std::pair<std::string, RegValue>> StyleDefaultValues(StyleDefaults& styles, MeasureState& state,
                                                                 const UserColumnList& userColumns) {
  std::vector<std::pair<std::string, RegValue>> out;
  for (const SettingField& f : StyleGroupFields(styles)) out.emplace_back(f.name, ValueOf(f));
  // The trailing globals in their writing order.
  const auto globals = TrailingGlobalFields(styles, state);
  // A field of TrailingGlobalFields that is missing from this list would be read but not saved; a
  // name here without a field adds nothing.
  for (std::string_view name : {"Decimal", "ShowAllAngle", "DrawSize_Unit", "DrawSize_Space", "Label_FontSize",
                                "Label_Color", "Auto_Name", "Cursor"}) {
    for (const SettingField& f : globals)
      if (f.name == name) out.emplace_back(f.name, ValueOf(f));
  }
  for (auto& v : ColumnLayoutValues(styles.columns, userColumns)) out.push_back(std::move(v));
  return out;
}

bool SaveStyleDefaults(const SettingsKey* key, StyleDefaults& styles, MeasureState& state,
                       const UserColumnList& userColumns) {
  // A missing key gives the same false as a failed write, so the caller cannot tell them apart.
  if (!key) return false;
  return key->WriteAll(StyleDefaultValues(styles, state, userColumns));
}

std::array<std::string, 4> DecimalFormats(std::int32_t decimals) {
  // The clamp keeps the precision to one digit even if the caller passes an unchecked number. With
  // 2 the results are "%.2f", "(%.2f, %.2f)", "%.2f, %.2f" and "%.2f, "; the middle two need two
  // arguments when printing.
  const std::string d = std::to_string(std::clamp(decimals, 0, 6));
  const std::string one = "%." + d + "f";
  return {one, "(" + one + ", " + one + ")", one + ", " + one, one + ", "};
}

}  // namespace lumavist::measure
