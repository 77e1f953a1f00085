#include "ui/progress_dialog.h"

#include <exception>
#include <mutex>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "lorvan/lorvan.h"
#include "ui/message_box.h"
#include "ui/ui_text.h"

namespace lumavist::ui {

// Carries the worker's messages to a dialog that may be gone: the dialog detaches on
// destruction and later messages are dropped, so the worker never posts to a dead window.
class ProgressMailbox {
 public:
  explicit ProgressMailbox(wxEvtHandler* target) : target_(target) {}
  void Post(unsigned value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!target_) return;
    auto* event = new wxThreadEvent(wxEVT_THREAD, kMsgProgress);
    event->SetInt(static_cast<int>(value));
    target_->QueueEvent(event);
  }
  void Detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    target_ = nullptr;
  }

 private:
  std::mutex mutex_;
  wxEvtHandler* target_;
};

void ProgressReporter::Report(unsigned percent) { mailbox_->Post(percent > 100 ? 100 : percent); }

ProgressDialog::ProgressDialog(wxWindow* parent, ProgressTask& task)
    : wxDialog(parent, wxID_ANY, "Progress"),
      task_(task),
      mailbox_(std::make_shared<ProgressMailbox>(this)),
      reporter_(mailbox_) {
  gauge_ = new wxGauge(this, 1169, 100, wxDefaultPosition, FromDIP(wxSize(300, -1)));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(gauge_, 0, wxEXPAND | wxALL, 10);
  top->Add(new wxButton(this, wxID_CANCEL, UiText("ids_cancel")), 0, wxALIGN_CENTER | wxBOTTOM, 10);
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_PROGRESS");
  Bind(wxEVT_THREAD, &ProgressDialog::OnMessage, this, kMsgProgress);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Cancel(); }, wxID_CANCEL);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Cancel(); });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE) Cancel();
    else e.Skip();
  });
  CentreOnParent();
  // The task starts with the dialog; its last message says it has finished.
  worker_ = std::thread([this] {
    // A task that throws ends like one that finished, with its reason kept for the message:
    // an exception leaving this thread would end the program.
    try {
      task_.Run(reporter_);
    } catch (const std::exception& e) {
      failure_ = e.what()[0] ? e.what() : "unknown fault";
    } catch (...) {
      failure_ = "unknown fault";
    }
    done_.store(true, std::memory_order_release);
    mailbox_->Post(kProgressFinished);
  });
}

ProgressDialog::~ProgressDialog() {
  mailbox_->Detach();
  if (worker_.joinable()) {
    reporter_.RequestCancel();
    worker_.join();
  }
}

int ProgressDialog::Position() const { return gauge_->GetValue(); }

void ProgressDialog::OnMessage(wxThreadEvent& event) {
  const auto value = static_cast<unsigned>(event.GetInt());
  if (value > 100) {
    gauge_->SetValue(100);
    End(false);
    return;
  }
  gauge_->SetValue(static_cast<int>(value));
}

void ProgressDialog::Cancel() {
  if (closing_) return;  // a second Cancel while the first waits
  if (!done_.load(std::memory_order_acquire)) userCancelled_ = true;
  End(true);
}

void ProgressDialog::End(bool stopTask) {
  if (closing_) return;
  closing_ = true;
  if (stopTask) reporter_.RequestCancel();
  // The window keeps painting and handling messages until the worker has ended.
  while (!done_.load(std::memory_order_acquire)) {
    wxTheApp->Yield(true);
    wxMilliSleep(5);
  }
  if (worker_.joinable()) worker_.join();
  if (IsModal()) EndModal(wxID_CANCEL);
  else SetReturnCode(wxID_CANCEL);
  closing_ = false;
}

bool RunWithProgress(wxWindow* parent, ProgressTask& task) {
  std::string failure;
  {
    ProgressDialog dialog(parent, task);
    dialog.ShowModal();
    if (!dialog.Failed()) return !dialog.Cancelled();
    failure = dialog.FailureText();
  }
  ShowMessageBox(parent, UiText("ids_taskfailed") + "\n" + wxString::FromUTF8(failure), wxOK | wxICON_ERROR);
  return false;
}

}  // namespace lumavist::ui
