/*
 * Keeps measurement objects in ordered layers, groups and selects them, and draws them with their
 * labels. A set owns its layers and a layer owns its objects and groups, while groups, kept
 * records and the selection hold bare pointers, so these must let go before an object is
 * destroyed. Position in a layer is drawing order: the last object lies on top, which is why hit
 * tests walk backwards. Edits usually end in Repaint, which also marks the labels for a new
 * layout, and in Announce, which tells the panes. Group hit tests and label moves read the
 * rectangles left by the last layout pass.
 */
#include "measure/measurement_set.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "measure/label_items.h"
#include "measure/label_layout.h"

namespace lumavist::measure {

namespace {

// Compares membership only: order and repeats do not count, so {a, b} equals {b, a, a}.
bool SameAsSets(const std::vector<Mobj*>& a, const std::vector<Mobj*>& b) {
  const std::unordered_set<Mobj*> sa(a.begin(), a.end());
  const std::unordered_set<Mobj*> sb(b.begin(), b.end());
  return sa == sb;
}

bool Contains(const std::vector<Mobj*>& v, const Mobj* o) { return std::find(v.begin(), v.end(), o) != v.end(); }

}  // namespace

bool ObjectGroup::Contains(const Mobj* o) const { return measure::Contains(members, o); }

// Asks the session's callback for the value and stores its text and, if it has one, its number.
// True means a text was stored, even without a number; a failed call leaves earlier cached results
// in place.
bool ObjectGroup::EvaluateMeasure(const MeasureSession& session, const std::string& key) {
  // A group with members that cannot be shown would be measured without them.
  if (!switchFlag || members.empty() || !keptMembers.empty() || !session.evaluateGroupMeasure) return false;
  auto value = session.evaluateGroupMeasure(*this, key);
  if (!value) return false;
  valueCache.insert_or_assign(key, std::move(value->text));
  if (value->number) {
    valueNumbers.insert_or_assign(key, *value->number);
  } else {
    // A result that is text only must drop the number of an earlier evaluation, or
    // GetAttributeValue would pair the new text with the old number.
    valueNumbers.erase(key);
  }
  return true;
}

// Reads the cache alone and evaluates nothing. For a key without a number it returns false and
// leaves `out` untouched.
bool ObjectGroup::GetAttributeValue(const std::string& key, double& out) const {
  const auto it = valueNumbers.find(key);
  if (it == valueNumbers.end()) return false;
  out = it->second;
  return true;
}

void ObjectGroup::ClearUserValues() {
  valueCache.clear();
  valueNumbers.clear();
}

// With `useCache`, a cached text settles the matter: a result known to be text only returns false
// without a second evaluation. Otherwise the key must be registered for this group's type before
// it is evaluated afresh.
bool ObjectGroup::GetUserValue(const MeasureSession& session, const std::string& key, double& out, bool useCache) {
  if (useCache && valueCache.count(key)) return GetAttributeValue(key, out);
  if (!type || !session.userMeasures) return false;
  const auto& measures = *session.userMeasures;
  if (std::none_of(measures.begin(), measures.end(),
                   [&](const UserMeasureEntry& e) { return e.key == key && e.objectType == type; }))
    return false;
  return EvaluateMeasure(session, key) && GetAttributeValue(key, out);
}

namespace {

constexpr std::string_view kNameKey = "name";

// Counts the label ids that stand for values. The count decides whether the group has a value
// label at all and whether it is set out as one value or as several.
std::size_t ValueKeyCount(const ObjectGroup& g) {
  return static_cast<std::size_t>(std::count_if(g.labelIds.begin(), g.labelIds.end(),
                                                [](const std::string& k) { return k != kNameKey; }));
}

// The check for an empty group is needed because all_of is true for an empty range, and a group
// without members would then count as selected.
bool AllMembersSelected(const ObjectGroup& g, const SelectionSet& sel) {
  return !g.members.empty() &&
         std::all_of(g.members.begin(), g.members.end(), [&](const Mobj* m) { return sel.Contains(m); });
}

std::u16string Decimal(std::int64_t v) {
  // to_string gives only ASCII digits and a sign, so widening char by char is a correct
  // conversion.
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

// A name id counts only if a name can be made, from the group's own name or by automatic naming; a
// value id counts even if its evaluation later fails. True therefore does not promise text, and
// FormatGroupLabel still checks for an empty result.
bool ObjectGroup::HasLabel(const MeasurementSet& set) const {
  if (!labelled) return false;
  const MeasureSession& session = set.Session();
  // While a drag is under way and moving labels are hidden, the label disappears only if the whole
  // group is being moved.
  if (session.hideMoving && session.moveInProgress && AllMembersSelected(*this, set.Selection())) return false;
  if (ContainsString(kNameKey, labelIds) && (!name.empty() || session.autoName)) return true;
  return ValueKeyCount(*this) > 0;
}

// The group's own name wins. Otherwise the name is the row type's prefix and a number counted from
// 1 among the groups of the same type in the first member's layer: with groups of types A, B, A
// the third gets 2. The number is worked out on each call, so destroying an earlier group
// renumbers the later ones. On false `out` is empty.
bool ObjectGroup::FormatName(std::u16string& out, const MeasureSession& session) const {
  out.clear();
  if (!name.empty()) {
    out = name;
    return true;
  }
  if (!session.autoName || !type) return false;
  const RowType* rowType = FindRowTypeByName(session, *type);
  if (!rowType || members.empty() || !members[0]->layer) return false;
  std::int64_t ordinal = 1;
  for (const auto& g : members[0]->layer->Groups()) {
    // The search stops at this group before counting it, since `ordinal` already starts at 1 for
    // the group itself.
    if (g->members == members) break;
    if (g->type && *g->type == *type) ++ordinal;
  }
  out = rowType->prefix + Decimal(ordinal);
  return true;
}

// ---- CLayer

CLayer::CLayer(MeasurementSet* owner, const char16_t* name)
    : owner_(owner), fallback_(owner ? owner->Session().Translate("ids_noname") : u"ids_noname") {
  if (!name) return;
  // Stops one unit short of the field, leaving room for the zero that Name() reads up to; a longer
  // name is cut.
  for (std::size_t i = 0; i + 1 < kLayerNameUnits && name[i]; ++i) name_[i] = name[i];
}

CLayer::~CLayer() { Clear(); }

std::u16string CLayer::Name() const { return std::u16string(name_.data()); }

void CLayer::SetNameField(const std::array<char16_t, kLayerNameUnits>& field) {
  name_ = field;
  // A stored field may use every unit, and Name() reads up to a zero, so the last unit is forced
  // to end the text.
  name_[kLayerNameUnits - 1] = 0;
}

std::u16string CLayer::DisplayName() const { return name_[0] ? Name() : fallback_; }

// Goes from the top object down, so where labels overlap the one drawn last is found.
Mobj* CLayer::HitTestLabel(const IPoint& point, std::int32_t& part) const {
  if (!visible) return nullptr;
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
    if ((*it)->IsLabelShown() && (*it)->HitTestLabel(point, part)) return it->get();
  }
  return nullptr;
}

// Relies on `labelRect` from the last layout, which includes the scroll offset, so `point` must be
// in client pixels too. Groups added later are drawn later and are tried first.
ObjectGroup* CLayer::HitTestGroupLabel(const IPoint& point) const {
  if (!visible || !owner_) return nullptr;
  for (auto it = groups_.rbegin(); it != groups_.rend(); ++it) {
    if ((*it)->HasLabel(*owner_) && InsideHalfOpen((*it)->labelRect, point)) return it->get();
  }
  return nullptr;
}

// Takes the mean of the members' anchors, adds the group's label offset and applies the zoom.
// Anchors (10,20) and (31,40) with offset (5,0) give (41/2+5, 60/2) = (25,30), and at zoom 2/1 the
// result is (50,60). Scroll is left out; LayOutGroupLabel adds it.
bool CLayer::GroupLabelPosition(const ObjectGroup& group, IPoint& out) const {
  if (group.members.empty() || !owner_) return false;
  // The sums are 64-bit because adding many 32-bit anchors could overflow before the division.
  std::int64_t sx = 0, sy = 0;
  for (const Mobj* m : group.members) {
    const IPoint a = m->GetLabelAnchor();
    sx += a.x;
    sy += a.y;
  }
  const auto n = static_cast<std::int64_t>(group.members.size());
  const SelectionSet& sel = owner_->Selection();
  out.x = MulDiv(Saturate(sx / n + group.labelOffset.x), sel.zoomNumerator, sel.zoomDenominator);
  out.y = MulDiv(Saturate(sy / n + group.labelOffset.y), sel.zoomNumerator, sel.zoomDenominator);
  return true;
}

// Appends one line for each value the label asks for. The group is not const because missing
// values are evaluated into its cache here. A value that cannot be evaluated is skipped, and the
// result is false if no text came out.
bool CLayer::FormatGroupValues(std::u16string& out, ObjectGroup& group) const {
  if (!owner_) return false;
  MeasureSession& session = owner_->Session();
  const bool several = ValueKeyCount(group) >= 2;
  // Evaluates only what the cache lacks, so a label shows the cached text until ClearUserValues
  // empties it or another evaluation replaces it.
  auto value = [&](const std::string& key) -> const std::string* {
    if (!group.valueCache.count(key)) group.EvaluateMeasure(session, key);
    const auto it = group.valueCache.find(key);
    return it == group.valueCache.end() ? nullptr : &it->second;
  };
  // A registry that is present but has no fitting entry gives no text; the plain key list below is
  // used only when there is no registry. Here label ids match the entry's `id`, while the cache is
  // filed under its `key`.
  if (session.userMeasures) {
    // The measurements of the group's type, in registry order.
    for (const UserMeasureEntry& e : *session.userMeasures) {
      if (e.key.empty() || !e.objectType || !group.type || *e.objectType != *group.type) continue;
      if (!ContainsString(e.id, group.labelIds)) continue;
      if (const std::string* v = value(e.key)) AppendLabelLine(out, Utf16FromUtf8(*v), e, session, several, owner_->IsCalibrated());
    }
    return !out.empty();
  }
  // Without a registry the key serves as label id, cache key and caption at once. The name key is
  // left out because FormatGroupLabel has already written the name.
  for (const std::string& key : session.userMeasureKeys) {
    if (key.empty() || key == kNameKey || !ContainsString(key, group.labelIds)) continue;
    if (!group.valueCache.count(key)) group.EvaluateMeasure(session, key);
    const auto it = group.valueCache.find(key);
    if (it == group.valueCache.end()) continue;
    AppendLabelLine(out, Utf16FromUtf8(it->second), Utf16FromUtf8(key), several);
  }
  return !out.empty();
}

// Puts the name first and the values after it: with one value id, name N and value text V are
// joined as "N=V", with two or more the values start on a new line. If no name can be made,
// FormatName leaves `out` empty and the values stand without a separator.
bool CLayer::FormatGroupLabel(std::u16string& out, ObjectGroup& group) const {
  out.clear();
  if (!owner_ || !group.HasLabel(*owner_)) return false;
  if (ContainsString(kNameKey, group.labelIds)) group.FormatName(out, owner_->Session());
  std::u16string values;
  if (ValueKeyCount(group) > 0 && FormatGroupValues(values, group)) {
    if (!out.empty()) out += ValueKeyCount(group) >= 2 ? u"\n" : u"=";
    out += values;
  }
  if (out.size() > kMaxLabelTextUnits) out.resize(kMaxLabelTextUnits);
  return !out.empty();
}

// Draws the text at the group's zoomed position and adds a dotted frame when every member is
// selected. DrawGdi passes its export flag as `noFrame`, so the frame stays out of exported
// pictures.
void CLayer::DrawGroupLabelGdi(const ObjectGroup& group, DrawTarget& target, std::u16string_view text,
                               bool noFrame) const {
  IPoint at;
  if (!GroupLabelPosition(group, at)) return;
  const TextSize size = target.MeasureText(text);
  if (size.height <= 0) return;
  const IRect box = LabelBoxAt(at, size, kAnchorTopLeft);
  target.DrawText(text, box, group.colour);
  if (noFrame || !AllMembersSelected(group, owner_->Selection())) return;
  StrokeDottedLabelFrame(target, box);
}

// Counterpart of DrawGroupLabelGdi with a dashed frame. It has no switch for leaving the frame
// out, and text without width ends it before anything is drawn.
void CLayer::DrawGroupLabelD2D(const ObjectGroup& group, DrawTarget& target, std::u16string_view text) const {
  IPoint at;
  if (!GroupLabelPosition(group, at)) return;
  const TextSize size = target.MeasureText(text);
  if (size.width <= 0) return;
  const IRect box = LabelBoxAt(at, size, kAnchorTopLeft);
  target.DrawText(text, box, group.colour);
  if (!AllMembersSelected(group, owner_->Selection())) return;
  StrokeDashedLabelFrame(target, box);
}

// An export also draws hidden layers and leaves out the selection handles. Group labels come after
// all objects of the layer, so they lie over them.
void CLayer::DrawGdi(DrawTarget& target, bool exporting) {
  if (!owner_ || (!visible && !exporting)) return;
  const SelectionSet& sel = owner_->Selection();
  for (const auto& o : objects_) {
    o->DrawGdi(target, exporting);
    if (!exporting && sel.Contains(o.get())) o->DrawHandlesGdi(target);
  }
  // Without a label font only the group labels are skipped; the objects are drawn by now.
  if (!target.HasLabelFont()) return;
  for (const auto& g : groups_) {
    std::u16string text;
    if (FormatGroupLabel(text, *g)) DrawGroupLabelGdi(*g, target, text, exporting);
  }
}

namespace {

// Lays out a group's label box in client pixels, or empties it.
void LayOutGroupLabel(const CLayer& layer, ObjectGroup& group, DrawTarget& measure, const IPoint& scroll) {
  // Emptied first, so that a label without text or position keeps no old rectangle: MoveGroupLabel
  // refuses an empty one, and a hit test should not find a label that is no longer drawn.
  group.labelRect = {};
  std::u16string text;
  IPoint at;
  if (!layer.FormatGroupLabel(text, group) || !layer.GroupLabelPosition(group, at)) return;
  const TextSize size = measure.MeasureText(text);
  using W = std::int64_t;
  // Adds the scroll that GroupLabelPosition leaves out. Position (50,60), size 40 by 12 and scroll
  // (-10,5) give the rectangle 40, 65, 80, 77. The sums are made in 64 bits and then limited to
  // the 32-bit range.
  group.labelRect = {Saturate(W{at.x} + scroll.x), Saturate(W{at.y} + scroll.y),
                     Saturate(W{at.x} + size.width + scroll.x), Saturate(W{at.y} + size.height + scroll.y)};
}

}  // namespace

// Lays out the labels on every call and neither reads nor resets `labelsDirty`, unlike the set's
// UpdateLabelRectsD2D.
void CLayer::UpdateLabelRectsGdi(DrawTarget& measure) {
  if (!owner_) return;
  for (const auto& o : objects_) o->UpdateLabelRectGdi(measure);
  const SelectionSet& sel = owner_->Selection();
  for (const auto& g : groups_) LayOutGroupLabel(*this, *g, measure, {sel.scrollX, sel.scrollY});
}

// Groups and kept records point at objects, so they go first. The selection is not touched here: a
// caller must empty it beforehand, as MeasurementSet::ClearLayers does.
void CLayer::Clear() {
  groups_.clear();
  kept_.clear();
  objects_.clear();
}

// Also serves as the test for whether an object belongs to this layer: -1 for a foreign object or
// for null.
std::int32_t CLayer::IndexOf(const Mobj* object) const {
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    if (objects_[i].get() == object) return static_cast<std::int32_t>(i);
  }
  return -1;
}

// If several groups hold the object, the one added first is returned.
ObjectGroup* CLayer::FindGroupOf(const Mobj* object) const {
  for (const auto& g : groups_) {
    if (g->Contains(object)) return g.get();
  }
  return nullptr;
}

void CLayer::Invalidate() {
  if (owner_) owner_->Repaint();
}

// The way in for new objects: label flags that do not suit the object's category are masked off,
// and the panes are told. The object lands on top of the layer.
void CLayer::AddObject(std::unique_ptr<Mobj> object) {
  if (!object) return;
  object->layer = this;
  MaskLabelFlags(object->labelMix, object->GetCategory());
  objects_.push_back(std::move(object));
  if (owner_) owner_->Announce(kEventObjectsAdded);
}

// The way in while loading: label flags stay as they were read and nothing is announced.
void CLayer::AppendLoaded(std::unique_ptr<Mobj> object) {
  if (!object) return;
  object->layer = this;
  objects_.push_back(std::move(object));
}

// Notes the object that is on top at this moment, or null when there is none yet, so the record
// keeps its place in the order. Records must therefore be appended in step with the loaded
// objects. Returns the record's index.
std::size_t CLayer::AppendKept(std::vector<std::uint8_t> bytes) {
  kept_.push_back({std::move(bytes), objects_.empty() ? nullptr : objects_.back().get()});
  return kept_.size() - 1;
}

// The returned pointer stays good when the list grows, since the list holds owning pointers; it
// ends when the group is destroyed.
ObjectGroup* CLayer::AddGroup(std::unique_ptr<ObjectGroup> group) {
  if (!group) return nullptr;
  groups_.push_back(std::move(group));
  return groups_.back().get();
}

void CLayer::DestroyGroup(const ObjectGroup* group) {
  std::erase_if(groups_, [&](const std::unique_ptr<ObjectGroup>& g) { return g.get() == group; });
}

// Hands the object over to the caller, or null if it is not in this layer. Groups and selection
// are not updated, and the object's `layer` still names this layer.
std::unique_ptr<Mobj> CLayer::Take(Mobj* object) {
  const std::int32_t i = IndexOf(object);
  if (i < 0) return nullptr;
  // Kept records that followed it now follow the object below it.
  const Mobj* below = i > 0 ? objects_[static_cast<std::size_t>(i) - 1].get() : nullptr;
  for (KeptRecord& k : kept_)
    if (k.after == object) k.after = below;
  std::unique_ptr<Mobj> taken = std::move(objects_[static_cast<std::size_t>(i)]);
  objects_.erase(objects_.begin() + i);
  return taken;
}

// Deleting one member dissolves its whole group; the other members stay as single objects. The
// group goes first because it points at the object. The caller must already have taken the object
// out of the selection.
void CLayer::DeleteObject(Mobj* object) {
  if (!object) return;
  if (const ObjectGroup* g = FindGroupOf(object)) DestroyGroup(g);
  Take(object);  // deleted here
}

void CLayer::RemoveObject(Mobj* object) {
  if (!object) return;
  // Deselecting must come before the deletion, or the selection would be left with a pointer to a
  // destroyed object.
  if (owner_) owner_->Selection().Deselect(object);
  DeleteObject(object);
  Invalidate();
  if (owner_) owner_->Announce(kEventObjectsRemoved);
}

// True means that the positions named at least one object, not that something was deleted: a
// declined question also returns true. The question is skipped when the deletion log is on, when
// shift is held or when the layer has no owner.
bool CLayer::RemoveObjectsByIndex(std::span<const std::int32_t> positions) {
  std::vector<Mobj*> found;
  // Positions are turned into pointers before anything is deleted, because each deletion shifts
  // the rest: in a, b, c, d with positions 1 and 2, removing b first would make 2 mean d instead
  // of c.
  for (const std::int32_t p : positions) {
    if (p < 0 || static_cast<std::size_t>(p) >= objects_.size()) continue;
    Mobj* o = objects_[static_cast<std::size_t>(p)].get();
    if (!Contains(found, o)) found.push_back(o);  // a position named twice deletes once
  }
  if (found.empty()) return false;
  MeasureSession* session = owner_ ? &owner_->Session() : nullptr;
  const bool shift = session && session->shiftHeld && session->shiftHeld();
  if (session && !session->deletionLogOn && !shift) {
    if (!session->prompt || !session->prompt->AskYesNo("ids_removeitem")) return true;
  }
  // Runs while the objects still exist.
  if (owner_) owner_->RunChangeCallback();
  for (Mobj* o : found) {
    if (owner_) owner_->Selection().Deselect(o);
    DeleteObject(o);
  }
  Invalidate();
  if (owner_) owner_->Announce(kEventObjectsRemoved);
  return true;
}

void CLayer::SelectAll() {
  if (!owner_) return;
  std::vector<Mobj*> all;
  for (const auto& o : objects_) all.push_back(o.get());
  owner_->Selection().Replace(std::move(all), true);
}

// False means nothing was removed: no selection, a declined question or a failed cut. A cut asks
// no question and writes nothing to the deletion log.
bool CLayer::DeleteSelection(bool cut, bool ask) {
  if (!owner_) return false;
  SelectionSet& sel = owner_->Selection();
  if (sel.selected_.empty()) return false;
  MeasureSession& session = owner_->Session();
  const bool shift = session.shiftHeld && session.shiftHeld();
  if (ask && !cut && !session.deletionLogOn && !shift) {
    if (!session.prompt || !session.prompt->AskYesNo("ids_removeitem")) return false;
  }
  // A cut that cannot reach the clipboard removes nothing, so nothing is lost.
  if (cut && (!session.clipboard || !session.clipboard->CopyObjects(sel.selected_))) return false;
  owner_->RunChangeCallback();
  if (visible) owner_->Repaint();
  // The record is filled before the deletion because positions cannot be found afterwards. A
  // selected object from another layer is entered as -1.
  ChangeRecord record;
  record.count = static_cast<std::int32_t>(sel.selected_.size());
  record.layerIndex = owner_->IndexOfLayer(this);
  record.hasPositions = true;
  for (const Mobj* o : sel.selected_) record.positions.push_back(IndexOf(o));
  // The log receives the objects themselves, so it has to be written before they are deleted.
  if (session.deletionLogOn && !cut && session.deletionLog) session.deletionLog->AppendObjects(sel.selected_);
  // The selection is emptied before the first deletion, so it does not point at destroyed objects
  // while the loop runs.
  const std::vector<Mobj*> doomed = std::move(sel.selected_);
  sel.selected_.clear();
  for (Mobj* o : doomed) {
    // Objects of other layers are deselected but not deleted.
    if (IndexOf(o) >= 0) DeleteObject(o);
  }
  owner_->Repaint();
  owner_->Announce(kEventObjectsRemoved, record);
  return true;
}

// Adds to the selection and does not replace it. The objects are selected silently one by one, and
// a single announcement follows if the membership has changed.
void CLayer::SelectInRect(const IRect& viewRect, bool withGroups) {
  if (!owner_) return;
  SelectionSet& sel = owner_->Selection();
  const IPoint a = sel.ViewToImage({viewRect.left, viewRect.top});
  const IPoint b = sel.ViewToImage({viewRect.right, viewRect.bottom});
  const IRect image{a.x, a.y, b.x, b.y};
  const std::vector<Mobj*> before = sel.selected_;
  for (const auto& o : objects_) {
    // With groups on, the first member found brings in the whole group, and the selection test
    // then skips the others.
    if (o->IsInRect(image) && !sel.Contains(o.get())) sel.SelectObject(o.get(), false, true, withGroups);
  }
  if (!SameAsSets(before, sel.selected_)) {
    owner_->Announce(kEventSelection, sel.view_);
    if (!sel.selected_.empty()) owner_->Announce(kEventSelectionNotEmpty);
  }
}

// Reordering needs one thing to move: a single selected object or a selection that is exactly one
// group, and it must lie in this layer. Two ungrouped objects give null, which disables the move.
Mobj* CLayer::ReorderTarget() const {
  if (!owner_) return nullptr;
  const SelectionSet& sel = owner_->Selection();
  Mobj* target = nullptr;
  if (sel.selected_.size() == 1) {
    target = sel.selected_[0];
  } else if (sel.selected_.size() > 1 && sel.FindSelectedGroup()) {
    target = sel.selected_[0];
  }
  return target && IndexOf(target) >= 0 ? target : nullptr;
}

// The objects that move together with `target`, in the group's member order and not in drawing
// order. An object without a group forms a block of its own.
std::vector<Mobj*> CLayer::BlockOf(Mobj* target) const {
  std::vector<Mobj*> block;
  if (const ObjectGroup* g = FindGroupOf(target)) {
    for (Mobj* m : g->members) {
      if (IndexOf(m) >= 0 && !Contains(block, m)) block.push_back(m);
    }
  }
  if (block.empty()) block.push_back(target);
  return block;
}

namespace {

// Rebuilds `objects` in the order of `order` (the same objects, rearranged).
void Rearrange(std::vector<std::unique_ptr<Mobj>>& objects, const std::vector<Mobj*>& order) {
  // `order` must name every object exactly once: one left out would be destroyed with this map,
  // one repeated would leave a null entry, and an unknown one makes at() throw. The objects stay
  // at their addresses, so groups, selection and kept records remain valid.
  std::unordered_map<Mobj*, std::unique_ptr<Mobj>> owned;
  for (auto& o : objects) {
    Mobj* raw = o.get();
    owned.emplace(raw, std::move(o));
  }
  objects.clear();
  for (Mobj* o : order) objects.push_back(std::move(owned.at(o)));
}

}  // namespace

// Gathers the block at one end while the rest keeps its order. For a, b, c, d and a group with
// members c, a, the top move gives b, d, c, a and the bottom move c, a, b, d.
void CLayer::Reorder(bool toTop) {
  Mobj* target = ReorderTarget();
  if (!target) return;
  const std::vector<Mobj*> block = BlockOf(target);
  std::vector<Mobj*> order;
  for (const auto& o : objects_) {
    if (!Contains(block, o.get())) order.push_back(o.get());
  }
  order.insert(toTop ? order.end() : order.begin(), block.begin(), block.end());
  Rearrange(objects_, order);
  AfterReorder(target, false);
}

// Moves the block past one neighbour, where a whole group counts as one. In a, b, c, d with c and
// d grouped, moving b up leaves `rest` = a, c, d and `anchor` = 1; d stands at 2, so the insert
// position is 3 and the result is a, c, d, b.
void CLayer::MoveStep(bool up) {
  Mobj* target = ReorderTarget();
  if (!target) return;
  const std::vector<Mobj*> block = BlockOf(target);
  // The place of the group's first member stands for the whole block, so a scattered group is
  // gathered there.
  const std::int32_t first = IndexOf(block[0]);
  std::vector<Mobj*> rest;
  std::size_t anchor = 0;  // where the block stands among the other objects
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    Mobj* o = objects_[i].get();
    if (Contains(block, o)) continue;
    if (static_cast<std::int32_t>(i) < first) ++anchor;
    rest.push_back(o);
  }
  auto indexInRest = [&](const Mobj* o) -> std::ptrdiff_t {
    const auto it = std::find(rest.begin(), rest.end(), o);
    return it == rest.end() ? -1 : it - rest.begin();
  };
  // At the top or bottom there is no neighbour to pass and the block stays at its anchor. A
  // scattered group is still drawn together, and AfterReorder runs all the same.
  std::size_t insertAt = anchor;
  if (up && anchor < rest.size()) {
    // The neighbour after the block, extended to the end of its group's run.
    insertAt = anchor + 1;
    if (const ObjectGroup* g = FindGroupOf(rest[anchor])) {
      for (const Mobj* m : g->members) {
        const auto at = indexInRest(m);
        if (at >= 0) insertAt = std::max(insertAt, static_cast<std::size_t>(at) + 1);
      }
    }
  } else if (!up && anchor > 0) {
    // The neighbour before the block, extended back to the start of its group's run.
    insertAt = anchor - 1;
    if (const ObjectGroup* g = FindGroupOf(rest[anchor - 1])) {
      for (const Mobj* m : g->members) {
        const auto at = indexInRest(m);
        if (at >= 0) insertAt = std::min(insertAt, static_cast<std::size_t>(at));
      }
    }
  }
  rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(insertAt), block.begin(), block.end());
  Rearrange(objects_, rest);
  AfterReorder(block[0], true);
}

// Reached only through ReorderTarget, which gives null without an owner, so `owner_` is used
// unchecked. Only a step runs the change callback.
void CLayer::AfterReorder(Mobj* target, bool step) {
  owner_->Announce(kEventDrawingOrder, owner_->IndexOfLayer(this));
  owner_->Repaint();
  if (!step) {
    target->RequestRedraw();
    return;
  }
  if (target->layer && target->layer->visible) owner_->Repaint();
  owner_->RunChangeCallback();
}

void CLayer::BringToTop() { Reorder(true); }
void CLayer::SendToBottom() { Reorder(false); }
void CLayer::MoveUp() { MoveStep(true); }
void CLayer::MoveDown() { MoveStep(false); }

// Needs this layer to be current and at least two selected objects, none of them in a group yet.
bool CLayer::CanCombine() const {
  if (!owner_ || owner_->CurrentLayer() != this) return false;
  const auto& selected = owner_->Selection().selected_;
  if (selected.size() <= 1) return false;
  return std::none_of(selected.begin(), selected.end(), [&](const Mobj* o) { return FindGroupOf(o) != nullptr; });
}

// Only a group without a type can be taken apart, and only when the selection is exactly its
// members.
bool CLayer::CanUncombine() const {
  if (!owner_) return false;
  const auto& selected = owner_->Selection().selected_;
  if (selected.empty()) return false;
  const ObjectGroup* g = FindGroupOf(selected[0]);
  return g && !g->type && SameAsSets(g->members, selected);
}

// Does not repeat the tests of CanCombine and CanUncombine, so a caller should ask them first.
// Members are stored in selection order, and the first one matters later: it gives the layer for
// automatic naming and the block's place in MoveStep. Nothing is repainted or announced here.
void CLayer::CombineSelection(bool combine) {
  if (!owner_) return;
  const auto& selected = owner_->Selection().selected_;
  if (selected.size() <= 1) return;
  if (combine) {
    auto group = std::make_unique<ObjectGroup>();
    group->labelled = 1;
    group->colour = owner_->Session().labelColor;
    for (Mobj* o : selected) {
      if (IndexOf(o) >= 0) group->members.push_back(o);
    }
    // Objects of other layers were left out above, so the group may have shrunk; one with fewer
    // than two members is dropped.
    if (group->members.size() > 1) groups_.push_back(std::move(group));
    return;
  }
  // A group is found by its first member alone, so it dissolves even if the rest is not selected.
  std::erase_if(groups_, [&](const std::unique_ptr<ObjectGroup>& g) {
    return !g->members.empty() && Contains(selected, g->members[0]);
  });
}

// ---- SelectionSet

bool SelectionSet::Contains(const Mobj* o) const { return measure::Contains(selected_, o); }

// Zooms first and then adds the scroll; ViewToImage undoes this in reverse. At zoom 1/2 and scroll
// 10, image x 100 becomes 50 + 10 = 60, and back (60 - 10) * 2 = 100. When zoomed out, rounding
// can make the way back inexact.
IPoint SelectionSet::ImageToView(const IPoint& p) const {
  return {MulDiv(p.x, zoomNumerator, zoomDenominator) + scrollX, MulDiv(p.y, zoomNumerator, zoomDenominator) + scrollY};
}

IPoint SelectionSet::ViewToImage(const IPoint& p) const {
  return {MulDiv(p.x - scrollX, zoomDenominator, zoomNumerator), MulDiv(p.y - scrollY, zoomDenominator, zoomNumerator)};
}

void SelectionSet::Repaint(const Mobj*) const {
  if (owner_) owner_->Repaint();
}

// A changed order alone repaints but is not announced; only a change of membership is. Order still
// matters, since `currentIndex` and MoveGroupLabel address the selection by position.
void SelectionSet::Replace(std::vector<Mobj*> next, bool announce) {
  const bool changed = !SameAsSets(selected_, next);
  if (changed || selected_ != next) Repaint(nullptr);
  selected_ = std::move(next);
  if (changed && announce && owner_) {
    owner_->Announce(kEventSelection, view_);
    if (!selected_.empty()) owner_->Announce(kEventSelectionNotEmpty);
  }
}

// Builds the new selection in a copy and hands it to Replace, so announcing and repainting happen
// once. A null object without `add` clears the selection; with `add` it changes nothing. No object
// is entered a second time.
void SelectionSet::SelectObject(Mobj* object, bool announce, bool add, bool withGroup) {
  std::vector<Mobj*> next = add ? selected_ : std::vector<Mobj*>{};
  if (object) {
    const ObjectGroup* g = withGroup && object->layer ? object->layer->FindGroupOf(object) : nullptr;
    if (g) {
      for (Mobj* m : g->members) {
        if (!measure::Contains(next, m)) next.push_back(m);
      }
    } else if (!measure::Contains(next, object)) {
      next.push_back(object);
    }
  }
  Replace(std::move(next), announce);
}

void SelectionSet::SelectGroupMembers(const ObjectGroup& group) {
  // If all members are already selected, a larger selection is left as it is instead of being cut
  // down to the group.
  if (std::all_of(group.members.begin(), group.members.end(), [&](const Mobj* m) { return Contains(m); })) return;
  Replace(group.members, true);
}

// Selects by click. A grouped object is selected alone and is not asked for a part, so -1 comes
// back although it is selected. For an ungrouped one the part hit is returned, and a negative part
// empties the selection. Without an object the result is `currentIndex`, not a part.
std::int32_t SelectionSet::SelectAt(Mobj* object, const IPoint& point) {
  if (!object) {
    activePart = -1;
    Replace({}, true);
    return currentIndex;
  }
  std::vector<Mobj*> next;
  if (object->layer && object->layer->FindGroupOf(object)) {
    activePart = -1;
    next.push_back(object);
  } else {
    activePart = object->HitPart(point);
    if (activePart >= 0) next.push_back(object);
  }
  Replace(std::move(next), true);
  return activePart;
}

// Announces nothing; the callers that delete objects announce the removal themselves.
void SelectionSet::Deselect(const Mobj* object) {
  if (!object) return;
  if (std::erase(selected_, object) > 0) Repaint(object);
}

// Leaves `currentIndex` and `activePart` as they are and announces nothing.
void SelectionSet::Clear() {
  Repaint(nullptr);
  selected_.clear();
}

std::int32_t SelectionSet::OffsetSelected(const IPoint& offset, std::uint32_t flags) {
  if (selected_.empty()) return 0;
  for (Mobj* o : selected_) o->Offset(offset, flags);
  return 1;
}

// Null stands for the whole selection; an object that is not selected is ignored. For several
// objects the second argument of NotifyChanged is false, and one event carrying their count
// follows at the end.
void SelectionSet::NotifyEdited(Mobj* object) {
  if (selected_.empty()) return;
  if (object) {
    if (!Contains(object)) return;
    object->RequestRedraw();
    object->NotifyChanged(false, true);
    return;
  }
  const bool single = selected_.size() == 1;
  // Works on a copy, so the loop is not disturbed if a notification changes the selection.
  const std::vector<Mobj*> edited = selected_;
  for (Mobj* o : edited) {
    o->RequestRedraw();
    o->NotifyChanged(false, single);
  }
  if (!single && owner_) {
    ChangeRecord record;
    record.count = static_cast<std::int32_t>(edited.size());
    owner_->Announce(kEventObjectsChanged, record);
  }
}

// `index` is a position in the selection, and any member of the group will do. The label must have
// been laid out with text, since the limit is worked out from its rectangle.
void SelectionSet::MoveGroupLabel(const IPoint& offset, std::int32_t index) {
  if (!owner_ || index < 0 || static_cast<std::size_t>(index) >= selected_.size()) return;
  Mobj* object = selected_[static_cast<std::size_t>(index)];
  ObjectGroup* g = object->layer ? object->layer->FindGroupOf(object) : nullptr;
  if (!g || g->labelRect.IsEmpty() || g->members.empty()) return;
  // The image bounds are converted to view coordinates because `labelRect` is held in client
  // pixels.
  IRect bounds = owner_->ImageBounds();
  owner_->ImageRectToView(bounds);
  IPoint d = offset;
  if (!ClampLabelOffset(d, g->labelRect, bounds)) return;
  g->labelOffset = {Saturate(std::int64_t{g->labelOffset.x} + d.x), Saturate(std::int64_t{g->labelOffset.y} + d.y)};
  g->members[0]->RequestRedraw();
}

// Searches the current layer only and needs an exact match: a selection with one object more or
// less finds nothing.
ObjectGroup* SelectionSet::FindSelectedGroup() const {
  if (!owner_ || !owner_->CurrentLayer() || selected_.empty()) return nullptr;
  for (const auto& g : owner_->CurrentLayer()->Groups()) {
    if (SameAsSets(g->members, selected_)) return g.get();
  }
  return nullptr;
}

// ---- MeasurementSet

MeasurementSet::MeasurementSet(MeasureSession& session, ViewHandle* view, ChangeCallback changed)
    : session_(session), view_(view), changed_(std::move(changed)),
      selection_(std::make_unique<SelectionSet>(view, this)) {
  labelsDirty = true;
  // The reset is announced before the set is registered with the session.
  Reset();
  session_.AddSet(this);
}

// The objects are handed to the deletion log before Clear destroys them, and the set leaves the
// session last because Clear still announces through it.
MeasurementSet::~MeasurementSet() {
  if (session_.deletionLogOn && session_.deletionLog) {
    std::vector<Mobj*> all;
    for (const auto& layer : layers_) {
      for (const auto& o : layer->Objects()) all.push_back(o.get());
    }
    if (!all.empty()) session_.deletionLog->AppendObjects(all);
  }
  Clear();
  session_.RemoveSet(this);
}

std::int32_t MeasurementSet::IndexOfLayer(const CLayer* layer) const {
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    if (layers_[i].get() == layer) return static_cast<std::int32_t>(i);
  }
  return -1;
}

void MeasurementSet::Announce(std::int32_t event, const EventPayload& payload) {
  session_.NotifyMeasurementPanes(this, event, payload);
}

std::int32_t MeasurementSet::RunChangeCallback() { return changed_ ? changed_(view_) : 0; }

// Every repaint also asks for a new label layout, even without a view; UpdateLabelRectsD2D does
// its work only after this flag is set.
void MeasurementSet::Repaint() {
  if (view_) view_->Invalidate(true);
  labelsDirty = true;
}

// Resets calibration, bounds and the current layer but leaves layers and selection alone. Clear
// does the opposite for the rest: it drops the layers and keeps resolution and bounds.
void MeasurementSet::Reset() {
  calibrationName.fill(0);
  currentLayer_ = nullptr;
  currentIndex_ = -1;
  bounds_ = {};
  carriedValue = 0;
  resolution_ = 0;
  Announce(kEventReset, this);
}

void MeasurementSet::Clear() {
  if (session_.CurrentSet() == this) session_.SetCurrentSet(nullptr);
  // Announced while the layers and their objects still exist.
  Announce(kEventCleared, this);
  currentIndex_ = -1;
  currentLayer_ = nullptr;
  calibrationName.fill(0);
  // The selection lets go before its objects are deleted.
  selection_->currentIndex = -1;
  selection_->activePart = -1;
  selection_->selected_.clear();
  layers_.clear();
}

// With `objectsOnly` the layers stay, emptied, and the current one stays current. The selection is
// emptied first in both cases, and nothing is announced or repainted.
void MeasurementSet::ClearLayers(bool objectsOnly) {
  selection_->currentIndex = -1;
  selection_->selected_.clear();
  if (objectsOnly) {
    for (auto& layer : layers_) layer->Clear();
    return;
  }
  layers_.clear();
  currentLayer_ = nullptr;
  currentIndex_ = -1;
}

std::int32_t MeasurementSet::CountObjects() const {
  std::size_t n = 0;
  for (const auto& layer : layers_) n += layer->Objects().size();
  return static_cast<std::int32_t>(n);
}

// Both parts are needed: a resolution above the epsilon and a current unit with a positive ratio.
bool MeasurementSet::IsCalibrated() const {
  return resolution_ > kResolutionEpsilon && session_.CurrentUnitRatio() > 0;
}

void MeasurementSet::SetResolution(double pixelsPerMetre) {
  resolution_ = pixelsPerMetre;
  Repaint();
  Announce(kEventResolution, this);
}

void MeasurementSet::SetImageBounds(const IRect& bounds) {
  // Empty or inverted bounds are ignored and the old ones stay. The subtraction is 64-bit because
  // edges at -2000000000 and 2000000000 lie 4000000000 apart, more than 32 bits hold.
  if (bounds.right - static_cast<std::int64_t>(bounds.left) <= 0 ||
      bounds.bottom - static_cast<std::int64_t>(bounds.top) <= 0) {
    return;
  }
  bounds_ = bounds;
  Announce(kEventImageBounds, bounds_);
}

void MeasurementSet::TranslateAll(std::int32_t dx, std::int32_t dy) {
  if (layers_.empty() || (dx == 0 && dy == 0)) return;
  for (const auto& layer : layers_) {
    for (const auto& o : layer->Objects()) o->Translate(dx, dy);
  }
  Announce(kEventTranslated, this);
}

void MeasurementSet::ImageRectToView(IRect& rect) const {
  const IPoint a = selection_->ImageToView({rect.left, rect.top});
  const IPoint b = selection_->ImageToView({rect.right, rect.bottom});
  rect = {a.x, a.y, b.x, b.y};
}

// Only the pointer is kept, so the image must live as long as the set uses it. Each object's
// cached intensities are marked as out of date even when the session is silent; silence only holds
// back the updates of panes and hook.
void MeasurementSet::SetImage(const image::PackedDib* image) {
  image_ = image;
  for (const auto& layer : layers_) {
    for (const auto& o : layer->Objects()) o->intensityCache.count = -1;
  }
  if (session_.Silent(this)) return;
  if (session_.measureList) session_.measureList->RedrawAllRows();
  if (session_.propertyGrid && session_.propertyGrid->IsVisible()) {
    session_.propertyGrid->RefreshUnits();
    session_.propertyGrid->UpdateMeasurements();
  }
  if (session_.hook) session_.hook(kEventIntensityImage, view_, {});
}

CLayer* MeasurementSet::AddLayer(const char16_t* name) {
  layers_.push_back(std::make_unique<CLayer>(this, name));
  CLayer* layer = layers_.back().get();
  Announce(kEventLayerAdded, layer);
  // The layer is announced before it becomes current, and SetCurrentLayer then sends its own event
  // and runs the change callback.
  SetCurrentLayer(static_cast<std::int32_t>(layers_.size()) - 1);
  return layer;
}

// The layer names this set as its owner but is not part of it until AppendLoadedLayer, so a
// half-read layer can simply be dropped.
std::unique_ptr<CLayer> MeasurementSet::NewLayer() { return std::make_unique<CLayer>(this, nullptr); }

// Takes only layers made for this set, and neither announces the layer nor makes it current.
CLayer* MeasurementSet::AppendLoadedLayer(std::unique_ptr<CLayer> layer) {
  if (!layer || layer->Owner() != this) return nullptr;
  layers_.push_back(std::move(layer));
  return layers_.back().get();
}

// Sets the current layer without the events, change callback and forced visibility of
// SetCurrentLayer. An index out of range leaves no current layer.
void MeasurementSet::SetLoadedCurrent(std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= layers_.size()) {
    currentLayer_ = nullptr;
    currentIndex_ = -1;
    return;
  }
  currentLayer_ = layers_[static_cast<std::size_t>(index)].get();
  currentIndex_ = index;
}

// The current layer cannot be removed. `ask` governs the error messages as well as the question,
// and asking without a prompt counts as a refusal.
bool MeasurementSet::RemoveLayer(std::int32_t index, bool ask) {
  Prompt* prompt = session_.prompt;
  if (layers_.empty()) {
    if (ask && prompt) prompt->ShowError("ids_only1layer");
    return false;
  }
  if (index < 0 || static_cast<std::size_t>(index) >= layers_.size()) return false;
  CLayer* layer = layers_[static_cast<std::size_t>(index)].get();
  if (layer == currentLayer_) {
    if (ask && prompt) prompt->ShowError("ids_removecurrent");
    return false;
  }
  if (ask && (!prompt || !prompt->AskYesNo("ids_removelayer"))) return false;
  if (layer->visible) Repaint();
  // Selected objects of this layer are dropped before the erase below destroys them.
  std::erase_if(selection_->selected_, [&](const Mobj* o) { return o->layer == layer; });
  layers_.erase(layers_.begin() + index);
  // Layers above the gap move down one: with layer 2 current, removing layer 0 makes it 1.
  // `currentLayer_` itself stays valid.
  if (index < currentIndex_) --currentIndex_;
  Announce(kEventLayerRemoved, index);
  RunChangeCallback();
  return true;
}

// Empties the selection while the old layer is still current, then switches. An index out of range
// leaves no current layer, and a layer made current is always made visible.
void MeasurementSet::SetCurrentLayer(std::int32_t index) {
  if (index == currentIndex_) return;
  const std::int32_t old = currentIndex_;
  if (currentLayer_) {
    if (!selection_->selected_.empty()) selection_->SelectObject(nullptr, true, false, false);
    Repaint();
  }
  if (index < 0 || static_cast<std::size_t>(index) >= layers_.size()) {
    currentLayer_ = nullptr;
    currentIndex_ = -1;
  } else {
    currentLayer_ = layers_[static_cast<std::size_t>(index)].get();
    currentIndex_ = index;
    currentLayer_->visible = true;
    Repaint();
  }
  RunChangeCallback();
  Announce(kEventCurrentLayer, LayerIndexPair{old, currentIndex_});
}

// Gives the object back when there is no current layer, so the caller still owns it; null means it
// was taken.
std::unique_ptr<Mobj> MeasurementSet::AddObject(std::unique_ptr<Mobj> object) {
  if (!object || !currentLayer_) return object;
  currentLayer_->AddObject(std::move(object));
  RunChangeCallback();
  return nullptr;
}

bool MeasurementSet::CanReorder() const { return currentLayer_ && currentLayer_->ReorderTarget(); }

std::int32_t MeasurementSet::GetCurrentShape(ShapeInfo& shape) const {
  // Cleared first, so a caller that gets -1 is not left with an earlier shape.
  shape.Clear();
  const auto& selected = selection_->selected_;
  const std::int32_t index = selection_->currentIndex;
  if (!currentLayer_ || selected.empty() || index < 0 || static_cast<std::size_t>(index) >= selected.size()) return -1;
  selected[static_cast<std::size_t>(index)]->GetShapeInfo(shape);
  return index;
}

// The builder gets either a length in metres with `pixels` at -1 or, when uncalibrated, a positive
// pixel count with `metres` at 0. False means that nothing was added.
bool MeasurementSet::AddScaleBar(const IPoint& anchor) {
  const ScaleBarQuestions& q = session_.scaleBar;
  // Nothing is asked while no scale bar can be built.
  if (!q.build) return false;
  double metres = 0;
  std::int32_t pixels = -1;
  if (IsCalibrated()) {
    const std::optional<double> length = q.askLength ? q.askLength() : std::nullopt;
    // Written as a negated comparison so that NaN is refused too.
    if (!length || !(*length > kResolutionEpsilon)) return false;
    metres = *length;
  } else {
    const std::optional<std::int32_t> count = q.askPixels ? q.askPixels() : std::nullopt;
    if (!count || *count <= 0) return false;
    pixels = *count;
  }
  // Comes after the questions, so cancelling one does not leave a new layer behind. If layers
  // exist but none is current, the first is used.
  if (!currentLayer_) {
    if (!layers_.empty()) {
      SetCurrentLayer(0);
    } else {
      AddLayer(nullptr);
    }
  }
  if (!currentLayer_) return false;
  std::unique_ptr<Mobj> bar = q.build(anchor, metres, pixels);
  if (!bar) return false;
  Mobj* raw = bar.get();
  // Added through the layer and not through the set's AddObject, which would run the change
  // callback before the bar is selected.
  currentLayer_->AddObject(std::move(bar));
  if (!selection_->Contains(raw)) selection_->SelectObject(raw, true, false, false);
  RunChangeCallback();
  return true;
}

// Hidden layers are skipped. Within a layer the group labels follow the objects, and later layers
// cover earlier ones.
void MeasurementSet::DrawD2D(DrawTarget* target) {
  if (!target) return;
  for (const auto& layer : layers_) {
    if (!layer->visible) continue;
    for (const auto& o : layer->Objects()) {
      o->DrawD2D(*target, false);
      if (selection_->Contains(o.get())) o->DrawHandlesD2D(*target);
    }
    for (const auto& g : layer->Groups()) {
      std::u16string text;
      if (layer->FormatGroupLabel(text, *g)) layer->DrawGroupLabelD2D(*g, *target, text);
    }
  }
}

// Lays out the current layer only, once after each Repaint. Without a current layer the flag stays
// set, so the work is done once there is one.
void MeasurementSet::UpdateLabelRectsD2D(DrawTarget& measure) {
  if (!currentLayer_ || !labelsDirty) return;
  labelsDirty = false;
  for (const auto& o : currentLayer_->Objects()) o->UpdateLabelRectD2D(measure);
  for (const auto& g : currentLayer_->Groups()) {
    LayOutGroupLabel(*currentLayer_, *g, measure, {selection_->scrollX, selection_->scrollY});
  }
}

// The presence of an export font is what marks an export, which also brings in hidden layers. The
// font is taken off again so later drawing on this target does not use it.
void MeasurementSet::DrawGdi(DrawTarget* target, const std::optional<ExportLabelFont>& exportFont) {
  if (!target) return;
  target->SetExportFont(exportFont);
  for (const auto& layer : layers_) layer->DrawGdi(*target, exportFont.has_value());
  target->SetExportFont(std::nullopt);
}

}  // namespace lumavist::measure
