/*
 * Decides whether an image window with unsaved changes may close. The unsaved parts choose the
 * question, and a stored answer replaces asking it. Saving runs only on a yes, and its result then
 * decides whether the window closes.
 */
#include "viewfile/close_prompt.h"

namespace lumavist::viewfile {

const char* UnsavedState::QuestionKey() const {
  // Tested first, since each single test below would also match and name only one part.
  if (image && measurements) return "ids_saveboth";
  if (image) return "ids_saveimage";
  if (measurements) return "ids_savelayer";
  return nullptr;
}

UnsavedState Unsaved(const ViewFile& file, bool imageLike, bool microscope) {
  if (!imageLike) return {};
  const bool layersKept = !file.openedFromFile || file.layerCount > 0;
  return {file.imageModified, microscope && file.measurementsModified && layersKept};
}

bool PromptSaveOnClose(const ViewFile& file, bool imageLike, bool microscope, std::int32_t storedAnswer,
                       ClosePrompt& prompt, const std::function<bool()>& save) {
  const UnsavedState unsaved = Unsaved(file, imageLike, microscope);
  const char* key = unsaved.QuestionKey();
  if (!key) return true;
  if (storedAnswer != kStoredAnswerNone) {
    // Yes and Yes to All save; every other stored answer closes without saving.
    if (storedAnswer == 1 || storedAnswer == 4) return save();
    return true;
  }
  switch (prompt.Ask(key)) {
    case PromptAnswer::Cancel: return false;
    case PromptAnswer::No: return true;
    case PromptAnswer::Yes: return save();
  }
  // Reached only by a value outside the enum; the window stays open.
  return false;
}

}  // namespace lumavist::viewfile
