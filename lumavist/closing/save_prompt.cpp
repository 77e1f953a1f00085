#include "closing/save_prompt.h"

#include <algorithm>

namespace lumavist::closing {
namespace {

bool LayersCount(std::uint32_t word, bool hasObjects, bool microscope) {
  if (!microscope || (word & kViewLayersModified) == 0) return false;
  return (word & kViewLayersNeedObjects) == 0 || hasObjects;
}

}  // namespace

bool KindHoldsImage(std::int32_t kind) { return kind == 0 || kind == 3 || kind == 4 || kind == 5; }

bool ViewNeedsSaving(std::uint32_t word, bool hasObjects, bool microscope) {
  return (word & kViewImageModified) != 0 || LayersCount(word, hasObjects, microscope);
}

bool ViewNeedsSaving(const PromptSaveView& view, bool microscope) {
  return ViewNeedsSaving(view.StateWord(), view.HasMeasurementObjects(), microscope);
}

const char* SaveQuestionKey(const PromptSaveView& view, bool microscope) {
  const std::uint32_t word = view.StateWord();
  const bool image = (word & kViewImageModified) != 0;
  const bool layers = LayersCount(word, view.HasMeasurementObjects(), microscope);
  if (image && layers) return "ids_saveboth";
  if (image) return "ids_saveimage";
  if (layers) return "ids_savelayer";
  return nullptr;
}

bool SaveModifiedView(PromptSaveView& view, SaveAnswer answer, bool microscope, SavePrompter& prompter) {
  const char* key = SaveQuestionKey(view, microscope);
  if (!key) return true;
  bool save = answer == SaveAnswer::Yes || answer == SaveAnswer::YesToAll;
  if (answer == SaveAnswer::None) {
    view.ActivateFrame();
    switch (prompter.AskAboutView(view, key)) {
      case BoxAnswer::Cancel: return false;
      case BoxAnswer::No: return true;
      case BoxAnswer::Yes: save = true; break;
    }
  }
  return !save || view.Save();
}

bool SaveAllModified(const std::vector<PromptSaveView*>& views, SaveAnswer answer, bool microscope,
                     SavePrompter& prompter) {
  for (PromptSaveView* view : views) {
    if (!view || !KindHoldsImage(view->Kind())) continue;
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
