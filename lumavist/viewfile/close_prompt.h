// The question asked before an image window closes with unsaved changes. The rule is
// plain logic: the question goes to a prompt the caller supplies (a message box in the
// program, scripted answers in tests) and saving to the view's own Save.
#pragma once

#include <cstdint>
#include <functional>

#include "viewfile/view_file.h"

namespace lumavist::viewfile {

enum class PromptAnswer { Yes, No, Cancel };

class ClosePrompt {
 public:
  virtual ~ClosePrompt() = default;
  // Brings the window to the front and asks the Yes/No/Cancel question of `key`
  // ("ids_saveimage", "ids_saveboth" or "ids_savelayer").
  virtual PromptAnswer Ask(const char* key) = 0;
};

// What needs saving, and the question that names it (null when nothing does).
struct UnsavedState {
  bool image = false;
  bool measurements = false;
  const char* QuestionKey() const;
};
// Image kinds only (`imageLike`); the measurements count in the microscope edition when
// their flag is set, unless the file was opened with no layer in the set.
UnsavedState Unsaved(const ViewFile& file, bool imageLike, bool microscope);

// The answer a group close (Close All, exit) already gave for every window: 0 none, then
// 1 Yes, 2 No, 3 Cancel, 4 Yes to All, 5 No to All, 6 Batch Save.
inline constexpr std::int32_t kStoredAnswerNone = 0;

// True lets the window close. `save` is the view's Save; a failed save keeps it open.
bool PromptSaveOnClose(const ViewFile& file, bool imageLike, bool microscope, std::int32_t storedAnswer,
                       ClosePrompt& prompt, const std::function<bool()>& save);

}  // namespace lumavist::viewfile
