/*
 * Shows a modal dialog that counts seconds and closes by itself once the given time has passed
 * since a start tick. RunWaitDialog blocks until then. A one-second timer compares the current
 * tick with the start and either ends the dialog or renews its text.
 */
#include "mainframe/wait_dialog.h"

#include <algorithm>

#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "lorvan/lorvan.h"
#include "platform/clock.h"

namespace lumavist::mainframe {
namespace {

// Cuts off rather than rounds: 2999 ms gives 2, and a negative time gives 0.
std::uint32_t Seconds(std::int32_t ms) { return static_cast<std::uint32_t>(std::max(ms, 0)) / 1000; }

class WaitDialog : public wxDialog {
 public:
  WaitDialog(wxWindow* parent, std::int32_t durationMs, std::uint32_t startTick)
      : wxDialog(parent, wxID_ANY, "Wait"), duration_(durationMs), start_(startTick), timer_(this, 1) {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, "Please wait:"), 0, wxALL | wxALIGN_CENTER_VERTICAL, 12);
    text_ = new wxStaticText(this, 1141, WaitTotalText(durationMs), wxDefaultPosition, wxDefaultSize,
                             wxST_NO_AUTORESIZE);
    // Reserves room for the longest expected text, as the label does not resize itself when the
    // count grows.
    text_->SetMinSize(text_->GetTextExtent("99999/99999"));
    sizer->Add(text_, 0, wxALL | wxALIGN_CENTER_VERTICAL, 12);
    SetSizerAndFit(sizer);
    lorvan_dialog(this, "IDD_WAIT");
    CentreOnParent();
    Bind(wxEVT_TIMER, &WaitDialog::OnTimer, this);
    timer_.Start(1000);
  }

 private:
  void OnTimer(wxTimerEvent&) {
    const std::uint32_t now = platform::GetTickCount();
    // Checked only when the timer fires, so the dialog can stay open up to about a second beyond
    // the duration.
    if (WaitIsOver(now, start_, duration_)) {
      timer_.Stop();
      EndModal(wxID_CANCEL);
      return;
    }
    text_->SetLabel(WaitProgressText(now - start_, duration_));
  }

  std::int32_t duration_;
  std::uint32_t start_;
  wxTimer timer_;
  wxStaticText* text_ = nullptr;
};

}  // namespace

wxString WaitTotalText(std::int32_t durationMs) { return wxString::Format("%u", Seconds(durationMs)); }

wxString WaitProgressText(std::uint32_t elapsedMs, std::int32_t durationMs) {
  return wxString::Format("%u/%u", elapsedMs / 1000, Seconds(durationMs));
}

bool WaitIsOver(std::uint32_t nowTick, std::uint32_t startTick, std::int32_t durationMs) {
  // Unsigned subtraction stays right when the tick counter wraps: from 4294967291 to 5 is 10 ms.
  // An elapsed time equal to the duration is not yet over.
  return static_cast<std::uint32_t>(nowTick - startTick) > static_cast<std::uint32_t>(std::max(durationMs, 0));
}

void RunWaitDialog(wxWindow* parent, std::int32_t durationMs, std::uint32_t startTick) {
  WaitDialog dialog(parent, durationMs, startTick);
  dialog.ShowModal();
}

}  // namespace lumavist::mainframe
