/*
 * Decides whether the main window may close. Each refusal returns before the later steps, so the
 * modeless dialogs are destroyed only after the document windows have closed with nothing left
 * unsaved.
 */
#include "closing/main_close.h"

namespace lumavist::closing {

const char* CloseQuestionKey(bool timeLapseRunning, std::size_t queuedSaves) {
  if (timeLapseRunning) return "ids_exacp";
  if (queuedSaves > 0) return "ids_exdeq";
  return nullptr;
}

bool MayCloseMainFrame(MainCloseHost& host) {
  if (const char* key = CloseQuestionKey(host.TimeLapseRunning(), host.QueuedSaves()); key && !host.AskYesNo(key))
    return false;
  if (!host.ConfirmPendingDownloads()) return false;
  host.CloseAllChildren();
  if (host.AnyViewNeedsSaving()) return false;
  host.DestroyModelessDialogs();
  return true;
}

}  // namespace lumavist::closing
