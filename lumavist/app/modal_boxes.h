// The modal boxes open now, so a session that ends can close them before the main window.
// Closing the main window from inside a box's own event loop frees the window (and what
// the box's caller still uses) while that caller waits for the box to return.
#pragma once

#include <functional>
#include <vector>

#include <wx/modalhook.h>

namespace lumavist::app {

class ModalBoxes : public wxModalDialogHook {
 public:
  ModalBoxes() { Register(); }
  ~ModalBoxes() override { Unregister(); }
  ModalBoxes(const ModalBoxes&) = delete;
  ModalBoxes& operator=(const ModalBoxes&) = delete;

  bool AnyOpen() const { return !open_.empty(); }
  // Cancels every open box (native message boxes included) and refuses new ones (they
  // answer Cancel unseen) until Reopen; `then` is queued once the last box has closed, its
  // loop left (at once when none is open).
  void CancelAllThen(std::function<void()> then);
  // Boxes show again.
  void Reopen() { cancelling_ = false; }

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  std::vector<wxDialog*> open_;  // innermost last
  bool cancelling_ = false;
  std::function<void()> then_;
};

}  // namespace lumavist::app
