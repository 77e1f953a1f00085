// Closing the main window: the question about a running time-lapse or queued saves, the
// pending-downloads check, the closing of every document window with one save answer,
// and the refusal while anything unsaved is left. Plain logic over the frame's host.
#pragma once

#include <cstddef>

namespace lumavist::closing {

class MainCloseHost {
 public:
  virtual ~MainCloseHost() = default;
  // The active live window runs a time-lapse.
  virtual bool TimeLapseRunning() const = 0;
  // Jobs waiting in the save queue and in the video queue.
  virtual std::size_t QueuedSaves() const = 0;
  // A Yes/No box with the text of `key`; true for Yes.
  virtual bool AskYesNo(const char* key) = 0;
  // True when no download is pending or the user agrees to drop them.
  virtual bool ConfirmPendingDownloads() = 0;
  // Closes every document window, asking about unsaved work once.
  virtual void CloseAllChildren() = 0;
  // An open view would still lose work.
  virtual bool AnyViewNeedsSaving() const = 0;
  // The modeless dialogs that go with the frame.
  virtual void DestroyModelessDialogs() = 0;
};

// The question before closing: "ids_exacp" while a time-lapse runs, else "ids_exdeq"
// with saves queued, else none.
const char* CloseQuestionKey(bool timeLapseRunning, std::size_t queuedSaves);

// True when the frame may close; false leaves it open (a No, downloads kept, or a window
// with unsaved work still open after the closing of the document windows).
bool MayCloseMainFrame(MainCloseHost& host);

}  // namespace lumavist::closing
