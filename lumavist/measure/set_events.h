// The application-wide measurement state (every set, the current set, the loading switch,
// the edition) and the dispatcher that carries every set change to the panes and the
// application hook. One `MeasureSession` lives in the application context; tests build
// their own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "measure/geometry.h"

namespace lumavist::measure {

class CLayer;
class MeasurementSet;
class Mobj;
class ResultSheet;
struct ObjectGroup;
class ToolWindow;

// What a set needs from the window that shows it; the image view implements it.
class ViewHandle {
 public:
  virtual ~ViewHandle() = default;
  // Repaints the whole client area.
  virtual void Invalidate(bool erase) = 0;
  // A set event the application hands back to the view of the set.
  virtual void OnMeasurementEvent(std::int32_t /*event*/) {}
  // Where the tools end a drag in this window when they are reset; none without input.
  virtual ToolWindow* ToolTarget() { return nullptr; }
};

// Set events. Numbers are part of the hook's contract.
enum SetEvent : std::int32_t {
  kEventCleared = 0,
  kEventReset = 1,
  kEventLoaded = 2,
  kEventResolution = 3,
  kEventImageBounds = 4,
  kEventLayerAdded = 5,
  kEventLayerRemoved = 6,
  kEventLayerVisibility = 7,
  kEventCurrentLayer = 8,
  kEventDrawingOrder = 9,
  kEventObjectsAdded = 10,
  kEventObjectsRemoved = 11,
  kEventObjectsChanged = 12,
  kEventAppearance = 13,
  kEventSelection = 14,
  kEventSelectionNotEmpty = 15,
  kEventGridEdit = 16,
  kEventUnitTable = 17,
  kEventCurrentUnit = 18,
  kEventAngleUnit = 19,
  kEventDecimals = 20,
  kEventShowAllAngle = 21,
  kEventIntensityImage = 22,
  kEventTranslated = 24,
  kEventObjectCompleted = 25,
  kEventRelationCompleted = 27,
  kEventShowSubobj = 28,
  kEventLayersCleared = 30,
};

// Payload of events 11, 12, 13 and 25: a flag, a count, the layer's index in its set (-1
// when not given) and the positions of the objects in that layer (absent when not given;
// -1 for an object not in the layer).
struct ChangeRecord {
  std::uint8_t flag = 0;
  std::int32_t count = 0;
  std::int32_t layerIndex = -1;
  bool hasPositions = false;
  std::vector<std::int32_t> positions;
  bool operator==(const ChangeRecord&) const = default;
};

struct LayerIndexPair {
  std::int32_t oldIndex = -1;
  std::int32_t newIndex = -1;
  bool operator==(const LayerIndexPair&) const = default;
};

// The payload of one event; which alternative goes with which event is fixed by the event.
using EventPayload = std::variant<std::monostate, MeasurementSet*, IRect, CLayer*, std::int32_t, LayerIndexPair,
                                  ChangeRecord, ViewHandle*>;

// The layer list and the measurement list react to set events.
class SetEventListener {
 public:
  virtual ~SetEventListener() = default;
  virtual void OnSetEvent(MeasurementSet* set, std::int32_t event, const EventPayload& payload) = 0;
};

// The measurement list, as the object change path and the set operations use it.
class MeasureListPane : public SetEventListener {
 public:
  // Redraws the list rows of the object at `objectIndex` of the current layer (and, when
  // `keepCaches` is false, any rows beyond the layer's row count), by the list's own row rules.
  virtual void RedrawObjectRows(CLayer* layer, std::int32_t objectIndex, bool keepCaches) = 0;
  virtual void RedrawAllRows() = 0;
  virtual void Rebuild() = 0;
  // True while the list shows an object-to-object relation instead of objects.
  virtual bool ShowsRelation() const = 0;
};

// The property grid's reactions.
class PropertyGridPane {
 public:
  virtual ~PropertyGridPane() = default;
  virtual bool IsVisible() const = 0;
  virtual void Rebuild() = 0;
  virtual void RefreshUnits() = 0;
  virtual void UpdateGeometry(std::int32_t keepCaches) = 0;
  virtual void RefreshAppearance() = 0;
  virtual void UpdateMeasurements() = 0;
  virtual void ForgetShown() = 0;
};

// The layer list: repopulated on whole-set changes.
class LayerListPane : public SetEventListener {
 public:
  virtual void Populate() = 0;
};

// Questions and refusals shown to the user, by translation key.
class Prompt {
 public:
  virtual ~Prompt() = default;
  virtual bool AskYesNo(std::string_view key) = 0;
  virtual void ShowError(std::string_view key) = 0;
  // A notice whose text (of `key`) holds one %d for `count`.
  virtual void ShowCount(std::string_view key, std::int64_t count) = 0;
};

// Receives the objects a deletion removes while the deletion log is on.
class DeletionLog {
 public:
  virtual ~DeletionLog() = default;
  virtual void AppendObjects(std::span<Mobj* const> objects) = 0;
};

// Puts objects on the clipboard before a cut removes them; false when it failed.
class ObjectClipboard {
 public:
  virtual ~ObjectClipboard() = default;
  virtual bool CopyObjects(std::span<Mobj* const> objects) = 0;
};

using MeasurementHook = std::function<void(std::int32_t event, ViewHandle* view, const EventPayload& payload)>;

// The eight object classes; each kind registers how it is built for a record.
enum class KindClass : std::int32_t { Point, Angle, Rect, Poly, Text, Line2, Circle, Scalebar };
class MeasureSession;
using KindCreator = std::function<std::unique_ptr<Mobj>(std::int32_t storedCategory, MeasureSession& session)>;

inline constexpr std::size_t kUnitSlots = 24;

// A user-defined object type a group can be measured as, with its automatic-name prefix.
struct RowType {
  std::string name;
  std::u16string prefix;
};

// What the command asks before it builds a scale bar: a length in metres (calibrated
// image) or a pixel count; nothing when the user cancels.
struct ScaleBarQuestions {
  std::function<std::optional<double>()> askLength;
  std::function<std::optional<std::int32_t>()> askPixels;
  // The same dialogs opened on an existing bar's length (Edit); nothing on cancel.
  std::function<std::optional<double>(double metres)> editLength;
  std::function<std::optional<std::int32_t>(std::int32_t pixels)> editPixels;
  // Builds the bar at the anchor with the style defaults, from the length in metres and the
  // pixel length (-1 when the length counts); null when the kind cannot be built.
  std::function<std::unique_ptr<Mobj>(const IPoint& anchor, double metres, std::int32_t pixels)> build;
};

// The length-unit table the objects measure in; the measurement state owns it.
class UnitSource {
 public:
  virtual ~UnitSource() = default;
  // Units per metre of a slot; -1 for the pixel and for slots not in use.
  virtual double UnitRatio(std::int32_t slot) const = 0;
  // Slots in use, from slot 0 (the pixel) up.
  virtual std::int32_t UnitCount() const = 0;
  virtual std::int32_t CurrentUnit() const = 0;
  virtual void MakeUnitCurrent(std::int32_t slot) = 0;
  // The unit's name and the abbreviation shown after values; empty when unknown.
  virtual std::u16string UnitName(std::int32_t /*slot*/) const { return {}; }
  virtual std::u16string UnitSymbol(std::int32_t /*slot*/) const { return {}; }
};

// A registered user measurement as labels, property rows and list cells use it.
struct UserMeasureEntry {
  std::string id{};        // what label-item lists hold
  std::string key{};       // where the value is cached; empty: no key (never shown)
  std::u16string caption{};  // its own name, or the title of its built-in column
  std::int32_t labelItem = 0;  // the label item whose caption stands in for a missing one
  std::int32_t kind = 0;       // the measurement kind it applies to; 0 none
  std::int32_t unitKind = 0;   // 1 length, 2 angle, 3 area, 4 percent; else no unit
  std::optional<std::string> objectType{};  // set: it measures groups of that type
  std::string rowType{};                  // set: it fills that statistic row (by its guid)
};

// An evaluated user measurement: its text, and its number when the result was one (before
// any angle factor; the statistics take numbers only).
struct UserValue {
  UserValue(std::string t, std::optional<double> n = std::nullopt) : text(std::move(t)), number(n) {}
  std::string text;
  std::optional<double> number;
};

// Which user measurements a new object of the listed kinds shows in its label.
struct LabelDefaultEntry {
  std::vector<std::int32_t> kinds;
  std::vector<std::pair<std::string, std::uint8_t>> enabled;  // measurement id, flag
};

class MeasureSession {
 public:
  MeasureSession() = default;
  MeasureSession(const MeasureSession&) = delete;
  MeasureSession& operator=(const MeasureSession&) = delete;

  // Every constructed set, in construction order (sets add and remove themselves).
  const std::vector<MeasurementSet*>& Sets() const { return sets_; }
  // The set whose view is `view`; a one-entry memo answers repeated look-ups.
  MeasurementSet* FindMeasurementSet(const ViewHandle* view);

  MeasurementSet* CurrentSet() const { return current_; }
  void SetCurrentSet(MeasurementSet* set) { current_ = set; }

  bool Loading() const { return loading_; }
  // Raised while a blob rebuilds a set; restores the previous value when it ends.
  class LoadingScope {
   public:
    explicit LoadingScope(MeasureSession& s) : s_(s), before_(s.loading_) { s_.loading_ = true; }
    ~LoadingScope() { s_.loading_ = before_; }
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

   private:
    MeasureSession& s_;
    bool before_;
  };

  // The dispatcher: drops events while loading, in the astronomy edition and for sets
  // without a view; otherwise event 2 makes the set current, the panes react and the hook
  // hears of it.
  void NotifyMeasurementPanes(MeasurementSet* set, std::int32_t event, const EventPayload& payload = {});
  // True when events of this set would be dropped.
  bool Silent(const MeasurementSet* set) const;

  // Makes the set of `view` current and refreshes the panes; nothing when it already is.
  void RefreshMeasurementPanes(const ViewHandle* view);
  // Shows or hides a layer of the current set (never the current layer).
  void ToggleLayerVisibility(std::int32_t index);
  // Empties every layer (objectsOnly) or removes every layer of the current set, after a question.
  void ClearCurrentSetLayers(bool objectsOnly);
  // Makes a defined unit current; announces 18.
  void SetCurrentUnit(std::int32_t index);
  // Inverts "ShowSubobj" and stores it at once.
  void OnShowSubobjects();

  // Ratio (units per metre) of the current length unit; the pixel unit has -1.
  double CurrentUnitRatio() const;
  std::int32_t CurrentUnit() const { return units ? units->CurrentUnit() : 0; }

  // Seams and settings, filled by the application (tests fill their own).
  bool astronomyEdition = false;
  bool deletionLogOn = false;
  bool showSubobj = false;
  std::uint32_t labelColor = 255;  // "Label_Color"
  UnitSource* units = nullptr;  // without one only the pixel exists
  std::vector<std::string> userMeasureKeys;  // keys of the registered user measurements
  MeasurementHook hook;
  LayerListPane* layerList = nullptr;
  MeasureListPane* measureList = nullptr;
  PropertyGridPane* propertyGrid = nullptr;
  Prompt* prompt = nullptr;  // without one every question is answered no
  DeletionLog* deletionLog = nullptr;
  ObjectClipboard* clipboard = nullptr;  // without one a cut removes nothing
  std::function<bool()> shiftHeld;
  std::function<void(bool)> storeShowSubobj;

  // Label and naming settings and seams.
  bool autoName = false;        // "Auto_Name"
  bool hideMoving = false;      // "HideMoving"
  bool moveInProgress = false;  // a tool moves the selection right now
  std::function<bool(const Mobj*)> isBeingEdited;           // the object a tool creates or moves
  std::function<void(const Mobj*)> objectDestroyed;         // the tools forget the object
  std::function<std::u16string(std::int32_t kind)> namePrefix;  // automatic-name prefix of a kind
  std::vector<RowType> rowTypes;
  // Text of a translation key; without it the key itself.
  std::function<std::u16string(std::string_view key)> translate;
  std::u16string Translate(std::string_view key) const;
  // The first row of the layer list, looked up once.
  const std::u16string& LayerBackgroundText();
  // Values of user measurements that are not cached yet; without them only cached ones show.
  std::function<std::optional<UserValue>(Mobj&, const std::string& key)> evaluateMeasure;
  std::function<std::optional<UserValue>(ObjectGroup&, const std::string& key)> evaluateGroupMeasure;
  // A user statistic row's measurement run over a layer's objects; never cached.
  std::function<std::optional<std::string>(std::span<Mobj* const> objects, const UserMeasureEntry& measure)>
      evaluateRowMeasure;
  // The "Decimal" setting and the length unit text after values (2 and nothing without them).
  std::function<std::int32_t()> decimals;
  std::function<void(std::u16string& text, bool currentUnit)> appendLengthUnit;
  // Half the side of a handle square, view pixels (scaled by the screen once at start-up).
  std::int32_t handleHalfSize = 3;
  // The screen's horizontal pixels per inch, read once at start-up.
  std::int32_t screenDpi = 96;
  ScaleBarQuestions scaleBar;
  // Value texts: the angle unit (degrees without it), the unit texts after areas and angles,
  // "DrawSize_Unit", "ShowAllAngle" and the hit tolerance in view pixels.
  std::function<std::int32_t()> angleUnit;
  std::function<void(std::u16string& text, bool currentUnit)> appendAreaUnit;
  std::function<void(std::u16string& text)> appendAngleUnit;
  bool drawSizeUnit = false;
  bool drawSizeSpace = false;  // "DrawSize_Space": a space between a value and its unit
  bool showAllAngle = false;
  double hitTolerance = 3.2;
  // The user-measurement registry and the label defaults (absent: nothing registered).
  std::optional<std::vector<UserMeasureEntry>> userMeasures;
  std::optional<std::vector<LabelDefaultEntry>> labelDefaults;
  // The display name of a measurement kind; empty for none.
  std::function<std::u16string(std::int32_t kind)> kindDisplayName;
  // The measurements between two objects, chosen by their geometry categories (the values
  // part of a sheet); false when the pair has none. Without it a pair shows nothing.
  std::function<bool(ResultSheet& sheet, Mobj& first, Mobj& second)> relateObjects;
  // The outline colour a kind's style settings give new objects (the property grid's default).
  std::function<std::uint32_t(std::int32_t kind)> defaultPenColour;
  // The style default of another colour row (fill 5, text 9, background 20) of a kind.
  std::function<std::optional<std::uint32_t>(std::int32_t kind, std::int32_t rowType)> defaultRowColour;
  // The text dialog opened on a text object's text; nothing on cancel.
  std::function<std::optional<std::u16string>(std::u16string_view current)> askText;
  // A cell of a user column of the measurement list (ids above 128, and built-in columns
  // the object cannot fill); nothing without it.
  // `builtin` is the slot's built-in id (or 0), `user` the user column's identity (or empty).
  std::function<std::u16string(Mobj&, std::int32_t builtin, const std::string& user)> formatUserColumn;

  void RegisterKind(KindClass kind, KindCreator creator);
  const KindCreator* FindKind(KindClass kind) const;

 private:
  friend class MeasurementSet;
  void AddSet(MeasurementSet* set) { sets_.push_back(set); }
  void RemoveSet(MeasurementSet* set);

  std::vector<MeasurementSet*> sets_;
  const ViewHandle* memoView_ = nullptr;
  MeasurementSet* memoSet_ = nullptr;
  MeasurementSet* current_ = nullptr;
  bool loading_ = false;
  std::vector<std::pair<KindClass, KindCreator>> kinds_;
  std::once_flag backgroundOnce_;
  std::u16string background_;
};

// The first user-defined object type named exactly `name`, or null.
const RowType* FindRowTypeByName(const MeasureSession& session, std::string_view name);

}  // namespace lumavist::measure
