// Asking about unsaved images before windows close or the program ends: the walk over all
// open views and the one prompt for several modified views, over the one-view rule of
// view/prompt_save_view.h. The views and the boxes are reached through small interfaces,
// so the protocol is plain logic.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "viewstate/prompt_save_view.h"

namespace lumavist::closing {

// What the user is asked, and the batch save.
class SavePrompter : public view::ViewQuestion {
 public:
  // The prompt for several views, naming those that need saving; its button's answer, or
  // nothing when it was closed another way (Esc, close box).
  virtual std::optional<view::SaveAnswer> RunPromptSaveDialog(const std::vector<view::PromptSaveView*>& needing) = 0;
  // Saves the listed views under generated names; may stop early.
  virtual void BatchSaveViews(const std::vector<view::PromptSaveView*>& views) = 0;
};

// Every view in order (only kinds holding an image); stops at the first Cancel or failed
// save and returns false, leaving the rest unasked.
bool SaveAllModified(const std::vector<view::PromptSaveView*>& views, view::SaveAnswer answer, bool microscope,
                     SavePrompter& prompter);

// With more than one view needing saving shows the prompt and keeps its answer in
// `answer`; Batch Save runs the batch save. False means stop (Cancel, Esc, or a batch save
// that left something unsaved). With at most one such view `answer` becomes None.
bool PromptSaveViews(const std::vector<view::PromptSaveView*>& views, view::SaveAnswer& answer, bool microscope,
                     SavePrompter& prompter);

// A close that cannot be refused (the session ends) after the user refused or a save
// failed: every view that still needs saving is written under an automatic name into
// `folder` (numbered from 1), so nothing is lost. The number of views that could not be
// kept.
std::size_t KeepUnsavedViews(const std::vector<view::PromptSaveView*>& views, bool microscope, const wxString& folder);

}  // namespace lumavist::closing
