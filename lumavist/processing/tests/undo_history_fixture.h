// An image opened into a real undo history the way a view opens one: undo and redo show the
// entry's own block in `image` (shared, no copy), a restore copies it, and the opening entry
// shares `image`.
#pragma once

#include <utility>

#include "image/packed_dib.h"
#include "undo/undo_history.h"

namespace undotest {

inline void OpenIntoHistory(lumavist::undo::UndoHistories& histories, lumavist::undo::UndoOwner owner,
                            lumavist::image::PackedDib& image, const char* name) {
  using lumavist::image::PackedDib;
  namespace undo = lumavist::undo;
  undo::UndoCallbacks cb;
  cb.apply = [&image](undo::UndoOwner, const undo::UndoEntry& e) {
    if (!e.snapshot) return undo::ApplyResult::Nothing;
    image = e.snapshot.Share();
    return undo::ApplyResult::Applied;
  };
  cb.restore = [&image](undo::UndoOwner, const PackedDib& s) {
    image = PackedDib::CopyOf(s.data(), s.size());
    return true;
  };
  cb.snapshot = [&image](undo::UndoOwner) { return std::as_const(image).Share(); };
  histories.CreateUndoHistory(name, owner, cb);
  histories.AddUndoEntry(owner, "Open", &image, undo::UndoEntryType::Image, 0);
  histories.ShowUndoHistory(owner);
}

}  // namespace undotest
