// Asking about unsaved images before windows close or the program ends: the save-needed
// test on a view's state word, one view's save-or-ask step, the walk over all open views,
// and the one prompt for several modified views. The views and the boxes are reached
// through small interfaces, so the protocol is plain logic.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "frames/close_group.h"

namespace lumavist::closing {

using frames::SaveAnswer;

// Bits of a view's state word.
inline constexpr std::uint32_t kViewImageModified = 0x10000000;
inline constexpr std::uint32_t kViewLayersModified = 0x20000000;
// Under this flag a layer change counts only while the view holds measurement objects.
inline constexpr std::uint32_t kViewLayersNeedObjects = 0x4;

// View kinds that hold an image of their own: image, SER, stitching, focus stacking.
bool KindHoldsImage(std::int32_t kind);

// An open image view as the closing code sees it: what changed, its frame, its save.
class PromptSaveView {
 public:
  virtual ~PromptSaveView() = default;
  // 0 image, 1 live, 2 playback, 3 SER, 4 stitching, 5 focus stacking.
  virtual std::int32_t Kind() const = 0;
  virtual std::uint32_t StateWord() const = 0;
  virtual bool HasMeasurementObjects() const = 0;
  // Brings the view's window to the front before the user is asked about it.
  virtual void ActivateFrame() = 0;
  // Saves to the view's file (or asks where); false when nothing was saved.
  virtual bool Save() = 0;
};

// Whether closing would lose work. Layer changes count in the microscope edition only.
bool ViewNeedsSaving(std::uint32_t stateWord, bool hasMeasurementObjects, bool microscope);
bool ViewNeedsSaving(const PromptSaveView& view, bool microscope);

// The question for one view: "ids_saveimage", "ids_saveboth" or "ids_savelayer"; null
// when the view needs no saving.
const char* SaveQuestionKey(const PromptSaveView& view, bool microscope);

enum class BoxAnswer { Yes, No, Cancel };

// What the user is asked, and the batch save.
class SavePrompter {
 public:
  virtual ~SavePrompter() = default;
  // The Yes/No/Cancel box about one view, with the text of `key`.
  virtual BoxAnswer AskAboutView(PromptSaveView& view, const char* key) = 0;
  // The prompt for several views; its button's answer, or nothing when it was closed
  // another way (Esc, close box).
  virtual std::optional<SaveAnswer> RunPromptSaveDialog() = 0;
  // Saves the listed views under generated names; may stop early.
  virtual void BatchSaveViews(const std::vector<PromptSaveView*>& views) = 0;
};

// One view before it goes: with a kept answer saves for Yes or Yes to All and discards
// for any other; without one asks. True when the view may go (saved, or not wanted);
// false on Cancel or a failed save.
bool SaveModifiedView(PromptSaveView& view, SaveAnswer answer, bool microscope, SavePrompter& prompter);

// Every view in order (only kinds holding an image); stops at the first Cancel or failed
// save and returns false, leaving the rest unasked.
bool SaveAllModified(const std::vector<PromptSaveView*>& views, SaveAnswer answer, bool microscope,
                     SavePrompter& prompter);

// With more than one view needing saving shows the prompt and keeps its answer in
// `answer`; Batch Save runs the batch save. False means stop (Cancel, Esc, or a batch save
// that left something unsaved). With at most one such view `answer` becomes None.
bool PromptSaveViews(const std::vector<PromptSaveView*>& views, SaveAnswer& answer, bool microscope,
                     SavePrompter& prompter);

}  // namespace lumavist::closing
