// Closing many document windows at once (Close All, Close All But This, Close All
// Temporary Images) without losing unsaved work and without asking once per window: the
// windows with something to save are put to one save prompt and its answer decides which
// close; nothing closes before the user has answered, and the windows with nothing to save
// (the live window among them) follow only once no unsaved one is left. The windows and
// the prompt are reached through a host, so the rule is plain logic.
#pragma once

#include <cstdint>
#include <vector>

#include "viewstate/prompt_save_view.h"

namespace lumavist::frames {

using view::SaveAnswer;

struct SavePromptResult {
  bool goOn = true;  // false: stop (Cancel, or a batch save that did not complete)
  SaveAnswer answer = SaveAnswer::None;
};

class CloseGroupHost {
 public:
  using Child = const void*;
  virtual ~CloseGroupHost() = default;
  // The document windows in their order.
  virtual std::vector<Child> Children() const = 0;
  // The windows of temporary images: opened as temporary, with no file, never renamed.
  virtual std::vector<Child> TemporaryChildren() const = 0;
  // An image-like window whose picture or measurements would be lost by closing.
  virtual bool NeedsSaving(Child child) const = 0;
  // Asks the window to close; false when it refused (its own close check).
  virtual bool Close(Child child) = 0;
  // Shows the one prompt for `children` (more than one needing saving) and keeps its
  // answer where every window's close check reads it.
  virtual SavePromptResult PromptSaveViews(const std::vector<Child>& children) = 0;
  // Clears the kept answer: each window asks for itself again.
  virtual void ResetAnswer() = 0;
};

// Closes every window except `except` (null: all).
void CloseAllChildren(CloseGroupHost& host, CloseGroupHost::Child except = nullptr);
// Closes the windows of temporary images; other windows stay open.
void CloseTemporaryImages(CloseGroupHost& host);

}  // namespace lumavist::frames
