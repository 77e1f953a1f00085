/*
 * Fetches a web address on a worker thread while a modal dialog shows the progress.
 * FetchUrlWithProgress owns the job, the dialog starts the worker, and the worker reports through
 * a JobMailbox that turns its calls into window events. The job has to outlive the thread, so the
 * thread is joined before the result is read.
 */
#include "update/ui/url_fetch_dialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <algorithm>
#include <thread>

#include "update/http_transfer.h"

namespace lumavist::update {

wxDEFINE_EVENT(EVT_JOB_PROGRESS, wxThreadEvent);

void JobMailbox::post(int wparam, long lparam) {
  // Held until the event is queued, so detach cannot return while a post still uses the target.
  std::lock_guard guard(lock_);
  if (!target_) return;
  auto* event = new wxThreadEvent(EVT_JOB_PROGRESS, kMsgJobProgress);
  event->SetInt(wparam);
  event->SetExtraLong(lparam);
  wxQueueEvent(target_, event);
}

void JobMailbox::detach() {
  std::lock_guard guard(lock_);
  target_ = nullptr;
}

CDlGetProgressDlg::CDlGetProgressDlg(wxWindow* parent, UrlFetchJob& job)
    : wxDialog(parent, wxID_ANY, _("Download"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      job_(job),
      mailbox_(std::make_shared<JobMailbox>(this)) {
  SetName("IDD_PROGRESS");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  gauge_ = new wxGauge(this, kProgressId, 100, wxDefaultPosition, FromDIP(wxSize(300, -1)));
  gauge_->SetValue(0);
  sizer->Add(gauge_, 0, wxEXPAND | wxALL, FromDIP(10));
  sizer->Add(CreateStdDialogButtonSizer(wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(10));
  SetSizerAndFit(sizer);
  CentreOnParent();

  Bind(EVT_JOB_PROGRESS, &CDlGetProgressDlg::on_job_message, this);
  Bind(wxEVT_BUTTON, &CDlGetProgressDlg::on_cancel, this, wxID_CANCEL);
  // Closing the window counts as Cancel: it sets the flag and leaves without waiting for the
  // worker.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
    job_.cancel = 1;
    close_with(wxID_CANCEL);
  });
  // The worker starts when the dialog opens.
  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
    start_worker();
    event.Skip();
  });
}

CDlGetProgressDlg::~CDlGetProgressDlg() { mailbox_->detach(); }

void CDlGetProgressDlg::start_worker() {
  // A second start would assign over a joinable std::thread, which terminates the program.
  if (started_) return;
  started_ = true;
  std::shared_ptr<JobMailbox> mailbox = mailbox_;
  job_.progress = [mailbox](int percent) { mailbox->post(percent, 0); };
  job_.finished = [mailbox] { mailbox->post(0, 1); };
  job_.thread = std::thread([job = &job_] { RunUrlFetch(*job); });
}

void CDlGetProgressDlg::on_job_message(wxThreadEvent& event) {
  if (event.GetExtraLong() != 0) {
    job_.cancel = 1;
    // wxID_OK means only that the worker has ended; success or failure is in job.result.
    close_with(wxID_OK);
    return;
  }
  gauge_->SetValue(std::clamp(event.GetInt(), 0, 100));
}

void CDlGetProgressDlg::on_cancel(wxCommandEvent&) {
  job_.cancel = 1;
  close_with(wxID_CANCEL);
}

void CDlGetProgressDlg::close_with(int code) {
  if (IsModal()) EndModal(code);
  else Hide();
}

UrlFetchOutcome FetchUrlWithProgress(wxWindow* parent, const std::string& url, bool show_errors) {
  EnsureCurlInitialised();
  UrlFetchJob job;
  job.url = url;
  {
    CDlGetProgressDlg dialog(parent, job);
    dialog.ShowModal();
  }
  // After a cancel the worker may still be running. The thread is not joinable if it was never
  // started.
  if (job.thread.joinable()) job.thread.join();
  UrlFetchOutcome outcome;
  outcome.result = job.result;
  if (job.result == kFetchOk) outcome.data = std::move(job.data);
  // The user knows about a cancel, so it brings no warning box.
  if (show_errors && job.result != kFetchOk && job.result != kFetchCancelled) {
    wxMessageBox(wxString::FromUTF8(job.error.empty() ? FetchErrorText(job.result) : job.error), wxTheApp ? wxTheApp->GetAppDisplayName() : "",
                 wxOK | wxICON_WARNING, parent);
  }
  return outcome;
}

}  // namespace lumavist::update
