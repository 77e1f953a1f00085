#include "closing/batch_save.h"

#include <algorithm>

namespace lumavist::closing {

std::vector<view::PromptSaveView*> ViewsToBatchSave(const std::vector<view::PromptSaveView*>& views, bool microscope) {
  std::vector<view::PromptSaveView*> out;
  for (view::PromptSaveView* v : views)
    if (v && view::KindHoldsImage(v->HeldKind()) && view::ViewNeedsSaving(*v, microscope)) out.push_back(v);
  return out;
}

bool CanBatchSave(const std::vector<view::PromptSaveView*>& views, bool microscope) {
  return !ViewsToBatchSave(views, microscope).empty();
}

bool BatchSaveViews(const std::vector<view::PromptSaveView*>& views, bool microscope, BatchSaveDialog& dialog) {
  const std::vector<view::PromptSaveView*> pending = ViewsToBatchSave(views, microscope);
  if (pending.empty()) return true;
  const bool allHaveFiles =
      std::all_of(pending.begin(), pending.end(), [](const view::PromptSaveView* v) { return v->HasOwnFile(); });
  if (allHaveFiles) {
    for (view::PromptSaveView* v : pending) v->SaveForBatch();
  } else if (const std::optional<BatchSaveChoice> choice = dialog.Run()) {
    std::uint32_t next = choice->sequenceStart;
    for (view::PromptSaveView* v : pending) {
      if (v->HasOwnFile()) {
        v->SaveForBatch();
        continue;
      }
      const std::uint32_t number = choice->sequence ? next++ : v->UntitledNumber();
      v->SaveAutoNamed(choice->folder, number);
    }
  }
  // A failed save or a cancelled dialog leaves something unsaved.
  return !CanBatchSave(views, microscope);
}

}  // namespace lumavist::closing
