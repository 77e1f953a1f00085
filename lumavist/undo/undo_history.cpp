/*
 * Keeps one undo list per owner and moves a current position along it, handing stored states back
 * to the view through the owner's callbacks. An added entry first drops everything after the
 * current position and then becomes current. Undo, redo and selection move the position first and
 * let Apply hand over the state, going back if that fails. The step, selection and removal
 * commands work on the shown history, while the adding, dropping and cutting calls name an owner.
 * The pane is optional and follows only the shown history.
 */
#include "undo/undo_history.h"

#include <algorithm>

namespace lumavist::undo {
namespace {

// A name of exactly limit characters stays whole; with a limit of 5, "Invert" becomes "Inver".
wxString CutName(const wxString& name, std::size_t limit) { return name.length() > limit ? name.Left(limit) : name; }

}  // namespace

UndoHistory::UndoHistory(UndoOwner owner, const wxString& name, UndoCallbacks callbacks)
    : owner_(owner), name_(CutName(name, kMaxUndoHistoryNameLength)), callbacks_(std::move(callbacks)) {}

// Looks at the whole list, including entries after the current one that a redo could still reach.
// It therefore decides the pane's selection mode, while CountInForce looks at the current entry
// alone: with an image, a SegmentationStart and the position on the image, this is true and
// CountInForce is false.
bool UndoHistory::HasSegmentationEntries() const {
  return std::any_of(entries_.begin(), entries_.end(), [](const UndoEntry& e) {
    return e.type == UndoEntryType::SegmentationSplit || e.type == UndoEntryType::SegmentationStart;
  });
}

// A negative position means there is no current entry, and must be ruled out before the cast to an
// unsigned index.
bool UndoHistory::CountInForce() const {
  if (current_ < 0) return false;
  const UndoEntryType type = entries_[static_cast<std::size_t>(current_)].type;
  return type == UndoEntryType::SegmentationSplit || type == UndoEntryType::SegmentationStart;
}

UndoHistory* UndoHistories::FindUndoList(UndoOwner owner) {
  for (auto& h : histories_) {
    if (h->owner() == owner) return h.get();
  }
  return nullptr;
}

// An owner has at most one history, so a second call for the same owner replaces the first in its
// place. The returned reference stays good while other histories are added, because the list holds
// pointers and only those move when it grows.
UndoHistory& UndoHistories::CreateUndoHistory(const wxString& name, UndoOwner owner, UndoCallbacks callbacks) {
  auto fresh = std::make_unique<UndoHistory>(owner, name, std::move(callbacks));
  UndoHistory& made = *fresh;
  auto it = std::find_if(histories_.begin(), histories_.end(), [owner](auto& h) { return h->owner() == owner; });
  if (it != histories_.end()) {
    *it = std::move(fresh);
  } else {
    histories_.push_back(std::move(fresh));
  }
  // The shown owner may be set before it has a history, or its history may just have been
  // replaced; both cases need the pane pointed at the new object.
  if (pane_ && shown_ == owner) pane_->Show(&made);
  return made;
}

// The owner is remembered even if no history is found for it; the pane then shows nothing until
// CreateUndoHistory makes one.
void UndoHistories::ShowUndoHistory(UndoOwner owner) {
  shown_ = owner;
  if (pane_) pane_->Show(owner ? FindUndoList(owner) : nullptr);
}

void UndoHistories::DeleteUndoHistory(UndoOwner owner) {
  auto it = std::find_if(histories_.begin(), histories_.end(), [owner](auto& h) { return h->owner() == owner; });
  if (it == histories_.end()) return;
  histories_.erase(it);
  if (shown_ == owner) {
    shown_ = nullptr;
    if (pane_) pane_->Show(nullptr);
  }
}

// Erases one entry, its pane line and, for segmentation entries, tells the view which one went: 1
// for a split, 2 for a start. It does not touch the current position, so each caller has to keep
// that in step. The index must be in range.
void UndoHistories::RemoveEntry(UndoHistory& history, std::size_t index) {
  // Type and id are copied out because the callback runs after the entry has been erased.
  UndoEntry gone;
  gone.type = history.entries_[index].type;
  gone.id = history.entries_[index].id;
  history.entries_.erase(history.entries_.begin() + static_cast<std::ptrdiff_t>(index));
  if (pane_ && shown_ == history.owner()) pane_->RemoveLine(static_cast<std::int32_t>(index));
  if (history.callbacks_.removed) {
    if (gone.type == UndoEntryType::SegmentationSplit) history.callbacks_.removed(history.owner(), 1, gone.id);
    if (gone.type == UndoEntryType::SegmentationStart) history.callbacks_.removed(history.owner(), 2, gone.id);
  }
}

bool UndoHistories::AddUndoEntry(UndoOwner owner, const wxString& name, const image::PackedDib* image,
                                 UndoEntryType type, std::uint32_t id) {
  // An image entry without pixels is refused here, before AddEntry has removed any redo entries.
  if (type == UndoEntryType::Image && (!image || !*image || image->size() == 0)) return false;
  return AddEntry(owner, name, type, id, image && *image, [image] { return image->Share(); });
}

// The snapshot is passed as a function so that it is only made when it will be stored. The opening
// entry stores none, even when an image is given; its pixels are fetched later from the snapshot
// callback.
bool UndoHistories::AddEntry(UndoOwner owner, const wxString& name, UndoEntryType type, std::uint32_t id, bool image,
                             const std::function<image::PackedDib()>& snapshot) {
  UndoHistory* history = FindUndoList(owner);
  if (!history) return false;
  // Taken before the redo tail goes, since removing the tail may take the last segmentation entry
  // with it and Append has to notice that change too.
  const bool segmentationBefore = history->HasSegmentationEntries();

  // The redo tail goes, newest first.
  while (static_cast<std::int32_t>(history->entries_.size()) > history->current_ + 1) {
    RemoveEntry(*history, history->entries_.size() - 1);
  }

  UndoEntry entry;
  entry.type = type;
  // An id of 0 asks for a fresh one from a counter shared by all histories; any other id is kept
  // as given.
  entry.id = id != 0 ? id : ++counter_;
  if (!history->entries_.empty()) {
    if (image) {
      entry.snapshot = snapshot();
      if (!entry.snapshot) return false;
    }
    entry.name = CutName(name, kMaxUndoNameLength);
  } else {
    entry.name = CutName(name, kMaxUndoNameLength);
  }
  if (history->callbacks_.origin) entry.origin = history->callbacks_.origin(owner);
  // The measurements go with every image state after the opening one, which learns them
  // once the file's have arrived (SetCurrentMeasurements).
  if (type == UndoEntryType::Image && !history->entries_.empty() && history->callbacks_.measurements)
    entry.measurements = history->callbacks_.measurements(owner);
  Append(*history, std::move(entry), segmentationBefore);
  return true;
}

// Expects the redo tail to be gone already, so that the pushed entry lands exactly at the position
// after the current one.
void UndoHistories::Append(UndoHistory& history, UndoEntry entry, bool segmentationBefore) {
  history.entries_.push_back(std::move(entry));
  history.current_ += 1;
  const bool shown = pane_ && shown_ == history.owner();
  if (shown && history.HasSegmentationEntries() != segmentationBefore) {
    // The mode has just been found to differ from the earlier one, so the negated old value is the
    // new one.
    pane_->SetSegmentationMode(!segmentationBefore);
  }
  if (shown) {
    const std::int32_t at = history.current_;
    // Positions count from 0 and the displayed numbers from 1: the third entry has position 2 and
    // shows "3".
    pane_->InsertLine(at, wxString::Format("%d", at + 1), history.entries_.back().name);
    pane_->CheckOnly(at);
  }
}

// An entry without measurements inherits those of the nearest earlier one. With measurements at 0
// and 2 and the position at 1, the result is that of entry 0. The pointer refers into the entry
// itself, so it must not be kept across changes to the history.
const std::vector<std::uint8_t>* UndoHistories::CurrentMeasurements(UndoOwner owner) {
  UndoHistory* history = FindUndoList(owner);
  if (!history) return nullptr;
  for (std::int32_t i = history->current_; i >= 0; --i) {
    const UndoEntry& entry = history->entries_[static_cast<std::size_t>(i)];
    if (!entry.measurements.empty()) return &entry.measurements;
  }
  return nullptr;
}

// Only fills a gap: if the current entry or an earlier one already has measurements, nothing is
// overwritten and the result is false.
bool UndoHistories::SetCurrentMeasurements(UndoOwner owner, std::vector<std::uint8_t> measurements) {
  UndoHistory* history = FindUndoList(owner);
  if (!history || history->current_ < 0 || measurements.empty() || CurrentMeasurements(owner)) return false;
  history->entries_[static_cast<std::size_t>(history->current_)].measurements = std::move(measurements);
  return true;
}

// Adds a state that differs only in its measurements, so it carries no snapshot and Apply looks
// further back for its image. It is refused while a segmentation entry is current.
bool UndoHistories::AddMeasurementEntry(UndoOwner owner, const wxString& name, std::vector<std::uint8_t> measurements) {
  UndoHistory* history = FindUndoList(owner);
  if (!history || history->current_ < 0 || measurements.empty() || history->CountInForce()) return false;
  const bool segmentationBefore = history->HasSegmentationEntries();
  while (static_cast<std::int32_t>(history->entries_.size()) > history->current_ + 1) {
    RemoveEntry(*history, history->entries_.size() - 1);
  }
  UndoEntry entry;
  entry.type = UndoEntryType::Measurements;
  entry.id = ++counter_;
  entry.name = CutName(name, kMaxUndoNameLength);
  if (history->callbacks_.origin) entry.origin = history->callbacks_.origin(owner);
  entry.measurements = std::move(measurements);
  Append(*history, std::move(entry), segmentationBefore);
  return true;
}

// Brings the view from one position to another; the caller has already moved the current position
// and must undo that on Failed. A negative from means the old state is unknown or gone, which
// forces the image to be applied again.
ApplyResult UndoHistories::Apply(UndoHistory& history, std::int32_t from, std::int32_t to) {
  const UndoCallbacks& c = history.callbacks_;
  const UndoOwner owner = history.owner();
  const UndoEntry& target = history.entries_[static_cast<std::size_t>(to)];
  if (target.type == UndoEntryType::SegmentationSplit || target.type == UndoEntryType::SegmentationStart)
    return c.apply ? c.apply(owner, target) : ApplyResult::Nothing;
  // Finds the image a position rests on by walking back to the nearest image entry, or to entry 0.
  const auto imageAt = [&history](std::int32_t i) {
    while (i > 0 && history.entries_[static_cast<std::size_t>(i)].type != UndoEntryType::Image) --i;
    return i;
  };
  const std::int32_t image = imageAt(to);
  ApplyResult result = ApplyResult::Nothing;
  // The image is skipped when both positions rest on the same one. With images at 0 and 1 and
  // measurements at 2 and 3, going from 3 to 2 restores measurements only, while going from 3 to 1
  // applies image 1 because the target is itself an image.
  if (target.type == UndoEntryType::Image || from < 0 || imageAt(from) != image)
    result = c.apply ? c.apply(owner, history.entries_[static_cast<std::size_t>(image)]) : ApplyResult::Nothing;
  if (result == ApplyResult::Failed) return result;
  // Measurements are restored after the image, from the nearest entry at or before the target that
  // has them.
  for (std::int32_t i = to; i >= 0; --i) {
    const UndoEntry& entry = history.entries_[static_cast<std::size_t>(i)];
    if (entry.measurements.empty()) continue;
    // Measurements the view cannot take leave it as it was; the image step stands.
    if (c.restoreMeasurements && c.restoreMeasurements(owner, entry.measurements)) result = ApplyResult::Applied;
    break;
  }
  return result;
}

// Hands the current snapshot to the view again without moving the position or touching the pane.
bool UndoHistories::RestoreUndoImage(UndoOwner owner) {
  UndoHistory* history = FindUndoList(owner);
  if (!history || history->current_ < 0 || !history->callbacks_.restore) return false;
  const UndoEntry& entry = history->entries_[static_cast<std::size_t>(history->current_)];
  if (!entry.snapshot) return false;
  return history->callbacks_.restore(owner, entry.snapshot);
}

// The first entry always stays. If the position was on the newest entry it steps back before the
// removal, and the state now current is applied; otherwise the view already shows an earlier state
// and is left alone.
void UndoHistories::DropNewestUndoEntry(UndoOwner owner) {
  UndoHistory* history = FindUndoList(owner);
  if (!history || history->entries_.size() < 2) return;
  const auto newest = static_cast<std::int32_t>(history->entries_.size()) - 1;
  const bool moved = history->current_ == newest;
  if (moved) history->current_ -= 1;
  RemoveEntry(*history, static_cast<std::size_t>(newest));
  if (moved) Apply(*history, -1, history->current_);
  if (pane_ && shown_ == owner) pane_->CheckOnly(history->current_);
}

// The empty test comes first because the later checks read entry 0 and start their search at the
// one after it.
bool UndoHistories::FillOpeningSnapshot(UndoOwner owner) {
  UndoHistory* history = FindUndoList(owner);
  if (!history || history->entries_.empty() || history->entries_[0].snapshot || !history->callbacks_.snapshot) {
    return false;
  }
  // Measurement entries keep the opening image; a later image entry means it changed.
  if (std::any_of(history->entries_.begin() + 1, history->entries_.end(),
                  [](const UndoEntry& e) { return e.type == UndoEntryType::Image; }))
    return false;
  image::PackedDib copy = history->callbacks_.snapshot(owner);
  // A failed copy leaves the entry unfilled, so a later call can try again.
  if (!copy) return false;
  history->entries_[0].snapshot = std::move(copy);
  return true;
}

// Removes the first SegmentationStart and everything after it. With a start at 2 in a list of four
// and the position at 3, entries 3 and 2 go and the position becomes 1.
void UndoHistories::CutAtSegmentationStart(UndoOwner owner) {
  UndoHistory* history = FindUndoList(owner);
  if (!history) return;
  const auto first = std::find_if(history->entries_.begin(), history->entries_.end(), [](const UndoEntry& e) {
    return e.type == UndoEntryType::SegmentationStart;
  });
  if (first == history->entries_.end()) return;
  const auto cut = static_cast<std::size_t>(first - history->entries_.begin());
  while (history->entries_.size() > cut) RemoveEntry(*history, history->entries_.size() - 1);
  if (history->current_ >= static_cast<std::int32_t>(cut)) history->current_ = static_cast<std::int32_t>(cut) - 1;
  if (pane_ && shown_ == owner) {
    // Asked afresh, since a split entry before the cut would still keep the segmentation mode on.
    pane_->SetSegmentationMode(history->HasSegmentationEntries());
    pane_->CheckOnly(history->current_);
  }
}

bool UndoHistories::CanUndo() {
  UndoHistory* h = Shown();
  return h && h->current_ > 0;
}

bool UndoHistories::CanRedo() {
  UndoHistory* h = Shown();
  // The size is made signed before 1 is subtracted, so an empty list gives -1 instead of wrapping
  // round to a huge number.
  return h && h->current_ < static_cast<std::int32_t>(h->entries_.size()) - 1;
}

void UndoHistories::UndoStep() {
  UndoHistory* h = Shown();
  if (!h || h->current_ <= 0) return;
  h->current_ -= 1;
  const ApplyResult r = Apply(*h, h->current_ + 1, h->current_);
  // A view that could not take the state still shows the newer one.
  if (r == ApplyResult::Failed) {
    h->current_ += 1;
    return;
  }
  if (pane_) pane_->CheckOnly(h->current_);
}

void UndoHistories::RedoStep() {
  UndoHistory* h = Shown();
  if (!h || h->current_ >= static_cast<std::int32_t>(h->entries_.size()) - 1) return;
  h->current_ += 1;
  const ApplyResult r = Apply(*h, h->current_ - 1, h->current_);
  if (r == ApplyResult::Failed) {
    h->current_ -= 1;
    return;
  }
  if (r == ApplyResult::Applied && pane_) pane_->CheckOnly(h->current_);
}

ApplyResult UndoHistories::SelectUndoEntry(std::int32_t index) {
  if (index < 0) return ApplyResult::Nothing;
  UndoHistory* h = Shown();
  if (!h || h->entries_.empty()) return ApplyResult::Nothing;
  // The mark is set before the test for the current entry, so a click on the box that is already
  // current leaves it checked.
  if (pane_) pane_->CheckOnly(index);
  if (index == h->current_) return ApplyResult::Nothing;
  if (index >= static_cast<std::int32_t>(h->entries_.size())) return ApplyResult::Nothing;
  const std::int32_t before = h->current_;
  h->current_ = index;
  const ApplyResult r = Apply(*h, before, index);
  if (r == ApplyResult::Failed) {
    // The view kept its old state, so both the position and the mark go back to it.
    h->current_ = before;
    if (pane_) pane_->CheckOnly(before);
  }
  return r;
}

bool UndoHistories::CanRemoveEntries(std::size_t selectedCount) {
  UndoHistory* h = Shown();
  if (!h || h->entries_.size() < 2) return false;
  return h->HasSegmentationEntries() ? selectedCount == 1 : selectedCount >= 1;
}

void UndoHistories::RemoveEntries(std::vector<std::int32_t> selected) {
  UndoHistory* h = Shown();
  if (!h || h->entries_.empty()) return;
  // Passes -1 because the earlier position may have been removed or renumbered, so it cannot be
  // compared with the new one.
  const auto apply = [this, h] { Apply(*h, -1, h->current_); };
  std::sort(selected.begin(), selected.end());
  // A repeated line would otherwise remove its successor as well, once that had moved up into the
  // same index.
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  if (h->HasSegmentationEntries()) {
    // Single selection while counting: the selected line decides.
    if (selected.empty()) return;
    const std::int32_t line = selected.front();
    if (line < 0 || line >= static_cast<std::int32_t>(h->entries_.size())) return;
    const UndoEntryType type = h->entries_[static_cast<std::size_t>(line)].type;
    if (type == UndoEntryType::SegmentationStart) {
      if (line > 0) {
        h->current_ = line - 1;
        apply();
      }
    } else if (type == UndoEntryType::SegmentationSplit) {
      if (h->current_ >= line && h->current_ > 0) h->current_ -= 1;
      RemoveEntry(*h, static_cast<std::size_t>(line));  // tells the view the split is gone
    } else {
      selected = {line};
    }
    if (type != UndoEntryType::Image) {
      if (pane_) pane_->Show(h);
      return;
    }
  }
  bool currentRemoved = false;
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    const std::int32_t line = *it;
    // Line 0, the opened image, is never removed.
    if (line < 1 || line >= static_cast<std::int32_t>(h->entries_.size())) continue;
    if (line == h->current_) currentRemoved = true;
    if (line <= h->current_ && h->current_ > 0) h->current_ -= 1;
    RemoveEntry(*h, static_cast<std::size_t>(line));
  }
  // The view only needs a new state if the one it shows was removed; otherwise just its number may
  // have changed.
  if (currentRemoved) apply();
  // The numbers, check mark and selection mode follow.
  if (pane_) pane_->Show(h);
}

// The type alone decides, not the snapshot, because the opening entry may not have its pixels yet.
bool UndoHistories::CanOpenCopy() {
  UndoHistory* h = Shown();
  return h && !h->entries_.empty() && h->current_ >= 0 &&
         h->entries_[static_cast<std::size_t>(h->current_)].type == UndoEntryType::Image;
}

bool UndoHistories::OpenCopyOfCurrent() {
  UndoHistory* h = Shown();
  if (!h || h->entries_.empty() || h->current_ < 0) return false;
  if (!h->entries_[0].snapshot && h->callbacks_.snapshot) h->entries_[0].snapshot = h->callbacks_.snapshot(h->owner());
  const UndoEntry& entry = h->entries_[static_cast<std::size_t>(h->current_)];
  if (!entry.snapshot || !h->callbacks_.openCopy) return false;
  h->callbacks_.openCopy(entry.snapshot);
  return true;
}

// Returns null for a line out of range or an entry without pixels, such as a measurement entry.
// The pointer refers into the history, so it is good only as long as that entry stays in place.
const image::PackedDib* UndoHistories::DragSnapshot(std::int32_t index) {
  UndoHistory* h = Shown();
  if (!h || h->entries_.empty() || index < 0 || index >= static_cast<std::int32_t>(h->entries_.size())) return nullptr;
  const UndoEntry& entry = h->entries_[static_cast<std::size_t>(index)];
  if (entry.type == UndoEntryType::Image && !h->entries_[0].snapshot && h->callbacks_.snapshot)
    h->entries_[0].snapshot = h->callbacks_.snapshot(h->owner());
  return entry.snapshot && entry.snapshot.size() > 0 ? &entry.snapshot : nullptr;
}

}  // namespace lumavist::undo
