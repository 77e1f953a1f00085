/*
 * Keeps the table of length units, brings the shared measuring state up at start-up and passes
 * later changes on to the session the measured objects read. Start-up runs in a fixed order:
 * screen-derived values and object kinds first, then, once the settings key opens, stored styles,
 * units, definitions and the column layout that depends on them. The session sees the state in two
 * ways: through callbacks that hold a reference to it and so follow a change by themselves, and
 * through plain copies that have to be synced again after a change. The functions that apply a
 * setting compare first, then store, then announce.
 */
#include "measure/measurement.h"

#include <memory>

#include <wx/app.h>

#include "measure/kind_names.h"
#include "measure/kind_styles.h"
#include "measure/label_items.h"
#include "measure/magnification_file.h"
#include "measure/result_sheet.h"
#include "measure/measurement_set.h"
#include "measure/point.h"
#include "measure/relations/object_relations.h"
#include "measure/unit_file.h"
#include "measure/unit_suffixes.h"
#include "settings/mul_div.h"


namespace lumavist::measure {
// Slots past the tenth keep `defined` false, so UnitCount answers 10 for a fresh table and the
// first user unit lands in slot 10.
LengthUnitTable DefaultLengthUnits() {
  // In slot order: 0.001 m times the 1e6 of slot 4 gives 1000. The pixel's -1 is a mark rather
  // than a factor, and UnitRatio answers the same value for a slot out of range.
  static const double kRatio[kFixedLengthUnitCount] = {-1, 1, 100, 1e3, 1e6, 1e9, 1e12, 39.37007874015748,
                                                       39370.07874015748, 1e10};
  LengthUnitTable table;
  for (std::size_t i = 0; i < kFixedLengthUnitCount; ++i) {
    LengthUnit& u = table.units[i];
    u.kind = 1;
    u.defined = true;
    u.ratio = kRatio[i];
  }
  return table;
}

// Counting stops at the first gap, so the used slots must stay contiguous; AddUserUnit fills the
// first free one and DeleteUserUnit closes the hole it makes.
std::int32_t UnitCount(const LengthUnitTable& table) {
  std::int32_t n = 0;
  while (static_cast<std::size_t>(n) < kLengthUnitCount && table.units[static_cast<std::size_t>(n)].defined) ++n;
  return n;
}

// The reference points into `unit`, so it is good only while that unit stays in place and
// unchanged.
const wxString& UnitSymbol(const LengthUnit& unit) {
  if (!unit.abbreviation.empty()) return unit.abbreviation;
  if (!unit.storedAbbreviation.empty()) return unit.storedAbbreviation;
  return unit.name;
}

std::int32_t MeasureState::ExchangeCursorStyle(const std::int32_t* newStyle) {
  const std::int32_t old = cursorStyle_;
  if (newStyle) cursorStyle_ = *newStyle;
  return old;
}


// Bounded by the units in use, so a free slot answers -1 even when it still holds an old ratio.
double StateUnits::UnitRatio(std::int32_t slot) const {
  if (slot < 0 || slot >= UnitCount()) return -1;
  return table_.units[static_cast<std::size_t>(slot)].ratio;
}

// The qualified name reaches the free function, which the member of the same name hides here.
std::int32_t StateUnits::UnitCount() const { return measure::UnitCount(table_); }

// Bounded by the size of the table, not by the count as in UnitRatio: a free slot answers whatever
// text it holds.
std::u16string StateUnits::UnitName(std::int32_t slot) const {
  if (slot < 0 || slot >= static_cast<std::int32_t>(kLengthUnitCount)) return {};
  return Utf16FromUtf8(table_.units[static_cast<std::size_t>(slot)].name.utf8_string());
}

std::u16string StateUnits::UnitSymbol(std::int32_t slot) const {
  if (slot < 0 || slot >= static_cast<std::int32_t>(kLengthUnitCount)) return {};
  return Utf16FromUtf8(measure::UnitSymbol(table_.units[static_cast<std::size_t>(slot)]).utf8_string());
}

bool AddUserUnit(LengthUnitTable& table, const wxString& name, const wxString& symbol, double ratio) {
  const std::int32_t n = UnitCount(table);
  // `n` is the first free slot as well as the count, so equality with the table size means full.
  if (static_cast<std::size_t>(n) >= kLengthUnitCount) return false;
  LengthUnit& u = table.units[static_cast<std::size_t>(n)];
  u = LengthUnit{};
  u.kind = 0;
  u.defined = true;
  u.ratio = ratio;
  // Long texts are cut, not refused. Both abbreviations get the symbol; when it is empty,
  // UnitSymbol falls through to the name.
  u.name = name.Left(64);
  u.abbreviation = u.storedAbbreviation = symbol.Left(16);
  return true;
}

bool DeleteUserUnit(LengthUnitTable& table, std::int32_t slot) {
  const std::int32_t n = UnitCount(table);
  // Built-in units have kind 1 and are refused, so slots 0 to 9 of a default table cannot be
  // deleted.
  if (slot < 0 || slot >= n || table.units[static_cast<std::size_t>(slot)].kind != 0) return false;
  // `current` is an index, so it has to follow the shift below: with slot 12 current, deleting
  // slot 11 moves that unit to 11 and `current` becomes 11.
  if (table.current == slot)
    table.current = 0;
  else if (slot < table.current)
    --table.current;
  for (std::size_t i = static_cast<std::size_t>(slot); i + 1 < kLengthUnitCount; ++i) table.units[i] = table.units[i + 1];
  // The shift leaves the last two slots alike. Without this a full table would still count as full
  // after the deletion.
  table.units[kLengthUnitCount - 1].defined = false;
  return true;
}

namespace {
// Call this after the state holds the new value: the list and the grid are refreshed here, and the
// hook hears of the change last.
void AnnounceUnits(MeasureState& state, std::int32_t event) {
  MeasureSession& session = state.session;
  if (session.Loading() || session.astronomyEdition) return;
  if (session.measureList) session.measureList->RedrawAllRows();
  if (session.propertyGrid) session.propertyGrid->RefreshUnits();
  if (session.hook) session.hook(event, nullptr, {});
}
}  // namespace

bool ApplyUnitTable(MeasureState& state, const LengthUnitTable& copy) {
  // The comparison takes in every field and `current`, so choosing another unit in an otherwise
  // equal table counts as a change.
  if (copy == state.units) return false;
  // Assigned into the existing table, because the session's unit source holds a reference to it.
  state.units = copy;
  AnnounceUnits(state, kEventUnitTable);
  return true;
}

bool ApplyAngleUnit(MeasureState& state, std::int32_t angleUnit) {
  // A value out of range answers false just as an unchanged one does, and leaves the state alone.
  if (angleUnit < 0 || angleUnit >= kAngleUnitCount || angleUnit == state.angleUnit) return false;
  state.angleUnit = angleUnit;
  AnnounceUnits(state, kEventAngleUnit);
  return true;
}

bool ApplyShowAllAngle(MeasureState& state, bool showAll) {
  if (showAll == state.styles.showAllAngle) return false;
  state.styles.showAllAngle = showAll;
  MeasureSession& session = state.session;
  // The session has its own copy, which must be set before the grid is rebuilt and also when the
  // announcement is skipped; the answer is then still true, since the value did change.
  session.showAllAngle = showAll;
  if (session.Loading() || session.astronomyEdition) return true;
  // One angle row becomes three (or three one): the grid is built afresh, not refilled.
  if (session.propertyGrid) {
    session.propertyGrid->ForgetShown();
    session.propertyGrid->Rebuild();
  }
  if (session.hook) session.hook(kEventShowAllAngle, nullptr, {});
  return true;
}

// The callbacks set here capture `state` by reference, while `startup` is needed only during the
// call; whatever outlives the call is copied out of it.
bool LoadMeasurementSettings(MeasureState& state, const MeasureStartup& startup) {
  state.screen = startup.screen;
  // A distance of 3.2 at 96 dpi, scaled with the screen: 120 dpi gives 4.0 and 144 dpi gives 4.8.
  state.hitTolerance = 3.2 * startup.screen.dpiX / 96.0;
  state.session.screenDpi = startup.screen.dpiX;
  state.angleArcMargin = settings::MulDiv(13, startup.screen.dpiX, 96);
  for (std::int32_t item = 0; item < kLabelItemCount; ++item)
    state.labelItemNames[static_cast<std::size_t>(item)] = startup.lookup ? startup.lookup(LabelItemCaptionKey(item)) : wxString();
  // Runs before the key is opened, so that a start without the key is left with complete defaults.
  ResetStyleDefaults(state.styles, startup.screen);
  state.session.decimals = [&state] { return state.lengthDecimals; };
  state.session.appendLengthUnit = [&state](std::u16string& text, bool currentUnit) {
    AppendLengthUnit(text, state, currentUnit);
  };
  ConnectSessionTexts(state);
  // Shared, so that copies of the callback below use one KindNames. The lookup is captured by
  // value because the session keeps the callback after `startup` is gone.
  auto kindNames = std::make_shared<KindNames>([lookup = startup.lookup](std::string_view key) {
    return lookup ? Utf16FromUtf8(lookup(key).utf8_string()) : Utf16FromUtf8(key);
  });
  state.session.kindDisplayName = [kindNames](std::int32_t kind) { return kindNames->KindDisplayName(kind); };
  RegisterPointKind(state.session);
  RegisterTextKind(state.session);
  RegisterPolyKind(state.session);
  RegisterRectKind(state.session);
  // Style defaults go in as callbacks, not values: the stored styles are read only further down,
  // and later changes have to reach new objects too.
  RegisterAngleKind(state.session, [&state] { return AngleDefaultsOf(state.styles, false, state.session.labelColor); });
  RegisterLine2Kind(state.session, [&state] { return Line2DefaultsOf(state.styles, kLine2Parallel2, state.session.labelColor); });
  RegisterScalebarKind(state.session, [&state] { return ScalebarDefaultsOf(state.styles.scaleBar); });
  RegisterCircleKind(state.session, [&state](std::int32_t subtype) { return CircleStyleOf(state.styles, subtype); });
  if (startup.registerClipboardFormat) state.clipboardFormat = startup.registerClipboardFormat(kMeasureClipboardFormat);

  // The built-in units' texts do not need the key: menus list them either way.
  FillBuiltinUnitTexts(state.units, startup.lookup);
  // Without the key nothing else is read, and nothing is written at exit.
  state.settingsKey = SettingsKey::Open(startup.settingsKeyPath);
  if (!state.settingsKey) return false;
  // This is the address of the key inside `state.settingsKey`, so the key has to stay there while
  // the prefixes use it.
  state.namePrefixes.SetKey(&*state.settingsKey);
  LoadStyleDefaults(*state.settingsKey, state.styles, state, [&state] { RebuildLabelFonts(state); });
  // Needed a second time: ConnectSessionTexts copied the reset defaults before the stored ones
  // were read.
  SyncSessionSettings(state);
  ReadUnitFile(state.units, state.angleUnit, state.unitFile, startup.lookup);

  MeasureDefinitions& defs = state.definitions;
  // The definitions come before the column layout, since user columns in it are resolved against
  // `defs.columns`.
  if (startup.definitionReaders) ReadDefinitionFiles(*startup.definitionReaders, defs);
  EnsureLabelDefaultRecords(defs);
  SyncLabelDefaultsWithMeasures(defs);
  SyncObjectTypesWithMeasures(defs);

  ColumnLayout& layout = state.styles.columns;
  AppendShownUserColumns(layout, defs.columns, startup.screen.dpiX);
  // The stored layout is read into a copy, so a refused one cannot leave the layout in use half
  // changed.
  ColumnLayout copy = layout;
  if (ReadColumnLayout(*state.settingsKey, copy, defs.columns, startup.screen.dpiX)) layout = std::move(copy);
  UpdateColumnTitles(layout, defs.columns, [&startup](std::string_view key) {
    return startup.lookup ? startup.lookup(key).utf8_string() : std::string(key);
  });

  SyncSessionDefinitions(state, startup.lookup);

  if (startup.loadCursors) state.cursors.Load();
  return true;
}

std::vector<UserMeasureEntry> UserMeasureEntries(const MeasureDefinitions& defs,
                                                 const std::function<std::u16string(std::string_view)>& text) {
  std::vector<UserMeasureEntry> entries;
  for (const UserMeasure& m : defs.measures) {
    UserMeasureEntry e;
    e.id = m.guid;
    e.kind = m.drawKind;
    // Value type 2 gives unit kind 2; all other types are filed as 0.
    e.unitKind = m.valueType == 2 ? 2 : 0;
    e.rowType = m.rowType;
    // The value is filed under its user column, else under its built-in column; with
    // neither it has no place and no name.
    const UserColumn* column = nullptr;
    // There is no break, so among columns of one identity the last one counts; the object type
    // search below works the same way.
    if (!m.columnType.empty() && defs.columns)
      for (const UserColumn& c : *defs.columns)
        if (c.identity == m.columnType) column = &c;
    if (column) {
      e.key = column->identity;
      e.caption = Utf16FromUtf8(column->displayName);
    } else if (m.column > 0 && m.column < kBuiltinColumnCount) {
      // Built-in column 3, for instance, is filed as "column3". Column 0 stands for none.
      e.key = "column" + std::to_string(m.column);
      e.caption = text ? text(BuiltinColumnTitleKey(m.column)) : Utf16FromUtf8(BuiltinColumnTitleKey(m.column));
    }
    if (!m.objectType.empty() && defs.objectTypes)
      for (const ObjectType& t : *defs.objectTypes)
        if (t.guid == m.objectType) e.objectType = t.name;
    // Added even without a key, so the entries match `defs.measures` one for one.
    entries.push_back(std::move(e));
  }
  return entries;
}

void SyncSessionDefinitions(MeasureState& state, const std::function<wxString(std::string_view)>& lookup) {
  MeasureSession& s = state.session;
  const MeasureDefinitions& defs = state.definitions;
  auto text = [&lookup, &s](std::string_view key) {
    // Without a lookup the session translates; with one, a key it has no text for is shown as it
    // is.
    if (!lookup) return s.Translate(key);
    const wxString t = lookup(key);
    return Utf16FromUtf8((t.empty() ? wxString::FromUTF8(key.data(), key.size()) : t).utf8_string());
  };
  if (defs.measures.empty()) {
    // No measurements are an absent list, not an empty one; label defaults below are treated
    // alike.
    s.userMeasures.reset();
  } else {
    s.userMeasures = UserMeasureEntries(defs, text);
  }
  // Reading a stored group keeps just the label ids found in this list, so it has to be current
  // before a set is loaded.
  s.userMeasureKeys.clear();
  for (const UserMeasure& m : defs.measures) s.userMeasureKeys.push_back(m.guid);
  s.rowTypes.clear();
  if (defs.objectTypes)
    // A type's own name is the prefix of its groups' automatic names.
    for (const ObjectType& t : *defs.objectTypes) s.rowTypes.push_back(RowType{t.name, Utf16FromUtf8(t.name)});
  if (defs.labelDefaults) {
    std::vector<LabelDefaultEntry> entries;
    for (const LabelSetting& ls : *defs.labelDefaults) {
      LabelDefaultEntry e;
      e.kinds = ls.kinds;
      for (const LabelEntry& le : ls.entries) e.enabled.emplace_back(le.guid, le.enabled ? 1 : 0);
      entries.push_back(std::move(e));
    }
    s.labelDefaults = std::move(entries);
  } else {
    s.labelDefaults.reset();
  }
}

void ConnectSessionTexts(MeasureState& state) {
  MeasureSession& s = state.session;
  s.angleUnit = [&state] { return state.angleUnit; };
  s.appendAreaUnit = [&state](std::u16string& text, bool currentUnit) { AppendAreaUnit(text, state, currentUnit); };
  s.appendAngleUnit = [&state](std::u16string& text) { AppendAngleUnit(text, state); };
  s.namePrefix = [&state](std::int32_t kind) {
    return Utf16FromUtf8(state.namePrefixes.GetNamePrefix(NamePrefixSlot(kind)).utf8_string());
  };
  s.relateObjects = [&s](ResultSheet& sheet, Mobj& first, Mobj& second) {
    return RelateObjects(sheet, first, second, s);
  };
  s.defaultPenColour = [&state](std::int32_t kind) {
    // A kind's own default comes first; failing that, points take their style group's pen and
    // other kinds the label colour.
    if (const auto own = KindRowDefaultColour(state.styles, kind, kRowPenColour)) return *own;
    return kind == kKindPoint ? state.styles.groups[kStylePoint].pen.color : state.session.labelColor;
  };
  s.defaultRowColour = [&state](std::int32_t kind, std::int32_t rowType) {
    return KindRowDefaultColour(state.styles, kind, rowType);
  };
  SyncSessionSettings(state);
}

void SyncSessionSettings(MeasureState& state) {
  MeasureSession& s = state.session;
  s.autoName = state.styles.autoName;
  s.hideMoving = state.styles.hideMoving;
  s.showAllAngle = state.styles.showAllAngle;
  s.drawSizeUnit = state.styles.drawSizeUnit;
  s.drawSizeSpace = state.styles.drawSizeSpace;
  s.hitTolerance = state.hitTolerance;
}

// An empty font fails IsOk, which is what makes LabelFont build a new one. Views are not repainted
// here.
void RebuildLabelFonts(MeasureState& state) { state.labelFont = wxFont(); }

// While wxTheApp is null the answer is an invalid font, and the next call tries again.
const wxFont& LabelFont(MeasureState& state) {
  // No fonts before the program's window system is up.
  if (!state.labelFont.IsOk() && wxTheApp)
    state.labelFont = MakeLabelFont(state.styles.labelFontSize, state.screen.dpiY, wxString::FromUTF8(state.styles.defaultFace));
  return state.labelFont;
}

bool SaveStyleDefaults(MeasureState& state) {
  if (!state.settingsKey) return false;
  // The pointer as first argument selects the other overload, so this is not a recursion.
  return SaveStyleDefaults(&*state.settingsKey, state.styles, state, state.definitions.columns);
}

void InvalidateAllMeasurementViews(MeasureState& state) {
  for (MeasurementSet* set : state.session.Sets()) {
    // Label boxes are measured again when the labels are drawn next.
    for (const auto& layer : set->Layers()) {
      for (const auto& o : layer->Objects()) o->labelRect = IRect{};
      for (const auto& g : layer->Groups()) g->labelRect = IRect{};
    }
    if (set->View()) set->View()->Invalidate(true);
  }
}

}  // namespace lumavist::measure
