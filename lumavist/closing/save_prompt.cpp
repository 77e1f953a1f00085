/*
 * Walks the open views to save, ask about or rescue modified images. PromptSaveViews settles one
 * answer for several views, which SaveAllModified can then take for each view; KeepUnsavedViews
 * asks nothing and writes what is left.
 */
#include "closing/save_prompt.h"

#include <algorithm>

namespace lumavist::closing {

std::size_t KeepUnsavedViews(const std::vector<view::PromptSaveView*>& views, bool microscope, const wxString& folder) {
  std::size_t lost = 0;
  std::uint32_t number = 1;
  for (view::PromptSaveView* v : views) {
    if (!v || !view::KindHoldsImage(v->HeldKind()) || !view::ViewNeedsSaving(*v, microscope)) continue;
    // A save that reports success but leaves the view modified counts as lost too. The number goes
    // up even after a failure, so the next view gets a fresh one.
    if (!v->SaveAutoNamed(folder, number++) || view::ViewNeedsSaving(*v, microscope)) ++lost;
  }
  return lost;
}
bool SaveAllModified(const std::vector<view::PromptSaveView*>& views, view::SaveAnswer answer, bool microscope,
                     SavePrompter& prompter) {
  for (view::PromptSaveView* v : views) {
    if (!v || !view::KindHoldsImage(v->HeldKind())) continue;
    if (!view::SaveModifiedView(*v, answer, microscope, prompter)) return false;
  }
  return true;
}

bool PromptSaveViews(const std::vector<view::PromptSaveView*>& views, view::SaveAnswer& answer, bool microscope,
                     SavePrompter& prompter) {
  // Builds the list anew on each call, so the call after the batch save sees what is still
  // modified.
  const auto needing = [&] {
    std::vector<view::PromptSaveView*> out;
    for (view::PromptSaveView* v : views)
      if (v && view::ViewNeedsSaving(*v, microscope)) out.push_back(v);
    return out;
  };
  const std::vector<view::PromptSaveView*> listed = needing();
  // One view or none needs no common prompt; None is handed back as the answer.
  if (listed.size() <= 1) {
    answer = view::SaveAnswer::None;
    return true;
  }
  const std::optional<view::SaveAnswer> chosen = prompter.RunPromptSaveDialog(listed);
  if (!chosen) {
    answer = view::SaveAnswer::Cancel;
    return false;
  }
  answer = *chosen;
  if (answer == view::SaveAnswer::Cancel) return false;
  if (answer == view::SaveAnswer::BatchSave) {
    prompter.BatchSaveViews(views);
    return needing().empty();
  }
  return true;
}

}  // namespace lumavist::closing
