// What the property grid shows of the current set's selection: the appearance rows, the
// measured values, the intensity cells and the defining points of the one selected object,
// as items in four fixed sections; and how an edited item goes back to the object.
#pragma once

#include <cstdint>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measure/panes/segment_export.h"
#include "measure/result_sheet.h"

namespace lumavist::measure {

class CLayer;
class MeasureSession;
class Mobj;
struct ObjectGroup;

// The first group of `layer` with exactly these members in this order.
ObjectGroup* FindEqualGroup(const CLayer& layer, const std::vector<Mobj*>& members);
// Takes one appearance row of a typed group (17 label keys, 37 member labels, 38 colour)
// into the layer's group with the same members, and into `copy`; false when nothing changed.
bool ApplyGroupProperty(CLayer& layer, ObjectGroup& copy, const ResultRow& row);
// The rows the grid shows for a typed group: name, label, label colour and the member
// labels switch (appearance), and its type's user measurements (values); nothing for a
// group switched off or without members.
void FillGroupSheet(ResultSheet& sheet, ObjectGroup& group, const MeasureSession& session, bool reuse,
                    const std::function<std::u16string(std::string_view)>& text);

// The six intensity cells of a record: pixel count, mean, minimum, maximum, population and
// sample deviation; the mean and the deviations with `decimals` (0 to 6) decimals.
std::vector<std::u16string> FormatIntensityRow(const IntensityStats& record, std::int32_t decimals);
// The item names of the six cells, in order.
inline constexpr const char* kIntensityCellKeys[] = {"ids_count", "ids_mean",     "ids_min",
                                                     "ids_max",   "ids_starddev", "ids_samstarddev"};

enum class PropertySection : std::int32_t { Appearance = 0, Geometry = 1, Intensity = 2, Coordinates = 3 };
inline constexpr const char* kPropertySectionKeys[] = {"ids_appearance", "ids_geometry", "ids_intensity",
                                                       "ids_coordinates"};

enum class PropertyEditor : std::int32_t { Integer, Colour, LineStyle, Arrow, Choice, Dialog, Label, YesNo, Text, Font };

// Item tags: the section's handler in the top bits, the row, record or cell index below.
inline constexpr std::uint32_t kTagAppearance = 0x10000000;
inline constexpr std::uint32_t kTagCoordinate = 0x20000000;
inline constexpr std::uint32_t kTagGeometry = 0x40000000;
inline constexpr std::uint32_t kTagIndexMask = 0x0FFFFFFF;

struct LabelChoice {
  std::u16string text;
  std::string key;            // a user measurement's id; empty for a built-in label item
  bool ticked = false;
  bool operator==(const LabelChoice&) const = default;
};

struct PropertyItem {
  PropertySection section = PropertySection::Appearance;
  std::uint32_t tag = 0;
  PropertyEditor editor = PropertyEditor::Text;
  std::u16string caption;
  std::int64_t value = 0;  // number, option index, 0/1 or colour (0x00BBGGRR)
  std::int32_t lo = 0;
  std::int32_t hi = 0;
  std::uint32_t defaultColour = 0;
  std::vector<std::u16string> options;  // choice texts; arrow and line-style items: their count
  std::vector<LabelChoice> labels;
  std::u16string text;  // text items and dialog items
  char axis = 0;        // coordinate items: 'X' or 'Y'
  LogFontW font;        // the font item
  std::int32_t rowType = -1;  // appearance items: the row's type
  bool operator==(const PropertyItem&) const = default;
  // Same item in the same place with the same choices: only the values may differ.
  bool SameShape(const PropertyItem& o) const;
};

using PropertyText = std::function<std::u16string(std::string_view key)>;

class PropertyListModel {
 public:
  // `text` translates keys; `labelItemText` gives label item n's text.
  PropertyListModel(MeasureSession& session, PropertyText text, std::function<std::u16string(std::int32_t)> labelItemText);

  // Chooses what to show from the current set's selection (one object, else the typed
  // group that is selected, else a pair of objects, else nothing) and fills the items;
  // false when the same thing stays shown (nothing refilled).
  bool Rebuild();
  // Shows nothing any more.
  void Forget();
  // Fills the items of the shown object again (after geometry, unit or appearance changes);
  // `reuse` takes user-measurement results from the object's cache.
  void Refill(bool reuse);
  Mobj* ShownObject() const { return shown_; }
  // The typed group shown (a copy of the layer's), or null.
  const ObjectGroup* ShownGroup() const { return group_.get(); }
  // The pair shown, in selection order; nulls when none.
  std::array<Mobj*, 2> ShownPair() const { return pair_; }
  // The full name of the shown object or group, for the rename dialog.
  std::optional<std::u16string> ShownName() const;
  const std::vector<PropertyItem>& Items() const { return items_; }

  // An edited value of item `index`: clamped into its bounds and applied to the object when
  // it differs; answers the value the item must show when it was corrected.
  std::optional<std::int64_t> EditValue(std::size_t index, std::int64_t value);
  // A font chosen for the font item; applied when it differs.
  void EditFont(std::size_t index, const LogFontW& font);
  // An edit-dialog item other than the name (the text of a text object, the length of a
  // scale bar): the shown object's own dialog. True when the object took it.
  bool OpenItemDialog(std::size_t index);
  // New ticks of the label item.
  void EditLabels(std::size_t index, const std::vector<bool>& ticks);
  // The rename of the name row: the object or group takes the text; event 16.
  bool Rename(const std::u16string& name);

  // Where the export entries of a segment-length or vertex-angle list send their values.
  SegmentExportSeams segmentExport;

 private:
  void Build();
  void AddAppearance(std::size_t row, const ResultRow& r);
  void AddGroupLabels(PropertyItem& it, const ResultRow& r);
  // Sends an edited appearance row to the shown object or group.
  void ApplyRow(const ResultRow& r);
  CLayer* GroupLayer() const;

  MeasureSession& session_;
  PropertyText text_;
  std::function<std::u16string(std::int32_t)> labelItemText_;
  Mobj* shown_ = nullptr;
  std::unique_ptr<ObjectGroup> group_;
  std::array<Mobj*, 2> pair_{};
  ResultSheet sheet_{0};
  std::vector<PropertyItem> items_;
};

}  // namespace lumavist::measure
