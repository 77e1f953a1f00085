/*
 * Adds a row of playback controls to the live window and keeps it in step with the engine.
 * Commands go to the engine, and position, run state and speed are read back from it rather than
 * stored here; the one state kept is whether the seek bar is being dragged. The row is built
 * hidden, appears when the session starts, and then follows the position on the playback timer.
 */
#include "frames/playback_frame.h"

#include <algorithm>

#include <wx/sizer.h>

#include "frames/live_geometry.h"
#include "ui/ui_text.h"

namespace lumavist::frames {

CPlaybackFrame::CPlaybackFrame(wxAuiMDIParentFrame* parent, AppContext& context, LiveFrameHost host)
    : CVideoFrame(parent, context, std::move(host), true) {
  auto* bar = new wxBoxSizer(wxHORIZONTAL);
  playPause_ = new wxButton(this, kCmdPlayPause, ui::UiText("ids_pause"), wxDefaultPosition, wxDefaultSize,
                            wxBU_EXACTFIT);
  auto* step = new wxButton(this, kCmdPlaybackStepOne, ">|", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  slower_ = new wxButton(this, kCmdPlaybackSlower, "-", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  speedText_ = new wxStaticText(this, wxID_ANY, "1x");
  faster_ = new wxButton(this, kCmdPlaybackFaster, "+", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  auto* normal = new wxButton(this, kCmdPlaybackNormal, "1:1", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  step->SetToolTip(ui::UiText("ids_pbstep"));
  slower_->SetToolTip(ui::UiText("ids_pbslow"));
  faster_->SetToolTip(ui::UiText("ids_pbfast"));
  normal->SetToolTip(ui::UiText("ids_pb11"));
  playPause_->SetToolTip(ui::UiText("ids_pause"));
  seekBar_ = new wxSlider(this, wxID_ANY, 0, 0, 100);
  bar->Add(playPause_, 0, wxALIGN_CENTER_VERTICAL);
  bar->Add(step, 0, wxALIGN_CENTER_VERTICAL);
  bar->Add(slower_, 0, wxALIGN_CENTER_VERTICAL);
  bar->Add(speedText_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
  bar->Add(faster_, 0, wxALIGN_CENTER_VERTICAL);
  bar->Add(normal, 0, wxALIGN_CENTER_VERTICAL);
  bar->Add(seekBar_, 1, wxEXPAND);
  layout_->Add(bar, 0, wxEXPAND);
  // Hidden until OnSessionStarted shows the row.
  layout_->Show(bar, false);

  playPause_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ToggleFreeze(); });
  // The tool bar's buttons are its commands; a menu or key reaches them the same way.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StepFrame(); }, kCmdPlaybackStepOne);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { StepFrame(); }, kCmdPlaybackStepOne);
  for (const auto& type : {wxEVT_BUTTON, wxEVT_MENU}) {
    Bind(type, [this](wxCommandEvent&) { SetSpeed(Speed() - 1); }, kCmdPlaybackSlower);
    Bind(type, [this](wxCommandEvent&) { SetSpeed(Speed() + 1); }, kCmdPlaybackFaster);
    Bind(type, [this](wxCommandEvent&) { SetSpeed(0); }, kCmdPlaybackNormal);
  }
  // Enabled down to -3, since one more step then lands on the lowest speed, -4.
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(Speed() >= -3); }, kCmdPlaybackSlower);
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(Speed() < 4); }, kCmdPlaybackFaster);
  Bind(wxEVT_MENU, [this](wxCommandEvent&) { StepFrame(); }, kCmdPlaybackStep);
  // A duration of 0 disables this command, as does having no capture.
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& e) { e.Enable(Capture() && ravek_get_seek(Capture()) != 0); },
       kCmdPlaybackStep);
  // Each scroll event type is bound by itself because the handler tells a drag in progress from a
  // finished move by the type.
  for (const auto& type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                           wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
                           wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
    seekBar_->Bind(type, &CPlaybackFrame::OnSeekScroll, this);
}

// The row is shown first: UpdateSpeedText ends with a Layout call, which gives the new row its
// space.
void CPlaybackFrame::OnSessionStarted() {
  layout_->Show(seekBar_->GetContainingSizer(), true);
  UpdateSpeedText();
  FollowPosition();
}

void CPlaybackFrame::OnSeekScroll(wxScrollEvent& event) {
  if (event.GetEventType() == wxEVT_SCROLL_THUMBTRACK) {
    // Only marks the drag: the timer leaves the bar alone until it is released.
    dragging_ = true;
    return;
  }
  // Cleared before seeking, so the timer may move the bar again from here on.
  dragging_ = false;
  Seek(SeekScroll::Thumb, seekBar_->GetValue());
}

// The bar moves even without a capture; the engine is only asked to seek when it reports a
// duration other than 0.
void CPlaybackFrame::Seek(SeekScroll scroll, std::int32_t thumb) {
  const std::int32_t position = SeekBarPosition(scroll, seekBar_->GetValue(), thumb);
  seekBar_->SetValue(position);
  if (!Capture()) return;
  const std::int64_t duration = ravek_get_seek(Capture());
  if (duration != 0) ravek_put_pos(Capture(), SeekPositionToTime(position, duration));
}

void CPlaybackFrame::FollowPosition() {
  // During a drag the bar would otherwise jump back under the user's hand; the button label waits
  // as well.
  if (dragging_ || !Capture()) return;
  const std::int64_t duration = ravek_get_seek(Capture());
  if (duration > 0) seekBar_->SetValue(TimeToSeekPosition(ravek_get_pos(Capture()), duration));
  playPause_->SetLabel(ui::UiText(SessionState() == RAVEK_STATE_RUNNING ? "ids_pause" : "ids_play"));
}

bool CPlaybackFrame::StepFrame() {
  if (!Capture()) return false;
  // Frozen before the step, so the picture stays on the new frame. FollowPosition then moves the
  // bar and sets the button label from the new state.
  if (SessionState() == RAVEK_STATE_RUNNING) ravek_put_state(Capture(), RAVEK_STATE_FROZEN);
  const bool stepped = SUCCEEDED(ravek_step(Capture()));
  FollowPosition();
  return stepped;
}

std::int32_t CPlaybackFrame::Speed() const { return Capture() ? ravek_get_speed(Capture()) : 0; }

bool CPlaybackFrame::SetSpeed(std::int32_t speed) {
  // Clamping lets callers pass Speed() + 1 unchecked: at 4, the 5 becomes 4 again. The text
  // changes only when the engine accepted the speed.
  if (!Capture() || FAILED(ravek_put_speed(Capture(), std::clamp(speed, -4, 4)))) return false;
  UpdateSpeedText();
  return true;
}

void CPlaybackFrame::UpdateSpeedText() {
  const std::int32_t speed = Speed();
  // The speed is a power of two: 3 shows 8x, 0 shows 1x and -2 shows 1/4x. The sign is split off
  // because a shift by a negative count is undefined.
  speedText_->SetLabel(speed >= 0 ? wxString::Format("%dx", 1 << speed) : wxString::Format("1/%dx", 1 << -speed));
  slower_->Enable(speed > -4);
  faster_->Enable(speed < 4);
  // The label's width changes with its text, so the row is laid out again.
  Layout();
}

}  // namespace lumavist::frames
