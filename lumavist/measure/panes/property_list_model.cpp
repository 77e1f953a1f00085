/*
 * Turns the current selection into a list of editable items and carries edits back to the selected
 * object or group. Rebuild picks the subject, Refill has a result sheet filled for it, and Build
 * translates the sheet's rows into items_. An item's tag combines a section bit with an index,
 * through which the edit methods find the sheet row again, so sheet_ and items_ must be filled and
 * cleared together. An edit is stored in the item and the sheet row before it goes to the subject.
 * A typed group is shown through a private copy, matched to the layer's own group by its member
 * list.
 */
#include "measure/panes/property_list_model.h"

#include <algorithm>

#include "measure/appearance_grid.h"
#include "measure/label_items.h"
#include "measure/measurement_set.h"
#include "measure/mobj.h"
#include "measure/poly.h"
#include "measure/value_texts.h"
#include "platform/utf16.h"

namespace lumavist::measure {
namespace {


// The pseudo label item of a group: its name.
constexpr std::string_view kGroupNameKey = "name";

bool In(std::int32_t v, std::initializer_list<std::int32_t> list) { return std::find(list.begin(), list.end(), v) != list.end(); }

// Types in none of the lists fall through to a yes/no switch, as 37 does. A new row type that
// needs another editor must be added here, and a new choice type also needs its options in
// AddAppearance.
PropertyEditor EditorOf(std::int32_t type) {
  if (In(type, {0, 1, 13, 18, 27})) return PropertyEditor::Integer;
  if (In(type, {2, 5, 9, 14, 20, 38})) return PropertyEditor::Colour;
  if (In(type, {3, 15})) return PropertyEditor::LineStyle;
  if (In(type, {6, 7, 24, 25})) return PropertyEditor::Arrow;
  if (In(type, {10, 22, 26, 28, 32})) return PropertyEditor::Choice;
  if (In(type, {16, 19, 23})) return PropertyEditor::Dialog;
  if (type == kRowFont) return PropertyEditor::Font;
  if (type == 17) return PropertyEditor::Label;
  return PropertyEditor::YesNo;
}

// The count becomes the upper bound in AddAppearance: type 24 allows 0 to 1, type 25 allows 0 to
// 2, types 6 and 7 allow 0 to 5.
std::size_t ArrowHeads(std::int32_t type) { return type == 24 ? 2 : type == 25 ? 3 : 6; }

}  // namespace

// Bounds, default colour, font and tick states are left out of the comparison, so they may differ
// between two items of the same shape just as the value and text may.
bool PropertyItem::SameShape(const PropertyItem& o) const {
  if (section != o.section || tag != o.tag || editor != o.editor || caption != o.caption || options != o.options ||
      labels.size() != o.labels.size() || axis != o.axis)
    return false;
  // The sizes were found equal above, so one index is valid in both lists.
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (labels[i].text != o.labels[i].text || labels[i].key != o.labels[i].key) return false;
  return true;
}

// The session is kept by reference and must outlive the model. Both callbacks are called without a
// test while items are built, so neither may be empty.
PropertyListModel::PropertyListModel(MeasureSession& session, PropertyText text,
                                     std::function<std::u16string(std::int32_t)> labelItemText)
    : session_(session), text_(std::move(text)), labelItemText_(std::move(labelItemText)) {}

// Members are compared as pointers and in order, so {a, b} does not match {b, a}. The layer keeps
// ownership of the returned group.
ObjectGroup* FindEqualGroup(const CLayer& layer, const std::vector<Mobj*>& members) {
  for (const auto& g : layer.Groups())
    if (g->members == members) return g.get();
  return nullptr;
}

// The new value is compared with the layer's group, not with the copy, and then written to both so
// that they stay equal. A group that can no longer be found by its members, or a row type not
// handled here, gives false.
bool ApplyGroupProperty(CLayer& layer, ObjectGroup& copy, const ResultRow& row) {
  ObjectGroup* g = FindEqualGroup(layer, copy.members);
  if (!g) return false;
  switch (row.type) {
    case kRowLabelItems:
      if (row.keys == g->labelIds) return false;
      g->labelIds = copy.labelIds = row.keys;
      break;
    case kRowSubLabels: {
      // Reduced to 0 or 1 before comparing, so a row value of 5 is no change when the flag is
      // already 1. Storing 0 makes FillGroupSheet add no rows at the next fill.
      const std::uint8_t on = row.value != 0;
      if (on == g->switchFlag) return false;
      g->switchFlag = copy.switchFlag = on;
      break;
    }
    case kRowLabelColour:
      if (static_cast<std::uint32_t>(row.value) == g->colour) return false;
      g->colour = copy.colour = static_cast<std::uint32_t>(row.value);
      break;
    default:
      return false;
  }
  MeasurementSet* set = layer.Owner();
  // Without an owning set the change is still made and reported as true; just the redraw and the
  // notice to the panes are left out. A hidden layer has its labels marked dirty but is not
  // invalidated.
  if (set) {
    set->labelsDirty = true;
    if (layer.visible) layer.Invalidate();
    set->Session().NotifyMeasurementPanes(set, kEventAppearance);
  }
  return true;
}

void FillGroupSheet(ResultSheet& sheet, ObjectGroup& group, const MeasureSession& session, bool reuse,
                    const std::function<std::u16string(std::string_view)>& text) {
  if (!group.switchFlag || group.members.empty()) return;
  if (sheet.mask & kSheetAppearance) {
    sheet.AddStringRow(kRowName, AbbreviateText(group.name, false));
    ResultRow label;
    label.type = kRowLabelItems;
    label.keys = group.labelIds;
    sheet.typedRows.push_back(std::move(label));
    sheet.AddIntPairRow(kRowLabelColour, static_cast<std::int32_t>(group.colour), static_cast<std::int32_t>(session.labelColor));
    // This row starts as 1, because a cleared flag has already returned above.
    sheet.AddIntRow(kRowSubLabels, group.switchFlag != 0);
  }
  if ((sheet.mask & kSheetValues) && session.userMeasures && group.type) {
    for (const UserMeasureEntry& e : *session.userMeasures) {
      // The group has a type here, so entries without an object type never match and are skipped.
      if (e.objectType != group.type || e.caption.empty() || e.key.empty()) continue;
      auto it = group.valueCache.find(e.key);
      // With `reuse` off every matching measurement is evaluated again; with it on, just those
      // missing from the cache are.
      if (!reuse || it == group.valueCache.end()) {
        if (!group.EvaluateMeasure(session, e.key)) continue;
        // Looked up again because the earlier iterator may be end(). This relies on a successful
        // evaluation having stored its result under the same key.
        it = group.valueCache.find(e.key);
      }
      sheet.AddTextRow(e.caption, Utf16FromUtf8(it->second), kTextUserMeasure);
    }
  }
  (void)text;
}

// The order must match kIntensityCellKeys, since Build pairs text and caption by position. Count,
// minimum and maximum go through std::to_string and ignore `decimals`.
std::vector<std::u16string> FormatIntensityRow(const IntensityStats& record, std::int32_t decimals) {
  auto number = [decimals](double v) { return Utf16FromUtf8(FormatSingle(v, decimals)); };
  auto integer = [](auto v) { return Utf16FromUtf8(std::to_string(v)); };
  return {integer(record.count),    number(record.mean),      integer(record.minimum),
          integer(record.maximum),  number(record.deviation), number(record.sampleDeviation)};
}

// Sheet and items are emptied together so that no tag is left pointing at an old row. A pointer
// obtained from ShownGroup is invalid afterwards.
void PropertyListModel::Forget() {
  shown_ = nullptr;
  group_.reset();
  pair_ = {};
  sheet_ = ResultSheet(0);
  items_.clear();
}

// Remembered objects that have left the set are dropped first, then the selection is compared with
// what is still shown. A single selected object takes precedence over a group, and a typed group
// over a pair.
bool PropertyListModel::Rebuild() {
  MeasurementSet* set = session_.CurrentSet();
  // `selected` may refer to this empty list when there is no current set, so it has to live as
  // long as that reference.
  const std::vector<Mobj*> none;
  const std::vector<Mobj*>& selected = set ? set->Selection().Selected() : none;
  // Objects that are gone may come back at the same address: look for the shown ones.
  auto alive = [set](const Mobj* o) {
    // The search compares addresses and never dereferences `o`, which may point to a deleted
    // object.
    if (!o || !set) return false;
    for (const auto& layer : set->Layers())
      for (const auto& p : layer->Objects())
        if (p.get() == o) return true;
    return false;
  };
  if (!alive(shown_)) shown_ = nullptr;
  if (!alive(pair_[0]) || !alive(pair_[1])) pair_ = {};
  if (group_ && !std::all_of(group_->members.begin(), group_->members.end(), alive)) group_.reset();

  if (selected.size() == 1) {
    // The same object keeps its items even if its values have changed meanwhile; bringing those up
    // to date is the job of Refill.
    if (selected.front() == shown_) return false;
    Forget();
    shown_ = selected.front();
  } else if (ObjectGroup* g = set ? set->Selection().FindSelectedGroup() : nullptr; g && g->type) {
    // group_ is a copy, so its address says nothing; type and members decide. A changed name or
    // colour still counts as the same group and is picked up by Refill.
    if (group_ && group_->type == g->type && group_->members == g->members) return false;
    Forget();
    group_ = std::make_unique<ObjectGroup>(*g);
  } else if (selected.size() == 2) {
    // Order counts: selecting the same two objects the other way round fills the items again.
    if (pair_[0] == selected[0] && pair_[1] == selected[1]) return false;
    Forget();
    pair_ = {selected[0], selected[1]};
  } else {
    const bool showing = shown_ || group_ || pair_[0];
    Forget();
    return showing || !items_.empty();
  }
  Refill(false);
  return true;
}

// A pair has no name of its own and gives nothing, as does an empty selection.
std::optional<std::u16string> PropertyListModel::ShownName() const {
  if (shown_) return std::u16string(shown_->name.data());
  if (group_ && !group_->members.empty()) return group_->name;
  return std::nullopt;
}

// The layer is taken from the first member, so the answer is null without a group or with an empty
// one.
CLayer* PropertyListModel::GroupLayer() const {
  return group_ && !group_->members.empty() ? group_->members.front()->layer : nullptr;
}

// For a pair neither branch applies and the row is dropped.
void PropertyListModel::ApplyRow(const ResultRow& r) {
  if (shown_) {
    shown_->ApplyProperty(r);
  } else if (CLayer* layer = GroupLayer()) {
    ApplyGroupProperty(*layer, *group_, r);
  }
}

// Build appends, so the items are cleared first. `reuse` has no effect on a pair, whose values
// come from the session's relateObjects callback.
void PropertyListModel::Refill(bool reuse) {
  items_.clear();
  if (shown_) {
    ResultSheet sheet(kSheetAppearance | kSheetPoints | kSheetValues);
    // Rows added before a failed fill are thrown away, so the grid shows nothing rather than a
    // partial list.
    if (!shown_->FillProperties(sheet, reuse)) sheet = ResultSheet(0);
    sheet_ = std::move(sheet);
  } else if (group_) {
    // The layer's group may have changed since it was copied (a rename, a colour).
    if (CLayer* layer = GroupLayer())
      if (const ObjectGroup* g = FindEqualGroup(*layer, group_->members)) *group_ = *g;
    // Points are not requested, so a group gets no coordinate items.
    ResultSheet sheet(kSheetAppearance | kSheetValues);
    FillGroupSheet(sheet, *group_, session_, reuse, text_);
    sheet_ = std::move(sheet);
  } else if (pair_[0] && pair_[1]) {
    ResultSheet sheet(kSheetValues);
    if (!session_.relateObjects || !session_.relateObjects(sheet, *pair_[0], *pair_[1])) sheet = ResultSheet(0);
    sheet_ = std::move(sheet);
  } else {
    return;
  }
  Build();
}

// The editor decides how the row's fields are read: `second` is the upper bound of an integer, the
// default of a colour and the object category of a label row.
void PropertyListModel::AddAppearance(std::size_t row, const ResultRow& r) {
  PropertyItem it;
  it.section = PropertySection::Appearance;
  // Row 3 gets the tag 0x10000003, and masking with kTagIndexMask gives back 3.
  it.tag = kTagAppearance | static_cast<std::uint32_t>(row);
  it.editor = EditorOf(r.type);
  it.rowType = r.type;
  it.caption = platform::Utf8ToUtf16(
      RowTypeName(r.type, [this](std::string_view key) { return platform::Utf16ToUtf8(text_(key)); }));
  it.value = r.value;
  switch (it.editor) {
    case PropertyEditor::Integer:
      it.lo = r.minimum;
      it.hi = r.second;
      break;
    case PropertyEditor::Colour:
      // Going through an unsigned type keeps a colour with its top bit set from turning into a
      // negative 64-bit value.
      it.value = static_cast<std::uint32_t>(r.value);
      it.defaultColour = static_cast<std::uint32_t>(r.second);
      break;
    case PropertyEditor::LineStyle:
      it.lo = 0;
      it.hi = 4;
      break;
    case PropertyEditor::Arrow:
      it.lo = 0;
      it.hi = static_cast<std::int32_t>(ArrowHeads(r.type)) - 1;
      break;
    case PropertyEditor::Choice: {
      std::vector<std::u16string> o;
      if (r.type == 10) o = {text_("ids_textleft"), text_("ids_toolbarcenter"), text_("ids_textright")};
      if (r.type == 22) o = {text_("ids_fontweightnormal"), text_("ids_fontweightbold"), text_("ids_fontweightheavy")};
      if (r.type == 26) {
        const std::u16string deg = text_("ids_anglesym1");
        o = {u"0", u"90" + deg, u"180" + deg, u"270" + deg};
      }
      if (r.type == 32) o = {text_("ids_no"), text_("ids_yes"), text_("ids_half")};
      if (r.type == 28) o = {text_("ids_default"), text_("ids_sheet7")};
      it.options = std::move(o);
      // The option's position is the stored value: for type 26 the four texts give 0 to 3, and 1
      // stands for 90 degrees.
      it.lo = 0;
      it.hi = static_cast<std::int32_t>(it.options.size()) - 1;
      // Type 28 takes just the low byte, so 0x0101 shows option 1. Other types are clamped: 7 in a
      // row with three options shows 2. The sheet row keeps its original value.
      it.value = r.type == 28 ? static_cast<std::uint8_t>(r.value) : std::clamp<std::int64_t>(r.value, it.lo, it.hi);
      break;
    }
    case PropertyEditor::Dialog:
      it.text = r.text;
      break;
    case PropertyEditor::Label: {
      if (group_) {
        AddGroupLabels(it, r);
        break;
      }
      // Bit n stands for label item n, so a mask of 5 ticks items 0 and 2. Built-in items must
      // stay ahead of user measurements in the list, because EditLabels maps positions back to
      // codes.
      const auto mix = static_cast<std::uint64_t>(r.third);
      for (std::int32_t code : LabelItemsForCategory(r.second))
        it.labels.push_back({labelItemText_(code), {}, ((mix >> code) & 1u) != 0});
      if (session_.userMeasures)
        for (const UserMeasureEntry& e : *session_.userMeasures) {
          // Entries with an object type belong to groups and are offered by AddGroupLabels
          // instead.
          if (e.objectType || e.kind != r.value) continue;
          const std::u16string caption = !e.caption.empty() ? e.caption : text_(LabelItemCaptionKey(e.labelItem));
          if (caption.empty()) continue;
          it.labels.push_back({caption, e.id, std::find(r.keys.begin(), r.keys.end(), e.id) != r.keys.end()});
        }
      break;
    }
    case PropertyEditor::YesNo:
      it.value = r.value != 0;
      break;
    case PropertyEditor::Font:
      it.font = r.font;
      break;
    case PropertyEditor::Text:
      break;
  }
  items_.push_back(std::move(it));
}

void PropertyListModel::AddGroupLabels(PropertyItem& it, const ResultRow& r) {
  auto ticked = [&r](const std::string& key) { return std::find(r.keys.begin(), r.keys.end(), key) != r.keys.end(); };
  it.labels.push_back({text_("ids_name"), std::string(kGroupNameKey), ticked(std::string(kGroupNameKey))});
  // The type is tested before it is dereferenced, so the order of these conditions matters. When
  // one fails, the name stays the sole choice.
  if (!group_->type || !FindRowTypeByName(session_, *group_->type) || !session_.userMeasures) return;
  for (const UserMeasureEntry& e : *session_.userMeasures) {
    if (e.objectType != group_->type || e.caption.empty()) continue;
    it.labels.push_back({e.caption, e.id, ticked(e.id)});
  }
}

void PropertyListModel::Build() {
  // Rows of other types get no item, but the index still counts them, so a tag holds the position
  // in the sheet and not in items_.
  for (std::size_t i = 0; i < sheet_.typedRows.size(); ++i)
    if (sheet_.typedRows[i].type >= 0 && sheet_.typedRows[i].type <= 39) AddAppearance(i, sheet_.typedRows[i]);
  for (std::size_t i = 0; i < sheet_.textRows.size(); ++i) {
    PropertyItem it;
    it.section = PropertySection::Geometry;
    it.tag = kTagGeometry | static_cast<std::uint32_t>(i);
    it.caption = sheet_.textRows[i].caption;
    it.text = sheet_.textRows[i].value;
    const TextRow& row = sheet_.textRows[i];
    if (row.object && (row.type == kListSegmentLengths || row.type == kListVertexAngles)) {
      // The values, then the export entries; the item stays on its first entry.
      it.editor = PropertyEditor::Choice;
      // Reading front() below needs at least one entry. The item's value stays 0, matching that
      // first entry.
      it.options = SegmentListEntries(*row.object, row.type == kListSegmentLengths, text_);
      it.hi = static_cast<std::int32_t>(it.options.size()) - 1;
      it.text = it.options.front();
    }
    items_.push_back(std::move(it));
  }
  // Two decimals without a callback; a callback answering 9 gives 6.
  const std::int32_t decimals = session_.decimals ? std::clamp(session_.decimals(), 0, 6) : 2;
  for (const IntensityStats& record : sheet_.intensityRows) {
    const std::vector<std::u16string> cells = FormatIntensityRow(record, decimals);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      PropertyItem it;
      it.section = PropertySection::Intensity;
      // The tag section is shared with the geometry rows and the index is that of the cell,
      // restarting with each record. EditValue leaves these items alone because their editor is
      // Text, not Choice.
      it.tag = kTagGeometry | static_cast<std::uint32_t>(i);
      it.caption = text_(kIntensityCellKeys[i]);
      it.text = cells[i];
      items_.push_back(std::move(it));
    }
  }
  for (std::size_t i = 0; i < sheet_.pointRows.size(); ++i) {
    const PointRow& p = sheet_.pointRows[i];
    // Both items of a point carry the same tag, and `axis` tells them apart when edited. A point
    // captioned P gives "P.X" and "P.Y", one without a caption plain "X" and "Y".
    for (char axis : {'X', 'Y'}) {
      PropertyItem it;
      it.section = PropertySection::Coordinates;
      it.tag = kTagCoordinate | static_cast<std::uint32_t>(i);
      it.editor = PropertyEditor::Integer;
      it.axis = axis;
      it.caption = p.caption.empty() ? std::u16string(1, char16_t(axis)) : p.caption + u"." + char16_t(axis);
      it.value = axis == 'X' ? p.point.x : p.point.y;
      items_.push_back(std::move(it));
    }
  }
}

void PropertyListModel::EditFont(std::size_t index, const LogFontW& font) {
  if (!shown_ || index >= items_.size() || items_[index].editor != PropertyEditor::Font) return;
  PropertyItem& it = items_[index];
  const std::size_t row = it.tag & kTagIndexMask;
  if (row >= sheet_.typedRows.size()) return;
  it.font = font;
  ResultRow& r = sheet_.typedRows[row];
  // The item already holds the font, so choosing the same one again ends here without touching the
  // object.
  if (r.font == font) return;
  r.font = font;
  ApplyRow(r);
}

bool PropertyListModel::OpenItemDialog(std::size_t index) {
  if (!shown_ || index >= items_.size() || items_[index].editor != PropertyEditor::Dialog) return false;
  // Other dialog rows are refused here; a name change goes through Rename.
  if (items_[index].rowType != kRowText && items_[index].rowType != kRowScaleLength) return false;
  return shown_->Edit();
}

// The tag selects the path: appearance row, segment or angle list, or coordinate. An empty answer
// means that the value was accepted as given or that the item cannot be edited this way, as with a
// pair.
std::optional<std::int64_t> PropertyListModel::EditValue(std::size_t index, std::int64_t value) {
  if ((!shown_ && !group_) || index >= items_.size()) return std::nullopt;
  PropertyItem& it = items_[index];
  const std::size_t row = it.tag & kTagIndexMask;
  std::optional<std::int64_t> corrected;
  if ((it.tag & ~kTagIndexMask) == kTagAppearance) {
    if (row >= sheet_.typedRows.size()) return std::nullopt;
    ResultRow& r = sheet_.typedRows[row];
    std::int64_t v = value;
    switch (it.editor) {
      case PropertyEditor::Integer:
      case PropertyEditor::LineStyle:
      case PropertyEditor::Arrow:
      case PropertyEditor::Choice:
        // With bounds 0 to 4 a value of 9 becomes 4, and 4 is also returned so that the grid can
        // correct its display.
        v = std::clamp<std::int64_t>(value, it.lo, it.hi);
        if (v != value) corrected = v;
        break;
      case PropertyEditor::Colour:
        // Keeps the 24 colour bits; unlike a clamped number, the change is not reported back.
        v = value & 0xFFFFFF;
        break;
      case PropertyEditor::YesNo:
        v = value != 0;
        break;
      default:
        return std::nullopt;  // dialogs and labels have their own paths
    }
    it.value = v;
    if (r.value != v) {
      r.value = static_cast<std::int32_t>(v);
      // Keep this call last: it can notify the panes, and a Refill during it would replace the
      // sheet and the items that `r` and `it` refer to.
      ApplyRow(r);
    }
    return corrected;
  }
  if (!shown_) return std::nullopt;
  if ((it.tag & ~kTagIndexMask) == kTagGeometry && it.editor == PropertyEditor::Choice) {
    if (row >= sheet_.textRows.size() || !sheet_.textRows[row].object) return std::nullopt;
    const TextRow& list = sheet_.textRows[row];
    const bool lengths = list.type == kListSegmentLengths;
    const std::size_t count = lengths ? list.object->GetSegmentCount() : list.object->GetVertexAngleCount();
    // Three export actions follow the values. If the first sits at index 6, the values 6, 7 and 8
    // become actions 0, 1 and 2; other entries export nothing.
    const std::size_t first = SegmentListFirstAction(count);
    if (value >= 0 && static_cast<std::size_t>(value) >= first && static_cast<std::size_t>(value) < first + 3)
      ExportSegmentLengths(*list.object, lengths, static_cast<std::int32_t>(static_cast<std::size_t>(value) - first),
                           segmentExport);
    // The list works as a menu, so it returns to its first entry and 0 is reported as the
    // correction after another choice.
    it.value = 0;
    if (value != 0) corrected = 0;
    return corrected;
  }
  if ((it.tag & ~kTagIndexMask) == kTagCoordinate) {
    if (row >= sheet_.pointRows.size()) return std::nullopt;
    PointRow& p = sheet_.pointRows[row];
    const MeasurementSet* set = shown_->Set();
    // std::clamp requires its lower bound not to exceed the upper one, hence the normalized
    // rectangle. Without a set the coordinate is not limited.
    const IRect b = set ? set->ImageBounds().Normalized() : IRect{};
    std::int64_t v = value;
    if (set) v = it.axis == 'X' ? std::clamp<std::int64_t>(value, b.left, b.right) : std::clamp<std::int64_t>(value, b.top, b.bottom);
    if (v != value) corrected = v;
    it.value = v;
    // Starts from the stored point, so editing X keeps Y and the reverse.
    IPoint next = p.point;
    (it.axis == 'X' ? next.x : next.y) = static_cast<std::int32_t>(v);
    if (next != p.point) {
      p.point = next;
      shown_->ApplyPointEdit(static_cast<std::int32_t>(row), next);
    }
  }
  return corrected;
}

// Positions in `ticks` match those in the item's label list, and positions beyond its end count as
// not ticked.
void PropertyListModel::EditLabels(std::size_t index, const std::vector<bool>& ticks) {
  if ((!shown_ && !group_) || index >= items_.size() || items_[index].editor != PropertyEditor::Label) return;
  PropertyItem& it = items_[index];
  const std::size_t row = it.tag & kTagIndexMask;
  if (row >= sheet_.typedRows.size()) return;
  ResultRow& r = sheet_.typedRows[row];
  if (group_) {
    // "name" first, then the type's measurements in list order.
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < it.labels.size(); ++i) {
      it.labels[i].ticked = i < ticks.size() && ticks[i];
      if (it.labels[i].ticked) keys.push_back(it.labels[i].key);
    }
    if (keys == r.keys) return;
    r.keys = std::move(keys);
    ApplyRow(r);
    return;
  }
  // This must be the same call with the same category as in AddAppearance, so that label i is
  // codes[i] again. If the codes were 0, 2 and 5, ticking the first and third would give 1 | 32 =
  // 33.
  const auto codes = LabelItemsForCategory(r.second);
  std::uint64_t mix = 0;
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < it.labels.size(); ++i) {
    const bool on = i < ticks.size() && ticks[i];
    it.labels[i].ticked = on;
    if (!on) continue;
    // An empty key marks a built-in item, stored as a bit; a user measurement is stored by its id.
    if (it.labels[i].key.empty()) {
      if (i < codes.size()) mix |= std::uint64_t{1} << codes[i];
    } else {
      keys.push_back(it.labels[i].key);
    }
  }
  if (mix == static_cast<std::uint64_t>(r.third) && keys == r.keys) return;
  r.third = static_cast<std::int64_t>(mix);
  r.keys = std::move(keys);
  shown_->ApplyProperty(r);
}

// A group's name goes to the copy and to the layer's group, so that both agree before the panes
// are notified. An unchanged name gives false and sends no notice.
bool PropertyListModel::Rename(const std::u16string& name) {
  if (!shown_ && group_) {
    CLayer* layer = GroupLayer();
    if (!layer || name == group_->name) return false;
    group_->name = name;
    ObjectGroup* g = FindEqualGroup(*layer, group_->members);
    if (g) g->name = name;
    MeasurementSet* set = layer->Owner();
    if (set) {
      set->labelsDirty = true;
      if (layer->visible) layer->Invalidate();
      set->Session().NotifyMeasurementPanes(set, kEventGridEdit);
    }
    return true;
  }
  if (!shown_) return false;
  std::u16string current(shown_->name.data());
  // One unit is left for the terminating zero that ShownName relies on. The comparison uses the
  // shortened text, so a longer name that is cut to the current one is no change.
  const std::u16string next = name.substr(0, kObjectNameUnits - 1);
  if (next == current) return false;
  // Clearing first removes the tail of a longer old name: writing "Area" over "Length" would
  // otherwise leave "Areath".
  shown_->name.fill(0);
  std::copy(next.begin(), next.end(), shown_->name.begin());
  shown_->RequestRedraw();
  shown_->NotifyLayerEvent(kEventGridEdit);
  return true;
}

}  // namespace lumavist::measure
