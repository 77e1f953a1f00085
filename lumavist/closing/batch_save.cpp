/*
 * Picks the modified image views, asks for a folder if one of them lacks a file, and saves them
 * one by one. The outcome is read from the views afterwards, not from the save calls, so failures
 * and stops show up alike.
 */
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
  const auto ownFiles = static_cast<std::size_t>(
      std::count_if(pending.begin(), pending.end(), [](const view::PromptSaveView* v) { return v->HasOwnFile(); }));
  std::optional<BatchSaveChoice> choice;
  // With a file for each pending view the choice stays empty; the loop then takes the HasOwnFile
  // branch each time and does not touch `choice`.
  if (ownFiles != pending.size() && !(choice = dialog.Run(ownFiles))) return false;
  std::uint32_t next = choice ? choice->sequenceStart : 0;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (!dialog.Progress(i, pending.size())) break;
    view::PromptSaveView* v = pending[i];
    if (v->HasOwnFile()) {
      v->SaveForBatch();
      continue;
    }
    const std::uint32_t number = choice->sequence ? next++ : v->UntitledNumber();
    v->SaveAutoNamed(choice->folder, number);
  }
  // Reported after a stop too, and its answer is ignored.
  dialog.Progress(pending.size(), pending.size());
  // A failed save or a cancelled dialog leaves something unsaved.
  return !CanBatchSave(views, microscope);
}

}  // namespace lumavist::closing
