// The progress dialog of a fetch from a web address, and the caller's side of it.
#pragma once

#include <wx/dialog.h>
#include <wx/event.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "update/url_fetch.h"

class wxGauge;
class wxThreadEvent;

namespace lumavist::update {

// Job progress: the event's Int is wParam (percent, or a download key), its ExtraLong is
// lParam (0 progress, non-zero finished).
inline constexpr int kMsgJobProgress = 1929;
wxDECLARE_EVENT(EVT_JOB_PROGRESS, wxThreadEvent);

// Carries job messages from worker threads to a window that may close first: the window
// detaches itself on destruction, and later messages are dropped.
class JobMailbox {
 public:
  explicit JobMailbox(wxEvtHandler* target) : target_(target) {}
  void post(int wparam, long lparam);
  void detach();

 private:
  std::mutex lock_;
  wxEvtHandler* target_;
};

// Modal: runs the fetch of `job` on a worker thread and shows its progress; closes itself
// when the worker ends. Cancel stops the transfer. The caller joins job.thread afterwards.
class CDlGetProgressDlg : public wxDialog {
 public:
  static constexpr int kTemplateId = 1257;
  static constexpr int kProgressId = 1169;

  CDlGetProgressDlg(wxWindow* parent, UrlFetchJob& job);
  ~CDlGetProgressDlg() override;

  wxGauge* progress_bar() const { return gauge_; }

 private:
  void start_worker();
  void on_job_message(wxThreadEvent& event);
  void on_cancel(wxCommandEvent& event);
  void close_with(int code);

  UrlFetchJob& job_;
  wxGauge* gauge_ = nullptr;
  std::shared_ptr<JobMailbox> mailbox_;
  bool started_ = false;
};

struct UrlFetchOutcome {
  std::int32_t result = kFetchOk;
  std::vector<std::uint8_t> data;  // the whole body when result is 0
};

// The caller's side: runs the dialog over a job for `url`, waits for the worker, and
// returns what arrived. With `show_errors`, a failure other than a cancel shows why in a
// warning box.
UrlFetchOutcome FetchUrlWithProgress(wxWindow* parent, const std::string& url, bool show_errors = true);

}  // namespace lumavist::update
