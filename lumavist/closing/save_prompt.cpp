#include "closing/save_prompt.h"

#include <algorithm>

namespace lumavist::closing {
bool SaveAllModified(const std::vector<PromptSaveView*>& views, SaveAnswer answer, bool microscope,
                     SavePrompter& prompter) {
  for (PromptSaveView* view : views) {
    if (!view || !KindHoldsImage(view->HeldKind())) continue;
    if (!SaveModifiedView(*view, answer, microscope, prompter)) return false;
  }
  return true;
}

bool PromptSaveViews(const std::vector<PromptSaveView*>& views, SaveAnswer& answer, bool microscope,
                     SavePrompter& prompter) {
  const auto needing = [&] {
    return std::count_if(views.begin(), views.end(),
                         [&](const PromptSaveView* v) { return v && ViewNeedsSaving(*v, microscope); });
  };
  if (needing() <= 1) {
    answer = SaveAnswer::None;
    return true;
  }
  const std::optional<SaveAnswer> chosen = prompter.RunPromptSaveDialog();
  if (!chosen) {
    answer = SaveAnswer::Cancel;
    return false;
  }
  answer = *chosen;
  if (answer == SaveAnswer::Cancel) return false;
  if (answer == SaveAnswer::BatchSave) {
    prompter.BatchSaveViews(views);
    return needing() == 0;
  }
  return true;
}

}  // namespace lumavist::closing
