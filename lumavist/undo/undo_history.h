// The undo history of the image views: per view a list of named image states (and the
// measurements with them) and the one the view shows; going back or forward applies
// another state through callbacks the view supplies. `UndoHistories` is the program's list of them (held in the application
// context), with the view whose history the pane shows and the entry-id counter; the pane
// itself is reached through the `UndoPane` seam. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <wx/string.h>

#include "image/packed_dib.h"

namespace lumavist::view {
class ScopeView;
}

namespace lumavist::undo {

using UndoOwner = view::ScopeView*;

// Measurements: an edit of the measurements alone; the image stays that of the nearest
// image entry before it.
enum class UndoEntryType : std::int32_t { Image = 0, SegmentationSplit = 1, SegmentationStart = 2, Measurements = 3 };

// Longest entry name kept; longer names are cut.
inline constexpr std::size_t kMaxUndoNameLength = 79;
inline constexpr std::size_t kMaxUndoHistoryNameLength = 259;

struct ImageOrigin {
  std::int32_t x = 0, y = 0;
  bool operator==(const ImageOrigin&) const = default;
};

struct UndoEntry {
  UndoEntryType type = UndoEntryType::Image;
  std::uint32_t id = 0;
  // Null: none (its size is snapshot.size()). Never written: the view may share its block.
  image::PackedDib snapshot;
  ImageOrigin origin;
  wxString name;
  // The measurements at this entry (the set's blob); empty: not known.
  std::vector<std::uint8_t> measurements;
};

// What applying an entry did. Nothing: the entry had nothing to show (an opening entry
// without a snapshot) and the view is unchanged; the history still moves to it. Failed:
// the view could not take the state (no memory for the copy); the history stays where it was.
enum class ApplyResult { Nothing = 0, Applied = 1, Failed = -1 };

// The view's side of its history.
struct UndoCallbacks {
  std::function<ApplyResult(UndoOwner, const UndoEntry&)> apply;
  // Puts a snapshot back into the view; false when it did not.
  std::function<bool(UndoOwner, const image::PackedDib& snapshot)> restore;
  // Opens a copy of a snapshot as a new image window.
  std::function<void(const image::PackedDib& snapshot)> openCopy;
  // The view's current image for the opening entry (a share of its block or a copy), or null.
  std::function<image::PackedDib(UndoOwner)> snapshot;
  // An entry of `kind` and `id` left the history: 1, a split of the count; 2, the count's
  // start (the count itself has no step left).
  std::function<void(UndoOwner, std::int32_t kind, std::uint32_t id)> removed;
  // The view's current image origin, carried by every entry added from now on (a crop
  // moves it; entries after a crop must not move the measurements back). (0, 0) when unset.
  std::function<ImageOrigin(UndoOwner)> origin;
  // The view's measurements now, carried by every image entry after the opening one;
  // unset: the view keeps none in its history.
  std::function<std::vector<std::uint8_t>(UndoOwner)> measurements;
  // Puts measurements back into the view; false when it could not.
  std::function<bool(UndoOwner, const std::vector<std::uint8_t>&)> restoreMeasurements;
};

class UndoHistory {
 public:
  UndoHistory(UndoOwner owner, const wxString& name, UndoCallbacks callbacks);

  UndoOwner owner() const { return owner_; }
  const wxString& name() const { return name_; }
  std::int32_t currentIndex() const { return current_; }
  const std::vector<UndoEntry>& entries() const { return entries_; }
  const UndoCallbacks& callbacks() const { return callbacks_; }
  // True when some entry is a step of a count.
  bool HasSegmentationEntries() const;
  // True when the current entry is a step of a count (its start or a split); before the
  // start the count's steps wait in the redo tail.
  bool CountInForce() const;

 private:
  friend class UndoHistories;
  UndoOwner owner_;
  std::int32_t current_ = -1;
  wxString name_;
  std::vector<UndoEntry> entries_;
  UndoCallbacks callbacks_;
};

// The undo pane's list as the histories drive it (the pane shows one history).
class UndoPane {
 public:
  virtual ~UndoPane() = default;
  // Fills the list from a history; null clears it.
  virtual void Show(const UndoHistory* history) = 0;
  // A line at `index`: empty first column, its 1-based number "%d", its name.
  virtual void InsertLine(std::int32_t index, const wxString& number, const wxString& name) = 0;
  virtual void RemoveLine(std::int32_t index) = 0;
  // Clears every check mark and sets the one of `index` (none for -1).
  virtual void CheckOnly(std::int32_t index) = 0;
  // The list's selection mode follows whether the history holds segmentation entries.
  virtual void SetSegmentationMode(bool segmentation) = 0;
};

class UndoHistories {
 public:
  void SetPane(UndoPane* pane) { pane_ = pane; }

  // The owner's history, or null.
  UndoHistory* FindUndoList(UndoOwner owner);
  // Makes (or replaces) the owner's history: index -1, no entries.
  UndoHistory& CreateUndoHistory(const wxString& name, UndoOwner owner, UndoCallbacks callbacks);
  // Makes the pane show the owner's history; null clears it.
  void ShowUndoHistory(UndoOwner owner);
  UndoOwner ShownOwner() const { return shown_; }
  // Frees the owner's history; clears the pane when it showed it.
  void DeleteUndoHistory(UndoOwner owner);

  // Adds an entry after the current one, dropping the redo tail. For type 0 an image is
  // required; the entry shares its block, no copy (the view writes its next change into a
  // block of its own), except into an empty history, whose first entry has none.
  // id 0 takes the next counter value. False when nothing was added.
  bool AddUndoEntry(UndoOwner owner, const wxString& name, const image::PackedDib* image, UndoEntryType type,
                    std::uint32_t id);
  // Puts the current entry's snapshot back into the view.
  bool RestoreUndoImage(UndoOwner owner);
  void DropNewestUndoEntry(UndoOwner owner);
  // The first entry gets its snapshot when it has none and is the only image entry (a
  // command is about to change the image), through the view's snapshot callback.
  bool FillOpeningSnapshot(UndoOwner owner);

  // Measurement edits. The measurements the history knows for its current entry (those of
  // the nearest entry at or before it that has any), or null.
  const std::vector<std::uint8_t>* CurrentMeasurements(UndoOwner owner);
  // What the measurements are at the current entry, when no entry up to it knows them (the
  // opening entry learns the measurements its file brought this way). False otherwise.
  bool SetCurrentMeasurements(UndoOwner owner, std::vector<std::uint8_t> measurements);
  // An edit of the measurements: an entry holding them after the current one (the redo
  // tail goes, a count stepped back from with it). Not while a count is in force. False
  // when nothing was added.
  bool AddMeasurementEntry(UndoOwner owner, const wxString& name, std::vector<std::uint8_t> measurements);
  // Cuts the owner's history at its first segmentation-start entry.
  void CutAtSegmentationStart(UndoOwner owner);

  // On the shown history.
  bool CanUndo();
  bool CanRedo();
  void UndoStep();
  void RedoStep();
  ApplyResult SelectUndoEntry(std::int32_t index);

  // The pane's commands on the shown history. Remove: the selected lines (line 0 never;
  // while counting entries exist only the first selected line counts and a counting start
  // stays, stepping back before it). Open copy: the current entry's image as a new window.
  bool CanRemoveEntries(std::size_t selectedCount);
  void RemoveEntries(std::vector<std::int32_t> selected);
  bool CanOpenCopy();
  bool OpenCopyOfCurrent();
  // The image a drag of line `index` carries (the opening entry is filled first when the
  // line is an image entry); null when there is none.
  const image::PackedDib* DragSnapshot(std::int32_t index);

  // The last id the counter gave (0 before the first).
  std::uint32_t LastCountedId() const { return counter_; }

 private:
  UndoHistory* Shown() { return shown_ ? FindUndoList(shown_) : nullptr; }
  void RemoveEntry(UndoHistory& history, std::size_t index);
  // Makes entry `to` the view's state after entry `from` (-1: unknown): a measurement
  // entry shows the image of the nearest image entry before it (applied only when that is
  // another one than `from` shows), and the measurements of the nearest entry that knows
  // them follow.
  ApplyResult Apply(UndoHistory& history, std::int32_t from, std::int32_t to);
  // Puts a new entry after the current one and shows it in the pane.
  void Append(UndoHistory& history, UndoEntry entry, bool segmentationBefore);
  // `snapshot` gives the entry's image (empty for none) unless the history is empty.
  bool AddEntry(UndoOwner owner, const wxString& name, UndoEntryType type, std::uint32_t id, bool image,
                const std::function<image::PackedDib()>& snapshot);

  std::vector<std::unique_ptr<UndoHistory>> histories_;
  UndoOwner shown_ = nullptr;
  std::uint32_t counter_ = 0;
  UndoPane* pane_ = nullptr;
};

}  // namespace lumavist::undo
