/*
 * Runs a modeless window that sends timed guide pulses to a camera and allows one at a time.
 * SendPulse checks the typed duration, disables the direction buttons and starts the pulse; a 100
 * ms timer calls Poll, which enables them again once the port reports idle. Closing goes through
 * End, while the destructor does the same clean-up when the window is deleted without it. The
 * ended_ flag keeps that clean-up from running twice.
 */
#include "frames/st4_dialog.h"

#include <algorithm>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "lorvan/lorvan.h"
#include "settings/profile.h"
#include "ui/message_box.h"
#include "ui/num_edit_model.h"
#include "vondra/icam.h"

namespace lumavist::frames {
namespace {

// Null when there is no capture, no camera interface or no ST4 interface on it. Callers test the
// result each time and do not keep it.
vondra::IST4* GuidePort(RavekCapture* capture) {
  auto* cam = capture ? static_cast<vondra::ICam*>(ravek_get_interface(capture, nullptr)) : nullptr;
  void* port = nullptr;
  if (!cam || FAILED(cam->QueryInterface(vondra::IID_IST4, &port))) return nullptr;
  return static_cast<vondra::IST4*>(port);
}

}  // namespace

std::uint32_t StoredSt4Duration(const settings::Profile* profile) {
  const std::uint32_t stored =
      profile ? profile->GetUInt("Settings", "St4DlgDuration", kSt4DefaultDuration) : kSt4DefaultDuration;
  // A stored value out of range is pulled to the nearest limit: 50 gives 100, 70000 gives 60000.
  return std::clamp(stored, kSt4MinDuration, kSt4MaxDuration);
}

// The profile is not owned and is written when the window ends, so it must outlive the dialog. The
// duration is read in the initializer list because the edit field and the spin button both start
// from it.
CSt4Dlg::CSt4Dlg(wxWindow* view, RavekCapture* capture, settings::Profile* profile,
                 std::function<void(bool)> messageShown, std::function<void()> gone)
    : wxDialog(view, wxID_ANY, "ST4", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "IDD_ST4"),
      capture_(capture),
      profile_(profile),
      messageShown_(std::move(messageShown)),
      gone_(std::move(gone)),
      duration_(StoredSt4Duration(profile)),
      timer_(this) {
  const wxSize button(FromDIP(wxSize(64, 40)));
  const auto make = [&](int id, const wxArtID& art) {
    auto* b = new wxButton(this, id, wxEmptyString, wxDefaultPosition, button);
    b->SetBitmap(wxArtProvider::GetBitmapBundle(art, wxART_BUTTON));
    return b;
  };
  // The index is the direction number handed to ST4PlusGuide, so this order must not change: 0 up,
  // 1 down, 2 right, 3 left.
  directions_[0] = make(kSt4Up, wxART_GO_UP);
  directions_[1] = make(kSt4Down, wxART_GO_DOWN);
  directions_[2] = make(kSt4Right, wxART_GO_FORWARD);
  directions_[3] = make(kSt4Left, wxART_GO_BACK);
  wxButton* stop = make(kSt4Stop, wxART_CROSS_MARK);
  edit_ = new wxTextCtrl(this, kSt4Duration, wxString::Format("%u", duration_));
  spin_ = new wxSpinButton(this, kSt4Spin, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL | wxSP_ARROW_KEYS);
  spin_->SetRange(static_cast<int>(kSt4MinDuration), static_cast<int>(kSt4MaxDuration));
  spin_->SetValue(static_cast<int>(duration_));
  // ChangeValue sets the text without raising a text event.
  spin_->Bind(wxEVT_SPIN, [this](wxSpinEvent& e) { edit_->ChangeValue(wxString::Format("%d", e.GetPosition())); });

  // A cross of the four directions, the stop at the top right, the duration in the middle.
  auto* grid = new wxGridSizer(3, 3, FromDIP(6), FromDIP(6));
  auto* centre = new wxBoxSizer(wxHORIZONTAL);
  centre->Add(edit_, 1, wxALIGN_CENTER_VERTICAL);
  centre->Add(spin_, 0, wxALIGN_CENTER_VERTICAL);
  // The grid fills row by row, so the spacers are needed to hold the empty corners; dropping one
  // would shift every later control by a cell.
  grid->AddSpacer(0);
  grid->Add(directions_[0], 0, wxEXPAND);
  grid->Add(stop, 0, wxEXPAND);
  grid->Add(directions_[3], 0, wxEXPAND);
  grid->Add(centre, 0, wxALIGN_CENTER_VERTICAL | wxEXPAND);
  grid->Add(directions_[2], 0, wxEXPAND);
  grid->AddSpacer(0);
  grid->Add(directions_[1], 0, wxEXPAND);
  grid->AddSpacer(0);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 1, wxEXPAND | wxALL, FromDIP(8));
  SetSizerAndFit(top);
  lorvan_dialog(this, "IDD_ST4");

  for (std::uint32_t d = 0; d < 4; ++d)
    directions_[d]->Bind(wxEVT_BUTTON, [this, d](wxCommandEvent&) { SendPulse(d); });
  stop->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Stop(); });
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
  // Both ways out lead to End, since a modeless wxDialog would by default only be hidden, with its
  // timer still running.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { End(); });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { End(); }, wxID_CANCEL);
  // A pulse that runs already keeps the directions off until it is over.
  if (GuidePort(capture_) && !PortIdle()) EnableDirections(false);
  timer_.Start(100);
}

// Stands in for End when the parent deletes the dialog. End itself cannot be called here because
// it calls Destroy.
CSt4Dlg::~CSt4Dlg() {
  timer_.Stop();
  if (!ended_) {
    // Going with its view: the running pulse stops and the duration is kept all the same.
    if (vondra::IST4* port = GuidePort(capture_)) port->ST4PlusGuide(4, 0);
    if (profile_) profile_->WriteInt("Settings", "St4DlgDuration", duration_);
    if (gone_) gone_();
  }
}

// A nonzero state means idle. A missing port counts as not idle, which is why the constructor asks
// for the port separately before it disables the buttons.
bool CSt4Dlg::PortIdle() const {
  vondra::IST4* port = GuidePort(capture_);
  return port && port->ST4PlusGuideState() != 0;
}

void CSt4Dlg::EnableDirections(bool on) {
  for (wxButton* b : directions_) b->Enable(on);
}

// Only ever enables; the buttons are disabled when a pulse starts or when one was already running
// at opening. After Stop, too, they come back through here.
void CSt4Dlg::Poll() {
  if (PortIdle()) EnableDirections(true);
}

void CSt4Dlg::SendPulse(std::uint32_t direction) {
  const ui::FieldCheck check = ui::CheckUnsignedField(edit_->GetValue().utf8_string(), kSt4MinDuration,
                                                      kSt4MaxDuration, ui::RangeMessage::MinMax);
  if (!check.ok) {
    edit_->SetFocus();
    // Any fault of the field is told as the range it must lie in.
    if (messageShown_) messageShown_(true);
    ui::ShowMessageBox(this, ui::RangeMessageText(ui::RangeMessage::MinMax, kSt4MinDuration, kSt4MaxDuration),
                       wxOK | wxICON_EXCLAMATION);
    if (messageShown_) messageShown_(false);
    return;
  }
  vondra::IST4* port = GuidePort(capture_);
  // State 0 means a pulse is still running, and a new one must not cut into it.
  if (!port || port->ST4PlusGuideState() == 0) return;
  EnableDirections(false);
  // Taken over only when a pulse is really sent, so the duration stored at the end is the last one
  // used, not one merely typed.
  duration_ = check.value;
  port->ST4PlusGuide(direction, duration_);
}

void CSt4Dlg::Stop() {
  // Direction 4 with duration 0 is the stop request.
  if (vondra::IST4* port = GuidePort(capture_)) port->ST4PlusGuide(4, 0);
}

void CSt4Dlg::End() {
  if (ended_) return;
  // Set before anything else, so that a repeated call returns at once and the destructor skips its
  // own clean-up.
  ended_ = true;
  timer_.Stop();
  Stop();
  if (profile_) profile_->WriteInt("Settings", "St4DlgDuration", duration_);
  if (gone_) gone_();
  // Destroy defers the deletion of a top-level window, so the event handler that called End can
  // still return through this object.
  Destroy();
}

}  // namespace lumavist::frames
