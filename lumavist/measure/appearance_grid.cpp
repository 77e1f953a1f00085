/*
 * Turns the drawing settings held in MeasureState into an editable grid of sections and items,
 * resets that grid to defaults, and writes it back. BuildAppearanceGrid makes the numbered
 * sections from a table, adds one per user object type, then reads the current values through the
 * getter stored in an item. Edits and resets stay in the grid until ApplyAppearanceGrid bounds the
 * values and stores them. Labels, fonts, name prefixes and object type sections have no getter or
 * setter, so the build and apply code handles them by kind. Label options and object type items
 * are matched by position, so their order must survive from build to apply.
 */
#include "measure/appearance_grid.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "measure/column_layout.h"
#include "measure/definition_files.h"
#include "measure/label_items.h"
#include "measure/measurement.h"
#include "measure/measurement_set.h"

namespace lumavist::measure {

namespace {

using Kind = AppearanceItemKind;

// Translation keys of the appearance row types; the arrow rows and the two percentage rows
// are completed when the name is built.
constexpr std::array<std::string_view, 40> kRowTypeKeys = {
    "ids_lsize",       "ids_linewidth",  "ids_linecolor", "ids_linestyle",  "ids_fill",        "ids_fillcolor",
    "ids_arrow",       "ids_arrow",      "ids_font",      "ids_textcolor",  "ids_textalign",   "ids_lframe",
    "ids_mline",       "ids_mlinewidth", "ids_mlinecolor", "ids_mlinestyle", "ids_edittext",   "ids_labeltype",
    "ids_fontsize",    "ids_sheet5",     "ids_lbkclr",    "ids_ltrans",     "ids_fontweight",  "ids_name",
    "ids_arrow",       "ids_arrow",      "ids_rotate",    "ids_linewidth",  "ids_labelpos",    "ids_circled",
    "ids_circlec",     "ids_showcp",     "ids_hsty",      "ids_showmp",     "ids_acum",        "ids_amarker",
    "ids_markercross", "ids_showsublabel", "ids_llcolor", "ids_mf"};

// The values are indexes into kRowTypeKeys, so the two must change together: kRowLabel is 17 and
// entry 17 is "ids_labeltype". Values 16, 19, 23 and 38 have a key but no enumerator, and
// RowTypeName still answers for them.
enum RowType : std::int32_t {
  kRowSize = 0, kRowWidth = 1, kRowColour = 2, kRowStyle = 3, kRowFill = 4, kRowFillColour = 5, kRowArrow1 = 6,
  kRowArrow2 = 7, kRowFont = 8, kRowTextColour = 9, kRowAlign = 10, kRowFrame = 11, kRowMiddle = 12,
  kRowMiddleWidth = 13, kRowMiddleColour = 14, kRowMiddleStyle = 15, kRowLabel = 17, kRowFontPercent = 18,
  kRowBackground = 20, kRowTransparent = 21, kRowWeight = 22, kRowArrowTwo = 24, kRowArrowThree = 25,
  kRowRotate = 26, kRowWidthPercent = 27, kRowLabelPos = 28, kRowDiameter = 29, kRowCentre = 30,
  kRowConnection = 31, kRowTicks = 32, kRowMidpoint = 33, kRowCumulative = 34, kRowMarker = 35, kRowCross = 36,
  kRowSubLabel = 37, kRowMagnification = 39
};

// Default fill colour shared by the kinds with an F token and by the text box.
constexpr std::uint32_t kFillDefault = 0xC0C0C0;

// One family of kinds: its caption, style group, label-default record, label category,
// default contents, name-prefix slot, default pen colour and its sub-items in order.
// Tokens: Lab label, Pos label position, size point size, colour pen colour, L pen,
// M middle line, F fill, a1/a2 line arrows, a3 three-head arrow, a3b its low-byte form,
// mp midpoint, aux auxiliary line, cum cumulative, mark angle marker, cross, dia, cen,
// cp0/cp1 connection points off/on, Pre name prefix.
struct KindSpec {
  std::string_view caption;
  std::string_view captionDetail;  // second text of "%s (%s)", or empty
  // Index into state.styles.groups. The -1 entries belong to sections that are built without this
  // record, so it is not used as an index.
  std::int32_t group;
  // Compared with LabelSetting::typeName to find the record that lists user measures for this
  // kind.
  std::string_view kindName;
  std::int32_t category;
  // One bit per label item code. It is read when the grid is reset; building takes the ticks from
  // the stored labelMix instead.
  std::uint64_t defaultMask;
  std::int32_t slot;
  // Default for the main pen and, where the M token is present, for the middle line as well.
  std::uint32_t colour;
  // Tokens are separated by spaces and their order is the order of the rows. A word that
  // KindSection does not know adds no row.
  std::string_view items;
};

// The 1 is widened to 64 bits before shifting, so codes up to 63 fit. Bits({2, 20, 21}) gives
// 0x300004.
constexpr std::uint64_t Bits(std::initializer_list<int> codes) {
  std::uint64_t m = 0;
  for (int c : codes) m |= std::uint64_t{1} << c;
  return m;
}

// Sections 23 (scale bar), 24 (text) and 25 (arrow) are built apart; their entries here
// only keep the numbering.
constexpr KindSpec kKinds[kAppearanceKindSections] = {
    {"ids_point", "", kStylePoint, "point", 0, Bits({1}), 1, 0xFF3E00, "Lab size colour Pre"},
    {"ids_line", "", kStyleLine, "line", 2, Bits({2}), 3, 0x0000FF, "Lab Pos L a1 a2 mp aux Pre"},
    {"ids_line3p", "", kStyleLine3p, "line3p", 2, Bits({2}), 18, 0x0000FF, "Lab L a3 Pre"},
    {"ids_line", "ids_multicon", kStyleLineMulti, "linemulti", 19, Bits({13}), 24, 0x0000FF, "Lab Pos L Pre"},
    {"ids_line3", "", kStyleParallel3, "parallel3", 27, Bits({4}), 25, 0x8000FF, "Lab L Pre"},
    {"ids_line2", "", kStyleParallel, "parallel2", 8, Bits({4}), 7, 0xC000FF, "Lab L M Pre"},
    {"ids_line4", "", kStyleParallel4, "parallel4", 14, Bits({4}), 19, 0x800080, "Lab L M Pre"},
    {"ids_linea", "", kStyleParallelAny, "parallelany", 25, Bits({20, 21}), 20, 0x800080, "Lab L M cum Pre"},
    {"ids_vertical", "", kStyleVertical, "vertical", 9, Bits({2}), 8, 0x008000, "Lab L M Pre"},
    {"ids_verany", "", kStyleVerticalAny, "verticalany", 28, Bits({2, 20, 21}), 26, 0x008000, "Lab L M Pre"},
    {"ids_angle3p", "", kStyleAngle, "angle3p", 1, Bits({8}), 2, 0x00FFFF, "Lab L mark Pre"},
    {"ids_angle4p", "", kStyleAngle4p, "angle4p", 1, Bits({8}), 21, 0x00FFFF, "Lab L a3b mark Pre"},
    {"ids_rect", "", kStyleRectangle, "rect", 3, Bits({9}), 4, 0x805000, "Lab L F cross Pre"},
    {"ids_circle", "", kStyleCircle, "circle", 10, Bits({7}), 9, 0x00C0C0, "Lab Pos L F dia cen Pre"},
    {"ids_arc", "", kStyleArc, "arc", 11, Bits({2}), 10, 0x00FFD2, "Lab L Pre"},
    {"ids_annulus", "", kStyleAnnulus, "annulus", 12, Bits({7}), 11, 0x00C0C0, "Lab L F Pre"},
    {"ids_twocircles", "", kStyleTwoCircle, "twocircle", 13, Bits({4}), 12, 0x00C026, "Lab L F Pre"},
    {"ids_ellipse", "", kStyleEllipse, "ellipse", 5, Bits({9}), 5, 0x0042FF, "Lab L F cross Pre"},
    {"ids_polygon", "ids_multicon", kStylePoly, "poly1", 6, Bits({9}), 6, 0x508000, "Lab L F cp0 Pre"},
    {"ids_polygon", "ids_randomcon", kStylePoly2, "poly2", 26, Bits({9}), 23, 0x508000, "Lab L Pre"},
    {"ids_curve", "ids_randomcon", kStyleCurve1, "curve1", 16, Bits({2}), 13, 0x508000, "Lab L cp1 Pre"},
    {"ids_curve", "ids_multicon", kStyleCurve2, "curve2", 17, Bits({14}), 22, 0x508000, "Lab Pos L cp1 Pre"},
    {"ids_scalebar", "", -1, "", -1, 0, 0, 0, ""},
    {"ids_text", "", -1, "", -1, 0, 0, 0, ""},
    {"ids_arrow", "", kStyleArrow, "", -1, 0, 0, 0x0000FF, ""},
    {"ids_pdegree", "", kStyleProfileDegree, "profiledegree", 20, Bits({16}), 14, 0x605078, "Lab L Pre"},
    {"ids_fratio", "", kStyleFlatnessRatio, "flatnessratio", 23, Bits({18}), 17, 0x60C060, "Lab L Pre"},
    {"ids_ncr", "", kStyleNcr, "ncr", 29, Bits({23}), 27, 0xFFFF80, "Lab L Pre"},
    {"ids_chollowness", "", kStyleCircleHollowness, "circlehollowness", 21, Bits({17}), 15, 0x6078FF, "Lab L Pre"},
    {"ids_phollowness", "", kStylePolyHollowness, "polyhollowness", 22, Bits({17}), 16, 0x5050C0, "Lab L Pre"},
};

// The returned views point into the characters behind `s`, so that text must outlive them; the
// table's literals do. Repeated spaces give no empty tokens.
std::vector<std::string_view> Tokens(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < s.size()) {
    // A failed find returns npos, the largest size, so min turns it into the end of the text. For
    // "Lab Pos L" the ends are 3, 7 and 9, and the next start, 10, stops the loop.
    const std::size_t end = std::min(s.find(' ', pos), s.size());
    if (end > pos) out.push_back(s.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// A user measurement has a value to show: a user column or a built-in list column.
bool HasColumn(const UserMeasure& m) { return !m.columnType.empty() || m.column != 0; }
// It is offered in the label of a kind's record when it is drawn for one of the record's kinds.
bool Offered(const UserMeasure& m, const LabelSetting& setting) {
  // A drawKind of 0 is refused before the list is searched, so such a measure is not offered even
  // if the record were to list 0.
  return m.drawKind != 0 && HasColumn(m) &&
         std::find(setting.kinds.begin(), setting.kinds.end(), m.drawKind) != setting.kinds.end();
}

// The index is not range checked, so a section without a style group (-1) must not reach this. The
// result refers into the state and is used for both reading and writing.
StyleGroup& Group(MeasureState& s, std::int32_t g) { return s.styles.groups[static_cast<std::size_t>(g)]; }

// Builds items with their store binding; `Member` reaches one field of the state.
template <typename Member>
AppearanceItem Bound(Kind kind, std::string caption, std::int64_t lo, std::int64_t hi, std::int64_t def, Member member) {
  AppearanceItem it;
  it.kind = kind;
  it.caption = std::move(caption);
  it.lo = lo;
  it.hi = hi;
  it.defaultValue = def;
  // `member` needs a mutable state because the setter uses the same accessor. The cast is for
  // reading alone: the field is copied out as a 64-bit number. The closures hold an accessor, not
  // an address, so they work on whichever state is passed in.
  it.get = [member](const MeasureState& s) { return static_cast<std::int64_t>(member(const_cast<MeasureState&>(s))); };
  it.set = [member](MeasureState& s, std::int64_t v) {
    auto& field = member(s);
    // The value is narrowed to the field's own type: a bool becomes true for any non-zero value,
    // and a byte keeps the low eight bits. Range limits must therefore be enforced before the
    // setter is called.
    field = static_cast<std::remove_reference_t<decltype(field)>>(v);
  };
  return it;
}

// Builds one section at a time from the state, without changing it. It keeps references to the
// state and the text lookup, so both must outlive the builder. Item values bound through a getter
// are left for BuildAppearanceGrid to fill in.
class SectionBuilder {
 public:
  SectionBuilder(MeasureState& state, const GridTextLookup& text) : state_(state), text_(text) {}

  std::string Row(std::int32_t row) const { return RowTypeName(row, text_); }

  std::vector<std::string> Texts(std::initializer_list<std::string_view> keys) const {
    std::vector<std::string> out;
    for (auto k : keys) out.push_back(text_(k));
    return out;
  }

  template <typename Member>
  void Number(AppearanceSection& s, std::int32_t row, std::int64_t lo, std::int64_t hi, std::int64_t def, Member m) {
    s.items.push_back(Bound(Kind::Number, Row(row), lo, hi, def, m));
  }
  template <typename Member>
  void Colour(AppearanceSection& s, std::int32_t row, std::uint32_t def, Member m) {
    s.items.push_back(Bound(Kind::Colour, Row(row), 0, 0xFFFFFF, def, m));
  }
  template <typename Member>
  void Style(AppearanceSection& s, std::int32_t row, std::int64_t def, Member m) {
    s.items.push_back(Bound(Kind::LineStyle, Row(row), 0, 4, def, m));
  }
  // The field may be a bool or an integer, because the accessor's return type decides how the
  // setter stores the 0 or 1.
  template <typename Member>
  void Switch(AppearanceSection& s, std::int32_t row, bool def, Member m) {
    s.items.push_back(Bound(Kind::Switch, Row(row), 0, 1, def ? 1 : 0, m));
  }
  // `hi` is the last valid arrow form and `clamp` says how a stored value outside 0 to `hi` is
  // brought back when the grid is applied.
  template <typename Member>
  void Arrow(AppearanceSection& s, std::int32_t row, std::int64_t hi, ChoiceClamp clamp, Member m) {
    AppearanceItem it = Bound(Kind::Arrow, Row(row), 0, hi, 0, m);
    it.clamp = clamp;
    s.items.push_back(std::move(it));
  }
  template <typename Member>
  void Choice(AppearanceSection& s, std::string caption, std::vector<std::string> options, std::int64_t def,
              ChoiceClamp clamp, Member m) {
    // The upper limit is taken before `options` is moved on the next line. Three options give the
    // range 0 to 2, so the bound field holds an option index.
    AppearanceItem it = Bound(Kind::Choice, std::move(caption), 0, static_cast<std::int64_t>(options.size()) - 1, def, m);
    it.options = std::move(options);
    it.clamp = clamp;
    s.items.push_back(std::move(it));
  }

  void Pen(AppearanceSection& s, std::int32_t g, std::uint32_t colour) {
    Number(s, kRowWidth, 0, 8, 0, [g](MeasureState& st) -> std::int32_t& { return Group(st, g).pen.width; });
    Colour(s, kRowColour, colour, [g](MeasureState& st) -> std::uint32_t& { return Group(st, g).pen.color; });
    Style(s, kRowStyle, 0, [g](MeasureState& st) -> std::int32_t& { return Group(st, g).pen.style; });
  }
  // The same row types as the pen but stored in auxPen, with a switch in front and line style 2 as
  // the default where the pen has 0.
  void Middle(AppearanceSection& s, std::int32_t g, std::uint32_t colour) {
    Switch(s, kRowMiddle, true, [g](MeasureState& st) -> bool& { return Group(st, g).auxPenOn; });
    Number(s, kRowMiddleWidth, 0, 8, 0, [g](MeasureState& st) -> std::int32_t& { return Group(st, g).auxPen.width; });
    Colour(s, kRowMiddleColour, colour, [g](MeasureState& st) -> std::uint32_t& { return Group(st, g).auxPen.color; });
    Style(s, kRowMiddleStyle, 2, [g](MeasureState& st) -> std::int32_t& { return Group(st, g).auxPen.style; });
  }
  void Fill(AppearanceSection& s, std::int32_t g) {
    Switch(s, kRowFill, false, [g](MeasureState& st) -> bool& { return Group(st, g).brushOn; });
    Colour(s, kRowFillColour, kFillDefault, [g](MeasureState& st) -> std::uint32_t& { return Group(st, g).brushColor; });
  }

  // Built-in items come first, in the order of LabelItemsForCategory, and have an empty key; user
  // measures follow with their guid as key. LabelMaskFromOptions and the reset pair option i with
  // code i, so nothing may be put before or between the built-in ones.
  void LabelItem(AppearanceSection& s) {
    AppearanceItem it;
    it.kind = Kind::Label;
    it.caption = Row(kRowLabel);
    // Bit `code` is the tick of the item with that code: a mask of 0x6 ticks codes 1 and 2.
    const std::uint64_t mask = Group(state_, s.styleGroup).labelMix;
    for (const std::int32_t code : LabelItemsForCategory(s.category)) {
      LabelOption o;
      o.text = state_.labelItemNames[static_cast<std::size_t>(code)].utf8_string();
      o.ticked = (mask >> code) & 1;
      it.labelOptions.push_back(std::move(o));
    }
    const LabelSetting* setting = FindSetting(s.kindName);
    if (setting) {
      for (const UserMeasure& m : state_.definitions.measures) {
        // A guid that is already listed is skipped, so two measures with the same guid share one
        // option.
        if (!Offered(m, *setting) || HasKey(it.labelOptions, m.guid)) continue;
        LabelOption o;
        o.text = MeasureTitle(m);
        o.key = m.guid;
        // There is no early exit, so the last entry for a guid decides. Without an entry the
        // option keeps the tick a new LabelOption starts with.
        for (const LabelEntry& e : setting->entries)
          if (e.guid == m.guid) o.ticked = e.enabled;
        it.labelOptions.push_back(std::move(o));
      }
    }
    s.items.push_back(std::move(it));
  }

  void PositionItem(AppearanceSection& s) {
    const std::int32_t g = s.styleGroup;
    AppearanceItem it = Bound(Kind::LabelPosition, Row(kRowLabelPos), 0, 1, 0,
                              [g](MeasureState& st) -> std::uint8_t& { return Group(st, g).labelPos; });
    it.options = Texts({"ids_default", "ids_sheet7"});
    s.items.push_back(std::move(it));
  }

  // A prefix is reached through the section's slot rather than a style field, so the item has no
  // getter or setter. BuildAppearanceGrid loads its text and ApplyAppearanceGrid checks and stores
  // it.
  void PrefixItem(AppearanceSection& s) {
    AppearanceItem it;
    it.kind = Kind::NamePrefix;
    it.caption = text_("ids_namepre");
    s.items.push_back(std::move(it));
  }

  // Section numbers start at 1, so number 2 reads kKinds[1]. Its items "Lab Pos L a1 a2 mp aux
  // Pre" give ten rows, since L alone adds width, colour and style.
  AppearanceSection KindSection(std::int32_t number) {
    const KindSpec& k = kKinds[number - 1];
    AppearanceSection s;
    s.number = number;
    s.caption = k.captionDetail.empty() ? text_(k.caption) : text_(k.caption) + " (" + text_(k.captionDetail) + ")";
    // The group, category and kind name must be set before the token loop, because LabelItem and
    // PositionItem read them from the section.
    s.styleGroup = k.group;
    s.category = k.category;
    s.kindName = std::string(k.kindName);
    s.defaultMask = k.defaultMask;
    s.prefixSlot = k.slot;
    const std::int32_t g = k.group;
    for (const std::string_view t : Tokens(k.items)) {
      if (t == "Lab") {
        LabelItem(s);
      } else if (t == "Pos") {
        PositionItem(s);
      } else if (t == "size") {
        Number(s, kRowSize, 2, 16, 8, [g](MeasureState& st) -> std::uint32_t& { return Group(st, g).pointSize; });
      } else if (t == "colour") {
        // Binds the same pen colour field as L but adds no width or style row, so a record should
        // use one or the other.
        Colour(s, kRowColour, k.colour, [g](MeasureState& st) -> std::uint32_t& { return Group(st, g).pen.color; });
      } else if (t == "L") {
        Pen(s, g, k.colour);
      } else if (t == "M") {
        Middle(s, g, k.colour);
      } else if (t == "F") {
        Fill(s, g);
      } else if (t == "a1" || t == "a2") {
        const bool first = t == "a1";
        // Both tokens share one accessor; the captured flag picks the arrow1 or arrow2 field when
        // the closure runs.
        Arrow(s, first ? kRowArrow1 : kRowArrow2, 5, ChoiceClamp::Signed,
              [g, first](MeasureState& st) -> std::int32_t& { return first ? Group(st, g).arrow1 : Group(st, g).arrow2; });
      } else if (t == "a3" || t == "a3b") {
        // Both tokens edit arrow1 and differ in how an excess value is cut. A stored 0x101 is
        // applied as 2 with a3, but as 1 with a3b, which looks at the low byte first.
        Arrow(s, kRowArrowThree, 2, t == "a3" ? ChoiceClamp::Signed : ChoiceClamp::LowByte,
              [g](MeasureState& st) -> std::int32_t& { return Group(st, g).arrow1; });
      } else if (t == "mp") {
        Switch(s, kRowMidpoint, false, [g](MeasureState& st) -> std::uint32_t& { return Group(st, g).midpoint; });
      } else if (t == "aux") {
        // The caption is the one used by the M token's switch, but the field is `auxiliary`, not
        // auxPenOn.
        Switch(s, kRowMiddle, false, [g](MeasureState& st) -> std::uint32_t& { return Group(st, g).auxiliary; });
      } else if (t == "cum") {
        Switch(s, kRowCumulative, false, [g](MeasureState& st) -> std::uint32_t& { return Group(st, g).cumulative; });
      } else if (t == "mark") {
        Switch(s, kRowMarker, false, [g](MeasureState& st) -> std::uint32_t& { return Group(st, g).marker; });
      } else if (t == "cross") {
        Switch(s, kRowCross, false, [g](MeasureState& st) -> bool& { return Group(st, g).cross; });
      } else if (t == "dia") {
        Switch(s, kRowDiameter, true, [g](MeasureState& st) -> bool& { return Group(st, g).diameter; });
      } else if (t == "cen") {
        Switch(s, kRowCentre, false, [g](MeasureState& st) -> bool& { return Group(st, g).centreCross; });
      } else if (t == "cp0" || t == "cp1") {
        // The two tokens edit one field and differ only in the default.
        Switch(s, kRowConnection, t == "cp1", [g](MeasureState& st) -> bool& { return Group(st, g).connectionPoints; });
      } else if (t == "Pre") {
        PrefixItem(s);
      }
    }
    return s;
  }

  // The scale bar has its own style record instead of a style group, so the section's group is
  // left unset and the rows bind to styles.scaleBar.
  AppearanceSection ScaleBarSection() {
    AppearanceSection s;
    s.number = 23;
    s.caption = text_("ids_scalebar");
    // The other closures copy this accessor, which looks the record up in the state they are
    // given, so nothing points at this function's locals later.
    auto bar = [](MeasureState& st) -> ScaleBarStyle& { return st.styles.scaleBar; };
    s.items.push_back(Bound(Kind::Number, Row(kRowWidthPercent), 25, 400, 100,
                            [bar](MeasureState& st) -> std::int32_t& { return bar(st).widthPercent; }));
    Colour(s, kRowColour, 0x0000FF, [bar](MeasureState& st) -> std::uint32_t& { return bar(st).color; });
    s.items.push_back(Bound(Kind::Number, Row(kRowFontPercent), 25, 400, 100,
                            [bar](MeasureState& st) -> std::uint32_t& { return bar(st).fontSizePercent; }));
    // The field receives the option index, 0 to 2, and not a font weight such as 400 or 700.
    Choice(s, Row(kRowWeight), Texts({"ids_fontweightnormal", "ids_fontweightbold", "ids_fontweightheavy"}), 0,
           ChoiceClamp::Unsigned, [bar](MeasureState& st) -> std::uint32_t& { return bar(st).weight; });
    Colour(s, kRowTextColour, 0x0000FF, [bar](MeasureState& st) -> std::uint32_t& { return bar(st).textColor; });
    Switch(s, kRowTransparent, true, [bar](MeasureState& st) -> std::uint32_t& { return bar(st).transparent; });
    Colour(s, kRowBackground, 0xFFFFFF, [bar](MeasureState& st) -> std::uint32_t& { return bar(st).background; });
    Switch(s, kRowMagnification, false, [bar](MeasureState& st) -> std::uint32_t& { return bar(st).showCalibration; });
    const std::string degree = text_("ids_anglesym1");
    // Rotation is stored as a number of quarter turns, 0 to 3, so 270 degrees is stored as 3.
    Choice(s, Row(kRowRotate), {"0" + degree, "90" + degree, "180" + degree, "270" + degree}, 0, ChoiceClamp::Signed,
           [bar](MeasureState& st) -> std::int32_t& { return bar(st).rotate; });
    Choice(s, Row(kRowTicks), Texts({"ids_no", "ids_yes", "ids_half"}), 1, ChoiceClamp::Signed,
           [bar](MeasureState& st) -> std::int32_t& { return bar(st).tickStyle; });
    return s;
  }

  AppearanceSection TextSection() {
    AppearanceSection s;
    s.number = 24;
    s.caption = text_("ids_text");
    auto tx = [](MeasureState& st) -> TextStyle& { return st.styles.text; };
    Switch(s, kRowFrame, false, [tx](MeasureState& st) -> bool& { return tx(st).frame; });
    Number(s, kRowWidth, 0, 8, 0, [tx](MeasureState& st) -> std::int32_t& { return tx(st).pen.width; });
    Colour(s, kRowColour, 0x800000, [tx](MeasureState& st) -> std::uint32_t& { return tx(st).pen.color; });
    Style(s, kRowStyle, 0, [tx](MeasureState& st) -> std::int32_t& { return tx(st).pen.style; });
    Switch(s, kRowFill, false, [tx](MeasureState& st) -> bool& { return tx(st).brushOn; });
    Colour(s, kRowFillColour, kFillDefault, [tx](MeasureState& st) -> std::uint32_t& { return tx(st).brushColor; });
    // One font item carries four fields, which a single accessor cannot bind. They are copied here
    // by hand and written back by the Font case of ApplyAppearanceGrid.
    AppearanceItem font;
    font.kind = Kind::Font;
    font.caption = Row(kRowFont);
    const TextStyle& t = state_.styles.text;
    font.font = FontChoice{t.height, t.weight, t.italic, t.face};
    s.items.push_back(std::move(font));
    Colour(s, kRowTextColour, 0x0000FF, [tx](MeasureState& st) -> std::uint32_t& { return tx(st).color; });
    Choice(s, Row(kRowAlign), Texts({"ids_textleft", "ids_toolbarcenter", "ids_textright"}), 1, ChoiceClamp::Unsigned,
           [tx](MeasureState& st) -> std::int32_t& { return tx(st).format; });
    return s;
  }

  // Arrows have a style group but no label or name prefix. The head choice has two forms, 0 and 1.
  AppearanceSection ArrowSection() {
    AppearanceSection s;
    s.number = 25;
    s.caption = text_("ids_arrow");
    s.styleGroup = kStyleArrow;
    Number(s, kRowWidth, 0, 8, 0, [](MeasureState& st) -> std::int32_t& { return Group(st, kStyleArrow).pen.width; });
    Colour(s, kRowColour, 0x0000FF, [](MeasureState& st) -> std::uint32_t& { return Group(st, kStyleArrow).pen.color; });
    Arrow(s, kRowArrowTwo, 1, ChoiceClamp::Signed, [](MeasureState& st) -> std::int32_t& { return Group(st, kStyleArrow).arrow1; });
    return s;
  }

  // The caller must have checked that objectTypes exists and that `index` is inside it. Numbers
  // continue after the kind sections, so index 0 gets kAppearanceKindSections + 1.
  // ApplyAppearanceGrid expects the label item at position 0 and the sub-label switch at position
  // 1.
  AppearanceSection ObjectTypeSection(std::size_t index) {
    const ObjectType& type = (*state_.definitions.objectTypes)[index];
    AppearanceSection s;
    s.number = kAppearanceKindSections + 1 + static_cast<std::int32_t>(index);
    s.caption = type.name;
    s.objectType = static_cast<std::int32_t>(index);
    AppearanceItem label;
    label.kind = Kind::Label;
    label.caption = Row(kRowLabel);
    LabelOption name;
    name.text = state_.labelItemNames[kLabelName].utf8_string();
    // The name is stored among the type's measure references under this fixed text, where the
    // others use a guid.
    name.key = "name";
    name.ticked = Enabled(type, "name");
    label.labelOptions.push_back(std::move(name));
    for (const UserMeasure& m : state_.definitions.measures) {
      if (m.objectType != type.guid || !HasColumn(m)) continue;
      LabelOption o;
      o.text = MeasureTitle(m);
      o.key = m.guid;
      o.ticked = Enabled(type, m.guid);
      label.labelOptions.push_back(std::move(o));
    }
    s.items.push_back(std::move(label));
    AppearanceItem sub;
    // This switch is not bound to the state: its value is copied here, the value pass of the build
    // leaves it alone, and the object type loop of ApplyAppearanceGrid writes it back.
    sub.kind = Kind::Switch;
    sub.caption = Row(kRowSubLabel);
    sub.hi = 1;
    sub.defaultValue = 1;
    sub.value = type.showSubLabel ? 1 : 0;
    s.items.push_back(std::move(sub));
    return s;
  }

  // The first record with the name wins, and ApplyAppearanceGrid updates that same one. The
  // pointer refers into the label defaults and is good only while that list is unchanged.
  const LabelSetting* FindSetting(const std::string& kindName) const {
    if (!state_.definitions.labelDefaults || kindName.empty()) return nullptr;
    for (const LabelSetting& ls : *state_.definitions.labelDefaults)
      if (ls.typeName == kindName) return &ls;
    return nullptr;
  }

  static bool HasKey(const std::vector<LabelOption>& options, const std::string& key) {
    return std::any_of(options.begin(), options.end(), [&](const LabelOption& o) { return o.key == key; });
  }
  // A measure the type does not refer to counts as off. OptionTicked answers true for a missing
  // key, so the two are not interchangeable.
  static bool Enabled(const ObjectType& type, const std::string& text) {
    for (const MeasureReference& r : type.measures)
      if (r.text == text) return r.flag != 0;
    return false;
  }

  // A user column's name, or the title of the built-in column the value is filed under.
  std::string MeasureTitle(const UserMeasure& m) const {
    // When the user column is not in the list, or there is no list, the title falls back to the
    // built-in column number.
    if (!m.columnType.empty() && state_.definitions.columns) {
      for (const UserColumn& c : *state_.definitions.columns)
        if (c.identity == m.columnType) return c.displayName;
    }
    return text_(BuiltinColumnTitleKey(m.column));
  }

 private:
  MeasureState& state_;
  const GridTextLookup& text_;
};

// Brings a value into 0 to `hi`, by a rule that matters for values outside it. With `hi` 2, -1
// becomes 2 as Unsigned or LowByte but 0 as Signed, while 0x101 becomes 1 as LowByte and 2 under
// the other two.
std::int64_t ClampOption(std::int64_t v, std::int64_t hi, ChoiceClamp clamp) {
  switch (clamp) {
    case ChoiceClamp::Unsigned:
      // The cast turns a negative number into a huge one, so it lands on the last option.
      return static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(hi) ? hi : v;
    case ChoiceClamp::LowByte:
      return std::min<std::int64_t>(v & 0xFF, hi);
    case ChoiceClamp::Signed:
      break;
  }
  return std::clamp<std::int64_t>(v, 0, hi);
}

std::string Trimmed(const std::string& s) {
  const char* ws = " \t\r\n\f\v";
  const std::size_t b = s.find_first_not_of(ws);
  // Empty or blank text must leave here, since substr would throw if given npos as its start.
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Characters, not bytes: a prefix may be written in any script.
std::size_t CharacterCount(const std::string& utf8) {
  // In UTF-8 the bytes after the first of a character have the form 10xxxxxx, and those are left
  // out. A letter coded as C3 A9 therefore counts once. A combining mark counts as a character of
  // its own.
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// `found` tells a real tick from the fallback, which is true. The label defaults skip a measure
// that is not found, while the object types take the fallback and show it.
bool OptionTicked(const std::vector<LabelOption>& options, const std::string& key, bool& found) {
  for (const LabelOption& o : options)
    if (o.key == key) {
      found = true;
      return o.ticked;
    }
  found = false;
  return true;
}

}  // namespace

// An unknown row type gives an empty name. The digits are added for the two line arrows alone, as
// both use the same key; row 27 gives the line width text followed by "(%)".
std::string RowTypeName(std::int32_t rowType, const GridTextLookup& text) {
  if (rowType < 0 || rowType >= static_cast<std::int32_t>(kRowTypeKeys.size())) return {};
  std::string name = text(kRowTypeKeys[static_cast<std::size_t>(rowType)]);
  if (rowType == kRowArrow1) name += "1";
  if (rowType == kRowArrow2) name += "2";
  if (rowType == kRowFontPercent || rowType == kRowWidthPercent) name += "(%)";
  return name;
}

std::uint64_t LabelMaskFromOptions(const std::vector<LabelOption>& options, std::int32_t category) {
  const auto codes = LabelItemsForCategory(category);
  std::uint64_t mask = 0;
  // Stopping at the shorter list leaves out the user measures that follow the built-in options. If
  // the codes were 1, 2 and 5 with the first and last ticked, the mask before MaskLabelFlags would
  // be 0x22.
  for (std::size_t i = 0; i < options.size() && i < codes.size(); ++i)
    if (options[i].ticked) mask |= std::uint64_t{1} << codes[i];
  MaskLabelFlags(mask, category);
  return mask;
}

// The state is mutable because the builder's accessors need it so, yet building does not change
// it. Values are read in a second pass, once the sections exist.
AppearanceGrid BuildAppearanceGrid(MeasureState& state, const GridTextLookup& text) {
  SectionBuilder b(state, text);
  AppearanceGrid grid;
  for (std::int32_t n = 1; n <= kAppearanceKindSections; ++n) {
    if (n == 23) grid.push_back(b.ScaleBarSection());
    else if (n == 24) grid.push_back(b.TextSection());
    else if (n == 25) grid.push_back(b.ArrowSection());
    else grid.push_back(b.KindSection(n));
  }
  if (state.definitions.objectTypes)
    for (std::size_t i = 0; i < state.definitions.objectTypes->size(); ++i) grid.push_back(b.ObjectTypeSection(i));
  for (AppearanceSection& s : grid) {
    for (AppearanceItem& it : s.items) {
      // Items without a getter keep what the builder gave them, such as the sub-label switch.
      if (it.get) it.value = it.get(state);
      if (it.kind == Kind::NamePrefix) it.text = state.namePrefixes.GetNamePrefix(s.prefixSlot).utf8_string();
      // Choices show the stored value within their options.
      if (it.kind == Kind::Choice || it.kind == Kind::LabelPosition) it.value = std::clamp<std::int64_t>(it.value, 0, it.hi);
    }
  }
  return grid;
}

// Changes the grid alone, so the state keeps its old settings until the grid is applied. The state
// is read here for the default font height and face.
void ResetAppearanceGrid(AppearanceGrid& grid, const MeasureState& state) {
  for (AppearanceSection& s : grid) {
    for (AppearanceItem& it : s.items) {
      switch (it.kind) {
        case Kind::Label: {
          const auto codes = LabelItemsForCategory(s.category);
          for (std::size_t i = 0; i < it.labelOptions.size(); ++i) {
            LabelOption& o = it.labelOptions[i];
            // User measures and every option of an object type are switched on. Built-in options
            // follow the section's mask: for points it is Bits({1}), so only the option with code
            // 1 stays ticked.
            if (s.objectType >= 0 || !o.key.empty()) o.ticked = true;
            else o.ticked = i < codes.size() && ((s.defaultMask >> codes[i]) & 1);
          }
          break;
        }
        case Kind::Font:
          it.font = FontChoice{state.screen.menuFontHeight, 400, 0, state.styles.defaultFace};
          break;
        case Kind::NamePrefix:
          it.text = DefaultNamePrefix(s.prefixSlot);
          break;
        // The remaining kinds keep a plain number, so their recorded default is enough.
        default:
          it.value = it.defaultValue;
          break;
      }
    }
  }
}

// Writes the kind sections first, then the object types, then saves the definitions and redraws.
// Bounded values are also put back into the grid for most numeric kinds, so it shows what was
// stored.
AppearanceApplyResult ApplyAppearanceGrid(AppearanceGrid& grid, MeasureState& state) {
  AppearanceApplyResult result;
  MeasureDefinitions& defs = state.definitions;
  for (AppearanceSection& s : grid) {
    // Object types have no style group for the label mask and no setter on their switch, so they
    // must not enter this loop's cases.
    if (s.objectType >= 0) continue;
    for (AppearanceItem& it : s.items) {
      switch (it.kind) {
        case Kind::Label: {
          Group(state, s.styleGroup).labelMix = LabelMaskFromOptions(it.labelOptions, s.category);
          // The built-in ticks are already stored above; without label defaults there is nowhere
          // to keep the user measure ticks.
          if (!defs.labelDefaults) break;
          for (LabelSetting& ls : *defs.labelDefaults) {
            if (ls.typeName != s.kindName) continue;
            // The entries are rebuilt from the current measures and in their order, so those of
            // deleted measures or measures no longer offered disappear.
            ls.entries.clear();
            for (const UserMeasure& m : defs.measures) {
              if (!Offered(m, ls)) continue;
              bool found = false;
              const bool ticked = OptionTicked(it.labelOptions, m.guid, found);
              // A measure the grid does not list, for example one added after it was built, gets
              // no entry instead of a guessed tick.
              if (found) ls.entries.push_back(LabelEntry{m.guid, ticked});
            }
            break;
          }
          break;
        }
        case Kind::LabelPosition:
          it.value = it.value == 1 ? 1 : 0;
          it.set(state, it.value);
          break;
        case Kind::Number:
          it.value = std::clamp(it.value, it.lo, it.hi);
          it.set(state, it.value);
          break;
        case Kind::Colour:
          // Keeps the low 24 bits instead of clamping, so a value with extra high bits still keeps
          // its colour.
          it.set(state, it.value & 0xFFFFFF);
          break;
        case Kind::LineStyle:
          it.value = std::clamp<std::int64_t>(it.value, 0, 4);
          it.set(state, it.value);
          break;
        case Kind::Arrow:
        case Kind::Choice:
          it.value = ClampOption(it.value, it.hi, it.clamp);
          it.set(state, it.value);
          break;
        case Kind::Switch:
          it.set(state, it.value != 0 ? 1 : 0);
          break;
        case Kind::Font: {
          TextStyle& t = state.styles.text;
          t.height = it.font.height;
          t.weight = it.font.weight;
          t.italic = it.font.italic;
          t.face = it.font.face.substr(0, 31);
          break;
        }
        case Kind::NamePrefix: {
          const std::string trimmed = Trimmed(it.text);
          // The length is checked after trimming, and a prefix of exactly kMaxNamePrefixLength
          // characters is accepted. A refusal ends the call with a message key and the section
          // number; items handled earlier stay stored, and the object types, saving and redrawing
          // are not reached.
          if (trimmed.empty() || CharacterCount(trimmed) > kMaxNamePrefixLength) {
            result.ok = false;
            result.refusalKey = trimmed.empty() ? "ids_errnullname" : "ids_nametolong";
            result.section = s.number;
            return result;
          }
          // One changed prefix is enough to set the flag, and later unchanged ones do not clear
          // it.
          if (state.namePrefixes.SetNamePrefix(s.prefixSlot, wxString::FromUTF8(trimmed))) result.prefixChanged = true;
          break;
        }
      }
    }
  }

  // The user object types: their label choices and sub-label switch.
  for (AppearanceSection& s : grid) {
    // Sections are tied to object types by index, so one whose index is past the end of the
    // current list is skipped.
    if (s.objectType < 0 || !defs.objectTypes || s.objectType >= static_cast<std::int32_t>(defs.objectTypes->size()))
      continue;
    ObjectType& type = (*defs.objectTypes)[static_cast<std::size_t>(s.objectType)];
    const std::vector<LabelOption>& options = s.items[0].labelOptions;
    // The list is rebuilt with the name first and then the type's current measures, so references
    // to removed measures are dropped.
    type.measures.clear();
    bool found = false;
    const bool nameShown = OptionTicked(options, "name", found);
    type.measures.push_back(MeasureReference{"name", static_cast<std::uint8_t>(nameShown ? 1 : 0)});
    for (const UserMeasure& m : defs.measures) {
      if (m.objectType != type.guid || !HasColumn(m)) continue;
      // `found` is ignored on purpose here: a measure without an option in the grid is stored as
      // shown.
      const bool shown = OptionTicked(options, m.guid, found);
      type.measures.push_back(MeasureReference{m.guid, static_cast<std::uint8_t>(shown ? 1 : 0)});
    }
    type.showSubLabel = s.items.size() > 1 && s.items[1].value != 0;
  }
  // The save callback may be unset. The object types are saved only when there is a list of them,
  // and the label defaults follow in either case.
  if (state.saveDefinitionFile) {
    if (defs.objectTypes) state.saveDefinitionFile(DefinitionFile::ObjectTypes);
    state.saveDefinitionFile(DefinitionFile::LabelDefaults);
  }

  if (result.prefixChanged) {
    MeasureSession& session = state.session;
    // The measure list and property grid are left alone while loading or in the astronomy edition,
    // but the sets below are still marked.
    if (!session.Loading() && !session.astronomyEdition) {
      if (session.measureList) session.measureList->RedrawAllRows();
      if (session.propertyGrid && session.propertyGrid->IsVisible()) session.propertyGrid->RefreshAppearance();
    }
    for (MeasurementSet* set : session.Sets()) {
      // The flag is set before the view is invalidated, and also for a set that has no view at the
      // moment.
      set->labelsDirty = true;
      if (set->View()) set->View()->Invalidate(true);
    }
  }
  return result;
}

}  // namespace lumavist::measure
