/*
 * Decides whether a view has unsaved work, picks the question that fits and carries out the
 * answer. A view's flags are packed into one state word, and the save test and the choice of
 * question both read it through IsMeasurementModified, so they agree on when a measurement change
 * counts.
 */
#include "viewstate/prompt_save_view.h"

namespace lumavist::view {
bool IsMeasurementModified(std::uint32_t word, bool hasObjects, bool microscope) {
  if (!microscope || (word & kViewLayersModified) == 0) return false;
  // In the microscope edition 0x20000004 counts only with objects present, 0x20000000 without them
  // too.
  return (word & kViewLayersNeedObjects) == 0 || hasObjects;
}

std::uint32_t StateWordOf(const viewfile::ViewFile& file, bool imageLike) {
  if (!imageLike) return 0;
  std::uint32_t word = 0;
  if (file.imageModified) word |= kViewImageModified;
  if (file.measurementsModified) word |= kViewLayersModified;
  if (file.openedFromFile) word |= kViewLayersNeedObjects;
  return word;
}

bool KindHoldsImage(std::int32_t kind) { return kind == 0 || kind == 3 || kind == 4 || kind == 5; }

bool ViewNeedsSaving(std::uint32_t word, bool hasObjects, bool microscope) {
  return (word & kViewImageModified) != 0 || IsMeasurementModified(word, hasObjects, microscope);
}

bool ViewNeedsSaving(const PromptSaveView& view, bool microscope) {
  return ViewNeedsSaving(view.StateWord(), view.HasMeasurementObjects(), microscope);
}

const char* SaveQuestionKey(const PromptSaveView& view, bool microscope) {
  const std::uint32_t word = view.StateWord();
  const bool image = (word & kViewImageModified) != 0;
  const bool layers = IsMeasurementModified(word, view.HasMeasurementObjects(), microscope);
  // Both must be tested first, or a view with two kinds of change would be asked about its image
  // alone. 0x30000000 gives ids_saveboth in the microscope edition and ids_saveimage elsewhere.
  if (image && layers) return "ids_saveboth";
  if (image) return "ids_saveimage";
  if (layers) return "ids_savelayer";
  return nullptr;
}

wxString NamedSaveQuestion(const PromptSaveView& view, const wxString& question) {
  return wxString::Format(question, view.DisplayName());
}

bool SaveModifiedView(PromptSaveView& view, SaveAnswer answer, bool microscope, ViewQuestion& question) {
  const char* key = SaveQuestionKey(view, microscope);
  // An unmodified view passes before the answer is looked at, so it is neither raised nor asked
  // about.
  if (!key) return true;
  bool save = answer == SaveAnswer::Yes || answer == SaveAnswer::YesToAll;
  if (answer == SaveAnswer::None) {
    view.ActivateFrame();
    switch (question.AskAboutView(view, key)) {
      case BoxAnswer::Cancel: return false;
      case BoxAnswer::No: return true;
      case BoxAnswer::Yes: save = true; break;
    }
  }
  return !save || view.Save();
}

}  // namespace lumavist::view
