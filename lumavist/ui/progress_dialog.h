// The progress dialog of a long task: the task runs on a thread of its own, reports its
// percentage, and stops between its steps when Cancel is pressed; the dialog waits for the
// thread (the window keeps painting) and ends with Cancel, also when the task finished by
// itself.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include <wx/dialog.h>

class wxGauge;
class wxThreadEvent;

namespace lumavist::ui {

// The progress message: a value above 100 means finished.
inline constexpr int kMsgProgress = 1929;
inline constexpr int kProgressFinished = 101;

class ProgressMailbox;

// What a task sees of its dialog (any thread).
class ProgressReporter {
 public:
  explicit ProgressReporter(std::shared_ptr<ProgressMailbox> mailbox) : mailbox_(std::move(mailbox)) {}
  void Report(unsigned percent);
  // Set by Cancel; the task checks it between its steps, stops, and leaves nothing half
  // written behind.
  bool Cancelled() const { return cancel_.load(std::memory_order_acquire); }
  void RequestCancel() { cancel_.store(true, std::memory_order_release); }

 private:
  std::shared_ptr<ProgressMailbox> mailbox_;
  std::atomic<bool> cancel_{false};
};

// A long task. `Run` is called once on the dialog's worker thread.
class ProgressTask {
 public:
  virtual ~ProgressTask() = default;
  virtual void Run(ProgressReporter& progress) = 0;
};

class ProgressDialog final : public wxDialog {
 public:
  ProgressDialog(wxWindow* parent, ProgressTask& task);
  ~ProgressDialog() override;
  // The Cancel button, Esc and the close box: the task is told to stop, and the dialog
  // ends once its thread has.
  void Cancel();
  // Whether the user cancelled (a task that finished by itself was not).
  bool Cancelled() const { return userCancelled_; }
  int Position() const;
  // Whether the task ended by throwing, and what it said; read once the dialog has ended.
  bool Failed() const { return done_.load(std::memory_order_acquire) && !failure_.empty(); }
  const std::string& FailureText() const { return failure_; }

 private:
  void OnMessage(wxThreadEvent& event);
  void End(bool stopTask);

  ProgressTask& task_;
  std::shared_ptr<ProgressMailbox> mailbox_;
  ProgressReporter reporter_;
  std::thread worker_;
  std::atomic<bool> done_{false};
  std::string failure_;  // written by the worker before done_
  wxGauge* gauge_ = nullptr;
  bool closing_ = false;
  bool userCancelled_ = false;
};

// Runs `task` under the dialog; true when it ended by itself, false when cancelled or when
// it threw (which is said in a message box).
bool RunWithProgress(wxWindow* parent, ProgressTask& task);

}  // namespace lumavist::ui
