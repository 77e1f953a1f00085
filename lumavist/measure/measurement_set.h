// A measurement set: the layers of measurements drawn on one image view, the current
// layer, the selection and the groups, with every change announced through the session.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "measure/geometry.h"
#include "measure/mobj.h"
#include "measure/set_events.h"

namespace lumavist::image {
class PackedDib;
}

namespace lumavist::measure {

class MeasurementSet;
class SelectionSet;

inline constexpr std::size_t kLayerNameUnits = 64;
inline constexpr std::size_t kCalibrationNameUnits = 32;

// An object record this program cannot show (a kind it does not know or cannot read), kept
// as it came so that a save writes it back unchanged. It follows `after` in drawing order
// (null: below every object).
struct KeptRecord {
  std::vector<std::uint8_t> bytes;
  const Mobj* after = nullptr;
};

// Objects combined so that they are selected, reordered and labelled together. A group
// does not own its members.
struct ObjectGroup {
  // A member among the layer's kept records: its place in member order and the record's
  // index among the kept records.
  struct KeptMember {
    std::size_t slot = 0;
    std::size_t record = 0;
  };

  std::optional<std::string> type;  // the user-defined object type it was measured as
  std::uint8_t labelled = 0;
  std::uint8_t switchFlag = 1;
  std::u16string name;
  IRect labelRect;
  IPoint labelOffset;
  std::uint32_t colour = 255;
  std::vector<Mobj*> members;
  std::vector<KeptMember> keptMembers;  // by slot; the group's values need every member shown
  std::vector<std::string> labelIds;
  std::map<std::string, std::string> valueCache;
  std::map<std::string, double> valueNumbers;  // of the cached values that are numbers

  bool Contains(const Mobj* o) const;
  // User measurements of the group's type: evaluate `key` (a group with its flag set and
  // members only) and cache text and number; the cached number; forget every cached value.
  bool EvaluateMeasure(const MeasureSession& session, const std::string& key);
  bool GetAttributeValue(const std::string& key, double& out) const;
  void ClearUserValues();
  // The number of the first measurement of the group's type filed under `key`.
  bool GetUserValue(const MeasureSession& session, const std::string& key, double& out, bool useCache);
  // Whether the group shows a label of its own in `set`.
  bool HasLabel(const MeasurementSet& set) const;
  // The user's name, else the type's prefix and the group's ordinal among the groups of
  // that type in its first member's layer (with automatic naming on).
  bool FormatName(std::u16string& out, const MeasureSession& session) const;
};

class CLayer {
 public:
  // Keeps at most the first 63 units of the name.
  CLayer(MeasurementSet* owner, const char16_t* name);
  virtual ~CLayer();
  CLayer(const CLayer&) = delete;
  CLayer& operator=(const CLayer&) = delete;

  MeasurementSet* Owner() const { return owner_; }
  std::u16string Name() const;
  // The text the layer list shows for a layer without a name.
  const std::u16string& FallbackName() const { return fallback_; }
  std::u16string DisplayName() const;
  // The stored name field: 64 units, zero-padded, the last always zero.
  const std::array<char16_t, kLayerNameUnits>& NameField() const { return name_; }
  void SetNameField(const std::array<char16_t, kLayerNameUnits>& field);
  const std::vector<std::unique_ptr<Mobj>>& Objects() const { return objects_; }
  const std::vector<std::unique_ptr<ObjectGroup>>& Groups() const { return groups_; }
  const std::vector<KeptRecord>& KeptRecords() const { return kept_; }
  bool visible = true;

  // Deletes every object, group and kept record.
  void Clear();
  // Takes the object, keeps only the label items its category offers, appends it (10).
  void AddObject(std::unique_ptr<Mobj> object);
  // Inserts a read object without announcing anything (the blob reader).
  void AppendLoaded(std::unique_ptr<Mobj> object);
  // Keeps a record the blob reader could not turn into an object, above the objects
  // appended so far; its index among the kept records.
  std::size_t AppendKept(std::vector<std::uint8_t> bytes);
  // Destroys the first group holding the object, removes and deletes it; silent.
  void DeleteObject(Mobj* object);
  // Deselects and deletes the object (11).
  void RemoveObject(Mobj* object);
  // The list's delete command; true whenever objects were found.
  bool RemoveObjectsByIndex(std::span<const std::int32_t> positions);
  void SelectAll();
  // Delete or cut the selection; false when nothing went.
  bool DeleteSelection(bool cut, bool ask);
  void SelectInRect(const IRect& viewRect, bool withGroups);
  ObjectGroup* FindGroupOf(const Mobj* object) const;
  std::int32_t IndexOf(const Mobj* object) const;
  void Invalidate();

  void BringToTop();
  void SendToBottom();
  void MoveUp();
  void MoveDown();
  void CombineSelection(bool combine);
  bool CanCombine() const;
  bool CanUncombine() const;
  // Adds a group the blob reader or pasting built.
  ObjectGroup* AddGroup(std::unique_ptr<ObjectGroup> group);
  // Removes a group whose type went away; its members stay as plain objects.
  void DissolveGroup(const ObjectGroup* group) { DestroyGroup(group); }

  // Labels: the last-drawn object whose shown label holds the client point, or null.
  Mobj* HitTestLabel(const IPoint& point, std::int32_t& part) const;
  ObjectGroup* HitTestGroupLabel(const IPoint& point) const;
  // The group label's place in view pixels (before scrolling); false for a group without members.
  bool GroupLabelPosition(const ObjectGroup& group, IPoint& out) const;
  bool FormatGroupValues(std::u16string& out, ObjectGroup& group) const;
  bool FormatGroupLabel(std::u16string& out, ObjectGroup& group) const;
  void DrawGroupLabelGdi(const ObjectGroup& group, DrawTarget& target, std::u16string_view text, bool noFrame) const;
  void DrawGroupLabelD2D(const ObjectGroup& group, DrawTarget& target, std::u16string_view text) const;
  // Draws the objects (and on screen the selected ones' handles), then the group labels;
  // an export draws a hidden layer too.
  void DrawGdi(DrawTarget& target, bool exporting);
  void UpdateLabelRectsGdi(DrawTarget& measure);

 private:
  friend class MeasurementSet;
  // The object the drawing-order commands move, or null.
  Mobj* ReorderTarget() const;
  // The run that moves with `target`: its group's members in member order, or itself.
  std::vector<Mobj*> BlockOf(Mobj* target) const;
  void Reorder(bool toTop);
  void MoveStep(bool up);
  void AfterReorder(Mobj* target, bool step);
  void DestroyGroup(const ObjectGroup* group);
  std::unique_ptr<Mobj> Take(Mobj* object);

  MeasurementSet* owner_;
  std::vector<std::unique_ptr<Mobj>> objects_;
  std::vector<std::unique_ptr<ObjectGroup>> groups_;
  std::vector<KeptRecord> kept_;
  std::array<char16_t, kLayerNameUnits> name_{};
  std::u16string fallback_;
};

// The selected objects of a set and the view's zoom and scroll values.
class SelectionSet {
 public:
  SelectionSet(ViewHandle* view, MeasurementSet* owner) : view_(view), owner_(owner) {}

  ViewHandle* View() const { return view_; }
  const std::vector<Mobj*>& Selected() const { return selected_; }
  bool Contains(const Mobj* o) const;

  std::int32_t zoomNumerator = 1;
  std::int32_t zoomDenominator = 1;
  std::int32_t scrollX = 0;
  std::int32_t scrollY = 0;
  std::int32_t currentIndex = -1;
  std::int32_t activePart = -1;

  IPoint ImageToView(const IPoint& p) const;
  IPoint ViewToImage(const IPoint& p) const;

  void SelectObject(Mobj* object, bool announce, bool add, bool withGroup);
  void SelectGroupMembers(const ObjectGroup& group);
  std::int32_t SelectAt(Mobj* object, const IPoint& point);
  void Deselect(const Mobj* object);
  void Clear();
  std::int32_t OffsetSelected(const IPoint& offset, std::uint32_t flags);
  void NotifyEdited(Mobj* object);
  // The group of the current layer whose members are exactly the selection, or null.
  ObjectGroup* FindSelectedGroup() const;
  // Drags the label of the group of the selected object at `index`, kept touching the image.
  void MoveGroupLabel(const IPoint& offset, std::int32_t index);

 private:
  friend class CLayer;
  friend class MeasurementSet;
  // Sets the selection, announcing 14 (and 15) when it changed as a set and `announce`.
  void Replace(std::vector<Mobj*> next, bool announce);
  void Repaint(const Mobj* o) const;

  ViewHandle* view_;
  MeasurementSet* owner_;
  std::vector<Mobj*> selected_;
};

class MeasurementSet {
 public:
  using ChangeCallback = std::function<std::int32_t(ViewHandle*)>;
  // Both may be null: a set without a view never announces anything.
  MeasurementSet(MeasureSession& session, ViewHandle* view, ChangeCallback changed);
  ~MeasurementSet();
  MeasurementSet(const MeasurementSet&) = delete;
  MeasurementSet& operator=(const MeasurementSet&) = delete;

  MeasureSession& Session() const { return session_; }
  ViewHandle* View() const { return view_; }
  SelectionSet& Selection() { return *selection_; }
  const SelectionSet& Selection() const { return *selection_; }
  const std::vector<std::unique_ptr<CLayer>>& Layers() const { return layers_; }
  CLayer* CurrentLayer() const { return currentLayer_; }
  std::int32_t CurrentIndex() const { return currentIndex_; }
  std::int32_t IndexOfLayer(const CLayer* layer) const;
  const IRect& ImageBounds() const { return bounds_; }
  double Resolution() const { return resolution_; }
  const image::PackedDib* Image() const { return image_; }

  std::uint32_t carriedValue = 0;
  std::array<char16_t, kCalibrationNameUnits> calibrationName{};
  bool labelsDirty = true;

  void Reset();
  void Clear();
  std::int32_t CountObjects() const;
  bool IsCalibrated() const;
  void SetResolution(double pixelsPerMetre);
  void SetImageBounds(const IRect& bounds);
  void TranslateAll(std::int32_t dx, std::int32_t dy);
  void ImageRectToView(IRect& rect) const;
  void SetImage(const image::PackedDib* image);

  CLayer* AddLayer(const char16_t* name);
  std::unique_ptr<CLayer> NewLayer();
  // Appends a layer the blob reader built; silent.
  CLayer* AppendLoadedLayer(std::unique_ptr<CLayer> layer);
  // The blob reader's current layer and resolution: set without callbacks or announcements;
  // an index naming no layer leaves none current.
  void SetLoadedCurrent(std::int32_t index);
  void SetLoadedResolution(double pixelsPerMetre) { resolution_ = pixelsPerMetre; }
  bool RemoveLayer(std::int32_t index, bool ask);
  void SetCurrentLayer(std::int32_t index);
  // Removes every layer (all) or empties them; no question, no announcement.
  void ClearLayers(bool objectsOnly);

  // Puts a finished object into the current layer; without one the caller keeps it.
  std::unique_ptr<Mobj> AddObject(std::unique_ptr<Mobj> object);
  bool CanReorder() const;
  // The shape of the selected object at the selection's current index; that index, or -1.
  std::int32_t GetCurrentShape(ShapeInfo& shape) const;
  // The scale-bar command: asks for the length, builds the bar at `anchor` in the current
  // layer (making one when needed) and selects it; false when nothing was added.
  bool AddScaleBar(const IPoint& anchor);

  // Drawing. Visible layers in order, each object with its handles when selected, then the
  // layer's group labels. Null targets draw nothing.
  void DrawD2D(DrawTarget* target);
  // Lays out the labels of the current layer when they are marked dirty.
  void UpdateLabelRectsD2D(DrawTarget& measure);
  // The device-context path; with an export font every layer is drawn, hidden ones too, and
  // no handles or label frames.
  void DrawGdi(DrawTarget* target, const std::optional<ExportLabelFont>& exportFont);

  // Helpers for the layers, selection and objects.
  void Announce(std::int32_t event, const EventPayload& payload = {});
  std::int32_t RunChangeCallback();
  void Repaint();

 private:
  MeasureSession& session_;
  ViewHandle* view_;
  ChangeCallback changed_;
  const image::PackedDib* image_ = nullptr;
  std::vector<std::unique_ptr<CLayer>> layers_;
  CLayer* currentLayer_ = nullptr;
  std::int32_t currentIndex_ = -1;
  IRect bounds_;
  double resolution_ = 0;
  std::unique_ptr<SelectionSet> selection_;
};

}  // namespace lumavist::measure
