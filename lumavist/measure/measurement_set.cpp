#include "measure/measurement_set.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "measure/label_items.h"

namespace lumavist::measure {

namespace {

constexpr double kResolutionEpsilon = 2.220446049250313e-16;

bool SameAsSets(const std::vector<Mobj*>& a, const std::vector<Mobj*>& b) {
  const std::unordered_set<Mobj*> sa(a.begin(), a.end());
  const std::unordered_set<Mobj*> sb(b.begin(), b.end());
  return sa == sb;
}

bool Contains(const std::vector<Mobj*>& v, const Mobj* o) { return std::find(v.begin(), v.end(), o) != v.end(); }

}  // namespace

bool ObjectGroup::Contains(const Mobj* o) const { return measure::Contains(members, o); }

// ---- CLayer

CLayer::CLayer(MeasurementSet* owner, const char16_t* name) : owner_(owner) {
  if (!name) return;
  for (std::size_t i = 0; i + 1 < kLayerNameUnits && name[i]; ++i) name_[i] = name[i];
}

CLayer::~CLayer() { Clear(); }

std::u16string CLayer::Name() const { return std::u16string(name_.data()); }

void CLayer::Clear() {
  groups_.clear();
  objects_.clear();
}

std::int32_t CLayer::IndexOf(const Mobj* object) const {
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    if (objects_[i].get() == object) return static_cast<std::int32_t>(i);
  }
  return -1;
}

ObjectGroup* CLayer::FindGroupOf(const Mobj* object) const {
  for (const auto& g : groups_) {
    if (g->Contains(object)) return g.get();
  }
  return nullptr;
}

void CLayer::Invalidate() {
  if (owner_) owner_->Repaint();
}

void CLayer::AddObject(std::unique_ptr<Mobj> object) {
  if (!object) return;
  object->layer = this;
  MaskLabelFlags(object->labelMix, object->GetCategory());
  objects_.push_back(std::move(object));
  if (owner_) owner_->Announce(kEventObjectsAdded);
}

void CLayer::AppendLoaded(std::unique_ptr<Mobj> object) {
  if (!object) return;
  object->layer = this;
  objects_.push_back(std::move(object));
}

ObjectGroup* CLayer::AddGroup(std::unique_ptr<ObjectGroup> group) {
  if (!group) return nullptr;
  groups_.push_back(std::move(group));
  return groups_.back().get();
}

void CLayer::DestroyGroup(const ObjectGroup* group) {
  std::erase_if(groups_, [&](const std::unique_ptr<ObjectGroup>& g) { return g.get() == group; });
}

std::unique_ptr<Mobj> CLayer::Take(Mobj* object) {
  const std::int32_t i = IndexOf(object);
  if (i < 0) return nullptr;
  std::unique_ptr<Mobj> taken = std::move(objects_[static_cast<std::size_t>(i)]);
  objects_.erase(objects_.begin() + i);
  return taken;
}

void CLayer::DeleteObject(Mobj* object) {
  if (!object) return;
  if (const ObjectGroup* g = FindGroupOf(object)) DestroyGroup(g);
  Take(object);  // deleted here
}

void CLayer::RemoveObject(Mobj* object) {
  if (!object) return;
  if (owner_) owner_->Selection().Deselect(object);
  DeleteObject(object);
  Invalidate();
  if (owner_) owner_->Announce(kEventObjectsRemoved);
}

bool CLayer::RemoveObjectsByIndex(std::span<const std::int32_t> positions) {
  std::vector<Mobj*> found;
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
  ChangeRecord record;
  record.count = static_cast<std::int32_t>(sel.selected_.size());
  record.layerIndex = owner_->IndexOfLayer(this);
  record.hasPositions = true;
  for (const Mobj* o : sel.selected_) record.positions.push_back(IndexOf(o));
  if (session.deletionLogOn && !cut && session.deletionLog) session.deletionLog->AppendObjects(sel.selected_);
  const std::vector<Mobj*> doomed = std::move(sel.selected_);
  sel.selected_.clear();
  for (Mobj* o : doomed) {
    if (IndexOf(o) >= 0) DeleteObject(o);
  }
  owner_->Repaint();
  owner_->Announce(kEventObjectsRemoved, record);
  return true;
}

void CLayer::SelectInRect(const IRect& viewRect, bool withGroups) {
  if (!owner_) return;
  SelectionSet& sel = owner_->Selection();
  const IPoint a = sel.ViewToImage({viewRect.left, viewRect.top});
  const IPoint b = sel.ViewToImage({viewRect.right, viewRect.bottom});
  const IRect image{a.x, a.y, b.x, b.y};
  const std::vector<Mobj*> before = sel.selected_;
  for (const auto& o : objects_) {
    if (o->IsInRect(image) && !sel.Contains(o.get())) sel.SelectObject(o.get(), false, true, withGroups);
  }
  if (!SameAsSets(before, sel.selected_)) {
    owner_->Announce(kEventSelection, sel.view_);
    if (!sel.selected_.empty()) owner_->Announce(kEventSelectionNotEmpty);
  }
}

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
  std::unordered_map<Mobj*, std::unique_ptr<Mobj>> owned;
  for (auto& o : objects) {
    Mobj* raw = o.get();
    owned.emplace(raw, std::move(o));
  }
  objects.clear();
  for (Mobj* o : order) objects.push_back(std::move(owned.at(o)));
}

}  // namespace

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

void CLayer::MoveStep(bool up) {
  Mobj* target = ReorderTarget();
  if (!target) return;
  const std::vector<Mobj*> block = BlockOf(target);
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

bool CLayer::CanCombine() const {
  if (!owner_ || owner_->CurrentLayer() != this) return false;
  const auto& selected = owner_->Selection().selected_;
  if (selected.size() <= 1) return false;
  return std::none_of(selected.begin(), selected.end(), [&](const Mobj* o) { return FindGroupOf(o) != nullptr; });
}

bool CLayer::CanUncombine() const {
  if (!owner_) return false;
  const auto& selected = owner_->Selection().selected_;
  if (selected.empty()) return false;
  const ObjectGroup* g = FindGroupOf(selected[0]);
  return g && !g->type && SameAsSets(g->members, selected);
}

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
    if (group->members.size() > 1) groups_.push_back(std::move(group));
    return;
  }
  std::erase_if(groups_, [&](const std::unique_ptr<ObjectGroup>& g) {
    return !g->members.empty() && Contains(selected, g->members[0]);
  });
}

// ---- SelectionSet

bool SelectionSet::Contains(const Mobj* o) const { return measure::Contains(selected_, o); }

IPoint SelectionSet::ImageToView(const IPoint& p) const {
  return {MulDiv(p.x, zoomNumerator, zoomDenominator) + scrollX, MulDiv(p.y, zoomNumerator, zoomDenominator) + scrollY};
}

IPoint SelectionSet::ViewToImage(const IPoint& p) const {
  return {MulDiv(p.x - scrollX, zoomDenominator, zoomNumerator), MulDiv(p.y - scrollY, zoomDenominator, zoomNumerator)};
}

void SelectionSet::Repaint(const Mobj*) const {
  if (owner_) owner_->Repaint();
}

void SelectionSet::Replace(std::vector<Mobj*> next, bool announce) {
  const bool changed = !SameAsSets(selected_, next);
  if (changed || selected_ != next) Repaint(nullptr);
  selected_ = std::move(next);
  if (changed && announce && owner_) {
    owner_->Announce(kEventSelection, view_);
    if (!selected_.empty()) owner_->Announce(kEventSelectionNotEmpty);
  }
}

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
  if (std::all_of(group.members.begin(), group.members.end(), [&](const Mobj* m) { return Contains(m); })) return;
  Replace(group.members, true);
}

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

void SelectionSet::Deselect(const Mobj* object) {
  if (!object) return;
  if (std::erase(selected_, object) > 0) Repaint(object);
}

void SelectionSet::Clear() {
  Repaint(nullptr);
  selected_.clear();
}

std::int32_t SelectionSet::OffsetSelected(const IPoint& offset, std::uint32_t flags) {
  if (selected_.empty()) return 0;
  for (Mobj* o : selected_) o->Offset(offset, flags);
  return 1;
}

void SelectionSet::NotifyEdited(Mobj* object) {
  if (selected_.empty()) return;
  if (object) {
    if (!Contains(object)) return;
    object->RequestRedraw();
    object->NotifyChanged(false, true);
    return;
  }
  const bool single = selected_.size() == 1;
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
  Reset();
  session_.AddSet(this);
}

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

void MeasurementSet::Repaint() {
  if (view_) view_->Invalidate(true);
  labelsDirty = true;
}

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

bool MeasurementSet::IsCalibrated() const {
  return resolution_ > kResolutionEpsilon && session_.CurrentUnitRatio() > 0;
}

void MeasurementSet::SetResolution(double pixelsPerMetre) {
  resolution_ = pixelsPerMetre;
  Repaint();
  Announce(kEventResolution, this);
}

void MeasurementSet::SetImageBounds(const IRect& bounds) {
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

void MeasurementSet::SetImage(const image::PackedDib* image) {
  image_ = image;
  for (const auto& layer : layers_) {
    for (const auto& o : layer->Objects()) o->intensityCache.valid = -1;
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
  SetCurrentLayer(static_cast<std::int32_t>(layers_.size()) - 1);
  return layer;
}

std::unique_ptr<CLayer> MeasurementSet::NewLayer() { return std::make_unique<CLayer>(this, nullptr); }

CLayer* MeasurementSet::AppendLoadedLayer(std::unique_ptr<CLayer> layer) {
  if (!layer || layer->Owner() != this) return nullptr;
  layers_.push_back(std::move(layer));
  return layers_.back().get();
}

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
  std::erase_if(selection_->selected_, [&](const Mobj* o) { return o->layer == layer; });
  layers_.erase(layers_.begin() + index);
  if (index < currentIndex_) --currentIndex_;
  Announce(kEventLayerRemoved, index);
  RunChangeCallback();
  return true;
}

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

std::unique_ptr<Mobj> MeasurementSet::AddObject(std::unique_ptr<Mobj> object) {
  if (!object || !currentLayer_) return object;
  currentLayer_->AddObject(std::move(object));
  RunChangeCallback();
  return nullptr;
}

bool MeasurementSet::CanReorder() const { return currentLayer_ && currentLayer_->ReorderTarget(); }

}  // namespace lumavist::measure
