// Asking about one view's unsaved work before it goes: the save-needed test on a view's
// state word, the question that names what changed, and the save-or-ask step. Group
// closings (Close All, exit) build on this; a window's own close check uses it alone.
#pragma once

#include <cstdint>

#include "viewfile/view_file.h"

namespace lumavist::view {

// The save prompt's answers: 0 none (each window asks for itself), then Yes, No, Cancel,
// Yes to All, No to All, Batch Save.
enum class SaveAnswer : std::int32_t { None = 0, Yes = 1, No = 2, Cancel = 3, YesToAll = 4, NoToAll = 5, BatchSave = 6 };

// Bits of a view's state word.
inline constexpr std::uint32_t kViewImageModified = 0x10000000;
inline constexpr std::uint32_t kViewLayersModified = 0x20000000;
// Under this flag a layer change counts only while the view holds measurement objects.
inline constexpr std::uint32_t kViewLayersNeedObjects = 0x4;

// The state word of a view's file: image and measurement changes; a file opened with no
// layer in its set keeps no measurements worth a question. `imageLike` false (live kinds)
// has nothing of its own to save.
std::uint32_t StateWordOf(const viewfile::ViewFile& file, bool imageLike);

// View kinds that hold an image of their own: image, SER, stitching, focus stacking.
bool KindHoldsImage(std::int32_t kind);

// An open image view as the closing code sees it: what changed, its frame, its save.
class PromptSaveView {
 public:
  virtual ~PromptSaveView() = default;
  // 0 image, 1 live, 2 playback, 3 SER, 4 stitching, 5 focus stacking.
  virtual std::int32_t HeldKind() const = 0;
  virtual std::uint32_t StateWord() const = 0;
  virtual bool HasMeasurementObjects() const = 0;
  // Brings the view's window to the front before the user is asked about it.
  virtual void ActivateFrame() = 0;
  // Saves to the view's file (or asks where); false when nothing was saved.
  virtual bool Save() = 0;
  // Batch Save of a view with a file: no dialog; a format that cannot keep the
  // measurements gets another extension. False when nothing was saved.
  virtual bool SaveForBatch() { return Save(); }
  // The image was opened from or saved to a file of its own, which Save writes again.
  virtual bool HasOwnFile() const = 0;
  // The number of an untitled image (0 for others).
  virtual std::uint32_t UntitledNumber() const = 0;
  // The name the user knows the image by: its window's title without the change mark.
  virtual wxString DisplayName() const = 0;
  // Saves under an automatic name in `folder` with `number` as the name's number; false
  // when nothing was saved.
  virtual bool SaveAutoNamed(const wxString& folder, std::uint32_t number) = 0;
};

// Whether the measurements changed in a way worth saving: the microscope edition only,
// and under kViewLayersNeedObjects only while the set holds a layer.
bool IsMeasurementModified(std::uint32_t stateWord, bool hasMeasurementObjects, bool microscope);

// Whether closing would lose work. Layer changes count in the microscope edition only.
bool ViewNeedsSaving(std::uint32_t stateWord, bool hasMeasurementObjects, bool microscope);
bool ViewNeedsSaving(const PromptSaveView& view, bool microscope);

// The question for one view: "ids_saveimage", "ids_saveboth" or "ids_savelayer"; null
// when the view needs no saving.
const char* SaveQuestionKey(const PromptSaveView& view, bool microscope);

enum class BoxAnswer { Yes, No, Cancel };

// A save question's text (of "ids_saveimage" and the like, holding one %s) with the
// view's name in it.
wxString NamedSaveQuestion(const PromptSaveView& view, const wxString& question);

// The Yes/No/Cancel question about one view.
class ViewQuestion {
 public:
  virtual ~ViewQuestion() = default;
  // The box about one view, with the text of `key`.
  virtual BoxAnswer AskAboutView(PromptSaveView& view, const char* key) = 0;
};

// One view before it goes: with a kept answer saves for Yes or Yes to All and discards
// for any other; without one asks. True when the view may go (saved, or not wanted);
// false on Cancel or a failed save.
bool SaveModifiedView(PromptSaveView& view, SaveAnswer answer, bool microscope, ViewQuestion& question);

}  // namespace lumavist::view
