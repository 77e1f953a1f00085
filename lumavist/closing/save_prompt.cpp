#include "closing/save_prompt.h"

#include <algorithm>

namespace lumavist::closing {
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
  const auto needing = [&] {
    return std::count_if(views.begin(), views.end(),
                         [&](const view::PromptSaveView* v) { return v && view::ViewNeedsSaving(*v, microscope); });
  };
  if (needing() <= 1) {
    answer = view::SaveAnswer::None;
    return true;
  }
  const std::optional<view::SaveAnswer> chosen = prompter.RunPromptSaveDialog();
  if (!chosen) {
    answer = view::SaveAnswer::Cancel;
    return false;
  }
  answer = *chosen;
  if (answer == view::SaveAnswer::Cancel) return false;
  if (answer == view::SaveAnswer::BatchSave) {
    prompter.BatchSaveViews(views);
    return needing() == 0;
  }
  return true;
}

}  // namespace lumavist::closing
